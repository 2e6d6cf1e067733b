#pragma once
// The extension point of the Markdown encoder: a node parser writes the blocks of one type. The
// encoder hands each block to the first parser whose id equals the block's type; callers put
// their own parsers in front of the standard ones, so a caller's parser can replace one.
#include <QString>

class DocumentMarkdownEncoder;
class Node;

class NodeParser {
 public:
  virtual ~NodeParser() = default;
  // The block type this parser writes.
  virtual QString id() const = 0;
  // The block's Markdown (may be empty); child blocks are written through the encoder.
  virtual QString transform(const Node &node, const DocumentMarkdownEncoder &encoder) const = 0;
};
