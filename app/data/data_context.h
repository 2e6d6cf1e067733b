#pragma once
// What the data layer shares with the rest of the process: the instance profile, the connection
// state, the sync's progress and conflict lists, and the hooks to run before the store closes.
// The start-up owns it (as part of the application's context) and hands it to the repositories
// and the sync engine, which fill it; the views observe it.
#include <QList>
#include <functional>
#include <qcoro/qcorotask.h>

#include "app/data/instance_profile.h"
#include "app/data/sync_voortgang.h"
#include "app/data/verbinding.h"

struct DataContext {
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
};
