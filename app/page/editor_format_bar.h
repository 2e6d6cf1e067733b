#pragma once
// The pinned format bar: a strip of formatting buttons above the open note that follows the
// selection of the note's editor (through its `EditorController`). Every button shows whether its
// format is active at the selection; a click changes the selected blocks or text. Without a
// selection the bar is drawn faded and lets the pointer through. In a window narrower than 720 px
// it folds to one line with a button that shows the rest.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class AppLocalizations;
class EditorController;
class EditorState;
class QGraphicsOpacityEffect;
class QToolButton;
class Selection;
struct ToolbarItem;
using ToolbarItemPtr = std::shared_ptr<const ToolbarItem>;
struct MarkStyle;

struct FormatBarHooks {
  std::function<const AppLocalizations &()> texts;
  std::function<MarkStyle()> markStyle;
  // The link editor for the editor state (the bar's window is the dialog's parent).
  std::function<void(QWidget *parent, EditorState &state)> editLink;
  // Opens a linked note (in a new tab when asked) from the note-link menu; empty: no opening.
  std::function<void(const QString &noteId, bool newTab)> openNote;
  // The Markdown source dialog of a Markdown note; empty: no button.
  std::function<void(QWidget *parent, EditorState &state)> showMarkdownSource;
};

class EditorFormatBar : public QWidget {
  Q_OBJECT
 public:
  EditorFormatBar(EditorController *controller, bool markdown, FormatBarHooks hooks, QWidget *parent = nullptr);
  ~EditorFormatBar() override;

  // Follows another note's editor from now on (a note switched to in the same pane); what the
  // buttons act on and show is that editor's from here.
  void setController(EditorController *controller);
  bool expanded() const { return _expanded; }
  // The editor state followed now; null while no editor is open.
  EditorState *editorState() const;
  // Buttons by their tooltip, for tests and the outline of a person looking at it.
  QList<QToolButton *> buttons() const { return _buttons; }
  // The embedded toolbar entry with this identifier while it is shown, else null.
  QWidget *toolbarItemView(const QString &id) const;

 protected:
  void resizeEvent(QResizeEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void follow(EditorState *state);
  void refresh();
  void relayout();
  QToolButton *addButton(const char *icon, const QString &label, const QString &tooltip,
                         std::function<bool(EditorState &)> active, std::function<void(EditorState &)> click);
  QWidget *addDivider();
  // An entry of the editor's toolbars embedded as it is; its view is made anew for every editor
  // state, as its click acts on the state it was made for. `shown` decides per selection.
  void addToolbarItem(ToolbarItemPtr item, QWidget *divider, std::function<bool(EditorState &)> shown);
  void rebuildToolbarItems(EditorState *state);
  // An embedded entry (or its divider) that its selection test leaves out.
  bool isLeftOut(QWidget *item) const;

  QPointer<EditorController> _controller;
  QMetaObject::Connection _controllerConnection;
  // The layer of all buttons, and its fade while there is no selection.
  QWidget *_content = nullptr;
  QGraphicsOpacityEffect *_fade = nullptr;
  // The window whose width decides narrow or wide.
  QPointer<QWidget> _window;
  bool _markdown;
  FormatBarHooks _hooks;
  QPointer<QObject> _followed;
  QList<QMetaObject::Connection> _connections;
  QList<QWidget *> _items;
  QList<QToolButton *> _buttons;
  QList<std::function<bool(EditorState &)>> _activeTests;
  struct EmbeddedItem {
    ToolbarItemPtr item;
    QWidget *holder = nullptr;
    QWidget *divider = nullptr;
    std::function<bool(EditorState &)> shown;
  };
  QList<EmbeddedItem> _embedded;
  QToolButton *_more = nullptr;
  // Shows "edit note link" inside a note link, "link to note" elsewhere.
  QToolButton *_noteLink = nullptr;
  bool _expanded = false;
};

class AppSettings;
// The hooks of a format bar in the application's windows: the texts of `owner`'s language, the
// user's mark style, the link editor, the Markdown source dialog and opening linked notes.
FormatBarHooks appFormatBarHooks(QWidget *owner, AppSettings &settings,
                                 std::function<void(const QString &noteId, bool newTab)> openNote);
