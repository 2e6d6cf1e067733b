/*
 * Reads the decoded key/value pairs in order into a RestQuery and throws DataError 400 at the
 * first text it cannot accept. A column filter goes through parseOperation, while a logic tree
 * recurses through parseTree and parseElement, which share splitTopLevel and unquote for commas
 * and quoting. Limits that span several parameters are checked after the last pair: conditions and
 * list values are counted, the top-level filters are regrouped, and only then is the nesting depth
 * measured, because regrouping is what makes long lists shallow.
 */
#include "localbackend/rest_query.h"

#include <algorithm>

#include "localbackend/data_error.h"

namespace localbackend {

namespace {

const QStringList &operators() {
  static const QStringList ops = {QStringLiteral("eq"),   QStringLiteral("neq"),  QStringLiteral("gt"),
                                  QStringLiteral("gte"),  QStringLiteral("lt"),   QStringLiteral("lte"),
                                  QStringLiteral("like"), QStringLiteral("ilike"), QStringLiteral("is"),
                                  QStringLiteral("in")};
  return ops;
}

[[noreturn]] void syntaxError(const QString &what, const QString &text) {
  // The two-argument arg() fills both places in one pass, so a "%1" inside the client's text is
  // not replaced in turn.
  throw DataError(400, QStringLiteral("PGRST100"), QStringLiteral("\"failed to parse %1 (%2)\"").arg(what, text),
                  QStringLiteral("unexpected input"));
}

[[noreturn]] void refuseOversizedQuery(const QString &what, const QString &bound) {
  // Unlike a syntax error this does not echo the client's text, which may be very long here; the
  // bound that was exceeded is named instead.
  throw DataError(400, QStringLiteral("PGRST100"), QStringLiteral("\"failed to parse %1\"").arg(what), bound);
}

// "op.value" or "not.op.value" into `c`.
void parseOperation(const QString &text, Condition &c, const QString &whole) {
  // "not.in.(1,2)" sets negated, leaves "in.(1,2)", and ends as op "in" with the values "1" and
  // "2".
  QString rest = text;
  if (rest.startsWith(QLatin1String("not."))) {
    c.negated = true;
    rest = rest.mid(4);
  }
  const int dot = rest.indexOf(QLatin1Char('.'));
  // Refuses both a missing dot and an empty operator. Only the first dot separates, so "eq.1.5"
  // keeps "1.5" as its value.
  if (dot <= 0) syntaxError(QStringLiteral("filter"), whole);
  c.op = rest.left(dot);
  if (!operators().contains(c.op)) syntaxError(QStringLiteral("filter"), whole);
  const QString value = rest.mid(dot + 1);
  if (c.op == QLatin1String("in")) {
    if (!value.startsWith(QLatin1Char('(')) || !value.endsWith(QLatin1Char(')'))) syntaxError(QStringLiteral("filter"), whole);
    const QString inner = value.mid(1, value.size() - 2);
    // splitTopLevel returns one empty item for empty text, so without this check "in.()" would
    // list an empty string instead of nothing.
    if (!inner.isEmpty())
      for (const QString &item : splitTopLevel(inner)) c.values << unquote(item);
  } else {
    c.value = value;
  }
}

Condition parseTree(const QString &text, bool any, bool negated, int depth);

// One element of a logic tree: "col.op.value", "col.not.op.value", "and(...)", "not.or(...)".
// `depth` counts the groups it lies in.
Condition parseElement(const QString &text, int depth) {
  QString t = text.trimmed();
  bool negated = false;
  // Only a "not." in front of a group is taken off here; a column condition carries its own after
  // the column name, where parseOperation reads it.
  if (t.startsWith(QLatin1String("not.and(")) || t.startsWith(QLatin1String("not.or("))) {
    negated = true;
    t = t.mid(4);
  }
  // Cuts "and(" and the closing parenthesis, five characters in all: "and(a.eq.1)" passes "a.eq.1"
  // on, one level deeper.
  if (t.startsWith(QLatin1String("and(")) && t.endsWith(QLatin1Char(')')))
    return parseTree(t.mid(4, t.size() - 5), false, negated, depth + 1);
  if (t.startsWith(QLatin1String("or(")) && t.endsWith(QLatin1Char(')')))
    return parseTree(t.mid(3, t.size() - 4), true, negated, depth + 1);
  const int dot = t.indexOf(QLatin1Char('.'));
  if (dot <= 0) syntaxError(QStringLiteral("logic tree"), text);
  Condition c;
  c.column = t.left(dot).trimmed();
  parseOperation(t.mid(dot + 1), c, text);
  // Commas separate elements in a tree, so a value containing one must be quoted and the quotes
  // come off here. A plain column filter keeps its value as written.
  c.value = unquote(c.value);
  return c;
}

// The same conditions joined by `kind`, as nested groups of at most `maxChainedConditions`, so
// that the database never reads a longer chain of one operator.
QList<Condition> regrouped(QList<Condition> conditions, Condition::Kind kind) {
  // Repeats until the outermost list fits too. 250 conditions become groups of 100, 100 and 50.
  // The new groups are never negated, so the meaning stays the same.
  while (conditions.size() > maxChainedConditions) {
    QList<Condition> groups;
    for (qsizetype at = 0; at < conditions.size(); at += maxChainedConditions) {
      Condition group;
      group.kind = kind;
      group.children = conditions.mid(at, maxChainedConditions);
      // A leftover single condition is passed on as it is, since a group around it would only add
      // a level.
      groups << (group.children.size() == 1 ? group.children.front() : group);
    }
    conditions = std::move(groups);
  }
  return conditions;
}

Condition parseTree(const QString &inner, bool any, bool negated, int depth) {
  // Checked before the text is split, which also bounds the recursion. A parameter's own tree is
  // level 1, so ten nested groups pass and the eleventh is refused.
  if (depth > maxLogicDepth)
    refuseOversizedQuery(QStringLiteral("logic tree"), QStringLiteral("groups nested deeper than %1 levels").arg(maxLogicDepth));
  Condition group;
  group.kind = any ? Condition::Kind::any : Condition::Kind::all;
  group.negated = negated;
  for (const QString &element : splitTopLevel(inner)) group.children << parseElement(element, depth);
  if (group.children.isEmpty()) syntaxError(QStringLiteral("logic tree"), inner);
  group.children = regrouped(std::move(group.children), group.kind);
  return group;
}

// Refuses negative numbers, empty text and anything that does not fit 64 bits.
int64_t parseCount(const QString &key, const QString &text) {
  bool ok = false;
  const qlonglong n = text.toLongLong(&ok);
  if (!ok || n < 0) syntaxError(key, text);
  return n;
}

// Column conditions and list values of a parsed filter.
void countFilterTerms(const Condition &c, int &terms, qsizetype &values) {
  // Groups themselves are not counted, so the regrouping already done inside trees does not change
  // the totals.
  if (c.kind == Condition::Kind::leaf) {
    ++terms;
    values += c.values.size();
    return;
  }
  for (const Condition &child : c.children) countFilterTerms(child, terms, values);
}

// How deep the database's expression for a list of conditions joined by one operator grows, at
// most: the first condition lies below all the operators of the chain, NOT adds one, and a column
// condition is a few levels itself.
int expressionDepth(const QList<Condition> &chain);

int expressionDepth(const Condition &c) {
  const int own = c.negated ? 1 : 0;
  if (c.kind == Condition::Kind::leaf) return own + 3;
  return own + expressionDepth(c.children);
}

// 100 plain conditions give 99 + 3 = 102. An or= list of 250, regrouped into three groups, gives 2
// + 102 = 104 instead of 252. An empty list gives -1, which passes the bound.
int expressionDepth(const QList<Condition> &chain) {
  int deepest = 0;
  for (const Condition &c : chain) deepest = std::max(deepest, expressionDepth(c));
  return int(chain.size()) - 1 + deepest;
}

}  // namespace

// Quotes and escapes stay in the pieces for unquote to resolve later. Text without a separating
// comma, even empty text, comes back as one piece.
QStringList splitTopLevel(const QString &text) {
  QStringList out;
  QString current;
  int depth = 0;
  bool quoted = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (quoted) {
      current += c;
      // Copies the escaped character along, so that \" does not end the quoted part.
      if (c == QLatin1Char('\\') && i + 1 < text.size()) current += text[++i];
      else if (c == QLatin1Char('"')) quoted = false;
      continue;
    }
    if (c == QLatin1Char('"')) quoted = true;
    else if (c == QLatin1Char('(')) ++depth;
    else if (c == QLatin1Char(')')) --depth;
    else if (c == QLatin1Char(',') && depth == 0) {
      out << current;
      current.clear();
      continue;
    }
    current += c;
  }
  out << current;
  return out;
}

QString unquote(const QString &text) {
  const QString t = text.trimmed();
  // The size check keeps a lone quote from counting as both the opening and the closing one.
  // Unquoted text keeps its backslashes.
  if (t.size() < 2 || !t.startsWith(QLatin1Char('"')) || !t.endsWith(QLatin1Char('"'))) return t;
  QString out;
  for (qsizetype i = 1; i + 1 < t.size(); ++i) {
    // A backslash right before the closing quote has nothing to escape and is kept as a character.
    if (t[i] == QLatin1Char('\\') && i + 2 < t.size()) ++i;
    out += t[i];
  }
  return out;
}

RestQuery parseRestQuery(const QList<QPair<QString, QString>> &params) {
  RestQuery q;
  for (const auto &[key, value] : params) {
    if (key == QLatin1String("select")) {
      QStringList columns;
      for (const QString &c : value.split(QLatin1Char(','))) {
        const QString name = c.trimmed();
        if (name.isEmpty()) syntaxError(QStringLiteral("select"), value);
        columns << name;
      }
      // Counted before "*" is looked for, so an overlong list is refused even if it contains one.
      if (columns.size() > maxListedColumns)
        refuseOversizedQuery(QStringLiteral("select"), QStringLiteral("more than %1 columns").arg(maxListedColumns));
      if (columns.contains(QStringLiteral("*"))) q.select.reset();
      else q.select = columns;
    } else if (key == QLatin1String("order")) {
      const QStringList terms = value.split(QLatin1Char(','));
      // Repeated order parameters add up, and the bound covers them together.
      if (q.order.size() + terms.size() > maxListedColumns)
        refuseOversizedQuery(QStringLiteral("order"), QStringLiteral("more than %1 terms").arg(maxListedColumns));
      for (const QString &termText : terms) {
        const QStringList parts = termText.trimmed().split(QLatin1Char('.'));
        OrderTerm term;
        term.column = parts.value(0);
        if (term.column.isEmpty()) syntaxError(QStringLiteral("order"), value);
        std::optional<bool> nullsFirst;
        for (qsizetype i = 1; i < parts.size(); ++i) {
          if (parts[i] == QLatin1String("asc")) term.ascending = true;
          else if (parts[i] == QLatin1String("desc")) term.ascending = false;
          else if (parts[i] == QLatin1String("nullsfirst")) nullsFirst = true;
          else if (parts[i] == QLatin1String("nullslast")) nullsFirst = false;
          else syntaxError(QStringLiteral("order"), value);
        }
        // As in the database: nulls sort as the greatest value unless told otherwise.
        term.nullsFirst = nullsFirst.value_or(!term.ascending);
        q.order << term;
      }
    } else if (key == QLatin1String("limit")) {
      q.limit = parseCount(key, value);
    } else if (key == QLatin1String("offset")) {
      q.offset = parseCount(key, value);
    } else if (key == QLatin1String("on_conflict")) {
      for (const QString &c : value.split(QLatin1Char(','))) q.onConflict << c.trimmed();
    } else if (key == QLatin1String("columns")) {
      // Insert column lists are taken from the body.
    } else if (key == QLatin1String("or") || key == QLatin1String("and") || key == QLatin1String("not.or") ||
               key == QLatin1String("not.and")) {
      if (!value.startsWith(QLatin1Char('(')) || !value.endsWith(QLatin1Char(')')))
        syntaxError(QStringLiteral("logic tree"), value);
      // Both "or" and "not.or" end in "or" and join by any; the other two keys join by all.
      q.filters << parseTree(value.mid(1, value.size() - 2), key.endsWith(QLatin1String("or")),
                             key.startsWith(QLatin1String("not.")), 1);
    } else {
      Condition c;
      // Each remaining key is taken as a column name. Repeating one adds a further condition, so
      // age=gte.18 with age=lt.65 makes a range.
      c.column = key;
      parseOperation(value, c, key + QLatin1Char('=') + value);
      q.filters << c;
    }
  }
  int terms = 0;
  qsizetype values = 0;
  for (const Condition &c : q.filters) countFilterTerms(c, terms, values);
  if (terms > maxFilterTerms)
    refuseOversizedQuery(QStringLiteral("filter"), QStringLiteral("more than %1 conditions").arg(maxFilterTerms));
  if (values > maxListValues)
    refuseOversizedQuery(QStringLiteral("filter"), QStringLiteral("more than %1 listed values").arg(maxListValues));
  q.filters = regrouped(std::move(q.filters), Condition::Kind::all);
  // Regrouping shortens chains but not the client's own nesting. Groups of 100 nested eight deep
  // reach 8 * 99 + 3 = 795 and pass; nine deep reach 894 and are refused.
  if (expressionDepth(q.filters) > maxConditionDepth)
    refuseOversizedQuery(QStringLiteral("filter"), QStringLiteral("long lists of conditions nested too deeply"));
  return q;
}

}  // namespace localbackend
