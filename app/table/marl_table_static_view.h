#pragma once
// The read-only picture of a spanning table that the PDF export places when cells are merged:
// each cell's blocks as plain lines of text on the same grid as the editor's table.
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>

#include "app/table/span_table_layout.h"
#include "engine/core/document/node.h"

// True when a cell of the table's JSON has a "rowSpan" or "colSpan" that is a number above 1.
bool marlTableHasSpans(const Json &table);

class MarlTableStaticView {
 public:
  static constexpr double fontPixelSize = 12;
  static constexpr double lineHeight = 1.3;
  static constexpr double horizontalMargin = 6;
  static constexpr double verticalMargin = 4;

  explicit MarlTableStaticView(const Node &table);

  // The table's own size (layout happens on construction).
  QSizeF size() const { return _layout.size(); }
  // On a white background, at the painter's origin.
  void paint(QPainter &painter) const;
  // The picture at most `maxWidth` logical pixels wide (the rest is cut off), at the given scale.
  QImage toImage(double maxWidth = 1400, qreal devicePixelRatio = 1) const;

  const QList<SpanCellData> &cells() const { return _cells; }
  const QStringList &texts() const { return _texts; }

 private:
  double _textHeight(const QString &text, double width) const;
  void _paintText(QPainter &painter, const QString &text, const QRectF &cell) const;

  SpanTableLayout _layout;
  QList<SpanCellData> _cells;
  QStringList _texts;
};
