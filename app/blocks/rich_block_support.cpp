/*
 * Answers the layout and alignment questions that card-like blocks share, opens their dialogs, and
 * draws and hit-tests the controls over a card. The free functions keep no state: they read the
 * view's context or the node each time. BlockCardControls does keep state: layout() stores the
 * rectangles that paint(), alignAt() and onHandle() read, so it has to run again whenever the card
 * moves or changes size. The alignment a press yields goes through blockAlignAfterPress(), and
 * blockAlignedLeft() turns the stored value into a position.
 */
#include "app/blocks/rich_block_support.h"

#include <QDialog>
#include <QPainter>
#include <QWidget>

#include "app/blocks/rich_block_services.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/app_localizations_delegate.h"
#include "app/l10n/localization_scope.h"
#include "app/theme/material_icons.h"
#include "engine/editor/block_component/base_component/block_view.h"
#include "engine/editor/block_component/base_component/block_view_context.h"
#include "engine/l10n/locale_id.h"

Q_LOGGING_CATEGORY(lcRichBlocks, "RichBlocks")

const AppLocalizations &blockTexts(const BlockView &view) { return viewTexts(blockDialogParent(view)); }

QWidget *blockDialogParent(const BlockView &view) {
  BlockViewContext *context = view.context();
  return context ? context->widget.data() : nullptr;
}

// Tried in order: the services' hook, the window around the editor widget, then a fixed 1024 for a
// view without either.
double blockWindowWidth(const BlockView &view, const RichBlockServices &services) {
  if (services.windowWidth) return services.windowWidth();
  if (QWidget *widget = blockDialogParent(view)) return widget->window()->width();
  return 1024;
}

// The dialog must be allocated with new, since closing it deletes it. open() returns at once, so
// `finished` runs after the caller has returned and must own whatever it uses.
void openBlockDialog(QDialog *dialog, std::function<void(int result)> finished) {
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  QObject::connect(dialog, &QDialog::finished, dialog, [finished = std::move(finished)](int result) {
    // An exception must not travel through Qt's signal delivery, so it ends here as a log line.
    try {
      finished(result);
    } catch (const std::exception &error) {
      // The block stays as it was.
      qCWarning(lcRichBlocks) << error.what();
    }
  });
  dialog->open();
}

void paintBlockIcon(QPainter &painter, const QRectF &box, const QString &name, const QColor &color, int pixelSize) {
  paintMaterialIcon(painter, box, name, color, pixelSize);
}

QString blockAlignOf(const Node &node) {
  const QString align = jsonString(node.attributes(), "align");
  if (align == QLatin1String("center") || align == QLatin1String("right")) return align;
  return QStringLiteral("left");
}

// With "right" current, pressing "right" gives "left" and pressing "center" gives "center";
// pressing "left" gives "left" either way.
QString blockAlignAfterPress(const QString &current, const QString &pressed) {
  return current == pressed ? QStringLiteral("left") : pressed;
}

double blockAlignedLeft(const QString &align, double available, double cardWidth) {
  // In a line of 700 a card of 400 leaves 300: centred it starts at 150, right-aligned at 300. A
  // card wider than the line leaves 0 and starts at the left edge instead of at a negative offset.
  const double free = std::max(0.0, available - cardWidth);
  if (align == QLatin1String("center")) return free / 2;
  if (align == QLatin1String("right")) return free;
  return 0;
}

namespace detail_rich_block_support {
constexpr qreal buttonSide = 28;
constexpr qreal handleWidth = 8;
constexpr qreal handleHeight = 44;
constexpr qreal handleSlop = 8;
const char *const alignIcons[3] = {"format_align_left", "format_align_center", "format_align_right"};
}  // namespace detail_rich_block_support

void BlockCardControls::layout(const QRectF &card) {
  using namespace detail_rich_block_support;
  // Three buttons of 28 with a rim of 2 around them make a bar of 88 by 32.
  _bar = QRectF(card.left() + 6, card.top() + 6, 3 * buttonSide + 4, buttonSide + 4);
  for (int i = 0; i < 3; ++i) _buttons[i] = QRectF(_bar.left() + 2 + i * buttonSide, _bar.top() + 2, buttonSide, buttonSide);
  _handle = QRectF(card.right() - handleWidth - 2, card.center().y() - handleHeight / 2, handleWidth, handleHeight);
}

void BlockCardControls::paint(QPainter &painter, const QString &currentAlign) const {
  using namespace detail_rich_block_support;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, 150));
  painter.drawRoundedRect(_bar, 6, 6);
  for (int i = 0; i < 3; ++i) {
    const QColor color = currentAlign == QLatin1String(values[i]) ? QColor(0x81, 0xD4, 0xFA) : QColor(Qt::white);
    paintBlockIcon(painter, _buttons[i], QString::fromLatin1(alignIcons[i]), color, 18);
  }
  painter.setBrush(QColor(0, 0, 0, 150));
  painter.drawRoundedRect(_handle, 4, 4);
  painter.setPen(QPen(QColor(255, 255, 255, 200), 1.2));
  const qreal x = _handle.center().x();
  painter.drawLine(QPointF(x - 1.5, _handle.top() + 12), QPointF(x - 1.5, _handle.bottom() - 12));
  painter.drawLine(QPointF(x + 1.5, _handle.top() + 12), QPointF(x + 1.5, _handle.bottom() - 12));
  painter.restore();
}

std::optional<QString> BlockCardControls::alignAt(const QPointF &point) const {
  for (int i = 0; i < 3; ++i)
    if (_buttons[i].contains(point)) return QString::fromLatin1(values[i]);
  return std::nullopt;
}

bool BlockCardControls::onHandle(const QPointF &point) const {
  using namespace detail_rich_block_support;
  // The drawn handle of 8 by 44 is grabbed in an area of 24 by 60, which reaches 6 beyond the
  // card's right edge.
  return _handle.adjusted(-handleSlop, -handleSlop, handleSlop, handleSlop).contains(point);
}
