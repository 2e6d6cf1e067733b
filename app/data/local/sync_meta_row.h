#pragma once
// One row of the local table sync_meta, the partial row with which it is inserted and updated, and
// the one list of their fields from which the table's columns are made.
#include <QString>
#include <cstdint>
#include <optional>

#include "app/data/local/local_table.h"
#include "engine/infra/json.h"
#include "engine/infra/utc_time.h"

struct SyncMetaRow {
  QString name;
  std::optional<QString> value;

  template <class Self, class F>
  static void fields(Self &self, F &&f);
  bool operator==(const SyncMetaRow &) const = default;
  // "SyncMetaRow(id: ..., ...)", for diagnostics only.
  QString toString() const;
  // Field names as keys; times as milliseconds since the epoch.
  Json toJson() const;
};
size_t qHash(const SyncMetaRow &row, size_t seed = 0);

struct SyncMetaCompanion {
  Slot<QString> name;
  Slot<std::optional<QString>> value;

  template <class Self, class F>
  static void fields(Self &self, F &&f);
};

// Every field, in the order of the table's columns.
inline constexpr std::tuple syncMetaFields{
    RecordField{"name", &SyncMetaRow::name, &SyncMetaCompanion::name, ColumnKind::text, "", true},
    RecordField{"value", &SyncMetaRow::value, &SyncMetaCompanion::value, ColumnKind::text},
};

template <class Self, class F>
void SyncMetaRow::fields(Self &self, F &&f) {
  forEachRowValue(syncMetaFields, self, f);
}
template <class Self, class F>
void SyncMetaCompanion::fields(Self &self, F &&f) {
  forEachSlot(syncMetaFields, self, f);
}

using SyncMetaTable = LocalTable<SyncMetaRow, SyncMetaCompanion>;
// The description of sync_meta: the columns of syncMetaFields and the key.
const TableSpec &syncMetaTableSpec();
