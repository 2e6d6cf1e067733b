#pragma once
// The note menu as a popup: the entries of `NoteActions::noteMenuItems` (dividers as separators);
// the chosen entry goes to the dispatcher.
#include <QRect>

#include "app/data/note_meta.h"

class NoteActions;
class QMenu;
class QWidget;

// The height of an entry of a row's "⋮" menu (the note menu, a template's menu).
inline constexpr int rowMenuEntryHeight = 32;

// Shows the menu at what opened it, `at` (global: the "⋮" button's rectangle), and returns it; it
// deletes itself once closed.
QMenu *popUpNoteMenu(NoteActions &actions, const NoteMeta &note, QWidget *anchor, const QRect &at);
