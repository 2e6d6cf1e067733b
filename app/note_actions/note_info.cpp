/*
 * Turns raw note facts into display text: byte counts into sizes and viewer names into a
 * duplicate-free list.
 */
#include "app/note_actions/note_info.h"


#include "engine/infra/number_text.h"

QString humanSize(int64_t bytes) {
  if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" B");
  static const char *const units[] = {"KB", "MB", "GB", "TB"};
  double value = double(bytes) / 1024.0;
  int unit = 0;
  // Stops at TB, the last unit; 1536 bytes gives 1.5 KB, 10240 gives 10 KB without a decimal.
  while (value >= 1024.0 && unit < 3) {
    value /= 1024.0;
    ++unit;
  }
  const QString number = value < 10 ? formatFixed(value, 1) : formatFixed(value, 0);
  return number + QLatin1Char(' ') + QLatin1String(units[unit]);
}

QStringList shownViewerNames(const QStringList &names) {
  QStringList distinct;
  for (const QString &n : names)
    if (!distinct.contains(n)) distinct.append(n);
  return distinct.size() >= 2 ? distinct : QStringList();
}
