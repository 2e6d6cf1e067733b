/*
 * Shows one user's account data to an administrator and runs two coroutines that can outlast the
 * call that opens the dialog. `showUserDetail` lays out the data it is handed, opens the dialog
 * and then starts `loadConsents`, which swaps a placeholder for the recorded consents once they
 * arrive. The button for two-factor authentication starts `disableMfa`, which asks first and on
 * success closes the dialog and calls `reload`. Widgets can vanish while either coroutine waits,
 * so both hold them by QPointer and test them afterwards.
 */
#include "app/account/user_detail_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include "app/data/account_repository.h"
#include "app/account/admin_user_list.h"
#include "app/data/format_bytes.h"
#include "app/data/date_time_format.h"
#include "app/data/humanize_error.h"
#include "app/account/admin_page_frame.h"
#include "app/l10n/app_localizations.h"
#include "app/theme/button_kind.h"
#include "app/theme/material_icons.h"
#include "app/widgets/confirm_dialog.h"
#include "app/widgets/shell_dialogs.h"
#include "engine/infra/detached_task.h"

// This is a declaration; the program must define the category once with Q_LOGGING_CATEGORY or it
// will not link.
Q_DECLARE_LOGGING_CATEGORY(lcAdmin)

namespace detail_user_detail_dialog {

// A cursor over a two-column grid, names in column 0 and values in column 1. `next` is the first
// free row: code that places a widget in the grid itself must use it and advance it, or the
// following row lands on top.
struct Rows {
  QGridLayout *grid;
  QWidget *parent;
  int next = 0;

  // Builds the name cell without placing it or moving `next`. The fixed width lines the names up
  // across separate grids: the consent box has a grid of its own, which shares no column widths
  // with the main one.
  QLabel *label(const QString &text) const {
    auto *name = new QLabel(text, parent);
    name->setFixedWidth(172);
    name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette muted = name->palette();
    muted.setColor(QPalette::WindowText, muted.color(QPalette::PlaceholderText));
    name->setPalette(muted);
    name->setContentsMargins(0, 4, 0, 4);
    return name;
  }
  QLabel *add(const QString &label, const QString &value) {
    QLabel *name = this->label(label);
    auto *text = new QLabel(value, parent);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setContentsMargins(0, 4, 0, 4);
    grid->addWidget(name, next, 0);
    grid->addWidget(text, next, 1);
    ++next;
    return text;
  }
  // `height` is that of the whole frame, so it includes the blank space around the line.
  void separator(int height) {
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(height);
    grid->addWidget(line, next++, 0, 1, 2);
  }
  // Goes under the values and leaves the name column empty. The left alignment keeps `w` at its
  // preferred width instead of stretching it over the cell.
  void widget(QWidget *w) { grid->addWidget(w, next++, 1, Qt::AlignLeft); }
};

// Converts to local time before formatting, because the day itself can differ: 23:30 UTC is 01:30
// on the next day at UTC+2.
QString dateOf(const std::optional<UtcTime> &time, const QString &locale) {
  if (!time) return QStringLiteral("—");
  return formatDateSkeleton("yMMMEd", time->toDateTime().toLocalTime(), locale);
}

// The date follows the locale, while the time is written in 24-hour form in all of them. Both come
// from the same local value, so they cannot disagree around midnight.
QString dateTimeOf(const std::optional<UtcTime> &time, const QString &locale) {
  if (!time) return QStringLiteral("—");
  const QDateTime local = time->toDateTime().toLocalTime();
  return formatDateSkeleton("yMMMEd", local, locale) + QLatin1Char(' ') + local.toString(QStringLiteral("HH:mm"));
}

// The parameters are values, not references, because the coroutine goes on after its caller has
// returned. A failed read leaves `consents` unset, which later shows the same row as an empty
// list.
QCoro::Task<> loadConsents(QPointer<QDialog> dialog, QPointer<QWidget> box, AdminPageContext page, QString userId,
                           QString locale) {
  const AppLocalizations &t = adminTexts(box);
  std::optional<QList<LegalConsent>> consents;
  std::shared_ptr<AccountRepository> repo = page.repo;
  try {
    auto reading = repo->fetchLegalConsents(userId);
    consents = co_await std::move(reading);
  } catch (const std::exception &) {
    // A consent read that failed reads as nothing recorded.
  }
  // Closing the dialog during the read deletes it together with the box, and the pointers are then
  // null.
  if (!dialog || !box) co_return;
  // A widget accepts a new layout only once the old one is gone. Deleting a layout leaves its
  // widgets alive, so the placeholder labels are deleted separately, and just the direct children,
  // since those delete their own.
  delete box->layout();
  qDeleteAll(box->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
  auto *grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  Rows rows{grid, box};
  if (!consents || consents->isEmpty()) {
    rows.add(t.adminConsentTitle(), t.adminConsentNone());
    co_return;
  }
  for (const LegalConsent &consent : *consents) {
    // A consent with version 3 and no IP reads as the date and time followed by "  ·  v3"; a known
    // IP is added after another dot.
    QString value = dateTimeOf(consent.acceptedAt, locale) + QStringLiteral("  ·  v") + consent.docVersion;
    if (consent.ip) value += QStringLiteral("  ·  ") + *consent.ip;
    rows.add(consent.doc == QLatin1String("terms") ? t.termsOfService() : t.privacyPolicy(), value);
  }
}

// Nothing is sent until the question is answered with yes. After that the outcome decides: a
// failure leaves the detail dialog open and skips `reload`, while success closes the dialog first
// and then refreshes the screen.
QCoro::Task<> disableMfa(QPointer<QDialog> dialog, QPointer<QWidget> screen, AdminPageContext page, Profile user,
                         std::function<void()> reload) {
  const AppLocalizations &t = adminTexts(screen);
  QPointer<ConfirmDialog> ask =
      new ConfirmDialog(dialog, {t.adminDisableMfa(), t.adminDisableMfaConfirm(user.displayName()), t.cancel(),
                                 t.disable2fa(), false, QString()});
  ask->setObjectName(QStringLiteral("disableMfaConfirm"));
  ask->setWindowModality(Qt::WindowModal);
  ask->confirmButton()->setObjectName(QStringLiteral("disableMfaYes"));
  deleteAfterAnswer(ask);
  ask->open();
  // Waits without blocking the event loop. `finished` carries the result code, so cancelling or
  // pressing Escape ends here.
  const int answer = co_await qCoro(ask.data(), &QDialog::finished);
  if (answer != QDialog::Accepted) co_return;
  std::shared_ptr<AccountRepository> repo = page.repo;
  try {
    auto disabling = repo->disableUserMfa(user.id);
    co_await std::move(disabling);
  } catch (const std::exception &failure) {
    if (screen && page.snack) page.snack(humanizeError(failure));
    co_return;
  }
  // The open dialog still shows two-factor authentication as on, so it is closed, not updated.
  // Dialog and screen are tested apart because the dialog can be gone while the screen is still
  // there.
  if (dialog) dialog->accept();
  if (!screen) co_return;
  if (page.snack) page.snack(t.twoFactorOff());
  if (reload) reload();
}

}  // namespace detail_user_detail_dialog

void showUserDetail(QWidget *context, AdminPageContext page, UserDetail detail, std::function<void()> reload) {
  using namespace detail_user_detail_dialog;
  const AppLocalizations &t = adminTexts(context);
  const QString locale = t.localeName();
  const Profile &user = detail.user;
  QPointer<QDialog> dialog = makeWindowModalDialog(context, QStringLiteral("userDetailDialog"), user.displayName());
  // Deleting on close is what clears the QPointers on which the coroutines rely.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto *column = new QVBoxLayout(dialog);
  column->addWidget(dialogTitleLabel(user.displayName(), dialog));
  auto *scroll = new QScrollArea(dialog);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *content = new QWidget(scroll);
  content->setObjectName(QStringLiteral("userDetailContent"));
  // With a fixed width, the resizable scroll area can adapt just the height of the content.
  content->setFixedWidth(int(dialogContentWidth(context, 460)));
  auto *grid = new QGridLayout(content);
  // Rows are 4 apart above and below and separators as high as given: the grid adds nothing.
  grid->setVerticalSpacing(0);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setColumnStretch(1, 1);
  Rows rows{grid, content};
  rows.add(t.email(), user.email);
  rows.add(t.adminColAuthMethod(), authMethodLabel(user, t));
  rows.separator(20);
  rows.add(t.adminColNotes(), QString::number(detail.usage.noteCount));
  rows.add(t.adminColStorage(), formatBytes(detail.usage.storageBytes));
  // Left out when both counts are zero; 0 notes with 2 attachments still gives a row.
  if (user.vaultNotes > 0 || user.vaultAttachments > 0)
    rows.add(t.adminColVault(), t.adminVaultCounts(user.vaultNotes, user.vaultAttachments));
  rows.separator(20);
  rows.add(t.adminColCreatedAt(), dateOf(user.createdAt, locale));
  rows.add(t.adminColLastSeen(), dateTimeOf(user.lastSignInAt, locale));
  rows.add(t.adminColLastActive(), dateTimeOf(user.lastActiveAt, locale));
  rows.separator(20);
  auto *state = new QWidget(content);
  auto *stateRow = new QHBoxLayout(state);
  stateRow->setContentsMargins(0, 4, 0, 4);
  stateRow->setSpacing(6);
  auto *icon = new QLabel(state);
  icon->setObjectName(QStringLiteral("adminMfaIcon"));
  // The palette's dark role is the theme's outline colour.
  icon->setPixmap(materialIconPixmap(user.mfa ? QStringLiteral("verified_user") : QStringLiteral("gpp_maybe"),
                                     user.mfa ? QColor(0xFF2E7D32) : content->palette().color(QPalette::Dark), 18));
  stateRow->addWidget(icon);
  stateRow->addWidget(new QLabel(user.mfa ? t.twoFactorOn() : t.twoFactorOff(), state));
  stateRow->addStretch(1);
  // The value is an icon with text, so the cells are placed by hand. Both must use the same row,
  // which is why `next` advances in the second call.
  grid->addWidget(rows.label(t.twoFactor()), rows.next, 0, Qt::AlignTop);
  grid->addWidget(state, rows.next++, 1);
  if (user.mfa && detail.otherUser) {
    auto *off = new QPushButton(materialIcon(QStringLiteral("lock_open"), content->palette().color(QPalette::Highlight), 18),
                                t.adminDisableMfa(), content);
    off->setObjectName(QStringLiteral("adminDisableMfa"));
    setButtonKind(off, ButtonKind::outlined);
    auto *below = new QWidget(content);
    auto *belowRow = new QHBoxLayout(below);
    belowRow->setContentsMargins(0, 4, 0, 0);
    belowRow->addWidget(off);
    belowRow->addStretch(1);
    rows.widget(below);
    QPointer<QWidget> screen(context);
    // `user` is a reference into `detail`, which ends with this function. Capturing it by value
    // copies the whole profile, so a later click still has its data.
    QObject::connect(off, &QPushButton::clicked, dialog, [dialog, screen, page, user, reload] {
      runDetached(disableMfa(dialog, screen, page, user, reload), lcAdmin(), QStringLiteral("turn off 2FA"));
    });
  }
  rows.separator(24);
  auto *consents = new QWidget(content);
  consents->setObjectName(QStringLiteral("adminConsents"));
  auto *waiting = new QGridLayout(consents);
  waiting->setContentsMargins(0, 0, 0, 0);
  // The placeholder sits in a grid of its own, so `loadConsents` can replace it with several rows
  // without touching the numbering of the outer grid.
  Rows(waiting, consents).add(t.adminConsentTitle(), QStringLiteral("…"));
  grid->addWidget(consents, rows.next++, 0, 1, 2);
  // The empty row after the last one takes the spare height and keeps the others together at the
  // top.
  grid->setRowStretch(rows.next, 1);
  scroll->setWidget(content);
  // The whole width of the rows shows, with room for the vertical scroll bar: dates and labels
  // are never cut and nothing scrolls sideways.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A content width of 460 and a bar of 14, for example, give a minimum of 474.
  scroll->setMinimumWidth(content->width() + scroll->verticalScrollBar()->sizeHint().width());
  column->addWidget(scroll, 1);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  column->addWidget(buttons);
  // Adds 200 to the preferred height, up to 640: a hint of 300 opens at 500, a hint of 500 at 640.
  dialog->resize(dialog->sizeHint().width(), std::min(640, dialog->sizeHint().height() + 200));
  dialog->open();
  runDetached(loadConsents(dialog, consents, page, user.id, locale), lcAdmin(), QStringLiteral("legal consents"));
}
