#pragma once
// The signed-in user's own-account page: the editable name, note and storage figures, two-factor
// authentication, the sign-in methods, the shares made and the deletion of the account. It loads
// once when opened; every action checks that the page still exists after each wait.
#include "app/data/format_bytes.h"
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/data/account_records.h"
#include "app/account/account_screens.h"

class AccountRepository;
class AppLocalizations;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The role's text.
QString roleLabel(const AppLocalizations &t, UserRole role);
// The password of the set-password dialog: the error text, or none when it may be sent.
std::optional<QString> passwordProblem(const AppLocalizations &t, const QString &password, const QString &confirmation);

class ProfileScreen : public QWidget {
  Q_OBJECT
 public:
  ProfileScreen(AccountScreensDeps deps, QWidget *parent = nullptr);
  ~ProfileScreen() override;

  bool loaded() const { return _profile.has_value(); }
  bool hasTotp() const { return _hasTotp; }

 Q_SIGNALS:
  void rebuilt();

 private:
  QCoro::Task<> load();
  QCoro::Task<> save();
  QCoro::Task<> confirmDelete();
  QCoro::Task<> enable2fa();
  QCoro::Task<> showRecoveryCodes();
  QCoro::Task<> disable2fa();
  QCoro::Task<> linkGoogleIdentity();
  QCoro::Task<> unlinkGoogle();
  QCoro::Task<> setPassword();
  QCoro::Task<> removePassword();
  // Runs an action; a failure that escapes it is logged and shown, never left to end the process.
  void run(QCoro::Task<> action, const QString &what);
  void message(const QString &text);
  void rebuild();
  QWidget *profileBody();
  QWidget *usageBody();
  QWidget *twoFactorBody();
  QWidget *loginMethodsBody();
  QWidget *sharesBody();
  QWidget *dangerBody();
  // The device's copies of the deleted account: its database, attachment cache and preferences.
  QCoro::Task<> forgetOnDevice(QString userId);

  AccountScreensDeps _deps;
  std::unique_ptr<AccountRepository> _repository;
  std::optional<Profile> _profile;
  bool _hasTotp = false;
  std::optional<Usage> _usage;
  int64_t _attachmentCount = 0;
  bool _saving = false;
  bool _deleting = false;
  QString _firstName;
  QString _infix;
  QString _lastName;
  QVBoxLayout *_column = nullptr;
  QWidget *_body = nullptr;
};
