#pragma once
// A change of a note that another device moved into the vault before this device's push reached
// it. Its text may not go to the server in the clear, and the sealed row cannot take it here
// without the vault's key, so the sync keeps it in the local store (a sync_meta marker, written in
// the same transaction that drops the plain row) until the vault takes it as a note of its own.
#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "engine/infra/json.h"
#include "engine/infra/utc_time.h"

class LocalDb;

struct ChangeKeptForVault {
  // The identifier of the vault note that is to hold it, chosen once when it is kept: a creation
  // whose answer was lost is not made twice.
  QString copyId;
  // The note that went into the vault.
  QString noteId;
  QString title;
  Json content = Json::object();
  UtcTime keptAt;

  // Its marker in sync_meta: the prefix, the note's and then the copy's identifier.
  QString marker() const;
  // The marker's value, as JSON text.
  QString value() const;
  // None for a marker that is not one of these or whose value does not read.
  static std::optional<ChangeKeptForVault> read(const QString &marker, const QString &value);
};

// Every change kept, oldest first.
QCoro::Task<std::vector<ChangeKeptForVault>> changesKeptForVault(LocalDb &db);
// Forgets one once the vault holds it.
QCoro::Task<> forgetChangeKeptForVault(LocalDb &db, ChangeKeptForVault change);
// A later write of a note whose change is kept (its editor was still open as the plain row went):
// the kept change takes the new content and title, so nothing of them goes to the server, where
// the note is sealed. False when no change of that note is kept.
// `content`: none when the write leaves it as it is.
QCoro::Task<bool> keepLaterChangeForVault(LocalDb &db, QString noteId, std::shared_ptr<const Json> content,
                                          std::optional<QString> title);
