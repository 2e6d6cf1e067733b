// Quitting while the open note's last changes cannot be stored (the disk is full): the app asks
// first when a person quits, says why, and nothing typed is gone at the next start whatever they
// chose that could keep it. The full disk is the store's injected write failure (SQLITE_FULL).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <csignal>
#include <sqlite3.h>

#include "app/data/local/local_db.h"
#include "app/data/notes_repo.h"
#include "app/data/repository_factory.h"
#include "app/note_session/note_session.h"
#include "app/note_session/note_tear_down.h"
#include "app/shell/home_shell.h"
#include "app/shell/shell_controller.h"
#include "app/shell/shell_indicators.h"
#include "app/shell/shell_repo.h"
#include "tests/app/shell/app_world.h"
#include "tests/app/shell/shell_on_screen.h"

namespace quit_with_unsaved_note_test {

using namespace shell_on_screen;

// The texts the save indicator shows.
QString indicatorText(HomeShell &shell) {
  auto *indicator = shell.findChild<SaveIndicator *>(QStringLiteral("saveIndicator"));
  if (!indicator) return {};
  QStringList texts;
  for (QLabel *label : indicator->findChildren<QLabel *>())
    if (!label->text().isEmpty()) texts << label->text();
  return texts.join(u'|');
}

// The shown dialog that offers to stay; none while there is none.
QDialog *quitQuestion() {
  return shownDialog([](QDialog &d) { return buttonWithText(d, QStringLiteral("Stay")) != nullptr; });
}

// The dialog's whole text.
QString textOf(QDialog &dialog) {
  QStringList texts;
  for (QLabel *label : dialog.findChildren<QLabel *>()) texts << label->text();
  return texts.join(u'\n');
}

// A note with a saved first line, then a line typed while the disk is full.
struct FullDiskNote {
  AppWorld &w;
  ShellOnScreen s;
  QString noteId;
  explicit FullDiskNote(AppWorld &world) : w(world), s(world) {}
  // A test that stops half-way leaves a disk with room, so that the exit does not wait on the
  // clock for writes that keep failing.
  ~FullDiskNote() {
    if (w.app && !w.app->hasExited() && w.app->repositories()) db().failWritesWith(SQLITE_OK);
  }
  LocalDb &db() const { return *w.app->repositories()->database(); }
  void type() {
    ASSERT_NE(s.shell, nullptr);
    await(s.controller().createNote());
    s.frame();
    ASSERT_TRUE(s.controller().selectedNote().has_value());
    noteId = s.controller().selectedNote()->id;
    s.type(QStringLiteral("first line"));
    w.clock.advance(NoteSession::saveDelayMs);
    ASSERT_TRUE(settleUntil([&] { return s.controller().session()->status() == SaveStatus::saved; }));
    db().failWritesWith(SQLITE_FULL);
    s.type(QStringLiteral("LAST "));
    w.clock.advance(NoteSession::saveDelayMs);
    ASSERT_TRUE(settleUntil([&] { return s.controller().session()->status() == SaveStatus::error; }));
  }
  // The open editor's text.
  QString editorText() const {
    const std::shared_ptr<const Json> content = s.controller().session()->newestContent();
    return content ? QString::fromStdString(content->dump()) : QString();
  }
};

// The header says why the save failed, and follows when the reason changes.
TEST(QuitWithUnsavedNote, TheSaveIndicatorSaysWhyTheSaveFailed) {
  AppWorld w;
  w.signIn();
  w.start();
  FullDiskNote note(w);
  note.type();
  struct Case {
    int code;
    const char *shown;
  };
  for (const Case c : {Case{SQLITE_FULL, "Save failed: disk full"}, Case{SQLITE_BUSY, "Save failed: database locked"},
                       Case{SQLITE_READONLY, "Save failed: no write permission"},
                       Case{SQLITE_IOERR_WRITE, "Save failed: disk error"}}) {
    SCOPED_TRACE(c.shown);
    note.db().failWritesWith(c.code);
    EXPECT_TRUE(settleUntil(w.clock, NoteSession::retryDelayMs,
                            [&] { return indicatorText(*note.s.shell).contains(QString::fromUtf8(c.shown)); }))
        << indicatorText(*note.s.shell).toStdString();
  }
  note.db().failWritesWith(SQLITE_OK);
  // A step shorter than the time "Saved" shows.
  EXPECT_TRUE(settleUntil(w.clock, 500, [&] { return note.s.controller().session()->status() == SaveStatus::saved; }));
  w.stop();
}

enum class Quit { ctrlQ, windowClose, sigterm };

// Ctrl+Q and the window's close ask first while the note cannot be saved, and "Stay" keeps the
// window and the text; once the disk has room again the save goes through and the quit asks
// nothing. "Quit anyway", and the desktop's SIGTERM (which cannot wait for an answer), quit: the
// text then waits in a recovery file that the next start offers. Either way the line is in the
// note at the next start.
TEST(QuitWithUnsavedNote, AQuitAsksFirstAndNothingTypedIsLost) {
  for (const Quit how : {Quit::ctrlQ, Quit::windowClose, Quit::sigterm}) {
    SCOPED_TRACE(static_cast<int>(how));
    AppWorld w;
    w.quitOnSignals = how == Quit::sigterm;
    w.signIn();
    w.start();
    QString noteId;
    {
      FullDiskNote note(w);
      note.type();
      noteId = note.noteId;
      QWidget *window = w.app->window();
      const auto quit = [&] {
        // The window is the active one, as when a person presses the keys in it.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QWidget *focused = QApplication::focusWidget();
        if (how == Quit::ctrlQ) QTest::keyClick(focused ? focused : window, Qt::Key_Q, Qt::ControlModifier);
        if (how == Quit::windowClose) window->close();
        if (how == Quit::sigterm) ::raise(SIGTERM);
      };

      if (how != Quit::sigterm) {
        quit();
        QDialog *question = nullptr;
        ASSERT_TRUE(settleUntil([&] { return (question = quitQuestion()) != nullptr; }));
        EXPECT_TRUE(textOf(*question).contains(QStringLiteral("disk full"))) << textOf(*question).toStdString();
        EXPECT_TRUE(textOf(*question).contains(QStringLiteral("Untitled"))) << "the note is named";
        QTest::mouseClick(buttonWithText(*question, QStringLiteral("Stay")), Qt::LeftButton);
        ASSERT_TRUE(settleUntil([&] { return quitQuestion() == nullptr; }));
        w.clock.advance(NoteTearDown::retryDelayMs * NoteTearDown::attempts);
        note.s.frame();
        EXPECT_FALSE(w.app->hasExited());
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(note.editorText().contains(QStringLiteral("LAST"))) << note.editorText().toStdString();
        EXPECT_TRUE(indicatorText(*note.s.shell).contains(QStringLiteral("Save failed: disk full")));
      }
      if (how == Quit::ctrlQ) {
        note.db().failWritesWith(SQLITE_OK);
        ASSERT_TRUE(
            settleUntil(w.clock, 500, [&] { return note.s.controller().session()->status() == SaveStatus::saved; }));
      }
      bool asked = false;
      quit();
      if (how == Quit::windowClose) {
        QDialog *question = nullptr;
        ASSERT_TRUE(settleUntil([&] { return (question = quitQuestion()) != nullptr; }));
        QTest::mouseClick(buttonWithText(*question, QStringLiteral("Quit anyway")), Qt::LeftButton);
      } else {
        asked = quitQuestion() != nullptr;
      }
      ASSERT_TRUE(settleUntil(w.clock, 100, [&] {
        asked = asked || (how != Quit::windowClose && quitQuestion() != nullptr);
        return w.app->hasExited();
      }));
      EXPECT_FALSE(asked) << "a quit asks only while a note cannot be saved, and a signal never";
    }
    HomeShell *home = w.restart();
    ASSERT_NE(home, nullptr);
    if (how != Quit::ctrlQ) {
      ASSERT_TRUE(answerRecoveryOffer(*home, QMessageBox::AcceptRole));
      ASSERT_TRUE(settleUntil([&] { return w.app->tearDown()->recoveries().isEmpty(); }));
    }
    const Json stored = await(home->controller().repo().notes()->fetchNoteContent(noteId));
    EXPECT_NE(stored.dump().find("LAST first line"), std::string::npos) << stored.dump();
    w.stop();
  }
}

}  // namespace quit_with_unsaved_note_test
