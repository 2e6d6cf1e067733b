// The account's security screens and the vault's smaller dialogs as the running app draws them, in
// the light and the dark theme: the recovery-code dialog of the two-factor challenge, the e-mail
// confirmation page, the recovery codes of the two-factor set-up, the sign-up page, the activity
// of an AI connection, and the vault's move-out dialog, full-page note editor and PIN and password
// prompts. Each is opened as a person opens it, kept as a dump and a picture in the tests' output
// folder, and checked against the figures it is known by, one table a screen.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "app/account/mcp_connections_screen.h"
#include "app/auth/auth_gate.h"
#include "app/auth/auth_navigator.h"
#include "app/auth/auth_widgets.h"
#include "app/auth/code_input.h"
#include "app/auth/email_code_screen.h"
#include "app/auth/login_screen.h"
#include "app/auth/mfa_screens.h"
#include "app/auth/register_screen.h"
#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/data/account_repository.h"
#include "app/lock/pin_pad.h"
#include "app/lock/pin_pad_dialog.h"
#include "app/settings/app_settings.h"
#include "app/settings_screen/settings_screen.h"
#include "app/startup/marlowen_app.h"
#include "app/startup/marlowen_application.h"
#include "app/vault/vault_api.h"
#include "app/vault/vault_screen.h"
#include "app/vault/vault_screen_controller.h"
#include "app/vault/vault_session.h"
#include "app/widgets/text_styles.h"
#include "localbackend/local_backend.h"
#include "localbackend/totp.h"
#include "tests/app/shell/shell_on_screen.h"
#include "tests/app/theme/looks.h"
#include "tests/app/theme/vault_on_screen.h"
#include "tests/app/theme/auth_on_screen.h"
#include "tests/support/screen_figures.h"
#include "tests/support/widget_inspector.h"

namespace screen_sweep_security_test {

using shell_on_screen::ShellOnScreen;
using widget_inspector::InspectedWidget;
using widget_inspector::WindowInspection;
using namespace screen_figures;

// Runs five rounds of the event loop, because handling one event can post others: a theme change
// can ask for a layout, and the layout for a repaint. One round could leave the last of these
// waiting, and the picture and the figures would show a half-updated window. The app's test clock
// isn't moved here.
void frame() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

using auth_on_screen::topScreen;

// Top to bottom, each below the one before.
int inOrder(const std::vector<const InspectedWidget *> &widgets) {
  // A null entry gives 0, so a widget that wasn't found fails the order figure and isn't skipped.
  // The first entry is only checked for null. QRect's bottom is its last row inside: a widget at
  // top 40 and 20 high has bottom 59, so a neighbour starting at 60 passes and one starting at 59
  // fails. Widgets side by side fail too, so a row is stood for by one of its members.
  for (size_t i = 0; i < widgets.size(); ++i)
    if (!widgets[i] || (i > 0 && widgets[i]->geometry.top() <= widgets[i - 1]->geometry.bottom())) return 0;
  return 1;
}
// Tells a page's wordmarks apart by their exact height: the sign-up page is asked for one of 26 in
// the title bar and one of 36 in the form. Gives null when none has that height, which the callers
// turn into a failed figure.
const InspectedWidget *wordmarkOfHeight(const WindowInspection &d, int height) {
  for (const InspectedWidget *w : allOfClass(d, "MarlowenWordmark"))
    if (w->geometry.height() == height) return w;
  return nullptr;
}
// Compares whole-pixel centres, so a difference of 1 is allowed for the halves that get cut off.
// With 1400 across the middle is 700; a widget 292 wide starting at 554 ends at 845, its centre is
// 699, and it passes. A null widget gives 0. `width` has to be that of the window the geometry is
// measured in.
int centredAcross(const InspectedWidget *w, int width) { return w && std::abs(w->geometry.center().x() - width / 2) <= 1 ? 1 : 0; }
// Finds a label by the name of its icon, since a picture has no text to look for. The class has to
// be QLabel itself: the name is compared, so a subclass isn't found.
const InspectedWidget *labelWithIcon(const WindowInspection &d, const char *icon) {
  const auto found = d.where([&](auto &i) { return i.className == QLatin1String("QLabel") && i.iconName == QLatin1String(icon); });
  return found.empty() ? nullptr : found.front();
}
// For texts too long to repeat or with a part that varies, such as an e-mail address at the end. A
// widget of any class counts, and the first match is taken, so the prefix must be one that nothing
// else on the page starts with.
const InspectedWidget *startingWith(const WindowInspection &d, const char *text) {
  const auto found = d.where([&](auto &i) { return i.text.startsWith(QString::fromUtf8(text)); });
  return found.empty() ? nullptr : found.front();
}
// A glyph fills most of its box: its colour is the box's fill or its ink.
bool glyphIn(const InspectedWidget *icon, const char *role) { return icon && (icon->fill.is(role) || icon->ink.is(role)); }
// Accepts a range of greens, so that one figure can hold in both themes. Green has to lead red and
// blue by more than 40 each: (46, 125, 50) passes, as 125 is over 86 and 90, while the greyish
// (120, 140, 110) fails, as 140 isn't over 160.
bool greenish(QRgb rgb) {
  const QColor c = QColor::fromRgb(rgb);
  return c.green() > c.red() + 40 && c.green() > c.blue() + 40;
}
// The size an icon label's picture is drawn at.
int pictureSide(const InspectedWidget *icon) {
  // Measures the pixmap and not the label, which may be larger than what it shows. The size is in
  // device-independent pixels, so a picture of 68 pixels at a ratio of 2 counts as 34. A missing
  // icon or a widget that is no QLabel gives -1, which no figure expects; a label without a
  // picture gives 0.
  const auto *label = icon ? qobject_cast<const QLabel *>(icon->widget.data()) : nullptr;
  return label ? int(label->pixmap().deviceIndependentSize().width()) : -1;
}
// Goes from the first inspected widget up to its window, so the width is that of the whole dialog.
// An empty inspection gives -1 and so a failed figure instead of a crash.
int dialogWidth(const WindowInspection &d) { return d.widgets().empty() ? -1 : d.widgets().front().widget->window()->width(); }

// The look's name is part of the file's name, so the dark picture of a screen doesn't overwrite
// the light one. `name` has to differ between the screens for the same reason.
void keep(QWidget *window, const char *name, const theme_looks::Look &look) {
  widget_inspector::saveInspection(window, QStringLiteral("sweep_%1_%2").arg(QString::fromLatin1(name), look.name()));
}

// The dialog of `className` on show, once it is.
template <class T>
T *shownDialogOf() {
  // A closed dialog can stay among the top-level widgets until it is deleted, so visibility is
  // asked as well as the type. Null while there is none, which lets the tests call this again and
  // again as the condition of a wait. With two of the type on show the first is given, so the
  // tests wait for one to go before they open the next.
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *d = qobject_cast<T *>(w); d && d->isVisible()) return d;
  return nullptr;
}

// How many notices saying `text` show over `window` now.
int noticesSaying(QWidget *window, const QString &text) {
  // Each match adds 1, as the condition is a bool. isVisible() is false for a label whose parent
  // is hidden, so leftovers in closed pages don't count. A test that expects a notice first waits
  // for 0, or a notice from the earlier look could pass for the new one.
  int shown = 0;
  for (QLabel *l : window->findChildren<QLabel *>()) shown += l->isVisible() && l->text() == text;
  return shown;
}

// The settings page's row labelled `label`.
QPushButton *settingsRow(SettingsScreen *settings, const QString &label) {
  // A row's words are in a label inside the button and not in the button's own text, hence the
  // inner loop. The "settingsRow" property keeps out other buttons that hold a label with the same
  // words; a button without the property reads as false.
  for (QPushButton *b : settings->findChildren<QPushButton *>())
    for (QLabel *l : b->findChildren<QLabel *>())
      if (b->property("settingsRow").toBool() && b->isVisible() && l->text() == label) return b;
  return nullptr;
}

// ---- The recovery-code dialog of the two-factor challenge.

const std::vector<Figure> recoveryDialogFigures = {
    {"300 wide", [](auto &d) { return dialogWidth(d); }, 300},
    {"title Use a recovery code", [](auto &d) { return d.withText(QStringLiteral("Use a recovery code")) ? 1 : 0; }, 1},
    {"prompt small", [](auto &d) { return startingWith(d, "Enter a recovery code.") ? startingWith(d, "Enter a recovery code.")->fontPixelSize : -1; },
     smallTextPixelSize},
    {"prompt muted", [](auto &d) { return glyphIn(startingWith(d, "Enter a recovery code."), "onSurfaceVariant") ? 1 : 0; }, 1},
    {"field labelled Recovery code",
     [](auto &d) {
       // The words are the field's placeholder and not a label of their own, so withText() can't
       // be relied on to find them. The widget was looked up by its class, which is why the cast
       // isn't checked.
       const InspectedWidget *f = ofClass(d, "QLineEdit");
       return f && qobject_cast<const QLineEdit *>(f->widget.data())->placeholderText() == QLatin1String("Recovery code") ? 1 : 0;
     },
     1},
    {"field has the focus",
     [](auto &d) {
       // hasFocus() is true only for the focus widget of the active window, so this figure also
       // needs the dialog to be the active one when it is inspected.
       const InspectedWidget *f = ofClass(d, "QLineEdit");
       return f && f->widget->hasFocus() ? 1 : 0;
     },
     1},
    {"Cancel a text button", [](auto &d) { return drawnAs(d, "Cancel", "text", false); }, 1},
    {"Confirm filled", [](auto &d) { return drawnAs(d, "Confirm", "filled", false); }, 1},
    {"order: title, prompt, field, buttons",
     [](auto &d) {
       // Confirm stands for the whole button row: a button beside it isn't below it and would fail
       // inOrder().
       return inOrder({d.withText(QStringLiteral("Use a recovery code")), startingWith(d, "Enter a recovery code."), ofClass(d, "QLineEdit"),
                       d.buttonWithText(QStringLiteral("Confirm"))});
     },
     1},
};

// A table of its own, as these figures hold only after a code has been refused. The test checks it
// against a second inspection of the same dialog.
const std::vector<Figure> recoveryDialogErrorFigures = {
    {"error under the field in the error colour",
     [](auto &d) {
       // Found by its exact words, then checked for its colour and for its place between the field
       // and the button. A message shown elsewhere, such as in a notice over the window, wouldn't
       // satisfy this.
       const InspectedWidget *e = d.withText(QStringLiteral("Invalid or already-used recovery code."));
       return e && glyphIn(e, "error") && inOrder({ofClass(d, "QLineEdit"), e, d.buttonWithText(QStringLiteral("Confirm"))}) ? 1 : 0;
     },
     1},
};

// One challenge page serves both looks, while the dialog is opened and dismissed once in each. It
// is inspected twice a look: fresh, and after a refused code. A refused code leaves the account at
// the challenge, so the second look can start from the same link.
TEST(ScreenSweepSecurity, TheRecoveryCodeDialogOfTheTwoFactorChallengeIsKeptAsItIsDrawnInBothThemes) {
  // Declared before the world, so it is destroyed after it, when the app and its windows are gone.
  theme_looks::PaletteKeeper keeper;
  AppWorld world;
  auth_on_screen::startAtTwoFactorChallenge(world, QStringLiteral("tess@example.nl"));
  MfaChallengeScreen *challenge = nullptr;
  // The link being there isn't enough: the page must have finished loading and the link must be
  // visible, or the click below could miss it.
  ASSERT_TRUE(settleUntil(world.clock, 50, [&] {
    challenge = topScreen<MfaChallengeScreen>(world);
    return challenge && !challenge->loading() && challenge->recoveryLink() && challenge->recoveryLink()->isVisible();
  }));
  for (const theme_looks::Look &look : {theme_looks::looks[0], theme_looks::looks[1]}) {
    SCOPED_TRACE(look.name().toStdString());
    theme_looks::apply(world, look);
    frame();
    QTest::mouseClick(challenge->recoveryLink(), Qt::LeftButton);
    RecoveryRedeemDialog *dialog = nullptr;
    // The assignment inside the condition keeps the pointer from the round that found the dialog,
    // so there is no second lookup that could give another answer.
    ASSERT_TRUE(settleUntil(world.clock, 1, [&] { return (dialog = shownDialogOf<RecoveryRedeemDialog>()) != nullptr; }));
    frame();
    keep(dialog, "mfa_recovery_dialog", look);
    expectFigures(WindowInspection(dialog), recoveryDialogFigures);

    // Typed and sent with Return, so the test covers the keyboard's way through the dialog too.
    QTest::keyClicks(dialog->field(), QStringLiteral("NOT-A-CODE"));
    QTest::keyClick(dialog->field(), Qt::Key_Return);
    // Waits for the first button to be enabled as well as for the error text, so the picture
    // doesn't catch the dialog while that button is still disabled. The inspection comes last in
    // the chain, so the costly step runs only once the cheap conditions hold.
    ASSERT_TRUE(settleUntil(world.clock, 10, [&] { return dialog->findChild<QLabel *>() && dialog->isVisible() &&
                                                          !dialog->findChildren<QPushButton *>().isEmpty() &&
                                                          dialog->findChildren<QPushButton *>().front()->isEnabled() &&
                                                          WindowInspection(dialog).withText(QStringLiteral(
                                                              "Invalid or already-used recovery code.")); }));
    frame();
    keep(dialog, "mfa_recovery_dialog_error", look);
    expectFigures(WindowInspection(dialog), recoveryDialogErrorFigures);
    // The dialog may be deleted once it is closed, and a plain pointer would then dangle. A
    // QPointer turns null instead, and the wait takes null and hidden alike as gone. Without the
    // wait the next look could find this old dialog and take it for its own.
    QPointer<QDialog> shown = dialog;
    dialog->reject();
    ASSERT_TRUE(settleUntil(world.clock, 1, [&] { return !shown || !shown->isVisible(); }));
  }
}

// ---- The recovery codes of the two-factor set-up an administrator goes through.

const std::vector<Figure> recoveryStepFigures = {
    {"verified-user icon 34 in green",
     [](auto &d) {
       // One figure for colour and size: the size is given only if the icon is green in its fill
       // or its ink, otherwise -1. So a wrong colour shows up as -1 and a wrong size as that size.
       const InspectedWidget *icon = labelWithIcon(d, "verified_user");
       return icon && (greenish(icon->fill.rgb) || greenish(icon->ink.rgb)) ? pictureSide(icon) : -1;
     },
     34},
    {"2FA is on centred",
     [](auto &d) {
       // Asks for the alignment of the text within its label. The label can be as wide as the
       // column, so its geometry alone wouldn't tell whether the words are centred.
       const InspectedWidget *t = d.withText(QStringLiteral("2FA is on"));
       const auto *label = t ? qobject_cast<const QLabel *>(t->widget.data()) : nullptr;
       return label && (label->alignment() & Qt::AlignHCenter) ? 1 : 0;
     },
     1},
    {"2FA is on a bold title (16 px)",
     [](auto &d) { const auto *t = d.withText(QStringLiteral("2FA is on")); return t && t->fontWeight >= 700 ? t->fontPixelSize : -1; }, 16},
    {"intro small", [](auto &d) { const auto *i = startingWith(d, "Keep these codes somewhere safe."); return i ? i->fontPixelSize : -1; },
     smallTextPixelSize},
    {"codes in JetBrains Mono",
     [](auto &d) {
       // font() gives the family the label asks for and not the one the system ends up drawing
       // with, so this figure tells about the app's choice of font and not whether it is
       // installed.
       const InspectedWidget *c = d.named(QStringLiteral("recoveryCodes"));
       return c && c->widget->font().family() == QLatin1String("JetBrains Mono") ? 1 : 0;
     },
     1},
    {"codes selectable",
     [](auto &d) {
       // Looked up by object name, as the codes differ with every run. The flag is what lets a
       // person select them with the mouse and copy them.
       const InspectedWidget *c = d.named(QStringLiteral("recoveryCodes"));
       return c && (qobject_cast<const QLabel *>(c->widget.data())->textInteractionFlags() & Qt::TextSelectableByMouse) ? 1 : 0;
     },
     1},
    {"codes panel on the highest surface container",
     [](auto &d) { const auto *c = d.named(QStringLiteral("recoveryCodes")); return c && c->fill.is("surfaceContainerHighest") ? 1 : 0; }, 1},
    {"I've saved them filled, 48 high",
     [](auto &d) {
       const auto *b = d.buttonWithText(QStringLiteral("I\u2019ve saved them"));
       return b && b->buttonKind == QLatin1String("filled") ? b->geometry.height() : -1;
     },
     48},
    {"I've saved them full width",
     [](auto &d) {
       // Full width means as wide as the codes panel, so the figure holds whatever width the
       // column has.
       const auto *b = d.buttonWithText(QStringLiteral("I\u2019ve saved them"));
       const auto *c = d.named(QStringLiteral("recoveryCodes"));
       return b && c && b->geometry.width() == c->geometry.width() ? 1 : 0;
     },
     1},
    {"no Sign out", [](auto &d) { return d.buttonWithText(QStringLiteral("Sign out")) ? 1 : 0; }, 0},
    {"order: icon, title, intro, codes, button",
     [](auto &d) {
       // The codes are one widget here, so this says nothing of the order of the codes among
       // themselves.
       return inOrder({labelWithIcon(d, "verified_user"), d.withText(QStringLiteral("2FA is on")),
                       startingWith(d, "Keep these codes somewhere safe."), d.named(QStringLiteral("recoveryCodes")),
                       d.buttonWithText(QStringLiteral("I\u2019ve saved them"))});
     },
     1},
};

// The set-up is gone through once, and both looks are applied to the same standing page. So
// besides the drawing itself this covers a theme change on a page that is already open, which has
// to recolour the icon, the panel and the button.
TEST(ScreenSweepSecurity, TheRecoveryCodesOfTheTwoFactorSetUpAreKeptAsTheyAreDrawnInBothThemes) {
  theme_looks::PaletteKeeper keeper;
  AppWorld world;
  // The role is set before the app starts, so the app finds an administrator from its first
  // request on. The set-up page then comes up by itself; the test opens no menu to reach it.
  world.backend.setUserRole(world.signIn(QStringLiteral("boss@example.nl")), QStringLiteral("system_admin"));
  world.start();
  QWidget *window = world.app->window();
  window->resize(1400, 900);
  window->show();
  MfaEnrollScreen *enrol = nullptr;
  ASSERT_TRUE(settleUntil(world.clock, 50, [&] {
    enrol = topScreen<MfaEnrollScreen>(world);
    return enrol && enrol->codeInput() && enrol->codeInput()->isVisible();
  }));
  // The code of the authenticator app, typed as a person types it.
  const QByteArray secret = localbackend::base32Decode(enrol->secret());
  // The code depends on the time, so it is worked out just before it is typed, from the system's
  // time and not from the test clock. Nothing is clicked afterwards: the page goes on by itself
  // once the digits are in.
  QTest::keyClicks(enrol->codeInput()->field(), localbackend::totpCode(secret, localbackend::totpStep(QDateTime::currentSecsSinceEpoch())));
  // Waits in real time, at most 30 seconds, without moving the test clock. The button for having
  // saved the codes shows that the set-up went through and the codes are on the page.
  ASSERT_TRUE(QTest::qWaitFor([&] { return enrol->savedButton() && enrol->savedButton()->isVisible(); }, 30000));
  for (const theme_looks::Look &look : {theme_looks::looks[0], theme_looks::looks[1]}) {
    SCOPED_TRACE(look.name().toStdString());
    theme_looks::apply(world, look);
    frame();
    keep(window, "mfa_recovery_codes", look);
    expectFigures(WindowInspection(window), recoveryStepFigures);
  }
}

// ---- The sign-up page, and the e-mail confirmation page it leads to.

const InspectedWidget *field(const WindowInspection &d, const char *placeholder) {
  // The fields of this page are known by their placeholders. The cast also accepts subclasses of
  // QLineEdit, so the e-mail field and the password field are both within reach; a widget that is
  // no line edit gives null and is passed over.
  const auto found = d.where([&](auto &i) {
    const auto *edit = qobject_cast<const QLineEdit *>(i.widget.data());
    return edit && edit->placeholderText() == QString::fromUtf8(placeholder);
  });
  return found.empty() ? nullptr : found.front();
}

// The page as it opens, with nothing filled in: both account buttons wait and there is no strength
// meter. The 1400 in the centring figure is the width the test gives the window, so the two have
// to change together.
const std::vector<Figure> signUpFigures = {
    {"title bar wordmark size 26", [](auto &d) { return wordmarkOfHeight(d, 26) ? 1 : 0; }, 1},
    {"wordmark size 36, centred", [](auto &d) { return centredAcross(wordmarkOfHeight(d, 36), 1400); }, 1},
    {"no back arrow", [](auto &d) { const auto *b = d.named(QStringLiteral("authBack")); return b && b->widget->isVisible() ? 1 : 0; }, 0},
    {"first name two thirds of the name row",
     [](auto &d) {
       // Takes the first name's share of the row, times three and rounded. The row runs from the
       // left of the one to the right of the other, plus 1 because right() is the last pixel
       // inside. With 236, a gap of 12 and 112 the row is 360, and 3 * 236 / 360 is 1.97, so 2.
       // The rounding accepts shares from a half to just under five sixths, which leaves room for
       // the gap.
       const auto *first = field(d, "First name");
       const auto *infix = field(d, "Infix");
       return first && infix ? qRound(3.0 * first->geometry.width() / (infix->geometry.right() - first->geometry.left() + 1)) : -1;
     },
     2},
    {"first name and infix on one row",
     [](auto &d) {
       // Equal tops are asked for, without any tolerance, since fields of one row start at the
       // same height.
       const auto *first = field(d, "First name");
       const auto *infix = field(d, "Infix");
       return first && infix && first->geometry.top() == infix->geometry.top() ? 1 : 0;
     },
     1},
    {"e-mail with an icon at its start", [](auto &d) { const auto *f = field(d, "Email"); return f ? int(f->widget->actions().size()) : -1; }, 1},
    {"password hidden with bullets",
     [](auto &d) {
       // Asks for the echo mode and not for the drawn text: the field is empty here, so there
       // would be no bullets to see.
       const auto *f = ofClass(d, "PasswordField");
       return f && qobject_cast<const QLineEdit *>(f->widget.data())->echoMode() == QLineEdit::Password ? 1 : 0;
     },
     1},
    {"password with an icon at its start and the eye at its end",
     [](auto &d) {
       // The count of actions is given only if the eye is visible and its centre lies in the right
       // half of the field; otherwise the figure is -1. The eye's geometry is in its parent's
       // coordinates, so it is compared with the field's own width and not with the window's.
       const auto *f = ofClass(d, "PasswordField");
       const auto *eye = f ? qobject_cast<const PasswordField *>(f->widget.data())->eyeButton() : nullptr;
       return f && eye && eye->isVisible() && eye->geometry().center().x() > f->widget->width() / 2 ? int(f->widget->actions().size()) : -1;
     },
     2},
    {"the eye open while the password is hidden",
     [](auto &d) { const auto *eye = d.named(QStringLiteral("passwordEye")); return eye && eye->iconName == QLatin1String("visibility") ? 1 : 0; }, 1},
    {"no meter while the password is empty", [](auto &d) { return ofClass(d, "QProgressBar") ? 1 : 0; }, 0},
    {"two consent lines", [](auto &d) { return int(allOfClass(d, "ConsentCheck").size()); }, 2},
    {"Create account filled, 48 high, waiting",
     [](auto &d) {
       // Disabled is part of the figure: an enabled button gives -1 even at the right height. The
       // filled form is checked for the opposite in the next table.
       const auto *b = d.buttonWithText(QStringLiteral("Create account"));
       return b && drawnAs(d, "Create account", "filled", false) && !b->enabled ? b->geometry.height() : -1;
     },
     48},
    {"Create account full width",
     [](auto &d) { return widthOf(d.buttonWithText(QStringLiteral("Create account"))) == widthOf(field(d, "Last name")) ? 1 : 0; }, 1},
    {"Continue with Google outlined with the sign-in icon, waiting",
     [](auto &d) {
       // Waits like Create account does, as an account made this way needs the same consents; both
       // are enabled after the boxes are ticked.
       const auto *b = d.buttonWithText(QStringLiteral("Continue with Google"));
       return b && drawnAs(d, "Continue with Google", "outlined", false) && !b->enabled && b->iconName == QLatin1String("login") ? 1 : 0;
     },
     1},
    {"sign-in link a text button", [](auto &d) { return drawnAs(d, "Already have an account? Sign in", "text", false); }, 1},
    {"order: wordmark, language, names, last name, e-mail, password, consents, Create, or, Google, link",
     [](auto &d) {
       // The two consent lines have the same class, so they are taken by position. The count is
       // checked first, because checks[0] and checks[1] would read past the end of a shorter list.
       // The infix is left out of the order, as it shares a row with the first name.
       const auto checks = allOfClass(d, "ConsentCheck");
       return checks.size() == 2 ? inOrder({wordmarkOfHeight(d, 36), ofClass(d, "LanguageDropdown"), field(d, "First name"),
                                           field(d, "Last name"), field(d, "Email"), ofClass(d, "PasswordField"), checks[0], checks[1],
                                           d.buttonWithText(QStringLiteral("Create account")), ofClass(d, "OrDivider"),
                                           d.buttonWithText(QStringLiteral("Continue with Google")),
                                           d.buttonWithText(QStringLiteral("Already have an account? Sign in"))})
                                 : 0;
     },
     1},
};

// Filled in, a strong password typed, both boxes ticked.
const std::vector<Figure> signUpFilledFigures = {
    {"meter bar 6 high", [](auto &d) { return heightOf(ofClass(d, "QProgressBar")); }, 6},
    {"meter label Strong in 12 px", [](auto &d) { const auto *l = d.withText(QStringLiteral("Strong")); return l ? l->fontPixelSize : -1; }, 12},
    {"meter label green", [](auto &d) { const auto *l = d.withText(QStringLiteral("Strong")); return l && greenish(l->ink.rgb) ? 1 : 0; }, 1},
    {"meter beside its label",
     [](auto &d) {
       // Beside means that the bar ends before the label starts, and that their middles differ by
       // at most 2 pixels. Their heights differ, a thin bar against a line of text, so their tops
       // can't be compared.
       const auto *bar = ofClass(d, "QProgressBar");
       const auto *l = d.withText(QStringLiteral("Strong"));
       return bar && l && bar->geometry.right() < l->geometry.left() && std::abs(bar->geometry.center().y() - l->geometry.center().y()) <= 2 ? 1 : 0;
     },
     1},
    {"meter under the password, over the consents",
     [](auto &d) { return inOrder({ofClass(d, "PasswordField"), ofClass(d, "QProgressBar"), ofClass(d, "ConsentCheck")}); }, 1},
    {"Create account enabled", [](auto &d) { const auto *b = d.buttonWithText(QStringLiteral("Create account")); return b && b->enabled ? 1 : 0; }, 1},
    {"Continue with Google enabled",
     [](auto &d) { const auto *b = d.buttonWithText(QStringLiteral("Continue with Google")); return b && b->enabled ? 1 : 0; }, 1},
};

// These figures need a server that asks for a mailed code, which the test below sets up. The page
// must not show the line about a new password, so the figure for that line expects 0.
const std::vector<Figure> verifyCodeFigures = {
    {"title Check your email with a back arrow",
     [](auto &d) { const auto *b = d.named(QStringLiteral("authBack")); return d.withText(QStringLiteral("Check your email")) && b && b->widget->isVisible() ? 1 : 0; }, 1},
    {"wordmark size 32, centred", [](auto &d) { return centredAcross(wordmarkOfHeight(d, 32), 1400); }, 1},
    {"no Set a new password line", [](auto &d) { return d.withText(QStringLiteral("Set a new password")) ? 1 : 0; }, 0},
    {"code sent line centred and muted",
     [](auto &d) {
       // The address at the end of the line differs from look to look, so only its beginning is
       // compared.
       const auto *l = startingWith(d, "We sent a 6-digit code to ");
       return l && l->ink.is("onSurfaceVariant") && (qobject_cast<const QLabel *>(l->widget.data())->alignment() & Qt::AlignHCenter) ? 1 : 0;
     },
     1},
    {"six code boxes, centred", [](auto &d) { const auto *c = ofClass(d, "CodeInput"); return c && centredAcross(c, 1400) ? c->geometry.width() : -1; }, 292},
    {"Confirm filled, 48 high",
     [](auto &d) { return drawnAs(d, "Confirm", "filled", false) ? heightOf(d.buttonWithText(QStringLiteral("Confirm"))) : -1; }, 48},
    {"Resend code at the left, Use a different email at the right, on one row",
     [](auto &d) {
       // Confirm serves as the ruler for the row under it: one link starts where it starts and the
       // other ends where it ends. All three comparisons are exact.
       const auto *resend = d.buttonWithText(QStringLiteral("Resend code"));
       const auto *other = d.buttonWithText(QStringLiteral("Use a different email"));
       const auto *confirm = d.buttonWithText(QStringLiteral("Confirm"));
       return resend && other && confirm && resend->geometry.left() == confirm->geometry.left() &&
                      other->geometry.right() == confirm->geometry.right() && resend->geometry.top() == other->geometry.top()
                  ? 1
                  : 0;
     },
     1},
    {"links text buttons",
     [](auto &d) { return drawnAs(d, "Resend code", "text", false) + drawnAs(d, "Use a different email", "text", false); }, 2},
    {"three selling points with 18-px icons in primary",
     [](auto &d) {
       // Counts the icons that meet both demands, so a result of 2 says that one is wrong. A
       // missing icon needs no check of its own: pictureSide() gives -1 for null and glyphIn()
       // gives false.
       int n = 0;
       for (const char *icon : {"public", "lock", "cloud_done"}) n += pictureSide(labelWithIcon(d, icon)) == 18 && glyphIn(labelWithIcon(d, icon), "primary");
       return n;
     },
     3},
    {"selling points in small text",
     [](auto &d) {
       // The second line has a dash outside ASCII, hence fromUtf8(). A line that isn't found adds
       // 0, as the size is read only after the lookup has succeeded.
       int n = 0;
       for (const char *line : {"Hosted in Europe, outside big tech.", "Your notes stay yours \u2014 open formats, always exportable.",
                                "Securely synced across your devices."})
         n += d.withText(QString::fromUtf8(line)) && d.withText(QString::fromUtf8(line))->fontPixelSize == smallTextPixelSize;
       return n;
     },
     3},
    {"order: wordmark, line, boxes, Confirm, links, points",
     [](auto &d) {
       // Resend code stands for the row of links, since its neighbour is at the same height and
       // would fail inOrder().
       return inOrder({wordmarkOfHeight(d, 32), startingWith(d, "We sent a 6-digit code to "), ofClass(d, "CodeInput"),
                       d.buttonWithText(QStringLiteral("Confirm")), d.buttonWithText(QStringLiteral("Resend code")),
                       d.withText(QStringLiteral("Hosted in Europe, outside big tech.")),
                       d.withText(QStringLiteral("Your notes stay yours \u2014 open formats, always exportable.")),
                       d.withText(QStringLiteral("Securely synced across your devices."))});
     },
     1},
};

// Each look goes the whole way: from the sign-in page to the empty form, the filled form and the
// page for the mailed code, and then back to the start. The code itself is never entered, so the
// new accounts stay unconfirmed.
TEST(ScreenSweepSecurity, TheSignUpPageAndTheConfirmationPageAreKeptAsTheyAreDrawnInBothThemes) {
  theme_looks::PaletteKeeper keeper;
  // A server that has a new address confirmed with a mailed code.
  LocalBackendOptions confirming;
  // Set before the backend is built from these options. Without it the test couldn't count on the
  // page for the code, which is its last stop.
  confirming.confirmEmail = true;
  // Declared before the world that works with it, so it is destroyed after the app that may still
  // be talking to it.
  LocalBackend backend(confirming);
  backend.listen();
  AppWorld world(backend);
  world.start();
  QWidget *window = world.app->window();
  window->resize(1400, 900);
  window->show();
  // Nobody is signed in, so the app opens at the sign-in page, and the way to the sign-up page
  // starts there.
  ASSERT_TRUE(settleUntil(world.clock, 50, [&] { return topScreen<LoginScreen>(world) != nullptr; }));
  for (const theme_looks::Look &look : {theme_looks::looks[0], theme_looks::looks[1]}) {
    SCOPED_TRACE(look.name().toStdString());
    theme_looks::apply(world, look);
    frame();
    // The sign-in page is looked up afresh in each look, as the pages above it have been popped in
    // between.
    QTest::mouseClick(topScreen<LoginScreen>(world)->registerLink(), Qt::LeftButton);
    RegisterScreen *signUp = nullptr;
    ASSERT_TRUE(settleUntil(world.clock, 10, [&] { return (signUp = topScreen<RegisterScreen>(world)) != nullptr; }));
    frame();
    keep(window, "sign_up", look);
    expectFigures(WindowInspection(window), signUpFigures);

    // The infix is left empty on purpose of the figures that follow: they expect Create account to
    // be enabled without it.
    QTest::keyClicks(signUp->firstNameField(), QStringLiteral("Mara"));
    QTest::keyClicks(signUp->lastNameField(), QStringLiteral("Veld"));
    // Each look needs its own address. The account made in the light theme is still on the server
    // during the dark one, so the same address would no longer be new.
    const QString email = QStringLiteral("mara-%1@example.org").arg(look.name());
    QTest::keyClicks(signUp->emailField(), email);
    QTest::keyClicks(signUp->passwordField(), QStringLiteral("harbour7!"));
    // Both boxes are ticked, as the filled table expects the two account buttons to be enabled.
    // The values are set directly, without a click.
    signUp->termsCheck()->setValue(true);
    signUp->privacyCheck()->setValue(true);
    frame();
    keep(window, "sign_up_filled", look);
    expectFigures(WindowInspection(window), signUpFilledFigures);

    // From here on either the page for the code comes or the form shows an error. The wait below
    // ends at both, so a refused sign-up doesn't use up the full minute.
    QTest::mouseClick(signUp->createButton(), Qt::LeftButton);
    // The server takes its time over a new password's hash.
    ASSERT_TRUE(QTest::qWaitFor([&] { world.clock.advance(10); return topScreen<VerifyCodeScreen>(world) != nullptr || signUp->errorLine()->isVisible(); }, 60000));
    // Tells the two endings apart, and puts the form's own error in the test's output. That text
    // is read only when the check fails, which is when the form is still on top.
    ASSERT_NE(topScreen<VerifyCodeScreen>(world), nullptr) << signUp->errorLine()->text().toStdString();
    frame();
    keep(window, "verify_code", look);
    expectFigures(WindowInspection(window), verifyCodeFigures);
    // Back to the sign-in page, where the next look expects to find the link to the sign-up page.
    world.app->root()->gate()->navigator()->popToFirst();
    frame();
  }
}

// ---- The activity of an AI connection, from its row's menu on the AI connections page.

const std::vector<Figure> activityFigures = {
    {"420 wide", [](auto &d) { return dialogWidth(d); }, 420},
    {"title Activity", [](auto &d) { return d.withText(QStringLiteral("Activity")) ? 1 : 0; }, 1},
    {"one line a day and tool, newest first, calls and results",
     [](auto &d) {
       // The whole text is matched at once, so an extra line or a missing one fails as surely as a
       // wrong number.
       const InspectedWidget *lines = d.named(QStringLiteral("mcpActivityLines"));
       // The \1 asks for the same day in the second line as in the first, without fixing which
       // day. read_note comes first as the later call. search shows 2 calls but 3 results: one
       // call was recorded with 3 and the other with no count, which adds nothing. Static, so the
       // pattern is built once.
       static const QRegularExpression twoLines(QStringLiteral(
           "^(\\d{4}-\\d\\d-\\d\\d)  \u00B7  read_note  \u00B7  1\u00D7  \\(2 results\\)\n\\1  \u00B7  search  \u00B7  2\u00D7  \\(3 results\\)$"));
       return lines && twoLines.match(lines->text).hasMatch() ? 1 : 0;
     },
     1},
    {"the lines scroll",
     [](auto &d) {
       // A scroll area puts its content in a viewport, so the area is the label's grandparent and
       // not its parent.
       const InspectedWidget *lines = d.named(QStringLiteral("mcpActivityLines"));
       return lines && lines->widget->parentWidget() && qobject_cast<QScrollArea *>(lines->widget->parentWidget()->parentWidget()) ? 1 : 0;
     },
     1},
    {"one button, Close", [](auto &d) { return int(allOfClass(d, "QPushButton").size()) * 10 + (d.buttonWithText(QStringLiteral("Close")) ? 1 : 0); }, 11},
};

// The calls are recorded once, before the app starts, and looked at in both looks. Reading them
// changes nothing, so both looks expect the same lines.
TEST(ScreenSweepSecurity, TheActivityOfAnAiConnectionIsKeptAsItIsDrawnInBothThemes) {
  theme_looks::PaletteKeeper keeper;
  AppWorld world;
  const QString ann = world.signIn(QStringLiteral("ann@example.org"));
  // The insert gives back the rows it made; the id of the first is what the calls below are
  // recorded under.
  const QString grant = fromStd(world.backend.insertAs(ann, QStringLiteral("mcp_grants"), Json{{"client_name", "Helper"}})[0]["id"].get<std::string>());
  world.backend.recordMcpAccess(ann, grant, QStringLiteral("search"), 3, world.backend.serverTime());
  // A call without a count of results, next to one with 3. It has to raise the number of calls and
  // leave the number of results alone.
  world.backend.recordMcpAccess(ann, grant, QStringLiteral("search"), std::nullopt, world.backend.serverTime());
  // Moves the time on, so read_note is later than both searches and the newest-first order has
  // just one right answer.
  world.clock.advance(1000);
  world.backend.recordMcpAccess(ann, grant, QStringLiteral("read_note"), 2, world.backend.serverTime());
  world.start();
  ShellOnScreen s(world);
  ASSERT_NE(s.shell, nullptr);
  for (const theme_looks::Look &look : {theme_looks::looks[0], theme_looks::looks[1]}) {
    SCOPED_TRACE(look.name().toStdString());
    theme_looks::apply(world, look);
    s.frame();
    // The settings are opened anew in each look, as the end of the loop leaves them.
    SettingsScreen *settings = shell_on_screen::openSettings(world, s.shell.get());
    ASSERT_NE(settings, nullptr);
    QPushButton *row = settingsRow(settings, QStringLiteral("AI connections"));
    ASSERT_NE(row, nullptr);
    s.frame();
    QTest::mouseClick(row, Qt::LeftButton);
    McpConnectionsScreen *screen = nullptr;
    ASSERT_TRUE(settleUntil(world.clock, 10, [&] {
      // Cleared in every round, so that a page found earlier but hidden since doesn't count. Only
      // a visible page is taken, because one from the other look may still be among the window's
      // children. grants() can be null while the list isn't loaded, so it is checked before its
      // size; 1 is the one connection inserted above.
      screen = nullptr;
      for (McpConnectionsScreen *shown : world.app->window()->findChildren<McpConnectionsScreen *>())
        if (shown->isVisible()) screen = shown;
      return screen && screen->grants() && screen->grants()->size() == 1;
    }));
    s.frame();
    QToolButton *more = nullptr;
    // Rows of a list may exist without being shown, so the button is chosen by its visibility.
    // There is one connection, hence one menu to find.
    for (QToolButton *b : screen->findChildren<QToolButton *>(QStringLiteral("mcpGrantMenu")))
      if (b->isVisible()) more = b;
    ASSERT_NE(more, nullptr);
    // Made before the click, so it is ready to pick the entry when the menu opens. It has to
    // outlive the opening of the menu, and so stays in scope for the rest of this round.
    shell_on_screen::MenuChoice choice(QStringLiteral("Activity"));
    QTest::mouseClick(more, Qt::LeftButton);
    world.clock.advance(1);
    QDialog *activity = shell_on_screen::waitForDialogNamed(world.clock, QStringLiteral("mcpActivity"));
    ASSERT_NE(activity, nullptr);
    s.frame();
    keep(activity, "mcp_activity", look);
    expectFigures(WindowInspection(activity), activityFigures);
    // Taken before the click that closes the dialog, as afterwards the plain pointer may no longer
    // be good.
    QPointer<QDialog> shown = activity;
    QTest::mouseClick(WindowInspection(activity).buttonWithText(QStringLiteral("Close"))->widget.data(), Qt::LeftButton);
    ASSERT_TRUE(settleUntil(world.clock, 1, [&] { return !shown || !shown->isVisible(); }));
    // Sent to the app's window once the dialog has gone, so the key reaches the page and not the
    // dialog. It clears the way for the next look to open the settings again.
    QTest::keyClick(world.app->window(), Qt::Key_Escape);
    s.frame();
  }
}

// ---- The vault: the move-out dialog of a note in its list.

// The unlocked vault screen, once its list holds the notes.
VaultScreen *openUnlockedVault(ShellOnScreen &s) {
  // Null stands for both failures, a vault that didn't open and a list that stayed empty, so the
  // caller has one thing to check.
  VaultScreen *screen = vault_on_screen::openVault(s, VaultScreenController::Body::unlocked);
  // The unlocked body can be up before its notes are in, and a row's menu needs a row. The vault
  // must therefore hold at least one note, or this wait can't succeed.
  if (!screen || !settleUntil(s.world.clock, 1, [&] { return !screen->controller().items()->isEmpty(); })) return nullptr;
  return screen;
}

// The dialog as it opens, before a folder is picked; the drop-down is read but not opened.
const std::vector<Figure> moveOutFigures = {
    {"title Move out of the vault",
     [](auto &d) {
       // The title and the filled button have the same words, so a search by text alone could give
       // the button. Counting the plain labels with that text makes sure that there is exactly one
       // title.
       const auto found = d.where([](auto &i) { return i.className == QLatin1String("QLabel") && i.text == QLatin1String("Move out of the vault"); });
       return int(found.size());
     },
     1},
    {"Choose a folder over the drop-down",
     [](auto &d) { return inOrder({d.withText(QStringLiteral("Choose a folder")), d.named(QStringLiteral("vaultMoveOutFolder"))}); }, 1},
    {"No folder first and chosen, then every folder as read",
     [](auto &d) {
       // Reads all the entries and joins them with bars, so the order, the names and the count are
       // compared in one go. The folders are in the order they were made, which isn't the
       // alphabetical one: that would put Archive before Harbour. Without a drop-down the figure
       // is 0.
       const InspectedWidget *box = d.named(QStringLiteral("vaultMoveOutFolder"));
       const auto *combo = box ? qobject_cast<const QComboBox *>(box->widget.data()) : nullptr;
       if (!combo) return 0;
       QStringList names;
       for (int i = 0; i < combo->count(); ++i) names << combo->itemText(i);
       return combo->currentIndex() == 0 && names.join(u'|') == QLatin1String("No folder|Harbour|Archive|Old") ? 1 : 0;
     },
     1},
    {"Cancel a text button", [](auto &d) { return drawnAs(d, "Cancel", "text", false); }, 1},
    {"Move out of the vault filled", [](auto &d) { return drawnAs(d, "Move out of the vault", "filled", false); }, 1},
};

// The dialog is dismissed in each look and the note isn't moved. Were it moved, the list would be
// empty in the second look and openUnlockedVault() would fail.
TEST(ScreenSweepSecurity, TheVaultsMoveOutDialogIsKeptAsItIsDrawnInBothThemes) {
  theme_looks::PaletteKeeper keeper;
  AppWorld world;
  const QString ann = world.signIn();
  for (const char *name : {"Harbour", "Archive", "Old"}) {
    world.backend.insertAs(ann, QStringLiteral("folders"), Json{{"name", name}});
    // Gives each folder a time of its own, so that their order doesn't hang on how equal times are
    // sorted.
    world.clock.advance(1000);
  }
  world.start();
  ShellOnScreen s(world);
  ASSERT_NE(s.shell, nullptr);
  VaultSession &vault = *world.app->vaultSession();
  // Sets the vault up and leaves it open in this session, which the encryption of the note below
  // needs.
  await(vault.setup(QStringLiteral("135790")));
  // The note is encrypted in the session first, and the server gets the ciphertext with the note's
  // wrapped key. The order can't be turned round, as the upload consists of what this step gives.
  const SealedNote sealed = vault.encryptNote(QStringLiteral("Plans"), Json::object());
  await(vault.api().createVaultNote(sealed.ciphertext, sealed.noteKeyWrapped));

  for (const theme_looks::Look &look : {theme_looks::looks[0], theme_looks::looks[1]}) {
    SCOPED_TRACE(look.name().toStdString());
    theme_looks::apply(world, look);
    VaultScreen *screen = openUnlockedVault(s);
    ASSERT_NE(screen, nullptr);
    s.frame();
    QToolButton *rowMenu = nullptr;
    // Takes a visible menu button, since hidden rows may be among the screen's children.
    for (QToolButton *b : screen->findChildren<QToolButton *>(QStringLiteral("vaultRowMenu")))
      if (b->isVisible()) rowMenu = b;
    ASSERT_NE(rowMenu, nullptr);
    {
      // The braces end the choice before the dialog is handled. The wait for `chosen` has to be
      // inside them: leaving earlier would drop the choice before the entry was picked.
      shell_on_screen::MenuChoice choice(QStringLiteral("Move out of the vault"));
      QTest::mouseClick(rowMenu, Qt::LeftButton);
      ASSERT_TRUE(settleUntil([&] { return choice.chosen; }));
    }
    QDialog *moveOut = shell_on_screen::waitForDialogNamed(world.clock, QStringLiteral("vaultMoveOutDialog"));
    ASSERT_NE(moveOut, nullptr);
    s.frame();
    keep(moveOut, "vault_move_out", look);
    expectFigures(WindowInspection(moveOut), moveOutFigures);
    QPointer<QDialog> shown = moveOut;
    moveOut->reject();
    ASSERT_TRUE(settleUntil(world.clock, 1, [&] { return !shown || !shown->isVisible(); }));

    // The screen may be deleted on the way back, so it is watched through a QPointer. Waiting for
    // it to go makes the next look open a new one instead of finding this one.
    QPointer<VaultScreen> open = screen;
    QTest::mouseClick(screen->findChild<QToolButton *>(QStringLiteral("vaultBack")), Qt::LeftButton);
    ASSERT_TRUE(settleUntil(world.clock, 1, [&] { return !open || !open->isVisible(); }));
    s.frame();
  }
}

// ---- The app PIN's prompts: a new PIN from the settings, and the password asked for a forgotten PIN.

PinPadDialog *shownPinPadDialog() { return shownDialogOf<PinPadDialog>(); }

// Enters a PIN in the pad on show and returns once that pad has closed. It doesn't wait for a pad
// that may follow, which is the caller's part. A failed ASSERT in here ends this function and not
// the test that called it.
void typeIntoPad(AppWorld &world, const QString &pin) {
  QPointer<PinPadDialog> dialog = shownPinPadDialog();
  ASSERT_NE(dialog, nullptr);
  for (QChar c : pin) QTest::keyClick(&dialog->pad(), c.toLatin1());
  // No key is pressed to send the PIN: the pad does so by itself after a short pause. That pause
  // runs on the test clock, which has to be moved on by hand, or the pad would stay open.
  world.clock.advance(PinPad::submitPauseMs);
  // Watches the dialog that was typed into, and not just any pad, because the next one may open at
  // once. The QPointer is copied into the lambda and still turns null when the dialog is deleted.
  ASSERT_TRUE(settleUntil(world.clock, 1, [dialog] { return !dialog || !dialog->isVisible(); }));
}

// A function and not a constant, as the first pad and the confirming one differ only in their
// title. The title is kept as a bare pointer, so it must outlive the table; the callers pass
// string literals.
std::vector<Figure> newPinFigures(const char *title) {
  return {
      {"title", [title](auto &d) { const auto *t = d.named(QStringLiteral("pinTitle")); return t && t->text == QLatin1String(title) ? 1 : 0; }, 1},
      {"no error", [](auto &d) { const auto *e = d.named(QStringLiteral("pinError")); return e && e->text.isEmpty() ? 1 : 0; }, 1},
      {"no Forgot your PIN?", [](auto &d) { const auto *f = d.named(QStringLiteral("pinForgot")); return f && f->widget->isVisible() ? 1 : 0; }, 0},
      {"Cancel a text button", [](auto &d) { return drawnAs(d, "Cancel", "text", false); }, 1},
      {"320 wide", [](auto &d) { return dialogWidth(d); }, 320},
  };
}

const std::vector<Figure> passwordFigures = {
    {"title Forgot your PIN?", [](auto &d) { return d.withText(QStringLiteral("Forgot your PIN?")) ? 1 : 0; }, 1},
    {"body over the field",
     [](auto &d) {
       // Four widgets in one order figure, which also makes sure that each is there: a changed
       // word in the body text gives null, and so 0.
       return inOrder({d.withText(QStringLiteral("Forgot your PIN?")),
                       d.withText(QStringLiteral("Enter your account password to continue; your PIN will then be cleared.")),
                       d.named(QStringLiteral("reauthPassword")), d.buttonWithText(QStringLiteral("Unlock"))});
     },
     1},
    {"field labelled Password, hidden with bullets, focused",
     [](auto &d) {
       // The label, the bullets and the focus in one figure, so 0 means that at least one of them
       // is off. With the focus in place a person can type at once.
       const auto *f = d.named(QStringLiteral("reauthPassword"));
       const auto *edit = f ? qobject_cast<const QLineEdit *>(f->widget.data()) : nullptr;
       return edit && edit->placeholderText() == QLatin1String("Password") && edit->echoMode() == QLineEdit::Password && edit->hasFocus() ? 1 : 0;
     },
     1},
    {"Cancel a text button", [](auto &d) { return drawnAs(d, "Cancel", "text", false); }, 1},
    {"Unlock filled", [](auto &d) { return drawnAs(d, "Unlock", "filled", false); }, 1},
};

// Two parts in one app. The first asks for a new PIN from the settings and gives two that differ,
// so none is stored. The second stores one, turns the lock on and takes the way out for a
// forgotten PIN with a wrong password, which leaves the PIN in place for the very last step.
TEST(ScreenSweepSecurity, TheAppPinsNewPinAndPasswordPromptsAreKeptAsTheyAreDrawnInBothThemes) {
  theme_looks::PaletteKeeper keeper;
  AppWorld world;
  world.signIn();
  world.start();
  ShellOnScreen s(world);
  ASSERT_NE(s.shell, nullptr);
  // The notices are looked for in this window, since they show over the app and not inside the
  // pad.
  QWidget *window = s.shell->window();
  AppSettings &settings = *world.app->settings();
  for (const theme_looks::Look &look : {theme_looks::looks[0], theme_looks::looks[1]}) {
    SCOPED_TRACE(look.name().toStdString());
    theme_looks::apply(world, look);
    s.frame();
    // The mismatch said in the other look has gone.
    ASSERT_TRUE(settleUntil(world.clock, 100, [&] { return noticesSaying(window, QStringLiteral("The PINs don't match")) == 0; }));
    SettingsScreen *screen = shell_on_screen::openSettings(world, s.shell.get());
    ASSERT_NE(screen, nullptr);
    QPushButton *row = settingsRow(screen, QStringLiteral("Set PIN"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton);
    // In this and the waits like it the pad is looked up again, as each stage has a dialog of its
    // own and an earlier pointer would be stale.
    ASSERT_TRUE(settleUntil(world.clock, 1, [] { return shownPinPadDialog() != nullptr; }));
    s.frame();
    keep(shownPinPadDialog(), "new_pin", look);
    expectFigures(WindowInspection(shownPinPadDialog()), newPinFigures("Set PIN"));
    typeIntoPad(world, QStringLiteral("1234"));
    // typeIntoPad() came back only after the first pad had closed, so the one found here is the
    // pad for the confirmation.
    ASSERT_TRUE(settleUntil(world.clock, 1, [] { return shownPinPadDialog() != nullptr; }));
    s.frame();
    keep(shownPinPadDialog(), "new_pin_confirm", look);
    expectFigures(WindowInspection(shownPinPadDialog()), newPinFigures("Confirm PIN"));
    // Another PIN the second time: said over the window, and asked again from the start.
    typeIntoPad(world, QStringLiteral("4321"));
    // The third pad of this round: after two different PINs the app starts over, so its title has
    // to be that of the first pad again.
    ASSERT_TRUE(settleUntil(world.clock, 1, [] { return shownPinPadDialog() != nullptr; }));
    s.frame();
    EXPECT_EQ(shownPinPadDialog()->findChild<QLabel *>(QStringLiteral("pinTitle"))->text(), QStringLiteral("Set PIN"));
    EXPECT_GE(noticesSaying(window, QStringLiteral("The PINs don't match")), 1);
    shownPinPadDialog()->reject();
    ASSERT_TRUE(settleUntil(world.clock, 1, [] { return shownPinPadDialog() == nullptr; }));
    // Neither 1234 nor 4321 may be kept after the mismatch and the cancel. The next look depends
    // on it too, as it looks for the row that says Set PIN.
    EXPECT_FALSE(settings.hasPin());
    QTest::keyClick(window, Qt::Key_Escape);
    s.frame();
  }

  // The lock on, with a PIN: its pad offers the way out of a forgotten PIN, the account password.
  await(settings.setPin(QStringLiteral("1234")));
  // After setPin() has finished, so that there is a PIN to ask for when the lock comes on. The pad
  // appears in answer to this call, without a click.
  settings.setAppLockEnabled(true);
  ASSERT_TRUE(settleUntil(world.clock, 1, [] { return shownPinPadDialog() != nullptr; }));
  for (const theme_looks::Look &look : {theme_looks::looks[0], theme_looks::looks[1]}) {
    SCOPED_TRACE(look.name().toStdString());
    theme_looks::apply(world, look);
    ASSERT_TRUE(settleUntil(world.clock, 1, [] { return shownPinPadDialog() != nullptr; }));
    // The notice of the other look has gone.
    ASSERT_TRUE(settleUntil(world.clock, 100, [&] { return noticesSaying(window, QStringLiteral("Incorrect password.")) == 0; }));
    s.frame();
    // This link was hidden on the pads for a new PIN; on the pad of the lock it is the way to the
    // password dialog.
    QTest::mouseClick(shownPinPadDialog()->findChild<QPushButton *>(QStringLiteral("pinForgot")), Qt::LeftButton);
    QDialog *password = shell_on_screen::waitForDialogNamed(world.clock, QStringLiteral("reauthDialog"));
    ASSERT_NE(password, nullptr);
    s.frame();
    keep(password, "reauth", look);
    expectFigures(WindowInspection(password), passwordFigures);
    // A wrong password closes the dialog, says so, and the pad comes back.
    QTest::keyClicks(password->findChild<QLineEdit *>(QStringLiteral("reauthPassword")), QStringLiteral("not-the-password"));
    // Set before the click on Unlock, which closes the dialog and may delete it.
    QPointer<QDialog> shown = password;
    QTest::mouseClick(password->findChild<QPushButton *>(QStringLiteral("reauthUnlock")), Qt::LeftButton);
    // Both have to be true: the password dialog gone and the pad back. The second look starts from
    // that pad, so the app must be locked again by then.
    ASSERT_TRUE(settleUntil(world.clock, 10, [&] { return (!shown || !shown->isVisible()) && shownPinPadDialog() != nullptr; }));
    // Exactly one, which can be asked for because the notice of the earlier look was waited out
    // first.
    EXPECT_EQ(noticesSaying(window, QStringLiteral("Incorrect password.")), 1);
  }
  // The right PIN ends the lock. typeIntoPad() checks that the pad closes, so this also shows that
  // the wrong passwords didn't clear or change the PIN.
  typeIntoPad(world, QStringLiteral("1234"));
}

}  // namespace screen_sweep_security_test
