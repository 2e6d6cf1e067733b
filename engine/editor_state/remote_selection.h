#pragma once
// Another user's selection in the same document, as a collaboration service would report it: whose
// it is, where it is and the colours it is drawn in. Blocks draw the remote selections that concern
// them beside the local one (a caret in front of the text, a highlight behind it); nothing in the
// application produces them yet, so the editor state's list stays empty.
#include <QColor>
#include <QString>

#include "engine/core/location/selection.h"

struct RemoteSelection {
  QString id;
  Selection selection;
  QColor cursorColor;
  QColor selectionColor;

  bool operator==(const RemoteSelection &other) const {
    return id == other.id && selection == other.selection && cursorColor == other.cursorColor &&
           selectionColor == other.selectionColor;
  }
};
