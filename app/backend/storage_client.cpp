/*
 * Talks to the storage service over HTTP. Each operation has its path checked and encoded by
 * objectPath(), builds an HttpRequest and hands it to send(). That function adds the key and the
 * current bearer token and turns any status outside 200 to 299 into a StorageError, so the
 * operations deal with success alone. A refused token is reported to the auth client on the way,
 * but the request is not repeated here.
 */
#include "app/backend/storage_client.h"

#include <QRegularExpression>

#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/backend/backend_errors.h"
#include "app/backend/http_call.h"
#include "engine/infra/json.h"

namespace {

// "error" fills in for an empty "message" and is also kept by itself, because send() compares it
// with "InvalidJWT". When the parsed value is no object, the raw body becomes the message.
StorageError storageErrorFrom(int status, const QByteArray &body) {
  const Json json = parseJson(body.toStdString(), false);
  if (json.is_object()) {
    QString message = jsonString(json, "message");
    const QString error = jsonString(json, "error");
    if (message.isEmpty()) message = error;
    return StorageError(status, message, error);
  }
  return StorageError(status, QString::fromUtf8(body).trimmed());
}

QCoro::Task<HttpResponse> send(BackendClient *client, HttpRequest request) {
  // Held for the whole call: a refusal must name the token this request carried, even if the
  // client has taken a new one while the answer was under way.
  const QString bearer = co_await client->auth().bearerToken();
  request.headers.prepend({"Authorization", "Bearer " + bearer.toUtf8()});
  request.headers.prepend({"apikey", client->config().apiKey.toUtf8()});
  request.transferTimeoutMs = backendTransferTimeoutMs;
  HttpResponse response = co_await sendHttp(client->network(), client->clock(), std::move(request));
  if (response.status < 200 || response.status >= 300) {
    StorageError error = storageErrorFrom(response.status, response.body);
    // The storage service answers a token it does not take with 400 and "InvalidJWT".
    if (response.status == 401 || error.error() == QLatin1String("InvalidJWT")) client->auth().accessTokenRefused(bearer);
    throw error;
  }
  co_return response;
}

QUrl storageUrl(BackendClient &client, const QByteArray &encodedPath) {
  // The path arrives percent-encoded and is parsed as such, so "a%20b" stays as it is and is not
  // encoded again.
  return QUrl::fromEncoded(client.config().endpoint(QStringLiteral("/storage/v1")).toEncoded() + encodedPath,
                           QUrl::StrictMode);
}

}  // namespace

QByteArray StorageClient::objectPath(const QString &bucket, const QString &path) {
  // The bucket goes into the path unencoded, so the pattern admits only characters that need no
  // encoding. \z is used because $ would also match before a final newline.
  static const QRegularExpression bucketName(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9_.-]*\\z"));
  if (!bucketName.match(bucket).hasMatch()) throw StorageError(400, QStringLiteral("Invalid bucket name"));
  QByteArray out = "/object/" + bucket.toUtf8();
  const QStringList segments = path.split(QLatin1Char('/'));
  // Bucket "img" with "notes/a b.png" gives "/object/img/notes/a%20b.png". An empty path, a slash
  // at either end and a double slash each produce an empty segment and are refused. Dots need
  // their own check, as percent-encoding leaves them unchanged.
  for (const QString &segment : segments) {
    if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
      throw StorageError(400, QStringLiteral("Invalid object path"));
    out += '/' + QUrl::toPercentEncoding(segment);
  }
  return out;
}

QCoro::Task<QString> StorageClient::upload(const QString &bucket, const QString &path, const QByteArray &bytes,
                                           UploadOptions options) {
  HttpRequest request;
  request.method = "POST";
  request.url = storageUrl(_client, objectPath(bucket, path));
  request.headers = {{"Content-Type", options.contentType.toUtf8()},
                     {"cache-control", "max-age=" + options.cacheControlSeconds.toUtf8()},
                     {"x-upsert", options.upsert ? "true" : "false"}};
  request.body = bytes;
  co_await send(&_client, std::move(request));
  co_return path;
}

QCoro::Task<QByteArray> StorageClient::download(const QString &bucket, const QString &path) {
  HttpRequest request;
  request.url = storageUrl(_client, objectPath(bucket, path));
  const HttpResponse response = co_await send(&_client, std::move(request));
  co_return response.body;
}

QCoro::Task<QUrl> StorageClient::createSignedUrl(const QString &bucket, const QString &path, int expiresInSeconds,
                                                std::optional<ImageTransform> transform) {
  Json body = Json::object();
  body["expiresIn"] = expiresInSeconds;
  if (transform) {
    Json t = Json::object();
    t["width"] = transform->width;
    t["height"] = transform->height;
    t["resize"] = toStd(transform->resize);
    body["transform"] = t;
  }
  HttpRequest request;
  request.method = "POST";
  // Drops the leading "/object" and puts the signing prefix there: "/object/img/a.png" becomes
  // "/object/sign/img/a.png".
  request.url = storageUrl(_client, "/object/sign" + objectPath(bucket, path).mid(int(qstrlen("/object"))));
  request.headers = {{"Content-Type", "application/json"}};
  request.body = QByteArray::fromStdString(jsonText(body));
  const HttpResponse response = co_await send(&_client, std::move(request));
  const Json json = parseJson(response.body.toStdString(), false);
  QString signedPath = jsonString(json, "signedURL");
  // Either spelling of the field is accepted.
  if (signedPath.isEmpty()) signedPath = jsonString(json, "signedUrl");
  if (signedPath.isEmpty()) throw StorageError(response.status, QStringLiteral("The storage answered no signed address"));
  // storageUrl() simply joins its two parts, so the slash between them has to be there. The
  // answered path is relative to /storage/v1 and is taken as already encoded, its query included.
  if (!signedPath.startsWith(QLatin1Char('/'))) signedPath.prepend(QLatin1Char('/'));
  co_return storageUrl(_client, signedPath.toUtf8());
}

QCoro::Task<> StorageClient::remove(const QString &bucket, const QStringList &paths) {
  Json prefixes = Json::array();
  for (const QString &p : paths) {
    // Called for its exception alone. One bad path stops the whole removal before a request is
    // sent; the body then carries the paths unencoded, as JSON strings.
    objectPath(bucket, p);  // the same checks as for single objects
    prefixes.push_back(toStd(p));
  }
  Json body = Json::object();
  body["prefixes"] = prefixes;
  HttpRequest request;
  request.method = "DELETE";
  // objectPath() refuses an empty path, so a dummy segment is added and cut off again:
  // "/object/img/x" less two characters is "/object/img".
  request.url = storageUrl(_client, objectPath(bucket, QStringLiteral("x")).chopped(2));
  request.headers = {{"Content-Type", "application/json"}};
  request.body = QByteArray::fromStdString(jsonText(body));
  co_await send(&_client, std::move(request));
}
