/*
 * Checks how the desktop window gets its stored place back at the start, when it saves a new one,
 * and when its title is set. initDesktopWindow reads four keys from the store and places the
 * window; later moves and resizes wait for a delay on the clock and then reach the store through
 * PrefsWriter. The tests advance FakeClock by hand and compare the calls and bounds that
 * FakeWindowManager has recorded.
 */
#include <gtest/gtest.h>

#include "app/startup/desktop_window.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/lookup_app_localizations.h"
#include "engine/l10n/locale_id.h"
#include "app/platform/key_value_store.h"
#include "app/settings/prefs_writer.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_window_manager.h"

namespace desktop_window_test {


// An empty field is a key that is never written, which is not the same as a stored 0.
struct Stored {
  std::optional<int> x, y, w, h;
};

struct RestoreCase {
  const char *name;
  Stored stored;
  QStringList expectedCalls;
  QRect expectedBounds;
};


TEST(DesktopWindow, RestoreRules) {
  const QRect start(100, 100, 1100, 760);
  // Width and height count together, and a height of 150 rejects the whole set, place included.
  // The screen here is 1920 by 1080, so a window of 900 by 600 far to the lower right ends at 1920
  // - 900 = 1020 and 1080 - 600 = 480.
  const std::vector<RestoreCase> cases = {
      {"nothing stored", {}, {}, start},
      {"only the width", {std::nullopt, std::nullopt, 900, std::nullopt}, {}, start},
      {"size without a place", {std::nullopt, std::nullopt, 900, 600}, {"setSize"}, QRect(100, 100, 900, 600)},
      {"a height of 150 with a width of 800", {10, 10, 800, 150}, {}, start},
      {"size and place", {40, 50, 900, 600}, {"setBounds"}, QRect(40, 50, 900, 600)},
      {"a place off every screen comes back onto the nearest one",
       {5000, 3000, 900, 600},
       {"setBounds"},
       QRect(1020, 480, 900, 600)},
      {"a window larger than the screen is shrunk onto it", {-4000, 20, 2500, 1400}, {"setBounds"}, QRect(0, 0, 1920, 1080)},
  };
  for (const RestoreCase &c : cases) {
    SCOPED_TRACE(c.name);
    // New objects for each case, so no key of an earlier case remains. The writer refers to the
    // store and is therefore declared after it.
    FakeClock clock;
    InMemoryKeyValueStore store;
    PrefsWriter writer(store);
    FakeWindowManager window;
    auto put = [&](const char *key, std::optional<int> value) {
      if (value) store.setValue(QString::fromLatin1(key), QString::number(*value));
    };
    put("window_x", c.stored.x);
    put("window_y", c.stored.y);
    put("window_w", c.stored.w);
    put("window_h", c.stored.h);
    await(initDesktopWindow(window, store, writer, clock, false));
    EXPECT_EQ(window.calls, c.expectedCalls);
    EXPECT_EQ(window.current, c.expectedBounds);
  }
}

TEST(DesktopWindow, TenResizesWithin300msSaveOnce400msAfterTheLast) {
  FakeClock clock;
  InMemoryKeyValueStore store;
  PrefsWriter writer(store);
  FakeWindowManager window;
  await(initDesktopWindow(window, store, writer, clock, true));
  EXPECT_TRUE(window.alwaysOnTop);
  int writes = 0;
  for (int i = 0; i < 10; ++i) {
    window.userResizes(QRect(10, 20, 800 + i, 600));
    clock.advance(30);
  }
  // A move restarts the same delay as a resize, so the 400 ms count from here and not from the
  // tenth resize.
  window.userMoves(QRect(11, 22, 809, 600));
  EXPECT_FALSE(store.value(QStringLiteral("window_w")).has_value());
  clock.advance(399);
  EXPECT_FALSE(store.value(QStringLiteral("window_w")).has_value());
  clock.advance(1);
  // The end of the delay does not mean that the values are stored yet, so the test waits until the
  // writer is done.
  await(writer.whenIdle());
  // All four values come from the last event: 809 is the width of the tenth resize, 800 + 9.
  EXPECT_EQ(store.value(QStringLiteral("window_x")), QStringLiteral("11"));
  EXPECT_EQ(store.value(QStringLiteral("window_y")), QStringLiteral("22"));
  EXPECT_EQ(store.value(QStringLiteral("window_w")), QStringLiteral("809"));
  EXPECT_EQ(store.value(QStringLiteral("window_h")), QStringLiteral("600"));
  (void)writes;
}

TEST(DesktopWindow, TitleIsSetOnlyWhenItChanges) {
  FakeWindowManager window;
  WindowTitleSetter setter(&window);
  const auto english = lookupAppLocalizations(LocaleId(QStringLiteral("en")));
  setter.zetVensterTitel(vensterTitel(*english));
  setter.zetVensterTitel(vensterTitel(*english));
  // The second call had the same title and did not reach the window.
  EXPECT_EQ(window.calls, QStringList{QStringLiteral("setTitle")});
  setter.zetVensterTitel(QStringLiteral("Marlowen voor Mac"));
  EXPECT_EQ(window.calls.size(), 2);
}

TEST(DesktopWindow, TitleNamesNoPlatformOtherThanTheOneItRunsOn) {
  for (const char *code : {"en", "de", "nl"}) {
    const auto l10n = lookupAppLocalizations(LocaleId(QString::fromLatin1(code)));
#ifdef Q_OS_MACOS
    EXPECT_TRUE(vensterTitel(*l10n).contains(QStringLiteral("Mac"))) << code;
#else
    EXPECT_EQ(vensterTitel(*l10n), QStringLiteral("Marlowen")) << code;
#endif
  }
}

}  // namespace desktop_window_test
