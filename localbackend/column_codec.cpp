/*
 * Values are converted here between a row's SQL value, its JSON form and plain text, with the
 * column's type choosing the rule. For typed columns jsonToSql hands JSON strings to textToSql, so
 * both kinds of input obey the same spelling rules. Input that does not fit ends in invalid, which
 * throws, whereas sqlToJson turns stored json text it cannot parse into null.
 */
#include "localbackend/column_codec.h"

#include <QRegularExpression>
#include <cmath>

#include "engine/infra/utc_time.h"
#include "localbackend/data_error.h"

namespace localbackend {

namespace {

const char *typeName(ColumnType type) {
  switch (type) {
    case ColumnType::uuid: return "uuid";
    case ColumnType::text: return "text";
    case ColumnType::boolean: return "boolean";
    case ColumnType::integer: return "bigint";
    case ColumnType::real: return "double precision";
    case ColumnType::timestamp: return "timestamp with time zone";
    case ColumnType::json: return "jsonb";
  }
  return "text";
}

// Never returns, so the switch cases that end in a call to it do not fall through into the next
// type. "abc" for an integer column gives 22P02 and names the type bigint; a bad time gives 22007.
[[noreturn]] void invalid(const ColumnDef &column, const QString &text) {
  const bool time = column.type == ColumnType::timestamp;
  throw DataError(400, time ? QStringLiteral("22007") : QStringLiteral("22P02"),
                  QStringLiteral("invalid input syntax for type %1: \"%2\"").arg(QLatin1String(typeName(column.type)), text));
}

bool isUuid(const QString &text) {
  static const QRegularExpression re(QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
  return re.match(text).hasMatch();
}

}  // namespace

QString formatTimestamp(int64_t micros) {
  QString iso = UtcTime::fromMicros(micros).toIsoMicros();
  iso.chop(1);  // the "Z"
  return iso + QStringLiteral("+00:00");
}

Json sqlToJson(const ColumnDef &column, const SqlValue &value) {
  if (std::holds_alternative<std::monostate>(value)) return Json();
  switch (column.type) {
    case ColumnType::boolean: return Json(std::get<int64_t>(value) != 0);
    case ColumnType::integer: return Json(std::get<int64_t>(value));
    case ColumnType::real:
      // A real column can hand back a whole number as an integer, on which std::get<double> would
      // throw; a stored 3 leaves as 3.0.
      if (auto n = std::get_if<int64_t>(&value)) return Json(double(*n));
      return Json(std::get<double>(value));
    case ColumnType::timestamp: return Json(toStd(formatTimestamp(std::get<int64_t>(value))));
    case ColumnType::json: {
      Json parsed = parseJson(std::get<QString>(value).toStdString(), false);
      return parsed.is_discarded() ? Json() : parsed;
    }
    default:
      if (auto s = std::get_if<QString>(&value)) return Json(toStd(*s));
      return Json();
  }
}

SqlValue jsonToSql(const ColumnDef &column, const Json &value) {
  // JSON null becomes SQL NULL for json columns too, not the text "null".
  if (value.is_null()) return std::monostate{};
  switch (column.type) {
    case ColumnType::json: return fromStd(jsonText(value));
    case ColumnType::text: return value.is_string() ? fromStd(value.get<std::string>()) : fromStd(jsonText(value));
    case ColumnType::boolean:
      if (value.is_boolean()) return int64_t(value.get<bool>() ? 1 : 0);
      if (value.is_string()) return textToSql(column, fromStd(value.get<std::string>()));
      invalid(column, fromStd(jsonText(value)));
    case ColumnType::integer:
      if (value.is_number_integer()) return int64_t(value.get<int64_t>());
      if (value.is_number_float()) {
        const double d = value.get<double>();
        // A whole float such as 42.0 is taken as 42, while 2.5 is refused. The bound lies just
        // under 2^53 (about 9.007e15), up to which a double holds whole numbers exactly.
        if (std::floor(d) == d && std::abs(d) < 9e15) return int64_t(d);
      }
      if (value.is_string()) return textToSql(column, fromStd(value.get<std::string>()));
      invalid(column, fromStd(jsonText(value)));
    case ColumnType::real:
      if (value.is_number()) return value.get<double>();
      if (value.is_string()) return textToSql(column, fromStd(value.get<std::string>()));
      invalid(column, fromStd(jsonText(value)));
    case ColumnType::uuid:
    case ColumnType::timestamp:
      if (value.is_string()) return textToSql(column, fromStd(value.get<std::string>()));
      invalid(column, fromStd(jsonText(value)));
  }
  return std::monostate{};
}

SqlValue textToSql(const ColumnDef &column, const QString &text) {
  bool ok = true;
  switch (column.type) {
    case ColumnType::uuid:
      if (!isUuid(text)) invalid(column, text);
      // Upper and lower case spellings of one id become the same text, which a plain string
      // comparison needs to match them.
      return text.toLower();
    case ColumnType::boolean: {
      const QString t = text.trimmed().toLower();
      if (t == QLatin1String("true") || t == QLatin1String("t") || t == QLatin1String("1") || t == QLatin1String("yes"))
        return int64_t(1);
      if (t == QLatin1String("false") || t == QLatin1String("f") || t == QLatin1String("0") || t == QLatin1String("no"))
        return int64_t(0);
      invalid(column, text);
    }
    case ColumnType::integer: {
      // Stricter than the JSON path: " 42 " gives 42, but the text "42.0" is refused, as is a
      // number beyond 64 bits.
      const qlonglong n = text.trimmed().toLongLong(&ok);
      if (!ok) invalid(column, text);
      return int64_t(n);
    }
    case ColumnType::real: {
      const double d = text.trimmed().toDouble(&ok);
      if (!ok) invalid(column, text);
      return d;
    }
    case ColumnType::timestamp: {
      const auto t = UtcTime::parseIso(text);
      if (!t) invalid(column, text);
      return int64_t(t->micros());
    }
    // Text and json columns take the text as it is, untrimmed and with no syntax check.
    default: return text;
  }
}

}  // namespace localbackend
