#pragma once
// The process-wide state of the application, created once at start-up and passed down to whoever
// needs it (never reached through globals), so that one test process can host two devices.
#include <QObject>

#include "app/data/data_context.h"

class AppSettings;
class McpConnectionProvider;
class UpdateChecker;
class VaultSession;

// The data layer's part (`DataContext`) is what the repositories and the sync engine see.
class AppContext : public QObject, public DataContext {
  Q_OBJECT
 public:
  using QObject::QObject;

  // Whether the home window told the user that it started offline; never cleared.
  bool offlineStartNoticeShown = false;

  // The shared objects of the start-up, offered to every view; owned by the start-up, never
  // replaced, and kept when the view tree is rebuilt. Null until created.
  AppSettings *settings = nullptr;
  McpConnectionProvider *mcpConnection = nullptr;
  VaultSession *vaultSession = nullptr;
  UpdateChecker *updateChecker = nullptr;
  // Raised by reloadApp: the application view below the restart scope is built anew.
  RevisionNotifier appRestartTick;
  // Whether a start-up wordmark has animated in this process (only the first one does).
  bool startupWordmarkPlayed = false;
};
