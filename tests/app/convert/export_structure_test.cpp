// The exported files read back by standard readers (cmark-gfm for Markdown, gumbo for HTML) give
// the note's structure: what a person opens in another program is what the note shows.
#include <gtest/gtest.h>
#include <gumbo.h>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <QFile>
#include <QString>
#include <QStringList>
#include <functional>

#include "app/convert/export_service.h"
#include "tests/support/await_task.h"
#include "tests/support/qt_print.h"

namespace {

// A run without attributes gets no "attributes" key at all: the default nullptr becomes a null
// Json, which the check leaves out.
Json structureRun(const char *text, Json attributes = nullptr) {
  Json run{{"insert", text}};
  if (!attributes.is_null()) run["attributes"] = std::move(attributes);
  return run;
}

// Leaves "children" out when the array is empty, so a leaf block carries only its type and data.
Json structureBlock(const char *type, Json data, Json children = Json::array()) {
  Json block{{"type", type}, {"data", std::move(data)}};
  if (!children.empty()) block["children"] = std::move(children);
  return block;
}

// Shorthand for a block whose data is nothing but a delta with one plain run. Blocks that need
// more data, such as a level or a number, go through structureBlock directly.
Json structureText(const char *type, const char *text, Json children = Json::array()) {
  return structureBlock(type, {{"delta", Json::array({structureRun(text)})}}, std::move(children));
}

// Every block a note can hold that both exports write as blocks of their own.
Json allBlocksNote() {
  // A table of two by two whose top row is merged. Cell (0,0) spans both columns and holds the
  // text; cell (0,1) stays in the list but is flagged covered and has no children. A reader should
  // therefore meet three cells, not four.
  const Json cells = Json::array(
      {structureBlock("marl_table_cell", {{"row", 0}, {"col", 0}, {"colSpan", 2}}, {structureText("paragraph", "Merged")}),
       structureBlock("marl_table_cell", {{"row", 0}, {"col", 1}, {"covered", true}}),
       structureBlock("marl_table_cell", {{"row", 1}, {"col", 0}}, {structureText("paragraph", "c")}),
       structureBlock("marl_table_cell", {{"row", 1}, {"col", 1}}, {structureText("paragraph", "d")})});
  // The order here is the order of the expected lines in both tests, so a block added or moved
  // here changes both lists. Some blocks carry a special case: the second holds a line break
  // inside a run and a word split off by bold, the third is full of characters that Markdown or
  // HTML could take for markup, and the two numbered blocks both say number 2 yet must become one
  // list.
  const Json blocks = Json::array({
      structureBlock("heading", {{"level", 2}, {"delta", Json::array({structureRun("Plan")})}}),
      structureBlock("paragraph", {{"delta", Json::array({structureRun("line one\nline "), structureRun("two", {{"bold", true}})})}}),
      structureText("paragraph", "costs $5 or $6, a*b*c, <u>x</u> & 1. x"),
      structureText("bulleted_list", "one", {structureText("bulleted_list", "nested")}),
      structureBlock("numbered_list", {{"number", 2}, {"delta", Json::array({structureRun("two")})}}),
      structureBlock("numbered_list", {{"number", 2}, {"delta", Json::array({structureRun("three")})}}),
      structureBlock("todo_list", {{"checked", true}, {"delta", Json::array({structureRun("done")})}}),
      structureText("quote", "quoted"),
      structureBlock("code", {{"language", "cpp"}, {"delta", Json::array({structureRun("if (a < b) {\n  x();\n}")})}}),
      structureBlock("divider", Json::object()),
      structureBlock("marl_table", {{"rowsLen", 2}, {"colsLen", 2}, {"colWidths", {100, 100}}}, cells),
      structureText("paragraph", "end"),
  });
  return Json{{"document", {{"type", "page"}, {"children", blocks}}}};
}

// The callback answers every path with nullopt, so an export made with this service never gets
// file bytes. That is enough here, because the notes in these tests hold no attachments or images.
ExportService structureService() {
  return ExportService([](QString) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; });
}

// --- Markdown, read by cmark-gfm ---

QString cmarkText(cmark_node *node) {
  QString out;
  for (cmark_node *child = cmark_node_first_child(node); child; child = cmark_node_next(child)) {
    switch (cmark_node_get_type(child)) {
      case CMARK_NODE_TEXT:
      case CMARK_NODE_CODE:
      case CMARK_NODE_HTML_INLINE:
        // Inline HTML is added with its tags as written, so it counts as part of the line's text.
        out += QString::fromUtf8(cmark_node_get_literal(child));
        break;
      case CMARK_NODE_LINEBREAK:
        out += QLatin1Char('\n');
        break;
      case CMARK_NODE_SOFTBREAK:
        out += QLatin1Char(' ');
        break;
      default:
        // Containers such as emphasis, strong and links add only what they hold; their marks do
        // not show in the result.
        out += cmarkText(child);
    }
  }
  return out;
}

// One line per block as another reader sees it: kind, its details and its text, nested blocks
// indented.
void describeMarkdown(cmark_node *parent, int depth, QStringList &out) {
  for (cmark_node *node = cmark_node_first_child(parent); node; node = cmark_node_next(node)) {
    const QString indent(depth * 2, QLatin1Char(' '));
    // The enum alone cannot tell a to-do from a plain item: the tasklist extension leaves the node
    // type at CMARK_NODE_ITEM and changes only the type string.
    const QString type = QString::fromUtf8(cmark_node_get_type_string(node));
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_HEADING:
        out << indent + QStringLiteral("heading %1: ").arg(cmark_node_get_heading_level(node)) + cmarkText(node);
        break;
      case CMARK_NODE_PARAGRAPH:
        out << indent + QStringLiteral("paragraph: ") + cmarkText(node);
        break;
      case CMARK_NODE_CODE_BLOCK:
        // The literal of a code block ends with the newline before the closing fence and is kept
        // that way, which is why the expected line ends in "}\n".
        out << indent + QStringLiteral("code ") + QString::fromUtf8(cmark_node_get_fence_info(node)) +
                   QStringLiteral(": ") + QString::fromUtf8(cmark_node_get_literal(node));
        break;
      case CMARK_NODE_HTML_BLOCK:
        // Trimmed because the literal of an HTML block carries its trailing newline, which says
        // nothing about the structure.
        out << indent + QStringLiteral("html: ") + QString::fromUtf8(cmark_node_get_literal(node)).trimmed();
        break;
      case CMARK_NODE_LIST:
        // Only the start number is shown, since Markdown numbers the later items from there. A
        // list that was split in two would show as a second "ordered list" line.
        out << indent +
                   (cmark_node_get_list_type(node) == CMARK_ORDERED_LIST
                        ? QStringLiteral("ordered list from %1").arg(cmark_node_get_list_start(node))
                        : QStringLiteral("bulleted list"));
        // List and item each take a level of their own, so a list at depth 0 has its items at
        // depth 1 and their paragraphs at depth 2; a list nested in an item also starts at depth
        // 2.
        describeMarkdown(node, depth + 1, out);
        break;
      case CMARK_NODE_ITEM:
        out << indent + (type == QLatin1String("tasklist")
                             ? (cmark_gfm_extensions_get_tasklist_item_checked(node) ? QStringLiteral("checked item")
                                                                                     : QStringLiteral("open item"))
                             : QStringLiteral("item"));
        describeMarkdown(node, depth + 1, out);
        break;
      default:
        // Kinds without a case, such as block quotes and thematic breaks, show cmark's own type
        // name. A thematic break has no children, so the recursion adds nothing for it.
        out << indent + type;
        describeMarkdown(node, depth + 1, out);
    }
  }
}

// Parses with the GitHub extensions switched on, so that text which only they would read as
// markup, such as a pipe table or a bare address, is put to the test too.
QStringList readMarkdown(const QString &markdown) {
  // Must come before the lookups below: cmark_find_syntax_extension finds only registered
  // extensions. Calling it again in a later test does no harm.
  cmark_gfm_core_extensions_ensure_registered();
  cmark_parser *parser = cmark_parser_new(CMARK_OPT_DEFAULT);
  for (const char *name : {"table", "strikethrough", "autolink", "tasklist"})
    cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
  // Kept in a variable because the parser is fed a raw pointer; the size is in bytes, not in
  // QString characters.
  const QByteArray utf8 = markdown.toUtf8();
  cmark_parser_feed(parser, utf8.constData(), size_t(utf8.size()));
  cmark_node *root = cmark_parser_finish(parser);
  QStringList out;
  describeMarkdown(root, 0, out);
  // The tree belongs to the caller once the parser is finished, so tree and parser are each freed.
  // The lines in out are copies and do not point into the tree.
  cmark_node_free(root);
  cmark_parser_free(parser);
  return out;
}

// --- HTML, read by gumbo ---

QString gumboText(const GumboNode *node) {
  if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE) return QString::fromUtf8(node->v.text.text);
  // Guards the union: v.element may only be read on an element. Comments and the like add no text.
  if (node->type != GUMBO_NODE_ELEMENT) return {};
  // A br has no children, so without this line a break inside a paragraph would vanish from the
  // text.
  if (node->v.element.tag == GUMBO_TAG_BR) return QStringLiteral("\n");
  QString out;
  for (unsigned i = 0; i < node->v.element.children.length; ++i)
    out += gumboText(static_cast<const GumboNode *>(node->v.element.children.data[i]));
  return out;
}

// The tag with those attributes that matter to the structure or the look. They appear in the order
// of this list, not in that of the source, so an expected cell reads td[colspan=2][style=...]. The
// node must be an element.
QString gumboTag(const GumboNode *node) {
  QString tag = QString::fromUtf8(gumbo_normalized_tagname(node->v.element.tag));
  for (const char *name : {"class", "start", "colspan", "rowspan", "style"}) {
    if (const GumboAttribute *a = gumbo_get_attribute(&node->v.element.attributes, name))
      tag += QStringLiteral("[%1=%2]").arg(QLatin1String(name), QString::fromUtf8(a->value));
  }
  return tag;
}

// One line per block element as the browser builds it, with the text of elements that hold no
// further blocks; inline elements are part of their block's text.
void describeHtml(const GumboNode *parent, int depth, QStringList &out) {
  // Only these tags get a line of their own. An element with another tag that stands among blocks
  // is passed over with all its contents, so a new kind of block in the export must be added here.
  // The parser puts a tbody around table rows even when the source has none; without that entry
  // the rows would not be reached.
  static const QStringList blockTags{QStringLiteral("h1"), QStringLiteral("h2"), QStringLiteral("p"),
                                     QStringLiteral("ul"), QStringLiteral("ol"), QStringLiteral("li"),
                                     QStringLiteral("div"), QStringLiteral("blockquote"), QStringLiteral("pre"),
                                     QStringLiteral("hr"), QStringLiteral("table"), QStringLiteral("tbody"),
                                     QStringLiteral("tr"), QStringLiteral("td")};
  // Looks at direct children only. A block wrapped in an inline element does not count, and its
  // text ends up in the line of the block around it.
  const std::function<bool(const GumboNode *)> holdsBlocks = [&](const GumboNode *node) {
    for (unsigned i = 0; i < node->v.element.children.length; ++i) {
      const auto *child = static_cast<const GumboNode *>(node->v.element.children.data[i]);
      if (child->type == GUMBO_NODE_ELEMENT &&
          blockTags.contains(QString::fromUtf8(gumbo_normalized_tagname(child->v.element.tag))))
        return true;
    }
    return false;
  };
  for (unsigned i = 0; i < parent->v.element.children.length; ++i) {
    const auto *node = static_cast<const GumboNode *>(parent->v.element.children.data[i]);
    // Skips loose text between blocks, such as the line breaks in the page source.
    if (node->type != GUMBO_NODE_ELEMENT) continue;
    const QString name = QString::fromUtf8(gumbo_normalized_tagname(node->v.element.tag));
    if (!blockTags.contains(name)) continue;
    const QString indent(depth * 2, QLatin1Char(' '));
    // A to-do is recognised by its shape, a div without a class whose first child is an input. The
    // length is tested before data[0] is read, and the node type before its tag.
    if (name == QLatin1String("div") && gumbo_get_attribute(&node->v.element.attributes, "class") == nullptr &&
        node->v.element.children.length > 0 &&
        static_cast<const GumboNode *>(node->v.element.children.data[0])->type == GUMBO_NODE_ELEMENT &&
        static_cast<const GumboNode *>(node->v.element.children.data[0])->v.element.tag == GUMBO_TAG_INPUT) {
      const auto *box = static_cast<const GumboNode *>(node->v.element.children.data[0]);
      // The presence of the attribute decides, whatever its value, as in a browser. The input
      // itself holds no text, so gumboText gives just the label.
      out << indent + (gumbo_get_attribute(&box->v.element.attributes, "checked") ? QStringLiteral("checked box: ")
                                                                                  : QStringLiteral("open box: ")) +
                 gumboText(node);
      continue;
    }
    if (holdsBlocks(node)) {
      // The text directly in a list item, before its nested list.
      QString own;
      // Stops at the first child that is a block. For a list item with "one" and a nested list
      // this gives "li: one", and the nested list follows one level deeper through describeHtml.
      for (unsigned k = 0; k < node->v.element.children.length; ++k) {
        const auto *child = static_cast<const GumboNode *>(node->v.element.children.data[k]);
        if (child->type == GUMBO_NODE_ELEMENT &&
            blockTags.contains(QString::fromUtf8(gumbo_normalized_tagname(child->v.element.tag))))
          break;
        own += gumboText(child);
      }
      out << indent + gumboTag(node) + (own.isEmpty() ? QString() : QStringLiteral(": ") + own);
      describeHtml(node, depth + 1, out);
    } else {
      // An element without text, such as hr, is shown as its bare tag.
      const QString text = gumboText(node);
      out << indent + gumboTag(node) + (text.isEmpty() ? QString() : QStringLiteral(": ") + text);
    }
  }
}

// Describes what stands in the body; the head with its styles is left out.
QStringList readHtmlBody(const QString &html) {
  // Has to outlive the parsed output, because gumbo keeps pointers into the buffer it was given.
  const QByteArray utf8 = html.toUtf8();
  GumboOutput *output = gumbo_parse_with_options(&kGumboDefaultOptions, utf8.constData(), size_t(utf8.size()));
  const GumboNode *body = nullptr;
  // The root is the html element, and the body is one of its direct children, next to the head.
  for (unsigned i = 0; i < output->root->v.element.children.length; ++i) {
    const auto *node = static_cast<const GumboNode *>(output->root->v.element.children.data[i]);
    if (node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == GUMBO_TAG_BODY) body = node;
  }
  QStringList out;
  if (body) describeHtml(body, 0, out);
  // Takes the same options as the parse, since they hold the function that frees the memory. It
  // must come after describeHtml, which still reads the nodes.
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return out;
}

// The style both exports are expected to put on every visible table cell. It is compared letter
// for letter, so a change of style in the export has to be made here as well.
const char kTableStyle[] = "border:1px solid #b6b6b6;padding:4px 8px;vertical-align:top;min-width:48px";

}  // namespace

// The table comes back as one HTML block rather than as a Markdown table, since Markdown has no
// way to write the merged cell.
TEST(ExportStructure, markdownOfEveryBlockReadsBackAsTheNotesBlocks) {
  const QString markdown = await(structureService().toMarkdown(allBlocksNote()));
  const QStringList blocks = readMarkdown(markdown);
  // One arg call fills all three places of %1. The covered cell does not appear: the first row has
  // a single td with colspan 2.
  const QString table = QStringLiteral(
                            "html: <table style=\"border-collapse:collapse;margin:8px 0\"><tr><td colspan=\"2\" "
                            "style=\"%1\"><div style=\"margin:0\">Merged</div></td></tr><tr><td style=\"%1\"><div "
                            "style=\"margin:0\">c</div></td><td style=\"%1\"><div style=\"margin:0\">d</div></td></tr></table>")
                            .arg(QLatin1String(kTableStyle));
  // The special characters must read back as plain text, and the two numbered blocks as two items
  // of a single list that starts at 2. The to-do gets a list of its own after it.
  EXPECT_EQ(blocks, QStringList({
                        QStringLiteral("heading 2: Plan"),
                        QStringLiteral("paragraph: line one\nline two"),
                        QStringLiteral("paragraph: costs $5 or $6, a*b*c, <u>x</u> & 1. x"),
                        QStringLiteral("bulleted list"),
                        QStringLiteral("  item"),
                        QStringLiteral("    paragraph: one"),
                        QStringLiteral("    bulleted list"),
                        QStringLiteral("      item"),
                        QStringLiteral("        paragraph: nested"),
                        QStringLiteral("ordered list from 2"),
                        QStringLiteral("  item"),
                        QStringLiteral("    paragraph: two"),
                        QStringLiteral("  item"),
                        QStringLiteral("    paragraph: three"),
                        QStringLiteral("bulleted list"),
                        QStringLiteral("  checked item"),
                        QStringLiteral("    paragraph: done"),
                        QStringLiteral("block_quote"),
                        QStringLiteral("  paragraph: quoted"),
                        QStringLiteral("code cpp: if (a < b) {\n  x();\n}\n"),
                        QStringLiteral("thematic_break"),
                        table,
                        QStringLiteral("paragraph: end"),
                    }))
      << markdown;
}

TEST(ExportStructure, htmlOfEveryBlockReadsBackAsTheNotesBlocks) {
  Json note = allBlocksNote();
  // HTML can nest blocks under a paragraph and a heading; Markdown cannot.
  Json &children = note["document"]["children"];
  // These two blocks are added to the end of the shared note, so their lines come last. The child
  // of the paragraph is expected in an indented div; the heading's child follows the heading
  // without one.
  children.push_back(structureText("paragraph", "Parent", {structureText("paragraph", "child")}));
  // No level is given, and the export is expected to treat that as level 1.
  children.push_back(structureText("heading", "Section", {structureText("bulleted_list", "under")}));
  const QString html = await(structureService().toHtml(note, QStringLiteral("All")));
  const QString cell = QStringLiteral("td[style=%1]").arg(QLatin1String(kTableStyle));
  // The first two lines come from the title passed to toHtml, not from a block of the note. A
  // paragraph's inner line break must be a br, since gumboText makes its newline from that.
  EXPECT_EQ(readHtmlBody(html), QStringList({
                                    QStringLiteral("h1[class=note-title]: All"),
                                    QStringLiteral("hr[class=note-sep]"),
                                    QStringLiteral("h2: Plan"),
                                    QStringLiteral("p: line one\nline two"),
                                    QStringLiteral("p: costs $5 or $6, a*b*c, <u>x</u> & 1. x"),
                                    QStringLiteral("ul"),
                                    QStringLiteral("  li: one"),
                                    QStringLiteral("    ul"),
                                    QStringLiteral("      li: nested"),
                                    QStringLiteral("ol[start=2]"),
                                    QStringLiteral("  li: two"),
                                    QStringLiteral("  li: three"),
                                    QStringLiteral("checked box: done"),
                                    QStringLiteral("blockquote: quoted"),
                                    QStringLiteral("pre: if (a < b) {\n  x();\n}"),
                                    QStringLiteral("hr"),
                                    QStringLiteral("table[style=border-collapse:collapse;margin:8px 0]"),
                                    QStringLiteral("  tbody"),
                                    QStringLiteral("    tr"),
                                    QStringLiteral("      td[colspan=2][style=%1]").arg(QLatin1String(kTableStyle)),
                                    QStringLiteral("        div[style=margin:0]: Merged"),
                                    QStringLiteral("    tr"),
                                    QStringLiteral("      ") + cell,
                                    QStringLiteral("        div[style=margin:0]: c"),
                                    QStringLiteral("      ") + cell,
                                    QStringLiteral("        div[style=margin:0]: d"),
                                    QStringLiteral("p: end"),
                                    QStringLiteral("p: Parent"),
                                    QStringLiteral("div[style=margin-left:1.5em]"),
                                    QStringLiteral("  p: child"),
                                    QStringLiteral("h1: Section"),
                                    QStringLiteral("ul"),
                                    QStringLiteral("  li: under"),
                                }))
      << html;
  // Checked on the raw page because describeHtml shows neither the code element inside the pre nor
  // its class.
  EXPECT_TRUE(html.contains(QLatin1String("<pre><code class=\"language-cpp\">if (a &lt; b) {\n  x();\n}</code></pre>")))
      << "the code keeps its language and its line breaks";
  // The page, to look at in a browser.
  QFile page(QStringLiteral(MARLOWEN_TEST_OUTPUT_DIR) + QStringLiteral("/export_all_blocks.html"));
  // A convenience only: when the file cannot be opened the test still passes.
  if (page.open(QIODevice::WriteOnly)) page.write(html.toUtf8());
}
