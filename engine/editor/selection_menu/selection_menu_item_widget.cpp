/*
 * A clickable menu row that draws its own background and label and hosts the icon as a child
 * widget. Selection and hover changes go through _buildIcon(), which replaces the icon when the
 * highlight flips, and then repaint the row. A click runs the entry's handler through _run().
 */
#include "engine/editor/selection_menu/selection_menu_item_widget.h"

#include <QPainter>
#include <QPainterPath>

#include "engine/editor/selection_menu/selection_menu_icon_widget.h"
#include "engine/editor/selection_menu/selection_menu_service.h"
#include "engine/infra/log.h"

SelectionMenuItemWidget::SelectionMenuItemWidget(EditorState &editorState, SelectionMenuService &menuService,
                                                 SelectionMenuItemPtr item, bool isSelected,
                                                 const SelectionMenuStyle &style, QWidget *parent)
    : QAbstractButton(parent),
      _editorState(editorState),
      _menuService(menuService),
      _item(std::move(item)),
      _style(style),
      _isSelected(isSelected) {
  setFixedSize(itemWidth, itemHeight);
  // The list keeps the keyboard; buttons never take it.
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
  // The name is read once here; painting uses this stored text, so a later change of the name does
  // not show in an existing row.
  setText(_item->name());
  setToolTip(QString());
  _buildIcon();
  connect(this, &QAbstractButton::clicked, this, &SelectionMenuItemWidget::_run);
}

void SelectionMenuItemWidget::setSelected(bool selected) {
  if (_isSelected == selected) return;
  _isSelected = selected;
  _buildIcon();
  update();
}

void SelectionMenuItemWidget::_buildIcon() {
  // An icon is built for one highlight state, so it is kept while that state holds and otherwise
  // replaced.
  if (_icon && _iconHighlighted == highlighted()) return;
  delete _icon.data();
  _iconHighlighted = highlighted();
  // An entry without an icon builder is valid and simply has no icon.
  if (!_item->icon()) return;
  _icon = _item->icon()(_editorState, _iconHighlighted, _style, this);
  if (!_icon) return;
  _icon->move(8, (itemHeight - _icon->height()) / 2);
  // A child added to a parent that is already visible stays hidden until shown explicitly.
  _icon->show();
}

void SelectionMenuItemWidget::_run() {
  try {
    // Exceptions must not travel through Qt's signal and event code, so standard ones are logged
    // here and the row stays usable.
    _item->handler()(_editorState, _menuService, this);
  } catch (const std::exception &e) {
    qCWarning(lcUi) << "slash menu entry failed:" << e.what();
  }
}

void SelectionMenuItemWidget::enterEvent(QEnterEvent *event) {
  QAbstractButton::enterEvent(event);
  // The flag has to change before _buildIcon(), which compares the new highlight with the icon's.
  _hovered = true;
  _buildIcon();
  update();
}

void SelectionMenuItemWidget::leaveEvent(QEvent *event) {
  QAbstractButton::leaveEvent(event);
  _hovered = false;
  _buildIcon();
  update();
}

void SelectionMenuItemWidget::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (highlighted()) {
    QPainterPath path;
    // Inset by 1 so the smoothed edge stays inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    painter.fillPath(path, QColor(0xFFE0F8FFu));
  }
  QFont font = painter.font();
  font.setPixelSize(13);
  painter.setFont(font);
  painter.setPen(highlighted() ? QColor(0xFF00BCF0u) : QColor(0xFF333333u));
  // The label starts at 8 + 18 + 8 = 34; the first 8 matches the icon's left offset in
  // _buildIcon(), so change both together.
  const QRect textRect = rect().adjusted(8 + SelectionMenuIconWidget::size + 8, 0, -4, 0);
  painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                   painter.fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
}
