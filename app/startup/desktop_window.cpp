/*
 * Brings the window back to its last bounds at start-up and records later changes. The restore
 * reads four keys from the store, moves an unreachable place onto a screen and applies it; after
 * that a saver starts listening to the window and, once its timer fires, writes the current bounds
 * under the same keys through the PrefsWriter. The title functions stand apart from this: one
 * chooses the text, the other passes it to the window when it changed.
 */
#include "app/startup/desktop_window.h"

#include <QLoggingCategory>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/l10n/app_localizations.h"
#include "app/platform/key_value_store.h"
#include "app/settings/pref_values.h"
#include "app/settings/prefs_writer.h"
#include "engine/infra/clock.h"
#include "engine/infra/detached_task.h"

Q_LOGGING_CATEGORY(lcDesktopWindow, "window", QtWarningMsg)

namespace detail_desktop_window {

// The strip of a window by which a person drags it: it must lie on a screen.
constexpr int titleStripHeight = 40;
constexpr int titleStripMinWidth = 100;

// A sliver is not enough to drag by: normally 100 px of width and 20 px of height must show. A
// window 1100 wide at x = -1000 still shows 100 px on a screen starting at 0 and passes; at x =
// -1001 it fails. Smaller windows lower both limits.
bool titleStripVisible(const QRect &bounds, const QRect &screen) {
  const QRect strip(bounds.left(), bounds.top(), bounds.width(), std::min(titleStripHeight, bounds.height()));
  const QRect visible = strip.intersected(screen);
  return !visible.isEmpty() && visible.width() >= std::min(titleStripMinWidth, bounds.width()) &&
         visible.height() >= std::min(titleStripHeight, bounds.height()) / 2;
}

}  // namespace detail_desktop_window

WindowGeometrySaver::WindowGeometrySaver(WindowManager &window, PrefsWriter &writer, Clock &clock, QObject *parent)
    : QObject(parent), _window(window), _writer(writer) {
  _timer = clock.createTimer(this);
  _timer->setSingleShot(true);
  connect(_timer.get(), &ClockTimer::timeout, this,
          [this] { runDetached(save(), lcDesktopWindow(), QStringLiteral("venster: afmetingen bewaren")); });
  connect(&window, &WindowManager::moved, this, &WindowGeometrySaver::scheduleSave);
  connect(&window, &WindowManager::resized, this, &WindowGeometrySaver::scheduleSave);
}

// Defined here because the header merely declares ClockTimer, and the unique_ptr needs the
// complete type to delete it.
WindowGeometrySaver::~WindowGeometrySaver() = default;

// Starting again restarts the wait: moves at 0, 100 and 300 ms give one save, at 700 ms.
void WindowGeometrySaver::scheduleSave() { _timer->start(saveDelayMs); }

QCoro::Task<> WindowGeometrySaver::save() {
  // Read before the write is queued and captured by value, so the four keys describe one moment.
  const QRect bounds = _window.bounds();
  // A failed write leaves the previous geometry; the next move or resize saves again.
  auto writing = _writer.write([bounds](KeyValueStore &store) {
    setPrefDouble(store, QStringLiteral("window_x"), bounds.left());
    setPrefDouble(store, QStringLiteral("window_y"), bounds.top());
    setPrefDouble(store, QStringLiteral("window_w"), bounds.width());
    setPrefDouble(store, QStringLiteral("window_h"), bounds.height());
  });
  co_await std::move(writing);
}

QCoro::Task<> initDesktopWindow(WindowManager &window, KeyValueStore &store, PrefsWriter &writer, Clock &clock,
                                bool alwaysOnTop) {
  const std::optional<double> w = prefDouble(store, QStringLiteral("window_w"));
  const std::optional<double> h = prefDouble(store, QStringLiteral("window_h"));
  // Tested before rounding, so 199.6 is refused. Without a usable size the stored position is
  // ignored too.
  if (w && h && *w >= minRestoredWindowSide && *h >= minRestoredWindowSide) {
    const std::optional<double> x = prefDouble(store, QStringLiteral("window_x"));
    const std::optional<double> y = prefDouble(store, QStringLiteral("window_y"));
    const QSize size(static_cast<int>(std::lround(*w)), static_cast<int>(std::lround(*h)));
    if (x && y) {
      const QRect stored(QPoint(static_cast<int>(std::lround(*x)), static_cast<int>(std::lround(*y))), size);
      window.setBounds(clampToScreens(stored, window.availableScreens()));
    } else {
      window.setSize(size);
    }
  }
  if (alwaysOnTop) window.setAlwaysOnTop(true);
  // Created after the restore, so signals sent during the calls above schedule no save. It keeps a
  // reference to `writer`, which must outlive the window.
  new WindowGeometrySaver(window, writer, clock, &window);
  co_return;
}

void setWindowAlwaysOnTop(WindowManager &window, bool onTop) { window.setAlwaysOnTop(onTop); }

QRect clampToScreens(const QRect &bounds, const QList<QRect> &screens) {
  using namespace detail_desktop_window;
  if (screens.isEmpty()) return bounds;
  for (const QRect &screen : screens)
    if (titleStripVisible(bounds, screen)) return bounds;
  const QPoint centre = bounds.center();
  // Distance runs between centres; on a tie the earlier screen in the list stays.
  const QRect *nearest = &screens.first();
  double best = std::numeric_limits<double>::max();
  for (const QRect &screen : screens) {
    const QPoint d = screen.center() - centre;
    const double distance = std::hypot(d.x(), d.y());
    if (distance < best) {
      best = distance;
      nearest = &screen;
    }
  }
  const QRect &s = *nearest;
  // Shrinking first keeps the upper limits below from falling under the lower ones, which
  // std::clamp requires. On a 1920x1080 screen at 0,0, a 1100x760 window at 3000,200 lands at
  // 820,200.
  const int width = std::min(bounds.width(), s.width());
  const int height = std::min(bounds.height(), s.height());
  const int x = std::clamp(bounds.left(), s.left(), s.left() + s.width() - width);
  const int y = std::clamp(bounds.top(), s.top(), s.top() + s.height() - height);
  return QRect(x, y, width, height);
}

QString vensterTitel(const AppLocalizations &l10n) {
#ifdef Q_OS_MACOS
  return l10n.appTitleOn(QStringLiteral("Mac"));
#else
  // The translated title names the Mac; elsewhere the window carries the bare product name.
  Q_UNUSED(l10n);
  return QStringLiteral("Marlowen");
#endif
}

WindowTitleSetter::WindowTitleSetter(WindowManager *window) : _window(window) {}

void WindowTitleSetter::setWindow(WindowManager *window) { _window = window; }

void WindowTitleSetter::zetVensterTitel(const QString &title) {
  if (_last == title) return;
  _last = title;
  // A title that cannot be set must not break off the theme or language change that asked for it.
  try {
    if (_window) _window->setTitle(title);
  } catch (...) {
  }
}
