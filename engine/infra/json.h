#pragma once
// The one JSON type of the code base: keeps key order and tells 14 from 14.0.
#include <QString>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

using Json = nlohmann::ordered_json;

// QString <-> UTF-8 that keeps every UTF-16 code unit. Text offsets count code units, so an edit
// boundary may split a surrogate pair; such a lone half travels as its three-byte generalized
// UTF-8 form (not valid UTF-8, so only the writers below may turn it into text).
std::string toStd(const QString &s);
QString fromStd(std::string_view s);

// Compact JSON text: byte for byte what `dump()` writes, except that a lone surrogate half is
// written as its \uXXXX escape (where `dump()` would throw). Never call `dump()` on stored data.
std::string jsonText(const Json &value);
void appendJsonText(std::string &out, const Json &value);
// One string as a JSON string literal, quotes included.
void appendJsonString(std::string &out, std::string_view text);

// `Json::parse` that also accepts the \uXXXX escape of a lone surrogate half, as other clients
// write it, and refuses text nested deeper than `maxReadJsonNesting` (json_nesting.h). Fails like
// `Json::parse`: a parse_error, or a discarded value without exceptions.
Json parseJson(std::string_view text, bool allowExceptions = true);

// `Json::sax_parse` with the reading of `parseJson`: strings and keys reach `sax` with their lone
// surrogate halves restored, and text nested too deeply refused through `sax.parse_error`. Lets a
// reader build its own structures without a JSON tree between.
using JsonSax = nlohmann::json_sax<Json>;
void parseJsonSax(std::string_view text, JsonSax &sax);

// The text of a JSON string value, or the fallback when the value is missing or not a string.
inline QString jsonString(const Json &j, const char *key, const QString &fallback = {}) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return fallback;
  return fromStd(it->get_ref<const std::string &>());
}
