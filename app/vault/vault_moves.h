#pragma once
// Moving a note into the vault and out of it, on the backend. Moving in seals the note as the
// server holds it (the caller brings unsent edits there first); moving out opens it, turns the
// files only the vault could open into ordinary attachments (new objects, references in the
// content rewritten) and writes the plain row back.
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "engine/infra/json.h"

class VaultSession;

QCoro::Task<> sealNoteIntoVault(VaultSession &session, QString noteId);
QCoro::Task<> openNoteOutOfVault(VaultSession &session, QString noteId, QString ciphertext, QString noteKeyWrapped,
                                 std::optional<QString> folderId);

// `content` with every text equal to a key of `paths` replaced by its value.
Json withStoragePathsReplaced(const Json &content, const QHash<QString, QString> &paths);
