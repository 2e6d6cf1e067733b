/*
 * Turns the stored content of a note into a document the editor can hold: a "page" root with a
 * text block at both ends, old tables converted, spanning tables kept within their bound and
 * whole-number sizes turned into reals. Parsed JSON goes through documentForNote and
 * documentFromContent, or through normalizeDocument when the result must stay JSON. Raw text goes
 * through documentFromStoredText or firstScreenFromStoredText, which return null as soon as a
 * block would have to be rewritten, leaving the note to the reading of the parsed tree. The two
 * rewrite tests, one on JSON and one on nodes, have to agree with what migrateLegacyBlocks and
 * coerceDoubleAttributes change.
 */
#include "app/page/note_document.h"

#include <QThread>
#include <algorithm>
#include <array>

#include "app/table/marl_table_model.h"
#include "engine/core/document/document.h"
#include "engine/core/document/node.h"
#include "engine/core/document/type_error.h"
#include "engine/infra/json_list_cut.h"
#include "engine/editor/block_component/block_node_factories.h"

namespace detail_note_document {

// The presence of "delta" in the data decides, not the block's type or the value of the delta: an
// empty paragraph counts as text.
bool isTextBlock(const Json &block) {
  auto data = block.find("data");
  return data != block.end() && data->is_object() && data->contains("delta");
}

// The delta is present but empty, so isTextBlock accepts this block and it can close or open a
// note.
Json emptyParagraph() { return Json{{"type", "paragraph"}, {"data", Json{{"delta", Json::array()}}}}; }

Delta textOf(const char *text) {
  Delta delta;
  delta.insert(QString::fromUtf8(text));
  return delta;
}

NodePtr todo(const char *text, bool checked = false, const QList<NodePtr> &children = {}) {
  return todoListNode(checked, textOf(text), children);
}

// Returns a reference into `block`, or to a static empty object that outlives the call;
// isUnboundedMarlTable keeps the address, so a temporary would not do here.
const Json &dataOrEmpty(const Json &block) {
  static const Json none = Json::object();
  auto data = block.find("data");
  return data != block.end() && data->is_object() ? *data : none;
}

// A spanning table whose stored sizes or cell positions pass the bound of its grid.
bool isUnboundedMarlTable(const Json &block) {
  // The collected pointers point into `block` and serve for this call alone; children that are not
  // objects are left out of the measure.
  auto children = block.find("children");
  QList<const Json *> cellData;
  if (children != block.end() && children->is_array()) {
    cellData.reserve(qsizetype(children->size()));
    for (const Json &cell : *children)
      if (cell.is_object()) cellData << &dataOrEmpty(cell);
  }
  return marlTableExceedsBound(dataOrEmpty(block), cellData);
}

// Whether the block or one below it is rewritten by the normalisation: an engine table, a spanning
// table beyond its bound, or an integer size that becomes a real.
bool needsRewrite(const Json &block) {
  // A child that is no object has nothing to normalise; it is left to Node::fromJson to judge.
  if (!block.is_object()) return false;
  auto type = block.find("type");
  if (type != block.end() && *type == "table") return true;
  if (type != block.end() && *type == MarlTableKeys::type && isUnboundedMarlTable(block)) return true;
  auto data = block.find("data");
  if (data != block.end() && data->is_object())
    for (const char *key : {"colsHeight", "rowsHeight", "width", "height"}) {
      auto value = data->find(key);
      // A width stored as 80 asks for the rewrite, one stored as 80.0 does not.
      if (value != data->end() && value->is_number_integer()) return true;
    }
  auto children = block.find("children");
  if (children != block.end() && children->is_array())
    for (const Json &child : *children)
      if (needsRewrite(child)) return true;
  // Reached when neither the block nor anything below it matched; a single match at any depth
  // makes normalizedBlock copy the whole top-level block.
  return false;
}

// The node of one top-level block as the normalised note holds it: most blocks are read as they
// are; only a block that the normalisation rewrites is copied first.
NodePtr normalizedBlock(const Json &block) {
  if (!needsRewrite(block)) return Node::fromJson(block);
  // Wrapped in a list of one, because both passes work on a list and the migration may replace the
  // block itself, not just its contents.
  Json blocks = Json::array({block});
  migrateLegacyBlocks(blocks);
  // Runs after the migration, so that whole-number sizes in a converted table become reals as
  // well.
  coerceDoubleAttributes(blocks);
  return Node::fromJson(std::move(blocks.front()));
}

bool isTextNode(const Node &node) { return node.attributes().contains("delta"); }

// needsRewrite on a node read already.
bool nodeNeedsRewrite(const Node &node) {
  // Keep these conditions equal to those of needsRewrite: a case missing here would let a stored
  // text reach the editor without the rewriting that the parsed tree gets.
  if (node.type() == QLatin1String("table")) return true;
  if (node.type() == QLatin1String(MarlTableKeys::type) && marlTableExceedsBound(node)) return true;
  const Attributes &data = node.attributes();
  for (const char *key : {"colsHeight", "rowsHeight", "width", "height"}) {
    auto value = data.find(key);
    if (value != data.end() && value->is_number_integer()) return true;
  }
  if (!node.hasChildren()) return false;
  for (const NodePtr &child : node.children())
    if (nodeNeedsRewrite(*child)) return true;
  return false;
}

// Parsed anew at each call, so the paragraphs added at the start and at the end of a note are
// separate nodes.
NodePtr emptyParagraphNode() { return Node::fromJson(emptyParagraph()); }

}  // namespace detail_note_document

// The single paragraph is both the first and the last block, which meets the rule of text at both
// ends.
Json emptyDocument() {
  return Json{{"document", Json{{"type", "page"}, {"children", Json::array({detail_note_document::emptyParagraph()})}}}};
}

// The value must be a string: a "markdown" key holding anything else leaves the content to be read
// as a rich document.
bool isMarkdownContentMap(const Json &content) {
  if (!content.is_object()) return false;
  auto markdown = content.find("markdown");
  return markdown != content.end() && markdown->is_string();
}

// Works in place and depth first; anything that is not a list, and entries that are not objects,
// stay as they are.
void migrateLegacyBlocks(Json &blocks) {
  if (!blocks.is_array()) return;
  for (Json &block : blocks) {
    if (!block.is_object()) continue;
    // The blocks inside first: a table then holds converted tables only, and each is converted once.
    auto children = block.find("children");
    if (children != block.end() && children->is_array()) migrateLegacyBlocks(*children);
    // A copy, since `block` is overwritten below; a missing type gives null, which matches neither
    // case.
    const Json type = block.value("type", Json());
    if (type == "table") {
      block = convertLegacyTableJson(block);
    } else if (type == MarlTableKeys::type && detail_note_document::isUnboundedMarlTable(block)) {
      try {
        // The assignment happens after the bounded table has been built, so a TypeError on the way
        // leaves the block unchanged.
        block = marlBoundedTable(*Node::fromJson(block))->toJson();
      } catch (const TypeError &) {
        // A malformed table is refused by the document's reader as it stands.
      }
    }
  }
}

// Covers the data of each block at every depth. Reals, strings and null under these keys are left
// alone.
void coerceDoubleAttributes(Json &blocks) {
  if (!blocks.is_array()) return;
  static constexpr std::array<const char *, 4> keys{"colsHeight", "rowsHeight", "width", "height"};
  for (Json &block : blocks) {
    if (!block.is_object()) continue;
    auto data = block.find("data");
    if (data != block.end() && data->is_object()) {
      for (const char *key : keys) {
        auto value = data->find(key);
        if (value == data->end()) continue;
        // 120 becomes 120.0: the value is the same, but the JSON number type changes, and with it
        // the answer of needsRewrite.
        if (value->is_number_integer()) *value = static_cast<double>(value->get<std::int64_t>());
      }
    }
    auto children = block.find("children");
    if (children != block.end() && children->is_array()) coerceDoubleAttributes(*children);
  }
}

// Content without a "document" object gives the empty note, while a document whose children are
// malformed throws TypeError. The given content is not changed: its blocks are copied before the
// passes run.
Json normalizeDocument(const Json &content) {
  using namespace detail_note_document;
  if (!content.is_object()) return emptyDocument();
  auto document = content.find("document");
  if (document == content.end() || !document->is_object()) return emptyDocument();
  Json children = Json::array();
  auto given = document->find("children");
  // A null "children" counts as none.
  if (given != document->end() && !given->is_null()) {
    if (!given->is_array()) throw TypeError("document children is not a list");
    for (const Json &child : *given) {
      if (!child.is_object()) throw TypeError("document child is not a map");
      children.push_back(child);
    }
  }
  migrateLegacyBlocks(children);
  // An empty list is skipped here and gets its one paragraph from the next line, not two. A list
  // holding just an image block without a delta becomes paragraph, image, paragraph.
  if (!children.empty() && !isTextBlock(children.front())) children.insert(children.begin(), emptyParagraph());
  if (children.empty() || !isTextBlock(children.back())) children.push_back(emptyParagraph());
  coerceDoubleAttributes(children);
  Json root = Json::object();
  // The root is built anew: its type is "page" whatever was stored, and of the old root only the
  // data and the children are carried over.
  root["type"] = "page";
  auto data = document->find("data");
  if (data != document->end() && !data->is_null()) root["data"] = *data;
  root["children"] = std::move(children);
  return Json{{"document", std::move(root)}};
}

// Follows the rules of normalizeDocument but builds nodes directly, so that blocks needing no
// rewrite are not copied as JSON first. A change to one of the two functions belongs in the other
// too.
Document documentFromContent(const Json &content) {
  using namespace detail_note_document;
  if (!content.is_object()) return Document::fromJson(emptyDocument());
  auto document = content.find("document");
  if (document == content.end() || !document->is_object()) return Document::fromJson(emptyDocument());
  auto given = document->find("children");
  const bool hasChildren = given != document->end() && !given->is_null();
  if (hasChildren) {
    if (!given->is_array()) throw TypeError("document children is not a list");
    // Checks the whole list before the first node is built, so a bad last child is refused without
    // the work of reading the others.
    for (const Json &child : *given)
      if (!child.is_object()) throw TypeError("document child is not a map");
  }
  Attributes data = Json::object();
  auto givenData = document->find("data");
  if (givenData != document->end() && !givenData->is_null()) {
    // Stricter than normalizeDocument, which copies any data that is not null: here the data must
    // be an object to become the root's attributes.
    if (!givenData->is_object()) throw TypeError("node data is not a map");
    data = *givenData;
  }
  QList<NodePtr> blocks;
  // Two extra places for the paragraphs that may be added at the ends; without children there is
  // just the one paragraph.
  blocks.reserve(hasChildren ? qsizetype(given->size()) + 2 : 1);
  if (hasChildren)
    for (const Json &child : *given) blocks.append(normalizedBlock(child));
  if (!blocks.isEmpty() && !isTextNode(*blocks.first())) blocks.prepend(emptyParagraphNode());
  if (blocks.isEmpty() || !isTextNode(*blocks.last())) blocks.append(emptyParagraphNode());
  return Document(Node::create(QStringLiteral("page"), std::move(data), blocks));
}

namespace detail_note_document {

// The document read from a stored text as the editor holds it (a text block first and, when
// `closed`, last), or none when its normalisation would rewrite it.
std::shared_ptr<Document> asNoteDocument(std::shared_ptr<Document> document, bool closed) {
  // Any other root type is left to the tree's reading, which writes "page" in its place.
  const NodePtr &root = document->root();
  if (root->type() != QLatin1String("page")) return nullptr;
  for (const NodePtr &block : root->children())
    if (nodeNeedsRewrite(*block)) return nullptr;
  // Changes the given document itself. An empty root is passed over here; the next line gives it
  // its paragraph when `closed`, and otherwise it stays empty.
  if (root->hasChildren() && !isTextNode(*root->childAtIndexOrNull(0))) root->insert(emptyParagraphNode(), 0);
  if (closed && (!root->hasChildren() || !isTextNode(*root->lastChild()))) root->insert(emptyParagraphNode());
  return document;
}

}  // namespace detail_note_document

// Null means that the text could not be taken as it stands: it may be Markdown, it failed to
// parse, or a block in it needs rewriting.
std::shared_ptr<Document> documentFromStoredText(std::string_view text) {
  using namespace detail_note_document;
  // A Markdown note names its text so; the word anywhere else only costs the slower reading.
  if (text.find("\"markdown\"") != std::string_view::npos) return nullptr;
  std::shared_ptr<Document> document;
  try {
    const std::string stored(text);
    // The document is read before anything else of the note (the content map waits for it), so a
    // long text is read in as many runs as there are processors.
    const int pieces = jsonReadingPieces(stored.size()) > 1 ? std::max(QThread::idealThreadCount(), 2) : 1;
    document = std::make_shared<Document>(Document::fromJsonTextInPieces(stored, pieces));
  } catch (const std::exception &) {
    // Whatever the text reader refuses, the tree's reading decides (and reports) as before.
    return nullptr;
  }
  // The closing paragraphs go in before the snapshot below is taken, so that the snapshot covers
  // them. The result may be null.
  document = asNoteDocument(std::move(document), true);
  // One snapshot here, off the window's thread: a node keeps its children's snapshot runs once
  // taken, so the first save after opening costs what later ones do instead of walking every block.
  if (document) document->snapshot();
  return document;
}

std::shared_ptr<Document> firstScreenFromStoredText(std::string_view text, int blocks) {
  using namespace detail_note_document;
  if (text.find("\"markdown\"") != std::string_view::npos) return nullptr;
  static constexpr std::string_view blocksPath[] = {"document", "children"};
  // Cuts the text of the first `blocks` entries out of document.children without parsing the rest;
  // without such a head there is no first screen.
  const std::optional<std::string_view> head = headOfJsonList(text, blocksPath, blocks);
  if (!head) return nullptr;
  // The cut entries are put into a page of their own, which therefore lacks the stored root's
  // data.
  std::string page = R"({"document":{"type":"page","children":[)";
  // The 3 is the length of the closing "]}}".
  page.reserve(page.size() + head->size() + 3);
  page.append(*head);
  page.append("]}}");
  std::shared_ptr<Document> document;
  try {
    document = std::make_shared<Document>(Document::fromJsonText(page));
  } catch (const std::exception &) {
    return nullptr;
  }
  // More blocks follow: no closing paragraph.
  return asNoteDocument(std::move(document), false);
}

// True for a block without a delta, and for a code block although it has one; no node gives false.
bool blocksTrailingCursor(const Node *node) {
  if (!node) return false;
  return !node->delta() || node->type() == QStringLiteral("code");
}

const Json &seedDocument() {
  using namespace detail_note_document;
  // Built once, at the first call, and then shared: the returned reference stays valid for the
  // rest of the program.
  static const Json seed = [] {
    QList<NodePtr> blocks{
        headingNode(1, textOf("Marlowen — editor-spike")),
        paragraphNode(QString::fromUtf8("Dit is een wegwerp-proef om het editor-gevoel te beoordelen. Let vooral op de "
                                        "geneste taken hieronder.")),
        paragraphNode(QString::fromUtf8(
            "Probeer: Tab = inspringen · Shift+Tab = uitspringen · klik een vakje om af te vinken · typ \"[]\" gevolgd "
            "door spatie voor een nieuwe taak · typ \"/\" voor het blok-menu.")),
        headingNode(2, textOf("Project: notitie-app")),
        todo("Editor kiezen en uitproberen", true,
             {todo("tessel_editor spike bouwen", true), todo("Geneste checkboxes testen", true),
              todo("Light/dark beoordelen")}),
        todo("Opslagstructuur ontwerpen", false,
             {todo("Notitieboeken (genest)"),
              todo("Notities + bijlagen", false, {todo("Supabase Storage koppelen"), todo("RLS per tenant")})}),
        todo("ENEX-import bouwen (echte export analyseren)"),
        headingNode(2, textOf("Boodschappen (voorbeeld)")),
        todo("Supermarkt", false,
             {todo("Koffie", true), todo("Brood"), todo("Groente", false, {todo("Tomaten"), todo("Sla", true)})}),
        headingNode(2, textOf("Andere blokken werken ook")),
        bulletedListNode(textOf("Opsommingen")),
        bulletedListNode(textOf("Koppen (H1/H2/H3)")),
        bulletedListNode(textOf("Vet, cursief, doorhalen, code — via de zwevende werkbalk bij selectie")),
    };
    Json children = Json::array();
    // The nodes are written out as JSON, so the sample has the same shape as a stored note.
    for (const NodePtr &block : blocks) children.push_back(block->toJson());
    return Json{{"document", Json{{"type", "page"}, {"children", std::move(children)}}}};
  }();
  return seed;
}

// Picks the content to show without normalising it. No content, Markdown that cannot be decoded
// (or no decoder) and content without a "document" object all give the empty note.
Json documentForNote(const Json *content,
                     const std::function<std::optional<Json>(const QString &markdown)> &markdownToDocument) {
  if (!content) return emptyDocument();
  Json rich = *content;
  if (isMarkdownContentMap(rich)) {
    std::optional<Json> decoded;
    // The text is turned into a QString before `rich` is replaced by the decoded document below.
    if (markdownToDocument) decoded = markdownToDocument(fromStd(rich["markdown"].get_ref<const std::string &>()));
    if (!decoded) return emptyDocument();
    rich = std::move(*decoded);
  }
  // Decoded Markdown passes this check too, so a decoder's result without a "document" object also
  // ends as the empty note.
  if (rich.is_object()) {
    auto document = rich.find("document");
    if (document != rich.end() && document->is_object()) return rich;
  }
  return emptyDocument();
}

Document noteDocument(const Json *content,
                      const std::function<std::optional<Json>(const QString &markdown)> &markdownToDocument) {
  // Just the missing and the Markdown content go through documentForNote, which copies what it is
  // given; a long rich note avoids that copy.
  if (!content || isMarkdownContentMap(*content)) return documentFromContent(documentForNote(content, markdownToDocument));
  // A rich content is read where it is.
  if (content->is_object()) {
    auto document = content->find("document");
    if (document != content->end() && document->is_object()) return documentFromContent(*content);
  }
  return documentFromContent(emptyDocument());
}
