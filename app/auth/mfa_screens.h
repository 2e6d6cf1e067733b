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
// Error correction: low holds the most in the smallest code.
enum class QrErrorCorrection { low, medium };
QImage qrCodeImage(const QString &text, int moduleSize = 6, QrErrorCorrection correction = QrErrorCorrection::medium);

// The six code boxes, the error line and the Confirm button of a two-factor code. `attempt`
// checks a code; an AuthError from it means a wrong code (the boxes are then cleared), any other
// failure shows its own text and keeps the code. A second submit while one runs is refused.
class TotpCodeForm : public QWidget {
  Q_OBJECT
 public:
  TotpCodeForm(std::function<QCoro::Task<>(QString code)> attempt, QWidget *parent);
  CodeInput *codeInput() const { return _input; }
  QLabel *errorLine() const { return _error; }
  bool busy() const { return _busy; }
  // While false a code is not submitted (there is nothing to check it against).
  void setAcceptsCodes(bool accepts) { _acceptsCodes = accepts; }
  QCoro::Task<> submit(QString code);

 Q_SIGNALS:
  void busyChanged(bool busy);
  void succeeded();

 private:
  void replaceInput();
  void render();

  std::function<QCoro::Task<>(QString)> _attempt;
  QVBoxLayout *_inputSlot;
  CodeInput *_input = nullptr;
  QLabel *_error;
  BusyButton *_confirm;
  QString _code;
  QString _errorText;
  bool _busy = false;
  bool _acceptsCodes = true;
  int _generation = 0;
  int _shownGeneration = -1;
};

class MfaChallengeScreen : public QWidget {
  Q_OBJECT
 public:
  MfaChallengeScreen(AuthScreenContext context, AccountRepository &repository, std::function<void()> onDone, QWidget *parent);
  bool loading() const { return _loading; }
  std::optional<QString> factorId() const { return _factor; }
  CodeInput *codeInput() const;
  QLabel *errorLine() const;
  QPushButton *recoveryLink() const { return _recovery; }
  // Redeems a recovery code as the dialog does; answers whether it was accepted.
  QCoro::Task<bool> redeem(QString code);

 Q_SIGNALS:
  void ready();

 private:
  QCoro::Task<> loadFactor();
  void build();
  void openRecoveryDialog();

  AuthScreenContext _context;
  AccountRepository &_repository;
  std::function<void()> _onDone;
  QVBoxLayout *_layout;
  bool _loading = true;
  std::optional<QString> _factor;
  QWidget *_content = nullptr;
  TotpCodeForm *_form = nullptr;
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
  CodeInput *codeInput() const;
  QLabel *errorLine() const;
  QPushButton *savedButton() const { return _saved; }

 Q_SIGNALS:
  void ready();

 private:
  QCoro::Task<> enroll();
  // Verifies the code, then makes the recovery codes (a failure there gives an empty list).
  QCoro::Task<> verifyAndMakeCodes(QString code);
  void buildEnrolStep(const QString &error);
  void buildRecoveryStep();

  AuthScreenContext _context;
  AccountRepository &_repository;
  std::function<void()> _onDone;
  QVBoxLayout *_layout;
  bool _loading = true;
  std::optional<QString> _factor;
  QString _secret;
  QString _uri;
  std::optional<QStringList> _codes;
  QStringList _madeCodes;
  QWidget *_content = nullptr;
  TotpCodeForm *_form = nullptr;
  QLabel *_enrolError = nullptr;
  QPushButton *_signOut = nullptr;
  QPushButton *_saved = nullptr;
};
