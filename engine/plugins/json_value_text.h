#pragma once
// A stored value as the writers print it: a text as it is, an integer in digits, a real in its
// shortest form, anything else as JSON.
#include <QString>

#include "engine/infra/json.h"
#include "engine/infra/number_text.h"

inline QString jsonValueText(const Json &value) {
  if (value.is_string()) return fromStd(value.get_ref<const std::string &>());
  if (value.is_number_integer()) return QString::number(value.get<int64_t>());
  if (value.is_number_unsigned()) return QString::number(value.get<uint64_t>());
  if (value.is_number_float()) return formatShortest(value.get<double>());
  return fromStd(value.dump());
}
