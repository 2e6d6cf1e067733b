#pragma once
// The two pages that take the six-digit code mailed to an address: confirming a new account
// (`VerifyCodeScreen`, type "signup") and the second step of a forgotten password
// (`ResetPasswordCodeScreen`, type "recovery"). The rules live in `EmailCodeController`, which
// runs without a window; the cooldown of the resend link runs on the injected clock.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/auth/auth_screen_context.h"

class AppLocalizations;
class BusyButton;
class ClockTimer;
class CodeInput;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

enum class EmailCodeKind { signup, recovery };

class EmailCodeController : public QObject {
  Q_OBJECT
 public:
  static constexpr int cooldownSeconds = 45;

  struct Backend {
    std::function<QCoro::Task<>(QString email, QString code)> verify;
    std::function<QCoro::Task<>(QString email)> resend;
  };
  EmailCodeController(QString email, Backend backend, Clock &clock, QObject *parent = nullptr);
  ~EmailCodeController() override;

  const QString &email() const { return _email; }
  const QString &code() const { return _code; }
  bool busy() const { return _busy; }
  // The failure to show; `codeInvalid` marks the wrong-code text, any other carries its own text.
  enum class ErrorKind { none, codeInvalid, other };
  ErrorKind errorKind() const { return _errorKind; }
  const QString &errorText() const { return _errorText; }
  int inputGeneration() const { return _generation; }
  int cooldown() const { return _cooldown; }
  bool canConfirm() const { return !_busy && _code.size() == 6; }
  bool canResend() const { return _cooldown == 0 && !_busy; }

  void setCode(const QString &code);
  QCoro::Task<> verify(QString code);
  QCoro::Task<> resend();

 Q_SIGNALS:
  void changed();
  // A correct code: the page closes what lies above the first page.
  void verified();
  // A resend went out.
  void resent();

 private:
  void startCooldown();

  QString _email;
  Backend _backend;
  Clock &_clock;
  QString _code;
  bool _busy = false;
  ErrorKind _errorKind = ErrorKind::none;
  QString _errorText;
  int _generation = 0;
  int _cooldown = 0;
  std::unique_ptr<ClockTimer> _timer;
};

class EmailCodeScreen : public QWidget {
  Q_OBJECT
 public:
  EmailCodeScreen(EmailCodeKind kind, const QString &email, AuthScreenContext context, QWidget *parent);
  EmailCodeController &controller() const { return *_controller; }
  CodeInput *codeInput() const { return _input; }
  BusyButton *confirmButton() const { return _confirm; }
  QPushButton *resendLink() const { return _resend; }
  QPushButton *secondLink() const { return _second; }
  QLabel *errorLine() const { return _error; }

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  // Whether a page lies below this one, for its back arrow to go back to.
  bool liesAbovePage() const;
  void render();
  void replaceInput();

  EmailCodeKind _kind;
  AuthScreenContext _context;
  EmailCodeController *_controller;
  QVBoxLayout *_inputSlot;
  CodeInput *_input = nullptr;
  int _shownGeneration = -1;
  BusyButton *_confirm;
  QPushButton *_resend;
  QPushButton *_second;
  QLabel *_error;
  QToolButton *_back = nullptr;
};

class VerifyCodeScreen : public EmailCodeScreen {
  Q_OBJECT
 public:
  VerifyCodeScreen(const QString &email, AuthScreenContext context, QWidget *parent)
      : EmailCodeScreen(EmailCodeKind::signup, email, std::move(context), parent) {}
};

class ResetPasswordCodeScreen : public EmailCodeScreen {
  Q_OBJECT
 public:
  ResetPasswordCodeScreen(const QString &email, AuthScreenContext context, QWidget *parent)
      : EmailCodeScreen(EmailCodeKind::recovery, email, std::move(context), parent) {}
};
