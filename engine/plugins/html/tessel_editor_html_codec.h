#pragma once
// The two-way converter between a document and HTML: the encoder's writer list; decoding takes no
// configuration.
#include <QString>

#include "engine/core/document/document.h"
#include "engine/plugins/html/document_html_decoder.h"
#include "engine/plugins/html/document_html_encoder.h"

class TesselEditorHTMLCodec {
 public:
  explicit TesselEditorHTMLCodec(HTMLNodeParsers encodeParsers = {}) : _encodeParsers(std::move(encodeParsers)) {}

  DocumentHTMLEncoder encoder() const { return DocumentHTMLEncoder(_encodeParsers); }
  DocumentHTMLDecoder decoder() const { return DocumentHTMLDecoder(); }

  QString encode(const Document &document) const { return encoder().convert(document); }
  Document decode(const QString &html) const { return decoder().convert(html); }

 private:
  HTMLNodeParsers _encodeParsers;
};
