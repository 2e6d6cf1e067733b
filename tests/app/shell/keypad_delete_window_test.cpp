// Keypad Delete with a selection in the home window's fields, pressed as a person presses it (the
// key without a character, as the keypad sends it with Num Lock off): the selection goes, and
// nothing after it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTextCursor>
#include <functional>

#include "app/shell/editor_pane.h"
#include "app/shell/home_shell.h"
#include "app/shell/note_title_field.h"
#include "app/shell/shell_controller.h"
#include "tests/app/shell/app_world.h"
#include "tests/app/shell/shell_on_screen.h"

namespace keypad_delete_window_test {

using namespace shell_on_screen;

TEST(KeypadDeleteWindow, TakesTheSelectionOfTheTitleAndTheSearchFieldAndNothingElse) {
  AppWorld w;
  w.signIn();
  w.start();
  ShellOnScreen s(w);
  ASSERT_NE(s.shell, nullptr);
  await(s.controller().createNote());
  s.frame();
  NoteTitleField *title = s.shell->editorPane()->titleField();
  QLineEdit *search = s.shell->searchField();
  ASSERT_NE(title, nullptr);
  ASSERT_NE(search, nullptr);

  struct Case {
    const char *name;
    QWidget *field;
    Qt::KeyboardModifiers mods;
    std::function<QString()> text;
    std::function<void()> selectKeypad;
  };
  const Case cases[] = {
      {"the title (several lines), Delete", title, Qt::KeypadModifier, [&] { return title->text(); },
       [&] {
         QTextCursor cursor = title->textCursor();
         cursor.setPosition(0);
         cursor.setPosition(6, QTextCursor::KeepAnchor);
         title->setTextCursor(cursor);
       }},
      {"the search field (one line), Control+Delete", search, Qt::KeypadModifier | Qt::ControlModifier,
       [&] { return search->text(); }, [&] { search->setSelection(0, 6); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    c.field->setFocus();
    // A new note's title is "Untitled": typed over, as a person selects it first.
    QTest::keyClick(c.field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(c.field, QStringLiteral("Keypad delete test"));
    ASSERT_EQ(c.text(), QStringLiteral("Keypad delete test"));
    c.selectKeypad();
    ASSERT_EQ(QApplication::focusWidget(), c.field);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, c.mods);
    QApplication::sendEvent(c.field, &press);
    EXPECT_EQ(c.text().toStdString(), " delete test");
  }
  w.stop();
}

}  // namespace keypad_delete_window_test
