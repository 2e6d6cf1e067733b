#pragma once
// One row of the local table notes, the partial row with which it is inserted and updated, and
// the one list of their fields from which the table's columns are made.
#include <QString>
#include <cstdint>
#include <optional>

#include "app/data/local/local_table.h"
#include "app/data/local/synced_row.h"
#include "engine/infra/json.h"
#include "engine/infra/utc_time.h"

struct NoteRow : SyncedRowTimes {
  QString id;
  std::optional<QString> folderId;
  QString title;
  std::optional<QString> content;
  QString searchText;
  QString tags;
  bool locked = false;
  bool isTemplate = false;
  bool hasOpenTodos = false;
  bool hasAttachments = false;
  std::optional<QString> lockPinHash;
  std::optional<UtcTime> lastOpenedAt;

  template <class Self, class F>
  static void fields(Self &self, F &&f);
  bool operator==(const NoteRow &) const = default;
  // "NoteRow(id: ..., ...)", for diagnostics only.
  QString toString() const;
  // Field names as keys; times as milliseconds since the epoch.
  Json toJson() const;
};
size_t qHash(const NoteRow &row, size_t seed = 0);

struct NotesCompanion : SyncedRowTimesCompanion {
  Slot<QString> id;
  Slot<std::optional<QString>> folderId;
  Slot<QString> title;
  Slot<std::optional<QString>> content;
  Slot<QString> searchText;
  Slot<QString> tags;
  Slot<bool> locked;
  Slot<bool> isTemplate;
  Slot<bool> hasOpenTodos;
  Slot<bool> hasAttachments;
  Slot<std::optional<QString>> lockPinHash;
  Slot<std::optional<UtcTime>> lastOpenedAt;

  template <class Self, class F>
  static void fields(Self &self, F &&f);
};

// Every field, in the order of the table's columns.
inline constexpr auto noteFields = std::tuple_cat(std::tuple{
    RecordField{"id", &NoteRow::id, &NotesCompanion::id, ColumnKind::text, "", true},
    RecordField{"folderId", &NoteRow::folderId, &NotesCompanion::folderId, ColumnKind::text},
    RecordField{"title", &NoteRow::title, &NotesCompanion::title, ColumnKind::text, "''"},
    RecordField{"content", &NoteRow::content, &NotesCompanion::content, ColumnKind::json},
    RecordField{"searchText", &NoteRow::searchText, &NotesCompanion::searchText, ColumnKind::text, "''"},
    RecordField{"tags", &NoteRow::tags, &NotesCompanion::tags, ColumnKind::json, "'[]'"},
    RecordField{"locked", &NoteRow::locked, &NotesCompanion::locked, ColumnKind::flag, "0"},
    RecordField{"isTemplate", &NoteRow::isTemplate, &NotesCompanion::isTemplate, ColumnKind::flag, "0"},
    RecordField{"hasOpenTodos", &NoteRow::hasOpenTodos, &NotesCompanion::hasOpenTodos, ColumnKind::flag, "0"},
    RecordField{"hasAttachments", &NoteRow::hasAttachments, &NotesCompanion::hasAttachments, ColumnKind::flag, "0"},
    RecordField{"lockPinHash", &NoteRow::lockPinHash, &NotesCompanion::lockPinHash, ColumnKind::text},
    RecordField{"lastOpenedAt", &NoteRow::lastOpenedAt, &NotesCompanion::lastOpenedAt, ColumnKind::dateTime},
}, syncedRowTimeFields);

template <class Self, class F>
void NoteRow::fields(Self &self, F &&f) {
  forEachRowValue(noteFields, self, f);
}
template <class Self, class F>
void NotesCompanion::fields(Self &self, F &&f) {
  forEachSlot(noteFields, self, f);
}

using NotesTable = LocalTable<NoteRow, NotesCompanion>;
// The description of notes: the columns of noteFields and the key.
const TableSpec &notesTableSpec();
