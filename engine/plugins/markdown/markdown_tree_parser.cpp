#include "engine/plugins/markdown/markdown_tree_parser.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
#include <cmark-gfm/chunk.h>
#include <cmark-gfm/node.h>
#include <cmark-gfm/syntax_extension.h>

#include <QByteArray>
#include <QStringView>
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>

namespace detail_markdown_tree_parser {

// The parser's tree is walked once per node of a long note: its links and type are read in place
// rather than through the library's exported getters.
cmark_node_type typeOf(const cmark_node *node) { return cmark_node_type(node->type); }
cmark_node *firstChild(const cmark_node *node) { return node->first_child; }
cmark_node *nextSibling(const cmark_node *node) { return node->next; }

// "$" formula "$": one dollar sign on each side, neither touching another one, the shortest
// non-empty run between them (line feeds included). Tried before every other inline form that
// starts with "$", which is none of the standard ones.
cmark_node *matchFormula(cmark_syntax_extension *self, cmark_parser *, cmark_node *parent, unsigned char character,
                         cmark_inline_parser *inlineParser) {
  if (character != '$') return nullptr;
  const cmark_chunk *chunk = cmark_inline_parser_get_chunk(inlineParser);
  const int start = cmark_inline_parser_get_offset(inlineParser);
  const unsigned char *data = chunk->data;
  const int length = chunk->len;
  // A dollar sign written escaped (backslash, dollar) is text and touches nothing.
  if (start > 0 && data[start - 1] == '$') {
    int backslashes = 0;
    while (start - 2 - backslashes >= 0 && data[start - 2 - backslashes] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return nullptr;
  }
  if (start + 1 >= length || data[start + 1] == '$') return nullptr;
  for (int i = start + 2; i < length; ++i) {
    if (data[i] != '$') continue;
    if (data[i - 1] == '$' || (i + 1 < length && data[i + 1] == '$')) continue;
    const std::string formula(reinterpret_cast<const char *>(data + start + 1), size_t(i - start - 1));
    cmark_node *node = nullptr;
    if (cmark_node_can_contain_type(parent, CMARK_NODE_CUSTOM_INLINE)) {
      node = cmark_node_new(CMARK_NODE_CUSTOM_INLINE);
      cmark_node_set_on_enter(node, formula.c_str());
    } else {
      // A table cell refuses inline kinds it does not know, and the parser would drop (and leak)
      // the node: there the formula travels as a code span marked as this extension's.
      node = cmark_node_new(CMARK_NODE_CODE);
      cmark_node_set_literal(node, formula.c_str());
      cmark_node_set_syntax_extension(node, self);
    }
    cmark_inline_parser_set_offset(inlineParser, i + 1);
    return node;
  }
  return nullptr;
}

struct CmarkSetup {
  cmark_syntax_extension *table = nullptr;
  cmark_syntax_extension *strikethrough = nullptr;
  cmark_syntax_extension *autolink = nullptr;
  // The autolinks of web addresses alone: the full extension then walks the whole tree twice more
  // looking for mail addresses.
  cmark_syntax_extension *webAutolink = nullptr;
  cmark_syntax_extension *tasklist = nullptr;
  cmark_syntax_extension *formula = nullptr;
  cmark_node_type tableType = CMARK_NODE_NONE;
  cmark_node_type rowType = CMARK_NODE_NONE;
  cmark_node_type cellType = CMARK_NODE_NONE;
  cmark_node_type strikethroughType = CMARK_NODE_NONE;
  std::mutex attachMutex;
};

// Walks the tree without recursion, calling `visit` on each node as it is entered until it
// answers true: that node, or none.
template <typename Visit>
cmark_node *firstEntered(cmark_node *root, Visit visit) {
  cmark_iter *iter = cmark_iter_new(root);
  cmark_node *found = nullptr;
  cmark_event_type event;
  while ((event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
    cmark_node *node = cmark_iter_get_node(iter);
    if (event == CMARK_EVENT_ENTER && visit(node)) {
      found = node;
      break;
    }
  }
  cmark_iter_free(iter);
  return found;
}

cmark_node *firstOfType(cmark_node *root, cmark_node_type type) {
  return firstEntered(root, [type](cmark_node *node) { return typeOf(node) == type; });
}

cmark_node_type typeNamed(cmark_node *root, const char *name) {
  cmark_node *found =
      firstEntered(root, [name](cmark_node *node) { return std::strcmp(cmark_node_get_type_string(node), name) == 0; });
  return found ? typeOf(found) : CMARK_NODE_NONE;
}

// What the parser must look for in a text. Foot-notes and linked mail addresses each cost whole
// walks of the tree, spent only on a text that may hold them.
struct ParserNeeds {
  bool footnotes = true;
  bool mailLinks = true;
};

// A foot-note needs a definition, which starts with "[^"; without one a reference reads as its
// text. The parser also takes a caret written as an escape or an entity right after a "[" for the
// start of a reference, and then reads past the text: with no definition in the text such a caret
// stays text. A mail address needs an "@", which an entity writes too.
ParserNeeds parserNeedsOf(QStringView markdown) {
  // Each character is looked for in one quick pass, and what follows it checked only where it is.
  const auto holdsFollowed = [markdown](char16_t character, auto follows) {
    for (qsizetype i = markdown.indexOf(character); i >= 0; i = markdown.indexOf(character, i + 1))
      if (follows(markdown.sliced(i + 1))) return true;
    return false;
  };
  ParserNeeds needs;
  needs.footnotes = holdsFollowed(u'[', [](QStringView rest) { return rest.startsWith(u'^'); });
  needs.mailLinks = markdown.contains(u'@') || holdsFollowed(u'&', [](QStringView rest) {
                      return rest.startsWith(u'#') || rest.startsWith(u"commat;");
                    });
  return needs;
}

// With foot-notes on, the parser takes a caret written as an escape or an entity right after a
// "[" for a foot-note reference and copies the reference's text from past the caret it decoded:
// the wrong text, or bytes after a freed block. A mark the text does not hold, put after every
// "[" that an escape or entity follows, keeps such a caret text; it is taken out of the parsed
// tree before anything reads it. Without a free mark the text is read without foot-notes.
struct GuardedText {
  QString text;
  std::string mark;
};

// Noncharacters: a text may hold them, so the first one it does not hold is taken.
constexpr char16_t kFirstMark = 0xFDD0;
constexpr char16_t kLastMark = 0xFDEF;

std::optional<GuardedText> guardedBrackets(QStringView markdown, ParserNeeds &needs) {
  if (!needs.footnotes) return std::nullopt;
  const auto guarded = [markdown](qsizetype i) {
    return i + 1 < markdown.size() && (markdown.at(i + 1) == u'\\' || markdown.at(i + 1) == u'&');
  };
  qsizetype first = -1;
  for (qsizetype i = markdown.indexOf(u'['); i >= 0 && first < 0; i = markdown.indexOf(u'[', i + 1))
    if (guarded(i)) first = i;
  if (first < 0) return std::nullopt;
  std::optional<char16_t> mark;
  for (char16_t c = kFirstMark; c <= kLastMark && !mark; ++c)
    if (!markdown.contains(QChar(c))) mark = c;
  if (!mark) {
    needs.footnotes = false;
    return std::nullopt;
  }
  QString out;
  out.reserve(markdown.size() + 16);
  qsizetype from = 0;
  for (qsizetype i = first; i >= 0; i = markdown.indexOf(u'[', i + 1)) {
    if (!guarded(i)) continue;
    out.append(markdown.sliced(from, i + 1 - from));
    out.append(QChar(*mark));
    from = i + 1;
  }
  out.append(markdown.sliced(from));
  return GuardedText{std::move(out), QString(QChar(*mark)).toStdString()};
}

cmark_parser *newParser(CmarkSetup &setup, ParserNeeds needs = {}) {
  cmark_parser *parser = cmark_parser_new(needs.footnotes ? CMARK_OPT_FOOTNOTES : CMARK_OPT_DEFAULT);
  // Attaching registers the extensions' special characters in a table shared by all parsers.
  std::lock_guard<std::mutex> lock(setup.attachMutex);
  cmark_parser_attach_syntax_extension(parser, setup.formula);
  cmark_parser_attach_syntax_extension(parser, setup.table);
  cmark_parser_attach_syntax_extension(parser, setup.strikethrough);
  cmark_parser_attach_syntax_extension(parser, needs.mailLinks ? setup.autolink : setup.webAutolink);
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
    // The web addresses are matched inline, the mail addresses after the parse.
    setup.webAutolink = cmark_syntax_extension_new("marlowen_web_autolink");
    cmark_syntax_extension_set_match_inline_func(setup.webAutolink, setup.autolink->match_inline);
    cmark_llist *webChars = nullptr;
    for (cmark_llist *c = setup.autolink->special_inline_chars; c; c = c->next)
      webChars = cmark_llist_append(mem, webChars, c->data);
    cmark_syntax_extension_set_special_inline_chars(setup.webAutolink, webChars);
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

// Takes the mark put after a "[" back out of everything the tree holds as text.
void takeOutMark(cmark_node *root, const std::string &mark) {
  std::string without;
  // Whether a text holds the mark; if so `without` is the text without it.
  const auto strip = [&](std::string_view text) {
    if (text.find(mark) == std::string_view::npos) return false;
    without.clear();
    for (size_t at = 0;;) {
      const size_t found = text.find(mark, at);
      without.append(text.substr(at, found == std::string_view::npos ? found : found - at));
      if (found == std::string_view::npos) return true;
      at = found + mark.size();
    }
  };
  const auto cString = [](const char *text) { return text ? std::string_view(text) : std::string_view(); };
  firstEntered(root, [&](cmark_node *node) {
    switch (typeOf(node)) {
      case CMARK_NODE_TEXT:
      case CMARK_NODE_CODE:
      case CMARK_NODE_HTML_INLINE:
      case CMARK_NODE_HTML_BLOCK:
      case CMARK_NODE_FOOTNOTE_REFERENCE:
      case CMARK_NODE_CODE_BLOCK:
        if (strip(literalBytes(node))) cmark_node_set_literal(node, without.c_str());
        if (typeOf(node) == CMARK_NODE_CODE_BLOCK && strip(cString(cmark_node_get_fence_info(node))))
          cmark_node_set_fence_info(node, without.c_str());
        break;
      case CMARK_NODE_LINK:
      case CMARK_NODE_IMAGE:
        if (strip(cString(cmark_node_get_url(node)))) cmark_node_set_url(node, without.c_str());
        if (strip(cString(cmark_node_get_title(node)))) cmark_node_set_title(node, without.c_str());
        break;
      case CMARK_NODE_CUSTOM_INLINE:
        if (strip(cString(cmark_node_get_on_enter(node)))) cmark_node_set_on_enter(node, without.c_str());
        break;
      default:
        break;
    }
    return false;
  });
}

// A formula: a node of its own inline kind or, inside a table cell, a code span marked as the
// formula extension's.
bool isFormula(const cmark_node *node) {
  if (node->type == CMARK_NODE_CUSTOM_INLINE) return true;
  return node->type == CMARK_NODE_CODE && node->extension && node->extension == cmarkSetup().formula;
}

// The TeX source of a formula node.
std::string_view formulaSource(cmark_node *node) {
  if (node->type == CMARK_NODE_CODE) return literalBytes(node);
  const char *source = cmark_node_get_on_enter(node);
  return source ? std::string_view(source) : std::string_view();
}

bool isLiteralHtml(cmark_node *node, const char *html) {
  if (typeOf(node) != CMARK_NODE_HTML_INLINE) return false;
  const std::string_view literal = literalBytes(node);
  return literal == html;
}

// Whether an inline node stands for a line end in the source: the underline form never spans one.
bool endsLine(cmark_node *node) {
  const cmark_node_type type = typeOf(node);
  if (type == CMARK_NODE_SOFTBREAK || type == CMARK_NODE_LINEBREAK) return true;
  if (isFormula(node)) return formulaSource(node).find('\n') != std::string_view::npos;
  if (type == CMARK_NODE_HTML_INLINE) return literalBytes(node).find('\n') != std::string_view::npos;
  return false;
}

// The plain text of a subtree, walked without recursion.
std::string plainText(cmark_node *root) {
  std::string out;
  firstEntered(root, [&out](cmark_node *node) {
    if (isFormula(node)) {
      out += '$';
      return false;
    }
    switch (typeOf(node)) {
      case CMARK_NODE_TEXT:
      case CMARK_NODE_CODE:
      case CMARK_NODE_HTML_INLINE:
        out += literalBytes(node);
        break;
      case CMARK_NODE_SOFTBREAK:
        out += '\n';
        break;
      default:
        break;
    }
    return false;
  });
  return out;
}

QString qStringOf(std::string_view utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }

// Blocks of fixed capacity that never move, so that views into them stay valid while a tree
// grows. Rewinding reuses them for the next tree. The slots are raw storage for plain values.
template <typename T, size_t kBlockSize>
class BlockPool {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  BlockPool() = default;
  BlockPool(const BlockPool &) = delete;
  BlockPool &operator=(const BlockPool &) = delete;
  ~BlockPool() {
    for (const Block &block : _blocks) std::allocator<T>().deallocate(block.data, block.size);
  }

  // A copy of `values` in one run of slots.
  T *keep(const T *values, size_t count) {
    while (count > _left) {
      if (_used == _blocks.size()) {
        const size_t size = std::max(count, kBlockSize);
        _blocks.reserve(_blocks.size() + 1);
        _blocks.push_back({std::allocator<T>().allocate(size), size});
      }
      const Block &block = _blocks[_used++];
      _next = block.data;
      _left = block.size;
    }
    T *run = _next;
    std::memcpy(static_cast<void *>(run), values, count * sizeof(T));
    _next += count;
    _left -= count;
    return run;
  }

  void rewind() {
    _used = 0;
    _next = nullptr;
    _left = 0;
  }

 private:
  struct Block {
    T *data;
    size_t size;
  };
  std::vector<Block> _blocks;
  size_t _used = 0;
  T *_next = nullptr;
  size_t _left = 0;
};

// Where the nodes, joined texts and attributes of one top-level element live.
class TreeStore {
 public:
  MarkdownNodes keep(MarkdownNodes nodes) {
    if (nodes.empty()) return {};
    return {_nodes.keep(nodes.data(), nodes.size()), nodes.size()};
  }

  std::string_view keep(std::string_view text) {
    if (text.empty()) return {};
    return {_text.keep(text.data(), text.size()), text.size()};
  }

  // Moves the attributes in.
  MarkdownNode::Attributes keep(std::span<MarkdownNode::Attribute> attributes) {
    if (attributes.empty()) return {};
    if (attributes.size() > _attributesLeft) {
      if (_attributesUsed == _attributes.size()) {
        _attributes.reserve(_attributes.size() + 1);
        _attributes.push_back(std::make_unique<MarkdownNode::Attribute[]>(kAttributeBlock));
      }
      _nextAttribute = _attributes[_attributesUsed++].get();
      _attributesLeft = kAttributeBlock;
    }
    MarkdownNode::Attribute *run = _nextAttribute;
    std::move(attributes.begin(), attributes.end(), run);
    _nextAttribute += attributes.size();
    _attributesLeft -= attributes.size();
    return {run, attributes.size()};
  }

  // Everything kept so far may be overwritten.
  void rewind() {
    _nodes.rewind();
    _text.rewind();
    _attributesUsed = 0;
    _nextAttribute = nullptr;
    _attributesLeft = 0;
  }

 private:
  // No node carries more attributes than this.
  static constexpr size_t kAttributeBlock = 64;

  BlockPool<MarkdownNode, 1024> _nodes;
  BlockPool<char, 16384> _text;
  std::vector<std::unique_ptr<MarkdownNode::Attribute[]>> _attributes;
  size_t _attributesUsed = 0;
  MarkdownNode::Attribute *_nextAttribute = nullptr;
  size_t _attributesLeft = 0;
};

// Builds the element tree into a `TreeStore`. The children of the element under construction
// gather on one stack and are copied into the tree's storage as one run when it is complete, so a
// node costs no allocation of its own.
class TreeBuilder {
 public:
  TreeBuilder(const CmarkSetup &setup, TreeStore &tree) : _setup(setup), _tree(tree) { _stack.reserve(256); }

  std::vector<MarkdownNode> &stack() { return _stack; }

  // The nodes a block of the parser's tree becomes, pushed on the stack (none, one, or for a
  // flattened container several).
  void appendTopLevel(cmark_node *node) { appendBlock(_stack.size(), node, 0); }

  MarkdownNodes blocks(cmark_node *parent, int depth) {
    const size_t mark = _stack.size();
    for (cmark_node *child = firstChild(parent); child; child = nextSibling(child))
      appendBlock(mark, child, depth);
    return take(mark);
  }

 private:
  // The nodes gathered above `mark`, moved into the tree.
  MarkdownNodes take(size_t mark) {
    const MarkdownNodes kept = _tree.keep(MarkdownNodes(_stack.data() + mark, _stack.size() - mark));
    _stack.resize(mark);
    return kept;
  }

  MarkdownNode element(QLatin1String tag, size_t mark, MarkdownNode::Attributes attributes = {}) {
    return MarkdownNode::element(tag, attributes, take(mark));
  }

  MarkdownNode text(std::string_view utf8) { return MarkdownNode::text(_tree.keep(utf8)); }

  // Appends to the run above `mark`; a text joins a text right before it, and empty texts go.
  void appendMerged(size_t mark, const MarkdownNode &node) {
    if (node.isText()) {
      if (node.utf8().empty()) return;
      if (_stack.size() > mark && _stack.back().isText()) {
        std::string joined(_stack.back().utf8());
        joined += node.utf8();
        _stack.back() = text(joined);
        return;
      }
    }
    _stack.push_back(node);
  }

  bool isContainer(cmark_node *node) const {
    const cmark_node_type type = typeOf(node);
    return type == CMARK_NODE_BLOCK_QUOTE || type == CMARK_NODE_LIST || type == CMARK_NODE_ITEM;
  }

  // Beyond the nesting limit the containers go and their leaf blocks stand side by side.
  void appendFlattened(size_t mark, cmark_node *container, int depth) {
    cmark_iter *iter = cmark_iter_new(container);
    cmark_event_type event;
    while ((event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
      cmark_node *node = cmark_iter_get_node(iter);
      if (event != CMARK_EVENT_ENTER || node == container || isContainer(node)) continue;
      if (typeOf(node) == CMARK_NODE_DOCUMENT) continue;
      appendBlock(mark, node, depth);
      cmark_iter_reset(iter, node, CMARK_EVENT_EXIT);
    }
    cmark_iter_free(iter);
  }

  void appendBlock(size_t mark, cmark_node *node, int depth) {
    if (depth >= kMaxMarkdownBlockDepth && isContainer(node)) {
      appendFlattened(mark, node, depth);
      return;
    }
    const cmark_node_type type = typeOf(node);
    switch (type) {
      case CMARK_NODE_PARAGRAPH:
        _stack.push_back(MarkdownNode::element(QLatin1String("p"), {}, inlines(node, 0)));
        return;
      case CMARK_NODE_HEADING: {
        static const QLatin1String tags[] = {QLatin1String("h1"), QLatin1String("h2"), QLatin1String("h3"),
                                             QLatin1String("h4"), QLatin1String("h5"), QLatin1String("h6")};
        const int level = std::clamp(cmark_node_get_heading_level(node), 1, 6);
        _stack.push_back(MarkdownNode::element(tags[level - 1], {}, inlines(node, 0)));
        return;
      }
      case CMARK_NODE_BLOCK_QUOTE:
        _stack.push_back(MarkdownNode::element(QLatin1String("blockquote"), {}, blocks(node, depth + 1)));
        return;
      case CMARK_NODE_LIST:
        _stack.push_back(list(node, depth));
        return;
      case CMARK_NODE_ITEM:
        // Only reached through flattening; an item outside a list reads as a tight item.
        _stack.push_back(item(node, true, depth));
        return;
      case CMARK_NODE_CODE_BLOCK: {
        MarkdownNode::Attribute attributes[1];
        size_t attributeCount = 0;
        const QString info = QString::fromUtf8(cmark_node_get_fence_info(node)).trimmed();
        if (!info.isEmpty()) {
          qsizetype end = 0;
          while (end < info.size() && !info.at(end).isSpace()) ++end;
          const QString word = info.left(end);
          attributes[attributeCount++] = {QStringLiteral("class"), QStringLiteral("language-") + word};
        }
        const size_t codeMark = _stack.size();
        appendMerged(codeMark, MarkdownNode::text(literalBytes(node)));
        const MarkdownNode code = element(QLatin1String("code"), codeMark,
                                          _tree.keep(std::span(attributes, attributeCount)));
        const size_t preMark = _stack.size();
        _stack.push_back(code);
        _stack.push_back(element(QLatin1String("pre"), preMark));
        return;
      }
      case CMARK_NODE_HTML_BLOCK:
        appendMerged(mark, MarkdownNode::text(literalBytes(node)));
        return;
      case CMARK_NODE_THEMATIC_BREAK:
        _stack.push_back(MarkdownNode::element(QLatin1String("hr")));
        return;
      default:
        break;
    }
    if (type == _setup.tableType) _stack.push_back(table(node));
    // Foot-note definitions and unknown blocks give nothing.
  }

  MarkdownNode list(cmark_node *node, int depth) {
    const bool ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
    MarkdownNode::Attribute attributes[1];
    size_t attributeCount = 0;
    if (ordered) {
      const int start = cmark_node_get_list_start(node);
      if (start != 1) attributes[attributeCount++] = {QStringLiteral("start"), QString::number(start)};
    }
    const bool tight = cmark_node_get_list_tight(node);
    const size_t mark = _stack.size();
    for (cmark_node *child = firstChild(node); child; child = nextSibling(child)) {
      if (typeOf(child) != CMARK_NODE_ITEM) continue;
      if (depth + 1 >= kMaxMarkdownBlockDepth) {
        appendFlattened(mark, child, depth + 1);
        continue;
      }
      _stack.push_back(item(child, tight, depth + 1));
    }
    return element(ordered ? QLatin1String("ol") : QLatin1String("ul"), mark,
                   _tree.keep(std::span(attributes, attributeCount)));
  }

  MarkdownNode item(cmark_node *node, bool tight, int depth) {
    const size_t mark = _stack.size();
    MarkdownNode::Attributes attributes;
    if (cmark_node_get_syntax_extension(node) == _setup.tasklist) {
      MarkdownNode::Attribute klass[1] = {{QStringLiteral("class"), QStringLiteral("task-list-item")}};
      attributes = _tree.keep(klass);
      MarkdownNode::Attribute box[2] = {{QStringLiteral("type"), QStringLiteral("checkbox")}};
      size_t boxCount = 1;
      if (cmark_gfm_extensions_get_tasklist_item_checked(node))
        box[boxCount++] = {QStringLiteral("checked"), QStringLiteral("true")};
      _stack.push_back(MarkdownNode::element(QLatin1String("input"), _tree.keep(std::span(box, boxCount))));
    }
    // The item's blocks are read first and then laid out above `mark`, a tight item's paragraphs
    // unwrapped into their inline content.
    const MarkdownNodes children = blocks(node, depth + 1);
    for (const MarkdownNode &block : children) {
      if (tight && block.is(QLatin1String("p"))) {
        for (const MarkdownNode &inlineNode : block.children()) appendMerged(mark, inlineNode);
      } else {
        appendMerged(mark, block);
      }
    }
    return element(QLatin1String("li"), mark, attributes);
  }

  MarkdownNode table(cmark_node *node) {
    const size_t tableMark = _stack.size();
    size_t width = 0;
    bool header = true;
    size_t bodyMark = 0;
    for (cmark_node *row = firstChild(node); row; row = nextSibling(row)) {
      if (typeOf(row) != _setup.rowType) continue;
      const size_t rowMark = _stack.size();
      for (cmark_node *cell = firstChild(row); cell; cell = nextSibling(cell)) {
        if (typeOf(cell) != _setup.cellType) continue;
        if (!header && _stack.size() - rowMark >= width) break;
        _stack.push_back(MarkdownNode::element(header ? QLatin1String("th") : QLatin1String("td"), {},
                                               inlines(cell, 0)));
      }
      if (header) {
        width = _stack.size() - rowMark;
        const MarkdownNode headRow = element(QLatin1String("tr"), rowMark);
        _stack.push_back(headRow);
        const MarkdownNode head = element(QLatin1String("thead"), rowMark);
        _stack.push_back(head);
        bodyMark = _stack.size();
        header = false;
        continue;
      }
      while (_stack.size() - rowMark < width) _stack.push_back(MarkdownNode::element(QLatin1String("td")));
      const MarkdownNode bodyRow = element(QLatin1String("tr"), rowMark);
      _stack.push_back(bodyRow);
    }
    if (!header && _stack.size() > bodyMark) {
      const MarkdownNode body = element(QLatin1String("tbody"), bodyMark);
      _stack.push_back(body);
    }
    return element(QLatin1String("table"), tableMark);
  }

  // Collects neighbouring text, soft breaks and raw HTML and makes one text node of them. A run of
  // one piece stays a view into the parser's tree, which lives as long as the element tree; only
  // a run of several is joined, in the builder's one buffer (a run is always flushed before a
  // nested one starts).
  struct InlineRun {
    size_t mark;
    std::string_view first = {};
    bool joined = false;
  };

  void append(InlineRun &run, std::string_view piece) {
    if (piece.empty()) return;
    if (!run.joined && run.first.empty()) {
      run.first = piece;
      return;
    }
    if (!run.joined) {
      _joined.assign(run.first);
      run.joined = true;
    }
    _joined += piece;
  }

  void flush(InlineRun &run) {
    if (run.joined) {
      _stack.push_back(text(_joined));
      _joined.clear();
    } else if (!run.first.empty()) {
      _stack.push_back(MarkdownNode::text(run.first));
    }
    run.first = {};
    run.joined = false;
  }

  MarkdownNodes take(InlineRun &run) {
    flush(run);
    return take(run.mark);
  }

  MarkdownNodes inlines(cmark_node *parent, int depth) {
    InlineRun run{_stack.size()};
    for (cmark_node *child = firstChild(parent); child; child = nextSibling(child)) {
      if (!isLiteralHtml(child, "<u>")) {
        appendInline(run, child, depth);
        continue;
      }
      // Pairing starts at the first opening tag; what comes before it reads the same either way.
      appendPairedInlines(run, child, depth);
      break;
    }
    return take(run);
  }

  // Pairs each "<u>" with the next "</u>" before the line ends, from `first` to the last sibling.
  // The lists it needs sit at the end of buffers shared with the pairings nested inside it, so
  // they are read by index: a nested pairing may grow the buffers.
  void appendPairedInlines(InlineRun &run, cmark_node *first, int depth) {
    const size_t base = _paired.size();
    for (cmark_node *node = first; node; node = nextSibling(node)) _paired.push_back({node});
    // The next closing tag and the next line end at or after each index, found from the back so
    // that a line full of unmatched "<u>" stays linear.
    const size_t count = _paired.size() - base;
    _paired.push_back({nullptr, count, count});
    for (size_t i = count; i-- > 0;) {
      PairedInline &at = _paired[base + i];
      const PairedInline &after = _paired[base + i + 1];
      at.nextClose = isLiteralHtml(at.node, "</u>") ? i : after.nextClose;
      at.nextLineEnd = endsLine(at.node) ? i : after.nextLineEnd;
    }
    for (size_t i = 0; i < count; ++i) {
      cmark_node *node = _paired[base + i].node;
      if (isLiteralHtml(node, "<u>")) {
        const size_t close = _paired[base + i + 1].nextClose;
        if (close < count && close < _paired[base + i + 1].nextLineEnd) {
          // Inside the pair there is no further pairing: the next "</u>" closes it.
          flush(run);
          InlineRun inner{_stack.size()};
          for (size_t k = i + 1; k < close; ++k) appendInline(inner, _paired[base + k].node, depth + 1);
          const MarkdownNodes children = take(inner);
          _stack.push_back(MarkdownNode::element(QLatin1String("u"), {}, children));
          i = close;
          continue;
        }
      }
      appendInline(run, node, depth);
    }
    _paired.resize(base);
  }

  MarkdownNode container(QLatin1String tag, cmark_node *node, int depth, MarkdownNode::Attributes attributes = {}) {
    if (depth >= kMaxMarkdownInlineDepth) {
      const size_t mark = _stack.size();
      _stack.push_back(text(plainText(node)));
      return element(tag, mark, attributes);
    }
    return MarkdownNode::element(tag, attributes, inlines(node, depth + 1));
  }

  void appendInline(InlineRun &run, cmark_node *node, int depth) {
    const cmark_node_type type = typeOf(node);
    switch (type) {
      case CMARK_NODE_TEXT:
      case CMARK_NODE_HTML_INLINE:
      case CMARK_NODE_FOOTNOTE_REFERENCE:
        append(run, literalBytes(node));
        return;
      case CMARK_NODE_SOFTBREAK:
        append(run, "\n");
        return;
      default:
        break;
    }
    flush(run);
    if (isFormula(node)) {
      const std::string_view source = formulaSource(node);
      MarkdownNode::Attribute attributes[1] = {{QStringLiteral("formula"), qStringOf(source)}};
      const size_t mark = _stack.size();
      _stack.push_back(MarkdownNode::text("$"));
      _stack.push_back(element(QLatin1String("formula"), mark, _tree.keep(attributes)));
      return;
    }
    switch (type) {
      case CMARK_NODE_LINEBREAK:
        _stack.push_back(MarkdownNode::element(QLatin1String("br")));
        return;
      case CMARK_NODE_CODE: {
        const size_t mark = _stack.size();
        _stack.push_back(MarkdownNode::text(literalBytes(node)));
        _stack.push_back(element(QLatin1String("code"), mark));
        return;
      }
      case CMARK_NODE_EMPH:
        _stack.push_back(container(QLatin1String("em"), node, depth));
        return;
      case CMARK_NODE_STRONG:
        _stack.push_back(container(QLatin1String("strong"), node, depth));
        return;
      case CMARK_NODE_LINK: {
        MarkdownNode::Attribute href[1] = {{QStringLiteral("href"), QString::fromUtf8(cmark_node_get_url(node))}};
        _stack.push_back(container(QLatin1String("a"), node, depth, _tree.keep(href)));
        return;
      }
      case CMARK_NODE_IMAGE: {
        MarkdownNode::Attribute attributes[3] = {{QStringLiteral("src"), QString::fromUtf8(cmark_node_get_url(node))},
                                                 {QStringLiteral("alt"), qStringOf(plainText(node))}};
        size_t attributeCount = 2;
        const char *title = cmark_node_get_title(node);
        if (title && *title) attributes[attributeCount++] = {QStringLiteral("title"), QString::fromUtf8(title)};
        _stack.push_back(MarkdownNode::element(QLatin1String("img"), _tree.keep(std::span(attributes, attributeCount))));
        return;
      }
      default:
        break;
    }
    if (type == _setup.strikethroughType) _stack.push_back(container(QLatin1String("del"), node, depth));
  }

  const CmarkSetup &_setup;
  TreeStore &_tree;
  std::vector<MarkdownNode> _stack;
  std::string _joined;
  // The inlines being paired, with the next closing tag and line end from each.
  struct PairedInline {
    cmark_node *node = nullptr;
    size_t nextClose = 0;
    size_t nextLineEnd = 0;
  };
  std::vector<PairedInline> _paired;
};

}  // namespace detail_markdown_tree_parser

struct MarkdownTreeReader::State {
  explicit State(const detail_markdown_tree_parser::CmarkSetup &setup) : builder(setup, store) {}
  ~State() {
    if (root) cmark_node_free(root);
  }

  cmark_node *root = nullptr;
  // The next top-level block to read, and the first one read but not yet freed.
  cmark_node *next = nullptr;
  cmark_node *firstUnfreed = nullptr;
  detail_markdown_tree_parser::TreeStore store;
  detail_markdown_tree_parser::TreeBuilder builder;
  // The nodes ready to hand out, and how many have been.
  std::vector<MarkdownNode> ready;
  size_t handedOut = 0;
  // Raw HTML blocks in a row make one text node.
  std::string pendingText;
  std::string readyText;
};

MarkdownTreeReader::MarkdownTreeReader(const QString &markdown) {
  namespace mtp = detail_markdown_tree_parser;
  mtp::CmarkSetup &setup = mtp::cmarkSetup();
  _state = std::make_unique<State>(setup);
  mtp::ParserNeeds needs = mtp::parserNeedsOf(markdown);
  const std::optional<mtp::GuardedText> guarded = mtp::guardedBrackets(markdown, needs);
  const QString &text = guarded ? guarded->text : markdown;
  cmark_parser *parser = mtp::newParser(setup, needs);
  // Fed in slices, so that the text is never copied as a whole; a slice never ends inside a
  // surrogate pair (a lone surrogate becomes "?", as in the whole text's UTF-8).
  constexpr qsizetype kSlice = 32768;
  for (qsizetype start = 0; start < text.size();) {
    qsizetype end = std::min(text.size(), start + kSlice);
    if (end < text.size() && text.at(end - 1).isHighSurrogate()) --end;
    const QByteArray utf8 = QStringView(text).mid(start, end - start).toUtf8();
    cmark_parser_feed(parser, utf8.constData(), size_t(utf8.size()));
    start = end;
  }
  _state->root = cmark_parser_finish(parser);
  cmark_parser_free(parser);
  if (guarded) mtp::takeOutMark(_state->root, guarded->mark);
  _state->next = _state->firstUnfreed = mtp::firstChild(_state->root);
}

MarkdownTreeReader::~MarkdownTreeReader() = default;

const MarkdownNode *MarkdownTreeReader::next() {
  namespace mtp = detail_markdown_tree_parser;
  State &state = *_state;
  if (state.handedOut < state.ready.size()) return &state.ready[state.handedOut++];
  // Everything handed out so far is done with: its blocks of the parser's tree go, so that the
  // memory serves what the caller builds next, and the store is reused.
  while (state.firstUnfreed != state.next) {
    cmark_node *done = state.firstUnfreed;
    state.firstUnfreed = mtp::nextSibling(done);
    cmark_node_free(done);
  }
  state.ready.clear();
  state.handedOut = 0;
  state.readyText.clear();
  state.store.rewind();
  std::vector<MarkdownNode> &stack = state.builder.stack();
  while (state.next && state.ready.empty()) {
    cmark_node *block = state.next;
    state.next = mtp::nextSibling(block);
    if (mtp::typeOf(block) == CMARK_NODE_HTML_BLOCK) {
      state.pendingText += detail_markdown_tree_parser::literalBytes(block);
      continue;
    }
    state.builder.appendTopLevel(block);
    // Blocks that make nothing (foot-note definitions) leave a run of raw HTML open.
    if (stack.empty()) continue;
    if (!state.pendingText.empty()) {
      state.readyText.swap(state.pendingText);
      state.ready.push_back(MarkdownNode::text(state.readyText));
    }
    state.ready.insert(state.ready.end(), stack.begin(), stack.end());
    stack.clear();
  }
  if (!state.next && state.ready.empty() && !state.pendingText.empty()) {
    state.readyText.swap(state.pendingText);
    state.ready.push_back(MarkdownNode::text(state.readyText));
  }
  if (state.ready.empty()) return nullptr;
  return &state.ready[state.handedOut++];
}
