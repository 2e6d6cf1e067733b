#pragma once
// What the data layer shares with the rest of the process: the instance profile, the connection
// state, the sync's progress and conflict lists, and the hooks to run before the store closes.
// The start-up owns it (as part of the application's context) and hands it to the repositories
// and the sync engine, which fill it; the views observe it.
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <qcoro/qcorotask.h>

#include "app/data/instance_profile.h"
#include "app/data/sync_voortgang.h"
#include "app/data/verbinding.h"
#include "engine/infra/utc_time.h"

using Json = nlohmann::ordered_json;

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
  // Notes and folders the server would not take where they were, moved to the top level, and
  // those it refused there too (kept on this device).
  TextListNotifier syncNaarHomeVerplaatst;
  TextListNotifier syncAlleenLokaal;
  // Notes whose change here lost to their move into the vault on another device: kept in the
  // local store until the vault takes it (kept_for_vault.h).
  TextListNotifier syncVoorKluisBewaard;
  // Whether a sync cycle has succeeded in this process; set by the engine, never cleared.
  bool syncOoitGeslaagd = false;

  // Set by the home window while it stands: asked by the sync when this device's change of a note
  // lost the race to the server's version of it (its content and update time) and only the text
  // differs. Answers whether the note is open and its editor merged that version with its own
  // changes, nothing set aside, and saved the merge over it: then the sync keeps no version of
  // the local text and reports no conflict. Empty, or false: the sync settles it itself.
  std::function<QCoro::Task<bool>(QString noteId, std::shared_ptr<const Json> serverContent, UtcTime serverTime)>
      mergeIntoOpenNote;
};
