/*
 * Draws a centred icon in one of two colours and runs a stored handler when clicked. The settings
 * are fixed at construction, so a change of highlight needs a new button.
 */
#include "engine/editor/toolbar/items/svg_icon_item_widget.h"

#include <QPainter>

#include "engine/editor/util/editor_svg.h"
#include "engine/infra/log.h"

SVGIconItemWidget::SVGIconItemWidget(Settings settings, QWidget *parent)
    : QAbstractButton(parent), _settings(std::move(settings)) {
  setFixedSize(_settings.size);
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (!_settings.onPressed) return;
    try {
      // The catch below reads _settings after the handler returns, so a handler that causes the
      // button's removal must leave the deletion to deleteLater().
      _settings.onPressed();
    } catch (const std::exception &e) {
      qCWarning(lcUi) << "toolbar item" << _settings.iconName << "failed:" << e.what();
    }
  });
}

void SVGIconItemWidget::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor color = _settings.highlighted ? _settings.highlightColor : _settings.iconColor;
  // With the default sizes the offset is (30 - 18) / 2 = 6 on each side.
  const QRectF iconRect(QPointF((width() - _settings.iconSize.width()) / 2.0,
                                (height() - _settings.iconSize.height()) / 2.0),
                        QSizeF(_settings.iconSize));
  if (_settings.iconBuilder)
    _settings.iconBuilder(painter, iconRect, color);
  else
    EditorSvg::paint(painter, iconRect, _settings.iconName, color);
}
