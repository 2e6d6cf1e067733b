/*
 * Answers named procedure calls by turning JSON parameters into reads and writes on the table
 * store. A call passes the signed-in check, is matched by name, and its handler validates
 * parameters, checks access and returns JSON rows or null. Access is decided either by the store,
 * which is handed the caller, or by accessCondition placed inside hand-built SQL. The two creators
 * in shared folders insert as the folder's owner instead of the caller, so they must resolve that
 * owner through editableFolderOwner first. Refusals leave as DataError with an HTTP status and a
 * database-style code.
 */
#include "localbackend/procedures.h"

#include "localbackend/access_policy.h"
#include "localbackend/auth_service.h"
#include "localbackend/column_codec.h"
#include "localbackend/data_error.h"
#include "localbackend/orphan_attachments.h"
#include "localbackend/server_clock.h"
#include "localbackend/table_store.h"
#include "localbackend/wrenpost_service.h"

namespace localbackend {

namespace {

// The lookup is dereferenced directly, so the name must be a table of the backend schema; pass
// literals only, never text from a request.
const TableDef &table(const char *name) { return *Schema::backend().table(QString::fromLatin1(name)); }

QString requiredText(const Json &params, const char *key) {
  // Missing, null and non-text values all get the same 400. An empty string counts as given and
  // passes.
  auto it = params.find(key);
  if (it == params.end() || !it->is_string())
    throw DataError(400, QStringLiteral("22023"), QStringLiteral("parameter %1 is required").arg(QLatin1String(key)));
  return fromStd(it->get<std::string>());
}

// An identifier parameter, in its canonical lower-case form; malformed text is refused (22P02)
// rather than matching nothing.
QString requiredUuid(const Json &params, const char *key) {
  // The throwaway column exists only to make textToSql apply its uuid rules. Built once, since it
  // is the same for each call.
  static const ColumnDef idColumn{QStringLiteral("id"), ColumnType::uuid};
  return std::get<QString>(textToSql(idColumn, requiredText(params, key)));
}

RestQuery byId(const QString &id) {
  RestQuery q;
  Condition c;
  c.column = QStringLiteral("id");
  c.op = QStringLiteral("eq");
  c.value = id;
  q.filters << c;
  return q;
}

// Also the answer when a note or folder does not exist, so that a caller cannot tell a foreign id
// from an unknown one.
[[noreturn]] void denied() { throw DataError(403, QStringLiteral("42501"), QStringLiteral("permission denied")); }

}  // namespace

void Procedures::requireSignedIn(const Caller &caller) {
  if (!caller.signedIn()) throw DataError(401, QStringLiteral("42501"), QStringLiteral("permission denied"));
}

Json Procedures::call(const QString &name, const Json &params, const Caller &caller) {
  // Runs before the name is looked at: a caller who is not signed in gets 401 even for an unknown
  // procedure, and the branches below can rely on caller.userId.
  requireSignedIn(caller);
  if (name == QLatin1String("force_note_version")) return forceNoteVersion(params, caller);
  if (name == QLatin1String("create_note_in_shared_folder")) return createNoteInSharedFolder(params, caller);
  if (name == QLatin1String("create_folder_in_shared_folder")) return createFolderInSharedFolder(params, caller);
  if (name == QLatin1String("soft_delete_shared_folder")) return softDeleteSharedFolder(params, caller);
  if (name == QLatin1String("note_backlinks")) return noteBacklinks(params, caller);
  if (name == QLatin1String("folder_images")) return folderImages(params, caller);
  if (name == QLatin1String("set_my_pii")) return setMyPii(params, caller);
  if (name == QLatin1String("touch_activity")) {
    // The row is chosen by the caller's own id and the time comes from the server clock, so no
    // parameter can touch another profile or set a time.
    _store.db().query(QStringLiteral("UPDATE profiles_dec SET last_active_at = ? WHERE id = ?"),
                      {_store.clock().now().micros(), caller.userId});
    return Json();
  }
  if (name == QLatin1String("admin_orphan_attachments")) {
    if (!isSystemAdmin(_store.db(), caller.userId)) denied();
    return orphanRows(orphanFiles(_store.db()));
  }
  if (name == QLatin1String("server_health_recent")) return serverHealthRecent(params, caller);
  if (name == QLatin1String("wrenpost_settings")) return _wrenpost.settings(caller);
  if (name == QLatin1String("set_wrenpost_settings")) return _wrenpost.saveSettings(params, caller);
  throw DataError(404, QStringLiteral("PGRST202"),
                  QStringLiteral("Could not find the function public.%1 in the schema cache").arg(name));
}

Json Procedures::serverHealthRecent(const Json &params, const Caller &caller) {
  if (!isSystemAdmin(_store.db(), caller.userId)) denied();
  // The administrator check comes first, so others get 403 whatever they send. A text that does
  // not parse as a time becomes a 400 here.
  const std::optional<UtcTime> since = UtcTime::parseIso(requiredText(params, "p_since"));
  if (!since) throw DataError(400, QStringLiteral("22007"), QStringLiteral("invalid input syntax for type timestamp"));
  Json rows = Json::array();
  // Times are compared as whole microseconds and the bound is inclusive: a client that passes the
  // last collected_at it received gets that sample again.
  for (const SqlRow &row : _store.db().query(QStringLiteral("SELECT collected_at, data FROM server_health_samples"
                                                            " WHERE collected_at >= ? ORDER BY collected_at"),
                                             {since->micros()})) {
    Json out = Json::object();
    out["collected_at"] = toStd(UtcTime::fromMicros(std::get<int64_t>(row[0])).toIsoMicros());
    out["data"] = parseJson(std::get<QString>(row[1]).toStdString(), false);
    rows.push_back(out);
  }
  return rows;
}

Json Procedures::setMyPii(const Json &params, const Caller &caller) {
  Json names = Json::object();
  const std::pair<const char *, const char *> keys[] = {{"p_first", "first_name"}, {"p_infix", "infix"}, {"p_last", "last_name"}};
  for (const auto &[param, key] : keys) {
    // A parameter left out reads as null, just like an explicit null. A call with only "p_first"
    // therefore hands on null for the infix and the last name too.
    const Json value = params.value(param, Json());
    if (!value.is_null() && !value.is_string())
      throw DataError(400, QStringLiteral("22023"), QStringLiteral("parameter %1 must be text").arg(QLatin1String(param)));
    // The size is in UTF-8 bytes, not characters: 100 two-byte letters make 200 and pass, 101 make
    // 202 and are refused.
    if (value.is_string() && value.get<std::string>().size() > maxNameLength)
      throw DataError(400, QStringLiteral("22001"), QStringLiteral("parameter %1 is too long").arg(QLatin1String(param)));
    names[key] = value;
  }
  // Reached only when all three values passed, so one bad name leaves the stored names as they
  // were.
  _auth.setNames(caller.userId, names);
  return Json();
}

Json Procedures::forceNoteVersion(const Json &params, const Caller &caller) {
  const QString noteId = requiredUuid(params, "p_note_id");
  // The note is read as the caller before anything is written; no visible row means 403. The
  // insert below then runs as the same caller.
  if (_store.select(table("notes"), byId(noteId), caller).empty()) denied();
  Json row = Json::object();
  row["note_id"] = toStd(noteId);
  // The defaults here stand in for absent parameters only; an explicit null is passed on as null.
  row["title"] = params.value("p_title", Json(""));
  row["content"] = params.value("p_content", Json::object());
  _store.insert(table("note_versions"), row, caller, OnConflict::fail, {});
  return Json();
}

// Asks for update access, not read access, and treats a soft-deleted folder as missing. The result
// is the owner's account as a Caller, which lets the creators below write with the owner's rights;
// that is only acceptable because the caller's own right to the folder was proved here. An owner
// without an account is refused as well.
Caller Procedures::editableFolderOwner(const QString &folderId, const Caller &caller) {
  const TableDef &folders = table("folders");
  SqlBuilder b;
  b.add(QStringLiteral("SELECT folders.owner_id FROM folders WHERE folders.id = "))
      .bind(textToSql(*folders.column(QStringLiteral("id")), folderId))
      .add(QStringLiteral(" AND folders.deleted_at IS NULL AND "))
      .append(accessCondition(folders, caller, Access::update));
  const auto rows = _store.db().query(b.sql, b.params);
  if (rows.empty()) denied();
  const auto owner = _auth.findUser(std::get<QString>(rows.front().front()));
  if (!owner) denied();
  return *owner;
}

Json Procedures::createNoteInSharedFolder(const Json &params, const Caller &caller) {
  const QString folderId = requiredUuid(params, "p_folder_id");
  // The note belongs to the folder's owner, like every note of that folder.
  const Caller owner = editableFolderOwner(folderId, caller);
  // The insert runs as the owner, so the row is built from these named parameters alone: a client
  // cannot slip in other columns by sending extra ones.
  Json row = Json::object();
  row["folder_id"] = toStd(folderId);
  row["title"] = params.value("p_title", Json(""));
  row["content"] = params.value("p_content", Json::object());
  row["format"] = params.value("p_format", Json("doc"));
  row["search_text"] = params.value("p_search_text", Json(""));
  row["has_open_todos"] = params.value("p_has_open_todos", Json(false));
  row["ai_touched_at"] = params.value("p_ai_touched_at", Json());
  return _store.insert(table("notes"), row, owner, OnConflict::fail, {}).front();
}

Json Procedures::createFolderInSharedFolder(const Json &params, const Caller &caller) {
  const QString parentId = requiredUuid(params, "p_parent_id");
  // As with notes, the new folder is inserted as the parent's owner, so a subtree keeps one owner
  // whoever adds to it.
  const Caller owner = editableFolderOwner(parentId, caller);
  Json row = Json::object();
  row["parent_id"] = toStd(parentId);
  row["name"] = params.value("p_name", Json(""));
  return _store.insert(table("folders"), row, owner, OnConflict::fail, {}).front();
}

Json Procedures::softDeleteSharedFolder(const Json &params, const Caller &caller) {
  const QString folderId = requiredUuid(params, "target");
  // Called only for its check, which throws; the owner is not needed because the update below runs
  // as the caller. The folder row stays and only gets a deletion time.
  editableFolderOwner(folderId, caller);
  Json change = Json::object();
  change["deleted_at"] = toStd(formatTimestamp(_store.clock().now().micros()));
  _store.update(table("folders"), byId(folderId), change, caller);
  return Json();
}

Json Procedures::noteBacklinks(const Json &params, const Caller &caller) {
  const QString target = requiredUuid(params, "target");
  // The id is needed in two forms. The canonical one excludes the target note itself, while the
  // search through the content uses the spelling the client sent, because instr compares text
  // exactly, letter case included.
  const QString asWritten = requiredText(params, "target");
  const TableDef &notes = table("notes");
  // This list sets both the SELECT order and the keys of the answer: row[i] belongs to columns[i].
  // The note content is searched but not returned.
  const QStringList columns = {QStringLiteral("id"),          QStringLiteral("folder_id"),     QStringLiteral("title"),
                               QStringLiteral("created_at"),  QStringLiteral("updated_at"),    QStringLiteral("search_text"),
                               QStringLiteral("tags"),        QStringLiteral("locked"),        QStringLiteral("lock_pin_hash"),
                               QStringLiteral("ai_touched_at"), QStringLiteral("has_attachments")};
  SqlBuilder b;
  b.add(QStringLiteral("SELECT notes.") + columns.join(QStringLiteral(", notes.")) + QStringLiteral(" FROM notes WHERE "));
  b.append(accessCondition(notes, caller, Access::read));
  b.add(QStringLiteral(" AND notes.deleted_at IS NULL AND notes.is_vault = 0 AND notes.id <> ")).bind(target);
  // instr gives the position counted from 1, or 0 when the text is absent, hence the comparison
  // with 0.
  b.add(QStringLiteral(" AND instr(notes.content, ")).bind(asWritten).add(QStringLiteral(") > 0"));
  b.add(QStringLiteral(" ORDER BY notes.updated_at DESC"));
  Json out = Json::array();
  for (const SqlRow &row : _store.db().query(b.sql, b.params)) {
    Json r = Json::object();
    for (qsizetype i = 0; i < columns.size(); ++i) r[toStd(columns[i])] = sqlToJson(*notes.column(columns[i]), row[size_t(i)]);
    out.push_back(std::move(r));
  }
  return out;
}

Json Procedures::folderImages(const Json &params, const Caller &caller) {
  const QString folderId = requiredUuid(params, "p_folder_id");
  const TableDef &notes = table("notes");
  SqlBuilder b;
  // The folder itself is not checked: access is decided for each note in it. An unknown folder, or
  // one with no readable notes, gives an empty array and not a 403.
  b.add(QStringLiteral("SELECT attachments.note_id, notes.title, attachments.storage_path, attachments.file_name"
                       " FROM attachments JOIN notes ON notes.id = attachments.note_id WHERE notes.folder_id = "))
      .bind(folderId)
      .add(QStringLiteral(" AND notes.deleted_at IS NULL AND attachments.mime LIKE 'image/%' AND "))
      .append(accessCondition(notes, caller, Access::read))
      .add(QStringLiteral(" ORDER BY notes.title, attachments.created_at"));
  Json out = Json::array();
  for (const SqlRow &row : _store.db().query(b.sql, b.params)) {
    Json r = Json::object();
    r["note_id"] = toStd(std::get<QString>(row[0]));
    // Only the title is allowed to be NULL and then becomes JSON null; the other columns are read
    // as text and std::get would throw on anything else.
    r["note_title"] = std::holds_alternative<QString>(row[1]) ? Json(toStd(std::get<QString>(row[1]))) : Json();
    r["storage_path"] = toStd(std::get<QString>(row[2]));
    r["file_name"] = toStd(std::get<QString>(row[3]));
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace localbackend
