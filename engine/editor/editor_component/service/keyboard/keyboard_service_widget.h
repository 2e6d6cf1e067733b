#pragma once
// The keyboard service of one editor: matches key presses against the editor's command shortcuts,
// keeps the platform text input attached to the selection (changes that come back go through the
// interceptors to the text-input handlers), and manages the editor's keyboard focus.
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "engine/editor/editor_component/service/ime/non_delta_text_input_service.h"
#include "engine/editor/editor_component/service/keyboard/tessel_keyboard_service.h"
#include "engine/editor/editor_component/service/shortcuts/character_shortcut_event.h"
#include "engine/editor/editor_component/service/shortcuts/command_shortcut_event.h"
#include "engine/editor/editor_component/service/shortcuts/key_event.h"

class EditorState;
class FocusNode;
class Selection;
struct SelectionGestureInterceptor;

// The settings of the keyboard service.
struct KeyboardServiceWidget {
  FocusNode *focusNode = nullptr;
  CommandShortcutEvents commandShortcutEvents;
  CharacterShortcutEvents characterShortcutEvents;
};

class KeyboardServiceWidgetState final : public QObject, public TesselKeyboardService {
  Q_OBJECT
 public:
  static constexpr const char *interceptorKey = "keyboard";

  // Starts the service: the selection service of `editorState` must be mounted already, since
  // the service registers its tap filter there. `platform` opens text-input connections.
  KeyboardServiceWidgetState(EditorState &editorState, KeyboardServiceWidget widget, TextInputPlatform *platform);
  ~KeyboardServiceWidgetState() override;

  // The key handler; without command shortcuts there is none and every key is ignored.
  KeyEventResult onKeyEvent(const KeyEvent &event);
  bool hasKeyHandler() const { return !_widget.commandShortcutEvents.isEmpty(); }

  // TesselKeyboardService
  void enable() override;
  void disable() override;
  void enableShortcuts() override { shortcutsEnabled = true; }
  void disableShortcuts() override { shortcutsEnabled = false; }
  void closeKeyboard() override;
  void enableKeyBoard(const Selection &selection) override;
  void registerInterceptor(std::shared_ptr<TesselKeyboardServiceInterceptor> interceptor) override;
  void unregisterInterceptor(const std::shared_ptr<TesselKeyboardServiceInterceptor> &interceptor) override;

  NonDeltaTextInputService &textInputService() { return *_textInputService; }
  const KeyboardServiceWidget &widget() const { return _widget; }
  FocusNode *focusNode() const { return _widget.focusNode; }
  const QList<std::shared_ptr<TesselKeyboardServiceInterceptor>> &interceptors() const { return _interceptors; }

  // The platform value for a selection: the text of the selected blocks, joined by line breaks.
  std::optional<TextEditingValue> currentTextEditingValue(const Selection &selection) const;

  bool keyCommandsAllowed = true;
  bool shortcutsEnabled = true;

 private:
  std::unique_ptr<NonDeltaTextInputService> buildTextInputService(TextInputPlatform *platform);
  QCoro::Task<bool> _interceptedBy(const char *event,
                                   std::function<QCoro::Task<bool>(TesselKeyboardServiceInterceptor &)> ask);
  void _onSelectionChanged();
  void _attachTextInputService(const Selection &selection);
  void _updateCaretPosition(const Selection &selection);
  void _onFocusChanged(bool hasFocus);
  void _onKeepEditorFocusChanged(int value);

  EditorState &_editorState;
  KeyboardServiceWidget _widget;
  std::unique_ptr<NonDeltaTextInputService> _textInputService;
  QList<std::shared_ptr<TesselKeyboardServiceInterceptor>> _interceptors;
  QList<QMetaObject::Connection> _connections;
};
