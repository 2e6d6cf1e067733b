// The note list: only the newest load may change the list, the status timers, "·" notes, the
// order per folder, the multi-selection; and the sidebar's section heights and tag suggestions.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "app/shell/notelist/note_list_controller.h"
#include "app/shell/sidebar/sidebar_controller.h"
#include "app/shell/sidebar/sidebar_sections.h"
#include "app/shell/sidebar/tag_suggestions.h"
#include "tests/app/shell/sidebar/fake_sidebar.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_clock.h"

namespace {

// Runs a few passes, since a resumed coroutine can post further events that an earlier pass did
// not see. It does not wait for time to pass, so it suits only work that is ready to continue.
void drainEvents() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// The real sidebar and note list wired to each other over the fakes. Member order matters: both
// controllers keep using the repository, host, clock and settings fields, so these are declared
// first and destroyed last.
struct ListWorld {
  FakeSidebarRepo repo;
  FakeSidebarHost host;
  FakeClock clock;
  bool showDots = false;
  NoteSort rootSort = NoteSort::updatedDesc;
  SidebarController sidebar{repo, host};
  // The settings are read and written through these closures, so a test sees a stored root order
  // directly in rootSort.
  NoteListController list{sidebar,
                          NoteListSettings{[this] { return showDots; }, [this](bool v) { showDots = v; },
                                           [this] { return rootSort; }, [this](NoteSort s) { rootSort = s; }},
                          clock};
  QStringList opened;
  ListWorld() {
    // Selecting a folder in the sidebar thereby runs a real load of the list, which the sort and
    // folder tests depend on.
    sidebar.loadNotes = [this](std::optional<QString> id) { return list.loadNotes(id); };
    list.openNote = [this](const NoteMeta &n, bool) { opened.append(n.id); };
  }
  QStringList titles() const {
    QStringList t;
    for (const NoteMeta &n : list.notes()) t.append(n.title);
    return t;
  }
};

// Two loads overlap and the older one answers while the newer is still waiting; its rows must be
// dropped.
TEST(NoteListLoad, OnlyTheNewestLoadChangesTheList) {
  ListWorld w;
  w.repo.notes = {makeNote("a", QStringLiteral("A")), makeNote("b", QStringLiteral("B"))};
  w.repo.holdNoteFetches = true;
  // Each load runs up to its held fetch before the call returns, so the queue holds A, then B.
  auto first = w.list.loadNotes(QStringLiteral("A"));
  auto second = w.list.loadNotes(QStringLiteral("B"));
  w.repo.releaseNoteFetch();  // A
  // Gives the answer for A the chance to arrive before B is released; without this pass both could
  // land together and the test would prove less.
  drainEvents();
  w.repo.releaseNoteFetch();  // B
  await(std::move(second));
  // The superseded load is awaited too, so that no coroutine is left using the world when it is
  // destroyed.
  await(std::move(first));
  EXPECT_EQ(w.titles(), QStringList{"b"});
  // Both loads took a number, including the one whose result was dropped.
  EXPECT_EQ(w.list.loadSeq(), 2);
}

// The loading state appears 400 after the start and the slow state 4000 after that, at 4400 in
// all; each is checked one step before and exactly on its limit.
TEST(NoteListLoad, StatusTimersFollowTheCurrentLoadOnly) {
  ListWorld w;
  w.repo.notes = {makeNote("a")};
  // A load that answers at once ends with no loading state, and gives the failure case below a row
  // to keep.
  await(w.list.loadNotes(std::nullopt));
  EXPECT_FALSE(w.list.loading());
  w.repo.holdNoteFetches = true;
  auto load = w.list.loadNotes(std::nullopt);
  w.clock.advance(399);
  EXPECT_FALSE(w.list.loading());
  w.clock.advance(1);
  EXPECT_TRUE(w.list.loading());
  w.clock.advance(3999);
  EXPECT_FALSE(w.list.slow());
  w.clock.advance(1);
  EXPECT_TRUE(w.list.slow());
  w.repo.releaseNoteFetch();
  await(std::move(load));
  EXPECT_FALSE(w.list.loading());
  EXPECT_FALSE(w.list.slow());
  // Finishing the load must also stop its timers, or one could later report a load that is over.
  EXPECT_EQ(w.clock.activeTimers(), 0);

  w.repo.holdNoteFetches = false;
  w.repo.failLocal = true;
  EXPECT_THROW(await(w.list.loadNotes(std::nullopt)), std::runtime_error);
  EXPECT_TRUE(w.list.failed());
  EXPECT_EQ(w.titles(), QStringList{"a"});  // the previous rows stay
  w.repo.failLocal = false;
  // Gives back nothing to wait for here, so the events are drained to let the retried load finish.
  w.list.retryNotes();
  drainEvents();
  EXPECT_FALSE(w.list.failed());
}

// Notes whose title begins with the dot are left out, or moved behind the others with both groups
// keeping their order. dotStart is the index of the first moved one, and -1 when no dot note is
// shown or when there are only dot notes.
TEST(NoteListLoad, DotNotesFollowTheSetting) {
  struct Case {
    QStringList titles;
    bool show;
    QStringList shown;
    int dotStart;
  };
  const QString dot = QString(QChar(0x00B7));
  // In the fifth case X, ·A, Y, ·B becomes X, Y, ·A, ·B: two plain notes come first, so dotStart
  // is 2. The sixth has the same input with the setting off, which leaves X, Y and -1.
  const QList<Case> cases = {
      {{dot + "Copy", "Plan"}, false, {"Plan"}, -1},
      {{dot + "Copy", "Plan"}, true, {"Plan", dot + "Copy"}, 1},
      {{dot + "A", dot + "B"}, true, {dot + "A", dot + "B"}, -1},
      {{"X", "Y"}, true, {"X", "Y"}, -1},
      {{"X", dot + "A", "Y", dot + "B"}, true, {"X", "Y", dot + "A", dot + "B"}, 2},
      {{"X", dot + "A", "Y", dot + "B"}, false, {"X", "Y"}, -1},
  };
  for (const Case &c : cases) {
    QList<NoteMeta> fetched;
    for (const QString &t : c.titles) fetched.append(makeNote(t, std::nullopt, t));
    const ShownNotes shown = splitDotNotes(fetched, c.show);
    QStringList titles;
    for (const NoteMeta &n : shown.notes) titles.append(n.title);
    EXPECT_EQ(titles, c.shown);
    EXPECT_EQ(shown.dotStart, c.dotStart);
  }
}

// The same chooseSort call stores its result in three different places, depending on the selected
// folder.
TEST(NoteListSort, OwnFoldersStoreTheOrderSharedOnesKeepItInMemoryTheRootInSettings) {
  ListWorld w;
  w.repo.folders = {makeFolder("A")};
  // The accepted folder share is needed for S to be fetched and known as shared; a folder list
  // alone would not do.
  w.repo.shares = {makeShare("s", QStringLiteral("S"), std::nullopt)};
  w.repo.sharedFolders = {makeFolder("S")};
  await(w.sidebar.refreshSidebar());
  await(w.sidebar.loadShares());

  await(w.sidebar.selectFolder(QStringLiteral("A")));
  await(w.list.chooseSort(NoteSort::titleAsc));
  EXPECT_TRUE(w.repo.calls.contains(QStringLiteral("updateFolderSort A titleAsc")));
  // The fake records the write but leaves its folder as it was, so this order is the one the
  // controllers keep themselves.
  EXPECT_EQ(w.list.sortForFolder(QStringLiteral("A")), NoteSort::titleAsc);
  // The last call being the fetch shows that the list is reloaded after the write, and already in
  // the new order.
  EXPECT_EQ(w.repo.calls.last(), QStringLiteral("fetchNotes A titleAsc"));

  await(w.sidebar.selectFolder(QStringLiteral("S")));
  await(w.list.chooseSort(NoteSort::createdAsc));
  EXPECT_EQ(w.list.sortForFolder(QStringLiteral("S")), NoteSort::createdAsc);
  EXPECT_EQ(w.list.notesSort(), NoteSort::createdAsc);

  await(w.sidebar.selectFolder(std::nullopt));
  await(w.list.chooseSort(NoteSort::titleDesc));
  EXPECT_EQ(w.rootSort, NoteSort::titleDesc);

  // A failing store keeps the old order and shows why.
  await(w.sidebar.selectFolder(QStringLiteral("A")));
  // Set after the folder is selected. Folder A still has titleAsc from the first part, which is
  // the order that has to survive.
  w.repo.failWrites = true;
  await(w.list.chooseSort(NoteSort::updatedAsc));
  EXPECT_EQ(w.list.notesSort(), NoteSort::titleAsc);
  EXPECT_EQ(w.host.messages.last(), QStringLiteral("write refused"));
}

// Ids and row numbers are the same, "0" to "9", so the selection can be read as rows.
TEST(NoteListSelection, AnchorShiftRangeAndCtrlToggle) {
  ListWorld w;
  for (int i = 0; i < 10; ++i) w.repo.notes.append(makeNote(QString::number(i)));
  await(w.list.loadNotes(std::nullopt));
  // Walks the rows in order, so the result is sorted however the controller stores the ids.
  auto selected = [&] {
    QList<int> out;
    for (int i = 0; i < 10; ++i)
      if (w.list.selectedNoteIds().contains(QString::number(i))) out.append(i);
    return out;
  };
  w.list.tapNote(3, {.shift = true});  // no anchor yet: a plain open
  EXPECT_EQ(w.opened, QStringList{"3"});
  w.list.tapNote(5, {.control = true});
  w.list.tapNote(5, {.control = true});  // toggled off again
  EXPECT_TRUE(selected().isEmpty());
  // Selects row 5 and makes it the anchor for the ranges that follow.
  w.list.tapNote(5, {.control = true});
  w.list.tapNote(2, {.shift = true});
  EXPECT_EQ(selected(), (QList<int>{2, 3, 4, 5}));
  // The new range 5 to 8 is added to 2 to 5 rather than replacing it, and the anchor stays at 5.
  w.list.tapNote(8, {.shift = true});
  EXPECT_EQ(selected(), (QList<int>{2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(w.list.selectionAnchor(), 5);
  // A plain tap drops the whole selection and opens the note.
  w.list.tapNote(1, {});
  EXPECT_TRUE(selected().isEmpty());
  EXPECT_EQ(w.opened, (QStringList{"3", "1"}));
  w.list.selectAll();
  EXPECT_EQ(selected().size(), 10);
  // After selecting everything the anchor is the last row.
  EXPECT_EQ(w.list.selectionAnchor(), 9);

  // Stale modifiers after a file dialog: the click opens.
  w.list.clearSelection();
  // While this answers true a held control key is ignored, so the tap opens instead of selecting.
  w.list.modifiersStale = [] { return true; };
  w.list.tapNote(4, {.control = true});
  EXPECT_TRUE(selected().isEmpty());
  EXPECT_EQ(w.opened.last(), QStringLiteral("4"));
}

// Control-tap falls back to opening, and a long press does nothing: only x is opened, and nothing
// is selected.
TEST(NoteListSelection, NotesOfASharedFolderOnlyOpen) {
  ListWorld w;
  w.repo.shares = {makeShare("s", QStringLiteral("S"), std::nullopt)};
  w.repo.sharedFolders = {makeFolder("S")};
  w.repo.sharedFolderNotes.insert(QStringLiteral("S"), {makeNote("x", QStringLiteral("S")), makeNote("y", QStringLiteral("S"))});
  await(w.sidebar.loadShares());
  await(w.sidebar.selectFolder(QStringLiteral("S")));
  w.list.tapNote(0, {.control = true});
  w.list.longPressNote(1);
  EXPECT_TRUE(w.list.selectedNoteIds().isEmpty());
  EXPECT_EQ(w.opened, QStringList{"x"});
}

// B goes up to A and A to the root; C names a parent that is not in the list and must reach the
// root too, not an id nobody can show.
TEST(NoteListFolder, UpGoesToTheRootWhenTheParentIsUnknown) {
  ListWorld w;
  w.repo.folders = {makeFolder("A"), makeFolder("B", QStringLiteral("A")), makeFolder("C", QStringLiteral("missing"))};
  await(w.sidebar.refreshSidebar());
  for (const auto &[from, to] : QList<std::pair<QString, std::optional<QString>>>{
           {"B", QStringLiteral("A")}, {"A", std::nullopt}, {"C", std::nullopt}}) {
    await(w.sidebar.selectFolder(from));
    await(w.list.goToParentFolder());
    EXPECT_EQ(w.sidebar.state().selectedFolderId, to) << from.toStdString();
  }
  EXPECT_EQ(w.list.currentFolderName(w.sidebar.texts(), std::nullopt), QStringLiteral("Home"));
}

// The lowest section gives way first, and the next one up only once that is at its minimum. The
// cases show minimums of 64 for shortcuts, 80 for tags and 112 for shared; the collapsed recent
// section gets no height.
TEST(SidebarSectionHeights, OverflowIsTakenFromTheLowestSectionsDownToTheirMinimums) {
  const QList<SectionSpec> sections =
      sidebarSectionSpecs(true, true, true, true, 900, {QStringLiteral("recent")});
  ASSERT_EQ(sections.size(), 4);
  EXPECT_EQ(sections[0].defaultHeight, 300);
  EXPECT_FALSE(sections[1].expanded);
  struct Case {
    QMap<QString, double> stored;
    double available;
    QMap<QString, double> heights;
  };
  // Defaults are 300 + 200 + 160 = 660. With 600 available, 60 must go: shared gives 48 and stops
  // at 112, tags gives the other 12 and ends at 188. With 300, shared gives 48, tags 120 and
  // shortcuts 192. In the last case the stored 40 is first raised to 64, then tags falls from 500
  // to 224.
  const QList<Case> cases = {
      {{}, 1000, {{"shortcuts", 300}, {"tags", 200}, {"shared", 160}}},
      {{}, 600, {{"shortcuts", 300}, {"tags", 188}, {"shared", 112}}},
      {{}, 300, {{"shortcuts", 108}, {"tags", 80}, {"shared", 112}}},
      {{{"shortcuts", 40}, {"tags", 500}}, 400, {{"shortcuts", 64}, {"tags", 224}, {"shared", 112}}},
  };
  for (const Case &c : cases) EXPECT_EQ(sidebarSectionHeights(sections, c.stored, {}, c.available), c.heights);
  const double available = sidebarAvailableHeight(sections, true, 900, sidebarFooterHeight(false, false));
  // Comes to 388, well above the minimums, which add up to 64 + 80 + 112 = 256; that is why 255
  // just fails to fit below.
  EXPECT_EQ(available, 900 - (52 * 4 + 9 * 3 + 52 + 64 + 161));
  EXPECT_TRUE(sidebarFitsFixed(sections, available));
  EXPECT_FALSE(sidebarFitsFixed(sections, 255));
  const QMap<QString, double> heights = sidebarSectionHeights(sections, {}, {}, 600);
  // Dragging up stops at the tags minimum. Dragging down stops at what the others leave: 600 - 300
  // - 112 = 188.
  EXPECT_EQ(sidebarDraggedHeight(sections[2], heights, 188, -500, 600), 80);
  EXPECT_EQ(sidebarDraggedHeight(sections[2], heights, 188, 500, 600), 188);
  EXPECT_EQ(sidebarFooterHeight(true, true), 17 + 48 * 4);
}

// The bar takes "#" literally while the dialog ignores it. Both look for the text anywhere in a
// tag, so "o" finds home and work, and the bar skips tags the note already has.
TEST(TagSuggestions, BarAndDialogFiltersAndAddRemove) {
  const QStringList known{"home", "work"};
  EXPECT_EQ(tagBarSuggestions(QStringLiteral("o"), known, {}), known);
  EXPECT_TRUE(tagBarSuggestions(QStringLiteral("#w"), known, {}).isEmpty());
  EXPECT_EQ(tagDialogSuggestions(QStringLiteral("#w"), known, {}), QStringList{"work"});
  EXPECT_EQ(tagBarSuggestions(QStringLiteral("o"), known, {"work"}), QStringList{"home"});
  // The tag is trimmed, stripped of "#" and lower-cased before it is compared. No value means
  // nothing to store: a duplicate, or no text left, as with " ## ".
  EXPECT_EQ(tagsWithAdded({}, QStringLiteral("#Work ")), QStringList{"work"});
  EXPECT_EQ(tagsWithAdded({"work"}, QStringLiteral("#Work ")), std::nullopt);
  EXPECT_EQ(tagsWithAdded({}, QStringLiteral(" ## ")), std::nullopt);
  EXPECT_EQ(tagsWithout({"a", "b", "c"}, QStringLiteral("b")), (QStringList{"a", "c"}));
}

}  // namespace
