#pragma once
// Which rows a user may read, change or delete: their own rows, plus what is shared with them
// through the table shares. Answers an SQL condition over the table's columns.
#include "localbackend/caller.h"
#include "localbackend/schema.h"
#include "localbackend/sql_builder.h"

namespace localbackend {

enum class Access { read, update, remove };

SqlBuilder accessCondition(const TableDef &table, const Caller &caller, Access access);

}  // namespace localbackend
