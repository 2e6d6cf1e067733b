#pragma once
// One row of the local table folders, and the partial row with which it is inserted and updated.
#include <QString>
#include <cstdint>
#include <optional>

#include "app/data/local/local_table.h"
#include "engine/infra/json.h"
#include "engine/infra/utc_time.h"

struct FolderRow {
  QString id;
  std::optional<QString> parentId;
  QString name;
  std::optional<QString> noteSort;
  bool locked = false;
  std::optional<QString> lockPinHash;
  bool agentWorkspace = false;
  UtcTime createdAt;
  UtcTime updatedAt;
  bool dirty = false;
  std::optional<UtcTime> deletedAt;
  std::optional<UtcTime> syncedAt;
  std::optional<UtcTime> serverUpdatedAt;

  template <class Self, class F>
  static void fields(Self &self, F &&f) {
    f("id", self.id);
    f("parentId", self.parentId);
    f("name", self.name);
    f("noteSort", self.noteSort);
    f("locked", self.locked);
    f("lockPinHash", self.lockPinHash);
    f("agentWorkspace", self.agentWorkspace);
    f("createdAt", self.createdAt);
    f("updatedAt", self.updatedAt);
    f("dirty", self.dirty);
    f("deletedAt", self.deletedAt);
    f("syncedAt", self.syncedAt);
    f("serverUpdatedAt", self.serverUpdatedAt);
  }
  bool operator==(const FolderRow &) const = default;
  // "FolderRow(id: ..., ...)", for diagnostics only.
  QString toString() const;
  // Field names as keys; times as milliseconds since the epoch.
  Json toJson() const;
};
size_t qHash(const FolderRow &row, size_t seed = 0);

struct FoldersCompanion {
  Slot<QString> id;
  Slot<std::optional<QString>> parentId;
  Slot<QString> name;
  Slot<std::optional<QString>> noteSort;
  Slot<bool> locked;
  Slot<std::optional<QString>> lockPinHash;
  Slot<bool> agentWorkspace;
  Slot<UtcTime> createdAt;
  Slot<UtcTime> updatedAt;
  Slot<bool> dirty;
  Slot<std::optional<UtcTime>> deletedAt;
  Slot<std::optional<UtcTime>> syncedAt;
  Slot<std::optional<UtcTime>> serverUpdatedAt;

  template <class Self, class F>
  static void fields(Self &self, F &&f) {
    f("id", self.id);
    f("parentId", self.parentId);
    f("name", self.name);
    f("noteSort", self.noteSort);
    f("locked", self.locked);
    f("lockPinHash", self.lockPinHash);
    f("agentWorkspace", self.agentWorkspace);
    f("createdAt", self.createdAt);
    f("updatedAt", self.updatedAt);
    f("dirty", self.dirty);
    f("deletedAt", self.deletedAt);
    f("syncedAt", self.syncedAt);
    f("serverUpdatedAt", self.serverUpdatedAt);
  }
};

using FoldersTable = LocalTable<FolderRow, FoldersCompanion>;
// The description of folders: columns in order, their definitions and the key.
const TableSpec &foldersTableSpec();
