// The account pages in the running app's own window, against the local backend and a second
// account: every step is a click or key press on the real widgets, and each checks what the
// backend or the device holds afterwards.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolButton>

#include "app/account/mcp_connection_provider.h"
#include "app/account/mcp_connections_screen.h"
#include "app/account/profile_screen.h"
#include "app/shell/app_context.h"
#include "app/account/shares_screen.h"
#include "app/auth/auth_gate.h"
#include "app/auth/return_link.h"
#include "app/backend/auth_session.h"
#include "app/data/repository_factory.h"
#include "app/data/sync_engine.h"
#include "app/shell/notelist/note_list_model.h"
#include "app/shell/notelist/note_list_view.h"
#include "app/settings_screen/settings_screen.h"
#include "app/shell/sidebar/folder_tree_view.h"
#include "localbackend/totp.h"
#include "tests/app/auth/provider_page.h"
#include "tests/app/shell/app_world.h"
#include "tests/app/shell/shell_on_screen.h"
#include "tests/app/theme/looks.h"
#include "tests/support/pixel_contrast.h"
#include "tests/support/widget_inspector.h"

namespace account_window_test {

using shell_on_screen::settleUntil;

// Stands in for the system browser: the addresses the app asks it to open.
class BrowserStandIn : public QObject {
  Q_OBJECT
 public:
  BrowserStandIn() {
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
  }
  ~BrowserStandIn() override {
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  }
  QList<QUrl> opened;

 public Q_SLOTS:
  void open(const QUrl &url) { opened << url; }
};

// Chooses the entry `text` of the next popup menu, which runs in its own event loop (a right
// click or a menu button), with a click once it shows; a menu without that entry is closed.
struct NextPopupChoice {
  explicit NextPopupChoice(QString text) : _text(std::move(text)) {
    _poll.setInterval(10);
    QObject::connect(&_poll, &QTimer::timeout, [this] {
      auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
      if (!menu) return;
      _poll.stop();
      for (QAction *a : menu->actions())
        if (a->text() == _text) {
          chosen = true;
          QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
          return;
        }
      menu->close();
    });
    _poll.start();
  }
  bool chosen = false;

 private:
  QString _text;
  QTimer _poll;
};

QString idOf(const Json &rows) { return fromStd(rows[0]["id"].get<std::string>()); }

// The signed-in app in its own window, past its start-up cover.
struct AccountWindow {
  AppWorld &w;
  MarlowenApp *root = nullptr;

  explicit AccountWindow(AppWorld &world) : w(world) {
    w.start();
    w.waitForHome();
    root = w.app->root();
    root->window()->resize(1300, 860);
    root->window()->show();
    frame();
  }
  void frame() {
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  // Lets the store, the sync and the backend answer (the sync waits on the clock) until `done`.
  bool settle(const std::function<bool()> &done) { return settleUntil(w.clock, 100, done); }
  template <class T>
  T *shown(const QString &name = {}) const {
    for (QWidget *top : QApplication::topLevelWidgets()) {
      if (!top->isVisible()) continue;
      if (auto *t = qobject_cast<T *>(top); t && (name.isEmpty() || top->objectName() == name)) return t;
      for (T *t : top->findChildren<T *>(name))
        if (t->isVisible()) return t;
    }
    return nullptr;
  }
  template <class T>
  T *waitFor(const QString &name = {}) {
    T *found = nullptr;
    settle([&] { return (found = shown<T>(name)) != nullptr; });
    return found;
  }
  // The visible button in `within` that reads `text`.
  static QPushButton *button(QWidget *within, const QString &text) {
    if (!within) return nullptr;
    for (QPushButton *b : within->findChildren<QPushButton *>())
      if (b->isVisible() && b->text() == text) return b;
    return nullptr;
  }
  // Clicks `target` as a person would: scrolled into view first when it lies in a scrolling page.
  void click(QWidget *target) {
    ASSERT_NE(target, nullptr);
    for (QWidget *up = target->parentWidget(); up; up = up->parentWidget())
      if (auto *scroll = qobject_cast<QScrollArea *>(up)) {
        scroll->ensureWidgetVisible(target);
        break;
      }
    frame();
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
  }
  // The main menu's entry `value`, clicked.
  void chooseFromAccountMenu(const QString &value) {
    auto *menuButton = root->findChild<QToolButton *>(QStringLiteral("accountMenu"));
    ASSERT_NE(menuButton, nullptr);
    QTest::mouseClick(menuButton, Qt::LeftButton);
    ASSERT_TRUE(shell_on_screen::clickMenuEntry(w.clock, value)) << value.toStdString();
  }
  ProfileScreen *openProfile() {
    chooseFromAccountMenu(QStringLiteral("profile"));
    ProfileScreen *profile = nullptr;
    settle([&] { return (profile = shown<ProfileScreen>()) && profile->loaded(); });
    frame();
    return profile;
  }
  // The page's back arrow.
  void back() {
    QToolButton *arrow = nullptr;
    for (QToolButton *b : root->findChildren<QToolButton *>(QStringLiteral("pageBack")))
      if (b->isVisible()) arrow = b;
    ASSERT_NE(arrow, nullptr);
    click(arrow);
    frame();
  }
  // Answers the open yes/no question with its button `label`.
  void answer(const QString &label) {
    QPushButton *yes = nullptr;
    settle([&] {
      for (QDialog *d : root->window()->findChildren<QDialog *>())
        if (d->isVisible() && (yes = button(d, label))) return true;
      return false;
    });
    click(yes);
  }
  void shoot(const QString &name) {
    frame();
    const QString dir = QStringLiteral(MARLOWEN_TEST_OUTPUT_DIR);
    QDir().mkpath(dir);
    root->window()->grab().save(dir + QStringLiteral("/") + name + QStringLiteral(".png"));
  }
};

// Whether `userId` may change the note's title on the backend.
bool canRename(AppWorld &w, const QString &userId, const QString &noteId) {
  const auto [status, rows] =
      w.backend.requestAs(userId, "PATCH", QStringLiteral("notes?id=eq.") + noteId, Json{{"title", "Renamed by Bob"}});
  return status / 100 == 2 && rows.is_array() && !rows.empty();
}
bool seesNote(AppWorld &w, const QString &userId, const QString &noteId) {
  return !w.backend.requestAs(userId, "GET", QStringLiteral("notes?select=id&id=eq.") + noteId).second.empty();
}

TEST(AccountWindow, AFolderSharedFromTheSidebarMenuIsInvitedOnTheBackend) {
  AppWorld w;
  const QString bob = w.backend.createUser(QStringLiteral("bob@example.org"), QStringLiteral("secret-pass"));
  const QString ann = w.signIn(QStringLiteral("ann@example.org"));
  const QString folder = idOf(w.backend.insertAs(ann, QStringLiteral("folders"), Json{{"name", "Projects"}}));
  AccountWindow s(w);

  // The folder's row in the sidebar, right-clicked: its menu's "Share".
  FolderTreeView *tree = nullptr;
  int row = -1;
  ASSERT_TRUE(s.settle([&] {
    for (FolderTreeView *t : s.root->findChildren<FolderTreeView *>())
      for (int r = 0; t->isVisible() && r < t->treeModel()->rowCount(); ++r)
        if (const FolderTreeRow *found = t->treeModel()->rowAt(r); found && found->folder.id == folder) {
          tree = t;
          row = r;
        }
    return tree != nullptr;
  }));
  NextPopupChoice share(QStringLiteral("Share"));
  QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, tree->visualRect(tree->model()->index(row, 0)).center());
  ASSERT_TRUE(share.chosen);
  QDialog *dialog = s.waitFor<QDialog>(QStringLiteral("shareDialog"));
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Share: Projects"));
  auto *email = dialog->findChild<QLineEdit *>(QStringLiteral("shareEmail"));
  ASSERT_NE(email, nullptr);
  QTest::keyClicks(email, QStringLiteral("  bob@example.org"));
  s.click(dialog->findChild<QPushButton *>(QStringLiteral("shareInvite")));
  ASSERT_TRUE(s.settle([&] { return email->text().isEmpty() && dialog->findChild<QToolButton *>(QStringLiteral("revokeShare")); }));
  s.shoot(QStringLiteral("account_folder_share"));

  // Bob is invited to the folder, not to a note, with the default read access.
  EXPECT_EQ(w.backend.requestAs(bob, "GET", QStringLiteral("shares?select=folder_id,note_id,invited_email,permission,status")).second,
            Json::array({Json{{"folder_id", toStd(folder)}, {"note_id", nullptr}, {"invited_email", "bob@example.org"},
                              {"permission", "read"}, {"status", "pending"}}}));
  s.click(AccountWindow::button(dialog, QStringLiteral("OK")));
  EXPECT_TRUE(s.settle([&] { return s.shown<QDialog>(QStringLiteral("shareDialog")) == nullptr; }));
}

TEST(AccountWindow, TheSharesScreenSwitchesAccessAndWithdrawsIt) {
  AppWorld w;
  const QString bob = w.backend.createUser(QStringLiteral("bob@example.org"), QStringLiteral("secret-pass"));
  const QString ann = w.signIn(QStringLiteral("ann@example.org"));
  const QString note = idOf(w.backend.insertAs(ann, QStringLiteral("notes"), Json{{"title", "Plan"}}));
  const QString share = idOf(w.backend.insertAs(
      ann, QStringLiteral("shares"), Json{{"note_id", toStd(note)}, {"invited_email", "bob@example.org"}, {"permission", "read"}}));
  w.backend.updateAs(bob, QStringLiteral("shares"), QStringLiteral("id=eq.") + share, Json{{"grantee_id", toStd(bob)}, {"status", "accepted"}});
  ASSERT_TRUE(seesNote(w, bob, note));
  EXPECT_FALSE(canRename(w, bob, note)) << "read access";
  AccountWindow s(w);
  // The note reaches the device (its list shows it), which names the share's note.
  ASSERT_TRUE(s.settle([&] {
    for (NoteListView *list : s.root->findChildren<NoteListView *>())
      for (int r = 0; r < list->model()->rowCount(); ++r)
        if (const NoteMeta *n = list->model()->noteAt(r); n && n->id == note) return true;
    return false;
  }));

  ProfileScreen *profile = s.openProfile();
  ASSERT_NE(profile, nullptr);
  s.click(profile->findChild<QPushButton *>(QStringLiteral("manageShares")));
  SharesScreen *shares = nullptr;
  ASSERT_TRUE(s.settle([&] { return (shares = s.shown<SharesScreen>()) && !shares->loading() && shares->shares().size() == 1; }));
  s.frame();
  auto tileName = [&] { return s.shown<QLabel>(QStringLiteral("shareTileName")); };
  auto tileDetail = [&] { return s.shown<QLabel>(QStringLiteral("shareTileDetail")); };
  auto pill = [&] { return s.shown<QLabel>(QStringLiteral("sharePill")); };
  ASSERT_TRUE(tileName() && tileDetail() && pill());
  EXPECT_EQ(tileName()->text(), QStringLiteral("Plan"));
  EXPECT_EQ(tileDetail()->text(), QStringLiteral("bob@example.org \u00B7 Accepted"));
  EXPECT_EQ(pill()->text(), QStringLiteral("Read"));
  // The pill carries its icon; the detail line is small and muted.
  ASSERT_NE(s.shown<QLabel>(QStringLiteral("sharePillIcon")), nullptr);
  EXPECT_FALSE(s.shown<QLabel>(QStringLiteral("sharePillIcon"))->pixmap().isNull());
  EXPECT_LT(tileDetail()->font().pointSizeF(), tileName()->font().pointSizeF());
  EXPECT_EQ(tileDetail()->foregroundRole(), QPalette::PlaceholderText);
  s.shoot(QStringLiteral("account_shares_screen"));
  // The "⋮" shows its icon alone: no drop-down arrow, which a menu carried by the button brings.
  ASSERT_NE(s.shown<QToolButton>(QStringLiteral("shareMenu")), nullptr);
  EXPECT_EQ(s.shown<QToolButton>(QStringLiteral("shareMenu"))->menu(), nullptr);

  // Change to edit: Bob may now change the note.
  {
    NextPopupChoice toEdit(QStringLiteral("Change to edit"));
    s.click(s.shown<QToolButton>(QStringLiteral("shareMenu")));
    ASSERT_TRUE(toEdit.chosen);
  }
  ASSERT_TRUE(s.settle([&] { return !shares->loading() && pill() && pill()->text() == QStringLiteral("Edit"); }));
  EXPECT_EQ(w.backend.requestAs(ann, "GET", QStringLiteral("shares?select=permission")).second,
            Json::array({Json{{"permission", "edit"}}}));
  EXPECT_TRUE(canRename(w, bob, note));

  // Unshare asks first; Cancel keeps the share, Unshare withdraws it and Bob loses the note.
  {
    NextPopupChoice unshare(QStringLiteral("Unshare"));
    s.click(s.shown<QToolButton>(QStringLiteral("shareMenu")));
    ASSERT_TRUE(unshare.chosen);
  }
  s.answer(QStringLiteral("Cancel"));
  s.frame();
  EXPECT_TRUE(seesNote(w, bob, note));
  {
    NextPopupChoice unshare(QStringLiteral("Unshare"));
    s.click(s.shown<QToolButton>(QStringLiteral("shareMenu")));
    ASSERT_TRUE(unshare.chosen);
  }
  s.answer(QStringLiteral("Unshare"));
  ASSERT_TRUE(s.settle([&] { return !shares->loading() && shares->shares().isEmpty(); }));
  // The rebuilt list is shown by the layout on the next turn of the event loop.
  EXPECT_NE(s.waitFor<QLabel>(QStringLiteral("sharesEmpty")), nullptr);
  EXPECT_FALSE(seesNote(w, bob, note));
}

TEST(AccountWindow, TwoFactorIsTurnedOnWithTheScannedCodeAndOffAgain) {
  AppWorld w;
  w.signIn(QStringLiteral("ann@example.org"));
  AccountWindow s(w);
  ProfileScreen *profile = s.openProfile();
  ASSERT_NE(profile, nullptr);
  s.click(profile->findChild<QPushButton *>(QStringLiteral("enable2fa")));
  QDialog *verify = s.waitFor<QDialog>(QStringLiteral("verifyTotpDialog"));
  ASSERT_NE(verify, nullptr);
  auto *qr = verify->findChild<QLabel *>(QStringLiteral("qrCode"));
  ASSERT_TRUE(qr && !qr->pixmap().isNull());
  EXPECT_EQ(qr->pixmap().size(), QSize(180, 180));
  const QByteArray secret = localbackend::base32Decode(verify->findChild<QLabel *>(QStringLiteral("totpSecret"))->text());
  ASSERT_FALSE(secret.isEmpty());
  auto *code = verify->findChild<QLineEdit *>(QStringLiteral("verificationCode"));

  // A wrong code is refused under the field and the dialog stays.
  QTest::keyClicks(code, QStringLiteral("000000"));
  const int64_t step = localbackend::totpStep(QDateTime::currentSecsSinceEpoch());
  if (localbackend::totpCode(secret, step) != QStringLiteral("000000")) {
    s.click(verify->findChild<QPushButton *>(QStringLiteral("verifyButton")));
    auto *error = verify->findChild<QLabel *>(QStringLiteral("verifyError"));
    ASSERT_TRUE(s.settle([&] { return error->isVisible(); }));
    EXPECT_FALSE(error->text().isEmpty());
  }
  // The code of the authenticator, typed with blanks around it.
  code->clear();
  QTest::keyClicks(code, QStringLiteral(" ") + localbackend::totpCode(secret, step) + QStringLiteral(" "));
  s.click(verify->findChild<QPushButton *>(QStringLiteral("verifyButton")));
  QDialog *codes = s.waitFor<QDialog>(QStringLiteral("recoveryCodesDialog"));
  ASSERT_NE(codes, nullptr);
  const QString shownCodes =
      QTextDocumentFragment::fromHtml(codes->findChild<QLabel *>(QStringLiteral("recoveryCodes"))->text()).toPlainText();
  EXPECT_EQ(shownCodes.split(QLatin1Char('\n')).size(), 10);
  // Copy puts every code on the clipboard, one per line, and says so.
  QApplication::clipboard()->clear();
  s.click(codes->findChild<QPushButton *>(QStringLiteral("copyRecoveryCodes")));
  EXPECT_EQ(QApplication::clipboard()->text(), shownCodes);
  EXPECT_NE(s.waitFor<QLabel>(QStringLiteral("shellMessage")), nullptr);
  EXPECT_EQ(s.shown<QLabel>(QStringLiteral("shellMessage"))->text(), QStringLiteral("Recovery codes copied"));
  s.shoot(QStringLiteral("account_recovery_codes"));
  s.click(codes->findChild<QPushButton *>(QStringLiteral("recoveryCodesSaved")));
  ASSERT_TRUE(s.settle([&] { return profile->hasTotp() && profile->findChild<QPushButton *>(QStringLiteral("disable2fa")); }));

  // The next password sign-in asks for the second step.
  InMemoryKeyValueStore elsewhere;
  BackendClient other(w.config(), w.clock, elsewhere);
  await(other.auth().signInWithPassword(QStringLiteral("ann@example.org"), QStringLiteral("secret-pass")));
  EXPECT_EQ(other.auth().currentAal(), QStringLiteral("aal1"));
  EXPECT_EQ(other.auth().nextAal(), QStringLiteral("aal2"));

  // Disable 2FA, confirmed: the factor is gone and a sign-in needs no second step.
  s.click(profile->findChild<QPushButton *>(QStringLiteral("disable2fa")));
  s.answer(QStringLiteral("Disable 2FA"));
  ASSERT_TRUE(s.settle([&] { return !profile->hasTotp() && profile->findChild<QPushButton *>(QStringLiteral("enable2fa")); }));
  await(other.auth().signOut());
  await(other.auth().signInWithPassword(QStringLiteral("ann@example.org"), QStringLiteral("secret-pass")));
  EXPECT_EQ(other.auth().nextAal(), QStringLiteral("aal1"));
  EXPECT_EQ(s.shown<ProfileScreen>(), profile) << "the page stays open";
}

// The texts of the sign-in methods section's rows.
QStringList methodStates(ProfileScreen *profile) {
  QStringList states;
  for (QLabel *l : profile->findChildren<QLabel *>(QStringLiteral("stateText")))
    if (l->isVisible()) states << l->text();
  return states;
}

TEST(AccountWindow, TheProviderIsLinkedInTheBrowserUnlinkedAndAPasswordSet) {
  AppWorld w;
  w.signIn(QStringLiteral("ann@example.org"));
  BrowserStandIn browser;
  AccountWindow s(w);
  ProfileScreen *profile = s.openProfile();
  ASSERT_NE(profile, nullptr);
  EXPECT_TRUE(methodStates(profile).contains(QStringLiteral("Google not linked")));

  // Link Google: the provider page opens in the browser; its way back reaches the app as the
  // desktop hands it over, and the page shows the linked identity.
  s.click(profile->findChild<QPushButton *>(QStringLiteral("linkGoogle")));
  ASSERT_TRUE(s.settle([&] { return !browser.opened.isEmpty(); }));
  int pageStatus = 0;
  const QUrl back = completeProviderPage(w.backend, browser.opened.front(), QStringLiteral("ann.provider@example.org"), &pageStatus);
  EXPECT_EQ(pageStatus, 200);
  ASSERT_TRUE(back.toString().startsWith(QStringLiteral("marlowen://login-callback?code="))) << back.toString().toStdString();
  EXPECT_EQ(await(followReturnLink(back, QStringLiteral("marlowen"), w.app->backend()->auth())), ReturnLinkKind::signInReturn);
  ASSERT_TRUE(s.settle([&] { return profile->findChild<QPushButton *>(QStringLiteral("unlinkGoogle")) != nullptr; }));
  EXPECT_TRUE(methodStates(profile).contains(QStringLiteral("Google is linked")));
  auto *mismatch = profile->findChild<QLabel *>(QStringLiteral("googleEmailMismatch"));
  ASSERT_NE(mismatch, nullptr);
  // In the theme's error colour at 13 px.
  EXPECT_EQ(mismatch->palette().color(QPalette::WindowText), profile->palette().color(QPalette::BrightText));
  EXPECT_DOUBLE_EQ(mismatch->font().pointSizeF(), profile->font().pointSizeF() * 13 / 14);
  EXPECT_NE(profile->findChild<QPushButton *>(QStringLiteral("removePassword")), nullptr);
  EXPECT_EQ(s.shown<ProfileScreen>(), profile) << "the page stays open";
  // The account's ways in as the backend tells them to a fresh sign-in.
  auto identities = [&] {
    InMemoryKeyValueStore elsewhere;
    BackendClient other(w.config(), w.clock, elsewhere);
    await(other.auth().signInWithPassword(QStringLiteral("ann@example.org"), QStringLiteral("secret-pass")));
    QStringList providers;
    for (const AuthIdentity &i : identitiesOf(*other.auth().currentUser())) providers << i.provider;
    return providers;
  };
  EXPECT_EQ(identities(), (QStringList{"email", "google"}));
  s.shoot(QStringLiteral("account_sign_in_methods"));

  // Unlink Google: gone on the backend and on the page.
  s.click(profile->findChild<QPushButton *>(QStringLiteral("unlinkGoogle")));
  ASSERT_TRUE(s.settle([&] { return profile->findChild<QPushButton *>(QStringLiteral("linkGoogle")) != nullptr; }));
  EXPECT_EQ(identities(), QStringList{"email"});

  // Change password: seven characters are refused, then eight with a trailing blank are set.
  s.click(profile->findChild<QPushButton *>(QStringLiteral("setPassword")));
  QDialog *dialog = s.waitFor<QDialog>(QStringLiteral("setPasswordDialog"));
  ASSERT_NE(dialog, nullptr);
  auto *first = dialog->findChild<QLineEdit *>(QStringLiteral("newPassword"));
  auto *second = dialog->findChild<QLineEdit *>(QStringLiteral("confirmPassword"));
  // A lock before each field; the show/hide eye after the first.
  EXPECT_EQ(first->actions().size(), 2);
  EXPECT_EQ(second->actions().size(), 1);
  QTest::keyClicks(first, QStringLiteral("short-7"));
  QTest::keyClicks(second, QStringLiteral("short-7"));
  QTest::keyClick(second, Qt::Key_Return);
  EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("passwordError"))->text(), QStringLiteral("Use at least 8 characters"));
  first->clear();
  second->clear();
  QTest::keyClicks(first, QStringLiteral("new-pass-8 "));
  QTest::keyClicks(second, QStringLiteral("new-pass-8 "));
  s.click(dialog->findChild<QPushButton *>(QStringLiteral("savePassword")));
  ASSERT_TRUE(s.settle([&] { return s.shown<QDialog>(QStringLiteral("setPasswordDialog")) == nullptr; }));
  InMemoryKeyValueStore elsewhere;
  BackendClient other(w.config(), w.clock, elsewhere);
  EXPECT_ANY_THROW(await(other.auth().signInWithPassword(QStringLiteral("ann@example.org"), QStringLiteral("secret-pass"))));
  EXPECT_NO_THROW(await(other.auth().signInWithPassword(QStringLiteral("ann@example.org"), QStringLiteral("new-pass-8 "))));
}

TEST(AccountWindow, DeletingTheAccountLeavesNothingOfItOnTheDevice) {
  AppWorld w;
  const QString ann = w.signIn(QStringLiteral("ann@example.org"));
  w.backend.insertAs(ann, QStringLiteral("notes"), Json{{"title", "Private"}});
  AccountWindow s(w);
  RepositoryFactory &repositories = w.app->services()->repositories;
  const QString database = repositories.databasePath(ann);
  const QString cache = QDir(w.dir.filePath(QStringLiteral("support"))).filePath(QStringLiteral("bijlagen/") + ann);
  ASSERT_TRUE(QFile::exists(database));
  ASSERT_TRUE(QDir().mkpath(cache));
  QFile cached(cache + QStringLiteral("/picture.png"));
  ASSERT_TRUE(cached.open(QIODevice::WriteOnly));
  cached.write("png");
  cached.close();
  const QString flagKey = QStringLiteral("mcp_writable_") + ann;
  ASSERT_TRUE(s.settle([&] { return w.store.value(flagKey).has_value(); }));

  ProfileScreen *profile = s.openProfile();
  ASSERT_NE(profile, nullptr);
  s.click(profile->findChild<QPushButton *>(QStringLiteral("deleteAccount")));
  s.answer(QStringLiteral("Yes, delete everything"));
  // The sign-in screen follows the ended session; the device forgets the account's preferences last.
  ASSERT_TRUE(s.settle([&] { return w.app->root()->gate()->screen() == GateScreen::login; }));
  EXPECT_TRUE(s.settle([&] { return !w.store.value(flagKey).has_value(); }));
  s.shoot(QStringLiteral("account_deleted"));

  EXPECT_FALSE(w.backend.userIdByEmail(QStringLiteral("ann@example.org")));
  InMemoryKeyValueStore elsewhere;
  BackendClient other(w.config(), w.clock, elsewhere);
  EXPECT_ANY_THROW(await(other.auth().signInWithPassword(QStringLiteral("ann@example.org"), QStringLiteral("secret-pass"))));
  EXPECT_FALSE(QFile::exists(database));
  EXPECT_FALSE(QFile::exists(database + QStringLiteral("-wal")));
  EXPECT_FALSE(QDir(cache).exists());
  QStringList kept;
  for (const QString &key : w.store.values().keys())
    if (key.endsWith(QStringLiteral("_") + ann)) kept << key;
  EXPECT_EQ(kept, QStringList()) << "the account's preferences";
}

// The settings page's "AI connections" row (a flat button holding its texts), clicked.
TEST(AccountWindow, AiConnectionsFromTheSettingsRowShowGrantsAndRevokeThem) {
  AppWorld w;
  const QString ann = w.signIn(QStringLiteral("ann@example.org"));
  const QString grant = idOf(w.backend.insertAs(ann, QStringLiteral("mcp_grants"),
                                                Json{{"client_name", "Helper"}, {"can_write", true},
                                                     {"scope", {{"folder_ids", Json::array()}}}}));
  w.backend.insertAs(ann, QStringLiteral("mcp_grants"), Json{{"client_name", nullptr}});
  w.backend.recordMcpAccess(ann, grant, QStringLiteral("search"), 4, w.backend.serverTime());
  const QString longName = QStringLiteral("Quarterly planning for the regional offices and their partners in the north");
  const QString folder = idOf(w.backend.insertAs(ann, QStringLiteral("folders"), Json{{"name", toStd(longName)}}));
  AccountWindow s(w);
  s.chooseFromAccountMenu(QStringLiteral("settings"));
  QPushButton *row = nullptr;
  ASSERT_TRUE(s.settle([&] {
    row = nullptr;
    SettingsScreen *settings = s.shown<SettingsScreen>();
    for (QPushButton *b : settings ? settings->findChildren<QPushButton *>() : QList<QPushButton *>())
      for (QLabel *l : b->findChildren<QLabel *>())
        if (b->property("settingsRow").toBool() && b->isVisible() && l->text() == QStringLiteral("AI connections")) row = b;
    return row != nullptr;
  }));
  ASSERT_TRUE(row->isEnabled());
  s.click(row);
  McpConnectionsScreen *screen = nullptr;
  ASSERT_TRUE(s.settle([&] { return (screen = s.shown<McpConnectionsScreen>()) && screen->grants() && screen->grants()->size() == 2; }));
  s.frame();
  QStringList texts;
  for (QLabel *l : screen->findChildren<QLabel *>(QStringLiteral("mcpGrantText")))
    if (l->isVisible()) texts << l->text().section(QLatin1Char('\n'), 0, 0);
  texts.sort();
  EXPECT_EQ(texts, (QStringList{"AI-client", "Helper"}));
  EXPECT_TRUE(w.app->services()->context.mcpConnection->writable());
  s.shoot(QStringLiteral("account_ai_connections"));

  // Revoking the only writing grant from its row menu: the row goes and so does the writable flag.
  QToolButton *more = nullptr;
  for (QWidget *r : screen->findChildren<QWidget *>(QStringLiteral("mcpGrantRow")))
    if (r->isVisible() && r->findChild<QWidget *>(QStringLiteral("mcpWriteBadge"))) more = r->findChild<QToolButton *>(QStringLiteral("mcpGrantMenu"));
  ASSERT_NE(more, nullptr);
  EXPECT_EQ(more->menu(), nullptr) << "mcpGrantMenu carries a menu, so the style draws an arrow beside it";
  {
    NextPopupChoice revoke(QStringLiteral("Revoke"));
    s.click(more);
    ASSERT_TRUE(revoke.chosen);
  }
  ASSERT_TRUE(s.settle([&] { return screen->grants() && screen->grants()->size() == 1; }));
  EXPECT_FALSE(w.app->services()->context.mcpConnection->writable());
  EXPECT_FALSE(w.backend.requestAs(ann, "GET", QStringLiteral("mcp_grants?select=revoked_at&id=eq.") + grant).second[0]["revoked_at"].is_null());

  // The other grant: writing allowed from its row menu, then its folders saved from their dialog.
  auto otherGrant = [&] { return w.backend.requestAs(ann, "GET", QStringLiteral("mcp_grants?select=*&revoked_at=is.null")).second[0]; };
  auto rowMenu = [&] {
    for (QWidget *r : screen->findChildren<QWidget *>(QStringLiteral("mcpGrantRow")))
      if (r->isVisible()) return r->findChild<QToolButton *>(QStringLiteral("mcpGrantMenu"));
    return static_cast<QToolButton *>(nullptr);
  };
  {
    NextPopupChoice allow(QStringLiteral("Allow writing"));
    s.click(rowMenu());
    ASSERT_TRUE(allow.chosen);
  }
  ASSERT_TRUE(s.settle([&] { return otherGrant()["can_write"] == Json(true) && w.app->services()->context.mcpConnection->writable(); }));
  // The rows are drawn again from the changed grant before their menu is there to click.
  ASSERT_TRUE(s.settle([&] { return rowMenu() != nullptr; }));
  {
    NextPopupChoice edit(QStringLiteral("Edit folders"));
    s.click(rowMenu());
    ASSERT_TRUE(edit.chosen);
  }
  QPushButton *save = nullptr;
  QWidget *folders = nullptr;
  ASSERT_TRUE(s.settle([&] {
    for (QWidget *top : QApplication::topLevelWidgets())
      if (top->objectName() == QStringLiteral("mcpEditFolders") && top->isVisible()) {
        folders = top;
        save = top->findChild<QPushButton *>(QStringLiteral("saveFolders"));
      }
    return save != nullptr;
  }));
  // 420 wide; a long folder name on one line, cut with "…", and no sideways scrolling; a click on
  // the name ticks its box.
  EXPECT_EQ(folders->width(), 420);
  QLabel *name = nullptr;
  for (QLabel *l : folders->findChildren<QLabel *>(QStringLiteral("folderName")))
    if (l->isVisible()) name = l;
  ASSERT_NE(name, nullptr);
  EXPECT_TRUE(name->text().endsWith(QChar(0x2026))) << name->text().toStdString();
  EXPECT_FALSE(name->wordWrap());
  auto *scroll = folders->findChild<QScrollArea *>();
  ASSERT_NE(scroll, nullptr);
  EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
  s.click(name);
  s.click(save);
  ASSERT_TRUE(s.settle([&] { return otherGrant()["scope"].is_object() && otherGrant()["scope"].contains("folder_ids"); }));
  EXPECT_EQ(otherGrant()["scope"]["folder_ids"], Json::array({toStd(folder)}));
}

// The profile's buttons as their sections name them, and the questions they ask, read with the
// inspector off the drawn window in the light and the dark theme: each kind's box, label and
// outline in the theme's roles, and every question's confirming button filled (in the error
// colours where it destroys something).
struct ButtonLook {
  const char *name;
  const char *kind;
  bool error;
};

void expectDrawnAs(const widget_inspector::InspectedWidget *b, const char *kind, bool error, const char *around) {
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->buttonKind.toStdString(), kind);
  EXPECT_EQ(b->errorColours, error);
  const std::string k = kind;
  if (k == "filled") {
    EXPECT_TRUE(b->fill.is(error ? "error" : "primary")) << b->fill.name().toStdString();
    EXPECT_TRUE(b->ink.is(error ? "onError" : "onPrimary")) << b->ink.name().toStdString();
  } else {
    EXPECT_TRUE(b->fill.is(around)) << "no box of its own: " << b->fill.name().toStdString();
    EXPECT_TRUE(b->edge.is(k == "outlined" ? (error ? "error" : "outline") : around)) << b->edge.name().toStdString();
    if (error) {
      EXPECT_TRUE(b->ink.is("error")) << b->ink.name().toStdString();
    }
  }
  EXPECT_GE(pixel_contrast::contrast(b->fill.rgb, b->ink.rgb), 4.5) << "a readable label";
}

// Opens the question with `open`, checks its two buttons as drawn and cancels it.
void expectQuestion(AccountWindow &s, const std::function<void()> &open, const QString &yes, bool destructive,
                    const QString &shot) {
  SCOPED_TRACE(yes.toStdString());
  open();
  QDialog *question = nullptr;
  ASSERT_TRUE(s.settle([&] {
    question = shell_on_screen::shownDialog([&](QDialog &d) { return AccountWindow::button(&d, yes) != nullptr; });
    return question != nullptr;
  }));
  const widget_inspector::WindowInspection drawn(question);
  widget_inspector::saveInspection(question, shot);
  expectDrawnAs(drawn.buttonWithText(yes), "filled", destructive, nullptr);
  expectDrawnAs(drawn.buttonWithText(QStringLiteral("Cancel")), "text", false, "surfaceContainerHigh");
  s.click(AccountWindow::button(question, QStringLiteral("Cancel")));
  ASSERT_TRUE(s.settle([&] {
    return !shell_on_screen::shownDialog([&](QDialog &d) { return AccountWindow::button(&d, yes) != nullptr; });
  }));
}

TEST(AccountWindow, TheProfilesButtonsAndQuestionsAreDrawnAsTheirKindsInBothThemes) {
  theme_looks::PaletteKeeper keep;
  AppWorld w;
  w.backend.createUser(QStringLiteral("bob@example.org"), QStringLiteral("secret-pass"));
  const QString ann = w.signIn(QStringLiteral("ann@example.org"));
  const QString note = idOf(w.backend.insertAs(ann, QStringLiteral("notes"), Json{{"title", "Plan"}}));
  w.backend.insertAs(ann, QStringLiteral("shares"),
                     Json{{"note_id", toStd(note)}, {"invited_email", "bob@example.org"}, {"permission", "read"}});
  BrowserStandIn browser;
  AccountWindow s(w);
  // Tall enough for the whole profile to be on screen at once.
  s.root->window()->resize(1300, 2400);
  ProfileScreen *profile = s.openProfile();
  ASSERT_NE(profile, nullptr);

  // Google linked beside the password: Unlink Google and Remove password show.
  s.click(profile->findChild<QPushButton *>(QStringLiteral("linkGoogle")));
  ASSERT_TRUE(s.settle([&] { return !browser.opened.isEmpty(); }));
  int pageStatus = 0;
  const QUrl back =
      completeProviderPage(w.backend, browser.opened.front(), QStringLiteral("ann.provider@example.org"), &pageStatus);
  await(followReturnLink(back, QStringLiteral("marlowen"), w.app->backend()->auth()));
  ASSERT_TRUE(s.settle([&] { return profile->findChild<QPushButton *>(QStringLiteral("removePassword")) != nullptr; }));

  // Two-factor turned on: Verify is filled in both themes while the dialog is open.
  s.click(profile->findChild<QPushButton *>(QStringLiteral("enable2fa")));
  QDialog *verify = s.waitFor<QDialog>(QStringLiteral("verifyTotpDialog"));
  ASSERT_NE(verify, nullptr);
  for (const theme_looks::Look &look : {theme_looks::looks[1], theme_looks::looks[0]}) {
    SCOPED_TRACE(look.name().toStdString());
    theme_looks::apply(w, look);
    const widget_inspector::WindowInspection drawn(verify);
    widget_inspector::saveInspection(verify, QStringLiteral("profile_verify_") + look.name());
    expectDrawnAs(drawn.named(QStringLiteral("verifyButton")), "filled", false, nullptr);
    expectDrawnAs(drawn.buttonWithText(QStringLiteral("Cancel")), "text", false, "surfaceContainerHigh");
  }
  const QByteArray secret =
      localbackend::base32Decode(verify->findChild<QLabel *>(QStringLiteral("totpSecret"))->text());
  QTest::keyClicks(verify->findChild<QLineEdit *>(QStringLiteral("verificationCode")),
                   localbackend::totpCode(secret, localbackend::totpStep(QDateTime::currentSecsSinceEpoch())));
  s.click(verify->findChild<QPushButton *>(QStringLiteral("verifyButton")));
  QDialog *codes = s.waitFor<QDialog>(QStringLiteral("recoveryCodesDialog"));
  ASSERT_NE(codes, nullptr);
  s.click(codes->findChild<QPushButton *>(QStringLiteral("recoveryCodesSaved")));
  ASSERT_TRUE(s.settle([&] { return profile->findChild<QPushButton *>(QStringLiteral("disable2fa")) != nullptr; }));

  const ButtonLook buttons[] = {
      {"saveProfile", "filled", false},      {"manageShares", "outlined", false}, {"disable2fa", "outlined", false},
      {"recoveryRegenerate", "text", false}, {"unlinkGoogle", "outlined", false}, {"setPassword", "filled", false},
      {"removePassword", "text", false},     {"deleteAccount", "outlined", true},
  };
  for (const theme_looks::Look &look : {theme_looks::looks[0], theme_looks::looks[1]}) {
    SCOPED_TRACE(look.name().toStdString());
    theme_looks::apply(w, look);
    s.frame();
    const widget_inspector::WindowInspection drawn(s.root->window());
    widget_inspector::saveInspection(s.root->window(), QStringLiteral("profile_buttons_") + look.name());
    for (const ButtonLook &b : buttons) {
      SCOPED_TRACE(b.name);
      expectDrawnAs(drawn.named(QString::fromLatin1(b.name)), b.kind, b.error, "surface");
    }
    auto clickNamed = [&](const char *name) {
      return [&s, profile, name] { s.click(profile->findChild<QPushButton *>(QString::fromLatin1(name))); };
    };
    expectQuestion(s, clickNamed("disable2fa"), QStringLiteral("Disable 2FA"), false,
                   QStringLiteral("profile_disable2fa_") + look.name());
    expectQuestion(s, clickNamed("removePassword"), QStringLiteral("Remove password"), false,
                   QStringLiteral("profile_remove_password_") + look.name());
    expectQuestion(s, clickNamed("deleteAccount"), QStringLiteral("Yes, delete everything"), true,
                   QStringLiteral("profile_delete_account_") + look.name());
  }

  // The shares screen's Unshare asks with a filled button in the error colours.
  s.click(profile->findChild<QPushButton *>(QStringLiteral("manageShares")));
  SharesScreen *shares = nullptr;
  ASSERT_TRUE(s.settle(
      [&] { return (shares = s.shown<SharesScreen>()) && !shares->loading() && shares->shares().size() == 1; }));
  s.frame();
  for (const theme_looks::Look &look : {theme_looks::looks[0], theme_looks::looks[1]}) {
    SCOPED_TRACE(look.name().toStdString());
    theme_looks::apply(w, look);
    expectQuestion(
        s,
        [&] {
          NextPopupChoice unshare(QStringLiteral("Unshare"));
          s.click(s.shown<QToolButton>(QStringLiteral("shareMenu")));
          EXPECT_TRUE(unshare.chosen);
        },
        QStringLiteral("Unshare"), true, QStringLiteral("shares_unshare_") + look.name());
  }
  EXPECT_EQ(shares->shares().size(), 1) << "Cancel keeps the share";
}

}  // namespace account_window_test

#include "account_window_test.moc"
