/*
 * Builds the sheet's rows from what the note and the window allow, and carries out the row that
 * was picked. The two functions are tied together only by the value strings: each value set on a
 * row has a branch in runEditorSheetAction, so a new or renamed row needs a change in both. Editor
 * commands call the controller's slots directly; the others are awaited.
 */
#include "app/shell/editor_actions_sheet.h"

#include <QPointer>
#include <functional>

#include "app/note_session/editor_controller.h"
#include "app/l10n/app_localizations.h"
#include "app/note_actions/note_actions.h"
#include "app/note_session/note_session.h"
#include "app/shell/note_tags_bar.h"
#include "app/shell/shell_controller.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

QList<ShellMenuEntry> editorSheetEntries(const AppLocalizations &t, bool locked, EditorSheetAbilities abilities) {
  QList<ShellMenuEntry> rows;
  // Asks for a divider above the next row that is really added, whichever that is, so a group left
  // out leaves no stray line.
  bool dividerNext = false;
  auto row = [&rows, &dividerNext](const char *icon, const QString &label, const char *value) {
    ShellMenuEntry entry;
    // The first row never gets a divider.
    entry.divider = dividerNext && !rows.isEmpty();
    entry.icon = QString::fromLatin1(icon);
    entry.label = label;
    entry.value = QString::fromLatin1(value);
    rows.append(entry);
    dividerNext = false;
  };
  row("search", t.find(), "find");
  row("find_replace", t.findReplace(), "findReplace");
  if (abilities.own) {
    row("share", t.share(), "share");
    // The icon shows what the tap will do, unlike the desktop button, whose icon shows the present
    // state.
    row(locked ? "lock_open" : "lock", locked ? t.unlock() : t.lock(), "lock");
  }
  row("info_outline", t.noteInfo(), "noteinfo");
  row("history", t.versionHistory(), "history");
  if (abilities.edit) {
    row("remove_done", t.clearCheckedItems(), "clearChecked");
    row("check_box_outline_blank", t.resetCheckedItems(), "resetChecked");
  }
  if (abilities.own) row("dashboard_customize", t.saveAsTemplate(), "template");
  if (abilities.edit) {
    row("emoji_emotions", t.insertEmoji(), "emoji");
    row("attach_file", t.attachFile(), "attach");
    row("new_label", t.addTag(), "addTag");
  }
  dividerNext = true;
  if (abilities.exportNote) {
    row("picture_as_pdf", t.exportPdf(), "pdf");
    row("description", t.exportMarkdown(), "md");
    row("code", t.exportHtml(), "html");
  }
  if (abilities.print) row("print", t.printNote(), "print");
  // With neither export nor print the flag is still set from above, and the JSON row gets one
  // divider, not two. With print alone, print and JSON each get one.
  dividerNext = true;
  row("data_object", t.showJson(), "json");
  return rows;
}

// The value is taken by copy, so it stays valid in the coroutine's frame across the waits.
QCoro::Task<> runEditorSheetAction(ShellController &shell, NoteActions &actions, QString value) {
  // Asked again here, since the open note may have changed or closed while the sheet was up.
  NoteSession *session = shell.session();
  if (!session) co_return;
  // A slot the page has not filled (no page yet) does nothing.
  auto slot = [session](std::function<void()> EditorController::*member) {
    const std::function<void()> &call = session->controller().*member;
    if (call) call();
  };
  // A copy of its own, so the print branch does not depend on a reference into the session.
  const NoteMeta note = session->meta();
  // A value that matches no branch does nothing. The three export values are passed on as they are
  // to choose the format.
  if (value == QLatin1String("find")) slot(&EditorController::find);
  else if (value == QLatin1String("findReplace")) slot(&EditorController::findReplace);
  else if (value == QLatin1String("emoji")) slot(&EditorController::insertEmoji);
  else if (value == QLatin1String("attach")) slot(&EditorController::pickAndInsertAttachments);
  else if (value == QLatin1String("json")) slot(&EditorController::showDocumentJson);
  else if (value == QLatin1String("addTag")) co_await addTagToActiveNote(shell);
  else if (value == QLatin1String("share")) co_await actions.commands.shareNote();
  else if (value == QLatin1String("lock")) co_await actions.commands.toggleNoteLock();
  else if (value == QLatin1String("noteinfo")) co_await actions.commands.showNoteInfo();
  else if (value == QLatin1String("history")) co_await actions.versions.showVersionHistory();
  else if (value == QLatin1String("clearChecked")) co_await actions.checkedTodos.clearCheckedTodos();
  else if (value == QLatin1String("resetChecked")) co_await actions.checkedTodos.resetCheckedTodos();
  else if (value == QLatin1String("template")) co_await actions.templates.saveAsTemplate();
  else if (value == QLatin1String("pdf") || value == QLatin1String("md") || value == QLatin1String("html"))
    co_await shell.exportOpenNote(value);
  else if (value == QLatin1String("print")) co_await actions.onNoteMenuAction(note, value);
}
