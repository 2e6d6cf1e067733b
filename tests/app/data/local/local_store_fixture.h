#pragma once
// A fresh database file per test, built from nothing or from an SQL fixture script.
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <qcoro/qcorotask.h>

#include "app/data/local/local_db.h"
#include "tests/support/await_task.h"
#include "tests/support/fixtures.h"

class LocalStoreTest : public ::testing::Test {
 protected:
  QString dbPath(const char *name = "store") const { return _dir.filePath(QLatin1String(name) + QStringLiteral(".sqlite")); }

  // Writes an old file from a fixture script, with a direct connection (not through LocalDb).
  QString fileFromScript(const QString &fixture) {
    const QString path = dbPath("fixture");
    SqliteConnection conn(path);
    conn.exec(QString::fromUtf8(readFixture(QStringLiteral("local_db/") + fixture)));
    return path;
  }

  // An empty file of an earlier version, made from that version's schema dump (a golden file of
  // NewFileMatchesGoldenSchema): every object it lists except those SQLite makes by itself.
  QString fileFromSchemaDump(const QString &fixture, int version) {
    const QString path = dbPath("fixture");
    SqliteConnection conn(path);
    const QStringList lines = QString::fromUtf8(readFixture(QStringLiteral("local_db/") + fixture)).split(QLatin1Char('\n'));
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
      if (!lines[i].startsWith(QLatin1String("object ")) || !lines[i + 1].startsWith(QLatin1String("CREATE "))) continue;
      const QString name = lines[i].mid(7);
      static const char *const shadows[] = {"_data", "_idx", "_content", "_docsize", "_config"};
      bool shadow = false;
      for (const char *suffix : shadows) shadow = shadow || name.endsWith(QLatin1String(suffix));
      if (!shadow) conn.exec(lines[i + 1]);
    }
    conn.setUserVersion(version);
    return path;
  }

  // The same holding the notes that `insert` writes (its triggers of that version fire), one per
  // list of values.
  QString fileFromSchemaDump(const QString &fixture, int version, const QString &insert,
                             const std::vector<SqlParams> &notes) {
    const QString path = fileFromSchemaDump(fixture, version);
    SqliteConnection conn(path);
    for (const SqlParams &values : notes) conn.execute(insert, values);
    return path;
  }

  // Rows of a query as "a|b|c" lines, read with a direct connection.
  static QStringList rows(const QString &path, const QString &sql) {
    SqliteConnection conn(path);
    SqliteStatement st = conn.prepare(sql);
    QStringList out;
    while (st.step()) {
      QStringList cols;
      for (int i = 0; i < st.columnCount(); ++i) cols << (st.isNull(i) ? QStringLiteral("NULL") : st.text(i));
      out << cols.join(QLatin1Char('|'));
    }
    return out;
  }

  // With the creation texts: every schema object in the file's own order. Without: the tables'
  // columns (order, type, NOT NULL, default, key) by table name, for files that were rebuilt.
  static QString schemaDump(const QString &path, bool withSql = true) {
    QString out;
    const QString query = withSql ? QStringLiteral("SELECT name, sql FROM sqlite_master ORDER BY rowid")
                                  : QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'table' ORDER BY name");
    for (const QString &line : rows(path, query)) {
      const QString table = line.section(QLatin1Char('|'), 0, 0);
      out += QStringLiteral("object ") + table + QLatin1Char('\n');
      if (withSql) out += line.section(QLatin1Char('|'), 1) + QLatin1Char('\n');
      for (const QString &col : rows(path, QStringLiteral("PRAGMA table_info(\"%1\")").arg(table)))
        out += QStringLiteral("  ") + col + QLatin1Char('\n');
    }
    return out;
  }

  QTemporaryDir _dir;
};
