#pragma once
// Whether an AI-client grant of the signed-in user may write. The flag is cached per user in the
// key-value store ("mcp_writable_<user>"), applied at once when a user is bound and then refreshed
// from the backend's `mcp_grants`; a failed refresh keeps the current flag. Returning to the
// foreground refreshes it, at most once per 30 seconds.
#include <QObject>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "engine/infra/json.h"
#include "engine/infra/utc_time.h"

class BackendClient;
class Clock;
class KeyValueStore;

class McpConnectionProvider : public QObject {
  Q_OBJECT
 public:
  static constexpr int64_t resumeRefreshGapMs = 30'000;

  // `backend` may be null (the cached flag only).
  McpConnectionProvider(KeyValueStore &store, BackendClient *backend, Clock &clock, QObject *parent = nullptr);

  bool writable() const { return _writable; }
  const std::optional<QString> &boundUser() const { return _user; }
  const std::optional<UtcTime> &lastRefresh() const { return _lastRefresh; }
  QCoro::Task<> bindUser(std::optional<QString> userId);
  // Asks the backend now; a failure keeps the flag.
  QCoro::Task<> refresh();
  // The flag from grant rows already loaded (rows of `mcp_grants` with `can_write`).
  void applyGrants(const Json &rows);
  // The application's state changed; becoming active again refreshes, throttled.
  void didChangeAppLifecycleState(Qt::ApplicationState state);

 Q_SIGNALS:
  void changed();

 private:
  void apply(const QString &userId, bool writable);
  void setWritable(bool writable);

  KeyValueStore &_store;
  BackendClient *_backend;
  Clock &_clock;
  std::optional<QString> _user;
  std::optional<UtcTime> _lastRefresh;
  bool _writable = false;
};
