#pragma once
// The vault's one door to the backend, online only: the key row of `vault_keys`, the edge
// function "vault-unlock" (pepper of the PIN key, attempt reset), vault notes as rows of `notes`
// and encrypted attachments in the bucket "attachments". Failures reach the caller as they come.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "engine/infra/json.h"

class BackendClient;

struct VaultKeyRow {
  QString vkPin, saltPin, vkRecovery, saltRecovery;
};

// An attachment row of a vault note whose object is sealed.
struct VaultAttachmentRow {
  QString id, storagePath, fileName, mime, keyWrapped;
};

// A vault row as a write left it: its identifier and the `updated_at` the server holds now.
struct VaultRowStamp {
  QString id;
  QString updatedAt;
};

// What a vault note's row holds now: tells a row this device wrote from one another device changed.
struct VaultRowNow {
  QString ciphertext;
  QString updatedAt;
  QString noteKeyWrapped{};
  // Still a vault note, not deleted.
  bool liveVaultNote = false;
};

struct PlainNote {
  Json content = Json::object();
  QString title;
};

class VaultApi {
 public:
  static constexpr const char *placeholderTitle = "\xF0\x9F\x94\x92 Kluis-notitie";
  static constexpr const char *bucket = "attachments";

  explicit VaultApi(BackendClient &client) : _client(client) {}
  BackendClient &client() const { return _client; }

  QCoro::Task<bool> hasVault();
  QCoro::Task<std::optional<VaultKeyRow>> fetchKeyRow();
  QCoro::Task<> insertKeys(QString saltPin, QString saltRecovery, QString vkPin, QString vkRecovery);
  QCoro::Task<> updateWraps(std::optional<QString> vkPin, std::optional<QString> saltPin,
                            std::optional<QString> vkRecovery, std::optional<QString> saltRecovery);

  // Throws VaultLockedException ("locked") or VaultException (the function's code, else "pdk_failed").
  QCoro::Task<QByteArray> pepperKey(QByteArray keyBytes);
  // Never fails.
  QCoro::Task<> resetLockout();

  QCoro::Task<Json> fetchVaultNotes();
  QCoro::Task<PlainNote> fetchPlainNote(QString noteId);
  // Seals the row and removes the note's earlier versions: the vault keeps no history.
  QCoro::Task<> moveIntoVault(QString noteId, QString ciphertext, QString noteKeyWrapped);
  QCoro::Task<> moveOutOfVault(QString noteId, Json content, std::optional<QString> folderId, QString searchText,
                               QString title);
  QCoro::Task<QString> createVaultNote(QString ciphertext, QString noteKeyWrapped);
  QCoro::Task<VaultRowStamp> createStampedVaultNote(QString ciphertext, QString noteKeyWrapped);
  // Creates the note under `noteId` unless a row has that identifier already (none then): a write
  // whose answer was lost is not made a second time.
  QCoro::Task<std::optional<VaultRowStamp>> createVaultNoteIfAbsent(QString noteId, QString ciphertext,
                                                                    QString noteKeyWrapped);
  // Answers the row's new `updated_at`; fails when no row took the write.
  QCoro::Task<QString> updateVaultNote(QString noteId, QString ciphertext, QString noteKeyWrapped);
  // Writes only over the row as it was at `baseUpdatedAt`: still a vault note, not deleted, not
  // changed since. None: the row changed, left the vault or is gone, and nothing was written.
  QCoro::Task<std::optional<QString>> updateVaultNoteIfUnchanged(QString noteId, QString ciphertext,
                                                                 QString noteKeyWrapped, QString baseUpdatedAt);
  // None: no row of the user has that identifier.
  QCoro::Task<std::optional<VaultRowNow>> fetchVaultRow(QString noteId);
  QCoro::Task<> softDeleteNote(QString noteId);

  // Every upload gets a path of its own (user/vault/<hash>-<random>.enc) and never overwrites one,
  // so each row's wrapped key keeps opening its object. Answers the path.
  QCoro::Task<QString> uploadEncryptedAttachment(QByteArray sealed, QString fileName, QString hash, QString keyWrapped,
                                                 QString mime, QString noteId);
  QCoro::Task<std::optional<QString>> attachmentKeyWrapped(QString storagePath);
  QCoro::Task<QByteArray> downloadAttachment(QString storagePath);

  // Moving out: the note's sealed attachments, a plain upload at the ordinary path, and the row
  // pointed at it.
  QCoro::Task<QList<VaultAttachmentRow>> fetchSealedAttachments(QString noteId);
  QCoro::Task<QString> uploadPlainAttachment(QByteArray bytes, QString fileName, QString hash, QString mime);
  QCoro::Task<> markAttachmentPlain(QString attachmentId, QString storagePath, qint64 sizeBytes);

 private:
  QString userId() const;

  BackendClient &_client;
};
