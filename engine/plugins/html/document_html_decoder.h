#pragma once
// HTML text to a document: the text is parsed as a whole HTML document and the body's content is
// read into headings, paragraphs, lists, quotes, web images and tables, with bold, italic,
// underline, strikethrough, code, links and inline-style colours in the text. Anything else is
// dropped or read as plain text. Never fails.
#include <QString>

#include "engine/core/document/document.h"

class DocumentHTMLDecoder {
 public:
  Document convert(const QString &html) const;
};

// Elements nested deeper than this are read as their plain text, so crafted input cannot
// exhaust the stack.
inline constexpr int kMaxHtmlDecodeDepth = 96;
