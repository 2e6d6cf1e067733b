#pragma once
// HTML text to a document: the text is parsed as a whole HTML document and the body's content is
// read into headings, paragraphs, lists, quotes, web images and tables, with bold, italic,
// underline, strikethrough, code, links and inline-style colours in the text. Anything else is
// dropped or read as plain text. Never fails.
#include <QHash>
#include <QString>
#include <functional>

#include "engine/core/document/document.h"

// An element handed to a caller's own decoder: its tag, all text beneath it, and its content read
// the standard way (the inline text and the blocks inside, as a paragraph's content is read).
struct HtmlElementContent {
  QString tag;
  QString text;
  Delta delta;
  QList<NodePtr> blocks;
};
using HtmlElementDecoder = std::function<QList<NodePtr>(const HtmlElementContent &element)>;
// Decoders for tags the standard reading leaves out, by lower-case tag name. Formatting and block
// tags are always read the standard way.
using HtmlElementDecoders = QHash<QString, HtmlElementDecoder>;

class DocumentHTMLDecoder {
 public:
  explicit DocumentHTMLDecoder(HtmlElementDecoders extra = {}) : _extra(std::move(extra)) {}
  Document convert(const QString &html) const;

 private:
  HtmlElementDecoders _extra;
};

// Elements nested deeper than this are read as their plain text, so crafted input cannot
// exhaust the stack.
inline constexpr int kMaxHtmlDecodeDepth = 96;
