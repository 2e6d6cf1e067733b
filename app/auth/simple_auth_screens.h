#pragma once
// The gate's single-action screens: the new password after a reset code, the acceptance of the
// legal documents, and the welcome page that ends onboarding (three tries, 700 ms apart).
#include <QObject>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

#include "app/auth/auth_screen_context.h"

class AppLocalizations;
class BusyButton;
class ConsentCheck;
class QLabel;
class QLineEdit;
class QPushButton;

class NewPasswordScreen : public QWidget {
  Q_OBJECT
 public:
  static constexpr int minimumLength = 8;
  NewPasswordScreen(AuthScreenContext context, std::function<void()> onDone, QWidget *parent);
  QLineEdit *passwordField() const { return _password; }
  BusyButton *saveButton() const { return _save; }
  QCoro::Task<> submit();

 private:
  AuthScreenContext _context;
  std::function<void()> _onDone;
  QLineEdit *_password;
  BusyButton *_save;
  bool _busy = false;
};

class AcceptLegalScreen : public QWidget {
  Q_OBJECT
 public:
  AcceptLegalScreen(AuthScreenContext context, std::function<void()> onAccepted, QWidget *parent);
  ConsentCheck *termsCheck() const { return _terms; }
  ConsentCheck *privacyCheck() const { return _privacy; }
  BusyButton *acceptButton() const { return _accept; }
  QLabel *errorLine() const { return _error; }
  QCoro::Task<> accept();

 private:
  void refresh();
  AuthScreenContext _context;
  std::function<void()> _onAccepted;
  ConsentCheck *_terms, *_privacy;
  BusyButton *_accept;
  QPushButton *_signOut;
  QLabel *_error;
  bool _busy = false;
};

// Stores "onboarded" = true: up to three attempts, a wait of 700 ms after each failed one.
class OnboardingController : public QObject {
  Q_OBJECT
 public:
  static constexpr int attempts = 3;
  static constexpr int retryDelayMs = 700;
  OnboardingController(std::function<QCoro::Task<>()> markOnboarded, Clock &clock, QObject *parent = nullptr);
  bool busy() const { return _busy; }
  // Answers whether an attempt succeeded; after three failures busy ends and `failed` is sent.
  QCoro::Task<bool> getStarted();

 Q_SIGNALS:
  void changed();
  void failed();

 private:
  std::function<QCoro::Task<>()> _mark;
  Clock &_clock;
  bool _busy = false;
};

class WelcomePlansScreen : public QWidget {
  Q_OBJECT
 public:
  WelcomePlansScreen(AuthScreenContext context, QWidget *parent);
  BusyButton *startButton() const { return _start; }
  OnboardingController &controller() const { return *_controller; }

 private:
  AuthScreenContext _context;
  OnboardingController *_controller;
  BusyButton *_start;
};

// A page whose only content is a centred busy indicator.
class AuthLoadingView : public QWidget {
  Q_OBJECT
 public:
  explicit AuthLoadingView(QWidget *parent);
};
