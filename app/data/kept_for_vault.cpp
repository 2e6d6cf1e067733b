#include "app/data/kept_for_vault.h"

#include <algorithm>

#include "app/data/local/sync_store.h"

QString ChangeKeptForVault::marker() const { return QLatin1String(SyncStore::keptForVaultPrefix) + copyId; }

QString ChangeKeptForVault::value() const {
  Json kept = Json::object();
  kept["note_id"] = toStd(noteId);
  kept["title"] = toStd(title);
  kept["content"] = content;
  kept["kept_at"] = toStd(keptAt.toIsoMicros());
  return fromStd(jsonText(kept));
}

std::optional<ChangeKeptForVault> ChangeKeptForVault::read(const QString &marker, const QString &value) {
  const QLatin1String prefix(SyncStore::keptForVaultPrefix);
  if (!marker.startsWith(prefix)) return std::nullopt;
  const Json kept = parseJson(toStd(value), false);
  if (!kept.is_object()) return std::nullopt;
  const std::optional<UtcTime> keptAt = UtcTime::parseIso(jsonString(kept, "kept_at"));
  auto content = kept.find("content");
  if (!keptAt || content == kept.end() || !content->is_object()) return std::nullopt;
  return ChangeKeptForVault{marker.mid(prefix.size()), jsonString(kept, "note_id"), jsonString(kept, "title"), *content,
                            *keptAt};
}

QCoro::Task<std::vector<ChangeKeptForVault>> changesKeptForVault(LocalDb &db) {
  SyncStore store(db);
  auto reading = store.metaWithPrefix(QString::fromLatin1(SyncStore::keptForVaultPrefix));
  const std::vector<std::pair<QString, QString>> markers = co_await std::move(reading);
  std::vector<ChangeKeptForVault> kept;
  for (const auto &[marker, value] : markers)
    if (std::optional<ChangeKeptForVault> change = ChangeKeptForVault::read(marker, value)) kept.push_back(*change);
  std::stable_sort(kept.begin(), kept.end(),
                   [](const ChangeKeptForVault &a, const ChangeKeptForVault &b) { return a.keptAt < b.keptAt; });
  co_return kept;
}

QCoro::Task<> forgetChangeKeptForVault(LocalDb &db, QString copyId) {
  SyncStore store(db);
  auto forgetting = store.removeMeta(QLatin1String(SyncStore::keptForVaultPrefix) + copyId);
  co_await std::move(forgetting);
}
