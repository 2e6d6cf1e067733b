/*
 * Wraps a child widget and covers it with a lock screen at the start, on a shortcut, after idle
 * time or when the application is paused, as long as the lock setting is on. Changes of the lock
 * go through setLocked to applyLockState, which compares the wanted state with _covering and calls
 * cover or uncover. An application-wide event filter feeds the idle clock and keeps keys and
 * shortcuts from the covered content. tryUnlock lifts the lock once app_lock::unlock reports
 * proof; the end of the session lifts it as well. Both unlocking and signing out are coroutines,
 * so they recheck the gate after each wait.
 */
#include "app/lock/app_lock_gate.h"

#include <QApplication>
#include <QHoverEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/lock/app_unlock.h"
#include "app/settings/app_settings.h"
#include "app/theme/button_kind.h"
#include "app/theme/material_icons.h"
#include "app/widgets/centered_flash.h"
#include "app/widgets/marlowen_logo.h"
#include "app/widgets/shell_dialogs.h"
#include "engine/infra/clock.h"
#include "engine/infra/detached_task.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

Q_LOGGING_CATEGORY(lcAppLock, "AppLockGate", QtWarningMsg)

namespace detail_app_lock_gate {

// The opaque lock screen: the wordmark, a lock, "Unlock" and "Sign out".
QWidget *buildLockScreen(QWidget *parent, const AppLocalizations &t, std::function<void()> onUnlock,
                         std::function<void()> onSignOut) {
  auto *screen = new QWidget(parent);
  screen->setObjectName(QStringLiteral("appLockScreen"));
  // A child widget paints no background by default, so without this the covered content would show
  // through.
  screen->setAutoFillBackground(true);
  QPalette p = screen->palette();
  p.setColor(QPalette::Window, p.color(QPalette::Base));
  screen->setPalette(p);
  auto *column = new QVBoxLayout(screen);
  column->setSpacing(16);
  column->addStretch(1);
  auto *wordmark = new MarlowenWordmark(40, false, QColor(), screen);
  column->addWidget(wordmark, 0, Qt::AlignHCenter);
  auto *lock = new QLabel(screen);
  lock->setPixmap(materialIconPixmap(QStringLiteral("lock_outline"), p.color(QPalette::WindowText), 44,
                                     screen->devicePixelRatioF()));
  column->addWidget(lock, 0, Qt::AlignHCenter);
  auto *unlock = new QPushButton(materialIcon(QStringLiteral("lock_open"), p.color(QPalette::HighlightedText), 20),
                                 t.unlock(), screen);
  // cover() finds the button by this name to give it the focus.
  unlock->setObjectName(QStringLiteral("appLockUnlock"));
  setButtonKind(unlock, ButtonKind::filled);
  unlock->setDefault(true);
  QObject::connect(unlock, &QPushButton::clicked, screen, [onUnlock = std::move(onUnlock)] { onUnlock(); });
  column->addWidget(unlock, 0, Qt::AlignHCenter);
  auto *signOut =
      new QPushButton(materialIcon(QStringLiteral("logout"), p.color(QPalette::Highlight), 20), t.signOut(), screen);
  signOut->setObjectName(QStringLiteral("appLockSignOut"));
  setButtonKind(signOut, ButtonKind::text);
  QObject::connect(signOut, &QPushButton::clicked, screen, [onSignOut = std::move(onSignOut)] { onSignOut(); });
  column->addWidget(signOut, 0, Qt::AlignHCenter);
  column->addStretch(1);
  return screen;
}

// Control and Meta both count, since Qt on macOS reports Command as Control and the Control key as
// Meta. Key releases reach onKeyActivity too; the type check keeps one stroke from acting twice.
bool isLockShortcut(const QKeyEvent &event) {
  const Qt::KeyboardModifiers m = event.modifiers();
  return event.type() == QEvent::KeyPress && event.key() == Qt::Key_L && (m & Qt::ShiftModifier) &&
         (m & (Qt::ControlModifier | Qt::MetaModifier));
}

}  // namespace detail_app_lock_gate

// Decides what puts off the idle lock. Presses and scrolls count as they are, but a move or hover
// needs a distance, so events under a resting pointer do not keep the app open.
bool isRealActivity(const PointerActivity &event) {
  using Kind = PointerActivity::Kind;
  if (event.synthesized) return false;
  if (event.kind == Kind::move || event.kind == Kind::hover) return !event.movement.isNull();
  return true;
}

AppLockGate::AppLockGate(AppLockGateDeps deps, QWidget *child, QWidget *parent)
    : QWidget(parent), _deps(std::move(deps)), _child(child) {
  setObjectName(QStringLiteral("appLockGate"));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (_child) layout->addWidget(_child);
  // Idle time is measured from here until the first real activity.
  _lastActivityMs = _deps.clock->now().millis();
  _idleTimer = _deps.clock->createTimer();
  _idleTimer->setSingleShot(false);
  // The timer is only connected here; firstFrame starts it.
  connect(_idleTimer.get(), &ClockTimer::timeout, this, &AppLockGate::checkIdle);
  // Every key and pointer event of the application passes here first (activity, the shortcut,
  // windows that open while locked).
  qApp->installEventFilter(this);
  connect(qApp, &QGuiApplication::applicationStateChanged, this, &AppLockGate::onApplicationState);
  // Once the session has ended nothing of the account lies beneath, as after "Sign out" on the
  // lock screen: the lock opens, and the next sign-in of an account with the lock on asks anew.
  if (_deps.backend)
    connect(&_deps.backend->auth(), &AuthClient::authStateChanged, this, [this](AuthChangeEvent event) {
      if (event == AuthChangeEvent::signedOut && shown()) setLocked(false);
    });
}

AppLockGate::~AppLockGate() {
  // Taken off before the lock screen and the child are destroyed, so the events of their
  // destruction no longer reach eventFilter.
  qApp->removeEventFilter(this);
  if (_lockScreen) delete _lockScreen;
}

bool AppLockGate::enabled() const { return _deps.settings->values().appLockEnabled; }

LockPromptContext AppLockGate::promptContext() {
  LockPromptContext context;
  context.view = this;
  context.clock = _deps.clock;
  context.settings = _deps.settings;
  context.backend = _deps.backend;
  context.deviceAuth = _deps.deviceAuth;
  // A prompt can outlive the gate, so its callbacks hold a guarded pointer and then do nothing.
  QPointer<AppLockGate> self(this);
  context.showMessage = [self](const QString &text) {
    if (self) self->showMessage(text);
  };
  context.clearMessages = [self] {
    if (self) self->clearMessages();
  };
  return context;
}

// The nearest gate above `context` decides. parentWidget also leads from a dialog to its owner, so
// a call from a dialog can find the gate. The result is false without a gate or when that gate
// cannot lock.
bool AppLockGate::lockNow(QWidget *context) {
  for (QWidget *w = context; w; w = w->parentWidget())
    if (auto *gate = qobject_cast<AppLockGate *>(w)) return gate->lockNowHere();
  return false;
}

// --- Start and settings -----------------------------------------------------------------------

void AppLockGate::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // Later shows, such as after hiding the window, must not connect the settings or start the
  // prompt a second time.
  if (!_firstShow) return;
  _firstShow = false;
  // After the first frame has been painted.
  QTimer::singleShot(0, this, &AppLockGate::firstFrame);
}

void AppLockGate::firstFrame() {
  _firstFrameDone = true;
  connect(_deps.settings, &AppSettings::changed, this, &AppLockGate::onSettingsChanged);
  _idleTimer->start(idleCheckMs);
  // A removal left pending is finished before the prompt starts, so the prompt does not ask for a
  // PIN that is about to go.
  clearPendingPin();
  _lastSeenEnabled = enabled();
  if (enabled()) {
    // The cover goes up before the question is asked and stays when the attempt fails.
    setLocked(true);
    runDetached(tryUnlock(), lcAppLock(), QStringLiteral("AppLockGate: ontgrendelen"));
  }
}

bool AppLockGate::clearPendingPin() {
  if (_clearingPin || !_deps.settings->values().pinClearPending) return false;
  // Removing the PIN notifies the settings again; that notification must not start it twice.
  _clearingPin = true;
  _deps.settings->clearPin();
  // The flag is cleared after the PIN, so an interruption between the two leaves the removal
  // pending.
  _deps.settings->setPinClearPending(false);
  _clearingPin = false;
  return true;
}

void AppLockGate::onSettingsChanged() {
  if (_clearingPin) return;  // the notification of the removal itself
  // Read before clearPendingPin changes the settings, because the test below is about the state
  // before the removal.
  const bool on = enabled();
  // A pending removal is only ever stored right before the forgotten-PIN path ends the session,
  // so these settings are loaded by a new sign-in of that account: the sign-in proved the owner,
  // as the account password does for an account that has one. It opens the lock instead of
  // asking again for a PIN or a method the account does not have.
  if (clearPendingPin() && on && shown() && _deps.backend && _deps.backend->auth().currentSession()) {
    _lastSeenEnabled = on;
    // Without a fresh time, the next idle check could lock again at once.
    _lastActivityMs = _deps.clock->now().millis();
    setLocked(false);
    showMessage(AppLocalizations::of(this).pinCleared());
    return;
  }
  // Only a change from off to on locks here; _lastSeenEnabled keeps other changes, such as new
  // idle minutes, from doing so.
  if (on && !_lastSeenEnabled && shown() && !_locked) {
    _lastSeenEnabled = on;
    setLocked(true);
    runDetached(tryUnlock(), lcAppLock(), QStringLiteral("AppLockGate: ontgrendelen"));
  }
  _lastSeenEnabled = on;
  // When the setting was turned off while locked, this takes the cover away.
  applyLockState();
}

// --- Activity, shortcut, idle and lifecycle ----------------------------------------------------

bool AppLockGate::eventFilter(QObject *watched, QEvent *event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      bool handled = false;
      onKeyActivity(static_cast<QKeyEvent *>(event), handled);
      // Returning true stops the event. Widgets beneath the cover get no keys, while the lock
      // screen's buttons still do.
      if (handled || hiddenByLock(watched)) return true;
      break;
    }
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
      // Input methods deliver composed text without key presses, so stopping keys alone would not
      // keep it from a covered editor.
      if (hiddenByLock(watched)) return true;
      break;
    case QEvent::Shortcut:
      // No command of the window beneath runs while it is covered.
      if (_covering) return true;
      break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::HoverMove:
    case QEvent::Wheel:
    case QEvent::TabletPress:
    case QEvent::TouchBegin:
      // Noted for the idle clock and then passed on.
      onPointerEvent(event);
      break;
    case QEvent::Show:
      // A window that opens while locked waits behind the lock, unless it is an unlock prompt.
      if (_covering && watched->isWidgetType()) {
        auto *w = static_cast<QWidget *>(watched);
        if (w->isWindow() && w != window() && !w->property("lockPrompt").toBool()) {
          _hiddenWindows.append(w);
          // Hiding waits for the event loop because the window is still being shown. With `w` as
          // context the call is dropped if the window is deleted first.
          QTimer::singleShot(0, w, [w] { w->hide(); });
        }
      }
      break;
    case QEvent::Resize:
      // The lock screen is in no layout, so it has to follow its parent's size by hand.
      if (_lockScreen && watched == _lockScreen->parentWidget()) placeLockScreen();
      break;
    case QEvent::WindowStateChange:
      // Minimising counts as a pause. Old and new state are compared, so a change between
      // maximised and normal neither pauses nor resumes.
      if (watched == window()) {
        const auto *change = static_cast<QWindowStateChangeEvent *>(event);
        const bool minimised = window()->windowState() & Qt::WindowMinimized;
        if (minimised && !(change->oldState() & Qt::WindowMinimized)) applicationPaused();
        else if (!minimised && (change->oldState() & Qt::WindowMinimized)) applicationResumed();
      }
      break;
    default: break;
  }
  return QWidget::eventFilter(watched, event);
}

// Any key counts as activity, also while locked. The shortcut is consumed even when the lock is
// off, and a message then tells why nothing happened.
void AppLockGate::onKeyActivity(QKeyEvent *event, bool &handled) {
  _lastActivityMs = _deps.clock->now().millis();
  if (!detail_app_lock_gate::isLockShortcut(*event) || !shown()) return;
  handled = true;
  if (!lockNowHere()) showMessage(AppLocalizations::of(this).lockAppNowDisabled());
}

void AppLockGate::onPointerEvent(QEvent *event) {
  using Kind = PointerActivity::Kind;
  PointerActivity activity;
  switch (event->type()) {
    case QEvent::MouseMove: {
      auto *mouse = static_cast<QMouseEvent *>(event);
      activity.kind = Kind::move;
      activity.synthesized = mouse->source() != Qt::MouseEventNotSynthesized;
      const QPointF at = mouse->globalPosition();
      // The first move has nothing to compare with and counts as movement. Qt can offer one move
      // to several receivers in turn, each through this filter; the repeats measure zero.
      activity.movement = _lastPointer ? at - *_lastPointer : QPointF(1, 0);
      _lastPointer = at;
      break;
    }
    case QEvent::HoverMove: {
      auto *hover = static_cast<QHoverEvent *>(event);
      activity.kind = Kind::hover;
      activity.movement = hover->position() - hover->oldPosF();
      break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      auto *mouse = static_cast<QMouseEvent *>(event);
      activity.kind = Kind::press;
      activity.synthesized = mouse->source() != Qt::MouseEventNotSynthesized;
      // Remembered so that a move reported at the place of the press measures zero.
      _lastPointer = mouse->globalPosition();
      break;
    }
    case QEvent::Wheel: activity.kind = Kind::scroll; break;
    default: activity.kind = Kind::other; break;
  }
  if (isRealActivity(activity)) _lastActivityMs = _deps.clock->now().millis();
}

// Covers the whole window of the gate except the lock screen and its children, so the visible
// frame around the gate gets no keys either. Other windows, such as an unlock prompt, are not
// affected.
bool AppLockGate::hiddenByLock(QObject *receiver) const {
  if (!_covering || !receiver->isWidgetType()) return false;
  auto *widget = static_cast<QWidget *>(receiver);
  return widget->window() == window() && widget != _lockScreen && !(_lockScreen && _lockScreen->isAncestorOf(widget));
}

// True also when the lock is already up; false means that locking is not possible now, which
// onKeyActivity turns into a message.
bool AppLockGate::lockNowHere() {
  if (!shown() || !enabled()) return false;
  if (!_locked) setLocked(true);
  return true;
}

void AppLockGate::checkIdle() {
  const int minutes = _deps.settings->values().idleLockMinutes;
  // Zero or negative minutes switch the idle lock off.
  if (!shown() || !enabled() || _locked || minutes <= 0) return;
  // Five minutes are 300,000 ms; the cast comes first so the product is computed in 64 bits. This
  // only locks, without starting a prompt.
  if (_deps.clock->now().millis() - _lastActivityMs >= int64_t(minutes) * 60'000) setLocked(true);
}

void AppLockGate::onApplicationState(Qt::ApplicationState state) {
  // The inactive state is left out, so merely losing the focus to another program does not lock.
  if (state == Qt::ApplicationSuspended || state == Qt::ApplicationHidden) {
    applicationPaused();
  } else if (state == Qt::ApplicationActive && _paused) {
    applicationResumed();
  }
}

void AppLockGate::applicationPaused() {
  _paused = true;
  if (!enabled()) return;
  // Locks on the way out, so the content is already covered when the window returns.
  if (shown() && !_locked) setLocked(true);
}

void AppLockGate::applicationResumed() {
  _paused = false;
  if (!enabled()) return;
  // Timers may stand still while the process is suspended, so the idle time is checked before
  // deciding on a prompt.
  checkIdle();
  if (_locked) runDetached(tryUnlock(), lcAppLock(), QStringLiteral("AppLockGate: ontgrendelen"));
}

// --- Locked state -----------------------------------------------------------------------------

void AppLockGate::setLocked(bool locked) {
  // _locked is the wanted state and _covering what is on screen; they differ while the setting is
  // off or the gate is not shown.
  _locked = locked;
  applyLockState();
}

// Acts only on a difference, so repeated calls neither stack lock screens nor hide windows twice.
void AppLockGate::applyLockState() {
  const bool cover = _locked && enabled() && shown();
  if (cover && !_covering) this->cover();
  else if (!cover && _covering) uncover();
}

void AppLockGate::cover() {
  // Set before anything is hidden, so the filter already holds back keys and shortcuts during the
  // switch.
  _covering = true;
  // Taken before the windows are hidden and the Unlock button takes the focus.
  _focusBefore = QApplication::focusWidget();
  for (QWidget *w : QApplication::topLevelWidgets()) {
    // Windows that were already hidden are not listed, or uncover would open them.
    if (w == window() || !w->isVisible()) continue;
    // Menus and tooltips close; dialogs and other windows come back after the unlock.
    if (w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip) _hiddenWindows.append(w);
    w->hide();
  }
  QPointer<AppLockGate> self(this);
  // The lock screen covers what the gate wraps; the frame around it (the update banner above, the
  // development badge over it) stays in sight.
  _lockScreen = detail_app_lock_gate::buildLockScreen(
      this, AppLocalizations::of(this),
      [self] {
        if (self) runDetached(self->tryUnlock(), lcAppLock(), QStringLiteral("AppLockGate: ontgrendelen"));
      },
      [self] {
        if (self) runDetached(self->logoutFromLock(), lcAppLock(), QStringLiteral("AppLockGate: afmelden"));
      });
  placeLockScreen();
  _lockScreen->show();
  _lockScreen->raise();
  // Takes the focus away from the covered content, whose keys the filter stops.
  if (auto *unlock = _lockScreen->findChild<QPushButton *>(QStringLiteral("appLockUnlock"))) unlock->setFocus();
}

void AppLockGate::uncover() {
  // Cleared before the windows are shown again; otherwise the Show case of the filter would hide
  // them once more.
  _covering = false;
  if (_lockScreen) {
    _lockScreen->hide();
    // This can run inside a click on one of the screen's own buttons, so deleting it at once would
    // destroy the sender in its signal.
    _lockScreen->deleteLater();
  }
  // The list is emptied before any window is shown. Guarded pointers skip windows deleted while
  // locked.
  const QList<QPointer<QWidget>> windows = std::exchange(_hiddenWindows, {});
  for (const QPointer<QWidget> &w : windows)
    if (w) w->show();
  if (_focusBefore && _focusBefore->isVisible()) _focusBefore->setFocus();
}

void AppLockGate::placeLockScreen() {
  if (_lockScreen && _lockScreen->parentWidget()) _lockScreen->setGeometry(_lockScreen->parentWidget()->rect());
}

QCoro::Task<> AppLockGate::tryUnlock() {
  // The start, a resume and the button can each ask; a second request ends here while a prompt is
  // open.
  if (_unlocking || !shown()) co_return;
  QPointer<AppLockGate> self(this);
  _unlocking = true;
  bool proven = false;
  try {
    auto attempt = app_lock::unlock(promptContext(), AppLocalizations::of(this).unlock());
    proven = co_await std::move(attempt);
  } catch (const std::exception &error) {
    qCWarning(lcAppLock).noquote() << QStringLiteral("AppLockGate: ontgrendelen mislukt: ") +
                                          QString::fromUtf8(error.what());
  } catch (...) {
  }
  // The gate may have been destroyed during the wait, so no member is touched before this test.
  if (!self) co_return;
  if (proven && shown()) {
    // The time spent locked must not count as idle, or checkIdle could lock again straight away.
    _lastActivityMs = _deps.clock->now().millis();
    setLocked(false);
  }
  _unlocking = false;
}

QCoro::Task<> AppLockGate::logoutFromLock() {
  QPointer<AppLockGate> self(this);
  // Runs while the session still exists. If it throws, the coroutine ends here with the user
  // signed in and the lock up.
  if (_deps.flushSyncNow) {
    auto flushing = _deps.flushSyncNow();
    co_await std::move(flushing);
  }
  if (!self || !_deps.backend) co_return;
  // A failed sign-out leaves the lock up (the failure reaches the caller's log).
  auto signingOut = _deps.backend->auth().signOut();
  co_await std::move(signingOut);
  // The signedOut event may have opened the lock already; a second call changes nothing.
  if (self && shown()) setLocked(false);
}

// --- Messages ---------------------------------------------------------------------------------

void AppLockGate::showMessage(const QString &text) { _messages.append(showCenteredFlash(this, text, *_deps.clock)); }

void AppLockGate::clearMessages() {
  // Guarded pointers skip messages that are already gone.
  for (const QPointer<CenteredFlash> &flash : std::exchange(_messages, {}))
    if (flash) flash->deleteLater();
}
