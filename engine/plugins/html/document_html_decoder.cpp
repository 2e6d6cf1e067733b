/*
 * Parses HTML text into a gumbo tree and turns the body's nodes into document blocks. Control
 * starts in `convert`, which hands the body's nodes to `HtmlReader::parseElement`; that gathers
 * inline text into paragraphs and sends block elements to `parseSpecialElements`, whose handlers
 * mostly read their content through `parseDeltaElement` and so recurse into nested blocks. A
 * `depth` count travels through these calls and stops them at `kMaxHtmlDecodeDepth`, where the
 * remaining subtree is read as plain text. The tree lives in an arena owned by `convert`, so node
 * pointers are valid only during that call.
 */
#include "engine/plugins/html/document_html_decoder.h"

#include <QByteArray>
#include <QStringList>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/block_component/table/table_node.h"
#include "engine/editor/color/color_extension.h"
#include "engine/infra/tessel_editor_log.h"
#include "engine/plugins/html/gumbo_helpers.h"
#include "engine/plugins/html/html_tags.h"
#include "engine/plugins/parse_arena.h"

namespace detail_document_html_decoder {

// Copies the pointers only; the nodes still belong to the parse tree. Text and comment nodes give
// an empty list.
std::vector<const GumboNode *> childrenOf(const GumboNode *node) {
  const GumboVector *children = gumboChildren(node);
  std::vector<const GumboNode *> out;
  if (!children) return out;
  out.reserve(children->length);
  for (unsigned i = 0; i < children->length; ++i) out.push_back(static_cast<const GumboNode *>(children->data[i]));
  return out;
}

std::vector<const GumboNode *> childElementsOf(const GumboNode *node) {
  std::vector<const GumboNode *> out;
  for (const GumboNode *child : childrenOf(node))
    if (gumboIsElement(child)) out.push_back(child);
  return out;
}

// Text does not count: `<b>x</b>` gives false, `<b><i>x</i></b>` gives true.
bool hasChildElements(const GumboNode *node) {
  if (!gumboIsElement(node)) return false;
  const GumboVector &children = node->v.element.children;
  for (unsigned i = 0; i < children.length; ++i)
    if (gumboIsElement(static_cast<const GumboNode *>(children.data[i]))) return true;
  return false;
}

// An absent attribute gives nullopt and an attribute with an empty value gives an empty string, so
// callers can tell the two apart.
std::optional<QString> attributeOf(const GumboNode *node, const char *name) {
  if (!gumboIsElement(node)) return std::nullopt;
  const GumboAttribute *attribute = gumbo_get_attribute(&node->v.element.attributes, name);
  if (!attribute) return std::nullopt;
  return QString::fromUtf8(attribute->value);
}

// Removes line feeds only; a space before them stays, so "a \n\n" becomes "a ".
QString withoutTrailingLineFeeds(QString text) {
  while (text.endsWith(QLatin1Char('\n'))) text.chop(1);
  return text;
}

// Also true for empty text, and for text made only of no-break spaces, which Qt counts as white
// space.
bool isWhiteSpaceOnly(const QString &text) {
  for (const QChar c : text)
    if (!c.isSpace()) return false;
  return true;
}

struct DeltaAndChildren {
  Delta delta;
  QList<NodePtr> children;
};

// Reads an inline style into text marks. The declarations go into a map first, so a repeated
// property keeps its last value, and property names must be lower case to be found. For example
// "font-weight: 600; text-decoration: underline line-through" gives bold, underline and
// strikethrough.
Json textAttributesOfStyle(const QString &style) {
  QHash<QString, QString> css;
  for (const QString &declaration : style.split(QLatin1Char(';'))) {
    const QStringList parts = declaration.split(QLatin1Char(':'));
    // Skips pieces without a colon, such as the empty one after a closing semicolon.
    if (parts.size() < 2) continue;
    css.insert(parts.at(0).trimmed(), parts.at(1).trimmed());
  }
  Json out = Json::object();
  const QString weight = css.value(QStringLiteral("font-weight"));
  bool numeric = false;
  const int weightValue = weight.toInt(&numeric);
  // A numeric weight counts as bold from 500 up, so "400" does not. For a word such as "bold"
  // toInt fails and `numeric` stays false, which is why the word is compared separately.
  if (weight == QLatin1String("bold") || (numeric && weightValue >= 500)) out["bold"] = true;
  if (css.contains(QStringLiteral("text-decoration"))) {
    for (const QString &part : css.value(QStringLiteral("text-decoration")).split(QLatin1Char(' '))) {
      if (part == QLatin1String("underline")) out["underline"] = true;
      if (part == QLatin1String("line-through")) out["strikethrough"] = true;
    }
  }
  std::optional<QColor> background;
  if (css.contains(QStringLiteral("background-color"))) background = tryToColor(css.value(QStringLiteral("background-color")));
  // Read after `background-color`, so `background` wins when both hold a colour; when it does not
  // parse as one, the earlier result is kept.
  if (css.contains(QStringLiteral("background"))) {
    if (const std::optional<QColor> color = tryToColor(css.value(QStringLiteral("background")))) background = color;
  }
  if (background) out["bg_color"] = toStd(toHex(*background));
  if (css.contains(QStringLiteral("color"))) {
    if (const std::optional<QColor> color = tryToColor(css.value(QStringLiteral("color"))))
      out["font_color"] = toStd(toHex(*color));
  }
  if (css.value(QStringLiteral("font-style")) == QLatin1String("italic")) out["italic"] = true;
  return out;
}

// Text without marks is inserted with null attributes instead of an empty object.
Json nullWhenEmpty(Json attributes) { return attributes.empty() ? Json(nullptr) : std::move(attributes); }

// Walks the tree and builds the blocks. It keeps a reference to the caller's decoders, which must
// outlive the reader. Methods that go down a level pass a larger `depth`, and any new recursive
// path has to do the same or the nesting limit no longer holds.
class HtmlReader {
 public:
  explicit HtmlReader(const HtmlElementDecoders &extra) : _extra(extra) {}

  // Inline text and formatting elements collect in `pending`; a block element or an extra decoder
  // flushes it first, so the text before a block becomes a paragraph ahead of it.
  // `a<b>b</b><p>c</p>d` gives three paragraphs: "ab" with a bold "b", then "c", then "d". An
  // element with a tag that is in neither tag set and has no extra decoder adds nothing. `type` is
  // the block type for list items found outside a list and falls back to a paragraph.
  QList<NodePtr> parseElement(const std::vector<const GumboNode *> &nodes, const std::optional<QString> &type,
                              int depth) {
    Delta pending;
    QList<NodePtr> out;
    const auto flush = [&] {
      // Without this check, two blocks in a row would get an empty paragraph between them.
      if (pending.isEmpty()) return;
      ParagraphNodeArgs args;
      args.delta = std::move(pending);
      out.append(paragraphNode(args));
      // The delta was moved from, so it needs a fresh value before more text is added.
      pending = Delta();
    };
    for (const GumboNode *node : nodes) {
      if (gumboIsElement(node)) {
        const QString tag = gumboTagName(node);
        if (HTMLTags::isFormattingElement(tag)) {
          // A `b` with exactly this style does not make its content bold but merely wraps it, so
          // its child elements are read as if they stood in its place. The style is compared as a
          // whole string, so another spelling is treated as ordinary formatting.
          if (tag == QLatin1String("b") && attributeOf(node, "style") == QStringLiteral("font-weight:normal;") &&
              hasChildElements(node) && depth < kMaxHtmlDecodeDepth) {
            out.append(parseElement(childElementsOf(node), std::nullopt, depth + 1));
          } else {
            pending.insert(gumboText(node), nullWhenEmpty(formattingAttributes(node, depth)));
          }
        } else if (HTMLTags::isSpecialElement(tag)) {
          flush();
          out.append(parseSpecialElements(node, type.value_or(QStringLiteral("paragraph")), depth));
        } else if (_extra.contains(tag)) {
          flush();
          out.append(parseExtraElement(node, tag, depth));
        }
        continue;
      }
      if (gumboIsTextLike(node)) {
        const QString text = QString::fromUtf8(node->v.text.text);
        // White space between block tags would otherwise turn into paragraphs of its own.
        if (!isWhiteSpaceOnly(text)) pending.insert(text);
        continue;
      }
      const TesselEditorLogChannel &log = TesselEditorLog::editor();
      // Comments end up here. The check keeps the message from being built when debug logging is
      // off.
      if (log.debugEnabled()) log.debug(QStringLiteral("Unknown node type: ") + nodeText(node));
    }
    flush();
    return out;
  }

 private:
  const HtmlElementDecoders &_extra;

  // Formatting and block tags are ruled out first, so a caller's decoder cannot replace the
  // standard reading of them.
  bool hasExtraDecoder(const QString &tag) const {
    return !_extra.isEmpty() && !HTMLTags::isFormattingElement(tag) && !HTMLTags::isSpecialElement(tag) &&
           _extra.contains(tag);
  }

  QList<NodePtr> parseExtraElement(const GumboNode *element, const QString &tag, int depth) {
    // At the depth limit the caller's decoder is not called; the element's text becomes a
    // paragraph instead.
    if (depth >= kMaxHtmlDecodeDepth) return {paragraphNode(gumboText(element))};
    DeltaAndChildren parts = parseDeltaElement(element, QStringLiteral("paragraph"), depth);
    return _extra.value(tag)(HtmlElementContent{tag, gumboText(element), std::move(parts.delta), std::move(parts.children)});
  }

  // Text for the log message only. A comment needs its own case because `gumboText` does not count
  // it as text.
  static QString nodeText(const GumboNode *node) {
    if (node->type == GUMBO_NODE_COMMENT) return QStringLiteral("<!--") + QString::fromUtf8(node->v.text.text) + QStringLiteral("-->");
    return gumboText(node);
  }

  // Picks the handler by tag. `type` matters only for an `li`, which becomes a block of that type;
  // `ul` and `ol` set the type for their own items.
  QList<NodePtr> parseSpecialElements(const GumboNode *element, const QString &type, int depth) {
    if (depth >= kMaxHtmlDecodeDepth) {
      // Too deep to follow: the element's text as one paragraph.
      return {paragraphNode(gumboText(element))};
    }
    const QString tag = gumboTagName(element);
    // The length and digit checks let "h1" to "h6" through, with "h3" giving level 3, and keep out
    // other tags starting with h, such as "hr".
    if (tag.size() == 2 && tag.at(0) == QLatin1Char('h') && tag.at(1) >= QLatin1Char('1') && tag.at(1) <= QLatin1Char('6'))
      return parseHeadingElement(element, tag.at(1).digitValue(), depth);
    if (tag == QLatin1String("ul")) return parseListElements(element, QStringLiteral("bulleted_list"), depth);
    if (tag == QLatin1String("ol")) return parseListElements(element, QStringLiteral("numbered_list"), depth);
    if (tag == QLatin1String("table")) return {parseTable(element, depth)};
    if (tag == QLatin1String("li")) return {parseListElement(element, type, depth)};
    if (tag == QLatin1String("blockquote")) return {parseBlockQuoteElement(element, depth)};
    if (tag == QLatin1String("img")) return {parseImageElement(element)};
    if (tag == QLatin1String("p") || tag == QLatin1String("div") || tag == QLatin1String("input") ||
        tag == QLatin1String("section"))
      return parseParagraphElement(element, depth);
    return {};
  }

  // With `withChildren` false only the text is made: the child blocks are neither read nor kept.
  DeltaAndChildren parseDeltaElement(const GumboNode *element, const QString &type, int depth, bool withChildren = true) {
    // Splits an element's content into inline text, which goes to `delta`, and nested blocks,
    // which go to `children`. `<div>Hi <b>x</b><ul><li>y</li></ul></div>` gives the text "Hi x"
    // with a bold "x" and one bulleted list item as a child. The order among the two is not
    // recorded, so text that follows a nested block joins the text before it.
    DeltaAndChildren out;
    for (const GumboNode *child : childrenOf(element)) {
      if (!gumboIsElement(child)) {
        if (gumboIsTextLike(child)) out.delta.insert(withoutTrailingLineFeeds(QString::fromUtf8(child->v.text.text)));
        continue;
      }
      const QString tag = gumboTagName(child);
      const bool formatting = HTMLTags::isFormattingElement(tag);
      const bool special = HTMLTags::isSpecialElement(tag);
      if (hasExtraDecoder(tag)) {
        if (withChildren) out.children.append(parseExtraElement(child, tag, depth + 1));
      } else if (hasChildElements(child) && !formatting && !special) {
        if (!withChildren) continue;
        // `parseElement` does not check the limit on entry, so it is checked here; the two other
        // block branches leave that to the methods they call.
        out.children.append(depth + 1 < kMaxHtmlDecodeDepth ? parseElement(childElementsOf(child), type, depth + 1)
                                                             : QList<NodePtr>{paragraphNode(gumboText(child))});
      } else if (special) {
        if (withChildren) out.children.append(parseSpecialElements(child, QStringLiteral("paragraph"), depth + 1));
      } else {
        // Formatting elements bring their marks; any other element reaching this point has no
        // child elements and is inserted as plain text.
        out.delta.insert(withoutTrailingLineFeeds(gumboText(child)),
                         nullWhenEmpty(formatting ? formattingAttributes(child, depth + 1) : Json::object()));
      }
    }
    return out;
  }

  // Blocks nested in the element become siblings that follow the paragraph, not its children;
  // headings do the same, while a quote keeps them as children.
  QList<NodePtr> parseParagraphElement(const GumboNode *element, int depth) {
    DeltaAndChildren parts = parseDeltaElement(element, QStringLiteral("paragraph"), depth);
    ParagraphNodeArgs args;
    args.delta = std::move(parts.delta);
    QList<NodePtr> out{paragraphNode(args)};
    out.append(parts.children);
    return out;
  }

  QList<NodePtr> parseHeadingElement(const GumboNode *element, int level, int depth) {
    DeltaAndChildren parts = parseDeltaElement(element, QStringLiteral("paragraph"), depth);
    QList<NodePtr> out{headingNode(level, parts.delta)};
    out.append(parts.children);
    return out;
  }

  NodePtr parseBlockQuoteElement(const GumboNode *element, int depth) {
    DeltaAndChildren parts = parseDeltaElement(element, QStringLiteral("paragraph"), depth);
    return quoteNode(parts.delta, nullptr, parts.children);
  }

  // Only sources starting with "http", which includes "https", become images. A missing, relative
  // or embedded source leaves an empty paragraph in its place.
  NodePtr parseImageElement(const GumboNode *element) {
    const std::optional<QString> src = attributeOf(element, "src");
    if (src && src->startsWith(QLatin1String("http"))) return imageNode(*src);
    return paragraphNode();
  }

  // Makes one item per child element, whatever its tag; text directly inside the list is skipped.
  QList<NodePtr> parseListElements(const GumboNode *list, const QString &type, int depth) {
    QList<NodePtr> out;
    for (const GumboNode *item : childElementsOf(list)) out.append(parseListElement(item, type, depth + 1));
    return out;
  }

  NodePtr parseListElement(const GumboNode *element, const QString &type, int depth) {
    // Whether the item's text comes from a leading paragraph is known from its own text alone, so
    // the item's blocks are read once: reading them and then again would double the work on every
    // level of nested lists.
    const std::vector<const GumboNode *> elements = childElementsOf(element);
    // True when the item starts with a `p` and has no inline text outside it, as in
    // `<li><p>a</p><ul>…</ul></li>`. The item's text is then "a" rather than an empty text with a
    // paragraph below it.
    const bool fromParagraph = !elements.empty() && gumboTagName(elements.front()) == QLatin1String("p") &&
                               parseDeltaElement(element, type, depth, false).delta.isEmpty();
    DeltaAndChildren parts;
    if (!fromParagraph) {
      parts = parseDeltaElement(element, type, depth);
    } else if (elements.size() == 1) {
      // The lone paragraph is read in place of the item, so its marks and nested blocks become the
      // item's own.
      parts = parseDeltaElement(elements.front(), type, depth + 1);
    } else {
      // The first paragraph supplies the item's text, so the loop starts at 1 to keep it from
      // appearing again as a child block.
      parts.delta.insert(gumboText(elements.front()));
      for (size_t i = 1; i < elements.size(); ++i) {
        const QString tag = gumboTagName(elements[i]);
        if (HTMLTags::isSpecialElement(tag))
          parts.children.append(parseSpecialElements(elements[i], type, depth + 1));
        else if (hasExtraDecoder(tag))
          parts.children.append(parseExtraElement(elements[i], tag, depth + 1));
      }
    }
    Json data = Json::object();
    data["delta"] = parts.delta.toJson();
    return Node::create(type, std::move(data), parts.children);
  }

  // Row groups stack below each other and every row is padded to the widest one, so that the
  // table always holds rowsLen x colsLen cells with distinct positions.
  NodePtr parseTable(const GumboNode *table, int depth) {
    // Both lists grow together, row by row and cell by cell, so [r][c] means the same cell in
    // each.
    std::vector<std::vector<QList<NodePtr>>> rows;  // per row, per column: the cell's blocks
    std::vector<std::vector<Json>> rowStyles;
    // Two levels are enough even for a table written without `tbody`, because an HTML parser adds
    // that element around loose rows.
    for (const GumboNode *group : childElementsOf(table)) {
      for (const GumboNode *row : childElementsOf(group)) {
        rows.emplace_back();
        rowStyles.emplace_back();
        for (const GumboNode *cell : childElementsOf(row)) {
          rows.back().push_back(cellBlocks(cell, depth + 1));
          Json style = Json::object();
          if (cell->v.element.attributes.length > 0) style = textAttributesOfStyle(attributeOf(cell, "style").value_or(QString()));
          rowStyles.back().push_back(std::move(style));
        }
      }
    }
    // The widest row sets the column count. With rows of 3 and 2 cells the table gets 2 x 3 = 6
    // cells, and the one at row 1, column 2 is padding.
    size_t cols = 0;
    for (const auto &row : rows) cols = std::max(cols, row.size());
    QList<NodePtr> cells;
    for (size_t r = 0; r < rows.size(); ++r) {
      for (size_t c = 0; c < cols; ++c) {
        Json data = Json::object();
        data["colPosition"] = int64_t(c);
        data["rowPosition"] = int64_t(r);
        QList<NodePtr> blocks;
        if (c < rows[r].size()) {
          // The style's marks are stored beside the position in the cell's data; their keys differ
          // from the position keys, so neither overwrites the other.
          for (auto it = rowStyles[r][c].begin(); it != rowStyles[r][c].end(); ++it) data[it.key()] = it.value();
          blocks = rows[r][c];
        }
        // Gives each cell at least one block, both for padding and for a cell whose content
        // yielded none.
        if (blocks.isEmpty()) blocks.append(paragraphNode());
        cells.append(Node::create(QStringLiteral("table/cell"), std::move(data), blocks));
      }
    }
    Json data = Json::object();
    // Rows without a single cell produce no cells, so the row count is set to 0 along with the
    // column count.
    data["rowsLen"] = int64_t(cols == 0 ? 0 : rows.size());
    data["colsLen"] = int64_t(cols);
    data["colDefaultWidth"] = 160.0;
    data["rowDefaultHeight"] = 40.0;
    data["colMinimumWidth"] = 40.0;
    // The table view completes each cell's size from its row and column.
    return TableNode(Node::create(QStringLiteral("table"), std::move(data), cells)).node;
  }

  // A cell without child elements becomes one paragraph, even when it is empty. Otherwise each
  // formatting element makes a paragraph of its own, and block elements and extra tags add
  // whatever blocks they yield.
  QList<NodePtr> cellBlocks(const GumboNode *cell, int depth) {
    if (!hasChildElements(cell)) return {paragraphNode(gumboText(cell))};
    QList<NodePtr> out;
    for (const GumboNode *element : childElementsOf(cell)) {
      const QString tag = gumboTagName(element);
      if (HTMLTags::isFormattingElement(tag)) {
        Delta delta;
        delta.insert(gumboText(element), nullWhenEmpty(formattingAttributes(element, depth)));
        ParagraphNodeArgs args;
        args.delta = std::move(delta);
        out.append(paragraphNode(args));
      } else if (HTMLTags::isSpecialElement(tag)) {
        out.append(parseSpecialElements(element, QStringLiteral("paragraph"), depth));
      } else if (hasExtraDecoder(tag)) {
        out.append(parseExtraElement(element, tag, depth));
      }
    }
    return out;
  }

  // Collects the marks of the element and of all elements inside it into one set, which callers
  // apply to the element's whole text. `<a href="x"><b>t</b></a>` gives both href and bold. For
  // the same key the inner value replaces the outer one, so the innermost colour wins.
  Json formattingAttributes(const GumboNode *element, int depth) {
    const QString tag = gumboTagName(element);
    Json out = Json::object();
    if (tag == QLatin1String("b") || tag == QLatin1String("strong")) out["bold"] = true;
    else if (tag == QLatin1String("i") || tag == QLatin1String("em")) out["italic"] = true;
    else if (tag == QLatin1String("u")) out["underline"] = true;
    else if (tag == QLatin1String("del") || tag == QLatin1String("s")) out["strikethrough"] = true;
    else if (tag == QLatin1String("code")) out["code"] = true;
    else if (tag == QLatin1String("span") || tag == QLatin1String("mark"))
      out = textAttributesOfStyle(attributeOf(element, "style").value_or(QString()));
    else if (tag == QLatin1String("a")) {
      // An `a` without `href` adds no mark of its own.
      if (const std::optional<QString> href = attributeOf(element, "href")) out["href"] = toStd(*href);
    }
    // At the limit only the element's own marks count, which ends the recursion.
    if (depth >= kMaxHtmlDecodeDepth) return out;
    for (const GumboNode *child : childElementsOf(element)) {
      const Json inner = formattingAttributes(child, depth + 1);
      for (auto it = inner.begin(); it != inner.end(); ++it) out[it.key()] = it.value();
    }
    return out;
  }
};

// Looks only at the direct children of the root element; null tells `convert` to return the blank
// document.
const GumboNode *bodyOf(const GumboOutput *output) {
  if (!output || !output->root) return nullptr;
  for (const GumboNode *child : childrenOf(output->root))
    if (gumboIsElement(child) && child->v.element.tag == GUMBO_TAG_BODY) return child;
  return nullptr;
}

}  // namespace detail_document_html_decoder

Document DocumentHTMLDecoder::convert(const QString &html) const {
  namespace dhd = detail_document_html_decoder;
  Document document = Document::blank();
  // Must stay alive as long as the tree is read, since gumbo's nodes point into this buffer for
  // the original tag text.
  const QByteArray utf8 = html.toUtf8();
  // All of the parse's memory goes at once with the arena: the parser's own teardown walks the
  // tree recursively, which deeply nested input would turn into a stack overflow.
  ParseArena arena;
  const GumboOutput *output = gumboParseInArena(arena, utf8);
  const GumboNode *body = dhd::bodyOf(output);
  if (!body) return document;
  std::vector<const GumboNode *> nodes;
  const std::vector<const GumboNode *> elements = dhd::childElementsOf(body);
  if (elements.size() == 1 && HTMLTags::isFormattingElement(gumboTagName(elements.front())))
    nodes = dhd::childElementsOf(elements.front());
  else
    nodes = dhd::childrenOf(body);
  const QList<NodePtr> blocks = dhd::HtmlReader(_extra).parseElement(nodes, std::nullopt, 0);
  // The texts were copied into Qt strings while reading, so the document does not depend on the
  // arena, which is released on return.
  if (!blocks.isEmpty()) document.insert({0}, blocks);
  return document;
}
