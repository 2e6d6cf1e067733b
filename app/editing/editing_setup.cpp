/*
 * Builds the note's command list from the one already in the settings, replaces the
 * typed-character list, and leaves the slash menu hooks alone when no text lookup is given.
 */
#include "app/editing/editing_setup.h"

#include "app/editing/editor_shortcut_set.h"
#include "app/editing/slash_menu_items.h"
#include "engine/editor/editor_component/service/tessel_editor.h"

void installNoteEditing(TesselEditorSettings &settings, bool markdown, std::function<const AppLocalizations &()> l10n) {
  settings.commandShortcutEvents = noteEditorCommands(settings.commandShortcutEvents);
  settings.characterShortcutEvents = buildCharacterShortcutEvents(markdown);
  if (l10n) slashMenuHooks().l10n = std::move(l10n);
}
