/*
 * Turns editing values, changes, actions and cursor states into readable strings, and reduces a
 * replacement to a plain insertion. Composite strings are put together from the strings of their
 * parts, so a change in how a range or a selection prints shows in the values and changes that
 * hold one. The conversion works on a copy and leaves the change it is called on as it was.
 */
#include "engine/editor/editor_component/service/ime/text_editing_delta.h"

QString TextRange::toString() const { return QStringLiteral("TextRange(start: %1, end: %2)").arg(start).arg(end); }

QString TextSelection::toString() const {
  return QStringLiteral("TextSelection(baseOffset: %1, extentOffset: %2)").arg(baseOffset).arg(extentOffset);
}

QString TextEditingValue::toString() const {
  // One arg() call fills in all three strings in a single pass, so a "%2" typed into the text is
  // printed as it stands and not taken for a placeholder.
  return QStringLiteral("TextEditingValue(text: \u2524%1\u251C, selection: %2, composing: %3)")
      .arg(text, selection.toString(), composing.toString());
}

QString TextEditingDeltaInsertion::toString() const {
  return QStringLiteral("TextEditingDeltaInsertion(oldText: %1, textInserted: %2, insertionOffset: %3, selection: %4, "
                        "composing: %5)")
      .arg(oldText, textInserted)
      .arg(insertionOffset)
      .arg(selection.toString(), composing.toString());
}

QString TextEditingDeltaDeletion::toString() const {
  return QStringLiteral("TextEditingDeltaDeletion(oldText: %1, textDeleted: %2, deletedRange: %3, selection: %4, "
                        "composing: %5)")
      .arg(oldText, textDeleted(), deletedRange.toString(), selection.toString(), composing.toString());
}

// Selection and composing range are copied unchanged because they already describe the text after
// the change. Replacing 1 to 3 of "hello" with "XY" gives the old text "hlo" with "XY" inserted at
// 1, and both forms end in "hXYlo".
TextEditingDeltaInsertion TextEditingDeltaReplacement::toInsertion() const {
  QString text = oldText;
  text.remove(replacedRange.start, replacedRange.end - replacedRange.start);
  return TextEditingDeltaInsertion{text, replacementText, replacedRange.start, selection, composing};
}

QString TextEditingDeltaReplacement::toString() const {
  return QStringLiteral("TextEditingDeltaReplacement(oldText: %1, replacementText: %2, replacedRange: %3, selection: "
                        "%4, composing: %5)")
      .arg(oldText, replacementText, replacedRange.toString(), selection.toString(), composing.toString());
}

QString TextEditingDeltaNonTextUpdate::toString() const {
  return QStringLiteral("TextEditingDeltaNonTextUpdate(oldText: %1, selection: %2, composing: %3)")
      .arg(oldText, selection.toString(), composing.toString());
}

QString toString(const TextEditingDelta &delta) {
  // Each type in the variant needs its own toString(), or this generic call does not compile.
  return std::visit([](const auto &d) { return d.toString(); }, delta);
}

QString toString(TextInputAction action) {
  return action == TextInputAction::newline ? QStringLiteral("TextInputAction.newline")
                                            : QStringLiteral("TextInputAction.done");
}

QString RawFloatingCursorPoint::toString() const {
  // The names must keep the order of the enum, since the state is the index: update is 1 and picks
  // the second.
  static const char *names[] = {"FloatingCursorDragState.Start", "FloatingCursorDragState.Update",
                                "FloatingCursorDragState.End"};
  return QString::fromLatin1(names[int(state)]);
}
