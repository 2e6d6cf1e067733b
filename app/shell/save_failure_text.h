#pragma once
// The words for why a note could not be saved, as the save indicator and the quit question say it.
#include <QString>

#include "app/data/store_failure.h"

class AppLocalizations;

// The reason alone ("disk full"); "unexpected error" when none is known.
QString storeFailureText(const AppLocalizations &t, StoreFailure reason);
// The save indicator's text for a failed save: "Save failed", with the reason when it is known.
QString saveErrorText(const AppLocalizations &t, StoreFailure reason);
