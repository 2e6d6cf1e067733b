// What a person types into a note while an action rewrites the stored note and replaces its page
// is never lost: a move into or out of an agent workspace (the note is converted) and the restore
// of a version. The home window on screen over the real store and backend, each action started
// from the note's menu in the list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "app/convert/md_note_content.h"
#include "app/data/local_notes_repository.h"
#include "app/data/repository_factory.h"
#include "app/l10n/app_localizations.h"
#include "app/note_actions/note_actions.h"
#include "app/note_session/note_session.h"
#include "app/shell/shell_note_actions.h"
#include "app/shell/shell_repo.h"
#include "engine/core/document/node.h"
#include "tests/app/shell/shell_on_screen.h"

namespace typing_while_a_note_is_rewritten_test {

using shell_on_screen::ShellOnScreen;
using shell_on_screen::shownDialog;

QPushButton *buttonWithText(QDialog &dialog, const QString &text) {
  for (QPushButton *b : dialog.findChildren<QPushButton *>())
    if (b->text() == text) return b;
  return nullptr;
}

// The dialog an entry of the note's menu in the list opens, the entry triggered as a click does;
// none when the entry or the dialog is not there.
QDialog *dialogFromNoteMenu(ShellOnScreen &s, const QString &noteId, const QString &entry, const char *dialogName) {
  QAction *action = s.noteMenuEntry(noteId, entry);
  if (!action) return nullptr;
  action->trigger();
  QDialog *shown = nullptr;
  s.settle([&] {
    return (shown = shownDialog([&](QDialog &d) { return d.objectName() == QLatin1String(dialogName); }));
  });
  return shown;
}

// The text of the page's first block.
QString firstLineOf(const EditorPage *page) {
  if (!page || !page->editorState()) return QString();
  const NodePtr root = page->editorState()->document().root();
  if (root->childCount() == 0) return QString();
  const std::optional<Delta> delta = root->childAtIndexOrNull(0)->delta();
  return delta ? delta->toPlainText() : QString();
}

enum class Move { intoWorkspace, outOfWorkspace };
enum class Warning { none, confirmed, cancelled };

struct MoveCase {
  const char *name;
  Move move;
  // A centred paragraph, which Markdown cannot keep: the move asks first.
  bool styled;
  Warning warning;
};

class TypingWhileANoteMoves : public ::testing::TestWithParam<MoveCase> {};

TEST_P(TypingWhileANoteMoves, WhatThePageTookIsStoredWithTheMovedNote) {
  const MoveCase c = GetParam();
  AppWorld world;
  const QString user = world.signIn();
  world.start();
  ShellOnScreen s(world, user, QSize(1400, 900));
  ShellController &ctl = s.controller();
  std::unique_ptr<LocalNotesRepository> repo = world.app->services()->repositories.buildNotesRepo(user);
  const Folder workspace = await(repo->createFolder(QStringLiteral("Agents"), std::nullopt, true));
  NoteMeta note = await(ctl.repo().createNote(std::nullopt, QStringLiteral("Mover")));
  const Json content = Json::parse(
      std::string(R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"Start"}]}})") +
      (c.styled ? R"(,{"type":"paragraph","data":{"align":"center","delta":[{"insert":"Middle"}]}})" : "") + "]}}");
  await(ctl.repo().notes()->updateNote(note.id, content, std::nullopt, noteSearchText(content)));
  await(ctl.refreshSidebar());
  const std::optional<QString> from =
      c.move == Move::outOfWorkspace ? std::optional<QString>(workspace.id) : std::nullopt;
  const std::optional<QString> to = c.move == Move::intoWorkspace ? std::optional<QString>(workspace.id) : std::nullopt;
  if (from) {
    await(s.shell->noteActions()->actions().mover.moveNotes(QStringList(note.id), from));
    note = await(ctl.repo().notes()->fetchNotesByIds(QStringList(note.id))).value(0);
  }
  await(ctl.selectFolder(from, true));
  await(ctl.selectNote(note, false));
  s.frame();
  const QPointer<EditorPage> before = s.activePage();
  ASSERT_NE(before, nullptr);

  // "Move to…" from the note's menu in the list, then the target's row in the chooser.
  QDialog *chooser = dialogFromNoteMenu(s, note.id, QStringLiteral("move"), "folderChooser");
  ASSERT_NE(chooser, nullptr);
  QWidget *row = chooser->findChild<QWidget *>(QStringLiteral("chooserRow-") + to.value_or(QString()));
  ASSERT_NE(row, nullptr);
  QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
  if (c.warning != Warning::none) {
    const QString confirm = ctl.texts().workspaceMoveConfirm();
    QDialog *warning = nullptr;
    s.settle([&] { return (warning = shownDialog([&](QDialog &d) { return buttonWithText(d, confirm); })); });
    ASSERT_NE(warning, nullptr);
    const QString answer = c.warning == Warning::confirmed ? confirm : ctl.texts().cancel();
    QTest::mouseClick(buttonWithText(*warning, answer), Qt::LeftButton);
  }

  // A key at every turn of the event loop while the move runs, into the page shown before it; a
  // move that did not happen leaves the page taking keys again.
  const bool moves = c.warning != Warning::cancelled;
  QString shown;
  int keys = 0;
  s.settle([&] {
    if (before && s.activePage() == before) {
      s.type(QStringLiteral("T"));
      ++keys;
      shown = firstLineOf(before);
    }
    if (!moves) return shown.startsWith(QLatin1Char('T'));
    const QList<NoteMeta> stored = await(ctl.repo().notes()->fetchNotesByIds(QStringList(note.id)));
    return stored.size() == 1 && stored.first().folderId == to && s.activePage() != before;
  });
  ASSERT_GT(keys, 0);
  world.clock.advance(NoteSession::saveDelayMs);
  s.settle([&] {
    NoteSession *session = ctl.sessionFor(note.id);
    return session && !session->hasPendingChange() && !session->isSaveRunning();
  });

  const Json stored = await(ctl.repo().notes()->fetchNoteContent(note.id));
  EXPECT_EQ(isMarkdownContent(stored), moves && c.move == Move::intoWorkspace) << stored.dump();
  EXPECT_TRUE(fromStd(stored.dump()).contains(shown))
      << "the page showed \"" << shown.toStdString() << "\"; stored: " << stored.dump();
  EXPECT_EQ(firstLineOf(s.activePage()), shown) << "the page shows what it showed after the keys";
}

INSTANTIATE_TEST_SUITE_P(
    HomeShellEndToEnd, TypingWhileANoteMoves,
    ::testing::Values(MoveCase{"IntoAWorkspace", Move::intoWorkspace, false, Warning::none},
                      MoveCase{"IntoAWorkspaceAfterTheWarning", Move::intoWorkspace, true, Warning::confirmed},
                      MoveCase{"WarningCancelled", Move::intoWorkspace, true, Warning::cancelled},
                      MoveCase{"OutOfAWorkspace", Move::outOfWorkspace, false, Warning::none}),
    [](const ::testing::TestParamInfo<MoveCase> &info) { return std::string(info.param.name); });

TEST(HomeShellEndToEnd, WhatThePageTookBeforeAVersionIsRestoredIsKeptAsAVersion) {
  AppWorld world;
  const QString user = world.signIn();
  world.start();
  ShellOnScreen s(world, user, QSize(1400, 900));
  ShellController &ctl = s.controller();
  const NoteMeta note = await(ctl.repo().createNote(std::nullopt, QStringLiteral("Plan")));
  const auto page = [](const char *text) {
    return Json::parse(std::string(R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":")") +
                       text + R"("}]}}]}})");
  };
  // Versions are kept on the server, for a note it holds.
  await(world.app->services()->repositories.flushSyncNow());
  await(ctl.repo().notes()->snapshotNoteVersion(page("Older"), note.id, QStringLiteral("Plan")));
  await(ctl.repo().notes()->updateNote(note.id, page("Start"), std::nullopt, QStringLiteral("Start")));
  await(ctl.refreshSidebar());
  await(ctl.selectFolder(std::nullopt, true));
  await(ctl.selectNote(note, false));
  s.frame();
  const QPointer<EditorPage> before = s.activePage();
  ASSERT_NE(before, nullptr);

  // "Version history" from the note's menu, then the version's "Restore".
  QDialog *versions = dialogFromNoteMenu(s, note.id, QStringLiteral("history"), "versionHistory");
  ASSERT_NE(versions, nullptr);
  QPushButton *restore = buttonWithText(*versions, ctl.texts().restore());
  ASSERT_NE(restore, nullptr);
  QTest::mouseClick(restore, Qt::LeftButton);

  // A key at every turn of the event loop while the restore runs, into the page shown before it.
  QString shown;
  s.settle([&] {
    if (before && s.activePage() == before) {
      s.type(QStringLiteral("T"));
      shown = firstLineOf(before);
    }
    return s.activePage() && s.activePage() != before && firstLineOf(s.activePage()) == QStringLiteral("Older");
  });

  const Json stored = await(ctl.repo().notes()->fetchNoteContent(note.id));
  EXPECT_EQ(stored, page("Older"));
  QStringList kept;
  for (const NoteVersion &v : await(ctl.repo().notes()->fetchVersions(note.id)))
    kept << fromStd(await(ctl.repo().notes()->fetchVersionContent(v.id)).content.dump());
  EXPECT_EQ(kept.filter(shown).size(), 1) << "the page showed \"" << shown.toStdString() << "\"; kept: "
                                              << kept.join(QStringLiteral(" | ")).toStdString();
}

}  // namespace typing_while_a_note_is_rewritten_test
