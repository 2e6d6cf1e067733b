#pragma once
// Reading rules shared by the records' fromJson: backend rows arrive as JSON objects with
// snake-case keys, and a mistyped or missing required value is the caller's error to show.
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

#include "engine/infra/json.h"
#include "engine/infra/utc_time.h"

// A row that does not have the shape its record needs (missing key, wrong type, bad time).
class RecordError : public std::runtime_error {
 public:
  explicit RecordError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

namespace record_reading {

// The row must be an object; anything else cannot be a record.
void requireObject(const Json &row, const char *record);
// A text; missing, null or another type throws.
QString requiredText(const Json &row, const char *key);
// A text or null/absent (none); another type throws.
std::optional<QString> optionalText(const Json &row, const char *key);
// optionalText with a fallback for none.
QString textOr(const Json &row, const char *key, const QString &fallback);
// A text in ISO-8601 form; anything else throws.
UtcTime strictTime(const Json &row, const char *key);
// None when absent, null or not parseable; never throws.
std::optional<UtcTime> lenientTime(const Json &row, const char *key);
// true/false; null or absent is false; another type throws.
bool flag(const Json &row, const char *key);
// The text form of any JSON value: a string as it is, anything else as compact JSON.
QString textForm(const Json &value);
// Throws unless the key is absent, null or a text (keys the record checks but does not keep).
void checkOptionalText(const Json &row, const char *key);

}  // namespace record_reading
