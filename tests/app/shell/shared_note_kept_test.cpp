// Text typed into a note another account shared for editing is kept when the share goes while
// the person types: the server refuses the note for good, so the text becomes a note of the
// person's own, "<title> (copy)", told with one message; nothing more reaches the owner's note.
// A connection that fails is waited out as before, and a text kept in a recovery file at the
// tab's close is restored the same way at the next start.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QToolButton>

#include "app/data/notes_repo.h"
#include "app/l10n/localization_scope.h"
#include "app/note_session/note_tear_down.h"
#include "app/shell/shell_repo.h"
#include "tests/app/shell/shell_on_screen.h"

namespace shared_note_kept_test {

using shell_on_screen::ShellOnScreen;
using shell_on_screen::settleUntil;

// Bob's note, shared with Ann for editing and accepted by her.
struct SharedNote {
  QString bob;
  QString ann;
  QString noteId;
  QString shareId;
};

SharedNote shareBobsPlan(AppWorld &w) {
  SharedNote shared;
  shared.bob = w.backend.createUser(QStringLiteral("bob@example.nl"), QStringLiteral("secret-pass"));
  shared.ann = w.signIn();
  Json note = Json::object();
  note["title"] = "Bob's plan";
  note["content"] = Json::parse(
      R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"from bob"}]}}]}})");
  shared.noteId = fromStd(w.backend.insertAs(shared.bob, QStringLiteral("notes"), note)[0]["id"].get<std::string>());
  Json share = Json::object();
  share["note_id"] = toStd(shared.noteId);
  share["invited_email"] = "ann@example.nl";
  share["permission"] = "edit";
  shared.shareId = fromStd(w.backend.insertAs(shared.bob, QStringLiteral("shares"), share)[0]["id"].get<std::string>());
  w.backend.updateAs(shared.ann, QStringLiteral("shares"), QStringLiteral("id=eq.") + shared.shareId,
                     Json{{"grantee_id", toStd(shared.ann)}, {"status", "accepted"}});
  return shared;
}

void revoke(AppWorld &w, const SharedNote &shared) {
  w.backend.deleteAs(shared.bob, QStringLiteral("shares"), QStringLiteral("id=eq.") + shared.shareId);
}

// Bob's note's content as the server holds it.
std::string bobsContent(AppWorld &w, const SharedNote &shared) {
  const Json rows =
      w.backend.requestAs(shared.bob, "GET", QStringLiteral("notes?select=content&id=eq.") + shared.noteId).second;
  return rows.is_array() && !rows.empty() ? rows[0]["content"].dump() : std::string();
}

// Ann's own notes titled `title` in her store.
QList<NoteMeta> ownNotesTitled(ShellRepo &repo, const QString &title) {
  QList<NoteMeta> found;
  for (const NoteMeta &n : await(repo.fetchNotes(std::nullopt, NoteSort())))
    if (n.title == title) found.append(n);
  return found;
}

bool holdsAll(const std::string &content, std::initializer_list<const char *> words) {
  for (const char *word : words)
    if (content.find(word) == std::string::npos) return false;
  return true;
}

QStringList messagesShown(QWidget *shell) {
  QStringList shown;
  for (QLabel *label : shell->findChildren<QLabel *>(QStringLiteral("shellMessage")))
    if (label->isVisible()) shown << label->text();
  return shown;
}

// Opens the shared note from the sidebar's shared list with a click, as a person does.
void openFromSharedList(ShellOnScreen &s, const QString &noteId) {
  ShellController &ctl = s.controller();
  s.settle([&] { return ctl.state().sharedNotes.contains(noteId); });
  s.frame();
  auto *row = s.shell->findChild<QWidget *>(QStringLiteral("sharedNote-") + noteId);
  ASSERT_NE(row, nullptr);
  QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(60, row->height() / 2));
  s.settle([&] { return ctl.selectedNote() && ctl.selectedNote()->id == noteId && s.activePage(); });
}

// Types and lets the save delay pass on the clock.
void typeAndWait(ShellOnScreen &s, const QString &text) {
  s.type(text);
  s.world.clock.advance(NoteSession::saveDelayMs);
  s.frame();
}

TEST(HomeWindowSharedNoteKept, TextTypedAfterTheShareWentBecomesANoteOfTheTypistsOwn) {
  struct Case {
    const char *language;
    QString copy;
    QString message;
  };
  const Case cases[] = {
      {"en", QStringLiteral("Bob's plan (copy)"),
       QStringLiteral("“Bob's plan” is no longer shared with you. Your text is kept as a note of your own, “Bob's plan (copy)”.")},
      {"de", QStringLiteral("Bob's plan (Kopie)"),
       QStringLiteral("„Bob's plan“ ist nicht mehr mit dir geteilt. Dein Text ist als eigene Notiz gespeichert: „Bob's plan (Kopie)“.")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.language);
    AppWorld w;
    const SharedNote shared = shareBobsPlan(w);
    w.start();
    ShellOnScreen s(w, shared.ann, QSize(1400, 900));
    LocalizationScope language(LocaleId(QString::fromLatin1(c.language)), s.shell.get());
    ShellController &ctl = s.controller();
    openFromSharedList(s, shared.noteId);

    typeAndWait(s, QStringLiteral("early "));
    s.settle([&] { return holdsAll(bobsContent(w, shared), {"early", "from bob"}); });

    revoke(w, shared);
    typeAndWait(s, QStringLiteral("late "));
    s.settle([&] { return !ownNotesTitled(ctl.repo(), c.copy).isEmpty(); });
    const QList<NoteMeta> copies = ownNotesTitled(ctl.repo(), c.copy);
    ASSERT_EQ(copies.size(), 1);
    const NoteMeta copy = copies.first();
    EXPECT_EQ(copy.folderId, std::nullopt) << "kept at the root";
    EXPECT_TRUE(holdsAll(await(ctl.repo().notes()->fetchNoteContent(copy.id)).dump(), {"late", "early", "from bob"}));
    EXPECT_TRUE(copy.snippet.contains(QStringLiteral("late"))) << copy.snippet.toStdString();

    // The copy takes the shared note's tab; the shared list lets the note go.
    s.settle([&] { return ctl.selectedNote() && ctl.selectedNote()->id == copy.id; });
    EXPECT_EQ(ctl.sessionFor(shared.noteId), nullptr);
    s.settle([&] { return !ctl.state().sharedNotes.contains(shared.noteId); });
    s.frame();
    EXPECT_EQ(messagesShown(s.shell.get()), QStringList{c.message});
    s.shoot(QStringLiteral("shared_note_kept_") + QString::fromLatin1(c.language));

    // Nothing after the share went reached Bob's note, and the retries stopped.
    for (int i = 0; i < 3; ++i) w.clock.advance(NoteSession::retryDelayMs);
    s.frame();
    EXPECT_FALSE(holdsAll(bobsContent(w, shared), {"late"}));
    EXPECT_EQ(ownNotesTitled(ctl.repo(), c.copy).size(), 1);
    EXPECT_EQ(w.app->tearDown()->runningWrites(), 0);
    EXPECT_TRUE(w.app->tearDown()->recoveries().isEmpty()) << "the text kept a second time";
  }
}

// One key press at whatever widget holds the keyboard, as the desktop delivers it; false when no
// widget holds it (the key is lost).
bool keyAtFocus(QChar c) {
  QWidget *target = QApplication::focusWidget();
  if (!target) return false;
  const int code = c.isLetter() ? int(c.toUpper().unicode()) : c == u' ' ? int(Qt::Key_Space) : 0;
  QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, QString(c));
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, QString(c));
  if (QWidget *now = QApplication::focusWidget()) QApplication::sendEvent(now, &release);
  return true;
}

// The share goes while Ann types in the middle of Bob's note: the words she types while her text
// becomes her own copy, and after, go on where her caret was, in order, none lost.
TEST(HomeWindowSharedNoteKept, TypingGoesOnAtTheCaretWhileTheTextBecomesTheCopy) {
  AppWorld w;
  const SharedNote shared = shareBobsPlan(w);
  w.backend.updateAs(shared.bob, QStringLiteral("notes"), QStringLiteral("id=eq.") + shared.noteId,
                     Json{{"content", Json::parse(R"({"document":{"type":"page","children":[
                       {"type":"paragraph","data":{"delta":[{"insert":"Owner text line"}]}},
                       {"type":"paragraph","data":{"delta":[{"insert":"second line"}]}},
                       {"type":"paragraph","data":{"delta":[{"insert":"last line"}]}}]}})")}});
  w.start();
  ShellOnScreen s(w, shared.ann, QSize(1400, 900));
  s.shell->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(s.shell.get()));
  ShellController &ctl = s.controller();
  openFromSharedList(s, shared.noteId);
  EditorPage *page = s.activePage();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(settleUntil([&] { return page->editorState()->document().root()->children().size() >= 3; }));
  // The caret goes to the end of the second line with the arrow keys.
  s.frame();
  ASSERT_EQ(QApplication::focusWidget(), page->editor());
  for (int key : {int(Qt::Key_Down), int(Qt::Key_End)}) {
    QTest::keyClick(page->editor(), Qt::Key(key));
    s.frame();
  }
  ASSERT_EQ(page->editorState()->selection(), Selection::collapsed(Position(Path{1}, 11)));
  for (QChar c : QStringLiteral(" early")) ASSERT_TRUE(keyAtFocus(c));
  w.clock.advance(NoteSession::saveDelayMs);
  s.settle([&] { return holdsAll(bobsContent(w, shared), {"early"}); });

  revoke(w, shared);
  for (QChar c : QStringLiteral(" plus")) ASSERT_TRUE(keyAtFocus(c));
  w.clock.advance(NoteSession::saveDelayMs);
  // Key by key while the save is refused and the copy is written and shown, then on after it.
  const QString tail = QStringLiteral(" tail words typed on while the copy takes the tab");
  auto copyShown = [&] {
    const std::optional<NoteMeta> open = ctl.selectedNote();
    return open && open->title == QStringLiteral("Bob's plan (copy)") && s.activePage() &&
           QApplication::focusWidget() == s.activePage()->editor();
  };
  qsizetype typed = 0;
  ASSERT_TRUE(settleUntil([&] {
    if (typed < tail.size()) {
      EXPECT_TRUE(keyAtFocus(tail.at(typed++))) << "a key with no widget to take it";
    }
    return copyShown();
  }));
  while (typed < tail.size()) ASSERT_TRUE(keyAtFocus(tail.at(typed++)));
  for (QChar c : QStringLiteral(" end")) ASSERT_TRUE(keyAtFocus(c));
  s.frame();

  EditorPage *copyPage = s.activePage();
  ASSERT_NE(copyPage, nullptr);
  auto line = [&](int index) {
    NodePtr node = copyPage->editorState()->getNodeAtPath(Path{index});
    return node && node->delta() ? node->delta()->toPlainText() : QString();
  };
  EXPECT_EQ(line(0).toStdString(), "Owner text line");
  EXPECT_EQ(line(1), QStringLiteral("second line early plus") + tail + QStringLiteral(" end")) << line(1).toStdString();
  EXPECT_EQ(line(2).toStdString(), "last line");
  const std::optional<Selection> caret = copyPage->editorState()->selection();
  ASSERT_TRUE(caret.has_value());
  EXPECT_EQ(*caret, Selection::collapsed(Position(Path{1}, int(line(1).size()))));
  EXPECT_FALSE(holdsAll(bobsContent(w, shared), {"plus"}));
  // What was typed reaches the copy's stored content.
  w.clock.advance(NoteSession::saveDelayMs);
  const std::optional<NoteMeta> copy = ctl.selectedNote();
  ASSERT_TRUE(copy.has_value());
  s.settle([&] { return holdsAll(await(ctl.repo().notes()->fetchNoteContent(copy->id)).dump(), {"tail words", "the tab end"}); });
  s.shoot(QStringLiteral("shared_note_kept_caret"));
}

TEST(HomeWindowSharedNoteKept, ALostConnectionIsRetriedWithoutACopy) {
  AppWorld w;
  const SharedNote shared = shareBobsPlan(w);
  w.start();
  ShellOnScreen s(w, shared.ann, QSize(1400, 900));
  ShellController &ctl = s.controller();
  openFromSharedList(s, shared.noteId);
  typeAndWait(s, QStringLiteral("early "));
  s.settle([&] { return holdsAll(bobsContent(w, shared), {"early"}); });

  w.backend.setRefuseConnections(true);
  typeAndWait(s, QStringLiteral("late "));
  s.settle([&] { return ctl.sessionFor(shared.noteId)->status() == SaveStatus::error; });
  for (int i = 0; i < 3; ++i) {
    w.clock.advance(NoteSession::retryDelayMs);
    s.frame();
  }
  EXPECT_TRUE(ownNotesTitled(ctl.repo(), QStringLiteral("Bob's plan (copy)")).isEmpty());
  ASSERT_NE(ctl.sessionFor(shared.noteId), nullptr);

  w.backend.setRefuseConnections(false);
  w.clock.advance(NoteSession::retryDelayMs);
  s.settle([&] { return holdsAll(bobsContent(w, shared), {"late", "early"}); });
  EXPECT_TRUE(ownNotesTitled(ctl.repo(), QStringLiteral("Bob's plan (copy)")).isEmpty());
}

TEST(HomeWindowSharedNoteKept, TextKeptAtTheTabsCloseIsRestoredAsANoteOfTheTypistsOwn) {
  AppWorld w;
  const SharedNote shared = shareBobsPlan(w);
  w.start();
  {
    ShellOnScreen s(w, shared.ann, QSize(1400, 900));
    ShellController &ctl = s.controller();
    openFromSharedList(s, shared.noteId);
    typeAndWait(s, QStringLiteral("early "));
    s.settle([&] { return holdsAll(bobsContent(w, shared), {"early"}); });
    revoke(w, shared);
    // Closed before its save: the last write is refused and the text kept for the next start.
    s.type(QStringLiteral("late "));
    auto *tab = s.shell->findChild<QWidget *>(QStringLiteral("tab-") + shared.noteId);
    ASSERT_NE(tab, nullptr);
    auto *close = tab->findChild<QToolButton *>(QStringLiteral("tabClose"));
    ASSERT_NE(close, nullptr);
    close->click();
    s.settle([&] { return ctl.sessionFor(shared.noteId) == nullptr; });
    // Its attempts, one second apart on the clock, all refused.
    ASSERT_TRUE(settleUntil(w.clock, NoteTearDown::retryDelayMs, [&] {
      return w.app->tearDown()->recoveries().size() == 1 && w.app->tearDown()->runningWrites() == 0;
    }));
    EXPECT_TRUE(ownNotesTitled(ctl.repo(), QStringLiteral("Bob's plan (copy)")).isEmpty()) << "no copy before the restore";
  }
  HomeShell *home = w.restart();
  ASSERT_NE(home, nullptr);
  ASSERT_TRUE(shell_on_screen::answerRecoveryOffer(*home, QMessageBox::AcceptRole));

  ShellController &ctl = home->controller();
  ASSERT_TRUE(settleUntil([&] { return w.app->tearDown()->recoveries().isEmpty(); }));
  const QList<NoteMeta> copies = ownNotesTitled(ctl.repo(), QStringLiteral("Bob's plan (copy)"));
  ASSERT_EQ(copies.size(), 1);
  EXPECT_TRUE(holdsAll(await(ctl.repo().notes()->fetchNoteContent(copies.first().id)).dump(), {"late", "early", "from bob"}));
  EXPECT_FALSE(holdsAll(bobsContent(w, shared), {"late"}));
  EXPECT_TRUE(settleUntil([&] {
    return messagesShown(home).contains(
        QStringLiteral("“Bob's plan” is no longer shared with you. Your text is kept as a note of your own, “Bob's plan (copy)”."));
  }));
}

}  // namespace shared_note_kept_test
