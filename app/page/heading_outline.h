#pragma once
// The heading outline at the right edge of the note editor: one short tick per heading at rest
// (wider for higher levels), a panel listing the headings by name while the pointer is over it
// (the two cross-fade); a click scrolls the editor to that heading, unfolding what hides it first.
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "engine/core/document/node.h"

class Clock;
class EditorScrollController;
class EditorState;
class EditorViewWidget;
class ScrollMotion;
class Transaction;

using HeadingTopScroller = std::function<void(const NodePtr &heading)>;

// Unfolds the folded callouts around the heading and the folded blocks that hide it (one
// transaction), then puts the caret at the heading's start and brings it near the top: the list
// jumps to the heading's top-level block, and `ensureTop` (when given) brings a nested heading,
// or any heading while the list is not attached, to the top after the next frame.
void scrollToHeading(EditorState &state, const NodePtr &heading, EditorScrollController *scroll,
                     std::function<void(std::function<void()>)> afterFrame, HeadingTopScroller ensureTop = {});

// Scrolls the editor so that the heading's view stands with its top at 5 % of the viewport, over
// 300 ms (ease-in-out) timed by `clock`, or at once when `animate` is false. Scrolling by the user
// during the animation ends it. Nothing happens while the heading's view is not laid out.
void ensureHeadingTop(EditorViewWidget &editor, EditorState &state, const Node &heading, Clock &clock, bool animate);
// Moves the editor's list to the offset `to` over `durationMs` on `clock` along `curve` (ease-out
// when empty), or at once when `animate` is false. Scrolling by the user meanwhile ends it.
void easeListTo(EditorViewWidget &editor, double to, int durationMs, Clock &clock, bool animate,
                std::function<double(double)> curve = {});

// The width of a heading's tick: 20 − 4 × (level − 1) − 3 × depth, between 6 and 20.
double outlineTickWidth(int level, int depth);

// How far into the cross-fade each view is drawn: opacity and scale (0.96 to 1) of the view that
// comes in and of the view that goes out, `progress` running from 0 to 1 over the 180 ms.
struct OutlineFade {
  double inOpacity;
  double inScale;
  double outOpacity;
  double outScale;
};
OutlineFade outlineFadeAt(double progress);

// A document's headings in document order, each with where it stands, kept in step with the
// changes applied to the document: a change costs the blocks it adds or removes and a binary
// search, plus one pass over a flat list of indexes of the headings after it, where it does not
// read every heading again.
class OutlineHeadings {
 public:
  // Reads every heading below `root`, each block before its children.
  void read(const Node &root);
  // Brings the list along with `transaction`, already applied to the document of `root`. False
  // when the list cannot follow it: the list is then to be read again. It cannot follow an
  // operation on the root, a change inside a block the same transaction inserted (what that block
  // holds is read as it is after the whole transaction), a deletion whose headings are not the
  // ones the list holds at its place, or a change after which a heading next to it, or one it
  // added, no longer stands where the list has it.
  bool follow(const Transaction &transaction, const Node &root);
  // Headings of blocks appended after the last top-level block, taken without their places: they
  // are placed on a later turn (`placeAppended`), and nothing follows a change until then.
  void appendUnplaced(QList<NodePtr> headings);
  bool placed() const { return _placed == _nodes.size(); }
  // Places the headings appended unplaced from their blocks' positions, valid while nothing
  // changed the document since their append (a block's index is kept fresh by the append).
  void placeAppended();
  const QList<NodePtr> &nodes() const { return _nodes; }
  QList<NodePtr> take();

 private:
  // Appends the headings of `blocks`, the first of which stands at `at` and the rest after it,
  // each block before its children.
  void appendHeadingsOf(const QList<NodePtr> &blocks, Path at);
  // A heading's place against `path`: negative when it comes first in document order.
  int compare(qsizetype index, const Path &path) const;
  qsizetype lowerBound(const Path &path) const;
  // The heading's place has `parent` as a strict prefix.
  bool under(qsizetype index, const Path &parent) const;
  // The step of the heading's place at `depth` (0: its top-level block).
  int &step(qsizetype index, qsizetype depth);
  Path placeOf(qsizetype index) const;
  // Moves the places of the headings from `from` on under `at`'s parent, at or after `at`, by `by`.
  void shift(qsizetype from, const Path &at, int by);

  QList<NodePtr> _nodes;
  // In step with `_nodes`: the index of the heading's top-level block, and its path below that
  // block (empty for a top-level heading, which is most of them: no allocation each).
  std::vector<int> _tops;
  std::vector<Path> _inners;
  qsizetype _placed = 0;
};

class HeadingOutline : public QWidget {
  Q_OBJECT
 public:
  static constexpr int fadeMs = 180;

  // `animate` is asked at each switch: false (the desktop asked for less motion) switches at once.
  HeadingOutline(EditorState &state, EditorScrollController *scroll,
                 std::function<void(std::function<void()>)> afterFrame, Clock &clock,
                 std::function<bool()> animate = {}, QWidget *parent = nullptr);
  ~HeadingOutline() override;

  bool expanded() const { return _expanded; }
  // How far the panel's entries are scrolled, in pixels (0 at the first heading).
  int listScroll() const { return _listScroll; }
  // 1 when the view of the current state is drawn alone; less while the cross-fade runs.
  double fadeProgress() const { return _fade; }
  const QList<NodePtr> &headings() {
    settle();
    return _headings.nodes();
  }
  // The headings, in order, of the blocks a coming append of `blocks` after the last top-level
  // block brings (read where the blocks were not yet shared): that append adds them as they are.
  // An offer holds until the next change, whatever it is.
  void offerHeadingsOf(const QList<NodePtr> &blocks, QList<NodePtr> headings);
  // Hands over the lists of headings the outline holds (a reference to every heading of a long
  // note), for its owner to let go of them with the note's blocks, off the window's thread.
  QList<QList<NodePtr>> takeHeadingLists();
  // Places the outline against the right edge of its parent, centred vertically.
  void place();
  void setHeadingTopScroller(HeadingTopScroller scroller) { _ensureTop = std::move(scroller); }

 protected:
  void paintEvent(QPaintEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;

 private:
  void reload();
  // A change of one append after the last top-level block that brings the offered headings adds
  // them to the list; false for any other change.
  bool appendOfferedHeadings(const Transaction &transaction);
  // Reads the headings if a change left them for later.
  void settle();
  void setExpanded(bool expanded);
  QSize ticksSize() const;
  QSize listSize() const;
  // As wide as its widest entry wants, at most 260.
  int listWidth() const;
  void scrollListTo(int offset);
  QSize wantedSize() const;
  // Where a view of `size` stands in the widget: against the right edge, centred vertically.
  QRect viewRect(QSize size) const;
  // The panel's place: inside room for its shadow on the left, above and below.
  QSize listFrameSize() const;
  QRect listRect() const;
  int entryHeight() const;
  void paintTicks(QPainter &painter, const QRect &area, const QRect &dirty) const;
  void paintList(QPainter &painter, const QRect &area) const;

  EditorState &_state;
  EditorScrollController *_scroll;
  std::function<void(std::function<void()>)> _afterFrame;
  Clock &_clock;
  std::function<bool()> _animate;
  HeadingTopScroller _ensureTop;
  OutlineHeadings _headings;
  const Node *_offeredFirst = nullptr;
  qsizetype _offeredCount = 0;
  QList<NodePtr> _offered;
  bool _stale = false;
  QTimer _settleTimer;
  bool _expanded = false;
  // The panel has been drawn since it last opened.
  bool _listShown = false;
  double _fade = 1;
  QPointer<ScrollMotion> _motion;
  // The panel's width, read again after the headings or their names change (-1).
  mutable int _listWidth = -1;
  int _listScroll = 0;
  // A press on the panel: a click when it ends where it began, else a drag of the entries.
  bool _pressed = false;
  bool _dragging = false;
  QPoint _pressAt;
  int _pressScroll = 0;
};
