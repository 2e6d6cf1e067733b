#pragma once
// The external link editor: creates a link at the caret, turns the selected text of one block into
// a link, or edits or removes the link under the caret, through the link dialog. Note links are
// never edited here. The editor's "link menu" key (Ctrl+K), the toolbar's link button and a tap on
// a link all open it.
#include <QString>
#include <functional>
#include <optional>

#include "app/editing/link_dialog.h"
#include "engine/editor/editor_component/service/shortcuts/command_shortcut_event.h"

class AppLocalizations;
class EditorState;
class QWidget;

// Shows the link dialog (text, address, editing an existing link) and gives its answer, none when
// cancelled; tests pass their own answer.
using LinkDialogRunner =
    std::function<std::optional<LinkResult>(QWidget *parent, const QString &text, const QString &url, bool editing)>;

// Runs the flow over `parent` (the dialog's parent); nothing when there is nothing to link.
void showExternalLinkEditor(QWidget *parent, EditorState &state, const LinkDialogRunner &dialog);
// The dialog of the application with the texts of `parent`'s window.
LinkDialogRunner appLinkDialog(std::function<const AppLocalizations &()> texts);

// "link menu" on Ctrl+K (Cmd+K): the link editor over the widget `parent()` gives.
CommandShortcutEventPtr linkEditorCommand(std::function<QWidget *()> parent, LinkDialogRunner dialog);
// The list with its "link menu" command replaced by `linkEditorCommand`.
CommandShortcutEvents withLinkEditor(CommandShortcutEvents events, std::function<QWidget *()> parent,
                                     LinkDialogRunner dialog);
