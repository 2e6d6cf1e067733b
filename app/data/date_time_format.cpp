/*
 * Writes dates and times in a locale's own form through ICU. The public functions choose a
 * skeleton and pass it to formatSkeleton, which has ICU turn it into a pattern and apply it to the
 * given fields. An ICU failure there gives an empty text, not an exception.
 */
#include "app/data/date_time_format.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>

namespace {

// A skeleton names the wanted fields, not their order: "yMMMd" gives month before day in American
// English and day before month in Dutch.
QString formatSkeleton(const char *skeleton, const QDateTime &time, const std::optional<QString> &localeName) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale =
      localeName ? icu::Locale::createCanonical(localeName->toUtf8().constData()) : icu::Locale::getDefault();
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  // The generator may be null after a failure, so this test has to come before its use.
  if (U_FAILURE(status)) return {};
  const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString::fromUTF8(skeleton), status);
  icu::SimpleDateFormat format(pattern, locale, status);
  if (U_FAILURE(status)) return {};
  // The fields of the given time are shown as they are: format its wall-clock reading in UTC.
  format.adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
  // Relabels the fields without converting them: 14:30 local becomes 14:30 UTC and is printed in
  // UTC as 14:30, so the device's zone and summer time cannot shift it.
  QDateTime wall(time.date(), time.time(), Qt::UTC);
  icu::UnicodeString out;
  format.format(UDate(wall.toMSecsSinceEpoch()), out);
  // Both types hold UTF-16, which allows the cast; the QString copies the characters before `out`
  // is destroyed.
  return QString(reinterpret_cast<const QChar *>(out.getBuffer()), out.length());
}

}  // namespace

QString formatDateSkeleton(const char *skeleton, const QDateTime &time, const std::optional<QString> &locale) {
  return formatSkeleton(skeleton, time, locale);
}

QString formatMediumDateTime(const QDateTime &time, const std::optional<QString> &locale) {
  // The time has a fixed 24-hour pattern in every locale; only the date follows the locale.
  return formatSkeleton("yMMMd", time, locale) + QLatin1Char(' ') + time.time().toString(QStringLiteral("HH:mm"));
}

QString formatDateTimeInsert(DateTimeInsert kind, const QDateTime &time, const std::optional<QString> &locale) {
  switch (kind) {
    case DateTimeInsert::dateShort: return formatSkeleton("yMd", time, locale);
    case DateTimeInsert::dateLong: return formatSkeleton("yMMMMEEEEd", time, locale);
    case DateTimeInsert::time: return formatSkeleton("Hm", time, locale);
    case DateTimeInsert::dateTimeLong:
      return formatSkeleton("yMMMMEEEEd", time, locale) + QStringLiteral(", ") + formatSkeleton("Hm", time, locale);
  }
  return {};
}
