#pragma once
// Brings a newer document from another device into an open editor in place: level by level of
// the block tree, unchanged blocks keep their identity, changed blocks are patched, and the caret
// stays in its block, after the same characters as before. Nothing of the merge is recorded for
// undo or redo.
#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/core/document/node.h"
#include "engine/core/location/selection.h"
#include "engine/infra/json.h"

class EditorState;

// Merges `remote` ({"document": root}) into `state`. Answers whether any operation was applied.
// The editable flag is the same afterwards (also when this throws); the selection is carried over
// to the new blocks only when something changed, each end moved over the change of its block's
// text (characters added before it move it right, removed ones left). A malformed document throws
// TypeError.
bool applyRemoteDocument(EditorState &state, const Json &remote);

// What a merge needs of the remote document alone, made on any thread: the parsed document and its
// blocks' keys, and the keys of the editor's blocks as `editorThen` (a snapshot of its root taken
// when the remote version arrived) held them. Throws TypeError as above.
struct PreparedRemoteDocument;
std::shared_ptr<PreparedRemoteDocument> prepareRemoteDocument(const Json &remote, NodeSnapshot editorThen);
// The same merge with the prepared document, matched against the editor's document as it is now.
// A block changed or added since `editorThen` was taken is typed meanwhile: it is kept as it is.
bool applyPreparedRemoteDocument(EditorState &state, PreparedRemoteDocument &prepared);

namespace remote_document {

// Above this many cells (after the common head and tail are matched) one level's anchor table is
// not built: a middle that differs in few places is matched by a walk of the same budget (the
// middle's length times the edits), and only one that differs in more is replaced whole, so a huge
// note can exhaust neither memory nor time.
inline constexpr size_t maxAnchorTableCells = 8'000'000;

// Canonical JSON text: keys sorted by UTF-16 code units, no white space, integral numbers without
// a fraction (2.0 is "2"), texts with the standard escapes and non-ASCII characters as they are.
QString _canonical(const Json &value);
std::string canonicalText(const Json &value);

// The block key: the canonical text of {"type", "attributes"}; the children are not part of it.
std::string blockKey(const Node &block);

// The (local, remote) index pairs of a longest common subsequence of the two key lists, in
// increasing order; on a tie the local block is skipped first. Beyond `maxCells` table cells, those
// of a shortest edit script when it fits the same budget; none otherwise.
std::optional<std::vector<std::pair<int, int>>> _lcsAnchors(const std::vector<std::string> &keysA,
                                                            const std::vector<std::string> &keysB,
                                                            size_t maxCells = maxAnchorTableCells);

// The change that turns `oldAttributes` into `newAttributes` (null removes a key); none when equal.
std::optional<Json> _attrPatch(const Json &oldAttributes, const Json &newAttributes);

// A block of the selection and its text before the merge.
struct RememberedBlock {
  NodePtr node;
  QString text;
  static RememberedBlock of(NodePtr node);
};

// applyPreparedRemoteDocument matching the whole editor afresh, without taking over anything of
// the match made when the version arrived.
bool _applyMatchedAfresh(EditorState &state, PreparedRemoteDocument &prepared);

// The remembered selection moved to where its blocks are now, its offsets over the change of
// their text (see applyRemoteDocument).
std::optional<Selection> _remapSelection(const EditorState &state, const std::optional<Selection> &old,
                                         const RememberedBlock &startBlock, const RememberedBlock &endBlock);

}  // namespace remote_document
