/*
 * Renders, serialises and hashes a sync_meta row through the shared row_format helpers, and builds
 * the table's description once, at first use, keyed by name.
 */
#include "app/data/local/sync_meta_row.h"

#include "app/data/local/local_row_format.h"

QString SyncMetaRow::toString() const { return row_format::toString("SyncMetaRow", *this); }

Json SyncMetaRow::toJson() const { return row_format::toJson(*this); }

size_t qHash(const SyncMetaRow &row, size_t seed) { return row_format::rowHash(row, seed); }

const TableSpec &syncMetaTableSpec() {
  static const TableSpec spec = tableSpecOf(QStringLiteral("sync_meta"), syncMetaFields, QStringLiteral("name"));
  return spec;
}
