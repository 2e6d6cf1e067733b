#pragma once
// The rules of the vault screen, without widgets: which body it shows, the list of vault notes
// with their opened titles, the setup and unlock steps with their error lines, and the list's
// commands (move out, delete, change the PIN, new recovery code). Views observe `changed`.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class AppLocalizations;
class VaultSession;

struct VaultListItem {
  QString ciphertext;
  QString id;
  QString title;
  QString wrapped;
  QString updatedAt{};
  bool operator==(const VaultListItem &) const = default;
};

// One of the user's own folders, in the order the server gave them.
struct VaultFolderChoice {
  QString id;
  QString name;
};

class VaultScreenController : public QObject {
  Q_OBJECT
 public:
  enum class Body { loading, setup, unlock, unlocked };

  VaultScreenController(VaultSession &session, std::function<const AppLocalizations &()> texts, QObject *parent = nullptr);

  VaultSession &session() const { return _session; }
  Body body() const;
  const std::optional<QList<VaultListItem>> &items() const { return _items; }
  bool setupConfirming() const { return _firstPin.has_value(); }
  const QString &setupError() const { return _setupError; }
  bool setupBusy() const { return _setupBusy; }
  const QString &unlockError() const { return _unlockError; }
  bool unlockBusy() const { return _unlockBusy; }

  // Refreshes the session when it is not loaded, and loads the list when it is unlocked.
  void open();
  QCoro::Task<> load();
  // A completed setup PIN; answers the first recovery code once the vault is made.
  QCoro::Task<std::optional<QString>> setupPinEntered(QString pin);
  QCoro::Task<> unlockPinEntered(QString pin);
  QCoro::Task<> unlockWithRecovery(QString code);
  QCoro::Task<QList<VaultFolderChoice>> fetchFolders();
  QCoro::Task<> moveOut(VaultListItem item, std::optional<QString> folderId);
  QCoro::Task<> remove(QString noteId);

 Q_SIGNALS:
  void changed();

 private:
  void onSession();

  VaultSession &_session;
  std::function<const AppLocalizations &()> _texts;
  std::optional<QList<VaultListItem>> _items;
  std::optional<QString> _firstPin;
  QString _setupError;
  QString _unlockError;
  bool _setupBusy = false;
  bool _unlockBusy = false;
  // A kept note reached the server while the vault was locked: the list is read again at the unlock.
  bool _reloadOnUnlock = false;
};
