#pragma once
// The engine's HTML entry points.
#include <QString>

#include "engine/core/document/document.h"
#include "engine/plugins/html/document_html_decoder.h"

// The document as an HTML fragment (no page around it). Never fails.
QString documentToHTML(const Document &document);
// HTML text to a new document, with the caller's decoders for tags the standard reading leaves
// out. Never fails.
Document htmlToDocument(const QString &html, const HtmlElementDecoders &extra = {});
