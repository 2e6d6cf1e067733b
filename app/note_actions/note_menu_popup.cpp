/*
 * Shows a note's entries as a popup menu and passes the chosen entry's value, carried as action
 * data, back to the same `NoteActions` that supplied the entries.
 */
#include "app/note_actions/note_menu_popup.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

#include "app/blocks/menu_icon_size.h"
#include "app/note_actions/note_actions.h"
#include "app/note_actions/note_menu.h"
#include "app/widgets/popup_placement.h"

QMenu *popUpNoteMenu(NoteActions &actions, const NoteMeta &note, QWidget *anchor, const QRect &at) {
  auto *menu = new QMenu(anchor);
  menu->setObjectName(QStringLiteral("noteMenuPopup"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  setMenuRowHeight(*menu, rowMenuEntryHeight);
  for (const NoteMenuEntry &entry : actions.noteMenuItems(note)) {
    if (entry.value == noteMenuDivider) {
      menu->addSeparator();
      continue;
    }
    QAction *action = menu->addAction(entry.label);
    action->setData(entry.value);
  }
  // The handler runs after this function has returned: the note is captured as a copy, but
  // `actions` must outlive the menu.
  NoteActions *target = &actions;
  QObject::connect(menu, &QMenu::triggered, menu, [target, note](QAction *chosen) {
    target->run(target->onNoteMenuAction(note, chosen->data().toString()));
  });
  popUpMenuAt(menu, at);
  return menu;
}
