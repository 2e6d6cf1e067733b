// The app's yes/no questions as the window draws them, in the light and the dark theme: whatever
// asks (the trash's row menu, the shell's, the note actions', the administration's and the board's
// questions), the confirming button is a filled button, in the error colours where what it
// confirms destroys something and in the primary colours otherwise, and Cancel a text button;
// read with the inspector off the drawn dialog.
#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <optional>

#include "app/account/admin_page_frame.h"
#include "app/blocks/board_prompts.h"
#include "app/convert/md_note_codec.h"
#include "app/note_actions/note_actions.h"
#include "app/shell/shell_note_actions.h"
#include "app/shell/sidebar/sidebar_view.h"
#include "tests/app/shell/shell_on_screen.h"
#include "tests/app/theme/looks.h"
#include "tests/support/await_task.h"
#include "tests/support/pixel_contrast.h"
#include "tests/support/widget_inspector.h"

namespace confirm_look_window_test {

using shell_on_screen::ShellOnScreen;
using widget_inspector::InspectedWidget;
using widget_inspector::WindowInspection;

// One row of the table: how to raise a question and what its dialog must look like. The function
// that ask returns is called only after Cancel was clicked and the dialog is gone, and it must
// then give false.
struct Question {
  const char *name;
  QString confirmLabel;
  QString cancelLabel;
  // Used only for the expected colours and not handed to ask, so a row that passes its own flag to
  // confirm has to repeat the same value there. True expects error with onError, false expects
  // primary with onPrimary.
  bool destructive;
  // Asks the question as the app does; the answer, once the question is gone.
  std::function<std::function<bool()>(ShellOnScreen &)> ask;
};

// Keeps a question's coroutine running and hands its answer back once it is done.
std::function<bool()> answerOf(QCoro::Task<bool> task) {
  // A QCoro task can only be moved, while std::function needs a callable it can copy, so the task
  // lives behind a shared pointer. The returned function moves the task out when it awaits it and
  // may therefore be called only once.
  auto kept = std::make_shared<QCoro::Task<bool>>(std::move(task));
  return [kept] { return await(std::move(*kept)); };
}

// The label on the confirming button is what tells one question from another. Null means no such
// dialog is shown, which the test uses both to wait for a question and to see it gone.
QDialog *shownQuestion(const QString &confirmLabel) {
  return shell_on_screen::shownDialog(
      [&](QDialog &d) { return shell_on_screen::buttonWithText(d, confirmLabel) != nullptr; });
}

const Question questions[] = {
    {"emptyTrash", QStringLiteral("Empty trash"), QStringLiteral("Cancel"), true,
     [](ShellOnScreen &s) -> std::function<bool()> {
       // From the trash row's menu, as a person empties it.
       auto *dots = s.shell->findChild<SidebarView *>()->findChild<QToolButton *>(QStringLiteral("trashMenu"));
       // Set up before the click, so that it is already waiting when the click opens the menu.
       shell_on_screen::MenuChoice choice(QStringLiteral("Empty trash"));
       QTest::mouseClick(dots, Qt::LeftButton);
       EXPECT_TRUE(choice.chosen);
       // This path hands back no answer of its own, so the constant only satisfies the common
       // check. That Cancel kept the trash is proved after the loops, where the trash must still
       // hold an item.
       return [] { return false; };
     }},
    {"shellQuestion", QStringLiteral("Disable 2FA"), QStringLiteral("Cancel"), false,
     [](ShellOnScreen &s) {
       return answerOf(s.controller().dialogs().confirm(QStringLiteral("Turn off 2FA?"),
                                                        QStringLiteral("Your codes stop working."),
                                                        QStringLiteral("Disable 2FA"), false));
     }},
    {"shellQuestionWithoutTitle", QStringLiteral("Unshare"), QStringLiteral("Cancel"), true,
     [](ShellOnScreen &s) {
       return answerOf(s.controller().dialogs().confirm(QString(), QStringLiteral("Stop sharing with bob@example.org?"),
                                                        QStringLiteral("Unshare"), true));
     }},
    {"noteQuestion", QStringLiteral("Delete checked items"), QStringLiteral("Cancel"), false,
     [](ShellOnScreen &s) {
       return answerOf(s.shell->noteActions()->actions().env().dialogs->confirm(
           QStringLiteral("Delete checked items"), QStringLiteral("Delete all checked items in this note?"),
           QStringLiteral("Delete checked items"), false));
     }},
    {"workspaceConversion", QStringLiteral("Convert and move"), QStringLiteral("Cancel"), false,
     [](ShellOnScreen &s) {
       return answerOf(s.shell->noteActions()->actions().env().dialogs->confirmWorkspaceConversion(
           SubsetAnalysis{{MdLoss{QStringLiteral("Colours")}, MdLoss{QStringLiteral("Tables")}}}));
     }},
    {"administration", QStringLiteral("Delete"), QStringLiteral("Cancel"), false,
     [](ShellOnScreen &s) {
       return answerOf(confirmAdminDelete(
           s.shell.get(), QStringLiteral("orphanDelete"), QStringLiteral("Delete orphan attachments"),
           QStringLiteral("Permanently delete 2 files (4 KB)?"), QStringLiteral("delete_forever")));
     }},
    {"boardStage", QStringLiteral("Verwijderen"), QStringLiteral("Annuleren"), false,
     [](ShellOnScreen &s) -> std::function<bool()> {
       // The callback can run after ask has returned, so both lambdas share the result on the
       // heap. The optional stays empty until an answer comes, which keeps "not answered" apart
       // from "no".
       auto answer = std::make_shared<std::optional<bool>>();
       openBoardConfirm(s.shell.get(), QStringLiteral("Fase \"Doen\" verwijderen?"),
                        QStringLiteral("2 item(s) gaan naar de naburige fase."), [answer](bool yes) { *answer = yes; });
       return [answer] {
         settleUntil([&] { return answer->has_value(); });
         // If no answer ever arrives this gives true, so the test fails instead of taking silence
         // for Cancel.
         return answer->value_or(true);
       };
     }},
};

TEST(ConfirmQuestions, TheConfirmingButtonIsFilledInTheRightColoursInBothThemes) {
  // Declared before the world and the shell, so it is destroyed after both.
  theme_looks::PaletteKeeper keep;
  AppWorld world;
  world.signIn();
  world.start();
  ShellOnScreen s(world);
  ASSERT_NE(s.shell, nullptr);
  ShellController &ctl = s.controller();
  const NoteMeta gone = await(ctl.repo().createNote(std::nullopt, QStringLiteral("Gone")));
  // Puts one note in the trash, which the check after the loops relies on.
  await(ctl.repo().notes()->softDeleteNote(gone.id));

  // Two looks times seven questions make 14 rounds on the same shell, so each round has to leave
  // no dialog behind.
  for (const theme_looks::Look &look : {theme_looks::looks[0], theme_looks::looks[1]}) {
    theme_looks::apply(world, look);
    for (const Question &q : questions) {
      SCOPED_TRACE(look.name().toStdString() + " " + q.name);
      std::function<bool()> answer = q.ask(s);
      QDialog *dialog = nullptr;
      // The condition also stores the dialog it finds, so the pointer is set once the wait
      // succeeds.
      ASSERT_TRUE(settleUntil(world.clock, 1, [&] { return (dialog = shownQuestion(q.confirmLabel)) != nullptr; }));
      const WindowInspection drawn(dialog);
      widget_inspector::saveInspection(dialog,
                                       QStringLiteral("confirm_%1_%2").arg(QString::fromLatin1(q.name), look.name()));
      const InspectedWidget *yes = drawn.buttonWithText(q.confirmLabel);
      const InspectedWidget *no = drawn.buttonWithText(q.cancelLabel);
      ASSERT_TRUE(yes && no);
      EXPECT_EQ(yes->buttonKind, QStringLiteral("filled"));
      EXPECT_EQ(yes->errorColours, q.destructive);
      EXPECT_TRUE(yes->fill.is(q.destructive ? "error" : "primary")) << yes->fill.name().toStdString();
      EXPECT_TRUE(yes->ink.is(q.destructive ? "onError" : "onPrimary")) << yes->ink.name().toStdString();
      EXPECT_EQ(no->buttonKind, QStringLiteral("text"));
      // A text button paints no background, so the fill read here is the dialog's own surface.
      EXPECT_TRUE(no->fill.is("surfaceContainerHigh")) << "no box of its own: " << no->fill.name().toStdString();
      // 4.5 to 1 is the WCAG AA minimum for text of normal size.
      EXPECT_GE(pixel_contrast::contrast(no->fill.rgb, no->ink.rgb), 4.5);
      // The question's text wraps at 420.
      const InspectedWidget *body = drawn.named(QStringLiteral("confirmBody"));
      ASSERT_NE(body, nullptr);
      EXPECT_EQ(body->geometry.width(), 420);
      // The click needs the live button, so it is looked up again in the dialog instead of using
      // the inspected record.
      QTest::mouseClick(shell_on_screen::buttonWithText(*dialog, q.cancelLabel), Qt::LeftButton);
      // The same labels come back in the second look, so a dialog still open could be mistaken for
      // the next question.
      ASSERT_TRUE(settleUntil(world.clock, 1, [&] { return shownQuestion(q.confirmLabel) == nullptr; }));
      EXPECT_FALSE(answer()) << "Cancel answers no";
    }
  }
  // Cancelled every time: the trash still holds its note.
  EXPECT_FALSE(s.shell->noteActions()->actions().trash.items().isEmpty());
}

}  // namespace confirm_look_window_test
