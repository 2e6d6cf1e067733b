#pragma once
// The find bar of an open note: a small floating panel near the top right of the window with a
// find field, the match counter, previous and next, close, and an optional replace row. The
// engine's search service does the matching, selecting and replacing; the bar feeds it and shows
// its results. There is at most one find bar in the process.
#include <QFrame>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/editor/editor_component/service/shortcuts/command_shortcut_event.h"

class AppLocalizations;
class Clock;
class ClockTimer;
class EditorState;
class Path;
class EditorViewWidget;
class QLabel;
class QLineEdit;
class QToolButton;
class SearchServiceV3;

// What an open bar holds: enough to open it again, as it was, over an editor built anew on the
// same note (after a change of theme or of the note's look).
struct NoteFindBarKept {
  enum class Focus { elsewhere, editor, findField, replaceField };
  QString find;
  QString replace;
  bool replaceShown = false;
  int matchIndex = -1;
  Focus focus = Focus::elsewhere;
  // Where the caret stood in the field that had the keyboard.
  int cursor = 0;
};

class NoteFindBar : public QFrame {
  Q_OBJECT
 public:
  // Where the bar stands in its window: below the top, and left of the right edge.
  static constexpr int topMargin = 52;
  static constexpr int rightMargin = 40;
  // How far the bar keeps a match it scrolls out from under itself.
  static constexpr double matchGapBelowBar = 8;
  static constexpr int sizeAnimationMs = 200;
  static constexpr int refocusDelayMs = 50;

  // The bar of `editorView`'s note, standing in `parent` (the editor's window); its timers run on
  // the editor's clock.
  NoteFindBar(EditorViewWidget &editorView, EditorState &editorState, std::function<void()> onClose,
              const QString &prefill = {}, bool showReplace = false, QWidget *parent = nullptr);
  // Gives the editor its selection back free of matches (unless its state is gone).
  ~NoteFindBar() override;

  QLineEdit *findField() const { return _find; }
  QLineEdit *replaceField() const { return _replace; }
  QLabel *counter() const { return _counter; }
  QToolButton *replaceToggle() const { return _toggle; }
  QToolButton *previousButton() const { return _previous; }
  QToolButton *nextButton() const { return _next; }
  QToolButton *replaceButton() const { return _replaceOne; }
  QToolButton *replaceAllButton() const { return _replaceAll; }
  QToolButton *closeButton() const { return _close; }
  bool replaceRowShown() const { return _showReplace; }
  void setReplaceRowShown(bool shown);
  SearchServiceV3 &search() const { return *_search; }
  const EditorState &editorState() const { return _editorState; }
  NoteFindBarKept kept() const;
  // Makes the match at `index` the current one (selected and scrolled to), when there is one.
  void showMatch(int index);
  // The panel's colour: black at 0.06 (light) or 0.14 (dark) over the high surface container.
  QColor panelColor() const;
  // The size the panel's content asks for; the panel grows or shrinks to it over 200 ms.
  QSize contentSize() const;
  QSize sizeHint() const override { return _shown; }

  // Searches for the find field's text.
  void runSearch();
  void navigate(bool up);
  void replaceCurrent();
  void replaceAll();

 protected:
  bool event(QEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  // Keys the fields leave (Enter after searching) stop at the bar instead of reaching the editor.
  void keyPressEvent(QKeyEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

 private:
  void _updateCounter();
  // The texts of the editor's screen, in its language.
  const AppLocalizations &_texts() const;
  // The replace toggle and row, only where the note may be changed.
  void _showEditingControls();
  void _applyTexts();
  void _applyLook();
  // Grows or shrinks the panel towards the content's size, on the clock.
  void _followContent();
  void _stepSize();
  // Stands in the window's top right corner at the panel's current size.
  void _place();
  // The editor went out of sight (its tab was left): the bar goes with it.
  void _closeUnlessEditorShown();
  // Scrolls the current match out from under this bar when the bar covers it.
  void _keepMatchClear();
  // Counts again after the note changed (a key, an undo, a version from elsewhere).
  void _followNote();
  static void _guarded(const std::function<void()> &action);

  QPointer<EditorViewWidget> _editor;
  EditorState &_editorState;
  Clock &_clock;
  std::function<void()> _onClose;
  std::unique_ptr<SearchServiceV3> _search;
  bool _showReplace = false;
  bool _recountQueued = false;
  QWidget *_content = nullptr;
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
  std::unique_ptr<ClockTimer> _sizeTicker;
  std::unique_ptr<ClockTimer> _refocus;
  QSize _shown;
  QSize _from;
  QSize _to;
  int64_t _animationStart = 0;
};

// Closes any open find bar, then opens one for `editorState` in the window of `editorView`, 52 px
// below its top and 40 px left of its right edge. Returns the bar.
NoteFindBar *showNoteFindBar(EditorViewWidget &editorView, EditorState &editorState, const QString &prefill = {},
                             bool showReplace = false);
// Opens the bar that `kept` describes over `editorState`: its words, its replace row, its match
// and the field that had the keyboard.
NoteFindBar *reopenNoteFindBar(EditorViewWidget &editorView, EditorState &editorState, const NoteFindBarKept &kept);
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
