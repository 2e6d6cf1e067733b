#pragma once
// The tree of one note: a root node (normally a "page") that owns every block.
#include <QList>
#include <string>

#include "engine/core/document/node.h"

class Document {
 public:
  explicit Document(NodePtr root) : _root(std::move(root)) {}
  Document(Document &&) = default;
  Document &operator=(Document &&) = default;
  Document(const Document &) = delete;
  Document &operator=(const Document &) = delete;

  // An empty page, or a page with one empty paragraph.
  static Document blank(bool withInitialText = false);

  // Reads {"document": node}. Throws TypeError on a malformed document; nothing is returned then.
  static Document fromJson(const Json &json);
  static Document fromJson(Json &&json);
  // Parses stored text and reads it; a parse failure is reported as TypeError too.
  static Document fromJsonText(const std::string &text);
  // The same, the document's blocks read in up to `pieces` runs side by side on the thread pool
  // (the calling thread takes part): for long notes, whose reading bounds how soon they show.
  static Document fromJsonTextInPieces(const std::string &text, int pieces);

  Json toJson() const;
  // The tree as it is now, cheap to take; written out later, on any thread, with `toJson(snapshot)`.
  NodeSnapshot snapshot() const { return _root->snapshot(); }
  // {"document": node} of a snapshot: what `toJson` gave when the snapshot was taken.
  static Json toJson(const NodeSnapshot &root);
  // Compact text, byte for byte jsonText(toJson()), without building the JSON tree first.
  std::string toJsonText() const;
  // The same of a snapshot: jsonText(toJson(root)), byte for byte, without the tree.
  static std::string toJsonText(const NodeSnapshot &root);

  const NodePtr &root() const { return _root; }
  NodePtr nodeAtPath(const Path &path) const { return _root->childAtPath(path); }
  // Inserts the nodes so that the first ends up at `path`; false when neither the path nor its
  // parent exists.
  bool insert(const Path &path, const QList<NodePtr> &nodes);
  // Drops the observers of every node.
  void dispose();

 private:
  NodePtr _root;
  // The length of the text the note was read from: its text is written about as long again, so
  // the buffer is reserved once instead of growing (and being copied) a dozen times.
  std::size_t _textSize = 0;
};
