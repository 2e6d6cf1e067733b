#pragma once
// One frame of an offscreen editor: paint its viewport (which lays out what is visible), then let
// queued work, "after the next frame" callbacks and deferred deletions run.
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

inline void runEditorFrame(QWidget *viewport) {
  QImage image(viewport->size(), QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  viewport->render(&painter);
  painter.end();
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
