#include "engine/plugins/html/html_node_parser.h"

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

std::vector<HtmlNode> HTMLNodeParser::processChildrenNodes(const QList<NodePtr> &children,
                                                          const HTMLNodeParsers &parsers) {
  std::vector<HtmlNode> out;
  for (const NodePtr &child : children) {
    const HTMLNodeParser *writer = writerFor(child->type(), parsers);
    if (!writer) continue;
    for (HtmlNode &node : writer->transformNodeToDomNodes(*child, parsers)) out.push_back(std::move(node));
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
