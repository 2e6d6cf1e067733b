#include "app/account/mcp_connection_provider.h"

#include <QPointer>
#include <exception>

#include "app/backend/backend_client.h"
#include "app/platform/key_value_store.h"

McpConnectionProvider::McpConnectionProvider(KeyValueStore &store, BackendClient *backend, QObject *parent)
    : QObject(parent), _store(store), _backend(backend) {}

void McpConnectionProvider::setWritable(bool writable) {
  if (_writable == writable) return;
  _writable = writable;
  Q_EMIT changed();
}

QCoro::Task<> McpConnectionProvider::bindUser(std::optional<QString> userId) {
  _user = userId;
  if (!userId) {
    setWritable(false);
    co_return;
  }
  const QString key = QStringLiteral("mcp_writable_") + *userId;
  if (std::optional<QString> cached = _store.value(key); cached && _user == userId)
    setWritable(*cached == QStringLiteral("true"));
  if (!_backend) co_return;
  QPointer<McpConnectionProvider> self = this;
  try {
    auto request = _backend->from(QStringLiteral("mcp_grants"))
                       .select(QStringLiteral("id"))
                       .eq(QStringLiteral("user_id"), *userId)
                       .isNull(QStringLiteral("revoked_at"))
                       .eq(QStringLiteral("can_write"), true)
                       .limit(1)
                       .rows();
    const Json rows = co_await std::move(request);
    if (!self || _user != userId) co_return;
    const bool writable = rows.is_array() && !rows.empty();
    _store.setValue(key, writable ? QStringLiteral("true") : QStringLiteral("false"));
    setWritable(writable);
  } catch (const std::exception &) {
    // The current flag stays.
  }
}
