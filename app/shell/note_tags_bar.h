#pragma once
// The tags bar under the editor: the active note's tags as removable chips, and an "Add tag" chip
// that opens a field with suggestions from the tags already in use. Every change hands the note's
// whole new list on (`onChanged`); the bar shows the list it is given, so it follows the store.
// The pane builds one bar per note, so a tag half typed for one note never reaches another.
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

class AppLocalizations;
class FlowLayout;
class QCompleter;
class QLineEdit;
class QStringListModel;
class QToolButton;
class ShellController;

class NoteTagsBar : public QWidget {
  Q_OBJECT
 public:
  NoteTagsBar(QString noteId, std::function<const AppLocalizations &()> texts,
              std::function<void(QStringList tags)> onChanged, QWidget *parent = nullptr);
  ~NoteTagsBar() override;

  const QString &noteId() const { return _noteId; }
  // The note's tags in their order, and the tags in use (sorted) that the field suggests.
  void setTags(const QStringList &tags, const QStringList &knownTags);
  // Below 720 pixels: no add chip, and no bar at all for a note without tags.
  void setPhone(bool phone);
  // A note shared for reading only: its tags show, without a way to remove or add one.
  void setReadOnly(bool readOnly);
  bool readOnly() const { return _readOnly; }
  // Whether the bar has anything to show: a tag, or the add chip.
  bool wanted() const;

  const QStringList &tags() const { return _tags; }
  bool adding() const { return _adding; }
  QLineEdit *addField() const { return _field; }
  QToolButton *addChip() const { return _addChip; }
  QCompleter *completer() const { return _completer; }
  // The suggestions for what the field holds now.
  QStringList suggestions() const;

  // The chip's "Add tag": opens the field, focused.
  void startAdding();
  // Adds one tag as typed (normalised; nothing for an empty or present tag) and closes the field.
  void add(const QString &text);
  void remove(const QString &tag);
  // Closes the field without adding.
  void stopAdding();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void changeEvent(QEvent *event) override;

 private:
  void changeTags(const QStringList &tags);
  void rebuildChips();
  void updateSuggestions();
  QWidget *chipFor(const QString &tag);

  QString _noteId;
  std::function<const AppLocalizations &()> _texts;
  std::function<void(QStringList)> _onChanged;
  QStringList _tags;
  QStringList _known;
  bool _adding = false;
  bool _phone = false;
  bool _readOnly = false;
  QWidget *_area = nullptr;
  FlowLayout *_flow = nullptr;
  QList<QWidget *> _chips;
  QToolButton *_addChip = nullptr;
  QLineEdit *_field = nullptr;
  QStringListModel *_suggestions = nullptr;
  QCompleter *_completer = nullptr;
};

// Stores the active note's tags: gives the open note the new list, writes the whole list (a
// failure shows its humanised text and the rest still runs) and refreshes the sidebar so the tag
// counts follow. Nothing without an active note, or for a note shared for reading only.
QCoro::Task<> setActiveNoteTags(ShellController &shell, QStringList tags);

// The phone's way to add a tag (its bar has no add chip): asks for one with suggestions from the
// tags in use and stores it for the active note. Nothing without an active note, for a note shared
// for reading only, or when the answer is empty, nothing but hash signs, or a tag the note has.
QCoro::Task<> addTagToActiveNote(ShellController &shell);
