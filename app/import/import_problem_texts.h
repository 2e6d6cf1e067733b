#pragma once
// What the problem list says about files and notes that could not be read, in the user's
// language. The readers' own texts go to the log.
#include <QString>
#include <exception>

#include "app/import/enex_reader.h"
#include "app/import/imported_note.h"

class AppLocalizations;

// The reason shown for a file that failed: a reading problem in the user's language, any other
// error as humanizeError gives it.
QString importFailureReason(const std::exception &error, const AppLocalizations &texts);

// A note an ENEX reader left out, as the problem list shows it.
ImportProblem droppedNoteProblem(const EnexDroppedNote &dropped, const AppLocalizations &texts);
