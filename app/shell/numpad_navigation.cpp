/*
 * Turns keypad presses that carry no character into caret moves, selections and deletes in Qt's
 * text fields. An application-wide event filter picks out the press meant for the focused widget,
 * numpadNavFor sorts it into a move or nothing, and handle passes the move to the helper for the
 * field's type. When handle returns false, the press goes on to the widget as usual.
 */
#include "app/shell/numpad_navigation.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <functional>

std::optional<NumpadNav> numpadNavFor(const QKeyEvent &event) {
  if (event.type() != QEvent::KeyPress) return std::nullopt;
  // With NumLock on, keypad 7 carries the text "7" and stops here, so digits are typed as usual;
  // with it off the key arrives as Key_Home without text.
  if (!event.text().isEmpty()) return std::nullopt;
  if (!(event.modifiers() & Qt::KeypadModifier)) return std::nullopt;
  // Shift and Control pass, since handle reads them as extend and word.
  if (event.modifiers() & (Qt::AltModifier | Qt::MetaModifier)) return std::nullopt;
  switch (event.key()) {
    case Qt::Key_Up: return NumpadNav::up;
    case Qt::Key_Down: return NumpadNav::down;
    case Qt::Key_Left: return NumpadNav::left;
    case Qt::Key_Right: return NumpadNav::right;
    case Qt::Key_Home: return NumpadNav::home;
    case Qt::Key_End: return NumpadNav::end;
    case Qt::Key_PageUp: return NumpadNav::pageUp;
    case Qt::Key_PageDown: return NumpadNav::pageDown;
    case Qt::Key_Delete: return NumpadNav::del;
    default: return std::nullopt;
  }
}

namespace detail_numpad_navigation {

void moveInLineEdit(QLineEdit &edit, NumpadNav nav, bool extend, bool word) {
  switch (nav) {
    case NumpadNav::left:
      word ? edit.cursorWordBackward(extend) : edit.cursorBackward(extend);
      break;
    case NumpadNav::right:
      word ? edit.cursorWordForward(extend) : edit.cursorForward(extend);
      break;
    // A single line has nothing above it, so up and page up go to its start as Home does; word
    // makes no difference here.
    case NumpadNav::home:
    case NumpadNav::up:
    case NumpadNav::pageUp:
      edit.home(extend);
      break;
    case NumpadNav::end:
    case NumpadNav::down:
    case NumpadNav::pageDown:
      edit.end(extend);
      break;
    case NumpadNav::del:
      // A selection is what a delete takes, and nothing beyond it.
      if (word && !edit.hasSelectedText()) edit.cursorWordForward(true);
      // Removes the selection, or else the character after the caret. With Control and the caret
      // at the start of "one two", the step above has selected "one ", so "two" remains.
      edit.del();
      break;
  }
}

// The cursor is a copy, so a move shows only once apply hands it back to the field, while a delete
// changes the document at once. The callback bridges QTextEdit and QPlainTextEdit, which share no
// base class with setTextCursor.
void moveInText(QTextCursor cursor, NumpadNav nav, bool extend, bool word, std::function<void(QTextCursor)> apply) {
  const QTextCursor::MoveMode mode = extend ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
  switch (nav) {
    case NumpadNav::up: cursor.movePosition(QTextCursor::Up, mode); break;
    case NumpadNav::down: cursor.movePosition(QTextCursor::Down, mode); break;
    case NumpadNav::left: cursor.movePosition(word ? QTextCursor::PreviousWord : QTextCursor::Left, mode); break;
    case NumpadNav::right: cursor.movePosition(word ? QTextCursor::NextWord : QTextCursor::Right, mode); break;
    case NumpadNav::home: cursor.movePosition(word ? QTextCursor::Start : QTextCursor::StartOfLine, mode); break;
    case NumpadNav::end: cursor.movePosition(word ? QTextCursor::End : QTextCursor::EndOfLine, mode); break;
    // A page is a fixed 20 lines, whatever the field's height. The steps end at the first line:
    // from the eighth line, seven succeed and the caret stays there.
    case NumpadNav::pageUp: cursor.movePosition(QTextCursor::Up, mode, 20); break;
    case NumpadNav::pageDown: cursor.movePosition(QTextCursor::Down, mode, 20); break;
    case NumpadNav::del:
      if (!cursor.hasSelection())
        cursor.movePosition(word ? QTextCursor::NextWord : QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
      cursor.removeSelectedText();
      break;
  }
  apply(cursor);
}

bool isReadOnlyField(QObject *target) {
  if (auto *edit = qobject_cast<QLineEdit *>(target)) return edit->isReadOnly();
  if (auto *text = qobject_cast<QTextEdit *>(target)) return text->isReadOnly();
  if (auto *plain = qobject_cast<QPlainTextEdit *>(target)) return plain->isReadOnly();
  return false;
}

}  // namespace detail_numpad_navigation

bool NumpadNavigation::handle(QObject *target, const QKeyEvent &event) {
  const std::optional<NumpadNav> nav = numpadNavFor(event);
  if (!nav) return false;
  const bool extend = event.modifiers() & Qt::ShiftModifier;
  const bool word = event.modifiers() & Qt::ControlModifier;
  // A field that may not be changed keeps its text: the delete goes to the field, which ignores it.
  if (*nav == NumpadNav::del && detail_numpad_navigation::isReadOnlyField(target)) return false;
  if (auto *edit = qobject_cast<QLineEdit *>(target)) {
    detail_numpad_navigation::moveInLineEdit(*edit, *nav, extend, word);
    return true;
  }
  if (auto *text = qobject_cast<QTextEdit *>(target)) {
    detail_numpad_navigation::moveInText(text->textCursor(), *nav, extend, word,
                                         [text](QTextCursor c) { text->setTextCursor(c); });
    return true;
  }
  if (auto *plain = qobject_cast<QPlainTextEdit *>(target)) {
    detail_numpad_navigation::moveInText(plain->textCursor(), *nav, extend, word,
                                         [plain](QTextCursor c) { plain->setTextCursor(c); });
    return true;
  }
  return false;
}

void NumpadNavigation::install() {
  static NumpadNavigation *installed = nullptr;
  // Without an application object nothing is installed, and a later call can still do it.
  if (installed || !qApp) return;
  installed = new NumpadNavigation;
  installed->setParent(qApp);
  qApp->installEventFilter(installed);
}

bool NumpadNavigation::eventFilter(QObject *watched, QEvent *event) {
  // An application filter also sees the press at the window and, when it is ignored, at the parent
  // widgets; this check lets it act once, at the focused widget.
  if (event->type() != QEvent::KeyPress || watched != QApplication::focusWidget()) return false;
  return handle(watched, *static_cast<QKeyEvent *>(event));
}
