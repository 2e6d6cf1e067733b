#include "app/data/local/local_dao.h"

#include <QAnyStringView>
#include <QUtf8StringView>
#include <QUuid>
#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "app/data/local/local_dao_rows.h"
#include "app/data/local/local_db.h"
#include "app/data/local/note_content.h"
#include "app/data/local/note_search.h"
#include "app/data/local/note_tags.h"
#include "app/data/record_reading.h"
#include "engine/infra/clock.h"
#include "engine/infra/json_list_cut.h"

using namespace local_dao_rows;

namespace local_dao_rows {

// Not the search text itself: it lies after the content in the row, and a list would read every
// note's content to reach it.
const QString kNoteMetaColumns = QStringLiteral(
    "id, folder_id, title, (SELECT snippet FROM note_list WHERE note = notes.rowid), tags, locked, "
    "has_attachments, lock_pin_hash, created_at, updated_at, deleted_at");
const QString kNoteListColumns = QStringLiteral(
    "id, folder_id, title, snippet, tags, locked, has_attachments, lock_pin_hash, created_at, updated_at, deleted_at");

// substr counts characters, so 141 of them always cover the 140 UTF-16 units of a snippet.
QString snippetSource(const QString &row) { return QStringLiteral("substr(%1.search_text, 1, 141)").arg(row); }

QString listValuesOf(const QString &row) {
  return QStringLiteral(
             "%1.id, %1.folder_id, %1.title, %2, %1.tags, %1.locked, %1.has_attachments, %1.lock_pin_hash, "
             "%1.created_at, %1.updated_at, %1.deleted_at")
      .arg(row, snippetSource(row));
}

namespace {

// Texts that many rows of one list hold (their folder's id, the tags a query asks for): made once
// and shared by the rows, so a list of thousands does not allocate each anew.
class ListTexts {
 public:
  explicit ListTexts(const QStringList &seed = {}) {
    for (const QString &text : seed) _texts.emplace(text.toStdString(), text);
  }

  // The text of the UTF-8 bytes `utf8`; a new one is kept for the rows after it when `keep` and the
  // list holds fewer than kMaxKept (a tag of its own on every note would only fill it).
  QString text(QByteArrayView utf8, bool keep) {
    const std::string_view key(utf8.data(), size_t(utf8.size()));
    if (auto it = _texts.find(key); it != _texts.end()) return it->second;
    QString made = QString::fromUtf8(utf8);
    if (keep && _texts.size() < kMaxKept) _texts.emplace(std::string(key), made);
    return made;
  }

 private:
  static constexpr size_t kMaxKept = 256;
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  std::unordered_map<std::string, QString, Hash, std::equal_to<>> _texts;
};

// The tags as the store writes them: a compact array of strings of printable ASCII without escapes
// (["a","b"]). Anything else is none, and goes to the JSON reader.
std::optional<QStringList> plainTags(QByteArrayView text, ListTexts *shared = nullptr) {
  if (text.size() < 2 || text.front() != '[' || text.back() != ']') return std::nullopt;
  QStringList tags;
  // Made room for once: a list maps thousands of these.
  tags.reserve(text.count('"') / 2);
  qsizetype at = 1;
  const qsizetype end = text.size() - 1;
  while (at < end) {
    if (text[at] != '"') return std::nullopt;
    const qsizetype start = ++at;
    while (at < end && text[at] != '"') {
      const char c = text[at];
      if (c < 0x20 || c > 0x7E || c == '\\') return std::nullopt;
      ++at;
    }
    if (at == end) return std::nullopt;
    const QByteArrayView tag = text.sliced(start, at - start);
    tags.append(shared ? shared->text(tag, false) : QString::fromLatin1(tag));
    ++at;
    if (at < end && (text[at] != ',' || ++at == end)) return std::nullopt;
  }
  return tags;
}

// Into a record made in the list's own room: a list of thousands moves none of them.
void readNoteMeta(const SqliteStatement &st, ListTexts &shared, NoteMeta &m) {
  sql_values::read(st, 0, m.id);
  if (!st.isNull(1)) m.folderId = shared.text(st.utf8(1), true);
  sql_values::read(st, 2, m.title);
  m.snippet = noteSnippet(st.text(3));
  const QByteArrayView tags = st.utf8(4);
  if (!tags.isEmpty() && tags != "[]") {
    if (std::optional<QStringList> plain = plainTags(tags, &shared)) m.tags = std::move(*plain);
    else m.tags = decodeTags(QString::fromUtf8(tags));
  }
  sql_values::read(st, 5, m.locked);
  sql_values::read(st, 6, m.hasAttachments);
  sql_values::read(st, 7, m.lockPinHash);
  sql_values::read(st, 8, m.createdAt);
  sql_values::read(st, 9, m.updatedAt);
  sql_values::read(st, 10, m.deletedAt);
}

QList<NoteMeta> metasOf(SqliteConnection &conn, const QString &selectFrom, const QString &where, const SqlParams &params,
                        const QString &orderBy, int limit, qsizetype expectedRows) {
  QString sql = selectFrom + QStringLiteral(" WHERE ") + where;
  if (!orderBy.isEmpty()) sql += QStringLiteral(" ORDER BY ") + orderBy;
  if (limit >= 0) sql += QStringLiteral(" LIMIT %1").arg(limit);
  SqliteStatement st = conn.prepare(sql);
  st.bindAll(params);
  QList<NoteMeta> out;
  out.reserve(expectedRows);
  ListTexts shared;
  while (st.step()) readNoteMeta(st, shared, out.emplace_back());
  return out;
}

// Where a row lies in the order "updated_at DESC, rowid" (SQLite's comparison under the binary
// collation: a text before bytes, each compared byte by byte, then by length).
struct NewestFirstKey {
  bool bytes;
  qsizetype at, size;  // of the change time, in the list's copy of the stored times
  int64_t rowid;
  qsizetype row;  // in the order read
};

}  // namespace

QList<NoteMeta> listedNoteMetasNewestFirst(SqliteConnection &conn, const QString &fromWhere, const QString &noteKey,
                                           const SqlParams &params, qsizetype expectedRows, const QStringList &tags) {
  // SQLite would sort whole rows (snippet and all); a read in the order the query meets them, put
  // in order here by the change time's stored bytes, gives the same list for a fraction of that.
  SqliteStatement st = conn.prepare(QStringLiteral("SELECT ") + kNoteListColumns +
                                    QStringLiteral(", ") + noteKey +
                                    QStringLiteral(", typeof(updated_at) = 'blob' FROM ") + fromWhere);
  st.bindAll(params);
  QList<NoteMeta> read;
  read.reserve(expectedRows);
  std::vector<NewestFirstKey> keys;
  keys.reserve(size_t(expectedRows));
  // One tag's index rows name each note once; only several can meet a note again.
  const bool mayRepeat = tags.size() > 1;
  std::unordered_set<int64_t> met;
  if (mayRepeat) met.reserve(size_t(expectedRows));
  QByteArray times;
  times.reserve(expectedRows * 27);
  ListTexts shared(tags);
  while (st.step()) {
    const int64_t rowid = st.integer(11);
    if (mayRepeat && !met.insert(rowid).second) continue;
    readNoteMeta(st, shared, read.emplace_back());
    const QByteArrayView time = st.utf8(9);
    keys.push_back({st.integer(12) != 0, times.size(), time.size(), rowid, read.size() - 1});
    times.append(time);
  }
  const auto timeOf = [&times](const NewestFirstKey &k) { return std::string_view(times.constData() + k.at, size_t(k.size)); };
  std::sort(keys.begin(), keys.end(), [&](const NewestFirstKey &a, const NewestFirstKey &b) {
    if (a.bytes != b.bytes) return a.bytes;
    if (const int c = timeOf(a).compare(timeOf(b))) return c > 0;
    return a.rowid < b.rowid;
  });
  // Put in order in place, one cycle of the permutation at a time: a second list of thousands of
  // records would be as large again. A place done points to itself.
  for (qsizetype start = 0; start < qsizetype(keys.size()); ++start) {
    if (keys[size_t(start)].row == start) continue;
    NoteMeta first = std::move(read[start]);
    qsizetype at = start;
    for (;;) {
      const qsizetype from = std::exchange(keys[size_t(at)].row, at);
      if (from == start) break;
      read[at] = std::move(read[from]);
      at = from;
    }
    read[at] = std::move(first);
  }
  return read;
}

QList<NoteMeta> noteMetas(SqliteConnection &conn, const QString &where, const SqlParams &params, const QString &orderBy,
                          int limit, qsizetype expectedRows) {
  return metasOf(conn, QStringLiteral("SELECT ") + kNoteMetaColumns + QStringLiteral(" FROM notes"), where, params,
                 orderBy, limit, expectedRows);
}

QList<NoteMeta> listedNoteMetas(SqliteConnection &conn, const QString &where, const SqlParams &params,
                                const QString &orderBy, int limit, qsizetype expectedRows) {
  return metasOf(conn, QStringLiteral("SELECT ") + kNoteListColumns + QStringLiteral(" FROM note_list"), where, params,
                 orderBy, limit, expectedRows);
}

QStringList decodeTags(QByteArrayView text) {
  if (std::optional<QStringList> plain = plainTags(text)) return std::move(*plain);
  return decodeTags(QString::fromUtf8(text));
}

QStringList decodeTags(const QString &text) {
  if (text.isEmpty() || text == QLatin1String("[]")) return {};
  const Json j = parseJson(toStd(text));
  QStringList tags;
  if (j.is_array())
    for (const Json &t : j) tags << record_reading::textForm(t);
  return tags;
}

QString encodeTags(const QStringList &tags) {
  Json j = Json::array();
  for (const QString &t : tags) j.push_back(toStd(t));
  return fromStd(jsonText(j));
}

QStringList ids(SqliteConnection &conn, const QString &sql) {
  SqliteStatement st = conn.prepare(sql);
  QStringList out;
  while (st.step()) out << st.text(0);
  return out;
}

QString marks(qsizetype n) {
  QString s;
  s.reserve(n * 3);
  for (qsizetype i = 0; i < n; ++i) s += i ? QStringLiteral(", ?") : QStringLiteral("?");
  return s;
}

}  // namespace local_dao_rows

namespace {

// Notes that tie keep the order they were stored in, whichever index the query walks.
QString orderOf(NoteSort sort) {
  switch (sort) {
    case NoteSort::titleAsc: return QStringLiteral("title ASC, rowid");
    case NoteSort::titleDesc: return QStringLiteral("title DESC, rowid");
    case NoteSort::updatedAsc: return QStringLiteral("updated_at ASC, rowid");
    case NoteSort::createdDesc: return QStringLiteral("created_at DESC, rowid");
    case NoteSort::createdAsc: return QStringLiteral("created_at ASC, rowid");
    case NoteSort::updatedDesc: break;
  }
  return QStringLiteral("updated_at DESC, rowid");
}

QString compactJson(const Json &j) { return fromStd(jsonText(j)); }

// The content columns of a change: its stored text as given, else written here. Run on the
// database worker: for a large note the JSON text and the walks for the two flags take longer than
// a frame of the interface.
void withContent(NotesCompanion &change, const Json &content, const std::optional<std::string> &text = std::nullopt) {
  change.content = text ? fromStd(*text) : compactJson(content);
  change.hasOpenTodos = hasOpenTodos(content);
  change.hasAttachments = hasAttachments(content);
}

// The single path of every note change: the given columns, the change time and the dirty mark.
int64_t patchNote(const LocalDb &db, SqliteConnection &conn, const QString &id, NotesCompanion change, UtcTime at) {
  change.updatedAt = at;
  change.dirty = true;
  return db.notes().update(conn, change, QStringLiteral("id = ?"), {id});
}

std::optional<NoteRow> noteRow(const LocalDb &db, SqliteConnection &conn, const QString &id) {
  auto rows = db.notes().select(conn, QStringLiteral("id = ?"), {id});
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

// A stored content decoded as an object; a row without content gives an empty map.
Json contentObject(const std::optional<NoteRow> &row) {
  if (!row || !row->content || row->content->isEmpty()) return Json::object();
  Json j = parseJson(toStd(*row->content));
  if (!j.is_object()) throw NoteContentError(QStringLiteral("the stored content of %1 is not a map").arg(row->id));
  return j;
}

int deleteByIds(SqliteConnection &conn, const char *table, const QStringList &ids) {
  // Bound in runs so that any number of identifiers stays below SQLite's parameter limit.
  constexpr qsizetype kRun = 500;
  int deleted = 0;
  for (qsizetype i = 0; i < ids.size(); i += kRun) {
    const QStringList run = ids.mid(i, kRun);
    SqlParams params(run.begin(), run.end());
    deleted += int(conn.execute(
        QStringLiteral("DELETE FROM \"%1\" WHERE id IN (%2)").arg(QLatin1String(table), marks(run.size())), params));
  }
  return deleted;
}

}  // namespace

QString containsPattern(const QString &query) {
  QString escaped;
  escaped.reserve(query.size() + 2);
  for (QChar c : query) {
    if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_')) escaped += QLatin1Char('\\');
    escaped += c;
  }
  return QLatin1Char('%') + escaped + QLatin1Char('%');
}

LocalDao::LocalDao(LocalDb &db) : LocalDao(db, Clock::system()) {}
LocalDao::LocalDao(LocalDb &db, Clock &clock) : _db(db), _clock(clock) {}

UtcTime LocalDao::_now() const { return _clock.now(); }

QCoro::Task<QList<NoteMeta>> LocalDao::notes(std::optional<QString> folderId, NoteSort sort) {
  const SqlValue folder = folderId ? SqlValue(*folderId) : SqlValue(nullptr);
  auto rows = _db.run<QList<NoteMeta>>([folder, sort](SqliteConnection &conn) {
    const QString where = QStringLiteral("deleted_at IS NULL AND is_template = 0 AND folder_id IS ?");
    // Counted first (the folder index alone answers it): a list of thousands grown row by row
    // would end in a block up to twice its size, after copies that each left their own behind.
    const SqlValue rows = conn.scalar(QStringLiteral("SELECT count(*) FROM note_list WHERE ") + where, {folder});
    return listedNoteMetas(conn, where, {folder}, orderOf(sort), -1, std::get<int64_t>(rows));
  });
  co_return co_await std::move(rows);
}

QCoro::Task<QList<NoteMeta>> LocalDao::notesByIds(QStringList ids) {
  if (ids.isEmpty()) co_return {};
  auto rows = _db.run<QList<NoteMeta>>([ids](SqliteConnection &conn) {
    QList<NoteMeta> out;
    for (qsizetype i = 0; i < ids.size(); i += 500) {
      const QStringList run = ids.mid(i, 500);
      out += noteMetas(conn, QStringLiteral("deleted_at IS NULL AND id IN (%1)").arg(marks(run.size())),
                       SqlParams(run.begin(), run.end()));
    }
    return out;
  });
  co_return co_await std::move(rows);
}

QCoro::Task<QList<NoteMeta>> LocalDao::templates() {
  auto rows = _db.run<QList<NoteMeta>>([](SqliteConnection &conn) {
    return noteMetas(conn, QStringLiteral("deleted_at IS NULL AND is_template = 1"), {}, QStringLiteral("title ASC"));
  });
  co_return co_await std::move(rows);
}

QCoro::Task<QList<NoteMeta>> LocalDao::recentNotes() {
  auto rows = _db.run<QList<NoteMeta>>([](SqliteConnection &conn) {
    return noteMetas(conn, QStringLiteral("deleted_at IS NULL AND last_opened_at IS NOT NULL"), {},
                     QStringLiteral("last_opened_at DESC"), 20);
  });
  co_return co_await std::move(rows);
}

QCoro::Task<QList<NoteMeta>> LocalDao::search(QString query) {
  const QString q = query.trimmed();
  if (q.isEmpty()) co_return {};
  // Both sides folded by the store's own folding (é finds É), and compared as plain text, so
  // "%" and "_" in the query are characters like any other.
  const QString folded = foldForSearch(q);
  auto rows = _db.run<QList<NoteMeta>>([folded](SqliteConnection &conn) { return note_search::find(conn, folded); });
  co_return co_await std::move(rows);
}

QCoro::Task<QList<NoteMeta>> LocalDao::notesByTags(QStringList tags) {
  if (tags.isEmpty()) co_return {};
  auto rows = _db.run<QList<NoteMeta>>([tags](SqliteConnection &conn) { return note_tags::find(conn, tags); });
  co_return co_await std::move(rows);
}

QCoro::Task<QList<NoteMeta>> LocalDao::newestNotesByTags(QStringList tags, int count) {
  if (tags.isEmpty() || count <= 0) co_return {};
  auto rows = _db.run<QList<NoteMeta>>(
      [tags, count](SqliteConnection &conn) { return note_tags::findNewest(conn, tags, count); });
  co_return co_await std::move(rows);
}

QCoro::Task<std::vector<std::pair<QString, int>>> LocalDao::allTags() {
  auto tagCounts = _db.run<std::vector<std::pair<QString, int>>>(
      [](SqliteConnection &conn) { return note_tags::counts(conn); });
  co_return co_await std::move(tagCounts);
}

namespace {

// A stored content that is no JSON object reads as an empty one.
Json contentFromColumn(const SqlValue &v) {
  const QString *text = std::get_if<QString>(&v);
  if (!text) return Json::object();
  return LocalDao::contentFromStoredText(toStd(*text));
}

}  // namespace

Json LocalDao::contentFromStoredText(std::string_view text) {
  if (text.empty()) return Json::object();
  static constexpr std::string_view blocksPath[] = {"document", "children"};
  Json j = parseJsonInPieces(text, blocksPath, jsonReadingPieces(text.size()));
  // Moved out, never copied: a long note's tree takes long to copy.
  if (!j.is_object()) return Json::object();
  return j;
}

QCoro::Task<Json> LocalDao::noteContent(QString id) {
  auto content = _db.run<Json>([id](SqliteConnection &conn) {
    return contentFromColumn(conn.scalar(QStringLiteral("SELECT content FROM notes WHERE id = ?"), {id}));
  });
  co_return co_await std::move(content);
}

QCoro::Task<std::optional<Json>> LocalDao::storedNoteContent(QString id) {
  auto content = _db.run<std::optional<Json>>([id](SqliteConnection &conn) -> std::optional<Json> {
    SqliteStatement st = conn.prepare(QStringLiteral("SELECT content FROM notes WHERE id = ?"));
    st.bindAll({id});
    if (!st.step()) return std::nullopt;
    return contentFromColumn(st.value(0));
  });
  co_return co_await std::move(content);
}

QCoro::Task<std::shared_ptr<const std::string>> LocalDao::storedNoteText(QString id) {
  auto text = _db.run<std::shared_ptr<const std::string>>([id](SqliteConnection &conn) -> std::shared_ptr<const std::string> {
    SqliteStatement st = conn.prepare(QStringLiteral("SELECT content FROM notes WHERE id = ?"));
    st.bindAll({id});
    if (!st.step()) return nullptr;
    // As storedNoteContent reads it: only a text column is a content (a number reads as none).
    if (!st.holdsText(0)) return std::make_shared<const std::string>();
    // Valid UTF-8, as the store writes it, is taken as it is: the text conversion would give the
    // same bytes back. Anything else (a leading byte order mark, which it drops, too) is read as
    // that conversion reads it.
    const QByteArrayView stored = st.utf8(0);
    if (stored.isValidUtf8() && !stored.startsWith("\xEF\xBB\xBF")) return std::make_shared<const std::string>(stored.data(), std::size_t(stored.size()));
    return std::make_shared<const std::string>(toStd(st.text(0)));
  });
  co_return co_await std::move(text);
}

QCoro::Task<bool> LocalDao::noteExists(QString id) {
  auto found = _db.run<bool>([id](SqliteConnection &conn) {
    return !std::holds_alternative<std::nullptr_t>(conn.scalar(QStringLiteral("SELECT 1 FROM notes WHERE id = ?"), {id}));
  });
  co_return co_await std::move(found);
}

QCoro::Task<QList<NoteSignature>> LocalDao::noteSignatures() {
  auto signatures = _db.run<QList<NoteSignature>>([](SqliteConnection &conn) {
    SqliteStatement st = conn.prepare(
        QStringLiteral("SELECT id, title, search_text, folder_id FROM notes WHERE deleted_at IS NULL AND is_template = 0"));
    QList<NoteSignature> out;
    while (st.step()) {
      NoteSignature s{st.text(0), st.text(1), st.text(2), std::nullopt};
      sql_values::read(st, 3, s.folderId);
      out.append(std::move(s));
    }
    return out;
  });
  co_return co_await std::move(signatures);
}

namespace detail_local_dao_create {

// The row of a new note, marked dirty so the next sync pushes it.
NotesCompanion newNoteRow(const QString &title, const NewNoteOptions &options, UtcTime now) {
  NotesCompanion row;
  row.id = options.id.value_or(QUuid::createUuid().toString(QUuid::WithoutBraces));
  row.folderId = options.folderId;
  row.title = title;
  row.content = compactJson(options.content.value_or(Json::object()));
  row.searchText = options.searchText.value_or(QString());
  row.tags = encodeTags(options.tags);
  row.isTemplate = options.isTemplate;
  row.hasOpenTodos = options.content ? hasOpenTodos(*options.content) : false;
  row.hasAttachments = options.content ? hasAttachments(*options.content) : false;
  row.createdAt = options.createdAt.value_or(now);
  row.updatedAt = options.updatedAt.value_or(now);
  row.dirty = true;
  return row;
}

NoteMeta newNoteMeta(const NotesCompanion &row, const QString &title, const NewNoteOptions &options) {
  NoteMeta m;
  m.id = row.id.value();
  m.folderId = options.folderId;
  m.title = title;
  m.createdAt = row.createdAt.value();
  m.updatedAt = row.updatedAt.value();
  m.tags = options.tags;
  m.snippet = row.searchText.value().trimmed();
  return m;
}

}  // namespace detail_local_dao_create

QCoro::Task<NoteMeta> LocalDao::createNote(QString title, NewNoteOptions options) {
  namespace d = detail_local_dao_create;
  const NotesCompanion row = d::newNoteRow(title, options, _now());
  auto insert = _db.run<void>([this, row](SqliteConnection &conn) { _db.notes().insert(conn, row); });
  co_await std::move(insert);
  co_return d::newNoteMeta(row, title, options);
}

QCoro::Task<QList<NoteMeta>> LocalDao::createNotes(QList<std::pair<QString, NewNoteOptions>> notes) {
  namespace d = detail_local_dao_create;
  const UtcTime now = _now();
  // The rows are made on the database's thread: an import's batch holds a hundred documents to
  // write out as text.
  auto insert = _db.transaction<QList<NoteMeta>>([this, notes = std::move(notes), now](SqliteConnection &conn) {
    QList<NoteMeta> metas;
    for (const auto &[title, options] : notes) {
      const NotesCompanion row = d::newNoteRow(title, options, now);
      _db.notes().insert(conn, row);
      metas.append(d::newNoteMeta(row, title, options));
    }
    return metas;
  });
  co_return co_await std::move(insert);
}

QCoro::Task<NoteMeta> LocalDao::createFromTemplate(QString templateId, std::optional<QString> folderId) {
  auto source = _db.run<std::optional<NoteRow>>(
      [this, templateId](SqliteConnection &conn) { return noteRow(_db, conn, templateId); });
  const auto row = co_await std::move(source);
  const QDateTime local = _now().toDateTime().toLocalTime();
  const QString title = fillPlaceholders(row ? row->title : QString(), local);
  const Json content = applyTemplatePlaceholders(contentObject(row), local);
  // With its text for the search and the list's first words, as a save would write them.
  auto create = createNote(title, {.content = content, .folderId = folderId, .searchText = noteSearchText(content)});
  co_return co_await std::move(create);
}

QCoro::Task<NoteMeta> LocalDao::createTemplate(Json content, QString title) {
  auto create = createNote(title, {.content = std::move(content), .isTemplate = true});
  co_return co_await std::move(create);
}

QCoro::Task<NoteMeta> LocalDao::duplicateNote(QString id, QString suffix) {
  auto source = _db.run<std::optional<NoteRow>>([this, id](SqliteConnection &conn) { return noteRow(_db, conn, id); });
  const auto row = co_await std::move(source);
  const Json content = contentObject(row);
  auto create = createNote((row ? row->title : QString()) + suffix,
                           {.content = content,
                            .folderId = row ? row->folderId : std::nullopt,
                            .isTemplate = row ? row->isTemplate : false,
                            .searchText = row ? std::optional<QString>(row->searchText) : std::nullopt});
  co_return co_await std::move(create);
}

QCoro::Task<std::optional<UtcTime>> LocalDao::updateNote(QString id, std::optional<Json> content,
                                                         std::optional<QString> searchText,
                                                         std::optional<QString> title) {
  if (!title && !content) co_return std::nullopt;
  const UtcTime at = _now();
  NotesCompanion change;
  if (title) change.title = *title;
  if (searchText) change.searchText = *searchText;
  auto written = content ? std::make_shared<const Json>(std::move(*content)) : nullptr;
  // Moved into the job, not kept here as well: the worker that writes a large note also frees it,
  // instead of this coroutine freeing it on the interface thread when it resumes.
  auto write = _db.run<void>([this, id, change, written = std::move(written), at](SqliteConnection &conn) mutable {
    if (written) withContent(change, *written);
    patchNote(_db, conn, id, change, at);
  });
  co_await std::move(write);
  co_return at;
}

QCoro::Task<std::optional<UtcTime>> LocalDao::updateNoteOver(QString id, Json content, QString searchText,
                                                             UtcTime serverTime) {
  NoteContentSave save{std::make_shared<const Json>(std::move(content)), std::nullopt, std::move(searchText)};
  return saveNoteContent(std::move(id), std::move(save), serverTime);
}

QCoro::Task<std::optional<UtcTime>> LocalDao::saveNoteContent(QString id, NoteContentSave save,
                                                              std::optional<UtcTime> over) {
  const UtcTime at = _now();
  NotesCompanion change;
  change.searchText = save.searchText;
  // Moved into the job, not kept here as well: the worker that writes a large note also lets go
  // of it, instead of this coroutine doing so on the interface thread when it resumes.
  auto written = std::make_shared<const NoteContentSave>(std::move(save));
  auto write = _db.transaction<void>([this, id, change, written = std::move(written), at, over](SqliteConnection &conn) mutable {
    withContent(change, *written->content, written->text);
    if (over) {
      const std::optional<NoteRow> row = noteRow(_db, conn, id);
      if (row && row->serverUpdatedAt && *row->serverUpdatedAt < *over) change.serverUpdatedAt = *over;
    }
    patchNote(_db, conn, id, change, at);
  });
  co_await std::move(write);
  co_return at;
}

QCoro::Task<std::optional<std::pair<std::shared_ptr<Json>, UtcTime>>> LocalDao::syncedContent(QString id) {
  using Synced = std::optional<std::pair<std::shared_ptr<Json>, UtcTime>>;
  auto read = _db.run<Synced>([this, id](SqliteConnection &conn) -> Synced {
    const std::optional<NoteRow> row = noteRow(_db, conn, id);
    if (!row || row->dirty || !row->serverUpdatedAt) return std::nullopt;
    return std::make_pair(std::make_shared<Json>(contentObject(row)), *row->serverUpdatedAt);
  });
  co_return co_await std::move(read);
}

QCoro::Task<void> LocalDao::_patchNote(QString id, NotesCompanion change, UtcTime at) {
  auto write = _db.run<void>([this, id, change, at](SqliteConnection &conn) { patchNote(_db, conn, id, change, at); });
  co_await std::move(write);
}

QCoro::Task<void> LocalDao::renameNote(QString id, QString title) {
  NotesCompanion change;
  change.title = title;
  return _patchNote(std::move(id), std::move(change), _now());
}

QCoro::Task<void> LocalDao::moveNote(QString id, std::optional<QString> folderId) {
  NotesCompanion change;
  change.folderId = folderId;
  return _patchNote(std::move(id), std::move(change), _now());
}

QCoro::Task<bool> LocalDao::setNoteTags(QString id, QStringList tags) {
  NotesCompanion change;
  change.tags = encodeTags(tags);
  const UtcTime at = _now();
  auto write = _db.run<bool>([this, id, change, at](SqliteConnection &conn) { return patchNote(_db, conn, id, change, at) > 0; });
  co_return co_await std::move(write);
}

QCoro::Task<void> LocalDao::setNoteLocked(QString id, bool locked, std::optional<QString> lockPinHash) {
  NotesCompanion change;
  change.locked = locked;
  change.lockPinHash = lockPinHash;
  return _patchNote(std::move(id), std::move(change), _now());
}

QCoro::Task<void> LocalDao::softDeleteNote(QString id) {
  const UtcTime at = _now();
  NotesCompanion change;
  change.deletedAt = std::optional<UtcTime>(at);
  return _patchNote(std::move(id), std::move(change), at);
}

QCoro::Task<void> LocalDao::restoreNote(QString id) {
  NotesCompanion change;
  change.deletedAt = std::optional<UtcTime>();
  return _patchNote(std::move(id), std::move(change), _now());
}

QCoro::Task<void> LocalDao::touchOpened(QString id) {
  const UtcTime now = _now();
  auto write = _db.run<void>([id, now](SqliteConnection &conn) {
    conn.execute(QStringLiteral("UPDATE notes SET last_opened_at = ? WHERE id = ?"), {sql_values::toSql(now), id});
  });
  co_await std::move(write);
}

QCoro::Task<void> LocalDao::clearRecent(QString id) {
  auto write = _db.run<void>([id](SqliteConnection &conn) {
    conn.execute(QStringLiteral("UPDATE notes SET last_opened_at = NULL WHERE id = ?"), {id});
  });
  co_await std::move(write);
}

QCoro::Task<void> LocalDao::purgeNoteLocal(QString id) {
  auto remove = _db.run<void>(
      [id](SqliteConnection &conn) { conn.execute(QStringLiteral("DELETE FROM notes WHERE id = ?"), {id}); });
  co_await std::move(remove);
}

QCoro::Task<QStringList> LocalDao::actieveNotitieIds() {
  auto found = _db.run<QStringList>(
      [](SqliteConnection &conn) { return ids(conn, QStringLiteral("SELECT id FROM notes WHERE deleted_at IS NULL")); });
  co_return co_await std::move(found);
}

QCoro::Task<QStringList> LocalDao::schoneNotitieIds() {
  auto found = _db.run<QStringList>(
      [](SqliteConnection &conn) { return ids(conn, QStringLiteral("SELECT id FROM notes WHERE dirty = 0")); });
  co_return co_await std::move(found);
}

QCoro::Task<QStringList> LocalDao::schoneMapIds() {
  auto found = _db.run<QStringList>(
      [](SqliteConnection &conn) { return ids(conn, QStringLiteral("SELECT id FROM folders WHERE dirty = 0")); });
  co_return co_await std::move(found);
}

QCoro::Task<int> LocalDao::wisNotities(QStringList list) {
  if (list.isEmpty()) co_return 0;
  auto removed = _db.transaction<int>([list](SqliteConnection &conn) { return deleteByIds(conn, "notes", list); });
  co_return co_await std::move(removed);
}

QCoro::Task<int> LocalDao::wisMappen(QStringList list) {
  if (list.isEmpty()) co_return 0;
  auto removed = _db.transaction<int>([list](SqliteConnection &conn) { return deleteByIds(conn, "folders", list); });
  co_return co_await std::move(removed);
}

QCoro::Task<std::vector<AttachmentRow>> LocalDao::wachtendeUploads() {
  auto queue = _db.run<std::vector<AttachmentRow>>([this](SqliteConnection &conn) {
    return _db.attachments().select(conn, QStringLiteral("upload_pending = 1"));
  });
  co_return co_await std::move(queue);
}

QCoro::Task<void> LocalDao::bijlageGeupload(QString id) {
  const UtcTime now = _now();
  auto write = _db.run<void>([id, now](SqliteConnection &conn) {
    conn.execute(QStringLiteral("UPDATE attachments SET upload_pending = 0, synced_at = ? WHERE id = ?"),
                 {sql_values::toSql(now), id});
  });
  co_await std::move(write);
}

QCoro::Task<void> LocalDao::vergeetBijlage(QString id) {
  auto remove = _db.run<void>(
      [id](SqliteConnection &conn) { conn.execute(QStringLiteral("DELETE FROM attachments WHERE id = ?"), {id}); });
  co_await std::move(remove);
}
