#pragma once
// What the application's block views share: running a user action so that a failure is logged and
// never leaves an event handler, and the sideways scroll bar of a block wider than the editor.
#include <QPainter>
#include <QRectF>
#include <algorithm>
#include <exception>

#include "engine/infra/log.h"

template <typename F>
void runBlockAction(const char *what, F &&action) {
  try {
    action();
  } catch (const std::exception &e) {
    qCWarning(lcUi) << what << "failed:" << e.what();
  }
}

// The thumb of a scroll bar of `height` along the bottom of `track`; empty when nothing scrolls.
inline QRectF horizontalScrollThumb(const QRectF &track, double offset, double maxOffset, double height) {
  if (maxOffset <= 0) return QRectF();
  const double thumb = std::max(24.0, track.width() * track.width() / (track.width() + maxOffset));
  return QRectF(track.left() + (track.width() - thumb) * (offset / maxOffset), track.bottom() - height, thumb, height);
}

inline void paintScrollThumb(QPainter &painter, const QRectF &thumb, bool dragging) {
  if (thumb.isEmpty()) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, dragging ? 110 : 60));
  painter.drawRoundedRect(thumb.adjusted(0, 1, 0, -1), 2, 2);
  painter.restore();
}
