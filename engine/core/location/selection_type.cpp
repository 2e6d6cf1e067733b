/*
 * Gives each enum value a fixed text, prefixed with its type name.
 */
#include "engine/core/location/selection_type.h"

QString toString(SelectionType type) {
  // The enumerator is inline_ because inline is a C++ keyword; the text drops the underscore.
  return type == SelectionType::block ? QStringLiteral("SelectionType.block") : QStringLiteral("SelectionType.inline");
}

QString toString(SelectionUpdateReason reason) {
  switch (reason) {
    case SelectionUpdateReason::uiEvent: return QStringLiteral("SelectionUpdateReason.uiEvent");
    case SelectionUpdateReason::transaction: return QStringLiteral("SelectionUpdateReason.transaction");
    case SelectionUpdateReason::selectAll: return QStringLiteral("SelectionUpdateReason.selectAll");
    // Leaves the switch for the final return, which also catches a value without a case.
    case SelectionUpdateReason::searchHighlight: break;
  }
  return QStringLiteral("SelectionUpdateReason.searchHighlight");
}
