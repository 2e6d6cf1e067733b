/*
 * Trims the typed address and tries a fixed series of patterns on it; the first that fits decides
 * whether it is kept, prefixed or refused.
 */
#include "app/editing/link_address.h"

#include <QRegularExpression>

std::optional<QString> normalizeLinkUrl(const QString &input) {
  static const QRegularExpression scheme(QStringLiteral("^[a-z][a-z0-9+.\\-]*://"),
                                         QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression email(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]{2,}\\z"));
  static const QRegularExpression www(QStringLiteral("^www\\.\\S+\\.\\S+\\z"), QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression domain(QStringLiteral("^[^\\s/]+\\.[^\\s/]{2,}(/\\S*)?\\z"));
  const QString text = input.trimmed();
  if (text.isEmpty()) return std::nullopt;
  if (scheme.match(text).hasMatch()) return text;
  if (text.startsWith(QLatin1String("mailto:")) || text.startsWith(QLatin1String("tel:"))) return text;
  // Has to come before the domain test: that pattern accepts an @ too, and would give a mail
  // address the https prefix.
  if (email.match(text).hasMatch()) return QStringLiteral("mailto:") + text;
  if (www.match(text).hasMatch()) return QStringLiteral("https://") + text;
  // A dot with at least two characters after it is required, so "a.b" ends as none.
  if (domain.match(text).hasMatch()) return QStringLiteral("https://") + text;
  return std::nullopt;
}
