/*
 * Builds small HTML trees of text and element nodes and writes them out as a string. Writing
 * passes one output string down through the children, and text and attribute values are escaped on
 * the way, so nodes must hold unescaped text or it is escaped twice.
 */
#include "engine/plugins/html/html_node.h"

namespace detail_html_node {

// These elements get no closing tag. The comparison is case-sensitive, so tags are expected in
// lower case.
bool isVoidElement(const QString &tag) {
  static const char *const kVoid[] = {"area", "base",   "br",   "col",  "command", "embed", "hr",    "img",
                                      "input", "keygen", "link", "meta", "param",   "source", "track", "wbr"};
  for (const char *name : kVoid)
    if (tag == QLatin1String(name)) return true;
  return false;
}

// Angle brackets are escaped only in text and double quotes only in attributes: `<"a"` becomes
// `&lt;"a"` as text and `<&quot;a&quot;` as an attribute value.
void appendEscaped(QString &out, const QString &text, bool attribute) {
  for (const QChar c : text) {
    switch (c.unicode()) {
      case '&':
        out += QLatin1String("&amp;");
        break;
      // Written as an entity so that a no-break space stays distinguishable from a normal one in
      // the output.
      case 0xA0:
        out += QLatin1String("&nbsp;");
        break;
      case '"':
        if (attribute) out += QLatin1String("&quot;");
        else out += c;
        break;
      case '<':
        if (attribute) out += c;
        else out += QLatin1String("&lt;");
        break;
      case '>':
        if (attribute) out += c;
        else out += QLatin1String("&gt;");
        break;
      default:
        out += c;
    }
  }
}

}  // namespace detail_html_node

QString escapeHtmlText(const QString &text) {
  QString out;
  out.reserve(text.size());
  detail_html_node::appendEscaped(out, text, false);
  return out;
}

QString escapeHtmlAttribute(const QString &text) {
  QString out;
  out.reserve(text.size());
  detail_html_node::appendEscaped(out, text, true);
  return out;
}

HtmlNode HtmlNode::text(QString text) {
  HtmlNode node;
  node._text = std::move(text);
  return node;
}

HtmlNode HtmlNode::element(QString tag, std::vector<Attribute> attributes, std::vector<HtmlNode> children) {
  HtmlNode node;
  node._tag = std::move(tag);
  node._attributes = std::move(attributes);
  node._children = std::move(children);
  return node;
}

QString HtmlNode::outerHtml() const {
  QString out;
  appendOuterHtml(out);
  return out;
}

// Appends instead of returning a string for each node, which avoids copying the inner HTML again
// at each level.
void HtmlNode::appendOuterHtml(QString &out) const {
  if (isText()) {
    detail_html_node::appendEscaped(out, _text, false);
    return;
  }
  out += QLatin1Char('<') + _tag;
  for (const Attribute &attribute : _attributes) {
    // Tag and attribute names are written as given, and only the value is escaped.
    out += QLatin1Char(' ') + attribute.first + QLatin1String("=\"");
    detail_html_node::appendEscaped(out, attribute.second, true);
    out += QLatin1Char('"');
  }
  out += QLatin1Char('>');
  // Returns before the children, so any held by a void element are not written.
  if (detail_html_node::isVoidElement(_tag)) return;
  for (const HtmlNode &child : _children) child.appendOuterHtml(out);
  out += QLatin1String("</") + _tag + QLatin1Char('>');
}
