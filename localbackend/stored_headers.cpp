#include "localbackend/stored_headers.h"

#include <QRegularExpression>
#include <QSet>

namespace localbackend {

namespace detail_stored_headers {

bool isTokenChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

// Reads one token at `at`, moving past it; empty when none starts there.
QByteArray token(const QByteArray &text, qsizetype &at) {
  const qsizetype start = at;
  while (at < text.size() && isTokenChar(text[at])) ++at;
  return text.mid(start, at - start);
}

// Reads a quoted string at `at` (its opening quote), moving past its closing quote; nothing when
// it is not one (unclosed, or holding a control character such as a line break).
std::optional<QByteArray> quoted(const QByteArray &text, qsizetype &at) {
  QByteArray value;
  for (++at; at < text.size(); ++at) {
    char c = text[at];
    if (c == '"') {
      ++at;
      return value;
    }
    if (c == '\\') {
      if (++at == text.size()) return std::nullopt;
      c = text[at];
    }
    if ((uchar(c) < 0x20 && c != '\t') || c == 0x7f) return std::nullopt;
    value += c;
  }
  return std::nullopt;
}

void skipBlanks(const QByteArray &text, qsizetype &at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
}

}  // namespace detail_stored_headers

std::optional<QByteArray> canonicalMediaType(const QByteArray &sent) {
  using namespace detail_stored_headers;
  qsizetype at = 0;
  const QByteArray type = token(sent, at);
  if (type.isEmpty() || at == sent.size() || sent[at++] != '/') return std::nullopt;
  const QByteArray subtype = token(sent, at);
  if (subtype.isEmpty()) return std::nullopt;
  QByteArray charset;
  // Parameters: *( OWS ";" OWS [ name "=" ( token / quoted-string ) ] )
  for (;;) {
    skipBlanks(sent, at);
    if (at == sent.size()) break;
    if (sent[at++] != ';') return std::nullopt;
    skipBlanks(sent, at);
    if (at == sent.size() || sent[at] == ';') continue;
    const QByteArray name = token(sent, at);
    if (name.isEmpty() || at == sent.size() || sent[at++] != '=') return std::nullopt;
    std::optional<QByteArray> value = at < sent.size() && sent[at] == '"' ? quoted(sent, at) : token(sent, at);
    if (!value || value->isEmpty()) return std::nullopt;
    if (name.toLower() == "charset") {
      qsizetype end = 0;
      if (token(*value, end) != *value) return std::nullopt;
      charset = value->toLower();
    }
  }
  QByteArray canonical = type.toLower() + '/' + subtype.toLower();
  if (!charset.isEmpty()) canonical += "; charset=" + charset;
  return canonical;
}

bool isPassiveMediaType(const QByteArray &type) {
  // Pictures, sound, film, plain text and PDF of the kinds people attach. Not SVG, nor any "+xml"
  // type: a browser runs the scripts of an XML document whatever its main type says.
  static const QSet<QByteArray> passive{
      "image/png",      "image/jpeg",      "image/gif",   "image/webp",     "image/avif",        "image/bmp",
      "image/tiff",     "image/heic",      "image/heif",  "image/x-icon",   "image/vnd.microsoft.icon",
      "audio/mpeg",     "audio/mp4",       "audio/aac",   "audio/ogg",      "audio/opus",        "audio/wav",
      "audio/x-wav",    "audio/wave",      "audio/webm",  "audio/flac",     "audio/x-flac",      "audio/x-m4a",
      "video/mp4",      "video/webm",      "video/ogg",   "video/quicktime", "video/mpeg",       "video/x-m4v",
      "video/x-msvideo", "video/x-matroska", "text/plain", "application/pdf"};
  const qsizetype parameters = type.indexOf(';');
  return passive.contains(parameters < 0 ? type : type.left(parameters));
}

std::optional<QByteArray> canonicalCacheControl(const QByteArray &sent) {
  if (sent.isEmpty()) return QByteArray();
  static const QRegularExpression seconds(QRegularExpression::anchoredPattern(QStringLiteral("(?:max-age=)?([0-9]{1,10})")),
                                          QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch match = seconds.match(QString::fromLatin1(sent));
  if (!match.hasMatch()) return std::nullopt;
  return "max-age=" + QByteArray::number(match.captured(1).toLongLong());
}

}  // namespace localbackend
