/*
 * Lists what the user has shared with others and lets each share change between read and edit or
 * be withdrawn. load() fetches the shares and the names that go with them, and rebuild() replaces
 * the whole body with a waiting ring, an empty text or one tile per share. A tile's menu starts
 * togglePermission() or unshare(), which change the share in the repository and then call load()
 * again, so the tiles are not edited in place. These actions go through run(), which shows an
 * error that escapes them; load() catches its own errors and only logs them.
 */
#include "app/account/shares_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/account/account_page_parts.h"
#include "app/data/humanize_error.h"
#include "app/data/notes_repo.h"
#include "app/l10n/app_localizations.h"
#include "app/theme/material_icons.h"
#include "app/widgets/section_splitter.h"
#include "app/widgets/busy_ring.h"
#include "app/widgets/elided_label.h"
#include "app/widgets/menu_button.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

using namespace account_page_parts;

// A folder that is found keeps its name as it is; a folder that is not found reads as untitled.
// For a note, value() gives an empty text when the id is unknown, so a missing note and a blank
// title both end as untitled.
QString shareResourceName(const AppLocalizations &t, const Share &share, const QHash<QString, QString> &noteTitles,
                          const QHash<QString, QString> &folderNames) {
  if (share.folderId) return folderNames.contains(*share.folderId) ? folderNames.value(*share.folderId) : t.untitled();
  if (share.noteId) {
    const QString title = noteTitles.value(*share.noteId);
    if (!title.trimmed().isEmpty()) return title;
  }
  return t.untitled();
}

// Only "accepted" reads as accepted; any other status is shown as pending.
QString shareRowSubtitle(const AppLocalizations &t, const Share &share) {
  return share.invitedEmail + QStringLiteral(" \u00B7 ") +
         (share.status == QLatin1String("accepted") ? t.shareAccepted() : t.pending());
}

// Builds the title bar and the column, then starts the first load. _column must be set before
// that, because load() runs at once up to its first wait and calls rebuild(), which adds the body
// to it.
SharesScreen::SharesScreen(AccountScreensDeps deps, QWidget *parent) : QWidget(parent), _deps(std::move(deps)) {
  setObjectName(QStringLiteral("sharesScreen"));
  auto *page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  auto *top = new QHBoxLayout;
  top->addWidget(pageTitle(texts(this).sharesTitle(), this), 1);
  auto *refresh = new QToolButton(this);
  refresh->setObjectName(QStringLiteral("refreshShares"));
  refresh->setAutoRaise(true);
  refresh->setIcon(materialIcon(QStringLiteral("refresh"), palette().color(QPalette::WindowText), 20));
  connect(refresh, &QToolButton::clicked, this, [this] {
    // Clicks during a load are ignored, so the button cannot start a second one beside it.
    if (!_loading) run(load(), QStringLiteral("delen laden"));
  });
  top->addWidget(refresh);
  page->addLayout(top);
  _column = centredColumn(this, page, 560);
  run(load(), QStringLiteral("delen laden"));
}

// Hands the task to runAction() with a way to show its error text. An action can end after the
// screen has gone, so the callback holds a guarded pointer and its own copy of the dialog provider
// instead of using `this`. Without a screen, a provider or a dialog service no message is shown.
void SharesScreen::run(QCoro::Task<> action, const QString &what) {
  QPointer<SharesScreen> self(this);
  const std::function<ShellDialogService *()> dialogs = _deps.dialogs;
  runAction(std::move(action), what, [self, dialogs](const QString &text) {
    if (ShellDialogService *shown = self && dialogs ? dialogs() : nullptr) shown->showMessage(text);
  });
}

// Makes a new body for the current state and puts it in the column. load() calls it twice, once
// for the ring and once for the result.
void SharesScreen::rebuild() {
  if (_body) {
    // deleteLater() removes the old body only when the event loop runs; hiding it first keeps the
    // two bodies from showing together until then. Deleting at once could destroy a widget whose
    // signal is still being handled.
    _body->hide();
    _body->deleteLater();
  }
  const AppLocalizations &t = texts(this);
  _body = new QWidget(this);
  auto *column = new QVBoxLayout(_body);
  column->setContentsMargins(0, 0, 0, 0);
  // Tested before the list, because _shares still holds the previous result during a reload.
  if (_loading) {
    // The ring waits in the middle of the body, the stretch below it balanced by one above.
    column->addStretch(1);
    auto *ring = new BusyRing(36, _body);
    ring->setObjectName(QStringLiteral("sharesLoading"));
    column->addWidget(ring, 0, Qt::AlignHCenter);
  } else if (_shares.isEmpty()) {
    auto *empty = new QLabel(t.sharesEmpty(), _body);
    empty->setObjectName(QStringLiteral("sharesEmpty"));
    empty->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(empty, 0, Qt::AlignHCenter);
  } else {
    for (const Share &share : _shares) {
      column->addWidget(shareTile(share, _body));
      column->addWidget(makeDivider(_body));
    }
  }
  // Below the tiles this keeps them at the top; with the ring it is the lower half of the pair
  // that centres it.
  column->addStretch(1);
  _column->addWidget(_body, 1);
  // Sent once the new body is in place, so a receiver finds the new widgets.
  Q_EMIT rebuilt();
}

// Builds one row: an icon for folder or note, the name over the address and status, the permission
// pill and the menu button.
QWidget *SharesScreen::shareTile(const Share &share, QWidget *parent) {
  const AppLocalizations &t = texts(this);
  const QColor primary = palette().color(QPalette::Highlight);
  const QColor error = palette().color(QPalette::BrightText);
  auto *tile = new QWidget(parent);
  tile->setObjectName(QStringLiteral("shareTile"));
  auto *row = new QHBoxLayout(tile);
  auto *icon = new QLabel(tile);
  icon->setPixmap(materialIconPixmap(share.folderId ? QStringLiteral("folder") : QStringLiteral("description"), primary, 22));
  row->addWidget(icon);
  auto *lines = new QVBoxLayout;
  lines->setSpacing(2);
  auto *name = new ElidedLabel(shareResourceName(t, share, _noteTitles, _folderNames), tile);
  name->setObjectName(QStringLiteral("shareTileName"));
  lines->addWidget(name);
  auto *detail = new ElidedLabel(shareRowSubtitle(t, share), tile);
  detail->setObjectName(QStringLiteral("shareTileDetail"));
  withRelativeSize(detail, 12);
  detail->setForegroundRole(QPalette::PlaceholderText);
  lines->addWidget(detail);
  row->addLayout(lines, 1);
  const bool edit = share.permission == SharePerm::edit;
  // The pill: a small icon and the permission, in the primary colour on a 12 % tint of it.
  auto *pill = new QWidget(tile);
  pill->setObjectName(QStringLiteral("sharePillBox"));
  pill->setAttribute(Qt::WA_StyledBackground);
  // The alpha runs to 255, so 31 is 12.2 %. The selector with the object name keeps the tint and
  // the rounding to the pill, off the icon and text inside it.
  pill->setStyleSheet(QStringLiteral("QWidget#sharePillBox { background: rgba(%1, %2, %3, 31); border-radius: 10px; }")
                          .arg(primary.red())
                          .arg(primary.green())
                          .arg(primary.blue()));
  auto *pillRow = new QHBoxLayout(pill);
  pillRow->setContentsMargins(8, 2, 10, 2);
  pillRow->setSpacing(4);
  auto *pillIcon = new QLabel(pill);
  pillIcon->setObjectName(QStringLiteral("sharePillIcon"));
  pillIcon->setPixmap(materialIconPixmap(edit ? QStringLiteral("edit") : QStringLiteral("visibility"), primary, 14, devicePixelRatioF()));
  pillRow->addWidget(pillIcon);
  auto *pillText = new QLabel(edit ? t.permissionEdit() : t.permissionRead(), pill);
  pillText->setObjectName(QStringLiteral("sharePill"));
  // A changed copy of the label's own palette, so only this text gets the primary colour.
  QPalette pillInk = pillText->palette();
  pillInk.setColor(QPalette::WindowText, primary);
  pillText->setPalette(pillInk);
  pillRow->addWidget(pillText);
  row->addWidget(pill);
  auto *more = new QToolButton(tile);
  more->setObjectName(QStringLiteral("shareMenu"));
  more->setAutoRaise(true);
  more->setIcon(materialIcon(QStringLiteral("more_vert"), palette().color(QPalette::WindowText), 20));
  auto *menu = new WithdrawingEntriesMenu(more);
  menu->setObjectName(QStringLiteral("shareTileMenu"));
  // The entry offers the opposite of what the pill shows: a share with edit rights gets the eye
  // and the text for changing to read.
  QAction *toggle = menu->addAction(materialIcon(edit ? QStringLiteral("visibility") : QStringLiteral("edit"), primary, 18),
                                    edit ? t.shareChangeToRead() : t.shareChangeToEdit());
  toggle->setData(QStringLiteral("toggle"));
  QAction *remove = menu->addAction(materialIcon(QStringLiteral("link_off"), error, 18), t.shareUnshare());
  remove->setData(QStringLiteral("unshare"));
  WithdrawingEntriesMenu::markWithdrawing(remove);
  openMenuOnClick(more, menu);
  // The share is captured as a copy, since `share` refers to an element of _shares and a later
  // load replaces that list.
  connect(toggle, &QAction::triggered, this, [this, share] { run(togglePermission(share), QStringLiteral("rechten wisselen")); });
  connect(remove, &QAction::triggered, this, [this, share] { run(unshare(share), QStringLiteral("delen intrekken")); });
  row->addWidget(more);
  return tile;
}

// Collects the results in local variables and writes the members only after the last wait. A
// failure halfway therefore leaves the earlier shares, titles and folder names together as they
// were.
QCoro::Task<> SharesScreen::load() {
  QPointer<SharesScreen> self(this);
  std::shared_ptr<NotesRepo> notes = _deps.notes;
  // Set before the first wait, so the refresh button is blocked at once and rebuild() shows the
  // ring.
  _loading = true;
  rebuild();
  try {
    auto sharesRead = notes->fetchOutgoingShares();
    const QList<Share> shares = co_await std::move(sharesRead);
    QStringList noteIds;
    bool anyFolder = false;
    for (const Share &share : shares) {
      // Collects each note id once and notes whether folders are needed. Two shares of note A and
      // one of a folder give a list with only A and anyFolder true.
      if (share.noteId && !noteIds.contains(*share.noteId)) noteIds << *share.noteId;
      if (share.folderId) anyFolder = true;
    }
    QList<NoteMeta> found;
    // Notes and folders are each requested only when a share refers to one, which saves a request
    // otherwise.
    if (!noteIds.isEmpty()) {
      auto notesRead = notes->fetchNotesByIds(noteIds);
      found = co_await std::move(notesRead);
    }
    QList<Folder> folders;
    if (anyFolder) {
      auto foldersRead = notes->fetchFolders();
      folders = co_await std::move(foldersRead);
    }
    // The screen may have gone during the waits; from here on its members are written.
    if (!self) co_return;
    _shares = shares;
    _noteTitles.clear();
    for (const NoteMeta &note : found) _noteTitles.insert(note.id, note.title);
    _folderNames.clear();
    for (const Folder &folder : folders) _folderNames.insert(folder.id, folder.name);
  } catch (const std::exception &error) {
    // The previous list stays.
    qCInfo(lcAccountPages).noquote() << "delen laden mislukt:" << error.what();
  }
  // Tested again because a failed read jumps past the test above.
  if (!self) co_return;
  // Must come before rebuild(), which would otherwise put up the ring again. It is reached after a
  // failure too, so the earlier list returns.
  _loading = false;
  rebuild();
}

// Takes the share by value so that it lasts through the waits.
QCoro::Task<> SharesScreen::togglePermission(Share share) {
  // A failure leaves the list as it was (not reloaded) and is shown by `run`.
  QPointer<SharesScreen> self(this);
  std::shared_ptr<NotesRepo> notes = _deps.notes;
  // The new value is the opposite of the permission the share had when its tile was built. The
  // load that follows shows what the repository then holds.
  auto permissionChanging = notes->updateSharePermission(share.id, share.permission == SharePerm::edit ? SharePerm::read : SharePerm::edit);
  co_await std::move(permissionChanging);
  if (self) {
    auto reloading = load();
    co_await std::move(reloading);
  }
}

// Asks for confirmation, withdraws the share and reloads. A failure while withdrawing skips the
// reload and is shown by run().
QCoro::Task<> SharesScreen::unshare(Share share) {
  QPointer<SharesScreen> self(this);
  ShellDialogService *dialogs = _deps.dialogs ? _deps.dialogs() : nullptr;
  // Without a dialog service the question cannot be asked, so nothing is withdrawn.
  if (!dialogs) co_return;
  const AppLocalizations &t = texts(this);
  auto unshareAnswer = dialogs->confirm(QString(), t.shareUnshareConfirm(share.invitedEmail), t.shareUnshare(), true);
  const bool yes = co_await std::move(unshareAnswer);
  // The screen can go while the question is open. This test comes before _deps is read again,
  // since that is a member.
  if (!yes || !self) co_return;
  std::shared_ptr<NotesRepo> notes = _deps.notes;
  auto revoking = notes->revokeShare(share.id);
  co_await std::move(revoking);
  if (self) {
    auto reloading = load();
    co_await std::move(reloading);
  }
}
