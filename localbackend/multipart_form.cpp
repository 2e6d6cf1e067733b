#include "localbackend/multipart_form.h"

#include <QRegularExpression>

namespace localbackend {

namespace detail_multipart_form {

// The value of `key` among "; key=value" parameters, quoted or not.
QString headerParameter(const QByteArray &header, const char *key) {
  const QRegularExpression pattern(QStringLiteral(R"re((?:^|;)\s*%1\s*=\s*(?:"((?:[^"\\]|\\.)*)"|([^;\s]*)))re")
                                       .arg(QRegularExpression::escape(QLatin1String(key))),
                                   QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(header));
  if (!match.hasMatch()) return {};
  if (match.capturedStart(1) >= 0) {
    QString value = match.captured(1);
    value.replace(QRegularExpression(QStringLiteral(R"(\\(.))")), QStringLiteral("\\1"));
    return value;
  }
  return match.captured(2);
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
