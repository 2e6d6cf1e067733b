// The two left columns as views: a folder of many notes builds no widget per note, a low window
// makes the sidebar scroll, and the settings page follows the palette and language at once.
// Each case also leaves a picture of the columns in the test output folder.
#include <gtest/gtest.h>

#include <QPushButton>

#include "app/widgets/section_splitter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "app/l10n/localization_scope.h"
#include "app/platform/key_value_store.h"
#include "app/settings/app_settings.h"
#include "app/settings/prefs_writer.h"
#include "app/settings_screen/settings_screen.h"
#include "app/settings_screen/theme_picker.h"
#include "app/shell/notelist/note_list_controller.h"
#include "app/shell/notelist/note_list_model.h"
#include "app/shell/notelist/note_tile_delegate.h"
#include "app/shell/shell_state.h"
#include "app/shell/notelist/note_list_view.h"
#include "app/shell/sidebar/folder_operations.h"
#include "app/shell/sidebar/sidebar_controller.h"
#include "app/shell/sidebar/sidebar_view.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_style.h"
#include "engine/l10n/locale_id.h"
#include "tests/app/shell/sidebar/fake_sidebar.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_clock.h"

namespace {

// Runs the sidebar, the note list and the settings page as real widgets over in-memory fakes and
// checks what they show. The struct here holds one complete set of fakes, settings and controllers
// plus a bare window; each test builds its own, puts the views it needs into the window's layout,
// loads data through the sidebar controller and then reads the widgets back. Loads are awaited
// first and events processed after, because geometry and visibility are settled only once Qt has
// handled its posted events. The window is declared after the controllers, so it and the views
// inside it are destroyed before the objects those views refer to.
struct ColumnsWorld {
  FakeClock clock;
  InMemoryKeyValueStore store;
  PrefsWriter writer{store};
  AppSettings settings{store, writer, clock, nullptr};
  FakeSidebarRepo repo;
  FakeSidebarHost host;
  SidebarController sidebar{repo, host};
  FolderOperations ops{sidebar};
  NoteListController list{sidebar,
                          NoteListSettings{[] { return true; }, [](bool) {}, [] { return NoteSort(NoteSort::titleAsc); },
                                           [](NoteSort) {}},
                          clock};
  QWidget window;
  LocalizationScope *scope = new LocalizationScope(LocaleId(QStringLiteral("en")), &window);

  ColumnsWorld() {
    // Selecting a folder in the sidebar controller reaches the note list through this hook, so
    // awaiting selectFolder also covers the list's load. The lambda holds this, so a world must
    // stay where it was built and not be copied or moved.
    sidebar.loadNotes = [this](std::optional<QString> id) { return list.loadNotes(id); };
    ops.hasWritableMcp = [] { return true; };
    repo.folders = {makeFolder("work", std::nullopt, QStringLiteral("Work")), makeFolder("plans", QStringLiteral("work"), QStringLiteral("Plans")),
                    makeFolder("home", std::nullopt, QStringLiteral("Home projects"))};
    // All ten thousand notes go into "work"; "plans" and "home" stay empty. Every third note, from
    // n0 on, has attachments and every seventh is locked, so n0 and n21 carry both marks and n1
    // neither.
    for (int i = 0; i < 10000; ++i) {
      NoteMeta n = makeNote(QStringLiteral("n%1").arg(i), QStringLiteral("work"), QStringLiteral("Meeting notes %1").arg(i));
      n.snippet = QStringLiteral("Agenda, decisions and the next steps for the garden project, week %1").arg(i);
      n.hasAttachments = i % 3 == 0;
      n.locked = i % 7 == 0;
      repo.notes.append(n);
    }
    // Copies of n1 and n2, so the loop above must have run first. A test that clears repo.notes
    // later leaves these recent entries in place.
    repo.recent = {repo.notes[1], repo.notes[2]};
    repo.tags = {{QStringLiteral("work"), 3}, {QStringLiteral("home"), 1}};
    repo.shortcuts = {Shortcut{QStringLiteral("s1"), QStringLiteral("n5"), std::nullopt}};
    Share pending = makeShare(QStringLiteral("p1"), std::nullopt, QStringLiteral("x1"), SharePerm::read, QStringLiteral("pending"));
    pending.ownerEmail = QStringLiteral("ann@example.org");
    // The share a1 points at "team", the id of the folder on the next line; the two have to change
    // together.
    repo.shares = {pending, makeShare(QStringLiteral("a1"), QStringLiteral("team"), std::nullopt)};
    repo.sharedFolders = {makeFolder("team", std::nullopt, QStringLiteral("Team notes"))};
    applyAppTheme(&window, buildAppTheme(Brightness::light));
  }
};

TEST(ColumnsView, ATenThousandNoteFolderPaintsWithoutAWidgetPerNote) {
  // A fresh world for each width, so neither the scroll state nor the selection of the wide run
  // carries over into the narrow one.
  for (const int width : {1400, 700}) {
    ColumnsWorld w;
    auto *layout = new QHBoxLayout(&w.window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *side = new SidebarView(w.sidebar, w.ops, w.settings, &w.window);
    auto *notes = new NoteListView(w.list, w.sidebar, &w.window);
    side->setFixedWidth(width >= 1400 ? 280 : 240);
    layout->addWidget(side);
    layout->addWidget(notes, 1);
    w.window.resize(width, 900);
    w.window.show();
    // The order matters: the folders are read before "work" is selected, and selecting it is what
    // fills the note list.
    await(w.sidebar.refreshSidebar());
    await(w.sidebar.loadShares());
    await(w.sidebar.selectFolder(QStringLiteral("work"), true));
    // Handling one posted event can post another, such as a layout request from a child to its
    // parent, so a single pass may leave the geometry half settled.
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(notes->listView()->model()->rowCount(), 10001);  // the subfolder, then every note
    // findChildren searches the whole subtree, so widgets nested inside a row would count as well.
    // The small limit leaves room for a few helpers of the view itself but not for one widget per
    // visible row.
    EXPECT_LT(notes->listView()->viewport()->findChildren<QWidget *>().size(), 5);
    EXPECT_FALSE(side->scrolling());
    w.window.grab().save(QStringLiteral(MARLOWEN_TEST_OUTPUT_DIR "/columns_%1x900.png").arg(width));
    // Only the height changes, from 900 to 420, so the switch to scrolling comes from the lost
    // height and not from a narrower window.
    w.window.resize(width, 420);
    QCoreApplication::processEvents();
    EXPECT_TRUE(side->scrolling());
  }
}

// A folder whose notes cannot be read shows the failed status with its retry; the retry reads again
// and the notes come back; an empty folder says so without a button.
TEST(ColumnsView, FailedListOffersRetryAndEmptyListSaysSo) {
  ColumnsWorld w;
  // "work" without subfolders or notes: nothing but the status stands in its list.
  w.repo.notes.clear();
  // Drops "plans", the one folder under "work". parentId is an optional, and an empty one never
  // equals a string, so the root folders stay, "work" among them.
  w.repo.folders.erase(std::remove_if(w.repo.folders.begin(), w.repo.folders.end(),
                                      [](const Folder &f) { return f.parentId == QStringLiteral("work"); }),
                       w.repo.folders.end());
  auto *layout = new QHBoxLayout(&w.window);
  auto *notes = new NoteListView(w.list, w.sidebar, &w.window);
  layout->addWidget(notes);
  w.window.resize(420, 700);
  w.window.show();
  await(w.sidebar.refreshSidebar());
  await(w.sidebar.selectFolder(QStringLiteral("work"), true));
  notes->refresh();
  QCoreApplication::processEvents();
  auto *status = notes->findChild<ListStatus *>(QStringLiteral("noteListStatus"));
  ASSERT_NE(status, nullptr);
  // The check for a missing button comes while the list is empty but was read without error; the
  // same lookup after the failure below must find one.
  EXPECT_EQ(status->findChild<QPushButton *>(), nullptr) << "an empty list offers nothing to retry";
  QStringList texts;
  for (QLabel *l : status->findChildren<QLabel *>()) texts << l->text();
  EXPECT_TRUE(texts.contains("No notes in this folder")) << texts.join(u'|').toStdString();

  w.repo.failLocal = true;
  // Loads through the list controller directly, so that the error comes out of await here and the
  // test can name its type. The view learns of the failure only from the state the controller
  // keeps, which the refresh below reads.
  EXPECT_THROW(await(w.list.loadNotes(QStringLiteral("work"))), std::runtime_error);
  notes->refresh();
  QCoreApplication::processEvents();
  // Looked up again instead of reusing the earlier pointer, so the test does not depend on refresh
  // keeping the same status widget.
  status = notes->findChild<ListStatus *>(QStringLiteral("noteListStatus"));
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(status->isVisibleTo(notes));
  QPushButton *retry = status->findChild<QPushButton *>();
  ASSERT_NE(retry, nullptr) << "a failed list offers to read again";
  EXPECT_EQ(retry->text(), "Try again");
  // The repository is mended and given its one note before the click, but nothing is reloaded
  // here: the row counted below can only come from the read that the button starts.
  w.repo.failLocal = false;
  w.repo.notes = {makeNote(QStringLiteral("a"), QStringLiteral("work"))};
  QTest::mouseClick(retry, Qt::LeftButton);
  // The click starts a load the test has no task to await, so it polls. After 20 rounds without a
  // row it gives up, and the count below fails instead of the test hanging.
  for (int i = 0; i < 20 && notes->model()->rowCount() == 0; ++i) {
    QCoreApplication::processEvents();
    notes->refresh();
  }
  EXPECT_EQ(notes->model()->rowCount(), 1);
  EXPECT_TRUE(notes->listView()->isVisibleTo(notes));
}

// While the shell searches, the folder panel's own list shows the results as dense rows under a
// "Search" header; a tap opens the row, and the end of the search brings the folder's list back.
TEST(ColumnsView, SearchResultsReplaceTheFolderListUntilTheSearchEnds) {
  struct Case {
    const char *name;
    QList<Folder> folders;
    QList<NoteMeta> notes;
  };
  // A root folder marked as an agent workspace. It is added to each world's repository so that the
  // found note "bot", which lies in it, can be told from a note of an ordinary folder.
  Folder agents = makeFolder("agents", std::nullopt, QStringLiteral("Agents"));
  agents.agentWorkspace = true;
  const Case cases[] = {
      {"results", {makeFolder("plans", QStringLiteral("work"), QStringLiteral("Plans"))},
       {makeNote("n7", QStringLiteral("work"), QStringLiteral("Meeting notes 7")),
        makeNote("bot", QStringLiteral("agents"), QStringLiteral("Meeting summary"))}},
      {"nothing found", {}, {}},
  };
  for (const Case &c : cases) {
    ColumnsWorld w;
    w.repo.folders.append(agents);
    auto *layout = new QHBoxLayout(&w.window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *notes = new NoteListView(w.list, w.sidebar, &w.window);
    layout->addWidget(notes);
    QList<QString> opened;
    // Both callbacks write to one list with a prefix for the kind, so a single comparison later
    // proves what was opened, how often and in which order.
    notes->onOpenFoundFolder = [&](const Folder &f) { opened.append(QStringLiteral("folder:") + f.id); };
    notes->onOpenFoundNote = [&](const NoteMeta &n) { opened.append(QStringLiteral("note:") + n.id); };
    w.window.resize(420, 700);
    w.window.show();
    await(w.sidebar.refreshSidebar());
    await(w.sidebar.selectFolder(QStringLiteral("work"), true));
    QListView *list = notes->listView();
    list->verticalScrollBar()->setValue(5000);
    // Read back instead of assumed to be 5000, because a scroll bar clamps the value to its range.
    const int folderScroll = list->verticalScrollBar()->value();

    // The results are written straight into the shared state, without running a search; the view
    // shows them only once refresh is called.
    ShellState &s = w.sidebar.stateForUpdate();
    s.middleMode = MiddleMode::search;
    s.searchFolders = c.folders;
    s.searchNotes = c.notes;
    notes->refresh();
    QCoreApplication::processEvents();
    auto *title = notes->findChild<QLabel *>(QStringLiteral("folderTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Search") << c.name;
    // The folder's tool buttons must all be gone while results are shown, also when nothing was
    // found. isVisibleTo asks about the view alone, whatever the state of the window around it.
    for (QToolButton *b : notes->findChildren<QToolButton *>())
      EXPECT_FALSE(b->isVisibleTo(notes)) << c.name << " " << b->property("iconName").toString().toStdString();
    // Folders and notes share one list: the first case gives 1 + 2 = 3 rows, the second 0. The
    // number also keeps the two pictures apart.
    const int found = int(c.folders.size() + c.notes.size());
    ASSERT_EQ(list->model()->rowCount(), found) << c.name;
    w.window.grab().save(QStringLiteral(MARLOWEN_TEST_OUTPUT_DIR "/columns_search_%1.png").arg(found));
    if (found == 0) {
      EXPECT_FALSE(list->isVisibleTo(notes));
      bool shown = false;
      for (QLabel *l : notes->findChildren<QLabel *>())
        if (l->isVisibleTo(notes) && l->text() == "No results") shown = true;
      EXPECT_TRUE(shown);
    } else {
      // The list was scrolled far down in the folder just before, so 0 shows that the old position
      // was not carried into the results.
      EXPECT_EQ(list->verticalScrollBar()->value(), 0) << "results start at the top";
      NoteListModel *model = notes->model();
      // Found folders come before found notes: row 0 is "plans", row 1 "n7" and row 2 "bot". The
      // role checks below rely on these positions.
      EXPECT_EQ(model->folderAt(0)->id, "plans");
      EXPECT_EQ(model->noteAt(1)->id, "n7");
      EXPECT_FALSE(model->index(1).data(NoteListModel::WorkspaceRole).toBool());
      EXPECT_TRUE(model->index(2).data(NoteListModel::WorkspaceRole).toBool()) << "a note of an agent workspace";
      // Row 1 is where the folders end and the notes begin, the place where a divider could stand;
      // dense results have none.
      EXPECT_FALSE(model->index(1).data(NoteListModel::DividerAboveRole).toBool());
      for (int row = 0; row < found; ++row) {
        // visualRect answers in viewport coordinates, which is why the click below is sent to the
        // viewport and not to the list.
        const QRect r = list->visualRect(model->index(row));
        EXPECT_EQ(r.height(), NoteTileDelegate::searchRowHeight);
        // The far right of a tile is the menu button in the folder list; a found row opens everywhere.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(r.right() - 4, r.center().y()));
      }
      EXPECT_EQ(opened, (QList<QString>{"folder:plans", "note:n7", "note:bot"}));
      EXPECT_TRUE(w.list.selectedNoteIds().isEmpty()) << "a tap on a result is no selection";
    }

    // Ending the search takes the mode back and empties both result lists; the selected folder was
    // never changed, so the view has it to return to.
    s.middleMode = MiddleMode::folder;
    s.searchFolders.clear();
    s.searchNotes.clear();
    notes->refresh();
    QCoreApplication::processEvents();
    EXPECT_EQ(title->text(), "Work") << c.name;
    // The added "agents" folder is a root folder and gives "work" no extra row: still "plans" plus
    // 10000 notes. The title and list pointers from before the search are used again, so the view
    // has to keep those widgets through a refresh.
    EXPECT_EQ(list->model()->rowCount(), 10001) << c.name;
    EXPECT_EQ(list->verticalScrollBar()->value(), folderScroll) << "the folder's list is back where it was";
  }
}

// Covers two separate kinds of scrolling: the tags section scrolls inside itself even in a tall
// window, while the sidebar as a whole scrolls only in a low one.
TEST(ColumnsView, AScrollingSidebarKeepsTheShortcutsOnTopAndTheTagsScrollInsideTheirSection) {
  ColumnsWorld w;
  w.repo.tags.clear();
  // Pads the number to three digits, giving tag000 to tag119 with counts 1 to 120, so the names
  // sort in number order.
  for (int i = 0; i < 120; ++i) w.repo.tags.push_back({QStringLiteral("tag%1").arg(i, 3, 10, QLatin1Char('0')), i + 1});
  auto *layout = new QHBoxLayout(&w.window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *side = new SidebarView(w.sidebar, w.ops, w.settings, &w.window);
  side->setFixedWidth(280);
  layout->addWidget(side);
  layout->addStretch(1);
  w.window.resize(1000, 900);
  w.window.show();
  await(w.sidebar.refreshSidebar());
  await(w.sidebar.loadShares());
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  ASSERT_FALSE(side->scrolling());

  // Far more chips than the section's height: the section scrolls, and its last line can be reached.
  auto *tags = qobject_cast<QScrollArea *>(side->sectionBody(QStringLiteral("tags")));
  ASSERT_NE(tags, nullptr);
  EXPECT_LE(tags->height(), 200);
  EXPECT_GT(tags->verticalScrollBar()->maximum(), 0);
  // The bar's maximum plus the viewport height is the full height that can be scrolled through. If
  // the chips need 900 at this width and the viewport shows 200, the maximum must be at least 700,
  // or the last line stays out of reach.
  EXPECT_GE(tags->verticalScrollBar()->maximum() + tags->viewport()->height(), tags->widget()->heightForWidth(tags->viewport()->width()));
  w.window.grab().save(QStringLiteral(MARLOWEN_TEST_OUTPUT_DIR "/sidebar_tags_900.png"));

  w.window.resize(1000, 420);
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  ASSERT_TRUE(side->scrolling());
  QWidget *shortcuts = side->sectionBody(QStringLiteral("shortcuts"));
  // In scrolling mode the shortcuts must sit in the pinned area and outside the scroll area; being
  // in both would let them move with the rest.
  EXPECT_TRUE(side->pinnedArea()->isAncestorOf(shortcuts));
  EXPECT_FALSE(side->scrollArea()->isAncestorOf(shortcuts));
  side->scrollArea()->verticalScrollBar()->setValue(side->scrollArea()->verticalScrollBar()->maximum());
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  // Proves that the jump to the end really had somewhere to go; with a maximum of 0 the two checks
  // below would say nothing about scrolling.
  EXPECT_GT(side->scrollArea()->verticalScrollBar()->maximum(), 0);
  EXPECT_TRUE(shortcuts->isVisible());
  // The lower edge of the shortcuts, in the sidebar's coordinates, may touch the top of the scroll
  // area but not reach into it.
  EXPECT_LE(shortcuts->mapTo(side, QPoint(0, shortcuts->height())).y(), side->scrollArea()->y());
  w.window.grab().save(QStringLiteral(MARLOWEN_TEST_OUTPUT_DIR "/sidebar_scrolling_420.png"));

  w.window.resize(1000, 900);
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  // The mode has to work both ways: with the height back at 900 the sidebar leaves scrolling
  // again.
  EXPECT_FALSE(side->scrolling());
}

TEST(ColumnsView, RowButtonsStayInsideTheSidebarWhenItBecomesNarrower) {
  ColumnsWorld w;
  auto *layout = new QHBoxLayout(&w.window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *side = new SidebarView(w.sidebar, w.ops, w.settings, &w.window);
  layout->addWidget(side);
  layout->addStretch(1);
  // Laid out wide first, then narrowed to 260, so that rows which keep their old width would show
  // up with buttons beyond the new edge.
  side->setFixedWidth(680);
  w.window.resize(1000, 900);
  w.window.show();
  await(w.sidebar.refreshSidebar());
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  side->setFixedWidth(260);
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  for (const char *key : {"shortcuts", "recent"}) {
    SCOPED_TRACE(key);
    const QList<QToolButton *> buttons = side->sectionBody(QLatin1String(key))->findChildren<QToolButton *>();
    // Without this an empty section would pass the loop below unchecked.
    ASSERT_FALSE(buttons.isEmpty());
    for (QToolButton *b : buttons) {
      // A hidden button may still have the geometry of the wide layout, so only visible ones are
      // measured.
      if (!b->isVisible()) continue;
      EXPECT_LE(b->mapTo(side, QPoint(b->width(), 0)).x(), 260);
    }
  }
}

// The recent list's scroll bar is drawn by the theme like the other scroll bars, not as a black bar.
TEST(ColumnsView, TheRecentListScrollBarTakesTheThemesColours) {
  ColumnsWorld w;
  w.repo.recent.clear();
  // Takes n0 to n29, enough to overflow the section and bring up its scroll bar.
  for (int i = 0; i < 30; ++i) w.repo.recent.append(w.repo.notes[i]);
  auto *layout = new QHBoxLayout(&w.window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *side = new SidebarView(w.sidebar, w.ops, w.settings, &w.window);
  side->setFixedWidth(280);
  layout->addWidget(side);
  layout->addStretch(1);
  w.window.resize(1000, 900);
  w.window.show();
  await(w.sidebar.refreshSidebar());
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  auto *recent = qobject_cast<QAbstractScrollArea *>(side->sectionBody(QStringLiteral("recent")));
  ASSERT_NE(recent, nullptr);
  QScrollBar *bar = recent->verticalScrollBar();
  ASSERT_TRUE(bar->isVisible()) << "thirty recent notes are more than the section shows";
  const QImage drawn = bar->grab().toImage();
  int dark = 0;
  // Each pixel with a grey value under 60 adds one. Both the count and the limit use the image's
  // own size, so screen scaling does not matter: a bar of 12 by 160 pixels has 1920 and may have
  // at most 479 dark ones.
  for (int y = 0; y < drawn.height(); ++y)
    for (int x = 0; x < drawn.width(); ++x) dark += qGray(drawn.pixel(x, y)) < 60;
  EXPECT_LT(dark, drawn.width() * drawn.height() / 4) << "mostly dark pixels on a light theme";
  // The button colour must be fully opaque; a see-through one would be mixed with whatever lies
  // behind the bar.
  EXPECT_EQ(bar->palette().color(QPalette::Button).alpha(), 255);
  w.window.grab().save(QStringLiteral(MARLOWEN_TEST_OUTPUT_DIR "/sidebar_recent_scroll.png"));
}

TEST(ColumnsView, SettingsPageFollowsPaletteAndLanguage) {
  ColumnsWorld w;
  auto *layout = new QHBoxLayout(&w.window);
  auto *screen = new SettingsScreen(w.settings, AppChrome{}, &w.window);
  layout->addWidget(screen);
  w.window.resize(1400, 900);
  w.window.show();
  QCoreApplication::processEvents();
  // Searches the cards anew at each call, so no pointer is held across a rebuild of the page.
  auto selectedCard = [&] {
    for (ThemeCard *card : screen->findChildren<ThemeCard *>())
      if (card->selected()) return card->appPalette();
    return AppPalette::kantoor;
  };
  EXPECT_EQ(selectedCard(), AppPalette::kantoor);
  // Changed in the settings object and not by a click on a card, so the page has to notice a
  // change made elsewhere.
  w.settings.setAppTheme(AppPalette::warm);
  QCoreApplication::processEvents();
  EXPECT_EQ(selectedCard(), AppPalette::warm);
  w.window.grab().save(QStringLiteral(MARLOWEN_TEST_OUTPUT_DIR "/settings_1400x900.png"));
  // The language is switched on the window's localization scope, not in the settings, and the page
  // inside that window has to translate itself.
  w.scope->setLocale(LocaleId(QStringLiteral("nl")));
  QCoreApplication::processEvents();
  bool dutchTitle = false;
  for (QLabel *label : screen->findChildren<QLabel *>()) dutchTitle |= label->text() == QStringLiteral("Instellingen");
  EXPECT_TRUE(dutchTitle);
}

TEST(ColumnsView, TheSettingsPagesOwnBackArrowShowsOnlyWhenItCloses) {
  for (const bool closes : {true, false}) {
    SCOPED_TRACE(closes ? "page closes itself" : "page inside a screen with its own back button");
    ColumnsWorld w;
    auto *layout = new QHBoxLayout(&w.window);
    auto *screen = new SettingsScreen(w.settings, AppChrome{}, &w.window);
    int closed = 0;
    // Set before the page is first shown; whether onClose is set is the only difference between
    // the two runs.
    if (closes) screen->onClose = [&closed] { ++closed; };
    layout->addWidget(screen);
    w.window.resize(1000, 700);
    w.window.show();
    QCoreApplication::processEvents();
    // A rebuild (here by a language change) keeps it so.
    for (const char *language : {"nl", "en"}) {
      w.scope->setLocale(LocaleId(QString::fromLatin1(language)));
      QCoreApplication::processEvents();
      // Found again after each language change, since a rebuild may replace the button. It must
      // exist in both runs; only its visibility differs.
      auto *back = screen->findChild<QToolButton *>(QStringLiteral("settingsBack"));
      ASSERT_NE(back, nullptr);
      EXPECT_EQ(back->isVisible(), closes) << language;
      if (closes) QTest::mouseClick(back, Qt::LeftButton);
    }
    // One click per language gives 2. The callback only counts and leaves the page open, which is
    // what makes the second click possible.
    EXPECT_EQ(closed, closes ? 2 : 0);
  }
}

}  // namespace
