#pragma once
// How a selection is shown and why it last changed.
#include <QString>

enum class SelectionType { inline_, block };
enum class SelectionUpdateReason { uiEvent, transaction, selectAll, searchHighlight };

QString toString(SelectionType type);
QString toString(SelectionUpdateReason reason);
