#pragma once
// The editor's side of the platform text input: a client that the platform feeds with new values,
// actions and selectors, and the connection through which the client sends its value back.
#include <QRectF>
#include <QSizeF>
#include <QTransform>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "engine/editor/editor_component/service/ime/text_editing_delta.h"

struct TextInputConfiguration {
  bool multiline = true;
  TextInputAction inputAction = TextInputAction::newline;
  bool darkKeyboard = false;
  bool sentenceCapitalization = true;
  bool smartDashes = true;
  bool smartQuotes = true;
};

// What the client asks of the platform while it is attached.
class TextInputConnection {
 public:
  virtual ~TextInputConnection() = default;
  // Whether this is still the platform's active connection.
  virtual bool attached() const = 0;
  virtual void setEditingState(const TextEditingValue &value) = 0;
  virtual void show() = 0;
  // The editable area (size, transform to global coordinates) and where the caret and the
  // composing text are, in the area's coordinates; the platform places its candidates there.
  virtual void setEditableSizeAndTransform(const QSizeF &size, const QTransform &transform) = 0;
  virtual void setCaretRect(const QRectF &rect) = 0;
  virtual void setComposingRect(const QRectF &rect) = 0;
  virtual void close() = 0;
};

class TextInputClient;

// The platform end: opens a connection for a client.
class TextInputPlatform {
 public:
  virtual ~TextInputPlatform() = default;
  virtual std::unique_ptr<TextInputConnection> attach(TextInputClient &client,
                                                      const TextInputConfiguration &configuration) = 0;
};

// What the platform calls on its client.
class TextInputClient {
 public:
  virtual ~TextInputClient() = default;
  virtual std::optional<TextEditingValue> currentTextEditingValue() const = 0;
  virtual QCoro::Task<> updateEditingValue(TextEditingValue value) = 0;
  virtual void performAction(TextInputAction action) = 0;
  virtual void performPrivateCommand(const QString &action, const QVariantMap &data) = 0;
  virtual void performSelector(const QString &selectorName) = 0;
  virtual void updateFloatingCursor(const RawFloatingCursorPoint &point) = 0;
};

// The engine's abstract text-input client with its six callbacks, which the keyboard service
// supplies. The four change callbacks answer true when the change was handled.
class TextInputService : public TextInputClient {
 public:
  using ChangeHandler = std::function<QCoro::Task<bool>(const TextEditingDelta &)>;
  struct Callbacks {
    std::function<QCoro::Task<bool>(const TextEditingDeltaInsertion &)> onInsert;
    std::function<QCoro::Task<bool>(const TextEditingDeltaDeletion &)> onDelete;
    std::function<QCoro::Task<bool>(const TextEditingDeltaReplacement &)> onReplace;
    std::function<QCoro::Task<bool>(const TextEditingDeltaNonTextUpdate &)> onNonTextUpdate;
    std::function<QCoro::Task<>(TextInputAction)> onPerformAction;
    std::function<QCoro::Task<>(const RawFloatingCursorPoint &)> onFloatingCursor;
  };

  explicit TextInputService(Callbacks callbacks) : _callbacks(std::move(callbacks)) {}

  virtual std::optional<TextRange> composingTextRange() const = 0;
  virtual void attach(const TextEditingValue &value, const TextInputConfiguration &configuration) = 0;
  virtual QCoro::Task<bool> apply(QList<TextEditingDelta> deltas) = 0;
  virtual void close() = 0;
  virtual void updateCaretPosition(const QSizeF &size, const QTransform &transform, const QRectF &rect) = 0;

 protected:
  Callbacks _callbacks;
};
