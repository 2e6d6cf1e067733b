#pragma once
// One change that the platform's text input made to its copy of the text. Every change carries
// the text before it and the selection and composing range after it.
#include <variant>

#include "engine/editor/editor_component/service/ime/text_editing_value.h"

struct TextEditingDeltaInsertion {
  QString oldText;
  QString textInserted;
  int insertionOffset = 0;
  TextSelection selection;
  TextRange composing;
  QString toString() const;
};

struct TextEditingDeltaDeletion {
  QString oldText;
  TextRange deletedRange;
  TextSelection selection;
  TextRange composing;
  QString textDeleted() const { return oldText.mid(deletedRange.start, deletedRange.end - deletedRange.start); }
  QString toString() const;
};

struct TextEditingDeltaReplacement {
  QString oldText;
  QString replacementText;
  TextRange replacedRange;
  TextSelection selection;
  TextRange composing;
  // The replacement as an insertion into the old text with the replaced range cut out.
  TextEditingDeltaInsertion toInsertion() const;
  QString toString() const;
};

struct TextEditingDeltaNonTextUpdate {
  QString oldText;
  TextSelection selection;
  TextRange composing;
  QString toString() const;
};

using TextEditingDelta = std::variant<TextEditingDeltaInsertion, TextEditingDeltaDeletion, TextEditingDeltaReplacement,
                                      TextEditingDeltaNonTextUpdate>;

QString toString(const TextEditingDelta &delta);

// An input action of the platform (the newline action of a multi-line field).
enum class TextInputAction { newline, done };
QString toString(TextInputAction action);

enum class FloatingCursorDragState { start, update, end };
struct RawFloatingCursorPoint {
  FloatingCursorDragState state = FloatingCursorDragState::start;
  double dx = 0;
  double dy = 0;
  QString toString() const;
};
