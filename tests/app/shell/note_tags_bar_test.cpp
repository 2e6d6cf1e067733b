// The tags of the open note: storing the whole list (also when the write fails), the tags bar's
// adding, suggesting and removing, and a bar of its own for every note in the editor pane.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include "app/shell/editor_pane.h"
#include "app/shell/note_tags_bar.h"
#include "tests/app/shell/shell_world.h"

namespace note_tags_bar_test {

using shell_world::ShellWorld;

// Runs several rounds because handling one event can post others. It does not sleep or wait for a
// condition, so work that hangs on a longer timer may still be open afterwards.
void settleEvents() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Holds a tags bar on its own, without a shell or a store. Each list the bar reports is collected
// in changes and is not fed back, so a test that wants the bar to show the new tags has to call
// setTags itself.
struct BarWorld {
  // Declared before the window so that it is destroyed after it: the bar, a child of the window,
  // reads its texts through a reference to this object.
  std::unique_ptr<AppLocalizations> english = lookupAppLocalizations(LocaleId(QStringLiteral("en")));
  QWidget window;
  QList<QStringList> changes;
  // Owned by the window through its parent, so it is not deleted here.
  NoteTagsBar *bar = nullptr;

  explicit BarWorld(const QStringList &tags, const QStringList &known = {}) {
    AppLocalizations *texts = english.get();
    bar = new NoteTagsBar(
        QStringLiteral("n1"), [texts]() -> const AppLocalizations & { return *texts; },
        [this](QStringList next) { changes.append(next); }, &window);
    bar->setTags(tags, known);
    window.resize(800, 200);
    bar->resize(800, 120);
    window.show();
    // Keyboard focus takes effect in the active window, and the tests type into the bar's field.
    QApplication::setActiveWindow(&window);
    settleEvents();
  }
  // Asks for visibility relative to the bar, so a chip counts if it is not hidden within the bar,
  // whatever the state of the window. The labels carry the hash sign, as in "#home".
  QStringList chipLabels() const {
    QStringList out;
    for (QWidget *chip : bar->findChildren<QWidget *>(QStringLiteral("tagChip")))
      if (chip->isVisibleTo(bar)) out << chip->findChild<QLabel *>()->text();
    return out;
  }
  // Compares the chip's tag property, which has no hash sign, so the caller passes "b" and not
  // "#b".
  QToolButton *removeButtonOf(const QString &tag) const {
    for (QWidget *chip : bar->findChildren<QWidget *>(QStringLiteral("tagChip")))
      if (chip->isVisibleTo(bar) && chip->property("tag").toString() == tag) return chip->findChild<QToolButton *>(QStringLiteral("removeTag"));
    return nullptr;
  }
};

TEST(NoteTagsStore, TheWholeListIsWrittenTheOpenNoteFollowsAndTheCountsAreRefreshedEvenWhenTheWriteFails) {
  // Both runs do the same steps. The checks before the branch must hold whether or not the write
  // succeeds: the open note takes the new tags, and the counts are read again.
  for (const bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "write fails" : "write succeeds");
    ShellWorld w;
    ShellController &shell = w.make();
    const NoteMeta note = w.store->addNote(QStringLiteral("n1"), QStringLiteral("Plans"), std::nullopt, {QStringLiteral("home")});
    w.open({note});
    // Changed behind the window's back: only a refresh shows it.
    w.store->addNote(QStringLiteral("n2"), QStringLiteral("Seeds"), std::nullopt, {QStringLiteral("garden")});
    // Set after the notes were added and opened, just ahead of the one write under test.
    w.store->failTagWrites = failing;

    await(setActiveNoteTags(shell, {QStringLiteral("home"), QStringLiteral("work")}));
    settleEvents();

    EXPECT_EQ(shell.session()->meta().tags, QStringList({QStringLiteral("home"), QStringLiteral("work")}));
    EXPECT_EQ(shell.state().tagCounts.contains(QStringLiteral("garden")), true);
    if (failing) {
      EXPECT_TRUE(w.store->tagWrites.isEmpty());
      ASSERT_EQ(w.dialogs.messages.size(), 1);
      EXPECT_FALSE(w.dialogs.messages.first().text.isEmpty());
      // The counts come from the store, which did not take the write, so "work" is missing there
      // although the open note already shows it.
      EXPECT_FALSE(shell.state().tagCounts.contains(QStringLiteral("work")));
    } else {
      // One write for n1, with the unchanged "home" in it as well: the list is stored whole, not
      // as a difference.
      EXPECT_EQ(w.store->tagWrites,
                (QList<QPair<QString, QStringList>>{{QStringLiteral("n1"), {QStringLiteral("home"), QStringLiteral("work")}}}));
      EXPECT_TRUE(w.dialogs.messages.isEmpty());
      EXPECT_EQ(shell.state().tagCounts.value(QStringLiteral("work")), 1);
    }
  }
}

TEST(NoteTagsStore, NothingWithoutAnOpenNoteAndAnotherActiveNoteKeepsItsOwnTags) {
  ShellWorld w;
  ShellController &shell = w.make();
  // No note is open yet, so there is nothing to write to and the store must record nothing.
  await(setActiveNoteTags(shell, {QStringLiteral("x")}));
  EXPECT_TRUE(w.store->tagWrites.isEmpty());

  const NoteMeta a = w.store->addNote(QStringLiteral("a"), QStringLiteral("A"), std::nullopt, {QStringLiteral("one")});
  const NoteMeta b = w.store->addNote(QStringLiteral("b"), QStringLiteral("B"), std::nullopt, {QStringLiteral("two")});
  w.open({a, b});
  shell.activateTab(QStringLiteral("a"));
  // Keeps the write pending until release() is called, so the change of tab falls inside it on
  // every run instead of by chance.
  w.store->holdTagWrites = true;
  auto writing = setActiveNoteTags(shell, {QStringLiteral("one"), QStringLiteral("three")});
  // The write of a's tags is under way when b becomes the active note.
  shell.activateTab(QStringLiteral("b"));
  w.store->release();
  // Awaited after the release, because until then the write is held and could not finish.
  await(std::move(writing));
  ASSERT_EQ(w.store->tagWrites.size(), 1);
  // The write belongs to the note that was active when it began, so it lands on a, and b keeps
  // "two" although b is active when it ends.
  EXPECT_EQ(w.store->tagWrites.first().first, QStringLiteral("a"));
  EXPECT_EQ(shell.sessionFor(QStringLiteral("b"))->meta().tags, QStringList({QStringLiteral("two")}));
}

TEST(NoteTagsStore, ThePhoneDialogSuggestsNormalisedTagsAndAddsOnlyANewOneToTheActiveNote) {
  // One answer to the dialog and the list that should be stored for it. No value in answer stands
  // for a cancelled dialog.
  struct Case {
    const char *name;
    std::optional<QString> answer;
    QStringList written;  // empty: nothing is written
  };
  // The answer loses its spaces and hash signs and is lowered before it is compared. "  #Work "
  // becomes "work" and is added after "home"; " ## " leaves nothing; "#HOME" becomes "home", which
  // the note has, so nothing is written.
  const Case cases[] = {
      {"typed with hash signs and spaces", QStringLiteral("  #Work "), {QStringLiteral("home"), QStringLiteral("work")}},
      {"cancelled", std::nullopt, {}},
      {"nothing but hash signs", QStringLiteral(" ## "), {}},
      {"a tag the note has", QStringLiteral("#HOME"), {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ShellWorld w;
    ShellController &shell = w.make();
    await(addTagToActiveNote(shell));
    EXPECT_EQ(w.dialogs.tagAsks, 0) << "no dialog without an open note";

    const NoteMeta note = w.store->addNote(QStringLiteral("n1"), QStringLiteral("Plans"), std::nullopt, {QStringLiteral("home")});
    // Makes "work" and "garden" known through another note. Of the three tags, "home" and "work"
    // contain the typed "o" and "garden" does not; "home" is on the open note already, which
    // leaves "work" as the one suggestion.
    w.store->addNote(QStringLiteral("n2"), QStringLiteral("Seeds"), std::nullopt,
                     {QStringLiteral("work"), QStringLiteral("garden"), QStringLiteral("home")});
    w.open({note});
    await(shell.refreshSidebar());
    // A typed "#" is ignored, and the note's own tag is not offered.
    w.dialogs.tagTyped = QStringLiteral("#o");
    w.dialogs.tagAnswer = c.answer;
    await(addTagToActiveNote(shell));
    settleEvents();

    EXPECT_EQ(w.dialogs.tagAsks, 1);
    EXPECT_EQ(w.dialogs.tagSuggestions, QStringList({QStringLiteral("work")}));
    if (c.written.isEmpty()) {
      EXPECT_TRUE(w.store->tagWrites.isEmpty());
      EXPECT_EQ(shell.session()->meta().tags, QStringList({QStringLiteral("home")}));
    } else {
      EXPECT_EQ(w.store->tagWrites, (QList<QPair<QString, QStringList>>{{QStringLiteral("n1"), c.written}}));
      EXPECT_EQ(shell.session()->meta().tags, c.written);
      // Two notes carry the tag now: n2 from the start and n1 since this answer.
      EXPECT_EQ(shell.state().tagCounts.value(QStringLiteral("work")), 2);
    }
  }
}

TEST(NoteTagsBar, AddingNormalisesRefusesWhatTheNoteHasAndRemovingKeepsTheOrder) {
  BarWorld w({QStringLiteral("home")}, {QStringLiteral("home"), QStringLiteral("work")});
  EXPECT_EQ(w.chipLabels(), QStringList({QStringLiteral("#home")}));
  ASSERT_TRUE(w.bar->addChip()->isVisible());
  // The click swaps the two: the field shows while a tag is being added, and the add chip hides
  // until that ends.
  QTest::mouseClick(w.bar->addChip(), Qt::LeftButton);
  ASSERT_TRUE(w.bar->adding());
  EXPECT_TRUE(w.bar->addField()->isVisible());
  EXPECT_FALSE(w.bar->addChip()->isVisible());
  EXPECT_EQ(w.bar->addField()->placeholderText(), QStringLiteral("Add tag"));
  QTest::keyClicks(w.bar->addField(), QStringLiteral("#Work "));
  QTest::keyClick(w.bar->addField(), Qt::Key_Return);
  // The bar reports the complete new list, with "#Work " turned into "work" and put at the end.
  EXPECT_EQ(w.changes, QList<QStringList>({{QStringLiteral("home"), QStringLiteral("work")}}));
  EXPECT_FALSE(w.bar->adding());

  // Done by hand here, since BarWorld only records the change. Without it the bar would not know
  // that the note has "work", and the first round below would add it again.
  w.bar->setTags({QStringLiteral("home"), QStringLiteral("work")}, {QStringLiteral("home"), QStringLiteral("work")});
  // Three inputs that add nothing: a tag the note has, one that is empty once the hash sign and
  // spaces are gone, and no text at all. The count stays at the 1 from the first addition, and the
  // field closes each time.
  for (const char *again : {"#work", " # ", ""}) {
    SCOPED_TRACE(again);
    w.bar->startAdding();
    QTest::keyClicks(w.bar->addField(), QString::fromUtf8(again));
    QTest::keyClick(w.bar->addField(), Qt::Key_Return);
    EXPECT_EQ(w.changes.size(), 1);
    EXPECT_FALSE(w.bar->adding());
  }

  w.bar->setTags({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, {});
  settleEvents();
  EXPECT_EQ(w.chipLabels(), QStringList({QStringLiteral("#a"), QStringLiteral("#b"), QStringLiteral("#c")}));
  ASSERT_NE(w.removeButtonOf(QStringLiteral("b")), nullptr);
  // Takes out the middle one of a, b and c, so the result shows that the others keep their order.
  w.removeButtonOf(QStringLiteral("b"))->click();
  EXPECT_EQ(w.changes.last(), QStringList({QStringLiteral("a"), QStringLiteral("c")}));
}

TEST(NoteTagsBar, SuggestionsOfTheTypedLettersAndChoosingOne) {
  struct Case {
    const char *typed;
    QStringList noteTags;
    QStringList expected;
  };
  const QStringList known = {QStringLiteral("home"), QStringLiteral("work")};
  // The typed text may stand anywhere in a tag: "o" is in both "home" and "work", and "O " finds
  // the same two after trimming and lowering. Tags the note has are left out, and an empty field
  // suggests nothing instead of everything.
  const Case cases[] = {
      {"o", {}, known},
      {"O ", {}, known},
      {"#w", {}, {}},  // the bar only trims and lowers: a typed "#" finds nothing here
      {"o", {QStringLiteral("work")}, {QStringLiteral("home")}},
      {"", {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    BarWorld w(c.noteTags, known);
    w.bar->startAdding();
    QTest::keyClicks(w.bar->addField(), QString::fromUtf8(c.typed));
    EXPECT_EQ(w.bar->suggestions(), c.expected);
    // The completer's model must hold as many rows as there are suggestions, since the popup shows
    // the model and not the bar's list.
    EXPECT_EQ(w.bar->completer()->model()->rowCount(), c.expected.size());
  }

  // "wo" is in "work" and not in "home", so the popup has a single row for the keys below to
  // reach.
  BarWorld w({}, known);
  w.bar->startAdding();
  QTest::keyClicks(w.bar->addField(), QStringLiteral("wo"));
  QAbstractItemView *popup = w.bar->completer()->popup();
  ASSERT_TRUE(popup->isVisible());
  // The keys go to the popup, as it is the popup that handles them while it is open. Choosing a
  // row adds the tag at once, with no further Return in the field.
  QTest::keyClick(popup, Qt::Key_Down);
  QTest::keyClick(popup, Qt::Key_Return);
  EXPECT_EQ(w.changes, QList<QStringList>({{QStringLiteral("work")}}));
  EXPECT_FALSE(w.bar->adding());
}

TEST(NoteTagsBar, APressOutsideTheFieldClosesItWithoutAddingAndThePhoneShowsNoAddChip) {
  BarWorld w({QStringLiteral("home")});
  auto *elsewhere = new QLabel(QStringLiteral("elsewhere"), &w.window);
  // The bar is 120 high and the label starts at 150, so the press falls outside the bar.
  elsewhere->setGeometry(0, 150, 200, 30);
  elsewhere->show();
  w.bar->startAdding();
  QTest::keyClicks(w.bar->addField(), QStringLiteral("half"));
  // A plain label does not take focus when clicked, so the field has to close because of the press
  // itself and not because it lost the focus to another widget.
  QTest::mouseClick(elsewhere, Qt::LeftButton);
  settleEvents();
  EXPECT_FALSE(w.bar->adding());
  EXPECT_TRUE(w.changes.isEmpty());
  EXPECT_TRUE(w.bar->addChip()->isVisible());

  w.bar->setPhone(true);
  // On the phone the bar is still wanted while the note has a tag to show; only the add chip goes.
  EXPECT_TRUE(w.bar->wanted());
  EXPECT_FALSE(w.bar->addChip()->isVisible());
  EXPECT_EQ(w.chipLabels(), QStringList({QStringLiteral("#home")}));
  // Back to a wide window: the add chip returns after the chips, not on top of them.
  w.bar->setPhone(false);
  settleEvents();
  ASSERT_TRUE(w.bar->addChip()->isVisible());
  for (QWidget *chip : w.bar->findChildren<QWidget *>(QStringLiteral("tagChip")))
    if (chip->isVisibleTo(w.bar)) { EXPECT_GT(w.bar->addChip()->geometry().left(), chip->geometry().right()); }
  w.bar->setPhone(true);
  // With no tags and no add chip the bar would be empty, so it is neither wanted nor visible.
  w.bar->setTags({}, {});
  EXPECT_FALSE(w.bar->wanted());
  EXPECT_FALSE(w.bar->isVisible());
}

TEST(NoteTagsBar, ThePaneBuildsABarPerNoteUnderTheEditorSoAHalfTypedTagStaysWithItsNote) {
  ShellWorld w;
  ShellController &shell = w.make();
  const NoteMeta a = w.store->addNote(QStringLiteral("a"), QStringLiteral("A"), std::nullopt, {QStringLiteral("one")});
  const NoteMeta b = w.store->addNote(QStringLiteral("b"), QStringLiteral("B"));
  QWidget window;
  auto *pane = new EditorPane(
      shell, [](NoteSession &, const ShellEditorOptions &, QWidget *parent) { return new QWidget(parent); }, &window);
  pane->resize(1000, 700);
  window.resize(1000, 700);
  window.show();
  QApplication::setActiveWindow(&window);
  w.open({a, b});
  shell.activateTab(QStringLiteral("a"));
  settleEvents();

  NoteTagsBar *barOfA = pane->tagsBar();
  ASSERT_NE(barOfA, nullptr);
  EXPECT_EQ(barOfA->noteId(), QStringLiteral("a"));
  EXPECT_EQ(barOfA->tags(), QStringList({QStringLiteral("one")}));
  EXPECT_TRUE(barOfA->isVisible());
  // Under the editor: the stack ends above the bar.
  EXPECT_GE(barOfA->mapTo(pane, QPoint(0, 0)).y(), pane->stack()->mapTo(pane, QPoint(0, pane->stack()->height())).y());
  barOfA->startAdding();
  QTest::keyClicks(barOfA->addField(), QStringLiteral("half"));

  // The text half typed for a must not show up under b: the pane now gives a bar with b's id whose
  // field is closed.
  shell.activateTab(QStringLiteral("b"));
  settleEvents();
  ASSERT_NE(pane->tagsBar(), nullptr);
  EXPECT_EQ(pane->tagsBar()->noteId(), QStringLiteral("b"));
  EXPECT_FALSE(pane->tagsBar()->adding());

  shell.activateTab(QStringLiteral("a"));
  settleEvents();
  // Coming back to a, the field is closed and empty, so the half-typed text is dropped by the
  // change of note. The bar is asked of the pane again each time instead of going through the
  // earlier pointer.
  EXPECT_FALSE(pane->tagsBar()->adding());
  EXPECT_TRUE(pane->tagsBar()->addField()->text().isEmpty());

  // Narrow and wide again: the add chip comes back on the line of the chips, inside the bar.
  pane->setNarrow(true);
  window.resize(700, 700);
  pane->resize(700, 700);
  settleEvents();
  EXPECT_FALSE(pane->tagsBar()->addChip()->isVisible());
  pane->setNarrow(false);
  window.resize(1000, 700);
  pane->resize(1000, 700);
  settleEvents();
  {
    NoteTagsBar *bar = pane->tagsBar();
    QToolButton *add = bar->addChip();
    ASSERT_TRUE(add->isVisible());
    // Puts the add chip's rectangle into the bar's coordinates, so the check below fails if any
    // part of it sticks out, not just its corner.
    const QRect inBar(add->mapTo(bar, QPoint(0, 0)), add->size());
    EXPECT_TRUE(bar->rect().contains(inBar)) << inBar.y() << " in a bar " << bar->height() << " high";
  }

  // A tag added through the bar reaches the store, the note and the known tags.
  pane->tagsBar()->startAdding();
  QTest::keyClicks(pane->tagsBar()->addField(), QStringLiteral("Two"));
  QTest::keyClick(pane->tagsBar()->addField(), Qt::Key_Return);
  // At most 20 calls of 5 rounds each, ended early when the second tag arrives. If it does not
  // come, the loop still ends and the check below reports it.
  for (int i = 0; i < 20 && pane->tagsBar()->tags().size() < 2; ++i) settleEvents();
  EXPECT_EQ(pane->tagsBar()->tags(), QStringList({QStringLiteral("one"), QStringLiteral("two")}));
  // The count is 1 because a alone carries "two"; b was added without tags. The typed "Two" was
  // lowered on its way.
  EXPECT_EQ(shell.state().tagCounts.value(QStringLiteral("two")), 1);
}

}  // namespace note_tags_bar_test
