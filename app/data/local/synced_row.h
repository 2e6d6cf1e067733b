#pragma once
// The columns that end both tables the sync engine pushes (notes and folders): the times of the
// dirty rule (created, changed, dirty, deleted) and of the sync (last synced, the server's time as
// last seen). Declared once here for the row records, their partial rows and the tables' columns.
#include <optional>
#include <tuple>

#include "app/data/local/local_table.h"
#include "engine/infra/utc_time.h"

struct SyncedRowTimes {
  UtcTime createdAt;
  UtcTime updatedAt;
  bool dirty = false;
  std::optional<UtcTime> deletedAt;
  std::optional<UtcTime> syncedAt;
  std::optional<UtcTime> serverUpdatedAt;

  bool operator==(const SyncedRowTimes &) const = default;
};

struct SyncedRowTimesCompanion {
  Slot<UtcTime> createdAt;
  Slot<UtcTime> updatedAt;
  Slot<bool> dirty;
  Slot<std::optional<UtcTime>> deletedAt;
  Slot<std::optional<UtcTime>> syncedAt;
  Slot<std::optional<UtcTime>> serverUpdatedAt;
};

// Their fields, the last columns of both tables.
inline constexpr std::tuple syncedRowTimeFields{
    RecordField{"createdAt", &SyncedRowTimes::createdAt, &SyncedRowTimesCompanion::createdAt, ColumnKind::dateTime, "", true},
    RecordField{"updatedAt", &SyncedRowTimes::updatedAt, &SyncedRowTimesCompanion::updatedAt, ColumnKind::dateTime, "", true},
    RecordField{"dirty", &SyncedRowTimes::dirty, &SyncedRowTimesCompanion::dirty, ColumnKind::flag, "0"},
    RecordField{"deletedAt", &SyncedRowTimes::deletedAt, &SyncedRowTimesCompanion::deletedAt, ColumnKind::dateTime},
    RecordField{"syncedAt", &SyncedRowTimes::syncedAt, &SyncedRowTimesCompanion::syncedAt, ColumnKind::dateTime},
    RecordField{"serverUpdatedAt", &SyncedRowTimes::serverUpdatedAt, &SyncedRowTimesCompanion::serverUpdatedAt,
                ColumnKind::dateTime},
};
