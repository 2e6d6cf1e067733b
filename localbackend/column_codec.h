#pragma once
// Conversions between a column's SQL value, its JSON form in rows, and the text of a filter.
// Times are stored as microseconds since the epoch and written with six fraction digits.
#include "engine/infra/json.h"
#include "localbackend/schema.h"
#include "localbackend/sqlite_db.h"

namespace localbackend {

// "2024-05-01T10:20:30.123456+00:00".
QString formatTimestamp(int64_t micros);

Json sqlToJson(const ColumnDef &column, const SqlValue &value);
// Throws DataError (22P02, 22007) when the value does not fit the column.
SqlValue jsonToSql(const ColumnDef &column, const Json &value);
SqlValue textToSql(const ColumnDef &column, const QString &text);

}  // namespace localbackend
