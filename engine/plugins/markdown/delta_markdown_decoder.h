#pragma once
// Decodes the inline nodes of one block into its text: each text node becomes an insert carrying
// the marks of the elements around it; neighbours with equal marks merge and empty texts are
// dropped, as `Delta::add` does. One instance decodes one block text.
#include <vector>

#include "engine/core/document/delta.h"
#include "engine/plugins/markdown/markdown_node.h"

class DeltaMarkdownDecoder {
 public:
  using Iterator = std::vector<MarkdownNode>::const_iterator;

  // The text of the nodes; an empty delta for none.
  Delta convertNodes(const std::vector<MarkdownNode> *nodes);
  Delta convertNodes(const std::vector<MarkdownNode> &nodes) { return convertNodes(&nodes); }
  Delta convertRange(Iterator begin, Iterator end);
  // The same text as its stored "delta" list, made straight from the UTF-8 of the parse: the
  // standard parsers store it as it is.
  Json convertRangeToJson(Iterator begin, Iterator end);
  Json convertNodesToJson(const std::vector<MarkdownNode> &nodes) { return convertRangeToJson(nodes.begin(), nodes.end()); }

 private:
  void visit(const MarkdownNode &node);

  Json _ops = Json::array();
  Json _attributes = Json::object();
};
