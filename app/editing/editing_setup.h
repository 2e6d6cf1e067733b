#pragma once
// What the note editor page installs of the editing extensions into one editor: the command list
// with the application's commands in place of the engine's and the line commands appended, and
// the typed-character list of a rich or a Markdown note.
#include <functional>

class AppLocalizations;
struct TesselEditorSettings;

void installNoteEditing(TesselEditorSettings &settings, bool markdown,
                        std::function<const AppLocalizations &()> l10n);
