#pragma once
// The tag sets the HTML decoder sorts elements by.
#include <QString>

struct HTMLTags {
  // Inline tags: their text joins the running text with their marks.
  static bool isFormattingElement(const QString &tag);
  // Block tags: each starts blocks of its own.
  static bool isSpecialElement(const QString &tag);
};
