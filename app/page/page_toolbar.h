#pragma once
// The page's toolbar items: the floating toolbar over a selection (a rich note's list and a
// Markdown note's list), the application's block toggles, the mark and note-link buttons and the
// Markdown source button, plus the block conversions the pinned format bar shares.
#include <QString>
#include <functional>

#include "engine/editor/toolbar/toolbar_item.h"
#include "engine/infra/json.h"

class AppLocalizations;
class EditorScrollController;
class EditorState;
class QWidget;
class Selection;
class TesselEditor;
struct MarkStyle;

struct PageToolbarHooks {
  std::function<const AppLocalizations &()> texts;
  // The current mark style of the settings.
  std::function<MarkStyle()> markStyle;
  // Inserts a note link; empty while the shell offers none.
  std::function<void(EditorState &state, const Selection &selection)> insertNoteLink;
  // Opens a linked note (in a new tab when asked); empty: the note-link menu offers no opening.
  std::function<void(const QString &noteId, bool newTab)> openNote;
  // Opens the Markdown source dialog for the editor.
  std::function<void(EditorState &state)> showMarkdownSource;
};

// What a conversion into to-dos does with the tick a block carries: the floating toolbar keeps
// it, the pinned format bar starts every converted block unchecked.
enum class TodoTick { none, kept, unchecked };
// Converts every selected block: "paragraph" when the block at the selection's start is already
// `type` (with `extra` attributes), else `type` with `extra`; "checked" is dropped, or for a
// to-do set as `tick` says (kept: the block's boolean, false when absent). One transaction;
// nothing without a selection.
void toggleSelectedBlocks(EditorState &state, const QString &type, const Json &extra = Json::object(),
                          TodoTick tick = TodoTick::none);
// Whether the block at the selection's start is `type` with the `extra` attributes.
bool selectionStartIs(const EditorState &state, const QString &type, const Json &extra = Json::object());

// Whether the selection starts in a note link.
bool inNoteLink(const EditorState &state);
// The note-link button's press: inside a note link the note-link menu at the centre of `button`
// (retargeting through `insert`), else `insert` at the selection.
void pressNoteLinkButton(QWidget *button, EditorState &state,
                         const std::function<void(EditorState &state, const Selection &selection)> &insert,
                         const std::function<void(const QString &noteId, bool newTab)> &openNote);

ToolbarItems buildEditorToolbarItems(const PageToolbarHooks &hooks);
ToolbarItems buildWorkspaceToolbarItems(const PageToolbarHooks &hooks);

// The editor wrapped in the floating toolbar with `items`.
QWidget *editorWithFloatingToolbar(TesselEditor *editor, EditorState &state, EditorScrollController &controller,
                                   ToolbarItems items);
