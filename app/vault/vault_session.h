#pragma once
// The vault's unlock state, shared by every view that reaches the vault. Here: whether the user
// has a vault (`refresh`), the idle minutes after which an unlocked vault locks again, and `reset`
// at sign-out. Unlocking and the key itself belong to the vault screens.
#include <QObject>
#include <memory>
#include <qcoro/qcorotask.h>

class BackendClient;
class Clock;
class ClockTimer;

class VaultSession : public QObject {
  Q_OBJECT
 public:
  static constexpr int defaultIdleMinutes = 5;

  // `backend` may be null (refresh then finds no vault).
  VaultSession(Clock &clock, BackendClient *backend, QObject *parent = nullptr);
  ~VaultSession() override;

  bool hasVault() const { return _hasVault; }
  bool loaded() const { return _loaded; }
  bool locked() const { return !_unlocked; }
  int idleMinutes() const { return _idleMinutes; }

  void setIdleMinutes(int minutes);
  // Asks the backend whether the user has a vault, then marks the session loaded.
  QCoro::Task<> refresh();
  // Forgets the vault and both flags and stops the idle timer.
  void reset();

 Q_SIGNALS:
  void changed();

 private:
  void restartIdleTimer();

  BackendClient *_backend;
  std::unique_ptr<ClockTimer> _idleTimer;
  bool _hasVault = false;
  bool _loaded = false;
  bool _unlocked = false;
  int _idleMinutes = defaultIdleMinutes;
};
