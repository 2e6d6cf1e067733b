/*
 * Runs the home window against a local backend and checks typing, saving, searching, note actions,
 * dialogs and printing. A test signs a user in on an AppWorld, starts the app, puts up a
 * ShellOnScreen, acts through its controller or with mouse and keys, and then waits for the state,
 * the store or a file to show the result. Delays such as those of saving and searching pass on the
 * world's clock, which the tests advance by hand. Where a test stops the app, the window lives in
 * an inner block, so that it is gone before the stop.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QToolButton>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include "app/shell/app_services.h"
#include "app/convert/md_note_content.h"
#include "app/blocks/attachment_block.h"
#include "app/l10n/localization_scope.h"
#include "app/l10n/lookup_app_localizations.h"
#include "app/data/notes_repo.h"
#include "app/data/repository_factory.h"
#include "app/page/editor_page.h"
#include "app/settings/app_settings.h"
#include "app/shell/editor_pane.h"
#include "app/shell/note_title_field.h"
#include "app/data/welcome_notes.h"
#include "app/editing/format_dialogs.h"
#include "app/note_actions/note_actions_store.h"
#include "app/shell/shell_note_actions.h"
#include "app/note_actions/templates_panel.h"
#include "app/shell/sidebar/sidebar_view.h"
#include "app/note_actions/trash_controller.h"
#include "app/note_actions/trash_panel.h"
#include "app/shell/home_shell.h"
#include "app/shell/notelist/note_list_model.h"
#include "app/shell/notelist/note_list_view.h"
#include "app/shell/sidebar/shell_columns_logic.h"
#include "app/shell/sidebar/sidebar_controller.h"
#include "app/shell/shell_controller.h"
#include "app/shell/shell_repo.h"
#include "app/shell/tab_bar_strip.h"
#include "app/note_session/tabs_controller.h"
#include "app/theme/app_theme.h"
#include "app/theme/material_icons.h"
#include "app/theme/theme_style.h"
#include "app/widgets/marlowen_logo.h"
#include "engine/core/location/selection.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/editor/extensions/node_extensions.h"
#include "engine/editor_state/editor_state.h"
#include "tests/app/shell/app_world.h"
#include "tests/app/shell/shell_on_screen.h"
#include "tests/localbackend/realtime_socket.h"

namespace home_shell_test {

using shell_on_screen::ShellOnScreen;

// One note is followed through a whole working day: made in a folder, typed in, renamed, moved,
// found by search, shown in a narrow window and pinned. The app then restarts on the same world,
// so the second half can see only what the first half stored.
TEST(HomeShellEndToEnd, folderNoteTypingRenameMoveSearchAndTabsAfterARestart) {
  AppWorld w;
  const QString user = w.signIn();
  w.start();
  // Declared outside the window's block because the note is compared again after the restart, when
  // the first window and its controller are gone.
  QString noteId;
  QString folderB;
  {
    ShellOnScreen s(w, user, QSize(1400, 900));
    ShellController &ctl = s.controller();
    ASSERT_TRUE(ctl.state().bootstrapped);

    const Folder folder = await(ctl.repo().createFolder(QStringLiteral("Projects"), std::nullopt));
    folderB = await(ctl.repo().createFolder(QStringLiteral("Archive"), std::nullopt)).id;
    await(ctl.refreshSidebar());
    // A new note goes into the folder that is selected, so the folder is chosen first; the folder
    // id checked below rests on this order.
    await(ctl.selectFolder(folder.id, true));
    await(ctl.createNote());
    s.frame();
    ASSERT_TRUE(ctl.selectedNote().has_value());
    noteId = ctl.selectedNote()->id;
    EXPECT_EQ(ctl.selectedNote()->folderId, std::optional<QString>(folder.id));
    // A new note is stored with the untitled text as its title.
    EXPECT_EQ(ctl.selectedNote()->title, "Untitled");
    EXPECT_EQ(await(ctl.repo().notes()->fetchNotesByIds(QStringList(noteId))).value(0).title, "Untitled");

    s.type(QStringLiteral("zebrafish habitat"));
    // The typed text is held by the session until it is saved. The clock step and the awaited
    // flush bring it to the store, where the search further down has to find it.
    ASSERT_TRUE(ctl.session()->pendingContent().has_value());
    w.clock.advance(1500);
    await(ctl.flushSave());

    NoteTitleField *title = s.shell->editorPane()->titleField();
    title->setFocus();
    title->selectAll();
    QTest::keyClicks(title, QStringLiteral("Field notes"));
    EXPECT_EQ(title->text(), "Field notes");
    // The title in the state follows every key at once, while the store gets it later. That is why
    // the clock moves on before the store is asked.
    EXPECT_EQ(ctl.selectedNote()->title, "Field notes");
    w.clock.advance(700);
    s.settle([&] {
      const QList<NoteMeta> renamed = await(ctl.repo().notes()->fetchNotesByIds(QStringList(noteId)));
      // The size is checked first, so that first() is not called on an empty list.
      return renamed.size() == 1 && renamed.first().title == "Field notes";
    });

    // The move goes straight to the repository, past the window. Selecting the target folder then
    // reads its list, which must hold this one note.
    await(ctl.repo().notes()->moveNote(noteId, folderB));
    await(ctl.selectFolder(folderB, true));
    ASSERT_EQ(ctl.state().notes.size(), 1);

    // The store is searched directly before the search field is used. If the window shows nothing
    // afterwards, it is clear whether the store or the window failed.
    const QList<NoteMeta> direct = await(ctl.repo().searchNotes(QStringLiteral("zebrafish")));
    EXPECT_EQ(direct.size(), 1) << "the store finds the typed word";
    s.shell->searchField()->setText(QStringLiteral("zebrafish"));
    // The text reaches the state at once, but the results wait for the clock; hence the step of
    // 500 before they are expected.
    EXPECT_EQ(ctl.state().searchText, "zebrafish");
    w.clock.advance(500);
    s.frame();
    s.settle([&] { return !ctl.state().searchNotes.isEmpty(); });
    ASSERT_EQ(ctl.state().middleMode, MiddleMode::search);
    ASSERT_EQ(ctl.state().searchNotes.size(), 1);
    EXPECT_EQ(ctl.state().searchNotes.first().id, noteId);
    s.shoot(QStringLiteral("home_shell_1400"));

    s.shell->resize(700, 900);
    s.frame();
    EXPECT_TRUE(ctl.isPhoneLayout());
    // A column with a fixed least width would keep the window wider than the 700 asked for, so the
    // width itself is compared.
    EXPECT_EQ(s.shell->width(), 700) << "the desktop columns do not hold the window wide";
    s.shoot(QStringLiteral("home_shell_700"));
    s.shell->resize(1400, 900);
    s.frame();

    ctl.togglePinTab(noteId);
    // The clock step and the awaited flush come before the window closes, so that the pinned tab
    // is stored by the time the app restarts.
    w.clock.advance(500);
    await(s.shell->flush());
  }
  w.stop();
  w.start();
  {
    ShellOnScreen s(w, user, QSize(1400, 900));
    ShellController &ctl = s.controller();
    // Nothing is selected by the test here: the new window has to bring back the open note and its
    // tab by itself.
    s.settle([&] { return ctl.selectedNote().has_value(); });
    ASSERT_TRUE(ctl.selectedNote().has_value());
    EXPECT_EQ(ctl.selectedNote()->id, noteId);
    EXPECT_EQ(ctl.selectedNote()->title, "Field notes");
    ASSERT_EQ(ctl.tabs().tabs().size(), 1);
    EXPECT_TRUE(ctl.tabs().tabs().first().pinned);
    EXPECT_EQ(s.shell->editorPane()->titleField()->text(), "Field notes");
  }
}

// A key in the title costs what the title costs: the body's unsaved change stays with the page
// (it is not written out at every title key) and still reaches the store with the title.
TEST(HomeShellEndToEnd, TypingATitleLeavesTheBodysUnsavedChangeToTheSave) {
  AppWorld w;
  const QString user = w.signIn();
  w.start();
  {
    ShellOnScreen s(w, user, QSize(1400, 900));
    ShellController &ctl = s.controller();
    ASSERT_TRUE(ctl.state().bootstrapped);
    await(ctl.createNote());
    s.frame();
    ASSERT_TRUE(ctl.selectedNote().has_value());
    const QString noteId = ctl.selectedNote()->id;
    s.type(QStringLiteral("okapi"));
    // The premise: the page holds a change that has not been read out yet. The same check after
    // the title's keys shows that they left it alone.
    ASSERT_TRUE(ctl.session()->hasUnreadChange());

    NoteTitleField *title = s.shell->editorPane()->titleField();
    title->setFocus();
    title->selectAll();  // a new note's title reads "Untitled"
    QTest::keyClicks(title, QStringLiteral("Zoo"));
    s.frame();
    EXPECT_EQ(ctl.selectedNote()->title, "Zoo");
    EXPECT_TRUE(ctl.session()->hasUnreadChange()) << "the title's keys did not write out the note";
    EXPECT_FALSE(title->styleSheet().contains(QStringLiteral("rgba(255,77,79"))) << "a rich note keeps its tint";

    // Body and title are brought out by separate steps: first the clock and the flush for the
    // body, then another 700 for the title, after which the store must have both.
    w.clock.advance(1500);
    await(ctl.flushSave());
    w.clock.advance(700);
    s.settle([&] {
      const QList<NoteMeta> saved = await(ctl.repo().notes()->fetchNotesByIds(QStringList(noteId)));
      return saved.size() == 1 && saved.first().title == "Zoo";
    });
    // The whole document is searched as text, so the word is found wherever in the tree the editor
    // has put it.
    const Json content = await(ctl.repo().notes()->fetchNoteContent(noteId));
    EXPECT_NE(content.dump().find("okapi"), std::string::npos);
  }
  w.stop();
}

// Who else views the open note is told by the server: each viewer by their account's name,
// whatever key or name their client sends.
TEST(HomeShellEndToEnd, AnotherViewerOfTheOpenNoteIsShownByTheirAccountsName) {
  AppWorld w;
  const QString user = w.signIn();
  // The name is on the server before the app starts, and the viewers' names expected below are
  // made of these two parts.
  w.backend.requestAs(user, "POST", QStringLiteral("rpc/set_my_pii"), Json{{"p_first", "Ann"}, {"p_last", "Smit"}});
  w.start();
  {
    ShellOnScreen s(w, user, QSize(1400, 900));
    ShellController &ctl = s.controller();
    ASSERT_TRUE(ctl.state().bootstrapped);
    await(ctl.createNote());
    s.frame();
    const QString noteId = ctl.selectedNote()->id;
    // The note is on the server and shared with Carol to read.
    s.type(QStringLiteral("plan"));
    w.clock.advance(1500);
    await(ctl.flushSave());
    // The share below is inserted straight into the backend with this note's id, so the note has
    // to be there first.
    await(w.app->services()->repositories.flushSyncNow());
    const QString carol = w.backend.createUser(QStringLiteral("carol@example.org"), QStringLiteral("carol-pass-1"));
    w.backend.requestAs(carol, "POST", QStringLiteral("rpc/set_my_pii"), Json{{"p_first", "Carol"}, {"p_last", "Reader"}});
    const Json share = w.backend.insertAs(user, QStringLiteral("shares"),
                                          Json{{"note_id", toStd(noteId)}, {"invited_email", "carol@example.org"}, {"permission", "read"}})[0];
    w.backend.updateAs(carol, QStringLiteral("shares"), "id=eq." + fromStd(share["id"].get<std::string>()),
                       Json{{"grantee_id", toStd(carol)}, {"status", "accepted"}});
    // The user counts as a viewer too: alone with the note the count is 1 and not 0. Count and
    // names are awaited together, since either could come first.
    ASSERT_TRUE(settleUntil([&] { return ctl.session() && ctl.session()->viewerCount() == 1 && !ctl.session()->viewerNames().isEmpty(); }));
    EXPECT_EQ(ctl.session()->viewerNames(), QStringList(QStringLiteral("Ann Smit")));

    // Carol's client joins under Ann's key and calls itself someone else.
    const QString topic = QStringLiteral("realtime:note:") + noteId;
    // Carol's side is a bare realtime socket and not a second app, so that it can send a key and a
    // name of its own choosing.
    RealtimeSocket carols(realtimeUrl(w.backend));
    // The join carries Carol's own access token but the other user's id as its key. Only the token
    // tells the server who is really there.
    carols.send(topic, QStringLiteral("phx_join"),
                realtimeJoin(fromStd(w.backend.signInAs(carol)["access_token"].get<std::string>()), Json::array(), user), "1", "1");
    // The join is answered with the current viewers; waiting for that answer makes sure the
    // channel is joined before Carol announces herself.
    carols.nextEvent("presence_state");
    carols.send(topic, QStringLiteral("presence"),
                Json{{"type", "presence"}, {"event", "track"}, {"payload", {{"name", "Someone Else"}}}}, "2", "1");
    // The count must reach 2 although both clients gave the same key, so the two may not be merged
    // into one viewer.
    s.settle([&] { return ctl.session()->viewerCount() == 2; });
    QStringList names = ctl.session()->viewerNames();
    // The order in which viewers are listed is not part of what is tested, so the names are sorted
    // before they are compared.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Ann Smit"), QStringLiteral("Carol Reader")}));

    // Carol leaves: Ann is alone again.
    carols.socket().close();
    s.settle([&] { return ctl.session()->viewerCount() == 1; });
    EXPECT_EQ(ctl.session()->viewerNames(), QStringList(QStringLiteral("Ann Smit")));
  }
  w.stop();
}

// One window is taken through the tile's menu, the trash, the style settings and the welcome
// notes. After that window has closed, the app's own window is still there, and the last lines
// check that the style settings still reach the app.
TEST(HomeShellEndToEnd, NoteActionsAreReachableFromTheRowMenuTrashWelcomeEntryAndStyleDialogs) {
  AppWorld w;
  const QString user = w.signIn();
  w.start();
  {
    ShellOnScreen s(w, user, QSize(1400, 900));
    ShellController &ctl = s.controller();
    ASSERT_TRUE(ctl.state().bootstrapped);
    const NoteMeta first = await(ctl.repo().createNote(std::nullopt, QStringLiteral("First")));
    const NoteMeta second = await(ctl.repo().createNote(std::nullopt, QStringLiteral("Second")));
    await(ctl.selectFolder(std::nullopt, true));
    await(ctl.selectNote(second, false));
    s.frame();

    // The "⋮" of a tile shows the note menu; "open in new tab" opens that note beside the other.
    auto *list = s.shell->findChild<NoteListView *>();
    ASSERT_NE(list, nullptr);
    int row = -1;
    // The row is found by the note's id. Rows that are not notes give no note, so the pointer is
    // checked before its id is read.
    for (int r = 0; r < list->model()->rowCount(); ++r)
      if (const NoteMeta *n = list->model()->noteAt(r); n && n->id == first.id) row = r;
    ASSERT_GE(row, 0);
    const QRect tile = list->listView()->visualRect(list->model()->index(row, 0));
    // The point lies 6 px inside the right edge at mid-height, where the tile has its menu button;
    // a click further left would open the note.
    QTest::mouseClick(list->listView()->viewport(), Qt::LeftButton, {}, QPoint(tile.right() - 6, tile.center().y()));
    auto *menu = s.shell->findChild<QMenu *>(QStringLiteral("noteMenuPopup"));
    ASSERT_NE(menu, nullptr);
    s.shoot(QStringLiteral("home_shell_row_menu"));
    QAction *newTab = nullptr;
    // The entry is recognised by the key it carries as data, which stays the same in every
    // language, unlike its text.
    for (QAction *a : menu->actions())
      if (a->data().toString() == QLatin1String("newtab")) newTab = a;
    ASSERT_NE(newTab, nullptr);
    newTab->trigger();
    s.settle([&] { return ctl.tabs().tabs().size() == 2; });
    EXPECT_EQ(ctl.selectedNote()->id, first.id);

    // The trash entry shows the trash in the middle column, read afresh.
    await(ctl.repo().notes()->softDeleteNote(second.id));
    ctl.columns().sidebar().setMiddleMode(MiddleMode::trash);
    s.frame();
    auto *trash = s.shell->findChild<TrashPanel *>();
    ASSERT_NE(trash, nullptr);
    EXPECT_TRUE(trash->isVisible());
    // The trash takes the place of the note list in the middle column, so one must be hidden while
    // the other shows; going back to the folder mode swaps them again.
    EXPECT_FALSE(list->isVisible());
    s.settle([&] { return s.shell->noteActions()->actions().trash.items().size() == 1; });
    s.shoot(QStringLiteral("home_shell_trash"));
    ctl.columns().sidebar().setMiddleMode(MiddleMode::folder);
    s.frame();
    EXPECT_TRUE(list->isVisible());

    // The format dialogs read and write the user's settings while the window lives.
    MarkStyle marked = MarkStyle::settingsDefault();
    // The value is turned round and not simply set, so it differs from the default whatever the
    // default is.
    marked.bold = !marked.bold;
    styleSettings().setMarkStyle(marked);
    EXPECT_EQ(w.app->settings()->values().markStyle, marked);

    // The menu's welcome entry asks for the language and creates the welcome folder.
    ctl.onAccountMenu(QStringLiteral("welcome"));
    QDialog *ask = nullptr;
    s.settle([&] {
      // The dialog is looked for among all visible ones without a name; its title, asserted below,
      // makes sure it is the language question.
      for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(top); d && d->isVisible()) ask = d;
      return ask != nullptr;
    });
    ASSERT_NE(ask, nullptr);
    ASSERT_EQ(ask->windowTitle(), QStringLiteral("Which language for the welcome notes?"));
    // Accepting without a choice keeps the language the dialog proposes, here English, which
    // decides the name of the folder awaited below.
    ask->accept();
    // The seeding ends by marking the account; the window closes only after that.
    bool welcomeFolder = false;
    s.settle([&] {
      for (const Folder &f : await(ctl.repo().notes()->fetchFolders()))
        welcomeFolder = welcomeFolder || f.name == welcomeFolderName(QStringLiteral("en"));
      // The mark is read from the signed-in user's metadata and counts as false while the key is
      // missing. The folder found earlier stays remembered, so the two need not turn up in the
      // same round.
      const std::optional<AuthUser> me = w.app->services()->backend.auth().currentUser();
      return welcomeFolder && me && me->userMetadata.value("welcome_seeded", false);
    });
    EXPECT_TRUE(welcomeFolder);
  }
  // The application's own window is still open: the dialogs go on with its settings, not with
  // nothing because another window closed.
  HeadingStyle linkStyle = styleSettings().linkStyle();
  linkStyle.family = QStringLiteral("Lato");
  styleSettings().setLinkStyle(linkStyle);
  EXPECT_EQ(w.app->settings()->values().linkStyle.family, linkStyle.family) << "the open window's settings serve";
}


// With an empty name the first visible dialog found is returned, whichever it is. Callers that
// give no name therefore go on to check the title, the type or a button. Returns nullptr while
// there is none, so it can be asked repeatedly from a settle condition.
QDialog *visibleDialog(const QString &objectName = QString()) {
  for (QWidget *top : QApplication::topLevelWidgets())
    if (auto *d = qobject_cast<QDialog *>(top); d && d->isVisible() && (objectName.isEmpty() || d->objectName() == objectName))
      return d;
  return nullptr;
}

// Goes through the ways from the window to the note actions: the new-note command, a tap on a
// template, emptying the trash, and the phone's sheet. "Plan" is the note that is later trashed
// and deleted for good.
TEST(HomeShellEndToEnd, TemplatesModeEmptyTrashNewNoteAndThePhoneSheetReachTheNoteActions) {
  AppWorld w;
  const QString user = w.signIn();
  w.start();
  ShellOnScreen s(w, user, QSize(1400, 900));
  ShellController &ctl = s.controller();
  ASSERT_TRUE(ctl.state().bootstrapped);
  NoteActions &actions = s.shell->noteActions()->actions();

  // The new-note key creates through the note actions: a new tab on the desktop.
  const NoteMeta plan = await(ctl.repo().createNote(std::nullopt, QStringLiteral("Plan")));
  await(ctl.selectNote(plan, false));
  await(ctl.createNote());
  // "Plan" holds the first tab and the new note adds the second; a new note that replaced "Plan"
  // would leave the count at 1.
  s.settle([&] { return ctl.tabs().tabs().size() == 2; });
  EXPECT_EQ(ctl.selectedNote()->title, QStringLiteral("Untitled")) << "a new note is stored as untitled";

  // Templates mode shows the templates; a tap opens one.
  const NoteMeta daily = await(actions.env().store->createTemplate(Json::object(), QStringLiteral("Daily")));
  ctl.columns().sidebar().setMiddleMode(MiddleMode::templates);
  // The template was made directly in the store, so the lists are read again before the panel is
  // expected to show it.
  await(ctl.refreshSidebar());
  s.frame();
  auto *templates = s.shell->findChild<TemplatesPanel *>();
  ASSERT_NE(templates, nullptr);
  EXPECT_TRUE(templates->isVisible());
  ASSERT_EQ(templates->templates().size(), 1);
  auto *rows = templates->findChild<QListView *>(QStringLiteral("templatesList"));
  const QRect row = rows->visualRect(rows->model()->index(0, 0));
  QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 60, row.center().y()));
  s.settle([&] { return ctl.selectedNote() && ctl.selectedNote()->id == daily.id; });
  s.shoot(QStringLiteral("home_shell_templates"));

  // "Empty trash" asks, deletes for good and shows the emptied trash.
  await(ctl.repo().notes()->softDeleteNote(plan.id));
  ctl.columns().sidebar().setMiddleMode(MiddleMode::trash);
  s.frame();
  s.settle([&] { return actions.trash.items().size() == 1; });
  auto *sidebar = s.shell->findChild<SidebarView *>();
  ASSERT_NE(sidebar, nullptr);
  // The action is a callback that the shell has to set. It is checked before the call because the
  // test calls it directly and does not press a button.
  ASSERT_TRUE(sidebar->onEmptyTrash);
  sidebar->onEmptyTrash();
  QDialog *ask = nullptr;
  s.settle([&] { return (ask = visibleDialog()) != nullptr; });
  ASSERT_NE(ask, nullptr);
  EXPECT_EQ(ask->windowTitle(), QStringLiteral("Empty trash?"));
  ask->accept();
  s.settle([&] { return actions.trash.items().isEmpty(); });
  // The panel's empty list is not taken as proof: the store itself must no longer return the note.
  EXPECT_TRUE(await(ctl.repo().notes()->fetchNotesByIds(QStringList(plan.id))).isEmpty());

  // On the phone the editor level's "more" opens the sheet; its note info row shows the dialog.
  ctl.columns().sidebar().setMiddleMode(MiddleMode::folder);
  s.shell->resize(420, 860);
  s.frame();
  ASSERT_TRUE(ctl.isPhoneLayout());
  // With a note open, narrowing the window leads straight to level 2, the editor. Level 0 is the
  // sidebar and level 1 the note list.
  s.settle([&] { return ctl.phoneLevel() == 2; });
  auto *more = s.shell->findChild<QToolButton *>(QStringLiteral("editorActionsSheet"));
  ASSERT_NE(more, nullptr);
  s.frame();
  ASSERT_TRUE(more->isVisible());
  more->click();
  QDialog *sheet = nullptr;
  s.settle([&] { return (sheet = visibleDialog(QStringLiteral("menuSheet"))) != nullptr; });
  ASSERT_NE(sheet, nullptr);
  auto *list = sheet->findChild<QListWidget *>();
  QListWidgetItem *info = nullptr;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->text() == QStringLiteral("Note info")) info = list->item(i);
  ASSERT_NE(info, nullptr);
  // The signal is emitted directly, so the row need not be scrolled into view for a mouse click.
  Q_EMIT list->itemClicked(info);
  QDialog *infoDialog = nullptr;
  s.settle([&] {
    // The dialog is looked up anew each round and accepted only with the right title, since the
    // sheet may still be the visible dialog for a moment.
    infoDialog = visibleDialog();
    return infoDialog && infoDialog->windowTitle() == QStringLiteral("Note info");
  });
  ASSERT_NE(infoDialog, nullptr);
  // The dialog is closed before the test ends, so that it does not outlast the window it belongs
  // to.
  infoDialog->reject();
  s.frame();
}

// The top bar's wordmark is 30 on the desktop; on the phone 24, and 20 once a note fills it.
TEST(HomeShellEndToEnd, TheTopBarsWordmarkIsSizedForTheLayoutAndTheLevel) {
  AppWorld w;
  const QString user = w.signIn();
  w.start();
  ShellOnScreen s(w, user, QSize(1400, 900));
  ShellController &ctl = s.controller();
  ASSERT_TRUE(ctl.state().bootstrapped);
  auto *wordmark = s.shell->findChild<StartupWordmark *>();
  ASSERT_NE(wordmark, nullptr);
  EXPECT_EQ(wordmark->fontSize(), 30);

  s.shell->resize(420, 860);
  s.frame();
  ASSERT_TRUE(ctl.isPhoneLayout());
  // A phone window without an open note stands on the sidebar, and that is the level at which 24
  // applies.
  ASSERT_EQ(ctl.phoneLevel(), 0);
  EXPECT_EQ(wordmark->fontSize(), 24);
  const int phoneHeight = wordmark->sizeHint().height();

  const NoteMeta plan = await(ctl.repo().createNote(std::nullopt, QStringLiteral("Plan")));
  await(ctl.selectNote(plan, false));
  // Selecting a note moves the phone to the editor by itself, and this step is what makes the
  // wordmark smaller.
  s.settle([&] { return ctl.phoneLevel() == 2; });
  s.frame();
  EXPECT_EQ(wordmark->fontSize(), 20);
  // The layout goes by the size hint, so the hint has to shrink along with the font; otherwise the
  // bar would keep the old height free.
  EXPECT_LT(wordmark->sizeHint().height(), phoneHeight);

  // The note is still open, yet the size returns to 30: on the desktop the level plays no part.
  s.shell->resize(1400, 900);
  s.frame();
  EXPECT_EQ(wordmark->fontSize(), 30);
}

// The welcome notes as a user gets them from the menu: the click on "Create notes" is handled by
// the running event loop, and the seeding alone carries on to the lead note with its picture.
TEST(HomeShellEndToEnd, WelcomeNotesFromTheMenuOpenTheLeadNoteWithItsPicture) {
  AppWorld w;
  const QString user = w.signIn();
  w.start();
  ShellOnScreen s(w, user, QSize(1400, 900));
  ShellController &ctl = s.controller();
  ASSERT_TRUE(ctl.state().bootstrapped);
  ctl.onAccountMenu(QStringLiteral("welcome"));
  // The button belongs to the dialog and disappears with it. A QPointer then becomes null, where a
  // plain pointer would point at freed memory.
  QPointer<QPushButton> create;
  s.settle([&] {
    if (QDialog *ask = visibleDialog())
      for (QPushButton *b : ask->findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("Create notes")) create = b;
    return create != nullptr;
  });
  ASSERT_NE(create, nullptr);
  // The click is queued and so arrives in the event loop that the wait below runs, not in a call
  // made by the test. With the button as the timer's context, nothing is called if it is gone by
  // then.
  QTimer::singleShot(0, create, [create] { QTest::mouseClick(create, Qt::LeftButton); });

  // Watches the window only: the lead note opens and its picture is drawn from the stored bytes.
  auto pictureOfOpenNote = [&]() -> AttachmentBlockWidget * {
    // Each step may find nothing yet: no page, no editor, no attachment or no widget for it. All
    // of these give nullptr, which the wait below reads as "not yet".
    EditorPage *page = s.activePage();
    if (!page || !page->editor()) return nullptr;
    EditorState &state = *page->editorState();
    // Walks the top-level blocks until there is no node at the index, which ends the loop. The
    // first attachment found decides the answer, and the later ones are not looked at.
    for (int i = 0;; ++i) {
      NodePtr node = state.getNodeAtPath(Path{i});
      if (!node) return nullptr;
      if (node->type() == QLatin1String("attachment"))
        return dynamic_cast<AttachmentBlockWidget *>(NodeExtensions::context(*node, state));
    }
  };
  s.settle([&] {
    AttachmentBlockWidget *picture = pictureOfOpenNote();
    return picture && picture->shown() == AttachmentBlockWidget::Shown::picture;
  });
  // Looked up again rather than carried over from the wait, so a picture that never appeared shows
  // up here as a null pointer with its own message.
  AttachmentBlockWidget *picture = pictureOfOpenNote();
  ASSERT_NE(picture, nullptr) << "the lead welcome note did not open";
  // Compared as numbers, so that a failure prints which state the widget was in.
  EXPECT_EQ(int(picture->shown()), int(AttachmentBlockWidget::Shown::picture));
  s.shoot(QStringLiteral("home_shell_welcome_lead"));
}

TEST(HomeShellEndToEnd, TheWindowFollowsAChangeOfLanguageAtOnce) {
  AppWorld w;
  const QString user = w.signIn();
  w.start();
  ShellOnScreen s(w, user, QSize(1400, 900));
  ASSERT_TRUE(s.controller().state().bootstrapped);
  // The scope gets the shell as its parent and is not deleted here. It starts in English, so that
  // the next call is a real change of language and not a first setting.
  auto *scope = new LocalizationScope(LocaleId(QStringLiteral("en")), s.shell.get());
  s.frame();
  scope->setLocale(LocaleId(QStringLiteral("nl")));
  s.frame();
  // The expected texts come from the Dutch table itself, so a change of wording there does not
  // break the test.
  const std::unique_ptr<AppLocalizations> nl = lookupAppLocalizations(LocaleId(QStringLiteral("nl")));
  EXPECT_EQ(s.shell->searchField()->placeholderText(), nl->searchHint());
  auto *list = s.shell->findChild<NoteListView *>();
  ASSERT_NE(list, nullptr);
  // The tool tips are gathered and searched, because the test does not fix which button carries
  // the text; on failure the whole list is printed.
  QStringList listTexts;
  for (QToolButton *b : list->findChildren<QToolButton *>()) listTexts << b->toolTip();
  EXPECT_TRUE(listTexts.contains(nl->newNote())) << listTexts.join(u'|').toStdString();
  // The trash panel is built with the new table (the old one is gone with the switch).
  auto *trash = s.shell->findChild<TrashPanel *>();
  ASSERT_NE(trash, nullptr);
  QStringList trashTexts;
  for (QLabel *l : trash->findChildren<QLabel *>()) trashTexts << l->text();
  EXPECT_TRUE(trashTexts.contains(nl->trashEmpty())) << trashTexts.join(u'|').toStdString();
  s.controller().columns().sidebar().setMiddleMode(MiddleMode::trash);
  s.frame();
  s.shoot(QStringLiteral("home_shell_language_nl"));
}

// Typed into the search field, the results show in the middle column; a found folder and a
// found note open with a click, and each ends the search.
TEST(HomeShellEndToEnd, TypedSearchShowsTheResultsInTheMiddleColumnAndAClickOpensThem) {
  AppWorld w;
  const QString user = w.signIn();
  w.start();
  ShellOnScreen s(w, user, QSize(1400, 900));
  ShellController &ctl = s.controller();
  ASSERT_TRUE(ctl.state().bootstrapped);
  const Folder garden = await(ctl.repo().createFolder(QStringLiteral("Garden plans"), std::nullopt));
  const NoteMeta diary = await(ctl.repo().createNote(std::nullopt, QStringLiteral("Garden diary")));
  // This untitled note gives the root a row that the search must leave out. It also becomes the
  // open note, so the later click on the diary changes the selection.
  await(ctl.createNote());
  await(ctl.refreshSidebar());
  await(ctl.selectFolder(std::nullopt, true));
  s.frame();
  auto *list = s.shell->findChild<NoteListView *>();
  ASSERT_NE(list, nullptr);
  auto *title = list->findChild<QLabel *>(QStringLiteral("folderTitle"));
  ASSERT_NE(title, nullptr);
  // Kept in order to tell later that the full list of the root has come back after the search.
  const int folderRows = list->model()->rowCount();

  // Types as a person does, over an emptied field, and moves the clock on so that the search runs.
  // It returns once the middle column is in search mode and laid out, because clickRow needs rows
  // that have their place.
  auto searchFor = [&](const QString &text) {
    s.shell->searchField()->setFocus();
    s.shell->searchField()->clear();
    QTest::keyClicks(s.shell->searchField(), text);
    w.clock.advance(500);
    s.settle([&] { return ctl.state().middleMode == MiddleMode::search; });
    s.frame();
  };
  auto clickRow = [&](int row) {
    const QRect r = list->listView()->visualRect(list->model()->index(row));
    QTest::mouseClick(list->listView()->viewport(), Qt::LeftButton, {}, r.center());
  };

  searchFor(QStringLiteral("garden"));
  EXPECT_EQ(title->text(), ctl.texts().search());
  // Folders come before notes: row 0 is "Garden plans" and row 1 "Garden diary". The clicks below
  // rely on this order, and the untitled note does not match.
  ASSERT_EQ(list->model()->rowCount(), 2) << "the folder found, then the note found";
  EXPECT_EQ(list->model()->folderAt(0)->id, garden.id);
  EXPECT_EQ(list->model()->noteAt(1)->id, diary.id);
  s.shoot(QStringLiteral("home_shell_search"));
  clickRow(1);
  s.settle([&] { return ctl.selectedNote() && ctl.selectedNote()->id == diary.id; });
  // The opening of the note and the end of the search are awaited one after the other, as they
  // need not happen in the same round.
  s.settle([&] { return ctl.state().middleMode == MiddleMode::folder; });
  s.frame();
  EXPECT_TRUE(s.shell->searchField()->text().isEmpty());
  EXPECT_EQ(list->model()->rowCount(), folderRows) << "the root's list is back";
  EXPECT_GE(list->model()->rowOfNote(diary.id), 0);

  searchFor(QStringLiteral("garden"));
  ASSERT_EQ(list->model()->rowCount(), 2);
  clickRow(0);
  // Clicking a found folder selects it, so what follows the search is that folder's list under its
  // own title, and not the root the search started from.
  s.settle([&] { return ctl.state().selectedFolderId == std::optional<QString>(garden.id); });
  s.frame();
  EXPECT_EQ(ctl.state().middleMode, MiddleMode::folder);
  EXPECT_EQ(title->text(), "Garden plans");
  EXPECT_TRUE(s.shell->searchField()->text().isEmpty());

  searchFor(QStringLiteral("nothing like it"));
  EXPECT_EQ(list->model()->rowCount(), 0);
  bool noResults = false;
  // Only a label that is not hidden within the list counts, since one with this text may exist
  // without being shown.
  for (QLabel *l : list->findChildren<QLabel *>())
    if (l->isVisibleTo(list) && l->text() == ctl.texts().noResults()) noResults = true;
  EXPECT_TRUE(noResults);
  // Emptying the field leaves the search at once: the folder's list is back.
  s.shell->searchField()->clear();
  // The clock is not advanced here: leaving the search has no delay, unlike starting one.
  s.settle([&] { return ctl.state().middleMode == MiddleMode::folder; });
  s.frame();
  EXPECT_EQ(title->text(), "Garden plans");
}

// The window closes while its search, or the opening of what it found, is still under way: what
// answers afterwards (the store's worker, the server) finds nothing of that window, and the next
// window of the same run searches as before.
// The search bar on the high surface-container colour; a tag search shows a filter in front, and
// the clear button, named "Clear search", ends the search.
TEST(HomeShellEndToEnd, TheSearchBarsLookFollowsWhatIsTypedAndItsClearButtonEndsTheSearch) {
  AppWorld w;
  const QString user = w.signIn();
  w.start();
  ShellOnScreen s(w, user, QSize(1400, 900));
  ShellController &ctl = s.controller();
  ASSERT_TRUE(ctl.state().bootstrapped);
  QLineEdit *field = s.shell->searchField();
  QWidget *bar = s.shell->findChild<QWidget *>(QStringLiteral("searchBar"));
  ASSERT_NE(bar, nullptr);
  s.frame();
  // One pixel close to the bar's corner, away from the field's text and icons, is enough to tell
  // its background colour.
  EXPECT_EQ(QColor(bar->grab().toImage().pixel(2, 2)), s.shell->palette().color(QPalette::Button));

  // The field's icons are actions, and the clear button is one of them, told apart by its tool
  // tip. The first other action with an icon is taken as the leading one; if there is none, the
  // empty image matches no expected icon.
  auto leadingIcon = [&] {
    for (QAction *a : field->actions())
      if (!a->icon().isNull() && a->toolTip() != ctl.texts().clearSearch()) return a->icon().pixmap(18).toImage();
    return QImage();
  };
  // Draws the expected icon in the same colour and at the same size of 18, because the two images
  // are compared pixel by pixel.
  auto iconOf = [&](const char *name) {
    return materialIcon(QLatin1String(name), s.shell->palette().color(QPalette::PlaceholderText), 18).pixmap(18).toImage();
  };
  // Looked up at each use, so the test does not hold on to an action that the field may have
  // replaced meanwhile.
  auto clearButton = [&]() -> QAction * {
    for (QAction *a : field->actions())
      if (a->toolTip() == ctl.texts().clearSearch()) return a;
    return nullptr;
  };
  EXPECT_EQ(leadingIcon(), iconOf("search"));
  ASSERT_NE(clearButton(), nullptr);
  EXPECT_FALSE(clearButton()->isVisible()) << "nothing to clear yet";

  field->setFocus();
  // The leading "#" makes this a tag search. The icon changes with the typing itself, before the
  // clock has moved and a search has run.
  QTest::keyClicks(field, QStringLiteral("#wo"));
  s.frame();
  EXPECT_EQ(leadingIcon(), iconOf("filter_list"));
  EXPECT_TRUE(clearButton()->isVisible());
  // A step of 120 is enough for the tag search to start here; the text searches in the other tests
  // are given 500.
  w.clock.advance(120);
  s.settle([&] { return ctl.state().middleMode == MiddleMode::search; });

  // Nothing is awaited after this: the field, the mode and the icon must all be back once the
  // frame has passed.
  clearButton()->trigger();
  s.frame();
  EXPECT_TRUE(field->text().isEmpty());
  EXPECT_EQ(ctl.state().middleMode, MiddleMode::folder);
  EXPECT_EQ(leadingIcon(), iconOf("search"));
}

// Closes the window at three moments: while the search runs, while a found note opens and while a
// found folder opens. Each case has a world of its own. The app is stopped as well, late answers
// are let in, and then a new window must still search properly.
TEST(HomeShellEndToEnd, AWindowClosedWhileItsSearchIsUnderWayLeavesNothingThatRunsLater) {
  enum class Step { searching, openingFoundNote, openingFoundFolder };
  for (const Step step : {Step::searching, Step::openingFoundNote, Step::openingFoundFolder}) {
    SCOPED_TRACE(int(step));
    AppWorld w;
    const QString user = w.signIn();
    w.start();
    {
      ShellOnScreen s(w, user, QSize(1400, 900));
      ShellController &ctl = s.controller();
      ASSERT_TRUE(ctl.state().bootstrapped);
      await(ctl.repo().createFolder(QStringLiteral("Garden plans"), std::nullopt));
      await(ctl.repo().createNote(std::nullopt, QStringLiteral("Garden diary")));
      await(ctl.refreshSidebar());
      await(ctl.selectFolder(std::nullopt, true));
      s.frame();
      auto *list = s.shell->findChild<NoteListView *>();
      ASSERT_NE(list, nullptr);
      s.shell->searchField()->setFocus();
      QTest::keyClicks(s.shell->searchField(), QStringLiteral("garden"));
      // The clock step sets the search going. In the first case the block ends right after it, so
      // the window is destroyed with the answer still to come.
      w.clock.advance(500);
      if (step != Step::searching) {
        s.settle([&] { return ctl.state().middleMode == MiddleMode::search && list->model()->rowCount() == 2; });
        s.frame();
        // The results list the folder first, so row 1 is the note and row 0 the folder.
        const int row = step == Step::openingFoundNote ? 1 : 0;
        const QRect r = list->listView()->visualRect(list->model()->index(row));
        QTest::mouseClick(list->listView()->viewport(), Qt::LeftButton, {}, r.center());
      }
      // The window goes at once, before the store or the server has answered.
    }
    w.stop();
    // Whatever was under way answers now, with the window and the app gone.
    QThreadPool::globalInstance()->waitForDone();
    // An event that is handled may post another, hence several rounds. Deferred deletions are sent
    // explicitly, because processEvents() on its own does not carry them out outside a running
    // event loop.
    for (int i = 0; i < 20; ++i) {
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The same world starts again with what it had stored. The word "diary" occurs only in the
    // note's title, so one note and no folder is expected.
    w.start();
    ShellOnScreen again(w, user, QSize(1400, 900));
    ShellController &ctl = again.controller();
    ASSERT_TRUE(ctl.state().bootstrapped);
    again.shell->searchField()->setFocus();
    again.shell->searchField()->clear();
    QTest::keyClicks(again.shell->searchField(), QStringLiteral("diary"));
    w.clock.advance(500);
    again.settle([&] { return ctl.state().middleMode == MiddleMode::search && ctl.state().searchNotes.size() == 1; });
  }
}

// The stored note has Markdown marks and a link in its source. After an edit in the window it must
// still be a Markdown note, while the text kept for lists and searches holds the words alone.
TEST(HomeShellEndToEnd, aMarkdownNoteEditedInTheWindowIsSearchedByItsTextNotItsSyntax) {
  AppWorld w;
  const QString user = w.signIn();
  w.start();
  ShellOnScreen s(w, user, QSize(1400, 900));
  ShellController &ctl = s.controller();
  ASSERT_TRUE(ctl.state().bootstrapped);
  const NoteMeta note = await(ctl.repo().createNote(std::nullopt, QStringLiteral("Agent notes")));
  await(ctl.repo().notes()->updateNote(note.id, markdownContent(QStringLiteral("A **bold** [claim](https://x.nl)\n")),
                                       std::nullopt, QStringLiteral("A bold claim")));
  // The note is fetched again because the copy made at creation dates from before the content was
  // set.
  await(ctl.selectNote(await(ctl.repo().notes()->fetchNotesByIds({note.id})).first()));
  s.frame();
  ASSERT_NE(s.activePage(), nullptr);

  s.type(QStringLiteral("Zebra "));
  // Asserted before the next line, which reads the value out of the optional.
  ASSERT_TRUE(ctl.session()->pendingContent().has_value());
  ASSERT_TRUE(isMarkdownContent(*ctl.session()->pendingContent())) << "the note stays a Markdown note";
  w.clock.advance(1500);
  await(ctl.flushSave());

  const QList<NoteMeta> saved = await(ctl.repo().notes()->fetchNotesByIds({note.id}));
  ASSERT_EQ(saved.size(), 1);
  // The typed "Zebra " stands in front of "A bold claim": the asterisks of the bold word and the
  // address of the link are gone, and the link's label stays.
  EXPECT_EQ(saved.first().snippet, "Zebra A bold claim");
}

// The text of a PDF file as pdftotext reads it.
QString pdfFileText(const QString &path) {
  // The dash makes pdftotext write to its standard output. If the program is not installed or does
  // not finish within 30 seconds, the text comes back empty or cut short, and the caller's check
  // for words fails.
  QProcess process;
  process.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
  process.waitForFinished(30000);
  return QString::fromUtf8(process.readAllStandardOutput());
}

// Clicks the row of the export chooser's list whose value is `value`.
void clickExportChoice(const QString &value) {
  // An assertion that fails in here ends only this helper and not the test that called it. The
  // test goes on to its next wait with the failure recorded.
  QDialog *dialog = visibleDialog(QStringLiteral("exportDialog"));
  ASSERT_NE(dialog, nullptr);
  auto *row = dialog->findChild<QAbstractButton *>(QStringLiteral("exportOption_") + value);
  ASSERT_NE(row, nullptr) << "no choice " << value.toStdString();
  QTest::mouseClick(row, Qt::LeftButton);
}

// One note with a heading, a ticked item, code, a table, a formula and a picture goes both ways:
// as a PDF from the export dialogs, and through the print dialog into a file. The results are then
// read back from the written files.
TEST(HomeShellEndToEnd, theOpenNoteGoesToPdfFromTheExportChooserAndOnPaperFromItsMenu) {
  AppWorld w;
  const QString user = w.signIn();
  w.start();
  ShellOnScreen s(w, user, QSize(1400, 900));
  ShellController &ctl = s.controller();
  ASSERT_TRUE(ctl.state().bootstrapped);
  QTemporaryDir out;
  const NoteMeta note = await(ctl.repo().createNote(std::nullopt, QStringLiteral("Trip")));
  // A picture stored as the note's attachment, a table and a formula go to paper too.
  QImage photo(64, 32, QImage::Format_RGB32);
  photo.fill(Qt::darkCyan);
  QByteArray png;
  QBuffer pngBuffer(&png);
  // The picture is encoded in memory; the buffer has to be open for writing before the image can
  // be saved into it.
  pngBuffer.open(QIODevice::WriteOnly);
  photo.save(&pngBuffer, "PNG");
  // The returned path goes into the attachment block further down, and that is how the page finds
  // the stored bytes.
  const QString picturePath = await(ctl.repo().notes()->uploadAttachmentBytes(
      png, QStringLiteral("map.png"), QStringLiteral("0123456789abcdef"), QStringLiteral("image/png")));
  Json cell = {{"type", "table/cell"},
               {"data", {{"rowPosition", 0}, {"colPosition", 0}}},
               {"children", {{{"type", "paragraph"}, {"data", {{"delta", {{{"insert", "sleeping bag"}}}}}}}}}};
  // In these nested braces, a list whose entries are all pairs that begin with a string becomes an
  // object, and other lists become arrays. The single cell is wrapped with Json::array, because
  // braces round one Json value could also be read as a copy of it.
  const Json content = {
      {"document",
       {{"type", "page"},
        {"children",
         {{{"type", "heading"}, {"data", {{"level", 1}, {"delta", {{{"insert", "Packing"}}}}}}},
          {{"type", "todo_list"}, {"data", {{"checked", true}, {"delta", {{{"insert", "tent"}}}}}}},
          {{"type", "code"}, {"data", {{"delta", {{{"insert", "ls -la"}}}}}}},
          {{"type", "table"}, {"data", {{"rowsLen", 1}, {"colsLen", 1}}}, {"children", Json::array({cell})}},
          {{"type", "math"}, {"data", {{"formula", "e^{i\\pi}"}}}},
          {{"type", "attachment"},
           {"data", {{"storage_path", toStd(picturePath)}, {"mime", "image/png"}, {"file_name", "map.png"}}}}}}}}};
  await(ctl.repo().notes()->updateNote(note.id, content, std::nullopt, QStringLiteral("Packing tent")));
  await(ctl.selectFolder(std::nullopt, true));
  await(ctl.selectNote(await(ctl.repo().notes()->fetchNotesByIds({note.id})).first()));
  s.frame();

  // Export: the menu's entry, then the open note, then PDF, then the save dialog.
  const QString exported = out.filePath(QStringLiteral("Trip.pdf"));
  ctl.onAccountMenu(QStringLiteral("export"));
  s.settle([] { return visibleDialog(QStringLiteral("exportDialog")) != nullptr; });
  clickExportChoice(QStringLiteral("note"));
  s.settle([] { return visibleDialog(QStringLiteral("exportDialog")) != nullptr; });
  // The export asks twice in dialogs of the same name, first what to export and then in which
  // format. The row looked up inside the dialog shows which of the two is open.
  clickExportChoice(QStringLiteral("pdf"));
  QFileDialog *save = nullptr;
  // No name is given, so whatever dialog is visible gets tried; the cast gives null until it is a
  // file dialog.
  s.settle([&] { return (save = qobject_cast<QFileDialog *>(visibleDialog())) != nullptr; });
  ASSERT_NE(save, nullptr);
  // The section after the last slash is the bare file name, so a proposal such as "/home/Trip.pdf"
  // gives "Trip.pdf", the note's title with its ending.
  EXPECT_EQ(save->selectedFiles().value(0).section(QLatin1Char('/'), -1), QStringLiteral("Trip.pdf"));
  save->selectFile(exported);
  // QFileDialog declares accept() protected, while QDialog has it public. The cast makes the call
  // possible, and as the method is virtual, the file dialog's own version still runs.
  static_cast<QDialog *>(save)->accept();
  s.settle([&] { return QFile::exists(exported); });
  const QString text = pdfFileText(exported);
  EXPECT_TRUE(text.contains(QLatin1String("Trip")) && text.contains(QLatin1String("Packing")) &&
              text.contains(QLatin1String("tent")) && text.contains(QLatin1String("ls -la")) &&
              text.contains(QLatin1String("sleeping bag")))
      << text.toStdString();
  QFile exportedFile(exported);
  ASSERT_TRUE(exportedFile.open(QIODevice::ReadOnly));
  // Pictures leave no trace in the extracted text, so the raw file is searched for the entry with
  // which PDF marks an image object.
  EXPECT_TRUE(exportedFile.readAll().contains("/Subtype /Image")) << "the stored picture is on the page";

  // Print: the note menu's entry, then the print dialog, printing into a file.
  auto *list = s.shell->findChild<NoteListView *>();
  ASSERT_NE(list, nullptr);
  const QRect tile = list->listView()->visualRect(list->model()->index(0, 0));
  QTest::mouseClick(list->listView()->viewport(), Qt::LeftButton, {}, QPoint(tile.right() - 6, tile.center().y()));
  auto *menu = s.shell->findChild<QMenu *>(QStringLiteral("noteMenuPopup"));
  ASSERT_NE(menu, nullptr);
  QAction *print = nullptr;
  for (QAction *a : menu->actions())
    if (a->data().toString() == QLatin1String("print")) print = a;
  ASSERT_NE(print, nullptr);
  // The entry is chosen with the keyboard: it is made the active one, and Return then triggers it
  // and closes the menu, as it would for a person.
  menu->setActiveAction(print);
  QTest::keyClick(menu, Qt::Key_Return);
  QPrintDialog *dialog = nullptr;
  s.settle([&] { return (dialog = qobject_cast<QPrintDialog *>(visibleDialog(QStringLiteral("printDialog")))) != nullptr; });
  ASSERT_NE(dialog, nullptr);
  // The print job takes its name from the note's title.
  EXPECT_EQ(dialog->printer()->docName(), QStringLiteral("Trip"));
  const QString printed = out.filePath(QStringLiteral("printed.pdf"));
  // Without a print server the dialog offers printing to a file.
  auto *fileName = dialog->findChild<QLineEdit *>(QStringLiteral("filename"));
  // The field is part of Qt's own print dialog and is found by the object name Qt gives it. It
  // must be there before the path is typed.
  ASSERT_NE(fileName, nullptr);
  fileName->selectAll();
  QTest::keyClicks(fileName, printed);
  QPushButton *ok = nullptr;
  // The dialog may hold more than one button box, and button() gives null for a box without an OK
  // button, so each box is asked.
  for (QDialogButtonBox *box : dialog->findChildren<QDialogButtonBox *>())
    if (QPushButton *button = box->button(QDialogButtonBox::Ok)) ok = button;
  ASSERT_NE(ok, nullptr);
  QTest::mouseClick(ok, Qt::LeftButton);
  // The size is awaited and not the mere existence, because a file can be there before anything is
  // written to it.
  s.settle([&] { return QFileInfo(printed).size() > 0; });
  const QString paper = pdfFileText(printed);
  EXPECT_TRUE(paper.contains(QLatin1String("Packing")) && paper.contains(QLatin1String("ls -la"))) << paper.toStdString();
}

}  // namespace home_shell_test
