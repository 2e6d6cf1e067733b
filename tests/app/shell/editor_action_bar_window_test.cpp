// The buttons of the open note's action bar above the tabs, each clicked as a person clicks it in
// the home window, with what it asks answered on screen and its effect read back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "app/editing/note_find_bar.h"
#include "app/settings/app_settings.h"
#include "app/shell/shell_repo.h"
#include "app/shell/sidebar/sidebar_view.h"
#include "engine/core/document/node.h"
#include "tests/app/shell/shell_on_screen.h"

namespace editor_action_bar_window_test {

using shell_on_screen::ShellOnScreen;

struct Home {
  AppWorld world;
  QString user;
  std::unique_ptr<ShellOnScreen> s;
  NoteMeta note;

  Home() : user(world.signIn()) {
    world.start();
    s = std::make_unique<ShellOnScreen>(world);
    note = await(ctl().repo().createNote(std::nullopt, QStringLiteral("Diary")));
    await(ctl().selectNote(note, false));
    s->frame();
  }
  ShellController &ctl() { return s->controller(); }
  std::optional<NoteMeta> stored() {
    const QList<NoteMeta> found = await(ctl().repo().notes()->fetchNotesByIds(QStringList(note.id)));
    return found.isEmpty() ? std::nullopt : std::optional<NoteMeta>(found.first());
  }
  QString firstLine() {
    EditorPage *page = s->activePage();
    if (!page || !page->editorState()) return QString();
    const NodePtr first = page->editorState()->document().root()->childAtIndexOrNull(0);
    const std::optional<Delta> delta = first ? first->delta() : std::nullopt;
    return delta ? delta->toPlainText() : QString();
  }
  // Shown in the shell's window (the find bar stands in the window itself).
  template <class W>
  W *shown() {
    for (W *w : s->shell->window()->findChildren<W *>())
      if (w->isVisible()) return w;
    return nullptr;
  }
};

struct Button {
  const char *name;
  // What comes before the click.
  std::function<void(Home &)> before;
  // What the click asks, answered as a person answers it.
  std::function<void(Home &)> reply;
  // Holds once the button did its work.
  std::function<bool(Home &)> done;
};

void PrintTo(const Button &b, std::ostream *os) { *os << b.name; }

class ActionBarButtons : public ::testing::TestWithParam<Button> {};

TEST_P(ActionBarButtons, ClickedOnTheOpenNoteDoesItsWork) {
  const Button &b = GetParam();
  Home h;
  if (b.before) b.before(h);
  QToolButton *button = nullptr;
  ASSERT_TRUE(settleUntil([&] {
    button = h.s->shell->findChild<QToolButton *>(QString::fromLatin1(b.name));
    return button && button->isVisible();
  }));
  QTest::mouseClick(button, Qt::LeftButton);
  if (b.reply) b.reply(h);
  EXPECT_TRUE(settleUntil([&] { return b.done(h); }));
  h.s->shoot(QStringLiteral("action_bar_") + QString::fromLatin1(b.name));
}

INSTANTIATE_TEST_SUITE_P(
    HomeWindow, ActionBarButtons,
    ::testing::Values(
        Button{"focusMode", {}, {},
               [](Home &h) { return h.ctl().state().focusMode && !h.shown<SidebarView>(); }},
        Button{"keepOnTop", {}, {},
               [](Home &h) {
                 return h.world.app->settings()->values().alwaysOnTop &&
                        h.s->shell->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
               }},
        Button{"undo",
               [](Home &h) {
                 h.s->type(QStringLiteral("dear diary"));
                 ASSERT_EQ(h.firstLine(), QStringLiteral("dear diary"));
               },
               {}, [](Home &h) { return h.firstLine().isEmpty(); }},
        Button{"find", {}, {}, [](Home &h) { return h.shown<NoteFindBar>() != nullptr; }},
        Button{"lock", {},
               [](Home &h) {
                 shell_on_screen::typeIntoPinPad(h.world.clock, QStringLiteral("2580"));  // the new PIN
                 shell_on_screen::typeIntoPinPad(h.world.clock, QStringLiteral("2580"));  // once more
               },
               [](Home &h) {
                 const std::optional<NoteMeta> stored = h.stored();
                 return stored && stored->locked;
               }}),
    [](const ::testing::TestParamInfo<Button> &info) { return std::string(info.param.name); });

}  // namespace editor_action_bar_window_test
