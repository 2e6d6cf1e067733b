#pragma once
// The application's slash menu: the engine's standard entries (with curated keywords) and the
// application's own, sorted into six groups, with reduced sets inside table cells and in Markdown
// notes. Entries for blocks that live elsewhere insert through hooks the editor page provides.
#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <qcoro/qcorotask.h>

#include "engine/editor/selection_menu/selection_menu_item.h"

class AppLocalizations;
class EditorState;
class QWidget;
class Selection;

struct SlashGroup {
  std::function<QString()> title;
  SelectionMenuItems items;
};

// What one editor's entries reach outside the editing code; its page registers them.
struct EditorSlashHooks {
  // Attachments: pick and upload (any file, or only pictures), paste the clipboard image (the
  // page tells about an empty one).
  std::function<void()> pickAttachments;
  std::function<void()> pickImages;
  std::function<void()> pasteImage;
  // The note-link flow for the editor's selection.
  std::function<void(EditorState &state, const Selection &selection)> insertNoteLink;
  // Inserters of block types built elsewhere ("math", "location", "mermaid"), by type; an entry
  // without an inserter falls back to the plain block when the editor has a builder for the type.
  QHash<QString, std::function<void(EditorState &state, QWidget *context)>> blockInserters;
  // The local time the date and time entry previews and inserts; none: the system clock.
  std::function<QDateTime()> localNow;
};
// Registers (or, with empty hooks, removes) the hooks of one editor state.
void setEditorSlashHooks(const EditorState &state, EditorSlashHooks hooks);
EditorSlashHooks editorSlashHooks(const EditorState &state);

// What every editor's menu shares; the editor page fills it on every build.
struct SlashMenuHooks {
  // The messages of the page most recently built; empty before any page: Dutch fallbacks.
  std::function<const AppLocalizations &()> l10n;
};
SlashMenuHooks &slashMenuHooks();

const QStringList &slashHiddenInTableCell();
const QStringList &slashHiddenInMarkdown();

// The process-wide entry list, built once.
const SelectionMenuItems &buildSlashMenuItems();
// The non-empty groups for one opening without the entries that carry a hidden keyword.
QList<SlashGroup> buildSlashMenuGroups(const QStringList &hidden);
// Opens the menu at the caret when the caret's block takes it; true when it opened (the "/" is
// then in the document).
QCoro::Task<bool> openSlashMenu(EditorState &state, QStringList hidden);

// Inserts the emoji at the caret, replacing a range selection first.
void insertEmojiAtCursor(EditorState &state, const QString &emoji);
