#pragma once
// The note search of the local store and the index that serves it. Runs on the database worker.
//
// A note is found when its title or its search text, folded by foldForSearch, contains the
// folded query as plain text; deleted and locked notes never are. Results come newest change
// first (ties in the order the notes were stored), at most `kMaxResults`.
//
// The index (`notes_search`) is an FTS5 table with the trigram tokenizer over the folded title and
// search text of every note that is neither deleted nor locked, keyed by the note's rowid. Triggers
// on notes keep it in step with every write, whichever statement makes it. The index only narrows
// the candidates: a query of three characters or more whose candidates are few reads just those;
// a shorter query, or one that many notes contain, reads the notes newest first and stops at the
// last result it needs. Every path gives the same notes in the same order.
#include <QList>
#include <QString>

#include "app/data/note_meta.h"

class SqliteConnection;

namespace note_search {

inline constexpr int kMaxResults = 50;
// Beyond this many index candidates, reading the newest notes until enough are found is cheaper.
inline constexpr int kIndexCandidateLimit = 2000;

// Creates the index and its triggers (when missing) and fills it from the notes already stored.
// A SQLite library without FTS5 or its trigram tokenizer gets no index; search then reads the notes.
void createIndex(SqliteConnection &conn);
bool hasIndex(SqliteConnection &conn);

// The notes found for `folded`, a query already trimmed and folded by foldForSearch.
QList<NoteMeta> find(SqliteConnection &conn, const QString &folded, int candidateLimit = kIndexCandidateLimit);

}  // namespace note_search
