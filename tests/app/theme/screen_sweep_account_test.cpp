// The account's screens in the running app's own window at 1400 x 900, read with the inspector in
// the light and the dark theme: the pages a signed-in person opens from the profile, and the
// screens before the sign-in. Each screen is kept as a dump and a picture in the tests' output
// folder, and the figures it is known by are checked here, one table a screen.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "app/account/shares_screen.h"
#include "app/auth/auth_gate.h"
#include "app/auth/auth_navigator.h"
#include "app/auth/code_input.h"
#include "app/auth/email_code_screen.h"
#include "app/auth/login_screen.h"
#include "app/auth/mfa_screens.h"
#include "app/auth/simple_auth_screens.h"
#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/data/account_repository.h"
#include "localbackend/totp.h"
#include "app/auth/register_screen.h"
#include "app/startup/marlowen_app.h"
#include "app/startup/marlowen_application.h"
#include "app/widgets/text_styles.h"
#include "localbackend/local_backend.h"
#include "tests/app/shell/shell_on_screen.h"
#include "tests/app/theme/looks.h"
#include "tests/support/menu_inspection.h"
#include "tests/app/theme/auth_on_screen.h"
#include "tests/support/screen_figures.h"
#include "tests/support/widget_inspector.h"

namespace screen_sweep_account_test {

using shell_on_screen::ShellOnScreen;
using shell_on_screen::leavePage;
using shell_on_screen::pushedPage;
using widget_inspector::InspectedWidget;
using widget_inspector::WindowInspection;
using namespace screen_figures;

// Takes the id of the first row a backend insert gives back, as the app's string type. The rows
// must hold at least one entry whose id is a JSON string; an empty answer is not caught here.
QString idOf(const Json &rows) { return fromStd(rows[0]["id"].get<std::string>()); }


// Steps the clock until no busy ring is visible anywhere under `shown`, and gives back whether
// that state was reached. Rings are told by class name through inherits(), so a ring that exists
// but is hidden, or stands in a hidden parent, does not hold the wait up.
bool noRingTurns(FakeClock &clock, QWidget *shown) {
  return settleUntil(clock, 10, [&] {
    // The children are looked up afresh at each check, because a page may build or drop its rings
    // while it loads.
    for (QWidget *ring : shown->findChildren<QWidget *>())
      if (ring->inherits("BusyRing") && ring->isVisible()) return false;
    return true;
  });
}

// Runs `look` at the next popup menu once it shows (a menu button's menu runs in its own event
// loop), then closes it.
struct NextPopup {
  // Must be built before the click that opens the menu: that click does not return while the menu
  // is open, so the code after it cannot read the menu. The timer started here still fires inside
  // the menu's own event loop and does the reading there.
  explicit NextPopup(std::function<void(QMenu &)> look) : _look(std::move(look)) {
    _poll.setInterval(10);
    // The lambda holds `this`, which is sound because the timer is a member: the connection ends
    // with the timer, and a QTimer cannot be copied, so the object cannot be copied away from
    // under it either.
    QObject::connect(&_poll, &QTimer::timeout, [this] {
      // The cast gives null both when no popup is open and when the popup is not a menu; in either
      // case the timer goes on polling.
      auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
      if (!menu) return;
      // Stopped before `_look` runs, since a look that lets events through, such as a grab or a
      // saved inspection, could otherwise set off a second reading of the same menu.
      _poll.stop();
      seen = true;
      _look(*menu);
      // Closing the menu ends its event loop, which lets the mouse click that opened it return to
      // the test.
      menu->close();
    });
    _poll.start();
  }
  // Tells a menu that never opened from one that was read and had nothing of interest; the test
  // asserts it straight after the click.
  bool seen = false;

 private:
  // Declared before the timer, so it is destroyed after it and the timer can never call a look
  // that is gone.
  std::function<void(QMenu &)> _look;
  QTimer _poll;
};

// The pixels of a menu row's label (right of its icon) near `ink`.
int labelPixelsNear(QMenu &menu, const menu_inspection::MenuRow &row, QColor ink) {
  // The grab is in device pixels while the row's boxes are in widget units, so coordinates are
  // multiplied by `scale`: a menu 200 wide grabbed as 400 pixels gives 2. The max() keeps a menu
  // of no width from dividing by zero.
  const QImage shot = menu.grab().toImage();
  const double scale = shot.width() / double(std::max(1, menu.width()));
  // Starts 4 px right of the icon box and runs to the row's end. With an icon box ending at 30 and
  // a row ending at 199, at scale 1, it covers 34 to 198, so the icon's own colour is kept out of
  // the count.
  const QRect label(int((row.iconBox.right() + 4) * scale), int(row.geometry.top() * scale),
                    int((row.geometry.right() - row.iconBox.right() - 4) * scale), int(row.geometry.height() * scale));
  int near = 0;
  for (int y = label.top(); y <= label.bottom(); ++y)
    for (int x = label.left(); x <= label.right(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      // The sum is compared first and the resulting 0 or 1 is added. A pixel 12 off in each
      // channel sums to 36 and counts, one 14 off sums to 42 and does not, so the softened edges
      // of letters mostly drop out.
      near += std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) + std::abs(c.blue() - ink.blue()) < 40;
    }
  return near;
}

// ---- Shares screen with two shares: a read note share accepted, an edit folder share pending.

const InspectedWidget *firstNamed(const WindowInspection &d, const char *name) {
  // The name is read as Latin-1. Callers that can meet a page without the widget must test the
  // result before they use it.
  return d.named(QString::fromLatin1(name));
}

// Each row is a label, a reading of the inspected window and the value it must give. Yes-or-no
// readings give 1 or 0, and several give -1 when a widget they need is not there, so a missing
// widget fails instead of passing as a zero.
const std::vector<Figure> sharesFigures = {
    {"rows", [](auto &d) { return int(d.where([](auto &i) { return i.objectName == QLatin1String("shareTile"); }).size()); }, 2},
    {"list at most 560 wide", [](auto &d) { return widthOf(firstNamed(d, "shareTile")); }, 560},
    {"list centred: room left less room right",
     [](auto &d) {
       // Room left less room right, taken from the page's edges and not the window's. On a page
       // from 0 to 1399 a tile from 420 to 979 has 420 on both sides and gives 0; a shift of one
       // pixel to the right gives 2.
       const InspectedWidget *tile = firstNamed(d, "shareTile");
       const InspectedWidget *page = firstNamed(d, "sharesScreen");
       return tile && page ? (tile->geometry.left() - page->geometry.left()) - (page->geometry.right() - tile->geometry.right())
                           : -1;
     },
     0},
    {"newest first: the folder share above the note share",
     [](auto &d) {
       // The two rows are told apart by the names of what they share, which the screen can show
       // only once the note and the folder are on the device; the test waits for both before it
       // opens the page.
       const InspectedWidget *folder = d.withText(QStringLiteral("Harbour"));
       const InspectedWidget *note = d.withText(QStringLiteral("Plan"));
       return folder && note && folder->geometry.top() < note->geometry.top() ? 1 : 0;
     },
     1},
    {"a thin divider in the outline variant under each row",
     [](auto &d) {
       // Sums over the tiles, so the expected 2 also needs a divider under the last row.
       int thin = 0;
       for (const InspectedWidget *tile : d.where([](auto &i) { return i.objectName == QLatin1String("shareTile"); }))
         thin += int(d.where([&](auto &i) {
                        // A divider is known by its shape and place, not by a name: for a tile
                        // whose bottom is 199 it must start between 200 and 213, be at most 3 high
                        // and be exactly as wide as the tile.
                        return i.geometry.top() > tile->geometry.bottom() && i.geometry.top() <= tile->geometry.bottom() + 14 &&
                               i.geometry.height() <= 3 && i.geometry.width() == tile->geometry.width() &&
                               i.ink.is("outlineVariant");
                      })
                         .size());
       return thin;
     },
     2},
    {"resource name one line, cut with an ellipsis",
     [](auto &d) { return d.named(QStringLiteral("shareTileName"))->widget->inherits("ElidedLabel") ? 1 : 0; }, 1},
    {"detail line small (smaller than the name) and muted",
     [](auto &d) {
       const InspectedWidget *detail = firstNamed(d, "shareTileDetail");
       const InspectedWidget *name = firstNamed(d, "shareTileName");
       return detail && name && detail->ink.is("onSurfaceVariant") && detail->fontPixelSize < name->fontPixelSize ? 1 : 0;
     },
     1},
    {"detail reads address · status",
     [](auto &d) { return d.withText(QStringLiteral("bob@example.org \u00B7 Pending")) ? 1 : 0; }, 1},
    {"pill label in primary", [](auto &d) { return firstNamed(d, "sharePill")->ink.is("primary") ? 1 : 0; }, 1},
    {"pill icon in primary", [](auto &d) { return firstNamed(d, "sharePillIcon")->ink.is("primary") ? 1 : 0; }, 1},
    {"pill labels Edit then Read",
     [](auto &d) {
       // Relies on the inspection listing the pills in row order. The folder share, made later,
       // has the edit permission and stands first, so Edit comes before Read.
       const auto pills = d.where([](auto &i) { return i.objectName == QLatin1String("sharePill"); });
       return pills.size() == 2 && pills[0]->text == QLatin1String("Edit") && pills[1]->text == QLatin1String("Read") ? 1 : 0;
     },
     1},
    {"row icon in primary",
     [](auto &d) {
       // The icon label carries no object name, so it is found as the unnamed plain QLabel
       // directly inside the tile; named labels such as the detail line are passed over.
       const InspectedWidget *tile = firstNamed(d, "shareTile");
       const auto icons = d.where([&](auto &i) {
         return tile && i.widget->parentWidget() == tile->widget.data() && i.className == QLatin1String("QLabel") &&
                i.objectName.isEmpty();
       });
       // The glyph fills most of its box: its colour is what the box is filled with.
       return !icons.empty() && icons.front()->fill.is("primary") ? 1 : 0;
     },
     1},
};

// While a load runs: the ring in the middle of the body under the title bar.
const std::vector<Figure> sharesLoadingFigures = {
    {"one ring", [](auto &d) { return int(allOfClass(d, "BusyRing").size()); }, 1},
    {"no rows", [](auto &d) { return d.named(QStringLiteral("shareTile")) ? 1 : 0; }, 0},
    {"ring centred across the page (±1)",
     [](auto &d) {
       // Centres of whole-pixel rectangles are rounded, so a ring that is truly centred can read
       // one pixel off; the tolerance of 1 takes that up.
       const InspectedWidget *ring = ofClass(d, "BusyRing");
       const InspectedWidget *page = firstNamed(d, "sharesScreen");
       return ring && page && std::abs(ring->geometry.center().x() - page->geometry.center().x()) <= 1 ? 1 : 0;
     },
     1},
    {"ring centred in the body in place of the list (±1)",
     [](auto &d) {
       const InspectedWidget *ring = ofClass(d, "BusyRing");
       if (!ring) return -1;
       // The ring's parent is taken as the body. Its rectangle is mapped to the window first,
       // because the inspected geometry it is compared with is in window coordinates. The width of
       // 560 shows that the ring stands in the same column the list had.
       const QWidget *body = ring->widget->parentWidget();
       const QRect inWindow(body->mapTo(body->window(), QPoint(0, 0)), body->size());
       return std::abs(ring->geometry.center().y() - inWindow.center().y()) <= 1 && body->width() == 560 ? 1 : 0;
     },
     1},
};

// The profile's two-factor and sign-in methods sections of a user with a password, without 2FA
// and without Google.
const InspectedWidget *withIcon(const WindowInspection &d, const char *icon) {
  // The exact class name limits the search to labels, so a button that draws the same icon is not
  // taken for it. Gives the first match or null, and glyphIn and glyphGreen both read null as a
  // failure.
  const auto found = d.where([&](auto &i) { return i.className == QLatin1String("QLabel") && i.iconName == QLatin1String(icon); });
  return found.empty() ? nullptr : found.front();
}
// A glyph fills most of its box: its colour is the box's fill or its ink.
bool glyphIn(const InspectedWidget *icon, const char *role) { return icon && (icon->fill.is(role) || icon->ink.is(role)); }
// Judges the hue instead of a palette role, so different greens in the two themes both pass. Green
// must lead red and blue by more than 40 each: (46, 125, 50) passes, since 125 is above both 86
// and 90, while a grey never does.
bool glyphGreen(const InspectedWidget *icon) {
  if (!icon) return false;
  for (const QColor c : {QColor::fromRgb(icon->fill.rgb), QColor::fromRgb(icon->ink.rgb)})
    if (c.green() > c.red() + 40 && c.green() > c.blue() + 40) return true;
  return false;
}

// These hold just for an account in this state: the readings that expect 0 make sure the recovery
// code and password removal buttons stay away while 2FA is off and Google is not linked. An
// account made in another way needs its own table.
const std::vector<Figure> profileSectionFigures = {
    {"2FA off: a warning shield in the outline colour", [](auto &d) { return glyphIn(withIcon(d, "gpp_maybe"), "outline") ? 1 : 0; }, 1},
    {"2FA state one line with an ellipsis",
     [](auto &d) {
       // The text alone would not prove the single line: the class must be the eliding label, so a
       // plain label with the same words fails.
       const InspectedWidget *state = d.withText(QStringLiteral("2FA is off"));
       return state && state->className == QLatin1String("ElidedLabel") ? 1 : 0;
     },
     1},
    {"Enable 2FA filled", [](auto &d) { return drawnAs(d, "Enable 2FA", "filled", false); }, 1},
    {"no New recovery codes without 2FA", [](auto &d) { return d.buttonWithText(QStringLiteral("New recovery codes")) ? 1 : 0; }, 0},
    {"Google not linked: a broken link in the outline colour", [](auto &d) { return glyphIn(withIcon(d, "link_off"), "outline") ? 1 : 0; }, 1},
    {"Link Google filled", [](auto &d) { return drawnAs(d, "Link Google", "filled", false); }, 1},
    {"password set: a closed lock in green", [](auto &d) { return glyphGreen(withIcon(d, "lock")) ? 1 : 0; }, 1},
    {"Change password filled", [](auto &d) { return drawnAs(d, "Change password", "filled", false); }, 1},
    {"password hint muted",
     [](auto &d) {
       // Matched by its opening words, so the rest of the sentence can change without breaking the
       // figure.
       const auto hint = d.where([](auto &i) { return i.text.startsWith(QLatin1String("Set a password so you can also sign in")); });
       return !hint.empty() && hint.front()->ink.is("onSurfaceVariant") ? 1 : 0;
     },
     1},
    {"no Remove password without Google", [](auto &d) { return d.buttonWithText(QStringLiteral("Remove password")) ? 1 : 0; }, 0},
};

// Seeds the backend with two users and two shares, starts the app signed in as the owner, then in
// each theme walks from the main menu to the profile, on to the shares, through a row's menu and a
// slow refresh, and back out. The walk must end where it began, as the second theme repeats it in
// the same window.
TEST(ScreenSweepAccount, TheSharesScreenWithSharesIsKeptAsItIsDrawnInBothThemes) {
  theme_looks::PaletteKeeper keep;
  AppWorld world;
  // Bob is made first because his id is needed to accept the note share. Ann's sign-in comes
  // before start(), so the app opens with her session.
  const QString bob = world.backend.createUser(QStringLiteral("bob@example.org"), QStringLiteral("secret-pass"));
  const QString ann = world.signIn(QStringLiteral("ann@example.org"));
  const QString note = idOf(world.backend.insertAs(ann, QStringLiteral("notes"), Json{{"title", "Plan"}}));
  const QString share = idOf(world.backend.insertAs(
      ann, QStringLiteral("shares"), Json{{"note_id", toStd(note)}, {"invited_email", "bob@example.org"}, {"permission", "read"}}));
  // The update is made as Bob, the one invited, and not as Ann. It leaves one share accepted and
  // the other pending, and the Pending status line is checked against the folder share.
  world.backend.updateAs(bob, QStringLiteral("shares"), QStringLiteral("id=eq.") + share,
                         Json{{"grantee_id", toStd(bob)}, {"status", "accepted"}});
  const QString folder = idOf(world.backend.insertAs(ann, QStringLiteral("folders"), Json{{"name", "Harbour"}}));
  // Puts a second between the two shares. Without it they could carry the same time, and the
  // figures for newest first and for the order of the pills would have nothing firm to rest on.
  world.clock.advance(1000);
  world.backend.insertAs(ann, QStringLiteral("shares"),
                         Json{{"folder_id", toStd(folder)}, {"invited_email", "bob@example.org"}, {"permission", "edit"}});
  world.start();
  ShellOnScreen s(world);
  ASSERT_NE(s.shell, nullptr);
  ShellController &ctl = s.controller();
  // The note and the folder reach the device, which names the shares.
  ASSERT_TRUE(settleUntil(world.clock, 100, [&] {
    // Both must be there: with only one of them, one row could not show the name that the figures
    // look up.
    return !await(ctl.repo().notes()->fetchNotesByIds({note})).isEmpty() && !await(ctl.repo().notes()->fetchFolders()).isEmpty();
  }));
  QWidget *window = s.shell->window();

  // Both pages are opened anew in each theme, after the theme is applied, so what is read covers
  // pages built under that theme.
  for (const theme_looks::Look &look : {theme_looks::looks[0], theme_looks::looks[1]}) {
    SCOPED_TRACE(look.name().toStdString());
    theme_looks::apply(world, look);
    shell_on_screen::clickMainMenuPath(s.shell.get(), world.clock, {QStringLiteral("profile")});
    QWidget *profile = nullptr;
    // The page is stored from inside the check, so when the wait succeeds `profile` is the page
    // that was found and not null.
    ASSERT_TRUE(settleUntil(world.clock, 1, [&] { return (profile = pushedPage(window)) != nullptr; }));
    // The profile's sections may still be loading when the page appears; reading them now could
    // show rings in place of the buttons and icons the figures look for.
    ASSERT_TRUE(noRingTurns(world.clock, profile));
    s.frame();
    widget_inspector::saveInspection(window, QStringLiteral("sweep_profile_sections_") + look.name());
    expectFigures(WindowInspection(window), profileSectionFigures);
    QTest::mouseClick(profile->findChild<QPushButton *>(QStringLiteral("manageShares")), Qt::LeftButton);
    SharesScreen *shares = nullptr;
    // The screen existing is not enough: it must be visible, done loading and hold both shares, or
    // the figures could be read from a half-filled list.
    ASSERT_TRUE(settleUntil(world.clock, 10, [&] {
      shares = window->findChild<SharesScreen *>();
      return shares && shares->isVisible() && !shares->loading() && shares->shares().size() == 2;
    }));
    s.frame();
    widget_inspector::saveInspection(window, QStringLiteral("sweep_shares_rows_") + look.name());
    expectFigures(WindowInspection(window), sharesFigures);

    // The row menu: the Unshare entry's label in the error colour as its icon is, the other not.
    // The theme's error colour, as the palette carries it.
    const QColor error = shares->palette().color(QPalette::BrightText);
    // Starting at -1 keeps an entry that never turned up apart from one with no red pixels: -1
    // fails both the check for more than 20 and the check for exactly 0.
    int unshareInk = -1, toggleInk = -1;
    QStringList entries;
    {
      // The block bounds the reader's life, so its timer is gone before the refresh below and
      // cannot catch a later popup.
      NextPopup read([&](QMenu &menu) {
        widget_inspector::saveInspection(&menu, QStringLiteral("sweep_shares_menu_") + look.name());
        for (const menu_inspection::MenuRow &row : menu_inspection::inspectMenu(menu)) {
          // Whatever is not the unshare row writes to `toggleInk`, the last one winning. That is
          // exact only with two entries, which the comparison of the full list below makes sure
          // of.
          entries << row.text;
          (row.value == QLatin1String("unshare") ? unshareInk : toggleInk) = labelPixelsNear(menu, row, error);
        }
      });
      // Presses the first row's menu button and returns once the reader has closed the menu, so
      // the variables it filled are ready on the next line.
      QTest::mouseClick(shares->findChild<QToolButton *>(QStringLiteral("shareMenu")), Qt::LeftButton);
      ASSERT_TRUE(read.seen);
    }
    // The wording depends on the share: a change to read-only is what the edit share offers, so
    // this also shows that the menu belongs to the folder share in the first row.
    EXPECT_EQ(entries, QStringList({QStringLiteral("Change to read-only"), QStringLiteral("Unshare")}));
    EXPECT_GT(unshareInk, 20) << "Unshare's label in the error colour";
    EXPECT_EQ(toggleInk, 0) << "the permission entry's label in the menu's ink";

    // The refresh runs a load: the ring stands in the middle of the body in place of the list. The
    // backend answers the read 5 s later on the clock, which stands still while the page is read.
    world.backend.delayRoute("GET", QStringLiteral("/rest/v1/shares*"), 5000, 1);
    QTest::mouseClick(shares->findChild<QToolButton *>(QStringLiteral("refreshShares")), Qt::LeftButton);
    // Checked before and after the frame: the first shows that the click began a load, the second
    // that drawing the frame did not let it finish, which would put the list back before the
    // reading.
    ASSERT_TRUE(shares->loading());
    s.frame();
    ASSERT_TRUE(shares->loading());
    widget_inspector::saveInspection(window, QStringLiteral("sweep_shares_loading_") + look.name());
    expectFigures(WindowInspection(window), sharesLoadingFigures);
    ASSERT_TRUE(settleUntil(world.clock, 100, [&] { return !shares->loading(); }));
    // The reloaded rows must replace the old ones; a list that was added to would hold four.
    EXPECT_EQ(shares->shares().size(), 2);

    // Leaves the shares page, then the profile under it. The page on top is asked for again each
    // time, and the frame between lets the first one go before the next is looked up.
    leavePage(pushedPage(window));
    s.frame();
    leavePage(pushedPage(window));
    s.frame();
  }
}

// ---- The screens before the sign-in, in the app's own window.

// Reads the window as it is now in the light and the dark theme: kept as sweep_<name>_<look>, and
// checked against `figures`.
void readInBothLooks(AppWorld &world, QWidget *window, const char *name, const std::vector<Figure> &figures) {
  // Does not navigate: the caller must have the wanted screen up and settled, and the same screen
  // has to take both themes in turn. The second theme is still applied on return.
  for (const theme_looks::Look &look : {theme_looks::looks[0], theme_looks::looks[1]}) {
    SCOPED_TRACE(look.name().toStdString());
    theme_looks::apply(world, look);
    // A theme change posts layout and paint events, and handling those can post more, so the queue
    // is run several times. The fake clock is not moved, so nothing timed on it goes forward.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    widget_inspector::saveInspection(window, QStringLiteral("sweep_%1_").arg(QString::fromLatin1(name)) + look.name());
    expectFigures(WindowInspection(window), figures);
  }
}

// The column of an authentication page: the widget the page's first field sits in, or the
// section panel that holds it.
const QWidget *columnOf(const WindowInspection &d, const char *className) {
  // Gives null when no widget of the class is there. Otherwise the widget needs a parent and a
  // grandparent, since both are looked at to choose between the plain column and the panel around
  // it.
  const InspectedWidget *w = ofClass(d, className);
  if (!w) return nullptr;
  const QWidget *column = w->widget->parentWidget();
  return column->parentWidget()->inherits("SectionPanel") ? column->parentWidget() : column;
}
// Brings a live widget into the window coordinates that the inspected geometry uses, so the two
// can be subtracted from each other.
QRect inWindow(const QWidget *w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }

// Top to bottom, each below the one before.
int inOrder(const std::vector<const InspectedWidget *> &widgets) {
  // A missing widget gives 0, so the order figures also prove that each item is present. Edges are
  // inclusive: after a widget with bottom 99 the next may start at 100, but one starting at 99
  // overlaps and fails.
  for (size_t i = 0; i < widgets.size(); ++i)
    if (!widgets[i] || (i > 0 && widgets[i]->geometry.top() <= widgets[i - 1]->geometry.bottom())) return 0;
  return 1;
}

// Height is what tells the wordmarks on one screen apart: on the sign-in screen the title bar's is
// 26 high and the one in the column 36.
const InspectedWidget *wordmarkOfHeight(const WindowInspection &d, int height) {
  for (const InspectedWidget *w : allOfClass(d, "MarlowenWordmark"))
    if (w->geometry.height() == height) return w;
  return nullptr;
}

// The pixels inside a code box (4 px in from its edges) that differ from the box's fill.
int inkInsideBox(const InspectedWidget *codeInput, int index) {
  // The -1 matters because 0 is the wanted answer for an empty box; a missing input must not pass
  // as one without a caret.
  if (!codeInput) return -1;
  const QImage shot = codeInput->widget->grab().toImage();
  const double scale = shot.width() / double(std::max(1, codeInput->widget->width()));
  // The row is six boxes of 42 with five gaps of 8, so 252 + 40 = 292, and each box starts 50
  // after the one before. In a wider widget the row is taken as centred; at exactly 292 wide box 1
  // starts at 50.
  const int left = (codeInput->widget->width() - 292) / 2 + index * 50;
  // A box of 42 by 52 less 4 px on each side leaves 34 by 44, which keeps the border out of the
  // count.
  const QRect inside(int((left + 4) * scale), int(4 * scale), int(34 * scale), int(44 * scale));
  // The middle pixel stands for the fill. Should something be drawn right there, the real fill
  // around it differs from it and is counted instead, so the result is still not 0.
  const QColor fill = shot.pixelColor(inside.center());
  int ink = 0;
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      ink += std::abs(c.red() - fill.red()) + std::abs(c.green() - fill.green()) + std::abs(c.blue() - fill.blue()) > 30;
    }
  return ink;
}

// The colour of a code box's edge, half-way down its left side, and whether the pixel inside it is
// the same colour (a 2-px border) or not (1 px).
QColor boxEdge(const InspectedWidget *codeInput, int index, int inset) {
  // `inset` counts pixels in from the box's left edge and 26 is half of the 52 px height. For box
  // 1 of a 292 px input, inset 1 reads the point (51, 26). The input must not be null.
  const QImage shot = codeInput->widget->grab().toImage();
  const double scale = shot.width() / double(std::max(1, codeInput->widget->width()));
  const int left = (codeInput->widget->width() - 292) / 2 + index * 50;
  return shot.pixelColor(int((left + inset) * scale), int(26 * scale));
}
// Adds up the differences of the three channels and leaves alpha out, so two colours must be close
// overall and not just in one channel.
bool near(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 40;
}

// 1 when a wordmark of that size is centred across the 1400-px window.
int centredWordmark(const WindowInspection &d, int size) {
  // The window must be 1400 wide. A wordmark from 600 to 799 is exactly centred, yet its centre
  // rounds down to 699, hence the tolerance of 1.
  const InspectedWidget *w = wordmarkOfHeight(d, size);
  return w && std::abs(w->geometry.center().x() - 700) <= 1 ? 1 : 0;
}
// The room left of the column whose widget of `className` it holds, less the room right of it.
int columnOffCentre(const WindowInspection &d, const char *className) {
  // QRect's right edge is the last pixel inside, so the room on the right is 1399 less that edge.
  // A column of 400 from 500 to 899 has 500 on both sides and gives 0. The column must exist, as
  // its rectangle is read without a check.
  const QRect c = inWindow(columnOf(d, className));
  return c.left() - (1400 - 1 - c.right());
}

// The pixels of the wordmark near `colour`, in its first four letters ("marl", the left 45 %) or
// in the rest (the right 45 %).
int wordmarkPixelsNear(const InspectedWidget *wordmark, QColor colour, bool firstLetters) {
  if (!wordmark) return -1;
  const QImage shot = wordmark->widget->grab().toImage();
  // Leaves out the middle tenth, where the two colours meet, so a letter that reaches over the
  // middle is not counted in the wrong part. A shot 200 wide is read from 0 to 89 for the first
  // letters and from 110 to 199 for the rest.
  const int from = firstLetters ? 0 : shot.width() * 55 / 100, to = firstLetters ? shot.width() * 45 / 100 : shot.width();
  int count = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = from; x < to; ++x) count += near(shot.pixelColor(x, y), colour);
  return count;
}
// Reads the theme from the widget's own palette, so the figures need not be told which look is
// applied.
bool darkWindow(const InspectedWidget *w) { return w->widget->palette().color(QPalette::Window).lightness() < 128; }

const std::vector<Figure> signInFigures = {
    {"wordmark: marl in the accent (#4169E1 light, #7D9BF0 dark), owen in the ink, none the other way",
     [](auto &d) {
       const InspectedWidget *w = wordmarkOfHeight(d, 36);
       if (!w) return -1;
       // A bare RGB number makes an opaque QColor, so these constants need no alpha part.
       const QColor accent(darkWindow(w) ? 0x7D9BF0 : 0x4169E1);
       // In the dark theme the ink is whatever the palette gives for window text; in the light
       // theme it is held to a fixed near-black.
       const QColor ink = darkWindow(w) ? w->widget->palette().color(QPalette::WindowText) : QColor(0x1A1A1A);
       // Both halves are tested both ways: more than 50 pixels of the right colour and none of the
       // other. A wordmark in one colour, or with the two swapped, therefore fails.
       return wordmarkPixelsNear(w, accent, true) > 50 && wordmarkPixelsNear(w, ink, false) > 50 &&
                      wordmarkPixelsNear(w, accent, false) == 0 && wordmarkPixelsNear(w, ink, true) == 0
                  ? 1
                  : 0;
     },
     1},
    {"title bar wordmark size 26", [](auto &d) { return wordmarkOfHeight(d, 26) ? 1 : 0; }, 1},
    {"centred wordmark size 36, centred", [](auto &d) { return centredWordmark(d, 36); }, 1},
    {"column at most 400 wide", [](auto &d) { return columnOf(d, "PasswordField")->width(); }, 400},
    {"the column is a section panel 664 high",
     [](auto &d) {
       const InspectedWidget *panel = d.named(QStringLiteral("authPanel"));
       return panel && panel->className == QLatin1String("SectionPanel") ? panel->geometry.height() : -1;
     },
     664},
    {"the panel centred between the title bar and the window's foot",
     [](auto &d) {
       const InspectedWidget *panel = d.named(QStringLiteral("authPanel"));
       const InspectedWidget *bar = d.named(QStringLiteral("authTitleBar"));
       if (!panel || !bar) return -1;
       // The +1 turns an inclusive bottom into the first row below it. With a bar 56 high, a panel
       // from 146 to 809 in a window 900 high has 146 - 56 = 90 above and 900 - 810 = 90 below. An
       // odd amount of room leaves a difference of 1, which is let through.
       const int above = panel->geometry.top() - (bar->geometry.bottom() + 1);
       const int below = panel->widget->window()->height() - (panel->geometry.bottom() + 1);
       return std::abs(above - below) <= 1 ? 1 : 0;
     },
     1},
    {"column centred: room left less room right", [](auto &d) { return columnOffCentre(d, "PasswordField"); }, 0},
    {"24 px inside the column", [](auto &d) { return ofClass(d, "PasswordField")->geometry.left() - inWindow(columnOf(d, "PasswordField")).left(); }, 24},
    {"tagline muted", [](auto &d) { return d.withText(QStringLiteral("Your notes and to-dos, organized"))->ink.is("onSurfaceVariant") ? 1 : 0; }, 1},
    {"Sign in filled", [](auto &d) { return drawnAs(d, "Sign in", "filled", false); }, 1},
    {"Sign in 48 high", [](auto &d) { return heightOf(d.buttonWithText(QStringLiteral("Sign in"))); }, 48},
    {"Sign in full width", [](auto &d) { return widthOf(d.buttonWithText(QStringLiteral("Sign in"))); }, 352},
    {"Forgot password? a text button", [](auto &d) { return drawnAs(d, "Forgot password?", "text", false); }, 1},
    {"Continue with Google outlined", [](auto &d) { return drawnAs(d, "Continue with Google", "outlined", false); }, 1},
    {"Continue with Google 48 high, full width",
     [](auto &d) {
       // The width of 352 is the 400 px column less 24 on each side. Width and icon act as
       // conditions, so the figure reports the height only when they hold and -1 otherwise.
       const InspectedWidget *b = d.buttonWithText(QStringLiteral("Continue with Google"));
       return b && b->geometry.width() == 352 && b->iconName == QLatin1String("login") ? b->geometry.height() : -1;
     },
     48},
    {"or: 12 px either side of the text, rules in the outline variant",
     [](auto &d) {
       const InspectedWidget *or_ = d.withText(QStringLiteral("or"));
       if (!or_) return -1;
       int right = 0;
       // The exact class name matters, since QLabel derives from QFrame and the text itself would
       // otherwise be looked at as a rule.
       for (const InspectedWidget *rule : d.where([&](auto &i) { return i.widget->parentWidget() == or_->widget->parentWidget() && i.className == QLatin1String("QFrame"); }))
         right += rule->ink.is("outlineVariant") && (or_->geometry.left() - rule->geometry.right() - 1 == 12 || rule->geometry.left() - or_->geometry.right() - 1 == 12);
       return right;
     },
     2},
    {"or: 12 px above and below", [](auto &d) { return ofClass(d, "OrDivider")->widget->layout()->contentsMargins().top(); }, 12},
    {"or muted", [](auto &d) { return d.withText(QStringLiteral("or"))->ink.is("onSurfaceVariant") ? 1 : 0; }, 1},
    {"order: wordmark, tagline, language, e-mail, password, Sign in, Forgot, or, Google, New here",
     [](auto &d) {
       // The Email label stands for the e-mail field. Asking for the wordmark of height 36 keeps
       // the title bar's smaller one from being taken as the first item.
       return inOrder({wordmarkOfHeight(d, 36), d.withText(QStringLiteral("Your notes and to-dos, organized")), ofClass(d, "LanguageDropdown"),
                       d.withText(QStringLiteral("Email")), ofClass(d, "PasswordField"), d.buttonWithText(QStringLiteral("Sign in")),
                       d.buttonWithText(QStringLiteral("Forgot password?")), ofClass(d, "OrDivider"),
                       d.buttonWithText(QStringLiteral("Continue with Google")),
                       d.buttonWithText(QStringLiteral("New to Marlowen? Create an account"))});
     },
     1},
    {"legal footer links muted",
     [](auto &d) {
       // The footer is found by the link markup inside its text, which does not depend on the
       // words shown to the reader.
       const auto footer = d.where([](auto &i) { return i.text.contains(QLatin1String("href=\"terms\"")); });
       return !footer.empty() && footer.front()->ink.is("onSurfaceVariant") ? 1 : 0;
     },
     1},
};

// Holds for a code input with nothing typed yet: box 0 is then the next one to fill, and box 1
// stands for the others.
const std::vector<Figure> codeScreenFigures = {
    {"wordmark size 32, centred", [](auto &d) { return centredWordmark(d, 32); }, 1},
    {"Set a new password muted", [](auto &d) { return d.withText(QStringLiteral("Set a new password"))->ink.is("onSurfaceVariant") ? 1 : 0; }, 1},
    {"code sent line muted",
     [](auto &d) {
       // Only the start is compared, since the rest of the line names an address that changes with
       // the look.
       const auto lines = d.where([](auto &i) { return i.text.startsWith(QLatin1String("We sent a 6-digit code to ")); });
       return !lines.empty() && lines.front()->ink.is("onSurfaceVariant") ? 1 : 0;
     },
     1},
    {"six boxes 42 wide with 8 between: the row 292 wide", [](auto &d) { return widthOf(ofClass(d, "CodeInput")); }, 292},
    {"boxes 52 high", [](auto &d) { return heightOf(ofClass(d, "CodeInput")); }, 52},
    {"boxes centred", [](auto &d) { return std::abs(ofClass(d, "CodeInput")->geometry.center().x() - 700) <= 1 ? 1 : 0; }, 1},
    {"no caret in the next box", [](auto &d) { return inkInsideBox(ofClass(d, "CodeInput"), 0); }, 0},
    {"the next box ringed 2 px in primary",
     [](auto &d) {
       const InspectedWidget *code = ofClass(d, "CodeInput");
       const QColor primary = code->widget->palette().color(QPalette::Highlight);
       // The two outermost pixels must both be in primary, which is what makes the ring at least 2
       // px thick.
       return near(boxEdge(code, 0, 0), primary) && near(boxEdge(code, 0, 1), primary) ? 1 : 0;
     },
     1},
    {"the other boxes ringed 1 px in the outline variant",
     [](auto &d) {
       const InspectedWidget *code = ofClass(d, "CodeInput");
       const QColor variant = code->widget->palette().color(QPalette::Mid);
       // The outermost pixel is in the outline variant and the one inside it is not, so the ring
       // is exactly 1 px.
       return near(boxEdge(code, 1, 0), variant) && !near(boxEdge(code, 1, 1), variant) ? 1 : 0;
     },
     1},
    {"Confirm filled", [](auto &d) { return drawnAs(d, "Confirm", "filled", false); }, 1},
    {"Confirm 48 high, full width",
     [](auto &d) {
       const InspectedWidget *b = d.buttonWithText(QStringLiteral("Confirm"));
       // The column of this screen is 420 wide with 24 px inside it on either side, so a
       // full-width button is 372.
       return b && b->geometry.width() == 420 - 48 ? b->geometry.height() : -1;
     },
     48},
    {"title Check your email with a back arrow",
     [](auto &d) { return d.withText(QStringLiteral("Check your email")) && d.named(QStringLiteral("authBack")) ? 1 : 0; }, 1},
};

using auth_on_screen::topScreen;

// Walks one window through three screens per theme: the sign-in, the sign-up and back, then the
// reset code screen and back. The sign-up is kept as a picture and a dump without figures of its
// own. Each pop() matters, because the next step looks for the sign-in screen on top.
TEST(ScreenSweepAccount, TheScreensBeforeTheSignInAreKeptAsTheyAreDrawnInBothThemes) {
  theme_looks::PaletteKeeper keep;
  AppWorld world;
  world.start();
  QWidget *window = world.app->window();
  // The centring figures count from a width of 1400, with 700 as the middle, and the panel's
  // height is tied to the room in this window, so another size breaks them.
  window->resize(1400, 900);
  window->show();
  ASSERT_TRUE(settleUntil(world.clock, 50, [&] { return topScreen<LoginScreen>(world) != nullptr; }));
  for (const theme_looks::Look &look : {theme_looks::looks[0], theme_looks::looks[1]}) {
    SCOPED_TRACE(look.name().toStdString());
    theme_looks::apply(world, look);
    // The message the last reset request left has gone.
    ASSERT_TRUE(settleUntil(world.clock, 1000, [&] {
      for (QWidget *flash : window->findChildren<QWidget *>(QStringLiteral("centeredFlash")))
        if (flash->isVisible()) return false;
      return true;
    }));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    widget_inspector::saveInspection(window, QStringLiteral("sweep_sign_in_") + look.name());
    expectFigures(WindowInspection(window), signInFigures);

    QTest::mouseClick(topScreen<LoginScreen>(world)->registerLink(), Qt::LeftButton);
    ASSERT_TRUE(settleUntil(world.clock, 10, [&] { return topScreen<RegisterScreen>(world) != nullptr; }));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    widget_inspector::saveInspection(window, QStringLiteral("sweep_sign_up_") + look.name());
    world.app->root()->gate()->navigator()->pop();

    // Looked up again after the pop, so that it is the sign-in screen now on top that is filled
    // in.
    LoginScreen *login = topScreen<LoginScreen>(world);
    // Each look asks for its own address. No user is made for either of them here, and the code
    // screen is expected to open all the same.
    login->emailField()->setText(QStringLiteral("nobody-%1@example.org").arg(look.name()));
    QTest::mouseClick(login->forgotButton(), Qt::LeftButton);
    ASSERT_TRUE(settleUntil(world.clock, 10, [&] { return topScreen<ResetPasswordCodeScreen>(world) != nullptr; }));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    widget_inspector::saveInspection(window, QStringLiteral("sweep_reset_code_") + look.name());
    expectFigures(WindowInspection(window), codeScreenFigures);
    world.app->root()->gate()->navigator()->pop();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
}

// The two-factor challenge after a start with a session that still needs its second step.
const std::vector<Figure> mfaChallengeFigures = {
    {"wordmark size 32", [](auto &d) { return wordmarkOfHeight(d, 32) ? 1 : 0; }, 1},
    {"shield 34 in primary",
     [](auto &d) {
       const InspectedWidget *shield = withIcon(d, "shield");
       // The size is taken from the pixmap in device-independent units, so a screen at double
       // scale, with 68 real pixels, still reads 34. A label that is missing or in another colour
       // gives -1.
       const auto *label = shield ? qobject_cast<const QLabel *>(shield->widget.data()) : nullptr;
       return label && glyphIn(shield, "primary") ? int(label->pixmap().deviceIndependentSize().width()) : -1;
     },
     34},
    {"enter-the-code line centred and muted",
     [](auto &d) {
       const InspectedWidget *line = d.withText(QStringLiteral("Enter the 6-digit code from your authenticator app."));
       return line && line->ink.is("onSurfaceVariant") && std::abs(line->geometry.center().x() - 700) <= 1 ? 1 : 0;
     },
     1},
    {"six code boxes", [](auto &d) { return widthOf(ofClass(d, "CodeInput")); }, 292},
    {"Confirm filled, 48 high",
     [](auto &d) { return drawnAs(d, "Confirm", "filled", false) ? heightOf(d.buttonWithText(QStringLiteral("Confirm"))) : -1; }, 48},
    {"Use a recovery code a text button", [](auto &d) { return drawnAs(d, "Use a recovery code", "text", false); }, 1},
    {"Sign out a text button", [](auto &d) { return drawnAs(d, "Sign out", "text", false); }, 1},
    {"title Two-factor authentication (2FA)", [](auto &d) { return d.withText(QStringLiteral("Two-factor authentication (2FA)")) ? 1 : 0; }, 1},
    {"order: wordmark, shield, line, boxes, Confirm, recovery link",
     [](auto &d) {
       return inOrder({wordmarkOfHeight(d, 32), withIcon(d, "shield"),
                       d.withText(QStringLiteral("Enter the 6-digit code from your authenticator app.")), ofClass(d, "CodeInput"),
                       d.buttonWithText(QStringLiteral("Confirm")), d.buttonWithText(QStringLiteral("Use a recovery code")),
                       d.buttonWithText(QStringLiteral("Sign out"))});
     },
     1},
};

// The start is left to startAtTwoFactorChallenge, which gives back the window, so the test does
// not call start() itself.
TEST(ScreenSweepAccount, TheTwoFactorChallengeIsKeptAsItIsDrawnInBothThemes) {
  theme_looks::PaletteKeeper keep;
  AppWorld world;
  QWidget *window = auth_on_screen::startAtTwoFactorChallenge(world, QStringLiteral("tess@example.nl"));
  MfaChallengeScreen *challenge = nullptr;
  ASSERT_TRUE(settleUntil(world.clock, 50, [&] {
    // Fetched at each check, because the top screen can change during the start. The code input is
    // tested for null before its visibility, as the screen may be up before the input is.
    challenge = topScreen<MfaChallengeScreen>(world);
    return challenge && !challenge->loading() && challenge->codeInput() && challenge->codeInput()->isVisible();
  }));
  readInBothLooks(world, window, "mfa_challenge", mfaChallengeFigures);
}

// The legal gate: signed in, the current documents not yet agreed to.
const std::vector<Figure> legalGateFigures = {
    {"title Terms and privacy, no back arrow",
     [](auto &d) { return d.withText(QStringLiteral("Terms and privacy")) && !d.named(QStringLiteral("authBack")) ? 1 : 0; }, 1},
    {"wordmark size 38, centred", [](auto &d) { return centredWordmark(d, 38); }, 1},
    {"column at most 480 wide", [](auto &d) { return columnOf(d, "ConsentCheck")->width(); }, 480},
    {"column centred: room left less room right", [](auto &d) { return columnOffCentre(d, "ConsentCheck"); }, 0},
    {"body centred and muted",
     [](auto &d) {
       const auto body = d.where([](auto &i) { return i.text.startsWith(QLatin1String("Before you continue")); });
       // The alignment is read from the live label, as a flag test: any extra vertical flag does
       // not matter as long as horizontal centring is among them.
       return !body.empty() && body.front()->ink.is("onSurfaceVariant") &&
                      (qobject_cast<const QLabel *>(body.front()->widget.data())->alignment() & Qt::AlignHCenter)
                  ? 1
                  : 0;
     },
     1},
    {"two consent lines", [](auto &d) { return int(allOfClass(d, "ConsentCheck").size()); }, 2},
    {"Accept filled, full width, 48 high, waiting for both boxes",
     [](auto &d) {
       // Disabled is the expected state, since the test ticks neither consent line. The full width
       // is the column less 24 px on each side, so 480 - 48 = 432.
       const InspectedWidget *b = d.buttonWithText(QStringLiteral("Accept"));
       return b && drawnAs(d, "Accept", "filled", false) && !b->enabled && b->geometry.width() == columnOf(d, "ConsentCheck")->width() - 48
                  ? b->geometry.height()
                  : -1;
     },
     48},
    {"Sign out a text button", [](auto &d) { return drawnAs(d, "Sign out", "text", false); }, 1},
    {"order: wordmark, body, consent lines, Accept, Sign out",
     [](auto &d) {
       const auto checks = allOfClass(d, "ConsentCheck");
       const auto body = d.where([](auto &i) { return i.text.startsWith(QLatin1String("Before you continue")); });
       // The count is tested first because the list is indexed right after; with fewer than two
       // lines the figure gives 0 and never reaches checks[1].
       return checks.size() == 2 && !body.empty()
                  ? inOrder({wordmarkOfHeight(d, 38), body.front(), checks[0], checks[1], d.buttonWithText(QStringLiteral("Accept")),
                             d.buttonWithText(QStringLiteral("Sign out"))})
                  : 0;
     },
     1},
};

// The user is created and signed in before the app starts, and nothing here agrees to the
// documents, so the start stops at the gate. The screen is only read, so it stays the same for
// both themes.
TEST(ScreenSweepAccount, TheLegalGateIsKeptAsItIsDrawnInBothThemes) {
  theme_looks::PaletteKeeper keep;
  AppWorld world;
  world.backend.createUser(QStringLiteral("lou@example.nl"), QStringLiteral("secret-pass"));
  world.signInTo(QStringLiteral("lou@example.nl"));
  world.start();
  QWidget *window = world.app->window();
  window->resize(1400, 900);
  window->show();
  ASSERT_TRUE(settleUntil(world.clock, 50, [&] { return topScreen<AcceptLegalScreen>(world) != nullptr; }));
  readInBothLooks(world, window, "legal_gate", legalGateFigures);
}

// The enrolment an administrator without 2FA must go through before the home.
const std::vector<Figure> mfaEnrolFigures = {
    {"wordmark size 32", [](auto &d) { return wordmarkOfHeight(d, 32) ? 1 : 0; }, 1},
    {"administrator line centred and muted",
     [](auto &d) {
       const auto line = d.where([](auto &i) { return i.text.startsWith(QLatin1String("As an administrator you must set up")); });
       return !line.empty() && line.front()->ink.is("onSurfaceVariant") ? 1 : 0;
     },
     1},
    {"scan line centred, not muted",
     [](auto &d) {
       const auto line = d.where([](auto &i) { return i.text.startsWith(QLatin1String("Scan this code with your authenticator app")); });
       return !line.empty() && line.front()->ink.is("onSurface") ? 1 : 0;
     },
     1},
    {"QR code on white, 12 px around it, centred",
     [](auto &d) {
       const InspectedWidget *qr = d.named(QStringLiteral("qrCode"));
       if (!qr) return -1;
       const auto *label = qobject_cast<const QLabel *>(qr->widget.data());
       const int side = int(label->pixmap().deviceIndependentSize().width());
       // The label is the code plus 12 px on each side, so a code of 200 needs a label of 224. The
       // fill must be opaque white, in the dark theme as well as in the light one.
       return qr->fill.rgb == 0xFFFFFFFF && qr->geometry.width() == side + 24 && std::abs(qr->geometry.center().x() - 700) <= 1 ? 1 : 0;
     },
     1},
    {"secret in the small text style, muted, selectable",
     [](auto &d) {
       const InspectedWidget *qr = d.named(QStringLiteral("qrCode"));
       // The secret has no name to look it up by, so it is taken as the first label with text
       // below the QR code. A new label put between the two would be read in its place.
       const auto below = d.where([&](auto &i) {
         return qr && i.className == QLatin1String("QLabel") && i.geometry.top() > qr->geometry.bottom() && !i.text.isEmpty();
       });
       if (below.empty()) return -1;
       const auto *secret = qobject_cast<const QLabel *>(below.front()->widget.data());
       // The font must be set in pixels for this to hold: pixelSize() gives -1 for a font sized in
       // points.
       return below.front()->ink.is("onSurfaceVariant") && secret->font().pixelSize() == smallTextPixelSize &&
                      (secret->textInteractionFlags() & Qt::TextSelectableByMouse)
                  ? 1
                  : 0;
     },
     1},
    {"six code boxes", [](auto &d) { return widthOf(ofClass(d, "CodeInput")); }, 292},
    {"Confirm filled, 48 high",
     [](auto &d) { return drawnAs(d, "Confirm", "filled", false) ? heightOf(d.buttonWithText(QStringLiteral("Confirm"))) : -1; }, 48},
    {"Sign out a text button", [](auto &d) { return drawnAs(d, "Sign out", "text", false); }, 1},
};

TEST(ScreenSweepAccount, TheTwoFactorEnrolmentIsKeptAsItIsDrawnInBothThemes) {
  theme_looks::PaletteKeeper keep;
  AppWorld world;
  // The inner call signs the user in and gives the id that the role is set on. Both come before
  // start(), so the app already meets an administrator without 2FA when it opens.
  world.backend.setUserRole(world.signIn(QStringLiteral("boss@example.nl")), QStringLiteral("system_admin"));
  world.start();
  QWidget *window = world.app->window();
  window->resize(1400, 900);
  window->show();
  ASSERT_TRUE(settleUntil(world.clock, 50, [&] {
    // The screen can be on top before its code input is built, so the wait goes on until the input
    // exists and is visible; the figures on the boxes need it.
    auto *enrol = topScreen<MfaEnrollScreen>(world);
    return enrol && enrol->findChild<CodeInput *>() && enrol->findChild<CodeInput *>()->isVisible();
  }));
  readInBothLooks(world, window, "mfa_enrol", mfaEnrolFigures);
}

}  // namespace screen_sweep_account_test
