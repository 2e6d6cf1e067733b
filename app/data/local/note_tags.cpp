#include "app/data/local/note_tags.h"

#include <QHash>
#include <QSet>

#include "app/data/local/local_dao_rows.h"
#include "app/data/local/sqlite_connection.h"

namespace note_tags {
namespace {

const QString kLiveNewestFirst = QStringLiteral("updated_at DESC, rowid");

bool libraryHasJson(SqliteConnection &conn) {
  return !std::holds_alternative<std::nullptr_t>(
      conn.scalar(QStringLiteral("SELECT 1 FROM pragma_module_list WHERE name = 'json_each'")));
}

// The distinct (note, tag, place of its first mention, number of mentions) rows of the stored `tags`
// of `table` (notes, or a trigger's new row). A value that is not a JSON array has no tags, so a damaged row never
// makes the write that stores it fail.
QString tagRowsOf(const QString &table) {
  return QStringLiteral(
             "SELECT %1.rowid, CASE type WHEN 'text' THEN value WHEN 'true' THEN 'true' "
             "WHEN 'false' THEN 'false' WHEN 'null' THEN 'null' WHEN 'integer' THEN CAST(value AS TEXT) "
             "WHEN 'real' THEN CAST(value AS TEXT) ELSE value END AS tag_text, min(key), count(*) "
             "FROM %2json_each(CASE WHEN json_valid(%1.tags) AND json_type(%1.tags) = 'array' THEN %1.tags ELSE '[]' END) "
             "GROUP BY %1.rowid, tag_text")
      .arg(table, table == QLatin1String("new") ? QString() : table + QStringLiteral(", "));
}

}  // namespace

bool hasIndex(SqliteConnection &conn) { return conn.hasTable(QStringLiteral("note_tags")); }

void createIndex(SqliteConnection &conn) {
  conn.exec(QStringLiteral(
      "DROP TRIGGER IF EXISTS note_tags_insert; DROP TRIGGER IF EXISTS note_tags_delete;"
      "DROP TRIGGER IF EXISTS note_tags_update; DROP TRIGGER IF EXISTS tag_list_insert;"
      "DROP TRIGGER IF EXISTS tag_list_delete; DROP TRIGGER IF EXISTS tag_list_update;"
      "DROP TABLE IF EXISTS tag_list; DROP TABLE IF EXISTS note_tags; DROP INDEX IF EXISTS notes_live;"));
  if (!libraryHasJson(conn)) return;
  conn.exec(QStringLiteral(
                "CREATE TABLE note_tags (tag TEXT NOT NULL, note INTEGER NOT NULL, place INTEGER NOT NULL, "
                "mentions INTEGER NOT NULL, PRIMARY KEY (tag, note)) "
                "WITHOUT ROWID;"
                "CREATE INDEX note_tags_by_note ON note_tags (note);"
                // The notes not deleted, without reading their rows (which hold their content).
                "CREATE INDEX notes_live ON notes (is_template) WHERE deleted_at IS NULL;"
                // A tag's list, read in the index's order with no lookup of each note's row: a list of
                // thousands looked up note by note costs as much again as making its records.
                "CREATE TABLE tag_list (tag TEXT NOT NULL, note INTEGER NOT NULL, %3, PRIMARY KEY (tag, note)) "
                "WITHOUT ROWID;"
                "INSERT INTO note_tags (note, tag, place, mentions) %2;"
                // From the list table: the notes' own rows hold their content before these columns.
                "INSERT INTO tag_list (tag, note, %3) SELECT note_tags.tag, note_tags.note, %3 "
                "FROM note_tags JOIN note_list ON note_list.note = note_tags.note;"
                "CREATE TRIGGER note_tags_insert AFTER INSERT ON notes BEGIN "
                "INSERT INTO note_tags (note, tag, place, mentions) %1; END;"
                "CREATE TRIGGER note_tags_delete AFTER DELETE ON notes BEGIN "
                "DELETE FROM note_tags WHERE note = old.rowid; END;"
                "CREATE TRIGGER note_tags_update AFTER UPDATE OF tags ON notes WHEN old.tags IS NOT new.tags BEGIN "
                "DELETE FROM note_tags WHERE note = old.rowid; "
                "INSERT INTO note_tags (note, tag, place, mentions) %1; END;"
                // The list rows follow the index's rows, and the note's own row whatever writes it: a
                // new index row reads the note as it is now, whichever of the note's triggers runs first.
                "CREATE TRIGGER tag_list_insert AFTER INSERT ON note_tags BEGIN "
                "INSERT OR REPLACE INTO tag_list (tag, note, %3) SELECT new.tag, new.note, %5 "
                "FROM notes WHERE notes.rowid = new.note; END;"
                "CREATE TRIGGER tag_list_delete AFTER DELETE ON note_tags BEGIN "
                "DELETE FROM tag_list WHERE tag = old.tag AND note = old.note; END;"
                "CREATE TRIGGER tag_list_update AFTER UPDATE OF id, folder_id, title, search_text, tags, locked, "
                "has_attachments, lock_pin_hash, created_at, updated_at, deleted_at ON notes BEGIN "
                "UPDATE tag_list SET (%3) = (%4) "
                "WHERE tag IN (SELECT tag FROM note_tags WHERE note = new.rowid) AND note = new.rowid; END;")
                .arg(tagRowsOf(QStringLiteral("new")), tagRowsOf(QStringLiteral("notes")),
                     local_dao_rows::kNoteListColumns,
                     local_dao_rows::listValuesOf(QStringLiteral("new")),
                     local_dao_rows::listValuesOf(QStringLiteral("notes"))));
}

QList<NoteMeta> find(SqliteConnection &conn, const QStringList &tags) {
  if (tags.isEmpty()) return {};
  if (!hasIndex(conn)) return scan(conn, tags);
  const QString wanted = local_dao_rows::encodeTags(tags);
  // Counted from the index alone, so a list of thousands is made room for once instead of grown.
  const SqlValue count = conn.scalar(
      QStringLiteral("SELECT count(*) FROM note_tags WHERE tag IN (SELECT value FROM json_each(?1))"), {wanted});
  return local_dao_rows::listedNoteMetasNewestFirst(conn, listRowsTagged(), QStringLiteral("tag_list.note"), {wanted},
                                                    std::get<int64_t>(count), tags);
}

QList<NoteMeta> findNewest(SqliteConnection &conn, const QStringList &tags, int count) {
  if (tags.isEmpty() || count <= 0) return {};
  if (!hasIndex(conn)) return scan(conn, tags).mid(0, count);
  // The newest are picked by their keys alone (sorting whole rows, snippet and all, costs several
  // times more), then only their rows are read. A note carrying several of the tags is listed
  // once; the order is find's.
  const QString newest =
      QStringLiteral("rowid IN (SELECT note FROM tag_list WHERE tag IN (SELECT value FROM json_each(?1)) "
                     "AND deleted_at IS NULL AND locked = 0 %1 ORDER BY updated_at DESC, note LIMIT %2)")
          .arg(tags.size() > 1 ? QStringLiteral("GROUP BY note") : QString())
          .arg(count);
  return local_dao_rows::listedNoteMetas(conn, newest, {local_dao_rows::encodeTags(tags)},
                                         QStringLiteral("updated_at DESC, rowid"), -1, count);
}

QString listRowsTagged() {
  return QStringLiteral(
      "tag_list WHERE tag IN (SELECT value FROM json_each(?1)) AND deleted_at IS NULL AND locked = 0");
}

std::vector<std::pair<QString, int>> counts(SqliteConnection &conn) {
  if (!hasIndex(conn)) return scanCounts(conn);
  // A tag's first note (lowest rowid: the order a read of the table meets them) and its place in
  // that note's list give the order in which a read of every note's tags meets it. The index is
  // walked in its own order (by tag), so grouping needs no sort of its own.
  SqliteStatement st = conn.prepare(QStringLiteral(
      "SELECT t.tag, t.uses, (SELECT place FROM note_tags f WHERE f.tag = t.tag AND f.note = t.first) AS place "
      "FROM (SELECT tag, sum(mentions) AS uses, min(note) AS first FROM note_tags "
      "WHERE +note IN (SELECT rowid FROM notes WHERE deleted_at IS NULL) GROUP BY tag) t ORDER BY t.first, place"));
  std::vector<std::pair<QString, int>> out;
  while (st.step()) out.emplace_back(st.text(0), int(st.integer(1)));
  return out;
}

std::vector<std::pair<QString, int>> scanCounts(SqliteConnection &conn) {
  std::vector<std::pair<QString, int>> out;
  QHash<QString, size_t> index;
  SqliteStatement st = conn.prepare(QStringLiteral("SELECT tags FROM notes WHERE deleted_at IS NULL ORDER BY rowid"));
  while (st.step()) {
    for (const QString &tag : local_dao_rows::decodeTags(st.text(0))) {
      auto it = index.find(tag);
      if (it == index.end()) {
        index.insert(tag, out.size());
        out.emplace_back(tag, 1);
      } else {
        ++out[*it].second;
      }
    }
  }
  return out;
}

QList<NoteMeta> scan(SqliteConnection &conn, const QStringList &tags) {
  const QSet<QString> wanted(tags.begin(), tags.end());
  QList<NoteMeta> out;
  for (NoteMeta &m : local_dao_rows::noteMetas(conn, QStringLiteral("deleted_at IS NULL AND locked = 0"), {},
                                               kLiveNewestFirst))
    for (const QString &t : m.tags)
      if (wanted.contains(t)) {
        out.append(std::move(m));
        break;
      }
  return out;
}

}  // namespace note_tags
