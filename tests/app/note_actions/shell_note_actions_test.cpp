/*
 * Tests how the shell window and the note actions are joined: the action bar, the editor page
 * hooks, the link picker, the templates panel and the editor sheet. Two fakes are in play in most
 * window tests: world.store feeds the shell, while a separate FakeActionsStore receives what the
 * actions do and logs it. A note that both sides touch must therefore be added to both under the
 * same id. Work started by a click or hook is not awaited, so events are processed before results
 * are read.
 */
#include <gtest/gtest.h>

#include <QMenu>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QListView>

#include "app/backend/realtime_channel.h"
#include "app/note_session/editor_controller.h"
#include "app/note_session/note_session.h"
#include "app/shell/editor_pane.h"
#include "app/shell/editor_action_bar.h"
#include "app/shell/editor_actions_sheet.h"
#include "app/note_actions/templates_panel.h"
#include "app/shell/sidebar/shell_columns_logic.h"
#include "app/shell/sidebar/sidebar_controller.h"
#include "app/shell/shell_note_actions.h"
#include "tests/app/note_actions/note_actions_world.h"
#include "tests/app/shell/shell_world.h"

namespace shell_note_actions_test {

TEST(ShellNoteActions, HostReadsTheWindowAndTheBarFollowsTheOpenNote) {
  shell_world::ShellWorld world;
  ShellController &shell = world.make();
  QWidget window;
  window.resize(1200, 700);
  auto store = std::make_shared<note_actions_world::FakeActionsStore>();
  ShellNoteActions noteActions(shell, store, &window);
  EditorActionBar bar(shell, noteActions.actions(), &window);
  window.show();
  EXPECT_FALSE(bar.isVisibleTo(&window));  // no open note

  const NoteMeta note = world.store->addNote(QStringLiteral("n1"), QStringLiteral("Plan"));
  world.open({note});
  bar.refresh();
  EXPECT_TRUE(bar.isVisibleTo(&window));
  // The note menu button stands in for the notes column's own menu: hidden while that column
  // shows, visible once it is hidden. No refresh is called in between, so the bar must react to
  // the setting by itself.
  auto *more = bar.findChild<QToolButton *>(QStringLiteral("noteMenu"));
  EXPECT_FALSE(more->isVisibleTo(&window));
  world.settings.setNotesColumnVisible(false);
  EXPECT_TRUE(more->isVisibleTo(&window));
  // Saves a picture for looking at; nothing is compared with it.
  bar.grab().save(QStringLiteral(MARLOWEN_TEST_OUTPUT_DIR "/editor_action_bar.png"));

  const NoteActionsEnv &env = noteActions.actions().env();
  EXPECT_EQ(env.activeSession(), shell.session());
  // The host callbacks must reach the real shell: an unlock lands in its state, and changed
  // metadata lands in the open session.
  env.host.markUnlocked(QStringLiteral("n1"));
  EXPECT_TRUE(shell.state().unlockedIds.contains(QStringLiteral("n1")));
  NoteMetaChanges renamed;
  renamed.title = QStringLiteral("Plan B");
  env.host.updateSessionMeta(note.copyWith(renamed));
  EXPECT_EQ(shell.session()->meta().title, QStringLiteral("Plan B"));
  EXPECT_EQ(noteActions.actions().noteMenuItems(note).first().value, QStringLiteral("rename"));
}

TEST(ShellNoteActions, EditorPagesLinkNotesThroughTheWindow) {
  shell_world::ShellWorld world;
  ShellController &shell = world.make();
  QWidget window;
  auto store = std::make_shared<note_actions_world::FakeActionsStore>();
  ShellNoteActions noteActions(shell, store, &window);
  const NoteMeta first = world.store->addNote(QStringLiteral("n1"), QStringLiteral("Plan"));
  const NoteMeta second = store->addNote(QStringLiteral("n2"), QStringLiteral("Budget"));
  // n2 is added here as well because the shell opens notes from its own store, not from the one
  // behind the actions.
  world.store->addNote(QStringLiteral("n2"), QStringLiteral("Budget"));
  world.open({first});

  ShellEditorPageHooks hooks = noteActions.editorPageHooks();
  ASSERT_TRUE(hooks.openNote && hooks.insertNoteLink && hooks.upload);
  EXPECT_TRUE(noteActions.actions().env().host.noteLinkPicker);  // "Link to note" and "[[" have a picker
  // The page has the window as parent but is owned by the unique_ptr. It is declared after the
  // window and so destroyed first, which detaches it and avoids a double delete.
  std::unique_ptr<QWidget> page(defaultShellEditorPages(world.clock, hooks)(*shell.session(), {}, &window));
  // Building the page is what fills the controller's link slot from the hooks.
  EXPECT_TRUE(shell.session()->controller().insertNoteLink);

  // The hook is not awaited, so the pending events must run before the shell's session can be n2.
  hooks.openNote(second.id, false);
  QCoreApplication::processEvents();
  ASSERT_NE(shell.session(), nullptr);
  EXPECT_EQ(shell.session()->meta().id, QStringLiteral("n2"));
}

TEST(ShellNoteActions, NoteLinkPickerBrowsesAndSearchesTheRepository) {
  shell_world::ShellWorld world;
  ShellController &shell = world.make();
  world.store->addFolder(QStringLiteral("f1"), QStringLiteral("Work"));
  world.store->addNote(QStringLiteral("n1"), QStringLiteral("Plan"), QStringLiteral("f1"));
  world.store->addNote(QStringLiteral("n2"), QStringLiteral("Budget"));
  NoteLinkPickerSources sources = shellNoteLinkSources(shell);
  // n2 lies at the root, so a result of exactly one note shows that the folder filter is applied.
  const QList<NoteMeta> inFolder = await(sources.loadFolder(QStringLiteral("f1")));
  ASSERT_EQ(inFolder.size(), 1);
  EXPECT_EQ(inFolder.first().id, QStringLiteral("n1"));
  const QList<NoteMeta> found = await(sources.search(QStringLiteral("Budget")));
  ASSERT_EQ(found.size(), 1);
  EXPECT_EQ(found.first().id, QStringLiteral("n2"));
}


TEST(ShellNoteActions, NewNoteCreatesThroughTheActionsAndTheTrashFollowsSyncs) {
  shell_world::ShellWorld world;
  ShellController &shell = world.make();
  QWidget window;
  auto store = std::make_shared<note_actions_world::FakeActionsStore>();
  // Held by pointer so that the actions can be destroyed below while the shell lives on.
  auto noteActions = std::make_unique<ShellNoteActions>(shell, store, &window);
  const NoteMeta first = world.store->addNote(QStringLiteral("n1"), QStringLiteral("Plan"));
  world.open({first});

  // Every new-note button and key goes through the controller's door to the note actions.
  await(shell.createNote());
  // With no folder selected the note goes to the root under the default title; new1 is the id the
  // fake store hands out.
  EXPECT_EQ(store->log, QStringList({"createNote root Untitled"}));
  ASSERT_NE(shell.session(), nullptr);
  EXPECT_EQ(shell.session()->meta().id, QStringLiteral("new1"));
  EXPECT_EQ(shell.tabs().tabs().size(), 2) << "a new note opens in a new tab on the desktop";

  // A sync run reads the trash again while it is shown, and only then.
  store->addNote(QStringLiteral("gone"), QStringLiteral("Gone"));
  // The deletion time is what makes this a trashed note; without it the trash would have nothing
  // to list.
  store->noteRef(QStringLiteral("gone")).deletedAt = UtcTime::fromMillis(5);
  // The trash is not on screen yet, so this sync must leave its items empty although a deleted
  // note exists. The same call after the switch to trash mode loads it.
  shell.reloadAfterSync();
  QCoreApplication::processEvents();
  EXPECT_TRUE(noteActions->actions().trash.items().isEmpty());
  shell.columns().sidebar().setMiddleMode(MiddleMode::trash);
  shell.reloadAfterSync();
  QCoreApplication::processEvents();
  ASSERT_EQ(noteActions->actions().trash.items().size(), 1);
  EXPECT_EQ(noteActions->actions().trash.items().first().id, QStringLiteral("gone"));

  // Once the actions are gone the door does nothing.
  noteActions.reset();
  // Both calls reach for actions that no longer exist. The log must still hold the single
  // createNote line from before.
  await(shell.createNote());
  shell.reloadAfterSync();
  QCoreApplication::processEvents();
  EXPECT_EQ(store->log, QStringList({"createNote root Untitled"}));
}

TEST(ShellNoteActions, TemplatesPanelFollowsTheWindowAndHandsOnTapsAndMenus) {
  shell_world::ShellWorld world;
  ShellController &shell = world.make();
  QWidget window;
  window.resize(360, 400);
  auto store = std::make_shared<note_actions_world::FakeActionsStore>();
  ShellNoteActions noteActions(shell, store, &window);
  auto *panel = new TemplatesPanel(*world.english, &window);
  // No layout places the panel, so it gets its size by hand; the click positions below depend on
  // it.
  panel->resize(360, 400);
  noteActions.connectTemplatesPanel(*panel);
  window.show();
  auto *stack = panel->findChild<QStackedWidget *>();
  ASSERT_NE(stack, nullptr);
  // With no templates the stack shows the hint page, and it switches to the list once the panel
  // has some.
  EXPECT_EQ(stack->currentWidget()->objectName(), QStringLiteral("templatesHint"));

  const NoteMeta daily = store->addNote(QStringLiteral("t1"), QStringLiteral("Daily"));
  store->templateIds.insert(daily.id);
  store->addNote(QStringLiteral("t2"), QString());
  store->templateIds.insert(QStringLiteral("t2"));
  // Only t1 is also added as a note to the shell's store, since it is the one that gets opened.
  // t2, with its empty title, just has to appear in the list.
  world.store->addNote(QStringLiteral("t1"), QStringLiteral("Daily"));
  world.store->templateList = {daily, *store->note(QStringLiteral("t2"))};
  // The panel is filled by this refresh, not by the store changes above.
  await(shell.refreshSidebar());
  ASSERT_EQ(panel->templates().size(), 2);
  EXPECT_EQ(stack->currentWidget()->objectName(), QStringLiteral("templatesList"));

  // A tap opens the template in the current tab; the row then shows it as the open one.
  auto *list = panel->findChild<QListView *>(QStringLiteral("templatesList"));
  const QRect row = list->visualRect(list->model()->index(0, 0));
  // visualRect is in viewport coordinates, so the click goes to the viewport. An offset of 60 from
  // the left edge lands on the row's body, whereas 20 from the right edge, used further down, hits
  // its menu button.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 60, row.center().y()));
  QCoreApplication::processEvents();
  ASSERT_NE(shell.session(), nullptr);
  EXPECT_EQ(shell.session()->meta().id, QStringLiteral("t1"));
  panel->grab().save(QStringLiteral(MARLOWEN_TEST_OUTPUT_DIR "/templates_panel.png"));

  // The row's "⋮" shows edit, use as base and delete; delete goes to the trash and closes the tab.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(row.right() - 20, row.center().y()));
  QCoreApplication::processEvents();
  // The menu is looked up by object name among the panel's children, which works because the click
  // does not block until the menu closes.
  auto *menu = panel->findChild<QMenu *>(QStringLiteral("templateRowMenu"));
  ASSERT_NE(menu, nullptr);
  QStringList labels;
  for (QAction *a : menu->actions()) labels << a->text();
  EXPECT_EQ(labels, QStringList({"Edit template", "Use as base", "Delete template"}));
  // Delete is the last entry. It goes straight to softDeleteNote, and as t1 was the one open tab,
  // the shell is left without a session.
  menu->actions().last()->trigger();
  QCoreApplication::processEvents();
  EXPECT_EQ(store->log, QStringList({"softDeleteNote t1"}));
  EXPECT_EQ(shell.session(), nullptr);
}

TEST(EditorActionsSheet, RowsByLockAndAbilities) {
  auto l10n = lookupAppLocalizations(LocaleId(QStringLiteral("en")));
  // Joins the entries' values with spaces and puts "|" before one that carries a divider, so "|pdf
  // md html |json" means two groups, starting at pdf and at json.
  auto values = [&](bool locked, EditorSheetAbilities abilities) {
    QStringList out;
    for (const ShellMenuEntry &e : editorSheetEntries(*l10n, locked, abilities))
      out << (e.divider ? QStringLiteral("|") : QString()) + e.value;
    return out.join(' ');
  };
  const QString head = "find findReplace share lock noteinfo history clearChecked resetChecked template emoji attach addTag";
  // An empty abilities value still gives the whole head, so the third and fourth flags, which take
  // rows away when false, default to true. The first flag adds pdf, md and html; the second adds
  // print.
  EXPECT_EQ(values(false, {}), head + " |json");
  EXPECT_EQ(values(false, {true, false}), head + " |pdf md html |json");
  // Locking leaves the set of rows unchanged; it shows in the label of the lock row, checked
  // below.
  EXPECT_EQ(values(true, {true, true}), head + " |pdf md html print |json");
  // Shared for reading only: nothing that would change the note.
  EXPECT_EQ(values(false, {true, false, false}), "find findReplace share lock noteinfo history template |pdf md html |json");
  // Someone else's note: sharing, locking and templates are the owner's.
  EXPECT_EQ(values(false, {true, false, false, false}), "find findReplace noteinfo history |pdf md html |json");
  EXPECT_EQ(values(false, {true, false, true, false}),
            "find findReplace noteinfo history clearChecked resetChecked emoji attach addTag |pdf md html |json");
  const QList<ShellMenuEntry> locked = editorSheetEntries(*l10n, true, {});
  // Labels are picked by position in head, counted from 0: share is 2, lock is 3 and addTag is 11.
  // A row added or moved in the sheet shifts these numbers.
  EXPECT_EQ(locked.at(3).label, QStringLiteral("Unlock"));
  EXPECT_EQ(editorSheetEntries(*l10n, false, {}).at(3).label, QStringLiteral("Lock"));
  // Every row follows the app's language, the share row too.
  const QList<ShellMenuEntry> dutch = editorSheetEntries(*lookupAppLocalizations(LocaleId(QStringLiteral("nl"))), false, {});
  EXPECT_EQ(dutch.at(2).label, QStringLiteral("Delen"));
  EXPECT_EQ(dutch.at(11).label, QStringLiteral("Tag toevoegen"));
}

TEST(EditorActionsSheet, RowsRunTheOpenNotesEditorSlotsAndActions) {
  shell_world::ShellWorld world;
  ShellController &shell = world.make();
  // The session comes from the shell's world, while the actions, their dialogs and their log come
  // from this second one.
  note_actions_world::ActionsWorld w;
  // Nothing without an open note.
  await(runEditorSheetAction(shell, *w.actions, QStringLiteral("noteinfo")));
  EXPECT_TRUE(w.dialogs.asked.isEmpty());

  const NoteMeta note = world.store->addNote(QStringLiteral("n1"), QStringLiteral("Plan"));
  w.store->addNote(QStringLiteral("n1"), QStringLiteral("Plan"));
  world.open({note});
  // Points the actions at the shell's session; without this the two worlds would not share an open
  // note.
  w.active = shell.session();
  QStringList slots;
  EditorController &c = shell.session()->controller();
  // Slots are empty until an editor page fills them, so running a row at this point must do
  // nothing. The slots list checked below holds "find" once, from the later run.
  await(runEditorSheetAction(shell, *w.actions, QStringLiteral("find")));  // no page yet: nothing
  c.find = [&slots] { slots << "find"; };
  c.findReplace = [&slots] { slots << "findReplace"; };
  c.insertEmoji = [&slots] { slots << "emoji"; };
  c.pickAndInsertAttachments = [&slots] { slots << "attach"; };
  c.showDocumentJson = [&slots] { slots << "json"; };
  // Stub coroutines that change nothing and report 0 items, so the confirm questions are what
  // these two rows leave to check.
  c.clearCheckedTodos = []() -> QCoro::Task<int> { co_return 0; };
  c.resetCheckedTodos = []() -> QCoro::Task<int> { co_return 0; };
  // Rows end in one of three places: an editor slot, a dialog or the store. "template" is the one
  // that reaches the store log, "lock" shows up as "newPin", and "share" and "unknown" leave no
  // entry in the lists compared here.
  for (const char *value : {"find", "findReplace", "emoji", "attach", "json", "noteinfo", "history", "clearChecked",
                            "resetChecked", "template", "lock", "share", "unknown"})
    await(runEditorSheetAction(shell, *w.actions, QLatin1String(value)));
  EXPECT_EQ(slots, QStringList({"find", "findReplace", "emoji", "attach", "json"}));
  // The questions follow the order of the values above: noteinfo, history, clearChecked,
  // resetChecked, lock.
  EXPECT_EQ(w.dialogs.asked, QStringList({"noteInfo", "versions 0", "confirm Delete checked items",
                                          "confirm Reset checked items", "newPin"}));
  EXPECT_EQ(w.store->log, QStringList({"createTemplate Plan"}));
}

TEST(EditorActionsSheet, PhoneBarShowsUndoRedoAndTheSheetAtTheEditorLevel) {
  shell_world::ShellWorld world;
  ShellController &shell = world.make();
  QWidget window;
  auto store = std::make_shared<note_actions_world::FakeActionsStore>();
  ShellNoteActions noteActions(shell, store, &window);
  EditorActionBar bar(shell, noteActions.actions(), &window);
  window.show();
  const NoteMeta note = world.store->addNote(QStringLiteral("n1"), QStringLiteral("Plan"));
  store->addNote(QStringLiteral("n1"), QStringLiteral("Plan"));
  world.open({note});
  // 400 is narrow enough for the phone layout, and with a note open the shell stands at level 2,
  // the editor.
  shell.setWindowWidth(400);
  ASSERT_TRUE(shell.isPhoneLayout());
  bar.refresh();
  ASSERT_EQ(shell.phoneLevel(), 2);
  QStringList shown;
  // findChildren returns hidden buttons too, so visibility relative to the window decides what
  // counts as shown.
  for (QToolButton *b : bar.findChildren<QToolButton *>())
    if (b->isVisibleTo(&window)) shown << b->objectName();
  EXPECT_EQ(shown, QStringList({"undo", "redo", "editorActionsSheet"}));

  // The answer has to be queued before the click, as the fake menu replies with it when the sheet
  // opens.
  world.dialogs.menuAnswers = {QStringLiteral("template")};
  bar.findChild<QToolButton *>(QStringLiteral("editorActionsSheet"))->click();
  QCoreApplication::processEvents();
  ASSERT_EQ(world.dialogs.menusShown.size(), 1);
  // Position 4 is noteinfo, after find, findReplace, share and lock, so the menu shown really is
  // the editor sheet's list.
  EXPECT_EQ(world.dialogs.menusShown.first().at(4).value, QStringLiteral("noteinfo"));
  // The chosen action goes on after the menu has answered, and one round of events may not finish
  // it. The wait ends as soon as something is logged, or fails after 2 seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !store->log.isEmpty(); }, 2000));
  EXPECT_EQ(store->log, QStringList({"createTemplate Plan"}));

  // Widening the window must undo the phone form: the sheet button goes and the separate buttons,
  // such as find, come back.
  shell.setWindowWidth(1200);
  bar.refresh();
  EXPECT_FALSE(bar.findChild<QToolButton *>(QStringLiteral("editorActionsSheet"))->isVisibleTo(&window));
  EXPECT_TRUE(bar.findChild<QToolButton *>(QStringLiteral("find"))->isVisibleTo(&window));
}

}  // namespace shell_note_actions_test
