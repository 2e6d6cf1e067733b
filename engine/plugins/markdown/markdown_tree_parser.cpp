#include "engine/plugins/markdown/markdown_tree_parser.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
#include <cmark-gfm/chunk.h>
#include <cmark-gfm/node.h>

#include <QByteArray>
#include <algorithm>
#include <cstring>
#include <mutex>

namespace detail_markdown_tree_parser {

// "$" formula "$": one dollar sign on each side, neither touching another one, the shortest
// non-empty run between them (line feeds included). Tried before every other inline form that
// starts with "$", which is none of the standard ones.
cmark_node *matchFormula(cmark_syntax_extension *, cmark_parser *, cmark_node *, unsigned char character,
                         cmark_inline_parser *inlineParser) {
  if (character != '$') return nullptr;
  const cmark_chunk *chunk = cmark_inline_parser_get_chunk(inlineParser);
  const int start = cmark_inline_parser_get_offset(inlineParser);
  const unsigned char *data = chunk->data;
  const int length = chunk->len;
  if (start > 0 && data[start - 1] == '$') return nullptr;
  if (start + 1 >= length || data[start + 1] == '$') return nullptr;
  for (int i = start + 2; i < length; ++i) {
    if (data[i] != '$') continue;
    if (data[i - 1] == '$' || (i + 1 < length && data[i + 1] == '$')) continue;
    cmark_node *node = cmark_node_new(CMARK_NODE_CUSTOM_INLINE);
    const std::string formula(reinterpret_cast<const char *>(data + start + 1), size_t(i - start - 1));
    cmark_node_set_on_enter(node, formula.c_str());
    cmark_inline_parser_set_offset(inlineParser, i + 1);
    return node;
  }
  return nullptr;
}

struct CmarkSetup {
  cmark_syntax_extension *table = nullptr;
  cmark_syntax_extension *strikethrough = nullptr;
  cmark_syntax_extension *autolink = nullptr;
  cmark_syntax_extension *tasklist = nullptr;
  cmark_syntax_extension *formula = nullptr;
  cmark_node_type tableType = CMARK_NODE_NONE;
  cmark_node_type rowType = CMARK_NODE_NONE;
  cmark_node_type cellType = CMARK_NODE_NONE;
  cmark_node_type strikethroughType = CMARK_NODE_NONE;
  std::mutex attachMutex;
};

cmark_node *firstOfType(cmark_node *root, cmark_node_type type) {
  cmark_iter *iter = cmark_iter_new(root);
  cmark_node *found = nullptr;
  cmark_event_type event;
  while ((event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
    cmark_node *node = cmark_iter_get_node(iter);
    if (event == CMARK_EVENT_ENTER && cmark_node_get_type(node) == type) {
      found = node;
      break;
    }
  }
  cmark_iter_free(iter);
  return found;
}

cmark_node_type typeNamed(cmark_node *root, const char *name) {
  cmark_iter *iter = cmark_iter_new(root);
  cmark_node_type type = CMARK_NODE_NONE;
  cmark_event_type event;
  while ((event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
    cmark_node *node = cmark_iter_get_node(iter);
    if (event == CMARK_EVENT_ENTER && std::strcmp(cmark_node_get_type_string(node), name) == 0) {
      type = cmark_node_get_type(node);
      break;
    }
  }
  cmark_iter_free(iter);
  return type;
}

constexpr int kParserOptions = CMARK_OPT_FOOTNOTES;

cmark_parser *newParser(CmarkSetup &setup) {
  cmark_parser *parser = cmark_parser_new(kParserOptions);
  // Attaching registers the extensions' special characters in a table shared by all parsers.
  std::lock_guard<std::mutex> lock(setup.attachMutex);
  cmark_parser_attach_syntax_extension(parser, setup.formula);
  cmark_parser_attach_syntax_extension(parser, setup.table);
  cmark_parser_attach_syntax_extension(parser, setup.strikethrough);
  cmark_parser_attach_syntax_extension(parser, setup.autolink);
  cmark_parser_attach_syntax_extension(parser, setup.tasklist);
  return parser;
}

CmarkSetup &cmarkSetup() {
  static CmarkSetup setup;
  static std::once_flag once;
  std::call_once(once, [] {
    cmark_gfm_core_extensions_ensure_registered();
    setup.table = cmark_find_syntax_extension("table");
    setup.strikethrough = cmark_find_syntax_extension("strikethrough");
    setup.autolink = cmark_find_syntax_extension("autolink");
    setup.tasklist = cmark_find_syntax_extension("tasklist");
    setup.formula = cmark_syntax_extension_new("marlowen_formula");
    cmark_syntax_extension_set_match_inline_func(setup.formula, matchFormula);
    cmark_mem *mem = cmark_get_default_mem_allocator();
    cmark_llist *chars = cmark_llist_append(mem, nullptr, reinterpret_cast<void *>(uintptr_t('$')));
    cmark_syntax_extension_set_special_inline_chars(setup.formula, chars);
    // The extensions' node types are numbered at registration; read them off a sample.
    cmark_parser *parser = newParser(setup);
    const char sample[] = "a|b\n-|-\nc|d\n\n~~x~~\n";
    cmark_parser_feed(parser, sample, sizeof(sample) - 1);
    cmark_node *root = cmark_parser_finish(parser);
    setup.tableType = typeNamed(root, "table");
    setup.rowType = typeNamed(root, "table_row");
    setup.cellType = typeNamed(root, "table_cell");
    setup.strikethroughType = typeNamed(root, "strikethrough");
    cmark_node_free(root);
    cmark_parser_free(parser);
  });
  return setup;
}

// The literal of a text, code span, inline HTML or HTML block, read where the parser keeps it: the
// public getter first copies it into a new string, once per node of a long note.
std::string_view literalBytes(cmark_node *node) {
  const cmark_chunk &chunk = node->type == CMARK_NODE_CODE_BLOCK ? node->as.code.literal : node->as.literal;
  return std::string_view(reinterpret_cast<const char *>(chunk.data), size_t(chunk.len));
}

MarkdownNode literalText(cmark_node *node) { return MarkdownNode::utf8Text(std::string(literalBytes(node))); }

bool isLiteralHtml(cmark_node *node, const char *html) {
  if (cmark_node_get_type(node) != CMARK_NODE_HTML_INLINE) return false;
  const char *literal = cmark_node_get_literal(node);
  return literal && std::strcmp(literal, html) == 0;
}

// Whether an inline node stands for a line end in the source: the underline form never spans one.
bool endsLine(cmark_node *node) {
  const cmark_node_type type = cmark_node_get_type(node);
  if (type == CMARK_NODE_SOFTBREAK || type == CMARK_NODE_LINEBREAK) return true;
  const char *text = nullptr;
  if (type == CMARK_NODE_CUSTOM_INLINE) text = cmark_node_get_on_enter(node);
  else if (type == CMARK_NODE_HTML_INLINE) text = cmark_node_get_literal(node);
  return text && std::strchr(text, '\n');
}

void appendMerged(std::vector<MarkdownNode> &out, MarkdownNode node) {
  if (node.isText()) {
    if (node.utf8().empty()) return;
    if (!out.empty() && out.back().isText()) {
      out.back().appendUtf8(node.utf8());
      return;
    }
  }
  out.push_back(std::move(node));
}

// The plain text of a subtree, walked without recursion.
QString plainText(cmark_node *root) {
  std::string out;
  cmark_iter *iter = cmark_iter_new(root);
  cmark_event_type event;
  while ((event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
    if (event != CMARK_EVENT_ENTER) continue;
    cmark_node *node = cmark_iter_get_node(iter);
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_TEXT:
      case CMARK_NODE_CODE:
      case CMARK_NODE_HTML_INLINE:
        out += literalBytes(node);
        break;
      case CMARK_NODE_SOFTBREAK:
        out += '\n';
        break;
      case CMARK_NODE_CUSTOM_INLINE:
        out += '$';
        break;
      default:
        break;
    }
  }
  cmark_iter_free(iter);
  return QString::fromUtf8(out.data(), qsizetype(out.size()));
}

class TreeBuilder {
 public:
  explicit TreeBuilder(const CmarkSetup &setup) : _setup(setup) {}

  std::vector<MarkdownNode> blocks(cmark_node *parent, int depth) {
    std::vector<MarkdownNode> out;
    // Sized up front: growing a long top-level list makes the allocator consolidate its free
    // lists again and again.
    size_t count = 0;
    for (cmark_node *child = cmark_node_first_child(parent); child; child = cmark_node_next(child)) ++count;
    out.reserve(count);
    for (cmark_node *child = cmark_node_first_child(parent); child; child = cmark_node_next(child))
      appendBlock(out, child, depth);
    return out;
  }

 private:
  bool isContainer(cmark_node *node) const {
    const cmark_node_type type = cmark_node_get_type(node);
    return type == CMARK_NODE_BLOCK_QUOTE || type == CMARK_NODE_LIST || type == CMARK_NODE_ITEM;
  }

  // Beyond the nesting limit the containers go and their leaf blocks stand side by side.
  void appendFlattened(std::vector<MarkdownNode> &out, cmark_node *container, int depth) {
    cmark_iter *iter = cmark_iter_new(container);
    cmark_event_type event;
    while ((event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
      cmark_node *node = cmark_iter_get_node(iter);
      if (event != CMARK_EVENT_ENTER || node == container || isContainer(node)) continue;
      if (cmark_node_get_type(node) == CMARK_NODE_DOCUMENT) continue;
      appendBlock(out, node, depth);
      cmark_iter_reset(iter, node, CMARK_EVENT_EXIT);
    }
    cmark_iter_free(iter);
  }

  void appendBlock(std::vector<MarkdownNode> &out, cmark_node *node, int depth) {
    if (depth >= kMaxMarkdownBlockDepth && isContainer(node)) {
      appendFlattened(out, node, depth);
      return;
    }
    const cmark_node_type type = cmark_node_get_type(node);
    switch (type) {
      case CMARK_NODE_PARAGRAPH:
        out.push_back(MarkdownNode::element(QStringLiteral("p"), {}, inlines(node, 0)));
        return;
      case CMARK_NODE_HEADING: {
        static const QString tags[] = {QStringLiteral("h1"), QStringLiteral("h2"), QStringLiteral("h3"),
                                       QStringLiteral("h4"), QStringLiteral("h5"), QStringLiteral("h6")};
        const int level = std::clamp(cmark_node_get_heading_level(node), 1, 6);
        out.push_back(MarkdownNode::element(tags[level - 1], {}, inlines(node, 0)));
        return;
      }
      case CMARK_NODE_BLOCK_QUOTE:
        out.push_back(MarkdownNode::element(QStringLiteral("blockquote"), {}, blocks(node, depth + 1)));
        return;
      case CMARK_NODE_LIST:
        out.push_back(list(node, depth));
        return;
      case CMARK_NODE_ITEM:
        // Only reached through flattening; an item outside a list reads as a tight item.
        out.push_back(item(node, true, depth));
        return;
      case CMARK_NODE_CODE_BLOCK: {
        std::vector<MarkdownNode::Attribute> attributes;
        const QString info = QString::fromUtf8(cmark_node_get_fence_info(node)).trimmed();
        if (!info.isEmpty()) {
          qsizetype end = 0;
          while (end < info.size() && !info.at(end).isSpace()) ++end;
          const QString word = info.left(end);
          attributes.emplace_back(QStringLiteral("class"), QStringLiteral("language-") + word);
        }
        std::vector<MarkdownNode> text;
        appendMerged(text, literalText(node));
        std::vector<MarkdownNode> code;
        code.push_back(MarkdownNode::element(QStringLiteral("code"), std::move(attributes), std::move(text)));
        out.push_back(MarkdownNode::element(QStringLiteral("pre"), {}, std::move(code)));
        return;
      }
      case CMARK_NODE_HTML_BLOCK:
        appendMerged(out, literalText(node));
        return;
      case CMARK_NODE_THEMATIC_BREAK:
        out.push_back(MarkdownNode::element(QStringLiteral("hr")));
        return;
      default:
        break;
    }
    if (type == _setup.tableType) out.push_back(table(node));
    // Foot-note definitions and unknown blocks give nothing.
  }

  MarkdownNode list(cmark_node *node, int depth) {
    const bool ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
    std::vector<MarkdownNode::Attribute> attributes;
    if (ordered) {
      const int start = cmark_node_get_list_start(node);
      if (start != 1) attributes.emplace_back(QStringLiteral("start"), QString::number(start));
    }
    const bool tight = cmark_node_get_list_tight(node);
    std::vector<MarkdownNode> items;
    for (cmark_node *child = cmark_node_first_child(node); child; child = cmark_node_next(child)) {
      if (cmark_node_get_type(child) != CMARK_NODE_ITEM) continue;
      if (depth + 1 >= kMaxMarkdownBlockDepth) {
        appendFlattened(items, child, depth + 1);
        continue;
      }
      items.push_back(item(child, tight, depth + 1));
    }
    return MarkdownNode::element(ordered ? QStringLiteral("ol") : QStringLiteral("ul"), std::move(attributes),
                                 std::move(items));
  }

  MarkdownNode item(cmark_node *node, bool tight, int depth) {
    std::vector<MarkdownNode> children;
    std::vector<MarkdownNode::Attribute> attributes;
    if (cmark_node_get_syntax_extension(node) == _setup.tasklist) {
      attributes.emplace_back(QStringLiteral("class"), QStringLiteral("task-list-item"));
      std::vector<MarkdownNode::Attribute> box{{QStringLiteral("type"), QStringLiteral("checkbox")}};
      if (cmark_gfm_extensions_get_tasklist_item_checked(node))
        box.emplace_back(QStringLiteral("checked"), QStringLiteral("true"));
      children.push_back(MarkdownNode::element(QStringLiteral("input"), std::move(box)));
    }
    for (MarkdownNode &block : blocks(node, depth + 1)) {
      if (tight && block.is(QLatin1String("p"))) {
        for (MarkdownNode &inlineNode : block.children()) appendMerged(children, std::move(inlineNode));
      } else {
        appendMerged(children, std::move(block));
      }
    }
    return MarkdownNode::element(QStringLiteral("li"), std::move(attributes), std::move(children));
  }

  MarkdownNode table(cmark_node *node) {
    std::vector<std::vector<MarkdownNode>> rows;
    for (cmark_node *row = cmark_node_first_child(node); row; row = cmark_node_next(row)) {
      if (cmark_node_get_type(row) != _setup.rowType) continue;
      rows.emplace_back();
      for (cmark_node *cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell)) {
        if (cmark_node_get_type(cell) != _setup.cellType) continue;
        rows.back().push_back(MarkdownNode::element(rows.size() == 1 ? QStringLiteral("th") : QStringLiteral("td"),
                                                    {}, inlines(cell, 0)));
      }
    }
    std::vector<MarkdownNode> sections;
    if (rows.empty()) return MarkdownNode::element(QStringLiteral("table"));
    const size_t width = rows.front().size();
    std::vector<MarkdownNode> headRows;
    headRows.push_back(MarkdownNode::element(QStringLiteral("tr"), {}, std::move(rows.front())));
    sections.push_back(MarkdownNode::element(QStringLiteral("thead"), {}, std::move(headRows)));
    if (rows.size() > 1) {
      std::vector<MarkdownNode> bodyRows;
      for (size_t r = 1; r < rows.size(); ++r) {
        std::vector<MarkdownNode> &cells = rows[r];
        if (cells.size() > width) cells.resize(width);
        while (cells.size() < width) cells.push_back(MarkdownNode::element(QStringLiteral("td")));
        bodyRows.push_back(MarkdownNode::element(QStringLiteral("tr"), {}, std::move(cells)));
      }
      sections.push_back(MarkdownNode::element(QStringLiteral("tbody"), {}, std::move(bodyRows)));
    }
    return MarkdownNode::element(QStringLiteral("table"), {}, std::move(sections));
  }

  // Collects neighbouring text, soft breaks and raw HTML as UTF-8 and makes one text node of them.
  struct InlineRun {
    std::vector<MarkdownNode> nodes;
    std::string text;

    void flush() {
      if (text.empty()) return;
      nodes.push_back(MarkdownNode::utf8Text(std::move(text)));
      text.clear();
    }
    std::vector<MarkdownNode> take() {
      flush();
      return std::move(nodes);
    }
  };

  std::vector<MarkdownNode> inlines(cmark_node *parent, int depth) {
    InlineRun run;
    bool anyOpen = false;
    size_t count = 0;
    for (cmark_node *child = cmark_node_first_child(parent); child; child = cmark_node_next(child)) {
      anyOpen = anyOpen || isLiteralHtml(child, "<u>");
      ++count;
    }
    run.nodes.reserve(count);
    if (!anyOpen) {
      for (cmark_node *child = cmark_node_first_child(parent); child; child = cmark_node_next(child))
        appendInline(run, child, depth);
      return run.take();
    }
    std::vector<cmark_node *> nodes;
    nodes.reserve(count);
    for (cmark_node *child = cmark_node_first_child(parent); child; child = cmark_node_next(child))
      nodes.push_back(child);
    appendPairedInlines(run, nodes, depth);
    return run.take();
  }

  // Pairs each "<u>" with the next "</u>" before the line ends.
  void appendPairedInlines(InlineRun &run, const std::vector<cmark_node *> &nodes, int depth) {
    // The next closing tag and the next line end at or after each index, found from the back so
    // that a line full of unmatched "<u>" stays linear.
    const size_t count = nodes.size();
    std::vector<size_t> nextClose(count + 1, count), nextLineEnd(count + 1, count);
    for (size_t i = count; i-- > 0;) {
      nextClose[i] = isLiteralHtml(nodes[i], "</u>") ? i : nextClose[i + 1];
      nextLineEnd[i] = endsLine(nodes[i]) ? i : nextLineEnd[i + 1];
    }
    for (size_t i = 0; i < count; ++i) {
      if (isLiteralHtml(nodes[i], "<u>")) {
        const size_t close = nextClose[i + 1];
        if (close < count && close < nextLineEnd[i + 1]) {
          // Inside the pair there is no further pairing: the next "</u>" closes it.
          InlineRun inner;
          for (size_t k = i + 1; k < close; ++k) appendInline(inner, nodes[k], depth + 1);
          run.flush();
          run.nodes.push_back(MarkdownNode::element(QStringLiteral("u"), {}, inner.take()));
          i = close;
          continue;
        }
      }
      appendInline(run, nodes[i], depth);
    }
  }

  MarkdownNode container(const char *tag, cmark_node *node, int depth,
                         std::vector<MarkdownNode::Attribute> attributes = {}) {
    if (depth >= kMaxMarkdownInlineDepth)
      return MarkdownNode::element(QLatin1String(tag), std::move(attributes), {MarkdownNode::text(plainText(node))});
    return MarkdownNode::element(QLatin1String(tag), std::move(attributes), inlines(node, depth + 1));
  }

  void appendInline(InlineRun &run, cmark_node *node, int depth) {
    const cmark_node_type type = cmark_node_get_type(node);
    switch (type) {
      case CMARK_NODE_TEXT:
      case CMARK_NODE_HTML_INLINE:
      case CMARK_NODE_FOOTNOTE_REFERENCE:
        run.text += literalBytes(node);
        return;
      case CMARK_NODE_SOFTBREAK:
        run.text += '\n';
        return;
      default:
        break;
    }
    run.flush();
    std::vector<MarkdownNode> &out = run.nodes;
    switch (type) {
      case CMARK_NODE_LINEBREAK:
        out.push_back(MarkdownNode::element(QStringLiteral("br")));
        return;
      case CMARK_NODE_CODE: {
        std::vector<MarkdownNode> text;
        text.push_back(literalText(node));
        out.push_back(MarkdownNode::element(QStringLiteral("code"), {}, std::move(text)));
        return;
      }
      case CMARK_NODE_EMPH:
        out.push_back(container("em", node, depth));
        return;
      case CMARK_NODE_STRONG:
        out.push_back(container("strong", node, depth));
        return;
      case CMARK_NODE_LINK:
        out.push_back(container("a", node, depth,
                                {{QStringLiteral("href"), QString::fromUtf8(cmark_node_get_url(node))}}));
        return;
      case CMARK_NODE_IMAGE: {
        std::vector<MarkdownNode::Attribute> attributes{{QStringLiteral("src"), QString::fromUtf8(cmark_node_get_url(node))},
                                                        {QStringLiteral("alt"), plainText(node)}};
        const char *title = cmark_node_get_title(node);
        if (title && *title) attributes.emplace_back(QStringLiteral("title"), QString::fromUtf8(title));
        out.push_back(MarkdownNode::element(QStringLiteral("img"), std::move(attributes)));
        return;
      }
      case CMARK_NODE_CUSTOM_INLINE: {
        const char *formula = cmark_node_get_on_enter(node);
        std::vector<MarkdownNode> dollar;
        dollar.push_back(MarkdownNode::text(QStringLiteral("$")));
        out.push_back(MarkdownNode::element(QStringLiteral("formula"),
                                            {{QStringLiteral("formula"), QString::fromUtf8(formula ? formula : "")}},
                                            std::move(dollar)));
        return;
      }
      default:
        break;
    }
    if (type == _setup.strikethroughType) out.push_back(container("del", node, depth));
  }

  const CmarkSetup &_setup;
};

}  // namespace detail_markdown_tree_parser

std::vector<MarkdownNode> parseMarkdownTree(const QString &markdown) {
  namespace mtp = detail_markdown_tree_parser;
  mtp::CmarkSetup &setup = mtp::cmarkSetup();
  cmark_parser *parser = mtp::newParser(setup);
  // Fed in slices, so that the text is never copied as a whole; a slice never ends inside a
  // surrogate pair.
  constexpr qsizetype kSlice = 32768;
  for (qsizetype start = 0; start < markdown.size();) {
    qsizetype end = std::min(markdown.size(), start + kSlice);
    if (end < markdown.size() && markdown.at(end - 1).isHighSurrogate()) --end;
    const QByteArray utf8 = QStringView(markdown).mid(start, end - start).toUtf8();
    cmark_parser_feed(parser, utf8.constData(), size_t(utf8.size()));
    start = end;
  }
  cmark_node *root = cmark_parser_finish(parser);
  std::vector<MarkdownNode> tree = mtp::TreeBuilder(setup).blocks(root, 0);
  cmark_node_free(root);
  cmark_parser_free(parser);
  return tree;
}
