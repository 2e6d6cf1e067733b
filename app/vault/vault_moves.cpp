/*
 * Carries a note across the vault's border in either direction, with the session doing the sealing
 * and opening and its API the transfers. Moving in is a fetch, a seal and one row write. Moving
 * out goes through the files first, collecting a map from old to new paths that then serves both
 * the content and the attachment rows. The session is held by reference across every wait, so it
 * must outlive the task.
 */
#include "app/vault/vault_moves.h"

#include <QCryptographicHash>
#include <QHash>

#include "app/vault/vault_api.h"
#include "app/vault/vault_session.h"

// Walks arrays and objects recursively and builds a new value. Only a whole text matches: with
// "a/1" mapped to "b/2", "a/1" becomes "b/2" but "see a/1" stays. Object keys are left alone, even
// if they equal a path.
Json withStoragePathsReplaced(const Json &content, const QHash<QString, QString> &paths) {
  if (content.is_string()) {
    const QString text = fromStd(content.get<std::string>());
    return paths.contains(text) ? Json(toStd(paths.value(text))) : content;
  }
  if (content.is_array()) {
    Json out = Json::array();
    for (const Json &item : content) out.push_back(withStoragePathsReplaced(item, paths));
    return out;
  }
  if (content.is_object()) {
    Json out = Json::object();
    for (auto it = content.begin(); it != content.end(); ++it) out[it.key()] = withStoragePathsReplaced(it.value(), paths);
    return out;
  }
  return content;
}

QCoro::Task<> sealNoteIntoVault(VaultSession &session, QString noteId) {
  VaultApi &api = session.api();
  auto fetchingPlain = api.fetchPlainNote(noteId);
  const PlainNote plain = co_await std::move(fetchingPlain);
  const SealedNote sealed = session.encryptNote(plain.title, plain.content);
  auto sealingRow = api.moveIntoVault(noteId, sealed.ciphertext, sealed.noteKeyWrapped);
  co_await std::move(sealingRow);
}

QCoro::Task<> openNoteOutOfVault(VaultSession &session, QString noteId, QString ciphertext, QString noteKeyWrapped,
                                 std::optional<QString> folderId) {
  VaultApi &api = session.api();
  // Opened before any transfer: if the note does not decrypt, the exception ends the move with
  // nothing uploaded.
  const OpenedNote opened = session.decryptNote(ciphertext, noteKeyWrapped);
  // Every sealed file first becomes an ordinary object; until the row is written back nothing
  // the vault note refers to has changed, so a failure here leaves the note as it was.
  auto sealedFileRows = api.fetchSealedAttachments(noteId);
  const QList<VaultAttachmentRow> sealedFiles = co_await std::move(sealedFileRows);
  QHash<QString, QString> newPaths;
  QList<QPair<VaultAttachmentRow, qint64>> plainSizes;
  for (const VaultAttachmentRow &row : sealedFiles) {
    auto downloading = api.downloadAttachment(row.storagePath);
    const QByteArray stored = co_await std::move(downloading);
    const QByteArray plain = session.decryptBytes(stored, row.keyWrapped);
    // The hash is taken over the opened bytes, the same ones that are uploaded, not over the
    // sealed object.
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(plain, QCryptographicHash::Md5).toHex());
    auto uploading = api.uploadPlainAttachment(plain, row.fileName, hash, row.mime);
    const QString newPath = co_await std::move(uploading);
    newPaths.insert(row.storagePath, newPath);
    // The size is noted now, while the opened bytes are at hand; the marking loop runs after they
    // are gone.
    plainSizes.append({row, plain.size()});
  }
  const Json content = withStoragePathsReplaced(opened.content, newPaths);
  auto openingRow = api.moveOutOfVault(noteId, content, folderId, VaultSession::plainText(content), opened.title);
  co_await std::move(openingRow);
  // The attachment rows change only after the note's row holds the new paths, so a failed upload
  // or row write leaves them all marked as sealed.
  for (const auto &[row, size] : plainSizes) {
    auto marking = api.markAttachmentPlain(row.id, newPaths.value(row.storagePath), size);
    co_await std::move(marking);
  }
}
