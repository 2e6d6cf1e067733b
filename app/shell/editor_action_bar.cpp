/*
 * Builds the row of tool buttons for the open note and keeps their visibility, icons and tooltips
 * in step with the shell, the tabs and the settings. The buttons are made once; refresh then
 * decides from the current session, the layout and the sharing rights which of them show. Editor
 * commands go through the session's controller, while locking, the note menu and the phone's sheet
 * go through the note actions. Nothing about the note is stored here, so each refresh reads it
 * afresh.
 */
#include "app/shell/editor_action_bar.h"

#include <QEvent>
#include <QApplication>
#include <QPointer>
#include <QHBoxLayout>
#include <QToolButton>
#include <functional>

#include "app/note_session/editor_controller.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/editor_actions_sheet.h"
#include "app/note_actions/note_actions.h"
#include "app/note_actions/note_menu_popup.h"
#include "app/note_session/note_session.h"
#include "app/settings/app_settings.h"
#include "app/shell/shell_controller.h"
#include "app/theme/material_icons.h"
#include "app/widgets/popup_placement.h"

EditorActionBar::EditorActionBar(ShellController &shell, NoteActions &actions, QWidget *parent)
    : QWidget(parent), _shell(shell), _actions(actions) {
  setObjectName(QStringLiteral("editorActions"));
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  // Appends to the row, so the order of the calls below is the order on screen.
  auto button = [this, row](const char *name) {
    auto *b = new QToolButton(this);
    b->setObjectName(QLatin1String(name));
    b->setAutoRaise(true);
    b->setIconSize(QSize(20, 20));
    row->addWidget(b);
    return b;
  };
  // A slot of the open editor; an empty slot (no page yet) does nothing.
  auto slot = [this](std::function<void(EditorController &)> call) {
    // The session is looked up at the click, not at the connection, so one connection serves
    // whichever note is open then.
    return [this, call] {
      if (NoteSession *session = _shell.session()) call(session->controller());
    };
  };
  _focus = button("focusMode");
  connect(_focus, &QToolButton::clicked, this, [this] { _shell.setFocusMode(!_shell.state().focusMode); });
  _pin = button("keepOnTop");
  connect(_pin, &QToolButton::clicked, this, &EditorActionBar::toggleAlwaysOnTop);
  _undo = button("undo");
  connect(_undo, &QToolButton::clicked, this, slot([](EditorController &c) { if (c.undo) c.undo(); }));
  _redo = button("redo");
  connect(_redo, &QToolButton::clicked, this, slot([](EditorController &c) { if (c.redo) c.redo(); }));
  _find = button("find");
  connect(_find, &QToolButton::clicked, this, slot([](EditorController &c) { if (c.find) c.find(); }));
  _lock = button("lock");
  connect(_lock, &QToolButton::clicked, this, [this] { _actions.run(_actions.commands.toggleNoteLock()); });
  _emoji = button("insertEmoji");
  connect(_emoji, &QToolButton::clicked, this, slot([](EditorController &c) { if (c.insertEmoji) c.insertEmoji(); }));
  _attach = button("attachFile");
  connect(_attach, &QToolButton::clicked, this,
          slot([](EditorController &c) { if (c.pickAndInsertAttachments) c.pickAndInsertAttachments(); }));
  _more = button("noteMenu");
  connect(_more, &QToolButton::clicked, this, &EditorActionBar::showNoteMenu);
  _sheet = button("editorActionsSheet");
  connect(_sheet, &QToolButton::clicked, this, &EditorActionBar::showActionsSheet);
  row->addSpacing(8);
  // The note menu and sheet buttons are not in this list: refresh sets each of them by a rule of
  // its own.
  _desktopOnly = {_focus, _pin, _find, _lock, _emoji, _attach};

  applyIcons();

  connect(&_shell, &ShellController::changed, this, &EditorActionBar::refresh);
  connect(&_shell, &ShellController::tabsChanged, this, &EditorActionBar::refresh);
  connect(&_shell.settings(), &AppSettings::changed, this, &EditorActionBar::refresh);
  refresh();
}

// Draws only the icons that never change their shape. Those of focus, pin and lock depend on state
// and are drawn in refresh, so a new palette needs both methods.
void EditorActionBar::applyIcons() {
  const QColor color = palette().color(QPalette::WindowText);
  _undo->setIcon(materialIcon(QStringLiteral("undo"), color, 20));
  _redo->setIcon(materialIcon(QStringLiteral("redo"), color, 20));
  _find->setIcon(materialIcon(QStringLiteral("search"), color, 20));
  _emoji->setIcon(materialIcon(QStringLiteral("emoji_emotions"), color, 20));
  _attach->setIcon(materialIcon(QStringLiteral("attach_file"), color, 20));
  _more->setIcon(materialIcon(QStringLiteral("more_horiz"), color, 20));
  _sheet->setIcon(materialIcon(QStringLiteral("more_horiz"), color, 20));
}

void EditorActionBar::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) refresh();
  // Another theme: the icons are drawn again in its ink.
  if (event->type() == QEvent::PaletteChange && _sheet) {
    // The sheet button is the last one made, so once it is set every button used here exists.
    applyIcons();
    refresh();
  }
}

void EditorActionBar::refresh() {
  NoteSession *session = _shell.session();
  const bool phone = _shell.isPhoneLayout();
  // On the phone the actions belong to the editor level only.
  setVisible(session != nullptr && (!phone || _shell.phoneLevel() == 2));
  // The bar is already hidden by now, and everything below reads the session's note.
  if (!session) return;
  // This must come before the rules for lock, emoji and attachment: it shows the whole desktop
  // set, and the later lines hide again what this note does not allow.
  for (QToolButton *b : _desktopOnly) b->setVisible(!phone);
  // A note shared for reading only takes no emoji and no attachment, and has no change to undo or
  // redo: no button offers them.
  const bool editable = !_shell.isReadOnlyShared(session->meta());
  _undo->setVisible(editable);
  _redo->setVisible(editable);
  // Locking is the owner's: a shared note, for reading or editing, offers no lock.
  _lock->setVisible(!phone && !_shell.incomingShareFor(session->meta()));
  _emoji->setVisible(!phone && editable);
  _attach->setVisible(!phone && editable);
  _sheet->setVisible(phone);
  const AppLocalizations &t = _shell.texts();
  _undo->setToolTip(t.undo());
  _redo->setToolTip(t.redo());
  _find->setToolTip(t.find());
  _emoji->setToolTip(t.insertEmoji());
  _attach->setToolTip(t.attachFile());
  _more->setToolTip(t.more());
  _sheet->setToolTip(t.more());
  // These three buttons show the present state in their icon, while the focus and lock tooltips
  // name what a click will do: a locked note has the closed lock and the "unlock" text.
  const QColor color = palette().color(QPalette::WindowText);
  const bool focus = _shell.state().focusMode;
  _focus->setIcon(materialIcon(focus ? QStringLiteral("fullscreen_exit") : QStringLiteral("center_focus_strong"), color, 20));
  _focus->setToolTip(focus ? t.exitFocus() : t.focus());
  const bool onTop = _shell.settings().values().alwaysOnTop;
  _pin->setIcon(materialIcon(onTop ? QStringLiteral("push_pin") : QStringLiteral("push_pin_outlined"), color, 20));
  _pin->setToolTip(t.keepOnTop());
  const bool locked = session->meta().locked;
  _lock->setIcon(materialIcon(locked ? QStringLiteral("lock") : QStringLiteral("lock_open"), color, 20));
  _lock->setToolTip(locked ? t.unlock() : t.lock());
  // On the desktop the menu button appears when the notes column is switched off or focus mode is
  // on; with the column on and no focus mode it stays hidden.
  _more->setVisible(!phone && (!_shell.settings().values().notesColumnVisible || focus));
}

// Stores the flipped setting first, then applies the same value to the window that holds the bar.
void EditorActionBar::toggleAlwaysOnTop() {
  const bool onTop = !_shell.settings().values().alwaysOnTop;
  _shell.settings().setAlwaysOnTop(onTop);
  if (QWidget *w = window()) {
    w->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    // Qt hides a window when its flags change, so without this call it would vanish at the click.
    w->show();
  }
  refresh();
}

void EditorActionBar::showNoteMenu() {
  NoteSession *session = _shell.session();
  if (!session) return;
  // The menu is placed by the button's rectangle on the screen.
  popUpNoteMenu(_actions, session->meta(), _more, globalRect(_more));
}

void EditorActionBar::showActionsSheet() {
  if (!_shell.session()) return;
  // Tapping a row closes the sheet first, then runs the row.
  auto run = [](QPointer<EditorActionBar> self) -> QCoro::Task<> {
    // Both references are taken while the bar is known to exist; the bar itself may be gone when
    // the wait below ends.
    ShellController &shell = self->_shell;
    NoteActions &actions = self->_actions;
    if (QWidget *focused = QApplication::focusWidget()) focused->clearFocus();
    EditorSheetAbilities abilities;
    abilities.exportNote = shell.canExport();
    // Printing is offered only where the host supplies a function for it.
    abilities.print = static_cast<bool>(actions.env().host.printNote);
    const bool locked = shell.session() && shell.session()->meta().locked;
    // Two separate rights: a note someone shares for editing gives edit true and own false, one
    // shared for reading gives false for both.
    abilities.edit = shell.session() && !shell.isReadOnlyShared(shell.session()->meta());
    abilities.own = shell.session() && !shell.incomingShareFor(shell.session()->meta());
    auto asking = shell.dialogs().showSheet(editorSheetEntries(shell.texts(), locked, abilities));
    const std::optional<QString> chosen = co_await std::move(asking);
    // No value means that no row was chosen. The pointer is null if the bar was destroyed while
    // the sheet was open.
    if (!chosen || !self) co_return;
    co_await runEditorSheetAction(shell, actions, *chosen);
  };
  // The bar goes in as a parameter because the coroutine's frame keeps its parameters. A capture
  // would live in the local lambda, which ends with this function while the sheet is still open.
  _actions.run(run(this));
}
