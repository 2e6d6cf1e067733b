/*
 * Carries the vault's wrapped keys, sealed notes and sealed attachments between the app and the
 * backend's tables, storage and unlock function. Notes and files arrive here already sealed and
 * leave still sealed; besides making random path names, the crypto helper only supplies the scheme
 * tag and decodes base64. A note enters the vault by a new row or by moveIntoVault, is rewritten
 * by one of two updates, and leaves through moveOutOfVault or a soft delete. The `updated_at` that
 * creating, updating and fetching hand back is the base for a later conditional update. For
 * attachments the bytes are stored first and the table row is written afterwards, so the row's
 * path leads to an object.
 */
#include "app/vault/vault_api.h"

#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/backend/backend_errors.h"
#include "app/backend/functions_client.h"
#include "app/backend/storage_client.h"
#include "app/data/local/attachment_files.h"
#include "app/vault/vault_crypto.h"
#include "app/vault/vault_errors.h"
#include "engine/infra/clock.h"

namespace detail_vault_api {

// A missing key, a JSON null and a value of another type all come back as an empty string, so
// callers test for emptiness and cannot tell these cases apart.
QString text(const Json &row, const char *key) {
  auto it = row.find(key);
  return it != row.end() && it->is_string() ? fromStd(it->get<std::string>()) : QString();
}

// A new vault row: the placeholder title and no content; the note itself is in the ciphertext.
Json newVaultRow(const QString &ciphertext, const QString &noteKeyWrapped) {
  // The row carries no id: createVaultNoteIfAbsent adds the caller's own, while
  // createStampedVaultNote reads the new one from the reply.
  Json row = Json::object();
  row["title"] = VaultApi::placeholderTitle;
  row["content"] = Json::object();
  row["is_vault"] = true;
  row["ciphertext"] = toStd(ciphertext);
  row["note_key_wrapped"] = toStd(noteKeyWrapped);
  row["cipher_alg"] = VaultCrypto::schemeTag;
  return row;
}

// The object test comes first because `value` throws on anything else. Only the exact text counts:
// {"error":"locked"} is true, {"error":"other"} and a null body are false.
bool isLocked(const Json &body) { return body.is_object() && body.value("error", Json()) == Json("locked"); }

}  // namespace detail_vault_api

using namespace detail_vault_api;

// Throws when nobody is signed in. The methods that use it call it before they send anything, so a
// missing session leaves the backend untouched.
QString VaultApi::userId() const {
  const auto user = _client.auth().currentUser();
  if (!user) throw AuthError::sessionMissing();
  return user->id;
}

// One row is enough for the answer, hence the limit. A reply that is not an array counts as no
// vault, just as an empty one does.
QCoro::Task<bool> VaultApi::hasVault() {
  auto ownerRows = _client.from(QStringLiteral("vault_keys")).select(QStringLiteral("owner_id")).limit(1).rows();
  const Json rows = co_await std::move(ownerRows);
  co_return rows.is_array() && !rows.empty();
}

// nullopt means that there is no key row. A row with a missing column still comes back, with that
// field empty.
QCoro::Task<std::optional<VaultKeyRow>> VaultApi::fetchKeyRow() {
  auto keyRows = _client.from(QStringLiteral("vault_keys"))
                        .select(QStringLiteral("vk_pin,salt_pin,vk_recovery,salt_recovery"))
                        .limit(1)
                        .rows();
  const Json rows = co_await std::move(keyRows);
  if (!rows.is_array() || rows.empty()) co_return std::nullopt;
  const Json &row = rows.front();
  co_return VaultKeyRow{text(row, "vk_pin"), text(row, "salt_pin"), text(row, "vk_recovery"), text(row, "salt_recovery")};
}

// The salts come before the wrapped keys here, while updateWraps takes each wrapped key before its
// salt. All are strings, so a swapped pair compiles and ends up in the wrong columns.
QCoro::Task<> VaultApi::insertKeys(QString saltPin, QString saltRecovery, QString vkPin, QString vkRecovery) {
  Json row = Json::object();
  row["vk_pin"] = toStd(vkPin);
  row["salt_pin"] = toStd(saltPin);
  row["vk_recovery"] = toStd(vkRecovery);
  row["salt_recovery"] = toStd(saltRecovery);
  auto insertingKeys = _client.from(QStringLiteral("vault_keys")).insert(row).execute();
  co_await std::move(insertingKeys);
}

// Changes only the parts that are given: with just `vkPin` and `saltPin`, the recovery pair keeps
// its stored values. A wrapped key and its salt belong together, so pass both when the salt
// changes.
QCoro::Task<> VaultApi::updateWraps(std::optional<QString> vkPin, std::optional<QString> saltPin,
                                    std::optional<QString> vkRecovery, std::optional<QString> saltRecovery) {
  const QString owner = userId();
  Json change = Json::object();
  if (vkPin) change["vk_pin"] = toStd(*vkPin);
  if (saltPin) change["salt_pin"] = toStd(*saltPin);
  if (vkRecovery) change["vk_recovery"] = toStd(*vkRecovery);
  if (saltRecovery) change["salt_recovery"] = toStd(*saltRecovery);
  // Set even when no other part is given, so such a call still writes the row's time.
  change["updated_at"] = toStd(_client.clock().now().toIso());
  auto updatingWraps = _client.from(QStringLiteral("vault_keys")).update(change).eq(QStringLiteral("owner_id"), owner).execute();
  co_await std::move(updatingWraps);
}

// Sends the key bytes as base64 in `dk` and returns the decoded `pdk` of the reply. A lockout
// becomes VaultLockedException and other refusals by the function a VaultException; errors that
// are not a FunctionError, such as one from the transport, pass through unchanged.
QCoro::Task<QByteArray> VaultApi::pepperKey(QByteArray keyBytes) {
  Json body = Json::object();
  body["dk"] = std::string(keyBytes.toBase64().constData());
  // Declared outside the try, so that the handler below covers the call alone and the reply is
  // judged after it.
  Json reply;
  try {
    auto invoking = _client.functions().invoke(QStringLiteral("vault-unlock"), body);
    reply = (co_await std::move(invoking)).data;
  } catch (const FunctionError &error) {
    const Json &details = error.details();
    // Must precede the general case: "locked" is a string too, and would otherwise surface as an
    // ordinary VaultException.
    if (isLocked(details)) throw VaultLockedException();
    // The function's own code is passed on: {"error":"x"} throws with "x", while {"error":5} or a
    // body without the key falls through to "pdk_failed".
    if (details.is_object() && details.contains("error") && details["error"].is_string())
      throw VaultException(fromStd(details["error"].get<std::string>()));
    throw VaultException(QStringLiteral("pdk_failed"));
  }
  if (reply.is_object() && reply.contains("pdk") && reply["pdk"].is_string()) {
    // Text that does not decode is reported like a missing key, so callers need not handle
    // VaultCryptoError as well.
    try {
      co_return VaultCrypto::unb64(fromStd(reply["pdk"].get<std::string>()));
    } catch (const VaultCryptoError &) {
      throw VaultException(QStringLiteral("pdk_failed"));
    }
  }
  // A call that succeeds can still carry the lockout in its body, so the reply gets the same test
  // as the error details.
  if (isLocked(reply)) throw VaultLockedException();
  throw VaultException(QStringLiteral("pdk_failed"));
}

// Uses the same function as pepperKey, told apart by `action` in the body. Failures derived from
// std::exception end here, so an unlock that already succeeded is not undone by this call.
QCoro::Task<> VaultApi::resetLockout() {
  try {
    Json body = Json::object();
    body["action"] = "reset";
    auto resetting = _client.functions().invoke(QStringLiteral("vault-unlock"), body);
    co_await std::move(resetting);
  } catch (const std::exception &) {
    // A count that is not cleared only makes a later lockout come sooner.
  }
}

// Returns the rows as received, most recently changed first and still sealed. Unlike the other
// list reads it does not check the shape, so the caller has to.
QCoro::Task<Json> VaultApi::fetchVaultNotes() {
  auto vaultRows = _client.from(QStringLiteral("notes"))
      .select(QStringLiteral("id,ciphertext,note_key_wrapped,created_at,updated_at"))
      .eq(QStringLiteral("is_vault"), true)
      .isNull(QStringLiteral("deleted_at"))
      .order(QStringLiteral("updated_at"), Order::desc)
      .rows();
  co_return co_await std::move(vaultRows);
}

// Content that is missing or not an object leaves the note's default content in place, and a
// missing title becomes empty.
QCoro::Task<PlainNote> VaultApi::fetchPlainNote(QString noteId) {
  auto plainRow = _client.from(QStringLiteral("notes")).select(QStringLiteral("title,content")).eq(QStringLiteral("id"), noteId).single().row();
  const Json row = co_await std::move(plainRow);
  PlainNote note;
  // `contains` has to come first: `row` is const, and indexing a const object by a key it lacks is
  // undefined.
  if (row.contains("content") && row["content"].is_object()) note.content = row["content"];
  note.title = text(row, "title");
  co_return note;
}

// Two requests, not one transaction: the first replaces the readable fields with the ciphertext,
// the second deletes the old versions. If the second throws, the note is already in the vault.
QCoro::Task<> VaultApi::moveIntoVault(QString noteId, QString ciphertext, QString noteKeyWrapped) {
  Json change = Json::object();
  change["is_vault"] = true;
  change["title"] = placeholderTitle;
  change["content"] = Json::object();
  // The search text is made of the note's words. Left as it was, it would keep them readable
  // beside the ciphertext.
  change["search_text"] = "";
  change["has_open_todos"] = false;
  // The folder is forgotten here, which is why moveOutOfVault has to be told one.
  change["folder_id"] = nullptr;
  change["ciphertext"] = toStd(ciphertext);
  change["note_key_wrapped"] = toStd(noteKeyWrapped);
  change["cipher_alg"] = VaultCrypto::schemeTag;
  auto movingIn = _client.from(QStringLiteral("notes")).update(change).eq(QStringLiteral("id"), noteId).execute();
  co_await std::move(movingIn);
  // Its earlier versions hold the text in the clear: they go with the move, whether or not the
  // backend removes them itself. The row is sealed first, so a failure never leaves a plain note
  // without its history; the failure reaches the caller.
  auto droppingVersions = _client.from(QStringLiteral("note_versions")).remove().eq(QStringLiteral("note_id"), noteId).execute();
  co_await std::move(droppingVersions);
}

// Restores the readable fields and clears the sealed ones in a single update. The wrapped key goes
// with the ciphertext, so the caller must already hold the opened content: afterwards the row has
// nothing left to decrypt.
QCoro::Task<> VaultApi::moveOutOfVault(QString noteId, Json content, std::optional<QString> folderId, QString searchText,
                                       QString title) {
  Json change = Json::object();
  change["is_vault"] = false;
  change["title"] = toStd(title);
  change["content"] = content;
  change["search_text"] = toStd(searchText);
  // No folder is sent as an explicit null. Leaving the key out would keep whatever the column
  // holds.
  change["folder_id"] = folderId ? Json(toStd(*folderId)) : Json();
  change["ciphertext"] = nullptr;
  change["note_key_wrapped"] = nullptr;
  change["cipher_alg"] = nullptr;
  auto movingOut = _client.from(QStringLiteral("notes")).update(change).eq(QStringLiteral("id"), noteId).execute();
  co_await std::move(movingOut);
}

// For callers that need only the id; the time stamp, which updateVaultNoteIfUnchanged would take
// as its base, is dropped.
QCoro::Task<QString> VaultApi::createVaultNote(QString ciphertext, QString noteKeyWrapped) {
  auto creating = createStampedVaultNote(std::move(ciphertext), std::move(noteKeyWrapped));
  co_return (co_await std::move(creating)).id;
}

// Asks for the id and time in the same request as the insert, so the stamp is the backend's own
// and needs no second read.
QCoro::Task<VaultRowStamp> VaultApi::createStampedVaultNote(QString ciphertext, QString noteKeyWrapped) {
  auto createdRows = _client.from(QStringLiteral("notes"))
                         .insert(newVaultRow(ciphertext, noteKeyWrapped))
                         .select(QStringLiteral("id,updated_at"))
                         .rows();
  const Json rows = co_await std::move(createdRows);
  // Without an id the caller could never address the note again, so that counts as a failed
  // creation. An empty time is let through.
  if (!rows.is_array() || rows.empty() || text(rows.front(), "id").isEmpty())
    throw std::runtime_error("the vault note was not created");
  co_return VaultRowStamp{text(rows.front(), "id"), text(rows.front(), "updated_at")};
}

// The caller chooses the id, so repeating a creation whose reply was lost does not make a second
// note. An empty reply gives nullopt, where createStampedVaultNote would throw.
QCoro::Task<std::optional<VaultRowStamp>> VaultApi::createVaultNoteIfAbsent(QString noteId, QString ciphertext,
                                                                             QString noteKeyWrapped) {
  Json row = newVaultRow(ciphertext, noteKeyWrapped);
  row["id"] = toStd(noteId);
  auto createdRows = _client.from(QStringLiteral("notes"))
                         .insertIfAbsent(row, QStringLiteral("id"))
                         .select(QStringLiteral("id,updated_at"))
                         .rows();
  const Json rows = co_await std::move(createdRows);
  if (!rows.is_array() || rows.empty()) co_return std::nullopt;
  co_return VaultRowStamp{text(rows.front(), "id"), text(rows.front(), "updated_at")};
}

// Overwrites whatever the row holds, since it filters on the id alone; use
// updateVaultNoteIfUnchanged where another device's text must survive. Returns the time as the
// backend stored it.
QCoro::Task<QString> VaultApi::updateVaultNote(QString noteId, QString ciphertext, QString noteKeyWrapped) {
  Json change = Json::object();
  change["ciphertext"] = toStd(ciphertext);
  change["note_key_wrapped"] = toStd(noteKeyWrapped);
  change["updated_at"] = toStd(_client.clock().now().toIso());
  auto updatingNote = _client.from(QStringLiteral("notes"))
                          .update(change)
                          .eq(QStringLiteral("id"), noteId)
                          .select(QStringLiteral("updated_at"))
                          .rows();
  const Json rows = co_await std::move(updatingNote);
  // No row took it (another device deleted the note): the text is nowhere, which is no success.
  if (!rows.is_array() || rows.empty()) throw std::runtime_error("no vault note took the write");
  co_return text(rows.front(), "updated_at");
}

// The base time is part of the update's filter, so check and write are one step with no gap
// between them. With a base of 10:00 and a row that another device changed at 10:05, no row
// matches, nothing is written and nullopt comes back. A note deleted or taken out of the vault
// gives nullopt too; fetchVaultRow shows which it was.
QCoro::Task<std::optional<QString>> VaultApi::updateVaultNoteIfUnchanged(QString noteId, QString ciphertext,
                                                                         QString noteKeyWrapped, QString baseUpdatedAt) {
  // The server compares the instant, not its spelling: the base goes out in the form every
  // conditional write of the app uses.
  const std::optional<UtcTime> base = UtcTime::parseIso(baseUpdatedAt);
  // A base that cannot be read sends no request and looks like a conflict to the caller.
  if (!base) co_return std::nullopt;
  Json change = Json::object();
  change["ciphertext"] = toStd(ciphertext);
  change["note_key_wrapped"] = toStd(noteKeyWrapped);
  // The new time is what makes the old base stale: once it differs, a second write from the same
  // base finds no row.
  change["updated_at"] = toStd(_client.clock().now().toIso());
  auto updatingNote = _client.from(QStringLiteral("notes"))
                          .update(change)
                          .eq(QStringLiteral("id"), noteId)
                          .eq(QStringLiteral("is_vault"), true)
                          .isNull(QStringLiteral("deleted_at"))
                          .eq(QStringLiteral("updated_at"), base->toIso())
                          .select(QStringLiteral("updated_at"))
                          .rows();
  const Json rows = co_await std::move(updatingNote);
  if (!rows.is_array() || rows.empty()) co_return std::nullopt;
  co_return text(rows.front(), "updated_at");
}

// Filters on the id alone, so a deleted note or one moved out of the vault is still returned, with
// `liveVaultNote` false. nullopt means that no such row came back.
QCoro::Task<std::optional<VaultRowNow>> VaultApi::fetchVaultRow(QString noteId) {
  auto currentRow = _client.from(QStringLiteral("notes"))
                        .select(QStringLiteral("ciphertext,updated_at,note_key_wrapped,is_vault,deleted_at"))
                        .eq(QStringLiteral("id"), noteId)
                        .maybeSingle()
                        .row();
  const Json row = co_await std::move(currentRow);
  if (!row.is_object()) co_return std::nullopt;
  VaultRowNow now{text(row, "ciphertext"), text(row, "updated_at"), text(row, "note_key_wrapped")};
  // Comparing JSON values avoids a conversion that would throw on null: a missing `is_vault`
  // counts as false, a missing `deleted_at` as not deleted.
  now.liveVaultNote = row.value("is_vault", Json()) == Json(true) && row.value("deleted_at", Json()).is_null();
  co_return now;
}

// Only marks the row: the ciphertext and wrapped key stay in it, while fetchVaultNotes no longer
// lists it.
QCoro::Task<> VaultApi::softDeleteNote(QString noteId) {
  Json change = Json::object();
  change["deleted_at"] = toStd(_client.clock().now().toIso());
  auto deletingNote = _client.from(QStringLiteral("notes")).update(change).eq(QStringLiteral("id"), noteId).execute();
  co_await std::move(deletingNote);
}

// Stores the object first and its row second, so that no row names an object whose upload failed.
// Returns the path, by which attachmentKeyWrapped later finds the key.
QCoro::Task<QString> VaultApi::uploadEncryptedAttachment(QByteArray sealed, QString fileName, QString hash,
                                                         QString keyWrapped, QString mime, QString noteId) {
  // Eight random bytes become 16 hex digits, so the same file sealed twice gets two paths ending
  // in "hash-<16 digits>.enc" and each keeps its own key.
  const QString unique = QString::fromLatin1(VaultCrypto::randomBytes(8).toHex());
  const QString path = userId() + QStringLiteral("/vault/") + hash + QLatin1Char('-') + unique + QStringLiteral(".enc");
  UploadOptions options;
  // Replacing an existing object would leave its row with a wrapped key that does not open the new
  // bytes.
  options.upsert = false;
  auto uploadingSealed = _client.storage().upload(QString::fromLatin1(bucket), path, sealed, options);
  co_await std::move(uploadingSealed);
  Json row = Json::object();
  row["note_id"] = toStd(noteId);
  row["storage_path"] = toStd(path);
  row["file_name"] = toStd(fileName);
  row["mime"] = toStd(mime);
  // The size of the sealed bytes, not of the original file; markAttachmentPlain replaces it.
  row["size_bytes"] = int64_t(sealed.size());
  row["is_encrypted"] = true;
  row["key_wrapped"] = toStd(keyWrapped);
  row["enc_alg"] = VaultCrypto::schemeTag;
  row["hash"] = toStd(hash);
  auto insertingAttachment = _client.from(QStringLiteral("attachments")).insert(row).execute();
  co_await std::move(insertingAttachment);
  co_return path;
}

// nullopt covers both a path without a row and a row without a wrapped key, as a plain attachment
// has.
QCoro::Task<std::optional<QString>> VaultApi::attachmentKeyWrapped(QString storagePath) {
  auto attachmentRow = _client.from(QStringLiteral("attachments"))
                       .select(QStringLiteral("key_wrapped"))
                       .eq(QStringLiteral("storage_path"), storagePath)
                       .maybeSingle()
                       .row();
  const Json row = co_await std::move(attachmentRow);
  if (!row.is_object()) co_return std::nullopt;
  const QString wrapped = text(row, "key_wrapped");
  if (wrapped.isEmpty()) co_return std::nullopt;
  co_return wrapped;
}

// Returns the stored bytes as they are: a sealed object still has to be opened with the key from
// attachmentKeyWrapped.
QCoro::Task<QByteArray> VaultApi::downloadAttachment(QString storagePath) {
  auto downloading = _client.storage().download(QString::fromLatin1(bucket), storagePath);
  co_return co_await std::move(downloading);
}

// Selects by the presence of a wrapped key, not by `is_encrypted`. Since markAttachmentPlain
// clears that key, a converted attachment drops out, and a conversion that was interrupted finds
// only the remaining ones on its next run.
QCoro::Task<QList<VaultAttachmentRow>> VaultApi::fetchSealedAttachments(QString noteId) {
  auto sealedRows = _client.from(QStringLiteral("attachments"))
                        .select(QStringLiteral("id,storage_path,file_name,mime,key_wrapped"))
                        .eq(QStringLiteral("note_id"), noteId)
                        .filter(QStringLiteral("key_wrapped"), "not.is", QStringLiteral("null"))
                        .order(QStringLiteral("created_at"), Order::asc)
                        .rows();
  const Json rows = co_await std::move(sealedRows);
  QList<VaultAttachmentRow> out;
  for (const Json &row : rows)
    out.append({text(row, "id"), text(row, "storage_path"), text(row, "file_name"), text(row, "mime"), text(row, "key_wrapped")});
  co_return out;
}

// Stores the bytes only and touches no table row; the returned path has to be recorded separately,
// as markAttachmentPlain does.
QCoro::Task<QString> VaultApi::uploadPlainAttachment(QByteArray bytes, QString fileName, QString hash, QString mime) {
  const QString path = bijlageOpslagPad(fileName, hash, mime, userId());
  UploadOptions options;
  options.contentType = mime;
  // The ordinary path names the content: the same file uploaded again is the same object.
  options.upsert = true;
  auto uploadingPlain = _client.storage().upload(QString::fromLatin1(bucket), path, bytes, options);
  co_await std::move(uploadingPlain);
  co_return path;
}

// Call it once the plain object is stored. Path, size, flag and key change in one update, so a
// reader never finds the plain path paired with the old key. The sealed object itself is not
// removed here.
QCoro::Task<> VaultApi::markAttachmentPlain(QString attachmentId, QString storagePath, qint64 sizeBytes) {
  Json change = Json::object();
  change["storage_path"] = toStd(storagePath);
  change["size_bytes"] = int64_t(sizeBytes);
  change["is_encrypted"] = false;
  change["key_wrapped"] = nullptr;
  change["enc_alg"] = nullptr;
  auto updatingAttachment = _client.from(QStringLiteral("attachments")).update(change).eq(QStringLiteral("id"), attachmentId).execute();
  co_await std::move(updatingAttachment);
}
