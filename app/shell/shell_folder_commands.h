#pragma once
// The window's one folder chooser and the folder tree's export, connected where the window is
// built. The folder tree's "Move to…" and the export's "A folder…" ask through the note actions'
// chooser, so both show the same dialog and remember the same last chosen folder; a folder row's
// "Export folder (ZIP)" runs the export commands for that folder.
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/widgets/shell_command_host.h"

class NoteMover;
class ShellController;
class ShellExport;

// The chooser of the note mover that `mover` gives at the time of asking (none: the window's note
// actions are gone, and the answer is "cancelled").
ShellFolderChooser moverFolderChooser(std::function<NoteMover *()> mover);

// Gives the folder tree and the export commands of the window `chooser`, and the folder rows'
// export the window's export commands (`exports` may be null: then the export stays unavailable).
void connectShellFolderCommands(ShellController &controller, ShellExport *exports, ShellFolderChooser chooser);
