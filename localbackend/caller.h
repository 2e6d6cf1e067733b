#pragma once
// Who sends a request: the signed-in user of a verified access token, or nobody.
#include <QString>
#include <cstdint>

namespace localbackend {

struct Caller {
  QString userId;  // empty: not signed in
  QString email;
  QString sessionId;
  // The account has a verified second factor that this token has not passed ("aal1" of a
  // two-factor account): it may only finish signing in, not read or change anything.
  bool secondFactorPending = false;
  // When the access token stops holding (seconds since the epoch); 0 for nobody.
  int64_t tokenExpiresAt = 0;
  bool signedIn() const { return !userId.isEmpty(); }
};

}  // namespace localbackend
