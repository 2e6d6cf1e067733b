#include "app/data/local/note_search.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/data/local/local_dao_rows.h"
#include "app/data/local/sqlite_connection.h"
#include "engine/infra/utc_time.h"

namespace note_search {
namespace {

// Stored order first, so notes changed at the same moment keep the order a full scan gives.
const QString kNewestFirst = QStringLiteral("updated_at DESC, rowid");

// A trigram needs three characters: shorter queries go to the index of characters and pairs.
constexpr qsizetype kTrigram = 3;

// Seconds are counted from 2020 so that 32 bits hold the years 1952 to 2088; times outside clamp
// to the ends, which keeps the order (the exact order is settled within a second anyway).
constexpr int64_t kEpochSeconds = 1577836800;
constexpr int64_t kLowBits = 0xFFFFFFFF;

bool libraryHasTrigramSearch(SqliteConnection &conn) {
  // The trigram tokenizer came with SQLite 3.34.
  if (sqlite3_libversion_number() < 3034000) return false;
  return !std::holds_alternative<std::nullptr_t>(
      conn.scalar(QStringLiteral("SELECT 1 FROM pragma_module_list WHERE name = 'fts5'")));
}

// An FTS5 phrase that stands for exactly this text: inside double quotes only '"' is special.
QString phraseOf(const QString &folded) {
  QString quoted = folded;
  quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QList<NoteMeta> scanNewestFirst(SqliteConnection &conn, const QString &folded) {
  return local_dao_rows::noteMetas(conn,
                                   QStringLiteral("deleted_at IS NULL AND locked = 0 AND (marlowen_contains(title, ?1) OR "
                                                  "marlowen_contains(search_text, ?1))"),
                                   {folded}, kNewestFirst, kMaxResults);
}

// The byte length of the UTF-8 sequence that starts with `lead`.
int sequenceLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Text is indexed as each character and each pair of neighbouring characters; a query (one or
// two characters) is looked up as one token. Without positions the index only says which notes hold
// the token, which is all a query of one or two characters asks.
int shortTokenize(Fts5Tokenizer *, void *ctx, int flags, const char *text, int size,
                  int (*token)(void *, int, const char *, int, int, int)) {
  if (flags & FTS5_TOKENIZE_QUERY) return size > 0 ? token(ctx, 0, text, size, 0, size) : SQLITE_OK;
  int start = 0;
  while (start < size) {
    const int first = std::min(sequenceLength(static_cast<unsigned char>(text[start])), size - start);
    int rc = token(ctx, 0, text + start, first, start, start + first);
    if (rc == SQLITE_OK && start + first < size) {
      const int second = std::min(sequenceLength(static_cast<unsigned char>(text[start + first])), size - start - first);
      rc = token(ctx, 0, text + start, first + second, start, start + first + second);
    }
    if (rc != SQLITE_OK) return rc;
    start += first;
  }
  return SQLITE_OK;
}

int shortCreate(void *, const char **, int, Fts5Tokenizer **out) {
  // The tokenizer keeps no state; FTS5 only needs a handle that is not null.
  static char handle;
  *out = reinterpret_cast<Fts5Tokenizer *>(&handle);
  return SQLITE_OK;
}

void shortDelete(Fts5Tokenizer *) {}

void searchKeyFunction(sqlite3_context *context, int, sqlite3_value **argv) {
  const QString updatedAt =
      sqlite3_value_type(argv[0]) == SQLITE_NULL
          ? QString()
          : QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(argv[0])), sqlite3_value_bytes(argv[0]));
  sqlite3_result_int64(context, searchKey(updatedAt, sqlite3_value_int64(argv[1])));
}

// The word index: each word (a run of letters, digits and marks; every other character separates)
// is indexed reversed after kReversed, and each pair of neighbouring words as one token joined by
// kPair. Whether a character belongs to a word never depends on its neighbours, so text that
// contains a query holds the query's inner words whole and next to each other; only its first word
// may be the end of a longer word and its last the start of one. The index therefore rules out the
// notes that lack the query's pairs (the first word through the words that end with it, the last
// as a prefix) without checking positions, which is what makes a phrase of common words that no
// note holds cheap: the trigram index has to check the positions of every note for it.
constexpr char kReversed = '\x01';
constexpr char kPair = '\x02';
// Tokens are cut at a character boundary after this many bytes, in the index and in queries
// alike, so a cut token still matches what it matched whole (as a prefix).
constexpr qsizetype kMaxToken = 240;
// More words ending with the query's first word, or tokens starting with its last pair, than this
// and that pair is left out of the rule.
constexpr int kMaxTermsPerWord = 32;
// The notes the rule lets through are checked one by one, newest first, up to one more than this;
// an answer they cannot settle goes to the trigram index.
constexpr int kMaxCandidates = 200;

char32_t codePointAt(const char *text, int size, int at, int length) {
  const auto byte = [&](int i) { return char32_t(static_cast<unsigned char>(text[i])); };
  if (length == 1 || at + length > size) return byte(at);
  char32_t c = byte(at) & (0xFF >> (length + 1));
  for (int i = 1; i < length; ++i) c = (c << 6) | (byte(at + i) & 0x3F);
  return c;
}

bool isWordCharacter(char32_t c) { return QChar::isLetterOrNumber(c) || QChar::isMark(c); }

// Calls `word(start, end)` for the byte range of every word of `text` (UTF-8), in order.
template <class F>
int forEachWord(const char *text, int size, F &&word) {
  int start = -1;
  for (int at = 0; at < size;) {
    const int length = std::min(sequenceLength(static_cast<unsigned char>(text[at])), size - at);
    const bool inWord = isWordCharacter(codePointAt(text, size, at, length));
    if (inWord && start < 0) start = at;
    if (!inWord && start >= 0) {
      if (const int rc = word(start, at); rc != SQLITE_OK) return rc;
      start = -1;
    }
    at += length;
  }
  return start >= 0 ? word(start, size) : SQLITE_OK;
}

// The first kMaxToken bytes of `token`, cut back to the start of a character.
std::string_view cut(std::string_view token) {
  if (token.size() <= size_t(kMaxToken)) return token;
  size_t end = kMaxToken;
  while (end > 0 && (static_cast<unsigned char>(token[end]) & 0xC0) == 0x80) --end;
  return token.substr(0, end);
}

// The characters of a word in reverse order, each kept whole.
std::string reversedWord(std::string_view word) {
  std::string out(word.size(), '\0');
  size_t at = 0;
  while (at < word.size()) {
    const size_t length = std::min<size_t>(sequenceLength(static_cast<unsigned char>(word[at])), word.size() - at);
    word.substr(at, length).copy(out.data() + (word.size() - at - length), length);
    at += length;
  }
  return out;
}

std::string reversedToken(std::string_view word) { return kReversed + reversedWord(word); }
std::string pairToken(std::string_view first, std::string_view second) {
  return std::string(first) + kPair + std::string(second);
}

int wordsTokenize(Fts5Tokenizer *, void *ctx, int flags, const char *text, int size,
                  int (*token)(void *, int, const char *, int, int, int)) {
  if (flags & FTS5_TOKENIZE_QUERY) return size > 0 ? token(ctx, 0, text, size, 0, size) : SQLITE_OK;
  std::string_view previous;
  return forEachWord(text, size, [&](int start, int end) {
    const std::string_view word(text + start, size_t(end - start));
    const std::string_view reversed = cut(reversedToken(word));
    int rc = token(ctx, 0, reversed.data(), int(reversed.size()), start, end);
    if (rc == SQLITE_OK && !previous.empty()) {
      const std::string pair = pairToken(previous, word);
      const std::string_view cutPair = cut(pair);
      rc = token(ctx, 0, cutPair.data(), int(cutPair.size()), int(previous.data() - text), end);
    }
    previous = word;
    return rc;
  });
}

// A term of the word index's query language: the token in double quotes ('"' never is in a
// word). A token longer than the index keeps becomes the prefix it was cut to.
QString termOf(std::string_view token) {
  const std::string_view kept = cut(token);
  return QLatin1Char('"') + QString::fromUtf8(kept.data(), qsizetype(kept.size())) + QLatin1Char('"') +
         (kept.size() < token.size() ? QStringLiteral("*") : QString());
}

// The index's tokens that start with `prefix`, read from its vocabulary: none when there are more
// than kMaxTermsPerWord. Looked up here rather than as a prefix term of a query, which FTS5 answers
// by merging the lists of every such token in full, however common.
std::optional<std::vector<std::string>> tokensStartingWith(SqliteConnection &conn, const std::string &prefix) {
  SqliteStatement terms =
      conn.prepare(QStringLiteral("SELECT term FROM notes_words_terms WHERE term >= ?1 AND term < ?1 || ?2 "
                                  "ORDER BY term LIMIT ?3"));
  // U+10FFFF is in no token: every token that starts with the prefix sorts before it.
  terms.bindAll({QString::fromUtf8(prefix.data(), qsizetype(prefix.size())), QString::fromUcs4(U"\U0010FFFF", 1),
                 int64_t(kMaxTermsPerWord + 1)});
  std::vector<std::string> tokens;
  while (terms.step()) {
    const QByteArrayView term = terms.utf8(0);
    if (!term.startsWith(QByteArrayView(prefix.data(), qsizetype(prefix.size())))) break;
    if (tokens.size() == size_t(kMaxTermsPerWord)) return std::nullopt;
    tokens.emplace_back(term.data(), size_t(term.size()));
  }
  return tokens;
}

// The words of the index that end with `word`, or none when there are too many or one may have
// been cut (its reversed token no longer holds its start).
std::optional<std::vector<std::string>> wordsEndingWith(SqliteConnection &conn, const std::string &word) {
  const std::string prefix = reversedToken(word);
  if (cut(prefix).size() < prefix.size()) return std::nullopt;
  std::optional<std::vector<std::string>> reversed = tokensStartingWith(conn, prefix);
  if (!reversed) return std::nullopt;
  std::vector<std::string> words;
  for (const std::string &token : *reversed) {
    if (token.size() >= size_t(kMaxToken - 3)) return std::nullopt;
    words.push_back(reversedWord(std::string_view(token).substr(1)));
  }
  return words;
}

// What the word index can say of a query: nothing (too few words, or words too common to rule
// out), that no note holds it, or an expression every note that holds it matches.
struct WordRule {
  bool noNote = false;
  QString expression{};
};

// One pair of the query's neighbouring words as the index's tokens that can stand for it: the first
// word may be the end of a longer word (`firsts`: the words that end with it), the second the start
// of one when it is the query's last. None when there are too many to list.
std::optional<QStringList> pairTerms(SqliteConnection &conn, const std::vector<std::string> &firsts,
                                     const std::string &second, bool secondIsLast) {
  QStringList terms;
  for (const std::string &first : firsts) {
    const std::string pair = pairToken(first, second);
    if (!secondIsLast || cut(pair).size() < pair.size()) {
      terms << termOf(pair);
      continue;
    }
    const std::optional<std::vector<std::string>> tokens = tokensStartingWith(conn, pair);
    if (!tokens) return std::nullopt;
    for (const std::string &token : *tokens) terms << termOf(token);
    if (terms.size() > kMaxTermsPerWord) return std::nullopt;
  }
  return terms;
}

WordRule wordRuleOf(SqliteConnection &conn, const QString &folded) {
  const QByteArray text = folded.toUtf8();
  std::vector<std::string> words;
  forEachWord(text.constData(), int(text.size()), [&](int start, int end) {
    words.emplace_back(text.constData() + start, size_t(end - start));
    return SQLITE_OK;
  });
  if (words.size() < 2) return {};
  const size_t last = words.size() - 1;
  QStringList groups;
  for (size_t i = 0; i < last; ++i) {
    std::optional<std::vector<std::string>> firsts =
        i == 0 ? wordsEndingWith(conn, words[0]) : std::vector<std::string>{words[i]};
    if (!firsts) continue;
    const std::optional<QStringList> terms = pairTerms(conn, *firsts, words[i + 1], i + 1 == last);
    if (!terms) continue;
    if (terms->isEmpty()) return {.noNote = true};
    groups << QLatin1Char('(') + terms->join(QStringLiteral(" OR ")) + QLatin1Char(')');
  }
  return {.expression = groups.join(QStringLiteral(" AND "))};
}

fts5_api *fts5ApiOf(sqlite3 *db) {
  fts5_api *api = nullptr;
  sqlite3_stmt *st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &st, nullptr) != SQLITE_OK) return nullptr;
  sqlite3_bind_pointer(st, 1, &api, "fts5_api_ptr", nullptr);
  sqlite3_step(st);
  sqlite3_finalize(st);
  return api;
}

// The notes whose key `table` finds for `phrase`, newest change first. Fewer than 50 keys are every
// match: their notes are read directly, without asking the index again. Otherwise the 50th key's
// second is the oldest that can hold a result; the notes from that second on are ordered by their
// full time.
QList<NoteMeta> findThrough(SqliteConnection &conn, const QString &table, const QString &phrase) {
  SqliteStatement newest = conn.prepare(
      QStringLiteral("SELECT rowid FROM %1 WHERE %1 MATCH ?1 ORDER BY rowid DESC LIMIT ?2").arg(table));
  newest.bindAll({phrase, int64_t(kMaxResults)});
  SqlParams rowids;
  int64_t last = 0;
  while (newest.step()) {
    last = newest.integer(0);
    rowids.push_back(last & kLowBits);
  }
  if (rowids.empty()) return {};
  if (rowids.size() < size_t(kMaxResults))
    return local_dao_rows::noteMetas(
        conn,
        QStringLiteral("rowid IN (%1) AND deleted_at IS NULL AND locked = 0").arg(local_dao_rows::marks(rowids.size())),
        rowids, kNewestFirst, kMaxResults);
  return local_dao_rows::noteMetas(
      conn,
      QStringLiteral("rowid IN (SELECT rowid & %2 FROM %1 WHERE %1 MATCH ?1 AND rowid >= ?2) "
                     "AND deleted_at IS NULL AND locked = 0")
          .arg(table)
          .arg(kLowBits),
      {phrase, last - (last & kLowBits)}, kNewestFirst, kMaxResults);
}

// The notes the word rule lets through, newest key first, each checked against the query itself
// until the answer is settled: 50 hold it and every note that shares the second of the 50th has
// been checked (or every note the rule lets through has been). Whatever a note lacks, the answer
// is then the full scan's. None when it is not settled within kMaxCandidates + 1 notes.
std::optional<QList<NoteMeta>> findThroughWords(SqliteConnection &conn, const QString &folded) {
  const WordRule rule = wordRuleOf(conn, folded);
  if (rule.noNote) return QList<NoteMeta>();
  if (rule.expression.isEmpty()) return std::nullopt;
  SqliteStatement candidates = conn.prepare(
      QStringLiteral("SELECT rowid FROM notes_words WHERE notes_words MATCH ?1 ORDER BY rowid DESC LIMIT ?2"));
  candidates.bindAll({rule.expression, int64_t(kMaxCandidates + 1)});
  std::vector<int64_t> keys;
  keys.reserve(kMaxCandidates + 1);
  while (candidates.step()) keys.push_back(candidates.integer(0));
  const bool everyCandidate = keys.size() <= size_t(kMaxCandidates);
  SqliteStatement holds = conn.prepare(
      QStringLiteral("SELECT 1 FROM notes WHERE rowid = ?1 AND deleted_at IS NULL AND locked = 0 AND "
                     "(marlowen_contains(title, ?2) OR marlowen_contains(search_text, ?2))"));
  SqlParams found;
  std::optional<int64_t> lastSecond;
  bool settled = everyCandidate;
  for (const int64_t key : keys) {
    if (lastSecond && (key >> 32) != *lastSecond) {
      settled = true;
      break;
    }
    holds.reset();
    holds.bindAll({key & kLowBits, folded});
    if (!holds.step()) continue;
    found.push_back(key & kLowBits);
    if (found.size() == size_t(kMaxResults)) lastSecond = key >> 32;
  }
  if (!settled) return std::nullopt;
  if (found.empty()) return QList<NoteMeta>();
  return local_dao_rows::noteMetas(
      conn, QStringLiteral("rowid IN (%1)").arg(local_dao_rows::marks(qsizetype(found.size()))), found, kNewestFirst,
      kMaxResults);
}

}  // namespace

int64_t searchKey(const QString &updatedAt, int64_t rowid) {
  const std::optional<UtcTime> time = UtcTime::parseIso(updatedAt);
  int64_t seconds = std::numeric_limits<int32_t>::min();
  if (time) {
    const int64_t micros = time->micros();
    const int64_t whole = (micros >= 0 ? micros : micros - 999999) / 1000000;
    seconds = std::clamp<int64_t>(whole - kEpochSeconds, std::numeric_limits<int32_t>::min(),
                                  std::numeric_limits<int32_t>::max());
  }
  return int64_t(uint64_t(seconds) << 32) | (rowid & kLowBits);
}

bool registerOn(sqlite3 *db) {
  sqlite3_create_function_v2(db, "marlowen_search_key", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                             nullptr, &searchKeyFunction, nullptr, nullptr, nullptr);
  fts5_api *api = fts5ApiOf(db);
  if (!api) return false;
  static fts5_tokenizer shortTokenizer{&shortCreate, &shortDelete, &shortTokenize};
  static fts5_tokenizer wordsTokenizer{&shortCreate, &shortDelete, &wordsTokenize};
  return api->xCreateTokenizer(api, "marlowen_short", nullptr, &shortTokenizer, nullptr) == SQLITE_OK &&
         api->xCreateTokenizer(api, "marlowen_words", nullptr, &wordsTokenizer, nullptr) == SQLITE_OK;
}

bool hasIndex(SqliteConnection &conn) {
  return conn.hasTable(QStringLiteral("notes_search")) && conn.hasTable(QStringLiteral("notes_search_short")) &&
         conn.hasTable(QStringLiteral("notes_words"));
}

void createIndex(SqliteConnection &conn) {
  conn.exec(QStringLiteral(
      "DROP TRIGGER IF EXISTS notes_search_insert; DROP TRIGGER IF EXISTS notes_search_delete;"
      "DROP TRIGGER IF EXISTS notes_search_update; DROP TABLE IF EXISTS notes_search;"
      "DROP TABLE IF EXISTS notes_search_short;"));
  if (!libraryHasTrigramSearch(conn)) return;
  // The text is folded before it is indexed, so the trigram tokenizer must not fold again. The
  // short index keeps no text of its own: what it indexed is read back from notes_search when a
  // row leaves it.
  conn.exec(QStringLiteral(
      "CREATE VIRTUAL TABLE notes_search USING fts5(title, body, tokenize = 'trigram case_sensitive 1', "
      "columnsize = 0);"
      "CREATE VIRTUAL TABLE notes_search_short USING fts5(title, body, tokenize = 'marlowen_short', content = '', "
      "detail = none, columnsize = 0);"
      "INSERT INTO notes_search (rowid, title, body) "
      "SELECT marlowen_search_key(updated_at, rowid), marlowen_fold(title), marlowen_fold(search_text) FROM notes "
      "WHERE deleted_at IS NULL AND locked = 0;"
      "INSERT INTO notes_search_short (rowid, title, body) SELECT rowid, title, body FROM notes_search;"));
  createWordIndex(conn);
}

void createWordIndex(SqliteConnection &conn) {
  if (!conn.hasTable(QStringLiteral("notes_search"))) return;
  // Like the short index, the word index keeps no text of its own and reads what it indexed back
  // from notes_search when a row leaves it; it holds no positions (its pairs stand for them).
  const QString leave = QStringLiteral(
      "INSERT INTO notes_search_short (notes_search_short, rowid, title, body) SELECT 'delete', rowid, title, body "
      "FROM notes_search WHERE rowid = marlowen_search_key(old.updated_at, old.rowid); "
      "INSERT INTO notes_words (notes_words, rowid, title, body) SELECT 'delete', rowid, title, body "
      "FROM notes_search WHERE rowid = marlowen_search_key(old.updated_at, old.rowid); "
      "DELETE FROM notes_search WHERE rowid = marlowen_search_key(old.updated_at, old.rowid); ");
  const QString enter = QStringLiteral(
      "INSERT INTO notes_search_short (rowid, title, body) SELECT rowid, title, body FROM notes_search "
      "WHERE rowid = marlowen_search_key(new.updated_at, new.rowid); "
      "INSERT INTO notes_words (rowid, title, body) SELECT rowid, title, body FROM notes_search "
      "WHERE rowid = marlowen_search_key(new.updated_at, new.rowid); ");
  conn.exec(QStringLiteral(
                "DROP TRIGGER IF EXISTS notes_search_insert; DROP TRIGGER IF EXISTS notes_search_delete;"
                "DROP TRIGGER IF EXISTS notes_search_update; DROP TABLE IF EXISTS notes_words_terms;"
                "DROP TABLE IF EXISTS notes_words;"
                "CREATE VIRTUAL TABLE notes_words USING fts5(title, body, tokenize = 'marlowen_words', content = '', "
                "detail = none, columnsize = 0);"
                "CREATE VIRTUAL TABLE notes_words_terms USING fts5vocab(notes_words, row);"
                "CREATE TRIGGER notes_search_insert AFTER INSERT ON notes "
                "WHEN new.deleted_at IS NULL AND new.locked = 0 BEGIN "
                "INSERT INTO notes_search (rowid, title, body) VALUES (marlowen_search_key(new.updated_at, new.rowid), "
                "marlowen_fold(new.title), marlowen_fold(new.search_text)); %2END;"
                "CREATE TRIGGER notes_search_delete AFTER DELETE ON notes BEGIN %1END;"
                "CREATE TRIGGER notes_search_update AFTER UPDATE OF title, search_text, deleted_at, locked, updated_at "
                "ON notes WHEN old.title IS NOT new.title OR old.search_text IS NOT new.search_text "
                "OR (old.deleted_at IS NULL) IS NOT (new.deleted_at IS NULL) OR old.locked IS NOT new.locked "
                "OR marlowen_search_key(old.updated_at, old.rowid) IS NOT marlowen_search_key(new.updated_at, new.rowid) "
                "BEGIN %1"
                "INSERT INTO notes_search (rowid, title, body) "
                "SELECT marlowen_search_key(new.updated_at, new.rowid), marlowen_fold(new.title), "
                "marlowen_fold(new.search_text) WHERE new.deleted_at IS NULL AND new.locked = 0; %2END;"
                "INSERT INTO notes_words (rowid, title, body) SELECT rowid, title, body FROM notes_search;")
                .arg(leave, enter));
}

QList<NoteMeta> find(SqliteConnection &conn, const QString &folded) {
  if (!hasIndex(conn)) return scanNewestFirst(conn, folded);
  const bool isShort = folded.toUcs4().size() < kTrigram;
  if (!isShort)
    if (std::optional<QList<NoteMeta>> found = findThroughWords(conn, folded)) return std::move(*found);
  return findThrough(conn, isShort ? QStringLiteral("notes_search_short") : QStringLiteral("notes_search"),
                     phraseOf(folded));
}

}  // namespace note_search
