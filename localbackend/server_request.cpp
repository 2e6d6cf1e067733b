/*
 * Gives requests and responses their lookup and construction helpers, and turns a raw query string
 * into decoded pairs. Headers and query parameters stay in ordered lists, so lookups are linear
 * and the first match wins when a name repeats.
 */
#include "localbackend/server_request.h"

#include <QUrl>

namespace localbackend {

QByteArray ServerRequest::header(const QByteArray &name) const {
  for (const auto &[key, value] : headers)
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  return {};
}

QByteArray ServerRequest::bearerToken() const {
  const QByteArray value = header("Authorization");
  // The scheme and its space take seven characters; the size test comes first so that shorter
  // values are refused at once.
  if (value.size() < 7 || value.left(7).toLower() != "bearer ") return {};
  return value.mid(7).trimmed();
}

bool ServerRequest::hasQuery(const QString &key) const {
  for (const auto &pair : query)
    if (pair.first == key) return true;
  return false;
}

// An absent key and a key with an empty value both answer empty here; hasQuery tells them apart.
QString ServerRequest::queryValue(const QString &key) const {
  for (const auto &pair : query)
    if (pair.first == key) return pair.second;
  return {};
}

ServerResponse ServerResponse::json(int status, const Json &body) {
  ServerResponse r;
  r.status = status;
  r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")));
  r.body = QByteArray::fromStdString(jsonText(body));
  return r;
}

ServerResponse ServerResponse::empty(int status) {
  ServerResponse r;
  r.status = status;
  return r;
}

// Replaces the first header of that name whatever its case, keeping its position and original
// spelling, and appends when there is none.
void ServerResponse::setHeader(const QByteArray &name, const QByteArray &value) {
  for (auto &pair : headers)
    if (pair.first.compare(name, Qt::CaseInsensitive) == 0) {
      pair.second = value;
      return;
    }
  headers.append(qMakePair(name, value));
}

QList<QPair<QString, QString>> decodeQuery(const QByteArray &raw) {
  QList<QPair<QString, QString>> out;
  for (QByteArray part : raw.split('&')) {
    if (part.isEmpty()) continue;
    // Plus signs must become spaces before percent-decoding, or an encoded plus would be lost too:
    // "b=%2B+x" gives "+ x".
    part.replace('+', ' ');
    // Only the first "=" separates, so "t=a=b" gives the value "a=b"; a part without one becomes a
    // key with an empty value.
    const int eq = part.indexOf('=');
    const QByteArray key = eq < 0 ? part : part.left(eq);
    const QByteArray value = eq < 0 ? QByteArray() : part.mid(eq + 1);
    out.append({QUrl::fromPercentEncoding(key), QUrl::fromPercentEncoding(value)});
  }
  return out;
}

const char *reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 416: return "Range Not Satisfiable";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
  }
}

}  // namespace localbackend
