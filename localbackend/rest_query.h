#pragma once
// The query parameters of a data API request, parsed: select=, column filters, or=/and= trees,
// order=, limit=, offset=, on_conflict=. Names are only checked against the schema later.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

namespace localbackend {

struct Condition {
  enum class Kind { leaf, all, any };
  Kind kind = Kind::leaf;
  bool negated = false;
  QString column;
  QString op;           // eq, neq, gt, gte, lt, lte, like, ilike, is, in
  QString value;        // for every operator but in
  QStringList values;   // for in
  QList<Condition> children;
};

struct OrderTerm {
  QString column;
  bool ascending = true;
  bool nullsFirst = false;
};

// Bounds on a query. The database reads `a OR b OR c …` as a chain as deep as it is long and
// limits how deep an expression and its parentheses may go, so a long list of conditions is
// regrouped into nested groups of at most `maxChainedConditions` (which mean the same), and a query
// whose conditions would still nest too deeply is refused as a bad request instead of failing
// inside the database.
constexpr int maxLogicDepth = 10;             // and(...)/or(...) groups inside each other
constexpr int maxFilterTerms = 10'000;        // column conditions in all filters together
constexpr int maxListValues = 10'000;         // values of in.(...) lists together
constexpr int maxListedColumns = 200;         // entries of select= and of order=
constexpr int maxChainedConditions = 100;     // conditions joined by one operator, once regrouped
constexpr int maxConditionDepth = 800;        // the database's expression depth of all filters

struct RestQuery {
  std::optional<QStringList> select;  // nothing: every column
  QList<Condition> filters;           // all must hold; long lists arrive regrouped
  QList<OrderTerm> order;
  std::optional<int64_t> limit;
  std::optional<int64_t> offset;
  QStringList onConflict;
};

// Throws DataError (400, PGRST100) for text that is not in the data API's syntax or beyond the
// bounds above.
RestQuery parseRestQuery(const QList<QPair<QString, QString>> &params);

// Splits at commas outside parentheses and double quotes.
QStringList splitTopLevel(const QString &text);
// A value as written in a list: double quotes removed, backslash escapes resolved.
QString unquote(const QString &text);

}  // namespace localbackend
