#pragma once
// How a note's content map becomes the document an editor holds: the rich form of a Markdown
// note, the normalised page (a text block at both ends, no engine tables, sizes as reals), the
// empty document and the built-in demonstration document. Pure functions on JSON.
#include <QList>
#include <QString>
#include <functional>
#include <optional>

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

// Replaces engine "table" blocks by spanning tables, at every depth, in place.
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
