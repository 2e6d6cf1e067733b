// Undo and redo in the home window as a person uses them: steps typed with pauses, taken back with
// Ctrl+Z and brought back with the redo keys or the editor's redo button, with the note saved
// between the presses. What comes back is in the window and in the local store.
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <functional>

#include "tests/app/shell/note_window.h"

namespace undo_redo_window_test {

using note_window::NoteWindow;

TEST(UndoRedoInTheHomeWindow, EveryUndoneStepComesBackWithEachWayToRedoAndSavesBetween) {
  NoteWindow w;
  ASSERT_NE(w.shell, nullptr);
  const struct {
    const char *name;
    std::function<void(NoteWindow &)> redo;
  } ways[] = {
      {"Ctrl+Shift+Z", [](NoteWindow &n) { n.press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }},
      {"Ctrl+Y", [](NoteWindow &n) { n.press(Qt::Key_Y, Qt::ControlModifier); }},
      {"the redo button",
       [](NoteWindow &n) {
         auto *button = n.shell->findChild<QToolButton *>(QStringLiteral("redo"));
         ASSERT_NE(button, nullptr);
         ASSERT_TRUE(button->isVisible());
         QTest::mouseClick(button, Qt::LeftButton);
       }},
  };
  for (const auto &way : ways) {
    SCOPED_TRACE(way.name);
    w.newNote();
    w.keys(QStringLiteral("one"));
    w.pause();
    w.save();
    w.keys(QStringLiteral(" two"));
    w.pause();
    w.keys(QStringLiteral(" three"));
    w.pause();
    w.save();
    ASSERT_EQ(w.shown(), QStringLiteral("one two three"));

    for (const char *left : {"one two", "one", ""}) {
      w.press(Qt::Key_Z, Qt::ControlModifier);
      w.pause();
      w.save();
      EXPECT_EQ(w.shown(), QString::fromLatin1(left));
    }
    EXPECT_EQ(w.stored(), QString());

    for (const char *back : {"one", "one two", "one two three"}) {
      way.redo(w);
      w.pause();
      w.save();
      EXPECT_EQ(w.shown(), QString::fromLatin1(back));
      EXPECT_EQ(w.stored(), QString::fromLatin1(back));
    }

    // The steps brought back can be undone and redone again.
    w.press(Qt::Key_Z, Qt::ControlModifier);
    w.pause();
    EXPECT_EQ(w.shown(), QStringLiteral("one two"));
    way.redo(w);
    w.pause();
    EXPECT_EQ(w.shown(), QStringLiteral("one two three"));
  }
}

// Something typed after undoing everything is the note from then on: redo brings back nothing
// undone before it.
TEST(UndoRedoInTheHomeWindow, TypingAfterUndoingEverythingLeavesNothingToRedo) {
  NoteWindow w;
  ASSERT_NE(w.shell, nullptr);
  w.newNote();
  w.keys(QStringLiteral("one"));
  w.pause();
  w.keys(QStringLiteral(" two"));
  w.pause();
  w.press(Qt::Key_Z, Qt::ControlModifier);
  w.pause();
  w.press(Qt::Key_Z, Qt::ControlModifier);
  w.pause();
  ASSERT_EQ(w.shown(), QString());
  w.keys(QStringLiteral("new"));
  w.pause();
  w.press(Qt::Key_Y, Qt::ControlModifier);
  w.pause();
  w.save();
  EXPECT_EQ(w.shown(), QStringLiteral("new"));
  EXPECT_EQ(w.stored(), QStringLiteral("new"));
}

}  // namespace undo_redo_window_test
