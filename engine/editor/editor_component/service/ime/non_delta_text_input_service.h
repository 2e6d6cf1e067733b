#pragma once
// The platform text-input client of one editor. It sends the platform the selected blocks' text
// with one extra leading blank (so that a backspace at the start of a block still reaches the
// editor, as the deletion of that blank), turns every value that comes back into one change by
// comparing it with the last value, and hands the change, unformatted, to the callbacks.
#include "engine/editor/editor_component/service/ime/text_input_service.h"

class NonDeltaTextInputService final : public TextInputService {
 public:
  NonDeltaTextInputService(Callbacks callbacks, TextInputPlatform *platform);
  ~NonDeltaTextInputService() override;

  std::optional<TextRange> composingTextRange() const override { return _composingTextRange; }
  // The last value exchanged with the platform, in the platform's form.
  const std::optional<TextEditingValue> &currentValue() const { return _currentValue; }
  bool connected() const { return _connection != nullptr; }
  TextInputConnection *connection() const { return _connection.get(); }

  void attach(const TextEditingValue &value, const TextInputConfiguration &configuration) override;
  void close() override;
  void updateCaretPosition(const QSizeF &size, const QTransform &transform, const QRectF &rect) override;
  QCoro::Task<bool> apply(QList<TextEditingDelta> deltas) override;

  // TextInputClient
  std::optional<TextEditingValue> currentTextEditingValue() const override { return _currentValue; }
  QCoro::Task<> updateEditingValue(TextEditingValue value) override;
  void performAction(TextInputAction action) override;
  void performPrivateCommand(const QString &action, const QVariantMap &data) override;
  void performSelector(const QString &selectorName) override;
  void updateFloatingCursor(const RawFloatingCursorPoint &point) override;

 private:
  void _updateComposing(const TextEditingDelta &delta);

  std::optional<TextRange> _composingTextRange;
  std::optional<TextEditingValue> _currentValue;
  TextInputPlatform *_platform;
  std::unique_ptr<TextInputConnection> _connection;
};

// The platform form of a value: one blank in front, offsets and a valid composing range moved one
// to the right (a composing range that then ends beyond the text becomes the empty range).
TextEditingValue formatValue(const TextEditingValue &value);
// The reverse: the first character dropped, offsets and valid ranges moved one to the left (never
// below 0).
TextEditingValue unformatValue(const TextEditingValue &value);
// A change back in the editor's coordinates. An insertion is only unformatted when its old text
// starts with the blank.
TextEditingDelta unformatDelta(const TextEditingDelta &delta);

struct Diff {
  int start = 0;
  QString deleted;
  QString inserted;
  QString toString() const;
  friend bool operator==(const Diff &, const Diff &) = default;
};

// The one change between two values (a non-text change when there is no old value).
QList<TextEditingDelta> getTextEditingDeltas(const std::optional<TextEditingValue> &oldValue,
                                             const TextEditingValue &newValue);
// Where two texts differ around the cursor, scanning from the end and from the start, both scans
// bounded by the cursor.
Diff getDiff(const QString &oldText, const QString &newText, int cursor);
