// The vault's screens, the app lock's screen and its PIN pad, and the backup dialogs read with the
// inspector in the light and the dark theme in the running app, opened as a person opens them.
// Each is kept as a dump and a picture in the tests' output folder, and the figures each is known
// by are checked here, so that one that drifts is seen.
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QPointer>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <cstdlib>
#include <QToolButton>
#include <QTreeWidget>

#include "app/lock/pin_pad.h"
#include "app/lock/pin_pad_dialog.h"
#include "app/settings/app_settings.h"
#include "app/vault/vault_api.h"
#include "app/vault/vault_screen.h"
#include "app/vault/vault_screen_controller.h"
#include "app/vault/vault_session.h"
#include "tests/app/shell/shell_on_screen.h"
#include "tests/app/theme/looks.h"
#include "tests/app/theme/vault_on_screen.h"
#include "tests/support/fake_file_picker.h"
#include "tests/support/plain_archive.h"
#include "tests/support/screen_figures.h"
#include "tests/support/widget_inspector.h"

namespace screen_sweep_vault_test {

using shell_on_screen::ShellOnScreen;
using widget_inspector::InspectedWidget;
using widget_inspector::WindowInspection;
using namespace screen_figures;

// The drawn widget `named`, found inside the drawn widget `in`; none when either is not there.
const InspectedWidget *inside(const WindowInspection &d, const InspectedWidget *in, const QString &named) {
  // Looks by name within one widget only, since a name such as that of a key can occur in more
  // than one pad of a window. The widget `in` itself is not matched, because isAncestorOf is false
  // for a widget and itself.
  if (!in) return nullptr;
  const auto found = d.where([&](const InspectedWidget &i) {
    return i.objectName == named && in->widget && in->widget->isAncestorOf(i.widget);
  });
  return found.empty() ? nullptr : found.front();
}

// The size a wordmark is drawn at: the height its glyphs ask for (its box may be stretched).
int wordmarkSize(const InspectedWidget *mark) { return mark ? mark->widget->sizeHint().height() : -1; }

// The figures of a six-digit pad inside the drawn widget `in` (a view or a dialog).
std::vector<Figure> padFigures(const QString &padName) {
  // The name is captured by value. The figures are kept in lists that live as long as the program,
  // long after this call has returned, and a captured reference would then point at nothing.
  auto pad = [padName](const WindowInspection &d) { return d.named(padName); };
  // The row of dots is measured as a whole: six times 14 plus 6 on either side makes 156. A
  // missing pad makes inside give none, so every figure here fails rather than reads through a
  // null pointer.
  return {
      {"key cell width", [=](auto &d) { return widthOf(inside(d, pad(d), QStringLiteral("pinKey1"))); }, 72},
      {"key cell height", [=](auto &d) { return heightOf(inside(d, pad(d), QStringLiteral("pinKey1"))); }, 56},
      {"six dots 14 wide with 6 on each side", [=](auto &d) { return widthOf(inside(d, pad(d), QStringLiteral("pinDots"))); },
       6 * (14 + 12)},
      {"error line height", [=](auto &d) { return heightOf(inside(d, pad(d), QStringLiteral("pinError"))); }, 24},
      {"digit size", [=](auto &d) { const auto *k = inside(d, pad(d), QStringLiteral("pinKey1")); return k ? k->fontPixelSize : -1; },
       26},
      {"digit weight light", [=](auto &d) { const auto *k = inside(d, pad(d), QStringLiteral("pinKey1")); return k ? k->fontWeight : -1; },
       300},
      {"Clear size", [=](auto &d) { const auto *k = inside(d, pad(d), QStringLiteral("pinClear")); return k ? k->fontPixelSize : -1; },
       13},
  };
}

// The vault screen's bar: the accent line right under it, 2 high.
const Figure accentLine{"accent line under the bar",
                        [](auto &d) {
                          // The back button only has to be there, as the sign that the bar is
                          // drawn; the number is the line's own height.
                          const InspectedWidget *back = d.named(QStringLiteral("vaultBack"));
                          const InspectedWidget *line = d.named(QStringLiteral("vaultAccent"));
                          return back && line ? line->geometry.height() : -1;
                        },
                        2};

// The screen's own figures come first and the pad's after them, so the setup view, the unlock view
// and the PIN dialog share one description of the pad.
std::vector<Figure> withPad(std::vector<Figure> figures, const QString &padName) {
  // The list from padFigures is a temporary that lives until the loop ends, so its entries can be
  // moved out of it instead of copied.
  for (Figure &f : padFigures(padName)) figures.push_back(std::move(f));
  return figures;
}

// These lists are built at start-up in the order in which they stand, and accentLine is copied
// into them. It has to stay above them, or they would copy it before it has a value.
const std::vector<Figure> setupFigures = withPad(
    {
        accentLine,
        {"column at most 360 wide",
         [](auto &d) {
           // The label is found by its whole text, so another wording gives -1 here. The width
           // asked for is that of the column around it, not of the label.
           const InspectedWidget *intro = d.withText(QStringLiteral(
               "Set a 6-digit code to protect your vault. Vault notes are encrypted on your device and are not searchable or "
               "available to AI."));
           return intro ? intro->widget->parentWidget()->width() : -1;
         },
         360},
        {"the introduction wraps at the column's width",
         [](auto &d) {
           // Together with the figure before it this shows that the label fills the column
           // exactly: a text kept on one line would ask for more than 360.
           return widthOf(d.withText(QStringLiteral(
               "Set a 6-digit code to protect your vault. Vault notes are encrypted on your device and are not searchable or "
               "available to AI.")));
         },
         360},
        {"lock outline icon", [](auto &d) {
           // Counted over the whole window, so a second lock icon anywhere on it fails the figure
           // as much as a missing one.
           const auto icons = d.where([](const InspectedWidget &i) { return i.iconName == QLatin1String("lock_outline"); });
           return int(icons.size());
         },
         1},
    },
    QStringLiteral("vaultPinPad"));

// The same bar and pad as in the setup view, so what is special to unlocking is only the way out
// for a forgotten code.
const std::vector<Figure> unlockFigures = withPad(
    {
        accentLine,
        {"Forgot your code? is a text button", [](auto &d) { return drawnAs(d, "Forgot your code?", "text", false); }, 1},
    },
    QStringLiteral("vaultPinPad"));

// Read with the vault open and no note chosen yet, which is why the placeholder on the right has
// to be there.
const std::vector<Figure> unlockedFigures = {
    accentLine,
    {"list pane width", [](auto &d) { return widthOf(d.named(QStringLiteral("vaultList"))); }, 320},
    {"the list without a box of its own: its edge is its fill",
     [](auto &d) { const auto *l = d.named(QStringLiteral("vaultList")); return l && l->edge.rgb == l->fill.rgb ? 1 : 0; }, 1},
    {"Choose a note muted",
     [](auto &d) { const auto *l = d.withText(QStringLiteral("Choose a note")); return l && l->ink.is("onSurfaceVariant") ? 1 : 0; }, 1},
    {"add button 56 wide", [](auto &d) { return widthOf(d.named(QStringLiteral("vaultAdd"))); }, 56},
    {"add button 16 from the list pane's right",
     [](auto &d) {
       // Both right edges are counted in the same way, so their difference needs no correction,
       // unlike the distance to the window's bottom in the next figure.
       const InspectedWidget *list = d.named(QStringLiteral("vaultList"));
       const InspectedWidget *add = d.named(QStringLiteral("vaultAdd"));
       return list && add ? list->geometry.right() - add->geometry.right() : -1;
     },
     16},
    {"add button 16 from the bottom",
     [](auto &d) {
       // The 1 is there because QRect's bottom is the last row inside the box: in a window 900
       // high a button that ends at row 883 is 16 from the edge.
       const InspectedWidget *add = d.named(QStringLiteral("vaultAdd"));
       return add ? add->widget->window()->height() - 1 - add->geometry.bottom() : -1;
     },
     16},
    {"lock button's tooltip Lock",
     [](auto &d) {
       // The button shows an icon without a word, so the tooltip is what names it.
       const InspectedWidget *lock = d.named(QStringLiteral("vaultLock"));
       return lock && lock->toolTip == QLatin1String("Lock") ? 1 : 0;
     },
     1},
};

// A note open beside the list: the bar's actions and the editor's header.
const std::vector<Figure> noteFigures = {
    {"the bar's actions in order",
     [](auto &d) {
       // The place picks out the right-hand side of the bar: tool buttons that start above 42 and
       // to the right of 700. Those of the format bar below and the back arrow on the left stay
       // out.
       QStringList icons;
       for (const InspectedWidget &i : d.widgets())
         if (i.className == QLatin1String("QToolButton") && i.geometry.top() < 42 && i.geometry.left() > 700) icons << i.iconName;
       // The menu icon comes twice, before and after the lock, so the comparison covers the number
       // of menus as well as the order.
       return icons.join(u',') == QLatin1String("undo,redo,search,emoji_emotions,attach_file,more_vert,lock,more_vert") ? 1 : 0;
     },
     1},
    {"28 above the header's label",
     [](auto &d) {
       // Measured from the top of the editor, so a change in the height of the bar above does not
       // touch this figure.
       const auto *editor = d.named(QStringLiteral("vaultNoteEditor"));
       const auto *label = d.named(QStringLiteral("vaultHeaderLabel"));
       return editor && label ? label->geometry.top() - editor->geometry.top() : -1;
     },
     28},
    {"the header's label muted",
     [](auto &d) { const auto *l = d.named(QStringLiteral("vaultHeaderLabel")); return l && l->ink.is("onSurfaceVariant") ? 1 : 0; }, 1},
    {"10 between the label and the format bar",
     [](auto &d) { return gapBetween(d.named(QStringLiteral("vaultHeaderLabel")), ofClass(d, "EditorFormatBar")); }, 10},
    {"14 between the format bar and the title",
     [](auto &d) { return gapBetween(ofClass(d, "EditorFormatBar"), d.named(QStringLiteral("vaultNoteTitle"))); }, 14},
    {"title indented 36",
     [](auto &d) {
       // The header's label serves as the left margin, and the title's indent is taken from there.
       // Moving both together leaves the figure as it is.
       const auto *label = d.named(QStringLiteral("vaultHeaderLabel"));
       const auto *title = d.named(QStringLiteral("vaultNoteTitle"));
       return label && title ? title->geometry.left() - label->geometry.left() : -1;
     },
     36},
    {"title 24 bold", [](auto &d) { const auto *t = d.named(QStringLiteral("vaultNoteTitle")); return t ? t->fontPixelSize * 1000 + t->fontWeight : -1; },
     24700},
    {"8 between the title and its accent bar",
     [](auto &d) { return gapBetween(d.named(QStringLiteral("vaultNoteTitle")), d.named(QStringLiteral("vaultTitleAccent"))); }, 8},
    {"accent bar 3 high", [](auto &d) { return heightOf(d.named(QStringLiteral("vaultTitleAccent"))); }, 3},
    {"accent bar half the title row",
     [](auto &d) {
       // Counted in tenths, so that a pixel lost in rounding does not matter: a bar of 300 under a
       // title of 600 gives 5, and so does any share from 45 up to just under 55 percent. The 10.0
       // keeps the division from dropping its fraction.
       const auto *title = d.named(QStringLiteral("vaultNoteTitle"));
       const auto *bar = d.named(QStringLiteral("vaultTitleAccent"));
       return title && bar ? qRound(10.0 * bar->geometry.width() / title->geometry.width()) : -1;
     },
     5},
};

// The width is that of the window around the first drawn widget, so it is the dialog's own width
// and not that of its content. Nothing drawn at all gives -1.
const std::vector<Figure> pinDialogFigures = withPad(
    {
        {"dialog width", [](auto &d) { return d.widgets().empty() ? -1 : d.widgets().front().widget->window()->width(); }, 320},
        {"Cancel is a text button", [](auto &d) { return drawnAs(d, "Cancel", "text", false); }, 1},
    },
    QStringLiteral("vaultPinPad"));

// The recovery code stands between a warning and two buttons, and the figures take all three,
// since this dialog is where the user has to understand that the code must be kept.
const std::vector<Figure> recoveryFigures = {
    {"Copy, then I saved it",
     [](auto &d) {
       // Copy must end before the other begins, so buttons that overlap fail as well as buttons in
       // the wrong order.
       const auto *copy = d.buttonWithText(QStringLiteral("Copy"));
       const auto *done = d.buttonWithText(QStringLiteral("I saved it"));
       return copy && done && copy->geometry.right() < done->geometry.left() ? 1 : 0;
     },
     1},
    {"Copy's icon", [](auto &d) { const auto *b = d.buttonWithText(QStringLiteral("Copy")); return b && b->iconName == QLatin1String("content_copy") ? 1 : 0; }, 1},
    {"code size", [](auto &d) { const auto *c = d.named(QStringLiteral("vaultRecoveryCode")); return c ? c->fontPixelSize : -1; }, 18},
    {"warning size",
     [](auto &d) {
       // Found by its full wording, so a changed sentence gives -1 here and 0 in the next figure.
       const auto *w = d.withText(QStringLiteral(
           "Lost = lost: without your code or recovery code your vault notes cannot be recovered."));
       return w ? w->fontPixelSize : -1;
     },
     13},
    {"warning in the error colour",
     [](auto &d) {
       const auto *w = d.withText(QStringLiteral(
           "Lost = lost: without your code or recovery code your vault notes cannot be recovered."));
       return w && w->ink.is("error") ? 1 : 0;
     },
     1},
};

using vault_on_screen::openVault;

// Leaves the vault screen by its back arrow.
void leaveVault(ShellOnScreen &s, VaultScreen *screen) {
  // A guarded pointer, because going back may delete the screen. It then turns null by itself,
  // where a plain pointer would be read after its object is gone.
  QPointer<VaultScreen> shown = screen;
  QTest::mouseClick(screen->findChild<QToolButton *>(QStringLiteral("vaultBack")), Qt::LeftButton);
  // Deleted and hidden both count as left. The caller's own pointer to the screen must not be used
  // after this.
  EXPECT_TRUE(settleUntil(s.world.clock, 1, [&] { return !shown || !shown->isVisible(); }));
  s.frame();
}

// The pad on show inside `in`, typed into as a person types, and its pause let pass.
void typePin(ShellOnScreen &s, QWidget *in, const QString &pin) {
  // The pad may appear a little after its view, so it is looked for until one is visible. With
  // more than one on show the last one found is used.
  PinPad *pad = nullptr;
  settleUntil([&] {
    // Cleared at each try, so that a pad found earlier and hidden since is not kept as the answer.
    pad = nullptr;
    for (PinPad *shown : in->findChildren<PinPad *>())
      if (shown->isVisible()) pad = shown;
    return pad != nullptr;
  });
  // A fatal failure leaves this helper only; the test that called it runs on and fails at its next
  // wait.
  ASSERT_NE(pad, nullptr);
  QTest::keyClicks(pad, pin);
  // The pad holds the code back for a short pause after the last digit. The test's own clock is
  // moved past it, so no real time is spent waiting.
  s.world.clock.advance(PinPad::submitPauseMs);
  s.frame();
}

// The vault, made with `pin` and locked, opened from the sidebar and unlocked on its pad as a
// person does; none when it did not open its list.
VaultScreen *openUnlocked(ShellOnScreen &s, const QString &pin) {
  // None at once when the unlock view does not come up, so the caller sees one failure and not a
  // pad typed into on the wrong view.
  VaultScreen *screen = openVault(s, VaultScreenController::Body::unlock);
  if (!screen) return nullptr;
  typePin(s, screen, pin);
  // Unlocked is not enough: the items must have been read too. An empty list counts as read, which
  // a vault without notes needs; the test that clicks on a row asks for a filled one itself.
  const bool open = settleUntil(s.world.clock, 1, [&] {
    return screen->controller().body() == VaultScreenController::Body::unlocked && screen->controller().items();
  });
  return open ? screen : nullptr;
}

// The entry `text` of the menu the bar button `name` opens, clicked as a person does.
bool chooseFromBarMenu(QWidget *screen, const QString &name, const QString &text) {
  // The first loop takes the visible button, since findChildren also gives hidden ones with the
  // same name. Without a visible one nothing is clicked and the answer is false.
  QToolButton *button = nullptr;
  for (QToolButton *b : screen->findChildren<QToolButton *>(name))
    if (b->isVisible()) button = b;
  if (!button) return false;
  // Made before the click, so that it is already waiting for the entry when the menu opens. Its
  // flag tells afterwards whether the entry was found and chosen.
  shell_on_screen::MenuChoice choice(text);
  QTest::mouseClick(button, Qt::LeftButton);
  return settleUntil([&] { return choice.chosen; });
}

// The one place where the file names of this sweep are put together, as sweep, the name and the
// look, so two looks of one screen do not overwrite each other.
void keep(QWidget *window, const char *name, const theme_looks::Look &look) {
  widget_inspector::saveInspection(window, QStringLiteral("sweep_%1_%2").arg(QString::fromLatin1(name), look.name()));
}

// One world goes through the whole life of a vault: first without one in both looks, then made and
// locked, then unlocked, read, changed in its dialogs and locked again in both looks. The second
// loop needs what stands between the two.
TEST(ScreenSweepVault, TheVaultsViewsAndDialogsAreKeptAsTheyAreDrawnInBothThemes) {
  theme_looks::PaletteKeeper keeper;
  AppWorld world;
  world.signIn();
  world.start();
  ShellOnScreen s(world);
  ASSERT_NE(s.shell, nullptr);
  QWidget *window = s.shell->window();
  VaultSession &vault = *world.app->vaultSession();
  // Taken as copies of the first two looks, so both loops go through the same pair in the same
  // order.
  const theme_looks::Look looks[] = {theme_looks::looks[0], theme_looks::looks[1]};

  // Before the vault exists: the setup view.
  for (const theme_looks::Look &look : looks) {
    SCOPED_TRACE(look.name().toStdString());
    theme_looks::apply(world, look);
    VaultScreen *screen = openVault(s, VaultScreenController::Body::setup);
    ASSERT_NE(screen, nullptr);
    s.frame();
    keep(window, "vault_setup", look);
    expectFigures(WindowInspection(window), setupFigures);
    // Leaves the screen, so that the second look gets a setup view that is built in that look.
    leaveVault(s, screen);
  }

  // Made through the session and not on the pad, since the typing is not what is tested here. From
  // now on the screen opens on its unlock view.
  await(vault.setup(QStringLiteral("135790")));
  // Encrypting needs the open vault that setup leaves behind, so it has to come before the lock
  // below. The note gives the list the one row that is clicked later.
  const SealedNote sealed = vault.encryptNote(QStringLiteral("Plans"), Json::object());
  await(vault.api().createVaultNote(sealed.ciphertext, sealed.noteKeyWrapped));
  // Each pass of the next loop expects a locked vault: the first gets it from here, the second
  // from the lock button at the end of the first.
  vault.lock();

  for (const theme_looks::Look &look : looks) {
    SCOPED_TRACE(look.name().toStdString());
    theme_looks::apply(world, look);
    VaultScreen *screen = openVault(s, VaultScreenController::Body::unlock);
    ASSERT_NE(screen, nullptr);
    s.frame();
    keep(window, "vault_unlock", look);
    expectFigures(WindowInspection(window), unlockFigures);

    typePin(s, screen, QStringLiteral("135790"));
    // Waits for a filled list and not only for an unlocked one, because row 0 is clicked below and
    // would not exist yet.
    ASSERT_TRUE(settleUntil(world.clock, 1, [&] {
      return screen->controller().body() == VaultScreenController::Body::unlocked && screen->controller().items() &&
             !screen->controller().items()->isEmpty();
    }));
    s.frame();
    keep(window, "vault_list", look);
    {
      // The development badge lies inside the placeholder's box, whose ink is read off the pixels.
      QWidget *badge = window->findChild<QWidget *>(QStringLiteral("devEnvBadge"));
      // Hidden for the figures alone: the picture above is already taken with the badge on it, and
      // the badge is shown again directly after. A build without a badge is allowed for.
      if (badge) badge->hide();
      s.frame();
      expectFigures(WindowInspection(window), unlockedFigures);
      if (badge) badge->show();
    }

    // The note opened beside the list with a click on its row.
    QListWidget *list = screen->list();
    // The middle of the first row, in the coordinates of the list's viewport.
    const QRect row = list->visualItemRect(list->item(0));
    // A row can be covered by a widget of its own, and a click sent straight to the viewport would
    // pass that by. The click goes to the child under the point, or to the viewport when there is
    // none.
    QWidget *target = list->viewport()->childAt(row.center());
    if (!target) target = list->viewport();
    // The point is turned into the target's own coordinates, as mouseClick expects. For the
    // viewport itself it stays the same.
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(list->viewport(), row.center()));
    // The editor, its visibility and its page come one after the other, and the header that is
    // measured next belongs to the page, so all three are waited for.
    ASSERT_TRUE(settleUntil(world.clock, 1, [&] {
      return screen->inlineEditor() && screen->inlineEditor()->isVisible() && screen->inlineEditor()->page();
    }));
    s.frame();
    keep(window, "vault_note", look);
    expectFigures(WindowInspection(window), noteFigures);

    // "Change code" from the bar's menu: the PIN dialog.
    ASSERT_TRUE(chooseFromBarMenu(screen, QStringLiteral("vaultMenu"), QStringLiteral("Change code")));
    QWidget *pinDialog = shell_on_screen::waitForDialogNamed(world.clock, QStringLiteral("vaultPinDialog"));
    ASSERT_NE(pinDialog, nullptr);
    s.frame();
    keep(pinDialog, "vault_pin_dialog", look);
    expectFigures(WindowInspection(pinDialog), pinDialogFigures);
    // Rejected, so the code stays 135790 and the second pass can unlock with it.
    qobject_cast<QDialog *>(pinDialog)->reject();
    s.frame();

    // "New recovery code": the recovery-code dialog.
    ASSERT_TRUE(chooseFromBarMenu(screen, QStringLiteral("vaultMenu"), QStringLiteral("New recovery code")));
    QWidget *recovery = shell_on_screen::waitForDialogNamed(world.clock, QStringLiteral("vaultRecoveryDialog"));
    ASSERT_NE(recovery, nullptr);
    s.frame();
    keep(recovery, "vault_recovery", look);
    expectFigures(WindowInspection(recovery), recoveryFigures);
    // Closed by its own button, as the user has to confirm that the code is saved. The wait after
    // it keeps the dialog from being in the way of the lock button.
    QTest::mouseClick(recovery->findChild<QPushButton *>(QStringLiteral("vaultRecoveryDone")), Qt::LeftButton);
    settleUntil([&] { return !recovery->isVisible(); });

    // Locks through the bar, which ends the pass in the state in which it began: locked and
    // showing the pad.
    QTest::mouseClick(screen->findChild<QToolButton *>(QStringLiteral("vaultLock")), Qt::LeftButton);
    ASSERT_TRUE(settleUntil([&] { return screen->controller().body() == VaultScreenController::Body::unlock; }));
    leaveVault(s, screen);
  }
}

}  // namespace screen_sweep_vault_test

namespace screen_sweep_vault_test {

// The app lock's screen over the whole app: what it wraps is covered, the development badge of
// the frame around it stays over it.
const std::vector<Figure> lockScreenFigures = {
    {"lock screen on the surface colour",
     [](auto &d) { const auto *l = d.named(QStringLiteral("appLockScreen")); return l && l->fill.is("surface") ? 1 : 0; }, 1},
    {"wordmark size",
     [](auto &d) {
       // The lock screen lies over an app that may draw a wordmark of its own, so only one inside
       // the lock screen counts. Without a lock screen no mark matches and the figure gives -1.
       const auto *lock = d.named(QStringLiteral("appLockScreen"));
       const auto marks = d.where([&](const InspectedWidget &i) {
         return lock && lock->widget->isAncestorOf(i.widget) && i.className == QLatin1String("MarlowenWordmark");
       });
       return marks.empty() ? -1 : wordmarkSize(marks.front());
     },
     40},
    {"lock outline icon 44",
     [](auto &d) {
       // Limited to the lock screen for the same reason. The number is the width of the icon's
       // box.
       const auto *lock = d.named(QStringLiteral("appLockScreen"));
       const auto icons = d.where([&](const InspectedWidget &i) {
         return lock && lock->widget->isAncestorOf(i.widget) && i.iconName == QLatin1String("lock_outline");
       });
       return icons.empty() ? -1 : icons.front()->geometry.width();
     },
     44},
    {"Unlock filled", [](auto &d) { return drawnAs(d, "Unlock", "filled", false); }, 1},
    {"Unlock's icon",
     [](auto &d) { const auto *b = d.buttonWithText(QStringLiteral("Unlock")); return b && b->iconName == QLatin1String("lock_open") ? 1 : 0; },
     1},
    {"Sign out a text button", [](auto &d) { return drawnAs(d, "Sign out", "text", false); }, 1},
    {"Sign out's icon",
     [](auto &d) { const auto *b = d.buttonWithText(QStringLiteral("Sign out")); return b && b->iconName == QLatin1String("logout") ? 1 : 0; },
     1},
    {"DEV badge over the lock screen",
     [](auto &d) {
       // Lying within the lock screen's box is not enough: the badge must also have its own red, a
       // fixed colour that is the same in both themes.
       const auto *lock = d.named(QStringLiteral("appLockScreen"));
       const auto *badge = d.named(QStringLiteral("devEnvBadge"));
       return lock && badge && lock->geometry.contains(badge->geometry) && badge->fill.rgb == qRgb(0xc6, 0x28, 0x28) ? 1 : 0;
     },
     1},
};

// The four-digit pad's dialog.
const std::vector<Figure> pinPadDialogFigures = {
    {"320 wide (at most 320)", [](auto &d) { return d.widgets().empty() ? -1 : d.widgets().front().widget->window()->width(); }, 320},
    {"key cell width", [](auto &d) { return widthOf(d.named(QStringLiteral("pinKey1"))); }, 72},
    {"key cell height", [](auto &d) { return heightOf(d.named(QStringLiteral("pinKey1"))); }, 60},
    {"four dots 14 wide with 8 on each side", [](auto &d) { return widthOf(d.named(QStringLiteral("pinDots"))); }, 4 * (14 + 16)},
    {"error line height", [](auto &d) { return heightOf(d.named(QStringLiteral("pinError"))); }, 24},
    {"error size", [](auto &d) { const auto *e = d.named(QStringLiteral("pinError")); return e ? e->fontPixelSize : -1; }, 12},
    {"error in the error colour",
     [](auto &d) { const auto *e = d.named(QStringLiteral("pinError")); return e && e->ink.is("error") ? 1 : 0; }, 1},
    {"digit size", [](auto &d) { const auto *k = d.named(QStringLiteral("pinKey1")); return k ? k->fontPixelSize : -1; }, 26},
    {"digit weight light", [](auto &d) { const auto *k = d.named(QStringLiteral("pinKey1")); return k ? k->fontWeight : -1; }, 300},
    {"Clear size", [](auto &d) { const auto *k = d.named(QStringLiteral("pinClear")); return k ? k->fontPixelSize : -1; }, 13},
    {"backspace icon", [](auto &d) { const auto *k = d.named(QStringLiteral("pinBackspace")); return k && k->iconName == QLatin1String("backspace") ? 1 : 0; }, 1},
    {"Cancel a text button", [](auto &d) { return drawnAs(d, "Cancel", "text", false); }, 1},
    {"Forgot your PIN? a text button", [](auto &d) { return drawnAs(d, "Forgot your PIN?", "text", false); }, 1},
    {"wordmark 80% of the content width",
     [](auto &d) {
       // The window's width less 48 is the width for content: 320 leaves 272, of which 80 percent
       // is 217.6. Rounding to whole percents lets a mark 217 or 218 wide pass. The pad only has
       // to be there.
       const auto *mark = ofClass(d, "MarlowenWordmark");
       const auto *pad = d.named(QStringLiteral("pinPad"));
       return mark && pad ? qRound(100.0 * mark->geometry.width() / (mark->widget->window()->width() - 48)) : -1;
     },
     80},
};

// The dialog is a window of its own, so it is looked for among the application's top-level widgets
// and not below the shell. None means that no pad is on show, which the callers use to wait for
// one.
PinPadDialog *shownPinPadDialog() {
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *d = qobject_cast<PinPadDialog *>(w); d && d->isVisible()) return d;
  return nullptr;
}

// Types `pin` into the shown pad dialog and waits until it is checked.
void typeIntoPadDialog(AppWorld &world, const QString &pin) {
  // Guarded, because a right PIN closes the dialog and may delete it while this function still
  // waits.
  QPointer<PinPadDialog> dialog = shownPinPadDialog();
  ASSERT_NE(dialog, nullptr);
  for (QChar c : pin) QTest::keyClick(&dialog->pad(), c.toLatin1());
  // As in typePin, the pause after the last digit passes on the test's clock; what follows it does
  // not.
  world.clock.advance(PinPad::submitPauseMs);
  // The check runs in real time, so it gets up to 30 seconds. The wait ends when the dialog is
  // gone or hidden, as after a right PIN, or when it is still up and no longer checking, as after
  // a wrong one.
  ASSERT_TRUE(QTest::qWaitFor([dialog] { return !dialog || !dialog->isVisible() || !dialog->checking(); }, 30000));
}

// The vault note on a page of its own in a narrow window: what its app bar holds, left to right.
QList<const InspectedWidget *> notePageBar(const WindowInspection &d) {
  // The bar is found through its back button: whatever shares that button's parent belongs to it.
  // Without a back button the list is empty, and the figures built on it give 0.
  QList<const InspectedWidget *> bar;
  const auto *back = d.named(QStringLiteral("vaultPageBack"));
  if (!back) return bar;
  for (const InspectedWidget &i : d.widgets())
    if (i.widget->parentWidget() == back->widget->parentWidget()) bar << &i;
  // Sorted by place, so the figures tell the order a person sees and not the order in which the
  // widgets were made.
  std::sort(bar.begin(), bar.end(), [](auto *a, auto *b) { return a->geometry.left() < b->geometry.left(); });
  return bar;
}

const std::vector<Figure> notePageFigures = {
    {"back, title, undo, redo, emoji, find, save in a row",
     [](auto &d) {
       // The title field has no icon, so a word stands in for it in the row; every other entry is
       // its icon's name. A widget without an icon would leave an empty place and fail the
       // comparison.
       QStringList seen;
       for (const InspectedWidget *i : notePageBar(d))
         seen << (i->className == QLatin1String("QLineEdit") ? QStringLiteral("title") : i->iconName);
       return seen.join(u',') == QLatin1String("arrow_back,title,undo,redo,emoji_emotions,search,save") ? 1 : 0;
     },
     1},
    {"undo and redo named by their tooltips, the others not",
     [](auto &d) {
       // An empty tooltip is written as well, as in search=, so a tooltip that appears on one of
       // the others fails the figure as much as one that is missing from undo.
       QStringList tips;
       for (const InspectedWidget *i : notePageBar(d))
         if (i->className == QLatin1String("QToolButton")) tips << i->iconName + QLatin1Char('=') + i->toolTip;
       return tips.join(u',') == QLatin1String("arrow_back=,undo=Undo,redo=Redo,emoji_emotions=,search=,save=") ? 1 : 0;
     },
     1},
    {"title field bare in the large title size with the hint Untitled",
     [](auto &d) {
       // The frame and the hint are read from the field itself, because they are settings of the
       // widget, while the size comes from the inspection.
       const auto *title = ofClass(d, "QLineEdit");
       auto *field = title ? qobject_cast<const QLineEdit *>(title->widget.data()) : nullptr;
       return field && !field->hasFrame() && title->fontPixelSize == 22 && field->placeholderText() == QLatin1String("Untitled")
                  ? 1
                  : 0;
     },
     1},
    {"the bar's icons in the text colour",
     [](auto &d) {
       // Counts the two buttons that pass, so 1 tells that one of them has the wrong ink or is not
       // drawn, and 0 that both have.
       int inked = 0;
       for (const char *name : {"vaultPageBack", "vaultPageSave"})
         if (const auto *b = d.named(QString::fromLatin1(name)); b && b->ink.is("onSurface")) ++inked;
       return inked;
     },
     2},
};

TEST(ScreenSweepVault, TheVaultNoteOnItsOwnPageInANarrowWindowInBothThemes) {
  theme_looks::PaletteKeeper keeper;
  AppWorld world;
  world.signIn();
  world.start();
  ShellOnScreen s(world);
  ASSERT_NE(s.shell, nullptr);
  QWidget *window = s.shell->window();
  VaultSession &vault = *world.app->vaultSession();
  // Made and locked without a note in it: the page under test opens on a new one. The vault is
  // then unlocked on the pad at the window's first size.
  await(vault.setup(QStringLiteral("135790")));
  vault.lock();
  VaultScreen *screen = openUnlocked(s, QStringLiteral("135790"));
  ASSERT_NE(screen, nullptr);
  // Narrower than 720, as a person drags the window's edge.
  ASSERT_TRUE(settleUntil(world.clock, 1, [&] {
    window->resize(700, 900);
    return window->width() == 700;
  }));
  s.frame();
  // A new note from the add button opens on a page of its own.
  QWidget *add = nullptr;
  // The visible add button is taken, as findChildren also gives hidden ones with that name.
  for (QWidget *w : screen->findChildren<QWidget *>(QStringLiteral("vaultAdd")))
    if (w->isVisible()) add = w;
  ASSERT_NE(add, nullptr);
  QTest::mouseClick(add, Qt::LeftButton);
  QToolButton *back = nullptr;
  // The back button of the page is the sign that the note opened on a page of its own and not
  // beside the list.
  ASSERT_TRUE(settleUntil(world.clock, 1, [&] {
    back = nullptr;
    for (QToolButton *b : window->findChildren<QToolButton *>(QStringLiteral("vaultPageBack")))
      if (b->isVisible()) back = b;
    return back != nullptr;
  }));
  // The page stays open while the look changes, so the second pass also tests that an open note
  // page follows the theme.
  for (const theme_looks::Look &look : {theme_looks::looks[0], theme_looks::looks[1]}) {
    SCOPED_TRACE(look.name().toStdString());
    theme_looks::apply(world, look);
    s.frame();
    keep(window, "vault_note_page", look);
    expectFigures(WindowInspection(window), notePageFigures);
  }
  // Its way back closes the page and shows the list again.
  QPointer<QToolButton> leaving = back;
  QTest::mouseClick(back, Qt::LeftButton);
  EXPECT_TRUE(settleUntil(world.clock, 1, [&] { return !leaving || !leaving->isVisible(); }));
  // Either view is right here, the list or the one shown for an empty vault. The second is looked
  // up only when the list is not visible, so it need not exist otherwise.
  EXPECT_TRUE(screen->list()->isVisible() || screen->findChild<QWidget *>(QStringLiteral("vaultEmpty"))->isVisible());
}

// The theme changed while the vault stays open: its bar, its add button and its rows are drawn
// again in the new theme's ink, not left in the old one's.
TEST(ScreenSweepVault, TheOpenVaultFollowsAChangeOfTheme) {
  theme_looks::PaletteKeeper keeper;
  AppWorld world;
  world.signIn();
  world.start();
  ShellOnScreen s(world);
  ASSERT_NE(s.shell, nullptr);
  QWidget *window = s.shell->window();
  VaultSession &vault = *world.app->vaultSession();
  await(vault.setup(QStringLiteral("135790")));
  const SealedNote sealed = vault.encryptNote(QStringLiteral("Plans"), Json::object());
  await(vault.api().createVaultNote(sealed.ciphertext, sealed.noteKeyWrapped));
  vault.lock();
  // Set before the screen is opened, so that its icons are first made in this look and the loop
  // below really changes them.
  theme_looks::apply(world, theme_looks::looks[0]);
  VaultScreen *screen = openUnlocked(s, QStringLiteral("135790"));
  ASSERT_NE(screen, nullptr);
  // The row brings the menu button that is looked up below by name, so the note must be in the
  // list first.
  ASSERT_TRUE(settleUntil(world.clock, 1, [&] { return screen->list()->count() == 1; }));
  // The other look first and then back, so that each pass is a change from what was on the screen
  // before, once in either direction.
  for (const theme_looks::Look &look : {theme_looks::looks[1], theme_looks::looks[0]}) {
    SCOPED_TRACE(look.name().toStdString());
    theme_looks::apply(world, look);
    s.frame();
    keep(window, "vault_theme_changed", look);
    const WindowInspection d(window);
    // Each icon stands out from what it is drawn on: an ink of the other theme would be dark on
    // dark or light on light.
    for (const char *name : {"vaultBack", "vaultLock", "vaultMenu", "vaultRowMenu", "vaultAdd"}) {
      const InspectedWidget *b = d.named(QString::fromLatin1(name));
      ASSERT_NE(b, nullptr) << name;
      // Lightness runs from 0 to 255 and the two must lie more than 96 apart. An ink of 30 on a
      // fill of 250 is 220 away and passes; the same ink left on a dark fill of 20 is only 10 away
      // and fails.
      const int ink = QColor(b->ink.rgb).lightness(), fill = QColor(b->fill.rgb).lightness();
      EXPECT_GT(std::abs(ink - fill), 96) << name << ": " << QColor(b->ink.rgb).name().toStdString() << " on "
                                          << QColor(b->fill.rgb).name().toStdString();
    }
  }
}

TEST(ScreenSweepVault, TheAppLockAndItsPinPadAreKeptAsTheyAreDrawnInBothThemes) {
  theme_looks::PaletteKeeper keeper;
  AppWorld world;
  world.signIn();
  world.start();
  ShellOnScreen s(world);
  ASSERT_NE(s.shell, nullptr);
  QWidget *window = s.shell->window();
  AppSettings &settings = *world.app->settings();
  // The PIN must be there before the lock is switched on, since the lock asks for it straight
  // away.
  await(settings.setPin(QStringLiteral("1234")));
  // Switched on, the lock locks at once and asks: the PIN opens it.
  settings.setAppLockEnabled(true);
  // The dialog opens some time after the setting, so the test waits for it before it types.
  ASSERT_TRUE(settleUntil([] { return shownPinPadDialog() != nullptr; }));
  typeIntoPadDialog(world, QStringLiteral("1234"));
  // The loop starts from an open app: its first step is the shortcut that locks it. A lock screen
  // that was removed counts the same as one that is hidden.
  ASSERT_TRUE(settleUntil([&] {
    auto *screen = window->findChild<QWidget *>(QStringLiteral("appLockScreen"));
    return !screen || !screen->isVisible();
  }));

  for (const theme_looks::Look &look : {theme_looks::looks[0], theme_looks::looks[1]}) {
    SCOPED_TRACE(look.name().toStdString());
    // The look is set while the app is open, so the lock screen of this pass appears in the new
    // theme.
    theme_looks::apply(world, look);
    s.frame();
    // The lock shortcut locks without asking.
    QTest::keyClick(window, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    QWidget *lockScreen = nullptr;
    // Looked up again at each try, since the lock screen may be made only when the app locks.
    ASSERT_TRUE(settleUntil([&] {
      lockScreen = window->findChild<QWidget *>(QStringLiteral("appLockScreen"));
      return lockScreen && lockScreen->isVisible();
    }));
    s.frame();
    keep(window, "app_lock", look);
    expectFigures(WindowInspection(window), lockScreenFigures);

    // "Unlock" asks for the PIN; a wrong one is said under the dots.
    QTest::mouseClick(lockScreen->findChild<QPushButton *>(QStringLiteral("appLockUnlock")), Qt::LeftButton);
    ASSERT_TRUE(settleUntil([] { return shownPinPadDialog() != nullptr; }));
    // A wrong PIN first, because the figures for the error line need a message in it. The dialog
    // stays up after it, as the right PIN below needs it again.
    typeIntoPadDialog(world, QStringLiteral("9999"));
    // Asked for anew, since the helper keeps its pointer to itself. A dialog that had closed on
    // the wrong PIN would show up here as none.
    PinPadDialog *dialog = shownPinPadDialog();
    ASSERT_NE(dialog, nullptr);
    s.frame();
    keep(dialog, "pin_pad_dialog", look);
    expectFigures(WindowInspection(dialog), pinPadDialogFigures);
    // The right PIN opens the app, which leaves it unlocked for the next pass.
    typeIntoPadDialog(world, QStringLiteral("1234"));
    ASSERT_TRUE(settleUntil([&] { return !lockScreen || !lockScreen->isVisible(); }));
  }
}

}  // namespace screen_sweep_vault_test

namespace screen_sweep_vault_test {

// The two texts are used to find their labels and must match the dialogs letter for letter; with
// another wording the label is not found and its figures fail.
const QString passphraseDesc = QStringLiteral("Encrypts your backups (incl. vault). Lose it = backups unusable.");
const QString verifyHint = QStringLiteral(
    "We're just checking your backup password before encrypting — this prevents a typo from making the backup "
    "unusable. There's nothing to unlock yet.");

// Read with the new password typed and the confirmation still empty, so the bar has a password to
// judge while the dialog waits.
const std::vector<Figure> setPassphraseFigures = {
    // One step under the dialog's 12-px body text, as the app's notes are (the 13 of a 14-px body).
    {"description 11", [](auto &d) { const auto *l = d.withText(passphraseDesc); return l ? l->fontPixelSize : -1; }, 11},
    {"description muted",
     [](auto &d) { const auto *l = d.withText(passphraseDesc); return l && l->ink.is("onSurfaceVariant") ? 1 : 0; }, 1},
    {"12 after the description",
     [](auto &d) { return gapBetween(d.withText(passphraseDesc), d.withText(QStringLiteral("New password"))); }, 12},
    {"8 after the password field",
     [](auto &d) { return gapBetween(d.named(QStringLiteral("newPassphrase")), d.named(QStringLiteral("strengthBar"))); }, 8},
    {"12 after the bar",
     [](auto &d) { return gapBetween(d.named(QStringLiteral("strengthBar")), d.withText(QStringLiteral("Confirm password"))); },
     12},
    {"Save filled", [](auto &d) { return drawnAs(d, "Save", "filled", false); }, 1},
    {"Cancel a text button", [](auto &d) { return drawnAs(d, "Cancel", "text", false); }, 1},
};

// The dialog for a password that is already known. Its hint is held to the same size and ink as
// the description in the dialog that sets one.
const std::vector<Figure> verifyPassphraseFigures = {
    {"hint 11", [](auto &d) { const auto *l = d.withText(verifyHint); return l ? l->fontPixelSize : -1; }, 11},
    {"hint muted", [](auto &d) { const auto *l = d.withText(verifyHint); return l && l->ink.is("onSurfaceVariant") ? 1 : 0; }, 1},
    {"12 after the hint",
     [](auto &d) { return gapBetween(d.withText(verifyHint), d.withText(QStringLiteral("Backup password"))); }, 12},
    {"Check filled", [](auto &d) { return drawnAs(d, "Check", "filled", false); }, 1},
};

// Gaps only: the bar's own length changes with the work, so nothing about how far it has come is
// measured.
const std::vector<Figure> progressFigures = {
    {"4 between the title and the bar",
     [](auto &d) { return gapBetween(d.withText(QStringLiteral("Create backup")), ofClass(d, "QProgressBar")); }, 4},
    {"20 between the bar and the phase",
     [](auto &d) { return gapBetween(ofClass(d, "QProgressBar"), d.named(QStringLiteral("backupPhaseText"))); }, 20},
};

const std::vector<Figure> restoreFigures = {
    {"area width", [](auto &d) { return widthOf(d.named(QStringLiteral("restoreArea"))); }, 460},
    {"area height", [](auto &d) { return heightOf(d.named(QStringLiteral("restoreArea"))); }, 460},
    {"top-level rows' check box 16 in from the tree's edge, each depth 20 more",
     [](auto &d) {
       // The check boxes are painted by the tree and are no widgets, so their place is read from a
       // picture of it.
       const auto *drawn = d.named(QStringLiteral("restoreTree"));
       auto *tree = drawn ? qobject_cast<QTreeWidget *>(drawn->widget.data()) : nullptr;
       // The figure needs a second top-level row with a child: with the archive below that is the
       // folder and the note inside it, next to the note that lies outside. With less than that it
       // gives -1.
       if (!tree || tree->topLevelItemCount() < 2 || tree->topLevelItem(1)->childCount() < 1) return -1;
       const QImage shot = tree->grab().toImage();
       // The first pixel of a row, read across its middle, that is not the row's background.
       auto firstInk = [&](QTreeWidgetItem *item) {
         // The row's box is in the viewport's coordinates while the picture is of the whole tree,
         // frame included, so the box is moved by the viewport's place in it.
         const QRect row = tree->visualItemRect(item).translated(tree->viewport()->pos());
         const int y = row.center().y();
         // Taken from the same row, 4 pixels from the right end, so that a row with a background
         // of its own is still compared with the right colour.
         const QRgb background = shot.pixel(shot.width() - 4, y);
         // Starts at 1 to skip the outermost column. The grey values must differ by more than 6,
         // so a slight shade is not taken for the check box.
         for (int x = 1; x < shot.width(); ++x)
           if (qAbs(qGray(shot.pixel(x, y)) - qGray(background)) > 6) return x;
         return -1;
       };
       const int top = firstInk(tree->topLevelItem(0));
       const int child = firstInk(tree->topLevelItem(1)->child(0));
       // Two conditions in one number: 16 and 36 are 20 apart and give 16, the expected value; 16
       // and 40 give -1, even though the first row is in the right place.
       return child - top == 20 ? top : -1;
     },
     16},
    {"overwrite switch 60 wide", [](auto &d) { return widthOf(d.named(QStringLiteral("restoreOverwrite"))); }, 60},
    {"Restore filled", [](auto &d) { return drawnAs(d, "Restore", "filled", false); }, 1},
    {"Cancel a text button", [](auto &d) { return drawnAs(d, "Cancel", "text", false); }, 1},
};

// A plain archive holding one folder with one note and one note outside it.
const QByteArray twoNotes = R"({"version":1,"folders":[{"id":"f1","name":"Trips","parentId":null}],"notes":[)"
                            R"({"id":"n1","folderId":null,"title":"Groceries","createdAt":"2026-03-01T09:05:07.250Z",)"
                            R"("updatedAt":"2026-03-01T09:05:07.250Z","content":{},"attachments":[]},)"
                            R"({"id":"n2","folderId":"f1","title":"Packing","createdAt":"2026-03-01T09:05:07.250Z",)"
                            R"("updatedAt":"2026-03-01T09:05:07.250Z","content":{},"attachments":[]}]})";

// Adds to whatever the field already holds; it is not emptied first. A missing field ends this
// helper with its name in the message, while the calling test goes on.
void typeInto(QDialog *dialog, const char *field, const QString &text) {
  auto *edit = dialog->findChild<QLineEdit *>(QString::fromLatin1(field));
  ASSERT_NE(edit, nullptr) << field;
  edit->setFocus();
  QTest::keyClicks(edit, text);
}

TEST(ScreenSweepVault, TheBackupDialogsAreKeptAsTheyAreDrawnInBothThemes) {
  theme_looks::PaletteKeeper keeper;
  QTemporaryDir files;
  // Made before the world that is given its address, so it is still there when the world is torn
  // down.
  FakeFilePicker picker;
  AppWorld world;
  // Set before the start, so the app has this picker from the beginning and no system dialog can
  // open.
  world.filePicker = &picker;
  world.signIn();
  world.start();
  ShellOnScreen s(world);
  ASSERT_NE(s.shell, nullptr);
  ShellController &ctl = s.controller();
  // Gives the backup something to hold.
  await(ctl.repo().createNote(std::nullopt, QStringLiteral("Harbour walk")));
  const QString archive = files.filePath(QStringLiteral("two.mlw"));
  // Written once and only read after that, so both looks restore from the same archive.
  plain_archive::writeArchive(archive, twoNotes);
  AppSettings &settings = *world.app->settings();

  for (const theme_looks::Look &look : {theme_looks::looks[0], theme_looks::looks[1]}) {
    SCOPED_TRACE(look.name().toStdString());
    theme_looks::apply(world, look);
    // The first pass leaves a known password behind. Without clearing it the second would be asked
    // to check the old one and would not see the dialog that sets a new one.
    settings.clearBackupPassphrase();

    // The first encrypted backup asks for a new password, then shows its progress.
    shell_on_screen::clickMainMenuPath(s.shell.get(), world.clock, {QStringLiteral("grp_data"), QStringLiteral("backup")});
    QDialog *options = shell_on_screen::waitForDialogNamed(world.clock, QStringLiteral("backupOptionsDialog"));
    ASSERT_NE(options, nullptr);
    QTest::mouseClick(options->findChild<QPushButton *>(QStringLiteral("backupOptionsOk")), Qt::LeftButton);
    QDialog *set = shell_on_screen::waitForDialogNamed(world.clock, QStringLiteral("setBackupPassphraseDialog"));
    ASSERT_NE(set, nullptr);
    // Only the first of the two fields is filled before the picture, which leaves the confirmation
    // as a person finds it at that point.
    typeInto(set, "newPassphrase", QStringLiteral("Northern Lights 7"));
    s.frame();
    keep(set, "backup_set_password", look);
    expectFigures(WindowInspection(set), setPassphraseFigures);
    typeInto(set, "confirmPassphrase", QStringLiteral("Northern Lights 7"));
    // Return in the second field confirms the dialog, as a person would do after typing it.
    QTest::keyClick(set->findChild<QLineEdit *>(QStringLiteral("confirmPassphrase")), Qt::Key_Return);
    QDialog *progress = shell_on_screen::waitForDialogNamed(world.clock, QStringLiteral("backupProgressDialog"));
    ASSERT_NE(progress, nullptr);
    s.frame();
    keep(progress, "backup_progress", look);
    expectFigures(WindowInspection(progress), progressFigures);
    // Cancelled as soon as it is measured. The password has been set by then, and the next backup
    // in this pass relies on that.
    QTest::mouseClick(progress->findChild<QPushButton *>(QStringLiteral("backupCancel")), Qt::LeftButton);
    // Waits until no dialog at all is visible, so that the main menu can be reached again for the
    // second backup.
    ASSERT_TRUE(settleUntil(world.clock, 1, [] {
      for (QWidget *top : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog *>(top) && top->isVisible()) return false;
      return true;
    }));

    // The next one checks the known password first.
    shell_on_screen::clickMainMenuPath(s.shell.get(), world.clock, {QStringLiteral("grp_data"), QStringLiteral("backup")});
    options = shell_on_screen::waitForDialogNamed(world.clock, QStringLiteral("backupOptionsDialog"));
    ASSERT_NE(options, nullptr);
    QTest::mouseClick(options->findChild<QPushButton *>(QStringLiteral("backupOptionsOk")), Qt::LeftButton);
    QDialog *verify = shell_on_screen::waitForDialogNamed(world.clock, QStringLiteral("enterBackupPassphraseDialog"));
    ASSERT_NE(verify, nullptr);
    s.frame();
    keep(verify, "backup_verify_password", look);
    expectFigures(WindowInspection(verify), verifyPassphraseFigures);
    // Left without an answer: the dialog has been measured, and no second backup is needed.
    verify->reject();
    ASSERT_TRUE(settleUntil(world.clock, 1, [] {
      return !shell_on_screen::shownDialog([](QDialog &d) { return d.objectName() == QLatin1String("enterBackupPassphraseDialog"); });
    }));

    // A restore's choice.
    picker.answer = QList<PickedFile>{{QStringLiteral("two.mlw"), archive, std::nullopt}};
    shell_on_screen::clickMainMenuPath(s.shell.get(), world.clock, {QStringLiteral("grp_data"), QStringLiteral("restore")});
    QDialog *restore = shell_on_screen::waitForDialogNamed(world.clock, QStringLiteral("restoreDialog"));
    ASSERT_NE(restore, nullptr);
    s.frame();
    keep(restore, "backup_restore", look);
    expectFigures(WindowInspection(restore), restoreFigures);
    // Nothing is restored, so the notes are the same when the second look begins.
    restore->reject();
    // The same wait as after the cancelled backup: the next pass opens the menu again and must
    // find no dialog over it.
    ASSERT_TRUE(settleUntil(world.clock, 1, [&] {
      for (QWidget *top : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog *>(top) && top->isVisible()) return false;
      return true;
    }));
  }
}

}  // namespace screen_sweep_vault_test

namespace screen_sweep_vault_test {

// The help pages' shared frame: the wordmark at 22 over a 2-px accent line, a column at most 560.
const std::vector<Figure> helpPageFigures = {
    {"wordmark size", [](auto &d) { const auto *m = ofClass(d, "MarlowenWordmark"); return m ? wordmarkSize(m) : -1; }, 22},
    {"column width", [](auto &d) { const auto *t = d.named(QStringLiteral("helpTitle")); return t ? t->widget->parentWidget()->width() : -1; }, 560},
    {"title bold", [](auto &d) { const auto *t = d.named(QStringLiteral("helpTitle")); return t ? t->fontWeight : -1; }, 700},
};

// Every icon name the tips page draws, in order.
QStringList drawnIcons(const WindowInspection &d) {
  // Only icons on labels are taken. Those on the tool buttons and other controls around the page
  // would raise the count of 36, which is six headings and thirty tips.
  QStringList names;
  for (const InspectedWidget &i : d.widgets())
    if (!i.iconName.isEmpty() && i.className == QLatin1String("QLabel")) names << i.iconName;
  return names;
}

const std::vector<Figure> tipsFigures = {
    {"six sections and thirty tips: 36 icons", [](auto &d) { return int(drawnIcons(d).size()); }, 36},
    {"tip bodies muted",
     [](auto &d) {
       // Those the window shows now; the others lie below the scrolled fold.
       const auto bodies = d.where([](const InspectedWidget &i) {
         return i.objectName == QLatin1String("tipBody") && i.widget->window()->rect().contains(i.geometry);
       });
       // A true adds 1 and a false 0, so the sum is the number of muted bodies.
       int muted = 0;
       for (const InspectedWidget *b : bodies) muted += b->ink.is("onSurfaceVariant");
       // No visible body gives -1, so that an empty page does not pass for one where all bodies
       // are muted.
       return bodies.empty() ? -1 : muted == int(bodies.size()) ? 1 : 0;
     },
     1},
};

TEST(ScreenSweepVault, TheTipsAndWhatsNewPagesAreKeptAsTheyAreDrawnInBothThemes) {
  theme_looks::PaletteKeeper keeper;
  AppWorld world;
  world.signIn();
  world.start();
  ShellOnScreen s(world);
  ASSERT_NE(s.shell, nullptr);
  QWidget *window = s.shell->window();
  for (const theme_looks::Look &look : {theme_looks::looks[0], theme_looks::looks[1]}) {
    SCOPED_TRACE(look.name().toStdString());
    theme_looks::apply(world, look);
    // The two values are the ends of the menu paths and serve as file names and traces as well.
    for (const char *value : {"tips", "whatsNew"}) {
      // A second trace inside the first, so a failure names both the look and the page.
      SCOPED_TRACE(value);
      shell_on_screen::clickMainMenuPath(s.shell.get(), world.clock, {QStringLiteral("grp_help"), QString::fromLatin1(value)});
      QWidget *page = nullptr;
      ASSERT_TRUE(settleUntil(world.clock, 1, [&] {
        // Hidden pages with the same name are passed over, so a page that is on its way out is not
        // measured in place of the new one.
        for (QWidget *p : window->findChildren<QWidget *>(QStringLiteral("pushedPage")))
          if (p->isVisible()) page = p;
        if (!page) return false;
        // The page can be on show before its content is, so its title is waited for too.
        const QWidget *title = page->findChild<QWidget *>(QStringLiteral("helpTitle"));
        return title && title->isVisible();
      }));
      s.frame();
      keep(window, value, look);
      const WindowInspection drawn(window);
      expectFigures(drawn, helpPageFigures);
      // Compared through QLatin1String, because two plain character pointers would be compared by
      // address and not by their text.
      if (QLatin1String(value) == QLatin1String("tips")) expectFigures(drawn, tipsFigures);
      // The page is taken off its stack by hand and not by a back button, so the next menu path
      // starts from the page below it.
      auto *pages = qobject_cast<QStackedWidget *>(page->parentWidget());
      ASSERT_NE(pages, nullptr);
      pages->removeWidget(page);
      // removeWidget only takes the page out of the stack and hides it; it still exists after that
      // and has to be deleted separately. deleteLater leaves that to the event loop, when no event
      // of the page is still being handled.
      page->deleteLater();
      s.frame();
    }
  }
}

}  // namespace screen_sweep_vault_test
