// A note made while another account's shared note is open is the person's own, at Home, and
// reaches the server; a note that an earlier version left in a folder of another account is moved
// to Home by the sync, which says so once, and the notes after it are not held back.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QToolButton>

#include "app/data/notes_repo.h"
#include "app/l10n/localization_scope.h"
#include "app/shell/shell_repo.h"
#include "tests/app/shell/shell_on_screen.h"
#include "tests/support/qt_print.h"

namespace new_note_beside_shared_test {

using shell_on_screen::ShellOnScreen;

// Bob's folder with his note in it, the note shared with Ann for editing and accepted by her.
struct BobsNote {
  QString bob;
  QString ann;
  // This folder itself is never shared, only the note in it, so Ann can edit the note but may not
  // write in the folder. The second test makes a note here to get that refusal.
  QString folderId;
  QString noteId;
};

// Writes straight to the backend, each row as the account that would write it. It also signs Ann
// in, and both tests call it before start(), so the share is already accepted when the app comes
// up.
BobsNote shareBobsNote(AppWorld &w) {
  BobsNote shared;
  shared.bob = w.backend.createUser(QStringLiteral("bob@example.nl"), QStringLiteral("secret-pass"));
  shared.ann = w.signIn();
  shared.folderId =
      fromStd(w.backend.insertAs(shared.bob, QStringLiteral("folders"), Json{{"name", "Bob's projects"}})[0]["id"].get<std::string>());
  Json note = Json::object();
  note["title"] = "Bob's plan";
  note["folder_id"] = toStd(shared.folderId);
  note["content"] = Json::parse(
      R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"from bob"}]}}]}})");
  shared.noteId = fromStd(w.backend.insertAs(shared.bob, QStringLiteral("notes"), note)[0]["id"].get<std::string>());
  Json share = Json::object();
  share["note_id"] = toStd(shared.noteId);
  share["invited_email"] = "ann@example.nl";
  share["permission"] = "edit";
  const QString shareId = fromStd(w.backend.insertAs(shared.bob, QStringLiteral("shares"), share)[0]["id"].get<std::string>());
  // The share takes two steps: Bob's row only invites by email, and Ann's own update then puts her
  // id in grantee_id and sets the status to accepted.
  w.backend.updateAs(shared.ann, QStringLiteral("shares"), QStringLiteral("id=eq.") + shareId,
                     Json{{"grantee_id", toStd(shared.ann)}, {"status", "accepted"}});
  return shared;
}

// Ann's notes on the server, as "title|folder" (NULL at the top level).
QStringList annsServerNotes(AppWorld &w, const BobsNote &shared) {
  QStringList out;
  // Filtered by owner, because Bob's shared note is not Ann's and must not be counted. Sorted by
  // title, so the result does not depend on the order the notes were made in.
  const Json rows = w.backend
                        .requestAs(shared.ann, "GET",
                                   QStringLiteral("notes?select=title,folder_id&order=title&owner_id=eq.") + shared.ann)
                        .second;
  for (const Json &row : rows)
    out << fromStd(row["title"].get<std::string>()) + QLatin1Char('|') +
               (row["folder_id"].is_null() ? QStringLiteral("NULL") : fromStd(row["folder_id"].get<std::string>()));
  return out;
}

QStringList messagesShown(QWidget *shell) {
  QStringList shown;
  // Hidden labels are passed over, so a message that has gone but still has its label counts as
  // not shown.
  for (QLabel *label : shell->findChildren<QLabel *>(QStringLiteral("shellMessage")))
    if (label->isVisible()) shown << label->text();
  return shown;
}

// Returns void because ASSERT_NE can only be used in a function without a result.
void openFromSharedList(ShellOnScreen &s, const QString &noteId) {
  ShellController &ctl = s.controller();
  // The row is looked up only after the shared note is in the state and a frame has passed, since
  // it is found by the note's id in its object name.
  s.settle([&] { return ctl.state().sharedNotes.contains(noteId); });
  s.frame();
  auto *row = s.shell->findChild<QWidget *>(QStringLiteral("sharedNote-") + noteId);
  ASSERT_NE(row, nullptr);
  QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(60, row->height() / 2));
  s.settle([&] { return ctl.selectedNote() && ctl.selectedNote()->id == noteId && s.activePage(); });
}

TEST(HomeWindowNewNoteBesideShared, ANewNoteIsThePersonsOwnAtHomeAndReachesTheServer) {
  enum class Entry { key, tabButton };
  for (const Entry entry : {Entry::key, Entry::tabButton}) {
    SCOPED_TRACE(entry == Entry::key ? "Ctrl+N" : "the tab strip's +");
    AppWorld w;
    const BobsNote shared = shareBobsNote(w);
    w.start();
    ShellOnScreen s(w, shared.ann, QSize(1400, 900));
    LocalizationScope language(LocaleId(QStringLiteral("en")), s.shell.get());
    ShellController &ctl = s.controller();
    openFromSharedList(s, shared.noteId);

    if (entry == Entry::key) {
      // Qt gives window shortcuts only to the active window, so activation is waited for before
      // the key is sent. The key goes to the editor of Bob's open note.
      s.shell->window()->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(s.shell->window()));
      QTest::keyClick(s.activePage()->editor(), Qt::Key_N, Qt::ControlModifier);
    } else {
      auto *plus = s.shell->findChild<QToolButton *>(QStringLiteral("tabNew"));
      ASSERT_NE(plus, nullptr);
      QTest::mouseClick(plus, Qt::LeftButton);
    }
    // A selected note alone would not do: Bob's note is still selected here, and the wait would
    // end before the new one exists.
    s.settle([&] { return ctl.selectedNote() && ctl.selectedNote()->id != shared.noteId && s.activePage(); });
    const NoteMeta made = *ctl.selectedNote();
    EXPECT_EQ(made.folderId, std::nullopt) << "made in " << made.folderId.value_or(QString()).toStdString();

    await(w.app->services()->repositories.flushSyncNow());
    // The whole list is compared, so a second copy or a note in Bob's folder fails as well as a
    // missing one.
    EXPECT_EQ(annsServerNotes(w, shared), QStringList{QStringLiteral("Untitled|NULL")});
    s.frame();
    EXPECT_TRUE(messagesShown(s.shell.get()).isEmpty()) << messagesShown(s.shell.get()).join(u'\n').toStdString();
    EXPECT_EQ(ctl.state().selectedFolderId, std::nullopt) << "the list shows Home, where the note is";
    s.shoot(QStringLiteral("new_note_beside_shared"));
  }
}

// Makes one note in Bob's folder and one at the top level, syncs once, then checks the server, the
// local list and the message. A second sync must stay silent.
TEST(HomeWindowNewNoteBesideShared, ANoteLeftInAFolderOfAnotherMovesHomeAndTheNotesAfterItFollow) {
  struct Case {
    const char *language;
    QString message;
  };
  const Case cases[] = {
      {"en", QStringLiteral("“Stuck” could not be saved where it was: you may not write in that folder. It has been moved "
                            "to Home and is saved there.")},
      {"de", QStringLiteral("„Stuck“ konnte nicht dort gespeichert werden, wo es war: Du darfst in diesem Ordner nicht "
                            "schreiben. Es wurde nach Start verschoben und wird dort gespeichert.")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.language);
    AppWorld w;
    const BobsNote shared = shareBobsNote(w);
    w.start();
    ShellOnScreen s(w, shared.ann, QSize(1400, 900));
    LocalizationScope language(LocaleId(QString::fromLatin1(c.language)), s.shell.get());
    ShellController &ctl = s.controller();
    // As an earlier version made it beside Bob's open note, then one note more.
    const NoteMeta stuck = await(ctl.repo().createNote(shared.folderId, QStringLiteral("Stuck")));
    // Made after the refused note and valid in itself: if the refusal stopped the sync, this one
    // would be missing from the server.
    const NoteMeta after = await(ctl.repo().createNote(std::nullopt, QStringLiteral("After")));

    await(w.app->services()->repositories.flushSyncNow());
    // "After" comes first by title, though it was made second.
    EXPECT_EQ(annsServerNotes(w, shared), (QStringList{QStringLiteral("After|NULL"), QStringLiteral("Stuck|NULL")}));
    // The move must also show in the app's own notes, not just on the server.
    const QList<NoteMeta> home = await(ctl.repo().fetchNotes(std::nullopt, NoteSort(NoteSort::titleAsc)));
    QStringList titles;
    for (const NoteMeta &n : home) titles << n.title;
    EXPECT_TRUE(titles.contains(QStringLiteral("Stuck"))) << titles.join(u',').toStdString();
    // Equality with a list of one also rules out the same message shown twice.
    s.settle([&] { return messagesShown(s.shell.get()) == QStringList{c.message}; });
    EXPECT_EQ(messagesShown(s.shell.get()), QStringList{c.message});
    s.shoot(QStringLiteral("note_moved_home_") + QString::fromLatin1(c.language));

    // Said once: once the message has gone, a later cycle has nothing more to say.
    w.clock.advance(30'000);
    // The first message must be gone before the next sync, or it could be taken for a new one.
    s.settle([&] { return messagesShown(s.shell.get()).isEmpty(); });
    await(w.app->services()->repositories.flushSyncNow());
    s.frame();
    EXPECT_TRUE(messagesShown(s.shell.get()).isEmpty());
    (void)stuck;
    (void)after;
  }
}

}  // namespace new_note_beside_shared_test
