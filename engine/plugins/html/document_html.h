#pragma once
// The engine's HTML entry points.
#include <QString>

#include "engine/core/document/document.h"

// The document as an HTML fragment (no page around it). Never fails.
QString documentToHTML(const Document &document);
// HTML text to a new document. Never fails.
Document htmlToDocument(const QString &html);
