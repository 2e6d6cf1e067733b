/*
 * Names a block selection type as qualified text; a value outside the three enumerators falls
 * through to a null string.
 */
#include "engine/render/selection/block_selection_type.h"

QString toString(BlockSelectionType type) {
  switch (type) {
    case BlockSelectionType::cursor: return QStringLiteral("BlockSelectionType.cursor");
    case BlockSelectionType::selection: return QStringLiteral("BlockSelectionType.selection");
    case BlockSelectionType::block: return QStringLiteral("BlockSelectionType.block");
  }
  return {};
}
