/*
 * Tests how a connection hands out prepared statements when the same SQL text is prepared
 * repeatedly. Each test starts from a three-row table and checks either the rows a statement
 * yields or how many statements SQLite still holds open. Scopes and temporaries matter here: where
 * a SqliteStatement is destroyed decides whether its text is free to be taken again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <sqlite3.h>

#include "app/data/local/sqlite_connection.h"

namespace {

int openStatements(const SqliteConnection &conn) {
  int n = 0;
  // Passing null asks SQLite for the connection's first statement; kept but idle ones count too.
  for (sqlite3_stmt *st = sqlite3_next_stmt(conn.handle(), nullptr); st; st = sqlite3_next_stmt(conn.handle(), st)) ++n;
  return n;
}

}  // namespace

class SqliteConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _conn.exec(QStringLiteral("CREATE TABLE t (n INTEGER, s TEXT); INSERT INTO t VALUES (1, 'a'), (2, 'b'), (3, 'c');"));
  }

  std::vector<int64_t> numbersAbove(const SqlValue &bound) {
    SqliteStatement st = _conn.prepare(QStringLiteral("SELECT n FROM t WHERE ?1 IS NULL OR n > ?1 ORDER BY n"));
    // An unbound parameter reads as NULL and lets every row through, so a value left from earlier
    // use would show as missing rows.
    if (!std::holds_alternative<std::nullptr_t>(bound)) st.bind(1, bound);
    std::vector<int64_t> out;
    while (st.step()) out.push_back(st.integer(0));
    return out;
  }

  SqliteConnection _conn{QStringLiteral(":memory:")};
};

TEST_F(SqliteConnectionTest, AStatementPreparedAgainStartsFromItsFirstRowWithNothingBound) {
  {
    // Left after its first row, with a value bound.
    SqliteStatement st = _conn.prepare(QStringLiteral("SELECT n FROM t WHERE ?1 IS NULL OR n > ?1 ORDER BY n"));
    st.bind(1, int64_t(1));
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.integer(0), 2);
  }
  EXPECT_EQ(numbersAbove(nullptr), (std::vector<int64_t>{1, 2, 3}));
  EXPECT_EQ(numbersAbove(int64_t(2)), (std::vector<int64_t>{3}));
  // A leftover bound of 2 would give only 3 here.
  EXPECT_EQ(numbersAbove(nullptr), (std::vector<int64_t>{1, 2, 3}));
}

TEST_F(SqliteConnectionTest, TheSameTextInUseTwiceAtOnceReadsTwoIndependentStatements) {
  const QString sql = QStringLiteral("SELECT n FROM t ORDER BY n");
  SqliteStatement outer = _conn.prepare(sql);
  std::vector<int64_t> pairs;
  while (outer.step()) {
    SqliteStatement inner = _conn.prepare(sql);
    while (inner.step()) pairs.push_back(outer.integer(0) * 10 + inner.integer(0));
  }
  // Tens come from the outer row, units from the inner: 2 and 3 give 23.
  EXPECT_EQ(pairs, (std::vector<int64_t>{11, 12, 13, 21, 22, 23, 31, 32, 33}));
}

TEST_F(SqliteConnectionTest, AStatementStoppedMidReadDoesNotHoldTheFileOrBlockAWrite) {
  {
    SqliteStatement st = _conn.prepare(QStringLiteral("SELECT n FROM t"));
    ASSERT_TRUE(st.step());
  }
  // A read still under way would make the table locked for this.
  EXPECT_NO_THROW(_conn.exec(QStringLiteral("DROP TABLE t")));
}

TEST_F(SqliteConnectionTest, ATextUsedAgainTakesTheKeptStatement) {
  const QString sql = QStringLiteral("SELECT n FROM t");
  // The temporary dies at the semicolon, leaving the statement idle before the next prepare.
  _conn.prepare(sql);
  ASSERT_EQ(openStatements(_conn), 1);
  SqliteStatement again = _conn.prepare(sql);
  EXPECT_EQ(openStatements(_conn), 1);
}

TEST_F(SqliteConnectionTest, TextsMadeWithValuesKeepABoundedNumberOfStatements) {
  for (int i = 0; i < 1000; ++i) {
    const SqlValue v = _conn.scalar(QStringLiteral("SELECT count(*) FROM t WHERE n < %1").arg(i));
    // Values run from 1 to 3, so i = 3 counts two rows and anything from 4 up counts three.
    EXPECT_EQ(std::get<int64_t>(v), std::clamp(i - 1, 0, 3)) << i;
    ASSERT_LE(openStatements(_conn), 64) << i;
  }
}

TEST_F(SqliteConnectionTest, AKeptStatementFollowsAChangeOfTheSchema) {
  const QString sql = QStringLiteral("SELECT * FROM t ORDER BY n");
  EXPECT_EQ(_conn.prepare(sql).columnCount(), 2);
  _conn.exec(QStringLiteral("ALTER TABLE t ADD COLUMN extra TEXT DEFAULT 'x'"));
  SqliteStatement st = _conn.prepare(sql);
  ASSERT_TRUE(st.step());
  // Checked after the step, since SQLite may recompile a statement for a changed schema while
  // stepping.
  EXPECT_EQ(st.columnCount(), 3);
  EXPECT_EQ(st.text(2), QStringLiteral("x"));
}
