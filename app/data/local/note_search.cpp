#include "app/data/local/note_search.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>

#include "app/data/local/local_dao_rows.h"
#include "app/data/local/sqlite_connection.h"
#include "engine/infra/utc_time.h"

namespace note_search {
namespace {

// Stored order first, so notes changed at the same moment keep the order a full scan gives.
const QString kNewestFirst = QStringLiteral("updated_at DESC, rowid");

// A trigram needs three characters: shorter queries go to the index of characters and pairs.
constexpr qsizetype kTrigram = 3;

// Seconds are counted from 2020 so that 32 bits hold the years 1952 to 2088; times outside clamp
// to the ends, which keeps the order (the exact order is settled within a second anyway).
constexpr int64_t kEpochSeconds = 1577836800;
constexpr int64_t kLowBits = 0xFFFFFFFF;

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

// The byte length of the UTF-8 sequence that starts with `lead`.
int sequenceLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Text is indexed as each character and each pair of neighbouring characters; a query (one or
// two characters) is looked up as one token. Without positions the index only says which notes hold
// the token, which is all a query of one or two characters asks.
int shortTokenize(Fts5Tokenizer *, void *ctx, int flags, const char *text, int size,
                  int (*token)(void *, int, const char *, int, int, int)) {
  if (flags & FTS5_TOKENIZE_QUERY) return size > 0 ? token(ctx, 0, text, size, 0, size) : SQLITE_OK;
  int start = 0;
  while (start < size) {
    const int first = std::min(sequenceLength(static_cast<unsigned char>(text[start])), size - start);
    int rc = token(ctx, 0, text + start, first, start, start + first);
    if (rc == SQLITE_OK && start + first < size) {
      const int second = std::min(sequenceLength(static_cast<unsigned char>(text[start + first])), size - start - first);
      rc = token(ctx, 0, text + start, first + second, start, start + first + second);
    }
    if (rc != SQLITE_OK) return rc;
    start += first;
  }
  return SQLITE_OK;
}

int shortCreate(void *, const char **, int, Fts5Tokenizer **out) {
  // The tokenizer keeps no state; FTS5 only needs a handle that is not null.
  static char handle;
  *out = reinterpret_cast<Fts5Tokenizer *>(&handle);
  return SQLITE_OK;
}

void shortDelete(Fts5Tokenizer *) {}

void searchKeyFunction(sqlite3_context *context, int, sqlite3_value **argv) {
  const QString updatedAt =
      sqlite3_value_type(argv[0]) == SQLITE_NULL
          ? QString()
          : QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(argv[0])), sqlite3_value_bytes(argv[0]));
  sqlite3_result_int64(context, searchKey(updatedAt, sqlite3_value_int64(argv[1])));
}

fts5_api *fts5ApiOf(sqlite3 *db) {
  fts5_api *api = nullptr;
  sqlite3_stmt *st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &st, nullptr) != SQLITE_OK) return nullptr;
  sqlite3_bind_pointer(st, 1, &api, "fts5_api_ptr", nullptr);
  sqlite3_step(st);
  sqlite3_finalize(st);
  return api;
}

// The notes whose key `table` finds for `phrase`, newest change first. Fewer than 50 keys are every
// match: their notes are read directly, without asking the index again. Otherwise the 50th key's
// second is the oldest that can hold a result; the notes from that second on are ordered by their
// full time.
QList<NoteMeta> findThrough(SqliteConnection &conn, const QString &table, const QString &phrase) {
  SqliteStatement newest = conn.prepare(
      QStringLiteral("SELECT rowid FROM %1 WHERE %1 MATCH ?1 ORDER BY rowid DESC LIMIT ?2").arg(table));
  newest.bindAll({phrase, int64_t(kMaxResults)});
  SqlParams rowids;
  int64_t last = 0;
  while (newest.step()) {
    last = newest.integer(0);
    rowids.push_back(last & kLowBits);
  }
  if (rowids.empty()) return {};
  if (rowids.size() < size_t(kMaxResults))
    return local_dao_rows::noteMetas(
        conn,
        QStringLiteral("rowid IN (%1) AND deleted_at IS NULL AND locked = 0").arg(local_dao_rows::marks(rowids.size())),
        rowids, kNewestFirst, kMaxResults);
  return local_dao_rows::noteMetas(
      conn,
      QStringLiteral("rowid IN (SELECT rowid & %2 FROM %1 WHERE %1 MATCH ?1 AND rowid >= ?2) "
                     "AND deleted_at IS NULL AND locked = 0")
          .arg(table)
          .arg(kLowBits),
      {phrase, last - (last & kLowBits)}, kNewestFirst, kMaxResults);
}

bool tableExists(SqliteConnection &conn, const QString &name) {
  return !std::holds_alternative<std::nullptr_t>(
      conn.scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"), {name}));
}

}  // namespace

int64_t searchKey(const QString &updatedAt, int64_t rowid) {
  const std::optional<UtcTime> time = UtcTime::parseIso(updatedAt);
  int64_t seconds = std::numeric_limits<int32_t>::min();
  if (time) {
    const int64_t micros = time->micros();
    const int64_t whole = (micros >= 0 ? micros : micros - 999999) / 1000000;
    seconds = std::clamp<int64_t>(whole - kEpochSeconds, std::numeric_limits<int32_t>::min(),
                                  std::numeric_limits<int32_t>::max());
  }
  return int64_t(uint64_t(seconds) << 32) | (rowid & kLowBits);
}

bool registerOn(sqlite3 *db) {
  sqlite3_create_function_v2(db, "marlowen_search_key", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                             nullptr, &searchKeyFunction, nullptr, nullptr, nullptr);
  fts5_api *api = fts5ApiOf(db);
  if (!api) return false;
  static fts5_tokenizer tokenizer{&shortCreate, &shortDelete, &shortTokenize};
  return api->xCreateTokenizer(api, "marlowen_short", nullptr, &tokenizer, nullptr) == SQLITE_OK;
}

bool hasIndex(SqliteConnection &conn) {
  return tableExists(conn, QStringLiteral("notes_search")) && tableExists(conn, QStringLiteral("notes_search_short"));
}

void createIndex(SqliteConnection &conn) {
  conn.exec(QStringLiteral(
      "DROP TRIGGER IF EXISTS notes_search_insert; DROP TRIGGER IF EXISTS notes_search_delete;"
      "DROP TRIGGER IF EXISTS notes_search_update; DROP TABLE IF EXISTS notes_search;"
      "DROP TABLE IF EXISTS notes_search_short;"));
  if (!libraryHasTrigramSearch(conn)) return;
  // The text is folded before it is indexed, so the trigram tokenizer must not fold again. The
  // short index keeps no text of its own: what it indexed is read back from notes_search when a
  // row leaves it.
  conn.exec(QStringLiteral(
      "CREATE VIRTUAL TABLE notes_search USING fts5(title, body, tokenize = 'trigram case_sensitive 1', "
      "columnsize = 0);"
      "CREATE VIRTUAL TABLE notes_search_short USING fts5(title, body, tokenize = 'marlowen_short', content = '', "
      "detail = none, columnsize = 0);"
      "CREATE TRIGGER notes_search_insert AFTER INSERT ON notes "
      "WHEN new.deleted_at IS NULL AND new.locked = 0 BEGIN "
      "INSERT INTO notes_search (rowid, title, body) VALUES (marlowen_search_key(new.updated_at, new.rowid), "
      "marlowen_fold(new.title), marlowen_fold(new.search_text)); "
      "INSERT INTO notes_search_short (rowid, title, body) SELECT rowid, title, body FROM notes_search "
      "WHERE rowid = marlowen_search_key(new.updated_at, new.rowid); END;"
      "CREATE TRIGGER notes_search_delete AFTER DELETE ON notes BEGIN "
      "INSERT INTO notes_search_short (notes_search_short, rowid, title, body) SELECT 'delete', rowid, title, body "
      "FROM notes_search WHERE rowid = marlowen_search_key(old.updated_at, old.rowid); "
      "DELETE FROM notes_search WHERE rowid = marlowen_search_key(old.updated_at, old.rowid); END;"
      "CREATE TRIGGER notes_search_update AFTER UPDATE OF title, search_text, deleted_at, locked, updated_at ON notes "
      "WHEN old.title IS NOT new.title OR old.search_text IS NOT new.search_text "
      "OR (old.deleted_at IS NULL) IS NOT (new.deleted_at IS NULL) OR old.locked IS NOT new.locked "
      "OR marlowen_search_key(old.updated_at, old.rowid) IS NOT marlowen_search_key(new.updated_at, new.rowid) BEGIN "
      "INSERT INTO notes_search_short (notes_search_short, rowid, title, body) SELECT 'delete', rowid, title, body "
      "FROM notes_search WHERE rowid = marlowen_search_key(old.updated_at, old.rowid); "
      "DELETE FROM notes_search WHERE rowid = marlowen_search_key(old.updated_at, old.rowid); "
      "INSERT INTO notes_search (rowid, title, body) "
      "SELECT marlowen_search_key(new.updated_at, new.rowid), marlowen_fold(new.title), marlowen_fold(new.search_text) "
      "WHERE new.deleted_at IS NULL AND new.locked = 0; "
      "INSERT INTO notes_search_short (rowid, title, body) SELECT rowid, title, body FROM notes_search "
      "WHERE rowid = marlowen_search_key(new.updated_at, new.rowid); END;"
      "INSERT INTO notes_search (rowid, title, body) "
      "SELECT marlowen_search_key(updated_at, rowid), marlowen_fold(title), marlowen_fold(search_text) FROM notes "
      "WHERE deleted_at IS NULL AND locked = 0;"
      "INSERT INTO notes_search_short (rowid, title, body) SELECT rowid, title, body FROM notes_search;"));
}

QList<NoteMeta> find(SqliteConnection &conn, const QString &folded) {
  if (!hasIndex(conn)) return scanNewestFirst(conn, folded);
  const bool isShort = folded.toUcs4().size() < kTrigram;
  return findThrough(conn, isShort ? QStringLiteral("notes_search_short") : QStringLiteral("notes_search"),
                     phraseOf(folded));
}

}  // namespace note_search
