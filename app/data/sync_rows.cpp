/*
 * Converts note and folder rows between their local form, which holds content and tags as JSON
 * text, and the JSON exchanged with a server, and decides whether the two sides differ. Outgoing
 * rows go through a field builder whose body lacks id, created_at and updated_at; upsertBody adds
 * those for the second form. Incoming rows go through lenient readers that turn missing or
 * mistyped values into defaults. Comparison reuses the outgoing field names, with content brought
 * to one key order first. Encoding a note throws UndecodableContent when its stored content is not
 * JSON, so callers must expect that.
 */
#include "app/data/sync_rows.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/data/record_reading.h"

namespace sync_rows {

// holdsPulledNoteColumns splits this list on bare commas and looks up each piece as a key, so a
// space after a comma would make that lookup fail.
const QString noteColumns = QStringLiteral(
    "id,folder_id,title,content,search_text,tags,locked,is_template,has_open_todos,has_attachments,lock_pin_hash,"
    "created_at,updated_at,deleted_at,is_vault");
const QString folderColumns =
    QStringLiteral("id,parent_id,name,note_sort,locked,lock_pin_hash,agent_workspace,created_at,updated_at,deleted_at");

namespace {

Json optionalText(const std::optional<QString> &v) { return v ? Json(toStd(*v)) : Json(nullptr); }

// Absent and null both read as empty text; a value of another type is turned into text instead of
// being dropped.
QString text(const Json &row, const char *key) {
  auto it = row.find(key);
  if (it == row.end() || it->is_null()) return {};
  return it->is_string() ? fromStd(it->get<std::string>()) : record_reading::textForm(*it);
}

// Keeps null apart from empty: an absent or null value gives nullopt, while "" stays a present,
// empty string.
std::optional<QString> optionalTextOf(const Json &row, const char *key) {
  auto it = row.find(key);
  if (it == row.end() || it->is_null()) return std::nullopt;
  return text(row, key);
}

// A real JSON true is required, so 1 or "true" reads as false.
bool flag(const Json &row, const char *key) {
  auto it = row.find(key);
  return it != row.end() && it->is_boolean() && it->get<bool>();
}

std::optional<UtcTime> time(const Json &row, const char *key) {
  auto it = row.find(key);
  if (it == row.end() || !it->is_string()) return std::nullopt;
  return UtcTime::parseIso(fromStd(it->get<std::string>()));
}

// Rebuilds objects at every depth with their keys inserted in QString order, so key order in the
// source does not affect the result. Array order carries meaning and is kept.
Json canonical(const Json &value) {
  if (value.is_object()) {
    std::vector<std::pair<QString, const Json *>> entries;
    // The pointers refer into value, which outlives this loop, so subtrees are not copied before
    // the recursion.
    for (auto it = value.begin(); it != value.end(); ++it) entries.emplace_back(fromStd(it.key()), &it.value());
    std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    Json out = Json::object();
    for (const auto &[key, v] : entries) out[toStd(key)] = canonical(*v);
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json &v : value) out.push_back(canonical(v));
    return out;
  }
  return value;
}

}  // namespace

// Null or empty text and valid JSON that is not an object, such as [1], all become {}. Malformed
// text throws instead, so damaged content is not mistaken for an empty note.
Json decodeContent(const std::optional<QString> &text) {
  if (!text || text->isEmpty()) return Json::object();
  Json decoded;
  try {
    decoded = parseJson(toStd(*text));
  } catch (const Json::exception &e) {
    throw UndecodableContent(e.what());
  }
  return decoded.is_object() ? decoded : Json::object();
}

// Text that does not decode to an array gives no tags; elements that are not strings are kept in
// their text form.
QStringList decodeTagList(const QString &text) {
  if (text.isEmpty()) return {};
  const Json decoded = parseJson(toStd(text), false);
  QStringList tags;
  if (decoded.is_array())
    for (const Json &t : decoded) tags << record_reading::textForm(t);
  return tags;
}

QString canoniek(const Json &value) { return fromStd(jsonText(canonical(value))); }

QString serverTime(const UtcTime &time) { return time.toIso(); }

Json serverTime(const std::optional<UtcTime> &time) { return time ? Json(toStd(time->toIso())) : Json(nullptr); }

// Compares instants, not spellings. Any non-string counts as absent: two absent values match, one
// absent value does not. If either string fails to parse, the raw values are compared.
bool zelfdeMoment(const Json &a, const Json &b) {
  const bool aAbsent = !a.is_string(), bAbsent = !b.is_string();
  if (aAbsent || bAbsent) return aAbsent && bAbsent;
  const auto ta = UtcTime::parseIso(fromStd(a.get<std::string>()));
  const auto tb = UtcTime::parseIso(fromStd(b.get<std::string>()));
  return ta && tb ? *ta == *tb : a == b;
}

namespace {
// Content is handed in separately so that a caller can pass either the decoded object or a null
// placeholder to be replaced by text later.
Json noteFields(const NoteRow &row, Json content) {
  Json tags = Json::array();
  for (const QString &t : decodeTagList(row.tags)) tags.push_back(toStd(t));
  Json body = Json::object();
  body["folder_id"] = optionalText(row.folderId);
  body["title"] = toStd(row.title);
  body["content"] = std::move(content);
  body["search_text"] = toStd(row.searchText);
  body["tags"] = std::move(tags);
  body["locked"] = row.locked;
  body["is_template"] = row.isTemplate;
  body["has_open_todos"] = row.hasOpenTodos;
  body["has_attachments"] = row.hasAttachments;
  body["lock_pin_hash"] = optionalText(row.lockPinHash);
  body["deleted_at"] = serverTime(row.deletedAt);
  return body;
}

// Reads JSON text without building anything: whether it is JSON at all, and whether its value is
// an object. Lone surrogate escapes are read as parseJson reads them.
class ContentTextCheck final : public JsonSax {
 public:
  bool valid = true;
  bool object = false;
  bool null() override { return top(false); }
  bool boolean(bool) override { return top(false); }
  bool number_integer(Json::number_integer_t) override { return top(false); }
  bool number_unsigned(Json::number_unsigned_t) override { return top(false); }
  bool number_float(Json::number_float_t, const Json::string_t &) override { return top(false); }
  bool string(Json::string_t &) override { return top(false); }
  bool binary(Json::binary_t &) override { return top(false); }
  bool start_object(std::size_t) override { return open(true); }
  bool key(Json::string_t &) override { return true; }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &error) override {
    valid = false;
    message = error.what();
    // Returning false stops the parser at the first error, with its message kept for the
    // exception.
    return false;
  }
  std::string message;

 private:
  bool top(bool isObject) {
    if (_depth == 0) object = isObject;
    return true;
  }
  bool open(bool isObject) {
    top(isObject);
    ++_depth;
    return true;
  }
  bool close() {
    --_depth;
    return true;
  }
  int _depth = 0;
};
}  // namespace

Json noteVelden(const NoteRow &row) { return noteFields(row, decodeContent(row.content)); }

// agent_workspace is not part of this body, so it is neither pushed nor compared by folderDiffers,
// although serverFolderRow reads it.
Json mapVelden(const FolderRow &row) {
  Json body = Json::object();
  body["parent_id"] = optionalText(row.parentId);
  body["name"] = toStd(row.name);
  body["note_sort"] = optionalText(row.noteSort);
  body["locked"] = row.locked;
  body["lock_pin_hash"] = optionalText(row.lockPinHash);
  body["deleted_at"] = serverTime(row.deletedAt);
  return body;
}

namespace {
// Both row types derive from SyncedRowTimes, so one function serves them: the caller passes the
// row itself as times.
Json upsertBody(const QString &id, const Json &fields, const SyncedRowTimes &times) {
  Json body = Json::object();
  body["id"] = toStd(id);
  for (auto it = fields.begin(); it != fields.end(); ++it) body[it.key()] = it.value();
  body["created_at"] = toStd(serverTime(times.createdAt));
  body["updated_at"] = toStd(serverTime(times.updatedAt));
  return body;
}
}  // namespace

Json noteUpsertBody(const NoteRow &row) { return upsertBody(row.id, noteVelden(row), row); }

Json folderUpsertBody(const FolderRow &row) { return upsertBody(row.id, mapVelden(row), row); }

// Applies the same rules as decodeContent but returns the stored text unchanged, without building
// a tree or serializing it again.
std::string contentText(const std::optional<QString> &text) {
  if (!text || text->isEmpty()) return "{}";
  std::string stored = toStd(*text);
  ContentTextCheck check;
  parseJsonSax(stored, check);
  // Validity must be tested before object, because a broken text such as {"a": has already set
  // object to true when the error comes.
  if (!check.valid) throw UndecodableContent(check.message);
  return check.object ? stored : std::string("{}");
}

namespace {
// JSON text of an object whose content value (under `key`) is given as text.
QByteArray objectTextWithContent(const Json &body, const std::string &content, const char *key = "content") {
  std::string out = "{";
  for (auto it = body.begin(); it != body.end(); ++it) {
    if (it != body.begin()) out += ',';
    appendJsonString(out, it.key());
    out += ':';
    if (it.key() == key) out += content;
    else appendJsonText(out, it.value());
  }
  out += '}';
  return QByteArray::fromStdString(out);
}
}  // namespace

PushBodies notePushBodies(const NoteRow &row) {
  // Checked once, before either body is built, and then spliced into both; undecodable content
  // therefore yields no bodies at all.
  const std::string content = contentText(row.content);
  const Json fields = noteFields(row, nullptr);
  return {objectTextWithContent(fields, content), objectTextWithContent(upsertBody(row.id, fields, row), content)};
}

QByteArray noteVersionParams(const NoteRow &row) {
  Json params = Json::object();
  params["p_note_id"] = toStd(row.id);
  params["p_title"] = toStd(row.title);
  // The null reserves the place where the content text is inserted.
  params["p_content"] = nullptr;
  return objectTextWithContent(params, contentText(row.content), "p_content");
}

PushBodies folderPushBodies(const FolderRow &row) {
  return {QByteArray::fromStdString(jsonText(mapVelden(row))), QByteArray::fromStdString(jsonText(folderUpsertBody(row)))};
}

// Gives nullopt for a missing or unreadable time, whereas serverRowTimes falls back to now.
std::optional<UtcTime> serverUpdateTime(const Json &row) {
  return time(row, "updated_at");
}

namespace {
// A server row's times as a clean local row keeps them: synced now, at the server's update time.
SyncedRowTimes serverRowTimes(const Json &row, const UtcTime &now) {
  SyncedRowTimes out;
  // Order matters here: createdAt falls back to updatedAt, which itself falls back to now, so both
  // are always set.
  out.updatedAt = time(row, "updated_at").value_or(now);
  out.createdAt = time(row, "created_at").value_or(out.updatedAt);
  out.dirty = false;
  out.deletedAt = time(row, "deleted_at");
  out.syncedAt = now;
  out.serverUpdatedAt = out.updatedAt;
  return out;
}
}  // namespace

NoteRow serverNoteRow(const Json &row, const UtcTime &now) {
  NoteRow out;
  out.id = text(row, "id");
  out.folderId = optionalTextOf(row, "folder_id");
  out.title = text(row, "title");
  auto content = row.find("content");
  // Content that is missing or not an object is stored as {}, so the local text always decodes to
  // an object.
  out.content = fromStd(content != row.end() && content->is_object() ? jsonText(*content) : jsonText(Json::object()));
  out.searchText = text(row, "search_text");
  Json tags = Json::array();
  auto list = row.find("tags");
  if (list != row.end() && list->is_array())
    for (const Json &t : *list) tags.push_back(toStd(record_reading::textForm(t)));
  out.tags = fromStd(jsonText(tags));
  out.locked = flag(row, "locked");
  out.isTemplate = flag(row, "is_template");
  out.hasOpenTodos = flag(row, "has_open_todos");
  out.hasAttachments = flag(row, "has_attachments");
  out.lockPinHash = optionalTextOf(row, "lock_pin_hash");
  // Assigns just the base part of the row, leaving the note's own fields set above untouched.
  static_cast<SyncedRowTimes &>(out) = serverRowTimes(row, now);
  return out;
}

// Tests for the presence of keys, not values, so a null column passes. A missing content is
// tolerated, while any other missing column makes the row incomplete.
bool holdsPulledNoteColumns(const Json &row) {
  if (!row.is_object()) return false;
  static const QStringList columns = noteColumns.split(QLatin1Char(','));
  return std::all_of(columns.begin(), columns.end(), [&row](const QString &column) {
    return column == QLatin1String("content") || row.contains(toStd(column));
  });
}

FolderRow serverFolderRow(const Json &row, const UtcTime &now) {
  FolderRow out;
  out.id = text(row, "id");
  out.parentId = optionalTextOf(row, "parent_id");
  out.name = text(row, "name");
  out.noteSort = optionalTextOf(row, "note_sort");
  out.locked = flag(row, "locked");
  out.lockPinHash = optionalTextOf(row, "lock_pin_hash");
  out.agentWorkspace = flag(row, "agent_workspace");
  static_cast<SyncedRowTimes &>(out) = serverRowTimes(row, now);
  return out;
}

// Walks the keys of body, so extra server columns are ignored and a missing one counts as null: a
// null folder_id matches a server row without that key. Other values compare exactly, so the tags
// ["a","b"] and ["b","a"] differ.
bool bodyDiffers(const Json &body, const Json &server) {
  for (auto it = body.begin(); it != body.end(); ++it) {
    if (it.key() == "id" || it.key() == "created_at" || it.key() == "updated_at") continue;
    auto theirs = server.find(it.key());
    const Json other = theirs == server.end() ? Json(nullptr) : *theirs;
    if (it.key() == "deleted_at") {
      if (!zelfdeMoment(it.value(), other)) return true;
    } else if (it.key() == "content") {
      if (canoniek(it.value()) != canoniek(other)) return true;
    } else if (it.value() != other) {
      return true;
    }
  }
  return false;
}

bool folderDiffers(const FolderRow &local, const Json &server) { return bodyDiffers(mapVelden(local), server); }

// Looks at title and content alone. A null server title equals an empty local one, but null server
// content differs from {}, since their canonical texts are not the same.
bool noteDiffers(const QString &localTitle, const Json &localContent, const Json &server) {
  auto content = server.find("content");
  const Json serverContent = content == server.end() ? Json(nullptr) : *content;
  return canoniek(localContent) != canoniek(serverContent) || localTitle != text(server, "title");
}

}  // namespace sync_rows
