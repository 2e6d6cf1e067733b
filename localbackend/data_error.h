#pragma once
// A refusal of the data API, answered as {code, message, details, hint} with its HTTP status.
#include <QString>
#include <stdexcept>

#include "engine/infra/json.h"

namespace localbackend {

class DataError : public std::runtime_error {
 public:
  DataError(int status, QString code, QString message, QString details = {}, QString hint = {})
      : std::runtime_error(message.toStdString()),
        status(status), code(std::move(code)), message(std::move(message)), details(std::move(details)),
        hint(std::move(hint)) {}

  Json toJson() const {
    Json j = Json::object();
    j["code"] = toStd(code);
    j["details"] = details.isNull() ? Json() : Json(toStd(details));
    j["hint"] = hint.isNull() ? Json() : Json(toStd(hint));
    j["message"] = toStd(message);
    return j;
  }

  int status;
  QString code, message, details, hint;
};

}  // namespace localbackend
