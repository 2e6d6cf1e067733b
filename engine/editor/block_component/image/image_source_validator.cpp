/*
 * Sorts an image source into Base64 text, web address or file path by its form alone, without
 * touching the network or the disk. imageSourceKind tries Base64 first, then the address test, and
 * calls the rest a file. The address test cuts the text into protocol, host with port, and tail,
 * then accepts the host as "localhost", an IP address or a domain name. The patterns end in \z
 * because $ would also accept a trailing line break.
 */
#include "engine/editor/block_component/image/image_source_validator.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace {

bool isDomainName(const QString &host) {
  // A label has 1 to 63 letters or digits of any script, with hyphens only inside: one first
  // character, up to 61 between, one last.
  static const QRegularExpression label(QStringLiteral(R"(^[\p{L}\p{N}](?:[\p{L}\p{N}-]{0,61}[\p{L}\p{N}])?\z)"),
                                        QRegularExpression::UseUnicodePropertiesOption);
  static const QRegularExpression topLevel(QStringLiteral(R"(^(?:\p{L}{2,}|xn--[a-z0-9-]{2,})\z)"),
                                           QRegularExpression::UseUnicodePropertiesOption |
                                               QRegularExpression::CaseInsensitiveOption);
  QString name = host;
  // One closing dot is allowed, so "example.com." passes; "a..com" fails on its empty label.
  if (name.endsWith(QLatin1Char('.'))) name.chop(1);
  const QStringList labels = name.split(QLatin1Char('.'));
  if (labels.size() < 2) return false;
  for (const QString &part : labels) {
    if (!label.match(part).hasMatch()) return false;
  }
  return topLevel.match(labels.last()).hasMatch();
}

bool isIpAddress(const QString &host) {
  if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) {
    QHostAddress address;
    // The protocol check refuses an IPv4 address in brackets.
    return address.setAddress(host.mid(1, host.size() - 2)) && address.protocol() == QAbstractSocket::IPv6Protocol;
  }
  static const QRegularExpression ipv4(
      QStringLiteral(R"(^(25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)(\.(25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)){3}\z)"));
  return ipv4.match(host).hasMatch();
}

}  // namespace

bool ImageSourceValidator::isBase64(const QString &text) {
  static const QRegularExpression pattern(
      QStringLiteral(R"(^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=|[A-Za-z0-9+/]{4})\z)"));
  return !text.isEmpty() && pattern.match(text).hasMatch();
}

bool ImageSourceValidator::isUrl(const QString &text) {
  if (text.isEmpty() || text.size() > 2083 || text.startsWith(QLatin1String("mailto:"))) return false;
  QString rest = text;
  const qsizetype scheme = rest.indexOf(QLatin1String("://"));
  if (scheme >= 0) {
    const QString protocol = rest.left(scheme).toLower();
    if (protocol != QLatin1String("http") && protocol != QLatin1String("https") && protocol != QLatin1String("ftp")) {
      return false;
    }
    rest = rest.mid(scheme + 3);
  }
  // Host and port end where the path, query or fragment begins; none of those may hold blanks.
  static const QRegularExpression hostEnd(QStringLiteral("[/?#]"));
  const qsizetype end = rest.indexOf(hostEnd);
  const QString tail = end < 0 ? QString() : rest.mid(end);
  QString hostPort = end < 0 ? rest : rest.left(end);
  static const QRegularExpression blank(QStringLiteral(R"(\s)"));
  if (tail.contains(blank) || hostPort.isEmpty()) return false;

  QString host = hostPort;
  const qsizetype colon = hostPort.lastIndexOf(QLatin1Char(':'));
  // In "[::1]" the last colon belongs to the address, so text ending in a bracket has no port; in
  // "[::1]:80" the last colon does start one. "C:/a.png" fails here on its empty port.
  if (colon >= 0 && !hostPort.endsWith(QLatin1Char(']'))) {
    const QString port = hostPort.mid(colon + 1);
    static const QRegularExpression digits(QStringLiteral(R"(^\d{1,5}\z)"));
    if (!digits.match(port).hasMatch()) return false;
    const int number = port.toInt();
    if (number < 1 || number > 65535) return false;
    host = hostPort.left(colon);
  }
  if (host.isEmpty() || host.contains(QLatin1Char('_'))) return false;
  return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || isIpAddress(host) ||
         isDomainName(host);
}

ImageSourceKind imageSourceKind(const QString &source) {
  if (ImageSourceValidator::isBase64(source)) return ImageSourceKind::base64;
  if (ImageSourceValidator::isUrl(source)) return ImageSourceKind::network;
  return ImageSourceKind::file;
}
