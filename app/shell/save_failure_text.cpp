/*
 * Maps a store failure to localized words, and puts the reason into the save message only when it
 * is a named one.
 */
#include "app/shell/save_failure_text.h"

#include "app/l10n/app_localizations.h"

QString storeFailureText(const AppLocalizations &t, StoreFailure reason) {
  switch (reason) {
    case StoreFailure::diskFull: return t.storeFailureDiskFull();
    case StoreFailure::locked: return t.storeFailureLocked();
    case StoreFailure::readOnly: return t.storeFailureReadOnly();
    case StoreFailure::diskError: return t.storeFailureDiskError();
    case StoreFailure::other: break;
  }
  // Also reached by a value outside the enum, so a text is returned in every case.
  return t.storeFailureOther();
}

QString saveErrorText(const AppLocalizations &t, StoreFailure reason) {
  return reason == StoreFailure::other ? t.saveError() : t.saveErrorBecause(storeFailureText(t, reason));
}
