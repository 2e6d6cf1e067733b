#pragma once
// The note-link menu: opens, retargets or removes the note link under the caret (external links
// have the link editor of link_editor.h).
#include <QList>
#include <QPoint>
#include <QString>
#include <functional>
#include <optional>

#include "app/editing/note_links.h"
#include "engine/editor/editor_component/service/selection/desktop_selection_service.h"

class EditorState;
class QWidget;
class Selection;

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

// The editor's context menu, except on a note link, where `openNoteLinkMenuAtCaret` answers the
// right click instead.
ContextMenuBuilder withNoteLinkMenu(ContextMenuBuilder builder);
// After a right click has put the caret into a note link: selects the link and opens the note-link
// menu at `globalPosition` (with `opener`, no retargeting). False when the caret is not in one.
bool openNoteLinkMenuAtCaret(QWidget *context, EditorState &state, const QPoint &globalPosition,
                             std::optional<NoteLinkOpener> opener);
