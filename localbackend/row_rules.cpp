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

// Rows that hang off a note (attachments, versions) are written by those who may change the note:
// its owner and edit grantees. Otherwise a stranger could attach rows to a note and so reach its
// files, and a reader could slip versions and files into the owner's note.
bool editsNote(SqliteDb &db, const SqlValue &noteId, const Caller &caller) {
  const TableDef &notes = *Schema::backend().table(QStringLiteral("notes"));
  SqlBuilder b;
  b.add(QStringLiteral("SELECT 1 FROM notes WHERE notes.id = ")).bind(noteId).add(QStringLiteral(" AND "));
  b.append(accessCondition(notes, caller, Access::update));
  return rowExists(db, b);
}

// A note or folder is placed only into a folder the writer may change (their own, or one shared
// with them for editing). A folder that does not exist (yet) is no one's: a device may push a note
// before its folder.
bool mayPlaceInto(SqliteDb &db, const SqlValue &folderId, const Caller &caller) {
  if (isNull(folderId)) return true;
  const TableDef &folders = *Schema::backend().table(QStringLiteral("folders"));
  SqlBuilder exists;
  exists.add(QStringLiteral("SELECT 1 FROM folders WHERE folders.id = ")).bind(folderId);
  if (!rowExists(db, exists)) return true;
  exists.add(QStringLiteral(" AND ")).append(accessCondition(folders, caller, Access::update));
  return rowExists(db, exists);
}

QString normalEmail(const QString &email) { return email.trimmed().toLower(); }

// The account the share invites, if the invited address has one.
bool isAccountOf(SqliteDb &db, const SqlValue &userId, const QString &email) {
  SqlBuilder b;
  b.add(QStringLiteral("SELECT 1 FROM auth_users WHERE id = ")).bind(userId);
  b.add(QStringLiteral(" AND email = ")).bind(normalEmail(email));
  return rowExists(db, b);
}

QString textOf(const Json &row, const char *key) {
  const Json value = row.value(key, Json());
  return value.is_string() ? fromStd(value.get<std::string>()) : QString();
}

// The invitation is for this caller: only they accept it.
bool isInvitee(const Json &share, const Caller &caller) {
  return !caller.email.isEmpty() && normalEmail(textOf(share, "invited_email")) == normalEmail(caller.email);
}

void checkShareWrite(SqliteDb &db, const TableDef &table, const Caller &caller, const Json &current,
                     const QHash<QString, SqlValue> &values, const QStringList &changed) {
  const SqlValue grantee = values.value(QStringLiteral("grantee_id"));
  if (current.is_null()) {
    // A grantee named with a new share must be the invited address's own account.
    const SqlValue invited = values.value(QStringLiteral("invited_email"));
    if (!isNull(grantee) && (!std::holds_alternative<QString>(invited) || !isAccountOf(db, grantee, std::get<QString>(invited))))
      refuseRowWrite(table, caller);
  } else {
    const bool invitee = isInvitee(current, caller);
    // Whoever was invited may only accept: name themselves as grantee and set the status. Beyond
    // that they may name only the key that finds the row (an upsert must), and not change it.
    if (current.value("owner_id", Json()) != Json(toStd(caller.userId))) {
      if (!invitee) refuseRowWrite(table, caller);
      for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QString &name = it.key();
        const bool accepting = name == QLatin1String("status") || name == QLatin1String("grantee_id") ||
                               (table.primaryKey.contains(name) && !changed.contains(name));
        if (!accepting) refuseRowWrite(table, caller);
      }
    }
    // Accepting is the invitee's, for themselves; the sharer changes the permission or withdraws.
    const bool accepts = changed.contains(QStringLiteral("grantee_id")) || changed.contains(QStringLiteral("status"));
    if (accepts && !invitee) refuseRowWrite(table, caller);
    const SqlValue grantedTo = values.contains(QStringLiteral("grantee_id"))
                                   ? grantee
                                   : jsonToSql(*table.column(QStringLiteral("grantee_id")), current.value("grantee_id", Json()));
    if (accepts && grantedTo != SqlValue(caller.userId)) refuseRowWrite(table, caller);
  }
  for (const QString &ref : {QStringLiteral("note_id"), QStringLiteral("folder_id")}) {
    if (!changed.contains(ref) || isNull(values.value(ref))) continue;
    const QString target = ref == QLatin1String("note_id") ? QStringLiteral("notes") : QStringLiteral("folders");
    if (!ownsTarget(db, target, values.value(ref), caller)) refuseRowWrite(table, caller);
  }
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

std::optional<QString> accountName(SqliteDb &db, const QString &userId) {
  const auto rows = db.query(QStringLiteral("SELECT first_name, infix, last_name FROM profiles_dec WHERE id = ?"), {userId});
  QStringList parts;
  if (!rows.empty())
    for (const SqlValue &part : rows.front())
      if (std::holds_alternative<QString>(part) && !std::get<QString>(part).trimmed().isEmpty()) parts << std::get<QString>(part).trimmed();
  if (parts.isEmpty()) return std::nullopt;
  return parts.join(QLatin1Char(' '));
}

void refuseRowWrite(const TableDef &table, const Caller &caller) {
  throw DataError(caller.signedIn() ? 403 : 401, QStringLiteral("42501"),
                  QStringLiteral("new row violates row-level security policy for table \"%1\"").arg(table.name));
}

bool mayWriteTable(const TableDef &table, const Caller &caller) { return caller.signedIn() && !table.serverWritten; }

void fillServerColumns(SqliteDb &db, const TableDef &table, const Caller &caller, bool newRow,
                       QHash<QString, SqlValue> &values) {
  using namespace detail_row_rules;
  if (table.name != QLatin1String("shares") || !caller.signedIn()) return;
  if (newRow || values.contains(QStringLiteral("owner_email"))) values.insert(QStringLiteral("owner_email"), caller.email);
  if (newRow || values.contains(QStringLiteral("owner_name"))) {
    const std::optional<QString> name = accountName(db, caller.userId);
    values.insert(QStringLiteral("owner_name"), name ? SqlValue(*name) : SqlValue());
  }
  if (newRow) values.insert(QStringLiteral("status"), QStringLiteral("pending"));
}

void checkRowWrite(SqliteDb &db, const TableDef &table, const Caller &caller, const Json &current,
                   const QHash<QString, SqlValue> &values) {
  using namespace detail_row_rules;
  if (!mayWriteTable(table, caller)) refuseRowWrite(table, caller);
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

  if (table.name == QLatin1String("shares")) checkShareWrite(db, table, caller, current, values, changed);

  // A non-owner with edit rights changes a note's or folder's content, never where it lives, whose
  // it is or its key, nor its lock or (for notes) the vault columns: moving it would hand it on to
  // whoever may reach the new place, outside the owner's shares, and a lock under a PIN of their
  // own would shut the owner out.
  const bool placed = table.name == QLatin1String("notes") || table.name == QLatin1String("folders");
  if (placed && !current.is_null() && current.value("owner_id", Json()) != Json(toStd(caller.userId))) {
    QStringList ownersOnly{QStringLiteral("id"),        QStringLiteral("owner_id"), QStringLiteral("folder_id"),
                           QStringLiteral("parent_id"), QStringLiteral("locked"),   QStringLiteral("lock_pin_hash")};
    if (table.name == QLatin1String("notes"))
      ownersOnly << QStringLiteral("is_vault") << QStringLiteral("ciphertext") << QStringLiteral("note_key_wrapped")
                 << QStringLiteral("cipher_alg");
    for (const QString &column : ownersOnly)
      if (changed.contains(column)) refuseRowWrite(table, caller);
  }
  if (placed) {
    const QString place = table.name == QLatin1String("notes") ? QStringLiteral("folder_id") : QStringLiteral("parent_id");
    if (changed.contains(place) && !mayPlaceInto(db, values.value(place), caller)) refuseRowWrite(table, caller);
  }
  if (table.name == QLatin1String("mcp_grants") && changed.contains(QStringLiteral("scope")) &&
      !scopeWithinOwnFolders(db, values.value(QStringLiteral("scope")), caller))
    refuseRowWrite(table, caller);

  if (table.visibility == Visibility::byNote && changed.contains(QStringLiteral("note_id"))) {
    const SqlValue note = values.value(QStringLiteral("note_id"));
    if (!isNull(note) && !editsNote(db, note, caller)) refuseRowWrite(table, caller);
  }
}

}  // namespace localbackend
