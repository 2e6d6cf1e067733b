#pragma once
// The numbers a drawn screen is known by, as table rows: each row reads one figure off a
// `WindowInspection` and names what it should be. A screen's table test lists its rows and
// `expectFigures` checks them all, so that a drifting size, gap or colour is named by its row.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/support/widget_inspector.h"

namespace screen_figures {

using widget_inspector::InspectedWidget;
using widget_inspector::WindowInspection;

// One number a screen is known by, read off the drawn window (or off another reading of what is
// drawn, such as an editor's canvas); -1 when what it is read from is not there.
template <class Drawn>
struct FigureOf {
  const char *what;
  std::function<int(const Drawn &)> measure;
  int expected;
};
using Figure = FigureOf<WindowInspection>;

template <class Drawn>
void expectFigures(const Drawn &drawn, const std::vector<FigureOf<Drawn>> &figures) {
  for (const FigureOf<Drawn> &f : figures) EXPECT_EQ(f.measure(drawn), f.expected) << f.what;
}

inline int widthOf(const InspectedWidget *w) { return w ? w->geometry.width() : -1; }
inline int heightOf(const InspectedWidget *w) { return w ? w->geometry.height() : -1; }

// The room between two drawn widgets, one under the other; -1 when either is not there.
inline int gapBetween(const InspectedWidget *above, const InspectedWidget *below) {
  return above && below ? below->geometry.top() - above->geometry.bottom() - 1 : -1;
}

// The drawn widgets of that class, and the first of them (none when there is none).
inline std::vector<const InspectedWidget *> allOfClass(const WindowInspection &drawn, const char *className) {
  return drawn.where([&](const InspectedWidget &i) { return i.className == QLatin1String(className); });
}
inline const InspectedWidget *ofClass(const WindowInspection &drawn, const char *className) {
  const auto found = allOfClass(drawn, className);
  return found.empty() ? nullptr : found.front();
}

// 1 when the button showing `text` is drawn as that kind ("filled", "outlined", "text"), in the
// error colours or not.
inline int drawnAs(const WindowInspection &drawn, const char *text, const char *kind, bool error) {
  const InspectedWidget *b = drawn.buttonWithText(QString::fromLatin1(text));
  return b && b->buttonKind == QLatin1String(kind) && b->errorColours == error ? 1 : 0;
}

}  // namespace screen_figures
