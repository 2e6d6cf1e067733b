/*
 * Thin wrappers over the codec and the decoder: writing uses the standard node parsers, and
 * reading goes straight to the decoder only when extra tag decoders are given.
 */
#include "engine/plugins/html/document_html.h"

#include "engine/plugins/html/html_node_parsers.h"
#include "engine/plugins/html/tessel_editor_html_codec.h"

QString documentToHTML(const Document &document) {
  return TesselEditorHTMLCodec(standardHTMLNodeParsers()).encode(document);
}

Document htmlToDocument(const QString &html, const HtmlElementDecoders &extra) {
  if (extra.isEmpty()) return TesselEditorHTMLCodec().decode(html);
  return DocumentHTMLDecoder(extra).convert(html);
}
