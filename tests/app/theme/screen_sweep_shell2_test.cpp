// More of the home window's own views read with the inspector in the light and the dark theme:
// the backup reminder over the content and the ring that waits for a note archive, the warning
// before a note moves into an AI workspace, the busy dialog of an export, and the sync's cover and
// pill. Each is opened as a person meets it, kept as a dump and a picture in the tests' output
// folder, and checked against the figures it is known by.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "app/data/local_notes_repository.h"
#include "app/data/repository_factory.h"
#include "app/data/sync_voortgang.h"
#include "app/settings/app_settings.h"
#include "app/settings/pref_values.h"
#include "app/shell/app_context.h"
#include "app/shell/shell_repo.h"
#include "tests/app/shell/shell_on_screen.h"
#include "tests/app/theme/looks.h"
#include "tests/support/screen_figures.h"
#include "tests/support/widget_inspector.h"

namespace screen_sweep_shell2_test {

using shell_on_screen::ShellOnScreen;
using shell_on_screen::shownDialog;
using widget_inspector::InspectedWidget;
using widget_inspector::WindowInspection;
using namespace screen_figures;

// 1 when `test` holds of what is drawn, else 0: a figure that is a fact, not a number.
int holds(bool test) { return test ? 1 : 0; }

// Signed in at 1400 x 900 with a folder of one note, open.
struct Home {
  // Members are destroyed in reverse order, so the window in `s` goes before the `world` it was
  // built on, and `keep` goes last of all. Keep this order when a member is added.
  theme_looks::PaletteKeeper keep;
  AppWorld world;
  // Held by pointer because it is made in the constructor's body, once the world has been started.
  std::unique_ptr<ShellOnScreen> s;
  QString user;
  Folder trips;
  NoteMeta packing;

  // `beforeStart` runs on the signed-in user's installation before the app starts.
  explicit Home(const std::function<void(AppWorld &, const QString &)> &beforeStart = {}) {
    // The order matters: signing in gives the user id that `beforeStart` needs for per-user
    // settings, and the hook must be done before `start()` so that the app finds its changes when
    // it comes up.
    user = world.signIn();
    if (beforeStart) beforeStart(world, user);
    world.start();
    s = std::make_unique<ShellOnScreen>(world);
    ShellRepo &repo = ctl().repo();
    // Folder and note are made straight through the repository, not by clicks, so the sidebar has
    // to be refreshed before they are selected. The folder is selected first, then the note in it.
    trips = await(repo.createFolder(QStringLiteral("Trips"), std::nullopt));
    packing = await(repo.createNote(trips.id, QStringLiteral("Packing")));
    await(ctl().refreshSidebar());
    await(ctl().selectFolder(trips.id));
    await(ctl().selectNote(packing, false));
    s->frame();
  }
  ShellController &ctl() { return s->controller(); }
  QWidget *window() { return s->shell->window(); }
  // Gives the tests the calls that belong to the local store, such as `addAttachmentRecord`. It
  // holds only while the app's notes repository really is a `LocalNotesRepository`.
  LocalNotesRepository &store() { return *dynamic_cast<LocalNotesRepository *>(ctl().repo().notes().get()); }
  // Runs `read` once in each theme, the window settled in it.
  void inBothThemes(const std::function<void(const QString &look)> &read) {
    // The frame is handed over as the settling step, so `read` itself need not wait for the change
    // of theme.
    theme_looks::inBothThemes(world, [this] { s->frame(); }, read);
  }
  void save(QWidget *shown, const QString &name, const QString &look) {
    // The look is part of the name, so the two themes do not write over each other. The banner,
    // for one, is kept under "sweep_shell2_backup_banner_" followed by the look.
    widget_inspector::saveInspection(shown, QStringLiteral("sweep_shell2_%1_%2").arg(name, look));
  }
  // The shown dialog `is` accepts, waited for while the clock moves.
  QDialog *waitForDialog(const std::function<bool(QDialog &)> &is) {
    QDialog *found = nullptr;
    // The condition stores the dialog as it tests for it, and the outcome of the wait itself is
    // dropped. When no dialog comes, `found` is still null, so a caller must check the result
    // before using it.
    settleUntil(world.clock, 1, [&] { return (found = shownDialog(is)) != nullptr; });
    return found;
  }
};

// Reads the busy dialog the command just started shows while the server keeps every file back,
// checks that Escape leaves it, then lets the server fail the files: the command goes on without
// them to its save dialog, which is cancelled.
void readBusyDialog(Home &h, const QString &name, const QString &look, const std::vector<Figure> &figures) {
  // The caller must have hung the storage route before starting the command, or the files could
  // arrive before this dialog is read. A QPointer is used because the command may delete the
  // dialog while this function still holds it; it then turns null instead of dangling.
  QPointer<QDialog> busy = h.waitForDialog([](QDialog &d) { return d.objectName() == QLatin1String("busyDialog"); });
  // A failing ASSERT returns from this function only. The calling test is not ended by it.
  ASSERT_TRUE(busy);
  h.s->frame();
  ASSERT_TRUE(busy && busy->isVisible());
  h.save(busy, name, look);
  expectFigures(WindowInspection(busy), figures);
  // A plain QDialog closes on Escape, so still being visible a frame later shows that this one
  // handles the key differently.
  QTest::keyClick(busy, Qt::Key_Escape);
  h.s->frame();
  EXPECT_TRUE(busy && busy->isVisible()) << "Escape leaves it";
  // Ends the hang the caller set up. The faults are gone after this, which is why a test that
  // reads both themes hangs the route again in each.
  h.world.backend.clearFaults();
  QFileDialog *saveAs = nullptr;
  ASSERT_TRUE(settleUntil(h.world.clock, 1000, [&] {
    // The save dialog is known by its type, not by a name. The assignment inside the condition
    // keeps the pointer for the checks below.
    return (saveAs = qobject_cast<QFileDialog *>(shownDialog([](QDialog &d) { return qobject_cast<QFileDialog *>(&d); })));
  }));
  // Hidden and deleted both count as gone: the QPointer is null in the second case.
  EXPECT_FALSE(busy && busy->isVisible()) << "gone before the file is handed on";
  // Cancelling ends the command without a file being chosen. The wait after it matters for the
  // next theme, whose search for a dialog must not find one left over from this round.
  saveAs->reject();
  ASSERT_TRUE(settleUntil(h.world.clock, 1, [&] { return !shownDialog(); }));
}

// ---------------------------------------------------------------------------------------------
// The backup reminder, due: a row between the app bar's line and the columns.

const InspectedWidget *bannerChild(const WindowInspection &d, const char *name) {
  return d.named(QString::fromLatin1(name));
}

// Each row holds a description, a function that reads an inspection and returns an int, and the
// int expected. Rows that state a fact return 1 or 0 and expect 1. The same rows are read in both
// themes, so colours are compared by role name or with each other, not by fixed values.
const std::vector<Figure> bannerFigures = {
    {"right under the app bar's line, above the columns",
     [](auto &d) {
       // A QRect's `bottom()` is its last row of pixels, not the one after it. A line at y 56 that
       // is 2 high has bottom 57, so the banner must start at 58, which is where the + 1 comes
       // from.
       const InspectedWidget *line = ofClass(d, "AccentFadeLine");
       const InspectedWidget *banner = d.named(QStringLiteral("backupBanner"));
       const InspectedWidget *sidebar = ofClass(d, "SidebarView");
       return holds(line && banner && sidebar && banner->geometry.top() == line->geometry.bottom() + 1 &&
                    sidebar->geometry.top() > banner->geometry.bottom());
     },
     1},
    {"across the whole width",
     [](auto &d) {
       // Left edge and width are checked together, since a banner of the right width could still
       // be shifted, and one at the left edge could still stop short.
       const InspectedWidget *banner = d.named(QStringLiteral("backupBanner"));
       return holds(banner && banner->geometry.left() == 0 && banner->geometry.width() == banner->widget->window()->width());
     },
     1},
    {"on the secondary container",
     [](auto &d) { return holds(d.named(QStringLiteral("backupBanner"))->fill.is("secondaryContainer")); }, 1},
    {"the backup icon",
     [](auto &d) {
       // Exactly one is asked for, so a second backup icon anywhere in the window fails this row
       // too.
       const auto icons = d.where([](const InspectedWidget &w) { return w.iconName == QLatin1String("backup"); });
       return holds(icons.size() == 1);
     },
     1},
    {"the reminder's text",
     [](auto &d) { return holds(bannerChild(d, "backupBannerText")->text == QStringLiteral("Time to back up your notes.")); },
     1},
    {"the icon in the text's colour",
     [](auto &d) {
       const auto icons = d.where([](const InspectedWidget &w) { return w.iconName == QLatin1String("backup"); });
       const InspectedWidget *text = bannerChild(d, "backupBannerText");
       // The icon is compared with the text beside it and not with a named role, so both may
       // change colour as long as they do so together.
       return holds(!icons.empty() && text && icons.front()->ink.rgb == text->ink.rgb);
     },
     1},
    {"\"Later\" a text button", [](auto &d) { return drawnAs(d, "Later", "text", false); }, 1},
    {"\"Back up now\" a filled button", [](auto &d) { return drawnAs(d, "Back up now", "filled", false); }, 1},
    {"icon, text, Later, Back up now from left to right",
     [](auto &d) {
       const auto icons = d.where([](const InspectedWidget &w) { return w.iconName == QLatin1String("backup"); });
       const InspectedWidget *text = bannerChild(d, "backupBannerText");
       const InspectedWidget *later = d.buttonWithText(QStringLiteral("Later"));
       const InspectedWidget *now = d.buttonWithText(QStringLiteral("Back up now"));
       // `right()` is the last pixel inside a widget, so a strict "less than" means that two
       // neighbours share no column. Four parts give three comparisons, and a missing part makes
       // the row 0.
       return holds(!icons.empty() && text && later && now && icons.front()->geometry.right() < text->geometry.left() &&
                    text->geometry.right() < later->geometry.left() && later->geometry.right() < now->geometry.left());
     },
     1},
};

// Makes the reminder due through the stored time of the last backup, waits for the banner to show
// by itself, then reads the whole window in both themes.
TEST(ScreenSweepShell2, BackupReminderBanner) {
  // The last backup 40 days ago: the monthly reminder is due.
  Home h([](AppWorld &world, const QString &user) {
    // The setting is kept per user, hence the id in its key. 40 days are 3,456,000,000 ms, more
    // than a 32-bit int can hold (2,147,483,647), so the LL must stay on the first factor to make
    // the whole product 64 bits wide.
    setPrefInt(world.store, QStringLiteral("lastBackupAt_") + user, world.clock.now().millis() - 40LL * 24 * 3600 * 1000);
  });
  // The banner need not be there as soon as the window is, so both its existence and its
  // visibility are waited for.
  ASSERT_TRUE(settleUntil([&] {
    auto *banner = h.s->shell->findChild<QWidget *>(QStringLiteral("backupBanner"));
    return banner && banner->isVisible();
  }));
  h.inBothThemes([&](const QString &look) {
    h.s->frame();
    h.save(h.window(), QStringLiteral("backup_banner"), look);
    expectFigures(WindowInspection(h.window()), bannerFigures);
  });
}

// ---------------------------------------------------------------------------------------------
// The ring a note archive is written under: "Back up now" without a password, while a picture of
// the note is still on its way from the server.

const std::vector<Figure> archiveRingFigures = {
    {"a ring of 56", [](auto &d) { const InspectedWidget *r = ofClass(d, "BusyRing"); return r && r->geometry.height() == 56 ? widthOf(r) : -1; }, 56},
    {"the ring alone, without a text", [](auto &d) { return int(allOfClass(d, "QLabel").size()); }, 0},
    {"centred across",
     [](auto &d) {
       const InspectedWidget *r = ofClass(d, "BusyRing");
       // Compares the free space on both sides. In a window 200 wide, a ring of 56 at left 72 has
       // right 127, leaving 200 - 127 - 1 = 72 on the other side, a difference of 0. Halving turns
       // the difference into the distance from the centre, and the integer division lets the
       // single pixel of an uneven split pass.
       return r ? std::abs(r->geometry.left() - (r->widget->window()->width() - r->geometry.right() - 1)) / 2 : -1;
     },
     0},
    {"centred down",
     [](auto &d) {
       const InspectedWidget *r = ofClass(d, "BusyRing");
       // The same sum as for the width, with the space above and below the ring.
       return r ? std::abs(r->geometry.top() - (r->widget->window()->height() - r->geometry.bottom() - 1)) / 2 : -1;
     },
     0},
    {"the ring in the primary colour", [](auto &d) { return holds(ofClass(d, "BusyRing")->ink.is("primary")); }, 1},
};

// A picture on the note whose bytes only the server has: the local store keeps its record only.
QString pictureOnlyTheServerHas(Home &h, const NoteMeta &note) {
  // The note on the server first: an attachment's record names its note there.
  await(h.world.app->services()->repositories.flushSyncNow());
  // The path starts with the user's id. It is returned so that a test can name the same file
  // inside a note's content.
  const QString path = h.user + QStringLiteral("/far-away.png");
  // Only a record is added and no bytes are, so whatever needs the picture has to ask the server's
  // storage for it. That request is what the tests hold back.
  await(h.store().addAttachmentRecord(QStringLiteral("far-away.png"), std::nullopt, QStringLiteral("image/png"), note.id, 1234, path));
  return path;
}

// Starts a backup from the main menu, answers its options dialog and leaves the rest to
// `readBusyDialog`, which also lets the command finish, so that the second theme can start it
// afresh.
TEST(ScreenSweepShell2, NoteArchiveRing) {
  Home h;
  pictureOnlyTheServerHas(h, h.packing);
  h.inBothThemes([&](const QString &look) {
    // Must come before the menu is used: the command asks for the picture once it runs, and the
    // ring is on screen only while that answer is missing.
    h.world.backend.hangRoute("GET", QStringLiteral("/storage/v1/*"));
    shell_on_screen::clickMainMenuPath(h.s->shell.get(), h.world.clock, {QStringLiteral("grp_data"), QStringLiteral("backup")});
    QDialog *options = h.waitForDialog([](QDialog &d) { return d.objectName() == QLatin1String("backupOptionsDialog"); });
    // Inside this lambda a failed ASSERT leaves the reading of this theme, not the test.
    ASSERT_NE(options, nullptr);
    // The click toggles the encryption option, so the archive is written without a password and no
    // password has to be typed first.
    QTest::mouseClick(options->findChild<QWidget *>(QStringLiteral("encrypt")), Qt::LeftButton);
    QTest::mouseClick(options->findChild<QWidget *>(QStringLiteral("backupOptionsOk")), Qt::LeftButton);
    readBusyDialog(h, QStringLiteral("archive_ring"), look, archiveRingFigures);
  });
}

// ---------------------------------------------------------------------------------------------
// The busy dialog an export of the open note as PDF waits under while the note's picture comes.

const std::vector<Figure> busyFigures = {
    {"a ring of 20", [](auto &d) { const InspectedWidget *r = ofClass(d, "BusyRing"); return r && r->geometry.height() == 20 ? widthOf(r) : -1; }, 20},
    {"16 px from the ring to the text",
     [](auto &d) {
       const InspectedWidget *r = ofClass(d, "BusyRing");
       const InspectedWidget *t = ofClass(d, "QLabel");
       // Counts the free columns between the two. A ring of 20 at left 24 ends at 43; with the
       // text at 60 that is 60 - 43 - 1 = 16. A missing widget gives -1, which cannot equal the
       // expected figure.
       return r && t ? t->geometry.left() - r->geometry.right() - 1 : -1;
     },
     16},
    {"the row 320 wide: from the ring's left to the text's right",
     [](auto &d) {
       const InspectedWidget *r = ofClass(d, "BusyRing");
       const InspectedWidget *t = ofClass(d, "QLabel");
       // Here 1 is added because both end columns belong to the row: from left 24 to right 343 is
       // 343 + 1 - 24 = 320. With the ring's 20 and the gap of 16, that leaves 284 for the text.
       return r && t ? t->geometry.right() + 1 - r->geometry.left() : -1;
     },
     320},
    {"the text", [](auto &d) { return holds(ofClass(d, "QLabel") && ofClass(d, "QLabel")->text == QStringLiteral("Preparing — this can take a moment for a long note.")); }, 1},
    {"the text in on-surface", [](auto &d) { return holds(ofClass(d, "QLabel")->ink.is("onSurface")); }, 1},
    {"on the dialog's surface", [](auto &d) { return holds(ofClass(d, "QLabel")->fill.is("surfaceContainerHigh")); }, 1},
};

// Opens a second note whose content shows the far-away picture, then exports it as PDF through the
// menu and both choices of the export dialog.
TEST(ScreenSweepShell2, ExportBusyDialog) {
  Home h;
  // A note with a picture, opened.
  const NoteMeta beach = await(h.ctl().repo().createNote(h.trips.id, QStringLiteral("Beach")));
  const QString path = pictureOnlyTheServerHas(h, beach);
  // The raw string is closed and reopened around the storage path, which goes in without escaping,
  // so it must not hold a quote or a backslash. It has to be the path of the attachment record, as
  // this links the block to that file.
  const Json content = Json::parse(R"({"document":{"type":"page","children":[
      {"type":"paragraph","data":{"delta":[{"insert":"Sun hat"}]}},
      {"type":"attachment","data":{"file_name":"far-away.png","mime":"image/png","storage_path":")" +
                                    path.toStdString() + R"("}}]}})");
  await(h.ctl().repo().notes()->updateNote(beach.id, content, std::nullopt, QStringLiteral("Sun hat")));
  // Selected only after its content is stored, so the note that is open, and so exported, is the
  // one with the picture in it.
  await(h.ctl().selectNote(beach, false));
  h.s->frame();
  h.inBothThemes([&](const QString &look) {
    h.world.backend.hangRoute("GET", QStringLiteral("/storage/v1/*"));
    shell_on_screen::clickMainMenuPath(h.s->shell.get(), h.world.clock, {QStringLiteral("grp_data"), QStringLiteral("export")});
    // The export asks two things in turn. Each round waits for an export dialog that holds the
    // button it wants, so the second cannot mistake the first question for its own.
    for (const char *choice : {"exportOption_note", "exportOption_pdf"}) {
      QDialog *dialog = h.waitForDialog([&](QDialog &d) {
        return d.objectName() == QLatin1String("exportDialog") && d.findChild<QWidget *>(QString::fromLatin1(choice));
      });
      ASSERT_NE(dialog, nullptr) << choice;
      QTest::mouseClick(dialog->findChild<QWidget *>(QString::fromLatin1(choice)), Qt::LeftButton);
    }
    readBusyDialog(h, QStringLiteral("export_busy"), look, busyFigures);
  });
}

// ---------------------------------------------------------------------------------------------
// The warning before a note with a callout and a coloured paragraph moves into an AI workspace.

const InspectedWidget *lossLine(const WindowInspection &d, const char *start) {
  // Finds a label by the start of its text, so a caller need not repeat the whole line. The bullet
  // lies outside Latin-1, so the text is read as UTF-8. The first match counts, and null means
  // there is none.
  const auto lines = d.where([&](const InspectedWidget &w) {
    return w.className == QLatin1String("QLabel") && w.text.startsWith(QString::fromUtf8(start));
  });
  return lines.empty() ? nullptr : lines.front();
}

// The rows read the dialog from top to bottom: title, body, the losses, then the buttons. The loss
// lines are looked up by their opening words and compared in full in one row only.
const std::vector<Figure> lossFigures = {
    {"title", [](auto &d) { return holds(d.withText(QStringLiteral("Convert to Markdown?")) != nullptr); }, 1},
    {"8 px from the body to the first loss",
     [](auto &d) {
       const InspectedWidget *body = d.withText(
           QStringLiteral("Moving to an AI workspace converts this note to plain Markdown. It will lose:"));
       return gapBetween(body, lossLine(d, "•  kader"));
     },
     8},
    {"a line per loss, in the analysis's order, one right under the other",
     [](auto &d) {
       const InspectedWidget *first = lossLine(d, "•  kader");
       const InspectedWidget *second = lossLine(d, "•  tekstkleur");
       // The order is tested first, so two lines in the wrong order give -1. Only when the first
       // lies above the second is the gap between them measured, which must be 0.
       return first && second && first->geometry.bottom() < second->geometry.top() ? gapBetween(first, second) : -1;
     },
     0},
    {"2 px above and below a loss's text",
     [](auto &d) {
       const InspectedWidget *line = lossLine(d, "•  kader");
       // What the label's height has over one line of its font is the padding: with a font 17 high
       // the label must be 21, 2 above and 2 below. This holds only as long as the loss fits on a
       // single line.
       return line ? line->geometry.height() - line->widget->fontMetrics().height() : -1;
     },
     4},
    {"the bullet and two spaces before each loss",
     [](auto &d) {
       return holds(lossLine(d, "•  kader") &&
                    lossLine(d, "•  kader")->text == QStringLiteral("•  kader → citaat") &&
                    lossLine(d, "•  tekstkleur")->text == QStringLiteral("•  tekstkleur/achtergrond/uitlijning → genegeerd"));
     },
     1},
    {"\"Cancel\" a text button", [](auto &d) { return drawnAs(d, "Cancel", "text", false); }, 1},
    {"\"Convert and move\" filled", [](auto &d) { return drawnAs(d, "Convert and move", "filled", false); }, 1},
};

// Walks the move as a person would: the note's menu, the folder chooser, then the warning. The
// warning is turned down at the end of each theme.
TEST(ScreenSweepShell2, LossWarningBeforeAMoveIntoAWorkspace) {
  Home h;
  // Made in the store directly, whose `createFolder` takes the third argument that the folder
  // "Trips" was made without.
  const Folder workspace = await(h.store().createFolder(QStringLiteral("AI notes"), std::nullopt, true));
  // The two blocks are chosen for the two losses read above: the callout gives the "kader" line
  // and the paragraph's `bgColor` the "tekstkleur" line, in that order.
  const Json content = Json::parse(R"({"document":{"type":"page","children":[
      {"type":"callout","data":{"emoji":"💡"},"children":[{"type":"paragraph","data":{"delta":[{"insert":"Tip"}]}}]},
      {"type":"paragraph","data":{"bgColor":"0xFFFFEB3B","delta":[{"insert":"Sun hat"}]}}]}})");
  await(h.ctl().repo().notes()->updateNote(h.packing.id, content, std::nullopt, QStringLiteral("Tip Sun hat")));
  await(h.ctl().refreshSidebar());
  h.s->frame();
  h.inBothThemes([&](const QString &look) {
    QAction *move = h.s->noteMenuEntry(h.packing.id, QStringLiteral("move"));
    ASSERT_NE(move, nullptr);
    auto *menu = h.s->shell->findChild<QMenu *>(QStringLiteral("noteMenuPopup"));
    // A menu entry is a QAction and no widget, so the click goes to the menu itself, at the middle
    // of the rectangle the entry takes up in it.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(move).center());
    h.world.clock.advance(1);
    // The chooser is known by the list it holds, as the loop below needs that list anyway.
    QDialog *chooser = h.waitForDialog([](QDialog &d) { return d.findChild<QListWidget *>() != nullptr; });
    ASSERT_NE(chooser, nullptr);
    auto *list = chooser->findChild<QListWidget *>();
    // The row is found by the folder id stored with it, not by its title or place, so other
    // folders in the list do not matter.
    QListWidgetItem *target = nullptr;
    for (int i = 0; i < list->count(); ++i)
      if (list->item(i)->data(Qt::UserRole).toString() == workspace.id) target = list->item(i);
    ASSERT_NE(target, nullptr);
    // Sends the list's own signal instead of a mouse click, so the row need not be scrolled into
    // view.
    list->itemClicked(target);
    // Known by its title label, which keeps this from taking the chooser for the warning.
    QDialog *warning = h.waitForDialog([](QDialog &d) {
      for (QLabel *l : d.findChildren<QLabel *>())
        if (l->text() == QLatin1String("Convert to Markdown?")) return true;
      return false;
    });
    ASSERT_NE(warning, nullptr);
    h.s->frame();
    h.save(warning, QStringLiteral("loss_warning"), look);
    expectFigures(WindowInspection(warning), lossFigures);
    // Rejected and not accepted, because the second theme needs the note still unmoved and with
    // its callout and colour.
    warning->reject();
    ASSERT_TRUE(settleUntil(h.world.clock, 1, [&] { return !shownDialog(); }));
  });
}

// ---------------------------------------------------------------------------------------------
// The sync's cover while a new device fills its store, and its pill while a large backlog comes.

const InspectedWidget *coverPart(const WindowInspection &d, const char *name) { return d.named(QString::fromLatin1(name)); }

// 1 when a click on the main menu's button lands on the sync's layer (0: on the button itself).
int clickOnMenuLandsOnLayer(const WindowInspection &d) {
  const InspectedWidget *menu = d.named(QStringLiteral("accountMenu"));
  if (!menu) return -1;
  QWidget *window = menu->widget->window();
  // `childAt` gives the deepest visible child at that point and passes over widgets that are
  // transparent for the mouse, so it answers as a real click would.
  QWidget *hit = window->childAt(menu->geometry.center());
  // The hit may be a label or another part inside the layer, so its parents are searched as well,
  // up to the window.
  for (QWidget *w = hit; w; w = w->parentWidget())
    if (w->inherits("SyncVoortgangLaag")) return 1;
  // Anything else under the pointer gives -1. That fails both lists below, since the cover expects
  // 1 and the pill 0.
  return hit == menu->widget.data() ? 0 : -1;
}

// Belongs to the report of 3 out of 10, which the phase's text and the bar's share depend on. The
// column's 360 includes 32 px on either side, so the body inside it may be at most 360 - 64 = 296
// wide.
const std::vector<Figure> coverFigures = {
    {"takes the clicks meant for the window", clickOnMenuLandsOnLayer, 1},
    {"over the whole home window below the bar",
     [](auto &d) {
       const InspectedWidget *cover = d.named(QStringLiteral("syncFirstFill"));
       const InspectedWidget *shell = d.named(QStringLiteral("homeShell"));
       // Whole rectangles are compared, so place and size must both match the home shell.
       return holds(cover && shell && cover->geometry == shell->geometry);
     },
     1},
    {"on the surface colour", [](auto &d) { return holds(d.named(QStringLiteral("syncFirstFill"))->fill.is("surface")); }, 1},
    {"the wordmark 30 high", [](auto &d) { return heightOf(ofClass(d, "MarlowenWordmark")); }, 30},
    {"28 px from the wordmark to the title",
     [](auto &d) { return gapBetween(ofClass(d, "MarlowenWordmark"), coverPart(d, "syncFirstFillTitle")); }, 28},
    {"the title in the medium title style: 16 px", [](auto &d) { return coverPart(d, "syncFirstFillTitle")->fontPixelSize; }, 16},
    {"title weight 500", [](auto &d) { return coverPart(d, "syncFirstFillTitle")->fontWeight; }, 500},
    {"the title's text", [](auto &d) { return holds(coverPart(d, "syncFirstFillTitle")->text == QStringLiteral("Fetching your notes")); }, 1},
    {"12 px from the title to the body",
     [](auto &d) { return gapBetween(coverPart(d, "syncFirstFillTitle"), coverPart(d, "syncFirstFillBody")); }, 12},
    {"the body in the medium body style: 14 px", [](auto &d) { return coverPart(d, "syncFirstFillBody")->fontPixelSize; }, 14},
    {"the body muted", [](auto &d) { return holds(coverPart(d, "syncFirstFillBody")->ink.is("onSurfaceVariant")); }, 1},
    {"28 px from the body to the bar",
     [](auto &d) { return gapBetween(coverPart(d, "syncFirstFillBody"), ofClass(d, "QProgressBar")); }, 28},
    {"12 px from the bar to the phase",
     [](auto &d) { return gapBetween(ofClass(d, "QProgressBar"), coverPart(d, "syncFirstFillPhase")); }, 12},
    {"the phase in the small body style: 12 px", [](auto &d) { return coverPart(d, "syncFirstFillPhase")->fontPixelSize; }, 12},
    {"the phase muted", [](auto &d) { return holds(coverPart(d, "syncFirstFillPhase")->ink.is("onSurfaceVariant")); }, 1},
    {"the phase's text", [](auto &d) { return holds(coverPart(d, "syncFirstFillPhase")->text == QStringLiteral("3 of 10 notes")); }, 1},
    {"the column at most 360 wide",
     [](auto &d) { return holds(widthOf(coverPart(d, "syncFirstFillBody")) > 0 && widthOf(coverPart(d, "syncFirstFillBody")) <= 360 - 2 * 32); }, 1},
    {"the column centred",
     [](auto &d) {
       const InspectedWidget *cover = d.named(QStringLiteral("syncFirstFill"));
       const InspectedWidget *body = coverPart(d, "syncFirstFillBody");
       // The halved difference lets the two centres lie one pixel apart, as happens when one width
       // is odd and the other even.
       return cover && body ? std::abs(body->geometry.center().x() - cover->geometry.center().x()) / 2 : -1;
     },
     0},
    {"the bar shows the share done: 3 of 10",
     [](auto &d) {
       auto *bar = qobject_cast<QProgressBar *>(ofClass(d, "QProgressBar")->widget.data());
       // Worked out as a percentage, so the row does not depend on the bar's range: 3 in 0 to 10
       // and 300 in 0 to 1000 both give 30. The `std::max` keeps an empty range from dividing by
       // zero.
       return bar ? int(std::lround(100.0 * (bar->value() - bar->minimum()) / std::max(1, bar->maximum() - bar->minimum()))) : -1;
     },
     30},
};

// Belongs to the report of 5 out of 40. In contrast to the cover, the pill must leave the main
// menu's button within reach, so the click figure expects 0 here.
const std::vector<Figure> pillFigures = {
    {"lets the clicks beside it through", clickOnMenuLandsOnLayer, 0},
    {"24 px above the bottom edge",
     [](auto &d) {
       const InspectedWidget *pill = d.named(QStringLiteral("syncBacklogPill"));
       const InspectedWidget *shell = d.named(QStringLiteral("homeShell"));
       // No 1 is taken off here, as both values are last rows: a shell ending at 899 and a pill
       // ending at 875 leave exactly 24 rows below the pill.
       return pill && shell ? shell->geometry.bottom() - pill->geometry.bottom() : -1;
     },
     24},
    {"centred across",
     [](auto &d) {
       const InspectedWidget *pill = d.named(QStringLiteral("syncBacklogPill"));
       const InspectedWidget *shell = d.named(QStringLiteral("homeShell"));
       return pill && shell ? std::abs(pill->geometry.center().x() - shell->geometry.center().x()) / 2 : -1;
     },
     0},
    {"on the high surface container",
     [](auto &d) { return holds(d.named(QStringLiteral("syncBacklogPill"))->fill.is("surfaceContainerHigh")); }, 1},
    {"16 px in to the ring",
     [](auto &d) {
       const InspectedWidget *pill = d.named(QStringLiteral("syncBacklogPill"));
       const InspectedWidget *ring = ofClass(d, "BusyRing");
       return pill && ring ? ring->geometry.left() - pill->geometry.left() : -1;
     },
     16},
    {"12 px above and below the row",
     [](auto &d) {
       const InspectedWidget *pill = d.named(QStringLiteral("syncBacklogPill"));
       const InspectedWidget *text = d.named(QStringLiteral("syncBacklogPhase"));
       return pill && text ? text->geometry.top() - pill->geometry.top() : -1;
     },
     12},
    {"a ring of 16", [](auto &d) { const InspectedWidget *r = ofClass(d, "BusyRing"); return r && r->geometry.height() == 16 ? widthOf(r) : -1; }, 16},
    {"12 px from the ring to the text",
     [](auto &d) {
       const InspectedWidget *ring = ofClass(d, "BusyRing");
       const InspectedWidget *text = d.named(QStringLiteral("syncBacklogPhase"));
       // From a last column to a first one, so here the 1 does come off to count only the free
       // columns between them.
       return ring && text ? text->geometry.left() - ring->geometry.right() - 1 : -1;
     },
     12},
    {"16 px from the text to the pill's end",
     [](auto &d) {
       const InspectedWidget *pill = d.named(QStringLiteral("syncBacklogPill"));
       const InspectedWidget *text = d.named(QStringLiteral("syncBacklogPhase"));
       // Both are last columns, so their plain difference is the space inside the pill after the
       // text.
       return pill && text ? pill->geometry.right() - text->geometry.right() : -1;
     },
     16},
    {"the phase in the small body style: 12 px", [](auto &d) { return d.named(QStringLiteral("syncBacklogPhase"))->fontPixelSize; }, 12},
    {"the phase's text", [](auto &d) { return holds(d.named(QStringLiteral("syncBacklogPhase"))->text == QStringLiteral("5 of 40 notes")); }, 1},
    {"the phase in on-surface", [](auto &d) { return holds(d.named(QStringLiteral("syncBacklogPhase"))->ink.is("onSurface")); }, 1},
};

// Sets the progress by hand, so no sync has to run and the figures stay put while they are read.
// Each theme goes from cover to pill to idle.
TEST(ScreenSweepShell2, SyncCoverAndBacklogPill) {
  Home h;
  // A reference to the app's own notifier, so that a value set here reaches the window under test.
  SyncVoortgangNotifier &progress = h.world.app->context().syncVoortgang;
  h.inBothThemes([&](const QString &look) {
    // The last argument is what asks for the cover; the report further down leaves it out and gets
    // the pill. The 3 and 10 return in the figures as "3 of 10 notes" and a bar at 30 percent.
    progress.setValue(SyncVoortgang::report(SyncFase::ophalen, 3, 10, true));
    h.s->frame();
    h.save(h.window(), QStringLiteral("sync_cover"), look);
    expectFigures(WindowInspection(h.window()), coverFigures);

    // Replaces the cover's report without going idle in between, so the pill's figures also show
    // that the cover has stopped taking the clicks.
    progress.setValue(SyncVoortgang::report(SyncFase::ophalen, 5, 40));
    h.s->frame();
    h.save(h.window(), QStringLiteral("sync_pill"), look);
    expectFigures(WindowInspection(h.window()), pillFigures);
    // Back to idle, so that the next theme does not begin with the pill still on the window.
    progress.setValue(SyncVoortgang::idle());
    h.s->frame();
  });
}

}  // namespace screen_sweep_shell2_test
