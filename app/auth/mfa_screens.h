#pragma once
// The two-factor screens of the gate: the challenge (a TOTP code, or a recovery code in a
// dialog) and the forced enrolment of an administrator (QR code, code, then the recovery codes,
// shown once and never stored).
#include <QDialog>
#include <QImage>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/auth/auth_screen_context.h"

class AccountRepository;
class AppLocalizations;
class BusyButton;
class CodeInput;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// The QR code of `text` as black modules on white with a quiet zone; a null image when it cannot be made.
QImage qrCodeImage(const QString &text, int moduleSize = 6);

class MfaChallengeScreen : public QWidget {
  Q_OBJECT
 public:
  MfaChallengeScreen(AuthScreenContext context, AccountRepository &repository, std::function<void()> onDone, QWidget *parent);
  bool loading() const { return _loading; }
  std::optional<QString> factorId() const { return _factor; }
  CodeInput *codeInput() const { return _input; }
  QLabel *errorLine() const { return _error; }
  QPushButton *recoveryLink() const { return _recovery; }
  QCoro::Task<> verify(QString code);
  // Redeems a recovery code as the dialog does; answers whether it was accepted.
  QCoro::Task<bool> redeem(QString code);

 Q_SIGNALS:
  void ready();

 private:
  QCoro::Task<> loadFactor();
  void build();
  void replaceInput();
  void render();
  void openRecoveryDialog();

  AuthScreenContext _context;
  AccountRepository &_repository;
  std::function<void()> _onDone;
  QVBoxLayout *_layout;
  bool _loading = true;
  std::optional<QString> _factor;
  QString _code;
  bool _busy = false;
  QString _errorText;
  int _generation = 0;
  int _shownGeneration = -1;
  QWidget *_content = nullptr;
  QVBoxLayout *_inputSlot = nullptr;
  CodeInput *_input = nullptr;
  QLabel *_error = nullptr;
  BusyButton *_confirm = nullptr;
  QPushButton *_recovery = nullptr;
  QPushButton *_signOut = nullptr;
};

class RecoveryRedeemDialog : public QDialog {
  Q_OBJECT
 public:
  RecoveryRedeemDialog(AccountRepository &repository, QWidget *parent);
  QLineEdit *field() const { return _field; }
  QCoro::Task<> submit();

 private:
  AccountRepository &_repository;
  QLineEdit *_field;
  QLabel *_error;
  QPushButton *_cancel;
  QPushButton *_confirm;
  bool _busy = false;
};

class MfaEnrollScreen : public QWidget {
  Q_OBJECT
 public:
  MfaEnrollScreen(AuthScreenContext context, AccountRepository &repository, std::function<void()> onDone, QWidget *parent);
  bool loading() const { return _loading; }
  const QString &secret() const { return _secret; }
  const QString &uri() const { return _uri; }
  std::optional<QStringList> recoveryCodes() const { return _codes; }
  CodeInput *codeInput() const { return _input; }
  QLabel *errorLine() const { return _error; }
  QPushButton *savedButton() const { return _saved; }
  QCoro::Task<> verify(QString code);

 Q_SIGNALS:
  void ready();

 private:
  QCoro::Task<> enroll();
  void buildEnrolStep();
  void buildRecoveryStep();
  void replaceInput();
  void render();

  AuthScreenContext _context;
  AccountRepository &_repository;
  std::function<void()> _onDone;
  QVBoxLayout *_layout;
  bool _loading = true;
  std::optional<QString> _factor;
  QString _secret;
  QString _uri;
  QString _code;
  bool _busy = false;
  QString _errorText;
  int _generation = 0;
  int _shownGeneration = -1;
  std::optional<QStringList> _codes;
  QWidget *_content = nullptr;
  QVBoxLayout *_inputSlot = nullptr;
  CodeInput *_input = nullptr;
  QLabel *_error = nullptr;
  BusyButton *_confirm = nullptr;
  QPushButton *_signOut = nullptr;
  QPushButton *_saved = nullptr;
};
