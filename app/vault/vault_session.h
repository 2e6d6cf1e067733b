#pragma once
// The vault's state for the whole process: whether the user has a vault (`refresh`), and while it
// is unlocked the vault key, in memory only. Sets the vault up, unlocks it by PIN or recovery
// code, changes the PIN, makes a new recovery code, locks by hand or after idle minutes on the
// injectable clock, and seals and opens vault notes and files for everyone else.
#include <QByteArray>
#include <QHash>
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

// A sealed note that could not be sent yet (offline, or the key went while it was on its way).
// `noteId`: the row the edit replaces, none for a note that does not exist on the server yet.
// `baseUpdatedAt`: the row's `updated_at` the edit started from; the kept form only replaces the row
// while the row still holds it, or holds what this device wrote itself.
struct UnsentVaultNote {
  QString userId;
  std::optional<QString> noteId;
  SealedNote sealed;
  std::optional<QString> baseUpdatedAt;
  // The identifier it goes out under as a note of its own: a new note, or an edit whose row another
  // device changed (then the kept form becomes a copy). Chosen once and kept with it, so that a
  // creation whose answer was lost is not made twice.
  std::optional<QString> ownNoteId;
  // Its place among the forms this run sealed; 0: kept by an earlier run, older than all of them.
  quint64 order = 0;
};

// A note's sealed form and the row's `updated_at` it stands on.
struct VaultNoteForm {
  SealedNote sealed;
  std::optional<QString> updatedAt;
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
  // kept store as well until it is sent or overtaken; a user's kept notes of an earlier run come
  // back at `refresh`, at an unlock and at `sendUnsent`. An edit of an existing note names the
  // row's `updated_at` it started from.
  void keepUnsent(std::optional<QString> noteId, SealedNote sealed, std::optional<QString> baseUpdatedAt = std::nullopt);
  // Sends what is kept for the signed-in user; what fails stays for the next try. An edit replaces
  // its row while the row is as the edit found it or holds a form this device wrote before it; a
  // row that holds a later form of this device has overtaken it. A row another device changed, that
  // left the vault or is gone keeps what it holds: the edit becomes a new vault note titled by
  // `setCopyTitle` (that needs the key, so without it the edit waits for the unlock).
  QCoro::Task<> sendUnsent();
  // The newest form of the note this device knows, given the row as it was read: one kept for the
  // connection, else the last one this device wrote while the row read is not newer.
  VaultNoteForm newestForm(const QString &noteId, VaultNoteForm asRead) const;
  // A form of a note sealed to be written (none: a note still to be made): once the row holds it,
  // its change was this device's own. Answers the form's place in this run's order.
  quint64 sealedForWriting(const std::optional<QString> &noteId, const SealedNote &sealed);
  // A write of this device reached the note's row (`updatedAt`: the row's time now, empty when the
  // server named none): forms kept before `order` must not follow it.
  void noteWritten(const QString &noteId, const SealedNote &sealed, const QString &updatedAt, quint64 order);
  // The title of the new vault note that takes an edit its row no longer fits.
  void setCopyTitle(std::function<QString(const QString &title)> copyTitle) { _copyTitle = std::move(copyTitle); }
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
  enum class KeptFate { waits, sent, overtaken, copied };
  struct KeptSend {
    KeptFate fate = KeptFate::waits;
    QString noteId;  // where it went
    QString title;   // of the note an edit was copied from
  };
  // One kept note to the server; failures of the server reach the caller.
  QCoro::Task<KeptSend> sendKept(UnsentVaultNote note);
  // Makes it as a note of its own under its one identifier (an edit of another note sealed again
  // under the copy title first).
  QCoro::Task<KeptSend> createKept(UnsentVaultNote note);
  // The kept note that is `note` (same user, note and form), if it is still kept.
  UnsentVaultNote *findKept(const UnsentVaultNote &note);
  // The order of a form this run sealed for `noteId`, if `ciphertext` is one.
  std::optional<quint64> ownFormOrder(const QString &noteId, const QString &ciphertext) const;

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
  quint64 _formOrder = 0;
  // The forms this run sealed per note (by a digest of the ciphertext), with their order.
  QHash<QString, QHash<QByteArray, quint64>> _sealedForms;
  // The last form this run wrote per note, with the row's time and its order.
  struct WrittenForm {
    SealedNote sealed;
    QString updatedAt;
    quint64 order = 0;
  };
  QHash<QString, WrittenForm> _written;
};
