#pragma once
// The two-way converter between a document and Markdown: the decoder's block parser list and the
// encoder's node parser list. Made for one conversion and never kept.
#include <QString>

#include "engine/core/document/document.h"
#include "engine/plugins/markdown/custom_markdown_parser.h"
#include "engine/plugins/markdown/document_markdown_decoder.h"
#include "engine/plugins/markdown/document_markdown_encoder.h"

class TesselEditorMarkdownCodec {
 public:
  TesselEditorMarkdownCodec(MarkdownParsers markdownParsers, NodeParsers encodeParsers,
                            MarkdownWriteOptions writeOptions = {})
      : _markdownParsers(std::move(markdownParsers)),
        _encodeParsers(std::move(encodeParsers)),
        _writeOptions(writeOptions) {}

  DocumentMarkdownDecoder decoder() const { return DocumentMarkdownDecoder(_markdownParsers); }
  DocumentMarkdownEncoder encoder() const { return DocumentMarkdownEncoder(_encodeParsers, _writeOptions); }

  Document decode(const QString &markdown) const { return decoder().convert(markdown); }
  QString encode(const Document &document) const { return encoder().convert(document); }

 private:
  MarkdownParsers _markdownParsers;
  NodeParsers _encodeParsers;
  MarkdownWriteOptions _writeOptions;
};
