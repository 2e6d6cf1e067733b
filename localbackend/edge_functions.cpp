/*
 * Answers calls to the named edge functions that the app makes by POST with a JSON object as body.
 * One dispatcher checks name, method, sign-in and body in that order, then hands over to a private
 * method, to the vault unlock member or to the diagram renderer, which alone answers later through
 * a callback. The others answer at once, working on the shared database, the auth service and the
 * file storage. Refusals are returned as an error body with a status, and an AuthFailure thrown by
 * a service is turned into one by the dispatcher.
 */
#include "localbackend/edge_functions.h"

#include <QSet>

#include "localbackend/auth_service.h"
#include "localbackend/diagram_renderer.h"
#include "engine/infra/json_nesting.h"
#include "localbackend/mfa_service.h"
#include "localbackend/orphan_attachments.h"
#include "localbackend/storage_service.h"
#include "localbackend/server_clock.h"
#include "localbackend/schema.h"
#include "localbackend/sqlite_db.h"
#include "localbackend/storage_service.h"
#include "localbackend/token_signer.h"

namespace localbackend {

// The shape shared by refusals here and in the diagram renderer: {"error": message} under the
// given status.
ServerResponse functionError(int status, const QString &message) {
  Json body = Json::object();
  body["error"] = toStd(message);
  return ServerResponse::json(status, body);
}

namespace detail_edge_functions {

ServerResponse ok() { return ServerResponse::json(200, Json{{"ok", true}}); }

// A missing key, a null and a value of another type all give nullopt, while "" comes back as an
// empty string. Callers rely on that difference to pass on "no value".
std::optional<QString> optionalText(const Json &body, const char *key) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_string()) return std::nullopt;
  return fromStd(it->get<std::string>());
}

}  // namespace detail_edge_functions

using namespace detail_edge_functions;

EdgeFunctions::EdgeFunctions(SqliteDb &db, ServerClock &clock, AuthService &auth, StorageService &storage, QByteArray vaultPepper,
                             std::unique_ptr<DiagramRenderer> diagrams)
    : _db(db),
      _clock(clock),
      _auth(auth),
      _storage(storage),
      _vaultUnlock(db, clock, std::move(vaultPepper)),
      _diagrams(std::move(diagrams)) {}

// Defined here, where diagram_renderer.h is included, because destroying the owned renderer needs
// its complete type. That destruction stops running renderings and waits for them; their replies
// are not sent.
EdgeFunctions::~EdgeFunctions() = default;

// Returns the answer, or nullopt when it goes through `later` instead. With nullopt, `later` may
// already have been called, since the renderer reports its refusals at once.
std::optional<ServerResponse> EdgeFunctions::handle(const QString &name, const ServerRequest &request, const Caller &caller,
                                                    const std::function<void(const ServerResponse &)> &later) {
  // A name must be listed here and also have its own branch below: the last return takes whatever
  // is left to be admin-users, so a name added only here would end up there.
  if (name != QLatin1String("mfa-recovery") && name != QLatin1String("record-consent") && name != QLatin1String("admin-users") &&
      name != QLatin1String("admin-attachments") && name != QLatin1String("mermaid-render") &&
      name != QLatin1String("vault-unlock") && name != QLatin1String("delete-account"))
    return functionError(404, QStringLiteral("Function not found"));
  if (request.method != "POST") return functionError(405, QStringLiteral("Method not allowed"));
  if (!caller.signedIn()) return functionError(401, QStringLiteral("Not signed in"));
  // Checked on the raw bytes, before the parser builds a tree from them.
  if (jsonNestsDeeperThan(request.body)) return functionError(400, QStringLiteral("Body nested too deeply"));
  const Json body = parseJson(request.body.toStdString(), false);
  // The functions below look up keys without checking the type of the body, so lists, strings and
  // numbers must stop here.
  if (!body.is_object()) return functionError(400, QStringLiteral("The body must be a JSON object"));
  if (name == QLatin1String("mermaid-render")) {
    // The connection goes along as the client: if it is destroyed first, the rendering stops and
    // `later` is not called.
    _diagrams->render(caller.userId, body, later, request.connection);
    return std::nullopt;
  }
  if (name == QLatin1String("vault-unlock")) return _vaultUnlock.handle(body, caller);
  try {
    if (name == QLatin1String("mfa-recovery")) return mfaRecovery(body, caller);
    if (name == QLatin1String("record-consent")) return recordConsent(body, caller);
    if (name == QLatin1String("admin-attachments")) return adminAttachments(body, caller);
    if (name == QLatin1String("delete-account")) return deleteAccount(body, caller);
    return adminUsers(body, caller);
  } catch (const AuthFailure &failure) {
    return functionError(failure.status, failure.message);
  }
}

// The gate on a pending second factor comes before the actions, so a caller in that state can
// reach only "redeem". Beyond it, "generate" asks for a verified factor and an aal2 session, while
// "clear" asks for nothing more.
ServerResponse EdgeFunctions::mfaRecovery(const Json &body, const Caller &caller) {
  const QString action = jsonString(body, "action");
  MfaService &mfa = _auth.mfa();
  // Without the second factor, a recovery code is the one way in; nothing else is open.
  if (caller.secondFactorPending && action != QLatin1String("redeem"))
    return functionError(403, QStringLiteral("Two-factor authentication must be verified first"));
  if (action == QLatin1String("generate")) {
    // Only a session that has passed the second factor may make codes that switch it off.
    if (!mfa.hasVerifiedFactor(caller.userId) || _auth.sessionAal(caller.sessionId) != QLatin1String("aal2"))
      return functionError(403, QStringLiteral("Two-factor authentication must be verified first"));
    Json codes = Json::array();
    for (const QString &code : mfa.generateRecoveryCodes(caller.userId)) codes.push_back(toStd(code));
    return ServerResponse::json(200, Json{{"codes", codes}});
  }
  if (action == QLatin1String("redeem")) {
    // No result is looked at: only an exception keeps ok() from being sent, and an AuthFailure
    // gets its own status in `handle`.
    mfa.redeemRecoveryCode(caller.userId, jsonString(body, "code"));
    _auth.syncProfile(caller.userId);
    return ok();
  }
  if (action == QLatin1String("clear")) {
    mfa.clearRecoveryCodes(caller.userId);
    return ok();
  }
  return functionError(400, QStringLiteral("Unknown action"));
}

ServerResponse EdgeFunctions::recordConsent(const Json &body, const Caller &caller) {
  if (jsonString(body, "user_id") != caller.userId) return functionError(403, QStringLiteral("Consent can only be recorded for yourself"));
  const QString terms = jsonString(body, "terms_version");
  const QString privacy = jsonString(body, "privacy_version");
  if (terms.isEmpty() || privacy.isEmpty()) return functionError(400, QStringLiteral("Both document versions are required"));
  const std::optional<QString> lang = optionalText(body, "lang");
  // Versions are dates or short labels and languages are codes: nothing larger is kept.
  if (terms.size() > maxVersionLength || privacy.size() > maxVersionLength || (lang && lang->size() > maxLangLength))
    return functionError(400, QStringLiteral("A document version or language is too long"));
  // One time for both rows, so the two documents count as accepted at the same moment.
  const int64_t now = _clock.nextWriteTime().micros();
  SqlTransaction transaction(_db);
  // A language that was not given, or was not a string, is stored as NULL.
  for (const auto &[doc, version] : {std::pair{QStringLiteral("terms"), terms}, std::pair{QStringLiteral("privacy"), privacy}})
    _db.query(QStringLiteral("INSERT INTO legal_consents (id, user_id, doc, doc_version, accepted_at, lang, ip, source)"
                             " VALUES (?, ?, ?, ?, ?, ?, '127.0.0.1', 'app')"),
              {newUuid(), caller.userId, doc, version, now, lang ? SqlValue(*lang) : SqlValue()});
  transaction.commit();
  return ok();
}

ServerResponse EdgeFunctions::adminUsers(const Json &body, const Caller &caller) {
  // Role and company are read from the database on each call, so a changed role counts from the
  // next request on. A caller without a row gets an empty role and is refused.
  const auto me = _db.query(QStringLiteral("SELECT role, company_id FROM auth_users WHERE id = ?"), {caller.userId});
  const QString role = me.empty() ? QString() : std::get<QString>(me.front()[0]);
  const SqlValue myCompany = me.empty() ? SqlValue() : me.front()[1];
  if (role != QLatin1String("system_admin") && role != QLatin1String("company_admin"))
    return functionError(403, QStringLiteral("Administrators only"));
  const bool system = role == QLatin1String("system_admin");
  // A company administrator manages the users of their own company only, and never a system
  // administrator, who stands above the company.
  auto manages = [&](const QString &userId) {
    if (system) return true;
    const auto rows = _db.query(QStringLiteral("SELECT company_id, role FROM auth_users WHERE id = ?"), {userId});
    // The test for an empty company is needed because two NULLs compare equal here: without it, an
    // administrator without a company would manage every user without one.
    return !rows.empty() && !std::holds_alternative<std::monostate>(myCompany) && rows.front()[0] == myCompany &&
           rows.front()[1] != SqlValue(QStringLiteral("system_admin"));
  };
  const QString action = jsonString(body, "action");
  if (action == QLatin1String("list")) {
    Json users = Json::array();
    // For an administrator of company A this keeps the users of A, the caller included, and drops
    // other companies and system administrators.
    for (const Json &profile : _auth.allProfiles())
      if (manages(jsonString(profile, "id"))) users.push_back(profile);
    return ServerResponse::json(200, Json{{"users", users}});
  }
  const QString id = jsonString(body, "id");
  if (action == QLatin1String("create")) {
    const QString newRole = jsonString(body, "role", QStringLiteral("user"));
    // Only the system administrator role is held back; a company administrator may hand out the
    // other roles.
    if (!system && newRole == QLatin1String("system_admin")) return functionError(403, QStringLiteral("Administrators only"));
    Json names = Json::object();
    for (const char *key : {"first_name", "infix", "last_name"}) names[key] = body.value(key, Json());
    const QString newId = _auth.createUser(jsonString(body, "email"), jsonString(body, "password"), names);
    _auth.setRole(newId, newRole);
    // A company administrator's own company is used and any "company_id" in the body is ignored,
    // so they cannot place a user elsewhere.
    _auth.setCompany(newId, system ? optionalText(body, "company_id")
                                   : (std::holds_alternative<QString>(myCompany) ? std::optional(std::get<QString>(myCompany)) : std::nullopt));
    return ServerResponse::json(200, Json{{"id", toStd(newId)}});
  }
  // Guards every action below. An unknown id and a user outside the caller's reach get the same
  // 404, so the answer does not reveal that such a user exists.
  if (id.isEmpty() || !_auth.findUser(id) || !manages(id)) return functionError(404, QStringLiteral("User not found"));
  if (action == QLatin1String("update")) {
    Json names = Json::object();
    // An absent key is passed on as null, not left out: `setNames` receives all three names on
    // each update.
    for (const char *key : {"first_name", "infix", "last_name"}) names[key] = body.value(key, Json());
    _auth.setNames(id, names);
    if (body.contains("role")) {
      const QString newRole = jsonString(body, "role");
      if (!system && newRole == QLatin1String("system_admin")) return functionError(403, QStringLiteral("Administrators only"));
      _auth.setRole(id, newRole);
    }
    // `contains` separates an absent key, which leaves the company alone, from a null, which
    // passes on "no company".
    if (system && body.contains("company_id")) _auth.setCompany(id, optionalText(body, "company_id"));
    return ok();
  }
  if (action == QLatin1String("setActive")) {
    const auto active = body.find("active");
    if (active == body.end() || !active->is_boolean()) return functionError(400, QStringLiteral("active must be true or false"));
    _auth.setActive(id, active->get<bool>());
    return ok();
  }
  if (action == QLatin1String("delete")) {
    // Needed because `manages` accepts the caller's own id.
    if (id == caller.userId) return functionError(400, QStringLiteral("You cannot delete yourself here"));
    _auth.deleteUser(id);
    return ok();
  }
  if (action == QLatin1String("disableMfa")) {
    _auth.mfa().removeAll(id);
    // Existing sessions drop to aal1 along with the factors; one left at aal2 would keep a level
    // that its user no longer has a factor for.
    _db.query(QStringLiteral("UPDATE auth_sessions SET aal = 'aal1' WHERE user_id = ?"), {id});
    _auth.syncProfile(id);
    return ok();
  }
  return functionError(400, QStringLiteral("Unknown action"));
}

ServerResponse EdgeFunctions::adminAttachments(const Json &body, const Caller &caller) {
  if (!isSystemAdmin(_db, caller.userId)) return functionError(403, QStringLiteral("Administrators only"));
  const QString action = jsonString(body, "action");
  // Settled before the loop, which takes anything other than "delete" to be a download.
  if (action != QLatin1String("download") && action != QLatin1String("delete"))
    return functionError(400, QStringLiteral("Unknown action"));
  const auto paths = body.find("paths");
  if (paths == body.end() || !paths->is_array()) return functionError(400, QStringLiteral("paths must be a list"));
  // Only files that are orphans now: the paths come from the request, and this function must not
  // reach files that notes still use.
  QSet<QString> orphans;
  for (const OrphanFile &file : orphanFiles(_db)) orphans.insert(file.name);
  static const QString bucket = QStringLiteral("attachments");
  Json files = Json::array();
  int64_t deleted = 0;
  for (const Json &entry : *paths) {
    // Entries that are not strings or not orphans are skipped without an error, so the answer may
    // cover fewer files than were asked for. With ["a", 7, "b"] and only "a" an orphan, a
    // successful delete answers {"deleted": 1}.
    if (!entry.is_string()) continue;
    const QString path = fromStd(entry.get<std::string>());
    if (!orphans.contains(path)) continue;
    if (action == QLatin1String("delete")) {
      if (_storage.removeObject(bucket, path)) ++deleted;
      continue;
    }
    const std::optional<QByteArray> bytes = _storage.readObject(bucket, path);
    if (!bytes) continue;
    Json file = Json::object();
    file["path"] = toStd(path);
    file["data"] = bytes->toBase64().toStdString();
    files.push_back(file);
  }
  if (action == QLatin1String("delete")) return ServerResponse::json(200, Json{{"deleted", deleted}});
  return ServerResponse::json(200, Json{{"files", files}});
}

ServerResponse EdgeFunctions::deleteAccount(const Json &body, const Caller &caller) {
  // Only the JSON value true confirms; a missing key or the string "true" is refused before
  // anything is removed.
  if (body.value("confirm", Json()) != Json(true)) return functionError(400, QStringLiteral("Confirmation required"));
  _storage.removeAllOf(caller.userId);
  SqlTransaction transaction(_db);
  // Shares of the user's notes and folders, and those made with the user, go first: the rows they
  // point at are about to go.
  _db.query(QStringLiteral("DELETE FROM shares WHERE owner_id = ? OR grantee_id = ? OR lower(invited_email) = lower(?)"),
            {caller.userId, caller.userId, caller.email});
  // Driven by the schema, so a new table that names its owner column is covered without a change
  // here.
  for (const TableDef &table : Schema::backend().tables()) {
    // Tables without an owner (companies, the server's own rows) hold nothing of the user's.
    if (table.ownerColumn.isEmpty()) continue;
    // Table and column names come from the schema, not from the request, so they can be joined
    // into the statement; the user id is bound.
    _db.query(QStringLiteral("DELETE FROM ") + table.name + QStringLiteral(" WHERE ") + table.ownerColumn + QStringLiteral(" = ?"),
              {caller.userId});
  }
  transaction.commit();
  // Last, after the commit: if a step above throws, the account itself is still there.
  _auth.deleteUser(caller.userId);
  return ok();
}


}  // namespace localbackend
