/*
 * Divides the count by 1024 until a unit fits, and rounds only in the final text.
 */
#include "app/data/format_bytes.h"

#include "engine/infra/number_text.h"

QString formatBytes(int64_t bytes) {
  // A negative count also ends here: -5 reads "-5 B".
  if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" B");
  const double k = double(bytes) / 1024.0;
  if (k < 1024) return formatFixed(k, 0) + QStringLiteral(" KB");
  // For 1572864 bytes k is 1536 and m is 1.5, which gives "1.5 MB".
  const double m = k / 1024.0;
  if (m >= 1024) return formatFixed(m / 1024.0, 2) + QStringLiteral(" GB");
  return formatFixed(m, 1) + QStringLiteral(" MB");
}
