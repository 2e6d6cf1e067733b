#pragma once
// The widget of one open editor. Its viewport shows the page's positioned list of block views
// (plain objects that lay out and paint themselves), its scroll bar and the wheel drive that
// list, and an overlay layer above everything holds the editor's menus, toolbars and pickers.
//
// A frame: the paint event lays the list out when needed, paints the visible items and then, from
// the event loop, runs the post-layout queue (work that needs the new layout, such as reporting
// the visible items or measuring carets).
#include <QAbstractScrollArea>
#include <functional>
#include <memory>

#include "engine/toolkit_ext/post_layout_queue.h"

class AutoScrollable;
class Clock;
class EditorInputAdapter;
class Overlay;
class QPainter;
class ScrollablePositionedList;

class EditorViewWidget : public QAbstractScrollArea {
  Q_OBJECT
 public:
  // Pixels one wheel line scrolls.
  static constexpr int lineStep = 20;
  // The sideways scroll a wheel event asks for, in pixels (positive: towards the right): a
  // horizontal wheel, or a vertical one turned with Shift held. 0 for a plain vertical turn.
  static qreal sidewaysWheelPixels(const QWheelEvent &event);

  explicit EditorViewWidget(Clock &clock, QWidget *parent = nullptr);
  ~EditorViewWidget() override;

  Clock &clock() const { return _clock; }
  PostLayoutQueue &postLayoutQueue() { return _postLayoutQueue; }
  // Runs `callback` once after the next frame; does not itself ask for one.
  void addPostLayoutCallback(std::function<void()> callback) { _postLayoutQueue.add(std::move(callback)); }

  // The page list shown in the viewport; the widget owns it. Null removes it.
  void setList(std::unique_ptr<ScrollablePositionedList> list);
  ScrollablePositionedList *list() const { return _list.get(); }
  Overlay *overlay() const { return _overlay; }
  // Not owned; null removes it.
  void setInputAdapter(EditorInputAdapter *adapter);

  // Painted over the list after each frame, in viewport coordinates; empty paints nothing.
  void setForegroundPainter(std::function<void(QPainter &)> painter) { _foregroundPainter = std::move(painter); }

  // Lays the list out for the viewport's current size when it needs it (a frame does this too).
  void layoutIfNeeded();
  // The scrollable that an edge auto-scroller drives: this editor's list in its viewport. It fails
  // (throws from its calls) once the widget or the list is gone.
  std::shared_ptr<AutoScrollable> autoScrollable();

 protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent *event) override;
  // Tab and Shift+Tab are editing keys (indent, table cells), never focus moves.
  bool focusNextPrevChild(bool) override { return false; }
  void keyReleaseEvent(QKeyEvent *event) override;
  void inputMethodEvent(QInputMethodEvent *event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;

 private:
  void _syncScrollBar();
  // The vertical scroll bar is hidden and would be shown if the content overflowed.
  bool _barMayAppear() const;
  void _schedulePostLayoutRun();

  Clock &_clock;
  PostLayoutQueue _postLayoutQueue;
  std::unique_ptr<ScrollablePositionedList> _list;
  Overlay *_overlay = nullptr;
  EditorInputAdapter *_inputAdapter = nullptr;
  bool _syncingScrollBar = false;
  bool _postLayoutRunPending = false;
  std::function<void(QPainter &)> _foregroundPainter;
};
