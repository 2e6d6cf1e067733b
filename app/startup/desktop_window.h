#pragma once
// The application window's geometry and title. At start-up the last size and place are restored
// (a place off every screen is brought back onto one), the always-on-top choice is applied and a
// saver is installed that stores the geometry 400 ms after the last move or resize.
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/platform/window_manager.h"

class AppLocalizations;
class Clock;
class ClockTimer;
class KeyValueStore;
class PrefsWriter;

// Stores the window's bounds under "window_x", "window_y", "window_w", "window_h" 400 ms after the
// last move or resize, through the one write chain.
class WindowGeometrySaver : public QObject {
  Q_OBJECT
 public:
  static constexpr int saveDelayMs = 400;

  WindowGeometrySaver(WindowManager &window, PrefsWriter &writer, Clock &clock, QObject *parent = nullptr);
  ~WindowGeometrySaver() override;

 private:
  void scheduleSave();
  QCoro::Task<> save();

  WindowManager &_window;
  PrefsWriter &_writer;
  std::unique_ptr<ClockTimer> _timer;
};

// A width or height below this is not restored.
inline constexpr int minRestoredWindowSide = 200;

// Restores the stored geometry, applies always-on-top and installs the saver (owned by `window`).
// Throws when the window cannot be driven; the start-up step then logs and goes on.
QCoro::Task<> initDesktopWindow(WindowManager &window, KeyValueStore &store, PrefsWriter &writer, Clock &clock,
                                bool alwaysOnTop);
void setWindowAlwaysOnTop(WindowManager &window, bool onTop);

// `bounds` unchanged when its title strip lies on one of `screens`; otherwise moved (and shrunk
// when needed) onto the screen nearest to it. Unchanged without screens.
QRect clampToScreens(const QRect &bounds, const QList<QRect> &screens);

// The window title: `appTitleOn` with the platform word on the Mac, the bare product name elsewhere.
QString vensterTitel(const AppLocalizations &l10n);

// Sets the native title only when it differs from the last one set through this object.
class WindowTitleSetter {
 public:
  explicit WindowTitleSetter(WindowManager *window = nullptr);
  void setWindow(WindowManager *window);
  void zetVensterTitel(const QString &title);

 private:
  QPointer<WindowManager> _window;
  std::optional<QString> _last;
};
