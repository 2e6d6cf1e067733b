/*
 * Chooses the limit for a request's body from its method and path alone. The checks run from top
 * to bottom and the first match decides, so exact paths must stay above the prefixes that cover
 * them. A request that matches nothing gets the default rule.
 */
#include "localbackend/route_bodies.h"

namespace localbackend {

namespace {

// "/storage/v1/object/<bucket>/<name>" written with POST or PUT: an object's bytes.
bool isUpload(const ServerRequest &request) {
  static const QLatin1String prefix("/storage/v1/object/");
  if ((request.method != "POST" && request.method != "PUT") || !request.path.startsWith(prefix)) return false;
  const QString rest = request.path.mid(prefix.size());
  static const QStringList notObjects = {QStringLiteral("sign"), QStringLiteral("list"), QStringLiteral("authenticated")};
  // "photos/a.png" is an upload; "photos" alone names no object, and "sign/photos/a.png" is an
  // operation on one.
  return rest.contains(QLatin1Char('/')) && !notObjects.contains(rest.section(QLatin1Char('/'), 0, 0));
}

}  // namespace

BodyRule bodyRuleOf(const ServerRequest &request) {
  const QString &path = request.path;
  const QByteArray &method = request.method;
  const BodyRule none;
  if (method == "GET" || method == "HEAD") return none;
  if (path.startsWith(QLatin1String("/storage/v1/"))) {
    if (isUpload(request)) return {uploadBodyBytes, true};
    return {smallBodyBytes};
  }
  // Stays below the storage branch, because a DELETE there still gets the small limit.
  if (method == "DELETE") return none;
  if (path.startsWith(QLatin1String("/rest/v1/"))) return {dataBodyBytes};
  if (path == QLatin1String("/auth/v1/authorize")) return {formBodyBytes};
  if (path == QLatin1String("/auth/v1/health")) return none;
  if (path.startsWith(QLatin1String("/auth/v1/"))) return {smallBodyBytes};
  if (path == QLatin1String("/functions/v1/contact-submit")) return {contactBodyBytes};
  if (path.startsWith(QLatin1String("/functions/v1/"))) return {smallBodyBytes};
  return none;
}

}  // namespace localbackend
