#pragma once
// One row of the local table folders, the partial row with which it is inserted and updated, and
// the one list of their fields from which the table's columns are made.
#include <QString>
#include <cstdint>
#include <optional>

#include "app/data/local/local_table.h"
#include "app/data/local/synced_row.h"
#include "engine/infra/json.h"
#include "engine/infra/utc_time.h"

struct FolderRow : SyncedRowTimes {
  QString id;
  std::optional<QString> parentId;
  QString name;
  std::optional<QString> noteSort;
  bool locked = false;
  std::optional<QString> lockPinHash;
  bool agentWorkspace = false;

  template <class Self, class F>
  static void fields(Self &self, F &&f);
  bool operator==(const FolderRow &) const = default;
  // "FolderRow(id: ..., ...)", for diagnostics only.
  QString toString() const;
  // Field names as keys; times as milliseconds since the epoch.
  Json toJson() const;
};
size_t qHash(const FolderRow &row, size_t seed = 0);

struct FoldersCompanion : SyncedRowTimesCompanion {
  Slot<QString> id;
  Slot<std::optional<QString>> parentId;
  Slot<QString> name;
  Slot<std::optional<QString>> noteSort;
  Slot<bool> locked;
  Slot<std::optional<QString>> lockPinHash;
  Slot<bool> agentWorkspace;

  template <class Self, class F>
  static void fields(Self &self, F &&f);
};

// Every field, in the order of the table's columns.
inline constexpr auto folderFields = std::tuple_cat(std::tuple{
    RecordField{"id", &FolderRow::id, &FoldersCompanion::id, ColumnKind::text, "", true},
    RecordField{"parentId", &FolderRow::parentId, &FoldersCompanion::parentId, ColumnKind::text},
    RecordField{"name", &FolderRow::name, &FoldersCompanion::name, ColumnKind::text, "''"},
    RecordField{"noteSort", &FolderRow::noteSort, &FoldersCompanion::noteSort, ColumnKind::text},
    RecordField{"locked", &FolderRow::locked, &FoldersCompanion::locked, ColumnKind::flag, "0"},
    RecordField{"lockPinHash", &FolderRow::lockPinHash, &FoldersCompanion::lockPinHash, ColumnKind::text},
    RecordField{"agentWorkspace", &FolderRow::agentWorkspace, &FoldersCompanion::agentWorkspace, ColumnKind::flag, "0"},
}, syncedRowTimeFields);

template <class Self, class F>
void FolderRow::fields(Self &self, F &&f) {
  forEachRowValue(folderFields, self, f);
}
template <class Self, class F>
void FoldersCompanion::fields(Self &self, F &&f) {
  forEachSlot(folderFields, self, f);
}

using FoldersTable = LocalTable<FolderRow, FoldersCompanion>;
// The description of folders: the columns of folderFields and the key.
const TableSpec &foldersTableSpec();
