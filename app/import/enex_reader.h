#pragma once
// ENEX export files read piece by piece: each note (title, ENML body, resources, tags, times,
// tasks) becomes an ImportedNote as soon as its element ends, so a file of any size is never held
// whole. The external DTD the files name is never fetched, external entities are never resolved
// and entity expansion is bounded. A note that cannot be converted is reported, not dropped.
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "app/import/enml_to_nodes.h"
#include "app/import/imported_note.h"

class QIODevice;

struct EnexReadOptions {
  EncryptedLabel encryptedLabel;
  FormatDueDate formatDueDate;
};

// A note left out of the result: its title and why (the reader's own text, for the log, and the
// kind of problem, for the user).
struct EnexDroppedNote {
  QString title;
  QString reason;
  ImportFormatIssue issue = ImportFormatIssue::other;
  bool operator==(const EnexDroppedNote &) const = default;
};

// How the log names a dropped note: "Notitie "…" overslaan".
QString enexDroppedSubject(const EnexDroppedNote &dropped);

struct EnexReadResult {
  QList<ImportedNote> notes;
  QList<EnexDroppedNote> dropped;
};

// How a resource's attachment data reaches the reader: decoded from the file's bytes where it is
// plain Base64 (what it would read otherwise is read as before), or always as the XML reader's text.
enum class EnexDataPath { fromBytes, throughXmlReader };

// An export read note by note as the caller asks for them, from a device it keeps open: a file
// of any size, and only the notes wanted are converted.
class EnexNoteStream {
 public:
  EnexNoteStream(QIODevice &device, EnexReadOptions options, EnexDataPath path = EnexDataPath::fromBytes);
  ~EnexNoteStream();
  EnexNoteStream(const EnexNoteStream &) = delete;
  EnexNoteStream &operator=(const EnexNoteStream &) = delete;

  // One note element: its place among the file's note elements, and the note (none when it was
  // only skipped), or why it was dropped.
  struct Item {
    int ordinal = 0;
    std::optional<ImportedNote> note;
    std::optional<EnexDroppedNote> dropped;
  };
  // The next note element in document order, converted or, with `convert` false, only passed
  // over; none at the end. Malformed XML throws ImportFormatError.
  std::optional<Item> next(bool convert = true);

 private:
  struct Reader;
  std::unique_ptr<Reader> _reader;
};

// Where a picked export is read again from: a fresh device over it on each call (none when it
// cannot be opened), and the options it is read with.
struct EnexFileSource {
  std::function<std::unique_ptr<QIODevice>()> open;
  EnexReadOptions options;
};

// The note with that place among the file's note elements, read by passing over the ones before
// it; none when the file cannot be read that far or the note was dropped.
std::optional<ImportedNote> readEnexNoteAt(const EnexFileSource &source, int ordinal);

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
