#include "app/data/local/folder_row.h"

#include "app/data/local/local_row_format.h"

QString FolderRow::toString() const { return row_format::toString("FolderRow", *this); }

Json FolderRow::toJson() const { return row_format::toJson(*this); }

size_t qHash(const FolderRow &row, size_t seed) { return row_format::rowHash(row, seed); }

const TableSpec &foldersTableSpec() {
  static const TableSpec spec{
      QStringLiteral("folders"),
      {
          {QStringLiteral("id"), ColumnKind::text, false, QString(), true},
          {QStringLiteral("parent_id"), ColumnKind::text, true, QString(), false},
          {QStringLiteral("name"), ColumnKind::text, false, QStringLiteral("''"), false},
          {QStringLiteral("note_sort"), ColumnKind::text, true, QString(), false},
          {QStringLiteral("locked"), ColumnKind::flag, false, QStringLiteral("0"), false},
          {QStringLiteral("lock_pin_hash"), ColumnKind::text, true, QString(), false},
          {QStringLiteral("agent_workspace"), ColumnKind::flag, false, QStringLiteral("0"), false},
          {QStringLiteral("created_at"), ColumnKind::dateTime, false, QString(), true},
          {QStringLiteral("updated_at"), ColumnKind::dateTime, false, QString(), true},
          {QStringLiteral("dirty"), ColumnKind::flag, false, QStringLiteral("0"), false},
          {QStringLiteral("deleted_at"), ColumnKind::dateTime, true, QString(), false},
          {QStringLiteral("synced_at"), ColumnKind::dateTime, true, QString(), false},
          {QStringLiteral("server_updated_at"), ColumnKind::dateTime, true, QString(), false},
      },
      QStringLiteral("id")};
  return spec;
}
