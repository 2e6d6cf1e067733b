/*
 * Turns sealed vault notes into the plain form a backup holds, and back. Collecting decrypts row
 * by row and fetches each note's files one after another, keyed by an entry name built from the
 * file's hash. Restoring creates the new note first and then uploads the files against its id.
 * Both hold the session through a guarded pointer and test it again before using it after a wait,
 * because it can vanish while a request is under way.
 */
#include "app/backup/vault_backup.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QSet>

#include "app/backup/backup_store.h"
#include "app/vault/vault_api.h"
#include "app/vault/vault_errors.h"
#include "app/vault/vault_session.h"
#include "engine/infra/clock.h"

namespace detail_vault_backup {

// A missing key, a null and a value that is no string all read as an empty string, so callers have
// one case to test.
QString rowText(const Json &row, const char *key) {
  auto it = row.find(key);
  return it != row.end() && it->is_string() ? fromStd(it->get<std::string>()) : QString();
}

// The session is process-wide, yet a wait may outlast it: without it the key is gone too.
VaultSession &stillThere(const QPointer<VaultSession> &session) {
  if (!session) throw VaultException(QStringLiteral("locked"));
  return *session;
}

}  // namespace detail_vault_backup

QCoro::Task<VaultBackupContents> VaultBackup::collect(BackupStore &store, VaultSession &session, Clock &clock) {
  using detail_vault_backup::rowText;
  using detail_vault_backup::stillThere;
  QPointer<VaultSession> vault(&session);
  auto vaultRows = session.api().fetchVaultNotes();
  const Json rows = co_await std::move(vaultRows);
  VaultBackupContents contents;
  if (!rows.is_array()) co_return contents;
  // Entry names that failed once: another note with the same file neither tries it again nor
  // counts it twice.
  QSet<QString> missing;
  for (const Json &row : rows) {
    const QString ciphertext = rowText(row, "ciphertext");
    const QString noteKeyWrapped = rowText(row, "note_key_wrapped");
    // Decrypting needs both values; a row lacking either is passed over and not counted as
    // missing.
    if (ciphertext.isEmpty() || noteKeyWrapped.isEmpty()) continue;
    const OpenedNote opened = stillThere(vault).decryptNote(ciphertext, noteKeyWrapped);
    BackupNote note;
    note.id = rowText(row, "id");
    note.title = opened.title;
    note.content = opened.content;
    // An unreadable creation time becomes the current time, and an unreadable change time becomes
    // the creation time.
    note.createdAt = UtcTime::parseIso(rowText(row, "created_at")).value_or(clock.now());
    note.updatedAt = UtcTime::parseIso(rowText(row, "updated_at")).value_or(note.createdAt);
    note.isVault = true;

    auto noteFiles = store.fetchAttachments(note.id);
    const QList<Attachment> attachments = co_await std::move(noteFiles);
    for (const Attachment &attachment : attachments) {
      // An attachment without a hash goes by its own id, so the `hash` of a reference is not
      // always a checksum.
      const QString hash = attachment.hash && !attachment.hash->isEmpty() ? *attachment.hash : attachment.id;
      const QString entry = QStringLiteral("vault-attachments/") + hash +
                            attachmentEntryExtension(attachment.fileName, attachment.mime, false);
      if (missing.contains(entry)) continue;
      std::optional<QByteArray> plain;
      try {
        auto wrappedKey = stillThere(vault).api().attachmentKeyWrapped(attachment.storagePath);
        const std::optional<QString> keyWrapped = co_await std::move(wrappedKey);
        auto storedBytes = store.downloadAttachment(attachment.storagePath);
        const QByteArray stored = co_await std::move(storedBytes);
        plain = keyWrapped ? stillThere(vault).decryptBytes(stored, *keyWrapped) : stored;
      } catch (const VaultException &) {
        // Rethrown ahead of the general handler, which would count the file as missing and carry
        // on.
        throw;
      } catch (const std::exception &) {
        missing.insert(entry);
        continue;
      }
      // Notes that share a file each get a reference, while its bytes are kept once.
      if (!contents.files.contains(entry)) contents.files.insert(entry, *plain);
      note.attachments.append({hash, attachment.mime, attachment.fileName, int64_t(plain->size()), entry});
    }
    contents.notes.append(std::move(note));
  }
  contents.missingAttachments = int(missing.size());
  co_return contents;
}

QCoro::Task<> VaultBackup::restoreNote(VaultSession &session, BackupNote note, BackupEntryReader readFile) {
  using detail_vault_backup::stillThere;
  QPointer<VaultSession> vault(&session);
  // Runs before the first wait, while the plain reference is still good; later uses go through
  // `vault`.
  const SealedNote sealed = session.encryptNote(note.title, note.content);
  auto created = session.api().createVaultNote(sealed.ciphertext, sealed.noteKeyWrapped);
  // The uploads need this id. If one of them throws, the note and the files already uploaded stay.
  const QString noteId = co_await std::move(created);
  for (const BackupAttachmentRef &ref : note.attachments) {
    auto entryBytes = readFile(ref.file);
    const std::optional<QByteArray> plain = co_await std::move(entryBytes);
    if (!plain) continue;
    // Computed from the bytes, since the reference's own hash can be an attachment id.
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(*plain, QCryptographicHash::Md5).toHex());
    const SealedBytes file = stillThere(vault).encryptBytes(*plain);
    auto uploaded = stillThere(vault).api().uploadEncryptedAttachment(file.bytes, ref.fileName, hash, file.keyWrapped,
                                                                      ref.mime, noteId);
    co_await std::move(uploaded);
  }
}
