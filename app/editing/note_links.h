#pragma once
// Links between notes: a text link whose "href" is "marlowen://note/" and the target note's
// identifier. Finding the link run around an offset, listing a note's outgoing note links, and
// the opener through which a tapped note link reaches the application.
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "engine/infra/json.h"

class EditorState;
class Node;

inline constexpr const char *noteLinkPrefix = "marlowen://note/";

QString noteLinkHref(const QString &noteId);
// The identifier of a note-link target (prefix compared exactly); none for anything else.
std::optional<QString> noteLinkId(const std::optional<QString> &href);

// Adjacent inserts of one block with the same "href".
struct LinkRun {
  QString href;
  int start = 0;
  int len = 0;
  bool operator==(const LinkRun &) const = default;
};
// The run of any non-empty target around the offset (both ends included; on a boundary the
// piece that ends there wins).
std::optional<LinkRun> linkRunAt(const Node &block, int offset);
// The same for note links only.
std::optional<LinkRun> noteLinkRunAt(const Node &block, int offset);
// The target of the link at a collapsed caret.
std::optional<QString> linkHrefAtSelection(const EditorState &editorState);

struct OutgoingLink {
  QString id;
  QString text;
  bool operator==(const OutgoingLink &) const = default;
};
// The note links of a stored note's content map in document order, each target once, with the
// text of its first link. Empty for Markdown notes and unreadable documents.
QList<OutgoingLink> outgoingNoteLinks(const Json &content);

// Opens a linked note; the application frame installs it. Without one, note links do nothing.
struct NoteLinkOpener {
  std::function<void(const QString &noteId, bool newTab)> openNote;
};
