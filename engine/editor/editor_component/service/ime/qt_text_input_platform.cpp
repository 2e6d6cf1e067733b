/*
 * Feeds Qt key and input method events to one text input client. An event is turned into a
 * complete new value, which is stored and passed to the client; the client can answer with another
 * value through its connection. The latest attached connection is the active one, and the text
 * state belongs to the platform rather than to the connection. Input method queries are answered
 * from the same stored value. Both event handlers return false for what they leave to the caller.
 */
#include "engine/editor/editor_component/service/ime/qt_text_input_platform.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTextBoundaryFinder>
#include <QWidget>
#include "engine/infra/detached_task.h"
#include "engine/infra/log.h"

namespace {

// Grapheme boundaries around an offset; the leading blank (offset 0..1) is a boundary of its own.
int previousBoundary(const QString &text, int offset) {
  if (offset <= 0) return 0;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  finder.setPosition(offset);
  const qsizetype previous = finder.toPreviousBoundary();
  // A missing boundary also becomes 0, so the result can be used as an offset. In a text of the
  // blank and one emoji of two UTF-16 units, the step from 3 goes to 1.
  return previous < 0 ? 0 : int(previous);
}

int nextBoundary(const QString &text, int offset) {
  // An offset at or beyond the end gives the text length, so the result stays inside the text.
  if (offset >= text.size()) return int(text.size());
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  finder.setPosition(offset);
  const qsizetype next = finder.toNextBoundary();
  return next < 0 ? int(text.size()) : int(next);
}

bool typesText(const QKeyEvent &event) {
  const QString text = event.text();
  if (text.isEmpty()) return false;
  const Qt::KeyboardModifiers mods = event.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier | Qt::GroupSwitchModifier);
  // Control and Command chords are commands, not text; AltGr (Control+Alt on some systems) types.
  if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier)) return false;
  if (mods & Qt::MetaModifier) return false;
  // By code point: an emoji arrives as a surrogate pair (whose halves are no characters on their
  // own), and joined emoji and some scripts carry format characters such as the zero-width joiner.
  // Only control characters (Escape, Backspace, ...) are keys rather than text.
  for (const char32_t c : text.toUcs4()) {
    // Tab is a control character as well and has to pass before the category test.
    if (c == U'\t') continue;
    if (QChar::category(c) == QChar::Other_Control) return false;
  }
  return true;
}

// Replaces the selection, ends a composition and puts the caret behind the new text: " abc" with
// 2..3 selected and "X" typed becomes " aXc" with the caret at 3. The offsets are clamped to the
// text first.
TextEditingValue replaceSelection(const TextEditingValue &value, const QString &text) {
  const int start = std::clamp(value.selection.start(), 0, int(value.text.size()));
  const int end = std::clamp(value.selection.end(), 0, int(value.text.size()));
  TextEditingValue next;
  next.text = value.text.left(start) + text + value.text.mid(end);
  next.selection = TextSelection::collapsed(start + int(text.size()));
  next.composing = TextRange::empty();
  return next;
}

}  // namespace

// The client's handle on the platform. Only the connection registered as active may change the
// platform's text state, so one that has been replaced can be closed or destroyed late without
// cutting off its successor.
class QtTextInputPlatform::Connection final : public TextInputConnection {
 public:
  explicit Connection(QtTextInputPlatform *platform) : _platform(platform) {}
  ~Connection() override { close(); }

  bool attached() const override { return _platform && _platform->_active == this; }
  void setEditingState(const TextEditingValue &value) override {
    if (!attached()) return;
    _platform->_value = value;
    _platform->_notifyInputMethod();
  }
  void show() override {
    if (attached() && _platform->_widget && _platform->_widget->hasFocus()) QGuiApplication::inputMethod()->show();
  }
  // Takes effect with the next setCaretRect, which maps its rectangle through this transform.
  void setEditableSizeAndTransform(const QSizeF &, const QTransform &transform) override { _transform = transform; }
  void setCaretRect(const QRectF &rect) override {
    if (!attached()) return;
    _platform->_caretRect = _transform.mapRect(rect);
    _platform->_notifyInputMethod();
  }
  void setComposingRect(const QRectF &) override {}
  void close() override {
    if (!attached()) return;
    // The client is forgotten before the input method is reset, so that an event delivered during
    // the reset finds no client and changes nothing.
    _platform->_active = nullptr;
    _platform->_client = nullptr;
    _platform->_value = TextEditingValue{};
    if (QGuiApplication::inputMethod()) QGuiApplication::inputMethod()->reset();
  }

 private:
  // Not owned; the platform has to outlive the connection, whose destructor still reads it.
  QtTextInputPlatform *_platform;
  QTransform _transform;
};

QtTextInputPlatform::~QtTextInputPlatform() {
  _active = nullptr;
  _client = nullptr;
}

// The latest attach wins. The caller owns the connection, while the platform keeps a plain pointer
// that the connection clears when it closes. The value starts empty until setEditingState supplies
// one.
std::unique_ptr<TextInputConnection> QtTextInputPlatform::attach(TextInputClient &client,
                                                                 const TextInputConfiguration &) {
  auto connection = std::make_unique<Connection>(this);
  _active = connection.get();
  _client = &client;
  _value = TextEditingValue{};
  return connection;
}

void QtTextInputPlatform::_notifyInputMethod() const {
  // Qt's input method serves the focused widget, so without the focus there is nothing to
  // announce.
  if (_widget && _widget->hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImQueryAll);
}

void QtTextInputPlatform::_update(TextEditingValue value) {
  if (!_client) return;
  // Stored before the client is called: it may answer during the call through setEditingState, and
  // storing afterwards would overwrite that answer.
  _value = value;
  // The client answers at once for plain text; the value it settles on comes back through
  // setEditingState.
  runDetached(_client->updateEditingValue(std::move(value)), lcInput(), QStringLiteral("typing failed:"));
}

bool QtTextInputPlatform::keyPress(const QKeyEvent &event) {
  if (!_client) return false;
  // Refers to the stored value, which _update replaces, so the new value is built first and this
  // one is not read afterwards.
  const TextEditingValue &v = _value;
  const bool shift = event.modifiers() & Qt::ShiftModifier;
  const bool chord = event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier);
  switch (event.key()) {
    case Qt::Key_Backspace: {
      if (chord) return false;
      if (!v.selection.isCollapsed()) {
        _update(replaceSelection(v, QString()));
        return true;
      }
      const int end = v.selection.end();
      // Nothing lies before 0, yet the key counts as used. At 1 the blank itself is removed: " ab"
      // becomes "ab" with the caret at 0, which the client can tell apart.
      if (end <= 0) return true;
      const int start = previousBoundary(v.text, end);
      _update(TextEditingValue{v.text.left(start) + v.text.mid(end), TextSelection::collapsed(start), {}});
      return true;
    }
    case Qt::Key_Delete: {
      if (chord) return false;
      if (!v.selection.isCollapsed()) {
        _update(replaceSelection(v, QString()));
        return true;
      }
      const int start = v.selection.start();
      // At the end of the text the key is used up without a change.
      if (start >= v.text.size()) return true;
      const int end = nextBoundary(v.text, start);
      _update(TextEditingValue{v.text.left(start) + v.text.mid(end), TextSelection::collapsed(start), {}});
      return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier)) return false;
      // Return travels as an inserted line feed, not as an input action.
      _update(replaceSelection(v, QStringLiteral("\n")));
      return true;
    case Qt::Key_Left:
    case Qt::Key_Right: {
      if (chord) return false;
      const bool left = event.key() == Qt::Key_Left;
      int extent = v.selection.extentOffset;
      // Without Shift, an arrow collapses a selection to the edge on its side instead of moving
      // on: with 2..5 selected, Left gives 2 and Right gives 5.
      if (!shift && !v.selection.isCollapsed()) {
        extent = left ? v.selection.start() : v.selection.end();
      } else {
        // The leading blank is not text: the caret never moves before it.
        extent = left ? std::max(1, previousBoundary(v.text, extent)) : nextBoundary(v.text, extent);
      }
      // Shift leaves the base in place and moves the extent; otherwise both move together.
      const int base = shift ? v.selection.baseOffset : extent;
      _update(TextEditingValue{v.text, TextSelection{base, extent}, v.composing});
      return true;
    }
    case Qt::Key_Home:
    case Qt::Key_End: {
      if (chord) return false;
      // Home stops at 1, behind the blank, or at 0 when the text is empty. Both keys work on the
      // whole value, not on a visual line.
      const int extent = event.key() == Qt::Key_Home ? std::min<int>(1, v.text.size()) : int(v.text.size());
      _update(TextEditingValue{v.text, TextSelection{shift ? v.selection.baseOffset : extent, extent}, v.composing});
      return true;
    }
    default:
      break;
  }
  if (!typesText(event)) return false;
  _update(replaceSelection(v, event.text()));
  return true;
}

bool QtTextInputPlatform::inputMethodEvent(const QInputMethodEvent &event) {
  if (!_client) return false;
  const TextEditingValue &v = _value;
  // The composed text replaces the text being composed, or else the selection.
  int start = v.composing.isValid() ? v.composing.start : v.selection.start();
  int end = v.composing.isValid() ? v.composing.end : v.selection.end();
  // The replacement start counts from the caret: with the caret at 5, a start of -2 and a length
  // of 2 replace 3..5. It is ignored while text is being composed.
  if (!v.composing.isValid() && event.replacementLength() > 0) {
    start = std::max(0, start + event.replacementStart());
    end = std::min<int>(int(v.text.size()), start + event.replacementLength());
  }
  start = std::clamp(start, 0, int(v.text.size()));
  // The lower bound is start, so the range cannot turn round.
  end = std::clamp(end, start, int(v.text.size()));
  const QString commit = event.commitString();
  const QString preedit = event.preeditString();
  TextEditingValue next;
  // Committed text comes before the preedit, and only the preedit stays marked as composing. In "
  // ab" with the caret at 3, the preedit "ka" gives " abka" composing 3..5; committing "X" then
  // replaces 3..5 and gives " abX" with the caret at 4.
  next.text = v.text.left(start) + commit + preedit + v.text.mid(end);
  int caret = start + int(commit.size()) + int(preedit.size());
  for (const QInputMethodEvent::Attribute &a : event.attributes()) {
    // The cursor attribute counts within the preedit, so it is added behind the committed text.
    if (a.type == QInputMethodEvent::Cursor) caret = start + int(commit.size()) + std::clamp(a.start, 0, int(preedit.size()));
  }
  next.selection = TextSelection::collapsed(caret);
  next.composing = preedit.isEmpty() ? TextRange::empty()
                                     : TextRange{start + int(commit.size()), start + int(commit.size() + preedit.size())};
  // The event counts as used, but an unchanged value is not sent to the client.
  if (next == v) return true;
  _update(next);
  return true;
}

std::optional<QVariant> QtTextInputPlatform::inputMethodQuery(Qt::InputMethodQuery query) const {
  // The platform form carries one leading blank that is not the user's text.
  const QString text = _value.text.mid(1);
  switch (query) {
    case Qt::ImEnabled:
      return QVariant(true);
    case Qt::ImCursorRectangle:
      return QVariant(_caretRect);
    case Qt::ImSurroundingText:
      return QVariant(text);
    case Qt::ImCursorPosition:
      // Moved one to the left to match the text without its blank; a caret at 0 still reports 0.
      return QVariant(std::max(0, _value.selection.extentOffset - 1));
    case Qt::ImAnchorPosition:
      return QVariant(std::max(0, _value.selection.baseOffset - 1));
    case Qt::ImCurrentSelection:
      // Cut from the stored text with its own offsets, so no shift applies here.
      return QVariant(_value.text.mid(_value.selection.start(), _value.selection.end() - _value.selection.start()));
    case Qt::ImHints:
      return QVariant(int(Qt::ImhMultiLine));
    default:
      // No value means the query is left to the caller.
      return std::nullopt;
  }
}
