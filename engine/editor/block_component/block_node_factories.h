#pragma once
// The one way to make the standard blocks: each factory returns a new, detached node whose data
// keys come in the order the stored format uses.
#include <QList>
#include <QString>
#include <optional>

#include "engine/core/document/delta.h"
#include "engine/core/document/node.h"
#include "engine/editor/block_component/standard_block_keys.h"

NodePtr pageNode(const QList<NodePtr> &children = {});

struct ParagraphNodeArgs {
  std::optional<QString> text;
  std::optional<Delta> delta;
  Attributes attributes = nullptr;  // copied in over "delta"
  std::optional<QString> textDirection{};
  QList<NodePtr> children{};
};
NodePtr paragraphNode(const ParagraphNodeArgs &args = {});
NodePtr paragraphNode(const QString &text);

// The level is clamped into 1..6.
NodePtr headingNode(int level, const std::optional<Delta> &delta = std::nullopt);

// With `attributes`, the data is a copy of them and `delta` is not used.
NodePtr quoteNode(const std::optional<Delta> &delta = std::nullopt, Attributes attributes = nullptr,
                  const QList<NodePtr> &children = {});

NodePtr todoListNode(bool checked, const std::optional<Delta> &delta = std::nullopt,
                     const QList<NodePtr> &children = {});
NodePtr bulletedListNode(const std::optional<Delta> &delta = std::nullopt, const QList<NodePtr> &children = {});
// "number" is always set; null (left out of the JSON) when not given.
NodePtr numberedListNode(std::optional<int> number = std::nullopt, const std::optional<Delta> &delta = std::nullopt,
                         const QList<NodePtr> &children = {});
NodePtr dividerNode();
// Data "url", "align" = "center", "height" = null, "width" = null.
NodePtr imageNode(const QString &url);
