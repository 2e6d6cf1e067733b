#pragma once
// The texts of the editor's date and time insertion, in the locale's own patterns.
#include <QDateTime>
#include <QString>
#include <optional>

#include "app/data/date_time_insert.h"

// `time` is formatted as given (callers pass local time); `locale` is a name such as "nl" or
// "en_US", the default locale when none.
QString formatDateTimeInsert(DateTimeInsert kind, const QDateTime &time, const std::optional<QString> &locale = {});
// `time` (as given) in the locale's best pattern for an ICU date skeleton such as "yMMMd".
QString formatDateSkeleton(const char *skeleton, const QDateTime &time, const std::optional<QString> &locale = {});
// The app's moment: the medium date ("Dec 15, 2026") and the time as "HH:mm", of `time` as given.
QString formatMediumDateTime(const QDateTime &time, const std::optional<QString> &locale = {});
