#pragma once
// The text styles of one editor, which the rich text combines for a run's attributes: a run
// starts from the base style and merges in the style of each attribute it carries ("bold",
// "italic", "underline", "strikethrough", "href", "code", "auto_complete"). Styles are
// character formats, so merging keeps whatever the added style leaves unset.
#include <QTextCharFormat>

enum class LeadingDistribution { proportional, even };

struct TextStyleConfiguration {
  QTextCharFormat text;  // the base of every run and of the placeholder
  QTextCharFormat bold;
  QTextCharFormat italic;
  QTextCharFormat underline = underlineDecoration();
  QTextCharFormat strikethrough = strikethroughDecoration();
  QTextCharFormat href;
  QTextCharFormat code;
  QTextCharFormat autoComplete = autoCompleteStyle();
  // Whether the line height applies above the first line and below the last one.
  bool applyHeightToFirstAscent = true;
  bool applyHeightToLastDescent = true;
  // Line height, as a factor of the font size, given to every run.
  double lineHeight = 1.5;
  LeadingDistribution leadingDistribution = LeadingDistribution::even;

  static QTextCharFormat underlineDecoration();
  static QTextCharFormat strikethroughDecoration();
  // Grey text (0xFF9E9E9E).
  static QTextCharFormat autoCompleteStyle();
};
