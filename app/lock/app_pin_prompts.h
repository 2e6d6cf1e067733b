#pragma once
// The prompts of the app PIN, over the four-digit pad dialog: choosing a new PIN (entered twice),
// storing it as the app PIN, checking a PIN with an optional forgotten-PIN way out, making sure
// the app lock has a method before it is switched on, and proving the account password again.
// Every prompt stops, with false or none, as soon as the view that started it is gone.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class AppSettings;
class BackendClient;
class Clock;
class DeviceOwnerAuth;

// What the prompts need of the place that starts them.
struct LockPromptContext {
  QPointer<QWidget> view;  // dialogs open over its window; gone: the prompt ends
  Clock *clock = nullptr;
  AppSettings *settings = nullptr;
  BackendClient *backend = nullptr;        // null: nobody to re-authenticate
  DeviceOwnerAuth *deviceAuth = nullptr;   // null: not supported on this device
  // The view's transient messages; unset: it has no place for them.
  std::function<void(const QString &text)> showMessage;
  std::function<void()> clearMessages;
};

namespace app_lock {

using PinCheck = std::function<QCoro::Task<bool>(QString pin)>;
using ForgotAction = std::function<QCoro::Task<bool>()>;

// True when the PIN passed `check`, or the forgotten-PIN action answered true. Wrong PINs ask
// again with "Wrong PIN", without a limit.
QCoro::Task<bool> promptCheckPin(LockPromptContext context, PinCheck check, QString title, ForgotAction onForgot);
// A new PIN entered twice alike; none when the user gave up.
QCoro::Task<std::optional<QString>> promptNewPin(LockPromptContext context);
// A new PIN stored as the app PIN; true when stored.
QCoro::Task<bool> promptSetPin(LockPromptContext context);
// Whether the device offers owner authentication; an error counts as no.
QCoro::Task<bool> deviceAuthAvailable(DeviceOwnerAuth *deviceAuth);
// True when the app lock has a method: a stored PIN, device-owner authentication, or a PIN the
// user sets now.
QCoro::Task<bool> ensureLockMethod(LockPromptContext context);
// True when the user typed the account password and a password sign-in with it succeeded.
QCoro::Task<bool> reauthenticate(LockPromptContext context);

}  // namespace app_lock
