#pragma once
// Writes one block text as Markdown: each insert wrapped in the delimiters of its marks, nothing
// escaped. A mark counts only when its value is true; "href" and "formula" when present.
#include <QString>

class Delta;

class DeltaMarkdownEncoder {
 public:
  QString convert(const Delta &delta) const;
};
