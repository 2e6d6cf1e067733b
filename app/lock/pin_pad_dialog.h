#pragma once
// The four-digit PIN pad as a window-modal dialog: the wordmark, a title, the pad and a row with
// "Cancel" and, when asked for, "Forgot your PIN?". It closes with the four digits as soon as the
// pad completes, with the forgotten-PIN answer, or with nothing (Cancel, Escape, any other close).
// Given a check, it stays open while the check runs (the pad busy, Cancel still there): a wrong
// PIN comes back in the same dialog with its error line, and only a PIN that passed closes it.
#include <QDialog>
#include <QString>
#include <exception>
#include <functional>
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

// Without a check every completed PIN closes the dialog. With one the check decides first; false
// shows `wrongPinText` and asks again. A check that fails ends the dialog with its error.
struct PinPadCheck {
  std::function<QCoro::Task<bool>(QString pin)> check;
  QString wrongPinText;
};

// The answer of "Forgot your PIN?": the character with code 0 followed by "forgot"; no typed PIN
// can equal it.
QString forgotPinAnswer();

class PinPadDialog : public QDialog {
  Q_OBJECT
 public:
  static constexpr int maxWidth = 320;

  PinPadDialog(const PinPadRequest &request, Clock &clock, const AppLocalizations &texts, QWidget *parent,
               PinPadCheck check = {});

  // The answer once closed; none while open or when closed without one.
  const std::optional<QString> &answer() const { return _answer; }
  // The failure of the check that ended the dialog, if one did.
  std::exception_ptr failure() const { return _failure; }
  PinPad &pad() const { return *_pad; }
  bool checking() const;

 private:
  void closeWith(const QString &answer);
  void checkThenClose(const QString &pin);

  PinPad *_pad = nullptr;
  QWidget *_forgot = nullptr;
  PinPadCheck _check;
  std::optional<QString> _answer;
  std::exception_ptr _failure;
  bool _done = false;  // closed in any way: a late check answer changes nothing
};

// Shows the dialog window-modal over the window of `context`, in the language of `context`, and
// completes with its answer; rethrows the failure of a check.
QCoro::Task<std::optional<QString>> askPinPad(QWidget *context, Clock &clock, PinPadRequest request,
                                              PinPadCheck check = {});
