#pragma once
// The writer of one block type for the HTML encoder, with the shared steps every writer uses.
// Writers are stateless; the writer list is handed down so that child blocks use the same list.
#include <QList>
#include <QString>
#include <vector>

#include "engine/core/document/node.h"
#include "engine/plugins/html/html_node.h"

class HTMLNodeParser;
using HTMLNodeParsers = std::vector<const HTMLNodeParser *>;

class HTMLNodeParser {
 public:
  virtual ~HTMLNodeParser() = default;
  virtual QString id() const = 0;
  virtual std::vector<HtmlNode> transformNodeToDomNodes(const Node &node, const HTMLNodeParsers &parsers) const = 0;
  // The block's HTML text; the list writers wrap runs of items in their list element here.
  virtual QString transformNodeToHTMLString(const Node &node, const HTMLNodeParsers &parsers) const;

  // The nodes serialised and concatenated, then every line feed removed.
  static QString toHTMLString(const std::vector<HtmlNode> &nodes);
  // Each child written by the first writer of its type; children without one are left out. A run
  // of list items of one type goes into one `ul` / `ol` (started at its first item's number).
  static std::vector<HtmlNode> processChildrenNodes(const QList<NodePtr> &children, const HTMLNodeParsers &parsers);
  static HtmlNode wrapChildrenNodesWithTagName(const QString &tag, std::vector<HtmlNode> nodes);
  // The first writer whose id is the type, or none.
  static const HTMLNodeParser *writerFor(const QString &type, const HTMLNodeParsers &parsers);
};
