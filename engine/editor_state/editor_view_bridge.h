#pragma once
// The questions the editor state asks of the view layer. The editor view implements it and puts
// it into `EditorService::view`; without one, the state answers as if no block were mounted.
#include <QList>
#include <QRectF>
#include <functional>
#include <memory>
#include <optional>

class AutoScroller;
class BlockComponentBuilder;
class BlockComponentSelectable;
class Node;
class Position;
class QObject;
class Selection;

class EditorViewBridge {
 public:
  virtual ~EditorViewBridge() = default;

  // The renderer's builder for a block type, or null.
  virtual BlockComponentBuilder *blockComponentBuilder(const QString &type) const = 0;
  // The renderer's selectable for a block type, or null.
  virtual BlockComponentSelectable *blockComponentSelectable(const QString &type) const = 0;

  // The global rectangle of the outermost service view, when it is mounted.
  virtual std::optional<QRectF> renderBox() const = 0;
  // The caret rectangle of the node's mounted selectable at a position, in global coordinates.
  virtual std::optional<QRectF> cursorRectInGlobal(const Node &node, const Position &position) const = 0;
  // The selection rectangles of the node's mounted selectable, in global coordinates.
  virtual QList<QRectF> selectionRectsInGlobal(const Node &node, const Selection &selection) const = 0;

  struct AutoScrollerSettings {
    double velocityScalar = 0.15;
    double minimumStep = 0.07;
    double maximumStep = 3.5;
    int animationDurationMs = 0;
  };
  // An edge auto-scroller over the page list's scrollable; `onScrolled` runs after each scroll.
  virtual std::shared_ptr<AutoScroller> createAutoScroller(QObject *scrollable, const AutoScrollerSettings &settings,
                                                           std::function<void()> onScrolled) = 0;
  virtual void stopAutoScroll(AutoScroller &scroller) = 0;
};
