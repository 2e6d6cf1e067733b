#pragma once
// The four-digit PIN pad as a window-modal dialog: the wordmark, a title, the pad and a row with
// "Cancel" and, when asked for, "Forgot your PIN?". It closes with the four digits as soon as the
// pad completes, with the forgotten-PIN answer, or with nothing (Cancel, Escape, any other close).
#include <QDialog>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class AppLocalizations;
class Clock;
class PinPad;

struct PinPadRequest {
  QString title;
  QString errorText;  // empty: none
  bool showForgotPin = false;
};

// The answer of "Forgot your PIN?": the character with code 0 followed by "forgot"; no typed PIN
// can equal it.
QString forgotPinAnswer();

class PinPadDialog : public QDialog {
  Q_OBJECT
 public:
  static constexpr int maxWidth = 320;

  PinPadDialog(const PinPadRequest &request, Clock &clock, const AppLocalizations &texts, QWidget *parent);

  // The answer once closed; none while open or when closed without one.
  const std::optional<QString> &answer() const { return _answer; }
  PinPad &pad() const { return *_pad; }

 private:
  void closeWith(const QString &answer);

  PinPad *_pad = nullptr;
  std::optional<QString> _answer;
};

// Shows the dialog window-modal over the window of `context`, in the language of `context`, and
// completes with its answer.
QCoro::Task<std::optional<QString>> askPinPad(QWidget *context, Clock &clock, PinPadRequest request);
