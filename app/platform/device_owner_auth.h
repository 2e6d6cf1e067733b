#pragma once
// The platform's authentication of the device owner (biometrics or the device password). This
// desktop has no such service: the application holds none (a null pointer), and every caller then
// treats it as not supported.
#include <QString>
#include <qcoro/qcorotask.h>

enum class DeviceAuthOutcome {
  authenticated,
  failed,  // the owner failed or cancelled
  // not available, not set up, no device password or not offered on this system
  unavailable,
  error,
};

class DeviceOwnerAuth {
 public:
  virtual ~DeviceOwnerAuth() = default;
  // Whether the device offers owner authentication; may throw.
  virtual QCoro::Task<bool> isSupported() = 0;
  // Asks the owner to authenticate, the device password allowed as well as biometrics.
  virtual QCoro::Task<DeviceAuthOutcome> authenticate(QString reason) = 0;
};
