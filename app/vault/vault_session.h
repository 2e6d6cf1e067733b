#pragma once
// The vault's state for the whole process: whether the user has a vault (`refresh`), and while it
// is unlocked the vault key, in memory only. Sets the vault up, unlocks it by PIN or recovery
// code, changes the PIN, makes a new recovery code, locks by hand or after idle minutes on the
// injectable clock, and seals and opens vault notes and files for everyone else.
#include <QByteArray>
#include <QHash>
#include <QList>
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
  std::optional<QString> baseUpdatedAt{};
  // The identifier it goes out under as a note of its own: a new note, or an edit whose row another
  // device changed (then the kept form becomes a copy). Chosen once and kept with it, so that a
  // creation whose answer was lost is not made twice.
  std::optional<QString> ownNoteId{};
  // Its place among the forms this run sealed; 0: kept by an earlier run, older than all of them.
  quint64 order = 0;
  // Forms of the note that its row may hold without another device having changed it (their
  // `VaultSession::formDigest`s): the form the edit started from, and forms this device had sent
  // whose answer had not come when this one was kept.
  QList<QByteArray> earlierForms{};
};

// What became of one form written to its note's row.
struct VaultRowWrite {
  enum class Fate {
    // The row holds it now (`updatedAt`: the row's time, empty when the server named none).
    written,
    // The row holds a later form of this device's, which has all of it.
    overtaken,
    // Another device changed the row, or it left the vault or is gone: the form is nowhere.
    changedElsewhere,
    // The row changed again while it was looked at: nothing was written, a later try may be.
    writtenMeanwhile,
  };
  Fate fate = Fate::writtenMeanwhile;
  QString updatedAt{};
};

// The vault note made of an edit that its row no longer takes.
struct VaultNoteCopy {
  QString noteId;
  QString updatedAt;  // empty when the server named none
  QString title;      // of the note it was copied from
  QString copyTitle;
};

// A note's sealed form and the row's `updated_at` it stands on.
struct VaultNoteForm {
  SealedNote sealed;
  std::optional<QString> updatedAt{};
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
  // it is on the server. A newer form of the same note replaces an older one, never the reverse
  // (a save that fails after a newer form was kept has nothing that form lacks). What is kept is in
  // the kept store as well until it is sent or overtaken; a user's kept notes of an earlier run come
  // back at `refresh`, at an unlock and at `sendUnsent`. An edit of an existing note names the
  // row's `updated_at` it started from.
  void keepUnsent(std::optional<QString> noteId, SealedNote sealed, std::optional<QString> baseUpdatedAt = std::nullopt);
  // The same with all it may say: `ownNoteId` for a new note (or an edit that goes to a copy) made
  // under that identifier, `order` the form's place from `sealedForWriting` (0: sealed now),
  // `earlierForms`. The user is the signed-in one.
  void keepUnsent(UnsentVaultNote note);
  // Sends what is kept for the signed-in user; what fails stays for the next try. An edit is
  // written as `writeForm` writes it. A row another device changed, that left the vault or is gone
  // keeps what it holds: the edit becomes a new vault note titled by `setCopyTitle` (that needs the
  // key, so without it the edit waits for the unlock).
  QCoro::Task<> sendUnsent();
  // Writes one form of a note: over its row while no other device changed it, or (`create`) as a
  // new row under `noteId` unless one is there already. The row is as the form found it when it
  // still has `baseUpdatedAt` or one of `earlierForms` (as `UnsentVaultNote`'s); a row holding a
  // form this device wrote (this one, whose answer was lost, an earlier one) is taken over, and one
  // holding a later form of this device has overtaken it. Failures of the server reach the caller.
  QCoro::Task<VaultRowWrite> writeForm(QString noteId, SealedNote sealed, std::optional<QString> baseUpdatedAt,
                                       quint64 order, bool create = false, QList<QByteArray> earlierForms = {});
  // An edit its row no longer takes, made a vault note of its own under `copyId` (titled by
  // `setCopyTitle`) and reported by `unsentKeptAsCopies`. Fails without the key.
  QCoro::Task<VaultNoteCopy> saveAsCopy(QString copyId, SealedNote sealed, quint64 order);
  // A change made here to note `noteId` outside the vault, which lost its race to the note's move
  // into the vault on another device (kept by the sync meanwhile): made a vault note of its own
  // under `copyId`, titled by `setCopyTitle`, beside the note it was made to, whose text it does
  // not replace (the vault keeps no history, and the moved note may hold a change this one never
  // saw). Nothing is made when the note holds that very text already, or (an earlier try whose
  // answer was lost) a row has `copyId` already. Answers the copy's title, none when the note
  // holds the text. Needs the key; failures of the server reach the caller.
  QCoro::Task<std::optional<QString>> saveOutsideChangeAsCopy(QString noteId, QString copyId, QString title,
                                                              Json content);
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
  // What tells one sealed form from every other (it names nothing of the note's text).
  static QByteArray formDigest(const QString &ciphertext);
  // The identifier of a vault note this device makes, chosen before it is made.
  static QString newNoteIdentifier();

 Q_SIGNALS:
  void changed();
  // Sent while the key is still there, just before it goes (lock, idle lock, reset): the last
  // pending edits can still be sealed.
  void aboutToLock();
  // A kept note reached the server (`noteId`: its identifier there).
  void unsentSent(const QString &noteId);
  // Once per send (or save of an open note): the titles of the notes whose edit went to a new vault
  // note instead.
  void unsentKeptAsCopies(const QStringList &titles);

 private:
  VaultKeyPtr requireKey() const;
  void keep(VaultKeyPtr key);
  void startIdle();
  std::optional<QString> signedInUser() const;
  // Reads `userId`'s notes of an earlier run from the kept store, once per user.
  void loadKept(const std::optional<QString> &userId);
  void writeKept(const QString &userId);
  struct CopyForm {
    SealedNote sealed;
    QString title;
    QString copyTitle;
  };
  // An edit sealed again under the copy title; none while locked.
  std::optional<CopyForm> resealAsCopy(const SealedNote &sealed) const;
  // An edit made a note of its own under `copyId`; none while locked, or when its row changed
  // again as it was written.
  QCoro::Task<std::optional<VaultNoteCopy>> makeCopy(QString copyId, SealedNote sealed, quint64 order);
  enum class KeptFate { waits, sent, overtaken, copied };
  struct KeptSend {
    KeptFate fate = KeptFate::waits;
    QString noteId{};  // where it went
    QString title{};   // of the note an edit was copied from
  };
  // One kept note to the server; failures of the server reach the caller.
  QCoro::Task<KeptSend> sendKept(UnsentVaultNote note);
  // Makes it as a note of its own under its one identifier (an edit of another note becomes a copy).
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
