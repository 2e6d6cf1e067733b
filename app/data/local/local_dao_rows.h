#pragma once
// Row mapping shared by the two halves of LocalDao (notes, folders). Runs on the database worker.
#include <QList>
#include <QStringList>

#include "app/data/folder.h"
#include "app/data/local/folder_row.h"
#include "app/data/local/sqlite_connection.h"
#include "app/data/note_meta.h"

namespace local_dao_rows {

// The columns a NoteMeta needs, of notes; the snippet comes from note_list.
extern const QString kNoteMetaColumns;
// The same columns, of note_list.
extern const QString kNoteListColumns;
// What note_list holds as the snippet of the row `row` (a table name or new): the search text cut
// to what the snippet can show.
QString snippetSource(const QString &row);
// What a list row holds of the notes row `row` (a table name or new), column for column with
// kNoteListColumns.
QString listValuesOf(const QString &row);
// `expectedRows`: how many rows the list is made room for at once.
QList<NoteMeta> noteMetas(SqliteConnection &conn, const QString &where, const SqlParams &params,
                          const QString &orderBy = {}, int limit = -1, qsizetype expectedRows = 0);
// The same from note_list, whose rows hold only what a list shows and filters by (`where` and
// `orderBy` name its columns; rowid is the note's).
QList<NoteMeta> listedNoteMetas(SqliteConnection &conn, const QString &where, const SqlParams &params,
                                const QString &orderBy = {}, int limit = -1, qsizetype expectedRows = 0);
// The list rows of `fromWhere` (what follows FROM: a table with the columns of kNoteListColumns and
// `noteKey`, the note's rowid, and the condition) ordered by "updated_at DESC, rowid", for lists of
// thousands. A read of the rows of several tags meets a note once per tag of `tags` it carries; it is
// listed once. The rows share the texts of `tags`.
QList<NoteMeta> listedNoteMetasNewestFirst(SqliteConnection &conn, const QString &fromWhere, const QString &noteKey,
                                           const SqlParams &params, qsizetype expectedRows, const QStringList &tags);
Folder folder(const FolderRow &row);
// Throws when `text` is not JSON.
QStringList decodeTags(const QString &text);
// The same, from the stored bytes.
QStringList decodeTags(QByteArrayView text);
QString encodeTags(const QStringList &tags);
QStringList ids(SqliteConnection &conn, const QString &sql);
// "?, ?, ?" for n values.
QString marks(qsizetype n);

}  // namespace local_dao_rows
