/*
 * Turns column descriptions into SQL text and converts values between their C++ types and their
 * stored form. Row values travel as a vector in which entry i belongs to spec.columns[i], so both
 * must have the same length and order. The table handle calls checkRowValues before either writer,
 * as the writers check nothing themselves. Values are bound to ? marks, while names, defaults and
 * the where text go into the statement unchanged.
 */
#include "app/data/local/local_table.h"

#include <QStringList>
#include <type_traits>

QString columnNameOf(const char *fieldName) {
  QString out;
  for (const char *c = fieldName; *c; ++c) {
    // Only ASCII capitals change, and each gets its own underscore: "lastOpenedAt" becomes
    // "last_opened_at", and a leading capital would give a leading underscore.
    if (*c >= 'A' && *c <= 'Z') {
      out += QLatin1Char('_');
      out += QLatin1Char(char(*c - 'A' + 'a'));
    } else {
      out += QLatin1Char(*c);
    }
  }
  return out;
}

// A flag named locked with default 0 gives "locked" INTEGER NOT NULL DEFAULT 0 CHECK ("locked" IN
// (0, 1)). The default is raw SQL, so an empty text default has to be written as two single
// quotes.
QString ColumnSpec::definition() const {
  QString type = (kind == ColumnKind::integer || kind == ColumnKind::flag) ? QStringLiteral("INTEGER")
                                                                            : QStringLiteral("TEXT");
  QString def = QLatin1Char('"') + name + QStringLiteral("\" ") + type;
  if (!nullable) def += QStringLiteral(" NOT NULL");
  if (!defaultSql.isEmpty()) def += QStringLiteral(" DEFAULT ") + defaultSql;
  if (kind == ColumnKind::flag) def += QStringLiteral(" CHECK (\"") + name + QStringLiteral("\" IN (0, 1))");
  return def;
}

QString TableSpec::createSql() const {
  QStringList defs;
  for (const ColumnSpec &c : columns) defs << c.definition();
  defs << QStringLiteral("PRIMARY KEY (\"") + primaryKey + QStringLiteral("\")");
  return QStringLiteral("CREATE TABLE IF NOT EXISTS \"") + name + QStringLiteral("\" (") +
         defs.join(QStringLiteral(", ")) + QStringLiteral(");");
}

QString TableSpec::columnList() const {
  QStringList names;
  for (const ColumnSpec &c : columns) names << QLatin1Char('"') + c.name + QLatin1Char('"');
  return names.join(QStringLiteral(", "));
}

// The pointer leads into columns and holds only while this spec lives and its columns stay
// unchanged; null means no such name.
const ColumnSpec *TableSpec::column(const QString &columnName) const {
  for (const ColumnSpec &c : columns)
    if (c.name == columnName) return &c;
  return nullptr;
}

TableSpec TableSpec::aliased(const QString &otherName) const {
  TableSpec copy = *this;
  copy.name = otherName;
  return copy;
}

namespace sql_values {

SqlValue toSql(const QString &v) { return v; }
SqlValue toSql(bool v) { return int64_t(v ? 1 : 0); }
SqlValue toSql(int64_t v) { return v; }
SqlValue toSql(const UtcTime &v) { return v.toIso(); }

void read(const SqliteStatement &st, int col, QString &out) { out = st.text(col); }
void read(const SqliteStatement &st, int col, bool &out) { out = st.integer(col) != 0; }
void read(const SqliteStatement &st, int col, int64_t &out) { out = st.integer(col); }

namespace {

// The form this store writes ("2023-11-14T22:13:20.000Z", or six fraction digits), read without a
// regular expression: lists map thousands of times per call. Takes the stored UTF-8 bytes or a
// QString.
template <class Text>
std::optional<UtcTime> parseWrittenForm(const Text &text) {
  auto unit = [&](qsizetype i) -> char16_t {
    if constexpr (std::is_same_v<Text, QString>) return text[i].unicode();
    else return char16_t(static_cast<unsigned char>(text[i]));
  };
  // The length is tested first, so the fixed positions after it can be read without going past the
  // end.
  const qsizetype n = text.size();
  if ((n != 24 && n != 27) || unit(n - 1) != u'Z' || unit(4) != u'-' || unit(7) != u'-' || unit(10) != u'T' ||
      unit(13) != u':' || unit(16) != u':' || unit(19) != u'.')
    return std::nullopt;
  auto num = [&](int from, int len, bool &ok) {
    int64_t v = 0;
    for (int i = from; i < from + len; ++i) {
      const char16_t c = unit(i);
      // A bad character only clears ok; the number built from it is dropped by the test of ok
      // below.
      if (c < u'0' || c > u'9') ok = false;
      v = v * 10 + (c - u'0');
    }
    return v;
  };
  bool ok = true;
  const int64_t y = num(0, 4, ok), mo = num(5, 2, ok), d = num(8, 2, ok), h = num(11, 2, ok), mi = num(14, 2, ok),
                s = num(17, 2, ok), frac = num(20, int(n) - 21, ok);
  if (!ok || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return std::nullopt;
  // The year is counted from March so that the leap day falls at its end, which puts January and
  // February in the year before. For 2023-11-14, era is 5, yoe 23 and doy 258: 730485 + 8395 + 5 -
  // 0 + 258 - 719468 = 19675 days since 1970-01-01.
  const int64_t yy = y - (mo <= 2);
  const int64_t era = yy / 400;  // years before 1 are never written
  const int64_t yoe = yy - era * 400;
  const int64_t doy = (153 * (mo > 2 ? mo - 3 : mo + 9) + 2) / 5 + d - 1;
  const int64_t days = era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
  // Three digits are milliseconds, so .120 becomes 120000 microseconds; six digits are
  // microseconds already.
  const int64_t micros = n == 24 ? frac * 1000 : frac;
  return UtcTime::fromMicros((days * 86400 + h * 3600 + mi * 60 + s) * 1000000 + micros);
}

}  // namespace

UtcTime parseStoredTime(const QString &text) {
  if (auto t = parseWrittenForm(text)) return *t;
  if (auto t = UtcTime::parseIso(text)) return *t;
  throw InvalidDataError(QStringLiteral("not a stored date-time: ") + text);
}

void read(const SqliteStatement &st, int col, UtcTime &out) {
  // Parsing the bytes directly spares a QString for times in the written form. Multi-byte
  // characters cannot pass, since every position must hold an ASCII digit or mark.
  const QByteArrayView stored = st.utf8(col);
  if (auto t = parseWrittenForm(stored)) out = *t;
  else out = parseStoredTime(QString::fromUtf8(stored));
}

}  // namespace sql_values

void checkRowValues(const TableSpec &spec, const RowValues &values, bool insert) {
  for (size_t i = 0; i < spec.columns.size(); ++i) {
    const ColumnSpec &c = spec.columns[i];
    const auto &v = values[i];
    // An update may leave a required column out, since the row already has it; NULL in a NOT NULL
    // column is refused in both cases.
    if (insert && c.requiredOnInsert && !v)
      throw InvalidDataError(QStringLiteral("%1.%2 is required").arg(spec.name, c.name));
    if (v && !c.nullable && std::holds_alternative<std::nullptr_t>(*v))
      throw InvalidDataError(QStringLiteral("%1.%2 must not be NULL").arg(spec.name, c.name));
  }
}

void insertRowValues(SqliteConnection &conn, const TableSpec &spec, const RowValues &values, InsertMode mode) {
  QStringList names, marks;
  SqlParams params;
  for (size_t i = 0; i < spec.columns.size(); ++i) {
    // An absent column is left out of the statement so that its DEFAULT applies; binding NULL
    // instead would break NOT NULL columns.
    if (!values[i]) continue;
    names << QLatin1Char('"') + spec.columns[i].name + QLatin1Char('"');
    marks << QStringLiteral("?");
    params.push_back(*values[i]);
  }
  // OR REPLACE deletes the conflicting row first, so columns absent here fall back to their
  // defaults instead of keeping the old values.
  const QString verb = mode == InsertMode::insertOrReplace ? QStringLiteral("INSERT OR REPLACE INTO \"")
                                                           : QStringLiteral("INSERT INTO \"");
  conn.execute(verb + spec.name + QStringLiteral("\" (") + names.join(QStringLiteral(", ")) +
                   QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')'),
               params);
}

int64_t updateRowValues(SqliteConnection &conn, const TableSpec &spec, const RowValues &values, const QString &where,
                        const SqlParams &whereParams) {
  QStringList sets;
  SqlParams params;
  for (size_t i = 0; i < spec.columns.size(); ++i) {
    if (!values[i]) continue;
    sets << QLatin1Char('"') + spec.columns[i].name + QStringLiteral("\" = ?");
    params.push_back(*values[i]);
  }
  // With no present value the SET list would be empty and the SQL invalid, so nothing runs and 0
  // is returned even if rows match.
  if (sets.isEmpty()) return 0;
  // Placeholders bind by position: setting title and tags where id = ? needs the order title,
  // tags, id.
  for (const SqlValue &p : whereParams) params.push_back(p);
  QString sql = QStringLiteral("UPDATE \"") + spec.name + QStringLiteral("\" SET ") + sets.join(QStringLiteral(", "));
  // An empty where updates every row of the table.
  if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
  return conn.execute(sql, params);
}
