// The AI workspace as the running home window draws it, in the light and the dark theme. Ann has
// connected an AI client, which leaves a grant that only reads; she allows it to write on the AI
// connections page and makes a workspace with the folder section's robot button, as a person
// does. Then its folder row, the middle column inside it (title pill, a subfolder row, the badge
// of a note the client wrote), a new note there and a search that finds a note in it are read:
// rows a delegate paints off their pixels, widgets with the inspector.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "app/account/mcp_connections_screen.h"
#include "app/l10n/app_localizations.h"
#include "app/settings_screen/settings_screen.h"
#include "app/shell/notelist/note_list_model.h"
#include "app/shell/notelist/note_list_view.h"
#include "app/shell/sidebar/folder_tree_model.h"
#include "app/shell/sidebar/folder_tree_view.h"
#include "app/shell/sidebar/sidebar_view.h"
#include "localbackend/local_backend.h"
#include "tests/app/shell/shell_on_screen.h"
#include "tests/app/theme/looks.h"
#include "tests/support/painted_pixels.h"
#include "tests/support/screen_figures.h"
#include "tests/support/widget_inspector.h"

namespace screen_sweep_workspace_test {

using shell_on_screen::ShellOnScreen;
using widget_inspector::InspectedWidget;
using widget_inspector::WindowInspection;
using namespace painted_pixels;
using namespace screen_figures;

// Turns a yes/no check into the figure 1 or 0, so a condition can stand in the same tables as the
// measured sizes, with 1 as its expected value.
int holds(bool test) { return test ? 1 : 0; }

// The red that the title pill, the note's title field and the search result's icon are compared
// with, either as it is or as a tint over the ground measured next to them.
const QColor workspaceRed(0xFF, 0x4D, 0x4F);

// The columns `text` inks when set in `font`, dark on light: what a label of that size and weight
// takes across, to be compared with the label as drawn.
int inkWidthOf(const QString &text, QFont font) {
  // The text starts at column 10 in a box 180 wide, so ink that leans out to the left still lands
  // on the image. A label wider than that box would be cut and measured too short; the one
  // measured here is "AI".
  QImage image(200, 60, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRect(10, 0, 180, 60), Qt::AlignLeft | Qt::AlignVCenter, text);
  }
  // First and last inked column, -1 while none is found. A column counts once a pixel in it is
  // darker than 150, which for black on white means about 41 % ink, the same share labelInkWidth
  // asks for. Ink from column 11 to column 20 gives 20 - 11 + 1 = 10; no ink gives 0.
  int first = -1, last = -1;
  for (int x = 0; x < image.width(); ++x)
    for (int y = 0; y < image.height(); ++y)
      if (qRed(image.pixel(x, y)) < 150) {
        if (first < 0) first = x;
        last = x;
      }
  return first < 0 ? 0 : last - first + 1;
}

// Starts from the widget's own font, so the reference label is set in the family the widget draws
// with and differs only in the size and weight the figure asks for.
QFont labelFont(const QWidget *on, int pixelSize) {
  QFont f = on->font();
  f.setPixelSize(pixelSize);
  f.setWeight(QFont::Bold);
  return f;
}

// The columns inside `box` (from `fromX`) where the primary colour's ink stands out of the tint.
int labelInkWidth(const QImage &image, const QRect &box, int fromX, const QColor &primary, QRgb tint) {
  // Works like inkWidthOf, but on a drawn label: the scan covers the whole height of the box, and
  // `fromX` lets a caller begin after an icon that is inked in the same colour.
  int first = -1, last = -1;
  for (int x = fromX; x <= box.right(); ++x)
    for (int y = box.top(); y <= box.bottom(); ++y) {
      const QRgb px = image.pixel(x, y);
      const int towards = std::abs(qRed(px) - qRed(tint)) + std::abs(qGreen(px) - qGreen(tint)) + std::abs(qBlue(px) - qBlue(tint));
      // The full distance from the tint to the primary colour, summed over the three channels;
      // `towards` is how far this pixel has moved from the tint. With a full distance of 300, a
      // pixel 123 away counts (41 %) and one 122 away does not (40 %).
      const int whole = std::abs(primary.red() - qRed(tint)) + std::abs(primary.green() - qGreen(tint)) +
                        std::abs(primary.blue() - qBlue(tint));
      // The test for `whole > 0` comes first because a tint equal to the primary colour would
      // otherwise divide by zero; no column counts then and the width is 0.
      if (whole > 0 && towards * 100 / whole >= 41) {
        if (first < 0) first = x;
        last = x;
      }
    }
  return first < 0 ? 0 : last - first + 1;
}

// ---------------------------------------------------------------------------------------------
// Ann's home window with an AI client that may write and the workspace she made with the
// folder section's button, selected.

struct Workspace {
  // Members are destroyed in reverse order, so the shell goes before the world it was built on,
  // and this keeper goes last, after both.
  theme_looks::PaletteKeeper keep;
  AppWorld world;
  // Ids of Ann's account, of Bob's shared folder and of the note in it; the constructor fills
  // them, and the tests find rows by them.
  QString ann, team, fromAssistant;
  std::unique_ptr<ShellOnScreen> s;
  // A copy of the folder as the app's state held it when it was found. Until then its
  // `agentWorkspace` is false, which the waits below use as their sign that nothing has been found
  // yet.
  Folder workspace;

  // Takes the id of the first inserted row, so the insert must have returned at least one row with
  // a string id.
  static QString idOf(const Json &rows) { return fromStd(rows[0]["id"].get<std::string>()); }

  Workspace() {
    // Bob shares his folder Team with Ann, holding a note an AI client wrote: the list reads a
    // shared folder from the server, which knows when an AI client last changed a note.
    const QString bob = world.backend.createUser(QStringLiteral("bob@example.org"), QStringLiteral("secret-pass"));
    team = idOf(world.backend.insertAs(bob, QStringLiteral("folders"), Json{{"name", "Team"}}));
    fromAssistant = idOf(world.backend.insertAs(
        bob, QStringLiteral("notes"),
        Json{{"folder_id", toStd(team)}, {"title", "From the assistant"}, {"ai_touched_at", "2026-01-02T10:00:00Z"}}));
    // The invitation goes by e-mail address, because Ann has no id here until she signs in a few
    // lines below.
    const QString share = idOf(world.backend.insertAs(
        bob, QStringLiteral("shares"),
        Json{{"folder_id", toStd(team)}, {"invited_email", "ann@example.org"}, {"permission", "read"}}));
    ann = world.signIn(QStringLiteral("ann@example.org"));
    // Accepting comes after the sign-in, since `grantee_id` needs the id that signIn has just
    // returned.
    world.backend.updateAs(ann, QStringLiteral("shares"), QStringLiteral("id=eq.") + share,
                           Json{{"grantee_id", toStd(ann)}, {"status", "accepted"}});
    // The grant an AI client's connection leaves: it reads, it does not write.
    world.backend.insertAs(ann, QStringLiteral("mcp_grants"), Json{{"client_name", "Helper"}});
    // The share and the grant are in place before the world starts and the shell is built, so the
    // home window never runs without them.
    world.start();
    s = std::make_unique<ShellOnScreen>(world);
    // Every test begins in the first look, whatever look was applied before it.
    theme_looks::apply(world, theme_looks::looks[0]);
  }
  ShellController &ctl() { return s->controller(); }
  QWidget *window() { return s->shell->window(); }
  const AppLocalizations &texts() { return ctl().texts(); }
  // The window may hold more than one sidebar, so the visible one is taken. The answer is null
  // while none is visible, and allowWritingAsAPerson uses that to tell whether home is back.
  SidebarView *sidebar() {
    for (SidebarView *v : s->shell->findChildren<SidebarView *>())
      if (v->isVisible()) return v;
    return nullptr;
  }
  NoteListView *noteList() { return s->shell->findChild<NoteListView *>(); }

  // Settings, "AI connections", the grant's menu, "Allow writing"; then back home.
  bool allowWritingAsAPerson() {
    // Each step that fails records its number and returns false through the comma operator, so a
    // caller's ASSERT_TRUE stops the test and the log tells how far the walk came.
    SettingsScreen *settings = shell_on_screen::openSettings(world, s->shell.get());
    if (!settings) return ADD_FAILURE() << "step 1", false;
    // A row is a button with the `settingsRow` property that has a label with the page's name
    // inside it. Both are asked for, so another button with the same words is not clicked.
    QPushButton *row = nullptr;
    for (QPushButton *b : settings->findChildren<QPushButton *>())
      for (QLabel *l : b->findChildren<QLabel *>())
        if (b->property("settingsRow").toBool() && l->text() == texts().mcpConnections()) row = b;
    if (!row) return ADD_FAILURE() << "step 2", false;
    s->frame();
    QTest::mouseClick(row, Qt::LeftButton);
    McpConnectionsScreen *screen = nullptr;
    // The screen is looked up afresh on each try, since it appears only some time after the click.
    // The wait also asks for exactly one grant, the one the constructor inserted, so the menu
    // button below belongs to it.
    if (!settleUntil(world.clock, 10, [&] {
          screen = nullptr;
          for (McpConnectionsScreen *shown : window()->findChildren<McpConnectionsScreen *>())
            if (shown->isVisible()) screen = shown;
          return screen && screen->grants() && screen->grants()->size() == 1;
        }))
      return ADD_FAILURE() << "step 3", false;
    s->frame();
    auto *more = screen->findChild<QToolButton *>(QStringLiteral("mcpGrantMenu"));
    if (!more) return ADD_FAILURE() << "step 4", false;
    const QString allow = texts().mcpWriteAllow();
    // Queued before the click that opens the menu, because a menu can run its own event loop and
    // hold that click until it closes; the queued call then runs inside that loop. If no menu is
    // open by then, nothing is chosen and the wait for the badge ends in "step 5".
    QTimer::singleShot(0, [allow] {
      auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
      if (!menu) return;
      for (QAction *a : menu->actions())
        if (a->text() == allow) QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
    });
    QTest::mouseClick(more, Qt::LeftButton);
    world.clock.advance(1);
    // The badge on the grant shows that the choice took effect; the click on the menu entry alone
    // would not prove it.
    if (!settleUntil(world.clock, 10, [&] {
          auto *badge = screen->findChild<QWidget *>(QStringLiteral("mcpWriteBadge"));
          return badge && badge->isVisible();
        }))
      return ADD_FAILURE() << "step 5", false;
    // Back home with each page's back arrow.
    for (int i = 0; i < 3 && shell_on_screen::pushedPage(window()); ++i) {
      QWidget *page = shell_on_screen::pushedPage(window());
      auto *back = page->findChild<QToolButton *>(QStringLiteral("pageBack"));
      if (!back) return ADD_FAILURE() << "a page without its back arrow", false;
      QTest::mouseClick(back, Qt::LeftButton);
      settleUntil(world.clock, 1, [&] { return shell_on_screen::pushedPage(window()) != page; });
    }
    return sidebar() != nullptr;
  }

  // The folder section's robot button, as shown now; none while it is hidden.
  QToolButton *workspaceButton() {
    // Looked up anew on each call, so callers see the button as it is at that moment. The tooltip
    // is matched by its beginning because the name of the target folder follows it, as in "New AI
    // workspace — Home".
    SidebarView *view = sidebar();
    if (!view) return nullptr;
    for (QToolButton *b : view->findChildren<QToolButton *>())
      if (b->isVisible() && b->toolTip().startsWith(texts().workspaceCreate())) return b;
    return nullptr;
  }

  // Writing allowed, the workspace made with the header's button at the root, and selected.
  bool makeWorkspace() {
    if (!allowWritingAsAPerson()) return false;
    QToolButton *button = nullptr;
    // The assignment inside the condition keeps the button found by the last try. It must be
    // enabled as well as visible, or the click would do nothing.
    if (!settleUntil([&] { return (button = workspaceButton()) && button->isEnabled(); })) return false;
    QTest::mouseClick(button, Qt::LeftButton);
    // Copies the flagged folder out of the state on each try; the flag of the copy ends the wait.
    // This relies on Ann having no other workspace, since with several the last one would win.
    if (!settleUntil(world.clock, 10, [&] {
          for (const Folder &f : ctl().state().folders)
            if (f.agentWorkspace) workspace = f;
          return workspace.agentWorkspace;
        }))
      return false;
    // The workspace counts as made only once it is also the selected folder, which the tests of
    // the middle column and of the new note start from.
    return clickFolderRow(workspace.id);
  }

  // The row of the folder in the folder section, or in the shared section.
  std::pair<FolderTreeView *, int> rowOf(const QString &folderId) {
    // Searches the visible trees in turn and returns the first match; a hidden tree ends its inner
    // loop at once. The row number holds only until the model changes, so callers ask again rather
    // than keep it. Without a match the answer is a null tree and row -1.
    SidebarView *view = sidebar();
    for (FolderTreeView *tree : view ? view->findChildren<FolderTreeView *>() : QList<FolderTreeView *>())
      for (int r = 0; tree->isVisible() && r < tree->treeModel()->rowCount(); ++r)
        if (const FolderTreeRow *at = tree->treeModel()->rowAt(r); at && at->kind == FolderTreeRow::FolderKind && at->folder.id == folderId)
          return {tree, r};
    return {nullptr, -1};
  }
  bool clickFolderRow(const QString &folderId) {
    // The row may reach the tree later than the folder reaches the backend, so it is waited for
    // before its place is read.
    if (!settleUntil([&] { return rowOf(folderId).first != nullptr; })) return false;
    const auto [tree, row] = rowOf(folderId);
    const QRect r = tree->visualRect(tree->model()->index(row, 0));
    // 60 to the right lands on the name: the inset of 5, the expander's slot of 24 and the icon of
    // 18 end at 47. A click further left could hit the expander and fold the row instead of
    // selecting it.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 60, r.center().y()));
    // Success is read from the controller's state and not from the click, so whatever a caller
    // does next happens with the folder really selected.
    return settleUntil(world.clock, 10, [&] { return ctl().state().selectedFolderId == folderId; });
  }

  // The entries of the row's menu, opened with a right click as a person opens it, then closed.
  QString menuOf(const QString &folderId) {
    // Declared before the timer and so destroyed after it, which means the timer's callback cannot
    // write into a list that is gone.
    QStringList entries;
    QTimer poll;
    // Polls every 10 ms instead of firing once, as the menu may open a little after the click. It
    // is started before the right click, so it also runs while a menu holds that click in its own
    // event loop.
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
      if (!menu) return;
      // Stopped before the menu closes, so the entries are collected only once.
      poll.stop();
      for (QAction *a : menu->actions())
        if (!a->isSeparator()) entries << a->text();
      menu->close();
    });
    poll.start();
    const auto [tree, row] = rowOf(folderId);
    if (!tree) return {};
    const QRect r = tree->visualRect(tree->model()->index(row, 0));
    QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, QPoint(r.left() + 60, r.center().y()));
    // Waits for the popup to be gone as well, so that it cannot swallow the next click. An empty
    // answer means that there was no such row or that no menu came up.
    settleUntil([&] { return !entries.isEmpty() && !QApplication::activePopupWidget(); });
    return entries.join(u'|');
  }

  // Passes on how to draw a frame of this window, so the tests give only what to read in each
  // look.
  void inBothThemes(const std::function<void(const QString &look)> &read) {
    theme_looks::inBothThemes(world, [this] { s->frame(); }, read);
  }
  // The name an inspection is saved under: "home" in a look called "dark" gives
  // sweep_workspace_home_dark. The look is part of it so that the second theme does not overwrite
  // the first.
  static QString named(const char *what, const QString &look) {
    return QStringLiteral("sweep_workspace_%1_%2").arg(QString::fromLatin1(what), look);
  }
};

// ---------------------------------------------------------------------------------------------
// The folder section: the header's robot button, and the workspace's row read off its pixels.

struct FolderSection {
  // Optional because an inspection is built from a live window: the struct exists before there is
  // anything to inspect, and the test fills this in at the root. The figures read it without a
  // check, so it must be set before they run.
  std::optional<WindowInspection> drawn;
  QString homeTip, projectsTip;
  // Starts as true, so a look in which the templates view was never reached fails the figure
  // instead of passing by default.
  bool enabledInTemplates = true;
  // The workspace's row.
  FolderTreeView *tree = nullptr;
  QImage image;
  QRect row;
  // The background of the chosen row, which the badge's tint is computed over and the name's ink
  // is told apart from.
  QRgb ground = 0;
  QColor primary;
  QRect badge;
  int nameInk = -1;  // the name's last inked column before the badge
  // Keyed by the tooltip's text, so a figure asks whether a text came up anywhere over the row.
  QMap<QString, QPoint> tips;
  QString projectsMenu, workspaceMenu;  // the entries of the two rows' menus
};

// Found by the tooltip read at the root, so it works only on an inspection taken in that same
// state. Null when no widget has that tooltip; the figures check for it before they read the
// button.
const InspectedWidget *headerButton(const FolderSection &d) {
  const auto found = d.drawn->where([&](const InspectedWidget &w) { return w.toolTip == d.homeTip; });
  return found.empty() ? nullptr : found.front();
}

// Each entry is a description, a way to measure and the value expected. Where something cannot be
// measured, the functions give -1 or 0, so a missing widget shows up as a wrong figure and not as
// a crash.
const std::vector<FigureOf<FolderSection>> folderSectionFigures = {
    {"header button: the robot outline", [](auto &d) { return holds(headerButton(d) && headerButton(d)->iconName == QLatin1String("smart_toy_outlined")); }, 1},
    {"header button's icon 18", [](auto &d) { return headerButton(d) ? qobject_cast<QToolButton *>(headerButton(d)->widget.data())->iconSize().width() : -1; }, 18},
    {"header button before the new-folder button",
     [](auto &d) {
       const auto newFolder = d.drawn->where([](const InspectedWidget &w) { return w.toolTip == QLatin1String("New folder"); });
       return holds(headerButton(d) && !newFolder.empty() && headerButton(d)->geometry.right() < newFolder.front()->geometry.left());
     },
     1},
    {"tooltip at the root \"New AI workspace — Home\"", [](auto &d) { return holds(d.homeTip == QStringLiteral("New AI workspace \u2014 Home")); }, 1},
    {"tooltip in a folder names it", [](auto &d) { return holds(d.projectsTip == QStringLiteral("New AI workspace \u2014 Projects")); }, 1},
    {"disabled in the templates view", [](auto &d) { return holds(!d.enabledInTemplates); }, 1},
    {"row 32 high", [](auto &d) { return d.row.height(); }, 32},
    {"the robot outline, 18, in the primary colour, after the inset and the expander's slot",
     [](auto &d) {
       // The last 80 columns of the row are left out of the search for the icon. The result is
       // counted from the row's left edge: an icon at column 40 in a row that starts at 11 gives
       // 29, which is the inset of 5 plus the slot of 24.
       const QRect icon = glyphIn(d.image, d.row.adjusted(0, 0, -80, 0), QStringLiteral("smart_toy_outlined"), d.primary, 18);
       return icon.isEmpty() ? -1 : icon.left() - d.row.left();
     },
     5 + 24},
    {"the badge tinted with the primary colour at 14 %", [](auto &d) { return holds(!d.badge.isEmpty()); }, 1},
    {"6 from the name to the badge (from its last ink: 6 or 7)",
     [](auto &d) { return holds(d.nameInk > 0 && d.badge.left() - d.nameInk - 1 >= 6 && d.badge.left() - d.nameInk - 1 <= 7); }, 1},
    {"the badge's corners rounded by 8",
     [](auto &d) { return cornerRadius(d.image, d.badge, tinted(d.primary, 0.14, d.ground), d.ground); }, 8},
    {"the badge's \"AI\" in 10 px bold, in the primary colour",
     [](auto &d) {
       // The label is compared by its inked width with the same text set by inkWidthOf in the
       // tree's font. One column of difference is allowed, as smoothing can fall differently at
       // another position.
       const int drawn = labelInkWidth(d.image, d.badge, d.badge.left(), d.primary, tinted(d.primary, 0.14, d.ground));
       return holds(std::abs(drawn - inkWidthOf(QStringLiteral("AI"), labelFont(d.tree, 10))) <= 1);
     },
     1},
    {"a folder's menu offers a workspace inside it, after Lock",
     [](auto &d) {
       // The whole menu is compared as one joined string, so an entry that is added, missing or
       // moved fails the figure.
       return holds(d.projectsMenu == QStringLiteral("Rename|Move to\u2026|Share|Lock|New AI workspace here|Export folder (ZIP)|Delete"));
     },
     1},
    {"a workspace's own menu does not", [](auto &d) { return holds(!d.workspaceMenu.isEmpty() && !d.workspaceMenu.contains(QStringLiteral("AI workspace"))); }, 1},
    {"the badge's tooltip",
     [](auto &d) {
       return holds(d.tips.contains(QStringLiteral("Notes here are plain Markdown that AI assistants can read and write.")));
     },
     1},
};

// Goes through the themes twice, because the header button has to be read before a workspace
// exists and the row only afterwards. The first pass stores its half in `drawn` under the look's
// name; the second adds the pixels to the same entry and then compares all the figures.
TEST(ScreenSweepWorkspace, FolderSectionWithAWorkspace) {
  Workspace w;
  // Created through the repository and not through the window, so the sidebar has to be refreshed
  // before the folder can show in it.
  const Folder projects = await(w.ctl().repo().createFolder(QStringLiteral("Projects"), std::nullopt));
  await(w.ctl().refreshSidebar());
  EXPECT_EQ(w.workspaceButton(), nullptr) << "no button while no AI client may write";
  ASSERT_TRUE(w.allowWritingAsAPerson());
  ASSERT_TRUE(settleUntil([&] { return w.workspaceButton() != nullptr; })) << "the button once one may";
  // The header's button, before a workspace is made: in a folder, in the templates view, at the root.
  std::map<QString, FolderSection> drawn;
  w.inBothThemes([&](const QString &look) {
    FolderSection &d = drawn[look];
    // A failed ASSERT in here leaves only this lambda, not the test, so the other look is still
    // read.
    ASSERT_TRUE(w.clickFolderRow(projects.id));
    w.s->frame();
    d.projectsTip = w.workspaceButton() ? w.workspaceButton()->toolTip() : QString();
    // Stops at the first match, since the click can change the very widgets this loop walks over.
    for (QToolButton *b : w.sidebar()->findChildren<QToolButton *>())
      if (b->isVisible() && b->text() == w.texts().templates()) {
        QTest::mouseClick(b, Qt::LeftButton);
        break;
      }
    ASSERT_TRUE(settleUntil(w.world.clock, 10, [&] { return w.ctl().state().middleMode == MiddleMode::templates; }));
    w.s->frame();
    // A button hidden in the templates view counts as disabled too; only one that is both shown
    // and enabled fails the figure.
    d.enabledInTemplates = !w.workspaceButton() || w.workspaceButton()->isEnabled();
    FolderTreeView *tree = w.sidebar()->folderTree();
    // The first row of the tree is Home. The wait below confirms it: the folder mode is on and no
    // folder is selected.
    const QRect homeRow = tree->visualRect(tree->model()->index(0, 0));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(homeRow.left() + 60, homeRow.center().y()));
    ASSERT_TRUE(settleUntil(w.world.clock, 10, [&] {
      return w.ctl().state().middleMode == MiddleMode::folder && !w.ctl().state().selectedFolderId;
    }));
    w.s->frame();
    ASSERT_NE(w.workspaceButton(), nullptr);
    d.homeTip = w.workspaceButton()->toolTip();
    // Taken right after `homeTip`, with the root still selected, as headerButton looks for exactly
    // that tooltip in this inspection.
    d.drawn.emplace(w.window());
    widget_inspector::saveInspection(w.window(), Workspace::named("home", look));
  });
  ASSERT_EQ(drawn.size(), 2u);
  // The root is still selected from the end of the first pass, so the workspace is made there and
  // not inside Projects.
  QTest::mouseClick(w.workspaceButton(), Qt::LeftButton);
  ASSERT_TRUE(settleUntil(w.world.clock, 10, [&] {
    for (const Folder &f : w.ctl().state().folders)
      if (f.agentWorkspace) w.workspace = f;
    return w.workspace.agentWorkspace;
  }));
  // Its row, chosen.
  w.inBothThemes([&](const QString &look) {
    FolderSection &d = drawn[look];
    ASSERT_TRUE(w.clickFolderRow(w.workspace.id));
    w.s->frame();
    widget_inspector::saveInspection(w.window(), Workspace::named("folders", look));
    const auto [shown, row] = w.rowOf(w.workspace.id);
    ASSERT_NE(shown, nullptr);
    d.tree = shown;
    // Grabs the viewport because visualRect answers in its coordinates, so a row's rectangle can
    // be used on the image directly. RGB32 makes each pixel an opaque colour to compare.
    d.image = shown->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    d.row = shown->visualRect(shown->model()->index(row, 0));
    // Beside the chosen row's border, before anything else in it.
    d.ground = d.image.pixel(d.row.left() + 4, d.row.top() + 1);
    d.primary = shown->palette().color(QPalette::Highlight);
    // Looks for the badge by its colour, since a delegate paints it and there is no widget to ask.
    // The tint is worked out over the chosen row's own ground; over another background it would
    // not match.
    d.badge = tintedBox(d.image, d.row, tinted(d.primary, 0.14, d.ground));
    // Walks left from the badge to the first column that differs clearly from the ground and stops
    // before the icon, which ends 47 from the row's edge. With the badge at 120 and the last ink
    // at 113, 120 - 113 - 1 = 6 columns lie between them. The top and bottom 4 lines are left out
    // to keep clear of the row's border.
    for (int x = d.badge.left() - 1; x > d.row.left() + 5 + 24 + 18 && d.nameInk < 0; --x)
      for (int y = d.row.top() + 4; y <= d.row.bottom() - 4 && d.nameInk < 0; ++y)
        if (!near(d.image.pixel(x, y), d.ground, 40)) d.nameInk = x;
    d.tips = shell_on_screen::tooltipsOver(shown, d.row);
    // The menus are opened only after the image has been grabbed, so neither a popup nor a changed
    // highlight can get into the measured pixels.
    d.projectsMenu = w.menuOf(projects.id);
    d.workspaceMenu = w.menuOf(w.workspace.id);
    expectFigures(d, folderSectionFigures);
  });
}

// The top row of a folder shared with Ann names who shares it, with the pointer resting on it;
// her own folders' rows name no one.
TEST(ScreenSweepWorkspace, ASharedFoldersRowNamesWhoSharesIt) {
  Workspace w;
  const Folder own = await(w.ctl().repo().createFolder(QStringLiteral("Mine"), std::nullopt));
  await(w.ctl().refreshSidebar());
  // Runs the same check on both kinds of row. Ann's own folder is the counter-example: without it,
  // a tooltip shown on every row would pass as well.
  for (const QString &id : {w.team, own.id}) {
    ASSERT_TRUE(settleUntil([&] { return w.rowOf(id).first != nullptr; }));
    const auto [tree, row] = w.rowOf(id);
    const QMap<QString, QPoint> tips = shell_on_screen::tooltipsOver(tree, tree->visualRect(tree->model()->index(row, 0)));
    if (id == w.team) EXPECT_TRUE(tips.contains(QStringLiteral("From bob@example.org"))) << tips.keys().join(u'|').toStdString();
    else EXPECT_FALSE(tips.contains(QStringLiteral("From bob@example.org")));
  }
}

// ---------------------------------------------------------------------------------------------
// The middle column inside the workspace: the title's pill, a subfolder's row and the badge of a
// note the AI client wrote.

struct MiddleColumn {
  std::optional<WindowInspection> drawn;
  QImage header, list;  // the title's surroundings, the list's viewport
  QRect title;          // the title label inside `header`
  int titleLine = 0, titleAdvance = 0;  // the name's line height and width in the title's font
  QImage root;                          // the list at the root
  QRect plainRow, workspaceRow;
  QColor muted;
  QRect subfolder;
  QImage tiles;  // the list showing the note the AI client wrote
  // The background of the note's tile, read near its top right corner; the AI badge's tint is
  // computed over it.
  QRgb tileGround = 0;
  QColor primary;
  QRect aiBadge;
  // Kept for its font, which the reference "AI" label is set in.
  QWidget *view = nullptr;
};

const std::vector<FigureOf<MiddleColumn>> middleColumnFigures = {
    {"the folder's name as the title", [](auto &d) { return holds(d.drawn->named(QStringLiteral("folderTitle")) && d.drawn->named(QStringLiteral("folderTitle"))->text == QLatin1String("AI workspace")); }, 1},
    {"the title on a pill tinted 0xFFFF4D4F at 12 %",
     [](auto &d) {
       // The ground is read 2 to the left of the pill, so the same figure works in both themes.
       // The pill itself is read 4 inside its left edge, within the 10 left free before the name,
       // so no letter is hit. Over white, 12 % of the red gives about (255, 234, 234).
       const QRgb ground = d.header.pixel(d.title.left() - 2, d.title.center().y());
       return holds(near(d.header.pixel(d.title.left() + 4, d.title.center().y()), tinted(workspaceRed, 0.12, ground), 3));
     },
     1},
    {"the pill wraps the name: as high as its line and 2 above and below", [](auto &d) { return d.title.height() - d.titleLine; }, 4},
    {"the pill wraps the name: 10 before and after it (±1)", [](auto &d) { return holds(std::abs(d.title.width() - d.titleAdvance - 20) <= 1); }, 1},
    {"the pill's ends rounded by 10", [](auto &d) {
       const QRgb ground = d.header.pixel(d.title.left() - 2, d.title.center().y());
       return cornerRadius(d.header, d.title, tinted(workspaceRed, 0.12, ground), ground);
     }, 10},
    {"at the root a plain folder's row: the folder outline, 20, muted",
     [](auto &d) { return holds(!glyphIn(d.root, d.plainRow.adjusted(0, 0, -100, 0), QStringLiteral("folder_outlined"), d.muted, 20).isEmpty()); }, 1},
    {"at the root the workspace's row: the robot, 20, in the primary colour",
     [](auto &d) { return holds(!glyphIn(d.root, d.workspaceRow.adjusted(0, 0, -100, 0), QStringLiteral("smart_toy"), d.primary, 20).isEmpty()); }, 1},
    {"a subfolder: the robot, 20, in the primary colour",
     [](auto &d) { return holds(!glyphIn(d.list, d.subfolder.adjusted(0, 0, -100, 0), QStringLiteral("smart_toy"), d.primary, 20).isEmpty()); }, 1},
    {"the AI badge tinted with the primary colour at 14 %", [](auto &d) { return holds(!d.aiBadge.isEmpty()); }, 1},
    {"its corners rounded by 6", [](auto &d) { return cornerRadius(d.tiles, d.aiBadge, tinted(d.primary, 0.14, d.tileGround), d.tileGround); }, 6},
    {"a robot, 11, in the primary colour",
     [](auto &d) { return holds(!glyphIn(d.tiles, d.aiBadge, QStringLiteral("smart_toy"), d.primary, 11, tinted(d.primary, 0.14, d.tileGround)).isEmpty()); }, 1},
    {"its \"AI\" in 10 bold",
     [](auto &d) {
       // The robot is located first so that the label can be measured from the column after it;
       // both are in the primary colour, and the icon's ink would otherwise add to the width. If
       // no robot is found, the check for an empty rectangle fails the figure whatever width came
       // out.
       const QRect robot = glyphIn(d.tiles, d.aiBadge, QStringLiteral("smart_toy"), d.primary, 11, tinted(d.primary, 0.14, d.tileGround));
       const int drawn = labelInkWidth(d.tiles, d.aiBadge, robot.right() + 1, d.primary, tinted(d.primary, 0.14, d.tileGround));
       return holds(!robot.isEmpty() && std::abs(drawn - inkWidthOf(QStringLiteral("AI"), labelFont(d.view, 10))) <= 1);
     },
     1},
};

TEST(ScreenSweepWorkspace, MiddleColumnInAWorkspace) {
  Workspace w;
  ASSERT_TRUE(w.makeWorkspace());
  // Drafts lies inside the workspace and gives the subfolder's row; Projects lies at the root and
  // gives the plain folder that the workspace's row is compared with.
  const Folder drafts = await(w.ctl().repo().createFolder(QStringLiteral("Drafts"), w.workspace.id));
  const Folder projects = await(w.ctl().repo().createFolder(QStringLiteral("Projects"), std::nullopt));
  await(w.ctl().refreshSidebar());
  await(w.ctl().loadNotes(w.workspace.id));
  NoteListView *list = w.noteList();
  ASSERT_NE(list, nullptr);
  // Searched again at each call, because the same list is refilled whenever another folder is
  // chosen and the row numbers change with it. It gives -1 while Drafts is not in the list, which
  // the waits rely on.
  auto subfolderRow = [&] {
    for (int r = 0; r < list->model()->rowCount(); ++r)
      if (const Folder *f = list->model()->folderAt(r); f && f->id == drafts.id) return r;
    return -1;
  };
  ASSERT_TRUE(settleUntil([&] { return subfolderRow() >= 0; }));
  auto rowOfFolder = [&](const QString &id) {
    for (int r = 0; r < list->model()->rowCount(); ++r)
      if (const Folder *f = list->model()->folderAt(r); f && f->id == id) return r;
    return -1;
  };
  w.inBothThemes([&](const QString &look) {
    MiddleColumn d;
    // The root's list: its top folders first.
    FolderTreeView *tree = w.sidebar()->folderTree();
    const QRect homeRow = tree->visualRect(tree->model()->index(0, 0));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(homeRow.left() + 60, homeRow.center().y()));
    // Both folders are in the list only at the root, so finding them shows that the list has
    // really changed and is not still that of the last folder.
    ASSERT_TRUE(settleUntil(w.world.clock, 10, [&] { return rowOfFolder(projects.id) >= 0 && rowOfFolder(w.workspace.id) >= 0; }));
    w.s->frame();
    widget_inspector::saveInspection(w.window(), Workspace::named("root_list", look));
    // Grabbed before the workspace is opened, since the same view then shows other rows; the
    // rectangles of the two rows are read at the same moment to match it.
    d.root = list->listView()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    d.plainRow = list->listView()->visualRect(list->model()->index(rowOfFolder(projects.id), 0));
    d.workspaceRow = list->listView()->visualRect(list->model()->index(rowOfFolder(w.workspace.id), 0));
    d.muted = list->listView()->palette().color(QPalette::PlaceholderText);

    ASSERT_TRUE(w.clickFolderRow(w.workspace.id));
    ASSERT_TRUE(settleUntil([&] { return subfolderRow() >= 0; }));
    w.s->frame();
    widget_inspector::saveInspection(w.window(), Workspace::named("middle", look));
    d.drawn.emplace(w.window());
    auto *title = list->findChild<QLabel *>(QStringLiteral("folderTitle"));
    ASSERT_NE(title, nullptr);
    // Grabs the parent and not the label, so that the ground around the pill is in the picture.
    // The label's geometry is given in the parent's coordinates and therefore fits this image.
    d.header = title->parentWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    d.title = title->geometry();
    d.titleLine = QFontMetrics(title->font()).height();
    d.titleAdvance = QFontMetrics(title->font()).horizontalAdvance(w.workspace.name);
    QListView *view = list->listView();
    d.view = view;
    d.list = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    d.primary = view->palette().color(QPalette::Highlight);
    d.subfolder = view->visualRect(list->model()->index(subfolderRow(), 0));
    // The note the AI client wrote, in Bob's folder.
    ASSERT_TRUE(w.clickFolderRow(w.team));
    // Waits for the mark as well as the note, as the note could be listed before the list knows
    // that an AI client touched it, and then no badge would be drawn.
    ASSERT_TRUE(settleUntil(w.world.clock, 10, [&] {
      const int at = list->model()->rowOfNote(w.fromAssistant);
      return at >= 0 && list->model()->noteAt(at)->aiTouchedAt;
    }));
    w.s->frame();
    widget_inspector::saveInspection(w.window(), Workspace::named("ai_tile", look));
    d.tiles = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect tile = view->visualRect(list->model()->index(list->model()->rowOfNote(w.fromAssistant), 0));
    // Read 2 inside the tile's top right corner, which is taken to be bare background, away from
    // the title and the badge.
    d.tileGround = d.tiles.pixel(tile.right() - 2, tile.top() + 2);
    d.aiBadge = tintedBox(d.tiles, tile, tinted(d.primary, 0.14, d.tileGround));
    expectFigures(d, middleColumnFigures);
  });
}

// ---------------------------------------------------------------------------------------------
// A new note in the workspace (the list's "New note"), and a search that finds it.

struct NoteInWorkspace {
  QImage titleImage;  // the note's title field with a margin round it
  QRect field;        // the field inside `titleImage`
  // The colour beside the title field; the 15 % tint and the rounded corners are both judged
  // against it.
  QRgb ground = 0;
  QImage results;
  QRect noteRow;
};

const std::vector<FigureOf<NoteInWorkspace>> noteFigures = {
    {"the title on the red 0xFFFF4D4F at 15 % (a Markdown note)",
     [](auto &d) {
       // Read 3 inside the left edge at half height, ahead of the text. Over white, 15 % of the
       // red gives about (255, 228, 229); each theme's own ground is used instead of a fixed
       // colour.
       return holds(near(d.titleImage.pixel(d.field.left() + 3, d.field.center().y()), tinted(workspaceRed, 0.15, d.ground), 3));
     },
     1},
    {"its corners rounded by 10",
     [](auto &d) { return cornerRadius(d.titleImage, d.field, tinted(workspaceRed, 0.15, d.ground), d.ground); }, 10},
    {"a search result in the workspace: the document outline tinted 0xFFFF4D4F",
     [](auto &d) { return holds(!glyphIn(d.results, d.noteRow.adjusted(0, 0, -100, 0), QStringLiteral("description_outlined"), workspaceRed, 20).isEmpty()); }, 1},
};

TEST(ScreenSweepWorkspace, NewNoteAndSearchInAWorkspace) {
  Workspace w;
  ASSERT_TRUE(w.makeWorkspace());
  NoteListView *list = w.noteList();
  ASSERT_NE(list, nullptr);
  QToolButton *newNote = nullptr;
  for (QToolButton *b : list->findChildren<QToolButton *>())
    if (b->isVisible() && b->toolTip() == w.texts().newNote()) newNote = b;
  ASSERT_NE(newNote, nullptr);
  QTest::mouseClick(newNote, Qt::LeftButton);
  // The new workspace is empty, so a single row means that the new note has arrived, and reading
  // row 0 below is valid.
  ASSERT_TRUE(settleUntil(w.world.clock, 10, [&] { return w.s->activePage() != nullptr && list->model()->rowCount() == 1; }));
  // A copy, because the model is refilled by the search while the note's id and title are still
  // needed in both looks.
  const NoteMeta made = *list->model()->noteAt(0);
  w.inBothThemes([&](const QString &look) {
    NoteInWorkspace d;
    // In the second look this waits for the page that the end of the first round opened again.
    ASSERT_TRUE(settleUntil(w.world.clock, 10, [&] { return w.s->activePage() != nullptr; }));
    w.s->frame();
    widget_inspector::saveInspection(w.window(), Workspace::named("new_note", look));
    auto *field = w.window()->findChild<QPlainTextEdit *>(QStringLiteral("noteTitle"));
    ASSERT_NE(field, nullptr);
    QWidget *around = field->parentWidget();
    d.titleImage = around->grab().toImage().convertToFormat(QImage::Format_RGB32);
    d.field = field->geometry();
    // Takes the ground 2 to the left of the field, or 2 to its right when the field starts too
    // close to the parent's edge: a field at column 1 would ask for column -1, which is outside
    // the image.
    d.ground = d.titleImage.pixel(d.field.left() - 2 >= 0 ? d.field.left() - 2 : d.field.right() + 2, d.field.center().y());

    auto *search = w.s->shell->findChild<QLineEdit *>(QStringLiteral("note-search-field"));
    ASSERT_NE(search, nullptr);
    search->setFocus();
    search->clear();
    QTest::keyClicks(search, made.title);
    QTest::keyClick(search, Qt::Key_Return);
    ASSERT_TRUE(settleUntil(w.world.clock, 10, [&] {
      // Asks for the mode and for the note, since the search mode can be on before its results are
      // in the list.
      return w.ctl().state().middleMode == MiddleMode::search && list->model()->rowOfNote(made.id) >= 0;
    }));
    w.s->frame();
    widget_inspector::saveInspection(w.window(), Workspace::named("search", look));
    QListView *view = list->listView();
    d.results = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    d.noteRow = view->visualRect(list->model()->index(list->model()->rowOfNote(made.id), 0));
    expectFigures(d, noteFigures);
    // Out of the search, back to the note.
    search->clear();
    QTest::keyClick(search, Qt::Key_Escape);
    // The search must be left before the next look is read, or that round would start from the
    // result list and not from the note. Selecting the note afterwards puts its page back.
    ASSERT_TRUE(settleUntil(w.world.clock, 10, [&] { return w.ctl().state().middleMode != MiddleMode::search; }));
    await(w.ctl().selectNote(made, false));
  });
}

}  // namespace screen_sweep_workspace_test
