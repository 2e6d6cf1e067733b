/*
 * Turns free text into one file name by collapsing whitespace, replacing reserved characters,
 * limiting the length and avoiding empty or device names.
 */
#include "app/data/safe_file_name.h"

#include <QRegularExpression>

QString safeFileName(const QString &text) {
  static const QRegularExpression spaces(QStringLiteral("\\s+"));
  static const QRegularExpression reserved(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f\\x7f]"));
  static const QRegularExpression trailing(QStringLiteral("[. ]+$"));
  static const QRegularExpression device(QStringLiteral("^(con|prn|aux|nul|com[1-9]|lpt[1-9])\\z"),
                                         QRegularExpression::CaseInsensitiveOption);
  QString s = text;
  // Whitespace goes first, so a tab or newline becomes a space, not an underscore.
  s.replace(spaces, QStringLiteral(" "));
  s.replace(reserved, QStringLiteral("_"));
  s = s.trimmed();
  // Counted in code points, so the cut never splits a surrogate pair.
  const QList<uint> codePoints = s.toUcs4();
  if (codePoints.size() > 120) {
    s = QString::fromUcs4(reinterpret_cast<const char32_t *>(codePoints.constData()), 120);
    while (!s.isEmpty() && s.back().isSpace()) s.chop(1);
  }
  s.remove(trailing);
  if (s.isEmpty()) return QStringLiteral("notitie");
  if (device.match(s).hasMatch()) s += QLatin1Char('_');
  return s;
}
