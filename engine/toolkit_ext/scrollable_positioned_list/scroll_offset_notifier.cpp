/*
 * Queues each change as an event on this object; destroying it drops those undelivered.
 */
#include "engine/toolkit_ext/scrollable_positioned_list/scroll_offset_notifier.h"

#include <QMetaObject>

void ScrollOffsetNotifier::add(double change) {
  QMetaObject::invokeMethod(this, [this, change] { Q_EMIT offsetChanged(change); }, Qt::QueuedConnection);
}
