#pragma once
// The on-screen numeric pad that collects a PIN by click or keyboard: a row of dots, an error line
// and the keys 1-9, "Clear", 0 and backspace. It takes the keyboard focus when first shown; digits,
// Backspace and the keys' clicks edit the entry, every other key passes on to the parent. When the
// entry is full the pad waits 120 ms (further digits are ignored meanwhile), clears itself and
// hands the PIN to `onComplete`, so its owner can ask again with the same pad.
// While its owner checks a PIN the pad can be busy: keys disabled, an endless bar in the error
// line's place, nothing typed taken.
// The vault places it inline with six digits; PinPadDialog wraps a four-digit one in a dialog.
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class AppLocalizations;
class Clock;
class ClockTimer;
class QLabel;

struct PinPadLook {
  int digits = 6;
  QSize keyCell = QSize(72, 56);
  int dotGap = 6;  // on each side of a dot
};

class PinPad : public QWidget {
  Q_OBJECT
 public:
  static constexpr int submitPauseMs = 120;

  // `texts`: the language of the window it shows in (dialogs sit outside the view tree).
  PinPad(PinPadLook look, Clock &clock, const AppLocalizations &texts, QWidget *parent = nullptr);
  ~PinPad() override;

  // Receives each completed PIN.
  std::function<void(const QString &pin)> onComplete;
  // Shown under the dots until changed; empty: none (the line keeps its height).
  void setErrorText(const QString &text);
  // A text button under the keys that runs `action`; an empty label gives "Forgot your PIN?".
  void setForgotPin(std::function<void()> action, const QString &label = QString());

  // Busy: every key and typed digit is ignored and a busy bar stands where the error line was.
  void setBusy(bool busy);
  bool busy() const { return _busy; }

  const QString &entry() const { return _entry; }
  bool submitting() const { return _submitting; }
  QString errorText() const;

  void typeDigit(QChar digit);
  void backspace();
  void clear();

 protected:
  void keyPressEvent(QKeyEvent *event) override;
  void showEvent(QShowEvent *event) override;

 private:
  void submit();
  void entryChanged();

  PinPadLook _look;
  QString _entry;
  QString _completed;
  QString _forgotLabel;
  bool _submitting = false;
  bool _busy = false;
  bool _focusTaken = false;
  std::unique_ptr<ClockTimer> _pause;
  QWidget *_dots = nullptr;
  QLabel *_error = nullptr;
  QWidget *_busyBar = nullptr;
  QWidget *_keys = nullptr;
  QWidget *_under = nullptr;
};

// A style for the buttons of a pad and its dialog: a disabled key looks disabled (the app's button
// colour alone would keep it looking pressable while a PIN is checked).
QString pinPadDisabledKeysStyle(const QPalette &palette);

// Whether `event` types exactly one of the characters "0" to "9"; the digit, or a null QChar.
QChar typedPinDigit(const QKeyEvent &event);
