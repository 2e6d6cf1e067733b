/*
 * Builds a note's menu in display order from the given facts and localised labels. Without an
 * incoming share the full menu is built and returned early; with one, the entries are narrowed by
 * the share's permission. The value strings identify the chosen action, so they stay the same in
 * every language.
 */
#include "app/note_actions/note_menu.h"

#include "app/l10n/app_localizations.h"

QList<NoteMenuEntry> noteMenuItems(const NoteMenuFacts &facts, const AppLocalizations &l10n) {
  QList<NoteMenuEntry> items;
  auto add = [&items](const QString &label, const char *value) { items.append({label, QLatin1String(value)}); };
  auto divider = [&items] { items.append({QString(), noteMenuDivider}); };
  const QString pinLabel = facts.pinned ? l10n.removeShortcut() : l10n.addShortcut();

  if (!facts.incomingShare) {
    add(l10n.rename(), "rename");
    add(l10n.duplicate(), "duplicate");
    add(l10n.moveTo(), "move");
    add(l10n.saveAsTemplate(), "template");
    divider();
    add(pinLabel, "pin");
    if (!facts.phoneLayout) add(l10n.openInNewTab(), "newtab");
    add(l10n.share(), "share");
    add(l10n.noteInfo(), "noteinfo");
    add(l10n.versionHistory(), "history");
    divider();
    add(l10n.clearCheckedItems(), "clearChecked");
    add(l10n.resetCheckedItems(), "resetChecked");
    add(l10n.printNote(), "print");
    divider();
    add(facts.locked ? l10n.unlock() : l10n.lock(), "lock");
    add(l10n.vaultMoveTo(), "tovault");
    divider();
    add(l10n.delete_(), "delete");
    return items;
  }

  // Any permission other than edit drops the entries that change the note, but keeps duplicate,
  // pin and history.
  const bool writable = facts.incomingShare->permission == SharePerm::edit;
  if (writable) add(l10n.rename(), "rename");
  add(l10n.duplicate(), "duplicate");
  // Edit permission alone is not enough: moving also needs a shared workspace around the note.
  if (writable && facts.insideSharedWorkspace) add(l10n.moveTo(), "move");
  divider();
  add(pinLabel, "pin");
  if (!facts.phoneLayout) add(l10n.openInNewTab(), "newtab");
  add(l10n.noteInfo(), "noteinfo");
  add(l10n.versionHistory(), "history");
  if (writable) {
    add(l10n.clearCheckedItems(), "clearChecked");
    add(l10n.resetCheckedItems(), "resetChecked");
  }
  add(l10n.printNote(), "print");
  // Leaving is offered only when the share names this very note, not when it covers the note some
  // other way.
  if (facts.incomingShare->noteId && *facts.incomingShare->noteId == facts.noteId) {
    divider();
    add(l10n.stopReceiving(), "leave");
  }
  if (writable) {
    divider();
    add(l10n.delete_(), "delete");
  }
  return items;
}
