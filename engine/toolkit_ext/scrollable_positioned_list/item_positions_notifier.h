#pragma once
// The positions of the visible items of one positioned list. The list assigns a new sequence
// after every frame in which it scrolled or was rebuilt; each assignment notifies, even when the
// positions did not change. The order is the order in which the items were first laid out, not
// index order: readers take minima and maxima.
#include <QList>
#include <QObject>

#include "engine/toolkit_ext/scrollable_positioned_list/item_position.h"

class ItemPositionsNotifier : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  const QList<ItemPosition> &itemPositions() const { return _itemPositions; }
  void setItemPositions(QList<ItemPosition> positions);

 Q_SIGNALS:
  void itemPositionsChanged();

 private:
  QList<ItemPosition> _itemPositions;
};
