#pragma once
// The two link flows of the editor. The external link editor inserts a link at the caret, links
// the selected text of one block, or edits or removes the link under the caret through the link
// dialog; note links are never edited there. The note-link menu opens, retargets or removes the
// note link under the caret.
#include <QList>
#include <QPoint>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/editing/link_dialog.h"
#include "app/editing/note_links.h"
#include "engine/editor/editor_component/service/shortcuts/command_shortcut_event.h"

class EditorState;
class QWidget;
class Selection;

// Shows the link dialog and gives its result (none when cancelled). The default is the modal
// `LinkDialog` over `context`; tests answer in its place.
using LinkDialogRunner = std::function<QCoro::Task<std::optional<LinkResult>>(QWidget *context, QString text,
                                                                              QString url, bool editing)>;
LinkDialogRunner &linkDialogRunner();

QCoro::Task<> showExternalLinkEditor(QWidget *context, EditorState &state);

// "link menu" (Ctrl+K / Cmd+K) opening the external link editor over the caret's block.
const CommandShortcutEventPtr &linkEditorCommand();
// The list with every "link menu" command replaced by `linkEditorCommand`.
CommandShortcutEvents withLinkEditor(const CommandShortcutEvents &events);

// The entries the note-link menu offers for one run, in their order: "open", "openNew" (with an
// opener), "retarget" (with a retarget callback), "remove".
QStringList noteLinkMenuValues(bool hasOpener, bool canRetarget);
using RetargetNoteLink = std::function<void(EditorState &state, const Selection &selection)>;
// Runs one entry of the note-link menu on the note link under the caret.
void runNoteLinkMenuValue(EditorState &state, const QString &value, const std::optional<NoteLinkOpener> &opener,
                          const RetargetNoteLink &retarget);
// Pops the menu up at `globalPosition`; a choice runs through `runNoteLinkMenuValue`.
void showNoteLinkMenu(QWidget *context, EditorState &state, const QPoint &globalPosition,
                      std::optional<NoteLinkOpener> opener, RetargetNoteLink retarget = {});
