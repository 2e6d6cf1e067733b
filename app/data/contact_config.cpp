/*
 * Builds the contact form's delivery settings from one backend row. fromJson first checks the
 * row's shape, then fills each field through a typed reader that is handed that field's fallback.
 */
#include "app/data/contact_config.h"

#include "app/data/record_reading.h"

namespace detail_contact_config {

bool boolOr(const Json &row, const char *key, bool fallback) {
  auto it = row.find(key);
  if (it == row.end() || it->is_null()) return fallback;
  if (!it->is_boolean()) throw RecordError(QStringLiteral("%1 is not a boolean").arg(QLatin1String(key)));
  return it->get<bool>();
}

// A JSON number cut to an integer.
int integerOr(const Json &row, const char *key, int fallback) {
  auto it = row.find(key);
  if (it == row.end() || it->is_null()) return fallback;
  if (!it->is_number()) throw RecordError(QStringLiteral("%1 is not a number").arg(QLatin1String(key)));
  // A fraction is cut toward zero, so 5.9 gives 5.
  return it->is_number_integer() ? int(it->get<int64_t>()) : int(it->get<double>());
}

}  // namespace detail_contact_config

ContactConfig ContactConfig::fromJson(const Json &row, const QString &contactAddress) {
  using namespace detail_contact_config;
  using namespace record_reading;
  // Without this check boolOr and integerOr would take a row that is no object for one without
  // keys, because find gives end() on it.
  requireObject(row, "ContactConfig");
  ContactConfig c;
  c.smtpHost = textOr(row, "smtp_host", QString());
  c.smtpPort = integerOr(row, "smtp_port", 587);
  c.smtpUser = textOr(row, "smtp_user", QString());
  c.smtpSecure = boolOr(row, "smtp_secure", true);
  c.toAddress = textOr(row, "to_address", contactAddress);
  c.fromAddress = textOr(row, "from_address", contactAddress);
  c.maxPerDay = integerOr(row, "max_per_day", 5);
  // ContactRepository::fetchConfig does not select this key, so a record read that way takes the
  // fallback.
  c.hasPassword = boolOr(row, "has_password", false);
  return c;
}
