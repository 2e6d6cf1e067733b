#pragma once
// One attempt to prove the owner of the application: the app PIN when one is set, otherwise the
// device-owner authentication, and the forgotten-PIN way out through the account.
#include <QString>
#include <qcoro/qcorotask.h>

#include "app/lock/app_pin_prompts.h"

namespace app_lock {

// True when the user proved to be the owner. With an app PIN: the PIN prompt titled `reason`
// (with "Forgot your PIN?"). Without: the device-owner authentication; where the device has none,
// the forgotten-PIN path.
QCoro::Task<bool> unlock(LockPromptContext context, QString reason);
// A user with only an external identity may sign out (the PIN is removed at the next sign-in;
// false). Anyone else types the account password; when right, the app PIN is removed (true).
QCoro::Task<bool> forgotAppPin(LockPromptContext context);

}  // namespace app_lock
