#include "app/import/enex_data_bytes.h"

#include <QChar>
#include <QRandomGenerator>
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace detail_enex_data_bytes {

constexpr int kPad = 64, kSpace = 65, kInvalid = 66;

constexpr std::array<int, 128> kBase64Values = [] {
  std::array<int, 128> values{};
  values.fill(kInvalid);
  for (int i = 0; i < 26; ++i) {
    values['A' + i] = i;
    values['a' + i] = 26 + i;
  }
  for (int i = 0; i < 10; ++i) values['0' + i] = 52 + i;
  values['+'] = 62;
  values['/'] = 63;
  values['='] = kPad;
  for (const char space : {' ', '\t', '\n', '\v', '\f', '\r'}) values[size_t(space)] = kSpace;
  return values;
}();

// The bytes a data element's text may hold to be decoded here: the alphabet, padding and the
// white space XML allows. The XML reader hands such text out as it stands (line ends aside, which
// Base64 passes over), so decoding the bytes gives what decoding its text gives.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> plain{};
  for (int c = 0; c < 128; ++c) plain[size_t(c)] = kBase64Values[size_t(c)] < 64 || kBase64Values[size_t(c)] == kPad;
  for (const char space : {' ', '\t', '\n', '\r'}) plain[size_t(space)] = true;
  return plain;
}();

constexpr qsizetype kReadSize = 64 * 1024;
// White space allowed between a data element's end tag's name and its ">" for the text to be
// taken here; more is left to the reader.
constexpr qsizetype kEndTagSpace = 64;
constexpr qsizetype kNameLimit = 256;
constexpr qsizetype kDeclarationLimit = 1024;

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The encoding an XML declaration names; empty when it names none.
QByteArray declaredEncoding(QByteArrayView declaration) {
  const qsizetype at = declaration.indexOf("encoding");
  if (at < 0) return {};
  qsizetype i = at + 8;
  while (i < declaration.size() && isXmlSpace(declaration[i])) ++i;
  if (i >= declaration.size() || declaration[i] != '=') return "?";
  ++i;
  while (i < declaration.size() && isXmlSpace(declaration[i])) ++i;
  if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\'')) return "?";
  const char quote = declaration[i];
  const qsizetype end = declaration.indexOf(quote, i + 1);
  if (end < 0) return "?";
  return declaration.sliced(i + 1, end - i - 1).toByteArray().toLower();
}

}  // namespace detail_enex_data_bytes

template <typename Unit, typename IsSpace>
void EnexBase64Stream::feedUnits(const Unit *at, const Unit *end, IsSpace isSpace) {
  using namespace detail_enex_data_bytes;
  // Three bytes per four characters, and up to two whole bytes waiting in the bits.
  const qsizetype need = _written + (end - at) / 4 * 3 + 3;
  if (_bytes.size() < need) _bytes.resize(std::max(need, 2 * _bytes.size()));
  char *out = _bytes.data();
  const auto valueOf = [&](Unit unit) {
    const auto u = std::make_unsigned_t<Unit>(unit);
    return u < 128 ? kBase64Values[u] : kInvalid;
  };
  for (; at < end; ++at) {
    // Whole groups of four letters at a time, while nothing is pending: what the loop below
    // gives for them, unit by unit.
    if (_bitCount == 0 && !_padding) {
      for (; end - at >= 4; at += 4) {
        const int a = valueOf(at[0]), b = valueOf(at[1]), c = valueOf(at[2]), d = valueOf(at[3]);
        if ((a | b | c | d) >= 64) break;
        out[_written] = char((a << 2) | (b >> 4));
        out[_written + 1] = char((b << 4) | (c >> 2));
        out[_written + 2] = char((c << 6) | d);
        _written += 3;
        _characters += 4;
      }
      if (at == end) break;
    }
    const auto unit = std::make_unsigned_t<Unit>(*at);
    const int value = unit < 128 ? kBase64Values[unit] : (isSpace(unit) ? kSpace : kInvalid);
    if (value < 64) {
      if (_padding) _invalid = true;
      _bits = (_bits << 6) | uint32_t(value);
      _bitCount += 6;
      if (_bitCount >= 8) {
        _bitCount -= 8;
        out[_written++] = char(_bits >> _bitCount);
        _bits &= (1u << _bitCount) - 1;
      }
      ++_characters;
    } else if (value == kPad) {
      ++_padding;
      ++_characters;
    } else if (value == kInvalid) {
      _invalid = true;
      ++_characters;
    }
  }
}

void EnexBase64Stream::feed(QStringView text) {
  feedUnits(text.utf16(), text.utf16() + text.size(), [](char16_t unit) { return QChar(unit).isSpace(); });
}

void EnexBase64Stream::feed(QByteArrayView asciiText) {
  feedUnits(asciiText.data(), asciiText.data() + asciiText.size(), [](unsigned char) { return false; });
}

std::optional<QByteArray> EnexBase64Stream::finish() {
  if (_invalid || _padding > 2 || (_padding && _characters % 4 != 0)) return std::nullopt;
  _bytes.truncate(_written);
  _bytes.squeeze();
  return std::move(_bytes);
}

EnexDataBytes::EnexDataBytes(QIODevice &file)
    : _file(file), _nonce(QByteArray::number(QRandomGenerator::global()->generate64(), 16)) {
  open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

bool EnexDataBytes::wrote(QStringView instructionData) const {
  const QStringView data = instructionData.trimmed();
  return data.size() > _nonce.size() && data.startsWith(QLatin1StringView(_nonce)) && data[_nonce.size()] == u' ';
}

std::optional<EnexDecodedData> EnexDataBytes::take(QStringView instructionData) {
  if (!_decoded) return std::nullopt;
  const QString expected = QString::fromLatin1(_nonce) + QLatin1Char(' ') + QString::number(_decoded->first);
  if (instructionData.trimmed() != expected) return std::nullopt;
  EnexDecodedData decoded = std::move(_decoded->second);
  _decoded.reset();
  return decoded;
}

qint64 EnexDataBytes::readData(char *data, qint64 maxSize) {
  qint64 produced = 0;
  while (produced < maxSize) {
    if (_outAt < _out.size()) {
      const qint64 n = std::min<qint64>(maxSize - produced, _out.size() - _outAt);
      std::memcpy(data + produced, _out.constData() + _outAt, size_t(n));
      produced += n;
      _outAt += n;
      if (_outAt == _out.size()) {
        _out.truncate(0);
        _outAt = 0;
        // The reader has the decoded element whole: it reads it before this device reads on
        // (and decodes the next one), so a decoded element waits here alone.
        if (std::exchange(_pause, false)) break;
      }
      continue;
    }
    if (!step()) break;
  }
  return produced;
}

bool EnexDataBytes::fill() {
  if (_end) return false;
  if (_at > 0 && _at >= _in.size() / 2) {
    _in.remove(0, _at);
    _at = 0;
  }
  const qsizetype old = _in.size();
  _in.resize(old + detail_enex_data_bytes::kReadSize);
  const qint64 n = _file.read(_in.data() + old, detail_enex_data_bytes::kReadSize);
  _in.resize(old + std::max<qint64>(n, 0));
  if (n <= 0) _end = true;
  return n > 0;
}

bool EnexDataBytes::ensure(qsizetype count) {
  while (available() < count)
    if (!fill()) return false;
  return true;
}

bool EnexDataBytes::startsWith(QByteArrayView prefix) const {
  return QByteArrayView(_in).sliced(_at).startsWith(prefix);
}

void EnexDataBytes::passThrough(qsizetype count) {
  put(QByteArrayView(_in).sliced(_at, count));
  _at += count;
}

// Only files in UTF-8 (or its ASCII subset) are read here: in any other the bytes are not the text.
void EnexDataBytes::checkDeclaration() {
  using namespace detail_enex_data_bytes;
  _state = State::through;
  ensure(kDeclarationLimit);
  if (startsWith("\xEF\xBB\xBF")) passThrough(3);
  if (available() < 2 || (_in[_at] != '<' && !isXmlSpace(_in[_at])) || _in[_at + 1] == '\0') return;
  if (startsWith("<?xml")) {
    const qsizetype end = QByteArrayView(_in).sliced(_at).indexOf("?>");
    if (end < 0) return;
    const QByteArray encoding = declaredEncoding(QByteArrayView(_in).sliced(_at, end));
    if (!encoding.isEmpty() && encoding != "utf-8" && encoding != "us-ascii") return;
  }
  _state = State::text;
}

bool EnexDataBytes::step() {
  switch (_state) {
    case State::start:
      checkDeclaration();
      return true;
    case State::through:
      if (available() == 0 && !fill()) return false;
      passThrough(available());
      return true;
    case State::text: {
      if (available() == 0 && !fill()) return false;
      const char *begin = _in.constData() + _at;
      const void *open = std::memchr(begin, '<', size_t(available()));
      if (!open) {
        passThrough(available());
        return true;
      }
      if (open != begin) {
        passThrough(static_cast<const char *>(open) - begin);
        return true;
      }
      ensure(9);
      if (startsWith("<!--")) {
        passThrough(4);
        _state = State::comment;
      } else if (startsWith("<![CDATA[")) {
        passThrough(9);
        _state = State::cdata;
      } else if (startsWith("<?")) {
        passThrough(2);
        _state = State::instruction;
      } else if (startsWith("<!DOCTYPE")) {
        passThrough(9);
        _inQuote = false;
        _state = State::doctype;
      } else if (startsWith("<!")) {
        _state = State::through;
      } else {
        _endTag = startsWith("</");
        passThrough(_endTag ? 2 : 1);
        _tagName.clear();
        _nameDone = _inQuote = false;
        _last = 0;
        _state = State::tag;
      }
      return true;
    }
    case State::comment:
      scanUntil("-->");
      return true;
    case State::cdata:
      scanUntil("]]>");
      return true;
    case State::instruction:
      scanUntil("?>");
      return true;
    case State::doctype:
      scanDoctype();
      return true;
    case State::tag:
      scanTag();
      return true;
    case State::data:
      scanData();
      return true;
  }
  return false;
}

void EnexDataBytes::scanUntil(QByteArrayView terminator) {
  const qsizetype found = QByteArrayView(_in).sliced(_at).indexOf(terminator);
  if (found >= 0) {
    passThrough(found + terminator.size());
    _state = State::text;
    return;
  }
  const qsizetype keep = terminator.size() - 1;
  if (available() > keep) passThrough(available() - keep);
  if (!fill()) _state = State::through;
}

// A document type with an internal subset may declare entities that stand for markup: the
// elements the reader sees are then not the ones in the bytes, so nothing is taken here.
void EnexDataBytes::scanDoctype() {
  for (qsizetype i = _at; i < _in.size(); ++i) {
    const char c = _in[i];
    if (_inQuote) {
      _inQuote = c != _quote;
    } else if (c == '"' || c == '\'') {
      _inQuote = true;
      _quote = c;
    } else if (c == '[') {
      _state = State::through;
      return;
    } else if (c == '>') {
      passThrough(i + 1 - _at);
      _state = State::text;
      return;
    }
  }
  passThrough(available());
  if (!fill()) _state = State::through;
}

void EnexDataBytes::scanTag() {
  using namespace detail_enex_data_bytes;
  qsizetype i = _at;
  for (; i < _in.size(); ++i) {
    const char c = _in[i];
    if (_inQuote) {
      if (c == _quote) {
        _inQuote = false;
        _last = c;
      }
      continue;
    }
    if (c == '>') break;
    if (c == '"' || c == '\'') {
      _inQuote = true;
      _quote = c;
      _nameDone = true;
      _last = c;
    } else if (isXmlSpace(c)) {
      _nameDone = true;
    } else {
      if (!_nameDone) {
        if (c == '/' || _tagName.size() >= kNameLimit) _nameDone = true;
        else _tagName += c;
      }
      _last = c;
    }
  }
  if (i == _in.size()) {
    passThrough(available());
    if (!fill()) _state = State::through;
    return;
  }
  passThrough(i + 1 - _at);
  _state = State::text;
  if (!_endTag) {
    startTag(_last == '/');
  } else if (!_open.empty()) {
    if (_open.back() == Kind::note) --_notes;
    _open.pop_back();
  }
}

// Only a resource's data element is taken here, and only in a note the reader reads as a note
// (not one inside another): every other text of a data element may be read as text.
void EnexDataBytes::startTag(bool selfClosing) {
  if (selfClosing) return;
  const QByteArrayView local = QByteArrayView(_tagName).sliced(_tagName.lastIndexOf(':') + 1);
  const bool data = local == "data" && _notes == 1 && _open.size() >= 2 && _open.back() == Kind::resource &&
                    _open[_open.size() - 2] == Kind::note;
  if (local == "note") {
    _open.push_back(Kind::note);
    ++_notes;
  } else {
    _open.push_back(local == "resource" ? Kind::resource : Kind::other);
  }
  if (data) {
    _dataName = _tagName;
    _raw.truncate(0);
    _state = State::data;
  }
}

// The length of the data element's end tag where the text stands now; 0 when something else
// stands there.
qsizetype EnexDataBytes::dataEndTag() {
  using namespace detail_enex_data_bytes;
  const qsizetype name = 2 + _dataName.size();
  ensure(name + kEndTagSpace + 1);
  if (!startsWith("</") || available() <= name || QByteArrayView(_in).sliced(_at + 2, _dataName.size()) != _dataName)
    return 0;
  qsizetype i = _at + name;
  while (i < _in.size() && i - _at - name < kEndTagSpace && isXmlSpace(_in[i])) ++i;
  return i < _in.size() && _in[i] == '>' ? i + 1 - _at : 0;
}

void EnexDataBytes::fallBack() {
  put(_raw);
  _raw.truncate(0);
  _state = _end && available() == 0 ? State::through : State::text;
}

void EnexDataBytes::scanData() {
  using namespace detail_enex_data_bytes;
  const char *in = _in.constData();
  qsizetype i = _at;
  while (i < _in.size() && kPlain[uchar(in[i])]) ++i;
  _raw.append(in + _at, i - _at);
  _at = i;
  if (i == _in.size()) {
    if (!fill()) fallBack();
    return;
  }
  const qsizetype endTag = in[i] == '<' ? dataEndTag() : 0;
  if (endTag == 0) {
    fallBack();
    return;
  }
  EnexBase64Stream decoder;
  decoder.feed(QByteArrayView(_raw));
  EnexDecodedData decoded;
  decoded.hasData = !decoder.empty();
  if (decoded.hasData) decoded.bytes = decoder.finish();
  _decoded = std::pair(++_serial, std::move(decoded));
  for (const char c : std::as_const(_raw))
    if (c == '\n' || c == '\r') _out.append(c);
  _raw.truncate(0);
  put("<?enex-data ");
  put(_nonce);
  put(" ");
  put(QByteArray::number(_serial));
  put("?>");
  passThrough(endTag);
  _open.pop_back();
  _state = State::text;
  _pause = true;
}
