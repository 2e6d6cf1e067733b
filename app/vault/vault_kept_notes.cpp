/*
 * Turns the sealed notes waiting in memory into one JSON array per user in the key-value store,
 * and back. Reading is lenient: damaged text gives an empty list, and one bad entry does not cost
 * the others. Both directions must agree on the entry names, since a renamed one would make notes
 * already stored unreadable.
 */
#include "app/vault/vault_kept_notes.h"

#include "app/platform/key_value_store.h"
#include "engine/infra/json.h"

namespace detail_vault_kept_notes {

// A missing entry and one of another type both give an empty text, so the caller needs a single
// emptiness check.
QString textOf(const Json &entry, const char *name) {
  if (!entry.contains(name) || !entry[name].is_string()) return {};
  return fromStd(entry[name].get<std::string>());
}

}  // namespace detail_vault_kept_notes

QString VaultKeptNotes::storeKey(const QString &userId) { return QStringLiteral("vaultKeptNotes_") + userId; }

std::vector<UnsentVaultNote> VaultKeptNotes::read(const KeyValueStore &store, const QString &userId) {
  using namespace detail_vault_kept_notes;
  std::vector<UnsentVaultNote> notes;
  const std::optional<QString> stored = store.value(storeKey(userId));
  if (!stored) return notes;
  // With exceptions turned off, broken JSON parses to a discarded value, which fails the array
  // check below instead of throwing.
  const Json entries = Json::parse(toStd(*stored), nullptr, false);
  if (!entries.is_array()) return notes;
  for (const Json &entry : entries) {
    if (!entry.is_object()) continue;
    UnsentVaultNote note{userId, std::nullopt, SealedNote{textOf(entry, "ciphertext"), textOf(entry, "note_key_wrapped")}};
    if (note.sealed.ciphertext.isEmpty() || note.sealed.noteKeyWrapped.isEmpty()) continue;
    // The type is tested here because null must stay "none": textOf alone would give an empty
    // identifier, which counts as a set one.
    if (entry.contains("note_id") && entry["note_id"].is_string()) note.noteId = textOf(entry, "note_id");
    if (entry.contains("base_updated_at") && entry["base_updated_at"].is_string())
      note.baseUpdatedAt = textOf(entry, "base_updated_at");
    if (entry.contains("own_note_id") && entry["own_note_id"].is_string()) note.ownNoteId = textOf(entry, "own_note_id");
    if (entry.contains("earlier_forms") && entry["earlier_forms"].is_array())
      for (const Json &digest : entry["earlier_forms"])
        if (digest.is_string()) note.earlierForms.append(QByteArray::fromHex(QByteArray::fromStdString(digest.get<std::string>())));
    notes.push_back(std::move(note));
  }
  return notes;
}

// Replaces the user's whole stored list, so a note absent from `notes` is dropped. The order
// number is not written; only the position in the array survives.
void VaultKeptNotes::write(KeyValueStore &store, const QString &userId, const std::vector<UnsentVaultNote> &notes) {
  Json entries = Json::array();
  for (const UnsentVaultNote &note : notes) {
    if (note.userId != userId) continue;
    Json entry = Json::object();
    entry["note_id"] = note.noteId ? Json(toStd(*note.noteId)) : Json();
    entry["ciphertext"] = toStd(note.sealed.ciphertext);
    entry["note_key_wrapped"] = toStd(note.sealed.noteKeyWrapped);
    entry["base_updated_at"] = note.baseUpdatedAt ? Json(toStd(*note.baseUpdatedAt)) : Json();
    entry["own_note_id"] = note.ownNoteId ? Json(toStd(*note.ownNoteId)) : Json();
    if (!note.earlierForms.isEmpty()) {
      Json digests = Json::array();
      // Digests are raw bytes, which a JSON string cannot hold, so they go as hex: the bytes 0A FF
      // become "0aff".
      for (const QByteArray &digest : note.earlierForms) digests.push_back(digest.toHex().toStdString());
      entry["earlier_forms"] = std::move(digests);
    }
    entries.push_back(std::move(entry));
  }
  if (entries.empty()) store.remove(storeKey(userId));
  else store.setValue(storeKey(userId), fromStd(entries.dump()));
}
