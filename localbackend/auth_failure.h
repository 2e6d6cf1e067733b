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

// A one-time code or link that is wrong, used or out of date: one answer, so that none of them
// tells which.
inline AuthFailure otpFailure() {
  return AuthFailure{403, QStringLiteral("otp_expired"), QStringLiteral("Token has expired or is invalid")};
}

}  // namespace localbackend
