/*
 * Turns JSON rows of the e-mail sequence service into records, and an event back into JSON. Each
 * fromJson first requires an object and then takes its keys through small readers that settle
 * absent, null and wrongly typed values. An exception from one of them leaves the whole call, so
 * no half-filled record reaches the caller; one bad event therefore also fails the settings that
 * hold it.
 */
#include "app/data/wrenpost_records.h"

#include "app/data/record_reading.h"

namespace detail_wrenpost_records {

using namespace record_reading;

// A fraction is cut toward zero: 3.7 becomes 3 and -3.7 becomes -3.
std::optional<int> optionalInteger(const Json &row, const char *key) {
  auto it = row.find(key);
  if (it == row.end() || it->is_null()) return std::nullopt;
  if (!it->is_number()) throw RecordError(QStringLiteral("type error: \"%1\" must be a number").arg(QLatin1String(key)));
  return it->is_number_integer() ? int(it->get<int64_t>()) : int(it->get<double>());
}

// A list of the given key; absent or null is empty, anything but an array throws.
const Json &listOr(const Json &row, const char *key) {
  // The result refers either to this shared empty list or into the row itself, so it may be used
  // only as long as the row lives.
  static const Json empty = Json::array();
  auto it = row.find(key);
  if (it == row.end() || it->is_null()) return empty;
  if (!it->is_array()) throw RecordError(QStringLiteral("type error: \"%1\" must be a list").arg(QLatin1String(key)));
  return *it;
}

}  // namespace detail_wrenpost_records

using namespace detail_wrenpost_records;

WrenpostEvent WrenpostEvent::fromJson(const Json &row) {
  requireObject(row, "WrenpostEvent");
  WrenpostEvent e;
  e.event = textOr(row, "event", QString());
  e.enabled = flag(row, "enabled");
  if (auto it = row.find("codes"); it != row.end() && !it->is_null()) {
    if (!it->is_object()) throw RecordError(QStringLiteral("type error: \"codes\" must be an object"));
    // A null code keeps its language in the list, with an empty text.
    for (auto code = it->begin(); code != it->end(); ++code)
      e.codes.append({fromStd(code.key()), code->is_null() ? QString() : textForm(*code)});
  }
  return e;
}

Json WrenpostEvent::toJson() const {
  Json codesJson = Json::object();
  // Should a language occur twice, the last code wins here, while codeFor returns the first.
  for (const auto &[lang, code] : codes) codesJson[toStd(lang)] = toStd(code);
  return Json{{"event", toStd(event)}, {"enabled", enabled}, {"codes", codesJson}};
}

// The match is exact and does not fall back to "*"; an empty answer means either no entry or an
// empty code.
QString WrenpostEvent::codeFor(const QString &lang) const {
  for (const auto &[key, code] : codes)
    if (key == lang) return code;
  return {};
}

WrenpostSettings WrenpostSettings::fromJson(const Json &row) {
  requireObject(row, "WrenpostSettings");
  WrenpostSettings s;
  s.apiUrl = textOr(row, "api_url", QString());
  s.dispatchUrl = textOr(row, "dispatch_url", QString());
  s.tenantCode = textOr(row, "tenant_code", QString());
  s.secretSet = flag(row, "secret_set");
  s.webhookSecretSet = flag(row, "webhook_secret_set");
  s.optoutCount = optionalInteger(row, "optout_count").value_or(0);
  for (const Json &lang : listOr(row, "languages")) s.languages << textForm(lang);
  for (const Json &event : listOr(row, "events")) s.events << WrenpostEvent::fromJson(event);
  return s;
}

WrenpostLogEntry WrenpostLogEntry::fromJson(const Json &row) {
  requireObject(row, "WrenpostLogEntry");
  // Called only for its check; it comes first, so a row with a bad time is refused before the rest
  // is read.
  strictTime(row, "created_at");
  WrenpostLogEntry e;
  e.event = textOr(row, "event", QString());
  e.status = textOr(row, "status", QString());
  e.attempts = optionalInteger(row, "attempts").value_or(0);
  e.lang = optionalText(row, "lang");
  e.sequenceCode = optionalText(row, "sequence_code");
  // Stays none when absent, unlike the attempts, so that no HTTP status can be told from a status
  // of 0.
  e.httpStatus = optionalInteger(row, "http_status");
  e.error = optionalText(row, "error");
  e.testEmail = optionalText(row, "test_email");
  return e;
}

WrenpostTestResult WrenpostTestResult::fromJson(const Json &row) {
  requireObject(row, "WrenpostTestResult");
  WrenpostTestResult r;
  r.ok = flag(row, "ok");
  r.reason = optionalText(row, "reason");
  r.status = optionalInteger(row, "status");
  r.detail = optionalText(row, "detail");
  r.sequenceCode = optionalText(row, "sequence_code");
  return r;
}
