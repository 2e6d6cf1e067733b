/*
 * Keeps one flag for the bound user and a stored copy of it. `bindUser` shows the stored value
 * first and then awaits `refresh`; backend replies and rows handed to `applyGrants` both end in
 * `apply`, which updates flag and store. `changed` is emitted only when the flag really flips.
 */
#include "app/account/mcp_connection_provider.h"

#include <QPointer>
#include <exception>

#include "app/backend/backend_client.h"
#include "app/platform/key_value_store.h"
#include "engine/infra/clock.h"
#include "engine/infra/detached_task.h"

Q_LOGGING_CATEGORY(lcMcpConnection, "McpConnectionProvider")

namespace detail_mcp_connection_provider {

QString cacheKey(const QString &userId) { return QStringLiteral("mcp_writable_") + userId; }

}  // namespace detail_mcp_connection_provider

McpConnectionProvider::McpConnectionProvider(KeyValueStore &store, BackendClient *backend, Clock &clock, QObject *parent)
    : QObject(parent), _store(store), _backend(backend), _clock(clock) {}

void McpConnectionProvider::setWritable(bool writable) {
  if (_writable == writable) return;
  // Set before the signal, so a slot calling `writable` sees the new value.
  _writable = writable;
  Q_EMIT changed();
}

void McpConnectionProvider::apply(const QString &userId, bool writable) {
  setWritable(writable);
  // Written even when the flag didn't change, so a user's first answer of false is stored too.
  _store.setValue(detail_mcp_connection_provider::cacheKey(userId), writable ? QStringLiteral("true") : QStringLiteral("false"));
}

QCoro::Task<> McpConnectionProvider::bindUser(std::optional<QString> userId) {
  _user = userId;
  if (!userId) {
    setWritable(false);
    co_return;
  }
  if (std::optional<QString> cached = _store.value(detail_mcp_connection_provider::cacheKey(*userId)); cached && _user == userId)
    setWritable(*cached == QStringLiteral("true"));
  co_await refresh();
}

QCoro::Task<> McpConnectionProvider::refresh() {
  if (!_user || !_backend) co_return;
  const QString userId = *_user;
  // Stamped before the request, so a failed or still running one also counts for the throttle.
  _lastRefresh = _clock.now();
  QPointer<McpConnectionProvider> self = this;
  try {
    // One matching row is enough to answer yes, hence the limit of 1.
    auto request = _backend->from(QStringLiteral("mcp_grants"))
                       .select(QStringLiteral("id"))
                       .isNull(QStringLiteral("revoked_at"))
                       .eq(QStringLiteral("can_write"), true)
                       .limit(1)
                       .rows();
    const Json rows = co_await std::move(request);
    // If another user was bound during the wait, this reply belongs to the previous one and is
    // dropped.
    if (!self || _user != userId) co_return;
    apply(userId, rows.is_array() && !rows.empty());
  } catch (const std::exception &) {
    // The current flag stays.
  }
}

void McpConnectionProvider::applyGrants(const Json &rows) {
  if (!_user) return;
  bool writable = false;
  if (rows.is_array())
    for (const Json &row : rows)
      if (row.is_object() && row.value("can_write", Json()) == Json(true)) writable = true;
  apply(*_user, writable);
}

void McpConnectionProvider::didChangeAppLifecycleState(Qt::ApplicationState state) {
  if (state != Qt::ApplicationActive) return;
  // Microseconds to milliseconds: a gap of 29,999,000 gives 29,999 and is skipped, 30,000,000
  // gives 30,000 and refreshes.
  if (_lastRefresh && (_clock.now().micros() - _lastRefresh->micros()) / 1000 < resumeRefreshGapMs) return;
  runDetached(refresh(), lcMcpConnection(), QStringLiteral("refresh"));
}
