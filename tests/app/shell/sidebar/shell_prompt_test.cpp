// The window's text prompt, which the folder operations ask through: it answers when its dialog
// closes, and the dialog is gone afterwards.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>

#include "app/l10n/lookup_app_localizations.h"
#include "app/shell/widget_shell_dialogs.h"
#include "engine/l10n/locale_id.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_clock.h"

namespace {

TEST(ShellPrompt, AnswersWhenItsDialogClosesAndLeavesNoDialogBehind) {
  QWidget window;
  window.show();
  FakeClock clock;
  const auto english = lookupAppLocalizations(LocaleId(QStringLiteral("en")));
  WidgetShellDialogsDeps deps;
  deps.window = &window;
  deps.clock = &clock;
  // Hands out a reference into english, which therefore has to outlive the dialogs.
  deps.texts = [&]() -> const AppLocalizations & { return *english; };
  WidgetShellDialogs dialogs(deps);
  for (const bool accept : {true, false}) {
    auto asking = dialogs.prompt(QStringLiteral("New folder"), QStringLiteral("Folder name"), QString(), QStringLiteral("OK"));
    // Queued before the wait begins, because the dialog can only be filled in and closed while the
    // wait runs the event loop.
    QTimer::singleShot(0, &window, [&window, accept] {
      for (QDialog *d : window.findChildren<QDialog *>()) {
        d->findChild<QLineEdit *>()->setText(QStringLiteral("Projects"));
        accept ? d->accept() : d->reject();
      }
    });
    const std::optional<QString> answer = await(std::move(asking));
    // Text is typed in both rounds, so the rejected one shows that a cancelled prompt drops it.
    EXPECT_EQ(answer, accept ? std::optional<QString>(QStringLiteral("Projects")) : std::nullopt);
    // Deferred deletes are not run by simply returning from the wait, so they are delivered by
    // hand before looking for leftover dialogs.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.findChildren<QDialog *>().isEmpty());
  }
}

}  // namespace
