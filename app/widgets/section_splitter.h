#pragma once
// The small views of the window's frame. The draggable divider between the columns of the home
// window and between sidebar sections reports the total offset since the drag began (never a
// step), so its creator always derives the new size from the size at the drag's start.
#include <QFrame>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <functional>

#include "engine/editor/context_menu/context_menu_item.h"

class EditorState;
class QFrame;
class QVariantAnimation;

class SectionSplitter : public QWidget {
  Q_OBJECT
 public:
  static constexpr int thickness = 9;
  // The pointer rests this long before the tooltip shows.
  static constexpr int toolTipDelayMs = 800;

  // `vertical`: the divider lies between stacked parts and moves up and down.
  SectionSplitter(Qt::Orientation axis, QString tooltip, QWidget *parent = nullptr);

  std::function<void()> onDragStart;
  std::function<void(double offset)> onDrag;
  std::function<void()> onDragEnd;
  std::function<void()> onDoubleClick;

  bool isActive() const { return _hovered || _dragging; }
  double lineThickness() const { return _line; }

 protected:
  void paintEvent(QPaintEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  bool event(QEvent *event) override;

 private:
  double along(const QPointF &globalPos) const;
  void animateTo(bool active);

  Qt::Orientation _axis;
  bool _hovered = false;
  bool _dragging = false;
  double _start = 0;
  double _line = 1;
  QVariantAnimation *_animation = nullptr;
};

// The placeholder of a list that is loading, empty or failed to load.
class ListStatus : public QWidget {
  Q_OBJECT
 public:
  enum class Kind { loading, empty, error };
  ListStatus(Kind kind, const QString &message, bool inlineStatus = false, std::function<void()> action = {},
             const QString &actionLabel = {}, QWidget *parent = nullptr);
};

// The titled, rounded panel of settings and other pages, and its title with an accent underline.
class SectionHeader : public QWidget {
  Q_OBJECT
 public:
  explicit SectionHeader(const QString &title, QWidget *parent = nullptr);

 protected:
  void paintEvent(QPaintEvent *event) override;
};

// A thin horizontal divider in the theme's outline variant colour.
QFrame *makeDivider(QWidget *parent);

class SectionPanel : public QWidget {
  Q_OBJECT
 public:
  SectionPanel(QWidget *content, const QString &title = {}, int inset = 16, QWidget *parent = nullptr);

 protected:
  void paintEvent(QPaintEvent *event) override;
};

// Where the editor's right-click menu goes for a pointer in a window of `screen` size: 240 wide
// and 8 inside the window; below the pointer, or at the top when less than 160 is left below.
struct ContextMenuPlacement {
  double x = 0;
  double y = 0;
  double maxHeight = 0;
};
ContextMenuPlacement scrollableContextMenuPlacement(QPointF pointer, QSizeF screen);

// The note editor's right-click menu: the applicable items of the groups with a divider between
// groups, scrolling when taller than its room; choosing one runs it, then `close`.
class ScrollableContextMenu : public QFrame {
  Q_OBJECT
 public:
  ScrollableContextMenu(QPointF pointer, EditorState &editorState, const ContextMenuGroups &groups,
                        std::function<void()> close, QWidget *parent);
  bool isEmpty() const { return _empty; }

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  QPointF _pointer;
  bool _empty = true;
  bool _placed = false;
  int _wanted = 0;
};

// The editor's context-menu builder over `groups` (the selection service places the widget at the
// pointer plus 10; the menu takes its own place from there).
std::function<QWidget *(QWidget *, const QPointF &, EditorState &, std::function<void()>)> scrollableContextMenuBuilder(
    ContextMenuGroups groups);
