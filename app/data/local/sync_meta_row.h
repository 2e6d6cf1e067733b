#pragma once
// One row of the local table sync_meta, and the partial row with which it is inserted and updated.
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
  static void fields(Self &self, F &&f) {
    f("name", self.name);
    f("value", self.value);
  }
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
  static void fields(Self &self, F &&f) {
    f("name", self.name);
    f("value", self.value);
  }
};

using SyncMetaTable = LocalTable<SyncMetaRow, SyncMetaCompanion>;
// The description of sync_meta: columns in order, their definitions and the key.
const TableSpec &syncMetaTableSpec();
