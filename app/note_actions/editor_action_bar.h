#pragma once
// The open note's actions in the window's top bar on the desktop: focus mode, always on top,
// undo, redo, find, lock, emoji, attachment, and the note menu while the note list is hidden.
// It shows only while a note is open and drives the editor through its session's controller.
#include <QWidget>

class NoteActions;
class QToolButton;
class ShellController;

class EditorActionBar : public QWidget {
  Q_OBJECT
 public:
  EditorActionBar(ShellController &shell, NoteActions &actions, QWidget *parent = nullptr);
  void refresh();

 private:
  void showNoteMenu();
  void toggleAlwaysOnTop();

  ShellController &_shell;
  NoteActions &_actions;
  QToolButton *_focus = nullptr;
  QToolButton *_pin = nullptr;
  QToolButton *_lock = nullptr;
  QToolButton *_more = nullptr;
};
