#pragma once
// Writes one block text as Markdown: each insert wrapped in the delimiters of its marks. A mark
// counts only when its value is true; "href" and "formula" when present. Characters that Markdown
// would read as syntax are backslash-escaped (a no-break space is written "&nbsp;"), so that the
// text reads back as the same text; code and formula runs are written as they are. The text is
// taken to start a line, as every block writer puts it.
#include <QString>

class Delta;

class DeltaMarkdownEncoder {
 public:
  // `hardLineBreaks`: a line feed followed by more text is written as a hard break ("\" at the
  // line end), so that other readers keep the line instead of joining it with a space.
  explicit DeltaMarkdownEncoder(bool hardLineBreaks = false) : _hardLineBreaks(hardLineBreaks) {}

  QString convert(const Delta &delta) const;

 private:
  bool _hardLineBreaks;
};
