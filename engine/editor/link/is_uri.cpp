/*
 * Decides by form alone whether a text counts as a link; nothing is looked up. isUri tries the
 * strict web address test first, then the looser custom scheme test, then two plain prefixes. The
 * web test peels the text from the outside in: scheme, tail, user part, port, and finally the
 * host.
 */
#include "engine/editor/link/is_uri.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace {

bool isFullyQualifiedDomain(const QString &host) {
  const QStringList labels = host.split(QLatin1Char('.'));
  if (labels.size() < 2) return false;
  // \z matches only at the very end, whereas $ would also accept a trailing line break. Two
  // characters are the minimum, so "a.b" fails, and so does a trailing dot, which leaves an empty
  // last label.
  static const QRegularExpression tld(QStringLiteral("^([a-z\\x{00a1}-\\x{ffff}]{2,}|xn--[a-z0-9-]{2,})\\z"),
                                      QRegularExpression::CaseInsensitiveOption);
  if (!tld.match(labels.last()).hasMatch()) return false;
  static const QRegularExpression label(
      QStringLiteral("^[a-z\\x{00a1}-\\x{ffff}0-9-]+\\z"), QRegularExpression::CaseInsensitiveOption);
  for (const QString &part : labels) {
    if (part.isEmpty() || part.size() > 63) return false;
    if (!label.match(part).hasMatch()) return false;
    if (part.startsWith(QLatin1Char('-')) || part.endsWith(QLatin1Char('-'))) return false;
  }
  return true;
}

bool isWebAddress(QString text) {
  if (text.isEmpty() || text.size() > 2083 || text.startsWith(QLatin1String("mailto:"))) return false;
  const qsizetype schemeEnd = text.indexOf(QLatin1String("://"));
  if (schemeEnd >= 0) {
    const QString scheme = text.left(schemeEnd).toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("ftp"))
      return false;
    text = text.mid(schemeEnd + 3);
  }
  // Everything after the host: path, query and fragment, which must not hold blanks.
  const qsizetype rest = text.indexOf(QRegularExpression(QStringLiteral("[/?#]")));
  const QString tail = rest >= 0 ? text.mid(rest) : QString();
  if (tail.contains(QRegularExpression(QStringLiteral("\\s")))) return false;
  QString authority = rest >= 0 ? text.left(rest) : text;
  if (const qsizetype at = authority.lastIndexOf(QLatin1Char('@')); at >= 0) authority = authority.mid(at + 1);
  if (authority.isEmpty()) return false;

  QString host = authority;
  if (authority.startsWith(QLatin1Char('['))) {
    const qsizetype close = authority.indexOf(QLatin1Char(']'));
    if (close < 0) return false;
    // Brackets keep the colons of an IPv6 address apart from the port's: "[::1]:80" gives host
    // "::1" and port 80.
    host = authority.mid(1, close - 1);
    const QString after = authority.mid(close + 1);
    if (!after.isEmpty()) {
      if (!after.startsWith(QLatin1Char(':'))) return false;
      bool ok = false;
      const int port = after.mid(1).toInt(&ok);
      if (!ok || port < 1 || port > 65535) return false;
    }
    return QHostAddress(host).protocol() == QAbstractSocket::IPv6Protocol;
  }
  // Splits at the first colon, so an IPv6 address without brackets fails in the number conversion,
  // as does a colon with nothing after it.
  if (const qsizetype colon = authority.indexOf(QLatin1Char(':')); colon >= 0) {
    host = authority.left(colon);
    bool ok = false;
    const int port = authority.mid(colon + 1).toInt(&ok);
    if (!ok || port < 1 || port > 65535) return false;
  }
  if (host.contains(QRegularExpression(QStringLiteral("\\s"))) || host.contains(QLatin1Char('_'))) return false;
  // Tested ahead of the domain rule, which needs at least two labels. IPv4 addresses need their
  // own test too, since their last label is made of digits.
  if (host == QLatin1String("localhost")) return true;
  QHostAddress address;
  if (address.setAddress(host) && address.protocol() == QAbstractSocket::IPv4Protocol) return true;
  return isFullyQualifiedDomain(host);
}

}  // namespace

bool isCustomUrl(const QString &text) {
  static const QRegularExpression pattern(QStringLiteral("^[a-zA-Z0-9]+:\\/\\/[^\\/\\s].*\\z"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
  return pattern.match(text).hasMatch();
}

bool isUri(const QString &text) {
  if (isWebAddress(text) || isCustomUrl(text)) return true;
  const QString lower = text.toLower();
  return lower.startsWith(QLatin1String("mailto:")) || lower.startsWith(QLatin1String("file:"));
}
