/*
 * Drives a top-level widget through a guarded pointer and turns its move and resize events into
 * signals. The constructor installs the object as an event filter on the widget, and eventFilter
 * reports what arrives there. When the widget is null or already destroyed, the setters do nothing
 * and bounds gives an empty rectangle.
 */
#include "app/platform/window_manager.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

QtWindowManager::QtWindowManager(QWidget *window, QObject *parent) : WindowManager(parent), _window(window) {
  if (window) window->installEventFilter(this);
}

QRect QtWindowManager::bounds() const { return _window ? _window->geometry() : QRect(); }

void QtWindowManager::setBounds(const QRect &bounds) {
  if (_window) _window->setGeometry(bounds);
}

void QtWindowManager::setSize(const QSize &size) {
  if (_window) _window->resize(size);
}

void QtWindowManager::setAlwaysOnTop(bool onTop) {
  if (!_window) return;
  // Read before the flag changes, because afterwards the window is hidden either way and a hidden
  // one must stay hidden.
  const bool visible = _window->isVisible();
  _window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
  // Changing a window flag hides the window; show it again where it was.
  if (visible) _window->show();
}

void QtWindowManager::setTitle(const QString &title) {
  if (_window) _window->setWindowTitle(title);
}

QList<QRect> QtWindowManager::availableScreens() const {
  QList<QRect> areas;
  for (QScreen *screen : QGuiApplication::screens()) areas.append(screen->availableGeometry());
  return areas;
}

bool QtWindowManager::eventFilter(QObject *watched, QEvent *event) {
  if (watched == _window) {
    if (event->type() == QEvent::Move) Q_EMIT moved();
    else if (event->type() == QEvent::Resize) Q_EMIT resized();
  }
  return WindowManager::eventFilter(watched, event);
}
