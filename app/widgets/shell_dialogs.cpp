/*
 * Builds dialogs over the window of a given widget and hands their outcome back without blocking:
 * the busy dialog returns a closing function, the language question is a coroutine that waits for
 * `finished`. Both use a dialog class that can refuse to be dismissed, so their own code must
 * close it through `closeNow` or `accept`. Widths come from one rule that leaves room at the sides
 * of the screen or window. Since a parent window can take its dialog along, dialogs are held
 * through QPointer wherever they are used later.
 */
#include "app/widgets/shell_dialogs.h"

#include "app/widgets/busy_ring.h"

#include <QButtonGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include <algorithm>

#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/theme/button_kind.h"
#include "app/widgets/centered_flash.h"

namespace detail_shell_dialogs {

// A modal dialog that Escape and a click outside do not close.
class SteadyDialog : public QDialog {
 public:
  SteadyDialog(QWidget *parent, bool steady) : QDialog(parent), _steady(steady) {}
  void closeNow() {
    // Set before rejecting, since `closeEvent` lets a steady dialog go only once this flag is up.
    _closing = true;
    QDialog::reject();
  }
  // Escape reaches a dialog as `reject`, so a steady one swallows it here. `accept` is not
  // overridden and still closes the dialog.
  void reject() override {
    if (!_steady || _closing) QDialog::reject();
  }

 protected:
  void closeEvent(QCloseEvent *event) override {
    if (_steady && !_closing) {
      // An ignored close event keeps the window open; this covers closing by the window system,
      // which does not start at `reject`.
      event->ignore();
      return;
    }
    QDialog::closeEvent(event);
  }

 private:
  bool _steady;
  bool _closing = false;
};

// Deletes the dialog once its answer has been read (or the waiting coroutine is gone). Deleting
// it on close instead would take the queued `finished` along with it: a click handled by the
// running event loop lets the deletion run first, and the caller would never hear the answer.
struct DeleteAfterAnswer {
  QPointer<QDialog> dialog;
  ~DeleteAfterAnswer() {
    if (dialog) dialog->deleteLater();
  }
};

// Null when `context` lies in no localization scope; callers then fall back to English texts.
const AppLocalizations *localizationsOf(const QWidget *context) {
  if (LocalizationScope *scope = LocalizationScope::of(context)) return &scope->localizations();
  return nullptr;
}

}  // namespace detail_shell_dialogs

// With 320 wanted, a screen of 1000 gives 320 and one of 400 gives 400 - 128 = 272. A screen of
// 128 or less, or an unknown one passed as 0, leaves the wanted width uncapped.
double dialogContentWidth(double screenWidth, double wanted) {
  const double space = screenWidth - 128;
  if (space <= 0) return wanted;
  return std::min(wanted, space);
}

double dialogContentWidth(const QWidget *context, double wanted) {
  const QScreen *screen = context ? context->screen() : nullptr;
  double available = screen ? screen->geometry().width() : 0;
  // A dialog opens over its window: a window narrower than the screen (a phone-width desktop
  // window) is the room it has.
  const QWidget *window = context ? context->window() : nullptr;
  // A dialog opened from a dialog has the room of the window under them both, not of the first dialog.
  while (qobject_cast<const QDialog *>(window) && window->parentWidget()) window = window->parentWidget()->window();
  // Only a visible window counts. One 360 wide on a 1920 screen gives 360, hence at most 232 of
  // content; with neither screen nor window, `available` stays 0 and the wanted width is returned.
  if (window && window->isVisible() && window->width() > 0)
    available = available > 0 ? std::min<double>(available, window->width()) : window->width();
  return dialogContentWidth(available, wanted);
}

namespace detail_shell_dialogs {

// The button is created without a parent because `addButton` makes the box its owner; the role
// decides where the platform's layout puts it.
QPushButton *addStyledButton(QDialogButtonBox *box, const QString &text, ButtonKind kind,
                             QDialogButtonBox::ButtonRole role) {
  auto *button = new QPushButton(text);
  setButtonKind(button, kind);
  box->addButton(button, role);
  return button;
}

}  // namespace detail_shell_dialogs

// The dialog is neither shown nor set to delete itself here; both are left to the caller.
QDialog *makeWindowModalDialog(QWidget *window, const QString &objectName, const QString &title) {
  auto *dialog = new QDialog(window ? window->window() : nullptr);
  dialog->setObjectName(objectName);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setWindowTitle(title);
  return dialog;
}

void deleteAfterAnswer(QDialog *dialog) {
  // Queued as well, so the deletion is posted only after the answers already queued.
  QObject::connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater, Qt::QueuedConnection);
}

QLabel *dialogTitleLabel(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  QFont font = label->font();
  font.setPointSizeF(font.pointSizeF() * 1.25);
  font.setBold(true);
  label->setFont(font);
  return label;
}

QPushButton *addFilledButton(QDialogButtonBox *box, const QString &text) {
  QPushButton *button =
      detail_shell_dialogs::addStyledButton(box, text, ButtonKind::filled, QDialogButtonBox::AcceptRole);
  button->setDefault(true);
  return button;
}

QPushButton *addTextButton(QDialogButtonBox *box, const QString &text) {
  return detail_shell_dialogs::addStyledButton(box, text, ButtonKind::text, QDialogButtonBox::RejectRole);
}

// Returns right after `show`, with no nested event loop, so the caller can go on with its work and
// call the returned function at the end.
std::function<void()> showBusyDialog(QWidget *context, const QString &text) {
  auto *dialog = new detail_shell_dialogs::SteadyDialog(context ? context->window() : nullptr, true);
  dialog->setObjectName(QStringLiteral("busyDialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setModal(true);
  dialog->setWindowFlag(Qt::WindowCloseButtonHint, false);
  auto *row = new QHBoxLayout(dialog);
  row->setContentsMargins(24, 20, 24, 20);
  row->setSpacing(16);
  if (text.isEmpty()) {
    row->addWidget(new BusyRing(56, dialog), 0, Qt::AlignCenter);
  } else {
    row->addWidget(new BusyRing(20, dialog));
    auto *label = new QLabel(text, dialog);
    label->setWordWrap(true);
    row->addWidget(label, 1);
    // The wrapping label needs a fixed width to break its lines against. The 48 are the left and
    // right margins of 24 each: 320 of content makes a dialog of 368.
    dialog->setFixedWidth(static_cast<int>(dialogContentWidth(context, 320)) + 48);
  }
  dialog->show();
  QPointer<detail_shell_dialogs::SteadyDialog> guard = dialog;
  // Copies of the returned function share this flag, so a call through one copy also silences the
  // others.
  auto closed = std::make_shared<bool>(false);
  return [guard, closed] {
    if (*closed) return;
    *closed = true;
    // Null when the dialog went down with its parent window before the work ended.
    if (guard) guard->closeNow();
  };
}

CenteredFlash *showCenteredFlash(QWidget *context, const QString &text, Clock &clock, const QString &icon) {
  QWidget *window = context ? context->window() : nullptr;
  if (!window) return nullptr;
  return new CenteredFlash(window, text, clock, icon);
}

const std::array<WelcomeLanguage, 7> &welcomeLanguages() {
  static const std::array<WelcomeLanguage, 7> languages{{{"en", "English"},
                                                         {"es", "Español"},
                                                         {"fr", "Français"},
                                                         {"pt", "Português"},
                                                         {"de", "Deutsch"},
                                                         {"it", "Italiano"},
                                                         {"nl", "Nederlands"}}};
  return languages;
}

// The result is a code from the table in every case, so the dialog's list opens with one row
// checked.
QString welcomeLanguagePreselection(const QString &shownLanguage) {
  const QString code = canonicalLanguageCode(shownLanguage);
  for (const WelcomeLanguage &language : welcomeLanguages())
    if (code == QLatin1String(language.code)) return code;
  return QStringLiteral("en");
}

QCoro::Task<std::optional<LocaleId>> showWelcomeLanguageDialog(QWidget *context, bool explicitChoice) {
  const AppLocalizations *l10n = detail_shell_dialogs::localizationsOf(context);
  const LocalizationScope *scope = LocalizationScope::of(context);
  const QString shown = scope ? scope->locale().languageCode() : QStringLiteral("en");
  QString selected = welcomeLanguagePreselection(shown);

  // The parent window can be destroyed while the coroutine waits, taking the dialog with it; the
  // pointer then turns null and is tested after the wait.
  QPointer<detail_shell_dialogs::SteadyDialog> dialog =
      new detail_shell_dialogs::SteadyDialog(context ? context->window() : nullptr, explicitChoice);
  // Lives in the coroutine's frame, so the deletion is asked for on every `co_return` and also
  // when a waiting coroutine is destroyed.
  const detail_shell_dialogs::DeleteAfterAnswer cleanup{dialog.data()};
  dialog->setModal(true);
  dialog->setWindowTitle(l10n ? l10n->welcomeLangTitle() : QStringLiteral("Which language for the welcome notes?"));
  auto *column = new QVBoxLayout(dialog);
  auto *title = new QLabel(dialog->windowTitle(), dialog);
  QFont titleFont = title->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
  title->setFont(titleFont);
  title->setWordWrap(true);
  column->addWidget(title);
  auto *list = new QWidget;
  auto *rows = new QVBoxLayout(list);
  auto *group = new QButtonGroup(dialog);
  for (const WelcomeLanguage &language : welcomeLanguages()) {
    auto *row = new QRadioButton(QString::fromUtf8(language.name), list);
    // The code travels with the row and is read back from the checked one, so the answer does not
    // depend on the row's position or its visible name.
    row->setProperty("languageCode", QString::fromLatin1(language.code));
    row->setChecked(selected == QLatin1String(language.code));
    group->addButton(row);
    rows->addWidget(row);
  }
  auto *scroll = new QScrollArea(dialog);
  scroll->setWidget(list);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setFixedWidth(static_cast<int>(dialogContentWidth(context, 320)));
  column->addWidget(scroll);
  auto *buttons = new QDialogButtonBox(dialog);
  auto *skip = addTextButton(buttons, l10n ? l10n->welcomeLangSkip() : QStringLiteral("Not now"));
  auto *create = addFilledButton(buttons, l10n ? l10n->welcomeLangCreate() : QStringLiteral("Create notes"));
  column->addWidget(buttons);
  // `closeNow` rather than `reject`, which a dialog with `explicitChoice` would refuse.
  QObject::connect(skip, &QPushButton::clicked, dialog, [dialog] { dialog->closeNow(); });
  QObject::connect(create, &QPushButton::clicked, dialog, [dialog] { dialog->accept(); });

  // `open` returns at once, and the coroutine is suspended at the next line until the dialog
  // finishes. The localized texts have been read by now, so `l10n` is not used after the wait.
  dialog->open();
  const int result = co_await qCoro(dialog.data(), &QDialog::finished);
  // The null test comes first because `group` belongs to the dialog and is gone with it. Skipping
  // and dismissing both end here as no choice.
  if (!dialog || result != QDialog::Accepted) co_return std::nullopt;
  for (QAbstractButton *button : group->buttons())
    if (button->isChecked()) co_return LocaleId(button->property("languageCode").toString());
  co_return std::nullopt;
}
