/*
 * Keeps note changes that wait for the vault as rows of sync_meta. The row's name carries the
 * note's and the copy's identifiers, its value the rest as JSON; marker() and value() write this
 * form and read() takes it apart, so the three must change together. The free functions list the
 * kept changes, remove one, or rewrite the newest one of a note.
 */
#include "app/data/kept_for_vault.h"

#include <algorithm>

#include "app/data/local/local_db.h"
#include "app/data/local/sqlite_connection.h"
#include "app/data/local/sync_store.h"

namespace detail_kept_for_vault {

// The markers of one note begin with this: the note's own can be found without reading a value.
QString notePrefix(const QString &noteId) {
  // The closing colon keeps a search for note "ab" from also finding the markers of note "abc".
  return QLatin1String(SyncStore::keptForVaultPrefix) + noteId + QLatin1Char(':');
}

}  // namespace detail_kept_for_vault

using namespace detail_kept_for_vault;

QString ChangeKeptForVault::marker() const { return notePrefix(noteId) + copyId; }

QString ChangeKeptForVault::value() const {
  Json kept = Json::object();
  kept["title"] = toStd(title);
  kept["content"] = content;
  // The order of kept changes rests on this time, so it is written to the microsecond.
  kept["kept_at"] = toStd(keptAt.toIsoMicros());
  return fromStd(jsonText(kept));
}

std::optional<ChangeKeptForVault> ChangeKeptForVault::read(const QString &marker, const QString &value) {
  const QLatin1String prefix(SyncStore::keptForVaultPrefix);
  if (!marker.startsWith(prefix)) return std::nullopt;
  // Exactly two parts must remain: "n1:c1" splits into note and copy, while an identifier with a
  // colon of its own would give three and the marker would be refused.
  const QStringList ids = marker.mid(prefix.size()).split(QLatin1Char(':'));
  const Json kept = parseJson(toStd(value), false);
  if (ids.size() != 2 || !kept.is_object()) return std::nullopt;
  const std::optional<UtcTime> keptAt = UtcTime::parseIso(jsonString(kept, "kept_at"));
  auto content = kept.find("content");
  if (!keptAt || content == kept.end() || !content->is_object()) return std::nullopt;
  // The marker names the note first but the struct starts with the copy, hence ids[1] before
  // ids[0].
  return ChangeKeptForVault{ids[1], ids[0], jsonString(kept, "title"), *content, *keptAt};
}

QCoro::Task<std::vector<ChangeKeptForVault>> changesKeptForVault(LocalDb &db) {
  SyncStore store(db);
  auto reading = store.metaWithPrefix(QString::fromLatin1(SyncStore::keptForVaultPrefix));
  const std::vector<std::pair<QString, QString>> markers = co_await std::move(reading);
  std::vector<ChangeKeptForVault> kept;
  for (const auto &[marker, value] : markers)
    if (std::optional<ChangeKeptForVault> change = ChangeKeptForVault::read(marker, value)) kept.push_back(*change);
  // A stable sort leaves changes kept at the same time in the order the store gave them.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const ChangeKeptForVault &a, const ChangeKeptForVault &b) { return a.keptAt < b.keptAt; });
  co_return kept;
}

QCoro::Task<> forgetChangeKeptForVault(LocalDb &db, ChangeKeptForVault change) {
  SyncStore store(db);
  // The row is found by its name alone, so only the two identifiers of `change` matter here.
  auto forgetting = store.removeMeta(change.marker());
  co_await std::move(forgetting);
}

QCoro::Task<bool> keepLaterChangeForVault(LocalDb &db, QString noteId, std::shared_ptr<const Json> content,
                                          std::optional<QString> title) {
  // Finding the newest change and rewriting it share one transaction, so no other write comes
  // between the two.
  auto keeping = db.transaction<bool>([noteId, content = std::move(content), title](SqliteConnection &conn) {
    // Comparing the leading characters as plain text means that a "%" or "_" in an identifier is
    // no wildcard, as it would be with LIKE.
    SqliteStatement st = conn.prepare(QStringLiteral("SELECT name, ifnull(value, '') FROM sync_meta "
                                                     "WHERE substr(name, 1, length(?1)) = ?1"));
    st.bindAll({notePrefix(noteId)});
    // The newest change kept of the note: the one this write follows.
    std::optional<ChangeKeptForVault> newest;
    while (st.step()) {
      std::optional<ChangeKeptForVault> kept = ChangeKeptForVault::read(st.text(0), st.text(1));
      // With equal times the one met first stays, as only a strictly later time replaces it.
      if (kept && (!newest || newest->keptAt < kept->keptAt)) newest = std::move(kept);
    }
    if (!newest) return false;
    if (content) newest->content = *content;
    if (title) newest->title = *title;
    // The identifiers and the kept time are untouched, so marker() still names the row that was
    // read and the change keeps its place in the order.
    conn.execute(QStringLiteral("UPDATE sync_meta SET value = ? WHERE name = ?"), {newest->value(), newest->marker()});
    return true;
  });
  co_return co_await std::move(keeping);
}
