/*
 * Stores the new positions before notifying, so slots already read the current list.
 */
#include "engine/toolkit_ext/scrollable_positioned_list/item_positions_notifier.h"

void ItemPositionsNotifier::setItemPositions(QList<ItemPosition> positions) {
  _itemPositions = std::move(positions);
  Q_EMIT itemPositionsChanged();
}
