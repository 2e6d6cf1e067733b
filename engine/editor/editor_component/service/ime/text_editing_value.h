#pragma once
// The plain-text copy of the selected text that the editor exchanges with the platform's text
// input (its input method): a text, a selection and the range the input method is composing.
// Offsets count UTF-16 code units.
#include <QString>
#include <algorithm>

struct TextRange {
  int start = -1;
  int end = -1;

  // Start and end -1: nothing is composed.
  static TextRange empty() { return {}; }
  bool isValid() const { return start >= 0 && end >= 0; }
  bool isCollapsed() const { return start == end; }
  QString toString() const;
  friend bool operator==(const TextRange &, const TextRange &) = default;
};

struct TextSelection {
  int baseOffset = -1;
  int extentOffset = -1;

  static TextSelection collapsed(int offset) { return {offset, offset}; }
  int start() const { return std::min(baseOffset, extentOffset); }
  int end() const { return std::max(baseOffset, extentOffset); }
  bool isCollapsed() const { return baseOffset == extentOffset; }
  QString toString() const;
  friend bool operator==(const TextSelection &, const TextSelection &) = default;
};

struct TextEditingValue {
  QString text;
  TextSelection selection;
  TextRange composing;

  QString toString() const;
  friend bool operator==(const TextEditingValue &, const TextEditingValue &) = default;
};
