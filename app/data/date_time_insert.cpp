/*
 * Looks the name up by enum value, so the table must keep the enum's order.
 */
#include "app/data/date_time_insert.h"

QString DateTimeInsert::name() const {
  static const char *const names[] = {"dateShort", "dateLong", "time", "dateTimeLong"};
  return QLatin1String(names[_value]);
}
