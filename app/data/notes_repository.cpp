/*
 * Answers note, folder, share, shortcut and attachment operations by sending table queries,
 * procedure calls and storage requests through one BackendClient and turning the JSON answers into
 * records. Lists that may outgrow one request go through pagedRows, long id lists are cut into
 * runs, and recordsOf parses the rows. The methods are coroutines that take their parameters by
 * value, because the frame goes on after the caller's arguments are gone. Failures leave as
 * exceptions when the task is awaited, except in addAttachmentRecords, which returns an outcome
 * per record. fetchNoteContent and updateNote also tell the connection notifier how their request
 * went.
 */
#include "app/data/notes_repository.h"

#include <algorithm>
#include <stdexcept>

#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/backend/backend_errors.h"
#include "app/backend/storage_client.h"
#include "app/data/verbinding.h"
#include "engine/infra/clock.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

namespace {

// Rows per insert request: attachment records are small, so the request stays far below the
// server's body limit.
constexpr size_t attachmentRecordRun = 100;

// The hash key is left out when the record has none, so a sender of several rows in one request
// has to even out the columns itself.
Json attachmentRecordRow(const NewAttachmentRecord &r) {
  Json row = Json::object();
  row["note_id"] = toStd(r.noteId);
  row["storage_path"] = toStd(r.storagePath);
  row["file_name"] = toStd(r.fileName);
  row["mime"] = toStd(r.mime);
  row["size_bytes"] = r.sizeBytes;
  if (r.hash) row["hash"] = toStd(*r.hash);
  return row;
}

// Includes search_text, from which NoteMeta::fromJson cuts the snippet. The by-id columns below
// leave it out, together with ai_touched_at and has_attachments, so notes read by id do not carry
// those values. Neither set asks for deleted_at, because the queries that use them take only rows
// where it is null.
const QString kNoteListColumns =
    QStringLiteral("id,folder_id,title,created_at,updated_at,search_text,tags,locked,lock_pin_hash,ai_touched_at,has_attachments");
const QString kNoteByIdColumns = QStringLiteral("id,folder_id,title,created_at,updated_at,tags,locked,lock_pin_hash");

template <typename Record>
QList<Record> recordsOf(const Json &rows) {
  // An answer that is not a list gives no records, while a single row that fromJson refuses throws
  // and so fails the whole list.
  QList<Record> out;
  if (!rows.is_array()) return out;
  out.reserve(qsizetype(rows.size()));
  for (const Json &row : rows) out.append(Record::fromJson(row));
  return out;
}

// A procedure answer that is a row, or a list whose first element is a row, with its "id".
QString answeredId(const Json &answer) {
  // An empty list becomes a null row, because front() must not be called on it. {"id":"a"} and
  // [{"id":"a"}] both give "a".
  const Json row = answer.is_array() ? (answer.empty() ? Json() : answer.front()) : answer;
  const QString id = jsonString(row, "id");
  if (id.isEmpty()) throw DataApiError(0, QStringLiteral("The procedure answered no id"));
  return id;
}

// Everything but edit goes out as "read", so a value added to SharePerm would be sent as the
// lesser right until it gets its own case here.
QString permissionText(SharePerm permission) {
  return permission == SharePerm::edit ? QStringLiteral("edit") : QStringLiteral("read");
}

// The switch has no default, so a compiler with switch warnings on points here when NoteSort gets
// a value without a case.
void orderBySort(DataQuery &query, NoteSort sort) {
  switch (NoteSort::Value(sort)) {
    case NoteSort::titleAsc: query.order(QStringLiteral("title"), Order::asc); break;
    case NoteSort::titleDesc: query.order(QStringLiteral("title"), Order::desc); break;
    case NoteSort::updatedDesc: query.order(QStringLiteral("updated_at"), Order::desc); break;
    case NoteSort::updatedAsc: query.order(QStringLiteral("updated_at"), Order::asc); break;
    case NoteSort::createdDesc: query.order(QStringLiteral("created_at"), Order::desc); break;
    case NoteSort::createdAsc: query.order(QStringLiteral("created_at"), Order::asc); break;
  }
}

// None becomes an explicit null. In an update that empties the column, where a missing key would
// leave it as it was.
Json textOrNull(const std::optional<QString> &text) { return text ? Json(toStd(*text)) : Json(); }

}  // namespace

// A content function may be left empty: updateNote then writes false for its flag, and
// uploadAttachmentBytes throws when it has no storage path function.
NotesRepository::NotesRepository(BackendClient &client, VerbindingNotifier &verbinding, ContentFunctions functions)
    : _client(client), _clientLifetime(client.lifetime()), _verbinding(verbinding), _functions(std::move(functions)) {}

// Asked of the auth client on each call and not kept, so a change of user shows in the next
// request. None means that nobody is signed in, and each caller decides what that means for it.
std::optional<QString> NotesRepository::userId() const {
  const auto user = _client.auth().currentUser();
  if (!user) return std::nullopt;
  return user->id;
}

std::optional<QString> NotesRepository::userEmail() const {
  const auto user = _client.auth().currentUser();
  if (!user) return std::nullopt;
  return user->email;
}

// Asks for page after page until a short one comes and joins the rows into one array. The page
// function is called once per request and has to build a new query for the range it gets, with the
// same filters and order each time.
QCoro::Task<Json> NotesRepository::pagedRows(std::function<DataQuery(int from, int to)> page) {
  Json all = Json::array();
  for (int from = 0;; from += pageSize) {
    // Both ends of the range are inclusive, hence the -1: with a page size of 100 the first
    // request asks for 0 to 99 and the second for 100 to 199.
    const Json rows = co_await page(from, from + pageSize - 1).rows();
    for (const Json &row : rows) all.push_back(row);
    // A page that is not full is the last. With a page size of 100, 250 rows take three requests,
    // and exactly 200 also take three, the third one empty. The server must be willing to send
    // pageSize rows at once, or the loop would stop after the first page.
    if (int(rows.size()) < pageSize) break;
  }
  co_return all;
}

// ---- Notes ----

QCoro::Task<QList<NoteMeta>> NotesRepository::fetchNotes(QString folderId, NoteSort sort) {
  // The folder and the order are copied into the lambda, because pagedRows keeps it in its own
  // frame and calls it again for each page. Trashed notes, templates and vault notes are filtered
  // out in the query, so the pages stay full.
  auto page = [this, folderId, sort](int from, int to) {
    DataQuery q = _client.from(QStringLiteral("notes"));
    q.select(kNoteListColumns)
        .isNull(QStringLiteral("deleted_at"))
        .eq(QStringLiteral("is_template"), false)
        .eq(QStringLiteral("is_vault"), false)
        .eq(QStringLiteral("folder_id"), folderId);
    orderBySort(q, sort);
    q.range(from, to);
    return q;
  };
  // Named first: a lambda built inside a co_await expression is destroyed twice by GCC 12.
  auto running = pagedRows(std::move(page));
  const Json rows = co_await std::move(running);
  co_return recordsOf<NoteMeta>(rows);
}

QCoro::Task<QList<NoteMeta>> NotesRepository::fetchNotesByIds(QStringList ids) {
  QList<NoteMeta> out;
  // Runs of idRunSize keep the id filter of one request bounded. Within a run the rows come in the
  // server's order, and an id whose note is trashed, in the vault or gone has no row, so callers
  // must match the result by id and not by place.
  for (qsizetype start = 0; start < ids.size(); start += idRunSize) {
    const QStringList run = ids.mid(start, idRunSize);
    const Json rows = co_await _client.from(QStringLiteral("notes"))
                          .select(kNoteByIdColumns)
                          .isNull(QStringLiteral("deleted_at"))
                          .eq(QStringLiteral("is_vault"), false)
                          .in(QStringLiteral("id"), run)
                          .rows();
    out += recordsOf<NoteMeta>(rows);
  }
  co_return out;
}

QCoro::Task<Json> NotesRepository::fetchNoteContent(QString id) {
  Json row;
  try {
    row = co_await _client.from(QStringLiteral("notes")).select(QStringLiteral("content")).eq(QStringLiteral("id"), id).single().row();
  } catch (const std::exception &error) {
    // Only an error that looks like a lost connection reports offline; a refusal by the server
    // says nothing about the connection. The caller gets the error in both cases.
    if (lijktVerbindingsfout(error)) _verbinding.meldOffline();
    throw;
  }
  _verbinding.meldOnline();
  auto content = row.find("content");
  // Missing content, or content that is not an object, is answered as an empty object, so the
  // caller can look up keys in it without checking its type.
  if (content == row.end() || !content->is_object()) co_return Json::object();
  co_return *content;
}

QCoro::Task<std::optional<UtcTime>> NotesRepository::updateNote(QString id, std::optional<Json> content,
                                                                std::optional<QString> format,
                                                                std::optional<QString> searchText,
                                                                std::optional<QString> title) {
  // Only the fields that were given enter the change, so the columns of the others keep their
  // values. The two flags are derived from the content in the same request that writes it, which
  // keeps them in step with it.
  Json change = Json::object();
  if (title) change["title"] = toStd(*title);
  if (content) {
    change["content"] = *content;
    change["has_open_todos"] = _functions.hasOpenTodos ? _functions.hasOpenTodos(*content) : false;
    change["has_attachments"] = _functions.hasAttachments ? _functions.hasAttachments(*content) : false;
  }
  if (searchText) change["search_text"] = toStd(*searchText);
  if (format) change["format"] = toStd(*format);
  // With nothing to write, no request is sent and the connection state is not reported either.
  if (change.empty()) co_return std::nullopt;
  Json row;
  try {
    // The changed row is asked back for its updated_at, so the caller learns the time the server
    // holds for this version.
    row = co_await _client.from(QStringLiteral("notes"))
              .update(change)
              .eq(QStringLiteral("id"), id)
              .select(QStringLiteral("updated_at"))
              .single()
              .row();
  } catch (const std::exception &error) {
    if (lijktVerbindingsfout(error)) _verbinding.meldOffline();
    throw;
  }
  _verbinding.meldOnline();
  const QString updatedAt = jsonString(row, "updated_at");
  if (updatedAt.isEmpty()) co_return std::nullopt;
  co_return UtcTime::parseIso(updatedAt);
}

// Sends the title alone, so the content, the search text and the flags derived from the content
// stay as they are.
QCoro::Task<> NotesRepository::renameNote(QString id, QString title) {
  Json change = Json::object();
  change["title"] = toStd(title);
  co_await _client.from(QStringLiteral("notes")).update(change).eq(QStringLiteral("id"), id).execute();
}

QCoro::Task<> NotesRepository::moveNote(QString id, std::optional<QString> folderId) {
  Json change = Json::object();
  // The key is sent in both cases: null moves the note to the root, whereas leaving the key out
  // would move nothing.
  change["folder_id"] = textOrNull(folderId);
  co_await _client.from(QStringLiteral("notes")).update(change).eq(QStringLiteral("id"), id).execute();
}

QCoro::Task<> NotesRepository::setNoteTags(QString id, QStringList tags) {
  Json list = Json::array();
  // The list replaces the stored tags as a whole and is sent as given, without normalising; an
  // empty list clears them.
  for (const QString &tag : tags) list.push_back(toStd(tag));
  Json change = Json::object();
  change["tags"] = std::move(list);
  // The row comes back only when it was changed: a row the user may not change is a failure, not
  // a write that seemed to work.
  co_await _client.from(QStringLiteral("notes"))
      .update(change)
      .eq(QStringLiteral("id"), id)
      .select(QStringLiteral("id"))
      .single()
      .row();
}

QCoro::Task<> NotesRepository::softDeleteNote(QString id) {
  Json change = Json::object();
  // Sets a deletion time and keeps the row. fetchNotes and fetchNotesByIds ask for rows where this
  // column is null, so the note leaves their results.
  change["deleted_at"] = toStd(_client.clock().now().toIso());
  co_await _client.from(QStringLiteral("notes")).update(change).eq(QStringLiteral("id"), id).execute();
}

// Removes the row itself, where softDeleteNote only marks it.
QCoro::Task<> NotesRepository::deleteNote(QString id) {
  co_await _client.from(QStringLiteral("notes")).remove().eq(QStringLiteral("id"), id).execute();
}

// Works in two steps: the procedure creates the note and answers its id, then fetchNotesByIds
// reads the row back as a NoteMeta. When only the second step fails, the note already exists, so
// calling again would ask for another one.
QCoro::Task<NoteMeta> NotesRepository::createNoteInSharedFolder(QString folderId, bool markdown, QString title) {
  Json params = Json::object();
  params["p_folder_id"] = toStd(folderId);
  params["p_title"] = toStd(title);
  params["p_content"] = Json::object();
  // A markdown note starts with an empty text under "markdown", another note with an empty object;
  // p_format has to agree with this choice.
  if (markdown) params["p_content"]["markdown"] = "";
  params["p_format"] = std::string(markdown ? "md" : "doc");
  params["p_search_text"] = "";
  params["p_has_open_todos"] = false;
  params["p_ai_touched_at"] = nullptr;
  params["p_ai_grant_id"] = nullptr;
  const Json answer = co_await _client.rpc(QStringLiteral("create_note_in_shared_folder"), params);
  QStringList newIds;
  newIds << answeredId(answer);
  const QList<NoteMeta> notes = co_await fetchNotesByIds(newIds);
  if (notes.isEmpty()) throw DataApiError(0, QStringLiteral("The new note could not be read back"));
  co_return notes.first();
}

QCoro::Task<> NotesRepository::snapshotNoteVersion(Json content, QString noteId, QString title) {
  Json params = Json::object();
  params["p_note_id"] = toStd(noteId);
  params["p_title"] = toStd(title);
  // Moved, since the content of a long note is large and is not needed here afterwards.
  params["p_content"] = std::move(content);
  co_await _client.rpc(QStringLiteral("force_note_version"), params);
}

QCoro::Task<QList<NoteVersion>> NotesRepository::fetchVersions(QString noteId) {
  // The id decides between versions of the same moment. Without it such rows could change places
  // between two page requests and be repeated or skipped at a page border.
  auto page = [this, noteId](int from, int to) {
    DataQuery q = _client.from(QStringLiteral("note_versions"));
    q.select(QStringLiteral("id,note_id,title,created_at"))
        .eq(QStringLiteral("note_id"), noteId)
        .order(QStringLiteral("created_at"), Order::desc)
        .order(QStringLiteral("id"), Order::desc)
        .range(from, to);
    return q;
  };
  // Named first: a lambda built inside a co_await expression is destroyed twice by GCC 12.
  auto running = pagedRows(std::move(page));
  const Json rows = co_await std::move(running);
  co_return recordsOf<NoteVersion>(rows);
}

QCoro::Task<VersionContent> NotesRepository::fetchVersionContent(QString versionId) {
  const Json row = co_await _client.from(QStringLiteral("note_versions"))
                       .select(QStringLiteral("title,content"))
                       .eq(QStringLiteral("id"), versionId)
                       .single()
                       .row();
  VersionContent out;
  // Content that is missing or not an object leaves the empty object that VersionContent starts
  // with.
  if (auto it = row.find("content"); it != row.end() && it->is_object()) out.content = *it;
  out.title = jsonString(row, "title");
  co_return out;
}

QCoro::Task<QList<NoteMeta>> NotesRepository::fetchBacklinks(QString noteId) {
  Json params = Json::object();
  params["target"] = toStd(noteId);
  Json rows = co_await _client.rpc(QStringLiteral("note_backlinks"), params);
  // The sort below needs an array, so another kind of answer counts as no backlinks.
  if (!rows.is_array()) rows = Json::array();
  // Newest first. The times are compared as text, which works because ISO times run from the year
  // down to the second; it needs the rows to share one format and one offset. Notes with equal
  // times keep the order in which the procedure gave them.
  std::stable_sort(rows.begin(), rows.end(), [](const Json &a, const Json &b) {
    return jsonString(a, "updated_at") > jsonString(b, "updated_at");
  });
  co_return recordsOf<NoteMeta>(rows);
}

QCoro::Task<> NotesRepository::touchOpened(QString noteId) {
  const auto user = userId();
  // The row is keyed by user and note, so without a user there is nothing to record and the call
  // ends without an error.
  if (!user) co_return;
  Json row = Json::object();
  row["user_id"] = toStd(*user);
  row["note_id"] = toStd(noteId);
  row["opened_at"] = toStd(_client.clock().now().toIso());
  // The conflict key is the user and the note together: opening the same note again updates its
  // row with the new time instead of adding a second one.
  co_await _client.from(QStringLiteral("note_opens")).upsert(row, QStringLiteral("user_id,note_id")).execute();
}

QCoro::Task<std::vector<std::pair<QString, UtcTime>>> NotesRepository::fetchOwnOpens() {
  const Json rows = co_await _client.from(QStringLiteral("note_opens"))
                        .select(QStringLiteral("note_id,opened_at"))
                        .order(QStringLiteral("opened_at"), Order::desc)
                        .limit(50)
                        .rows();
  std::vector<std::pair<QString, UtcTime>> out;
  for (const Json &row : rows) {
    const QString id = jsonString(row, "note_id");
    const auto at = UtcTime::parseIso(jsonString(row, "opened_at"));
    // A row without a note id or with an unreadable time is passed over, so it does not cost the
    // rest of the list.
    if (id.isEmpty() || !at) continue;
    // The rows come newest first, so the first one for a note is its latest and later ones are
    // dropped: opens of a, b, a give a, b. The linear search is cheap because the query stops at
    // 50 rows.
    if (std::any_of(out.begin(), out.end(), [&](const auto &p) { return p.first == id; })) continue;
    out.emplace_back(id, *at);
  }
  co_return out;
}

QCoro::Task<> NotesRepository::clearRecent(QString noteId) {
  co_await _client.from(QStringLiteral("note_opens")).remove().eq(QStringLiteral("note_id"), noteId).execute();
}

// ---- Folders ----

QCoro::Task<QList<Folder>> NotesRepository::fetchFolders() {
  const auto user = userId();
  auto page = [this, user](int from, int to) {
    DataQuery q = _client.from(QStringLiteral("folders"));
    q.select().isNull(QStringLiteral("deleted_at"));
    if (user) q.eq(QStringLiteral("owner_id"), *user);
    // Folder names can repeat, so the id settles the order between equal names and a folder does
    // not slip from one page to another between requests.
    q.order(QStringLiteral("name"), Order::asc).order(QStringLiteral("id"), Order::desc).range(from, to);
    return q;
  };
  // Named first: a lambda built inside a co_await expression is destroyed twice by GCC 12.
  auto running = pagedRows(std::move(page));
  const Json rows = co_await std::move(running);
  co_return recordsOf<Folder>(rows);
}

QCoro::Task<QList<Folder>> NotesRepository::fetchSharedFolders() {
  const auto user = userId();
  // The query below excludes the user's own folders, which takes a user to compare with.
  if (!user) co_return QList<Folder>{};
  auto page = [this, user](int from, int to) {
    // Takes the folders of other owners that the server returns for this user. The query itself
    // does not look at the shares, so which folders come back is decided by the server.
    DataQuery q = _client.from(QStringLiteral("folders"));
    q.select()
        .isNull(QStringLiteral("deleted_at"))
        .neq(QStringLiteral("owner_id"), *user)
        .order(QStringLiteral("name"), Order::asc)
        .order(QStringLiteral("id"), Order::desc)
        .range(from, to);
    return q;
  };
  // Named first: a lambda built inside a co_await expression is destroyed twice by GCC 12.
  auto running = pagedRows(std::move(page));
  const Json rows = co_await std::move(running);
  co_return recordsOf<Folder>(rows);
}

QCoro::Task<Folder> NotesRepository::createFolder(QString name, std::optional<QString> parentId, bool agentWorkspace) {
  Json row = Json::object();
  row["name"] = toStd(name);
  // Left out for a folder at the root, so that the column takes its default.
  if (parentId) row["parent_id"] = toStd(*parentId);
  row["agent_workspace"] = agentWorkspace;
  // The inserted row is asked back, because the Folder is built from what the server stored and
  // not from what was sent.
  const Json created = co_await _client.from(QStringLiteral("folders")).insert(row).select().single().row();
  co_return Folder::fromJson(created);
}

QCoro::Task<Folder> NotesRepository::createFolderInSharedFolder(QString name, QString parentId) {
  Json params = Json::object();
  params["p_parent_id"] = toStd(parentId);
  params["p_name"] = toStd(name);
  const Json answer = co_await _client.rpc(QStringLiteral("create_folder_in_shared_folder"), params);
  // The procedure's answer is used only for its id; the folder's columns come from this second
  // request. A failure here does not undo the folder that was just made.
  const Json row =
      co_await _client.from(QStringLiteral("folders")).select().eq(QStringLiteral("id"), answeredId(answer)).single().row();
  co_return Folder::fromJson(row);
}

QCoro::Task<> NotesRepository::softDeleteSharedFolder(QString folderId) {
  Json params = Json::object();
  params["target"] = toStd(folderId);
  co_await _client.rpc(QStringLiteral("soft_delete_shared_folder"), params);
}

// Removes the folder's row directly, where softDeleteSharedFolder leaves the work to a server
// procedure.
QCoro::Task<> NotesRepository::deleteFolder(QString id) {
  co_await _client.from(QStringLiteral("folders")).remove().eq(QStringLiteral("id"), id).execute();
}

QCoro::Task<QList<FolderImage>> NotesRepository::fetchFolderImages(QString folderId) {
  Json params = Json::object();
  params["p_folder_id"] = toStd(folderId);
  const Json rows = co_await _client.rpc(QStringLiteral("folder_images"), params);
  co_return recordsOf<FolderImage>(rows);
}

// ---- Shares ----

QCoro::Task<QList<Share>> NotesRepository::fetchSharesFor(std::optional<QString> folderId, std::optional<QString> noteId) {
  // Thrown inside a coroutine, so the caller meets it on awaiting the task and not at the call
  // itself.
  if (!noteId && !folderId) throw std::invalid_argument("fetchSharesFor needs a note or a folder");
  DataQuery q = _client.from(QStringLiteral("shares"));
  q.select();
  // When both ids are given the note decides and the folder is ignored.
  if (noteId) q.eq(QStringLiteral("note_id"), *noteId);
  else q.eq(QStringLiteral("folder_id"), *folderId);
  q.order(QStringLiteral("created_at"), Order::desc);
  const Json rows = co_await q.rows();
  co_return recordsOf<Share>(rows);
}

QCoro::Task<QList<Share>> NotesRepository::fetchIncomingShares() {
  // A literal, case-insensitive match: "_" and "%" in an address are not wildcards.
  const QString email = userEmail().value_or(QString());
  // Matched by address and not by user id: acceptShare is what writes grantee_id, so a match on
  // that column would miss the invitations that still wait for an answer.
  const Json rows = co_await _client.from(QStringLiteral("shares"))
                        .select()
                        .ilike(QStringLiteral("invited_email"), DataQuery::escapeLikePattern(email))
                        .order(QStringLiteral("created_at"), Order::desc)
                        .rows();
  co_return recordsOf<Share>(rows);
}

QCoro::Task<QList<Share>> NotesRepository::fetchOutgoingShares() {
  const auto user = userId();
  if (!user) co_return QList<Share>{};
  const Json rows = co_await _client.from(QStringLiteral("shares"))
                        .select()
                        .eq(QStringLiteral("owner_id"), *user)
                        .order(QStringLiteral("created_at"), Order::desc)
                        .rows();
  co_return recordsOf<Share>(rows);
}

QCoro::Task<> NotesRepository::shareResource(QString email, std::optional<QString> folderId,
                                             std::optional<QString> noteId, std::optional<QString> ownerName,
                                             SharePerm permission) {
  Json row = Json::object();
  if (noteId) row["note_id"] = toStd(*noteId);
  if (folderId) row["folder_id"] = toStd(*folderId);
  // Trimmed because fetchIncomingShares compares the whole address, and a stray space would keep
  // the share from being found by the one invited.
  row["invited_email"] = toStd(email.trimmed());
  row["permission"] = toStd(permissionText(permission));
  // The address is sent as null when there is none, while a missing or empty owner name leaves its
  // column out of the row.
  row["owner_email"] = textOrNull(userEmail());
  if (ownerName && !ownerName->isEmpty()) row["owner_name"] = toStd(*ownerName);
  co_await _client.from(QStringLiteral("shares")).insert(row).execute();
}

QCoro::Task<> NotesRepository::acceptShare(QString shareId) {
  const auto user = userId();
  // An acceptance has to name the user who accepts, so this throws where fetchOutgoingShares
  // answers an empty list.
  if (!user) throw AuthError::sessionMissing();
  Json change = Json::object();
  // The grantee and the status go in one update, so a failure cannot leave a share accepted
  // without a grantee.
  change["grantee_id"] = toStd(*user);
  change["status"] = "accepted";
  co_await _client.from(QStringLiteral("shares")).update(change).eq(QStringLiteral("id"), shareId).execute();
}

QCoro::Task<> NotesRepository::updateSharePermission(QString shareId, SharePerm permission) {
  Json change = Json::object();
  // Goes through permissionText as shareResource does, so both write the same two words.
  change["permission"] = toStd(permissionText(permission));
  co_await _client.from(QStringLiteral("shares")).update(change).eq(QStringLiteral("id"), shareId).execute();
}

// Deletes by id alone, so an accepted share and an open invitation are withdrawn in the same way.
QCoro::Task<> NotesRepository::revokeShare(QString shareId) {
  co_await _client.from(QStringLiteral("shares")).remove().eq(QStringLiteral("id"), shareId).execute();
}

// ---- Shortcuts ----

QCoro::Task<QList<Shortcut>> NotesRepository::fetchShortcuts() {
  // Positions need not be unique; between equal ones the older shortcut comes first.
  const Json rows = co_await _client.from(QStringLiteral("shortcuts"))
                        .select()
                        .order(QStringLiteral("position"), Order::asc)
                        .order(QStringLiteral("created_at"), Order::asc)
                        .rows();
  co_return recordsOf<Shortcut>(rows);
}

// Puts the shortcut at the end: it reads the row with the highest position and takes the next
// number. A highest position of 4 gives 5, and the first shortcut gets 0.
QCoro::Task<> NotesRepository::addShortcut(QString noteId) {
  const Json rows = co_await _client.from(QStringLiteral("shortcuts"))
                        .select(QStringLiteral("position"))
                        .order(QStringLiteral("position"), Order::desc)
                        .limit(1)
                        .rows();
  int64_t position = 0;
  if (!rows.empty()) {
    // Looking up a key in a const JSON value requires that the key exists; the query above selects
    // this column, so it has to keep doing so.
    const Json &last = rows.front()["position"];
    // A fraction is cut off, so 4.7 counts as 4 and gives 5. A position that is not a number
    // counts as 0 and gives 1.
    position = (last.is_number() ? int64_t(last.get<double>()) : 0) + 1;
  }
  Json row = Json::object();
  row["note_id"] = toStd(noteId);
  row["position"] = position;
  co_await _client.from(QStringLiteral("shortcuts")).insert(row).execute();
}

QCoro::Task<> NotesRepository::removeShortcut(QString shortcutId) {
  co_await _client.from(QStringLiteral("shortcuts")).remove().eq(QStringLiteral("id"), shortcutId).execute();
}

// Renumbers the shortcuts from 0 without gaps: first those in ids, in that order, then the stored
// ones that ids does not name, in the order of this query. With ids b, a and a third stored
// shortcut c, the positions become b 0, a 1, c 2.
QCoro::Task<> NotesRepository::reorderShortcuts(QStringList ids) {
  const Json rows = co_await _client.from(QStringLiteral("shortcuts"))
                        .select(QStringLiteral("id"))
                        .order(QStringLiteral("position"), Order::desc)
                        .order(QStringLiteral("created_at"), Order::desc)
                        .rows();
  QStringList order = ids;
  for (const Json &row : rows) {
    const QString id = jsonString(row, "id");
    // Keeps a shortcut that the caller already placed from being added again, which would
    // overwrite its position with a later one.
    if (!id.isEmpty() && !order.contains(id)) order << id;
  }
  for (qsizetype i = 0; i < order.size(); ++i) {
    Json change = Json::object();
    change["position"] = int64_t(i);
    // One request per shortcut, each awaited before the next. An error ends the loop: the
    // shortcuts before it have their new positions, the others still have their old ones.
    co_await _client.from(QStringLiteral("shortcuts")).update(change).eq(QStringLiteral("id"), order[i]).execute();
  }
}

// ---- Attachments ----

QCoro::Task<QList<Attachment>> NotesRepository::fetchAttachments(QString noteId) {
  const Json rows = co_await _client.from(QStringLiteral("attachments"))
                        .select()
                        .eq(QStringLiteral("note_id"), noteId)
                        .order(QStringLiteral("created_at"), Order::desc)
                        .rows();
  co_return recordsOf<Attachment>(rows);
}

// Works with two loops: the outer one cuts the note ids into runs, and pagedRows pages within a
// run, since the notes of one run can have more attachments than fit in a page. A note without
// attachments gets no entry in the result, so callers must allow for a missing key.
QCoro::Task<QHash<QString, QList<Attachment>>> NotesRepository::fetchAttachmentsForNotes(QStringList noteIds) {
  QHash<QString, QList<Attachment>> out;
  for (qsizetype start = 0; start < noteIds.size(); start += idRunSize) {
    const QStringList run = noteIds.mid(start, idRunSize);
    auto page = [this, run](int from, int to) {
      DataQuery q = _client.from(QStringLiteral("attachments"));
      q.select()
          .in(QStringLiteral("note_id"), run)
          .order(QStringLiteral("created_at"), Order::desc)
          .order(QStringLiteral("id"), Order::desc)
          .range(from, to);
      return q;
    };
    // Named first: a lambda built inside a co_await expression is destroyed twice by GCC 12.
    auto running = pagedRows(std::move(page));
    const Json rows = co_await std::move(running);
    for (const Json &row : rows) {
      Attachment a = Attachment::fromJson(row);
      // The key is read before append takes the record over, as std::move only casts. Appending
      // keeps the order of the query, so the newest attachment of a note comes first.
      out[a.noteId].append(std::move(a));
    }
  }
  co_return out;
}

QCoro::Task<> NotesRepository::addAttachmentRecord(QString fileName, std::optional<QString> hash, QString mime,
                                                   QString noteId, int64_t sizeBytes, QString storagePath) {
  // The braces fill the record by position, so this order must follow the declared fields of
  // NewAttachmentRecord; several of them are texts, and a swap would still compile.
  const Json row = attachmentRecordRow({fileName, hash, mime, noteId, sizeBytes, storagePath});
  co_await _client.from(QStringLiteral("attachments")).insert(row).execute();
}

// The interface's own version, for a repository that cannot send several records at once. A
// failure is caught and kept in its record's place, and the records after it are still tried: when
// the second of three is refused, the outcome is empty, error, empty.
QCoro::Task<std::vector<std::exception_ptr>> NotesRepo::addAttachmentRecords(std::vector<NewAttachmentRecord> records) {
  std::vector<std::exception_ptr> outcome;
  for (NewAttachmentRecord &r : records) {
    try {
      // The fields are moved out, so the record must not be read after this call.
      auto adding = addAttachmentRecord(std::move(r.fileName), std::move(r.hash), std::move(r.mime), std::move(r.noteId),
                                        r.sizeBytes, std::move(r.storagePath));
      co_await std::move(adding);
      outcome.emplace_back();
    } catch (...) {
      outcome.push_back(std::current_exception());
    }
  }
  co_return outcome;
}

// One request per run of rows. A run refused whole is sent again row by row, so each record gets
// its own answer; a lost connection is every row's answer (none of them is known to be stored).
QCoro::Task<std::vector<std::exception_ptr>> NotesRepository::addAttachmentRecords(std::vector<NewAttachmentRecord> records) {
  std::vector<std::exception_ptr> outcome;
  outcome.reserve(records.size());
  // With 250 records the runs are 0 to 99, 100 to 199 and 200 to 249; min keeps the last one
  // within the list.
  for (size_t start = 0; start < records.size(); start += attachmentRecordRun) {
    const size_t end = std::min(records.size(), start + attachmentRecordRun);
    Json rows = Json::array();
    // Every row of one request carries the same columns.
    for (size_t i = start; i < end; ++i) {
      Json row = attachmentRecordRow(records[i]);
      // attachmentRecordRow leaves the key out when there is no hash, so null takes its place
      // here.
      if (!row.contains("hash")) row["hash"] = nullptr;
      rows.push_back(std::move(row));
    }
    // Carries the error out of the catch block, because co_await is not allowed inside a handler
    // and the second attempt below has to await.
    std::exception_ptr refusal;
    try {
      auto insert = _client.from(QStringLiteral("attachments")).insert(rows).execute();
      co_await std::move(insert);
    } catch (...) {
      refusal = std::current_exception();
    }
    if (!refusal) {
      // The whole run was stored: growing the list to end adds an empty entry for each of its
      // rows. This needs the list to hold exactly start entries here, so each branch of the loop
      // must add one entry per row of its run.
      outcome.resize(end);
      continue;
    }
    // A run of one row already has its own answer. After a lost connection it is unknown what
    // arrived, so sending the rows again could store them twice. In both cases the refusal is
    // copied to each row of the run.
    if (end - start < 2 || lijktVerbindingsfout(refusal)) {
      for (size_t i = start; i < end; ++i) outcome.push_back(refusal);
      continue;
    }
    // Sending the rows again relies on an insert being all or nothing: a refused run has stored
    // none of them. One bad row among 100 then costs only itself.
    for (size_t i = start; i < end; ++i) {
      try {
        // A row sent alone has no others to match, so a missing hash stays out of it.
        auto insert = _client.from(QStringLiteral("attachments")).insert(attachmentRecordRow(records[i])).execute();
        co_await std::move(insert);
        outcome.emplace_back();
      } catch (...) {
        outcome.push_back(std::current_exception());
      }
    }
  }
  co_return outcome;
}

QCoro::Task<QString> NotesRepository::uploadAttachmentBytes(QByteArray bytes, QString fileName, QString hash,
                                                            QString mime) {
  const auto user = userId();
  if (!user) throw AuthError::sessionMissing();
  // Checked before the upload starts, because calling an empty std::function would throw an error
  // that does not say what is missing.
  if (!_functions.storagePath) throw std::logic_error("NotesRepository has no storage path function");
  // The path is built from the file and the user's id and is returned at the end;
  // downloadAttachment and the signed link methods take it to find the file again.
  const QString path = _functions.storagePath(fileName, hash, mime, *user);
  UploadOptions options;
  options.contentType = mime;
  options.cacheControlSeconds = QStringLiteral("3600");
  // With upsert an upload to a path that is already taken replaces the file instead of failing, so
  // the same upload can be repeated after an error.
  options.upsert = true;
  co_await _client.storage().upload(QString::fromLatin1(bucket), path, bytes, options);
  co_return path;
}

QCoro::Task<QByteArray> NotesRepository::downloadAttachment(QString storagePath) {
  co_return co_await _client.storage().download(QString::fromLatin1(bucket), storagePath);
}

QCoro::Task<QUrl> NotesRepository::signedAttachmentUrl(QString storagePath) {
  co_return co_await _client.storage().createSignedUrl(QString::fromLatin1(bucket), storagePath, 3600);
}

QCoro::Task<QUrl> NotesRepository::signedAttachmentThumbUrl(QString storagePath) {
  // Asks for the same file as signedAttachmentUrl, but as an image fitted into 320 by 320;
  // "contain" keeps the whole picture inside that box instead of cropping it.
  co_return co_await _client.storage().createSignedUrl(QString::fromLatin1(bucket), storagePath, 3600,
                                                       ImageTransform{320, 320, QStringLiteral("contain")});
}
