#pragma once
// One row of the local table attachments, and the partial row with which it is inserted and updated.
#include <QString>
#include <cstdint>
#include <optional>

#include "app/data/local/local_table.h"
#include "engine/infra/json.h"
#include "engine/infra/utc_time.h"

struct AttachmentRow {
  QString id;
  QString noteId;
  QString storagePath;
  QString fileName;
  QString mime;
  int64_t sizeBytes = 0;
  std::optional<QString> hash;
  std::optional<QString> localPath;
  bool uploadPending = false;
  bool downloadPending = false;
  std::optional<UtcTime> deletedAt;
  std::optional<UtcTime> syncedAt;

  template <class Self, class F>
  static void fields(Self &self, F &&f) {
    f("id", self.id);
    f("noteId", self.noteId);
    f("storagePath", self.storagePath);
    f("fileName", self.fileName);
    f("mime", self.mime);
    f("sizeBytes", self.sizeBytes);
    f("hash", self.hash);
    f("localPath", self.localPath);
    f("uploadPending", self.uploadPending);
    f("downloadPending", self.downloadPending);
    f("deletedAt", self.deletedAt);
    f("syncedAt", self.syncedAt);
  }
  bool operator==(const AttachmentRow &) const = default;
  // "AttachmentRow(id: ..., ...)", for diagnostics only.
  QString toString() const;
  // Field names as keys; times as milliseconds since the epoch.
  Json toJson() const;
};
size_t qHash(const AttachmentRow &row, size_t seed = 0);

struct AttachmentsCompanion {
  Slot<QString> id;
  Slot<QString> noteId;
  Slot<QString> storagePath;
  Slot<QString> fileName;
  Slot<QString> mime;
  Slot<int64_t> sizeBytes;
  Slot<std::optional<QString>> hash;
  Slot<std::optional<QString>> localPath;
  Slot<bool> uploadPending;
  Slot<bool> downloadPending;
  Slot<std::optional<UtcTime>> deletedAt;
  Slot<std::optional<UtcTime>> syncedAt;

  template <class Self, class F>
  static void fields(Self &self, F &&f) {
    f("id", self.id);
    f("noteId", self.noteId);
    f("storagePath", self.storagePath);
    f("fileName", self.fileName);
    f("mime", self.mime);
    f("sizeBytes", self.sizeBytes);
    f("hash", self.hash);
    f("localPath", self.localPath);
    f("uploadPending", self.uploadPending);
    f("downloadPending", self.downloadPending);
    f("deletedAt", self.deletedAt);
    f("syncedAt", self.syncedAt);
  }
};

using AttachmentsTable = LocalTable<AttachmentRow, AttachmentsCompanion>;
// The description of attachments: columns in order, their definitions and the key.
const TableSpec &attachmentsTableSpec();
