/*
 * Keeps a window's state in plain fields. The setters log their name in call order and change the
 * field at once without emitting a signal, while userMoves and userResizes set the bounds, emit a
 * signal and log nothing. A test can thus tell what the code asked for from what the user did.
 */
#pragma once
// A window for tests: it records what is asked of it and reports moves and resizes when told.
#include <QList>
#include <QRect>
#include <QString>

#include "app/platform/window_manager.h"

class FakeWindowManager final : public WindowManager {
 public:
  QRect current{100, 100, 1100, 760};
  QList<QRect> screens{QRect(0, 0, 1920, 1080)};
  QList<QString> calls;
  bool alwaysOnTop = false;
  QString title;

  QRect bounds() const override { return current; }
  void setBounds(const QRect &bounds) override {
    calls.append(QStringLiteral("setBounds"));
    current = bounds;
  }
  // The top-left corner stays: 800x600 asked of the default gives (100, 100, 800, 600).
  void setSize(const QSize &size) override {
    calls.append(QStringLiteral("setSize"));
    current.setSize(size);
  }
  void setAlwaysOnTop(bool onTop) override {
    calls.append(QStringLiteral("setAlwaysOnTop"));
    alwaysOnTop = onTop;
  }
  void setTitle(const QString &newTitle) override {
    calls.append(QStringLiteral("setTitle"));
    title = newTitle;
  }
  QList<QRect> availableScreens() const override { return screens; }

  void userMoves(const QRect &bounds) {
    // The bounds change before the signal, so a slot that reads bounds() sees the new place.
    current = bounds;
    Q_EMIT moved();
  }
  void userResizes(const QRect &bounds) {
    current = bounds;
    Q_EMIT resized();
  }
};
