/*
 * Drives a ShellController against a ShellWorld that holds a note store, settings, dialogs and a
 * clock the tests move by hand, so waits are checked to the millisecond without real waiting. A
 * typical test fills the store and settings first, calls make() for the controller, acts on it,
 * and then reads both its state and what the store, settings or dialogs recorded. Work that runs
 * as a coroutine is either awaited or given a turn with processEvents(), and hold flags on the
 * store keep an answer back until release(). Settings that start-up reads must therefore be in
 * place before start() or restoreSession(). A few layout tests need no world and call the
 * shell_layout functions directly.
 */
#include <gtest/gtest.h>

#include "app/backend/realtime_channel.h"
#include "app/shell/shell_layout.h"
#include "tests/app/shell/shell_world.h"

namespace shell_controller_test {

using shell_world::ShellWorld;

// Builds the smallest page content, one child with the given text. Tests hand it to a session as
// an edit and compare it with what the store received, so the same text gives equal Json on both
// sides.
Json pageWith(const std::string &text) {
  return Json::object({{"type", "page"}, {"children", Json::array({Json::object({{"text", text}})})}});
}

// --- Start-up ----------------------------------------------------------------------------------

TEST(ShellStartup, overlayStaysAtLeastItsMinimumAndGoesAtItsMaximum) {
  struct Case {
    const char *name;
    bool reduceMotion;
    bool hangingLoads;
    // Doubles as a switch: a negative value skips the check that the overlay is still up, which
    // suits the case where it goes at once.
    int64_t stillShownAt;  // -1: none
    int64_t goneAt;
  };
  // The first and last rows test both sides of a limit one millisecond apart: still shown at 4099
  // and gone at 4100, still shown at 9999 and gone at 10000. The middle row expects no minimum
  // time at all when animations are off.
  const Case cases[] = {
      {"fast loads wait for 4.1 s", false, false, 4099, 4100},
      {"no animations: gone when the loads end", true, false, -1, 0},
      {"hanging loads: gone after 10 s", false, true, 9999, 10000},
  };
  for (const Case &c : cases) {
    ShellWorld w;
    w.reduceMotion = c.reduceMotion;
    // Holding the folders makes start-up wait for an answer that does not come, so the overlay can
    // end only through its maximum time.
    w.store->holdFolders = c.hangingLoads;
    ShellController &shell = w.make();
    shell.start();
    // Loads that can finish do so here, before the clock moves. What still keeps the overlay up
    // after this is time or a held load.
    QCoreApplication::processEvents();
    if (c.stillShownAt >= 0) {
      w.clock.advance(c.stillShownAt);
      QCoreApplication::processEvents();
      EXPECT_FALSE(shell.state().bootstrapped) << c.name;
    }
    // The clock moves by steps, so what was already passed is subtracted: 4100 - 4099 leaves 1 ms.
    // With -1 the max() counts nothing as passed, and the step is 0 - 0 = 0.
    w.clock.advance(c.goneAt - std::max<int64_t>(c.stillShownAt, 0));
    QCoreApplication::processEvents();
    EXPECT_TRUE(shell.state().bootstrapped) << c.name;
    // Lets the held folder load finish while the world still exists, after the result has been
    // checked.
    w.store->release();
  }
}

TEST(ShellStartup, readsTheListOfTheBroughtBackNotesFolderAndOnlyThatOne) {
  using Folders = QList<std::optional<QString>>;
  // listed holds the folders whose note list was asked for, in order, with nullopt for the root.
  // Comparing the whole list catches a second read of the same folder as well as a read of the
  // wrong one.
  struct Case {
    const char *name;
    std::optional<QString> lastNote;
    std::optional<QString> openedNote;
    Folders listed;
    QStringList shown;
  };
  const Case cases[] = {
      {"nothing to bring back: the root", std::nullopt, std::nullopt, Folders{std::nullopt}, {"a", "c"}},
      {"a note at the root: its list once", "a", "a", Folders{std::nullopt}, {"a", "c"}},
      {"a note in a folder: that folder's list", "b", "b", Folders{"f"}, {"b"}},
      {"a note that is gone: the root", "gone", std::nullopt, Folders{std::nullopt}, {"a", "c"}},
  };
  for (const Case &c : cases) {
    ShellWorld w;
    // Without animations the overlay has no minimum time, so start-up ends in processEvents() and
    // the clock need not move.
    w.reduceMotion = true;
    w.store->addFolder("f", "Folder");
    w.store->addNote("a", "Alpha");
    w.store->addNote("b", "Beta", QStringLiteral("f"));
    w.store->addNote("c", "Gamma");
    // Must come before start(), which takes the note to bring back from the settings.
    if (c.lastNote) w.settings.setLastNoteId(*c.lastNote);
    ShellController &shell = w.make();
    shell.start();
    QCoreApplication::processEvents();
    ASSERT_TRUE(shell.state().bootstrapped) << c.name;
    // No session is turned into nullopt, so that the case of a vanished note compares like the
    // others instead of reading through a null pointer.
    EXPECT_EQ(shell.session() ? std::optional<QString>(shell.session()->meta().id) : std::nullopt, c.openedNote)
        << c.name;
    EXPECT_EQ(w.store->listedFolders, c.listed) << c.name;
    QStringList shown;
    for (const NoteMeta &n : shell.state().notes) shown.append(n.id);
    EXPECT_EQ(shown, c.shown) << c.name;
  }
}

// --- Selecting notes -----------------------------------------------------------------------------

TEST(ShellSelectNote, opensANoteInItsOwnSessionAndTab) {
  ShellWorld w;
  const NoteMeta a = w.store->addNote("a", "Alpha");
  ShellController &shell = w.make();
  // One call has four effects checked below: a session with its tab, the open written to the
  // store, the note remembered for the next start, and a realtime channel joined for it.
  await(shell.selectNote(a));
  ASSERT_NE(shell.session(), nullptr);
  EXPECT_EQ(shell.selectedNote()->id, "a");
  EXPECT_EQ(shell.tabs().tabs().size(), 1);
  EXPECT_EQ(w.store->touched, QStringList{"a"});
  EXPECT_EQ(w.settings.values().lastNoteId, std::optional<QString>("a"));
  EXPECT_TRUE(w.hasChannelFor("a"));
}

// The note is shown once its open is written (or failed to be, which is logged and opens it all
// the same), then the recent list is read again; a window gone meanwhile is left alone.
TEST(ShellSelectNote, showsTheNoteOnceItsOpenIsWrittenAndThenReadsTheRecentList) {
  // The cases vary what can happen between asking for a note and its open being written: a failing
  // write, a second request for the same note, or the controller being destroyed.
  struct Case {
    const char *name;
    int opens;  // asked for at once
    bool markFails;
    bool windowCloses;
  };
  const std::vector<Case> cases = {
      {"nothing else", 1, false, false},
      {"the mark fails", 1, true, false},
      {"opened twice at once", 2, false, false},
      {"the window closed", 1, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ShellWorld w;
    const NoteMeta a = w.store->addNote("a", "Alpha");
    ShellController &shell = w.make();
    // Keeps the write of the open pending, which gives the test a moment in which the note must
    // not be shown yet.
    w.store->holdTouchOpened = true;
    w.store->failTouchOpened = c.markFails;
    QCoreApplication::processEvents();
    // Counted after pending events have run, so that a recent list read before the opens is not
    // taken for the one that must follow them.
    const int recentReads = w.store->recentNotesCalls;
    // Keeps the tasks alive while they are suspended. They are not awaited here, because the write
    // they wait for is released further down.
    std::vector<QCoro::Task<>> openings;
    // More than one open: all wait for the note's content, so all go on to write the open.
    w.store->holdContent = c.opens > 1;
    for (int i = 0; i < c.opens; ++i) openings.push_back(shell.selectNote(a));
    QCoreApplication::processEvents();
    if (c.opens > 1) {
      // Cleared before release(), so that the content goes through while the opens that follow are
      // held by holdTouchOpened.
      w.store->holdContent = false;
      w.store->release();
      QCoreApplication::processEvents();
    }
    EXPECT_EQ(shell.session(), nullptr) << "nothing is shown while the open is being written";
    // Two requests at once write two opens, yet further down they must leave one tab. Doubles are
    // merged at the tab and not at the store.
    EXPECT_EQ(w.store->touched, QStringList(c.opens, QStringLiteral("a")));
    // Destroys the controller while its coroutines wait on the store. The release below then
    // resumes them without a controller, and reaching the end of the case without a crash is the
    // check. From here on the reference shell may no longer be used, which is why the later checks
    // go through w.shell.
    if (c.windowCloses) w.shell.reset();
    w.store->release();
    QCoreApplication::processEvents();
    if (c.windowCloses) continue;
    ASSERT_NE(w.shell->session(), nullptr);
    EXPECT_EQ(w.shell->tabs().tabs().size(), 1);
    EXPECT_GT(w.store->recentNotesCalls, recentReads);
  }
}

// Selecting a note that already has a tab takes a shorter road: it writes no open and does not
// save the tab that is left. The unsaved text stays in the session of b.
TEST(ShellSelectNote, anOpenNoteIsActivatedWithoutSavingAnything) {
  ShellWorld w;
  const NoteMeta a = w.store->addNote("a", "Alpha");
  const NoteMeta b = w.store->addNote("b", "Beta");
  ShellController &shell = w.make();
  w.open({a, b});
  shell.session()->onEditorChanged(pageWith("unsaved"));
  // Opening the two notes filled this list, so it is emptied to leave just what the next call
  // writes.
  w.store->touched.clear();
  await(shell.selectNote(a));
  EXPECT_EQ(shell.selectedNote()->id, "a");
  EXPECT_TRUE(w.store->saves.isEmpty()) << "activating an open tab saves nothing";
  EXPECT_TRUE(w.store->touched.isEmpty());
}

// A network failure becomes a sentence the user can act on, while another error is shown with its
// own text. In both cases the tab that was active stays active.
TEST(ShellSelectNote, aFailedFetchTellsAnOfflineNoteFromOtherErrors) {
  struct Case {
    std::runtime_error error;
    QString expected;
  };
  // Exists to supply the translated text for the table, which is built before the worlds of the
  // cases.
  ShellWorld probe;
  const Case cases[] = {
      {shell_world::networkFailure(), probe.english->openNoteOffline()},
      {std::runtime_error("disk I/O error"), QStringLiteral("disk I/O error")},
  };
  for (const Case &c : cases) {
    ShellWorld w;
    const NoteMeta a = w.store->addNote("a", "Alpha");
    const NoteMeta b = w.store->addNote("b", "Beta");
    ShellController &shell = w.make();
    w.open({a});
    // Set after a is open, since the opening of a must still succeed for there to be a previous
    // note.
    w.store->contentFailure = c.error;
    await(shell.selectNote(b));
    EXPECT_EQ(shell.selectedNote()->id, "a") << "the previous note stays active";
    ASSERT_FALSE(w.dialogs.messages.isEmpty());
    EXPECT_EQ(w.dialogs.messages.last().text, c.expected);
  }
}

// Ten pinned tabs leave no room: a pinned tab is not replaced and an eleventh is not added. The
// request then has to leave nothing behind, neither a session nor a channel, because without a tab
// nothing would close them later.
TEST(ShellSelectNote, withTenPinnedTabsTheNewNoteIsNeitherOpenedNorSubscribed) {
  ShellWorld w;
  ShellController &shell = w.make();
  QList<NoteMeta> ten;
  for (int i = 0; i < 10; ++i) ten.append(w.store->addNote(QStringLiteral("n%1").arg(i), QStringLiteral("N%1").arg(i)));
  w.open(ten);
  // Pinning follows the opening of all ten, and n9, opened last, is still the active note
  // afterwards.
  for (int i = 0; i < 10; ++i) shell.togglePinTab(ten[i].id);
  const NoteMeta extra = w.store->addNote("x", "Extra");
  await(shell.selectNote(extra));
  QCoreApplication::processEvents();
  EXPECT_EQ(shell.tabs().tabs().size(), 10);
  EXPECT_EQ(shell.selectedNote()->id, "n9");
  EXPECT_EQ(shell.sessionFor("x"), nullptr);
  EXPECT_FALSE(w.hasChannelFor("x")) << "a session without a tab never joins its channel";
  EXPECT_EQ(w.realtime.channels().size(), 10);
  EXPECT_TRUE(w.dialogs.messages.isEmpty()) << "the active note stays as it is, without a word";
}

// A note opened over an unpinned tab takes its place. The old session has to save before it ends,
// or the text typed less than a save delay ago would be lost. Its channel goes as well.
TEST(ShellSelectNote, replacingAnUnpinnedTabSavesAndEndsTheReplacedSession) {
  ShellWorld w;
  const NoteMeta a = w.store->addNote("a", "Alpha");
  const NoteMeta b = w.store->addNote("b", "Beta");
  ShellController &shell = w.make();
  await(shell.selectNote(a));
  shell.session()->onEditorChanged(pageWith("typed in a"));
  await(shell.selectNote(b));
  // Gives the ending of the replaced session its turn before the checks on its save and its
  // channel.
  QCoreApplication::processEvents();
  EXPECT_EQ(shell.tabs().tabs().size(), 1);
  EXPECT_EQ(shell.sessionFor("a"), nullptr);
  ASSERT_FALSE(w.store->saves.isEmpty());
  EXPECT_EQ(w.store->saves.first().first, "a");
  EXPECT_EQ(w.store->saves.first().second, pageWith("typed in a"));
  EXPECT_FALSE(w.hasChannelFor("a"));
}

TEST(ShellSelectNote, aLockedNoteAsksOnceAndStaysClosedWhenRefused) {
  ShellWorld w;
  NoteMeta locked = w.store->addNote("l", "Locked");
  // Sets the flag on the test's own copy, so the question comes from the NoteMeta handed to
  // selectNote().
  locked.locked = true;
  ShellController &shell = w.make();
  w.dialogs.unlockAnswer = false;
  await(shell.selectNote(locked));
  EXPECT_EQ(shell.session(), nullptr);
  // The refusal is not remembered: the same call asks again and now opens the note.
  w.dialogs.unlockAnswer = true;
  await(shell.selectNote(locked));
  EXPECT_EQ(shell.selectedNote()->id, "l");
}

// --- The title -----------------------------------------------------------------------------------

TEST(ShellTitle, tenKeystrokesGiveOneTrimmedRenameAfterTheLastOne) {
  // Each edit starts the wait of 700 ms anew, and the text is trimmed when it is stored, not while
  // it is typed.
  ShellWorld w;
  const NoteMeta a = w.store->addNote("a", "Alpha");
  ShellController &shell = w.make();
  await(shell.selectNote(a));
  const QString typed = QStringLiteral("  Meeting notes ");
  for (int i = 0; i < 10; ++i) {
    // The text has 16 characters, so the lengths run from 16 - 9 + 0 = 7 up to 16, which is the
    // full text at the tenth step.
    shell.onTitleEdited(typed.left(typed.size() - 9 + i));
    w.clock.advance(100);
  }
  // The same text as the last step, 100 ms later. It must restart the wait too: counted from the
  // step before, the rename would come at 600 ms and fail the check at 699.
  shell.onTitleEdited(typed);
  EXPECT_TRUE(w.store->renames.isEmpty());
  EXPECT_EQ(shell.selectedNote()->title, typed) << "the header and tab follow the keystrokes as typed";
  w.clock.advance(699);
  EXPECT_TRUE(w.store->renames.isEmpty());
  w.clock.advance(1);
  QCoreApplication::processEvents();
  ASSERT_EQ(w.store->renames.size(), 1);
  EXPECT_EQ(w.store->renames.first(), qMakePair(QStringLiteral("a"), QStringLiteral("Meeting notes")));
}

// Three spaces trim to nothing, and that empty title is stored rather than skipped. The title in
// the window keeps the spaces, since trimming it would fight with someone still typing.
TEST(ShellTitle, aBlankTitleIsStoredEmpty) {
  ShellWorld w;
  ShellController &shell = w.make();
  await(shell.selectNote(w.store->addNote("a", "Alpha")));
  shell.onTitleEdited(QStringLiteral("   "));
  w.clock.advance(700);
  QCoreApplication::processEvents();
  ASSERT_EQ(w.store->renames.size(), 1);
  EXPECT_EQ(w.store->renames.first().second, QString());
  EXPECT_EQ(shell.selectedNote()->title, QStringLiteral("   "));
}

// A single wait shared by all notes would let the second edit overwrite the first. The renames
// must arrive as two entries, each with its own note id, and a before b.
TEST(ShellTitle, aTitleOfOneNoteSurvivesTypingTheTitleOfAnotherRightAfterATabSwitch) {
  ShellWorld w;
  const NoteMeta a = w.store->addNote("a", "Alpha");
  const NoteMeta b = w.store->addNote("b", "Beta");
  ShellController &shell = w.make();
  w.open({a, b});
  shell.activateTab("a");
  shell.onTitleEdited(QStringLiteral("Alpha renamed"));
  // Shorter than the 700 ms wait, so the title of a is still pending when the tab changes.
  w.clock.advance(200);
  shell.activateTab("b");
  shell.onTitleEdited(QStringLiteral("Beta renamed"));
  w.clock.advance(700);
  QCoreApplication::processEvents();
  const QList<QPair<QString, QString>> expected{{"a", "Alpha renamed"}, {"b", "Beta renamed"}};
  EXPECT_EQ(w.store->renames, expected);
}

// Two moments do not wait for the delay: opening another note and dispose(). The clock is not
// moved in this test, so both renames come from those calls and not from the timer.
TEST(ShellTitle, aPendingTitleIsWrittenBeforeAnotherNoteOpensAndWhenTheWindowCloses) {
  ShellWorld w;
  const NoteMeta a = w.store->addNote("a", "Alpha");
  const NoteMeta b = w.store->addNote("b", "Beta");
  ShellController &shell = w.make();
  await(shell.selectNote(a));
  shell.onTitleEdited(QStringLiteral("A2"));
  await(shell.selectNote(b));
  ASSERT_EQ(w.store->renames.size(), 1);
  shell.onTitleEdited(QStringLiteral("B2"));
  shell.dispose();
  QCoreApplication::processEvents();
  ASSERT_EQ(w.store->renames.size(), 2);
  EXPECT_EQ(w.store->renames.last(), qMakePair(QStringLiteral("b"), QStringLiteral("B2")));
}

// --- Breadcrumb ------------------------------------------------------------------------------------

TEST(ShellBreadcrumb, walksUpToTheRootAndStopsAtACycle) {
  // X and Y are each other's parent. A walk upwards without a record of visited folders would not
  // end there.
  ShellWorld w;
  w.store->addFolder("A", "Work");
  w.store->addFolder("B", "Plans", QStringLiteral("A"));
  w.store->addFolder("X", "Loop one", QStringLiteral("Y"));
  w.store->addFolder("Y", "Loop two", QStringLiteral("X"));
  ShellController &shell = w.make();
  // The breadcrumb walks the folders the controller has loaded, so the sidebar must be read first.
  await(shell.refreshSidebar());
  auto names = [&](std::optional<QString> folder) {
    NoteMeta n;
    n.folderId = folder;
    QStringList out;
    for (const BreadcrumbEntry &e : shell.breadcrumb(n)) out.append(e.name);
    return out;
  };
  EXPECT_EQ(names(std::nullopt), QStringList({"Home"}));
  EXPECT_EQ(names(QStringLiteral("B")), QStringList({"Home", "Work", "Plans"}));
  // From X the walk adds X, then Y, and stops because the parent of Y is X again. Shown from the
  // root down this gives Loop two before Loop one.
  EXPECT_EQ(names(QStringLiteral("X")), QStringList({"Home", "Loop two", "Loop one"}));
  // A folder id that is not among the loaded ones, such as that of a folder someone else owns,
  // ends the walk at Home and is no error.
  EXPECT_EQ(names(QStringLiteral("shared-elsewhere")), QStringList({"Home"}));
}

// --- Tabs ------------------------------------------------------------------------------------------

TEST(ShellTabs, keysActOnTabsOnlyWithCommandHeld) {
  struct Case {
    const char *name;
    int key;
    Qt::KeyboardModifiers mods;
    // The digit travels apart from the key, because with Shift held Qt reports the sign on the
    // key, such as Key_Exclam for 1.
    std::optional<int> digit;
    // Whether handleKey() takes the key for itself. Ctrl+5 with three tabs is taken though nothing
    // happens, so it does not reach the editor either.
    bool claimed;
    QString activeAfter;
    int tabsAfter;
  };
  const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
  const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
  // All cases start with three tabs and t2 active. Next therefore wraps to t0, previous goes to
  // t1, and closing t2 makes its neighbour t1 active.
  const Case cases[] = {
      {"next wraps", Qt::Key_Tab, ctrl, {}, true, "t0", 3},
      {"previous", Qt::Key_Backtab, ctrlShift, {}, true, "t1", 3},
      {"close", Qt::Key_W, ctrl, {}, true, "t1", 2},
      {"Ctrl+Shift+W is not a tab key", Qt::Key_W, ctrlShift, {}, false, "t2", 3},
      {"go to the first", Qt::Key_Exclam, ctrlShift, 1, true, "t0", 3},
      {"a tab that does not exist", Qt::Key_Percent, ctrlShift, 5, true, "t2", 3},
      {"without Control", Qt::Key_Tab, Qt::NoModifier, {}, false, "t2", 3},
  };
  for (const Case &c : cases) {
    ShellWorld w;
    ShellController &shell = w.make();
    // The order of the tabs is certain, because the elements of a braced list are evaluated from
    // left to right.
    w.open({w.store->addNote("t0", "T0"), w.store->addNote("t1", "T1"), w.store->addNote("t2", "T2")});
    ShellKeyEvent e;
    e.key = c.key;
    e.modifiers = c.mods;
    e.digit = c.digit;
    EXPECT_EQ(shell.handleKey(e), c.claimed) << c.name;
    QCoreApplication::processEvents();
    EXPECT_EQ(shell.selectedNote()->id, c.activeAfter) << c.name;
    EXPECT_EQ(shell.tabs().tabs().size(), c.tabsAfter) << c.name;
  }
}

TEST(ShellTabs, tabKeysAreLeftAloneInTheNarrowLayout) {
  ShellWorld w;
  ShellController &shell = w.make();
  w.open({w.store->addNote("t0", "T0"), w.store->addNote("t1", "T1")});
  // At 700 the layout is narrow with or without the note list, so the same Ctrl+Tab that switches
  // tabs in a wide window is not claimed here.
  shell.setWindowWidth(700);
  ShellKeyEvent e;
  e.key = Qt::Key_Tab;
  e.modifiers = Qt::ControlModifier;
  EXPECT_FALSE(shell.handleKey(e));
}

// A pinned tab whose note is not on this device yet must survive a save of the tab list, or the
// first change after start-up would drop it for good. It is therefore kept as pending and written
// in front of the open tabs.
TEST(ShellTabs, theStoredListPutsPendingPinnedTabsFirstAndIsWrittenOnceAfterABurst) {
  ShellWorld w;
  // The note "later" is not in the store, while "a" is added below, so restoring yields one
  // pending and one open tab.
  w.settings.setOpenTabs(Json::parse(R"([{"noteId":"later","pinned":true},{"noteId":"a","pinned":true}])"),
                         QStringLiteral("a"));
  const NoteMeta a = w.store->addNote("a", "Alpha");
  const NoteMeta b = w.store->addNote("b", "Beta");
  ShellController &shell = w.make();
  await(shell.restoreSession());
  ASSERT_EQ(shell.tabs().tabs().size(), 1) << "the note that is here reopens pinned";
  EXPECT_TRUE(shell.tabs().tabs().first().pinned);
  EXPECT_EQ(shell.pendingPinnedIds(), QList<QString>{"later"});
  await(shell.selectNote(b, true));
  shell.togglePinTab("b");
  // Toggled twice, b ends unpinned. Together with the opening this makes a burst of changes
  // without time between them, and the stored list must show the end of it.
  shell.togglePinTab("b");
  const Json expected = Json::parse(
      R"([{"noteId":"later","pinned":true},{"noteId":"a","pinned":true},{"noteId":"b","pinned":false}])");
  EXPECT_EQ(shell.tabsToPersist(), expected);
  // The write waits 500 ms: at 499 the settings still name the old active tab, one millisecond
  // later both the list and the active tab are new.
  w.clock.advance(499);
  EXPECT_NE(w.settings.values().activeTabId, std::optional<QString>("b"));
  w.clock.advance(1);
  EXPECT_EQ(w.settings.values().openTabs, expected);
  EXPECT_EQ(w.settings.values().activeTabId, std::optional<QString>("b"));
  Q_UNUSED(a);
}

TEST(ShellTabs, aPendingPinnedTabOpensWhenASyncBringsItsNote) {
  ShellWorld w;
  w.settings.setOpenTabs(Json::parse(R"([{"noteId":"later","pinned":true}])"), std::nullopt);
  ShellController &shell = w.make();
  await(shell.restoreSession());
  EXPECT_TRUE(shell.tabs().tabs().isEmpty());
  // Stands for a sync that brings the note after start-up. The pending entry then turns into a tab
  // that is still pinned, with its channel joined, and leaves the pending list.
  w.store->addNote("later", "Arrived");
  await(shell.restorePendingPinned());
  ASSERT_EQ(shell.tabs().tabs().size(), 1);
  EXPECT_TRUE(shell.tabs().tabs().first().pinned);
  EXPECT_TRUE(shell.pendingPinnedIds().isEmpty());
  EXPECT_TRUE(w.hasChannelFor("later"));
}

// The choice "all" closes x and y, including the tab whose menu was used, but leaves the pinned p.
// The choice "others" leaves the chosen tab and the pinned ones.
TEST(ShellTabs, closeAllKeepsPinnedTabsAndCloseOthersActivatesTheChosenTab) {
  ShellWorld w;
  ShellController &shell = w.make();
  w.open({w.store->addNote("p", "P"), w.store->addNote("x", "X"), w.store->addNote("y", "Y")});
  shell.togglePinTab("p");
  shell.runTabMenuChoice("y", QStringLiteral("all"));
  QCoreApplication::processEvents();
  ASSERT_EQ(shell.tabs().tabs().size(), 1);
  EXPECT_EQ(shell.tabs().tabs().first().noteId, "p");
  EXPECT_EQ(shell.sessions().size(), 1);
  // The tabs are now p, z and q with q active. Choosing "others" on z closes q, so the active tab
  // has to move to z and two tabs remain.
  w.open({w.store->addNote("z", "Z"), w.store->addNote("q", "Q")});
  shell.runTabMenuChoice("z", QStringLiteral("others"));
  EXPECT_EQ(shell.selectedNote()->id, "z");
  EXPECT_EQ(shell.tabs().tabs().size(), 2);
}

// --- Layout ----------------------------------------------------------------------------------------

TEST(ShellLayout, narrowLayoutThresholds) {
  // The limit depends on whether the note list is visible: with it the phone layout starts below
  // 958, without it below 720. That is why 950 without the list is still wide while 957 with it is
  // not.
  struct Case {
    double width;
    bool notesVisible;
    bool phone;
  };
  const Case cases[] = {{1000, true, false}, {958, true, false}, {957, true, true}, {950, false, false},
                        {629, false, true},  {719, false, true}, {720, false, false}};
  for (const Case &c : cases)
    EXPECT_EQ(shell_layout::isPhoneLayout(c.width, c.notesVisible), c.phone) << c.width << " " << c.notesVisible;
}

TEST(ShellLayout, columnWidthsTakeDragThenStoredThenDefaultWithinTheirRoom) {
  const double stored = 500;
  const double hugeDrag = 5000;
  const double tiny = 10;
  // Null pointers mean that there is no such width, which keeps an absent value apart from a width
  // of 0.
  struct Case {
    const char *name;
    const double *drag;
    const double *stored;
    double expected;
  };
  // A drag comes before a stored width and a stored width before the default. The result is then
  // kept within its room: 5000 becomes 1400 - 9 - 329 - 360 = 702, and 10 becomes 260.
  const Case cases[] = {{"default", nullptr, nullptr, 260},
                        {"stored", nullptr, &stored, 500},
                        {"drag past the room stops at the maximum", &hugeDrag, &stored, 1400 - 9 - 329 - 360},
                        {"never below the minimum", &tiny, nullptr, 260}};
  for (const Case &c : cases) {
    const shell_layout::ColumnWidths w = shell_layout::columnWidths(1400, true, c.drag, c.stored, nullptr, nullptr);
    EXPECT_EQ(w.sidebar, c.expected) << c.name;
  }
}

// During the drag the width lives in the state alone, and the settings get it once at the end.
// This keeps a moving pointer from causing a write at every step.
TEST(ShellLayout, aSplitterDragIsStoredOnceAtItsEndAndADoubleClickForgetsIt) {
  ShellWorld w;
  ShellController &shell = w.make();
  shell.columnDragStart(false, 260);
  shell.columnDragUpdate(false, 40, 1400);
  shell.columnDragUpdate(false, 5000, 1400);
  EXPECT_EQ(shell.state().sidebarDragWidth, std::optional<double>(1400 - 9 - 329 - 360));
  EXPECT_EQ(w.settings.values().sidebarWidth, std::nullopt);
  shell.columnDragEnd(false);
  EXPECT_EQ(w.settings.values().sidebarWidth, std::optional<double>(1400 - 9 - 329 - 360));
  // The drag width has to be cleared at the end. It comes before the stored width, so a leftover
  // would hide later changes to the setting.
  EXPECT_EQ(shell.state().sidebarDragWidth, std::nullopt);
  shell.columnDoubleClick(false);
  // Back to no stored width rather than to a stored 260, so the column follows the default again.
  EXPECT_EQ(w.settings.values().sidebarWidth, std::nullopt);
}

TEST(ShellLayout, tabStripLayouts) {
  struct Case {
    double width;
    int tabs;
    shell_layout::TabStripMode mode;
    double tabWidth;
  };
  using M = shell_layout::TabStripMode;
  // Of each width 40 is not available to the tabs. Ten tabs in 720 get 72 each in one row; in 500
  // they would get 50, so two rows of five give 100 each. Four tabs in 150 become two rows of two
  // at 75. Five need a row of three, which gives 50 and leads to the dropdown. A lone tab stops at
  // 200.
  const Case cases[] = {{720 + 40, 10, M::singleRow, 72}, {500 + 40, 10, M::twoRows, 100},
                        {150 + 40, 4, M::twoRows, 75},    {150 + 40, 5, M::dropdown, 0},
                        {2000, 1, M::singleRow, 200}};
  for (const Case &c : cases) {
    const shell_layout::TabStripLayout l = shell_layout::tabStripLayout(c.width, c.tabs, false);
    EXPECT_EQ(l.mode, c.mode) << c.width << " " << c.tabs;
    // The dropdown has no tab widths, so the 0 in its row is a filler and is not compared.
    if (c.mode != M::dropdown) { EXPECT_EQ(l.tabWidth, c.tabWidth) << c.width << " " << c.tabs; }
  }
  // The target counts positions after the dragged tab has been taken out: from 0 to the gap at 3
  // it lands on index 2. A drop in its own place gives -1, meaning that nothing moves.
  EXPECT_EQ(shell_layout::tabDropTarget(0, 3), 2);
  EXPECT_EQ(shell_layout::tabDropTarget(1, 1), -1);
}

TEST(ShellLayout, escapeLeavesFocusModeUnlessTheFindBarIsOpenOrADialogIsOnTop) {
  ShellWorld w;
  ShellController &shell = w.make();
  await(shell.selectNote(w.store->addNote("a", "A")));
  bool findBar = true;
  bool onTop = true;
  // Both questions are asked at the time of the key press. The lambdas refer to the local flags,
  // so changing a flag below changes the next answer.
  shell.setFindBarOpen([&] { return findBar; });
  shell.setShellOnTop([&] { return onTop; });
  shell.setFocusMode(true);
  ShellKeyEvent esc;
  esc.key = Qt::Key_Escape;
  // Each refusal leaves the key to what should have it: first the open find bar, then whatever
  // lies on top of the shell. Focus mode ends when neither is in the way.
  EXPECT_FALSE(shell.handleKey(esc));
  findBar = false;
  onTop = false;
  EXPECT_FALSE(shell.handleKey(esc));
  onTop = true;
  EXPECT_TRUE(shell.handleKey(esc));
  EXPECT_FALSE(shell.state().focusMode);
}

// --- Search ----------------------------------------------------------------------------------------

TEST(ShellSearch, typingRunsOneSearchAfterTheDebounceAndClearingEndsItAtOnce) {
  // The edits come at 0, 100 and 200 ms, and the search runs 500 ms after the last one. At 300 ms
  // nothing has been asked, and the further 400 ms reach the limit.
  ShellWorld w;
  w.store->addNote("m", "meeting");
  ShellController &shell = w.make();
  for (const QString &t : {QStringLiteral("m"), QStringLiteral("mee"), QStringLiteral("meeting")}) {
    shell.searchDebounced(t);
    w.clock.advance(100);
  }
  EXPECT_TRUE(w.store->searches.isEmpty());
  w.clock.advance(400);
  QCoreApplication::processEvents();
  EXPECT_EQ(w.store->searches, QStringList{"meeting"});
  EXPECT_EQ(shell.state().middleMode, MiddleMode::search);
  EXPECT_EQ(shell.state().searchNotes.size(), 1);
  // Clearing the field does not wait: the clock stands still from here on, yet the folder is back.
  shell.searchDebounced(QString());
  QCoreApplication::processEvents();
  EXPECT_EQ(shell.state().middleMode, MiddleMode::folder);
}

// A piece such as #wo matches every tag that starts with it, so it finds both work and workshop. A
// second piece narrows the result to notes that match both. Case and a doubled # make no
// difference, and a # without letters finds nothing.
TEST(ShellSearch, tagPiecesCombineWithAndWhilePrefixMatchesCombineWithOr) {
  struct Case {
    const char *text;
    QStringList found;
  };
  const Case cases[] = {
      {"#wo", {"w1", "w2", "wh"}},
      {"#wo #ho", {"wh"}},
      {"#wo #zz", {}},
      {"#", {}},
      {"# #", {}},
      {"##WORKSHOP", {"w2"}},
  };
  for (const Case &c : cases) {
    ShellWorld w;
    w.store->addNote("w1", "Work", std::nullopt, {"work"});
    w.store->addNote("w2", "Workshop", std::nullopt, {"workshop"});
    w.store->addNote("h1", "Home", std::nullopt, {"home"});
    w.store->addNote("wh", "Both", std::nullopt, {"work", "home"});
    ShellController &shell = w.make();
    await(shell.refreshSidebar());
    shell.searchDebounced(QString::fromUtf8(c.text));
    // A search on tags runs after a shorter wait than the 500 ms of a plain text search.
    w.clock.advance(120);
    QCoreApplication::processEvents();
    QStringList ids;
    for (const NoteMeta &n : shell.state().searchNotes) ids.append(n.id);
    // Sorted on both sides, because the order of the results is not what is tested here.
    ids.sort();
    QStringList expected = c.found;
    expected.sort();
    EXPECT_EQ(ids, expected) << c.text;
    // Also holds for the cases without results: an empty result stays a search and does not fall
    // back to the folder.
    EXPECT_EQ(shell.state().middleMode, MiddleMode::search) << c.text;
  }
}

TEST(ShellSearch, anOlderSearchNeverReplacesNewerResults) {
  ShellWorld w;
  w.store->addNote("a", "alpha");
  w.store->addNote("b", "beta");
  ShellController &shell = w.make();
  // Started but not awaited, so the newer search begins while this task is still held by the test.
  auto first = shell.search(QStringLiteral("alpha"));
  await(shell.search(QStringLiteral("beta")));
  // Awaited last, so that anything the older search still does has happened before the results are
  // checked.
  await(std::move(first));
  ASSERT_EQ(shell.state().searchNotes.size(), 1);
  EXPECT_EQ(shell.state().searchNotes.first().id, "b");
}

// Opening a result leaves the search for the place where the note lives: its folder is selected
// and expanded, and the search text is emptied.
TEST(ShellSearch, openingAResultShowsItsFolderAndEndsTheSearch) {
  ShellWorld w;
  w.store->addFolder("F", "Folder");
  const NoteMeta n = w.store->addNote("n", "needle", QStringLiteral("F"));
  ShellController &shell = w.make();
  await(shell.refreshSidebar());
  shell.searchDebounced(QStringLiteral("needle"));
  w.clock.advance(500);
  QCoreApplication::processEvents();
  await(shell.selectNote(n));
  EXPECT_EQ(shell.state().middleMode, MiddleMode::folder);
  EXPECT_EQ(shell.state().selectedFolderId, std::optional<QString>("F"));
  EXPECT_TRUE(shell.state().searchText.isEmpty());
  EXPECT_TRUE(shell.state().expandedFolders.contains("F"));
}

// --- Note list -------------------------------------------------------------------------------------

TEST(ShellNoteList, dotNotesFollowTheOthersBehindADividerOrAreHidden) {
  for (bool show : {true, false}) {
    ShellWorld w;
    w.settings.setShowDotNotes(show);
    // The title starts with a middle dot, which makes this a dot note. It is added first, so its
    // place behind the regular note comes from the sorting and not from the order of adding.
    w.store->addNote("d", QStringLiteral("\u00B7 cleanup"));
    w.store->addNote("r", "Regular");
    ShellController &shell = w.make();
    await(shell.loadNotes(std::nullopt));
    QStringList ids;
    for (const NoteMeta &n : shell.state().notes) ids.append(n.id);
    EXPECT_EQ(ids, show ? QStringList({"r", "d"}) : QStringList({"r"}));
    // The index of the first dot note, where the divider goes, or -1 when none is shown.
    EXPECT_EQ(shell.state().dotStart, show ? 1 : -1);
  }
}

// Two waits follow each other: 400 ms to the spinner, then 4000 ms more to the text. A load that
// ends sooner shows less, and the end of a load has to clear both.
TEST(ShellNoteList, theSpinnerShowsAfter400msAndTheSlowTextFourSecondsLater) {
  ShellWorld w;
  // Keeps the load open, so that the clock alone decides what is shown.
  w.store->holdFetchNotes = true;
  ShellController &shell = w.make();
  auto load = shell.loadNotes(std::nullopt);
  w.clock.advance(399);
  EXPECT_FALSE(shell.state().notesSlow);
  w.clock.advance(1);
  EXPECT_TRUE(shell.state().notesLoading);
  w.clock.advance(3999);
  EXPECT_FALSE(shell.state().notesSlow);
  w.clock.advance(1);
  EXPECT_TRUE(shell.state().notesSlow);
  w.store->release();
  await(std::move(load));
  EXPECT_FALSE(shell.state().notesLoading);
  EXPECT_FALSE(shell.state().notesSlow);
}

TEST(ShellNoteList, selectionRules) {
  ShellWorld w;
  for (int i = 0; i < 5; ++i) w.store->addNote(QStringLiteral("n%1").arg(i), QStringLiteral("N%1").arg(i));
  ShellController &shell = w.make();
  await(shell.loadNotes(std::nullopt));
  auto selected = [&] {
    QStringList ids(shell.state().selectedNoteIds.begin(), shell.state().selectedNoteIds.end());
    ids.sort();
    return ids;
  };
  // A plain click selects no note but sets the anchor, the place where the next Shift range
  // starts.
  shell.clickNoteInList(1, Qt::NoModifier);
  shell.clickNoteInList(3, Qt::ShiftModifier);
  EXPECT_EQ(selected(), QStringList({"n1", "n2", "n3"}));
  // Ctrl switches one note on or off. n2 was selected, so it drops out and the others stay.
  shell.clickNoteInList(2, Qt::ControlModifier);
  EXPECT_EQ(selected(), QStringList({"n1", "n3"}));
  shell.clickNoteInList(4, Qt::ShiftModifier);
  // A Shift range is added to what is selected; it starts at the anchor the Ctrl click moved.
  EXPECT_EQ(selected(), QStringList({"n1", "n2", "n3", "n4"})) << "the Ctrl click moved the anchor";
  // The Ctrl of the next click is then not believed, and the click counts as a plain one, which
  // empties the selection.
  shell.markModifiersStale();
  shell.clickNoteInList(0, Qt::ControlModifier);
  EXPECT_TRUE(selected().isEmpty()) << "after a file dialog the modifiers of the next click are ignored";
}

// --- Menu ------------------------------------------------------------------------------------------

TEST(ShellMenu, entriesFollowRoleLockAndLayout) {
  // values is the main menu and sys the submenu behind grp_sys, both in the order shown. A user
  // whose role is not known gets the menu of an ordinary user.
  struct Case {
    std::optional<ShellUserRole> role;
    bool lock;
    double width;
    QStringList values;
    QStringList sys;
  };
  const QStringList base{"profile", "settings", "grp_help", "grp_data", "theme", "language", "about", "contact"};
  const Case cases[] = {
      {ShellUserRole::user, false, 1400, base + QStringList{"logout"}, {}},
      {ShellUserRole::user, true, 1400, base + QStringList{"lockApp", "logout"}, {}},
      {std::nullopt, false, 700, QStringList{"search"} + base + QStringList{"logout"}, {}},
      {ShellUserRole::companyAdmin, false, 1400, base + QStringList{"logout", "grp_sys"}, {"admin", "contactSettings"}},
      {ShellUserRole::systemAdmin,
       false,
       1400,
       base + QStringList{"logout", "grp_sys"},
       {"admin", "serverHealth", "orphanAttachments", "contactSettings", "wrenpostSettings"}},
  };
  for (const Case &c : cases) {
    ShellWorld w;
    w.settings.setAppLockEnabled(c.lock);
    ShellController &shell = w.make();
    shell.setWindowWidth(c.width);
    if (c.role) {
      ShellProfile p;
      p.role = *c.role;
      // The state is const to callers. Writing the profile straight into it gives the menu a role
      // without loading one first.
      const_cast<ShellState &>(shell.state()).profile = p;
    }
    QStringList values;
    for (const ShellMenuEntry &e : shell.mainMenuEntries()) values.append(e.value);
    EXPECT_EQ(values, c.values);
    QStringList sys;
    // Asked for when the role is an administrator's, the same roles whose main menu holds grp_sys.
    // Otherwise sys stays empty, as the table expects.
    if (c.role && *c.role != ShellUserRole::user)
      for (const ShellMenuEntry &e : shell.sysGroupItems()) sys.append(e.value);
    EXPECT_EQ(sys, c.sys);
  }
}

// Each answer is used by one menu, so four answers give four menus: main, data, main again, data
// again. The main menu has no title, which is how the third one is recognised.
TEST(ShellMenu, theBackEntryOfASubmenuShowsTheMainMenuAgainAndScreensOfLaterWorkOpen) {
  ShellWorld w;
  ShellController &shell = w.make();
  w.dialogs.menuAnswers = {QStringLiteral("grp_data"), QStringLiteral("__menu_back__"), QStringLiteral("grp_data"),
                           QStringLiteral("backup")};
  await(shell.openAccountMenu());
  QCoreApplication::processEvents();
  ASSERT_EQ(w.dialogs.menusShown.size(), 4);
  EXPECT_EQ(w.dialogs.menuTitles[1], std::optional<QString>(w.english->dataMenu()));
  EXPECT_EQ(w.dialogs.menuTitles[2], std::nullopt);
  EXPECT_EQ(w.dialogs.screens, QList<ShellScreen>{ShellScreen::backupCreate});
}

// --- Sync notices -----------------------------------------------------------------------------------

TEST(ShellNotices, conflictsAreReportedOnceInOneMessage) {
  ShellWorld w;
  ShellController &shell = w.make();
  shell.start();
  // Setting the value brings the message at once, without a turn of the event loop. The controller
  // listens from start() on.
  w.context.syncConflicten.setValue({QStringLiteral("Plans"), QStringLiteral("  ")});
  ASSERT_EQ(w.dialogs.messages.size(), 1);
  // Both conflicts are counted and named in one message, and a title of nothing but spaces is
  // named Untitled.
  EXPECT_EQ(w.dialogs.messages.first().text, w.english->syncConflictServerWonN(2, QStringLiteral("Plans, Untitled")));
  EXPECT_EQ(w.dialogs.messages.first().durationMs, 12000);
  // Emptied once reported, so the same conflicts are not told again. The emptying itself brings no
  // message of its own.
  EXPECT_TRUE(w.context.syncConflicten.value().isEmpty());
  w.context.geweigerdeBijlagen.setValue({QStringLiteral("a.png")});
  EXPECT_EQ(w.dialogs.messages.last().text, w.english->attRejectedAfterOffline(QStringLiteral("a.png")));
  EXPECT_EQ(w.dialogs.messages.last().durationMs, 10000);
  shell.dispose();
}

TEST(ShellNotices, theOfflineNoticeShowsOnceAndNotDuringAFirstFill) {
  ShellWorld w;
  w.context.verbinding.setValue(Verbinding::offline);
  ShellController &shell = w.make();
  // Called twice on the same controller to show that it remembers having told the user.
  await(shell.legOfflineStartUit());
  await(shell.legOfflineStartUit());
  EXPECT_EQ(w.dialogs.offlineNotices, 1);

  // A second world, because the first controller has already given its notice and would stay
  // silent for that reason alone.
  ShellWorld fill;
  fill.context.verbinding.setValue(Verbinding::offline);
  fill.context.syncVoortgang.setValue(SyncVoortgang::report(SyncFase::ophalen, 0, std::nullopt, true));
  await(fill.make().legOfflineStartUit());
  EXPECT_EQ(fill.dialogs.offlineNotices, 0);
}

// --- Going to the background --------------------------------------------------------------------

TEST(ShellLifecycle, twoFlushesWithin120sMakeOneVersionAndALaterOneAnother) {
  // Text is stored at every flush, while a version is made at most once in 120 s and only when
  // something was unsaved.
  ShellWorld w;
  ShellController &shell = w.make();
  await(shell.selectNote(w.store->addNote("a", "A")));
  shell.session()->onEditorChanged(pageWith("one"));
  await(shell.flushAndSnapshotOnClose());
  w.clock.advance(60000);
  shell.session()->onEditorChanged(pageWith("two"));
  await(shell.flushAndSnapshotOnClose());
  EXPECT_EQ(w.store->snapshots.size(), 1);
  // The second flush made no version, but its text did reach the store.
  EXPECT_EQ(w.store->contents.value("a"), pageWith("two"));
  await(shell.flushAndSnapshotOnClose());
  EXPECT_EQ(w.store->snapshots.size(), 1) << "nothing unsaved, no version";
  // This makes 120 s since the version and 60 s since the last save. A version now shows that the
  // time counts from the version, and that exactly 120 s is enough.
  w.clock.advance(60000);
  shell.session()->onEditorChanged(pageWith("three"));
  await(shell.flushAndSnapshotOnClose());
  EXPECT_EQ(w.store->snapshots.size(), 2);
}

}  // namespace shell_controller_test
