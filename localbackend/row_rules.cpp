#include "localbackend/row_rules.h"

#include "localbackend/access_policy.h"
#include "localbackend/column_codec.h"
#include "localbackend/data_error.h"

namespace localbackend {

namespace detail_row_rules {

// The columns whose value the write changes; for a new row every column it names. Clients send
// whole rows back, so a column repeated with its stored value is no change.
QStringList changedColumns(const TableDef &table, const Json &current, const QHash<QString, SqlValue> &values) {
  QStringList changed;
  for (auto it = values.cbegin(); it != values.cend(); ++it) {
    const ColumnDef *column = table.column(it.key());
    if (!current.is_null() && column && jsonToSql(*column, current.value(toStd(it.key()), Json())) == it.value()) continue;
    changed << it.key();
  }
  return changed;
}

bool isNull(const SqlValue &value) { return std::holds_alternative<std::monostate>(value); }

bool rowExists(SqliteDb &db, const SqlBuilder &query) { return !db.query(query.sql, query.params).empty(); }

// A user may share only their own notes and folders.
bool ownsTarget(SqliteDb &db, const QString &targetTable, const SqlValue &id, const Caller &caller) {
  SqlBuilder b;
  b.add(QStringLiteral("SELECT 1 FROM ") + targetTable + QStringLiteral(" WHERE id = ")).bind(id);
  b.add(QStringLiteral(" AND owner_id = ")).bind(caller.userId);
  return rowExists(db, b);
}

// Rows that hang off a note (attachments, versions) may only point at a note the writer sees;
// otherwise anyone could attach rows to a stranger's note and so reach its files.
bool seesNote(SqliteDb &db, const SqlValue &noteId, const Caller &caller) {
  const TableDef &notes = *Schema::backend().table(QStringLiteral("notes"));
  SqlBuilder b;
  b.add(QStringLiteral("SELECT 1 FROM notes WHERE notes.id = ")).bind(noteId).add(QStringLiteral(" AND "));
  b.append(accessCondition(notes, caller, Access::read));
  return rowExists(db, b);
}

// A grant may reach only folders its user sees: "folder_ids" and "exclude_folder_ids" name no
// one else's folders.
bool scopeWithinOwnFolders(SqliteDb &db, const SqlValue &scopeText, const Caller &caller) {
  if (isNull(scopeText)) return true;
  const Json scope = parseJson(std::get<QString>(scopeText).toStdString(), false);
  if (!scope.is_object()) return false;
  const TableDef &folders = *Schema::backend().table(QStringLiteral("folders"));
  for (const char *key : {"folder_ids", "exclude_folder_ids"}) {
    const Json list = scope.value(key, Json::array());
    if (!list.is_array()) return false;
    for (const Json &entry : list) {
      if (!entry.is_string()) return false;
      SqlBuilder b;
      b.add(QStringLiteral("SELECT 1 FROM folders WHERE folders.id = ")).bind(fromStd(entry.get<std::string>()));
      b.add(QStringLiteral(" AND ")).append(accessCondition(folders, caller, Access::read));
      if (!rowExists(db, b)) return false;
    }
  }
  return true;
}

}  // namespace detail_row_rules

void refuseRowWrite(const TableDef &table, const Caller &caller) {
  throw DataError(caller.signedIn() ? 403 : 401, QStringLiteral("42501"),
                  QStringLiteral("new row violates row-level security policy for table \"%1\"").arg(table.name));
}

void checkRowWrite(SqliteDb &db, const TableDef &table, const Caller &caller, const Json &current,
                   const QHash<QString, SqlValue> &values) {
  using namespace detail_row_rules;
  if (!caller.signedIn() || table.serverWritten) refuseRowWrite(table, caller);
  if (table.visibility == Visibility::systemAdmins &&
      !rowExists(db, SqlBuilder().add(QStringLiteral("SELECT 1 WHERE ")).append(accessCondition(table, caller, Access::update))))
    refuseRowWrite(table, caller);
  const QStringList changed = changedColumns(table, current, values);
  // The server made the one row of such a table; a client neither adds one nor moves it to another key.
  if (table.visibility == Visibility::administrators) {
    if (current.is_null()) refuseRowWrite(table, caller);
    for (const QString &key : table.primaryKey)
      if (changed.contains(key)) refuseRowWrite(table, caller);
  }

  // The owner comes from the token: a row can neither be made for someone else nor handed over.
  if (!table.ownerColumn.isEmpty() && changed.contains(table.ownerColumn)) {
    const SqlValue owner = values.value(table.ownerColumn);
    if (!isNull(owner) && owner != SqlValue(caller.userId)) refuseRowWrite(table, caller);
    if (!current.is_null() && !isNull(owner)) refuseRowWrite(table, caller);
  }

  if (table.name == QLatin1String("shares")) {
    // Whoever was invited may only accept: name themselves as grantee and set the status. Beyond
    // that they may name only the key that finds the row (an upsert must), and not change it.
    if (!current.is_null() && current.value("owner_id", Json()) != Json(toStd(caller.userId))) {
      for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QString &name = it.key();
        const bool accepting = name == QLatin1String("status") ||
                               (name == QLatin1String("grantee_id") && it.value() == SqlValue(caller.userId)) ||
                               (table.primaryKey.contains(name) && !changed.contains(name));
        if (!accepting) refuseRowWrite(table, caller);
      }
    }
    for (const QString &ref : {QStringLiteral("note_id"), QStringLiteral("folder_id")}) {
      if (!changed.contains(ref) || isNull(values.value(ref))) continue;
      const QString target = ref == QLatin1String("note_id") ? QStringLiteral("notes") : QStringLiteral("folders");
      if (!ownsTarget(db, target, values.value(ref), caller)) refuseRowWrite(table, caller);
    }
  }

  // Only the owner moves a note into or out of the vault or writes its sealed content.
  if (table.name == QLatin1String("notes") && !current.is_null() &&
      current.value("owner_id", Json()) != Json(toStd(caller.userId)))
    for (const char *column : {"is_vault", "ciphertext", "note_key_wrapped", "cipher_alg"})
      if (changed.contains(QLatin1String(column))) refuseRowWrite(table, caller);
  if (table.name == QLatin1String("mcp_grants") && changed.contains(QStringLiteral("scope")) &&
      !scopeWithinOwnFolders(db, values.value(QStringLiteral("scope")), caller))
    refuseRowWrite(table, caller);

  if (table.visibility == Visibility::byNote && changed.contains(QStringLiteral("note_id"))) {
    const SqlValue note = values.value(QStringLiteral("note_id"));
    if (!isNull(note) && !seesNote(db, note, caller)) refuseRowWrite(table, caller);
  }
}

}  // namespace localbackend
