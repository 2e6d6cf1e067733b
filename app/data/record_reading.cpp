/*
 * Turns single fields of a JSON row into Qt and time values, throwing RecordError with the key in
 * its message when a value doesn't fit. Optional readers go through find, which treats null as
 * absent; requiredText looks the key up itself. The time readers build on these text readers,
 * strictTime on requiredText and lenientTime on textForm.
 */
#include "app/data/record_reading.h"

namespace record_reading {
namespace {

// The pointer refers into row, so it must not outlive it.
const Json *find(const Json &row, const char *key) {
  auto it = row.find(key);
  if (it == row.end() || it->is_null()) return nullptr;
  return &*it;
}

[[noreturn]] void typeError(const char *key, const char *want, const Json &got) {
  throw RecordError(QStringLiteral("type error: \"%1\" must be %2, not %3")
                        .arg(QLatin1String(key), QLatin1String(want), QLatin1String(got.type_name())));
}

}  // namespace

void requireObject(const Json &row, const char *record) {
  if (!row.is_object())
    throw RecordError(QStringLiteral("type error: a %1 row must be an object, not %2")
                          .arg(QLatin1String(record), QLatin1String(row.type_name())));
}

QString requiredText(const Json &row, const char *key) {
  auto it = row.find(key);
  // Only an absent key counts as missing; null falls through to the type check and is reported as
  // "not null".
  if (it == row.end()) throw RecordError(QStringLiteral("type error: \"%1\" is missing").arg(QLatin1String(key)));
  if (!it->is_string()) typeError(key, "a text", *it);
  return fromStd(it->get_ref<const std::string &>());
}

std::optional<QString> optionalText(const Json &row, const char *key) {
  const Json *v = find(row, key);
  if (!v) return std::nullopt;
  if (!v->is_string()) typeError(key, "a text or null", *v);
  return fromStd(v->get_ref<const std::string &>());
}

// An empty string is kept; a wrong type still throws.
QString textOr(const Json &row, const char *key, const QString &fallback) {
  return optionalText(row, key).value_or(fallback);
}

UtcTime strictTime(const Json &row, const char *key) {
  const QString text = requiredText(row, key);
  auto t = UtcTime::parseIso(text);
  // Both values go into one arg call, so a "%1" inside the text is not substituted.
  if (!t) throw RecordError(QStringLiteral("format error: \"%1\" is not a date: %2").arg(QLatin1String(key), text));
  return *t;
}

std::optional<UtcTime> lenientTime(const Json &row, const char *key) {
  const Json *v = find(row, key);
  if (!v) return std::nullopt;
  // A number such as 5 reaches the parser as "5" instead of throwing.
  return UtcTime::parseIso(textForm(*v));
}

bool flag(const Json &row, const char *key) {
  const Json *v = find(row, key);
  if (!v) return false;
  // No coercion: 0 or "true" throws.
  if (!v->is_boolean()) typeError(key, "true, false or null", *v);
  return v->get<bool>();
}

QString textForm(const Json &value) {
  // Strings skip jsonText, which would wrap them in quotes.
  if (value.is_string()) return fromStd(value.get_ref<const std::string &>());
  return fromStd(jsonText(value));
}

void checkOptionalText(const Json &row, const char *key) { optionalText(row, key); }

}  // namespace record_reading
