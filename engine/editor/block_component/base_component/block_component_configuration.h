#pragma once
// Per-block-type presentation options. Every option is a function of the node, evaluated when
// the block is (re)built, so that a builder can vary its blocks by their attributes. Lengths are
// logical pixels. Immutable: `copyWith` gives a new configuration.
#include <QMarginsF>
#include <QString>
#include <QTextCharFormat>
#include <Qt>
#include <functional>
#include <optional>

class Node;
struct TextSpan;

// Horizontal alignment of a block's text. `start` follows the text direction; the others do not.
// `justify` stretches every line but the last to both edges; the last one keeps the start edge.
enum class TextAlign { start, left, center, right, justify };

class BlockComponentConfiguration {
 public:
  using Insets = std::function<QMarginsF(const Node &)>;
  using IndentInsets = std::function<QMarginsF(const Node &, Qt::LayoutDirection)>;
  // The span is the run being styled, or null for the whole text.
  using TextStyle = std::function<QTextCharFormat(const Node &, const TextSpan *)>;
  using Text = std::function<QString(const Node &)>;
  using Align = std::function<TextAlign(const Node &)>;

  struct Options {
    Insets padding;
    IndentInsets indentPadding;
    TextStyle textStyle;
    Text placeholderText;
    TextStyle placeholderTextStyle;
    Insets blockSelectionAreaPadding;
    Align textAlign;
  };

  // Options left empty take their defaults.
  BlockComponentConfiguration();
  explicit BlockComponentConfiguration(Options options);

  QMarginsF padding(const Node &node) const { return _o.padding(node); }
  QMarginsF indentPadding(const Node &node, Qt::LayoutDirection direction) const { return _o.indentPadding(node, direction); }
  QTextCharFormat textStyle(const Node &node, const TextSpan *span = nullptr) const { return _o.textStyle(node, span); }
  QString placeholderText(const Node &node) const { return _o.placeholderText(node); }
  QTextCharFormat placeholderTextStyle(const Node &node, const TextSpan *span = nullptr) const {
    return _o.placeholderTextStyle(node, span);
  }
  QMarginsF blockSelectionAreaPadding(const Node &node) const { return _o.blockSelectionAreaPadding(node); }
  TextAlign textAlign(const Node &node) const { return _o.textAlign(node); }

  BlockComponentConfiguration copyWith(std::optional<Insets> padding = std::nullopt,
                                       std::optional<IndentInsets> indentPadding = std::nullopt,
                                       std::optional<Text> placeholderText = std::nullopt,
                                       std::optional<Align> textAlign = std::nullopt) const;

  const Options &options() const { return _o; }

  // The defaults: 0 left/right and 4 top/bottom; 24 in front of children on the start side;
  // an empty style; " "; grey 0xFF9E9E9E; no margin; start.
  static QMarginsF defaultPadding();
  static QMarginsF defaultIndentPadding(Qt::LayoutDirection direction);

 private:
  Options _o;
};
