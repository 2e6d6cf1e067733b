#pragma once
// The user's active AI-client grants: recent activity, the folders each may reach, writing on or
// off, and revoking. Every load hands the grants to the process-wide writable flag.
#include <QStringList>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/account/account_screens.h"
#include "engine/infra/json.h"

class QVBoxLayout;

namespace mcp_grants {

// The texts of a scope list ("folder_ids", "exclude_folder_ids"); entries that are not text skipped.
QStringList scopeList(const Json &grant, const char *key);
// A time as local "yyyy-MM-dd HH:mm", "—" when empty or unreadable.
QString timeText(const Json &value);
// The grant's scope with the chosen folders; "exclude_folder_ids" left out when empty, other keys kept.
Json scopeWith(const Json &scope, const QStringList &selected, const QStringList &excluded);
// One line per (day, tool), newest first: "<day>  ·  <tool>  ·  <calls>×  (<results> <resultsWord>)".
QStringList activityLines(const Json &rows, const QString &resultsWord);

}  // namespace mcp_grants

class McpConnectionsScreen : public QWidget {
  Q_OBJECT
 public:
  McpConnectionsScreen(AccountScreensDeps deps, QWidget *parent = nullptr);

  const std::optional<Json> &grants() const { return _grants; }

 Q_SIGNALS:
  void rebuilt();

 private:
  QCoro::Task<> load();
  // Writes `changes` to the grant, reads the grants again and says "Revoked" or "Saved".
  QCoro::Task<> changeGrant(QString grantId, Json changes, bool revoking);
  QCoro::Task<> revoke(QString grantId);
  QCoro::Task<> toggleWrite(Json grant);
  QCoro::Task<> editFolders(Json grant);
  QCoro::Task<> showActivity(Json grant);
  void run(QCoro::Task<> action, const QString &what);
  void message(const QString &text);
  void rebuild();
  QWidget *grantRow(const Json &grant, QWidget *parent);

  AccountScreensDeps _deps;
  std::optional<Json> _grants;
  QVBoxLayout *_list = nullptr;
  QWidget *_body = nullptr;
};
