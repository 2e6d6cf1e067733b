/*
 * Declares a widget that gives access to its controls through plain pointers; the controls belong
 * to the Qt parent tree, so the pointers are valid only as long as the screen.
 */
#pragma once
// The sign-up screen: names, e-mail and password with its strength meter, consent to the legal
// documents, and sign-up through single sign-on. The rules are those of sign_up_rules.h.
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "app/auth/auth_screen_context.h"
#include "app/auth/sign_up_rules.h"

class AppLocalizations;
class BusyButton;
class ConsentCheck;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

class RegisterScreen : public QWidget {
  Q_OBJECT
 public:
  RegisterScreen(AuthScreenContext context, QWidget *parent);

  QLineEdit *firstNameField() const { return _first; }
  QLineEdit *infixField() const { return _infix; }
  QLineEdit *lastNameField() const { return _last; }
  QLineEdit *emailField() const { return _email; }
  QLineEdit *passwordField() const { return _password; }
  ConsentCheck *termsCheck() const { return _terms; }
  ConsentCheck *privacyCheck() const { return _privacy; }
  BusyButton *createButton() const { return _create; }
  BusyButton *googleButton() const { return _google; }
  QLabel *strengthLabel() const { return _strengthLabel; }
  QLabel *errorLine() const { return _error; }
  SignUpForm form() const;

  // Does nothing while a request runs or the form is incomplete. Failures of the sign-up are shown
  // in the error line, not thrown to the caller.
  QCoro::Task<> registerAccount();
  void googleSignUp();

 private:
  void refresh();
  // Every change of _busy goes through here, so that the flag, both buttons and the sign-in link
  // stay in step.
  void setBusy(bool busy);
  void setError(const QString &text);
  QString language() const;

  AuthScreenContext _context;
  QLineEdit *_first, *_infix, *_last, *_email, *_password;
  QWidget *_meter;
  QProgressBar *_bar;
  QLabel *_strengthLabel;
  QLabel *_error;
  ConsentCheck *_terms, *_privacy;
  BusyButton *_create, *_google;
  QPushButton *_signInLink;
  bool _busy = false;
};
