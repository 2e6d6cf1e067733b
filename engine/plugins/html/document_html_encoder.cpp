/*
 * Finds a writer by each top-level block's type, in document order, and passes it the whole parser
 * list with the block.
 */
#include "engine/plugins/html/document_html_encoder.h"

#include "engine/core/document/document.h"

QString DocumentHTMLEncoder::convert(const Document &document) const {
  QString out;
  for (const NodePtr &block : document.root()->children()) {
    const HTMLNodeParser *writer = HTMLNodeParser::writerFor(block->type(), _parsers);
    if (writer) out += writer->transformNodeToHTMLString(*block, _parsers);
  }
  return out;
}
