#pragma once
// The engine's Markdown entry points. Both put the caller's parsers in front of the standard ones.
#include <QList>
#include <QString>

#include "engine/core/document/document.h"
#include "engine/plugins/markdown/custom_markdown_parser.h"
#include "engine/plugins/markdown/document_markdown_encoder.h"

// Markdown text to a new document (a page holding the decoded blocks). Never fails.
Document markdownToDocument(const QString &markdown, const MarkdownParsers &markdownParsers = {});

// A document to Markdown text. Throws MarkdownEncodeError when a block cannot be written (and
// TypeError for a malformed text).
QString documentToMarkdown(const Document &document, const NodeParsers &customParsers = {},
                           MarkdownWriteOptions options = {});

// The blocks a multi-line paste of Markdown becomes: the decoded top-level blocks, detached.
QList<NodePtr> markdownPasteBlocks(const QString &markdown);
