#pragma once
// The find bar of an open note: a small panel near the top right of the editor with a find
// field, the match counter, previous and next, close, and an optional replace row. The engine's
// search service does the matching, selecting and replacing; the bar feeds it and shows its
// results. There is at most one find bar in the process.
#include <QFrame>
#include <QPointer>
#include <functional>
#include <memory>

#include "engine/editor/editor_component/service/shortcuts/command_shortcut_event.h"

class EditorState;
class Path;
class EditorViewWidget;
class QLabel;
class QLineEdit;
class QToolButton;
class SearchServiceV3;

class NoteFindBar : public QFrame {
  Q_OBJECT
 public:
  // Where the bar sits below the top of the editor, and the room it keeps above the match it
  // shows when it has to step below a match that the view cannot scroll out from under it.
  static constexpr int topMargin = 52;
  static constexpr double matchGapBelowBar = 8;

  NoteFindBar(EditorState &editorState, std::function<void()> onClose, const QString &prefill = {},
              bool showReplace = false, QWidget *parent = nullptr);
  // Gives the editor its selection back free of matches (unless its state is gone).
  ~NoteFindBar() override;

  QLineEdit *findField() const { return _find; }
  QLineEdit *replaceField() const { return _replace; }
  QLabel *counter() const { return _counter; }
  QToolButton *previousButton() const { return _previous; }
  QToolButton *nextButton() const { return _next; }
  QToolButton *replaceButton() const { return _replaceOne; }
  QToolButton *replaceAllButton() const { return _replaceAll; }
  QToolButton *closeButton() const { return _close; }
  bool replaceRowShown() const { return _showReplace; }
  void setReplaceRowShown(bool shown);
  SearchServiceV3 &search() const { return *_search; }

  // Searches for the find field's text.
  void runSearch();
  void navigate(bool up);
  void replaceCurrent();
  void replaceAll();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  // Keys the fields leave (Enter after searching) stop at the bar instead of reaching the editor.
  void keyPressEvent(QKeyEvent *event) override;

 private:
  void _updateCounter();
  EditorViewWidget *_editorView() const;
  // Scrolls the current match out from under this bar when the bar covers it, or, near the
  // start of the note, moves the bar below the match.
  void _keepMatchBelowBar();
  static void _guarded(const std::function<void()> &action);

  EditorState &_editorState;
  std::function<void()> _onClose;
  std::unique_ptr<SearchServiceV3> _search;
  bool _showReplace = false;
  QLineEdit *_find = nullptr;
  QLineEdit *_replace = nullptr;
  QLabel *_counter = nullptr;
  QToolButton *_toggle = nullptr;
  QToolButton *_previous = nullptr;
  QToolButton *_next = nullptr;
  QToolButton *_close = nullptr;
  QToolButton *_replaceOne = nullptr;
  QToolButton *_replaceAll = nullptr;
  QWidget *_replaceRow = nullptr;
};

// Closes any open find bar, then opens one for `editorState` on the overlay of `editorView`,
// 52 px below its top and 40 px left of its right edge. Returns the bar.
NoteFindBar *showNoteFindBar(EditorViewWidget &editorView, EditorState &editorState, const QString &prefill = {},
                             bool showReplace = false);
// Closes the open find bar, if any.
void dismissNoteFindBar();
// The open find bar, or null.
NoteFindBar *openNoteFindBar();

// "show the find dialog" (Ctrl+F, Command+F) and "show the find and replace dialog" (Ctrl+H,
// Command+Option+F) for the editor that `editorView` gives (nothing while it gives null).
CommandShortcutEvents noteFindCommands(std::function<EditorViewWidget *()> editorView);

// Unfolds what hides the block at `path` (folded callouts around it, folded list items above it,
// folded headings whose section holds it) in one transaction; false when nothing hid it.
bool expandFoldsOver(EditorState &state, const Path &path);
