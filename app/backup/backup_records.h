#pragma once
// The records of a backup archive's manifest, the phases of a backup or restore and the two
// failures every step of them tells apart from other errors.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/infra/json.h"
#include "engine/infra/utc_time.h"

struct BackupAttachmentRef {
  QString hash;
  QString mime;
  QString fileName;
  int64_t sizeBytes = 0;
  QString file;  // the entry name inside the archive

  Json toJson() const;
  static BackupAttachmentRef fromJson(const Json &json);
  bool operator==(const BackupAttachmentRef &) const = default;
};

struct BackupNote {
  QString id;
  std::optional<QString> folderId;
  QString title;
  UtcTime createdAt;
  UtcTime updatedAt;
  Json content = Json::object();
  QList<BackupAttachmentRef> attachments;
  QStringList tags;
  bool isVault = false;
  // A template: written only when set, so files from before templates were kept read as notes.
  bool isTemplate = false;

  // The content is written with canonical numbers.
  Json toJson() const;
  static BackupNote fromJson(const Json &json);
  bool operator==(const BackupNote &) const = default;
};

struct BackupFolder {
  QString id;
  std::optional<QString> parentId;
  QString name;
  bool agentWorkspace = false;

  Json toJson() const;
  static BackupFolder fromJson(const Json &json);
  bool operator==(const BackupFolder &) const = default;
};

struct BackupManifest {
  int64_t version = 1;
  std::optional<QString> exportedAt;
  QList<BackupFolder> folders;
  QList<BackupNote> notes;
  bool vaultIncluded = false;

  Json toJson() const;
  static BackupManifest fromJson(const Json &json);
  bool operator==(const BackupManifest &) const = default;
};

enum class BackupPhase { preparing, notes, attachments, packing, encrypting, saving, decrypting, restoring };

// The user cancelled a backup or restore step.
class BackupCancelledException : public std::runtime_error {
 public:
  BackupCancelledException() : std::runtime_error("BackupCancelledException") {}
};

// What is wrong with a backup file, where a person can be told more than that it is invalid.
enum class BackupFault {
  invalid,
  // The container's header has no salt of the size its key is derived with: no password opens it.
  badSalt,
  // A whole, authentic container with bytes after its last piece: the file was changed afterwards.
  dataAfterEnd,
};

// A backup file or archive that cannot be what it claims to be.
class BackupFormatError : public std::runtime_error {
 public:
  explicit BackupFormatError(const std::string &message, BackupFault fault = BackupFault::invalid)
      : std::runtime_error(message), _fault(fault) {}
  BackupFault fault() const { return _fault; }

 private:
  BackupFault _fault;
};

// Floating-point numbers that are finite, whole and at most 2^53 in magnitude become integers,
// inside maps and lists too; everything else passes unchanged.
Json canonicalJsonNumbers(const Json &value);

// The manifest's text: two spaces per level, one member per line, ": " between key and value,
// "[]" and "{}" for empty lists and maps, non-ASCII characters as they are.
std::string manifestText(const BackupManifest &manifest);
// The same text in parts, so that a writer can pass the notes on one by one: the head (every
// member before "notes", without the notes of `manifest`), each note's text (`first` opens the
// list), then the tail (`anyNotes`: whether a note was written).
std::string manifestHead(const BackupManifest &manifest);
std::string manifestNoteText(const BackupNote &note, bool first);
std::string manifestTail(bool anyNotes);

// The manifest object of an archive's "manifest.json" bytes (strict UTF-8, a JSON object).
BackupManifest manifestFromBytes(const QByteArray &bytes);

// "attachments/" (or "vault-attachments/") + hash + extension. The extension is the file name's
// from its last "." on, lower-cased, when that dot is not the last character; else (not for vault
// entries) the MIME type's.
QString attachmentEntryExtension(const QString &fileName, const QString &mime, bool mimeFallback);
