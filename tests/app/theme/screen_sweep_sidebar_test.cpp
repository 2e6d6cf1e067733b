// The sidebar's folder rows and their menus, what others share with the user, the note's tags
// under the editor and the badges on the note tiles, read in the light and the dark theme as the
// running home window draws them. Rows that a delegate paints are read off their pixels: which
// glyph is drawn where (the filled or the outlined face), its size and the room after it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

#include "app/l10n/app_localizations.h"
#include "app/shell/notelist/note_list_model.h"
#include "app/shell/notelist/note_list_view.h"
#include "app/shell/shell_repo.h"
#include "app/shell/sidebar/folder_tree_model.h"
#include "app/shell/sidebar/folder_tree_view.h"
#include "app/shell/sidebar/sidebar_view.h"
#include "app/theme/material_icons.h"
#include "tests/app/shell/shared_by_bob.h"
#include "tests/app/shell/shell_on_screen.h"
#include "tests/app/theme/looks.h"
#include "tests/support/menu_inspection.h"
#include "tests/support/painted_pixels.h"
#include "tests/support/screen_figures.h"
#include "tests/support/widget_inspector.h"

namespace screen_sweep_sidebar_test {

using shell_on_screen::shownDialog;
using widget_inspector::InspectedWidget;
using widget_inspector::WindowInspection;
using namespace painted_pixels;
using namespace screen_figures;

// Turns a yes/no reading into a number, so that conditions and measured sizes can share one table
// of figures; a condition that must hold is entered with the expected value 1.
int holds(bool test) { return test ? 1 : 0; }

// The popup menu the next click opens, read inside its own loop and then closed.
struct MenuReading {
  // Stays empty until the timer meets a menu, so without one texts() is an empty string and
  // rowHeight() is -1.
  std::vector<menu_inspection::MenuRow> rows;
  // Turns true while the menu is still open. The tests therefore wait for this flag and also for
  // the absence of an active popup before they go on to the next click.
  bool shown = false;
  QString savedAs;
  QTimer poll;
  // Polling begins here, so the reading must be built before the click that opens the menu. The
  // timer's callback holds `this`, so the object has to stay at one address; menuOf() hands it out
  // through a unique_ptr, which moves the pointer and not the object.
  explicit MenuReading(QString name) : savedAs(std::move(name)) {
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [this] {
      auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
      // With no popup open yet, or one that is not a QMenu, the timer keeps running and looks
      // again 10 ms later.
      if (!menu) return;
      // Stopped before the menu is read, so a further tick can neither read the same menu twice
      // nor overwrite the rows with those of a later popup.
      poll.stop();
      shown = true;
      widget_inspector::saveInspection(menu, savedAs);
      // Filled before close(), because the expectations are checked after the menu has gone and
      // work on this list alone.
      rows = menu_inspection::inspectMenu(*menu);
      menu->close();
    });
    poll.start();
  }
  // The entries joined with a bar, as in "New folder|Delete", so that one comparison checks the
  // wording, the number and the order of the entries.
  QString texts() const {
    QStringList all;
    for (const menu_inspection::MenuRow &r : rows) all << r.text;
    return all.join(u'|');
  }
  // The rows' heights, one number when all are alike; -1 without rows.
  int rowHeight() const {
    if (rows.empty()) return -1;
    // A single row unlike the first makes the result 0: heights of 32, 32 and 40 give 0, which
    // fails a comparison with 32 just as the -1 of a missing menu does.
    for (const menu_inspection::MenuRow &r : rows)
      if (r.geometry.height() != rows.front().geometry.height()) return 0;
    return rows.front().geometry.height();
  }
};

// ---------------------------------------------------------------------------------------------
// Ann's home window: her own folders Trips (holding Maps) and the locked Private, her note
// Packing in Trips with two tags; Bob shares his folder Team (holding Old papers and a note an AI
// connection wrote, with an attachment) for editing, his notes Minutes for reading and Budget for
// editing, and offers the note Plan and the folder Archive, not yet accepted.
struct Sweep : shared_by_bob::BobSharesWithAnn {
  theme_looks::PaletteKeeper keep;
  // Ids of the rows Bob owns. They serve to find the matching tree rows, list rows and sharedNote-
  // widgets later.
  QString team, oldPapers, fromAssistant, minutes, budget;
  // Held as the repo returned them on creation. `locked` is not read again after
  // setFolderLocked(), so only its id should be relied on, which is all the tests use.
  Folder trips, maps, locked;
  NoteMeta packing;

  // The order matters: Bob's rows and offers are written first, open() comes next, and ctl() is
  // used only after it. Ann's own data then goes in through her repo, and the sidebar and the
  // shares are loaded once everything is there to be shown.
  Sweep() {
    team = bobsFolder("Team");
    oldPapers = bobsFolder("Old papers", team);
    // Inserted as a raw row so that it can carry ai_touched_at and has_attachments. NoteTileBadges
    // waits for these two on the list's note before it looks for the badges.
    Json row = Json::object();
    row["folder_id"] = toStd(team);
    row["title"] = "From the assistant";
    row["ai_touched_at"] = "2026-01-02T10:00:00Z";
    row["has_attachments"] = true;
    row["search_text"] = "Summary of the week";
    fromAssistant = shared_by_bob::idOf(world.backend.insertAs(bob, QStringLiteral("notes"), row));
    minutes = bobsNote("Minutes");
    budget = bobsNote("Budget");
    accept(offer("folder_id", team, "edit"));
    accept(offer("note_id", minutes, "read"));
    accept(offer("note_id", budget, "edit"));
    // These two offers are not passed to accept(), which leaves them as the pendingShare- rows
    // that SharedWithMeRows reads.
    offer("note_id", bobsNote("Plan"), "read");
    offer("folder_id", bobsFolder("Archive"), "read");
    open();
    ShellRepo &repo = ctl().repo();
    trips = await(repo.createFolder(QStringLiteral("Trips"), std::nullopt));
    maps = await(repo.createFolder(QStringLiteral("Maps"), trips.id));
    locked = await(repo.createFolder(QStringLiteral("Private"), std::nullopt));
    await(repo.setFolderLocked(locked.id, true, QStringLiteral("hash")));
    packing = await(repo.createNote(trips.id, QStringLiteral("Packing")));
    await(repo.setNoteTags(packing.id, {QStringLiteral("work"), QStringLiteral("home")}));
    // `packing` was returned before the tags were set, so they are copied in by hand; selectNote()
    // below then gets a note that agrees with the repo. Their order counts, since the tags bar is
    // expected to read "#work,#home".
    packing.tags = {QStringLiteral("work"), QStringLiteral("home")};
    await(ctl().refreshSidebar());
    await(ctl().loadShares());
    // Makes Trips the chosen row, whose border is measured, and leaves Maps as the unchosen folder
    // to compare with.
    await(ctl().selectFolder(trips.id, true));
    await(ctl().selectNote(packing, false));
    // Maps and Old papers lie inside these two folders, and the tests need both rows on screen to
    // read their pixels and to click them.
    ctl().setFolderExpanded(trips.id, true);
    ctl().setFolderExpanded(team, true);
    s->frame();
  }
  QWidget *window() { return s->shell->window(); }
  const AppLocalizations &texts() { return ctl().texts(); }
  void inBothThemes(const std::function<void(const QString &look)> &read) {
    theme_looks::inBothThemes(world, [this] { s->frame(); }, read);
  }
  // The look ends the name, so the readings of one view in the two themes are kept apart: "tiles"
  // becomes "sweep_sidebar_tiles_" followed by the look.
  static QString named(const char *what, const QString &look) {
    return QStringLiteral("sweep_sidebar_%1_%2").arg(QString::fromLatin1(what), look);
  }
  // The folder tree (own: the folder section's; else the shared section's) and the row showing
  // `folderId` (none: the root row).
  std::pair<FolderTreeView *, int> rowOf(bool own, const std::optional<QString> &folderId) {
    // Goes through the visible trees row by row until the wanted one turns up. Row numbers count
    // within one tree, so the pair belongs together; a row number is of no use with another tree.
    SidebarView *view = sidebar();
    if (!view) return {nullptr, -1};
    for (FolderTreeView *t : view->findChildren<FolderTreeView *>()) {
      // The comparison is true for the folder section's tree only. With `own` set the other trees
      // are skipped, without it that one is; hidden trees are skipped in both cases, as they can
      // be neither grabbed nor clicked.
      if (!t->isVisible() || (t == view->folderTree()) != own) continue;
      for (int r = 0; r < t->treeModel()->rowCount(); ++r) {
        const FolderTreeRow *at = t->treeModel()->rowAt(r);
        if (!at) continue;
        if (!folderId && at->kind == FolderTreeRow::Root) return {t, r};
        if (folderId && at->kind == FolderTreeRow::FolderKind && at->folder.id == *folderId) return {t, r};
      }
    }
    // A null tree means the row is not there (yet). The tests use this as their waiting condition,
    // and drawnRow() and menuOf() check for it.
    return {nullptr, -1};
  }
  // The menu of that row, opened with a click on its "⋮" as a person opens it.
  std::unique_ptr<MenuReading> menuOf(bool own, const std::optional<QString> &folderId, const QString &saveAs) {
    // Must come before the click: the click may not return until the menu has closed, and by then
    // only a timer that was already running has seen it.
    auto reading = std::make_unique<MenuReading>(saveAs);
    const auto [tree, row] = rowOf(own, folderId);
    // No click is made without a row. `shown` then stays false, and the caller's wait is what
    // reports the failure.
    if (!tree) return reading;
    const QRect r = tree->visualRect(tree->model()->index(row, 0));
    // The dots are painted and not a widget, so the click goes to the viewport at the spot where
    // they are drawn: in a row covering x 0 to 239 that is x 227, at half the row's height.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(r.right() - 12, r.center().y()));
    s->frame();
    return reading;
  }
};

// ---------------------------------------------------------------------------------------------
// Folder rows, read off the tree's pixels.

struct FolderRowDrawn {
  // A picture of the whole viewport, not just of the row; `row` is the part of it to look at, in
  // the same coordinates.
  QImage image;
  QRect row;
  // The background of this very row. A chosen row may have another one than its neighbours, so it
  // is sampled for each row anew.
  QRgb ground = 0;
  QColor ink, muted, primary;
};

// A null tree gives an empty image and an empty row rectangle. The row must be scrolled into view,
// as only the viewport is grabbed.
FolderRowDrawn drawnRow(FolderTreeView *tree, int row) {
  FolderRowDrawn d;
  if (!tree) return d;
  // A fixed format makes pixel() return opaque colours that can be compared directly. The row's
  // rectangle is used on the image unscaled, which assumes a device pixel ratio of 1.
  d.image = tree->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  d.row = tree->visualRect(tree->model()->index(row, 0));
  // Sampled 40 px in from the right edge and one line below the top, away from the border at the
  // left and from the dots at the right. In a 32-px row that starts at y 64 this is the line y 65.
  d.ground = d.image.pixel(d.row.right() - 40, d.row.top() + 1);
  d.ink = tree->palette().color(QPalette::WindowText);
  // The palette roles serve as names for the theme's colours: PlaceholderText is the muted one,
  // Highlight the primary one. Reading them from the tree keeps the expectations the same in both
  // looks.
  d.muted = tree->palette().color(QPalette::PlaceholderText);
  d.primary = tree->palette().color(QPalette::Highlight);
  return d;
}

// The folder icon's box in the row: the named glyph at 18 in `colour`.
QRect folderIcon(const FolderRowDrawn &d, const char *name, const QColor &colour) {
  // The last 80 px of the row are left out, so glyphs at its right end cannot be taken for the
  // folder icon. The result is empty when the glyph is not found in that face, colour and size.
  return glyphIn(d.image, d.row.adjusted(0, 0, -80, 0), QString::fromLatin1(name), colour, 18);
}

// One window serves both themes, so each block has to leave it as it was: menus closed, the
// question turned down and Old papers still there for the second pass.
TEST(ScreenSweepSidebar, FolderRowsTheirMenusAndTheSharedDeleteQuestion) {
  Sweep w;
  // Waits for the deepest row needed in each section; both trees have to be filled before anything
  // is read.
  ASSERT_TRUE(settleUntil([&] { return w.rowOf(true, w.maps.id).first && w.rowOf(false, w.oldPapers).first; }));
  // A failing ASSERT in here leaves this lambda only, not the whole test function.
  w.inBothThemes([&](const QString &look) {
    widget_inspector::saveInspection(w.window(), Sweep::named("home", look));
    {
      SCOPED_TRACE("rows");
      const auto [tree, mapsRow] = w.rowOf(true, w.maps.id);
      const FolderRowDrawn maps = drawnRow(tree, mapsRow);
      EXPECT_EQ(maps.row.height(), 32) << "row height";
      const QRect icon = folderIcon(maps, "folder_outlined", maps.muted);
      EXPECT_FALSE(icon.isEmpty()) << "a folder not chosen: the folder outline, 18";
      // Maps lies one level down: 16 + 5 in, then the expander's 24-px slot.
      EXPECT_EQ(icon.left() - maps.row.left(), 16 + 5 + 24) << "icon after the inset and the expander's slot";
      // Looks for the first column that differs from the ground, leaving out 4 px at the top and
      // the bottom of the row. With the icon box at x 45 to 62 and the first ink at 69 the gap is
      // 69 - 62 - 1 = 6; one more is allowed because a letter may start a little inside its
      // advance.
      const int label = firstInkFrom(maps.image, icon.right() + 1, maps.row.top() + 4, maps.row.bottom() - 4, maps.ground);
      EXPECT_GE(label - icon.right() - 1, 6) << "6 from the icon to the name";
      EXPECT_LE(label - icon.right() - 1, 7) << "6 from the icon to the name (its first ink)";
      EXPECT_FALSE(glyphIn(maps.image, maps.row, QStringLiteral("more_vert"), maps.muted, 18).isEmpty())
          << "the row menu's dots, 18";

      // Only the row number is taken from rowOf() here, as Trips stands in the same tree as Maps.
      const FolderRowDrawn trips = drawnRow(tree, w.rowOf(true, w.trips.id).second);
      EXPECT_FALSE(glyphIn(trips.image, trips.row, QStringLiteral("expand_more"), trips.muted, 18).isEmpty())
          << "an expanded folder's chevron points down, 18";
      // The third pixel from the left is the innermost one of a 3-px border, so a border of 2 px
      // would already fail.
      EXPECT_EQ(QColor(trips.image.pixel(trips.row.left() + 2, trips.row.center().y())), trips.primary)
          << "the chosen row's 3-px border";

      const FolderRowDrawn priv = drawnRow(tree, w.rowOf(true, w.locked.id).second);
      EXPECT_FALSE(glyphIn(priv.image, priv.row, QStringLiteral("lock_outline"), priv.muted, 14).isEmpty())
          << "a locked folder's lock outline, 14";

      const auto [shared, teamRow] = w.rowOf(false, w.team);
      const FolderRowDrawn team = drawnRow(shared, teamRow);
      EXPECT_FALSE(folderIcon(team, "folder_shared_outlined", team.muted).isEmpty()) << "a share's root: the shared-folder outline";
      // Old papers lies within Team and hence in the tree found for Team, so its row number is
      // enough.
      const FolderRowDrawn papers = drawnRow(shared, w.rowOf(false, w.oldPapers).second);
      EXPECT_FALSE(folderIcon(papers, "folder_outlined", papers.muted).isEmpty()) << "below a share's root: the folder outline";
    }
    {
      SCOPED_TRACE("the folders header");
      // The header's button is a real widget, unlike the painted rows, so it can be found by its
      // tooltip and asked for its icon's name.
      const WindowInspection drawn(w.window());
      const auto newFolder = drawn.where([&](const InspectedWidget &i) { return i.toolTip == w.texts().newFolder(); });
      ASSERT_FALSE(newFolder.empty());
      EXPECT_EQ(newFolder.front()->iconName, QStringLiteral("create_new_folder_outlined"));
    }
    // `what` names the case in the failure trace and in the saved reading, `folder` without a
    // value stands for the root row, and `texts` has the joined form that MenuReading::texts()
    // returns.
    struct MenuCase {
      const char *what;
      bool own;
      std::optional<QString> folder;
      QString texts;
    };
    // The entries depend on whose folder it is and on its state: Lock turns into Unlock on a
    // locked folder, a share's root can only be left, and a folder below that root can be deleted
    // but offers no renaming, moving or sharing.
    const std::vector<MenuCase> menus = {
        {"home", true, std::nullopt, QStringLiteral("Collapse all|Expand all")},
        {"own", true, w.maps.id, QStringLiteral("Rename|Move to\u2026|Share|Lock|Export folder (ZIP)|Delete")},
        {"locked", true, w.locked.id, QStringLiteral("Rename|Move to\u2026|Share|Unlock|Export folder (ZIP)|Delete")},
        {"shared_root", false, w.team, QStringLiteral("New folder|Stop receiving")},
        {"shared_sub", false, w.oldPapers, QStringLiteral("New folder|Delete")},
    };
    for (const MenuCase &m : menus) {
      SCOPED_TRACE(m.what);
      // The joined std::string lives until the end of this statement, so its c_str() stays valid
      // while named() copies the characters.
      const auto reading = w.menuOf(m.own, m.folder, Sweep::named((std::string("menu_") + m.what).c_str(), look));
      ASSERT_TRUE(settleUntil([&] { return reading->shown && !QApplication::activePopupWidget(); }));
      EXPECT_EQ(reading->texts(), m.texts);
      EXPECT_EQ(reading->rowHeight(), 32) << "entries 32 high";
      for (const menu_inspection::MenuRow &r : reading->rows) EXPECT_FALSE(r.dividerBefore) << r.text.toStdString();
    }
    {
      SCOPED_TRACE("the trash row's menu, the same row menu");
      auto *dots = w.window()->findChild<QToolButton *>(QStringLiteral("trashMenu"));
      ASSERT_NE(dots, nullptr);
      MenuReading reading(Sweep::named("menu_trash", look));
      QTest::mouseClick(dots, Qt::LeftButton);
      ASSERT_TRUE(settleUntil([&] { return reading.shown && !QApplication::activePopupWidget(); }));
      EXPECT_EQ(reading.texts(), QStringLiteral("Empty trash"));
      EXPECT_EQ(reading.rowHeight(), 32) << "entries 32 high";
    }
    {
      SCOPED_TRACE("delete question");
      // Has to exist before the click, like a MenuReading, since it must meet the menu which that
      // click opens.
      shell_on_screen::MenuChoice choice(w.texts().delete_());
      const auto [shared, row] = w.rowOf(false, w.oldPapers);
      ASSERT_NE(shared, nullptr);
      const QRect r = shared->visualRect(shared->model()->index(row, 0));
      QTest::mouseClick(shared->viewport(), Qt::LeftButton, {}, QPoint(r.right() - 12, r.center().y()));
      ASSERT_TRUE(settleUntil([&] { return choice.chosen; }));
      // The question is recognised by its full body text, with the folder's name and the owner's
      // address, so another open dialog is not mistaken for it.
      const QString body = w.texts().deleteSharedFolderBody(QStringLiteral("Old papers"), QStringLiteral("bob@example.nl"));
      QDialog *question = nullptr;
      ASSERT_TRUE(settleUntil(w.world.clock, 1, [&] {
        // The assignment is also the condition: the wait ends as soon as the search returns a
        // dialog, and `question` then points to that one.
        return (question = shownDialog([&](QDialog &d) {
                  for (QLabel *l : d.findChildren<QLabel *>())
                    if (l->text() == body) return true;
                  return false;
                }));
      }));
      w.s->frame();
      widget_inspector::saveInspection(question, Sweep::named("delete_shared_folder", look));
      const std::vector<Figure> figures = {
          {"title", [](auto &d) { return holds(d.withText(QStringLiteral("Delete folder?")) != nullptr); }, 1},
          {"Cancel a text button", [](auto &d) { return drawnAs(d, "Cancel", "text", false); }, 1},
          // The owner can restore what goes: not in the error colours.
          {"Delete a filled button", [](auto &d) { return drawnAs(d, "Delete", "filled", false); }, 1},
          {"Delete on the primary colour",
           [](auto &d) { return holds(d.buttonWithText(QStringLiteral("Delete"))->fill.is("primary")); }, 1},
          {"Cancel before Delete",
           [](auto &d) {
             return holds(d.buttonWithText(QStringLiteral("Cancel"))->geometry.right() <
                          d.buttonWithText(QStringLiteral("Delete"))->geometry.left());
           },
           1},
      };
      expectFigures(WindowInspection(question), figures);
      // Turning the question down keeps Old papers, which the second theme asks about again.
      question->reject();
      // The dialog must be gone before the next theme begins, or its search could find this old
      // question.
      ASSERT_TRUE(settleUntil(w.world.clock, 1, [&] { return !shownDialog(); }));
    }
  });
}

// ---------------------------------------------------------------------------------------------
// The shared section's rows: pending shares first (newest first), then the accepted notes, then
// the accepted folders' trees.

const InspectedWidget *rowNamed(const WindowInspection &d, const QString &prefix) {
  // Matches by the start of the object name. A whole name with its id picks one certain row; a
  // bare prefix such as "pendingShare-" gives the first row of that kind, and null when there is
  // none.
  const auto found = d.where([&](const InspectedWidget &w) { return w.objectName.startsWith(prefix); });
  return found.empty() ? nullptr : found.front();
}
std::vector<const InspectedWidget *> inRow(const WindowInspection &d, const InspectedWidget *row) {
  // Takes the row's direct children only. A null row gives an empty list, so iconOf() and textIn()
  // may be called with the result of a failed rowNamed() and simply return null.
  return d.where([&](const InspectedWidget &w) { return row && w.widget && w.widget->parentWidget() == row->widget.data(); });
}
const InspectedWidget *iconOf(const WindowInspection &d, const InspectedWidget *row) {
  // Buttons in the row carry an icon name as well, such as the close button or the dots; asking
  // for a QLabel leaves the row's leading icon.
  for (const InspectedWidget *w : inRow(d, row))
    if (!w->iconName.isEmpty() && w->className == QLatin1String("QLabel")) return w;
  return nullptr;
}
// Joins name and width, as in "edit_outlined/18", so one comparison checks both. A missing row or
// icon gives "none", which matches no expected value.
QString iconNameOf(const WindowInspection &d, const QString &rowName) {
  const InspectedWidget *icon = iconOf(d, rowNamed(d, rowName));
  return icon ? icon->iconName + QLatin1Char('/') + QString::number(icon->geometry.width()) : QStringLiteral("none");
}
const InspectedWidget *textIn(const WindowInspection &d, const QString &rowName, const QString &text) {
  for (const InspectedWidget *w : inRow(d, rowNamed(d, rowName)))
    if (w->text == text) return w;
  return nullptr;
}

// The icon (name/size) of the pending share's row titled `title`.
QString pendingIcon(const WindowInspection &d, const QString &title) {
  // rowNamed() would stop at the first pending share, so the title is looked for in each of them,
  // and the row's full object name is then used to read its icon.
  for (const InspectedWidget *r : d.where([](const InspectedWidget &x) { return x.objectName.startsWith(QLatin1String("pendingShare-")); }))
    if (textIn(d, r->objectName, title)) return iconNameOf(d, r->objectName);
  return QStringLiteral("no row");
}

TEST(ScreenSweepSidebar, SharedWithMeRows) {
  Sweep w;
  ASSERT_TRUE(settleUntil([&] {
    const WindowInspection d(w.window());
    return rowNamed(d, QStringLiteral("pendingShare-")) && rowNamed(d, QStringLiteral("sharedNote-") + w.budget);
  }));
  const QString sharedNote = QStringLiteral("sharedNote-");
  // While a share is pending its row does not show the real name: the note Plan is expected as
  // "Untitled" and the folder Archive as "Folders". The lambdas hold references to `w` and
  // `sharedNote`, so the list must not outlive them.
  const std::vector<Figure> figures = {
      {"a pending note: the document outline, 18",
       [](auto &d) { return holds(pendingIcon(d, QStringLiteral("Untitled")) == QLatin1String("description_outlined/18")); }, 1},
      {"a pending folder: the shared-folder outline, 18",
       [](auto &d) { return holds(pendingIcon(d, QStringLiteral("Folders")) == QLatin1String("folder_shared_outlined/18")); }, 1},
      // The sidebar's narrow width cuts the sender's address, never " · Pending".
      {"a pending share's one-line subtitle, \"From \" the owner \" · Pending\"",
       [&](auto &d) {
         const InspectedWidget *sub = nullptr;
         for (const InspectedWidget *w : inRow(d, rowNamed(d, QStringLiteral("pendingShare-"))))
           if (w->text.startsWith(QLatin1String("From "))) sub = w;
         // The end of the text must survive the shortening. Less than two line heights shows that
         // it does not wrap: with a font height of 15 a label 30 high would fail.
         return holds(sub && sub->text.endsWith(QStringLiteral(" \u00B7 Pending")) && !sub->text.contains(u'\n') &&
                      sub->geometry.height() < 2 * QFontMetrics(sub->widget->font()).height());
       },
       1},
      {"Accept a text button, then the close button 18 with its tooltip",
       [&](auto &d) {
         const auto parts = inRow(d, rowNamed(d, QStringLiteral("pendingShare-")));
         const InspectedWidget *acceptButton = nullptr;
         const InspectedWidget *close = nullptr;
         for (const InspectedWidget *p : parts) {
           if (p->text == QLatin1String("Accept")) acceptButton = p;
           if (p->iconName == QLatin1String("close")) close = p;
         }
         // The checks before the cast matter: `close` is known to be found by the time its widget
         // is asked for the icon size.
         return holds(acceptButton && close && acceptButton->buttonKind == QLatin1String("text") &&
                      close->toolTip == QLatin1String("Stop receiving") &&
                      qobject_cast<QToolButton *>(close->widget.data())->iconSize().width() == 18 &&
                      acceptButton->geometry.right() < close->geometry.left());
       },
       1},
      {"a note shared for reading: the eye outline, 18",
       [&](auto &d) { return holds(iconNameOf(d, sharedNote + w.minutes) == QLatin1String("visibility_outlined/18")); }, 1},
      {"a note shared for editing: the edit outline, 18",
       [&](auto &d) { return holds(iconNameOf(d, sharedNote + w.budget) == QLatin1String("edit_outlined/18")); }, 1},
      {"an accepted note's subtitle names its owner",
       [&](auto &d) { return holds(textIn(d, sharedNote + w.budget, QStringLiteral("From bob@example.nl")) != nullptr); }, 1},
      {"16 px before a shared row's icon, 8 after it",
       [&](auto &d) {
         const InspectedWidget *row = rowNamed(d, sharedNote + w.budget);
         const InspectedWidget *icon = iconOf(d, row);
         const InspectedWidget *title = textIn(d, sharedNote + w.budget, QStringLiteral("Budget"));
         // Packs two distances into one number: 16 before the icon and 8 after it make 16 * 100 +
         // 8 = 1608, so a failure shows both at once. -1 means that the row, the icon or the title
         // was not found.
         return row && icon && title ? (icon->geometry.left() - row->geometry.left()) * 100 + title->geometry.left() - icon->geometry.right() - 1 : -1;
       },
       1608},
      {"pending rows, then accepted notes",
       [&](auto &d) {
         // Compares the first row found of each kind, by the position of its top edge.
         const InspectedWidget *pending = rowNamed(d, QStringLiteral("pendingShare-"));
         const InspectedWidget *note = rowNamed(d, sharedNote);
         return holds(pending && note && pending->geometry.top() < note->geometry.top());
       },
       1},
  };
  w.inBothThemes([&](const QString &look) {
    widget_inspector::saveInspection(w.window(), Sweep::named("shared", look));
    expectFigures(WindowInspection(w.window()), figures);
    SCOPED_TRACE("an accepted note's menu");
    // Kept in a variable because `dots` points to an entry obtained from it and is still used for
    // the click.
    const WindowInspection drawn(w.window());
    const InspectedWidget *dots = nullptr;
    // Searches Budget's row only, as other rows may have dots of their own.
    for (const InspectedWidget *p : inRow(drawn, rowNamed(drawn, sharedNote + w.budget)))
      if (p->iconName == QLatin1String("more_vert")) dots = p;
    ASSERT_NE(dots, nullptr);
    MenuReading reading(Sweep::named("menu_shared_note", look));
    QTest::mouseClick(dots->widget.data(), Qt::LeftButton);
    ASSERT_TRUE(settleUntil([&] { return reading.shown && !QApplication::activePopupWidget(); }));
    EXPECT_EQ(reading.texts(), QStringLiteral("Stop receiving"));
    EXPECT_EQ(reading.rowHeight(), 32);
  });
}

// ---------------------------------------------------------------------------------------------
// The tags bar under the open note's editor.

std::vector<const InspectedWidget *> tagChips(const WindowInspection &d) {
  // The chips in the order the inspection lists them; the figures below take it for the order from
  // left to right.
  return d.where([](const InspectedWidget &w) { return w.objectName == QLatin1String("tagChip"); });
}
const InspectedWidget *chipLabel(const WindowInspection &d, const InspectedWidget *chip) {
  for (const InspectedWidget *w : inRow(d, chip))
    if (w->className == QLatin1String("QLabel")) return w;
  return nullptr;
}

// Built before any test runs, when there is no window yet. That works because the entries only
// store lambdas, which read nothing until they are given an inspection.
const std::vector<Figure> tagBarFigures = {
    {"one chip per tag, in the note's order",
     [](auto &d) {
       QStringList labels;
       for (const InspectedWidget *c : tagChips(d))
         if (const InspectedWidget *l = chipLabel(d, c)) labels << l->text;
       return holds(labels.join(u',') == QStringLiteral("#work,#home"));
     },
     1},
    {"the chip's label 12 px", [](auto &d) { const auto c = tagChips(d); return c.empty() ? -1 : chipLabel(d, c.front())->fontPixelSize; }, 12},
    {"each chip with a delete button",
     [](auto &d) {
       // A sum over all chips: two tags with one button each make 2.
       int with = 0;
       for (const InspectedWidget *c : tagChips(d))
         for (const InspectedWidget *x : inRow(d, c)) with += x->objectName == QLatin1String("removeTag");
       return with;
     },
     2},
    {"6 px between chips",
     [](auto &d) {
       const auto c = tagChips(d);
       // right() is the last pixel inside a rectangle, hence the - 1: a chip covering x 10 to 69
       // and the next one starting at 76 are 76 - 69 - 1 = 6 apart.
       return c.size() < 2 ? -1 : c[1]->geometry.left() - c[0]->geometry.right() - 1;
     },
     6},
    {"6 px from the last chip to the add chip",
     [](auto &d) {
       const auto c = tagChips(d);
       const InspectedWidget *add = d.named(QStringLiteral("addTagChip"));
       return c.empty() || !add ? -1 : add->geometry.left() - c.back()->geometry.right() - 1;
     },
     6},
    {"the add chip: the add icon and \"Add tag\"",
     [](auto &d) {
       const InspectedWidget *add = d.named(QStringLiteral("addTagChip"));
       return holds(add && add->text == QLatin1String("Add tag") && add->iconName == QLatin1String("add"));
     },
     1},
    {"the chips under the note's title",
     [](auto &d) {
       const InspectedWidget *title = d.named(QStringLiteral("noteTitle"));
       const auto c = tagChips(d);
       // The expected offset is 0, and a small number could be a real misplacement, so a missing
       // title or chip is reported as -999.
       return title && !c.empty() ? c.front()->geometry.left() - title->geometry.left() : -999;
     },
     0},
    {"at most 960 wide",
     [](auto &d) {
       const auto c = tagChips(d);
       // Measures the widget that holds the chips, not a chip.
       return c.empty() ? -1 : holds(c.front()->widget->parentWidget()->width() <= 960);
     },
     1},
};

// Holds only after the add chip has been clicked; the test reads these figures between that click
// and the Escape key.
const std::vector<Figure> tagFieldFigures = {
    {"the field 160 wide", [](auto &d) { return widthOf(d.named(QStringLiteral("addTagField"))); }, 160},
    {"its hint \"Add tag\"", [](auto &d) { return holds(d.named(QStringLiteral("addTagField"))->text == QLatin1String("Add tag")); }, 1},
    {"the add chip gone while it is open", [](auto &d) { return holds(d.named(QStringLiteral("addTagChip")) == nullptr); }, 1},
    {"focused at once",
     [](auto &d) { return holds(d.named(QStringLiteral("addTagField"))->widget->hasFocus()); }, 1},
};

TEST(ScreenSweepSidebar, TheNoteTagsBar) {
  Sweep w;
  ASSERT_TRUE(settleUntil([&] { return !tagChips(WindowInspection(w.window())).empty(); }));
  w.inBothThemes([&](const QString &look) {
    widget_inspector::saveInspection(w.window(), Sweep::named("tags", look));
    expectFigures(WindowInspection(w.window()), tagBarFigures);
    // Looked up anew in each theme, because the chip is gone while the field is open and need not
    // be the same widget afterwards.
    auto *add = w.window()->findChild<QToolButton *>(QStringLiteral("addTagChip"));
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(add, Qt::LeftButton);
    w.s->frame();
    widget_inspector::saveInspection(w.window(), Sweep::named("tag_field", look));
    expectFigures(WindowInspection(w.window()), tagFieldFigures);
    auto *field = w.window()->findChild<QLineEdit *>(QStringLiteral("addTagField"));
    // Leaves the field without adding a tag, so the second theme starts again with two chips and
    // the add chip.
    QTest::keyClick(field, Qt::Key_Escape);
    w.s->frame();
  });
}

// ---------------------------------------------------------------------------------------------
// The note tiles: the badges of a note an AI connection wrote with an attachment (in Bob's
// shared folder, which the list reads from the server), and the lock of a locked note.

TEST(ScreenSweepSidebar, NoteTileBadges) {
  Sweep w;
  // The note lies in Team, so the list has to show that folder first.
  ASSERT_TRUE(w.clickSharedFolder(w.team));
  auto *list = w.s->shell->findChild<NoteListView *>();
  ASSERT_NE(list, nullptr);
  // Waits for the two flags and not just for the row, since the badges are drawn from them.
  // noteAt() is asked only once the row is known to exist.
  ASSERT_TRUE(settleUntil([&] {
    const int at = list->model()->rowOfNote(w.fromAssistant);
    const NoteMeta *shown = at >= 0 ? list->model()->noteAt(at) : nullptr;
    return shown && shown->hasAttachments && shown->aiTouchedAt;
  }));
  w.inBothThemes([&](const QString &look) {
    w.s->frame();
    widget_inspector::saveInspection(w.window(), Sweep::named("tiles", look));
    QListView *view = list->listView();
    const QRect tile = view->visualRect(list->model()->index(list->model()->rowOfNote(w.fromAssistant), 0));
    const QImage image = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The tile's own background, sampled 2 px in from its top right corner; the tints below are
    // mixed with it.
    const QRgb ground = image.pixel(tile.right() - 2, tile.top() + 2);
    const bool dark = view->palette().color(QPalette::Window).lightness() < 128;
    // The accent is given here as fixed values, one for each look; the look itself is told from
    // the lightness of the window colour.
    const QColor accent = dark ? QColor(0xF0, 0xB4, 0x29) : QColor(0xB2, 0x6A, 0x00);
    const QColor primary = view->palette().color(QPalette::Highlight);
    // The badges are painted and have no widget, so each is found as the box of pixels in its
    // tint. The two tints differ, which tells the badges apart.
    const QRect clip = boxOf(image, tile, tinted(accent, 0.14, ground));
    const QRect ai = boxOf(image, tile, tinted(primary, 0.14, ground));
    ASSERT_FALSE(clip.isEmpty()) << "the attachment badge, tinted with the accent at 14 %";
    ASSERT_FALSE(ai.isEmpty()) << "the AI badge, tinted with the primary colour at 14 %";
    // Inside the badges' rounded boxes the glyphs lie on the tint.
    EXPECT_FALSE(glyphIn(image, clip, QStringLiteral("attach_file"), accent, 12, tinted(accent, 0.14, ground)).isEmpty())
        << "a paperclip, 12, in the accent";
    const QRect robot = glyphIn(image, ai, QStringLiteral("smart_toy"), primary, 11, tinted(primary, 0.14, ground));
    EXPECT_FALSE(robot.isEmpty()) << "a robot, 11, in the primary colour";
    EXPECT_EQ(ai.left() - clip.right() - 1, 6) << "6 between the badges";
    EXPECT_EQ(clip.top(), ai.top()) << "the badges on one line";
    // The date ("Modified …") before them, muted; its last ink stands close to the advance it takes.
    int dateInk = -1;
    // Walks left from the attachment badge and stops at the first column with a pixel clearly
    // unlike the ground; the tolerance of 40 passes over faint edges. With the badge at x 100 and
    // the last ink at 92 the gap is 7. If nothing is found, dateInk stays -1 and the gap becomes
    // 100, above the upper limit.
    for (int x = clip.left() - 1; x > tile.left() && dateInk < 0; --x)
      for (int y = clip.top(); y <= clip.bottom() && dateInk < 0; ++y)
        if (!near(image.pixel(x, y), ground, 40)) dateInk = x;
    EXPECT_GE(clip.left() - dateInk - 1, 6) << "6 after the date";
    EXPECT_LE(clip.left() - dateInk - 1, 8) << "6 after the date (from its last ink)";
    // The AI badge's label in the primary colour, after the robot.
    int labelInk = 0;
    // Starts to the right of the robot, so that its pixels, in the same colour, are not counted as
    // the label's.
    for (int x = robot.right() + 1; x <= ai.right(); ++x)
      for (int y = ai.top(); y <= ai.bottom(); ++y) labelInk += near(image.pixel(x, y), primary.rgb(), 30);
    EXPECT_GT(labelInk, 6) << "the badge's label in the primary colour";
  });
}

// A locked note's tile: the lock outline (18, muted) in the leading slot, no snippet, so the
// two-line height; beside it a note with a snippet takes the three-line height.
TEST(ScreenSweepSidebar, LockedNoteTile) {
  Sweep w;
  ShellRepo &repo = w.ctl().repo();
  const NoteMeta diary = await(repo.createNote(w.trips.id, QStringLiteral("Diary")));
  // The text is stored before the note is locked below, so the snippet missing from the tile comes
  // from the lock and not from an empty note.
  await(repo.notes()->updateNote(diary.id, Json::parse(R"({"document":{"type":"page","children":[
      {"type":"paragraph","data":{"delta":[{"insert":"Dear diary"}]}}]}})"), std::nullopt, QStringLiteral("Dear diary")));
  const NoteMeta open = await(repo.createNote(w.trips.id, QStringLiteral("Open")));
  await(repo.notes()->updateNote(open.id, Json::parse(R"({"document":{"type":"page","children":[
      {"type":"paragraph","data":{"delta":[{"insert":"Plain words"}]}}]}})"), std::nullopt, QStringLiteral("Plain words")));
  await(repo.setNoteLocked(diary.id, true, QStringLiteral("hash")));
  // Both notes were made directly through the repo, so the folder is selected again to bring them
  // into the list.
  await(w.ctl().selectFolder(w.trips.id, true));
  auto *list = w.s->shell->findChild<NoteListView *>();
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(settleUntil([&] {
    const int at = list->model()->rowOfNote(diary.id);
    const int plain = list->model()->rowOfNote(open.id);
    // The locked flag and the other note's snippet decide the two heights, so both must have
    // reached the list before anything is measured.
    return at >= 0 && plain >= 0 && list->model()->noteAt(at)->locked && !list->model()->noteAt(plain)->snippet.isEmpty();
  }));
  w.inBothThemes([&](const QString &look) {
    w.s->frame();
    widget_inspector::saveInspection(w.window(), Sweep::named("locked_tile", look));
    QListView *view = list->listView();
    const QRect locked = view->visualRect(list->model()->index(list->model()->rowOfNote(diary.id), 0));
    const QRect plain = view->visualRect(list->model()->index(list->model()->rowOfNote(open.id), 0));
    const QImage image = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor muted = view->palette().color(QPalette::PlaceholderText);
    // Only the first 40 px of the tile are searched, so a lock drawn further right would not
    // count.
    const QRect lock = glyphIn(image, QRect(locked.left(), locked.top(), 40, locked.height()), QStringLiteral("lock_outline"), muted, 18);
    EXPECT_FALSE(lock.isEmpty()) << "the lock outline, 18, muted, in the leading slot";
    // The slot starts 12 px in and is 24 wide, so the glyph's last pixel may lie at most 35 px
    // from the tile's left edge.
    EXPECT_LT(lock.right(), locked.left() + 12 + 24) << "inside the 24-wide slot";
    EXPECT_LT(locked.height(), plain.height()) << "no snippet: the lower tile";
    EXPECT_EQ(plain.height() - locked.height(), 24) << "two lines against three";
  });
}

}  // namespace screen_sweep_sidebar_test
