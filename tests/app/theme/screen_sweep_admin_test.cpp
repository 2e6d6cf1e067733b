// The administration pages and their dialogs read with the inspector in the light and the dark
// theme in the running app, opened from the account menu as a system administrator opens them.
// Each is kept as a dump and a picture in the tests' output folder, and the figures each is known
// by are checked here, so that one that drifts is seen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include "app/account/admin_screen.h"
#include "app/account/orphan_attachments.h"
#include "app/account/orphan_attachments_screen.h"
#include "app/account/server_health_screen.h"
#include "app/account/wrenpost_settings_screen.h"
#include "app/backend/storage_client.h"
#include "app/theme/app_theme.h"
#include "app/widgets/theme_cross_fade.h"
#include "tests/app/account/admin_window.h"
#include "tests/app/shell/shell_on_screen.h"
#include "tests/app/theme/looks.h"
#include "tests/support/screen_figures.h"
#include "tests/support/widget_inspector.h"

namespace screen_sweep_admin_test {

using namespace admin_window;
using namespace screen_figures;

// A sync that fills the store covers the pages for a while: pages are read once one has gone
// through (until then every sync of an account without notes covers them again) and none runs.
bool uncovered(AdminWindow &s) {
  // Polled from the wait loops of both tests, so it only reads state and never waits itself. The
  // sync state is looked at before the widget tree, because a cover that happens to be absent
  // proves nothing until a sync has succeeded.
  const AppContext &context = s.world.app->context();
  if (!context.syncOoitGeslaagd || context.syncVoortgang.value().fase() != SyncFase::rust) return false;
  auto *cover = s.shell->window()->findChild<QWidget *>(QStringLiteral("syncFirstFill"));
  // A cover that does not exist and one that exists but is hidden both count as gone.
  return !cover || !cover->isVisible();
}

// The window in `brightness`, once the change's fade over it is gone.
void applyLook(AdminWindow &s, Brightness brightness) {
  // The order matters: the theme is set, a frame is run, and only then is the fade waited for. A
  // picture taken while a ThemeCrossFade is still a child of the window could show a mix of both
  // themes, and ink colours read from it would match neither.
  applyAppTheme(s.shell.get(), buildAppTheme(brightness));
  s.frame();
  settleUntil(s.world.clock, 50, [&s] { return !s.shell->window()->findChild<ThemeCrossFade *>(); });
  s.frame();
}

// The name ends up in the trace of a failing check and at the end of each saved dump, as in
// `sweep_admin_users_dark`, so the dark round does not write over the light one.
const QString lookName(Brightness b) { return b == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light"); }

// The width of the users table's column `i` as drawn: its header section.
int columnWidth(const WindowInspection &d, int i) {
  // The width is asked of the live table, not of the inspection's geometry. A missing table, or a
  // widget of that name that is not a QTableWidget, gives -1, which no section can measure, so the
  // figure fails instead of the test crashing.
  const InspectedWidget *table = d.named(QStringLiteral("adminUsers"));
  auto *shown = table ? qobject_cast<const QTableWidget *>(table->widget.data()) : nullptr;
  return shown ? shown->horizontalHeader()->sectionSize(i) : -1;
}

// The left edge of one drawn widget measured from another's.
int leftFrom(const InspectedWidget *from, const InspectedWidget *to) {
  // Positive when `to` starts further right than `from`, and 0 when both share a left edge. A
  // missing widget gives -1, so the alignment figure, which expects 0, cannot pass without both
  // widgets.
  return from && to ? to->geometry.left() - from->geometry.left() : -1;
}

// The top bar's buttons, left to right, as their tooltips.
QString barTooltips(const WindowInspection &d) {
  // The order of the result is that of the names listed here; no positions are compared. A button
  // that is not found adds nothing, so the joined text comes out shorter and no longer equals the
  // expected one.
  QStringList tips;
  for (const char *name : {"adminRefresh", "adminCompanies", "adminNewUser"})
    if (const InspectedWidget *b = d.named(QString::fromLatin1(name))) tips << b->toolTip;
  return tips.join(u',');
}

// Column widths are the Part's content widths plus 8 of padding on each side.
const std::vector<Figure> userListFigures = {
    {"bar actions Refresh, Companies, New user",
     [](auto &d) { return barTooltips(d) == QLatin1String("Refresh,Companies,New user") ? 1 : 0; }, 1},
    {"search field 260 wide", [](auto &d) { return widthOf(d.named(QStringLiteral("adminSearch"))); }, 260},
    {"role drop-down 190 wide", [](auto &d) { return widthOf(d.named(QStringLiteral("adminRoleFilter"))); }, 190},
    {"status drop-down 190 wide", [](auto &d) { return widthOf(d.named(QStringLiteral("adminStatusFilter"))); }, 190},
    {"12 between search and role",
     [](auto &d) {
       // QRect::right() is the last pixel inside the rectangle, hence the extra 1. With the search
       // field at 16 and 260 wide, right() is 275; a role drop-down starting at 288 gives 288 -
       // 275 - 1 = 12 free pixels.
       const auto *search = d.named(QStringLiteral("adminSearch"));
       const auto *role = d.named(QStringLiteral("adminRoleFilter"));
       return search && role ? role->geometry.left() - search->geometry.right() - 1 : -1;
     },
     12},
    {"filter bar and table aligned at the 16-px margin",
     [](auto &d) { return leftFrom(d.named(QStringLiteral("adminSearch")), d.named(QStringLiteral("adminUsers"))); }, 0},
    {"search 16 from the page's left",
     [](auto &d) {
       // Measured in the widget two levels above the field, not in the window, so whatever lies
       // left of the page does not count. Putting another container around the field changes what
       // the 16 is measured from.
       const auto *search = d.named(QStringLiteral("adminSearch"));
       return search ? search->widget->mapTo(search->widget->parentWidget()->parentWidget(), QPoint(0, 0)).x() : -1;
     },
     16},
    {"12 between the filter bar and the table",
     [](auto &d) { return gapBetween(d.named(QStringLiteral("adminRoleFilter")), d.named(QStringLiteral("adminUsers"))); }, 12},
    {"first name column 70", [](auto &d) { return columnWidth(d, 0); }, 70 + 16},
    {"infix column 64", [](auto &d) { return columnWidth(d, 1); }, 64 + 16},
    {"last name column 80", [](auto &d) { return columnWidth(d, 2); }, 80 + 16},
    {"sign-in method column 100", [](auto &d) { return columnWidth(d, 4); }, 100 + 16},
    {"notes column 70", [](auto &d) { return columnWidth(d, 5); }, 70 + 16},
    {"attachments column 80", [](auto &d) { return columnWidth(d, 6); }, 80 + 16},
    {"signed up column 80", [](auto &d) { return columnWidth(d, 7); }, 80 + 16},
    // Wider than the Part's 104: it shows the app's medium date with the time, as an earlier fix chose.
    {"last active column 120", [](auto &d) { return columnWidth(d, 8); }, 120 + 16},
    {"2FA column 40", [](auto &d) { return columnWidth(d, 9); }, 40 + 16},
    {"header bold",
     [](auto &d) {
       // 700 is the weight Qt calls QFont::Bold; -1 says that no header was drawn at all.
       const InspectedWidget *h = ofClass(d, "QHeaderView");
       return h ? h->fontWeight : -1;
     },
     700},
};

// The dialog's content has no lookup of its own here: it is reached as the parent of the name
// field. Wrapping that field in a further widget would make the first two figures measure the
// wrapper.
const std::vector<Figure> companiesFigures = {
    {"content 420 wide",
     [](auto &d) {
       const auto *name = d.named(QStringLiteral("companyName"));
       return name ? name->widget->parentWidget()->width() : -1;
     },
     420},
    {"content 360 high",
     [](auto &d) {
       const auto *name = d.named(QStringLiteral("companyName"));
       return name ? name->widget->parentWidget()->height() : -1;
     },
     360},
    {"8 between the name and New company",
     [](auto &d) {
       // The same count of free pixels as between the search field and the role drop-down, with 1
       // taken off because right() is inclusive.
       const auto *name = d.named(QStringLiteral("companyName"));
       const auto *add = d.named(QStringLiteral("newCompany"));
       return name && add ? add->geometry.left() - name->geometry.right() - 1 : -1;
     },
     8},
    {"12 between the row and the list",
     [](auto &d) { return gapBetween(d.named(QStringLiteral("newCompany")), d.named(QStringLiteral("companiesList"))); }, 12},
    {"New company filled", [](auto &d) { return drawnAs(d, "New company", "filled", false); }, 1},
};

// The users page is opened once and stays open through both rounds, so the dark figures are read
// from widgets that were first drawn light and then restyled.
TEST(ScreenSweepAdmin, TheUserListAndItsDialogsInBothThemes) {
  // Declared first, so it is destroyed last, after the window and the world that the theme changes
  // were made in.
  theme_looks::PaletteKeeper keep;
  AppWorld w;
  const QString me = signInAs(w, QStringLiteral("root@example.nl"), QStringLiteral("system_admin"));
  w.backend.createUser(QStringLiteral("ann@example.nl"), QStringLiteral("secret-pass"));
  w.start();
  AdminWindow s(w, me, QSize(1400, 900));
  // This form of settleUntil is not handed the clock, so the condition moves it on itself. Without
  // that step, work waiting on the test clock would not come due.
  ASSERT_TRUE(settleUntil([&] {
    w.clock.advance(1);
    return s.controller().state().profile.has_value() && uncovered(s);
  }));
  // The 2 matches the two accounts of this world, root and Ann. An account added above has to be
  // counted here too.
  AdminScreen *users = openUsers(s, 2);
  ASSERT_NE(users, nullptr);
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    const QString look = lookName(brightness);
    SCOPED_TRACE(look.toStdString());
    applyLook(s, brightness);
    widget_inspector::saveInspection(s.shell.get(), QStringLiteral("sweep_admin_users_") + look);
    // The inspection is made anew in each round, after applyLook, since one taken earlier would
    // hold the previous theme's colours.
    expectFigures(WindowInspection(s.shell.get()), userListFigures);

    // The user dialog's figures are kept with the user administration's (screen_sweep_users_test.cpp).
    QTest::mouseClick(visibleChild<QToolButton>(users, QStringLiteral("adminCompanies")), Qt::LeftButton);
    // The dialog has to be open without holding up the click: a mouseClick that returned only
    // after closing would leave nothing to find here.
    QDialog *companies = shownDialog(QStringLiteral("companiesDialog"));
    ASSERT_NE(companies, nullptr);
    s.frame();
    widget_inspector::saveInspection(companies, QStringLiteral("sweep_admin_companies_") + look);
    expectFigures(WindowInspection(companies), companiesFigures);
    companies->reject();
    // Closing it reads the companies and the users again.
    ASSERT_TRUE(settleUntil([&] {
      // All three conditions are needed before the next round: the dialog gone, the reload
      // finished and the table showing again. Otherwise the dark dump could catch the page halfway
      // through loading.
      w.clock.advance(1);
      return !dialogShown(QStringLiteral("companiesDialog")) && !users->loading() && users->table()->isVisible();
    }));
  }
}

// The drawn widgets named `name`, top to bottom.
std::vector<const InspectedWidget *> allNamed(const WindowInspection &d, const char *name) {
  // This only filters; the order is the one where() delivers. firstNamed() relies on it, taking
  // the front as the topmost widget.
  return d.where([&](const InspectedWidget &i) { return i.objectName == QLatin1String(name); });
}

const InspectedWidget *firstNamed(const WindowInspection &d, const char *name) {
  // Meant for names that several widgets share, such as the health cards. Null when none is drawn,
  // which the figures turn into -1 or 0.
  const auto found = allNamed(d, name);
  return found.empty() ? nullptr : found.front();
}

// These are read with the health page still at its top; what lies at its foot is in panelFigures.
const std::vector<Figure> healthFigures = {
    {"column at most 620 wide", [](auto &d) { return widthOf(firstNamed(d, "healthCard")); }, 620},
    {"meter bar 8 high",
     [](auto &d) {
       // The bar is the meter row's last child, under its label line.
       const InspectedWidget *meter = firstNamed(d, "healthMeter");
       if (!meter) return -1;
       // Only direct children of the meter are compared, so a widget nested inside its label line
       // cannot be taken for the bar.
       const auto parts = d.where([&](const InspectedWidget &i) { return i.widget->parentWidget() == meter->widget.data(); });
       return parts.empty() ? -1 : parts.back()->geometry.height();
     },
     8},
    {"trend line 28 with 6 above and 2 below", [](auto &d) { return heightOf(firstNamed(d, "healthTrend")); }, 36},
    {"card title bold", [](auto &d) { const auto *t = firstNamed(d, "healthCardTitle"); return t ? t->fontWeight : -1; }, 700},
    {"refresh tooltip Refresh",
     [](auto &d) { const auto *r = firstNamed(d, "healthRefresh"); return r && r->toolTip == QLatin1String("Refresh") ? 1 : 0; }, 1},
    {"last updated in secondary ink",
     [](auto &d) { const auto *u = firstNamed(d, "healthUpdated"); return u && u->ink.is("onSurfaceVariant") ? 1 : 0; }, 1},
};

// Checked against a second inspection of the same page, made after it has been scrolled to its
// end.
const std::vector<Figure> panelFigures = {
    {"retention run's status icon 16 wide",
     [](auto &d) {
       const auto *run = firstNamed(d, "retentionRun");
       if (!run) return -1;
       // Children without an icon have an empty iconName and drop out, which leaves the status
       // icon in front.
       const auto icons = d.where([&](const InspectedWidget &i) {
         return i.widget->parentWidget() == run->widget.data() && !i.iconName.isEmpty();
       });
       return icons.empty() ? -1 : icons.front()->geometry.width();
     },
     16},
    {"no alerts in secondary ink",
     [](auto &d) { const auto *n = firstNamed(d, "alertsNone"); return n && n->ink.is("onSurfaceVariant") ? 1 : 0; }, 1},
    {"retention hint small and secondary",
     [](auto &d) {
       // The hint is found by its full sentence, so this figure also pins the wording: a changed
       // word finds nothing and gives 0, just as a wrong ink or a size of 12 or more does.
       const auto *hint = d.withText(QStringLiteral(
           "Daily at 03:45. Trash: notes / folders / attachments. Consents: IP addresses cleared / records removed."));
       return hint && hint->ink.is("onSurfaceVariant") && hint->fontPixelSize < 12 ? 1 : 0;
     },
     1},
};

// The page is opened with exactly one file in its list, the one uploaded in Ann's name.
const std::vector<Figure> orphanFigures = {
    {"Download all outlined", [](auto &d) { return drawnAs(d, "Download all (.zip)", "outlined", false); }, 1},
    {"Delete all filled", [](auto &d) { return drawnAs(d, "Delete all", "filled", false); }, 1},
    {"refresh tooltip Refresh",
     [](auto &d) { const auto *r = firstNamed(d, "orphanRefresh"); return r && r->toolTip == QLatin1String("Refresh") ? 1 : 0; }, 1},
};

// The test window is 1400 wide, so the column has room to reach its limit and the limit itself is
// what gets measured.
const std::vector<Figure> wrenpostFigures = {
    {"column at most 720 wide", [](auto &d) { return widthOf(firstNamed(d, "wrenpostConnectionPanel")); }, 720},
    {"introduction muted",
     [](auto &d) {
       const auto *intro = d.withText(QStringLiteral(
           "Which mail sequence starts at which event. Wrenpost sends and follows up the emails; Marlowen only gives the "
           "start signal."));
       return intro && intro->ink.is("onSurfaceVariant") ? 1 : 0;
     },
     1},
    {"refresh tooltip Refresh",
     [](auto &d) { const auto *r = firstNamed(d, "wrenpostRefresh"); return r && r->toolTip == QLatin1String("Refresh") ? 1 : 0; }, 1},
};

// Everything the pages are to show is put in the backend before the app starts. Unlike the users
// page, each page here is opened and left again in each round.
TEST(ScreenSweepAdmin, TheOperationsPagesInBothThemes) {
  theme_looks::PaletteKeeper keep;
  AppWorld w;
  const QString me = signInAs(w, QStringLiteral("root@example.nl"), QStringLiteral("system_admin"));
  const QString ann = w.backend.createUser(QStringLiteral("ann@example.nl"), QStringLiteral("secret-pass"));
  {
    // A file that no note of Ann's refers to.
    OwnDevice annDevice(w, QStringLiteral("ann@example.nl"));
    // The upload is waited for, so the file is stored before the app starts. It lies in a folder
    // named after Ann's id, and it is the single item the orphans page is later waited on to list.
    await(annDevice.client.storage().upload(QStringLiteral("attachments"), ann + QStringLiteral("/left-behind.bin"),
                                            QByteArray(2048, 'x')));
  }
  // Recorded twice, as a line needs two points to run between.
  w.backend.recordHealthSample();
  w.backend.recordHealthSample();
  // One successful run for the retention panel, whose `retentionRun` row is waited for and
  // measured below. The keys inside `result` are data the app reads, so they keep their spelling.
  w.backend.insertServerRows(QStringLiteral("retention_runs"),
                             Json::array({Json{{"task", "consent"}, {"ran_at", "2026-03-01T03:45:00Z"}, {"ok", true},
                                               {"result", {{"ips_gewist", 3}, {"records_verwijderd", 2}}}}}));
  w.start();
  AdminWindow s(w, me, QSize(1400, 900));
  ASSERT_TRUE(settleUntil([&] {
    w.clock.advance(1);
    return s.controller().state().profile.has_value() && uncovered(s);
  }));
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    const QString look = lookName(brightness);
    SCOPED_TRACE(look.toStdString());
    applyLook(s, brightness);

    ServerHealthScreen *health = s.open<ServerHealthScreen>(QStringLiteral("serverHealth"));
    ASSERT_NE(health, nullptr);
    // Both panels are awaited before even the top of the page is read, so that the page has its
    // full height and nothing moves between the two dumps.
    ASSERT_TRUE(settleUntil([&] {
      return !health->findChildren<QWidget *>(QStringLiteral("retentionRun")).isEmpty() &&
             health->findChild<QLabel *>(QStringLiteral("alertsNone")) != nullptr;
    }));
    s.frame();
    widget_inspector::saveInspection(s.shell.get(), QStringLiteral("sweep_admin_health_") + look);
    expectFigures(WindowInspection(s.shell.get()), healthFigures);
    // The two panels close the page: scrolled to, as a person scrolls.
    auto *body = health->findChild<QScrollArea *>(QStringLiteral("healthBody"));
    ASSERT_NE(body, nullptr);
    // The maximum is known only once the content is laid out, which is why this comes after the
    // wait and a frame. Another frame follows so the dump shows the scrolled position.
    body->verticalScrollBar()->setValue(body->verticalScrollBar()->maximum());
    s.frame();
    widget_inspector::saveInspection(s.shell.get(), QStringLiteral("sweep_admin_health_panels_") + look);
    expectFigures(WindowInspection(s.shell.get()), panelFigures);
    // Going back after each page lets the next one be opened from the same starting point.
    s.back();

    OrphanAttachmentsScreen *orphans = s.open<OrphanAttachmentsScreen>(QStringLiteral("orphanAttachments"));
    ASSERT_NE(orphans, nullptr);
    // The list is tested for being there before its size is asked, since it is read through a
    // pointer-like value that is empty until the files have been fetched.
    ASSERT_TRUE(settleUntil([&] { return orphans->model().items() && orphans->model().items()->size() == 1; }));
    s.frame();
    widget_inspector::saveInspection(s.shell.get(), QStringLiteral("sweep_admin_orphans_") + look);
    expectFigures(WindowInspection(s.shell.get()), orphanFigures);
    s.back();

    WrenpostSettingsScreen *wrenpost = s.open<WrenpostSettingsScreen>(QStringLiteral("wrenpostSettings"));
    ASSERT_NE(wrenpost, nullptr);
    // Nothing was planted for this page, so there is no row to wait for and the end of loading is
    // the whole condition.
    ASSERT_TRUE(settleUntil([&] { return !wrenpost->loading(); }));
    s.frame();
    widget_inspector::saveInspection(s.shell.get(), QStringLiteral("sweep_admin_wrenpost_") + look);
    expectFigures(WindowInspection(s.shell.get()), wrenpostFigures);
    // The last page is left as well, so the dark round starts where the light one did.
    s.back();
  }
}

}  // namespace screen_sweep_admin_test
