#pragma once
// Decodes the inline nodes of one block into its text: each text node becomes an insert carrying
// the marks of the elements around it; neighbours with equal marks merge and empty texts are
// dropped, as `Delta::add` does. One instance decodes one block text.
#include "engine/core/document/delta.h"
#include "engine/plugins/markdown/markdown_node.h"

class DeltaMarkdownDecoder {
 public:
  // The text of the nodes; an empty delta for none.
  Delta convertNodes(MarkdownNodes nodes);
  // The same text as its stored "delta" list, made straight from the UTF-8 of the parse: the
  // standard parsers store it as it is.
  Json convertNodesToJson(MarkdownNodes nodes);

 private:
  void visit(const MarkdownNode &node);

  Json _ops = Json::array();
  // Null until a mark is set: most texts carry none.
  Json _attributes;
  // Whether the last insert carries exactly the current marks, so that the next text joins it
  // without comparing the maps.
  bool _lastHasCurrentMarks = false;
};
