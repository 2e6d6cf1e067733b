#pragma once
// The phone's sheet of every action of the open note (the desktop bar shows them as buttons or
// through the note menu): its rows in order and what each row runs.
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "app/widgets/shell_dialog_service.h"

class AppLocalizations;
class NoteActions;
class ShellController;

// Which commands of the sheet this window has; a row whose command is missing is left out.
struct EditorSheetAbilities {
  bool exportNote = false;
  bool print = false;
  // Off for a note shared for reading only: the rows that change the note (checked items, emoji,
  // attachment, tag) are left out, as the page would refuse them.
  bool edit = true;
  // Off for a note someone else shares with the user: sharing, locking and saving as a template
  // are the owner's, so their rows are left out.
  bool own = true;
};

// The rows: find, find and replace, share, lock or unlock, note info, version history, delete and
// reset checked items, save as template, emoji, attachment, add tag, then (after a divider) the
// three exports and print, then (after a divider) the document JSON.
QList<ShellMenuEntry> editorSheetEntries(const AppLocalizations &l10n, bool locked, EditorSheetAbilities abilities);

// Runs the row `value` for the open note: the editor's slots, the note actions and the export.
QCoro::Task<> runEditorSheetAction(ShellController &shell, NoteActions &actions, QString value);
