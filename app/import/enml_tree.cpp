#include "app/import/enml_tree.h"

#include <QRegularExpression>

#include "engine/plugins/html/gumbo_helpers.h"
#include "engine/plugins/parse_arena.h"

namespace detail_enml_tree {

void convertChildren(const GumboNode *parent, std::vector<HtmlNode> &out, int depth);

std::vector<HtmlNode::Attribute> attributesOf(const GumboNode *node) {
  std::vector<HtmlNode::Attribute> attributes;
  const GumboVector &list = node->v.element.attributes;
  attributes.reserve(list.length);
  for (unsigned i = 0; i < list.length; ++i) {
    const auto *a = static_cast<const GumboAttribute *>(list.data[i]);
    attributes.emplace_back(QString::fromUtf8(a->name).toLower(), QString::fromUtf8(a->value));
  }
  return attributes;
}

bool isListTag(const QString &tag) { return tag == QLatin1String("ul") || tag == QLatin1String("ol"); }

// Pushes the children of `node` so that they are popped in document order.
void pushChildren(const GumboNode *node, std::vector<const GumboNode *> &stack) {
  const GumboVector *children = gumboChildren(node);
  if (!children) return;
  for (unsigned i = children->length; i-- > 0;) stack.push_back(static_cast<const GumboNode *>(children->data[i]));
}

// The text beneath an item, the lists inside it left out; without recursion.
QString itemText(const GumboNode *item) {
  QString out;
  std::vector<const GumboNode *> stack;
  pushChildren(item, stack);
  while (!stack.empty()) {
    const GumboNode *at = stack.back();
    stack.pop_back();
    if (gumboIsTextLike(at)) out += QString::fromUtf8(at->v.text.text);
    else if (gumboIsElement(at) && !isListTag(gumboTagName(at))) pushChildren(at, stack);
  }
  return out;
}

// A list nested too deep to follow: every item below `node`, in document order, as one flat list of
// items that hold their own text, under the first list's tag and attributes.
HtmlNode flatList(const GumboNode *node) {
  std::vector<HtmlNode> items;
  QString tag;
  std::vector<HtmlNode::Attribute> attributes;
  std::vector<const GumboNode *> stack;
  pushChildren(node, stack);
  while (!stack.empty()) {
    const GumboNode *at = stack.back();
    stack.pop_back();
    if (!gumboIsElement(at)) continue;
    const QString name = gumboTagName(at);
    if (name == QLatin1String("li")) {
      items.push_back(HtmlNode::element(name, attributesOf(at), {HtmlNode::text(itemText(at))}));
    } else if (isListTag(name) && tag.isEmpty()) {
      tag = name;
      attributes = attributesOf(at);
    }
    pushChildren(at, stack);
  }
  return HtmlNode::element(tag.isEmpty() ? QStringLiteral("ul") : tag, std::move(attributes), std::move(items));
}

// An element beyond the depth the conversion follows. Lists are flattened, so every item keeps its
// own line; anything else becomes its text.
HtmlNode tooDeep(const GumboNode *node) {
  const QString tag = gumboTagName(node);
  if (isListTag(tag)) {
    HtmlNode list = flatList(node);
    return HtmlNode::element(tag, attributesOf(node), std::move(list.children()));
  }
  if (tag != QLatin1String("li")) return HtmlNode::text(gumboText(node));
  std::vector<HtmlNode> children{HtmlNode::text(itemText(node))};
  HtmlNode nested = flatList(node);
  if (!nested.children().empty()) children.push_back(std::move(nested));
  return HtmlNode::element(tag, attributesOf(node), std::move(children));
}

HtmlNode convert(const GumboNode *node, int depth) {
  if (depth >= kMaxEnmlDepth) return tooDeep(node);
  std::vector<HtmlNode> children;
  convertChildren(node, children, depth + 1);
  return HtmlNode::element(gumboTagName(node), attributesOf(node), std::move(children));
}

void convertChildren(const GumboNode *parent, std::vector<HtmlNode> &out, int depth) {
  const GumboVector *children = gumboChildren(parent);
  if (!children) return;
  out.reserve(children->length);
  for (unsigned i = 0; i < children->length; ++i) {
    const auto *child = static_cast<const GumboNode *>(children->data[i]);
    if (gumboIsTextLike(child))
      out.push_back(HtmlNode::text(QString::fromUtf8(child->v.text.text)));
    else if (gumboIsElement(child))
      out.push_back(convert(child, depth));
  }
}

bool isVoidElement(const QString &name) {
  static const QStringList names{"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta",
                                 "param", "source", "track", "wbr"};
  return names.contains(name);
}

// The parser checks its stack of open elements for every tag, so markup nested a hundred thousand
// deep would take minutes: tags deeper than `limit` are left out (their text stays) before it
// parses. A list item is the exception: left out, the items below it would run together as one
// text and lose their ticks, so a deeper item closes the item open at the cut and opens in its
// place, with its own attributes, one more item of the deepest list kept. One pass, counting
// opening and closing tags as written.
QString limitNesting(const QString &markup, int limit) {
  QString out;
  out.reserve(markup.size());
  int depth = 0;
  qsizetype i = 0;
  const qsizetype n = markup.size();
  while (i < n) {
    const QChar c = markup.at(i);
    if (c != QLatin1Char('<') || i + 1 >= n) {
      out.append(c);
      ++i;
      continue;
    }
    const QChar next = markup.at(i + 1);
    const bool closing = next == QLatin1Char('/');
    if (!closing && !next.isLetter()) {
      out.append(c);
      ++i;
      continue;
    }
    qsizetype end = markup.indexOf(QLatin1Char('>'), i);
    if (end < 0) end = n - 1;
    const QStringView tag = QStringView(markup).mid(i, end - i + 1);
    qsizetype nameEnd = closing ? 2 : 1;
    while (nameEnd < tag.size() && (tag.at(nameEnd).isLetterOrNumber() || tag.at(nameEnd) == QLatin1Char('-')))
      ++nameEnd;
    const QString name = tag.mid(closing ? 2 : 1, nameEnd - (closing ? 2 : 1)).toString().toLower();
    const bool opensOnly = !closing && !tag.endsWith(QLatin1String("/>")) && !isVoidElement(name);
    bool keep = true;
    if (closing) {
      keep = depth <= limit;
      if (depth > 0) --depth;
    } else if (opensOnly) {
      ++depth;
      keep = depth <= limit;
      if (!keep && name == QLatin1String("li")) {
        out += QLatin1String("</li>");
        keep = true;
      }
    } else {
      keep = depth < limit;
    }
    if (keep) out += tag;
    i = end + 1;
  }
  return out;
}

}  // namespace detail_enml_tree

QString expandSelfClosingElements(const QString &markup) {
  static const QRegularExpression selfClosed(
      QStringLiteral(R"(<([A-Za-z][A-Za-z0-9:._-]*)(\s[^<>]*?)?/>)"));
  if (!markup.contains(QLatin1String("/>"))) return markup;
  QString out;
  out.reserve(markup.size() + markup.size() / 8);
  qsizetype from = 0;
  QRegularExpressionMatchIterator it = selfClosed.globalMatch(markup);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    const QString name = m.captured(1);
    if (detail_enml_tree::isVoidElement(name.toLower())) continue;
    out += QStringView(markup).mid(from, m.capturedStart() - from);
    out += QLatin1Char('<') + name + m.captured(2) + QStringLiteral("></") + name + QLatin1Char('>');
    from = m.capturedEnd();
  }
  out += QStringView(markup).mid(from);
  return out;
}

std::vector<HtmlNode> parseEnmlFragment(const QString &markup) {
  namespace d = detail_enml_tree;
  const QByteArray utf8 = d::limitNesting(expandSelfClosingElements(markup), kMaxEnmlParseDepth).toUtf8();
  // The parse's memory goes with the arena at once; the parser's own teardown is recursive.
  ParseArena arena;
  const GumboOutput *output = gumboParseInArena(arena, utf8);
  std::vector<HtmlNode> nodes;
  if (!output || !output->root) return nodes;
  const GumboVector &top = output->root->v.element.children;
  for (unsigned i = 0; i < top.length; ++i) {
    const auto *child = static_cast<const GumboNode *>(top.data[i]);
    if (gumboIsElement(child) && child->v.element.tag == GUMBO_TAG_BODY) d::convertChildren(child, nodes, 0);
  }
  return nodes;
}

QString enmlTextContent(const HtmlNode &node) {
  if (node.isText()) return node.textValue();
  QString out;
  for (const HtmlNode &child : node.children()) out += enmlTextContent(child);
  return out;
}

const QString *enmlAttribute(const HtmlNode &node, const char *name) {
  for (const HtmlNode::Attribute &a : node.attributes())
    if (a.first == QLatin1String(name)) return &a.second;
  return nullptr;
}
