#pragma once
// The vault's state for the whole process: whether the user has a vault (`refresh`), and while it
// is unlocked the vault key, in memory only. Sets the vault up, unlocks it by PIN or recovery
// code, changes the PIN, makes a new recovery code, locks by hand or after idle minutes on the
// injectable clock, and seals and opens vault notes and files for everyone else.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>
#include <qcoro/qcorotask.h>

#include "app/vault/vault_crypto.h"
#include "engine/infra/json.h"

class BackendClient;
class Clock;
class ClockTimer;
class KeyValueStore;
class VaultApi;

struct SealedNote {
  QString ciphertext;
  QString noteKeyWrapped;
};

struct OpenedNote {
  Json content = Json::object();
  QString title;
};

// A sealed note that could not be sent yet (offline, or the key went while it was on its way);
// `noteId` none: a note that does not exist on the server yet. `baseUpdatedAt`: the row's
// `updated_at` the edit started from; the kept form only replaces the row while it still holds it.
struct UnsentVaultNote {
  QString userId;
  std::optional<QString> noteId;
  SealedNote sealed;
  std::optional<QString> baseUpdatedAt;
};

struct SealedBytes {
  QByteArray bytes;
  QString keyWrapped;
};

class VaultSession : public QObject {
  Q_OBJECT
 public:
  static constexpr int defaultIdleMinutes = 5;

  // `backend` may be null (refresh then finds no vault, and nothing else is possible). `keptStore`
  // holds the kept sealed notes across runs; null: they live in memory only.
  VaultSession(Clock &clock, BackendClient *backend, KeyValueStore *keptStore = nullptr, QObject *parent = nullptr);
  ~VaultSession() override;

  bool hasVault() const { return _hasVault; }
  bool loaded() const { return _loaded; }
  bool locked() const { return !_vaultKey; }
  bool unlocked() const { return bool(_vaultKey); }
  int idleMinutes() const { return _idleMinutes; }
  bool idleTimerRunning() const;
  // The backend calls of the vault (needs a backend).
  VaultApi &api() const { return *_api; }

  void setIdleMinutes(int minutes);
  // Asks the backend whether the user has a vault, then marks the session loaded. A failure
  // leaves both flags as they were.
  QCoro::Task<> refresh();
  // Forgets the key and both flags and stops the idle timer.
  void reset();
  // While unlocked: the idle time starts again.
  void touch();
  // Forgets the key; `hasVault` and `loaded` stay.
  void lock();

  // Answers the first recovery code.
  QCoro::Task<QString> setup(QString pin);
  QCoro::Task<> unlockWithPin(QString pin);
  QCoro::Task<> unlockWithRecovery(QString code);
  QCoro::Task<> changePin(QString newPin);
  QCoro::Task<QString> regenerateRecovery();

  // Every call uses a new note or file key, wrapped by the vault key. "locked" without a key.
  SealedNote encryptNote(const QString &title, const Json &content) const;
  OpenedNote decryptNote(const QString &ciphertext, const QString &noteKeyWrapped) const;
  SealedBytes encryptBytes(const QByteArray &plain) const;
  QByteArray decryptBytes(const QByteArray &sealed, const QString &keyWrapped) const;

  // Keeps a sealed note to be sent without the key: at once, and again at every `sendUnsent` until
  // it is on the server. A later one for the same note replaces the earlier. What is kept is in the
  // kept store as well until it is sent or replaced; a user's kept notes of an earlier run come
  // back at `refresh`, at an unlock and at `sendUnsent`. An edit of an existing note names the
  // row's `updated_at` it started from.
  void keepUnsent(std::optional<QString> noteId, SealedNote sealed, std::optional<QString> baseUpdatedAt = std::nullopt);
  // Sends what is kept for the signed-in user; what fails stays for the next try. An edit whose row
  // changed meanwhile, left the vault or is gone does not replace it: it becomes a new vault note
  // titled by `setCopyTitle` (that needs the key, so without it the edit waits for the unlock).
  QCoro::Task<> sendUnsent();
  // The newest sealed form of a note that has not reached the server yet.
  std::optional<SealedNote> unsentNote(const QString &noteId) const;
  // The row's `updated_at` that newest kept form started from.
  std::optional<QString> unsentBase(const QString &noteId) const;
  // The title of the new vault note that takes an edit its row no longer fits.
  void setCopyTitle(std::function<QString(const QString &title)> copyTitle) { _copyTitle = std::move(copyTitle); }
  // A save of the note itself reached the server: an earlier kept form must not follow it.
  void forgetUnsent(const QString &noteId);
  int unsentCount() const { return int(_unsent.size()); }

  // The text of a rich note's blocks, one line per block, depth first; empty for a Markdown note.
  static QString plainText(const Json &content);

 Q_SIGNALS:
  void changed();
  // Sent while the key is still there, just before it goes (lock, idle lock, reset): the last
  // pending edits can still be sealed.
  void aboutToLock();
  // A kept note reached the server (`noteId`: its identifier there).
  void unsentSent(const QString &noteId);
  // Once per send: the titles of the notes whose kept edit went to a new vault note instead.
  void unsentKeptAsCopies(const QStringList &titles);

 private:
  VaultKeyPtr requireKey() const;
  void keep(VaultKeyPtr key);
  void startIdle();
  std::optional<QString> signedInUser() const;
  // Reads `userId`'s notes of an earlier run from the kept store, once per user.
  void loadKept(const std::optional<QString> &userId);
  void writeKept(const QString &userId);
  // The kept edit sealed again under the copy title, and the title it had; none while locked.
  std::optional<std::pair<SealedNote, QString>> resealAsCopy(const SealedNote &sealed) const;

  std::unique_ptr<VaultApi> _api;
  std::unique_ptr<ClockTimer> _idleTimer;
  VaultKeyPtr _vaultKey;
  bool _hasVault = false;
  bool _loaded = false;
  int _idleMinutes = defaultIdleMinutes;
  std::vector<UnsentVaultNote> _unsent;
  KeyValueStore *_keptStore = nullptr;
  QStringList _keptLoaded;
  bool _sendingUnsent = false;
  bool _sendAgain = false;
  std::function<QString(const QString &)> _copyTitle;
};
