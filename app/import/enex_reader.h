#pragma once
// ENEX export files read piece by piece: each note (title, ENML body, resources, tags, times,
// tasks) becomes an ImportedNote as soon as its element ends, so a file of any size is never held
// whole. The external DTD the files name is never fetched, external entities are never resolved
// and entity expansion is bounded. A note that cannot be converted is reported, not dropped.
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "app/import/enml_to_nodes.h"
#include "app/import/imported_note.h"

class QIODevice;

struct EnexReadOptions {
  EncryptedLabel encryptedLabel;
  FormatDueDate formatDueDate;
};

// A note left out of the result: its title and why.
struct EnexDroppedNote {
  QString title;
  QString reason;
  bool operator==(const EnexDroppedNote &) const = default;
};

struct EnexReadResult {
  QList<ImportedNote> notes;
  QList<EnexDroppedNote> dropped;
};

using EnexNoteSink = std::function<void(ImportedNote note)>;
using EnexDroppedSink = std::function<void(EnexDroppedNote dropped)>;

// Reads every "note" element at any depth, in document order. Malformed XML (including bytes that
// are not UTF-8) throws ImportFormatError; what was handed out before stays handed out.
void readEnex(QIODevice &device, const EnexReadOptions &options, const EnexNoteSink &onNote,
              const EnexDroppedSink &onDropped);
EnexReadResult importEnex(const QByteArray &bytes, const EnexReadOptions &options = {});

// Due dates in the language's own short form ("Jan 31, 2024", with "9:05 AM" when timed), in
// local time.
FormatDueDate localeDueDateFormatter(const QString &languageCode);

// "20240131T235959Z" (the "Z" optional) as a UTC time; none for anything else.
std::optional<UtcTime> parseEnexDate(const QString &text);
