#pragma once
// One row of the local table notes, and the partial row with which it is inserted and updated.
#include <QString>
#include <cstdint>
#include <optional>

#include "app/data/local/local_table.h"
#include "engine/infra/json.h"
#include "engine/infra/utc_time.h"

struct NoteRow {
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
  UtcTime createdAt;
  UtcTime updatedAt;
  bool dirty = false;
  std::optional<UtcTime> deletedAt;
  std::optional<UtcTime> syncedAt;
  std::optional<UtcTime> serverUpdatedAt;

  template <class Self, class F>
  static void fields(Self &self, F &&f) {
    f("id", self.id);
    f("folderId", self.folderId);
    f("title", self.title);
    f("content", self.content);
    f("searchText", self.searchText);
    f("tags", self.tags);
    f("locked", self.locked);
    f("isTemplate", self.isTemplate);
    f("hasOpenTodos", self.hasOpenTodos);
    f("hasAttachments", self.hasAttachments);
    f("lockPinHash", self.lockPinHash);
    f("lastOpenedAt", self.lastOpenedAt);
    f("createdAt", self.createdAt);
    f("updatedAt", self.updatedAt);
    f("dirty", self.dirty);
    f("deletedAt", self.deletedAt);
    f("syncedAt", self.syncedAt);
    f("serverUpdatedAt", self.serverUpdatedAt);
  }
  bool operator==(const NoteRow &) const = default;
  // "NoteRow(id: ..., ...)", for diagnostics only.
  QString toString() const;
  // Field names as keys; times as milliseconds since the epoch.
  Json toJson() const;
};
size_t qHash(const NoteRow &row, size_t seed = 0);

struct NotesCompanion {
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
  Slot<UtcTime> createdAt;
  Slot<UtcTime> updatedAt;
  Slot<bool> dirty;
  Slot<std::optional<UtcTime>> deletedAt;
  Slot<std::optional<UtcTime>> syncedAt;
  Slot<std::optional<UtcTime>> serverUpdatedAt;

  template <class Self, class F>
  static void fields(Self &self, F &&f) {
    f("id", self.id);
    f("folderId", self.folderId);
    f("title", self.title);
    f("content", self.content);
    f("searchText", self.searchText);
    f("tags", self.tags);
    f("locked", self.locked);
    f("isTemplate", self.isTemplate);
    f("hasOpenTodos", self.hasOpenTodos);
    f("hasAttachments", self.hasAttachments);
    f("lockPinHash", self.lockPinHash);
    f("lastOpenedAt", self.lastOpenedAt);
    f("createdAt", self.createdAt);
    f("updatedAt", self.updatedAt);
    f("dirty", self.dirty);
    f("deletedAt", self.deletedAt);
    f("syncedAt", self.syncedAt);
    f("serverUpdatedAt", self.serverUpdatedAt);
  }
};

using NotesTable = LocalTable<NoteRow, NotesCompanion>;
// The description of notes: columns in order, their definitions and the key.
const TableSpec &notesTableSpec();
