#pragma once
// Pieces the card-like blocks (location, attachment picture) and the other rich blocks share:
// their texts, icons from the icon font, the alignment rule and the hover controls over a card
// (the alignment bar and the resize handle).
#include <QColor>
#include <QLoggingCategory>
#include <QRectF>
#include <QString>
#include <array>
#include <functional>
#include <optional>

#include "engine/core/document/node.h"

class AppLocalizations;
class BlockView;
class QDialog;
class QPainter;
class QWidget;
struct RichBlockServices;

Q_DECLARE_LOGGING_CATEGORY(lcRichBlocks)

// The message table of the editor the view is in.
const AppLocalizations &blockTexts(const BlockView &view);
// The widget dialogs of the view open over (the editor), or null outside an editor.
QWidget *blockDialogParent(const BlockView &view);
// The width of the window around the editor (the services' answer when they have one).
double blockWindowWidth(const BlockView &view, const RichBlockServices &services);

// Opens `dialog` window-modal without a nested event loop; it deletes itself when closed and
// `finished` runs once with its result code (nothing it throws escapes).
void openBlockDialog(QDialog *dialog, std::function<void(int result)> finished);

// An icon of the icon font, centred in `box`.
void paintBlockIcon(QPainter &painter, const QRectF &box, const QString &name, const QColor &color, int pixelSize);

// "align" of a card: "center", "right", anything else (or absent) "left".
QString blockAlignOf(const Node &node);
// The value a press of an alignment button writes: pressing the current one sets "left".
QString blockAlignAfterPress(const QString &current, const QString &pressed);
// The card's left edge in a line of `available` width.
double blockAlignedLeft(const QString &align, double available, double cardWidth);

// The alignment bar (top-left of the card) and the resize handle (along its right edge) of a card
// while its controls are shown.
class BlockCardControls {
 public:
  static constexpr std::array<const char *, 3> values{"left", "center", "right"};
  void layout(const QRectF &card);
  void paint(QPainter &painter, const QString &currentAlign) const;
  // The alignment value of the button under the point, if any.
  std::optional<QString> alignAt(const QPointF &point) const;
  // The resize handle with its transparent surroundings.
  bool onHandle(const QPointF &point) const;
  const QRectF &handle() const { return _handle; }
  const QRectF &bar() const { return _bar; }
  const QRectF &button(int i) const { return _buttons[size_t(i)]; }

 private:
  QRectF _bar;
  std::array<QRectF, 3> _buttons;
  QRectF _handle;
};
