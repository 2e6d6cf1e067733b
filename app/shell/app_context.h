#pragma once
// The process-wide state of the application, created once at start-up and passed down to whoever
// needs it (never reached through globals), so that one test process can host two devices.
#include <QObject>

#include "app/data/sync_voortgang.h"
#include "app/data/verbinding.h"
#include <QList>
#include <functional>
#include <qcoro/qcorotask.h>

#include "app/data/instance_profile.h"

class AppSettings;
class McpConnectionProvider;
class UpdateChecker;
class VaultSession;

class AppContext : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // The instance profile of this running copy, chosen once at start-up.
  InstanceProfile instanceProfile;
  // `beforeExit`: hooks that closeLocalStoreForExit runs, in the order added, before the store
  // closes (the shell's final save and version snapshot).
  QList<std::function<QCoro::Task<>()>> beforeExit;

  // Online/offline state (`verbinding`).
  VerbindingNotifier verbinding;

  // Sync state, filled by the repository factory from the engine it owns.
  SyncVoortgangNotifier syncVoortgang;
  RevisionNotifier syncRevision;
  TextListNotifier syncConflicten;
  TextListNotifier syncMapConflicten;
  TextListNotifier geweigerdeBijlagen;
  // Whether a sync cycle has succeeded in this process; set by the engine, never cleared.
  bool syncOoitGeslaagd = false;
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
