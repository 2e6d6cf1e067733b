#include "localbackend/storage_service.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QUrl>

#include "localbackend/access_policy.h"
#include "localbackend/server_clock.h"
#include "localbackend/sqlite_db.h"
#include "localbackend/token_signer.h"

namespace localbackend {

namespace {

const QString bucketName = QStringLiteral("attachments");

bool validPath(const QString &path) {
  if (path.isEmpty() || path.size() > 1024) return false;
  for (const QString &segment : path.split(QLatin1Char('/'))) {
    if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")) return false;
    if (segment.contains(QLatin1Char('\\')) || segment.contains(QChar(0))) return false;
  }
  return true;
}

QString ownerSegment(const QString &path) { return path.section(QLatin1Char('/'), 0, 0); }

}  // namespace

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
  body["statusCode"] = toStd(QString::number(status));
  body["error"] = toStd(error);
  body["message"] = toStd(message);
  return ServerResponse::json(status, body);
}

QString StorageService::fileOf(const QString &bucket, const QString &path) const {
  const QByteArray digest = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex();
  return _root + QLatin1Char('/') + bucket + QLatin1Char('/') + QString::fromLatin1(digest);
}

ServerResponse StorageService::handle(const ServerRequest &request, const Caller &caller) {
  QString rest = request.path.mid(int(qstrlen("/storage/v1")));
  bool signedForm = false, render = false, authenticated = false;
  if (rest.startsWith(QLatin1String("/object/sign/"))) {
    signedForm = true;
    rest = rest.mid(int(qstrlen("/object/sign/")));
  } else if (rest.startsWith(QLatin1String("/render/image/sign/"))) {
    signedForm = render = true;
    rest = rest.mid(int(qstrlen("/render/image/sign/")));
  } else if (rest.startsWith(QLatin1String("/object/authenticated/"))) {
    authenticated = true;
    rest = rest.mid(int(qstrlen("/object/authenticated/")));
  } else if (rest.startsWith(QLatin1String("/object/"))) {
    rest = rest.mid(int(qstrlen("/object/")));
  } else {
    return error(404, QStringLiteral("not_found"), QStringLiteral("Route not found"));
  }
  const QString bucket = rest.section(QLatin1Char('/'), 0, 0);
  const QString path = rest.section(QLatin1Char('/'), 1);
  if (bucket != bucketName) return error(404, QStringLiteral("Bucket not found"), QStringLiteral("Bucket not found"));

  if (signedForm) {
    if (!validPath(path)) return error(400, QStringLiteral("InvalidKey"), QStringLiteral("Invalid key: ") + path);
    if (request.method == "POST" && !render) return sign(bucket, path, request, caller, false);
    if (request.method == "GET" || request.method == "HEAD") return fetchSigned(bucket, path, request);
    return error(405, QStringLiteral("method_not_allowed"), QStringLiteral("Method not allowed"));
  }
  if (path.isEmpty() && request.method == "DELETE" && !authenticated) return removePrefixes(bucket, request, caller);
  if (!validPath(path)) return error(400, QStringLiteral("InvalidKey"), QStringLiteral("Invalid key: ") + path);
  if (request.method == "GET" || request.method == "HEAD") return download(bucket, path, caller);
  if ((request.method == "POST" || request.method == "PUT") && !authenticated) return upload(bucket, path, request, caller);
  return error(405, QStringLiteral("method_not_allowed"), QStringLiteral("Method not allowed"));
}

ServerResponse StorageService::upload(const QString &bucket, const QString &path, const ServerRequest &request,
                                      const Caller &caller) {
  if (!caller.signedIn() || ownerSegment(path) != caller.userId)
    return error(403, QStringLiteral("Unauthorized"), QStringLiteral("new row violates row-level security policy"));
  const bool upsert = request.method == "PUT" || request.header("x-upsert").toLower() == "true";
  const auto existing = _db.query(QStringLiteral("SELECT 1 FROM storage_objects WHERE bucket = ? AND name = ?"), {bucket, path});
  if (!existing.empty() && !upsert)
    return error(409, QStringLiteral("Duplicate"), QStringLiteral("The resource already exists"));
  QSaveFile file(fileOf(bucket, path));
  if (!file.open(QIODevice::WriteOnly) || file.write(request.body) != request.body.size() || !file.commit())
    return error(500, QStringLiteral("internal"), QStringLiteral("Could not store the object"));
  const int64_t now = _clock.now().micros();
  QString mime = QString::fromUtf8(request.header("Content-Type"));
  if (mime.isEmpty()) mime = QStringLiteral("application/octet-stream");
  _db.query(QStringLiteral("INSERT INTO storage_objects (bucket, name, owner_id, mime, cache_control, size, created_at, updated_at)"
                           " VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (bucket, name) DO UPDATE SET mime = excluded.mime,"
                           " cache_control = excluded.cache_control, size = excluded.size, updated_at = excluded.updated_at"),
            {bucket, path, caller.userId, mime, QString::fromUtf8(request.header("cache-control")), int64_t(request.body.size()),
             now, now});
  Json body = Json::object();
  body["Key"] = toStd(bucket + QLatin1Char('/') + path);
  body["Id"] = toStd(newUuid());
  return ServerResponse::json(200, body);
}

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
  b.append(accessCondition(attachments, caller, Access::read));
  return !_db.query(b.sql, b.params).empty();
}

ServerResponse StorageService::sendObject(const QString &bucket, const QString &path) {
  const auto rows = _db.query(QStringLiteral("SELECT mime, cache_control FROM storage_objects WHERE bucket = ? AND name = ?"),
                              {bucket, path});
  QFile file(fileOf(bucket, path));
  if (rows.empty() || !file.open(QIODevice::ReadOnly))
    return error(404, QStringLiteral("not_found"), QStringLiteral("Object not found"));
  ServerResponse r;
  r.status = 200;
  r.body = file.readAll();
  const auto *mime = std::get_if<QString>(&rows.front()[0]);
  r.setHeader("Content-Type", mime ? mime->toUtf8() : QByteArray("application/octet-stream"));
  const auto *cache = std::get_if<QString>(&rows.front()[1]);
  if (cache && !cache->isEmpty()) r.setHeader("Cache-Control", cache->toUtf8());
  return r;
}

ServerResponse StorageService::download(const QString &bucket, const QString &path, const Caller &caller) {
  // An object the caller may not read answers as missing.
  if (!mayRead(path, caller)) return error(404, QStringLiteral("not_found"), QStringLiteral("Object not found"));
  return sendObject(bucket, path);
}

ServerResponse StorageService::removePrefixes(const QString &bucket, const ServerRequest &request, const Caller &caller) {
  const Json body = parseJson(request.body.toStdString(), false);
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

ServerResponse StorageService::sign(const QString &bucket, const QString &path, const ServerRequest &request,
                                    const Caller &caller, bool) {
  if (!mayRead(path, caller)) return error(404, QStringLiteral("not_found"), QStringLiteral("Object not found"));
  if (_db.query(QStringLiteral("SELECT 1 FROM storage_objects WHERE bucket = ? AND name = ?"), {bucket, path}).empty())
    return error(404, QStringLiteral("not_found"), QStringLiteral("Object not found"));
  const Json body = parseJson(request.body.toStdString(), false);
  const auto expires = body.is_object() ? body.find("expiresIn") : Json::const_iterator();
  if (!body.is_object() || expires == body.end() || !expires->is_number() || expires->get<double>() < 1)
    return error(400, QStringLiteral("InvalidRequest"), QStringLiteral("body must have required property 'expiresIn'"));
  const int64_t now = _clock.now().micros() / 1'000'000;
  Json claims = Json::object();
  claims["url"] = toStd(bucket + QLatin1Char('/') + path);
  claims["iat"] = now;
  claims["exp"] = now + int64_t(expires->get<double>());
  const bool transform = body.contains("transform") && body["transform"].is_object();
  QByteArray encodedPath;
  for (const QString &segment : path.split(QLatin1Char('/'))) encodedPath += '/' + QUrl::toPercentEncoding(segment);
  const QByteArray prefix = transform ? QByteArray("/render/image/sign/") : QByteArray("/object/sign/");
  QByteArray url = prefix + bucket.toUtf8() + encodedPath + "?token=" + _signer.sign(claims);
  if (transform) {
    // The image is served as stored: resizing is left to the viewer.
    const Json &t = body["transform"];
    for (const char *key : {"width", "height", "resize"})
      if (t.contains(key)) url += '&' + QByteArray(key) + '=' + QUrl::toPercentEncoding(fromStd(t[key].is_string() ? t[key].get<std::string>() : jsonText(t[key])));
  }
  Json answer = Json::object();
  answer["signedURL"] = url.toStdString();
  return ServerResponse::json(200, answer);
}

ServerResponse StorageService::fetchSigned(const QString &bucket, const QString &path, const ServerRequest &request) {
  const auto claims = _signer.verify(request.queryValue(QStringLiteral("token")).toUtf8(), _clock.now().micros() / 1'000'000);
  if (!claims || jsonString(*claims, "url") != bucket + QLatin1Char('/') + path)
    return error(400, QStringLiteral("InvalidJWT"), QStringLiteral("invalid signature or expired token"));
  return sendObject(bucket, path);
}

}  // namespace localbackend
