#pragma once
// The note search of the local store and the indexes that serve it. Runs on the database worker.
//
// A note is found when its title or its search text, folded by foldForSearch, contains the
// folded query as plain text; deleted and locked notes never are. Results come newest change
// first (ties in the order the notes were stored), at most `kMaxResults`.
//
// Two FTS5 tables index the folded title and search text of every note that is neither deleted nor
// locked: `notes_search` (trigram tokenizer) answers queries of three characters or more,
// `notes_search_short` (our `marlowen_short` tokenizer: every character and every pair of
// neighbouring characters, no positions) answers queries of one or two. Both are keyed by
// `searchKey`, which sorts by the second of the note's change, so the newest matches are the first
// keys of the index: a search reads the keys of its matches newest first, stops at the 50th, and
// orders exactly only the notes whose change lies in that 50th key's second or later. A third,
// `notes_words` (our `marlowen_words` tokenizer: words reversed and pairs of neighbouring words),
// first rules out the notes that cannot hold a query of two words or more; those it leaves are
// checked against the query itself, newest first, until the answer is settled. Triggers on notes keep all three tables in step with every
// write, whichever statement makes it.
#include <QList>
#include <QString>
#include <cstdint>

#include "app/data/note_meta.h"

class SqliteConnection;
struct sqlite3;

namespace note_search {

inline constexpr int kMaxResults = 50;

// The index key of a note: the second of its change (`updatedAt`, ISO text) in the high 32 bits and
// the note's rowid in the low 32 bits. Unreadable or missing times sort as the oldest.
int64_t searchKey(const QString &updatedAt, int64_t rowid);

// Registers the `marlowen_short` tokenizer and the `marlowen_search_key` function on a connection.
// Answers false when the library has no FTS5.
bool registerOn(sqlite3 *db);

// Creates the indexes and their triggers afresh and fills them from the notes already stored.
// A SQLite library without FTS5 or its trigram tokenizer gets no index; search then reads the notes.
void createIndex(SqliteConnection &conn);
// Creates the word index afresh beside existing trigram indexes (with the triggers of all three)
// and fills it from notes_search.
void createWordIndex(SqliteConnection &conn);
bool hasIndex(SqliteConnection &conn);

// The notes found for `folded`, a query already trimmed and folded by foldForSearch.
QList<NoteMeta> find(SqliteConnection &conn, const QString &folded);

}  // namespace note_search
