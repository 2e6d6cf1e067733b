#pragma once
// The app lock: the outermost view of the application. It shows its child (the sign-in gate and
// everything opened from it) unchanged while the lock is off. While the lock is on it locks on
// start-up, on the shortcut Ctrl+Shift+L, on the main menu's lock command, when the application is
// hidden or minimised, and after the chosen idle minutes (checked every 15 s on the clock). Locked,
// an opaque lock screen covers the whole window, other windows of the application (dialogs,
// menus) are hidden until unlocked, and no pointer, key, text input or shortcut reaches what lies
// beneath (it stays enabled, so that it keeps its look); only the unlock prompts show above it.
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

#include "app/lock/app_pin_prompts.h"

class AppSettings;
class BackendClient;
class CenteredFlash;
class Clock;
class ClockTimer;
class DeviceOwnerAuth;

struct AppLockGateDeps {
  AppSettings *settings = nullptr;
  Clock *clock = nullptr;
  BackendClient *backend = nullptr;
  DeviceOwnerAuth *deviceAuth = nullptr;  // null: none on this device
  // Pushes pending changes before a sign-out from the lock screen; never fails.
  std::function<QCoro::Task<>()> flushSyncNow;
};

// A pointer event as far as activity is concerned.
struct PointerActivity {
  enum class Kind { press, move, hover, scroll, other };
  Kind kind = Kind::other;
  bool synthesized = false;
  QPointF movement;
};
// Whether a pointer event counts as the user's activity: never a synthesised one; a move or hover
// only when the pointer really moved.
bool isRealActivity(const PointerActivity &event);

class AppLockGate : public QWidget {
  Q_OBJECT
 public:
  static constexpr int idleCheckMs = 15'000;

  AppLockGate(AppLockGateDeps deps, QWidget *child, QWidget *parent = nullptr);
  ~AppLockGate() override;

  // Finds the gate above `context` and locks it; false without a gate or while the lock is off.
  static bool lockNow(QWidget *context);
  // Whether the lock screen is up.
  bool covering() const { return _covering; }
  bool unlocking() const { return _unlocking; }
  QWidget *lockScreen() const { return _lockScreen; }
  // The application went to the background or was hidden / came back.
  void applicationPaused();
  void applicationResumed();
  LockPromptContext promptContext();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void showEvent(QShowEvent *event) override;

 private:
  bool shown() const { return _firstFrameDone; }
  bool enabled() const;
  void firstFrame();
  void onSettingsChanged();
  // Carries out a pending PIN removal; true when there was one.
  bool clearPendingPin();
  void onKeyActivity(QKeyEvent *event, bool &handled);
  void onPointerEvent(QEvent *event);
  // Whether an input event for `receiver` is kept from it: it lies beneath the lock screen.
  bool hiddenByLock(QObject *receiver) const;
  bool lockNowHere();
  void checkIdle();
  void setLocked(bool locked);
  void applyLockState();
  void cover();
  void uncover();
  void placeLockScreen();
  void onApplicationState(Qt::ApplicationState state);
  QCoro::Task<> tryUnlock();
  QCoro::Task<> logoutFromLock();
  void showMessage(const QString &text);
  void clearMessages();

  AppLockGateDeps _deps;
  QWidget *_child = nullptr;
  bool _locked = false;
  bool _unlocking = false;
  bool _lastSeenEnabled = false;
  bool _firstFrameDone = false;
  bool _firstShow = true;
  bool _clearingPin = false;
  bool _covering = false;
  bool _paused = false;
  int64_t _lastActivityMs = 0;
  std::optional<QPointF> _lastPointer;
  std::unique_ptr<ClockTimer> _idleTimer;
  QPointer<QWidget> _lockScreen;
  QList<QPointer<QWidget>> _hiddenWindows;
  QPointer<QWidget> _focusBefore;
  QList<QPointer<CenteredFlash>> _messages;
};
