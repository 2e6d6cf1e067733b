#include "engine/plugins/html/html_node_parser.h"

#include "engine/plugins/json_value_text.h"

QString HTMLNodeParser::transformNodeToHTMLString(const Node &node, const HTMLNodeParsers &parsers) const {
  return toHTMLString(transformNodeToDomNodes(node, parsers));
}

QString HTMLNodeParser::toHTMLString(const std::vector<HtmlNode> &nodes) {
  QString out;
  for (const HtmlNode &node : nodes) {
    // A text node at this level goes out as it is; inside elements it is escaped.
    if (node.isText()) out += node.textValue();
    else node.appendOuterHtml(out);
  }
  out.remove(QLatin1Char('\n'));
  return out;
}

namespace detail_html_node_parser {

// The list element that holds items of a block type: none for blocks that are no list items.
QString listTagOf(const QString &type) {
  if (type == QLatin1String("bulleted_list")) return QStringLiteral("ul");
  if (type == QLatin1String("numbered_list")) return QStringLiteral("ol");
  return {};
}

}  // namespace detail_html_node_parser

std::vector<HtmlNode> HTMLNodeParser::processChildrenNodes(const QList<NodePtr> &children,
                                                          const HTMLNodeParsers &parsers) {
  std::vector<HtmlNode> out;
  // A list item stands only inside a list: a run of child items of one type shares one, as the
  // top-level items do (browsers would otherwise close the parent item at the child's start).
  QString runType;
  for (const NodePtr &child : children) {
    const QString listTag = detail_html_node_parser::listTagOf(child->type());
    const HTMLNodeParser *writer = writerFor(child->type(), parsers);
    if (!writer || listTag.isEmpty()) runType.clear();
    if (!writer) continue;
    std::vector<HtmlNode> nodes = writer->transformNodeToDomNodes(*child, parsers);
    if (listTag.isEmpty()) {
      for (HtmlNode &node : nodes) out.push_back(std::move(node));
      continue;
    }
    if (runType != child->type()) {
      std::vector<HtmlNode::Attribute> attributes;
      auto number = child->attributes().find("number");
      if (listTag == QLatin1String("ol") && number != child->attributes().end() && !number->is_null())
        attributes.emplace_back(QStringLiteral("start"), jsonValueText(*number));
      out.push_back(HtmlNode::element(listTag, std::move(attributes)));
      runType = child->type();
    }
    for (HtmlNode &node : nodes) out.back().children().push_back(std::move(node));
  }
  return out;
}

HtmlNode HTMLNodeParser::wrapChildrenNodesWithTagName(const QString &tag, std::vector<HtmlNode> nodes) {
  return HtmlNode::element(tag, {}, std::move(nodes));
}

const HTMLNodeParser *HTMLNodeParser::writerFor(const QString &type, const HTMLNodeParsers &parsers) {
  for (const HTMLNodeParser *parser : parsers)
    if (parser->id() == type) return parser;
  return nullptr;
}
