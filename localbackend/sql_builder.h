#pragma once
// Statement text and its bound values, grown together so that every value stays a parameter.
#include <QString>
#include <vector>

#include "localbackend/sqlite_db.h"

namespace localbackend {

struct SqlBuilder {
  QString sql;
  std::vector<SqlValue> params;

  SqlBuilder &add(const QString &text) {
    sql += text;
    return *this;
  }
  SqlBuilder &bind(SqlValue value) {
    sql += QLatin1Char('?');
    params.push_back(std::move(value));
    return *this;
  }
  SqlBuilder &append(const SqlBuilder &other) {
    sql += other.sql;
    params.insert(params.end(), other.params.begin(), other.params.end());
    return *this;
  }
};

}  // namespace localbackend
