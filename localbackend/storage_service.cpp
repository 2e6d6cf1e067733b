/*
 * Stores uploaded objects as files and keeps their metadata in the storage_objects table, behind
 * an HTTP interface for upload, download, listing, removal and signed addresses. handle() splits
 * the address into bucket and path and picks the operation. Writing and removing over HTTP require
 * the first path segment to be the caller's own id, while reading goes through mayRead(), which
 * also admits files of notes the caller can see. An object is served when both its row and its
 * file exist. Signed addresses carry a token naming object and signer, and the signer's rights are
 * checked again at each fetch.
 */
#include "localbackend/storage_service.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QUrl>
#include <QUuid>
#include <algorithm>
#include <memory>
#include <optional>

#include "engine/infra/utc_time.h"
#include "localbackend/access_policy.h"
#include "engine/infra/json_nesting.h"
#include "localbackend/multipart_form.h"
#include "localbackend/server_clock.h"
#include "localbackend/sqlite_db.h"
#include "localbackend/stored_headers.h"
#include "localbackend/token_signer.h"

namespace localbackend {

namespace {

const QString bucketName = QStringLiteral("attachments");

// Accepts a path whose segments are all real names: "u1/a.png" passes, while "/u1/a.png",
// "u1//a.png", "u1/" and "u1/../u2/a.png" fail on an empty or dotted segment. Ownership is read
// from the first segment, so a path must have one unambiguous spelling before that test means
// anything.
bool validPath(const QString &path) {
  if (path.isEmpty() || path.size() > 1024) return false;
  for (const QString &segment : path.split(QLatin1Char('/'))) {
    if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")) return false;
    if (segment.contains(QLatin1Char('\\')) || segment.contains(QChar(0))) return false;
  }
  return true;
}

// For "u1/notes/a.png" this is "u1", the id of the user the object belongs to; a path without a
// slash is returned whole.
QString ownerSegment(const QString &path) { return path.section(QLatin1Char('/'), 0, 0); }

// The JSON body of a request; nothing when it nests too deeply to be read safely.
std::optional<Json> storageJsonBody(const ServerRequest &request) {
  // The raw bytes are measured before parsing, so the parser never meets the deep nesting. The
  // result may still be something other than an object, which callers have to test.
  if (jsonNestsDeeperThan(request.body)) return std::nullopt;
  return parseJson(request.body.toStdString(), false);
}

ServerResponse nestedTooDeeply() {
  return StorageService::error(400, QStringLiteral("InvalidRequest"),
                               QStringLiteral("JSON nested deeper than %1 levels").arg(maxJsonNesting));
}

// The longest a signed address lives: a week. An address handed on keeps working only that long.
constexpr int64_t maxSignedSeconds = 7 * 24 * 3600;

// The lifetime of a signed address in seconds, from the body's "expiresIn"; nothing when missing
// or longer than a week.
std::optional<int64_t> expiresInOf(const Json &body) {
  // The default iterator is a placeholder for a body that is not an object; the condition below
  // tests is_object() first, so it is never compared or dereferenced.
  const auto expires = body.is_object() ? body.find("expiresIn") : Json::const_iterator();
  if (!body.is_object() || expires == body.end() || !expires->is_number() || expires->get<double>() < 1 ||
      expires->get<double>() > double(maxSignedSeconds))
    return std::nullopt;
  // Fractions are cut off after the range test: 90.7 becomes 90, while 0.5 has already been
  // refused for being below 1.
  return int64_t(expires->get<double>());
}

ServerResponse badExpiresIn() {
  return StorageService::error(400, QStringLiteral("InvalidRequest"),
                               QStringLiteral("body must have required property 'expiresIn', from 1 to %1 seconds").arg(maxSignedSeconds));
}

// A stable identifier per object: the same path always answers the same id.
QString objectIdOf(const QString &bucket, const QString &path) {
  // A version 5 UUID is a hash of this namespace and the name. The id is not stored but computed
  // again in upload() and list(), so changing the namespace or the joined form would change the id
  // of existing objects.
  static const QUuid space(QStringLiteral("{3f0d6c52-9a41-4d8e-b6f2-1c7a5e90d4b3}"));
  return QUuid::createUuidV5(space, bucket + QLatin1Char('/') + path).toString(QUuid::WithoutBraces);
}

QString storageTime(int64_t micros) { return UtcTime::fromMicros(micros).toIsoMicros(); }

}  // namespace

// Creates table and bucket folder if they are missing. The primary key over bucket and name is
// what the ON CONFLICT clause in upload() relies on, and the folder must exist because QSaveFile
// does not create directories.
StorageService::StorageService(SqliteDb &db, ServerClock &clock, const TokenSigner &signer, const QString &root)
    : _db(db), _clock(clock), _signer(signer), _root(root) {
  _db.exec(QStringLiteral(
      "CREATE TABLE IF NOT EXISTS storage_objects (bucket TEXT NOT NULL, name TEXT NOT NULL, owner_id TEXT NOT NULL,"
      " mime TEXT, cache_control TEXT, size INTEGER NOT NULL, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL,"
      " PRIMARY KEY (bucket, name));"));
  QDir().mkpath(_root + QLatin1Char('/') + bucketName);
}

ServerResponse StorageService::error(int status, const QString &error, const QString &message) {
  Json body = Json::object();
  // The status is repeated in the body as text, so 404 appears there as the string "404".
  body["statusCode"] = toStd(QString::number(status));
  body["error"] = toStd(error);
  body["message"] = toStd(message);
  return ServerResponse::json(status, body);
}

// The file name is the hex SHA-256 of the path, always 64 characters. Nothing the client chose
// reaches the file system as a name, long paths fit, and "a" and "a/b" can coexist without one
// having to be a directory. The original path can be recovered from the table alone.
QString StorageService::fileOf(const QString &bucket, const QString &path) const {
  const QByteArray digest = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex();
  return _root + QLatin1Char('/') + bucket + QLatin1Char('/') + QString::fromLatin1(digest);
}

// Strips the fixed prefix by length, without testing for it, so the request must already have been
// routed here by "/storage/v1". For "/storage/v1/object/attachments/u1/a.png" the rest becomes
// "attachments/u1/a.png", then bucket "attachments" and path "u1/a.png".
ServerResponse StorageService::handle(const ServerRequest &request, const Caller &caller) {
  QString rest = request.path.mid(int(qstrlen("/storage/v1")));
  bool signedForm = false, render = false, authenticated = false;
  if (rest.startsWith(QLatin1String("/object/sign/"))) {
    signedForm = true;
    rest = rest.mid(int(qstrlen("/object/sign/")));
  } else if (rest.startsWith(QLatin1String("/render/image/sign/"))) {
    signedForm = render = true;
    rest = rest.mid(int(qstrlen("/render/image/sign/")));
  } else if (rest.startsWith(QLatin1String("/object/list/"))) {
    if (request.method != "POST") return error(405, QStringLiteral("method_not_allowed"), QStringLiteral("Method not allowed"));
    if (rest.mid(int(qstrlen("/object/list/"))) != bucketName)
      return error(404, QStringLiteral("Bucket not found"), QStringLiteral("Bucket not found"));
    return list(bucketName, request, caller);
  } else if (rest.startsWith(QLatin1String("/object/authenticated/"))) {
    authenticated = true;
    rest = rest.mid(int(qstrlen("/object/authenticated/")));
  } else if (rest.startsWith(QLatin1String("/object/"))) {
    // The bare "/object/" form has to be tested after sign, list and authenticated, which begin
    // with it too; earlier it would take "sign" for a bucket name.
    rest = rest.mid(int(qstrlen("/object/")));
  } else {
    return error(404, QStringLiteral("not_found"), QStringLiteral("Route not found"));
  }
  const QString bucket = rest.section(QLatin1Char('/'), 0, 0);
  const QString path = rest.section(QLatin1Char('/'), 1);
  if (bucket != bucketName) return error(404, QStringLiteral("Bucket not found"), QStringLiteral("Bucket not found"));

  if (signedForm) {
    // No path after the bucket means the paths are in the body. This has to come before
    // validPath(), which refuses an empty path.
    if (path.isEmpty() && request.method == "POST" && !render) return signMany(bucket, request, caller);
    if (!validPath(path)) return error(400, QStringLiteral("InvalidKey"), QStringLiteral("Invalid key: ") + path);
    if (request.method == "POST" && !render) return sign(bucket, path, request, caller, false);
    // No caller is passed on: the token in the query stands in for the session. Render addresses
    // reach this point as well, though they cannot be used for signing.
    if (request.method == "GET" || request.method == "HEAD") return fetchSigned(bucket, path, request);
    return error(405, QStringLiteral("method_not_allowed"), QStringLiteral("Method not allowed"));
  }
  // Removal takes its paths from the body, so a DELETE that names an object in the address ends in
  // the 405 below.
  if (path.isEmpty() && request.method == "DELETE" && !authenticated) return removePrefixes(bucket, request, caller);
  if (!validPath(path)) return error(400, QStringLiteral("InvalidKey"), QStringLiteral("Invalid key: ") + path);
  if (request.method == "GET" || request.method == "HEAD") return download(bucket, path, caller);
  if ((request.method == "POST" || request.method == "PUT") && !authenticated) return upload(bucket, path, request, caller);
  return error(405, QStringLiteral("method_not_allowed"), QStringLiteral("Method not allowed"));
}

ServerResponse StorageService::upload(const QString &bucket, const QString &path, const ServerRequest &request,
                                      const Caller &caller) {
  // The first path segment must equal the caller's id, so users write only under their own prefix,
  // even with upsert.
  if (!caller.signedIn() || ownerSegment(path) != caller.userId)
    return error(403, QStringLiteral("Unauthorized"), QStringLiteral("new row violates row-level security policy"));
  const bool upsert = request.method == "PUT" || request.header("x-upsert").toLower() == "true";
  const auto existing = _db.query(QStringLiteral("SELECT 1 FROM storage_objects WHERE bucket = ? AND name = ?"), {bucket, path});
  if (!existing.empty() && !upsert)
    return error(409, QStringLiteral("Duplicate"), QStringLiteral("The resource already exists"));
  // When the body was spooled to disk, this copy and the form parts may still refer to that file,
  // so they are used only while the request is alive.
  QByteArray bytes = request.body;
  QByteArray sentType = request.header("Content-Type");
  QByteArray sentCacheControl = request.header("cache-control");
  // Browsers and the storage client send files as a form: the object is the form's file with its
  // own type, and the field "cacheControl" holds seconds.
  if (isMultipartForm(request.header("Content-Type"))) {
    const auto parts = parseMultipartForm(request.header("Content-Type"), request.body);
    const auto file = parts ? std::find_if(parts->begin(), parts->end(), [](const FormPart &p) { return p.isFile(); })
                            : QList<FormPart>::const_iterator();
    if (!parts || file == parts->end())
      return error(400, QStringLiteral("InvalidRequest"), QStringLiteral("The form holds no file"));
    // If the form repeats the field, the last one counts, and it replaces the value of the request
    // header.
    for (const FormPart &part : *parts)
      if (part.name == QLatin1String("cacheControl")) sentCacheControl = part.data;
    bytes = file->data;
    sentType = file->contentType;
  }
  // Both are written into the head of every download of the object.
  const std::optional<QByteArray> cacheControl = canonicalCacheControl(sentCacheControl);
  if (!cacheControl)
    return error(400, QStringLiteral("InvalidRequest"), QStringLiteral("cacheControl must be a number of seconds"));
  // A type that is not exactly one media type is kept as no particular type: the bytes are stored
  // all the same and are only ever offered as a download.
  const QString mime = QString::fromLatin1(canonicalMediaType(sentType).value_or("application/octet-stream"));
  // QSaveFile writes to a temporary file and puts it in place on commit. When a step fails, the
  // previous object stays readable and the row below is not touched.
  QSaveFile file(fileOf(bucket, path));
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    return error(500, QStringLiteral("internal"), QStringLiteral("Could not store the object"));
  const int64_t now = _clock.now().micros();
  // On replacement, owner_id and created_at keep their first values; type, cache setting, size and
  // updated_at follow the new upload.
  _db.query(QStringLiteral("INSERT INTO storage_objects (bucket, name, owner_id, mime, cache_control, size, created_at, updated_at)"
                           " VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (bucket, name) DO UPDATE SET mime = excluded.mime,"
                           " cache_control = excluded.cache_control, size = excluded.size, updated_at = excluded.updated_at"),
            {bucket, path, caller.userId, mime, QString::fromLatin1(*cacheControl), int64_t(bytes.size()), now, now});
  Json body = Json::object();
  body["Key"] = toStd(bucket + QLatin1Char('/') + path);
  body["Id"] = toStd(objectIdOf(bucket, path));
  return ServerResponse::json(200, body);
}

// The single read rule behind download, list, sign, signMany and fetchSigned. Owners are settled
// by the path alone, without a query; for others an attachments row must carry this path and
// satisfy the table's access condition. It does not test whether the object exists, so callers
// check that separately.
bool StorageService::mayRead(const QString &path, const Caller &caller) {
  if (!caller.signedIn()) return false;
  if (ownerSegment(path) == caller.userId) return true;
  // Files of notes shared with the caller.
  const TableDef &attachments = *Schema::backend().table(QStringLiteral("attachments"));
  SqlBuilder b;
  // Only a record made by the object's own uploader opens it: a record that someone else wrote
  // with a copied path opens nothing.
  b.add(QStringLiteral("SELECT 1 FROM attachments WHERE attachments.storage_path = ")).bind(path);
  b.add(QStringLiteral(" AND attachments.owner_id = ")).bind(ownerSegment(path)).add(QStringLiteral(" AND "));
  // The condition brings its own bound values; append() adds text and values together, which keeps
  // the placeholders in step with the parameters.
  b.append(accessCondition(attachments, caller, Access::read));
  return !_db.query(b.sql, b.params).empty();
}

ServerResponse StorageService::sendObject(const QString &bucket, const QString &path) {
  const auto rows = _db.query(QStringLiteral("SELECT mime, cache_control FROM storage_objects WHERE bucket = ? AND name = ?"),
                              {bucket, path});
  // Row and file are both needed: a row whose file is gone, or a file without a row, answers 404.
  // Access is not checked here, so callers must do that first.
  auto file = std::make_shared<QFile>(fileOf(bucket, path));
  if (rows.empty() || !file->open(QIODevice::ReadOnly))
    return error(404, QStringLiteral("not_found"), QStringLiteral("Object not found"));
  ServerResponse r;
  r.status = 200;
  // Written as the client takes it, never whole in memory.
  r.bodyFile = std::move(file);
  // Read as strictly as an upload: an earlier version stored them as they were sent.
  const auto stored = [&](int column) {
    const auto *text = std::get_if<QString>(&rows.front()[size_t(column)]);
    return text ? text->toUtf8() : QByteArray();
  };
  const QByteArray type = canonicalMediaType(stored(0)).value_or("application/octet-stream");
  r.setHeader("Content-Type", type);
  r.setHeader("X-Content-Type-Options", "nosniff");
  // A type outside the passive ones is offered as a download, so that a browser does not display
  // it as a page from this server.
  if (!isPassiveMediaType(type)) r.setHeader("Content-Disposition", "attachment");
  const QByteArray cacheControl = canonicalCacheControl(stored(1)).value_or(QByteArray());
  if (!cacheControl.isEmpty()) r.setHeader("Cache-Control", cacheControl);
  return r;
}

ServerResponse StorageService::download(const QString &bucket, const QString &path, const Caller &caller) {
  // An object the caller may not read answers as missing.
  if (!mayRead(path, caller)) return error(404, QStringLiteral("not_found"), QStringLiteral("Object not found"));
  return sendObject(bucket, path);
}

// Removes the listed objects and answers with those actually removed. Entries that are not text,
// invalid, foreign or unknown are skipped without an error, and a path listed twice appears once
// because its row is gone by the second time.
ServerResponse StorageService::removePrefixes(const QString &bucket, const ServerRequest &request, const Caller &caller) {
  const std::optional<Json> parsed = storageJsonBody(request);
  if (!parsed) return nestedTooDeeply();
  const Json &body = *parsed;
  if (!body.is_object() || !body.contains("prefixes") || !body["prefixes"].is_array())
    return error(400, QStringLiteral("InvalidRequest"), QStringLiteral("body must have required property 'prefixes'"));
  Json removed = Json::array();
  for (const Json &p : body["prefixes"]) {
    if (!p.is_string()) continue;
    const QString path = fromStd(p.get<std::string>());
    if (!validPath(path) || !caller.signedIn() || ownerSegment(path) != caller.userId) continue;
    const auto rows = _db.query(QStringLiteral("SELECT mime, size, created_at FROM storage_objects WHERE bucket = ? AND name = ?"),
                                {bucket, path});
    if (rows.empty()) continue;
    _db.query(QStringLiteral("DELETE FROM storage_objects WHERE bucket = ? AND name = ?"), {bucket, path});
    QFile::remove(fileOf(bucket, path));
    Json entry = Json::object();
    entry["name"] = toStd(path);
    entry["bucket_id"] = toStd(bucket);
    entry["owner"] = toStd(caller.userId);
    removed.push_back(entry);
  }
  return ServerResponse::json(200, removed);
}

// The rows are the only record of which files belong to the user, so they are read and the files
// removed before the rows are deleted.
void StorageService::removeAllOf(const QString &userId) {
  const auto rows = _db.query(QStringLiteral("SELECT bucket, name FROM storage_objects WHERE owner_id = ?"), {userId});
  for (const SqlRow &row : rows) QFile::remove(fileOf(std::get<QString>(row[0]), std::get<QString>(row[1])));
  _db.query(QStringLiteral("DELETE FROM storage_objects WHERE owner_id = ?"), {userId});
}

// Builds an address relative to the storage root. The token holds the plain "bucket/path", which
// fetchSigned() compares with the decoded request path, while the address holds the encoded form.
// Token times are whole seconds: signed at 1000 for 60 seconds, it carries exp 1060.
QByteArray StorageService::signedUrl(const QString &bucket, const QString &path, int64_t seconds, const Json &transform,
                                     const Caller &signer) const {
  const int64_t now = _clock.now().micros() / 1'000'000;
  Json claims = Json::object();
  claims["url"] = toStd(bucket + QLatin1Char('/') + path);
  claims["signer"] = toStd(signer.userId);
  claims["iat"] = now;
  claims["exp"] = now + seconds;
  QByteArray encodedPath;
  // Segments are encoded one at a time so the slashes between them survive: "u1/my file.png"
  // becomes "/u1/my%20file.png".
  for (const QString &segment : path.split(QLatin1Char('/'))) encodedPath += '/' + QUrl::toPercentEncoding(segment);
  const bool render = transform.is_object();
  const QByteArray prefix = render ? QByteArray("/render/image/sign/") : QByteArray("/object/sign/");
  QByteArray url = prefix + bucket.toUtf8() + encodedPath + "?token=" + _signer.sign(claims);
  if (render) {
    // The image is served as stored: resizing is left to the viewer.
    for (const char *key : {"width", "height", "resize"})
      if (transform.contains(key))
        url += '&' + QByteArray(key) + '=' +
               QUrl::toPercentEncoding(fromStd(transform[key].is_string() ? transform[key].get<std::string>() : jsonText(transform[key])));
  }
  return url;
}

// Reads the whole object into memory without any access check, so the caller must have decided
// that already. An empty object gives an empty array; nothing means the row or the file is
// missing.
std::optional<QByteArray> StorageService::readObject(const QString &bucket, const QString &path) const {
  if (_db.query(QStringLiteral("SELECT 1 FROM storage_objects WHERE bucket = ? AND name = ?"), {bucket, path}).empty())
    return std::nullopt;
  QFile file(fileOf(bucket, path));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}

// Also without an access check. False means there was no row, in which case the disk is left
// alone.
bool StorageService::removeObject(const QString &bucket, const QString &path) {
  if (!exists(bucket, path)) return false;
  _db.query(QStringLiteral("DELETE FROM storage_objects WHERE bucket = ? AND name = ?"), {bucket, path});
  QFile::remove(fileOf(bucket, path));
  return true;
}

bool StorageService::exists(const QString &bucket, const QString &path) {
  return !_db.query(QStringLiteral("SELECT 1 FROM storage_objects WHERE bucket = ? AND name = ?"), {bucket, path}).empty();
}

ServerResponse StorageService::sign(const QString &bucket, const QString &path, const ServerRequest &request,
                                    const Caller &caller, bool) {
  const std::optional<Json> body = storageJsonBody(request);
  if (!body) return nestedTooDeeply();
  // An unreadable object and a missing one get the same answer, so the reply does not reveal which
  // it was.
  if (!mayRead(path, caller) || !exists(bucket, path))
    return error(404, QStringLiteral("not_found"), QStringLiteral("Object not found"));
  // This also proves that the body is an object, which the value() call below requires.
  const std::optional<int64_t> seconds = expiresInOf(*body);
  if (!seconds) return badExpiresIn();
  Json answer = Json::object();
  answer["signedURL"] = signedUrl(bucket, path, *seconds, body->value("transform", Json()), caller).toStdString();
  return ServerResponse::json(200, answer);
}

ServerResponse StorageService::signMany(const QString &bucket, const ServerRequest &request, const Caller &caller) {
  const std::optional<Json> body = storageJsonBody(request);
  if (!body) return nestedTooDeeply();
  const std::optional<int64_t> seconds = expiresInOf(*body);
  if (!seconds) return badExpiresIn();
  const Json paths = body->value("paths", Json());
  if (!paths.is_array()) return error(400, QStringLiteral("InvalidRequest"), QStringLiteral("body must have required property 'paths'"));
  Json answers = Json::array();
  // Each path gets its own answer in the order asked, so one unreadable path does not fail the
  // rest. An entry that is not text turns into an empty path, which validPath() refuses before any
  // query runs.
  for (const Json &p : paths) {
    const QString path = p.is_string() ? fromStd(p.get<std::string>()) : QString();
    Json answer = Json::object();
    const bool readable = validPath(path) && mayRead(path, caller) && exists(bucket, path);
    answer["error"] = readable ? Json() : Json("Either the object does not exist or you do not have access to it");
    answer["path"] = p;
    answer["signedURL"] = readable ? Json(signedUrl(bucket, path, *seconds, Json(), caller).toStdString()) : Json();
    answers.push_back(std::move(answer));
  }
  return ServerResponse::json(200, answers);
}

ServerResponse StorageService::list(const QString &bucket, const ServerRequest &request, const Caller &caller) {
  const std::optional<Json> body = storageJsonBody(request);
  if (!body) return nestedTooDeeply();
  if (!body->is_object() || !body->contains("prefix") || !(*body)["prefix"].is_string())
    return error(400, QStringLiteral("InvalidRequest"), QStringLiteral("body must have required property 'prefix'"));
  QString folder = jsonString(*body, "prefix");
  while (folder.startsWith(QLatin1Char('/'))) folder.remove(0, 1);
  // The closing slash keeps the prefix at a folder boundary: "/u1/notes" becomes "u1/notes/",
  // which does not match "u1/notes2/a.png". An empty folder stays empty and lists from the top.
  if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  const QString search = jsonString(*body, "search");
  // A missing, negative or non-numeric value gets the fallback; fractions are cut off, so 2.9
  // counts as 2.
  const auto count = [&](const char *key, int64_t fallback) {
    const Json v = body->value(key, Json());
    return v.is_number() && v.get<double>() >= 0 ? int64_t(v.get<double>()) : fallback;
  };
  const int64_t limit = count("limit", 100), offset = count("offset", 0);
  const Json sortBy = body->value("sortBy", Json::object());
  const QString column = sortBy.is_object() ? jsonString(sortBy, "column", QStringLiteral("name")) : QStringLiteral("name");
  const bool descending = sortBy.is_object() && jsonString(sortBy, "order").toLower() == QLatin1String("desc");

  // Objects directly in the folder, and the folders below it, of what the caller may read.
  struct Entry {
    QString name;
    Json json;
    int64_t created = 0, updated = 0;
  };
  QList<Entry> entries;
  QStringList folders;
  // Comparing the leading characters, rather than using LIKE, keeps "%" and "_" in folder names
  // literal.
  const auto rows = _db.query(QStringLiteral("SELECT name, mime, cache_control, size, created_at, updated_at FROM storage_objects"
                                             " WHERE bucket = ? AND substr(name, 1, length(?)) = ? ORDER BY name"),
                              {bucket, folder, folder});
  for (const SqlRow &row : rows) {
    const QString name = std::get<QString>(row[0]);
    const QString rest = name.mid(folder.size());
    const QString segment = rest.section(QLatin1Char('/'), 0, 0);
    if (!search.isEmpty() && !segment.startsWith(search, Qt::CaseInsensitive)) continue;
    // Tested before folders are collected, so a folder shows up only when it holds at least one
    // object the caller may read.
    if (!mayRead(name, caller)) continue;
    // With folder "u1/", the name "u1/notes/a.png" leaves "notes/a.png" and yields the folder
    // "notes" once, however many objects lie below it; "u1/b.png" yields the object "b.png".
    if (rest.contains(QLatin1Char('/'))) {
      if (folders.contains(segment)) continue;
      folders << segment;
      entries.append(Entry{segment, Json{{"name", toStd(segment)}, {"id", nullptr}, {"updated_at", nullptr}, {"created_at", nullptr},
                                         {"last_accessed_at", nullptr}, {"metadata", nullptr}}});
      continue;
    }
    const int64_t created = std::get<int64_t>(row[4]), updated = std::get<int64_t>(row[5]);
    const auto *mime = std::get_if<QString>(&row[1]);
    const auto *cache = std::get_if<QString>(&row[2]);
    Json metadata = Json::object();
    metadata["size"] = std::get<int64_t>(row[3]);
    metadata["mimetype"] = mime ? toStd(*mime) : std::string("application/octet-stream");
    metadata["cacheControl"] = cache ? toStd(*cache) : std::string();
    metadata["lastModified"] = toStd(storageTime(updated));
    metadata["contentLength"] = std::get<int64_t>(row[3]);
    metadata["httpStatusCode"] = 200;
    Json entry = Json::object();
    entry["name"] = toStd(segment);
    entry["id"] = toStd(objectIdOf(bucket, name));
    entry["updated_at"] = toStd(storageTime(updated));
    entry["created_at"] = toStd(storageTime(created));
    entry["last_accessed_at"] = toStd(storageTime(updated));
    entry["metadata"] = metadata;
    entries.append(Entry{segment, entry, created, updated});
  }
  // Folders carry no times: they sort as the greatest values, as nulls do in the database.
  const auto key = [&](const Entry &e) -> std::optional<int64_t> {
    if (e.json["id"].is_null()) return std::nullopt;
    // Any column other than name and created_at sorts by the update time.
    return column == QLatin1String("created_at") ? e.created : e.updated;
  };
  std::stable_sort(entries.begin(), entries.end(), [&](const Entry &a, const Entry &b) {
    if (column == QLatin1String("name")) return descending ? b.name < a.name : a.name < b.name;
    const auto x = key(a), y = key(b);
    // Equal times, and two folders, fall back to ascending names in both directions. This also
    // keeps the negation below a strict ordering, since equal keys never reach it.
    if (x == y) return a.name < b.name;
    const bool less = !x ? false : (!y ? true : *x < *y);
    return descending ? !less : less;
  });
  Json out = Json::array();
  // Paging counts the visible, folded and sorted entries, not table rows: offset 3 with limit 2
  // gives entries 3 and 4, counted from zero, and an offset past the end gives an empty list.
  for (qsizetype i = offset; i < entries.size() && i < offset + limit; ++i) out.push_back(entries[i].json);
  return ServerResponse::json(200, out);
}

ServerResponse StorageService::fetchSigned(const QString &bucket, const QString &path, const ServerRequest &request) {
  const auto claims = _signer.verify(request.queryValue(QStringLiteral("token")).toUtf8(), _clock.now().micros() / 1'000'000);
  // The token must name exactly this object, so a valid token for one path does not open another.
  if (!claims || jsonString(*claims, "url") != bucket + QLatin1Char('/') + path)
    return error(400, QStringLiteral("InvalidJWT"), QStringLiteral("invalid signature or expired token"));
  // An address handed on opens only while its signer may still read the object: when a share
  // ends, so do the addresses its grantee signed under it.
  const std::optional<Caller> signer = signerOf(*claims);
  if (!signer || !mayRead(path, *signer)) return error(404, QStringLiteral("not_found"), QStringLiteral("Object not found"));
  return sendObject(bucket, path);
}

std::optional<Caller> StorageService::signerOf(const Json &claims) {
  // A token that names no signer cannot be checked against anyone's rights, so it opens nothing:
  // the app signs a fresh address each time it opens a file.
  const QString userId = jsonString(claims, "signer");
  if (userId.isEmpty()) return std::nullopt;
  // The account is looked up at each fetch, so addresses signed by a deleted or deactivated user
  // stop working before they expire.
  const auto rows = _db.query(QStringLiteral("SELECT email FROM auth_users WHERE id = ? AND active = 1"), {userId});
  if (rows.empty()) return std::nullopt;
  return Caller{userId, std::get<QString>(rows.front().front()), {}};
}

}  // namespace localbackend
