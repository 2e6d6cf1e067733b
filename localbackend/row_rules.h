#pragma once
// The rules a written row must keep beyond which rows the writer may reach at all. Every write
// path (insert, the merge of an upsert, update, and the remote procedures that write through
// them) asks them for each row before writing it, so that no path can skip one.
#include <QHash>
#include <QString>
#include <optional>

#include "engine/infra/json.h"
#include "localbackend/caller.h"
#include "localbackend/schema.h"
#include "localbackend/sqlite_db.h"

namespace localbackend {

// Refuses a row write as the row-level policy does: 403 for a user, 401 for nobody.
[[noreturn]] void refuseRowWrite(const TableDef &table, const Caller &caller);

// Whether any row of the table may be written by the caller at all: nobody writes no table, and
// no client writes the tables only the server writes. Decided by the table and the token alone,
// so a write refused here is refused before its body is read.
bool mayWriteTable(const TableDef &table, const Caller &caller);

// The account's name as others are shown it: first name, infix and last name joined by spaces;
// nothing when it has none.
std::optional<QString> accountName(SqliteDb &db, const QString &userId);

// Sets what the server decides whatever a client sends: the sender of a share comes from the
// token (its e-mail address, its account's name) and a new share waits for its invitee. For an
// existing row (`newRow` false) only the columns the write names are set.
void fillServerColumns(SqliteDb &db, const TableDef &table, const Caller &caller, bool newRow,
                       QHash<QString, SqlValue> &values);

// `current` is the row as stored, null for a new row; `values` are the columns the write names,
// the owner column included. Throws DataError when the write breaks a rule.
void checkRowWrite(SqliteDb &db, const TableDef &table, const Caller &caller, const Json &current,
                   const QHash<QString, SqlValue> &values);

}  // namespace localbackend
