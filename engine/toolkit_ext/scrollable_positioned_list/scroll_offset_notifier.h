#pragma once
// Every change of a positioned list's scroll offset, in pixels, its own jumps included (a jump
// resets the offset to 0 and so reports minus the previous offset). Changes are delivered from
// the event loop, in order, never from inside a layout or paint.
#include <QObject>

class ScrollOffsetNotifier : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // Queues one change for delivery.
  void add(double change);

 Q_SIGNALS:
  void offsetChanged(double change);
};
