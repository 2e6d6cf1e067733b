/*
 * Passes a folder row to the shared helpers for its text, JSON and hash, and describes its table.
 */
#include "app/data/local/folder_row.h"

#include "app/data/local/local_row_format.h"

QString FolderRow::toString() const { return row_format::toString("FolderRow", *this); }

Json FolderRow::toJson() const { return row_format::toJson(*this); }

size_t qHash(const FolderRow &row, size_t seed) { return row_format::rowHash(row, seed); }

const TableSpec &foldersTableSpec() {
  // folderFields ends with syncedRowTimeFields, so those columns come last in the table.
  static const TableSpec spec = tableSpecOf(QStringLiteral("folders"), folderFields, QStringLiteral("id"));
  return spec;
}
