#pragma once
// Whether an AI-client grant of the signed-in user may write. The flag is cached per user in the
// key-value store ("mcp_writable_<user>"), applied at once when a user is bound and then refreshed
// from the backend's `mcp_grants`; a failed refresh keeps the current flag.
#include <QObject>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class BackendClient;
class KeyValueStore;

class McpConnectionProvider : public QObject {
  Q_OBJECT
 public:
  // `backend` may be null (the cached flag only).
  McpConnectionProvider(KeyValueStore &store, BackendClient *backend, QObject *parent = nullptr);

  bool writable() const { return _writable; }
  const std::optional<QString> &boundUser() const { return _user; }
  QCoro::Task<> bindUser(std::optional<QString> userId);

 Q_SIGNALS:
  void changed();

 private:
  void setWritable(bool writable);

  KeyValueStore &_store;
  BackendClient *_backend;
  std::optional<QString> _user;
  bool _writable = false;
};
