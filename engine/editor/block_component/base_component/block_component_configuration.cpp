/*
 * Holds the presentation options of a block type as functions and fills the gaps with defaults.
 * Both the default constructor and copyWith go through the Options constructor, so the accessors
 * can call every function without checking it.
 */
#include "engine/editor/block_component/base_component/block_component_configuration.h"

#include <QColor>

QMarginsF BlockComponentConfiguration::defaultPadding() { return QMarginsF(0, 4, 0, 4); }

QMarginsF BlockComponentConfiguration::defaultIndentPadding(Qt::LayoutDirection direction) {
  // QMarginsF takes left, top, right, bottom, so right-to-left text is indented by 24 on the
  // right.
  return direction == Qt::RightToLeft ? QMarginsF(0, 0, 24, 0) : QMarginsF(24, 0, 0, 0);
}

BlockComponentConfiguration::BlockComponentConfiguration() : BlockComponentConfiguration(Options{}) {}

BlockComponentConfiguration::BlockComponentConfiguration(Options options) : _o(std::move(options)) {
  // An empty std::function throws when called, so each option left empty gets a default here.
  if (!_o.padding) _o.padding = [](const Node &) { return defaultPadding(); };
  if (!_o.indentPadding) _o.indentPadding = [](const Node &, Qt::LayoutDirection d) { return defaultIndentPadding(d); };
  if (!_o.textStyle) _o.textStyle = [](const Node &, const TextSpan *) { return QTextCharFormat(); };
  if (!_o.placeholderText) _o.placeholderText = [](const Node &) { return QStringLiteral(" "); };
  if (!_o.placeholderTextStyle) {
    _o.placeholderTextStyle = [](const Node &, const TextSpan *) {
      QTextCharFormat format;
      format.setForeground(QColor::fromRgba(0xFF9E9E9E));
      return format;
    };
  }
  if (!_o.blockSelectionAreaPadding) _o.blockSelectionAreaPadding = [](const Node &) { return QMarginsF(); };
  if (!_o.textAlign) _o.textAlign = [](const Node &) { return TextAlign::start; };
}

BlockComponentConfiguration BlockComponentConfiguration::copyWith(std::optional<Insets> padding,
                                                                  std::optional<IndentInsets> indentPadding,
                                                                  std::optional<Text> placeholderText,
                                                                  std::optional<Align> textAlign) const {
  Options o = _o;
  // An absent argument keeps the current function. An argument that holds an empty function
  // replaces it, and the constructor below then puts the default back.
  if (padding) o.padding = std::move(*padding);
  if (indentPadding) o.indentPadding = std::move(*indentPadding);
  if (placeholderText) o.placeholderText = std::move(*placeholderText);
  if (textAlign) o.textAlign = std::move(*textAlign);
  return BlockComponentConfiguration(std::move(o));
}
