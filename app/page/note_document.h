#pragma once
// How a note's content map becomes the document an editor holds: the rich form of a Markdown
// note, the normalised page (a text block at both ends, no engine tables, sizes as reals), the
// empty document and the built-in demonstration document. Pure functions on JSON.
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "engine/infra/json.h"

class Document;
class Node;

// {"document": {"type": "page", "children": [empty paragraph]}}, new on each call.
Json emptyDocument();

// The demonstration document shown by a page without note and content.
const Json &seedDocument();

// Whether the content map is a Markdown note: its "markdown" value is a string.
bool isMarkdownContentMap(const Json &content);

// The normalised {"document": {"type": "page", ["data"], "children"}}. Throws TypeError when
// "children" is neither absent nor a list, or holds something that is not a map.
Json normalizeDocument(const Json &content);

// The editor's document of a content map: what Document::fromJson(normalizeDocument(content))
// gives (and throws), built block by block without a normalised copy of the whole note first.
Document documentFromContent(const Json &content);

// The editor's document of a note stored as `text`, read by the engine's text reader without a
// JSON tree between: what noteDocument(&content) gives for the content that text parses to.
// None when the note needs the tree's reading: a Markdown note, a note whose normalisation
// rewrites a block or whose page differs from the plain form, a malformed or empty text. Safe on
// any thread: the document belongs to nobody until it is handed over.
std::shared_ptr<Document> documentFromStoredText(std::string_view text);

// How many top-level blocks a long note's first screen is read with.
inline constexpr int firstScreenBlocks = 200;

// The first `blocks` top-level blocks of a note stored as `text`, read without reading the rest,
// as documentFromStoredText reads them: the first screen of a long note, shown (and edited) while
// the whole note is read. None for a note of no more blocks than that (it is read whole at once), a
// Markdown note, or a head the text reader refuses or the normalisation would rewrite.
std::shared_ptr<Document> firstScreenFromStoredText(std::string_view text, int blocks = firstScreenBlocks);

// Replaces engine "table" blocks by spanning tables, and rebuilds spanning tables beyond the bound
// of their grid (marlBoundedGrid) within it, at every depth, in place.
void migrateLegacyBlocks(Json &blocks);
// Integer "colsHeight", "rowsHeight", "width" and "height" in block data become reals, at every
// depth, in place.
void coerceDoubleAttributes(Json &blocks);

// False for none; true when the node has no text or is a code block: the caret has no place after it.
bool blocksTrailingCursor(const Node *node);

// The rich content map of a note's content: none gives the empty document; a Markdown note is
// decoded by `markdownToDocument` (none while no codec is available gives the empty document).
Json documentForNote(const Json *content,
                     const std::function<std::optional<Json>(const QString &markdown)> &markdownToDocument = {});
// The editor's document of a note's content: documentFromContent(documentForNote(…)), without the
// copy of a rich content that documentForNote returns.
Document noteDocument(const Json *content,
                      const std::function<std::optional<Json>(const QString &markdown)> &markdownToDocument = {});
