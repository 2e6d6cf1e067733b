#pragma once
// The open note's actions in the window's top bar. On the desktop: focus mode, always on top,
// undo, redo, find, lock, emoji, attachment, and the note menu while the note list is hidden. On
// the phone (at the editor level): undo, redo and "more", the sheet of every action.
// It shows only while a note is open and drives the editor through its session's controller.
#include <QList>
#include <QWidget>

class NoteActions;
class QToolButton;
class ShellController;

class EditorActionBar : public QWidget {
  Q_OBJECT
 public:
  EditorActionBar(ShellController &shell, NoteActions &actions, QWidget *parent = nullptr);
  void refresh();
  void applyIcons();

 protected:
  void changeEvent(QEvent *event) override;

 private:
  void showNoteMenu();
  void showActionsSheet();
  void toggleAlwaysOnTop();

  ShellController &_shell;
  NoteActions &_actions;
  QToolButton *_focus = nullptr;
  QToolButton *_undo = nullptr;
  QToolButton *_redo = nullptr;
  QToolButton *_find = nullptr;
  QToolButton *_emoji = nullptr;
  QToolButton *_attach = nullptr;
  QToolButton *_pin = nullptr;
  QToolButton *_lock = nullptr;
  QToolButton *_more = nullptr;
  QToolButton *_sheet = nullptr;
  // The buttons only the desktop bar shows.
  QList<QToolButton *> _desktopOnly;
};
