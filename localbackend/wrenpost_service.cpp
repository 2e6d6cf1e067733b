/*
 * Keeps the Wrenpost settings and turns events into start signals that end as text mails in the
 * local outbox. Enqueue stores a waiting row when the event is enabled and the address has not
 * opted out; processQueue later finds the sequence code, writes the mail and marks the row sent or
 * failed. Dispatch is the administrators' request entry, which runs the queue or makes a test. All
 * of it reads the single configuration row with id 1, which the constructor creates; the opt-out
 * and outbox tables are expected to exist already.
 */
#include "localbackend/wrenpost_service.h"

#include <QLoggingCategory>

#include "localbackend/data_error.h"
#include "localbackend/edge_functions.h"
#include "engine/infra/json_nesting.h"
#include "localbackend/orphan_attachments.h"
#include "localbackend/outbox.h"
#include "localbackend/secret_box.h"
#include "localbackend/server_clock.h"
#include "localbackend/sqlite_db.h"
#include "localbackend/token_signer.h"

Q_LOGGING_CATEGORY(lcWrenpost, "localbackend.wrenpost")

namespace localbackend {

namespace detail_wrenpost_service {

[[noreturn]] void invalid(const QString &message) { throw DataError(400, QStringLiteral("22023"), message); }

// A missing and a null parameter both come back empty, while a number or other type is refused
// rather than converted.
QString textParam(const Json &params, const char *key) {
  auto it = params.find(key);
  if (it == params.end() || it->is_null()) return {};
  if (!it->is_string()) invalid(QStringLiteral("parameter %1 must be text").arg(QLatin1String(key)));
  return fromStd(it->get<std::string>());
}

// More lenient than textParam: a value of the wrong type looks the same as a missing one, and the
// caller decides what empty means.
QString text(const Json &body, const char *key) {
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? fromStd(it->get<std::string>()) : QString();
}

// The events as sent, checked against the known events and languages; codes kept as text.
Json checkedEvents(const Json &events) {
  if (!events.is_array()) invalid(QStringLiteral("parameter p_events must be an array"));
  // The list is built anew from the checked fields, so unknown fields of an event are dropped
  // instead of stored.
  Json out = Json::array();
  for (const Json &e : events) {
    if (!e.is_object()) invalid(QStringLiteral("an event must be an object"));
    const QString key = text(e, "event");
    if (!WrenpostService::events.contains(key)) invalid(QStringLiteral("unknown event %1").arg(key));
    // A missing "enabled" counts as false, but an explicit null is refused.
    const auto enabled = e.find("enabled");
    if (enabled != e.end() && !enabled->is_boolean()) invalid(QStringLiteral("enabled must be a boolean"));
    Json codes = Json::object();
    if (auto given = e.find("codes"); given != e.end() && !given->is_null()) {
      if (!given->is_object()) invalid(QStringLiteral("codes must be an object"));
      for (auto it = given->begin(); it != given->end(); ++it) {
        if (!WrenpostService::languages.contains(fromStd(it.key()))) invalid(QStringLiteral("unknown language %1").arg(fromStd(it.key())));
        if (!it->is_string() && !it->is_null()) invalid(QStringLiteral("a sequence code must be text"));
        // A null code is kept as empty text, which sequenceCode treats as not set: {"nl": null} is
        // stored as {"nl": ""}.
        codes[it.key()] = it->is_string() ? it->get<std::string>() : std::string();
      }
    }
    out.push_back(Json{{"event", toStd(key)}, {"enabled", enabled != e.end() && enabled->get<bool>()}, {"codes", codes}});
  }
  return out;
}

}  // namespace detail_wrenpost_service

using namespace detail_wrenpost_service;

const QStringList WrenpostService::events{QStringLiteral("signup")};
// "*" is the entry that sequenceCode falls back on when a language has no code of its own.
const QStringList WrenpostService::languages{QStringLiteral("*"),  QStringLiteral("nl"), QStringLiteral("en"),
                                             QStringLiteral("de"), QStringLiteral("fr"), QStringLiteral("es"),
                                             QStringLiteral("it"), QStringLiteral("pt")};
// Goes into each recorded mail and into answers of dispatch; it is read as Latin-1, so keep the
// text within that.
const char *const WrenpostService::localNote =
    "local backend: the start signal was written to the local mail outbox; nothing was sent to Wrenpost";

WrenpostService::WrenpostService(SqliteDb &db, ServerClock &clock, Outbox &outbox, const SecretBox &box)
    : _db(db), _clock(clock), _outbox(outbox), _box(box) {
  // A table that already exists is left as it is, so a column added here does not reach an
  // existing database.
  _db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS wrenpost_config (id INTEGER PRIMARY KEY, api_url TEXT,"
                          " dispatch_url TEXT, tenant_code TEXT, secret TEXT, webhook_secret TEXT, events TEXT);"));
  Json initial = Json::array();
  for (const QString &event : events) initial.push_back(Json{{"event", toStd(event)}, {"enabled", false}, {"codes", Json::object()}});
  // Takes effect only while row 1 is missing; later starts keep the saved settings. The two
  // secrets stay NULL until saved, which is why the queries wrap them in coalesce.
  _db.query(QStringLiteral("INSERT OR IGNORE INTO wrenpost_config (id, api_url, dispatch_url, tenant_code, events)"
                           " VALUES (1, '', '', '', ?)"),
            {fromStd(initial.dump())});
}

// A missing row or a value that is no array reads as an empty list, so that callers see no enabled
// event and no codes.
Json WrenpostService::storedEvents() {
  const auto rows = _db.query(QStringLiteral("SELECT events FROM wrenpost_config WHERE id = 1"), {});
  const Json events = rows.empty() ? Json() : parseJson(std::get<QString>(rows.front()[0]).toStdString(), false);
  return events.is_array() ? events : Json::array();
}

// Asks only whether a value is stored; the sealed secret is not opened for it.
bool WrenpostService::secretSet() {
  return !_db.query(QStringLiteral("SELECT 1 FROM wrenpost_config WHERE id = 1 AND coalesce(secret, '') != ''"), {}).empty();
}

Json WrenpostService::settings(const Caller &caller) {
  if (!caller.signedIn() || !isSystemAdmin(_db, caller.userId))
    throw DataError(403, QStringLiteral("42501"), QStringLiteral("permission denied"));
  // The secrets are reduced to yes or no within the query, so that not even their sealed form
  // reaches the answer.
  const auto rows = _db.query(QStringLiteral("SELECT api_url, dispatch_url, tenant_code, coalesce(secret, '') != '',"
                                             " coalesce(webhook_secret, '') != '' FROM wrenpost_config WHERE id = 1"),
                              {});
  // Relies on the row the constructor put in.
  const SqlRow &row = rows.front();
  // A NULL column is answered as empty text.
  const auto textAt = [&row](size_t i) { return std::holds_alternative<QString>(row[i]) ? toStd(std::get<QString>(row[i])) : std::string(); };
  const int64_t optouts = std::get<int64_t>(_db.query(QStringLiteral("SELECT count(*) FROM wrenpost_optouts"), {}).front()[0]);
  Json langs = Json::array();
  for (const QString &lang : languages) langs.push_back(toStd(lang));
  Json out = Json::object();
  out["api_url"] = textAt(0);
  out["dispatch_url"] = textAt(1);
  out["tenant_code"] = textAt(2);
  out["secret_set"] = std::get<int64_t>(row[3]) != 0;
  out["webhook_secret_set"] = std::get<int64_t>(row[4]) != 0;
  out["optout_count"] = optouts;
  out["languages"] = std::move(langs);
  out["events"] = storedEvents();
  return out;
}

Json WrenpostService::saveSettings(const Json &params, const Caller &caller) {
  if (!caller.signedIn() || !isSystemAdmin(_db, caller.userId))
    throw DataError(403, QStringLiteral("42501"), QStringLiteral("permission denied"));
  if (!params.is_object()) invalid(QStringLiteral("parameters must be an object"));
  // All parameters are read and checked before the first UPDATE runs, so a wrong type in any of
  // them leaves the settings unchanged. Without p_events the stored list becomes empty, which
  // turns every event off.
  const Json events = checkedEvents(params.value("p_events", Json::array()));
  const QString secret = textParam(params, "p_secret");
  const QString webhookSecret = textParam(params, "p_webhook_secret");
  // These columns are overwritten on each save: a caller has to send all of them, since one left
  // out is emptied, unlike the secrets below.
  _db.query(QStringLiteral("UPDATE wrenpost_config SET api_url = ?, dispatch_url = ?, tenant_code = ?, events = ? WHERE id = 1"),
            {textParam(params, "p_api_url"), textParam(params, "p_dispatch_url"), textParam(params, "p_tenant_code"),
             fromStd(events.dump())});
  // A null or empty secret keeps the stored one.
  if (!secret.isEmpty()) _db.query(QStringLiteral("UPDATE wrenpost_config SET secret = ? WHERE id = 1"), {_box.seal(secret)});
  // Updated apart from the other secret, so either can be replaced alone.
  if (!webhookSecret.isEmpty())
    _db.query(QStringLiteral("UPDATE wrenpost_config SET webhook_secret = ? WHERE id = 1"), {_box.seal(webhookSecret)});
  return Json();
}

// Finds the event's code for a language, trimmed; empty means there is none. With codes {"*":
// "A1", "nl": ""}, "nl" gives "A1" with fallback and empty text without it.
QString WrenpostService::sequenceCode(const QString &event, const QString &lang, bool fallback) {
  for (const Json &e : storedEvents()) {
    if (text(e, "event") != event) continue;
    const Json codes = e.value("codes", Json::object());
    const QString own = lang.isEmpty() ? QString() : text(codes, lang.toStdString().c_str());
    if (!own.trimmed().isEmpty() || !fallback) return own.trimmed();
    return text(codes, "*").trimmed();
  }
  return {};
}

void WrenpostService::record(const QString &email, const QString &event, const QString &lang, const QString &code, bool test) {
  QString mail;
  mail += QStringLiteral("To: %1\n").arg(email);
  mail += QStringLiteral("Subject: Wrenpost start signal%1\n\n").arg(test ? QStringLiteral(" (test)") : QString());
  // The three values are filled in by one arg call, so a "%1" inside a code is not taken for a
  // placeholder.
  mail += QStringLiteral("Event: %1\nLanguage: %2\nSequence code: %3\n\n").arg(event, lang.isEmpty() ? QStringLiteral("*") : lang, code);
  mail += QString::fromLatin1(localNote) + QLatin1Char('\n');
  _outbox.deliverText(email, QStringLiteral("wrenpost"), mail);
  qCInfo(lcWrenpost).noquote() << QStringLiteral("wrenpost (lokaal): startsignaal %1 (%2) voor %3 in de outbox gezet; niets naar Wrenpost verstuurd")
                                      .arg(event, code, email);
}

// An event that is disabled or missing from the settings is dropped here, not kept for when it is
// enabled later.
void WrenpostService::enqueue(const QString &event, const QString &userId, const QString &email, const QString &lang) {
  bool active = false;
  for (const Json &e : storedEvents())
    if (text(e, "event") == event) active = e.value("enabled", false) == Json(true);
  if (!active) return;
  // Compared in lower case, so an opt-out holds however the address is capitalised.
  if (!_db.query(QStringLiteral("SELECT 1 FROM wrenpost_optouts WHERE lower(email) = lower(?)"), {email}).empty()) return;
  // An empty language is stored as NULL, which processQueue reads back as empty and so resolves to
  // the "*" code. The creation time sets the order of processing.
  _db.query(QStringLiteral("INSERT INTO wrenpost_outbox (id, event, user_id, email, lang, status, attempts, created_at)"
                           " VALUES (?, ?, ?, ?, ?, 'pending', 0, ?)"),
            {newUuid(), event, userId, email, lang.isEmpty() ? SqlValue() : SqlValue(lang), int64_t(_clock.now().micros())});
}

int WrenpostService::processQueue() {
  // Takes every status other than the two final ones, oldest first; a row whose status is NULL
  // does not match NOT IN and stays out.
  const auto waiting = _db.query(QStringLiteral("SELECT id, event, email, lang FROM wrenpost_outbox"
                                                " WHERE status NOT IN ('sent', 'failed') ORDER BY created_at"),
                                 {});
  // Looked up once, so the whole run is judged by the same answer.
  const bool haveSecret = secretSet();
  for (const SqlRow &row : waiting) {
    const QString id = std::get<QString>(row[0]);
    const QString event = std::get<QString>(row[1]);
    const QString email = std::holds_alternative<QString>(row[2]) ? std::get<QString>(row[2]) : QString();
    const QString lang = std::holds_alternative<QString>(row[3]) ? std::get<QString>(row[3]) : QString();
    const QString code = sequenceCode(event, lang, true);
    QString error;
    // A missing secret is reported ahead of a missing code, so a row lacking both gets
    // "no_secret".
    if (!haveSecret) error = QStringLiteral("no_secret");
    else if (code.isEmpty()) error = QStringLiteral("no_sequence_code");
    // The mail is written before the row is marked: an exception in between leaves the row
    // waiting, and the next run takes it again.
    if (error.isEmpty()) record(email, event, lang, code, false);
    // "failed" is final as well: the query above skips such rows, so saving the secret or code
    // afterwards does not bring them back.
    _db.query(QStringLiteral("UPDATE wrenpost_outbox SET status = ?, attempts = coalesce(attempts, 0) + 1,"
                             " sequence_code = ?, error = ? WHERE id = ?"),
              {error.isEmpty() ? QStringLiteral("sent") : QStringLiteral("failed"), code.isEmpty() ? SqlValue() : SqlValue(code),
               error.isEmpty() ? SqlValue() : SqlValue(error), id});
  }
  // Counts failed rows too: three waiting rows of which one has no code give 3.
  return int(waiting.size());
}

// Method, sign-in and administrator rights are checked before the body is looked at. From there
// on, a malformed request gets a 400, while a test that cannot succeed with the current settings
// gets a 200 with "ok" false and a reason.
ServerResponse WrenpostService::dispatch(const ServerRequest &request, const Caller &caller) {
  if (request.method != "POST") return functionError(405, QStringLiteral("Method not allowed"));
  if (!caller.signedIn()) return functionError(401, QStringLiteral("Not signed in"));
  if (!isSystemAdmin(_db, caller.userId)) return functionError(403, QStringLiteral("Administrators only"));
  // Checked on the raw text, before parsing builds a tree from it.
  if (jsonNestsDeeperThan(request.body)) return functionError(400, QStringLiteral("Body nested too deeply"));
  const Json body = parseJson(request.body.toStdString(), false);
  if (!body.is_object()) return functionError(400, QStringLiteral("The body must be a JSON object"));
  const QString action = text(body, "action");
  const QString note = QString::fromLatin1(localNote);
  if (action == QLatin1String("process")) {
    const int processed = processQueue();
    qCInfo(lcWrenpost).noquote() << QStringLiteral("wrenpost (lokaal): %1 startsignalen verwerkt, alleen in de lokale outbox").arg(processed);
    return ServerResponse::json(200, Json{{"processed", processed}, {"local", true}, {"note", toStd(note)}});
  }
  if (action == QLatin1String("test-connection")) {
    if (!secretSet()) return ServerResponse::json(200, Json{{"ok", false}, {"reason", "no_secret"}});
    qCInfo(lcWrenpost).noquote() << QStringLiteral("wrenpost (lokaal): verbindingstest zonder Wrenpost; alleen de instellingen gecontroleerd");
    return ServerResponse::json(
        200, Json{{"ok", true}, {"reason", "ok"}, {"detail", "local backend: settings checked; Wrenpost itself is not contacted"}});
  }
  if (action == QLatin1String("test-send")) {
    const QString email = text(body, "email").trimmed();
    const QString event = text(body, "event");
    const QString lang = text(body, "lang");
    // Line breaks are refused because record() puts the address in the "To:" line, where a break
    // would start further header lines.
    if (email.isEmpty() || !email.contains(QLatin1Char('@')) || email.contains(QLatin1Char('\n')) || email.contains(QLatin1Char('\r')))
      return functionError(400, QStringLiteral("A recipient address is required"));
    if (!events.contains(event)) return functionError(400, QStringLiteral("Unknown event"));
    if (!lang.isEmpty() && !languages.contains(lang)) return functionError(400, QStringLiteral("Unknown language"));
    // Neither the event's enabled flag nor the opt-outs are consulted, so a sequence can be tested
    // before its event is turned on.
    if (!secretSet()) return ServerResponse::json(200, Json{{"ok", false}, {"reason", "no_secret"}});
    // The code of exactly the language asked for ("*" when none): the test is of that sequence.
    const QString code = sequenceCode(event, lang.isEmpty() ? QStringLiteral("*") : lang, false);
    if (code.isEmpty()) return ServerResponse::json(200, Json{{"ok", false}, {"reason", "no_sequence_code"}});
    record(email, event, lang, code, true);
    // Stored as already sent with one attempt, so processQueue does not pick the test up and write
    // a second mail.
    _db.query(QStringLiteral("INSERT INTO wrenpost_outbox (id, event, email, lang, status, attempts, sequence_code,"
                             " test_email, created_at) VALUES (?, ?, ?, ?, 'sent', 1, ?, ?, ?)"),
              {newUuid(), event, email, lang.isEmpty() ? SqlValue() : SqlValue(lang), code, email, int64_t(_clock.now().micros())});
    return ServerResponse::json(200, Json{{"ok", true}, {"reason", "ok"}, {"sequence_code", toStd(code)}, {"detail", toStd(note)}});
  }
  // A missing or non-text action ends here too, since text() returns it as empty.
  return functionError(400, QStringLiteral("Unknown action"));
}

}  // namespace localbackend
