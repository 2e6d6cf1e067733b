#pragma once
// Decodes the inline nodes of one block into its text: each text node becomes an insert carrying
// the marks of the elements around it. One instance decodes one block text.
#include <vector>

#include "engine/core/document/delta.h"
#include "engine/plugins/markdown/markdown_node.h"

class DeltaMarkdownDecoder {
 public:
  // The text of the nodes; an empty delta for none.
  Delta convertNodes(const std::vector<MarkdownNode> *nodes);
  Delta convertNodes(const std::vector<MarkdownNode> &nodes) { return convertNodes(&nodes); }
  // The same for a slice of a node list.
  Delta convertRange(std::vector<MarkdownNode>::const_iterator begin, std::vector<MarkdownNode>::const_iterator end);

 private:
  void visit(const MarkdownNode &node);

  Delta _delta;
  Json _attributes = Json::object();
};
