#pragma once
// The tag index of the local store and the tag query it serves. Runs on the database worker.
//
// `note_tags` holds one row per tag of every note (the tag's text, the note's rowid, the tag's first
// place in the note's list and how often the list names it), read from the note's `tags` JSON:
// strings as they stand, other values as their JSON text. Triggers on notes keep it in step with
// every write (insert, update of tags, upsert of a pull, delete, purge), so no write path has to
// know of it. `tag_list` holds, per row of the index, the note's list row (the columns of
// `note_list`), kept in step by triggers on both, so a tag's list reads no other table. A SQLite library without
// JSON functions gets no index; the queries then read every live note's tags.
#include <QList>
#include <QStringList>
#include <utility>
#include <vector>

#include "app/data/note_meta.h"

class SqliteConnection;

namespace note_tags {

// Creates the index and its triggers afresh and fills it from the notes already stored (their list
// rows: `note_list` must be there and filled).
void createIndex(SqliteConnection &conn);
bool hasIndex(SqliteConnection &conn);

// The live, unlocked notes that carry any of `tags` (compared exactly), newest change first, notes
// changed at the same moment in the order they were stored.
QList<NoteMeta> find(SqliteConnection &conn, const QStringList &tags);
// The first `count` notes of `find`, read without making the others.
QList<NoteMeta> findNewest(SqliteConnection &conn, const QStringList &tags, int count);
// What follows FROM in a read of the list rows `find` lists, with the tags bound to ?1 as a JSON
// array of texts: the rows of tag_list, so a note carrying several of them comes more than once.
QString listRowsTagged();
// The same answer from every live note's tags, without the index.
QList<NoteMeta> scan(SqliteConnection &conn, const QStringList &tags);

// Every tag of the notes not deleted (locked ones and templates included) with the number of times
// those notes mention it, in the order a read of the notes in stored order meets the tags.
std::vector<std::pair<QString, int>> counts(SqliteConnection &conn);
// The same answer from every such note's tags, without the index.
std::vector<std::pair<QString, int>> scanCounts(SqliteConnection &conn);

}  // namespace note_tags
