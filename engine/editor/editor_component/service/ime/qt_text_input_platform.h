#pragma once
// The platform side of the editor's text input on Qt. Qt hands a widget typed text as key events
// (and input-method compositions as QInputMethodEvent) rather than keeping a text copy of its own,
// so this class plays the platform's text field: it holds the value the client sent, applies
// typed text, Backspace, Delete, Enter and caret moves to it, and reports every new value to the
// client, which turns it into a change. It also answers the input method's queries.
#include <QPointer>
#include <QRectF>
#include <QVariant>

#include "engine/editor/editor_component/service/ime/text_input_service.h"

class QInputMethodEvent;
class QKeyEvent;
class QWidget;

class QtTextInputPlatform final : public TextInputPlatform {
 public:
  explicit QtTextInputPlatform(QWidget *widget = nullptr) : _widget(widget) {}
  ~QtTextInputPlatform() override;

  std::unique_ptr<TextInputConnection> attach(TextInputClient &client,
                                              const TextInputConfiguration &configuration) override;

  bool connected() const { return _client != nullptr; }
  const TextEditingValue &value() const { return _value; }
  // The caret rectangle the client last reported, in the widget's coordinates.
  const QRectF &caretRect() const { return _caretRect; }

  // A key the editor's shortcuts did not use: true when it edited the text or moved the caret.
  bool keyPress(const QKeyEvent &event);
  bool inputMethodEvent(const QInputMethodEvent &event);
  std::optional<QVariant> inputMethodQuery(Qt::InputMethodQuery query) const;

 private:
  class Connection;
  friend class Connection;
  void _update(TextEditingValue value);
  void _notifyInputMethod() const;

  QPointer<QWidget> _widget;
  TextInputClient *_client = nullptr;
  Connection *_active = nullptr;
  TextEditingValue _value;
  QRectF _caretRect;
};
