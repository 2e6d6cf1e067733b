#pragma once
// What the home window asks of the signed-in account: its profile, the activity ping, the last
// sync before signing out, and signing out.
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/shell/shell_state.h"

class ShellAccount {
 public:
  virtual ~ShellAccount() = default;
  virtual QCoro::Task<std::optional<ShellProfile>> fetchMyProfile() = 0;
  // The "touch_activity" call; failures are the caller's to ignore.
  virtual QCoro::Task<> touchActivity() = 0;
  // Pushes pending changes with one sync cycle; never fails.
  virtual QCoro::Task<> flushSyncNow() = 0;
  virtual QCoro::Task<> signOut() = 0;
  virtual std::optional<QString> userId() const = 0;
};
