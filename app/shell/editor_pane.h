#pragma once
// The right-hand pane: the tab strip, the header of the active note (read-only banner, folder
// path, pinned format bar, title), one editor page per open note kept alive in a stack (so caret, scroll and undo
// survive tab switches), the accent line under it and the note's tags bar. A locked note not unlocked yet shows its
// lock screen instead of an editor.
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <QByteArray>
#include <functional>
#include <qcoro/qcorotask.h>

class AppSettings;
class EditorFormatBar;
class EditorState;
class FilePicker;
class NoteSession;
class NoteTagsBar;
class Selection;
struct AttachmentUploadResult;
struct RichBlockServices;
class QLabel;
class NoteTitleField;
class QStackedWidget;
class QResizeEvent;
class QScrollArea;
class QSpacerItem;
class QToolButton;
class QVBoxLayout;
class ShellController;
class TabBarStrip;
struct NoteMeta;

// What the pane decides for one editor page.
struct ShellEditorOptions {
  bool active = true;
  bool readOnly = false;
  bool markdown = false;
  bool strikethroughDone = false;
  bool dimChecked = true;
  bool showExternalImages = false;
  std::function<void(const QString &)> showMessage;
  // A message with one action (a deleted board item's undo).
  std::function<void(const QString &text, const QString &action, std::function<void()> run)> showActionMessage;
};

using ShellEditorPageFactory =
    std::function<QWidget *(NoteSession &session, const ShellEditorOptions &options, QWidget *parent)>;

// What the window's note actions do for its editor pages; an empty one leaves the page without it.
struct ShellEditorPageHooks {
  // The user's settings: styles, marks, the pinned format bar and sinking checked to-dos reach every
  // page and follow a change at once; none: the pages' defaults.
  AppSettings *settings = nullptr;
  // Stores the files the user adds to a note.
  std::function<QCoro::Task<AttachmentUploadResult>(QByteArray bytes, QString fileName, QString mime)> upload;
  // Opens a linked note, in a new tab when asked.
  std::function<void(const QString &noteId, bool newTab)> openNote;
  // Lets the user pick a note and inserts the link to it at the selection ("Link to note", "[[").
  std::function<void(EditorState &state, const Selection &selection)> insertNoteLink;
  // The rich blocks' settings, attachment loaders and renderer for a note's page; empty: none
  // (pictures then show as file cards).
  std::function<RichBlockServices(const QString &noteId)> blockServices;
  // Where the user picks files to attach; none: an open dialog of the page's own.
  FilePicker *filePicker = nullptr;
};

// The note editor page of the app.
ShellEditorPageFactory defaultShellEditorPages(class Clock &clock, ShellEditorPageHooks hooks = {});

class EditorPane : public QWidget {
  Q_OBJECT
 public:
  // The pointer rests this long on a folder of the breadcrumb before its tooltip shows.
  static constexpr int breadcrumbToolTipDelayMs = 500;

  EditorPane(ShellController &controller, ShellEditorPageFactory pages, QWidget *parent = nullptr);

  // The note-list toggle is shown at the strip's start (or the top-left corner without tabs).
  void setShowListToggle(bool show);
  // Opens a linked note from the format bar's note-link menu (in a new tab when asked).
  std::function<void(const QString &noteId, bool newTab)> openLinkedNote;
  // Whether the strip is shown (not in the narrow layout).
  void setTabStripAllowed(bool allowed);
  // Below 720 pixels: no folder path, narrower margins, no title indent.
  void setNarrow(bool narrow);
  QWidget *editorFor(const QString &noteId) const { return _pages.value(noteId); }
  NoteTitleField *titleField() const { return _title; }
  TabBarStrip *tabStrip() const { return _strip; }
  QStackedWidget *stack() const { return _stack; }
  // The pinned format bar over the active note; null while no editable note is open. Shown while
  // the setting "formatBarPinned" is on or the window is narrower than 720 px.
  EditorFormatBar *formatBar() const { return _formatBar; }
  // The tags bar of the active note (a new one for every note); null without one.
  NoteTagsBar *tagsBar() const { return _tagsBar; }

 protected:
  void changeEvent(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  void rebuildPages();
  void refresh();
  void refreshHeader();
  void refreshTagsBar(const NoteMeta &note);
  // Colours taken from the palette into style sheets and icons, again after a theme change.
  void applyColours();
  void refreshFormatBar(const NoteMeta &note);
  // Whether the open note is Markdown (the title's tint, the format bar).
  bool showsMarkdown(const NoteMeta &note) const;
  void onSettingsChanged();
  QWidget *lockScreenFor(const NoteMeta &note);

  ShellController &_controller;
  ShellEditorPageFactory _factory;
  QVBoxLayout *_column = nullptr;
  QLabel *_empty = nullptr;
  QWidget *_body = nullptr;
  TabBarStrip *_strip = nullptr;
  QToolButton *_toggle = nullptr;
  QWidget *_banner = nullptr;
  QLabel *_bannerText = nullptr;
  QLabel *_bannerLock = nullptr;
  QWidget *_crumbs = nullptr;
  NoteTitleField *_title = nullptr;
  QStackedWidget *_stack = nullptr;
  QHash<QString, QPointer<QWidget>> _pages;
  QHash<QString, QString> _pageKeys;
  QString _headerNoteId;
  // The name and colour the toggle's icon was drawn with.
  QString _toggleLook;
  // The folder path shown (ids and names), with its colour and tooltip.
  QString _crumbsShown;
  bool _showToggle = false;
  bool _stripAllowed = true;
  bool _narrow = false;
  QWidget *_header = nullptr;
  QWidget *_titleBlock = nullptr;
  QVBoxLayout *_bodyColumn = nullptr;
  NoteTagsBar *_tagsBar = nullptr;
  EditorFormatBar *_formatBar = nullptr;
  // The kind of note (rich or Markdown) the format bar was made for.
  QString _formatBarKey;
  // Between the folder path and the title: the gap and the box the bar scrolls in (hidden while
  // no bar is shown), and the gap above the title.
  QWidget *_formatBarSlot = nullptr;
  QScrollArea *_formatBarBox = nullptr;
  QSpacerItem *_titleGap = nullptr;
};
