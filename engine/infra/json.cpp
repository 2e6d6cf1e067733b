#include "engine/infra/json.h"

#include "engine/infra/json_nesting.h"

#include <QByteArray>
#include <QStringView>
#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

// A lone surrogate half U+D800..U+DFFF is held in std::string as the three bytes ED A0..BF 80..BF
// (generalized UTF-8). The JSON library neither writes nor reads that form, so the writer below
// escapes it itself, and the reader hands the library a text in which each lone escape is spelled
// with a marker character, then turns the markers back into lone halves.
namespace detail_json {

constexpr char kHexDigits[] = "0123456789abcdef";
// U+FDD0, a noncharacter: no text should hold it, and the reader escapes it where one does.
constexpr std::string_view kMarker = "\xEF\xB7\x90";
constexpr std::string_view kMarkerEscape = "\\ufdd0";

bool isSurrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDFFF; }
bool isHighSurrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

void appendHex4(std::string &out, unsigned value) {
  for (int shift = 12; shift >= 0; shift -= 4) out += kHexDigits[(value >> shift) & 15];
}

void appendGeneralizedUtf8(std::string &out, unsigned unit) {
  out += char(0xE0 | (unit >> 12));
  out += char(0x80 | ((unit >> 6) & 0x3F));
  out += char(0x80 | (unit & 0x3F));
}

// The lone half at `i` in generalized UTF-8, if one starts there.
std::optional<unsigned> loneHalfAt(std::string_view s, std::size_t i) {
  if (i + 2 >= s.size() || static_cast<unsigned char>(s[i]) != 0xED) return std::nullopt;
  const auto b1 = static_cast<unsigned char>(s[i + 1]), b2 = static_cast<unsigned char>(s[i + 2]);
  if (b1 < 0xA0 || b1 > 0xBF || !isContinuation(b2)) return std::nullopt;
  return 0xD000u | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
}

// Length of the well-formed UTF-8 sequence at `i` (a lone half counts as well-formed), 0 if none.
std::size_t sequenceLength(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  const auto at = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
  std::size_t n;
  unsigned lo = 0x80, hi = 0xBF;  // range of the second byte
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c >= 0xE0 && c <= 0xEF) n = 3, lo = c == 0xE0 ? 0xA0 : 0x80;
  else if (c >= 0xF0 && c <= 0xF4) n = 4, lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
  else return 0;
  if (at(1) < lo || at(1) > hi) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if (!isContinuation(at(k))) return 0;
  return n;
}

[[noreturn]] void failOnMalformedUtf8(std::string_view text) {
  (void)Json(std::string(text)).dump();  // throws the library's own error naming the bad byte
  throw Json::type_error::create(316, "invalid UTF-8 byte", nullptr);
}

std::optional<unsigned> hex4At(std::string_view s, std::size_t i) {
  if (i + 4 > s.size()) return std::nullopt;
  unsigned value = 0;
  for (std::size_t k = i; k < i + 4; ++k) {
    const char c = s[k];
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return std::nullopt;
    value = value * 16 + unsigned(digit);
  }
  return value;
}

// The escape that starts with the backslash at `i`: how many bytes it spans and, for \uXXXX, its
// code unit; `lone` when that unit is a surrogate half without its partner.
struct JsonEscape {
  std::size_t length;
  std::optional<unsigned> unit;
  bool lone = false;
};

JsonEscape escapeAt(std::string_view s, std::size_t i) {
  if (i + 1 >= s.size() || s[i + 1] != 'u') return {2, std::nullopt};
  const std::optional<unsigned> unit = hex4At(s, i + 2);
  if (!unit) return {2, std::nullopt};
  if (isHighSurrogate(*unit) && i + 8 <= s.size() && s.substr(i + 6, 2) == "\\u") {
    const std::optional<unsigned> low = hex4At(s, i + 8);
    if (low && isLowSurrogate(*low)) return {12, std::nullopt};
  }
  return {6, unit, isSurrogate(*unit)};
}

bool hasLoneSurrogateEscape(std::string_view text) {
  for (std::size_t i = text.find('\\'); i != std::string_view::npos; i = text.find('\\', i)) {
    const JsonEscape escape = escapeAt(text, i);
    if (escape.lone) return true;
    i += escape.length;
  }
  return false;
}

// Spells each lone escape as the marker followed by its four hex digits, and each marker the text
// already holds as the marker followed by "x", so that the library accepts the text and
// `unmark` can restore both.
std::string markLoneSurrogates(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 64);
  std::size_t run = 0, i = 0;
  while (i < text.size()) {
    if (text[i] == '\\') {
      const JsonEscape escape = escapeAt(text, i);
      if (escape.lone) {
        out.append(text.substr(run, i - run));
        out += kMarkerEscape;
        appendHex4(out, *escape.unit);
        run = i + escape.length;
      } else if (escape.unit == 0xFDD0u) {
        out.append(text.substr(run, i + escape.length - run));
        out += 'x';
        run = i + escape.length;
      }
      i += escape.length;
    } else if (text.substr(i, kMarker.size()) == kMarker) {
      i += kMarker.size();
      out.append(text.substr(run, i - run));
      out += 'x';
      run = i;
    } else {
      ++i;
    }
  }
  out.append(text.substr(std::min(run, text.size())));
  return out;
}

std::string unmark(const std::string &s) {
  std::string out;
  out.reserve(s.size());
  std::size_t run = 0;
  for (std::size_t i = s.find(kMarker); i != std::string::npos; i = s.find(kMarker, run)) {
    out.append(s, run, i - run);
    const std::size_t after = i + kMarker.size();
    if (const std::optional<unsigned> unit = hex4At(s, after)) {
      appendGeneralizedUtf8(out, *unit);
      run = after + 4;
    } else {
      out += kMarker;
      run = after + 1;  // the "x"
    }
  }
  out.append(s, std::min(run, s.size()));
  return out;
}

bool isMarked(const std::string &s) { return s.find(kMarker) != std::string::npos; }

void unmarkAll(Json &root) {
  std::vector<Json *> pending{&root};
  while (!pending.empty()) {
    Json &value = *pending.back();
    pending.pop_back();
    if (value.is_string()) {
      std::string &s = value.get_ref<std::string &>();
      if (isMarked(s)) s = unmark(s);
      continue;
    }
    if (value.is_object()) {
      bool markedKey = false;
      for (auto it = value.begin(); it != value.end() && !markedKey; ++it) markedKey = isMarked(it.key());
      if (markedKey) {
        Json rebuilt = Json::object();
        for (auto it = value.begin(); it != value.end(); ++it) rebuilt[unmark(it.key())] = std::move(it.value());
        value = std::move(rebuilt);
      }
    }
    if (value.is_structured())
      for (Json &child : value) pending.push_back(&child);
  }
}

// Hands every event on to `inner`, with the markers in strings and keys turned back into the lone
// halves they stand for.
class UnmarkingSax : public JsonSax {
 public:
  explicit UnmarkingSax(JsonSax &inner) : _inner(inner) {}
  bool null() override { return _inner.null(); }
  bool boolean(bool value) override { return _inner.boolean(value); }
  bool number_integer(number_integer_t value) override { return _inner.number_integer(value); }
  bool number_unsigned(number_unsigned_t value) override { return _inner.number_unsigned(value); }
  bool number_float(number_float_t value, const string_t &text) override { return _inner.number_float(value, text); }
  bool string(string_t &value) override { return _inner.string(unmarked(value)); }
  bool binary(binary_t &value) override { return _inner.binary(value); }
  bool start_object(std::size_t elements) override { return _inner.start_object(elements); }
  bool key(string_t &value) override { return _inner.key(unmarked(value)); }
  bool end_object() override { return _inner.end_object(); }
  bool start_array(std::size_t elements) override { return _inner.start_array(elements); }
  bool end_array() override { return _inner.end_array(); }
  bool parse_error(std::size_t position, const std::string &token, const nlohmann::detail::exception &error) override {
    return _inner.parse_error(position, token, error);
  }

 private:
  static string_t &unmarked(string_t &value) {
    if (isMarked(value)) value = unmark(value);
    return value;
  }
  JsonSax &_inner;
};

}  // namespace detail_json

std::string toStd(const QString &s) {
  const char16_t *units = reinterpret_cast<const char16_t *>(s.utf16());
  const qsizetype n = s.size();
  std::string out;
  qsizetype run = 0;
  for (qsizetype i = 0; i < n; ++i) {
    if (!QChar::isSurrogate(units[i])) continue;
    if (QChar::isHighSurrogate(units[i]) && i + 1 < n && QChar::isLowSurrogate(units[i + 1])) {
      ++i;
      continue;
    }
    const QByteArray utf8 = QStringView(units + run, i - run).toUtf8();
    out.append(utf8.constData(), std::size_t(utf8.size()));
    detail_json::appendGeneralizedUtf8(out, units[i]);
    run = i + 1;
  }
  if (run == 0) return s.toStdString();
  const QByteArray utf8 = QStringView(units + run, n - run).toUtf8();
  out.append(utf8.constData(), std::size_t(utf8.size()));
  return out;
}

QString fromStd(std::string_view s) {
  QString out;
  std::size_t run = 0;
  for (std::size_t i = s.find('\xED'); i != std::string_view::npos; i = s.find('\xED', i + 1)) {
    const std::optional<unsigned> unit = detail_json::loneHalfAt(s, i);
    if (!unit) continue;
    out += QString::fromUtf8(s.data() + run, qsizetype(i - run));
    out += QChar(char16_t(*unit));
    run = i + 3;
    i += 2;
  }
  if (run == 0) return QString::fromUtf8(s.data(), qsizetype(s.size()));
  out += QString::fromUtf8(s.data() + run, qsizetype(s.size() - run));
  return out;
}

void appendJsonString(std::string &out, std::string_view text) {
  out += '"';
  std::size_t run = 0, i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      if (const std::optional<unsigned> unit = detail_json::loneHalfAt(text, i)) {
        out.append(text.substr(run, i - run));
        out += "\\u";
        detail_json::appendHex4(out, *unit);
        run = i += 3;
        continue;
      }
      const std::size_t n = detail_json::sequenceLength(text, i);
      if (n == 0) detail_json::failOnMalformedUtf8(text);
      i += n;
      continue;
    }
    out.append(text.substr(run, i - run));
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += "\\u"; detail_json::appendHex4(out, c);
    }
    run = ++i;
  }
  out.append(text.substr(run));
  out += '"';
}

void appendJsonText(std::string &out, const Json &value) {
  switch (value.type()) {
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) out += ',';
        first = false;
        appendJsonString(out, it.key());
        out += ':';
        appendJsonText(out, it.value());
      }
      out += '}';
      return;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const Json &element : value) {
        if (!first) out += ',';
        first = false;
        appendJsonText(out, element);
      }
      out += ']';
      return;
    }
    case Json::value_t::string: appendJsonString(out, value.get_ref<const std::string &>()); return;
    case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
    case Json::value_t::null: out += "null"; return;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: {
      char digits[24];
      const auto end = value.is_number_unsigned()
                           ? std::to_chars(digits, digits + sizeof digits, value.get<uint64_t>()).ptr
                           : std::to_chars(digits, digits + sizeof digits, value.get<int64_t>()).ptr;
      out.append(digits, end);
      return;
    }
    default: out += value.dump();  // reals keep the library's shortest form
  }
}

std::string jsonText(const Json &value) {
  std::string out;
  appendJsonText(out, value);
  return out;
}

namespace detail_json {

// Text nested deeper than the reader's bound fails as a parse failure: every tree read from it
// would be copied, written and walked by recursion, which such text turns into a stack overflow.
Json::parse_error tooDeep() {
  return Json::parse_error::create(101, 0, "JSON nested deeper than " + std::to_string(maxReadJsonNesting) + " levels",
                                   nullptr);
}

}  // namespace detail_json

Json parseJson(std::string_view text, bool allowExceptions) {
  if (jsonNestsDeeperThan(text, maxReadJsonNesting)) {
    if (allowExceptions) throw detail_json::tooDeep();
    return Json(Json::value_t::discarded);
  }
  if (!detail_json::hasLoneSurrogateEscape(text))
    return Json::parse(text.data(), text.data() + text.size(), nullptr, allowExceptions);
  const std::string marked = detail_json::markLoneSurrogates(text);
  Json value = Json::parse(marked, nullptr, allowExceptions);
  if (!value.is_discarded()) detail_json::unmarkAll(value);
  return value;
}

void parseJsonSax(std::string_view text, JsonSax &sax) {
  if (jsonNestsDeeperThan(text, maxReadJsonNesting)) {
    sax.parse_error(0, std::string(), detail_json::tooDeep());
    return;
  }
  if (!detail_json::hasLoneSurrogateEscape(text)) {
    Json::sax_parse(text.data(), text.data() + text.size(), &sax);
    return;
  }
  const std::string marked = detail_json::markLoneSurrogates(text);
  detail_json::UnmarkingSax unmarking(sax);
  Json::sax_parse(marked, &unmarking);
}
