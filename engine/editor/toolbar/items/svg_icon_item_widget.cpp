#include "engine/editor/toolbar/items/svg_icon_item_widget.h"

#include <QEnterEvent>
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
      _settings.onPressed();
    } catch (const std::exception &e) {
      qCWarning(lcUi) << "toolbar item" << _settings.iconName << "failed:" << e.what();
    }
  });
}

void SVGIconItemWidget::enterEvent(QEnterEvent *event) {
  _hovered = true;
  update();
  QAbstractButton::enterEvent(event);
}

void SVGIconItemWidget::leaveEvent(QEvent *event) {
  _hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void SVGIconItemWidget::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (_hovered || isDown()) {
    // A faint wash of the icon colour: light on the dark floating bar, dark on a light bar.
    QColor wash = _settings.iconColor.isValid() ? _settings.iconColor : palette().color(QPalette::ButtonText);
    wash.setAlphaF(isDown() ? 0.28f : 0.16f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(wash);
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
  }
  const QColor color = _settings.highlighted ? _settings.highlightColor : _settings.iconColor;
  const QRectF iconRect(QPointF((width() - _settings.iconSize.width()) / 2.0,
                                (height() - _settings.iconSize.height()) / 2.0),
                        QSizeF(_settings.iconSize));
  if (_settings.iconBuilder)
    _settings.iconBuilder(painter, iconRect, color);
  else
    EditorSvg::paint(painter, iconRect, _settings.iconName, color);
}
