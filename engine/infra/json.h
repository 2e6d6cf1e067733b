#pragma once
// The one JSON type of the code base: keeps key order and tells 14 from 14.0.
#include <QString>
#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

inline std::string toStd(const QString &s) { return s.toStdString(); }
inline QString fromStd(const std::string &s) { return QString::fromStdString(s); }

// The text of a JSON string value, or the fallback when the value is missing or not a string.
inline QString jsonString(const Json &j, const char *key, const QString &fallback = {}) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return fallback;
  return QString::fromStdString(it->get_ref<const std::string &>());
}
