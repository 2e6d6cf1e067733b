/*
 * Ties the editor's selection and focus to the platform text input. A selection change turns the
 * text of the selected blocks into an editing value and attaches the input service with it; what
 * the service reports comes back through callbacks, passes the interceptors and goes on to the
 * text handlers with the editor state. Key events take a second path to the command shortcuts,
 * which keyCommandsAllowed closes while the attached value has a composing range. Losing the focus
 * closes the input unless a popup keeps the editor focused, and regaining it attaches again at the
 * selection still in place.
 */
#include "engine/editor/editor_component/service/keyboard/keyboard_service_widget.h"

#include <QWidget>
#include <QGuiApplication>
#include <QPalette>

#include "engine/editor/editor_component/service/focus_node.h"
#include "engine/editor/editor_component/service/ime/delta_input_handlers.h"
#include "engine/editor/editor_component/service/keep_editor_focus_notifier.h"
#include "engine/editor/editor_component/service/selection/selection_gesture.h"
#include "engine/editor/editor_component/service/selection/tessel_selection_service.h"
#include "engine/editor/editor_component/service/shortcuts/shortcut_dispatch.h"
#include "engine/editor_state/editor_state.h"
#include "engine/editor_state/editor_view_bridge.h"
#include "engine/infra/tessel_editor_log.h"

namespace {

const TesselEditorLogChannel &editorLog() { return TesselEditorLog::editor(); }

// Lightness runs from 0 to 255, so anything in the lower half counts as dark: a window colour of
// #202020 has 32. It is read at each attach, so a new palette takes effect with the next one.
bool isDarkTheme() { return QGuiApplication::palette().color(QPalette::Window).lightness() < 128; }

}  // namespace

KeyboardServiceWidgetState::KeyboardServiceWidgetState(EditorState &editorState, KeyboardServiceWidget widget,
                                                       TextInputPlatform *platform)
    : _editorState(editorState), _widget(std::move(widget)) {
  _connections << connect(&_editorState, &EditorState::selectionChanged, this,
                          &KeyboardServiceWidgetState::_onSelectionChanged);
  if (TesselSelectionService *selectionService = _editorState.selectionService()) {
    // A tap takes the focus and closes the current input; the selection change that follows
    // attaches it again in _onSelectionChanged. The lambda holds a bare `this`, which is why the
    // destructor has to unregister it.
    selectionService->registerGestureInterceptor(SelectionGestureInterceptor{
        QString::fromLatin1(interceptorKey), [this](const TapDownDetails &) {
          keyCommandsAllowed = true;
          if (_widget.focusNode) _widget.focusNode->requestFocus();
          _textInputService->close();
          return true;
        }});
  }
  _textInputService = buildTextInputService(platform);
  if (_widget.focusNode)
    _connections << connect(_widget.focusNode, &FocusNode::focusChanged, this,
                            &KeyboardServiceWidgetState::_onFocusChanged);
  _connections << connect(&keepEditorFocusNotifier(), &KeepEditorFocusNotifier::valueChanged, this,
                          &KeyboardServiceWidgetState::_onKeepEditorFocusChanged);
}

KeyboardServiceWidgetState::~KeyboardServiceWidgetState() {
  // QObject would cut these connections only after the members are gone, so they are cut here,
  // before a late signal could reach a destroyed _textInputService.
  for (const QMetaObject::Connection &c : std::as_const(_connections)) disconnect(c);
  if (TesselSelectionService *selectionService = _editorState.selectionService())
    selectionService->unregisterGestureInterceptor(QString::fromLatin1(interceptorKey));
}

// Each change is offered to the interceptors in order; the first that consumes it stops it.
QCoro::Task<bool> KeyboardServiceWidgetState::_interceptedBy(
    const char *event, std::function<QCoro::Task<bool>(TesselKeyboardServiceInterceptor &)> ask) {
  // The copied shared pointers also keep each interceptor alive across the co_await. One
  // registered meanwhile is first asked about the next event.
  const auto interceptors = _interceptors;  // an interceptor may unregister itself while asked
  for (const auto &interceptor : interceptors) {
    if (co_await ask(*interceptor)) {
      TesselEditorLog::input().info(QStringLiteral("keyboard service ") + QLatin1String(event) +
                                    QStringLiteral(" - intercepted by interceptor: ") + interceptor->toString());
      co_return true;
    }
  }
  co_return false;
}

std::unique_ptr<NonDeltaTextInputService> KeyboardServiceWidgetState::buildTextInputService(
    TextInputPlatform *platform) {
  TextInputService::Callbacks callbacks;
  // The change callbacks share one pattern: false when an interceptor consumed the change, true
  // once the handler has run, whatever the handler did. The asking lambda borrows `change` by
  // reference, so the caller must keep it alive until the task is finished.
  callbacks.onInsert = [this](const TextEditingDeltaInsertion &change) -> QCoro::Task<bool> {
    if (co_await _interceptedBy("onInsert", [&](TesselKeyboardServiceInterceptor &i) {
          return i.interceptInsert(change, _editorState);
        }))
      co_return false;
    co_await onInsert(change, _editorState, _widget.characterShortcutEvents);
    co_return true;
  };
  callbacks.onDelete = [this](const TextEditingDeltaDeletion &change) -> QCoro::Task<bool> {
    if (co_await _interceptedBy("onDelete", [&](TesselKeyboardServiceInterceptor &i) {
          return i.interceptDelete(change, _editorState);
        }))
      co_return false;
    co_await onDelete(change, _editorState);
    co_return true;
  };
  // Replacements get the character shortcuts just as insertions do, because they too bring in
  // typed text; deletions and non-text updates go without them.
  callbacks.onReplace = [this](const TextEditingDeltaReplacement &change) -> QCoro::Task<bool> {
    if (co_await _interceptedBy("onReplace", [&](TesselKeyboardServiceInterceptor &i) {
          return i.interceptReplace(change, _editorState);
        }))
      co_return false;
    co_await onReplace(change, _editorState, _widget.characterShortcutEvents);
    co_return true;
  };
  callbacks.onNonTextUpdate = [this](const TextEditingDeltaNonTextUpdate &change) -> QCoro::Task<bool> {
    if (co_await _interceptedBy("onNonTextUpdate", [&](TesselKeyboardServiceInterceptor &i) {
          return i.interceptNonTextUpdate(change, _editorState);
        }))
      co_return false;
    co_await onNonTextUpdate(change, _editorState);
    co_return true;
  };
  callbacks.onPerformAction = [this](TextInputAction action) -> QCoro::Task<> {
    if (co_await _interceptedBy("onPerformAction", [&](TesselKeyboardServiceInterceptor &i) {
          return i.interceptPerformAction(action, _editorState);
        }))
      co_return;
    co_await onPerformAction(action);
  };
  callbacks.onFloatingCursor = [this](const RawFloatingCursorPoint &point) -> QCoro::Task<> {
    if (co_await _interceptedBy("onFloatingCursor", [&](TesselKeyboardServiceInterceptor &i) {
          return i.interceptFloatingCursor(point, _editorState);
        }))
      co_return;
    co_await onFloatingCursorUpdate(point, _editorState);
  };
  // The callbacks hold a bare `this`, so the returned service must not outlive this object.
  return std::make_unique<NonDeltaTextInputService>(std::move(callbacks), platform);
}

KeyEventResult KeyboardServiceWidgetState::onKeyEvent(const KeyEvent &event) {
  if (!shortcutsEnabled) return KeyEventResult::ignored;
  // Key releases never run a command, nor do presses while keyCommandsAllowed is false. Only a
  // missing range or -1 to -1 counts as composing nothing: a collapsed range of 3 to 3 still
  // answers skipRemainingHandlers.
  if (event.kind == KeyEventKind::up || !keyCommandsAllowed) {
    const std::optional<TextRange> composing = _textInputService->composingTextRange();
    const bool composingNothing = !composing || *composing == TextRange::empty();
    return composingNothing ? KeyEventResult::ignored : KeyEventResult::skipRemainingHandlers;
  }
  return dispatchCommandShortcutEvents(_widget.commandShortcutEvents, event, _editorState);
}

void KeyboardServiceWidgetState::enable() {
  if (_widget.focusNode) _widget.focusNode->requestFocus();
}

// Only gives up the focus; closing the input and clearing the selection are left to
// _onFocusChanged.
void KeyboardServiceWidgetState::disable() {
  if (_widget.focusNode) _widget.focusNode->unfocus();
}

void KeyboardServiceWidgetState::closeKeyboard() { _textInputService->close(); }

// Attaches for the given selection without looking at the do-not-attach flag and without reporting
// a caret rectangle.
void KeyboardServiceWidgetState::enableKeyBoard(const Selection &selection) { _attachTextInputService(selection); }

void KeyboardServiceWidgetState::registerInterceptor(std::shared_ptr<TesselKeyboardServiceInterceptor> interceptor) {
  _interceptors.append(std::move(interceptor));
}

void KeyboardServiceWidgetState::unregisterInterceptor(
    const std::shared_ptr<TesselKeyboardServiceInterceptor> &interceptor) {
  // Registering does not check for duplicates, so this drops every entry of the same interceptor.
  _interceptors.removeAll(interceptor);
}

void KeyboardServiceWidgetState::_onSelectionChanged() {
  const Attributes &extra = _editorState.selectionExtraInfo();
  // With the flag set, the connection and keyCommandsAllowed both stay as they are. A flag that is
  // not a boolean counts as not set.
  if (extra.is_object()) {
    auto it = extra.find(EditorState::selectionExtraInfoDoNotAttachTextService);
    if (it != extra.end() && it->is_boolean() && it->get<bool>()) return;
  }
  // Reset before attaching, since the attach below may turn it off again for a value that is still
  // composing.
  keyCommandsAllowed = true;
  const std::optional<Selection> selection = _editorState.selection();
  if (!selection) {
    _textInputService->close();
    return;
  }
  _attachTextInputService(*selection);
  _updateCaretPosition(*selection);
  // Only a selection made through the user interface takes the focus. Changes from code, and a
  // selection merely announced again, leave it where it is.
  if (_editorState.selectionUpdateReason() == SelectionUpdateReason::uiEvent && !_editorState.reannouncingSelection()) {
    if (_widget.focusNode) _widget.focusNode->requestFocus();
    editorLog().debug(QStringLiteral("keyboard service - request focus"));
  } else if (editorLog().debugEnabled()) {
    editorLog().debug(QStringLiteral("keyboard service - selection changed: ") + selection->toString());
  }
}

// Blocks without a delta are skipped, and if none has one there is no value to edit. The selection
// is normalized, so its direction is lost: "hello" selected backwards from 4 to 1 gives the text
// "hello" with base 1 and extent 4.
std::optional<TextEditingValue> KeyboardServiceWidgetState::currentTextEditingValue(const Selection &selection) const {
  if (selection == Selection::invalid()) return std::nullopt;
  QStringList texts;
  for (const NodePtr &node : _editorState.getNodesInSelection(selection)) {
    if (!node) continue;
    if (const std::optional<Delta> delta = node->delta()) texts << delta->toPlainText();
  }
  if (texts.isEmpty()) return std::nullopt;
  const Selection normalized = selection.normalized();
  // Taken over from the service so that a selection change in the middle of a composition attaches
  // with the range still marked.
  const std::optional<TextRange> composing = _textInputService->composingTextRange();
  return TextEditingValue{texts.join(QLatin1Char('\n')),
                          TextSelection{normalized.start().offset(), normalized.end().offset()},
                          composing.value_or(TextRange::empty())};
}

void KeyboardServiceWidgetState::_attachTextInputService(const Selection &selection) {
  const std::optional<TextEditingValue> value = currentTextEditingValue(selection);
  if (editorLog().debugEnabled())
    editorLog().debug(QStringLiteral("keyboard service - attach text input service: ") +
                      (value ? value->toString() : QStringLiteral("null")));
  // Nothing is attached or closed here, but command shortcuts must go on working on a selection
  // without text.
  if (!value) {
    keyCommandsAllowed = true;
    return;
  }
  TextInputConfiguration configuration;
  configuration.darkKeyboard = isDarkTheme();
  _textInputService->attach(*value, configuration);
  // While text is being composed, keys such as Enter or Backspace belong to the input method. A
  // composing range of 0 to 2 therefore turns commands off until a later attach finds nothing
  // composed.
  keyCommandsAllowed = value->composing == TextRange::empty();
}

void KeyboardServiceWidgetState::_updateCaretPosition(const Selection &selection) {
  // Only a caret has a single place to report; for a wider selection, a missing view or node, or
  // no rectangle, nothing is sent.
  if (!selection.isCollapsed()) return;
  EditorViewBridge *view = _editorState.service().view;
  NodePtr node = _editorState.getNodeAtPath(selection.start().path());
  if (!view || !node) return;
  const std::optional<QRectF> rect = view->cursorRectInGlobal(*node, selection.end());
  if (!rect) return;
  // The rectangle is global already, so the editable area's transform is the identity.
  _textInputService->updateCaretPosition(rect->size(), QTransform(), *rect);
}

void KeyboardServiceWidgetState::_onFocusChanged(bool hasFocus) {
  if (editorLog().debugEnabled())
    editorLog().debug(QStringLiteral("keyboard service - focus changed: ") +
                      (hasFocus ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral("}"));
  if (hasFocus) {
    // Losing the focus closed the platform text input (another window took the keyboard, a popup
    // went away): coming back with the caret still in place, typing goes on where it stands.
    const std::optional<Selection> selection = _editorState.selection();
    // The connected() check avoids a second attach when _onSelectionChanged has attached already
    // and then requests the focus itself.
    if (selection && !_textInputService->connected()) {
      _attachTextInputService(*selection);
      _updateCaretPosition(*selection);
    }
    return;
  }
  // An open popup that holds the counter at 1 or more keeps both the selection and the input
  // connection.
  if (keepEditorFocusNotifier().value() >= 1) return;
  // The selection is cleared only when the focus went outside; the close below covers the other
  // case as well.
  if (_widget.focusNode && _widget.focusNode->primaryFocusIsOutside()) _editorState.setSelection(std::nullopt);
  _textInputService->close();
}

void KeyboardServiceWidgetState::_onKeepEditorFocusChanged(int value) {
  if (editorLog().debugEnabled())
    editorLog().debug(QStringLiteral("keyboard service - on keep editor focus changed: ") + QString::number(value) +
                      QStringLiteral("}"));
  // The focus comes back only when the last holder lets go: a change from 2 to 1 does nothing, one
  // from 1 to 0 requests it.
  if (!keepEditorFocusNotifier().shouldKeepFocus() && _widget.focusNode) _widget.focusNode->requestFocus();
}
