/*
 * Formats a point in time as a local date through one ICU formatter, which the constructor builds
 * for a language and format() then reuses. When a checked ICU step of that construction fails, the
 * formatter stays null and format() falls back to Qt's short date. formatNoteDateTime keeps no
 * state and passes the local time on to formatMediumDateTime.
 */
#include "app/data/note_date_format.h"

#include <QDateTime>
#include <QLocale>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include "app/data/date_time_format.h"

struct NoteDateFormat::Impl {
  std::unique_ptr<icu::SimpleDateFormat> format;
};

NoteDateFormat::NoteDateFormat(const QString &localeName) : _localeName(localeName), _impl(std::make_unique<Impl>()) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale = icu::Locale::createCanonical(localeName.toUtf8().constData());
  std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(locale, status));
  if (U_FAILURE(status)) return;
  const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString::fromUTF8("yMMMd"), status);
  if (U_FAILURE(status)) return;
  auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
  if (U_FAILURE(status)) return;
  // Local time: the wall-clock reading of the time in this zone is formatted as UTC.
  format->adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
  _impl->format = std::move(format);
}

// Defined here because Impl is complete only in this file, and unique_ptr needs the complete type
// to delete it.
NoteDateFormat::~NoteDateFormat() = default;

QString NoteDateFormat::format(const UtcTime &time) const {
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(time.millis()).toLocalTime();
  if (!_impl->format) return QLocale().toString(local.date(), QLocale::ShortFormat);
  // A local reading of 00:30 becomes 00:30 UTC, so the UTC formatter prints the local day even
  // where UTC is still on the day before.
  const QDateTime wall(local.date(), local.time(), Qt::UTC);
  icu::UnicodeString out;
  _impl->format->format(UDate(wall.toMSecsSinceEpoch()), out);
  // Both libraries hold UTF-16 code units, so the buffer is copied as it stands; the length is
  // passed because getBuffer() promises no terminating null.
  return QString(reinterpret_cast<const QChar *>(out.getBuffer()), out.length());
}

QString formatNoteDateTime(const UtcTime &time, const QString &localeName) {
  return formatMediumDateTime(QDateTime::fromMSecsSinceEpoch(time.millis()).toLocalTime(), localeName);
}
