#pragma once
// The plain records every import works with: a parsed note, where it goes, what went wrong and
// what came of a run. Plain values; the readers make them, EnexImportService stores them.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

#include "engine/infra/json.h"
#include "engine/infra/utc_time.h"

// One picture or file of an imported note, still to be uploaded.
struct ImportedAttachment {
  QString hash;  // MD5 of `bytes`, lower-case hexadecimal
  QString mime;
  QString fileName;
  QByteArray bytes;
};

struct ImportedNote {
  QString title;
  Json content;  // {"document": {"type": "page", "children": [...]}}
  QList<ImportedAttachment> attachments;
  QStringList tags;
  std::optional<UtcTime> created;
  std::optional<UtcTime> updated;
};

// A note paired with the folder it goes into (none: the top level).
struct PlannedNote {
  std::optional<QString> folderId;
  ImportedNote note;
};

// One thing an import left out: why (a group heading) and what (a file, notebook or note).
struct ImportProblem {
  QString reason;
  QString subject;
  bool operator==(const ImportProblem &) const = default;
};

struct ImportResult {
  int imported = 0;
  int skipped = 0;
  int moved = 0;
  int attachments = 0;
  QList<ImportProblem> problems;
  std::optional<QString> firstNoteId;
  bool cancelled = false;
};

// The question put to the user about a note that already exists.
struct DuplicateNote {
  QString title;
  std::optional<QString> folderName;  // none at the top level or when the folder is unknown
  bool sameFolder = false;            // the existing copy already lies in the target folder
};

enum class DupChoice {
  addAgain,
  addNumbered,
  skip,
  move,
  cancel,
  addAllRemaining,
  addNumberedAllRemaining,
  skipAllRemaining,
  moveAllRemaining,
};

// Why a file or a note could not be read. The user is told in their language; the error's own
// text goes to the log.
enum class ImportFormatIssue { other, noContents, notUtf8, notEnex, unreadable, badAttachmentData };

// A file that cannot be read as a note (empty, not UTF-8, not the expected format).
class ImportFormatError : public std::runtime_error {
 public:
  ImportFormatError(ImportFormatIssue issue, const std::string &text, qint64 line = 0)
      : std::runtime_error(text), _issue(issue), _line(line) {}
  ImportFormatIssue issue() const { return _issue; }
  // The line of the file the reader stopped at (notEnex), else 0.
  qint64 line() const { return _line; }

 private:
  ImportFormatIssue _issue;
  qint64 _line;
};
