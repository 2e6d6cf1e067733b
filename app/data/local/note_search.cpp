#include "app/data/local/note_search.h"

#include <sqlite3.h>

#include "app/data/local/local_dao_rows.h"
#include "app/data/local/sqlite_connection.h"

namespace note_search {
namespace {

// Stored order first, so notes changed at the same moment keep the order a full scan gives.
const QString kNewestFirst = QStringLiteral("updated_at DESC, rowid");

// A trigram needs three characters: shorter text is in no trigram of the index.
constexpr qsizetype kTrigram = 3;

bool libraryHasTrigramSearch(SqliteConnection &conn) {
  // The trigram tokenizer came with SQLite 3.34.
  if (sqlite3_libversion_number() < 3034000) return false;
  return !std::holds_alternative<std::nullptr_t>(
      conn.scalar(QStringLiteral("SELECT 1 FROM pragma_module_list WHERE name = 'fts5'")));
}

// An FTS5 phrase that stands for exactly this text: inside double quotes only '"' is special.
QString phraseOf(const QString &folded) {
  QString quoted = folded;
  quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QList<NoteMeta> scanNewestFirst(SqliteConnection &conn, const QString &folded) {
  return local_dao_rows::noteMetas(conn,
                                   QStringLiteral("deleted_at IS NULL AND locked = 0 AND (marlowen_contains(title, ?1) OR "
                                                  "marlowen_contains(search_text, ?1))"),
                                   {folded}, kNewestFirst, kMaxResults);
}

}  // namespace

bool hasIndex(SqliteConnection &conn) {
  return !std::holds_alternative<std::nullptr_t>(
      conn.scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'notes_search'")));
}

void createIndex(SqliteConnection &conn) {
  if (!libraryHasTrigramSearch(conn)) return;
  // The text is folded before it is indexed, so the tokenizer must not fold again.
  conn.exec(QStringLiteral(
      "CREATE VIRTUAL TABLE IF NOT EXISTS notes_search USING fts5(title, body, tokenize = 'trigram case_sensitive 1', "
      "columnsize = 0);"
      "CREATE TRIGGER IF NOT EXISTS notes_search_insert AFTER INSERT ON notes "
      "WHEN new.deleted_at IS NULL AND new.locked = 0 BEGIN "
      "INSERT INTO notes_search (rowid, title, body) "
      "VALUES (new.rowid, marlowen_fold(new.title), marlowen_fold(new.search_text)); END;"
      "CREATE TRIGGER IF NOT EXISTS notes_search_delete AFTER DELETE ON notes BEGIN "
      "DELETE FROM notes_search WHERE rowid = old.rowid; END;"
      "CREATE TRIGGER IF NOT EXISTS notes_search_update AFTER UPDATE OF title, search_text, deleted_at, locked ON notes "
      "WHEN old.title IS NOT new.title OR old.search_text IS NOT new.search_text "
      "OR (old.deleted_at IS NULL) IS NOT (new.deleted_at IS NULL) OR old.locked IS NOT new.locked BEGIN "
      "DELETE FROM notes_search WHERE rowid = old.rowid; "
      "INSERT INTO notes_search (rowid, title, body) "
      "SELECT new.rowid, marlowen_fold(new.title), marlowen_fold(new.search_text) "
      "WHERE new.deleted_at IS NULL AND new.locked = 0; END;"
      "DELETE FROM notes_search;"
      "INSERT INTO notes_search (rowid, title, body) "
      "SELECT rowid, marlowen_fold(title), marlowen_fold(search_text) FROM notes "
      "WHERE deleted_at IS NULL AND locked = 0;"));
}

QList<NoteMeta> find(SqliteConnection &conn, const QString &folded, int candidateLimit) {
  if (folded.toUcs4().size() < kTrigram || !hasIndex(conn)) return scanNewestFirst(conn, folded);
  const QString phrase = phraseOf(folded);
  const SqlValue candidates = conn.scalar(
      QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM notes_search WHERE notes_search MATCH ? LIMIT ?)"),
      {phrase, int64_t(candidateLimit) + 1});
  // Many candidates: the newest notes hold enough results, and the scan stops at the last one.
  if (std::get<int64_t>(candidates) > candidateLimit) return scanNewestFirst(conn, folded);
  return local_dao_rows::noteMetas(conn,
                                   QStringLiteral("rowid IN (SELECT rowid FROM notes_search WHERE notes_search MATCH ?) "
                                                  "AND deleted_at IS NULL AND locked = 0"),
                                   {phrase}, kNewestFirst, kMaxResults);
}

}  // namespace note_search
