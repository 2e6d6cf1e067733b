// The entries of a template's row menu in the templates list ("Edit template", "Delete template"),
// each clicked as a person clicks it in the app's window, with the template read back afterwards.
#include <gtest/gtest.h>

#include <QListView>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "app/data/local_notes_repository.h"
#include "app/note_actions/templates_panel.h"
#include "app/note_session/note_session.h"
#include "app/shell/shell_note_actions.h"
#include "app/shell/shell_repo.h"
#include "app/shell/sidebar/sidebar_view.h"
#include "tests/app/shell/shell_on_screen.h"

namespace template_menu_window_test {

using shell_on_screen::ShellOnScreen;

// Each case pairs a menu entry's data value with a check of the result, and one parameterised body
// runs them all. The body stores a single template, opens the templates panel from the sidebar,
// opens the row's menu, clicks the matching entry and polls the check until it holds. The stages
// depend on their order: the panel must list its row before a click position can be taken from it.
struct TemplateEntry {
  // Compared with the data of the menu's actions; it also ends the test's name and the
  // screenshot's, so it must keep to letters, digits and underscores, as gtest demands of
  // parameter names.
  const char *value;
  // Holds once the entry did its work on the template.
  std::function<bool(ShellController &, const NoteMeta &template_, LocalNotesRepository &)> done;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of the type.
void PrintTo(const TemplateEntry &e, std::ostream *os) { *os << e.value; }

class TemplateRowMenu : public ::testing::TestWithParam<TemplateEntry> {};

TEST_P(TemplateRowMenu, ClickedOnTheTemplatesRowDoesItsWork) {
  const TemplateEntry &e = GetParam();
  AppWorld world;
  const QString user = world.signIn();
  world.start();
  ShellOnScreen s(world);
  ASSERT_NE(s.shell, nullptr);
  ShellController &ctl = s.controller();
  auto *store = dynamic_cast<LocalNotesRepository *>(ctl.repo().notes().get());
  ASSERT_NE(store, nullptr);
  const NoteMeta daily = await(store->createTemplate(Json::object(), QStringLiteral("Daily")));
  await(ctl.refreshSidebar());

  // The templates entry at the foot of the sidebar, then the "⋮" at the right of the row.
  QToolButton *entry = nullptr;
  for (SidebarView *sidebar : s.shell->findChildren<SidebarView *>())
    for (QToolButton *button : sidebar->findChildren<QToolButton *>())
      if (button->isVisible() && button->text() == ctl.texts().templates()) entry = button;
  ASSERT_NE(entry, nullptr);
  QTest::mouseClick(entry, Qt::LeftButton);
  QListView *rows = nullptr;
  // The panel may not exist yet, so both pointers are looked up afresh on each poll. A count of 1
  // means row 0 is the template stored above.
  ASSERT_TRUE(settleUntil([&] {
    auto *panel = s.shell->findChild<TemplatesPanel *>();
    rows = panel && panel->isVisible() ? panel->findChild<QListView *>(QStringLiteral("templatesList")) : nullptr;
    return rows && rows->model()->rowCount() == 1;
  }));
  s.frame();
  const QRect row = rows->visualRect(rows->model()->index(0, 0));
  // visualRect is in viewport coordinates, so the click goes to the viewport: a row whose right()
  // is 299 is clicked at x = 279.
  QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, QPoint(row.right() - 20, row.center().y()));
  QMenu *menu = nullptr;
  ASSERT_TRUE(settleUntil([&] { return (menu = s.shell->findChild<QMenu *>(QStringLiteral("templateRowMenu"))); }));
  QAction *chosen = nullptr;
  // Matching on data instead of the label keeps the choice independent of the language shown.
  for (QAction *a : menu->actions())
    if (a->data().toString() == QLatin1String(e.value)) chosen = a;
  ASSERT_NE(chosen, nullptr);
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());

  EXPECT_TRUE(settleUntil([&] { return e.done(ctl, daily, *store); }));
  s.shoot(QStringLiteral("template_menu_") + QString::fromLatin1(e.value));
}

INSTANTIATE_TEST_SUITE_P(
    HomeWindow, TemplateRowMenu,
    ::testing::Values(TemplateEntry{"edit",
                                    [](ShellController &ctl, const NoteMeta &t, LocalNotesRepository &) {
                                      // There may be no session until the template opens, so the
                                      // pointer is tested before its meta is read.
                                      return ctl.session() && ctl.session()->meta().id == t.id;
                                    }},
                      TemplateEntry{"delete",
                                    [](ShellController &, const NoteMeta &t, LocalNotesRepository &store) {
                                      for (const NoteMeta &left : await(store.fetchTemplates()))
                                        if (left.id == t.id) return false;
                                      return true;
                                    }}),
    [](const ::testing::TestParamInfo<TemplateEntry> &info) { return std::string(info.param.value); });

}  // namespace template_menu_window_test
