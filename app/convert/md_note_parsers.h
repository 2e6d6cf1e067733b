#pragma once
// The Markdown note format's own readers and writer on top of the engine codec: code fences (and
// math fences), block quotes of several paragraphs, attachments (images and links whose target is
// a storage path), tables of a header row alone, and the attachment writer.
#include <QString>
#include <optional>

#include "engine/plugins/markdown/custom_markdown_parser.h"
#include "engine/plugins/markdown/node_parser.h"

// `pre`: a "math" block for the languages "latex" and "math", else a "code" block.
class MdCodeFenceParser : public CustomMarkdownParser {
 public:
  QList<NodePtr> transform(const MarkdownNode &node, const MarkdownParsers &parsers, MarkdownListType listType,
                           std::optional<int> startNumber) const override;
};

// A `blockquote` of two or more paragraphs and nothing else: one quote per paragraph.
class MdBlockquoteParser : public CustomMarkdownParser {
 public:
  QList<NodePtr> transform(const MarkdownNode &node, const MarkdownParsers &parsers, MarkdownListType listType,
                           std::optional<int> startNumber) const override;
};

// A `p` holding only an image or a link whose target is a storage path: an "attachment" block.
class MdAttachmentParser : public CustomMarkdownParser {
 public:
  QList<NodePtr> transform(const MarkdownNode &node, const MarkdownParsers &parsers, MarkdownListType listType,
                           std::optional<int> startNumber) const override;
};

// A `table` of a header row and no body rows: a table of one row. The engine writes a one-row
// table that way and its own reader drops it; the note format keeps it.
class MdHeaderRowTableParser : public CustomMarkdownParser {
 public:
  QList<NodePtr> transform(const MarkdownNode &node, const MarkdownParsers &parsers, MarkdownListType listType,
                           std::optional<int> startNumber) const override;
};

// Writes "attachment" blocks: an image reference for images, a paperclip link for other files, a
// plain paperclip line without a storage path.
class MdAttachmentNodeParser : public NodeParser {
 public:
  QString id() const override;
  QString transform(const Node &node, const DocumentMarkdownEncoder &encoder) const override;
};

// The storage path a link or image target names ("<uuid>/<file name>", also inside a signed
// storage address), or none.
std::optional<QString> attachmentPathFromTarget(const QString &target);
