#pragma once
// The sealed vault notes that wait for the server, kept in the preference store per user as well,
// so that quitting, a crash or a restart while offline does not lose them. Only what the send
// needs is written: the note's identifier, the row's time the edit started from, the identifier it
// goes out under as a note of its own, its ciphertext and its wrapped note key, and the digests of
// the forms sent before it whose answer had not come; never clear text and never a key the vault
// key does not wrap.
#include <QString>
#include <vector>

#include "app/vault/vault_session.h"

class KeyValueStore;

namespace VaultKeptNotes {
// Ends in "_" and the user's identifier: forgetting a deleted account forgets its kept notes too.
QString storeKey(const QString &userId);
// Oldest first; an entry that cannot be read is skipped.
std::vector<UnsentVaultNote> read(const KeyValueStore &store, const QString &userId);
// Writes what `notes` holds for `userId` (other users' notes are skipped); nothing: the key goes.
void write(KeyValueStore &store, const QString &userId, const std::vector<UnsentVaultNote> &notes);
}  // namespace VaultKeptNotes
