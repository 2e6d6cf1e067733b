// More of the account's screens as the running app draws them, in the light and the dark theme:
// the welcome after sign-up, the new password after a reset code, the share dialog of a note, the
// AI connections page, and the view a failed start shows. Each is opened as a person opens it,
// kept as a dump and a picture in the tests' output folder, and checked against the figures it is
// known by, one table a screen.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>
#include <stdexcept>

#include "app/account/mcp_connections_screen.h"
#include "app/auth/auth_gate.h"
#include "app/auth/auth_navigator.h"
#include "app/auth/code_input.h"
#include "app/auth/login_screen.h"
#include "app/auth/simple_auth_screens.h"
#include "app/settings_screen/settings_screen.h"
#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/auth/email_code_screen.h"
#include "app/startup/app_startup_failure.h"
#include "app/startup/marlowen_app.h"
#include "app/startup/marlowen_application.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_style.h"
#include "app/widgets/app_error_fallback.h"
#include "app/widgets/text_styles.h"
#include "localbackend/local_backend.h"
#include "tests/app/shell/shell_on_screen.h"
#include "tests/app/theme/looks.h"
#include "tests/support/menu_inspection.h"
#include "tests/app/theme/auth_on_screen.h"
#include "tests/support/screen_figures.h"
#include "tests/support/widget_inspector.h"

namespace screen_sweep_account2_test {

using shell_on_screen::ShellOnScreen;
using shell_on_screen::shownDialog;
using widget_inspector::InspectedWidget;
using widget_inspector::WindowInspection;
using namespace screen_figures;

// Five rounds, because handling one event can post another: a layout request leads to a resize,
// and that to a paint. It only runs Qt's event queue and does not move the world's clock itself,
// so whatever waits on that clock needs settleUntil or advance.
void frame() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

using auth_on_screen::topScreen;

// The height is part of the search: a wordmark drawn at another size gives null, which
// centredAcross and inOrder turn into 0, so a wrong size shows up as a failed figure.
const InspectedWidget *wordmarkOfHeight(const WindowInspection &d, int height) {
  for (const InspectedWidget *w : allOfClass(d, "MarlowenWordmark"))
    if (w->geometry.height() == height) return w;
  return nullptr;
}
// The one pixel of play is for integer halves. A widget at left 460, 480 wide, has its right edge
// at 939 and its centre at 699, while half of 1400 is 700. The width passed in has to be the one
// the test gave its window. A missing widget counts as not centred.
int centredAcross(const InspectedWidget *w, int windowWidth) {
  return w && std::abs(w->geometry.center().x() - windowWidth / 2) <= 1 ? 1 : 0;
}
// Top to bottom, each below the one before.
int inOrder(const std::vector<const InspectedWidget *> &widgets) {
  // QRect's bottom is the last row inside the rectangle, so widgets that touch are in order: one
  // at top 100 and 40 high ends at 139, and the next may start at 140 but not at 139. A null entry
  // gives 0 before it is read, and has been caught by the time it would serve as the one before.
  for (size_t i = 0; i < widgets.size(); ++i)
    if (!widgets[i] || (i > 0 && widgets[i]->geometry.top() <= widgets[i - 1]->geometry.bottom())) return 0;
  return 1;
}
// Only plain labels count, so a button that shows the same icon is passed over. With several
// matches the first one listed is taken.
const InspectedWidget *labelWithIcon(const WindowInspection &d, const char *icon) {
  const auto found = d.where([&](auto &i) { return i.className == QLatin1String("QLabel") && i.iconName == QLatin1String(icon); });
  return found.empty() ? nullptr : found.front();
}
// Null means that no such widget is there; the figures that check for absence turn it into 0.
const InspectedWidget *named(const WindowInspection &d, const char *name) { return d.named(QString::fromLatin1(name)); }

// ---- Onboarding: an account whose metadata says it is not onboarded yet.

const std::vector<Figure> welcomeFigures = {
    {"title Welcome to Marlowen", [](auto &d) { return d.withText(QStringLiteral("Welcome to Marlowen")) ? 1 : 0; }, 1},
    {"no back button", [](auto &d) { return named(d, "authBack") ? 1 : 0; }, 0},
    {"wordmark size 38, centred", [](auto &d) { return centredAcross(wordmarkOfHeight(d, 38), 1400); }, 1},
    {"heading centred", [](auto &d) { return centredAcross(d.withText(QStringLiteral("Great to have you here!")), 1400); }, 1},
    {"heading small headline (24 px)", [](auto &d) { return d.withText(QStringLiteral("Great to have you here!"))->fontPixelSize; }, 24},
    {"heading bold", [](auto &d) { return d.withText(QStringLiteral("Great to have you here!"))->fontWeight >= 700 ? 1 : 0; }, 1},
    {"Get started 48 high", [](auto &d) { return heightOf(d.buttonWithText(QStringLiteral("Get started"))); }, 48},
    {"Get started full width of the 480 column (less its insets)",
     [](auto &d) { return widthOf(d.buttonWithText(QStringLiteral("Get started"))) ==
                          widthOf(d.withText(QStringLiteral("Great to have you here!"))) ? 1 : 0; },
     1},
    {"column at most 480 wide",
     [](auto &d) { return widthOf(d.buttonWithText(QStringLiteral("Get started"))) <= 480 ? 1 : 0; }, 1},
    {"order: wordmark, heading, button",
     [](auto &d) {
       // The wordmark is looked up by its height of 38 here too, so this figure also gives 0 when
       // the size is wrong, whatever the order.
       return inOrder({wordmarkOfHeight(d, 38), d.withText(QStringLiteral("Great to have you here!")),
                       d.buttonWithText(QStringLiteral("Get started"))});
     },
     1},
};

// The account is put back to not onboarded before the app starts, so that the start itself leads
// to the welcome screen. Both looks are then read from that one screen: the theme changes under it
// and nothing is opened again.
TEST(ScreenSweepAccount2, TheWelcomeScreenIsKeptAsItIsDrawnInBothThemes) {
  // Declared before the world and so destroyed after it: the desktop's palette is put back once
  // the app is gone and can no longer set its own.
  theme_looks::PaletteKeeper keep;
  AppWorld world;
  world.signIn();
  {
    // As a password sign-up leaves it: not onboarded yet.
    BackendClient client(world.config(), world.clock, world.store);
    // updateUser is not told which user to change and acts for the one this client is signed in
    // as, so the sign-in has to be finished first. The client works on the world's own store and
    // is gone at the end of the block, before the app starts.
    await(client.auth().signInWithPassword(QStringLiteral("ann@example.nl"), QStringLiteral("secret-pass")));
    Json attributes = Json::object();
    attributes["data"] = Json{{"onboarded", false}};
    await(client.auth().updateUser(attributes));
  }
  world.start();
  QWidget *window = world.app->window();
  window->resize(1400, 900);
  window->show();
  // Several figures read straight from the widget they look up, so the screen has to be there
  // before the table is run; if it never comes, the test stops here.
  ASSERT_TRUE(settleUntil(world.clock, 50, [&] { return topScreen<WelcomePlansScreen>(world) != nullptr; }));
  // Only the two English looks: the tables find their widgets by English text, and in a German
  // look those lookups would come back empty.
  for (const theme_looks::Look &look : {theme_looks::looks[0], theme_looks::looks[1]}) {
    SCOPED_TRACE(look.name().toStdString());
    theme_looks::apply(world, look);
    frame();
    // Saved before the figures are checked, so the dump and picture of a look are there to compare
    // when one of them fails. The inspection for the table is made anew in each look, after the
    // fade has ended and the window has drawn.
    widget_inspector::saveInspection(window, QStringLiteral("sweep_welcome_") + look.name());
    expectFigures(WindowInspection(window), welcomeFigures);
  }
}

// ---- New password: a reset code taken from the mail, typed on the reset code screen.

const std::vector<Figure> newPasswordFigures = {
    {"title Marlowen", [](auto &d) { return d.withText(QStringLiteral("Marlowen")) ? 1 : 0; }, 1},
    {"wordmark size 36, centred", [](auto &d) { return centredAcross(wordmarkOfHeight(d, 36), 1400); }, 1},
    {"Set a new password centred", [](auto &d) { return centredAcross(d.withText(QStringLiteral("Set a new password")), 1400); }, 1},
    {"Set a new password muted",
     [](auto &d) { return d.withText(QStringLiteral("Set a new password"))->ink.is("onSurfaceVariant") ? 1 : 0; }, 1},
    {"field labelled New password, hidden",
     [](auto &d) {
       // The entry found by its label leads to the live widget, which is asked for its echo mode.
       // The cast gives null for anything other than a line edit, so a mere label with this text
       // yields 0.
       const auto *field = qobject_cast<const QLineEdit *>(d.withText(QStringLiteral("New password"))->widget.data());
       return field && field->echoMode() == QLineEdit::Password ? 1 : 0;
     },
     1},
    {"Save below the field",
     [](auto &d) { return inOrder({d.withText(QStringLiteral("New password")), d.buttonWithText(QStringLiteral("Save"))}); }, 1},
    {"no strength meter, no second field",
     [](auto &d) { return int(allOfClass(d, "PasswordField").size() + allOfClass(d, "QProgressBar").size()); }, 1},
    {"no back button", [](auto &d) { return named(d, "authBack") ? 1 : 0; }, 0},
};

// The account exists but nobody is signed in, so the app starts on the login screen. From there
// the test goes by way of the forgotten password to the reset code and on to the new password,
// waiting for each screen before it touches it.
TEST(ScreenSweepAccount2, TheNewPasswordScreenIsKeptAsItIsDrawnInBothThemes) {
  theme_looks::PaletteKeeper keep;
  AppWorld world;
  world.backend.createUser(QStringLiteral("ann@example.org"), QStringLiteral("first-pass-1"));
  world.start();
  QWidget *window = world.app->window();
  window->resize(1400, 900);
  window->show();
  ASSERT_TRUE(settleUntil(world.clock, 50, [&] { return topScreen<LoginScreen>(world) != nullptr; }));
  LoginScreen *login = topScreen<LoginScreen>(world);
  // The address is typed only here. It has to be in the field before the forgot button is clicked,
  // and it has to be the one whose mail is looked up for the code below.
  login->emailField()->setText(QStringLiteral("ann@example.org"));
  QTest::mouseClick(login->forgotButton(), Qt::LeftButton);
  ASSERT_TRUE(settleUntil(world.clock, 10, [&] { return topScreen<ResetPasswordCodeScreen>(world) != nullptr; }));
  auto *code = topScreen<ResetPasswordCodeScreen>(world)->codeInput();
  // The code is taken only once its screen is up, when the request has been made. No button is
  // pressed after the typing: the complete code alone has to bring up the new password screen.
  QTest::keyClicks(code->field(), world.backend.lastMailedCode(QStringLiteral("ann@example.org"), QStringLiteral("recovery")));
  ASSERT_TRUE(settleUntil(world.clock, 10, [&] { return topScreen<NewPasswordScreen>(world) != nullptr; }));
  for (const theme_looks::Look &look : {theme_looks::looks[0], theme_looks::looks[1]}) {
    SCOPED_TRACE(look.name().toStdString());
    theme_looks::apply(world, look);
    // The message the reset left has gone.
    ASSERT_TRUE(settleUntil(world.clock, 1000, [&] {
      // The flashes are looked up afresh in each round, and only a visible one holds up the wait;
      // one that is hidden but still a child of the window does not count. The clock goes in
      // larger steps here than in the other waits of this test, to outlast the message in few
      // rounds.
      for (QWidget *flash : window->findChildren<QWidget *>(QStringLiteral("centeredFlash")))
        if (flash->isVisible()) return false;
      return true;
    }));
    frame();
    widget_inspector::saveInspection(window, QStringLiteral("sweep_new_password_") + look.name());
    expectFigures(WindowInspection(window), newPasswordFigures);
  }
}

// ---- The share dialog of a note, from the note's menu in the list, with two invitations sent.

const std::vector<Figure> shareEmptyFigures = {
    {"Not shared yet", [](auto &d) { return d.withText(QStringLiteral("Not shared yet")) ? 1 : 0; }, 1},
    {"no list", [](auto &d) { return named(d, "shareList") ? 1 : 0; }, 0},
};

// These hold once both invitations are listed. Several entries read from a row's widgets without
// asking whether they exist, so the test waits for two revoke buttons before it uses the table.
const std::vector<Figure> shareFigures = {
    {"content 460 wide",
     [](auto &d) {
       // QRect's right edge is the last column inside, hence the 1 added: a field starting at 20
       // and a button ending at 479 span 479 - 20 + 1 = 460. A missing widget gives -1, which no
       // real width can be.
       const InspectedWidget *email = named(d, "shareEmail");
       const InspectedWidget *invite = named(d, "shareInvite");
       return email && invite ? invite->geometry.right() - email->geometry.left() + 1 : -1;
     },
     460},
    {"one row: field, drop-down, Invite left to right",
     [](auto &d) {
       // Left to right means without overlap, each right edge short of the next left edge. The
       // height is compared between the field and the button only, by their centres, with one
       // pixel of play for odd heights.
       const InspectedWidget *email = named(d, "shareEmail");
       const InspectedWidget *perm = named(d, "sharePermission");
       const InspectedWidget *invite = named(d, "shareInvite");
       return email && perm && invite && email->geometry.right() < perm->geometry.left() &&
                      perm->geometry.right() < invite->geometry.left() &&
                      std::abs(email->geometry.center().y() - invite->geometry.center().y()) <= 1
                  ? 1
                  : 0;
     },
     1},
    {"the field takes the free width", [](auto &d) { return widthOf(named(d, "shareEmail")) > 2 * widthOf(named(d, "sharePermission")) ? 1 : 0; }, 1},
    {"field labelled Email", [](auto &d) { return named(d, "shareEmail")->text == QLatin1String("Email") ? 1 : 0; }, 1},
    {"drop-down with the two permissions",
     [](auto &d) { return qobject_cast<const QComboBox *>(named(d, "sharePermission")->widget.data())->count(); }, 2},
    {"Invite filled", [](auto &d) { return drawnAs(d, "Invite", "filled", false); }, 1},
    {"OK a text button", [](auto &d) { return drawnAs(d, "OK", "text", false); }, 1},
    {"list at most 220 high", [](auto &d) { return heightOf(named(d, "shareList")) <= 220 ? 1 : 0; }, 1},
    {"no Not shared yet", [](auto &d) { return d.withText(QStringLiteral("Not shared yet")) ? 1 : 0; }, 0},
    {"two rows", [](auto &d) { return int(d.where([](auto &i) { return i.objectName == QLatin1String("revokeShare"); }).size()); }, 2},
    {"newest first: the edit invite above the read one",
     [](auto &d) {
       // The test invites bob first and cy second, so cy has to be listed on top. The count is
       // checked before the rows are read by index, and a third row gives 0 as well.
       const auto texts = d.where([](auto &i) { return i.objectName == QLatin1String("shareRowText"); });
       return texts.size() == 2 && texts[0]->text == QStringLiteral("cy@example.org\nEdit \u00B7 Pending") &&
                      texts[1]->text == QStringLiteral("bob@example.org\nRead \u00B7 Pending")
                  ? 1
                  : 0;
     },
     1},
    {"an eye for read, in the lower row",
     [](auto &d) {
       // The lower text is that of bob, who was invited to read. Only the first eye found is
       // compared, so an eye that stands in the upper row and is found first gives 0.
       const auto texts = d.where([](auto &i) { return i.objectName == QLatin1String("shareRowText"); });
       const InspectedWidget *eye = labelWithIcon(d, "visibility");
       return texts.size() == 2 && eye && std::abs(eye->geometry.center().y() - texts[1]->geometry.center().y()) <= 1 ? 1 : 0;
     },
     1},
    {"revoke tooltip Revoke", [](auto &d) { return named(d, "revokeShare")->toolTip == QLatin1String("Revoke") ? 1 : 0; }, 1},
    {"title Share: Harbour walk", [](auto &d) { return d.withText(QStringLiteral("Share: Harbour walk")) ? 1 : 0; }, 1},
};

// The light round sees the dialog empty, sends the two invitations and reads the filled list. The
// dark round opens the dialog again and has to find the same two rows there without sending
// anything. The note is in the backend before the app starts, so it comes with the first load.
TEST(ScreenSweepAccount2, TheShareDialogOfANoteIsKeptAsItIsDrawnInBothThemes) {
  theme_looks::PaletteKeeper keep;
  AppWorld world;
  world.backend.createUser(QStringLiteral("bob@example.org"), QStringLiteral("secret-pass"));
  world.backend.createUser(QStringLiteral("cy@example.org"), QStringLiteral("secret-pass"));
  const QString ann = world.signIn();
  const Json note = world.backend.insertAs(ann, QStringLiteral("notes"), Json{{"title", "Harbour walk"}});
  // The insert answers with a list of the rows made, even for one; the id in the first is how the
  // note's menu is found.
  const QString noteId = fromStd(note[0]["id"].get<std::string>());
  world.start();
  ShellOnScreen s(world);
  // Asking for the entry is also the test that the note has reached the list. It can leave the
  // menu open, so an open one is closed afterwards and the loop starts from a plain list.
  ASSERT_TRUE(settleUntil(world.clock, 10, [&] { return s.noteMenuEntry(noteId, QStringLiteral("share")) != nullptr; }));
  if (auto *open = s.shell->findChild<QMenu *>(QStringLiteral("noteMenuPopup"))) open->close();
  world.clock.advance(1);
  s.frame();
  // Kept outside the loop because the shares outlive the dialog: a second round that took the
  // dialog for empty would fail, and would invite both people again.
  bool invited = false;
  for (const theme_looks::Look &look : {theme_looks::looks[0], theme_looks::looks[1]}) {
    SCOPED_TRACE(look.name().toStdString());
    theme_looks::apply(world, look);
    s.frame();
    QAction *share = s.noteMenuEntry(noteId, QStringLiteral("share"));
    ASSERT_NE(share, nullptr);
    auto *menu = s.shell->findChild<QMenu *>(QStringLiteral("noteMenuPopup"));
    // The click lands in the middle of the entry's own rectangle in the menu, so the entry has to
    // be reachable by the mouse, which triggering the action directly would not show.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(share).center());
    world.clock.advance(1);
    QDialog *dialog = shell_on_screen::waitForDialogNamed(world.clock, QStringLiteral("shareDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Share: Harbour walk"));
    auto *email = dialog->findChild<QLineEdit *>(QStringLiteral("shareEmail"));
    if (!invited) {
      // An empty dialog has no row to wait for, so its first label is taken as the sign that there
      // is something to draw.
      ASSERT_TRUE(settleUntil(world.clock, 10, [&] { s.frame(); return dialog->findChild<QLabel *>() != nullptr; }));
      s.frame();
      widget_inspector::saveInspection(dialog, QStringLiteral("sweep_share_empty_") + look.name());
      expectFigures(WindowInspection(dialog), shareEmptyFigures);
      // An invitation is over when the field is empty and the button can be pressed again. Both
      // matter to the next one: its address is typed after whatever the field still holds, and a
      // click on a disabled button does nothing. The result is false when that state is not
      // reached.
      auto invite = [&](const QString &address, int permission) {
        dialog->findChild<QComboBox *>(QStringLiteral("sharePermission"))->setCurrentIndex(permission);
        QTest::keyClicks(email, address);
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("shareInvite")), Qt::LeftButton);
        return settleUntil(world.clock, 10, [&] {
          return email->text().isEmpty() && dialog->findChild<QPushButton *>(QStringLiteral("shareInvite"))->isEnabled();
        });
      };
      // Index 0 is Read and index 1 is Edit, as the row texts in shareFigures have it. The order
      // of the two calls counts too, since the table expects the edit invitation as the newer one.
      ASSERT_TRUE(invite(QStringLiteral("bob@example.org"), 0));
      ASSERT_TRUE(invite(QStringLiteral("cy@example.org"), 1));
      invited = true;
    }
    // Both rounds wait here, the light one for the rows of its own invitations and the dark one
    // for the list to load.
    ASSERT_TRUE(settleUntil(world.clock, 10, [&] { return dialog->findChildren<QToolButton *>(QStringLiteral("revokeShare")).size() == 2; }));
    s.frame();
    widget_inspector::saveInspection(dialog, QStringLiteral("sweep_share_") + look.name());
    expectFigures(WindowInspection(dialog), shareFigures);
    // Closing may delete the dialog, and the guarded pointer then becomes null instead of
    // dangling. Gone or merely hidden both count as closed, and the next look must not start
    // before that.
    QPointer<QDialog> shown = dialog;
    QTest::mouseClick(shell_on_screen::buttonWithText(*dialog, QStringLiteral("OK")), Qt::LeftButton);
    ASSERT_TRUE(settleUntil(world.clock, 1, [&] { return !shown || !shown->isVisible(); }));
  }
}

// ---- AI connections, from the settings page's row, with one writing grant and one without a name.

const std::vector<Figure> mcpFigures = {
    {"panel at most 560 wide", [](auto &d) { return widthOf(ofClass(d, "SectionPanel")); }, 560},
    {"panel centred",
     [](auto &d) {
       // The left margin less the right one. A panel from 420 to 979 on a page from 0 to 1399 has
       // 420 on both sides and gives 0; moved 10 to the right it gives 430 - 410 = 20. There is no
       // play here, and a missing widget gives -1.
       const InspectedWidget *panel = ofClass(d, "SectionPanel");
       const InspectedWidget *page = named(d, "mcpConnectionsScreen");
       return panel && page ? (panel->geometry.left() - page->geometry.left()) - (page->geometry.right() - panel->geometry.right()) : -1;
     },
     0},
    {"description muted", [](auto &d) { return d.withText(QStringLiteral("Manage which AI clients can read your notes."))->ink.is("onSurfaceVariant") ? 1 : 0; }, 1},
    {"description in the small text size",
     [](auto &d) { return d.withText(QStringLiteral("Manage which AI clients can read your notes."))->fontPixelSize; }, smallTextPixelSize},
    {"two rows", [](auto &d) { return int(d.where([](auto &i) { return i.objectName == QLatin1String("mcpGrantRow"); }).size()); }, 2},
    {"a robot icon a row",
     [](auto &d) { return int(d.where([](auto &i) { return i.iconName == QLatin1String("smart_toy"); }).size()); }, 2},
    {"no name shows AI-client",
     [](auto &d) {
       return int(d.where([](auto &i) { return i.objectName == QLatin1String("mcpGrantText") && i.text.contains(QLatin1String("AI-client")); }).size());
     },
     1},
    {"one badge writing on", [](auto &d) { return d.withText(QStringLiteral("writing on")) ? 1 : 0; }, 1},
    {"badge with an edit icon",
     [](auto &d) { return int(d.where([](auto &i) { return i.iconName == QLatin1String("edit"); }).size()); }, 1},
    {"menu button tooltip More",
     [](auto &d) { return named(d, "mcpGrantMenu") && named(d, "mcpGrantMenu")->toolTip == QLatin1String("More") ? 1 : 0; }, 1},
    {"title AI connections twice (bar and panel)",
     [](auto &d) { return int(d.where([](auto &i) { return i.text == QLatin1String("AI connections"); }).size()); }, 2},
};

// Its Edit folders dialog: the folder Archive chosen, its subfolder 2024 left out.
const InspectedWidget *folderRow(const WindowInspection &d, const char *name, const char *what) {
  // Rows share their object names, so a row is found by its folder's name first and the wanted
  // part is then picked from that row. If two folders had the same name, the last one listed would
  // be taken.
  const InspectedWidget *label = nullptr;
  for (const InspectedWidget *l : d.where([](auto &i) { return i.objectName == QLatin1String("folderName"); }))
    if (l->text == QLatin1String(name)) label = l;
  if (!label) return nullptr;
  // Having the same parent widget is what makes two parts belong to one row. A part that is laid
  // deeper inside the row than its name label would not be found, and the result would be null.
  for (const InspectedWidget *w : d.where([&](auto &i) { return i.objectName == QLatin1String(what); }))
    if (w->widget->parentWidget() == label->widget->parentWidget()) return w;
  return nullptr;
}
// The value for a missing widget keeps a difference away from the expected 20: with both check
// boxes missing it is 0, and with only one missing it is far off.
int leftOf(const InspectedWidget *w) { return w ? w->geometry.left() : -1000; }

// The two folders are opposite cases of one grant: Archive is in its scope and 2024 is excluded
// from it. Checking the marks on one and their absence on the other catches a style given to both
// rows.
const std::vector<Figure> editFoldersFigures = {
    {"title Edit folders", [](auto &d) { return d.withText(QStringLiteral("Edit folders")) ? 1 : 0; }, 1},
    {"heading, then the hint, muted",
     [](auto &d) {
       // inOrder goes first on purpose: it gives 0 for a missing hint, and the && then stops
       // before the hint's colour is read.
       const InspectedWidget *hint = d.withText(QStringLiteral("Tap the block icon to exclude a (sub)folder, e.g. sensitive ones."));
       return inOrder({d.withText(QStringLiteral("Choose which folders are accessible")), hint}) && hint->ink.is("onSurfaceVariant") ? 1 : 0;
     },
     1},
    {"a subfolder 20 further in", [](auto &d) { return leftOf(folderRow(d, "2024", "folderCheck")) - leftOf(folderRow(d, "Archive", "folderCheck")); }, 20},
    {"the chosen folder ticked",
     [](auto &d) {
       const auto *check = folderRow(d, "Archive", "folderCheck");
       return check && qobject_cast<const QCheckBox *>(check->widget.data())->isChecked() ? 1 : 0;
     },
     1},
    {"the left-out folder struck through and muted",
     [](auto &d) {
       // The strike-out comes from the live widget's font and the colour from what was drawn, so
       // neither can stand in for the other.
       const auto *name = folderRow(d, "2024", "folderName");
       return name && name->widget->font().strikeOut() && name->ink.is("onSurfaceVariant") ? 1 : 0;
     },
     1},
    {"the kept folder neither",
     [](auto &d) {
       const auto *name = folderRow(d, "Archive", "folderName");
       return name && !name->widget->font().strikeOut() && name->ink.is("onSurface") ? 1 : 0;
     },
     1},
    {"exclude tooltip Exclude folder",
     [](auto &d) { return folderRow(d, "Archive", "folderExclude")->toolTip == QLatin1String("Exclude folder") ? 1 : 0; }, 1},
    // The glyph's strokes are thin: its ink reads as a blend of the error colour and the fill.
    {"the left-out folder's block in the error colour (red)",
     [](auto &d) {
       // Red has to lead both other channels by more than 40. A blend such as 200, 60, 50 passes,
       // while a greyish 120, 100, 100 does not, as 120 is not above 140.
       const QColor ink = QColor::fromRgb(folderRow(d, "2024", "folderExclude")->ink.rgb);
       return ink.red() > ink.green() + 40 && ink.red() > ink.blue() + 40 ? 1 : 0;
     },
     1},
    {"the kept folder's block drawn (not blank)",
     [](auto &d) {
       // No colour is asked for by name; ink that differs from the fill is enough to show that
       // something was drawn.
       const auto *b = folderRow(d, "Archive", "folderExclude");
       return b && b->ink.rgb != b->fill.rgb ? 1 : 0;
     },
     1},
    {"Cancel and Save", [](auto &d) { return d.buttonWithText(QStringLiteral("Cancel")) && d.buttonWithText(QStringLiteral("Save")) ? 1 : 0; }, 1},
};

// Each look walks the whole way: settings, the AI connections row, the page, the grant's menu and
// its folders dialog, then back out. Nothing is changed on the way, since the menu is closed or
// only opens the dialog and the dialog is rejected, so the dark round meets the same data.
TEST(ScreenSweepAccount2, TheAiConnectionsPageIsKeptAsItIsDrawnInBothThemes) {
  theme_looks::PaletteKeeper keep;
  AppWorld world;
  const QString ann = world.signIn(QStringLiteral("ann@example.org"));
  const QString archive = fromStd(world.backend.insertAs(ann, QStringLiteral("folders"), Json{{"name", "Archive"}})[0]["id"].get<std::string>());
  // Archive has to be inserted first, because its id is the parent of this one; that is what makes
  // 2024 the subfolder.
  const QString year = fromStd(
      world.backend.insertAs(ann, QStringLiteral("folders"), Json{{"name", "2024"}, {"parent_id", toStd(archive)}})[0]["id"].get<std::string>());
  // Names one folder to include and its subfolder to leave out, which the folders dialog has to
  // show as a tick and a struck-through name. The right to write gives this grant the page's
  // single badge.
  world.backend.insertAs(
      ann, QStringLiteral("mcp_grants"),
      Json{{"client_name", "Helper"}, {"can_write", true},
           {"scope", {{"folder_ids", Json::array({toStd(archive)})}, {"exclude_folder_ids", Json::array({toStd(year)})}}}});
  world.backend.insertAs(ann, QStringLiteral("mcp_grants"), Json{{"client_name", nullptr}});
  world.start();
  ShellOnScreen s(world);
  for (const theme_looks::Look &look : {theme_looks::looks[0], theme_looks::looks[1]}) {
    SCOPED_TRACE(look.name().toStdString());
    theme_looks::apply(world, look);
    s.frame();
    SettingsScreen *settings = shell_on_screen::openSettings(world, s.shell.get());
    ASSERT_NE(settings, nullptr);
    QPushButton *row = nullptr;
    // The row's text sits in a label inside the button, so the labels are searched. The property
    // keeps out other buttons that happen to hold the same text.
    for (QPushButton *b : settings->findChildren<QPushButton *>())
      for (QLabel *l : b->findChildren<QLabel *>())
        if (b->property("settingsRow").toBool() && l->text() == QStringLiteral("AI connections")) row = b;
    ASSERT_NE(row, nullptr);
    s.frame();
    QTest::mouseClick(row, Qt::LeftButton);
    McpConnectionsScreen *screen = nullptr;
    ASSERT_TRUE(settleUntil(world.clock, 10, [&] {
      // Cleared in every round, so that a page seen earlier but since hidden is not kept. A page
      // left from the previous look is passed over as not visible, and the grants are tested for
      // null before their number is read.
      screen = nullptr;
      for (McpConnectionsScreen *shown : world.app->window()->findChildren<McpConnectionsScreen *>())
        if (shown->isVisible()) screen = shown;
      return screen && screen->grants() && screen->grants()->size() == 2;
    }));
    s.frame();
    QWidget *window = world.app->window();
    widget_inspector::saveInspection(window, QStringLiteral("sweep_mcp_") + look.name());
    expectFigures(WindowInspection(window), mcpFigures);

    // The writing grant's menu: its four entries in order.
    QToolButton *more = nullptr;
    // The badge picks out the writing grant, so the test does not depend on which of the two rows
    // comes first.
    for (QWidget *r : screen->findChildren<QWidget *>(QStringLiteral("mcpGrantRow")))
      if (r->isVisible() && r->findChild<QWidget *>(QStringLiteral("mcpWriteBadge"))) more = r->findChild<QToolButton *>(QStringLiteral("mcpGrantMenu"));
    ASSERT_NE(more, nullptr);
    QStringList entries;
    // Set before the click, because a menu that runs its own event loop holds up mouseClick until
    // it closes, and only something already queued can then read and close it. If no menu is up
    // when the timer fires, the list stays empty and the comparison below fails.
    QTimer::singleShot(0, [&] {
      auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
      if (!menu) return;
      for (QAction *a : menu->actions())
        if (!a->isSeparator()) entries << a->text();
      widget_inspector::saveInspection(menu, QStringLiteral("sweep_mcp_menu_") + look.name());
      menu->close();
    });
    QTest::mouseClick(more, Qt::LeftButton);
    world.clock.advance(1);
    s.frame();
    // Joined into one string, a missing, extra or misplaced entry fails in a single comparison
    // that shows the whole menu.
    EXPECT_EQ(entries.join(QLatin1Char('|')), QStringLiteral("Activity|Edit folders|Turn off writing|Revoke"));

    // Its Edit folders entry, clicked.
    QTimer::singleShot(0, [&] {
      // The menu is opened a second time, as the first opening only read it and closed it. If the
      // entry is not there, nothing is clicked and the wait for the dialog below ends in null.
      auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
      if (!menu) return;
      for (QAction *a : menu->actions())
        if (a->text() == QLatin1String("Edit folders")) QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
    });
    QTest::mouseClick(more, Qt::LeftButton);
    world.clock.advance(1);
    QDialog *folders = shell_on_screen::waitForDialogNamed(world.clock, QStringLiteral("mcpEditFolders"));
    ASSERT_NE(folders, nullptr);
    s.frame();
    widget_inspector::saveInspection(folders, QStringLiteral("sweep_mcp_edit_folders_") + look.name());
    EXPECT_EQ(folders->width(), 420);
    expectFigures(WindowInspection(folders), editFoldersFigures);
    QPointer<QDialog> shown = folders;
    // Rejected and not saved, so the grant keeps its scope for the next look.
    folders->reject();
    ASSERT_TRUE(settleUntil(world.clock, 1, [&] { return !shown || !shown->isVisible(); }));
    // Sent to the main window once the dialog is gone, to leave the page; the next look opens the
    // settings again from the shell.
    QTest::keyClick(window, Qt::Key_Escape);
    s.frame();
  }
}

// ---- A start that failed: the bare view in place of the app, in a 1400 x 900 window.

const std::vector<Figure> startupFailureFigures = {
    {"error icon 40 px",
     [](auto &d) {
       // Found by its icon whatever the class of the widget; -1 stands for no icon at all.
       const auto icon = d.where([](auto &i) { return i.iconName == QLatin1String("error_outline"); });
       return icon.empty() ? -1 : icon.front()->geometry.height();
     },
     40},
    {"error icon in the error colour",
     [](auto &d) {
       const auto icon = d.where([](auto &i) { return i.iconName == QLatin1String("error_outline"); });
       // The error colour may be read as the ink or as the fill of the glyph's box; either shows
       // that it was drawn.
       return !icon.empty() && (icon.front()->ink.is("error") || icon.front()->fill.is("error")) ? 1 : 0;
     },
     1},
    {"16 px icon to title",
     [](auto &d) {
       // A missing icon is handed on as null, so the first element of an empty list is never asked
       // for.
       const auto icon = d.where([](auto &i) { return i.iconName == QLatin1String("error_outline"); });
       return gapBetween(icon.empty() ? nullptr : icon.front(), d.withText(QStringLiteral("Something went wrong")));
     },
     16},
    {"8 px title to body",
     [](auto &d) {
       // Together with the gap above the title and the one above the button, this fixes the column
       // from top to bottom, so a changed margin shows up at the pair it lies between.
       return gapBetween(d.withText(QStringLiteral("Something went wrong")),
                         d.withText(QStringLiteral("This screen couldn't be shown. Reload Marlowen to carry on.")));
     },
     8},
    {"24 px body to Reload",
     [](auto &d) {
       return gapBetween(d.withText(QStringLiteral("This screen couldn't be shown. Reload Marlowen to carry on.")),
                         d.buttonWithText(QStringLiteral("Reload")));
     },
     24},
    {"title centred", [](auto &d) { return centredAcross(d.withText(QStringLiteral("Something went wrong")), 1400); }, 1},
    {"title medium (16 px)", [](auto &d) { return d.withText(QStringLiteral("Something went wrong"))->fontPixelSize; }, 16},
    {"body muted",
     [](auto &d) {
       return d.withText(QStringLiteral("This screen couldn't be shown. Reload Marlowen to carry on."))->ink.is("onSurfaceVariant") ? 1 : 0;
     },
     1},
    {"body medium (14 px)",
     [](auto &d) { return d.withText(QStringLiteral("This screen couldn't be shown. Reload Marlowen to carry on."))->fontPixelSize; }, 14},
    {"column at most 360 wide",
     [](auto &d) { return widthOf(d.withText(QStringLiteral("This screen couldn't be shown. Reload Marlowen to carry on."))) <= 360 ? 1 : 0; },
     1},
    {"Reload filled", [](auto &d) { return drawnAs(d, "Reload", "filled", false); }, 1},
    {"Reload with a refresh icon",
     [](auto &d) { return d.buttonWithText(QStringLiteral("Reload"))->iconName == QLatin1String("refresh") ? 1 : 0; }, 1},
};

// Nobody signs in and the main window is never used: the failure view is sized, shown and
// inspected on its own. Its 1400 is the width that the centring figure counts on.
TEST(ScreenSweepAccount2, TheStartupFailureViewIsKeptAsItIsDrawnInBothThemes) {
  theme_looks::PaletteKeeper keep;
  AppWorld world;
  // The callback is given the name of a start step and throws at one of them only. The exception
  // must not leave start: the test goes on to ask the app for the view shown in its place.
  world.start([](const QString &step) {
    if (step == QLatin1String("weergave")) throw std::runtime_error("injected failure");
  });
  AppStartupFailure *view = world.app->failureView();
  ASSERT_NE(view, nullptr);
  view->resize(1400, 900);
  view->show();
  // The view follows the system's brightness: each is given as the system would give it.
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    // The looks' own names are not used, as they carry a language and this view is switched by
    // brightness alone.
    const QString name = brightness == Brightness::light ? QStringLiteral("light") : QStringLiteral("dark");
    SCOPED_TRACE(name.toStdString());
    // Put straight on the view, since theme_looks::apply works through the app's settings and main
    // window. With no shell here either, the plain frame above does the drawing before the view is
    // inspected.
    applyAppTheme(view, buildAppTheme(brightness));
    frame();
    widget_inspector::saveInspection(view, QStringLiteral("sweep_startup_failure_") + name);
    expectFigures(WindowInspection(view), startupFailureFigures);
  }
}

}  // namespace screen_sweep_account2_test
