#pragma once
// Text, Markdown and HTML files as imported notes.
#include <QByteArray>
#include <QString>
#include <optional>

#include "app/import/imported_note.h"

// The file's name without folders and extension; a name whose only dot is its first character
// keeps it ("​.md" stays ".md").
QString importBaseName(const QString &fileName);

// The lower-cased extension, empty when there is no dot or the dot is the first character.
QString importExtension(const QString &fileName);

// Markdown text with a blank line after each pipe table that a text line follows directly, so the
// table ends there.
QString ensureBlankLineAfterTables(const QString &markdown);

// Whether the file is read as Markdown (".md", ".markdown").
bool isMarkdownFile(const QString &fileName);

// The note content map of a file: HTML for .html/.htm, Markdown for .md/.markdown, plain text
// otherwise. Links with active schemes are left as plain text.
Json docFromFile(const QString &fileName, const QString &text);

// The note of one picked file (no attachments, tags or times), titled by the heading a Markdown
// file starts with, else by the file's name. Throws ImportFormatError for a file
// without contents or with bytes that are not UTF-8.
ImportedNote readDocFile(const QString &fileName, const std::optional<QByteArray> &bytes,
                         const QString &untitled);
