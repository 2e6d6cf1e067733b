#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QTimer>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QMenu>
#include <QToolButton>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>

#include <QListView>

#include "app/data/notes_repo.h"
#include "app/data/repository_factory.h"
#include "app/data/sync_engine.h"
#include "app/data/verbinding.h"
#include "app/shell/app_context.h"
#include "app/shell/notelist/note_list_model.h"
#include "app/shell/shell_repo.h"
#include "app/shell/notelist/note_list_view.h"
#include "app/shell/sidebar/sidebar_view.h"
#include "app/l10n/localization_scope.h"
#include "app/lock/pin_pad.h"
#include "app/vault/vault_api.h"
#include "app/widgets/centered_flash.h"
#include "app/editing/note_find_bar.h"
#include "app/vault/vault_errors.h"
#include "app/vault/vault_note_draft.h"
#include "app/vault/vault_note_editor.h"
#include "app/page/editor_page.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include <QListWidget>
#include <QLineEdit>
#include "app/vault/vault_screen.h"
#include "app/vault/vault_session.h"
#include "tests/app/shell/shell_on_screen.h"
#include "tests/app/theme/vault_on_screen.h"
#include "tests/support/widget_inspector.h"

using namespace shell_on_screen;

namespace {

// The note menu of the note list's row for `noteId`, opened with its "⋮" as a person does.
QMenu *openRowMenu(ShellOnScreen &s, const QString &noteId) {
  auto *list = s.shell->findChild<NoteListView *>();
  if (!list) return nullptr;
  for (int r = 0; r < list->model()->rowCount(); ++r) {
    const NoteMeta *n = list->model()->noteAt(r);
    if (!n || n->id != noteId) continue;
    const QRect tile = list->listView()->visualRect(list->model()->index(r, 0));
    QTest::mouseClick(list->listView()->viewport(), Qt::LeftButton, {}, QPoint(tile.right() - 6, tile.center().y()));
    return s.shell->findChild<QMenu *>(QStringLiteral("noteMenuPopup"));
  }
  return nullptr;
}

void choose(QMenu *menu, const char *value) {
  for (QAction *a : menu->actions())
    if (a->data().toString() == QLatin1String(value)) {
      menu->setActiveAction(a);
      QTest::keyClick(menu, Qt::Key_Return);
      return;
    }
  ADD_FAILURE() << "no menu entry " << value;
}

Json serverRow(AppWorld &w, const QString &user, const QString &id) {
  const Json rows = w.backend.requestAs(user, "GET", QStringLiteral("notes?select=*&id=eq.") + id).second;
  return rows.is_array() && !rows.empty() ? rows.front() : Json::object();
}

// A signed-in user's home window, wide, in English.
struct VaultWindow {
  AppWorld w;
  QString user;
  std::unique_ptr<ShellOnScreen> screen;
  // `quitOnSignals`: SIGTERM quits the app as it quits its own run.
  explicit VaultWindow(bool quitOnSignals = false) : user(w.signIn()) {
    w.quitOnSignals = quitOnSignals;
    w.start();
    showHome();
  }
  void showHome() {
    screen = std::make_unique<ShellOnScreen>(w, user, QSize(1400, 900));
    new LocalizationScope(LocaleId(QStringLiteral("en")), screen->shell.get());
  }
  // The app quits as its window's close does, with the home still up; `start` and `showHome`
  // begin the next run over the same store and server.
  void quit() {
    await(w.app->exit());
    screen.reset();
    w.stop();
  }
  ShellOnScreen &s() { return *screen; }
  ShellController &ctl() { return screen->controller(); }
  VaultSession &vault() { return *w.app->vaultSession(); }
  Json row(const QString &id) { return serverRow(w, user, id); }
  // Every live vault note as "title: text", sorted and joined by " | "; needs the vault unlocked.
  std::string vaultTexts() {
    QStringList texts;
    for (const Json &row : await(vault().api().fetchVaultNotes())) {
      const OpenedNote opened = vault().decryptNote(fromStd(row["ciphertext"].get<std::string>()),
                                                    fromStd(row["note_key_wrapped"].get<std::string>()));
      texts << opened.title + QStringLiteral(": ") + VaultSession::plainText(opened.content);
    }
    texts.sort();
    return texts.join(QStringLiteral(" | ")).toStdString();
  }
  bool inLocalStore(const QString &id) {
    for (const NoteMeta &n : await(ctl().repo().fetchNotes(std::nullopt, NoteSort::titleAsc)))
      if (n.id == id) return true;
    return false;
  }
};

// The pad on screen now (the views build a new one whenever their error line changes).
PinPad *shownPad(QWidget *screen) {
  for (PinPad *pad : screen->findChildren<PinPad *>(QStringLiteral("vaultPinPad")))
    if (pad->isVisible()) return pad;
  return nullptr;
}

void typePin(AppWorld &w, ShellOnScreen &s, QWidget *screen, const QString &pin) {
  PinPad *pad = nullptr;
  s.settle([&] { return (pad = shownPad(screen)) != nullptr; });
  ASSERT_NE(pad, nullptr);
  QTest::keyClicks(pad, pin);
  w.clock.advance(PinPad::submitPauseMs);
  s.frame();
}

// The setup view's pad given `pin` twice; the recovery code's "I saved it" once it shows.
QPushButton *setUpWithPad(AppWorld &w, ShellOnScreen &s, QWidget *screen, const QString &pin) {
  typePin(w, s, screen, pin);
  typePin(w, s, screen, pin);
  QPushButton *saved = nullptr;
  s.settle([&] {
    for (QWidget *top : QApplication::topLevelWidgets())
      for (QPushButton *b : top->findChildren<QPushButton *>(QStringLiteral("vaultRecoveryDone")))
        if (b->isVisible()) saved = b;
    return saved != nullptr;
  });
  return saved;
}

// The vault screen on show, once it shows `body` (with a list read, for the unlocked body).
VaultScreen *vaultScreenShowing(ShellOnScreen &s, VaultScreenController::Body body) {
  VaultScreen *screen = nullptr;
  s.settle([&] {
    screen = s.shell->findChild<VaultScreen *>();
    if (!screen || screen->controller().body() != body) return false;
    return body != VaultScreenController::Body::unlocked || screen->controller().items().has_value();
  });
  return screen;
}

// The sidebar's "Vault" entry clicked; the vault screen once it shows `body`.
VaultScreen *openVaultFromSidebar(ShellOnScreen &s, VaultScreenController::Body body) {
  QToolButton *entry = nullptr;
  for (QToolButton *b : s.shell->findChildren<QToolButton *>())
    if (b->text() == QStringLiteral("Vault") && b->isVisible()) entry = b;
  if (!entry) {
    ADD_FAILURE() << "no vault entry in the sidebar";
    return nullptr;
  }
  QTest::mouseClick(entry, Qt::LeftButton);
  return vaultScreenShowing(s, body);
}

using vault_on_screen::clickVaultRow;

// The inline editor on show once it can be typed into.
VaultNoteEditor *readyInlineEditor(ShellOnScreen &s, VaultScreen *screen) {
  VaultNoteEditor *editor = nullptr;
  s.settle([&] { return (editor = screen->inlineEditor()) && editor->isVisible() && editor->page() && editor->page()->editor(); });
  return editor;
}

// `text` typed at the end of the open note's first line, with key events into the focused editor.
void typeAtLineEnd(ShellOnScreen &s, VaultNoteEditor *editor, const QString &text) {
  QTest::mouseClick(editor->page()->editor()->viewport(), Qt::LeftButton, {}, QPoint(40, 20));
  s.frame();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
  QTest::keyClicks(QApplication::focusWidget(), text);
  s.frame();
}

// What the editor shows of the note's content, one line per block.
QString shownText(VaultNoteEditor *editor) {
  const std::optional<Json> content = editor && editor->page() ? editor->page()->contentToSave() : std::nullopt;
  return content ? VaultSession::plainText(*content) : QString();
}

// Whether a message holding `part` shows in one of the app's windows.
bool messageShown(const QString &part) {
  for (QWidget *top : QApplication::topLevelWidgets())
    for (QLabel *label : top->findChildren<QLabel *>())
      if (label->isVisible() && label->text().contains(part)) return true;
  return false;
}

struct OfflineEdit {
  QString noteId;
  SealedNote first;
  VaultScreen *screen = nullptr;
};

// A vault set up with the PIN 135790 and one note, "Plans" (first sealed as `first`), opened on the
// vault screen; then the server refuses connections and `text` is typed into the note, past its
// save delay: the edit waits unsent. No screen when a step failed.
OfflineEdit typeOfflineIntoAVaultNote(VaultWindow &h, const QString &text) {
  ShellOnScreen &s = h.s();
  VaultSession &vault = h.vault();
  OfflineEdit edit;
  await(vault.setup(QStringLiteral("135790")));
  edit.first = vault.encryptNote(QStringLiteral("Plans"), Json::object());
  edit.noteId = await(vault.api().createVaultNote(edit.first.ciphertext, edit.first.noteKeyWrapped));
  VaultScreen *screen = openVaultFromSidebar(s, VaultScreenController::Body::unlocked);
  if (!screen) return edit;
  screen->openNote(screen->controller().items()->at(0));
  VaultNoteEditor *editor = nullptr;
  s.settle([&] { return (editor = screen->inlineEditor()) && editor->page() && editor->page()->editor(); });
  if (!editor) return edit;

  h.w.backend.setRefuseConnections(true);
  await(h.w.app->services()->repositories.flushSyncNow());
  if (h.w.app->context().verbinding.value() != Verbinding::offline) {
    ADD_FAILURE() << "still online";
    return edit;
  }
  QTest::mouseClick(editor->page()->editor()->viewport(), Qt::LeftButton, {}, QPoint(40, 20));
  s.frame();
  QTest::keyClicks(QApplication::focusWidget(), text);
  h.w.clock.advance(VaultNoteDraft::saveDelayMs);
  s.settle([&] { return editor->draft().dirty() && !editor->draft().saving(); });
  edit.screen = screen;
  return edit;
}

// A rich note's content of one paragraph.
Json oneParagraph(const char *text) {
  Json content = Json::parse(R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":""}]}}]}})");
  content["document"]["children"][0]["data"]["delta"][0]["insert"] = text;
  return content;
}

// The next run over the same store and server: the vault opened from the sidebar and unlocked with
// the pad, once what the last run kept has gone out. None when a step failed.
VaultScreen *unlockInTheNextRun(VaultWindow &h) {
  h.w.start();
  h.showHome();
  VaultScreen *screen = openVaultFromSidebar(h.s(), VaultScreenController::Body::unlock);
  if (!screen) return nullptr;
  typePin(h.w, h.s(), screen, QStringLiteral("135790"));
  h.s().settle([&] { return h.vault().unlocked() && h.vault().unsentCount() == 0; });
  return screen;
}

TEST(VaultHomeWindow, ANoteMovedIntoTheVaultIsCiphertextEverywhereAndComesBackInClear) {
  VaultWindow h;
  ShellOnScreen &s = h.s();
  ShellController &ctl = h.ctl();
  VaultSession &vault = h.vault();
  const QString code = await(vault.setup(QStringLiteral("135790")));

  const NoteMeta note = await(ctl.repo().createNote(std::nullopt, QStringLiteral("Diary")));
  await(ctl.selectFolder(std::nullopt, true));
  await(ctl.selectNote(note, false));
  s.frame();
  s.type(QStringLiteral("secret words"));
  // Typed a moment ago: the move itself saves and syncs it before sealing.
  QMenu *menu = openRowMenu(s, note.id);
  ASSERT_NE(menu, nullptr);
  choose(menu, "tovault");
  s.settle([&] { return h.row(note.id).value("is_vault", Json(false)) == Json(true); });
  const Json sealed = h.row(note.id);
  EXPECT_EQ(sealed["title"], Json(VaultApi::placeholderTitle));
  EXPECT_EQ(sealed.dump().find("secret"), std::string::npos);
  const OpenedNote opened = vault.decryptNote(fromStd(sealed["ciphertext"].get<std::string>()),
                                              fromStd(sealed["note_key_wrapped"].get<std::string>()));
  EXPECT_NE(opened.content.dump().find("secret words"), std::string::npos);
  // The local store keeps no plain copy, and the list no longer shows it.
  s.settle([&] { return !h.inLocalStore(note.id); });
  EXPECT_EQ(ctl.sessionFor(note.id), nullptr);

  // The sidebar's vault entry opens the vault: the note is listed under its own title.
  VaultScreen *screen = openVaultFromSidebar(s, VaultScreenController::Body::unlocked);
  ASSERT_NE(screen, nullptr);
  ASSERT_FALSE(screen->controller().items()->isEmpty());
  EXPECT_EQ(screen->controller().items()->front().title, QStringLiteral("Diary"));
  s.shoot(QStringLiteral("vault_list"));

  // Locked with the lock button: the unlock view comes.
  auto *lock = screen->findChild<QToolButton *>(QStringLiteral("vaultLock"));
  ASSERT_NE(lock, nullptr);
  QTest::mouseClick(lock, Qt::LeftButton);
  s.settle([&] { return vault.locked(); });
  EXPECT_EQ(screen->controller().body(), VaultScreenController::Body::unlock);
  EXPECT_EQ(screen->inlineEditor(), nullptr);
  s.shoot(QStringLiteral("vault_locked"));

  // Back in clear: unlocked by the recovery code, moved out, and synced into the local store.
  await(vault.unlockWithRecovery(code));
  s.settle([&] { return screen->controller().body() == VaultScreenController::Body::unlocked; });
  await(screen->controller().moveOut(screen->controller().items()->front(), std::nullopt));
  const Json plain = h.row(note.id);
  EXPECT_EQ(plain["is_vault"], false);
  EXPECT_EQ(plain["title"], Json("Diary"));
  EXPECT_NE(plain["content"].dump().find("secret words"), std::string::npos);
  await(h.w.app->services()->repositories.flushSyncNow());
  s.settle([&] { return h.inLocalStore(note.id); });
}

// The rows of the sidebar's "Recently opened" section, by note.
QStringList recentRowIds(ShellOnScreen &s) {
  QStringList ids;
  auto *sidebar = s.shell->findChild<SidebarView *>();
  auto *rows = sidebar ? qobject_cast<QListWidget *>(sidebar->sectionBody(QStringLiteral("recent"))) : nullptr;
  if (!rows || !rows->isVisible()) return ids;
  for (int i = 0; i < rows->count(); ++i) ids << rows->item(i)->data(Qt::UserRole).toString();
  return ids;
}

// A note opened from the list and then moved into the vault leaves "Recently opened" (on screen, in
// the local store and among the server's opens), so its title shows nowhere outside the vault.
TEST(VaultHomeWindow, ANoteMovedIntoTheVaultLeavesTheRecentList) {
  VaultWindow h;
  ShellOnScreen &s = h.s();
  ShellController &ctl = h.ctl();
  await(h.vault().setup(QStringLiteral("135790")));
  const NoteMeta note = await(ctl.repo().createNote(std::nullopt, QStringLiteral("Letters")));
  const NoteMeta other = await(ctl.repo().createNote(std::nullopt, QStringLiteral("Shopping")));
  await(h.w.app->services()->repositories.flushSyncNow());
  await(ctl.selectFolder(std::nullopt, true));
  s.frame();

  // Opened with a click on its row, as a person does; then the other one.
  auto *list = s.shell->findChild<NoteListView *>();
  ASSERT_NE(list, nullptr);
  for (const NoteMeta &n : {note, other}) {
    int row = -1;
    for (int r = 0; r < list->model()->rowCount(); ++r)
      if (list->model()->noteAt(r) && list->model()->noteAt(r)->id == n.id) row = r;
    ASSERT_GE(row, 0);
    const QRect tile = list->listView()->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->listView()->viewport(), Qt::LeftButton, {}, QPoint(tile.left() + 40, tile.center().y()));
    s.settle([&] { return ctl.selectedNote() && ctl.selectedNote()->id == n.id; });
  }
  s.settle([&] { return recentRowIds(s).contains(note.id) && recentRowIds(s).contains(other.id); });

  QMenu *menu = openRowMenu(s, note.id);
  ASSERT_NE(menu, nullptr);
  choose(menu, "tovault");
  s.settle([&] { return h.row(note.id).value("is_vault", Json(false)) == Json(true); });
  s.settle([&] { return !recentRowIds(s).contains(note.id) && !h.inLocalStore(note.id); });
  EXPECT_TRUE(recentRowIds(s).contains(other.id));
  for (const NoteMeta &n : ctl.state().recentNotes) EXPECT_NE(n.id, note.id);
  for (QLabel *label : s.shell->findChildren<QLabel *>())
    if (label->isVisible()) { EXPECT_NE(label->text(), QStringLiteral("Letters")); }
  // Nor does the server keep it among the user's opens (their removal goes out after the local one).
  auto serverOpens = [&] {
    return h.w.backend.requestAs(h.user, "GET", QStringLiteral("note_opens?select=note_id&note_id=eq.") + note.id).second;
  };
  s.settle([&] { return serverOpens() == Json::array(); });
  EXPECT_EQ(serverOpens(), Json::array());
  s.shoot(QStringLiteral("vault_moved_recent_gone"));

  // A later reload of the sidebar (a sync, another open) does not bring it back.
  await(h.w.app->services()->repositories.flushSyncNow());
  await(ctl.refreshSidebar());
  s.frame();
  EXPECT_FALSE(recentRowIds(s).contains(note.id));
}

TEST(VaultHomeWindow, ANoteWithChangesTheServerHasNotGotStaysOutOfTheVault) {
  VaultWindow h;
  ShellOnScreen &s = h.s();
  ShellController &ctl = h.ctl();
  await(h.vault().setup(QStringLiteral("135790")));
  const NoteMeta note = await(ctl.repo().createNote(std::nullopt, QStringLiteral("Offline")));
  await(h.w.app->services()->repositories.flushSyncNow());
  await(ctl.repo().notes()->updateNote(note.id, Json{{"document", {{"type", "page"}, {"children", Json::array()}}}},
                                       std::nullopt, QStringLiteral("edited"), QStringLiteral("Offline edited")));
  // Pushes fail from now on: the edit stays unsent.
  h.w.backend.failRoute("PATCH", QStringLiteral("/rest/v1/notes*"), 503);
  h.w.backend.failRoute("POST", QStringLiteral("/rest/v1/notes*"), 503);
  await(ctl.selectFolder(std::nullopt, true));
  s.frame();
  QMenu *menu = openRowMenu(s, note.id);
  ASSERT_NE(menu, nullptr);
  choose(menu, "tovault");
  s.settle([&] {
    for (QLabel *label : s.shell->findChildren<QLabel *>())
      if (label->isVisible() && label->text() == QStringLiteral("This needs an internet connection")) return true;
    return false;
  });
  EXPECT_EQ(h.row(note.id)["is_vault"], false);
  EXPECT_TRUE(h.inLocalStore(note.id));
}

TEST(VaultHomeWindow, SetUpFromTheSidebarWithTheKeyboardThenLockAndUnlock) {
  VaultWindow h;
  ShellOnScreen &s = h.s();
  VaultSession &vault = h.vault();
  VaultScreen *screen = openVaultFromSidebar(s, VaultScreenController::Body::setup);
  ASSERT_NE(screen, nullptr);
  s.shoot(QStringLiteral("vault_setup"));

  // Two different PINs: the mismatch line, and the first PIN asked again.
  typePin(h.w, s, screen, QStringLiteral("111111"));
  typePin(h.w, s, screen, QStringLiteral("222222"));
  s.settle([&] { PinPad *pad = shownPad(screen); return pad && pad->errorText() == QStringLiteral("The codes do not match"); });
  QPushButton *saved = setUpWithPad(h.w, s, screen, QStringLiteral("135790"));
  ASSERT_NE(saved, nullptr);
  EXPECT_TRUE(vault.unlocked());
  s.shoot(QStringLiteral("vault_recovery_code"));
  QTest::mouseClick(saved, Qt::LeftButton);
  s.settle([&] { return screen->controller().items().has_value(); });
  EXPECT_TRUE(screen->controller().items()->isEmpty());
  // The empty vault says so in the middle of the list pane, not on its first line.
  QWidget *empty = screen->emptyList();
  ASSERT_NE(empty, nullptr);
  s.settle([&] { return empty->isVisible(); });
  EXPECT_FALSE(screen->list()->isVisible());
  QLabel *text = empty->findChild<QLabel *>();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), QStringLiteral("The vault is empty."));
  QWidget *pane = screen->list()->parentWidget()->parentWidget();
  const QRect place(pane->mapTo(screen, QPoint(0, 0)), pane->size());
  const QPoint middle = text->mapTo(screen, text->rect().center());
  EXPECT_LE(std::abs(middle.y() - place.center().y()), 12) << middle.y() << " in " << place.top() << ".." << place.bottom();
  EXPECT_LE(std::abs(middle.x() - place.center().x()), 12) << middle.x() << " in " << place.left() << ".." << place.right();
  s.shoot(QStringLiteral("vault_empty"));

  QTest::mouseClick(screen->findChild<QToolButton *>(QStringLiteral("vaultLock")), Qt::LeftButton);
  ASSERT_EQ(vaultScreenShowing(s, VaultScreenController::Body::unlock), screen);
  typePin(h.w, s, screen, QStringLiteral("000000"));
  s.settle([&] { PinPad *pad = shownPad(screen); return pad && pad->errorText() == QStringLiteral("Wrong code"); });
  s.shoot(QStringLiteral("vault_wrong_pin"));
  typePin(h.w, s, screen, QStringLiteral("135790"));
  s.settle([&] { return vault.unlocked(); });
  EXPECT_EQ(screen->controller().body(), VaultScreenController::Body::unlocked);
}

// "Move to vault" before there is a vault: the vault screen comes first, and once it is set up and
// left the note moves in.
TEST(VaultHomeWindow, MovingANoteBeforeTheVaultExistsSetsItUpFirstThenMovesTheNote) {
  VaultWindow h;
  ShellOnScreen &s = h.s();
  ShellController &ctl = h.ctl();
  const NoteMeta note = await(ctl.repo().createNote(std::nullopt, QStringLiteral("Garden")));
  await(h.w.app->services()->repositories.flushSyncNow());
  await(ctl.selectFolder(std::nullopt, true));
  s.frame();
  QMenu *menu = openRowMenu(s, note.id);
  ASSERT_NE(menu, nullptr);
  choose(menu, "tovault");
  VaultScreen *screen = vaultScreenShowing(s, VaultScreenController::Body::setup);
  ASSERT_NE(screen, nullptr);
  QPushButton *saved = setUpWithPad(h.w, s, screen, QStringLiteral("246810"));
  ASSERT_NE(saved, nullptr);
  QTest::mouseClick(saved, Qt::LeftButton);
  EXPECT_EQ(h.row(note.id)["is_vault"], false);
  QTest::mouseClick(screen->findChild<QToolButton *>(QStringLiteral("vaultBack")), Qt::LeftButton);
  s.settle([&] { return h.row(note.id).value("is_vault", Json(false)) == Json(true); });
  EXPECT_EQ(h.row(note.id)["title"], Json(VaultApi::placeholderTitle));
  s.settle([&] { return !h.inLocalStore(note.id); });
}

// A wide window: a note clicked in the vault's list opens in the editor beside the list, and what is
// typed there reaches the server sealed.
TEST(VaultHomeWindow, OnAWideWindowANoteOpensBesideTheListAndWhatIsTypedIsSavedSealed) {
  VaultWindow h;
  ShellOnScreen &s = h.s();
  VaultSession &vault = h.vault();
  await(vault.setup(QStringLiteral("135790")));
  const SealedNote first = vault.encryptNote(QStringLiteral("Plans"), Json::object());
  const QString noteId = await(vault.api().createVaultNote(first.ciphertext, first.noteKeyWrapped));
  vault.lock();

  VaultScreen *screen = openVaultFromSidebar(s, VaultScreenController::Body::unlock);
  ASSERT_NE(screen, nullptr);
  typePin(h.w, s, screen, QStringLiteral("135790"));
  s.settle([&] { return screen->controller().items() && !screen->controller().items()->isEmpty(); });
  ASSERT_GE(screen->width(), VaultScreen::wideWidth);
  clickVaultRow(screen, noteId);
  VaultNoteEditor *editor = readyInlineEditor(s, screen);
  ASSERT_NE(editor, nullptr);
  QListWidget *list = screen->list();
  EXPECT_EQ(screen->pageEditor(), nullptr);
  EXPECT_EQ(editor->titleField()->text(), QStringLiteral("Plans"));
  // The title in the bold small headline, 36 in from the header's 48 wide side.
  EXPECT_EQ(editor->titleField()->font().pixelSize(), 24);
  EXPECT_TRUE(editor->titleField()->font().bold());
  EXPECT_EQ(editor->titleField()->mapTo(editor, QPoint(0, 0)).x(), std::max(0, (editor->width() - 960) / 2) + 48 + 36);
  // Beside the list, not over it, and big enough to write in.
  const QRect listArea(list->mapTo(screen, QPoint(0, 0)), list->size());
  const QRect editorArea(editor->mapTo(screen, QPoint(0, 0)), editor->size());
  EXPECT_FALSE(listArea.intersects(editorArea));
  EXPECT_GT(editorArea.width(), 400);
  EXPECT_GT(editor->page()->editor()->height(), 200);
  EXPECT_TRUE(list->item(0)->isSelected());
  // The header, as the page below it, on the surface colour.
  {
    const widget_inspector::WindowInspection drawn(editor->window());
    const auto labels = drawn.where([&](const widget_inspector::InspectedWidget &i) {
      return i.widget && editor->isAncestorOf(i.widget) && i.text == QStringLiteral("Vault");
    });
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_TRUE(labels.front()->fill.is("surface")) << labels.front()->fill.name().toStdString();
  }

  // Typed with key events into the focused editor.
  QTest::mouseClick(editor->page()->editor()->viewport(), Qt::LeftButton, {}, QPoint(40, 20));
  s.frame();
  QWidget *focused = QApplication::focusWidget();
  ASSERT_NE(focused, nullptr);
  EXPECT_TRUE(focused == editor->page()->editor() || editor->page()->editor()->isAncestorOf(focused));
  QTest::keyClicks(focused, QStringLiteral("hidden ink"));
  s.shoot(QStringLiteral("vault_inline_editor"));
  h.w.clock.advance(VaultNoteDraft::saveDelayMs);
  s.settle([&] {
    const Json row = h.row(noteId);
    if (!row.contains("ciphertext") || !row["ciphertext"].is_string()) return false;
    const OpenedNote opened = vault.decryptNote(fromStd(row["ciphertext"].get<std::string>()),
                                                fromStd(row["note_key_wrapped"].get<std::string>()));
    return opened.content.dump().find("hidden ink") != std::string::npos;
  });
  const Json sealed = h.row(noteId);
  EXPECT_EQ(sealed.dump().find("hidden"), std::string::npos);
  EXPECT_EQ(sealed["title"], Json(VaultApi::placeholderTitle));
}

// Offline, a vault note with edits the server has not got: Lock locks and the back arrow leaves
// the screen, nothing typed is lost, and once the server answers again the sealed text reaches it.
TEST(VaultHomeWindow, OfflineEditsWaitSealedAndReachTheServerWhenTheConnectionIsBack) {
  struct Case {
    const char *leaveBy;
    bool locks;
  };
  for (const Case c : {Case{"vaultLock", true}, Case{"vaultBack", false}}) {
    SCOPED_TRACE(c.leaveBy);
    VaultWindow h;
    ShellOnScreen &s = h.s();
    VaultSession &vault = h.vault();
    const OfflineEdit edit = typeOfflineIntoAVaultNote(h, QStringLiteral("offline ink"));
    ASSERT_NE(edit.screen, nullptr);
    VaultScreen *screen = edit.screen;
    const QString &noteId = edit.noteId;
    const SealedNote &first = edit.first;

    QTest::mouseClick(screen->findChild<QToolButton *>(QLatin1String(c.leaveBy)), Qt::LeftButton);
    if (c.locks) {
      ASSERT_EQ(vaultScreenShowing(s, VaultScreenController::Body::unlock), screen);
      EXPECT_TRUE(vault.locked());
    } else {
      s.settle([&] { return s.shell->findChild<VaultScreen *>() == nullptr; });
      EXPECT_TRUE(vault.unlocked());
    }
    EXPECT_EQ(vault.unsentCount(), 1);
    EXPECT_EQ(h.row(noteId).value("ciphertext", Json()), Json(toStd(first.ciphertext)));

    h.w.backend.setRefuseConnections(false);
    await(h.w.app->services()->repositories.flushSyncNow());
    s.settle([&] { return h.row(noteId).value("ciphertext", Json()) != Json(toStd(first.ciphertext)); });
    EXPECT_EQ(vault.unsentCount(), 0);
    if (vault.locked()) await(vault.unlockWithPin(QStringLiteral("135790")));
    const Json row = h.row(noteId);
    const OpenedNote opened = vault.decryptNote(fromStd(row["ciphertext"].get<std::string>()),
                                                fromStd(row["note_key_wrapped"].get<std::string>()));
    EXPECT_NE(opened.content.dump().find("offline ink"), std::string::npos);
    EXPECT_EQ(opened.title, QStringLiteral("Plans"));
  }
}

// Offline edits in a vault note left open, untouched: once the server answers again they reach it
// without another keystroke, and the note stays one note.
TEST(VaultHomeWindow, OfflineEditsInANoteLeftOpenReachTheServerWhenTheConnectionIsBack) {
  VaultWindow h;
  ShellOnScreen &s = h.s();
  VaultSession &vault = h.vault();
  const OfflineEdit edit = typeOfflineIntoAVaultNote(h, QStringLiteral("offline ink"));
  ASSERT_NE(edit.screen, nullptr);
  VaultNoteEditor *editor = edit.screen->inlineEditor();
  ASSERT_NE(editor, nullptr);
  // Still offline, tries go unanswered and the edit waits in the open note.
  h.w.clock.advance(VaultNoteDraft::retryDelayMs);
  s.settle([&] { return !editor->draft().saving(); });
  EXPECT_TRUE(editor->draft().dirty());
  EXPECT_EQ(h.row(edit.noteId).value("ciphertext", Json()), Json(toStd(edit.first.ciphertext)));

  h.w.backend.setRefuseConnections(false);
  await(h.w.app->services()->repositories.flushSyncNow());
  h.w.clock.advance(VaultNoteDraft::retryDelayMs);
  s.settle([&] { return h.row(edit.noteId).value("ciphertext", Json()) != Json(toStd(edit.first.ciphertext)); });
  EXPECT_FALSE(editor->draft().dirty());
  const Json row = h.row(edit.noteId);
  const OpenedNote opened = vault.decryptNote(fromStd(row["ciphertext"].get<std::string>()),
                                              fromStd(row["note_key_wrapped"].get<std::string>()));
  EXPECT_NE(opened.content.dump().find("offline ink"), std::string::npos);
  EXPECT_EQ(h.vaultTexts(), "Plans: offline ink");
}

// The recovery code stays until "I saved it": neither Escape nor the window's close button dismiss it.
TEST(VaultHomeWindow, TheRecoveryCodeClosesOnlyByItsOwnButton) {
  VaultWindow h;
  ShellOnScreen &s = h.s();
  VaultScreen *screen = openVaultFromSidebar(s, VaultScreenController::Body::setup);
  ASSERT_NE(screen, nullptr);
  QPushButton *saved = setUpWithPad(h.w, s, screen, QStringLiteral("135790"));
  ASSERT_NE(saved, nullptr);
  QPointer<QWidget> dialog = saved->window();
  QTest::keyClick(dialog, Qt::Key_Escape);
  s.frame();
  ASSERT_TRUE(dialog && dialog->isVisible());
  dialog->close();
  s.frame();
  ASSERT_TRUE(dialog && dialog->isVisible());
  QTest::mouseClick(saved, Qt::LeftButton);
  s.settle([&] { return !dialog || !dialog->isVisible(); });
}

// "Move out of the vault" from a row's menu: the folders offered are the user's own (a folder
// shared by someone else is not among them), and the note lands in the folder chosen.
TEST(VaultHomeWindow, MovingOutOffersTheOwnFoldersAndSaysSoWithTheVaultsIcon) {
  VaultWindow h;
  ShellOnScreen &s = h.s();
  VaultSession &vault = h.vault();
  auto idOf = [](const Json &rows) { return fromStd(rows[0]["id"].get<std::string>()); };
  const QString work = idOf(h.w.backend.insertAs(h.user, QStringLiteral("folders"), Json{{"name", "Work"}}));
  const QString reports =
      idOf(h.w.backend.insertAs(h.user, QStringLiteral("folders"), Json{{"name", "Reports"}, {"parent_id", toStd(work)}}));
  h.w.backend.insertAs(h.user, QStringLiteral("folders"), Json{{"name", "Archive"}});
  const QString bob = h.w.backend.createUser(QStringLiteral("bob@example.nl"), QStringLiteral("secret-pass"));
  const QString bobs = idOf(h.w.backend.insertAs(bob, QStringLiteral("folders"), Json{{"name", "Bob's shelf"}}));
  const Json offered = h.w.backend.insertAs(
      bob, QStringLiteral("shares"), Json{{"folder_id", toStd(bobs)}, {"invited_email", "ann@example.nl"}, {"permission", "edit"}});
  h.w.backend.updateAs(h.user, QStringLiteral("shares"), QStringLiteral("id=eq.") + idOf(offered),
                       Json{{"grantee_id", toStd(h.user)}, {"status", "accepted"}});
  await(vault.setup(QStringLiteral("135790")));
  const SealedNote sealed = vault.encryptNote(QStringLiteral("Plans"), Json::object());
  const QString noteId = await(vault.api().createVaultNote(sealed.ciphertext, sealed.noteKeyWrapped));
  VaultScreen *screen = openVaultFromSidebar(s, VaultScreenController::Body::unlocked);
  ASSERT_NE(screen, nullptr);

  QToolButton *rowMenu = nullptr;
  s.settle([&] { return (rowMenu = screen->findChild<QToolButton *>(QStringLiteral("vaultRowMenu"))) != nullptr; });
  ASSERT_NE(rowMenu, nullptr);
  QTimer::singleShot(0, [] {
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu) return ADD_FAILURE() << "no row menu";
    for (QAction *a : menu->actions())
      if (a->text() == QStringLiteral("Move out of the vault")) menu->setActiveAction(a);
    QTest::keyClick(menu, Qt::Key_Return);
  });
  QTest::mouseClick(rowMenu, Qt::LeftButton);
  QComboBox *folders = nullptr;
  s.settle([&] {
    for (QWidget *top : QApplication::topLevelWidgets())
      if (auto *box = top->findChild<QComboBox *>(QStringLiteral("vaultMoveOutFolder")); box && box->isVisible()) folders = box;
    return folders != nullptr;
  });
  ASSERT_NE(folders, nullptr);
  QStringList shown;
  for (int i = 0; i < folders->count(); ++i) shown << folders->itemText(i);
  // Every own folder by its name, in the order the server keeps them, a sub-folder's too.
  EXPECT_EQ(shown, (QStringList{QStringLiteral("No folder"), QStringLiteral("Work"), QStringLiteral("Reports"),
                                QStringLiteral("Archive")}));
  folders->setFocus();
  for (int i = 0; i < 2; ++i) QTest::keyClick(folders, Qt::Key_Down);
  ASSERT_EQ(folders->currentData().toString(), reports);
  QTest::mouseClick(folders->window()->findChild<QPushButton *>(QStringLiteral("vaultMoveOutConfirm")), Qt::LeftButton);

  CenteredFlash *flash = nullptr;
  s.settle([&] {
    for (CenteredFlash *f : s.shell->window()->findChildren<CenteredFlash *>())
      if (f->findChild<QLabel *>(QStringLiteral("centeredFlashText"))->text() == QStringLiteral("Note moved out of the vault")) flash = f;
    return flash != nullptr;
  });
  ASSERT_NE(flash, nullptr);
  EXPECT_EQ(flash->iconName(), QStringLiteral("lock_open"));
  const Json row = h.row(noteId);
  EXPECT_EQ(row["is_vault"], Json(false));
  EXPECT_EQ(row["folder_id"], Json(toStd(reports)));
}

// Offline edits survive the app's end, whether Lock sealed them or the app quit with the note still
// open: the next run sends them once the vault is unlocked, and nothing of them is stored in clear.
TEST(VaultHomeWindow, OfflineEditsReachTheServerAfterTheAppStartsAgain) {
  for (const bool lockFirst : {true, false}) {
    SCOPED_TRACE(lockFirst ? "locked, then quit" : "quit with the note open");
    VaultWindow h;
    {
      ShellOnScreen &s = h.s();
      VaultSession &vault = h.vault();
      const OfflineEdit edit = typeOfflineIntoAVaultNote(h, QStringLiteral("offline ink"));
      ASSERT_NE(edit.screen, nullptr);
      if (lockFirst) {
        QTest::mouseClick(edit.screen->findChild<QToolButton *>(QStringLiteral("vaultLock")), Qt::LeftButton);
        ASSERT_EQ(vaultScreenShowing(s, VaultScreenController::Body::unlock), edit.screen);
        ASSERT_EQ(vault.unsentCount(), 1);
      }
    }
    // Quit while still offline; the next run finds the server again.
    h.quit();
    for (const QString &value : h.w.store.values()) EXPECT_FALSE(value.contains(QStringLiteral("offline ink")));
    h.w.backend.setRefuseConnections(false);
    ASSERT_NE(unlockInTheNextRun(h), nullptr);
    VaultSession &vault = h.vault();

    const Json rows = await(vault.api().fetchVaultNotes());
    ASSERT_EQ(rows.size(), 1u);
    const std::string sent = rows.front()["ciphertext"].get<std::string>();
    const OpenedNote opened =
        vault.decryptNote(fromStd(sent), fromStd(rows.front()["note_key_wrapped"].get<std::string>()));
    EXPECT_NE(opened.content.dump().find("offline ink"), std::string::npos);
    EXPECT_EQ(opened.title, QStringLiteral("Plans"));
    // The sent form is not kept any longer.
    for (const QString &value : h.w.store.values()) EXPECT_FALSE(value.contains(fromStd(sent)));
  }
}

// A vault note edited offline opens, once the server answers again, with the newest text this
// device has of it, though the list was read before that text reached the server; what is typed
// there stays in that one note (no copy, no notice), also when it is sealed as the vault locks.
TEST(VaultHomeWindow, ANoteEditedOfflineOpensWithItsNewestTextAndStaysOneNote) {
  enum class Back { rowClickedAgain, sentWhileLocked };
  struct Case {
    const char *name;
    Back back;
  };
  for (const Case c : {Case{"its row clicked again once the server answers", Back::rowClickedAgain},
                       Case{"locked offline, sent while locked, then unlocked", Back::sentWhileLocked}}) {
    SCOPED_TRACE(c.name);
    VaultWindow h;
    ShellOnScreen &s = h.s();
    VaultSession &vault = h.vault();
    const OfflineEdit edit = typeOfflineIntoAVaultNote(h, QStringLiteral("offline ink"));
    ASSERT_NE(edit.screen, nullptr);
    VaultScreen *screen = edit.screen;
    QPointer<VaultNoteEditor> before = screen->inlineEditor();

    if (c.back == Back::rowClickedAgain) {
      h.w.backend.setRefuseConnections(false);
      await(h.w.app->services()->repositories.flushSyncNow());
      ASSERT_EQ(h.w.app->context().verbinding.value(), Verbinding::online);
      // Leaving the note saves it: the list still holds the row as it was read.
      clickVaultRow(screen, edit.noteId);
    } else {
      QTest::mouseClick(screen->findChild<QToolButton *>(QStringLiteral("vaultLock")), Qt::LeftButton);
      ASSERT_EQ(vaultScreenShowing(s, VaultScreenController::Body::unlock), screen);
      ASSERT_EQ(vault.unsentCount(), 1);
      h.w.backend.setRefuseConnections(false);
      await(h.w.app->services()->repositories.flushSyncNow());
      s.settle([&] { return vault.unsentCount() == 0; });
      typePin(h.w, s, screen, QStringLiteral("135790"));
      ASSERT_EQ(vaultScreenShowing(s, VaultScreenController::Body::unlocked), screen);
      clickVaultRow(screen, edit.noteId);
    }
    s.settle([&] { return !before; });
    VaultNoteEditor *editor = readyInlineEditor(s, screen);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->titleField()->text(), QStringLiteral("Plans"));
    EXPECT_EQ(shownText(editor), QStringLiteral("offline ink"));
    s.shoot(QStringLiteral("vault_offline_edit_reopened"));

    // Typed, and locked at once: the edit is sealed as the key goes and sent.
    typeAtLineEnd(s, editor, QStringLiteral(" and more"));
    QTest::mouseClick(screen->findChild<QToolButton *>(QStringLiteral("vaultLock")), Qt::LeftButton);
    s.settle([&] { return vault.locked() && vault.unsentCount() == 0; });
    s.frame();
    await(vault.unlockWithPin(QStringLiteral("135790")));
    EXPECT_EQ(h.vaultTexts(), "Plans: offline ink and more");
    EXPECT_FALSE(messageShown(QStringLiteral("changed elsewhere")));
  }
}

// A kept edit goes out, or becomes a note of its own, once: when the app ended by SIGTERM before
// the server's answer came, the next run's unlock finds it done and adds no further note.
TEST(VaultHomeWindow, AKeptEditIsSentOrCopiedOnceThoughTheAppEndedBeforeItsAnswer) {
  enum class Kept { typedJustBeforeSigterm, becameACopy };
  struct Case {
    const char *name;
    Kept kept;
    const char *texts;
    bool notice;
  };
  for (const Case c : {Case{"typed 0.2 s before SIGTERM", Kept::typedJustBeforeSigterm, "Plans: last words", false},
                       Case{"changed elsewhere while offline, so copied", Kept::becameACopy,
                            "Plans (copy): offline ink | Plans: other words", true}}) {
    SCOPED_TRACE(c.name);
    VaultWindow h(true);
    {
      ShellOnScreen &s = h.s();
      VaultSession &vault = h.vault();
      if (c.kept == Kept::typedJustBeforeSigterm) {
        await(vault.setup(QStringLiteral("135790")));
        const SealedNote first = vault.encryptNote(QStringLiteral("Plans"), Json::object());
        const QString noteId = await(vault.api().createVaultNote(first.ciphertext, first.noteKeyWrapped));
        VaultScreen *screen = openVaultFromSidebar(s, VaultScreenController::Body::unlocked);
        ASSERT_NE(screen, nullptr);
        clickVaultRow(screen, noteId);
        VaultNoteEditor *editor = readyInlineEditor(s, screen);
        ASSERT_NE(editor, nullptr);
        typeAtLineEnd(s, editor, QStringLiteral("last words"));
        h.w.clock.advance(200);
        // The edit sealed as the app quits reaches the server; the answer never reaches the app.
        h.w.backend.delayRoute("PATCH", QStringLiteral("/rest/v1/notes"), 100'000'000, 1);
        ::raise(SIGTERM);
        ASSERT_TRUE(QTest::qWaitFor([&] { return h.w.app->hasExited(); }, 10000));
        s.settle([&] { return h.row(noteId).value("ciphertext", Json()) != Json(toStd(first.ciphertext)); });
      } else {
        const OfflineEdit edit = typeOfflineIntoAVaultNote(h, QStringLiteral("offline ink"));
        ASSERT_NE(edit.screen, nullptr);
        QTest::mouseClick(edit.screen->findChild<QToolButton *>(QStringLiteral("vaultBack")), Qt::LeftButton);
        s.settle([&] { return s.shell->findChild<VaultScreen *>() == nullptr; });
        // Another device writes the note meanwhile.
        const SealedNote other = vault.encryptNote(
            QStringLiteral("Plans"),
            Json::parse(R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"other words"}]}}]}})"));
        h.w.backend.updateAs(h.user, QStringLiteral("notes"), QStringLiteral("id=eq.") + edit.noteId,
                             Json{{"ciphertext", toStd(other.ciphertext)}, {"note_key_wrapped", toStd(other.noteKeyWrapped)}});
        // Back online: the edit goes out as a note of its own, whose answer never reaches the app.
        h.w.backend.setRefuseConnections(false);
        h.w.backend.delayRoute("POST", QStringLiteral("/rest/v1/notes"), 100'000'000, 1);
        await(h.w.app->services()->repositories.flushSyncNow());
        s.settle([&] { return await(vault.api().fetchVaultNotes()).size() == 2; });
        ::raise(SIGTERM);
        ASSERT_TRUE(QTest::qWaitFor([&] { return h.w.app->hasExited(); }, 10000));
      }
      // Kept: this run never heard that it arrived.
      ASSERT_EQ(vault.unsentCount(), 1);
    }
    h.quit();
    h.w.backend.clearFaults();
    ASSERT_NE(unlockInTheNextRun(h), nullptr);
    ShellOnScreen &s = h.s();
    s.frame();
    EXPECT_EQ(h.vaultTexts(), c.texts);
    EXPECT_EQ(messageShown(QStringLiteral("changed elsewhere while you were offline")), c.notice);
    s.shoot(QStringLiteral("vault_kept_once_after_sigterm"));
    // Nothing of it is kept any longer, in this run or for the next.
    for (const QString &key : h.w.store.values().keys()) EXPECT_FALSE(key.contains(QStringLiteral("vaultKeptNotes")));
  }
}

// Text typed while a save of a vault note is on its way, followed at once by a lock or the app's
// end, is kept and reaches the note once; the save on its way, whether it lands, fails or never
// answers, never takes its place, and nothing becomes a copy.
TEST(VaultHomeWindow, TextTypedWhileASaveIsOnItsWayIsKeptAtALockOrTheAppsEnd) {
  enum class Save { lands, fails, answerLost };
  struct Case {
    const char *name;
    bool newNote;
    Save save;
    bool sigterm;
    const char *texts;
  };
  for (const Case c : {Case{"locked; the save lands", false, Save::lands, false, "Plans: first second"},
                       Case{"locked; the save fails", false, Save::fails, false, "Plans: first second"},
                       Case{"a new note locked as its first save makes it", true, Save::lands, false, ": first second"},
                       Case{"SIGTERM; no answer comes before the end", false, Save::answerLost, true, "Plans: first second"}}) {
    SCOPED_TRACE(c.name);
    VaultWindow h(c.sigterm);
    {
      ShellOnScreen &s = h.s();
      VaultSession &vault = h.vault();
      await(vault.setup(QStringLiteral("135790")));
      QString noteId;
      SealedNote first;
      if (!c.newNote) {
        first = vault.encryptNote(QStringLiteral("Plans"), Json::object());
        noteId = await(vault.api().createVaultNote(first.ciphertext, first.noteKeyWrapped));
      }
      VaultScreen *screen = openVaultFromSidebar(s, VaultScreenController::Body::unlocked);
      ASSERT_NE(screen, nullptr);
      if (c.newNote) QTest::mouseClick(screen->findChild<QPushButton *>(QStringLiteral("vaultAdd")), Qt::LeftButton);
      else clickVaultRow(screen, noteId);
      VaultNoteEditor *editor = readyInlineEditor(s, screen);
      ASSERT_NE(editor, nullptr);
      typeAtLineEnd(s, editor, QStringLiteral("first"));
      h.w.backend.clearRequestLog();
      const auto vaultWrites = [&] {
        int n = 0;
        for (const LoggedRequest &r : h.w.backend.requestLog()) n += r.method == "PATCH" && r.path == QLatin1String("/rest/v1/notes");
        return n;
      };
      if (c.save == Save::fails) h.w.backend.failRoute("PATCH", QStringLiteral("/rest/v1/notes"), 503);
      if (c.save == Save::answerLost) h.w.backend.delayRoute("PATCH", QStringLiteral("/rest/v1/notes"), 100'000'000, 1);
      // A second passes: the save sets off.
      h.w.clock.advance(VaultNoteDraft::saveDelayMs);
      ASSERT_TRUE(editor->draft().saving());
      if (c.save == Save::answerLost) {
        // It reaches the server, whose answer never comes back; nor does any later write land.
        s.settle([&] { return h.row(noteId).value("ciphertext", Json()) != Json(toStd(first.ciphertext)); });
        h.w.backend.hangRoute("PATCH", QStringLiteral("/rest/v1/notes"));
      }
      // Typed while it is on its way, and the vault locks or the app ends before its answer.
      QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" second"));
      if (c.sigterm) {
        ::raise(SIGTERM);
        ASSERT_TRUE(QTest::qWaitFor([&] { return h.w.app->hasExited(); }, 10000));
      } else {
        QTest::mouseClick(screen->findChild<QToolButton *>(QStringLiteral("vaultLock")), Qt::LeftButton);
        ASSERT_EQ(vaultScreenShowing(s, VaultScreenController::Body::unlock), screen);
        s.settle([&] { return !screen->inlineEditor(); });
        // A failing save fails for good: the server has refused both writes before it answers again.
        if (c.save == Save::fails) s.settle([&] { return vaultWrites() >= 2; });
        h.w.backend.clearFaults();
        typePin(h.w, s, screen, QStringLiteral("135790"));
        s.settle([&] { return vault.unlocked() && vault.unsentCount() == 0; });
      }
    }
    if (c.sigterm) {
      h.quit();
      h.w.backend.clearFaults();
      ASSERT_NE(unlockInTheNextRun(h), nullptr);
    }
    h.s().settle([&] { return h.vaultTexts() == c.texts; });
    EXPECT_EQ(h.vaultTexts(), c.texts);
    EXPECT_EQ(h.vault().unsentCount(), 0);
    EXPECT_FALSE(messageShown(QStringLiteral("changed elsewhere")));
  }
}

// A vault note open on this device whose row another device deleted, moved out of the vault or
// changed meanwhile: what is typed is never reported saved into nothing, nor written over the
// other device's text. It goes to a new vault note, "<title> (copy)", with the notice the app gives
// for a kept edit that became a copy; the editor goes on in that copy, and later typing stays there.
TEST(VaultHomeWindow, AnOpenNoteWhoseRowChangedElsewhereIsSavedToACopyOnce) {
  enum class Elsewhere { deleted, movedOut, changed };
  struct Case {
    const char *name;
    Elsewhere elsewhere;
    const char *texts;
  };
  for (const Case c : {Case{"deleted by another device", Elsewhere::deleted, "Plans (copy): typed and more"},
                       Case{"moved out of the vault by another device", Elsewhere::movedOut, "Plans (copy): typed and more"},
                       Case{"changed by another device", Elsewhere::changed,
                            "Plans (copy): typed and more | Plans: other words"}}) {
    SCOPED_TRACE(c.name);
    VaultWindow h;
    ShellOnScreen &s = h.s();
    VaultSession &vault = h.vault();
    await(vault.setup(QStringLiteral("135790")));
    const SealedNote first = vault.encryptNote(QStringLiteral("Plans"), Json::object());
    const QString noteId = await(vault.api().createVaultNote(first.ciphertext, first.noteKeyWrapped));
    VaultScreen *screen = openVaultFromSidebar(s, VaultScreenController::Body::unlocked);
    ASSERT_NE(screen, nullptr);
    clickVaultRow(screen, noteId);
    VaultNoteEditor *editor = readyInlineEditor(s, screen);
    ASSERT_NE(editor, nullptr);

    const QString rowFilter = QStringLiteral("id=eq.") + noteId;
    switch (c.elsewhere) {
      case Elsewhere::deleted:
        h.w.backend.deleteAs(h.user, QStringLiteral("notes"), rowFilter);
        break;
      case Elsewhere::movedOut:
        h.w.backend.updateAs(h.user, QStringLiteral("notes"), rowFilter,
                             Json{{"is_vault", false}, {"title", "Plans"}, {"content", oneParagraph("other words")},
                                  {"ciphertext", nullptr}, {"note_key_wrapped", nullptr}, {"cipher_alg", nullptr}});
        break;
      case Elsewhere::changed: {
        const SealedNote other = vault.encryptNote(QStringLiteral("Plans"), oneParagraph("other words"));
        h.w.backend.updateAs(h.user, QStringLiteral("notes"), rowFilter,
                             Json{{"ciphertext", toStd(other.ciphertext)}, {"note_key_wrapped", toStd(other.noteKeyWrapped)}});
        break;
      }
    }

    typeAtLineEnd(s, editor, QStringLiteral("typed"));
    h.w.clock.advance(VaultNoteDraft::saveDelayMs);
    s.settle([&] { return messageShown(QStringLiteral("changed elsewhere")); });
    EXPECT_TRUE(messageShown(QStringLiteral("“Plans (copy)”")));
    s.settle([&] { return editor->titleField()->text() == QStringLiteral("Plans (copy)"); });
    EXPECT_EQ(editor->titleField()->text(), QStringLiteral("Plans (copy)"));
    s.shoot(QStringLiteral("vault_open_note_saved_to_a_copy"));

    // Typed on: it goes to the copy, which the list shows as the open note.
    typeAtLineEnd(s, editor, QStringLiteral(" and more"));
    h.w.clock.advance(VaultNoteDraft::saveDelayMs);
    s.settle([&] { return h.vaultTexts() == c.texts; });
    EXPECT_EQ(h.vaultTexts(), c.texts);
    ASSERT_TRUE(editor->draft().noteId().has_value());
    EXPECT_NE(*editor->draft().noteId(), noteId);
    QListWidget *list = screen->list();
    s.settle([&] {
      const auto &items = screen->controller().items();
      for (int row = 0; items && row < items->size() && row < list->count(); ++row)
        if (list->item(row)->isSelected()) return items->at(row).id == *editor->draft().noteId();
      return false;
    });
    if (c.elsewhere == Elsewhere::movedOut) {
      const Json plain = h.row(noteId);
      EXPECT_EQ(plain["is_vault"], Json(false));
      EXPECT_TRUE(plain["ciphertext"].is_null());
    }
  }
}

// Another device moves "Plan" into the vault while this device's change of it waits to be pushed.
// The change never reaches the server in the clear; it is kept here and goes into the vault as a
// note of its own beside "Plan" (whose text stays as it was moved in): at once when the vault is
// unlocked here, else at the next unlock, also after a restart. The window says which, and the
// text opens in the vault. When this device's channel missed the move, its editor of the note is
// still open: what is typed there on goes with the change, never to the sealed row.
TEST(VaultHomeWindow, AChangeToANoteMovedIntoTheVaultOnAnotherDeviceGoesIntoTheVaultHere) {
  const QString keptHere = QStringLiteral(
      "“Plan” was moved into the vault on another device. Your change from this device is kept here and goes into the "
      "vault when you unlock it.");
  const QString inTheVault = QStringLiteral(
      "“Plan” was moved into the vault on another device. Your change from this device is in the vault as a separate "
      "note, “Plan (copy)”.");
  const struct {
    const char *name;
    bool unlockedHere;
    // The move reaches the server while this device is cut off, so its channel never tells it; it
    // types on in the open note.
    bool channelMissesIt;
    const char *copy;  // what the vault's copy holds
  } cases[] = {
      {"the vault unlocked here", true, false, "Tuesday: Plan for Monday"},
      {"the vault locked here", false, false, "Tuesday: Plan for Monday"},
      {"the channel missed the move", true, true, "Wednesday: Tuesday: Plan for Monday"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    VaultWindow h;
    ShellController &ctl = h.ctl();
    await(h.vault().setup(QStringLiteral("135790")));
    const NoteMeta note = await(ctl.repo().createNote(std::nullopt, QStringLiteral("Plan")));
    await(ctl.selectFolder(std::nullopt, true));
    await(ctl.selectNote(note, false));
    h.s().frame();
    h.s().type(QStringLiteral("Plan for Monday"));
    // Saved and pushed at once: this device's clock stands still until the other device is done,
    // so no timer of its own pushes before that.
    await(ctl.sessionFor(note.id)->flushSave());
    await(h.w.app->services()->repositories.flushSyncNow());
    h.s().settle([&] { return h.row(note.id).dump().find("Plan for Monday") != std::string::npos; });

    // Typed and saved here; before it is pushed, the note goes into the vault on another device.
    h.s().type(QStringLiteral("Tuesday: "));
    await(ctl.sessionFor(note.id)->flushSave());
    h.s().settle([&] {
      return await(ctl.repo().notes()->fetchNoteContent(note.id)).dump().find("Tuesday") != std::string::npos;
    });
    if (!c.unlockedHere) h.vault().lock();
    std::unique_ptr<AppWorld> other;
    if (c.channelMissesIt) {
      const SealedNote sealed = h.vault().encryptNote(QStringLiteral("Plan"), oneParagraph("Plan for Monday"));
      h.w.backend.setRefuseConnections(true);
      h.w.backend.updateAs(h.user, QStringLiteral("notes"), QStringLiteral("id=eq.") + note.id,
                           Json{{"is_vault", true},
                                {"title", VaultApi::placeholderTitle},
                                {"content", Json::object()},
                                {"search_text", ""},
                                {"ciphertext", toStd(sealed.ciphertext)},
                                {"note_key_wrapped", toStd(sealed.noteKeyWrapped)},
                                {"cipher_alg", "aesgcm256/argon2id-v1"}});
      h.s().type(QStringLiteral("Wednesday: "));
      h.w.backend.setRefuseConnections(false);
    } else {
      // The other device, signed in to the same account, moves it from its note menu.
      other = std::make_unique<AppWorld>(h.w.backend);
      other->signInTo(QStringLiteral("ann@example.nl"));
      other->start();
      ShellOnScreen onOther(*other);
      ASSERT_NE(onOther.shell, nullptr);
      await(other->app->vaultSession()->unlockWithPin(QStringLiteral("135790")));
      await(onOther.controller().selectFolder(std::nullopt, true));
      onOther.frame();
      QMenu *menu = openRowMenu(onOther, note.id);
      ASSERT_NE(menu, nullptr);
      choose(menu, "tovault");
      h.s().settle([&] { return h.row(note.id).value("is_vault", Json(false)) == Json(true); });
      // Its channel tells this device's open note, which closes.
      h.s().settle([&] { return ctl.sessionFor(note.id) == nullptr; });
    }

    await(h.w.app->services()->repositories.flushSyncNow());
    if (!c.unlockedHere) {
      h.s().settle([&] { return messageShown(keptHere); });
      EXPECT_TRUE(messageShown(keptHere));
      EXPECT_EQ(await(ctl.repo().changesKeptForVault()).size(), 1u);
      // Kept through a restart; the unlock puts it into the vault.
      h.quit();
      ASSERT_NE(unlockInTheNextRun(h), nullptr);
    }
    h.s().settle([&] { return messageShown(inTheVault); });
    EXPECT_TRUE(messageShown(inTheVault));
    EXPECT_EQ(h.ctl().sessionFor(note.id), nullptr);
    if (c.unlockedHere && !c.channelMissesIt) h.s().shoot(QStringLiteral("vault_change_kept_in_vault"));
    EXPECT_EQ(h.vaultTexts(), "Plan (copy): " + std::string(c.copy) + " | Plan: Plan for Monday");
    EXPECT_TRUE(await(h.ctl().repo().changesKeptForVault()).empty());
    EXPECT_FALSE(h.inLocalStore(note.id));

    // Nowhere on the server in the clear. Only the push's conditional update carried it, which
    // found the row sealed (no longer as this device last saw it) and changed nothing.
    const Json everything = h.w.backend.requestAs(h.user, "GET", QStringLiteral("notes?select=*")).second;
    const Json versions = h.w.backend.requestAs(h.user, "GET", QStringLiteral("note_versions?select=*")).second;
    for (const char *typed : {"Tuesday", "Wednesday"}) {
      EXPECT_EQ(everything.dump().find(typed), std::string::npos) << typed;
      EXPECT_EQ(versions.dump().find(typed), std::string::npos) << typed;
    }
    for (const LoggedRequest &request : h.w.backend.requestLog()) {
      EXPECT_FALSE(request.body.contains("Wednesday"))
          << request.method.toStdString() << " " << request.path.toStdString();
      if (request.body.contains("Tuesday")) {
        EXPECT_TRUE(request.method == "PATCH" && request.query.contains(QLatin1String("updated_at=eq.")))
            << request.method.toStdString() << " " << request.path.toStdString();
      }
    }

    // The person opens it in the vault.
    VaultScreen *screen = c.unlockedHere ? openVaultFromSidebar(h.s(), VaultScreenController::Body::unlocked)
                                         : vaultScreenShowing(h.s(), VaultScreenController::Body::unlocked);
    ASSERT_NE(screen, nullptr);
    QString copyId;
    h.s().settle([&] {
      for (const VaultListItem &item : screen->controller().items().value_or(QList<VaultListItem>()))
        if (item.title == QStringLiteral("Plan (copy)")) copyId = item.id;
      return !copyId.isEmpty();
    });
    ASSERT_FALSE(copyId.isEmpty());
    clickVaultRow(screen, copyId);
    VaultNoteEditor *editor = readyInlineEditor(h.s(), screen);
    ASSERT_NE(editor, nullptr);
    h.s().settle([&] { return shownText(editor).contains(QString::fromUtf8(c.copy)); });
    EXPECT_EQ(editor->titleField()->text(), QStringLiteral("Plan (copy)"));
    if (!c.unlockedHere) h.s().shoot(QStringLiteral("vault_change_kept_at_unlock"));
  }
}

// A kept edit that could not go out (the server failing for a moment, the connection never reported
// offline) goes out at the next sync that reaches the server, without a lock and unlock.
TEST(VaultHomeWindow, AKeptEditGoesOutAtTheNextSyncThoughTheConnectionNeverWentOffline) {
  VaultWindow h;
  ShellOnScreen &s = h.s();
  VaultSession &vault = h.vault();
  await(vault.setup(QStringLiteral("135790")));
  const SealedNote first = vault.encryptNote(QStringLiteral("Plans"), Json::object());
  const QString noteId = await(vault.api().createVaultNote(first.ciphertext, first.noteKeyWrapped));
  VaultScreen *screen = openVaultFromSidebar(s, VaultScreenController::Body::unlocked);
  ASSERT_NE(screen, nullptr);
  clickVaultRow(screen, noteId);
  VaultNoteEditor *editor = readyInlineEditor(s, screen);
  ASSERT_NE(editor, nullptr);
  typeAtLineEnd(s, editor, QStringLiteral("brief outage"));
  QList<Verbinding> flips;
  QObject::connect(&h.w.app->context().verbinding, &VerbindingNotifier::changed, screen,
                   [&](Verbinding value) { flips.append(value); });

  // The server fails its writes just as the note is left with the back arrow: the save fails, and
  // so does the first send of the edit kept sealed in its place.
  const auto vaultWrites = [&] {
    int n = 0;
    for (const LoggedRequest &r : h.w.backend.requestLog()) n += r.method == "PATCH" && r.path == QLatin1String("/rest/v1/notes");
    return n;
  };
  const int before = vaultWrites();
  h.w.backend.failRoute("PATCH", QStringLiteral("/rest/v1/notes"), 503);
  QTest::mouseClick(screen->findChild<QToolButton *>(QStringLiteral("vaultBack")), Qt::LeftButton);
  s.settle([&] { return s.shell->findChild<VaultScreen *>() == nullptr && vaultWrites() == before + 2; });
  s.frame();
  ASSERT_EQ(vault.unsentCount(), 1);
  h.w.backend.clearFaults();
  s.frame();
  ASSERT_EQ(vault.unsentCount(), 1);

  // The sync's heartbeat comes round and reaches the server.
  h.w.clock.advance(SyncEngine::heartbeatMs);
  s.settle([&] { return vault.unsentCount() == 0; });
  EXPECT_EQ(vault.unsentCount(), 0);
  EXPECT_EQ(h.vaultTexts(), "Plans: brief outage");
  EXPECT_TRUE(vault.unlocked());
  EXPECT_EQ(flips.size(), 0) << "the connection state changed";
}

// The "⋮" button `name` of the vault's app bar clicked as a person does, and the entry `text` of the
// menu it opens clicked; false when the menu or the entry did not show. The button shows its icon
// alone, without the drop-down arrow the style draws beside a button that carries a menu, and the
// menu opens just below it.
bool chooseFromBarMenu(VaultScreen *screen, const QString &name, const QString &text) {
  QToolButton *button = nullptr;
  settleUntil([&] { return (button = screen->findChild<QToolButton *>(name)) && button->isVisible(); });
  if (!button) {
    ADD_FAILURE() << "no button " << name.toStdString();
    return false;
  }
  EXPECT_EQ(button->menu(), nullptr) << name.toStdString() << " carries a menu, so the style draws an arrow beside it";
  EXPECT_TRUE(button->actions().isEmpty()) << name.toStdString();
  bool chosen = false;
  // The menu runs its own event loop from the click on: it is looked at from there.
  QTimer look;
  look.setSingleShot(true);
  look.setInterval(0);
  QObject::connect(&look, &QTimer::timeout, [&] {
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu) return;
    EXPECT_EQ(menu->geometry().top(), button->mapToGlobal(QPoint(0, button->height())).y());
    for (QAction *a : menu->actions())
      if (a->text() == text && a->isVisible()) {
        chosen = true;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
        return;
      }
    menu->close();
  });
  look.start();
  QTest::mouseClick(button, Qt::LeftButton);
  QCoreApplication::processEvents();
  return chosen;
}

// The visible top-level dialog named `name`, once it shows.
QWidget *shownDialog(const QString &name) {
  QWidget *found = nullptr;
  settleUntil([&] {
    for (QWidget *top : QApplication::topLevelWidgets()) {
      if (top->objectName() == name && top->isVisible()) found = top;
      for (QWidget *w : top->findChildren<QWidget *>(name))
        if (w->isVisible()) found = w;
    }
    return found != nullptr;
  });
  return found;
}

// The vault note `noteId` as the server holds it, opened with the vault's key: its plain text.
QString sealedText(VaultWindow &h, const QString &noteId) {
  const Json row = h.row(noteId);
  if (!row.contains("ciphertext") || !row["ciphertext"].is_string()) return {};
  const OpenedNote opened = h.vault().decryptNote(fromStd(row["ciphertext"].get<std::string>()),
                                                  fromStd(row["note_key_wrapped"].get<std::string>()));
  return VaultSession::plainText(opened.content);
}

// A vault set up with the PIN 135790 and one note "Plans" of `content`, opened beside the list
// with a click on its row. Null when a step failed.
VaultNoteEditor *openVaultNote(VaultWindow &h, const Json &content, VaultScreen *&screen, QString &noteId) {
  ShellOnScreen &s = h.s();
  await(h.vault().setup(QStringLiteral("135790")));
  const SealedNote first = h.vault().encryptNote(QStringLiteral("Plans"), content);
  noteId = await(h.vault().api().createVaultNote(first.ciphertext, first.noteKeyWrapped));
  screen = openVaultFromSidebar(s, VaultScreenController::Body::unlocked);
  if (!screen) return nullptr;
  clickVaultRow(screen, noteId);
  return readyInlineEditor(s, screen);
}

// "Change code" from the vault's "⋮": the new PIN is typed twice on the dialog's pad, "Saved" shows,
// and after a lock the new PIN unlocks while the old one is refused.
TEST(VaultHomeWindow, ChangeCodeFromTheVaultMenuMakesTheNewPinTheOneThatUnlocks) {
  VaultWindow h;
  ShellOnScreen &s = h.s();
  VaultSession &vault = h.vault();
  await(vault.setup(QStringLiteral("135790")));
  VaultScreen *screen = openVaultFromSidebar(s, VaultScreenController::Body::unlocked);
  ASSERT_NE(screen, nullptr);

  ASSERT_TRUE(chooseFromBarMenu(screen, QStringLiteral("vaultMenu"), QStringLiteral("Change code")));
  QWidget *dialog = shownDialog(QStringLiteral("vaultPinDialog"));
  ASSERT_NE(dialog, nullptr);
  s.shoot(QStringLiteral("vault_change_code"));
  typePin(h.w, s, dialog, QStringLiteral("246802"));
  typePin(h.w, s, dialog, QStringLiteral("246802"));
  s.settle([&] {
    for (CenteredFlash *f : s.shell->window()->findChildren<CenteredFlash *>())
      if (f->findChild<QLabel *>(QStringLiteral("centeredFlashText"))->text() == QStringLiteral("Saved")) return true;
    return false;
  });

  QTest::mouseClick(screen->findChild<QToolButton *>(QStringLiteral("vaultLock")), Qt::LeftButton);
  ASSERT_EQ(vaultScreenShowing(s, VaultScreenController::Body::unlock), screen);
  typePin(h.w, s, screen, QStringLiteral("135790"));
  s.settle([&] { PinPad *pad = shownPad(screen); return pad && pad->errorText() == QStringLiteral("Wrong code"); });
  EXPECT_TRUE(vault.locked());
  typePin(h.w, s, screen, QStringLiteral("246802"));
  s.settle([&] { return vault.unlocked(); });
  EXPECT_EQ(vaultScreenShowing(s, VaultScreenController::Body::unlocked), screen);
}

// "New recovery code" from the vault's "⋮": the dialog shows a code other than the first one; from
// then on that code opens the vault and the first one no longer does.
TEST(VaultHomeWindow, ANewRecoveryCodeFromTheVaultMenuReplacesTheOldOne) {
  VaultWindow h;
  ShellOnScreen &s = h.s();
  VaultSession &vault = h.vault();
  const QString first = await(vault.setup(QStringLiteral("135790")));
  VaultScreen *screen = openVaultFromSidebar(s, VaultScreenController::Body::unlocked);
  ASSERT_NE(screen, nullptr);

  ASSERT_TRUE(chooseFromBarMenu(screen, QStringLiteral("vaultMenu"), QStringLiteral("New recovery code")));
  QWidget *dialog = shownDialog(QStringLiteral("vaultRecoveryDialog"));
  ASSERT_NE(dialog, nullptr);
  auto *codeLabel = dialog->findChild<QLabel *>(QStringLiteral("vaultRecoveryCode"));
  ASSERT_NE(codeLabel, nullptr);
  const QString code = codeLabel->text();
  EXPECT_FALSE(code.isEmpty());
  EXPECT_NE(code, first);
  // The code in the monospaced face at 18 px, its ligatures off (no shaping).
  EXPECT_EQ(codeLabel->font().pixelSize(), 18);
  EXPECT_TRUE(codeLabel->font().styleStrategy() & QFont::PreferNoShaping);
  s.shoot(QStringLiteral("vault_new_recovery_code"));
  QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("vaultRecoveryDone")), Qt::LeftButton);
  s.settle([&] { return !dialog->isVisible(); });

  QTest::mouseClick(screen->findChild<QToolButton *>(QStringLiteral("vaultLock")), Qt::LeftButton);
  ASSERT_EQ(vaultScreenShowing(s, VaultScreenController::Body::unlock), screen);
  EXPECT_THROW(await(vault.unlockWithRecovery(first)), VaultException);
  EXPECT_TRUE(vault.locked());
  await(vault.unlockWithRecovery(code));
  EXPECT_TRUE(vault.unlocked());
}

// "Find and replace" from the open vault note's "⋮": the find bar opens with its replace row, a
// word replaced there shows in the note and reaches the server sealed.
TEST(VaultHomeWindow, FindAndReplaceFromTheNotesMenuReplacesAWordThatIsSavedSealed) {
  VaultWindow h;
  ShellOnScreen &s = h.s();
  VaultScreen *screen = nullptr;
  QString noteId;
  VaultNoteEditor *editor = openVaultNote(h, oneParagraph("hello world"), screen, noteId);
  ASSERT_NE(editor, nullptr);

  ASSERT_TRUE(chooseFromBarMenu(screen, QStringLiteral("vaultEditorMenu"), QStringLiteral("Find and replace")));
  NoteFindBar *bar = nullptr;
  s.settle([&] { return (bar = openNoteFindBar()) && bar->isVisible(); });
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->window(), editor->window());
  ASSERT_TRUE(bar->replaceRowShown());
  QTest::keyClicks(bar->findField(), QStringLiteral("world"));
  QTest::keyClicks(bar->replaceField(), QStringLiteral("earth"));
  s.shoot(QStringLiteral("vault_find_replace"));
  QTest::mouseClick(bar->replaceAllButton(), Qt::LeftButton);
  s.frame();
  EXPECT_EQ(shownText(editor), QStringLiteral("hello earth"));

  h.w.clock.advance(VaultNoteDraft::saveDelayMs);
  s.settle([&] { return sealedText(h, noteId) == QStringLiteral("hello earth"); });
  EXPECT_EQ(sealedText(h, noteId), QStringLiteral("hello earth"));
  EXPECT_EQ(h.row(noteId).dump().find("earth"), std::string::npos);
}

// "Delete checked items" from the open vault note's "⋮": the checked to-do goes, the open one
// stays, and the note is saved sealed without it.
TEST(VaultHomeWindow, DeleteCheckedItemsFromTheNotesMenuRemovesTheCheckedToDoAndSaves) {
  VaultWindow h;
  ShellOnScreen &s = h.s();
  VaultScreen *screen = nullptr;
  QString noteId;
  const Json content = Json::parse(R"({"document":{"type":"page","children":[
      {"type":"todo_list","data":{"checked":true,"delta":[{"insert":"bought milk"}]}},
      {"type":"todo_list","data":{"checked":false,"delta":[{"insert":"call the bank"}]}}]}})");
  VaultNoteEditor *editor = openVaultNote(h, content, screen, noteId);
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(shownText(editor).contains(QStringLiteral("bought milk")));

  ASSERT_TRUE(chooseFromBarMenu(screen, QStringLiteral("vaultEditorMenu"), QStringLiteral("Delete checked items")));
  s.settle([&] { return !shownText(editor).contains(QStringLiteral("bought milk")); });
  EXPECT_FALSE(shownText(editor).contains(QStringLiteral("bought milk")));
  EXPECT_TRUE(shownText(editor).contains(QStringLiteral("call the bank")));
  s.shoot(QStringLiteral("vault_checked_items_deleted"));

  h.w.clock.advance(VaultNoteDraft::saveDelayMs);
  s.settle([&] { return !sealedText(h, noteId).contains(QStringLiteral("bought milk")); });
  const QString saved = sealedText(h, noteId);
  EXPECT_FALSE(saved.contains(QStringLiteral("bought milk")));
  EXPECT_TRUE(saved.contains(QStringLiteral("call the bank")));
}

// When the server does not take the new code or recovery code, the vault's "⋮" entry says so, and
// the code and recovery code that were there still open the vault.
TEST(VaultHomeWindow, AChangeOfCodeOrRecoveryCodeTheServerRefusesIsReportedAndTheOldOnesStillOpen) {
  struct Case {
    const char *entry;
    bool typesPin;
  };
  for (const Case c : {Case{"Change code", true}, Case{"New recovery code", false}}) {
    SCOPED_TRACE(c.entry);
    VaultWindow h;
    ShellOnScreen &s = h.s();
    VaultSession &vault = h.vault();
    const QString code = await(vault.setup(QStringLiteral("135790")));
    VaultScreen *screen = openVaultFromSidebar(s, VaultScreenController::Body::unlocked);
    ASSERT_NE(screen, nullptr);
    h.w.backend.failRoute("PATCH", QStringLiteral("/rest/v1/vault_keys*"), 503);

    ASSERT_TRUE(chooseFromBarMenu(screen, QStringLiteral("vaultMenu"), QString::fromLatin1(c.entry)));
    if (c.typesPin) {
      QWidget *dialog = shownDialog(QStringLiteral("vaultPinDialog"));
      ASSERT_NE(dialog, nullptr);
      typePin(h.w, s, dialog, QStringLiteral("246802"));
      typePin(h.w, s, dialog, QStringLiteral("246802"));
    }
    s.settle([&] { return messageShown(QStringLiteral("Something went wrong. Please try again.")); });
    EXPECT_FALSE(messageShown(QStringLiteral("Saved")));
    for (QWidget *top : QApplication::topLevelWidgets())
      EXPECT_FALSE(top->objectName() == QStringLiteral("vaultRecoveryDialog") && top->isVisible());
    h.w.backend.clearFaults();

    QTest::mouseClick(screen->findChild<QToolButton *>(QStringLiteral("vaultLock")), Qt::LeftButton);
    ASSERT_EQ(vaultScreenShowing(s, VaultScreenController::Body::unlock), screen);
    typePin(h.w, s, screen, QStringLiteral("135790"));
    s.settle([&] { return vault.unlocked(); });
    vault.lock();
    await(vault.unlockWithRecovery(code));
    EXPECT_TRUE(vault.unlocked());
  }
}

// In the app's own window the vault's dialogs hang from the main window, while the language is
// set further down: the "⋮" menu's "Change code" still shows its pad and changes the code, and
// "New recovery code" shows a code whose Copy button copies it and says so.
TEST(VaultHomeWindow, InTheAppsOwnWindowTheVaultMenusDialogsWork) {
  AppWorld w;
  w.signIn();
  w.start();
  w.waitForHome();
  QWidget *window = w.app->window();
  ASSERT_NE(window, nullptr);
  window->resize(1400, 900);
  window->show();
  ASSERT_TRUE(settleUntil(w.clock, 100, [&] { return w.uncovered(); }));
  VaultSession &vault = *w.app->vaultSession();
  await(vault.setup(QStringLiteral("135790")));
  QToolButton *entry = nullptr;
  for (QToolButton *b : window->findChildren<QToolButton *>())
    if (b->text() == QStringLiteral("Vault") && b->isVisible()) entry = b;
  ASSERT_NE(entry, nullptr);
  QTest::mouseClick(entry, Qt::LeftButton);
  VaultScreen *screen = nullptr;
  ASSERT_TRUE(settleUntil([&] {
    screen = window->findChild<VaultScreen *>();
    return screen && screen->isVisible() && screen->controller().body() == VaultScreenController::Body::unlocked;
  }));

  // Change code: the new PIN twice on the dialog's pad.
  ASSERT_TRUE(chooseFromBarMenu(screen, QStringLiteral("vaultMenu"), QStringLiteral("Change code")));
  QWidget *pinDialog = shownDialog(QStringLiteral("vaultPinDialog"));
  ASSERT_NE(pinDialog, nullptr);
  for (int round = 0; round < 2; ++round) {
    PinPad *pad = nullptr;
    ASSERT_TRUE(settleUntil([&] { return (pad = shownPad(pinDialog)) != nullptr; }));
    QTest::keyClicks(pad, QStringLiteral("246802"));
    w.clock.advance(PinPad::submitPauseMs);
    QCoreApplication::processEvents();
  }
  ASSERT_TRUE(settleUntil([&] { return messageShown(QStringLiteral("Saved")); }));
  vault.lock();
  EXPECT_THROW(await(vault.unlockWithPin(QStringLiteral("135790"))), VaultException);
  await(vault.unlockWithPin(QStringLiteral("246802")));
  ASSERT_TRUE(vault.unlocked());

  // New recovery code, copied with its button.
  ASSERT_TRUE(settleUntil([&] { return screen->findChild<QToolButton *>(QStringLiteral("vaultMenu")) != nullptr; }));
  ASSERT_TRUE(chooseFromBarMenu(screen, QStringLiteral("vaultMenu"), QStringLiteral("New recovery code")));
  QWidget *codeDialog = shownDialog(QStringLiteral("vaultRecoveryDialog"));
  ASSERT_NE(codeDialog, nullptr);
  const QString code = codeDialog->findChild<QLabel *>(QStringLiteral("vaultRecoveryCode"))->text();
  ASSERT_FALSE(code.isEmpty());
  QApplication::clipboard()->clear();
  QTest::mouseClick(codeDialog->findChild<QPushButton *>(QStringLiteral("vaultCopyCode")), Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text(), code);
  EXPECT_TRUE(messageShown(QStringLiteral("Copied")));
  QTest::mouseClick(codeDialog->findChild<QPushButton *>(QStringLiteral("vaultRecoveryDone")), Qt::LeftButton);
  settleUntil([&] { return !codeDialog->isVisible(); });
  EXPECT_FALSE(codeDialog->isVisible());
}

}  // namespace
