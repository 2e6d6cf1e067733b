#include "app/data/local/sqlite_connection.h"

#include <algorithm>
#include <string>

#include <sqlite3.h>

#include "app/data/local/note_search.h"

namespace {

[[noreturn]] void fail(sqlite3 *db, int rc, const QString &context) {
  const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
  throw SqliteError(rc, context.isEmpty() ? msg : msg + QStringLiteral(" (") + context + QLatin1Char(')'));
}

}  // namespace

SqliteStatement::SqliteStatement(SqliteConnection &cache, sqlite3_stmt *stmt, QString sql)
    : _db(cache._db), _stmt(stmt), _cache(&cache), _sql(std::move(sql)) {}

SqliteStatement::~SqliteStatement() { _cache->giveBack(_stmt, std::move(_sql)); }

SqliteStatement &SqliteStatement::bindAll(const SqlParams &params) {
  for (size_t i = 0; i < params.size(); ++i) bind(int(i) + 1, params[i]);
  return *this;
}

void SqliteStatement::bind(int index, const SqlValue &value) {
  int rc = SQLITE_OK;
  if (std::holds_alternative<std::nullptr_t>(value)) {
    rc = sqlite3_bind_null(_stmt, index);
  } else if (auto i = std::get_if<int64_t>(&value)) {
    rc = sqlite3_bind_int64(_stmt, index, *i);
  } else if (auto d = std::get_if<double>(&value)) {
    rc = sqlite3_bind_double(_stmt, index, *d);
  } else {
    const QByteArray utf8 = std::get<QString>(value).toUtf8();
    rc = sqlite3_bind_text(_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
  }
  if (rc != SQLITE_OK) fail(_db, rc, {});
}

bool SqliteStatement::step() {
  if (_cache->_writeFault != SQLITE_OK && !sqlite3_stmt_readonly(_stmt))
    fail(nullptr, _cache->_writeFault, QString::fromUtf8(sqlite3_sql(_stmt)));
  const int rc = sqlite3_step(_stmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(_db, rc, QString::fromUtf8(sqlite3_sql(_stmt)));
}

void SqliteStatement::reset() {
  sqlite3_reset(_stmt);
  sqlite3_clear_bindings(_stmt);
}

int SqliteStatement::columnCount() const { return sqlite3_column_count(_stmt); }

bool SqliteStatement::isNull(int col) const { return sqlite3_column_type(_stmt, col) == SQLITE_NULL; }

int64_t SqliteStatement::integer(int col) const { return sqlite3_column_int64(_stmt, col); }

QString SqliteStatement::text(int col) const {
  const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(_stmt, col));
  return p ? QString::fromUtf8(p, sqlite3_column_bytes(_stmt, col)) : QString();
}

bool SqliteStatement::holdsText(int col) const {
  const int type = sqlite3_column_type(_stmt, col);
  return type == SQLITE_TEXT || type == SQLITE_BLOB;
}

QByteArrayView SqliteStatement::utf8(int col) const {
  const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(_stmt, col));
  return p ? QByteArrayView(p, sqlite3_column_bytes(_stmt, col)) : QByteArrayView();
}

SqlValue SqliteStatement::value(int col) const {
  switch (sqlite3_column_type(_stmt, col)) {
    case SQLITE_NULL: return nullptr;
    case SQLITE_INTEGER: return integer(col);
    case SQLITE_FLOAT: return sqlite3_column_double(_stmt, col);
    default: return text(col);
  }
}

QString foldForSearch(const QString &text) { return text.toCaseFolded(); }

namespace detail_sqlite_connection {

// marlowen_contains(text, needle): whether the text, folded, contains the needle, which the caller
// folded already. Plain ASCII text, the common case of note text, is folded while it is scanned,
// without copying; other text goes through the full folding.
void containsFunction(sqlite3_context *context, int, sqlite3_value **argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    sqlite3_result_int(context, 0);
    return;
  }
  const auto *text = reinterpret_cast<const unsigned char *>(sqlite3_value_text(argv[0]));
  const int textSize = sqlite3_value_bytes(argv[0]);
  const auto *needle = reinterpret_cast<const unsigned char *>(sqlite3_value_text(argv[1]));
  const int needleSize = sqlite3_value_bytes(argv[1]);
  if (needleSize == 0) {
    sqlite3_result_int(context, 1);
    return;
  }
  // One pass over plain text; the first byte beyond ASCII sends the whole text to the full folding.
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c; };
  const unsigned char first = needle[0];
  bool ascii = true;
  for (int i = 0; i < textSize; ++i) {
    const unsigned char c = text[i];
    if (c >= 0x80) {
      ascii = false;
      break;
    }
    if (lower(c) != first || i + needleSize > textSize) continue;
    int k = 1;
    while (k < needleSize && text[i + k] < 0x80 && lower(text[i + k]) == needle[k]) ++k;
    if (k == needleSize) {
      sqlite3_result_int(context, 1);
      return;
    }
  }
  if (ascii) {
    sqlite3_result_int(context, 0);
    return;
  }
  const QString folded = foldForSearch(QString::fromUtf8(reinterpret_cast<const char *>(text), textSize));
  const QString want = QString::fromUtf8(reinterpret_cast<const char *>(needle), needleSize);
  sqlite3_result_int(context, folded.contains(want) ? 1 : 0);
}

// marlowen_fold(text): the text folded by foldForSearch, for the search index (NULL stays NULL).
void foldFunction(sqlite3_context *context, int, sqlite3_value **argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
  const QByteArray folded = foldForSearch(QString::fromUtf8(text, sqlite3_value_bytes(argv[0]))).toUtf8();
  sqlite3_result_text(context, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

}  // namespace detail_sqlite_connection

SqliteConnection::SqliteConnection(const QString &path) {
  const int rc = sqlite3_open_v2(path.toUtf8().constData(), &_db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    const QString msg = _db ? QString::fromUtf8(sqlite3_errmsg(_db)) : QString::fromUtf8(sqlite3_errstr(rc));
    sqlite3_close(_db);
    _db = nullptr;
    throw SqliteError(rc, msg + QStringLiteral(" (") + path + QLatin1Char(')'));
  }
  sqlite3_extended_result_codes(_db, 1);
  sqlite3_create_function_v2(_db, "marlowen_contains", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                             nullptr, &detail_sqlite_connection::containsFunction, nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(_db, "marlowen_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                             &detail_sqlite_connection::foldFunction, nullptr, nullptr, nullptr);
  // The search indexes' key function and tokenizer: their triggers fire on every write of a note.
  note_search::registerOn(_db);
  // The search index follows the notes through triggers: a row that INSERT OR REPLACE pushes out
  // must fire its delete trigger too, which SQLite does only with recursive triggers on.
  try {
    exec(QStringLiteral("PRAGMA recursive_triggers = ON"));
  } catch (...) {
    sqlite3_close(_db);
    throw;
  }
}

SqliteConnection::~SqliteConnection() {
  // A statement left unfinalized would keep the file open after the close.
  for (const IdleStatement &idle : _idle) sqlite3_finalize(idle.stmt);
  sqlite3_close_v2(_db);
}

SqliteStatement SqliteConnection::prepare(const QString &sql) {
  for (auto it = _idle.begin(); it != _idle.end(); ++it) {
    if (it->sql != sql) continue;
    sqlite3_stmt *stmt = it->stmt;
    *it = std::move(_idle.back());
    _idle.pop_back();
    return SqliteStatement(*this, stmt, sql);
  }
  const QByteArray utf8 = sql.toUtf8();
  sqlite3_stmt *stmt = nullptr;
  const int rc = sqlite3_prepare_v3(_db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (rc != SQLITE_OK) fail(_db, rc, sql);
  return SqliteStatement(*this, stmt, sql);
}

void SqliteConnection::giveBack(sqlite3_stmt *stmt, QString sql) {
  // Reset first: a statement stopped mid-read holds its read of the file until then.
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  const auto same = std::find_if(_idle.begin(), _idle.end(), [&](const IdleStatement &i) { return i.sql == sql; });
  if (same != _idle.end()) {
    // The text was in use twice at once; one idle statement of it is enough.
    sqlite3_finalize(stmt);
    same->lastUse = ++_uses;
    return;
  }
  if (_idle.size() == kCachedStatements) {
    const auto oldest = std::min_element(_idle.begin(), _idle.end(),
                                         [](const IdleStatement &a, const IdleStatement &b) { return a.lastUse < b.lastUse; });
    sqlite3_finalize(oldest->stmt);
    *oldest = {std::move(sql), stmt, ++_uses};
    return;
  }
  _idle.push_back({std::move(sql), stmt, ++_uses});
}

void SqliteConnection::exec(const QString &sql) {
  char *err = nullptr;
  const int rc = sqlite3_exec(_db, sql.toUtf8().constData(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    const QString msg = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errstr(rc));
    sqlite3_free(err);
    throw SqliteError(rc, msg + QStringLiteral(" (") + sql + QLatin1Char(')'));
  }
}

int64_t SqliteConnection::execute(const QString &sql, const SqlParams &params) {
  SqliteStatement st = prepare(sql);
  st.bindAll(params);
  while (st.step()) {
  }
  return sqlite3_changes64(_db);
}

SqlValue SqliteConnection::scalar(const QString &sql, const SqlParams &params) {
  SqliteStatement st = prepare(sql);
  st.bindAll(params);
  return st.step() ? st.value(0) : SqlValue(nullptr);
}

bool SqliteConnection::hasTable(const QString &name) {
  // Without a column name, SQLite only looks the table up.
  return sqlite3_table_column_metadata(_db, "main", name.toUtf8().constData(), nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr) == SQLITE_OK;
}

int SqliteConnection::userVersion() {
  const SqlValue v = scalar(QStringLiteral("PRAGMA user_version"));
  return int(std::get<int64_t>(v));
}

void SqliteConnection::setUserVersion(int version) {
  // PRAGMA takes no bound parameters; the value is our own integer.
  exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
}
