#pragma once
// The backend's tables as far as the application reads and writes them: names, column types,
// defaults, keys and the column that holds the owning user. Only names found here ever reach SQL.
#include <QList>
#include <QString>
#include <QStringList>

namespace localbackend {

enum class ColumnType { uuid, text, boolean, integer, real, timestamp, json };

// What a column gets when an insert does not name it.
enum class ColumnDefault { none, null, newUuid, now, falseValue, emptyText, emptyObject, emptyArray, text };

// What a client may do with a column besides what the row rules allow.
enum class ColumnAccess {
  readWrite,
  // A secret: written (sealed, see TableStore::setSecretSealer), never read, filtered or sent back.
  writeOnlySecret,
  // Kept by the server (a trigger): read, never written by a client.
  serverKept,
};

struct ColumnDef {
  QString name;
  ColumnType type;
  ColumnDefault fallback = ColumnDefault::null;
  QString defaultText{};  // for ColumnDefault::text
  ColumnAccess access = ColumnAccess::readWrite;
};

// Who may see and change the rows of a table, beyond their owner.
enum class Visibility {
  ownerOnly,
  notes,        // owner, or shared with the user directly or through a shared folder
  folders,      // owner, or a shared folder or one below it
  byNote,       // owner, or the row's note is visible
  shares,       // owner, the grantee, or the invited address
  managedUser,  // the user themselves, or an administrator who manages that user
  systemAdmins, // system administrators only (reading and writing alike)
  // System and company administrators read and change the rows the server made; nobody adds or
  // removes one.
  administrators,
};

struct TableDef {
  QString name;
  QList<ColumnDef> columns;
  QStringList primaryKey;
  QList<QStringList> uniqueKeys;  // besides the primary key
  QString ownerColumn;            // set from the token, never from the body; empty: no owner
  Visibility visibility = Visibility::ownerOnly;
  bool touchesUpdatedAt = false;  // the server sets updated_at on every insert and update
  // Rows only the server writes (through its own services); clients may only read them.
  bool serverWritten = false;

  const ColumnDef *column(const QString &name) const;
  bool hasColumn(const QString &name) const { return column(name) != nullptr; }
  QStringList columnNames() const;
  // The columns a client may read (every column but the secrets).
  QStringList readableColumnNames() const;
};

class Schema {
 public:
  static const Schema &backend();
  const TableDef *table(const QString &name) const;
  const QList<TableDef> &tables() const { return _tables; }
  // CREATE TABLE statements for every table.
  QString createStatements() const;

 private:
  Schema();
  QList<TableDef> _tables;
};

class SqliteDb;
// Adds the columns a database made by an earlier version lacks (they read as null in old rows).
void addMissingColumns(SqliteDb &db, const Schema &schema);
// A vault note keeps no versions on the server: they hold its text in the clear. Moving a note in
// removes them in the same write, a version of a vault note is refused (`SqlError::isRuleRefusal`),
// and versions an earlier version of the server kept for vault notes are removed now. Run after
// addMissingColumns.
void keepVaultNotesWithoutVersions(SqliteDb &db);

}  // namespace localbackend
