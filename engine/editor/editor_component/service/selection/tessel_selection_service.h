#pragma once
// How the rest of the editor reaches the selection service of one editor: the selection it last
// set, positions under points, and the tap filters.
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <optional>

#include "engine/core/document/node.h"
#include "engine/core/location/selection.h"

struct SelectionGestureInterceptor;

// A listenable selection or none.
class SelectionNotifier : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  const std::optional<Selection> &value() const { return _value; }
  void setValue(const std::optional<Selection> &value) {
    if (_value == value) return;
    _value = value;
    Q_EMIT changed();
  }
 Q_SIGNALS:
  void changed();

 private:
  std::optional<Selection> _value;
};

class TesselSelectionService {
 public:
  virtual ~TesselSelectionService() = default;
  virtual SelectionNotifier &currentSelection() = 0;
  virtual QList<NodePtr> currentSelectedNodes() const = 0;
  virtual void updateSelection(const std::optional<Selection> &selection) = 0;
  virtual void clearSelection() = 0;
  virtual void clearCursor() = 0;
  virtual NodePtr getNodeInOffset(const QPointF &globalOffset) const = 0;
  virtual std::optional<Position> getPositionInOffset(const QPointF &globalOffset) = 0;
  virtual QList<QRectF> selectionRects() const = 0;
  virtual void registerGestureInterceptor(const SelectionGestureInterceptor &interceptor) = 0;
  virtual void unregisterGestureInterceptor(const QString &key) = 0;
};
