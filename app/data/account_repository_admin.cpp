// The administration and operations operations of AccountRepository.
#include <QDateTime>
#include <stdexcept>

#include "app/data/account_repository.h"
#include "app/backend/backend_client.h"
#include "app/backend/data_query.h"

namespace detail_account_admin {

// Turns an absent value into JSON null, so that its key stays in the request; a present but empty
// string goes out as "".
Json nullableText(const std::optional<QString> &value) { return value ? Json(toStd(*value)) : Json(); }

// Builds the list in the order of the rows. Anything but an array, null included, gives an empty
// list, whereas a single row that T::fromJson rejects by throwing costs the caller the whole list.
template <class T>
QList<T> readAll(const Json &rows) {
  QList<T> list;
  if (!rows.is_array()) return list;
  for (const Json &row : rows) list.append(T::fromJson(row));
  return list;
}

}  // namespace detail_account_admin

using namespace detail_account_admin;

// Sends the user actions to one edge function, which tells them apart by the body's "action". A
// reply carrying an error throws in invokeEdgeFunction, so methods that ignore the reply still
// report a failure.
QCoro::Task<Json> AccountRepository::admin(Json body) {
  BackendClient &backend = _backend;
  co_return co_await invokeEdgeFunction(backend, QStringLiteral("admin-users"), body);
}

QCoro::Task<QList<Profile>> AccountRepository::listUsers() {
  const Json request = Json{{"action", "list"}};
  const Json reply = co_await admin(request);
  // The object check comes first because value() throws on other JSON types. A missing "users"
  // falls back to an empty array, and a null one ends as an empty list in readAll.
  co_return readAll<Profile>(reply.is_object() ? reply.value("users", Json::array()) : Json::array());
}

QCoro::Task<> AccountRepository::createUser(QString email, QString password, UserRole role,
                                            std::optional<QString> companyId, QString firstName, QString infix,
                                            QString lastName) {
  Json body = Json::object();
  body["action"] = "create";
  body["email"] = toStd(email);
  body["password"] = toStd(password);
  body["role"] = toStd(userRoleWire(role));
  // Without a company the key is sent as null, while the names are plain strings, so an empty
  // infix is sent as "".
  body["company_id"] = nullableText(companyId);
  body["first_name"] = toStd(firstName);
  body["infix"] = toStd(infix);
  body["last_name"] = toStd(lastName);
  co_await admin(body);
}

// Treats absent values in two ways: a name goes out as null, while role and company are left out
// of the body. A call that passes only a role therefore sends the action, the id, the role and
// three null names, with no "company_id" key.
QCoro::Task<> AccountRepository::updateUser(QString userId, std::optional<QString> companyId,
                                            std::optional<QString> firstName, std::optional<QString> infix,
                                            std::optional<QString> lastName, std::optional<UserRole> role) {
  Json body = Json::object();
  body["action"] = "update";
  body["id"] = toStd(userId);
  body["first_name"] = nullableText(firstName);
  body["infix"] = nullableText(infix);
  body["last_name"] = nullableText(lastName);
  if (role) body["role"] = toStd(userRoleWire(*role));
  if (companyId) body["company_id"] = toStd(*companyId);
  co_await admin(body);
}

QCoro::Task<> AccountRepository::setActive(QString userId, bool active) {
  const Json request = Json{{"action", "setActive"}, {"id", toStd(userId)}, {"active", active}};
  co_await admin(request);
}

QCoro::Task<> AccountRepository::deleteUser(QString userId) {
  const Json request = Json{{"action", "delete"}, {"id", toStd(userId)}};
  co_await admin(request);
}

QCoro::Task<> AccountRepository::disableUserMfa(QString userId) {
  const Json request = Json{{"action", "disableMfa"}, {"id", toStd(userId)}};
  co_await admin(request);
}

QCoro::Task<QList<Company>> AccountRepository::listCompanies() {
  BackendClient &backend = _backend;
  const Json rows = co_await backend.from(QStringLiteral("companies")).select().order(QStringLiteral("name"), Order::asc).rows();
  co_return readAll<Company>(rows);
}

QCoro::Task<Company> AccountRepository::createCompany(QString name) {
  BackendClient &backend = _backend;
  const Json request = Json{{"name", toStd(name)}};
  // select() asks for the inserted row back, so the returned Company is read from that row and not
  // built from the name passed in.
  const Json row = co_await backend.from(QStringLiteral("companies")).insert(request).select().single().row();
  co_return Company::fromJson(row);
}

QCoro::Task<QList<LegalConsent>> AccountRepository::fetchLegalConsents(QString userId) {
  BackendClient &backend = _backend;
  const Json rows = co_await backend.from(QStringLiteral("legal_consents"))
                        .select(QStringLiteral("doc,doc_version,accepted_at,lang,ip,source"))
                        .eq(QStringLiteral("user_id"), userId)
                        .order(QStringLiteral("accepted_at"), Order::desc)
                        .rows();
  co_return readAll<LegalConsent>(rows);
}

QCoro::Task<QList<OrphanAttachment>> AccountRepository::fetchOrphanAttachments() {
  BackendClient &backend = _backend;
  const Json reply = co_await backend.rpc(QStringLiteral("admin_orphan_attachments"));
  co_return readAll<OrphanAttachment>(reply);
}

// Maps paths to decoded bytes as the reply lists them. A requested path that the reply omits has
// no entry, and a reply without a "files" list gives an empty map, so look a path up before using
// its bytes. If a path comes twice, the later entry replaces the earlier one.
QCoro::Task<QHash<QString, QByteArray>> AccountRepository::fetchOrphanBytes(QStringList paths) {
  BackendClient &backend = _backend;
  Json list = Json::array();
  for (const QString &path : paths) list.push_back(toStd(path));
  const Json request = Json{{"action", "download"}, {"paths", list}};
  const Json reply =
      co_await invokeEdgeFunction(backend, QStringLiteral("admin-attachments"), request);
  QHash<QString, QByteArray> files;
  if (!reply.is_object()) co_return files;
  auto it = reply.find("files");
  if (it == reply.end() || !it->is_array()) co_return files;
  for (const Json &file : *it)
    if (file.is_object())
      files.insert(jsonString(file, "path"), QByteArray::fromBase64(jsonString(file, "data").toLatin1()));
  co_return files;
}

QCoro::Task<int64_t> AccountRepository::deleteOrphanAttachments(QStringList paths) {
  BackendClient &backend = _backend;
  Json list = Json::array();
  for (const QString &path : paths) list.push_back(toStd(path));
  const Json request = Json{{"action", "delete"}, {"paths", list}};
  const Json reply =
      co_await invokeEdgeFunction(backend, QStringLiteral("admin-attachments"), request);
  if (!reply.is_object()) co_return 0;
  auto it = reply.find("deleted");
  if (it == reply.end() || !it->is_number()) co_return 0;
  // The result is the number the function reports, not the number of paths asked for. A count
  // written as 3.0 is a float in JSON and is cast to 3.
  co_return it->is_number_integer() ? it->get<int64_t>() : int64_t(it->get<double>());
}

QCoro::Task<QList<Json>> AccountRepository::fetchServerHealth() {
  BackendClient &backend = _backend;
  // 24 * 3600 * 1000 is 86,400,000 ms, so the window opens one day before the local clock's
  // present time.
  const QString since = UtcTime::fromMillis(QDateTime::currentMSecsSinceEpoch() - 24LL * 3600 * 1000).toIsoMicros();
  const Json request = Json{{"p_since", toStd(since)}};
  const Json reply = co_await backend.rpc(QStringLiteral("server_health_recent"), request);
  // Stricter than readAll: a reply of the wrong shape throws here, so an empty list means that no
  // samples came back.
  if (!reply.is_array()) throw std::runtime_error("The health reply is not a list");
  QList<Json> samples;
  for (const Json &element : reply) {
    // contains() must come before the [] lookups: the element is const, and [] on a const object
    // is undefined for a missing key. One malformed sample fails the whole call.
    if (!element.is_object() || !element.contains("data") || !element["data"].is_object())
      throw std::runtime_error("A health sample has no data object");
    samples.append(element["data"]);
  }
  co_return samples;
}

QCoro::Task<QList<RetentionRun>> AccountRepository::fetchRetentionRuns() {
  BackendClient &backend = _backend;
  // The limit counts rows of all tasks together, newest first: two tasks that run equally often
  // get about 7 of the 14 each.
  const Json rows = co_await backend.from(QStringLiteral("retention_runs"))
                        .select(QStringLiteral("task,ran_at,ok,result"))
                        .order(QStringLiteral("ran_at"), Order::desc)
                        .limit(14)
                        .rows();
  co_return readAll<RetentionRun>(rows);
}

QCoro::Task<QList<OpsAlert>> AccountRepository::fetchOpsAlerts() {
  BackendClient &backend = _backend;
  // Sorted by the last sending, so an alert with a high send count still drops out once ten others
  // were sent more recently.
  const Json rows = co_await backend.from(QStringLiteral("ops_alerts"))
                        .select(QStringLiteral("key,last_sent_at,send_count,suppressed_count,last_subject"))
                        .order(QStringLiteral("last_sent_at"), Order::desc)
                        .limit(10)
                        .rows();
  co_return readAll<OpsAlert>(rows);
}
