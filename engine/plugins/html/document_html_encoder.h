#pragma once
// A document to an HTML fragment: each top-level block written by the first writer of its type,
// concatenated with nothing between; blocks without a writer are left out with their children.
#include <QString>

#include "engine/plugins/html/html_node_parser.h"

class Document;

class DocumentHTMLEncoder {
 public:
  explicit DocumentHTMLEncoder(HTMLNodeParsers parsers) : _parsers(std::move(parsers)) {}
  QString convert(const Document &document) const;

 private:
  HTMLNodeParsers _parsers;
};
