#pragma once
// The sign-in screen: e-mail and password, single sign-on, the password-reset request, the way to
// sign-up and the legal links. A successful sign-in does not navigate: the gate follows the session.
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "app/auth/auth_screen_context.h"

class AppLocalizations;
class BusyButton;
class QLabel;
class QLineEdit;
class QPushButton;

class LoginScreen : public QWidget {
  Q_OBJECT
 public:
  LoginScreen(AuthScreenContext context, QWidget *parent);

  QLineEdit *emailField() const { return _email; }
  QLineEdit *passwordField() const { return _password; }
  BusyButton *signInButton() const { return _signIn; }
  QPushButton *forgotButton() const { return _forgot; }
  QPushButton *googleButton() const { return _google; }
  QPushButton *registerLink() const { return _register; }
  QLabel *errorLine() const { return _error; }
  // Why the device was signed out, when the server ended its session; null otherwise.
  QLabel *endedNotice() const { return _endedNotice; }
  bool busy() const { return _busy; }

  QCoro::Task<> signIn();
  QCoro::Task<> requestReset();
  void googleSignIn();

 private:
  void setBusy(bool busy);
  void setError(const QString &text);

  AuthScreenContext _context;
  QLineEdit *_email;
  QLineEdit *_password;
  BusyButton *_signIn;
  QPushButton *_forgot;
  QPushButton *_google;
  QPushButton *_register;
  QLabel *_error;
  QLabel *_endedNotice = nullptr;
  bool _busy = false;
};
