#include "app/vault/vault_session.h"

#include <QPointer>
#include <exception>

#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "engine/infra/clock.h"

VaultSession::VaultSession(Clock &clock, BackendClient *backend, QObject *parent)
    : QObject(parent), _backend(backend) {
  _idleTimer = clock.createTimer(this);
  _idleTimer->setSingleShot(true);
  connect(_idleTimer.get(), &ClockTimer::timeout, this, [this] {
    _unlocked = false;
    Q_EMIT changed();
  });
}

VaultSession::~VaultSession() = default;

void VaultSession::setIdleMinutes(int minutes) {
  if (minutes == _idleMinutes) return;
  _idleMinutes = minutes;
  if (_unlocked) restartIdleTimer();
}

void VaultSession::restartIdleTimer() {
  _idleTimer->stop();
  if (_idleMinutes > 0) _idleTimer->start(_idleMinutes * 60'000);
}

QCoro::Task<> VaultSession::refresh() {
  bool hasVault = false;
  QPointer<VaultSession> self = this;
  if (_backend) {
    if (std::optional<AuthUser> user = _backend->auth().currentUser()) {
      try {
        auto request = _backend->from(QStringLiteral("vault_keys"))
                           .select(QStringLiteral("user_id"))
                           .eq(QStringLiteral("user_id"), user->id)
                           .limit(1)
                           .rows();
        const Json rows = co_await std::move(request);
        hasVault = rows.is_array() && !rows.empty();
      } catch (const std::exception &) {
        hasVault = false;
      }
    }
  }
  if (!self) co_return;
  _hasVault = hasVault;
  _loaded = true;
  Q_EMIT changed();
}

void VaultSession::reset() {
  _hasVault = false;
  _loaded = false;
  _unlocked = false;
  _idleTimer->stop();
  Q_EMIT changed();
}
