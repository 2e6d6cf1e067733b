#pragma once
// Who sends a request: the signed-in user of a verified access token, or nobody.
#include <QString>

namespace localbackend {

struct Caller {
  QString userId;  // empty: not signed in
  QString email;
  QString sessionId;
  bool signedIn() const { return !userId.isEmpty(); }
};

}  // namespace localbackend
