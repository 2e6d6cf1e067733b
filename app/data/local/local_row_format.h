/*
 * Three function templates walk a row through its static fields function, and overload resolution
 * picks the text, json or hash function for each value's type. Optionals unwrap to the overload of
 * their inner type. A field of another type therefore needs an overload in all three sets,
 * declared above the templates, because argument-dependent lookup does not search row_format for
 * Qt types.
 */
#pragma once
// Diagnostics text, JSON form and hash of the local row records, from each row's field list.
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

#include "engine/infra/json.h"
#include "engine/infra/utc_time.h"

namespace row_format {

inline QString text(const QString &v) { return v; }
inline QString text(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
inline QString text(int64_t v) { return QString::number(v); }
inline QString text(const UtcTime &v) { return v.toIso(); }
template <class T>
QString text(const std::optional<T> &v) {
  return v ? text(*v) : QStringLiteral("null");
}

inline Json json(const QString &v) { return toStd(v); }
inline Json json(bool v) { return v; }
inline Json json(int64_t v) { return v; }
// JSON keeps milliseconds while the hash takes microseconds, so two times 1 microsecond apart can
// share a JSON value.
inline Json json(const UtcTime &v) { return v.millis(); }
template <class T>
Json json(const std::optional<T> &v) {
  return v ? json(*v) : Json(nullptr);
}

inline size_t hash(const QString &v, size_t seed) { return qHash(v, seed); }
inline size_t hash(bool v, size_t seed) { return qHash(v, seed); }
inline size_t hash(int64_t v, size_t seed) { return qHash(v, seed); }
inline size_t hash(const UtcTime &v, size_t seed) { return qHash(v.micros(), seed); }
template <class T>
size_t hash(const std::optional<T> &v, size_t seed) {
  // The changed seed keeps a present 0 from hashing like null.
  return v ? hash(*v, seed ^ 0x9e3779b9u) : qHash(0, seed);
}

template <class Row>
QString toString(const char *name, const Row &row) {
  QStringList parts;
  Row::fields(row, [&](const char *field, const auto &v) { parts << QLatin1String(field) + QStringLiteral(": ") + text(v); });
  return QLatin1String(name) + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

template <class Row>
Json toJson(const Row &row) {
  Json out = Json::object();
  Row::fields(row, [&](const char *field, const auto &v) { out[field] = json(v); });
  return out;
}

template <class Row>
size_t rowHash(const Row &row, size_t seed) {
  size_t h = seed;
  // Each value's hash seeds the next, so field order matters; the unsigned product simply wraps.
  Row::fields(row, [&](const char *, const auto &v) { h = hash(v, h * 31 + 1); });
  return h;
}

}  // namespace row_format
