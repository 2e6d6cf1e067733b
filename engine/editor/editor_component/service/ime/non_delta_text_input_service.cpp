/*
 * Keeps the platform's text value and the editor in step. An outgoing value gets a blank in front;
 * an incoming one is compared with the last value, and the difference is moved back to editor
 * offsets and passed to the callback for its kind. The last value, held in the platform's form, is
 * what both directions share: it is replaced before the callbacks run and put back when they
 * refuse the change. Until a value has been attached or received, an incoming one counts as a
 * change of selection only.
 */
#include "engine/editor/editor_component/service/ime/non_delta_text_input_service.h"

#include <QVariant>
#include <algorithm>

#include "engine/editor/editor_component/service/keep_editor_focus_notifier.h"
#include "engine/infra/tessel_editor_log.h"

namespace {

// Results stay at 0 or above. An offset of -1 therefore becomes 0 on the way out and is still 0
// after moving left again.
int moveRight(int offset) { return std::max(offset + 1, 0); }
int moveLeft(int offset) { return std::max(offset - 1, 0); }

TextSelection shiftLeft(const TextSelection &selection) {
  return {moveLeft(selection.baseOffset), moveLeft(selection.extentOffset)};
}

TextRange shiftLeft(const TextRange &range) {
  // Clamping the negative offsets of an invalid range to 0 would make it look like a real range at
  // the start of the text.
  if (!range.isValid()) return range;
  return {moveLeft(range.start), moveLeft(range.end)};
}

QString dropFirst(const QString &text) { return text.isEmpty() ? text : text.mid(1); }

}  // namespace

TextEditingValue formatValue(const TextEditingValue &value) {
  TextEditingValue formatted;
  formatted.text = QLatin1Char(' ') + value.text;
  formatted.selection = {moveRight(value.selection.baseOffset), moveRight(value.selection.extentOffset)};
  formatted.composing = value.composing;
  if (value.composing.isValid()) {
    formatted.composing = {moveRight(value.composing.start), moveRight(value.composing.end)};
    // The length already includes the blank: for "ab", composing 0..2 becomes 1..3 and fits the
    // length 3, while 0..3 becomes 1..4 and is dropped.
    if (formatted.composing.start > formatted.text.size() || formatted.composing.end > formatted.text.size())
      formatted.composing = TextRange::empty();
  }
  return formatted;
}

TextEditingValue unformatValue(const TextEditingValue &value) {
  return {dropFirst(value.text), shiftLeft(value.selection), shiftLeft(value.composing)};
}

TextEditingDelta unformatDelta(const TextEditingDelta &delta) {
  struct Visitor {
    TextEditingDelta operator()(const TextEditingDeltaInsertion &d) const {
      // Without the blank in front the offsets carry no extra place, and shifting them would
      // insert one character too early.
      if (!d.oldText.startsWith(QLatin1Char(' '))) return d;
      return TextEditingDeltaInsertion{dropFirst(d.oldText), d.textInserted, moveLeft(d.insertionOffset),
                                       shiftLeft(d.selection), shiftLeft(d.composing)};
    }
    TextEditingDelta operator()(const TextEditingDeltaDeletion &d) const {
      // Both ends are clamped separately, so deleting just the blank, 0..1, turns into the
      // collapsed range 0..0, while 3..5 turns into 2..4.
      return TextEditingDeltaDeletion{dropFirst(d.oldText), shiftLeft(d.deletedRange), shiftLeft(d.selection),
                                      shiftLeft(d.composing)};
    }
    TextEditingDelta operator()(const TextEditingDeltaReplacement &d) const {
      return TextEditingDeltaReplacement{dropFirst(d.oldText), d.replacementText, shiftLeft(d.replacedRange),
                                         shiftLeft(d.selection), shiftLeft(d.composing)};
    }
    TextEditingDelta operator()(const TextEditingDeltaNonTextUpdate &d) const {
      return TextEditingDeltaNonTextUpdate{dropFirst(d.oldText), shiftLeft(d.selection), shiftLeft(d.composing)};
    }
  };
  return std::visit(Visitor{}, delta);
}

QString Diff::toString() const {
  return QStringLiteral("Diff[%1, \"%2\", \"%3\"]").arg(start).arg(deleted, inserted);
}

// Finds the common tail, then the common head, and takes what lies between as deleted and inserted
// text. Going from " abc" to " abXc" with the cursor at 4, the tail scan stops at 3, the head scan
// reaches 3, nothing is deleted and "X" is inserted at 3.
Diff getDiff(const QString &oldText, const QString &newText, int cursor) {
  const int oldLength = int(oldText.size());
  const int newLength = int(newText.size());
  const int delta = newLength - oldLength;
  int end = oldLength;
  // The tail may not reach past the cursor, which settles repeated letters. From "aab" to "ab"
  // with the cursor at 1 the limit is 2, so the second "a" is reported as deleted rather than the
  // first.
  const int limit = std::max(0, cursor - delta);
  // When the new text merely continues the old one, or equals it, the tail scan is skipped and the
  // trimming below removes what both have in common.
  const bool newStartsWithOld = newText.startsWith(oldText);
  while (!newStartsWithOld && end > limit && end + delta - 1 >= 0 && end + delta - 1 < newLength &&
         oldText.at(end - 1) == newText.at(end + delta - 1)) {
    --end;
  }
  int start = 0;
  const int startLimit = std::min({cursor - std::max(0, delta), oldLength, newLength});
  while (start < startLimit && oldText.at(start) == newText.at(start)) ++start;

  // mid() with a negative length returns the whole rest of the text, so an empty piece is chosen
  // explicitly.
  QString deleted = start < end ? oldText.mid(start, end - start) : QString();
  const int insertedLength = end + delta - start;
  QString inserted = insertedLength > 0 && start < newLength ? newText.mid(start, insertedLength) : QString();

  // Drops a common beginning the bounded head scan had to leave. With " ab" unchanged and the
  // cursor at 1, both pieces are "ab" here and end up empty, which later reads as a non-text
  // change.
  int k = 0;
  while (k < deleted.size() && k < inserted.size() && deleted.at(k) == inserted.at(k)) ++k;
  if (k > 0) {
    deleted.remove(0, k);
    inserted.remove(0, k);
    start += k;
  }
  return Diff{start, deleted, inserted};
}

QList<TextEditingDelta> getTextEditingDeltas(const std::optional<TextEditingValue> &oldValue,
                                             const TextEditingValue &newValue) {
  if (!oldValue) return {TextEditingDeltaNonTextUpdate{newValue.text, newValue.selection, newValue.composing}};
  const Diff d = getDiff(oldValue->text, newValue.text, newValue.selection.extentOffset);
  // Diff offsets count in the old text, which is also the text handed over with the deletion or
  // replacement.
  const TextRange range{d.start, d.start + int(d.deleted.size())};
  if (d.inserted.isEmpty() && !d.deleted.isEmpty())
    return {TextEditingDeltaDeletion{oldValue->text, range, newValue.selection, newValue.composing}};
  if (!d.inserted.isEmpty() && !d.deleted.isEmpty())
    return {TextEditingDeltaReplacement{oldValue->text, d.inserted, range, newValue.selection, newValue.composing}};
  // Both pieces are empty here, so the text is the same and only the selection or the composing
  // range can differ.
  if (d.inserted.isEmpty())
    return {TextEditingDeltaNonTextUpdate{newValue.text, newValue.selection, newValue.composing}};
  return {TextEditingDeltaInsertion{oldValue->text, d.inserted, d.start, newValue.selection, newValue.composing}};
}

NonDeltaTextInputService::NonDeltaTextInputService(Callbacks callbacks, TextInputPlatform *platform)
    : TextInputService(std::move(callbacks)), _platform(platform) {}

// Closes the connection without resetting the focus notifier, which close() does.
NonDeltaTextInputService::~NonDeltaTextInputService() {
  if (_connection) _connection->close();
}

void NonDeltaTextInputService::attach(const TextEditingValue &value, const TextInputConfiguration &configuration) {
  const TextEditingValue formatted = formatValue(value);
  const int length = int(formatted.text.size());
  const TextSelection &s = formatted.selection;
  // A selection outside the text is not sent at all. An offset equal to the length is allowed,
  // since the caret may stand behind the last character.
  if (s.baseOffset < 0 || s.extentOffset < 0 || s.baseOffset > length || s.extentOffset > length) return;
  // This also stops an echo: a value that just came from the platform is already the current one
  // when the editor attaches it again.
  if (_currentValue == formatted) return;
  if (!_connection || !_connection->attached()) {
    _connection.reset();
    if (_platform) _connection = _platform->attach(*this, configuration);
  }
  if (_connection) {
    // A new connection knows no text yet, so the value is sent before the input method is shown.
    _connection->setEditingState(formatted);
    _connection->show();
  }
  _currentValue = formatted;
  if (TesselEditorLog::input().debugEnabled())
    TesselEditorLog::input().debug(QStringLiteral("attach text editing value: ") + value.toString());
}

void NonDeltaTextInputService::close() {
  keepEditorFocusNotifier().reset();
  _currentValue.reset();
  _composingTextRange.reset();
  if (_connection) {
    // The member is already null while the connection closes, so a call coming back in meanwhile
    // finds the service disconnected.
    auto connection = std::move(_connection);
    connection->close();
  }
}

void NonDeltaTextInputService::updateCaretPosition(const QSizeF &size, const QTransform &transform,
                                                   const QRectF &rect) {
  if (!_connection) return;
  // The transform goes first because a connection may map the caret rectangle with it.
  _connection->setEditableSizeAndTransform(size, transform);
  _connection->setCaretRect(rect);
  _connection->setComposingRect(rect.translated(0, rect.height()));
}

QCoro::Task<> NonDeltaTextInputService::updateEditingValue(TextEditingValue value) {
  if (_currentValue == value) co_return;
  QList<TextEditingDelta> deltas = getTextEditingDeltas(_currentValue, value);
  // A new value is handled at once (there is nothing to debounce); keep the old one so that a
  // change the editor refuses can be taken back on the platform's side.
  const std::optional<TextEditingValue> previous = _currentValue;
  // Set before the await, so that an attach during the callbacks is compared with the value the
  // platform already holds.
  _currentValue = value;
  const bool handled = co_await apply(std::move(deltas));
  if (!handled) {
    // Both sides return to the old value together; otherwise the next comparison would start from
    // text the platform does not hold.
    _currentValue = previous;
    if (_connection && previous) _connection->setEditingState(*previous);
  }
}

QCoro::Task<bool> NonDeltaTextInputService::apply(QList<TextEditingDelta> deltas) {
  bool result = true;
  for (const TextEditingDelta &raw : std::as_const(deltas)) {
    const TextEditingDelta delta = unformatDelta(raw);
    // Runs before the callback, so composingTextRange() already describes this change while the
    // editor handles it.
    _updateComposing(delta);
    // Stays false when no callback is set, and updateEditingValue then takes the change back.
    bool handled = false;
    // (GCC 12 mishandles task temporaries inside a conditional co_await operand: keep it plain.)
    if (auto *d = std::get_if<TextEditingDeltaInsertion>(&delta)) {
      if (_callbacks.onInsert) handled = co_await _callbacks.onInsert(*d);
    } else if (auto *d = std::get_if<TextEditingDeltaDeletion>(&delta)) {
      if (_callbacks.onDelete) handled = co_await _callbacks.onDelete(*d);
    } else if (auto *d = std::get_if<TextEditingDeltaReplacement>(&delta)) {
      if (_callbacks.onReplace) handled = co_await _callbacks.onReplace(*d);
    } else if (auto *d = std::get_if<TextEditingDeltaNonTextUpdate>(&delta)) {
      if (_callbacks.onNonTextUpdate) handled = co_await _callbacks.onNonTextUpdate(*d);
    }
    // One refused change makes the whole answer false, but the changes after it are still
    // delivered.
    result = result && handled;
  }
  co_return result;
}

// During a composition a text change keeps the first start and takes the new end: 1..2 followed by
// a change reporting 2..3 gives 1..3. A non-text change, the first range and the end of a
// composition take the reported range as it is.
void NonDeltaTextInputService::_updateComposing(const TextEditingDelta &delta) {
  const TextRange changeComposing = std::visit([](const auto &d) { return d.composing; }, delta);
  if (std::holds_alternative<TextEditingDeltaNonTextUpdate>(delta) || !_composingTextRange ||
      _composingTextRange->start == -1 || changeComposing.end == -1) {
    _composingTextRange = changeComposing;
  } else {
    _composingTextRange = TextRange{_composingTextRange->start, changeComposing.end};
  }
  // A range without length means that nothing is being composed.
  if (_composingTextRange->start == _composingTextRange->end) _composingTextRange = TextRange::empty();
}

void NonDeltaTextInputService::performAction(TextInputAction action) {
  TesselEditorLog::editor().debug(QStringLiteral("performAction: ") + toString(action));
  if (_callbacks.onPerformAction) _callbacks.onPerformAction(action);
}

void NonDeltaTextInputService::performPrivateCommand(const QString &action, const QVariantMap &data) {
  // The command has no effect besides the log line, so nothing is built when debug output is off.
  if (!TesselEditorLog::editor().debugEnabled()) return;
  QStringList parts;
  for (auto it = data.cbegin(); it != data.cend(); ++it) parts << it.key() + QStringLiteral(": ") + it.value().toString();
  TesselEditorLog::editor().debug(QStringLiteral("performPrivateCommand: ") + action + QStringLiteral(", {") +
                                  parts.join(QStringLiteral(", ")) + QLatin1Char('}'));
}

void NonDeltaTextInputService::performSelector(const QString &selectorName) {
  TesselEditorLog::editor().debug(QStringLiteral("performSelector: ") + selectorName);
  // Other selectors are only logged, and without a current value there is no text to delete from.
  if (!_currentValue || selectorName != QLatin1String("deleteBackward:")) return;
  const TextEditingValue value = unformatValue(*_currentValue);
  const TextSelection &s = value.selection;
  // Works in editor offsets: a caret at 3 deletes 2..3, while a caret at 0 gives a start of -1 and
  // is ignored below.
  const TextRange deleted = s.isCollapsed() ? TextRange{s.start() - 1, s.end()} : TextRange{s.start(), s.end()};
  const TextSelection selection{s.baseOffset - 1, s.extentOffset - 1};
  if (deleted.start < 0 || deleted.end < 0) return;
  if (_callbacks.onDelete)
    _callbacks.onDelete(TextEditingDeltaDeletion{value.text, deleted, selection, TextRange::empty()});
}

void NonDeltaTextInputService::updateFloatingCursor(const RawFloatingCursorPoint &point) {
  if (_callbacks.onFloatingCursor) _callbacks.onFloatingCursor(point);
}
