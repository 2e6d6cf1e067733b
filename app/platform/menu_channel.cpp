/*
 * Maps a method name to an action on the application's windows and reports whether the name is
 * supported. Application commands are handled first; the window commands then share one check for
 * a window that is gone. `done` means the name was recognised, not that anything changed: "quit"
 * without a callback also returns it.
 */
#include "app/platform/menu_channel.h"

#include <QApplication>

MenuChannel::MenuChannel(QWidget *window, std::function<void()> quit) : _window(window), _quit(std::move(quit)) {}

MenuCallResult MenuChannel::call(const QString &method) {
  // Application commands.
  if (method == QLatin1String("quit")) {
    if (_quit) _quit();
    return MenuCallResult::done;
  }
  if (method == QLatin1String("hide")) {
    for (QWidget *window : QApplication::topLevelWidgets())
      if (window->isVisible()) window->hide();
    return MenuCallResult::done;
  }
  if (method == QLatin1String("showAll")) {
    if (_window) _window->show();
    return MenuCallResult::done;
  }
  // This desktop has no command that hides the other applications.
  if (method == QLatin1String("hideOthers")) return MenuCallResult::notImplemented;

  // Window commands.
  const bool windowCommand =
      method == QLatin1String("minimize") || method == QLatin1String("zoom") || method == QLatin1String("fullScreen");
  // Unknown names are refused before the window is looked at, so they give the same answer with or
  // without one.
  if (!windowCommand) return MenuCallResult::notImplemented;
  QWidget *window = _window.data();
  if (!window) return MenuCallResult::done;
  if (method == QLatin1String("minimize")) {
    window->showMinimized();
  } else if (method == QLatin1String("zoom")) {
    if (window->isMaximized()) window->showNormal();
    else window->showMaximized();
  } else {
    // Flips only the full-screen bit: a maximized window becomes maximized plus full screen, and a
    // second call leaves it maximized again.
    window->setWindowState(window->windowState() ^ Qt::WindowFullScreen);
  }
  return MenuCallResult::done;
}
