// The most used screens of the running app read with the inspector in the light and the dark
// theme, one after the other in one window: the home window with a note open, its main menu,
// and the pages the main menu and the sidebar open. Each screen is kept as a dump and a picture
// in the tests' output folder for a person to compare with what the screen should be, and the
// figures a screen is known by are checked here, so that one that drifts is seen.
#include <gtest/gtest.h>

#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "app/note_actions/trash_panel.h"
#include "app/shell/sidebar/sidebar_view.h"
#include "tests/app/shell/shell_on_screen.h"
#include "tests/app/theme/looks.h"
#include "tests/support/menu_inspection.h"
#include "tests/support/screen_figures.h"
#include "tests/support/widget_inspector.h"

namespace screen_sweep_test {

using shell_on_screen::ShellOnScreen;
using shell_on_screen::leavePage;
using shell_on_screen::pushedPage;
using widget_inspector::InspectedWidget;
using widget_inspector::WindowInspection;
using namespace screen_figures;


// The first tab of the strip, and its title.
const InspectedWidget *firstTab(const WindowInspection &drawn) {
  // The hyphen in the prefix matters: the strip itself (tabBarStrip) and the new-note button
  // (tabNew) also begin with "tab" and must not be taken for a tab. The class has to be plain
  // QWidget too, so a named child of another class is passed over.
  const auto tabs = drawn.where([](const InspectedWidget &i) {
    return i.className == QLatin1String("QWidget") && i.objectName.startsWith(QLatin1String("tab-"));
  });
  // Null when no tab is drawn. The tab figures below test for that first and then read -1, or hand
  // the null on to widthOf.
  return tabs.empty() ? nullptr : tabs.front();
}
// Finds the title as a QLabel that is a direct child of the first tab. It reads through the tab
// without testing it, so a caller must know that firstTab is not null, as the title weight and
// left padding figures make sure of.
const InspectedWidget *titleOfTab(const WindowInspection &drawn) {
  const InspectedWidget *tab = firstTab(drawn);
  const auto titles = drawn.where([&](const InspectedWidget &i) {
    return i.className == QLatin1String("QLabel") && i.widget->parentWidget() == tab->widget.data();
  });
  // Without a label the tab stands in for its own title. The left padding then reads 0 instead of
  // 10, so a missing title shows as a failed figure and not as a crash.
  return titles.empty() ? tab : titles.front();
}

// The home window at 1400 x 900 with a note open.
const std::vector<Figure> homeFigures = {
    {"app bar height", [](auto &d) { return heightOf(d.named(QStringLiteral("appBar"))); }, 64},
    {"line under the app bar",
     [](auto &d) {
       // QRect::bottom() is the last row inside the box, top + height - 1. A bar 64 high at top 0
       // has bottom 63, so a line right under it has top 64, which is bottom + 1. A line anywhere
       // else gives -1, so this figure checks the place as well as the height.
       const InspectedWidget *bar = d.named(QStringLiteral("appBar"));
       const InspectedWidget *line = ofClass(d, "AccentFadeLine");
       return bar && line && line->geometry.top() == bar->geometry.bottom() + 1 ? line->geometry.height() : -1;
     },
     2},
    {"sidebar width", [](auto &d) { return widthOf(ofClass(d, "SidebarView")); }, 260},
    {"note list width", [](auto &d) { return widthOf(d.named(QStringLiteral("middleColumn"))); }, 320},
    {"accent hairline right under the note list's search bar, 2 high",
     [](auto &d) {
       // Three things are held by one number: the line touches the search bar, it has the primary
       // colour, and it is 2 high. Failing either of the first two gives -1 whatever the height
       // is.
       const InspectedWidget *bar = d.named(QStringLiteral("searchBar"));
       const InspectedWidget *line = d.named(QStringLiteral("middleHairline"));
       return bar && line && line->geometry.top() == bar->geometry.bottom() + 1 && line->edge.is("primary")
                  ? line->geometry.height()
                  : -1;
     },
     2},
    {"column splitters 9 wide, waiting 800 ms",
     [](auto &d) {
       // Counts the splitters that are right, each comparison adding 1 or 0. Two are expected, so
       // a wrong width, a wrong wait or a missing splitter all lower the result to 1 or less.
       int right = 0;
       // Both directions share one class, so the shape tells them apart: taller than wide stands
       // between columns, wider than tall between sidebar sections.
       for (const InspectedWidget *sp : allOfClass(d, "SectionSplitter"))
         if (sp->geometry.height() > sp->geometry.width())
           right += sp->geometry.width() == 9 && sp->toolTipDelayMs == 800;
       return right;
     },
     2},
    {"sidebar section splitter 9 high, waiting 800 ms",
     [](auto &d) {
       // The same count for the splitters that lie flat, where the thickness is the height. One is
       // expected, so a second right one would fail the figure as well.
       int right = 0;
       for (const InspectedWidget *sp : allOfClass(d, "SectionSplitter"))
         if (sp->geometry.width() > sp->geometry.height())
           right += sp->geometry.height() == 9 && sp->toolTipDelayMs == 800;
       return right;
     },
     1},
    {"sidebar section header height",
     [](auto &d) {
       // The label is only as high as its own layout makes it; the header's height is read from
       // the widget that holds it.
       const InspectedWidget *title = d.withText(QStringLiteral("Folders"));
       return title ? title->widget->parentWidget()->height() : -1;
     },
     52},
    {"section chevron size", [](auto &d) { return widthOf(d.named(QStringLiteral("chevron"))); }, 16},
    {"gap between chevron and section title",
     [](auto &d) {
       // QRect::right() is the last column inside the box, hence the - 1. A chevron 16 wide at x
       // 10 has right 25; a title at x 30 then gives 30 - 25 - 1 = 4.
       const InspectedWidget *chevron = d.named(QStringLiteral("chevron"));
       const InspectedWidget *title = d.withText(QStringLiteral("Folders"));
       return chevron && title ? title->geometry.left() - chevron->geometry.right() - 1 : -1;
     },
     4},
    {"footer rows 48 high",
     [](auto &d) {
       // One is added for each row of the right height, so a single wrong row gives 2 instead of
       // 3. The number tells how many are right, not which.
       int rows = 0;
       for (const char *label : {"Templates", "Vault", "Trash"})
         rows += heightOf(d.buttonWithText(QString::fromLatin1(label))) == 48;
       return rows;
     },
     3},
    {"one tab's width: the room clamped to 200", [](auto &d) { return widthOf(firstTab(d)); }, 200},
    {"tab strip height", [](auto &d) { return heightOf(d.named(QStringLiteral("tabBarStrip"))); }, 40},
    {"note list toggle box width", [](auto &d) { return widthOf(d.named(QStringLiteral("noteListToggle"))); }, 44},
    {"new-note button width", [](auto &d) { return widthOf(d.named(QStringLiteral("tabNew"))); }, 40},
    {"active tab's title weight", [](auto &d) { return firstTab(d) ? titleOfTab(d)->fontWeight : -1; }, 600},
    {"tab's left padding",
     [](auto &d) { return firstTab(d) ? titleOfTab(d)->geometry.left() - firstTab(d)->geometry.left() : -1; }, 10},
    {"tab tooltip wait", [](auto &d) { return firstTab(d) ? firstTab(d)->toolTipDelayMs : -1; }, 600},
    {"breadcrumb text size", [](auto &d) { return d.named(QStringLiteral("breadcrumb"))->fontPixelSize; }, 12},
    {"breadcrumb tooltip wait",
     [](auto &d) {
       // The tooltip's words are compared too, so another button reading Home cannot pass for the
       // breadcrumb's.
       const InspectedWidget *home = d.buttonWithText(QStringLiteral("Home"));
       return home && home->toolTip == QLatin1String("Go to this folder") ? home->toolTipDelayMs : -1;
     },
     500},
    {"title indented 36 under the breadcrumb",
     [](auto &d) {
       // Two left edges are compared here, so no pixel is taken off as it is for a gap between
       // boxes.
       const InspectedWidget *crumb = d.named(QStringLiteral("breadcrumb"));
       const InspectedWidget *title = d.named(QStringLiteral("noteTitle"));
       return crumb && title ? title->geometry.left() - crumb->geometry.left() : -1;
     },
     36},
    {"title weight", [](auto &d) { return d.named(QStringLiteral("noteTitle"))->fontWeight; }, 700},
    {"gap above the pinned format bar",
     [](auto &d) {
       // The same sum as for a sideways gap, from the upper box's last row: a breadcrumb with
       // bottom 139 and a box with top 150 give 150 - 139 - 1 = 10.
       const InspectedWidget *crumb = d.named(QStringLiteral("breadcrumb"));
       const InspectedWidget *box = d.named(QStringLiteral("formatBarBox"));
       return crumb && box ? box->geometry.top() - crumb->geometry.bottom() - 1 : -1;
     },
     10},
    {"gap between the format bar and the title",
     [](auto &d) {
       const InspectedWidget *box = d.named(QStringLiteral("formatBarBox"));
       const InspectedWidget *title = d.named(QStringLiteral("noteTitle"));
       return box && title ? title->geometry.top() - box->geometry.bottom() - 1 : -1;
     },
     14},
};

// The settings page at 1400 x 900.
const std::vector<Figure> settingsFigures = {
    {"section width", [](auto &d) { return widthOf(d.named(QStringLiteral("sectionPanel"))); }, 560},
    {"gap between sections",
     [](auto &d) {
       // Only the first two panels found are measured, and the first must be the upper one; a
       // single panel gives -1.
       const auto panels = d.where([](const InspectedWidget &i) { return i.objectName == QLatin1String("sectionPanel"); });
       return panels.size() > 1 ? panels[1]->geometry.top() - panels[0]->geometry.bottom() - 1 : -1;
     },
     16},
    {"theme card width", [](auto &d) { return widthOf(ofClass(d, "ThemeCard")); }, 108},
    {"gap between theme cards",
     [](auto &d) {
       // Only the gap between the first two cards is read. That there are four is a figure of its
       // own below.
       const auto cards = allOfClass(d, "ThemeCard");
       return cards.size() > 1 ? cards[1]->geometry.left() - cards[0]->geometry.right() - 1 : -1;
     },
     12},
    {"theme cards", [](auto &d) { return int(allOfClass(d, "ThemeCard").size()); }, 4},
    {"switch box width", [](auto &d) { return widthOf(ofClass(d, "AppSwitch")); }, 60},
};

// The profile page once it has loaded.
const std::vector<Figure> profileFigures = {
    {"body width", [](auto &d) { return widthOf(ofClass(d, "SectionPanel")); }, 480},
    {"Save is filled", [](auto &d) { return drawnAs(d, "Save", "filled", false); }, 1},
    {"Manage shared notes is outlined", [](auto &d) { return drawnAs(d, "Manage shared notes", "outlined", false); }, 1},
    {"Delete account is outlined in the error colours",
     [](auto &d) { return drawnAs(d, "Delete account", "outlined", true); }, 1},
};

// The about page: a centred column at most 460 wide, small muted version line.
const std::vector<Figure> aboutFigures = {
    {"column width", [](auto &d) { return d.named(QStringLiteral("helpTitle"))->widget->parentWidget()->width(); }, 460},
    {"room left of the column less the room right of it",
     [](auto &d) {
       // The column's x is taken in window coordinates, because its own position counts from its
       // parent. In a window 1400 wide a column of 460 starts at 470 when centred: 1400 - (470 +
       // 460) - 470 = 0. A result above 0 means it sits too far left, below 0 too far right.
       const QWidget *column = d.named(QStringLiteral("helpTitle"))->widget->parentWidget();
       const int left = column->mapTo(column->window(), QPoint(0, 0)).x();
       return column->window()->width() - (left + column->width()) - left;
     },
     0},
    {"Legal is the app's outlined button", [](auto &d) { return drawnAs(d, "Legal", "outlined", false); }, 1},
    {"version text muted",
     [](auto &d) { return d.named(QStringLiteral("aboutVersion"))->ink.is("onSurfaceVariant") ? 1 : 0; }, 1},
};

// The contact page: the form at most 640 wide, centred.
const std::vector<Figure> contactFigures = {
    {"form width",
     [](auto &d) {
       // The form has no figure by name; its width is that of the widget holding this radio
       // button.
       const InspectedWidget *kind = d.named(QStringLiteral("contactKind_problem"));
       return kind ? kind->widget->parentWidget()->width() : -1;
     },
     640},
    {"five kinds", [](auto &d) { return int(allOfClass(d, "QRadioButton").size()); }, 5},
};

// One row of the table below: a main menu entry to choose, the figures to check on the page it
// opens, and optionally one further page reached from there.
struct Page {
  const char *name;
  // Handed to clickMainMenuPath as the whole path, so it must name an entry at the menu's top
  // level.
  QString menuValue;
  // May be null; the page is then only kept as a dump and a picture.
  const std::vector<Figure> *figures;
  // A button of the page that opens the next page read, as a person opens it; none when there is none.
  const char *opens = nullptr;
  // Names the further page in its output file, as in sweep_shares_ and the look's name. Set it
  // whenever opens is set, for it is read only then.
  const char *opened = nullptr;
};

// Every row is visited in both themes from the home window. The names become part of the file
// names, so two rows with one name would write to the same place.
const Page pages[] = {
    {"settings", QStringLiteral("settings"), &settingsFigures},
    {"profile", QStringLiteral("profile"), &profileFigures, "manageShares", "shares"},
    {"about", QStringLiteral("about"), &aboutFigures},
    {"contact", QStringLiteral("contact"), &contactFigures},
};

// One window goes through everything, so each step has to hand it on as the next expects it: the
// menu closed and every pushed page left again.
TEST(ScreenSweep, EveryScreenIsKeptAsItIsDrawnInBothThemes) {
  theme_looks::PaletteKeeper keep;
  AppWorld world;
  world.signIn();
  world.start();
  // Declared after the world it is built on, so it is destroyed before it.
  ShellOnScreen s(world);
  ASSERT_NE(s.shell, nullptr);
  ShellController &ctl = s.controller();
  const NoteMeta note = await(ctl.repo().createNote(std::nullopt, QStringLiteral("Harbour walk")));
  await(ctl.repo().createNote(std::nullopt, QStringLiteral("Quay list")));
  // Made only to be deleted, so that there is something for the trash at the end of each pass.
  const NoteMeta binned = await(ctl.repo().createNote(std::nullopt, QStringLiteral("Old draft")));
  await(ctl.repo().notes()->softDeleteNote(binned.id));
  // The notes were written through the repo, so the sidebar is brought up to date before anything
  // is read.
  await(ctl.refreshSidebar());
  QWidget *window = s.shell->window();

  for (const theme_looks::Look &look : {theme_looks::looks[0], theme_looks::looks[1]}) {
    SCOPED_TRACE(look.name().toStdString());
    theme_looks::apply(world, look);
    // The home folder's notes in the middle, the note open beside them.
    await(ctl.selectFolder(std::nullopt));
    // Needed in each pass and not just once: the first one ends on the trash.
    await(ctl.selectNote(note, false));
    s.frame();
    widget_inspector::saveInspection(window, QStringLiteral("sweep_home_") + look.name());
    expectFigures(WindowInspection(window), homeFigures);

    // The main menu, as its button opens it.
    QTest::mouseClick(s.shell->findChild<QToolButton *>(QStringLiteral("accountMenu")), Qt::LeftButton);
    QMenu *menu = nullptr;
    // The clock is moved one step per try, then the popup is looked up. The cast gives null for no
    // popup and for one that is not a menu, so the wait goes on until a real menu is up.
    ASSERT_TRUE(settleUntil([&] {
      world.clock.advance(1);
      return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr;
    }));
    widget_inspector::saveInspection(menu, QStringLiteral("sweep_main_menu_") + look.name());
    // Rows 48 high with an 18-px icon 10 px before the label.
    const std::vector<menu_inspection::MenuRow> rows = menu_inspection::inspectMenu(*menu);
    // With no rows the loop below would check nothing and the test would pass.
    ASSERT_FALSE(rows.empty());
    for (const menu_inspection::MenuRow &row : rows) {
      SCOPED_TRACE(row.text.toStdString());
      EXPECT_EQ(row.geometry.height(), 48);
      EXPECT_EQ(row.iconBox.width(), 18);
      // Read off the label's first ink, which sits a pixel or two inside its box.
      EXPECT_GE(row.gapBeforeLabel, 9);
      EXPECT_LE(row.gapBeforeLabel, 12);
    }
    // The pages are reached through the main menu again, so this one must be gone before the first
    // of them is asked for.
    menu->close();
    world.clock.advance(1);
    s.frame();

    for (const Page &p : pages) {
      SCOPED_TRACE(p.name);
      shell_on_screen::clickMainMenuPath(s.shell.get(), world.clock, {p.menuValue});
      QWidget *page = nullptr;
      // pushedPage is tried until it gives a page; the condition also stores it for the steps that
      // follow.
      ASSERT_TRUE(settleUntil(world.clock, 1, [&] { return (page = pushedPage(window)) != nullptr; }));
      // Read once what it loads has come.
      auto loaded = [&](QWidget *shown) {
        // Loaded means that no busy ring is visible anywhere below the page. A page without a ring
        // counts as loaded at the first try, and a hidden ring does not hold it up.
        return settleUntil(world.clock, 10, [&] {
          for (QWidget *ring : shown->findChildren<QWidget *>())
            if (ring->inherits("BusyRing") && ring->isVisible()) return false;
          return true;
        });
      };
      ASSERT_TRUE(loaded(page));
      s.frame();
      // The whole window is inspected, not the page alone, since the about figures measure the
      // column against the window's edges.
      if (p.figures) expectFigures(WindowInspection(window), *p.figures);
      widget_inspector::saveInspection(window,
                                       QStringLiteral("sweep_%1_%2").arg(QString::fromLatin1(p.name), look.name()));
      if (p.opens) {
        auto *button = page->findChild<QPushButton *>(QString::fromLatin1(p.opens));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        QWidget *next = nullptr;
        // Until the second page is pushed, pushedPage can still give the one holding the button.
        // Without the comparison the wait would end on that page and the wrong screen would be
        // kept.
        ASSERT_TRUE(settleUntil(world.clock, 1, [&] { return (next = pushedPage(window)) && next != page; }));
        ASSERT_TRUE(loaded(next));
        s.frame();
        widget_inspector::saveInspection(
            window, QStringLiteral("sweep_%1_%2").arg(QString::fromLatin1(p.opened), look.name()));
        // Pages are left in the reverse of the order they were opened: this one first, then the
        // one that opened it.
        leavePage(next);
        s.frame();
      }
      // Back to the home window before the next row, whose menu path starts there.
      leavePage(page);
      s.frame();
    }

    // The trash, from the sidebar's foot.
    QToolButton *trashEntry = nullptr;
    // The entry is found by its label in the app's own texts, and hidden buttons are passed over.
    // Should several match, the last one is clicked.
    for (QToolButton *b : s.shell->findChild<SidebarView *>()->findChildren<QToolButton *>())
      if (b->isVisible() && b->text() == ctl.texts().trash()) trashEntry = b;
    ASSERT_NE(trashEntry, nullptr);
    QTest::mouseClick(trashEntry, Qt::LeftButton);
    // findChild also finds hidden widgets, so the panel's existence alone would not show that the
    // click has opened it.
    ASSERT_TRUE(settleUntil([&] {
      auto *panel = s.shell->findChild<TrashPanel *>();
      return panel && panel->isVisible();
    }));
    s.frame();
    widget_inspector::saveInspection(window, QStringLiteral("sweep_trash_") + look.name());
  }
}

}  // namespace screen_sweep_test
