// The home window's menus, sheets and tooltips as they are drawn, in the light and the dark theme:
// the main menu's and the tab menu's rows measured on the shown popup (height, icon, the space
// before the label, the lines between groups), the lines of the bottom sheets, the sheet that the
// phone layout's editor actions open at every width, and how long the breadcrumb's and the
// splitters' tooltips wait.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "app/shell/editor_pane.h"
#include "app/shell/shell_repo.h"
#include "app/widgets/section_splitter.h"
#include "tests/app/shell/shell_on_screen.h"
#include "tests/app/theme/looks.h"
#include "tests/support/menu_inspection.h"
#include "tests/support/widget_inspector.h"

namespace menu_look_window_test {

using menu_inspection::MenuRow;
using shell_on_screen::ShellOnScreen;

// Signed in, with a note in a folder open in a tab of its own.
struct Home {
  AppWorld world;
  QString user;
  std::unique_ptr<ShellOnScreen> s;
  NoteMeta note;

  explicit Home(QSize size = QSize(1400, 900)) : user(world.signIn()) {
    world.start();
    s = std::make_unique<ShellOnScreen>(world, size);
    ShellRepo &repo = ctl().repo();
    const Folder trips = await(repo.createFolder(QStringLiteral("Trips"), std::nullopt));
    note = await(repo.createNote(trips.id, QStringLiteral("Packing")));
    await(ctl().selectNote(note, true));
    s->frame();
  }
  ShellController &ctl() { return s->controller(); }
};

QMenu *shownShellMenu(FakeClock &clock) {
  QMenu *menu = nullptr;
  settleUntil(clock, 1, [&] {
    menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    return menu && menu->objectName() == QLatin1String("shellMenu");
  });
  return menu;
}

QStringList valuesAfterLines(const std::vector<MenuRow> &rows) {
  QStringList values;
  for (const MenuRow &r : rows)
    if (r.dividerBefore && r.dividerDrawn) values.append(r.value);
  return values;
}

struct PopupCase {
  const char *name;
  // Opens the menu as a person does.
  std::function<void(Home &)> open;
  bool icons;
  // The entries with a line drawn before them.
  QStringList linesBefore;
};

const PopupCase popups[] = {
    {"mainMenu",
     [](Home &h) { QTest::mouseClick(h.s->shell->findChild<QToolButton *>(QStringLiteral("accountMenu")), Qt::LeftButton); },
     true, {}},
    {"helpMenu",
     [](Home &h) {
       QTest::mouseClick(h.s->shell->findChild<QToolButton *>(QStringLiteral("accountMenu")), Qt::LeftButton);
       ASSERT_TRUE(shell_on_screen::clickMenuEntry(h.world.clock, QStringLiteral("grp_help")));
     },
     true, {QStringLiteral("__menu_back__")}},
    {"tabMenu",
     [](Home &h) {
       auto *tab = h.s->shell->findChild<QWidget *>(QStringLiteral("tab-") + h.note.id);
       ASSERT_TRUE(tab && tab->isVisible());
       QTest::mouseClick(tab, Qt::RightButton, {}, tab->rect().center());
     },
     false, {QStringLiteral("pin")}},
};

// Rows 48 high; where a menu has icons, an 18-pixel icon and 10 pixels before the label (a glyph's
// ink is centred in its box, a pixel either way; a letter's ink starts a pixel or two into its box);
// a line wherever an entry asks for one.
TEST(MenuLooks, PopupRowsIconsAndLinesAsMeasuredOnTheShownMenuInBothThemes) {
  theme_looks::PaletteKeeper keep;
  Home h;
  for (const theme_looks::Look &look : {theme_looks::looks[0], theme_looks::looks[1]}) {
    theme_looks::apply(h.world, look);
    for (const PopupCase &c : popups) {
      SCOPED_TRACE(look.name().toStdString() + " " + c.name);
      c.open(h);
      QMenu *menu = shownShellMenu(h.world.clock);
      ASSERT_NE(menu, nullptr);
      const std::vector<MenuRow> rows = menu_inspection::inspectMenu(*menu);
      menu->grab().save(QStringLiteral(MARLOWEN_TEST_OUTPUT_DIR "/menu_%1_%2.png").arg(QString::fromLatin1(c.name), look.name()));
      ASSERT_GE(rows.size(), 3u);
      for (const MenuRow &r : rows) {
        SCOPED_TRACE(r.text.toStdString());
        EXPECT_EQ(r.geometry.height(), 48);
        if (c.icons) {
          EXPECT_FALSE(r.iconName.isEmpty());
          EXPECT_EQ(r.iconBox.width(), 18);
          EXPECT_LE(r.iconInkExtent, 18);
          // The label's first letter may stand a pixel or two inside its box.
          EXPECT_GE(r.gapBeforeLabel, 9);
          EXPECT_LE(r.gapBeforeLabel, 12);
        } else {
          EXPECT_TRUE(r.iconName.isEmpty());
          EXPECT_TRUE(r.iconBox.isEmpty());
        }
      }
      if (c.icons) {
        // Drawn at 18, not at the style's 16: the widest glyph reaches past 16 * 20 / 24.
        int widest = 0;
        for (const MenuRow &r : rows) widest = std::max(widest, r.iconInkExtent);
        EXPECT_GE(widest, 14);
      }
      EXPECT_EQ(valuesAfterLines(rows), c.linesBefore);
      menu->close();
      // A closed menu hands over no choice a tick later.
      h.world.clock.advance(1);
      ASSERT_TRUE(settleUntil([] { return QApplication::activePopupWidget() == nullptr; }));
    }
  }
}

// The rows of the shown bottom sheet, with a line item's place marked by "—".
QStringList sheetRows(QListWidget &list) {
  QStringList rows;
  for (int i = 0; i < list.count(); ++i) {
    const QListWidgetItem *item = list.item(i);
    rows.append(item->flags() & Qt::ItemIsEnabled ? item->data(Qt::UserRole).toString() : QStringLiteral("—"));
  }
  return rows;
}

// Whether the line items are drawn: each a line across the list, in another colour than its rows.
bool linesDrawn(QListWidget &list) {
  for (int i = 0; i < list.count(); ++i) {
    if (list.item(i)->flags() & Qt::ItemIsEnabled) continue;
    list.scrollToItem(list.item(i), QAbstractItemView::PositionAtCenter);
    const QImage shot = list.viewport()->grab().toImage();
    const QRect line = list.visualItemRect(list.item(i));
    if (line.height() < 1 || line.height() > 2) return false;
    const QRgb row = shot.pixel(line.center().x(), line.top() - 10) | 0xFF000000;
    if ((shot.pixel(line.center().x(), line.top()) | 0xFF000000) == row) return false;
  }
  return true;
}

QDialog *shownSheet(FakeClock &clock) { return shell_on_screen::waitForDialogNamed(clock, QStringLiteral("menuSheet")); }

// The phone layout's editor actions open a bottom sheet at every width (also where the main menu
// is a popup), with a line drawn where an entry asks for one.
TEST(MenuLooks, SheetsOfThePhoneLayoutAtEveryWidthDrawTheirLines) {
  theme_looks::PaletteKeeper keep;
  for (const int width : {400, 650}) {
    SCOPED_TRACE(width);
    Home h(QSize(width, 900));
    for (const theme_looks::Look &look : {theme_looks::looks[0], theme_looks::looks[1]}) {
      SCOPED_TRACE(look.name().toStdString());
      theme_looks::apply(h.world, look);
      QToolButton *more = nullptr;
      ASSERT_TRUE(settleUntil([&] {
        more = h.s->shell->findChild<QToolButton *>(QStringLiteral("editorActionsSheet"));
        return more && more->isVisible();
      }));
      QTest::mouseClick(more, Qt::LeftButton);
      QDialog *sheet = shownSheet(h.world.clock);
      ASSERT_NE(sheet, nullptr) << "a sheet, not a popup";
      auto *list = sheet->findChild<QListWidget *>();
      ASSERT_NE(list, nullptr);
      const QStringList rows = sheetRows(*list);
      ASSERT_TRUE(rows.indexOf(QStringLiteral("pdf")) > 0 && rows.indexOf(QStringLiteral("json")) > 0)
          << rows.join(u',').toStdString();
      EXPECT_EQ(rows.at(rows.indexOf(QStringLiteral("pdf")) - 1), QStringLiteral("—")) << rows.join(u',').toStdString();
      EXPECT_EQ(rows.at(rows.indexOf(QStringLiteral("json")) - 1), QStringLiteral("—")) << rows.join(u',').toStdString();
      EXPECT_EQ(rows.count(QStringLiteral("—")), 2);
      EXPECT_TRUE(linesDrawn(*list));
      sheet->grab().save(QStringLiteral(MARLOWEN_TEST_OUTPUT_DIR "/sheet_editor_%1_%2.png").arg(width).arg(look.name()));
      // A click on a line chooses nothing.
      const int line = rows.indexOf(QStringLiteral("—"));
      list->scrollToItem(list->item(line), QAbstractItemView::PositionAtCenter);
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(line)).center());
      EXPECT_TRUE(sheet->isVisible());
      sheet->reject();
      ASSERT_TRUE(settleUntil(h.world.clock, 1, [&] { return shownSheet(h.world.clock) == nullptr; }));

    }
  }
}

// The wait before a tooltip shows, as the inspector reads it and as the application asks the
// widget's style when the pointer comes to rest.
TEST(MenuLooks, BreadcrumbAndSplitterTooltipsWaitTheirOwnTime) {
  Home h;
  // Saved first: saving runs the event loop, which may build the breadcrumb again and so free
  // the widgets an inspection taken before it points at.
  widget_inspector::saveInspection(h.s->shell.get(), QStringLiteral("tooltips_home"));
  const widget_inspector::WindowInspection drawn(h.s->shell.get());
  const QString crumbTip = h.ctl().texts().breadcrumbGoToFolder();
  struct Waits {
    QString tip;
    int ms;
  };
  const Waits cases[] = {{crumbTip, 500},
                         {h.ctl().texts().sidebarWidthResizeHint(), 800},
                         {h.ctl().texts().notesColumnResizeHint(), 800},
                         {h.ctl().texts().sidebarResizeHint(), 800}};
  for (const Waits &c : cases) {
    SCOPED_TRACE(c.tip.toStdString());
    const auto shown = drawn.where([&](const widget_inspector::InspectedWidget &w) { return w.toolTip == c.tip; });
    ASSERT_FALSE(shown.empty());
    for (const widget_inspector::InspectedWidget *w : shown) {
      EXPECT_EQ(w->toolTipDelayMs, c.ms) << w->className.toStdString();
      ASSERT_NE(w->widget.data(), nullptr);
      EXPECT_EQ(w->widget->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, w->widget), c.ms);
    }
  }
  // The wait is the widget's own: the rest of the window keeps the style's.
  const widget_inspector::InspectedWidget *title = drawn.named(QStringLiteral("noteListToggle"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->toolTipDelayMs, QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay));
}

}  // namespace menu_look_window_test
