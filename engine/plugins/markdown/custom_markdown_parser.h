#pragma once
// The extension point of the Markdown decoder: a block parser turns one node of the parsed
// Markdown tree into blocks. The decoder asks its parsers in list order and takes the first
// non-empty answer; callers put their own parsers in front of the standard ones.
#include <QList>
#include <optional>
#include <vector>

#include "engine/core/document/node.h"
#include "engine/plugins/markdown/markdown_node.h"

// The kind of list an item comes from.
enum class MarkdownListType { ordered, unordered, unknown };

class CustomMarkdownParser;
// The full ordered parser list, handed to every call so that nested content is read by it too.
// Parsers are stateless and outlive the conversion.
using MarkdownParsers = std::vector<const CustomMarkdownParser *>;

class CustomMarkdownParser {
 public:
  virtual ~CustomMarkdownParser() = default;
  // The blocks the node becomes; empty when this parser does not take the node.
  virtual QList<NodePtr> transform(const MarkdownNode &node, const MarkdownParsers &parsers,
                                   MarkdownListType listType = MarkdownListType::unknown,
                                   std::optional<int> startNumber = std::nullopt) const = 0;
};

// For each node in order, the first non-empty answer of the parsers (asked with the list type and
// start number); nodes that no parser takes are skipped.
QList<NodePtr> parseElementChildren(MarkdownNodes nodes, const MarkdownParsers &parsers,
                                    MarkdownListType listType = MarkdownListType::unknown,
                                    std::optional<int> startNumber = std::nullopt);
