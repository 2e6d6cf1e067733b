/*
 * Runs the sharing dialog for one note or folder, from checking the typed address to listing and
 * withdrawing shares. showShareDialog() builds the widgets, starts a first reload() and then waits
 * until the dialog closes. Inviting and withdrawing run as separate coroutines that call the
 * repository and afterwards fill the list again through showShares(). They share one DialogState
 * and can outlast the dialog, so they test its dialog pointer after a wait before using a widget.
 */
#include "app/account/share_dialog.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/account/account_page_parts.h"
#include "app/data/email_address.h"
#include "app/data/notes_repo.h"
#include "app/l10n/app_localizations.h"
#include "app/theme/button_kind.h"
#include "app/theme/material_icons.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

using namespace account_page_parts;

// Checks in a fixed order: an empty field gives neither address nor text, then comes the form of
// the address, then whether it is the user's own. The own address is compared trimmed and without
// regard to case, so typing it in capitals is refused as well. Without a known own address that
// last check is skipped.
InviteAddress inviteAddress(const AppLocalizations &t, const QString &typed, const std::optional<QString> &ownEmail) {
  const QString address = typed.trimmed();
  if (address.isEmpty()) return {};
  if (!looksLikeEmailAddress(address)) return {std::nullopt, t.shareEmailInvalid()};
  if (ownEmail && address.compare(ownEmail->trimmed(), Qt::CaseInsensitive) == 0) return {std::nullopt, t.shareWithSelf()};
  return {address, QString()};
}

// Only the exact status "pending" adds the suffix; with any other status the permission stands
// alone.
QString shareDialogSubtitle(const AppLocalizations &t, const Share &share) {
  QString text = share.permission == SharePerm::edit ? t.permissionEdit() : t.permissionRead();
  if (share.status == QLatin1String("pending")) text += QStringLiteral(" \u00B7 ") + t.pending();
  return text;
}

namespace detail_share_dialog {

// What the click handlers and coroutines have in common, held by shared pointer so that it lives
// as long as the last of them. It does not own the dialog. The three raw pointers are children of
// the dialog and may be used only while `dialog` is not null. At most one of `noteId` and
// `folderId` is set.
struct DialogState {
  QPointer<QDialog> dialog;
  QListWidget *list = nullptr;
  QLabel *empty = nullptr;
  QLabel *problem = nullptr;
  std::shared_ptr<NotesRepo> repository;
  std::optional<QString> noteId;
  std::optional<QString> folderId;
};

// Rebuilds the whole list from `shares` and shows either the list or the text for no shares. The
// dialog must still exist; callers test that first.
void showShares(const std::shared_ptr<DialogState> &state, const QList<Share> &shares) {
  const AppLocalizations &t = texts(state->dialog);
  state->list->clear();
  state->empty->setVisible(shares.isEmpty());
  state->list->setVisible(!shares.isEmpty());
  const QColor ink = state->dialog->palette().color(QPalette::WindowText);
  for (const Share &share : shares) {
    auto *item = new QListWidgetItem(state->list);
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 2, 4, 2);
    auto *icon = new QLabel(row);
    icon->setPixmap(materialIconPixmap(share.permission == SharePerm::edit ? QStringLiteral("edit") : QStringLiteral("visibility"), ink, 20));
    layout->addWidget(icon);
    auto *texts = new QLabel(share.invitedEmail + QStringLiteral("\n") + shareDialogSubtitle(t, share), row);
    texts->setObjectName(QStringLiteral("shareRowText"));
    layout->addWidget(texts, 1);
    auto *revoke = new QToolButton(row);
    revoke->setObjectName(QStringLiteral("revokeShare"));
    revoke->setAutoRaise(true);
    revoke->setIcon(materialIcon(QStringLiteral("close"), ink, 18));
    revoke->setToolTip(t.revokeShareTooltip());
    layout->addWidget(revoke);
    // The list does not size an item to the widget placed on it, so the height is handed over
    // here, once the row has its contents.
    item->setSizeHint(row->sizeHint());
    state->list->setItemWidget(item, row);
    // A copy for the click handler, because `share` refers into a list that is gone by the time of
    // a click.
    const QString id = share.id;
    QObject::connect(revoke, &QToolButton::clicked, state->dialog, [state, id] {
      // This coroutine captures nothing and takes what it needs as parameters. Those are copied
      // into its frame, while captures would die with the lambda object when the click handler
      // returns.
      auto withdraw = [](std::shared_ptr<DialogState> state, QString id) -> QCoro::Task<> {
        try {
          auto revoking = state->repository->revokeShare(id);
          co_await std::move(revoking);
        } catch (const std::exception &error) {
          // Not reloaded: the row stays as it was, and the failure is told instead of ending the app.
          qCWarning(lcAccountPages).noquote() << "delen intrekken mislukt:" << error.what();
          if (state->dialog) {
            state->problem->setText(QString::fromUtf8(error.what()));
            state->problem->show();
          }
          co_return;
        }
        auto sharesRead = state->repository->fetchSharesFor(state->folderId, state->noteId);
        const QList<Share> shares = co_await std::move(sharesRead);
        if (state->dialog) showShares(state, shares);
      };
      withdraw(state, id);
    });
  }
}

// Reads the shares again and shows them if the dialog is still open. The state comes by value, so
// the coroutine keeps it alive while it waits.
QCoro::Task<> reload(std::shared_ptr<DialogState> state) {
  QList<Share> shares;
  try {
    auto sharesRead = state->repository->fetchSharesFor(state->noteId ? std::nullopt : state->folderId, state->noteId);
    shares = co_await std::move(sharesRead);
  } catch (const std::exception &) {
  }
  if (state->dialog) showShares(state, shares);
}

}  // namespace detail_share_dialog

using namespace detail_share_dialog;

// The texts and ids come by value because the coroutine goes on after the caller's own variables
// may be gone. It completes when the dialog closes; a request still under way then finishes on its
// own.
QCoro::Task<> showShareDialog(QWidget *parent, QString title, std::optional<QString> ownerName,
                              std::shared_ptr<NotesRepo> repository, std::optional<QString> ownEmail,
                              std::optional<QString> noteId, std::optional<QString> folderId) {
  const AppLocalizations &t = texts(parent);
  QVBoxLayout *column = nullptr;
  auto state = std::make_shared<DialogState>();
  state->dialog = makeDialog(parent, t.shareTitle(title), &column);
  state->dialog->setObjectName(QStringLiteral("shareDialog"));
  // The content is 460 wide; the dialog's own margins come on top of that.
  const QMargins margins = column->contentsMargins();
  state->dialog->setMinimumWidth(460 + margins.left() + margins.right());
  state->repository = std::move(repository);
  state->noteId = noteId;
  // A note takes precedence: if both ids are given, the folder is dropped and the share concerns
  // the note.
  state->folderId = noteId ? std::nullopt : folderId;
  // A blank owner name is sent as no name at all.
  if (ownerName && ownerName->trimmed().isEmpty()) ownerName.reset();

  auto *row = new QHBoxLayout;
  auto *email = new QLineEdit(state->dialog);
  email->setObjectName(QStringLiteral("shareEmail"));
  email->setPlaceholderText(t.email());
  row->addWidget(email, 1);
  auto *permission = new QComboBox(state->dialog);
  permission->setObjectName(QStringLiteral("sharePermission"));
  // The permission is stored as item data, so the choice does not depend on the translated text or
  // the order. The first entry added becomes the current one, which makes reading the default.
  permission->addItem(t.permissionRead(), int(SharePerm::read));
  permission->addItem(t.permissionEdit(), int(SharePerm::edit));
  row->addWidget(permission);
  auto *invite = new QPushButton(t.invite(), state->dialog);
  invite->setObjectName(QStringLiteral("shareInvite"));
  setButtonKind(invite, ButtonKind::filled);
  row->addWidget(invite);
  column->addLayout(row);
  state->problem = new QLabel(state->dialog);
  state->problem->setObjectName(QStringLiteral("shareProblem"));
  useErrorInk(state->problem);
  state->problem->setWordWrap(true);
  state->problem->hide();
  column->addWidget(state->problem);
  state->empty = new QLabel(t.noSharesYet(), state->dialog);
  column->addWidget(state->empty);
  state->list = new QListWidget(state->dialog);
  state->list->setObjectName(QStringLiteral("shareList"));
  state->list->setMaximumHeight(220);
  // Until the first answer arrives the text for no shares stands here; showShares() swaps the two
  // when there are rows.
  state->list->hide();
  column->addWidget(state->list);
  auto *buttons = new QDialogButtonBox(state->dialog);
  QPushButton *ok = buttons->addButton(t.ok(), QDialogButtonBox::AcceptRole);
  ok->setAutoDefault(false);
  setButtonKind(ok, ButtonKind::text);
  QObject::connect(buttons, &QDialogButtonBox::accepted, state->dialog, &QDialog::accept);
  column->addWidget(buttons);

  auto send = [state, email, permission, invite, ownerName, ownEmail] {
    // A disabled button means an invitation is under way. Enter in the address field comes here
    // without passing the button, so the test is needed to keep a second press from sending twice.
    if (!invite->isEnabled() || !state->dialog) return;
    const InviteAddress checked = inviteAddress(texts(state->dialog), email->text(), ownEmail);
    // Also clears the previous message: an empty field has no text and no address, so the old
    // problem disappears and the next test stops the call.
    state->problem->setVisible(!checked.problem.isEmpty());
    state->problem->setText(checked.problem);
    if (!checked.address) return;
    // Anything other than the edit value counts as read, the lesser right.
    const SharePerm chosen = permission->currentData().toInt() == int(SharePerm::edit) ? SharePerm::edit : SharePerm::read;
    // Takes parameters instead of captures for the same reason as the withdrawing coroutine: they
    // must last beyond this handler.
    auto inviting = [](std::shared_ptr<DialogState> state, QLineEdit *email, QPushButton *invite, QString address,
                       std::optional<QString> ownerName, SharePerm chosen) -> QCoro::Task<> {
      // Happens before the first wait, so a second press is already refused while this one is
      // being sent.
      invite->setEnabled(false);
      try {
        auto inviting = state->repository->shareResource(address, state->folderId, state->noteId, ownerName, chosen);
        co_await std::move(inviting);
        // The field is emptied only after success; after a failure the typed address stays for
        // another try.
        if (state->dialog) email->clear();
        auto reloading = reload(state);
        co_await std::move(reloading);
      } catch (const std::exception &error) {
        qCWarning(lcAccountPages).noquote() << "uitnodigen mislukt:" << error.what();
        if (state->dialog) {
          state->problem->setText(QString::fromUtf8(error.what()));
          state->problem->show();
        }
      }
      // Stands after the try block so that the button comes back after a failure as well as after
      // success.
      if (state->dialog) invite->setEnabled(true);
    };
    inviting(state, email, invite, *checked.address, ownerName, chosen);
  };
  // Button and Enter share one handler. The dialog as context ends both connections with it, so
  // the captured field and button are never used through them after they are destroyed.
  QObject::connect(invite, &QPushButton::clicked, state->dialog, send);
  QObject::connect(email, &QLineEdit::returnPressed, state->dialog, send);
  // Not awaited: the dialog opens at once and the list fills when the answer comes.
  reload(state);
  email->setFocus();
  auto dialogClosing = showDialog(state->dialog);
  co_await std::move(dialogClosing);
}
