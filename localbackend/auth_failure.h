#pragma once
// A refusal of the authentication service: {"code", "error_code", "msg"}.
#include <QString>

#include "localbackend/server_request.h"

namespace localbackend {

struct AuthFailure {
  int status;
  QString errorCode;
  QString message;
  ServerResponse toResponse() const;
};

}  // namespace localbackend
