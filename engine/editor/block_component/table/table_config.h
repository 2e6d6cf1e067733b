#pragma once
// Sizes and looks of the engine's table: the per-table size configuration stored in the table
// node, the presentation constants a table builder is made with, and the process-wide defaults
// that the latest table build left behind for readers that make tables without a builder.
#include <QColor>
#include <QString>

#include "engine/infra/json.h"

struct TableConfig {
  double colDefaultWidth = 160;
  double rowDefaultHeight = 40;
  double colMinimumWidth = 40;
  double borderWidth = 2;

  // Each of the four keys the map holds is read from its text form; a missing key, or a value
  // that does not read as a number, keeps the default.
  static TableConfig fromJson(const Json &map);
  // "colDefaultWidth", "rowDefaultHeight" and "colMinimumWidth"; the border width is never stored.
  Json toJson() const;
};

struct TableStyle {
  double colWidth = 160;
  double rowHeight = 40;
  double colMinimumWidth = 40;
  double borderWidth = 2;
  // The icon name of the add buttons' symbol, drawn at size 20.
  QString addIcon = QStringLiteral("add");
  // The toolkit palette's grey and blue, not Qt's named colours of those words.
  QColor borderColor = QColor(0x9E, 0x9E, 0x9E);
  QColor borderHoverColor = QColor(0x21, 0x96, 0xF3);
};

// Overwritten by every table build with its style's sizes.
struct TableDefaultSizes {
  static inline double colWidth = 160;
  static inline double rowHeight = 40;
  static inline double colMinimumWidth = 40;
  static inline double borderWidth = 2;

  static void setFrom(const TableStyle &style);
};
