#pragma once
// Pure conversions between local rows and the backend's rows, used by the sync engine.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/data/local/folder_row.h"
#include "app/data/local/note_row.h"
#include "engine/infra/json.h"
#include "engine/infra/utc_time.h"

namespace sync_rows {

// The text of the epoch that an absent time cursor stands for.
inline constexpr const char *epoch = "1970-01-01T00:00:00.000Z";
inline constexpr const char *nilId = "00000000-0000-0000-0000-000000000000";

// The columns a pull reads.
extern const QString noteColumns;
extern const QString folderColumns;

// A note whose stored content is not JSON: it cannot be pushed as it is.
class UndecodableContent : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Absent or empty: {}; a JSON object: that object; other JSON: {}. Throws UndecodableContent when
// the text is not JSON at all.
Json decodeContent(const std::optional<QString> &text);
// Empty: []; a JSON list: its elements as texts; anything else (invalid JSON included): [].
QStringList decodeTagList(const QString &text);
// JSON text with object keys sorted by UTF-16 code units at every depth: key order does not count.
QString canoniek(const Json &value);

// A time as the server is sent it: UTC ISO-8601 with milliseconds (microseconds when present), "Z".
QString serverTime(const UtcTime &time);
Json serverTime(const std::optional<UtcTime> &time);
// Both absent, or both present and the same instant.
bool zelfdeMoment(const Json &a, const Json &b);

// The server bodies of a push (without id, owner and times).
Json noteVelden(const NoteRow &row);
Json mapVelden(const FolderRow &row);
// The upsert body: id, the fields, created_at and updated_at.
Json noteUpsertBody(const NoteRow &row);
Json folderUpsertBody(const FolderRow &row);

// The two bodies of a push as the JSON text that is sent: the same JSON as the bodies above, but
// a note's stored content goes in as the text it is stored as, only checked, never made into a
// tree and written out again (at a hundred thousand blocks each of those takes many frames).
// Throws UndecodableContent like decodeContent.
struct PushBodies {
  QByteArray fields;      // the conditional update's
  QByteArray insertBody;  // the insert's
};
PushBodies notePushBodies(const NoteRow &row);
PushBodies folderPushBodies(const FolderRow &row);
// The parameters of force_note_version that keep the local note as a version on the server
// (p_note_id, p_title, p_content), as JSON text made the same way. Throws like notePushBodies.
QByteArray noteVersionParams(const NoteRow &row);
// The content as JSON text for a push body, with decodeContent's rules: absent, empty or other
// JSON than an object is "{}"; the stored text otherwise.
std::string contentText(const std::optional<QString> &text);

// A server row as a clean local row; `lastOpenedAt` is left absent (the local value is kept when
// the row is written over an existing one).
NoteRow serverNoteRow(const Json &row, const UtcTime &now);
// Whether a server note row carries every column a pull reads (its content aside): a row met
// outside a pull (a live change) may carry fewer.
bool holdsPulledNoteColumns(const Json &row);
// The server time a local row written from this server row keeps (absent when the row has none).
std::optional<UtcTime> serverUpdateTime(const Json &row);
FolderRow serverFolderRow(const Json &row, const UtcTime &now);

// Whether the server row differs from a push body (a conditional update's or an insert's) in any
// of the body's keys: the deletion time as an instant, the content with key order aside, the rest
// as they are; the identifier and the two times of an insert body do not count.
bool bodyDiffers(const Json &body, const Json &server);
// Whether the local folder differs from the server's in any key of the folder body.
bool folderDiffers(const FolderRow &local, const Json &server);
// Whether the local note's title or content (key order aside) differs from the server's.
bool noteDiffers(const QString &localTitle, const Json &localContent, const Json &server);

}  // namespace sync_rows
