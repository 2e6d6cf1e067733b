#include "localbackend/multipart_form.h"


namespace localbackend {

namespace detail_multipart_form {

// The value of `key` among "; key=value" parameters, quoted or not. Read in one pass over the
// header, so that a form's cost is linear in its bytes.
QString headerParameter(const QByteArray &header, const char *key) {
  const qsizetype n = header.size();
  const auto isSpace = [&](qsizetype i) { return header[i] == ' ' || header[i] == '\t'; };
  for (qsizetype at = 0; at <= n;) {
    qsizetype eq = at;
    while (eq < n && header[eq] != '=' && header[eq] != ';') ++eq;
    const bool named = eq < n && header[eq] == '=' && header.mid(at, eq - at).trimmed().compare(key, Qt::CaseInsensitive) == 0;
    qsizetype v = eq < n && header[eq] == '=' ? eq + 1 : eq;
    while (v < n && isSpace(v)) ++v;
    QByteArray value;
    bool quoted = false;
    if (v < n && header[v] == '"') {
      // A quoted value with its escapes; without its closing quote it is read as a plain one.
      qsizetype q = v + 1;
      while (q < n && header[q] != '"') {
        if (header[q] == '\\' && q + 1 < n) ++q;
        value += header[q++];
      }
      quoted = q < n;
      if (quoted) v = q + 1;
      else value.clear();
    }
    if (!quoted) {
      qsizetype end = v;
      while (end < n && header[end] != ';' && !isSpace(end)) ++end;
      value = header.mid(v, end - v);
      v = end;
    }
    if (named) return QString::fromUtf8(value);
    while (v < n && header[v] != ';') ++v;
    at = v + 1;
  }
  return {};
}

QByteArray partHeader(const QList<QByteArray> &lines, const QByteArray &name) {
  for (const QByteArray &line : lines) {
    const qsizetype colon = line.indexOf(':');
    if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0) return line.mid(colon + 1).trimmed();
  }
  return {};
}

}  // namespace detail_multipart_form

bool isMultipartForm(const QByteArray &contentType) {
  return contentType.trimmed().toLower().startsWith("multipart/form-data");
}

std::optional<QList<FormPart>> parseMultipartForm(const QByteArray &contentType, const QByteArray &body) {
  using namespace detail_multipart_form;
  const QByteArray boundary = headerParameter(contentType, "boundary").toUtf8();
  if (boundary.isEmpty()) return std::nullopt;
  const QByteArray delimiter = "--" + boundary;
  const QByteArray lineDelimiter = "\r\n" + delimiter;
  // The first delimiter may follow a preamble; every later one starts on a line of its own.
  qsizetype at = body.startsWith(delimiter) ? 0 : body.indexOf(lineDelimiter);
  if (at < 0) return std::nullopt;
  if (at > 0 || !body.startsWith(delimiter)) at += 2;
  QList<FormPart> parts;
  for (;;) {
    if (parts.size() > maxFormParts) return std::nullopt;
    at += delimiter.size();
    if (body.mid(at, 2) == "--") return parts;
    if (body.mid(at, 2) != "\r\n") return std::nullopt;
    at += 2;
    // A part without headers starts with its blank line.
    const qsizetype headEnd = body.mid(at, 2) == "\r\n" ? at - 2 : body.indexOf("\r\n\r\n", at);
    if (headEnd < 0) return std::nullopt;
    const QList<QByteArray> lines = body.mid(at, qMax<qsizetype>(0, headEnd - at)).split('\n');
    const qsizetype dataStart = headEnd + 4;
    const qsizetype next = body.indexOf(lineDelimiter, dataStart);
    if (next < 0) return std::nullopt;
    const QByteArray disposition = partHeader(lines, "Content-Disposition");
    FormPart part;
    part.name = headerParameter(disposition, "name");
    part.fileName = headerParameter(disposition, "filename");
    part.contentType = partHeader(lines, "Content-Type");
    part.data = body.mid(dataStart, next - dataStart);
    parts << part;
    at = next + 2;
  }
}

}  // namespace localbackend
