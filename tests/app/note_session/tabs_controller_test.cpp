/*
 * Checks how the list of open tabs reacts to single actions, and how it is written as JSON and as
 * a dropdown label. The actions stand in a table: each row gives the starting tabs, the active
 * note, one call and the expected outcome. A single loop restores the start into a new controller,
 * makes the call and compares the tabs, the active index and the number of change signals. Tabs
 * are written in a short notation, a star marking a pinned one, which the helpers read and write
 * so that start and outcome look alike.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <functional>

#include "app/note_session/tabs_controller.h"

namespace tabs_controller_test {


// Counts from zero, so n(3) is the fourth tab of tenOf().
QString n(int i) { return QStringLiteral("note-%1").arg(i); }

// Tabs written as "A", "B*" (pinned), the active one as its index.
QList<OpenTab> tabs(std::initializer_list<const char *> names) {
  QList<OpenTab> list;
  for (const char *name : names) {
    QString id = QString::fromLatin1(name);
    const bool pinned = id.endsWith(QLatin1Char('*'));
    // The star is only notation and must not end up in the id: "B*" becomes note B with pinned
    // true. An id that itself ends in a star cannot be written this way.
    if (pinned) id.chop(1);
    list.append(OpenTab{id, pinned});
  }
  return list;
}

// Writes the controller's tabs back in the notation that tabs() reads, so one string comparison
// covers order, id and pin together.
QStringList ids(const TabsController &c) {
  QStringList out;
  for (const OpenTab &t : c.tabs()) out << t.noteId + (t.pinned ? QStringLiteral("*") : QString());
  return out;
}

// One row of the table. The rows fill the fields by position, so a new field or another order
// means changing every row.
struct TabsCase {
  const char *name;
  QList<OpenTab> start;
  // A note id, not an index, and empty when no note is active. The outcome below is given as an
  // index instead, so a row shows where the active note ended up.
  std::optional<QString> active;
  // The one call under test. It may hold expectations of its own, for calls that return a value,
  // such as addPinned.
  std::function<void(TabsController &)> act;
  QStringList expected;
  // -1 when no tab is active, as after the only tab is closed.
  int expectedActive;
  // Counts the signals of the call alone. It is 0 in the rows where the call has no effect, yet 1
  // where openInCurrent or next lands on the tab that was already active.
  int expectedNotifications;
};

// Ten tabs is the number at which the rows below expect the list to be full. The default of -1
// matches no index, so tenOf(true) pins all ten, while tenOf(true, 3) leaves note-3 unpinned. With
// pinned false the index has no effect.
QList<OpenTab> tenOf(bool pinned, int unpinnedIndex = -1) {
  QList<OpenTab> list;
  for (int i = 0; i < 10; ++i) list.append(OpenTab{n(i), pinned && i != unpinnedIndex});
  return list;
}

// Does for a plain list what ids() does for a controller, so expected outcomes can be derived from
// a starting list.
QStringList names(const QList<OpenTab> &list) {
  QStringList out;
  for (const OpenTab &t : list) out << t.noteId + (t.pinned ? QStringLiteral("*") : QString());
  return out;
}


TEST(TabsController, EdgeCases) {
  QList<OpenTab> tenUnpinned = tenOf(false);
  QStringList afterLimit = names(tenUnpinned);
  // The oldest place gives way and the new tab goes to the end: note-1 to note-9, then new at
  // index 9. The active note-3 is not the one pushed out.
  afterLimit.removeFirst();
  afterLimit.append(QStringLiteral("new"));
  // The only tab that could make room is also the active one. The rows expect addPinned to refuse
  // here, but openInNewTab to replace it.
  QList<OpenTab> onlyActiveUnpinned = tenOf(true, 3);
  QStringList afterActiveOut = names(onlyActiveUnpinned);
  // Taking out note-3 leaves nine pinned tabs, so the new one stands at index 9, unpinned.
  afterActiveOut.removeAt(3);
  afterActiveOut.append(QStringLiteral("new"));

  // Many rows check that the active index follows the note and not the place. With A*, B, C and C
  // active, pinning N puts it at index 1 and moves C from 2 to 3. With A, B, C*, D* and C active,
  // closeToRight(0) drops only B, so C goes from 2 to 1. Where the active tab itself closes, its
  // right neighbour takes over, or the left one if it was last.
  const std::vector<TabsCase> cases = {
      {"ten unpinned, the fourth active: a new tab pushes out the first", tenUnpinned, n(3),
       [](TabsController &c) { c.openInNewTab(QStringLiteral("new")); }, afterLimit, 9, 1},
      {"ten pinned: openInNewTab changes nothing and notifies nobody", tenOf(true), n(0),
       [](TabsController &c) { c.openInNewTab(QStringLiteral("new")); }, names(tenOf(true)), 0, 0},
      {"ten pinned: addPinned gives false", tenOf(true), n(0),
       [](TabsController &c) { EXPECT_FALSE(c.addPinned(QStringLiteral("new"))); }, names(tenOf(true)), 0, 0},
      {"only the active of ten unpinned: addPinned gives false", onlyActiveUnpinned, n(3),
       [](TabsController &c) { EXPECT_FALSE(c.addPinned(QStringLiteral("new"))); }, names(onlyActiveUnpinned), 3, 0},
      {"only the active of ten unpinned: openInNewTab replaces it", onlyActiveUnpinned, n(3),
       [](TabsController &c) { c.openInNewTab(QStringLiteral("new")); }, afterActiveOut, 9, 1},
      {"openInCurrent with a pinned active tab opens a new tab", tabs({"A*", "B"}), QStringLiteral("A"),
       [](TabsController &c) { c.openInCurrent(QStringLiteral("C")); }, {"A*", "B", "C"}, 2, 1},
      {"openInCurrent with an unpinned active tab replaces it in place", tabs({"A", "B", "C"}), QStringLiteral("B"),
       [](TabsController &c) { c.openInCurrent(QStringLiteral("D")); }, {"A", "D", "C"}, 1, 1},
      {"openInCurrent of an open note activates it and notifies even when active", tabs({"A", "B"}),
       QStringLiteral("B"), [](TabsController &c) { c.openInCurrent(QStringLiteral("B")); }, {"A", "B"}, 1, 1},
      {"closing the active last of three activates the middle one", tabs({"A", "B", "C"}), QStringLiteral("C"),
       [](TabsController &c) { c.close(2); }, {"A", "B"}, 1, 1},
      {"closing the active middle tab activates the one to its right", tabs({"A", "B", "C"}), QStringLiteral("B"),
       [](TabsController &c) { c.close(1); }, {"A", "C"}, 1, 1},
      {"closing the only tab leaves no active tab", tabs({"A"}), QStringLiteral("A"),
       [](TabsController &c) { c.close(0); }, {}, -1, 1},
      {"close with an index outside the list does nothing", tabs({"A"}), QStringLiteral("A"),
       [](TabsController &c) { c.close(5); }, {"A"}, 0, 0},
      {"addPinned inserts before the first unpinned tab and keeps the active note", tabs({"A*", "B", "C"}),
       QStringLiteral("C"), [](TabsController &c) { EXPECT_TRUE(c.addPinned(QStringLiteral("N"))); },
       {"A*", "N*", "B", "C"}, 3, 1},
      {"addPinned of an open unpinned note pins it in place", tabs({"A", "B"}), QStringLiteral("A"),
       [](TabsController &c) { EXPECT_TRUE(c.addPinned(QStringLiteral("B"))); }, {"A", "B*"}, 0, 1},
      {"addPinned of a pinned note gives true without a notification", tabs({"A*"}), QStringLiteral("A"),
       [](TabsController &c) { EXPECT_TRUE(c.addPinned(QStringLiteral("A"))); }, {"A*"}, 0, 0},
      {"togglePin leaves the tab where it is", tabs({"A", "B", "C"}), QStringLiteral("A"),
       [](TabsController &c) { c.togglePin(1); }, {"A", "B*", "C"}, 0, 1},
      {"closeToRight at 0 closes B only; C stays active", tabs({"A", "B", "C*", "D*"}), QStringLiteral("C"),
       [](TabsController &c) { c.closeToRight(0); }, {"A", "C*", "D*"}, 1, 1},
      {"closeToRight at -1 closes every unpinned tab", tabs({"A", "B*", "C"}), QStringLiteral("C"),
       [](TabsController &c) { c.closeToRight(-1); }, {"B*"}, 0, 1},
      {"closeOthers keeps pinned tabs wherever they stand", tabs({"A*", "B", "C", "D*"}), QStringLiteral("A"),
       [](TabsController &c) { c.closeOthers(2); }, {"A*", "C", "D*"}, 1, 1},
      {"move keeps the active note active", tabs({"A", "B", "C"}), QStringLiteral("A"),
       [](TabsController &c) { c.move(0, 2); }, {"B", "C", "A"}, 2, 1},
      {"next on the last tab activates the first", tabs({"A", "B", "C"}), QStringLiteral("C"),
       [](TabsController &c) { c.next(); }, {"A", "B", "C"}, 0, 1},
      {"prev on the first tab activates the last", tabs({"A", "B", "C"}), QStringLiteral("A"),
       [](TabsController &c) { c.prev(); }, {"A", "B", "C"}, 2, 1},
      {"next with one tab keeps it active and notifies", tabs({"A"}), QStringLiteral("A"),
       [](TabsController &c) { c.next(); }, {"A"}, 0, 1},
      {"next without tabs does nothing", {}, std::nullopt, [](TabsController &c) { c.next(); }, {}, -1, 0},
      {"restore with an unknown active note activates the first tab", {}, std::nullopt,
       [](TabsController &c) { c.restore(tabs({"A", "B"}), QStringLiteral("Z")); }, {"A", "B"}, 0, 1},
      {"replaceNote keeps the tab's place, pin and activity", tabs({"A", "B*", "C"}), QStringLiteral("B"),
       [](TabsController &c) { c.replaceNote(QStringLiteral("B"), QStringLiteral("N")); }, {"A", "N*", "C"}, 1, 1},
      {"replaceNote of an inactive tab leaves the active one", tabs({"A", "B"}), QStringLiteral("A"),
       [](TabsController &c) { c.replaceNote(QStringLiteral("B"), QStringLiteral("N")); }, {"A", "N"}, 0, 1},
      {"replaceNote by a note open already changes nothing", tabs({"A", "B"}), QStringLiteral("A"),
       [](TabsController &c) { c.replaceNote(QStringLiteral("B"), QStringLiteral("A")); }, {"A", "B"}, 0, 0},
      {"restore with an empty list leaves no active tab", tabs({"A"}), QStringLiteral("A"),
       [](TabsController &c) { c.restore({}, QStringLiteral("A")); }, {}, -1, 1},
  };
  for (const TabsCase &c : cases) {
    // Also names the row for expectations that fail inside the call itself.
    SCOPED_TRACE(c.name);
    // A new controller for each row, so no tabs or active note carry over from the one before.
    TabsController controller;
    controller.restore(c.start, c.active);
    // Attached after the restore above, because restore notifies too: the rows that call it expect
    // one signal, and an earlier spy would count the set-up as well.
    QSignalSpy spy(&controller, &TabsController::changed);
    c.act(controller);
    EXPECT_EQ(ids(controller), c.expected);
    EXPECT_EQ(controller.activeIndex(), c.expectedActive);
    EXPECT_EQ(spy.count(), c.expectedNotifications);
  }
}

TEST(TabsController, JsonFormAndDropdownLabel) {
  TabsController controller;
  controller.restore(tabs({"A*", "B"}), QStringLiteral("B"));
  // The whole string is compared, so key names, their order and the order of tabs are all fixed.
  // The active note B is not marked in it.
  EXPECT_EQ(controller.tabsToJson().dump(), R"([{"noteId":"A","pinned":true},{"noteId":"B","pinned":false}])");
  // The label counts from one: index 1 of five titles gives 2/5, then two spaces and the title.
  EXPECT_EQ(tabDropdownLabel({"One", "Two", "Three", "Four", "Five"}, 1), QStringLiteral("2/5  Two"));
  // An empty title shows as a dash, so the label never ends in blank space.
  EXPECT_EQ(tabDropdownLabel({"One", ""}, 1), QStringLiteral("2/2  —"));
  // Without an active tab the index is -1, which counts as 0, and the dash stands in for the
  // title.
  EXPECT_EQ(tabDropdownLabel({"One"}, -1), QStringLiteral("0/1  —"));
}

}  // namespace tabs_controller_test
