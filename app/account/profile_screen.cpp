/*
 * Loads the signed-in account's profile, usage and two-factor state and shows them as one column
 * of sections with their actions. The fields hold the state and the widgets are disposable: an
 * action changes fields and then calls rebuild(), which throws the old body away and builds a new
 * one from them. Until load() has filled _profile, that body is just a waiting ring. The actions
 * are coroutines that can outlast the page, so they hold a QPointer to it and test it after a wait
 * before touching a member. The two-factor and sign-in sections work the same way.
 */
#include "app/account/profile_screen.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/account/account_page_parts.h"
#include "app/data/account_repository.h"
#include "app/account/mcp_connection_provider.h"
#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/data/humanize_error.h"
#include "app/data/repository_factory.h"
#include "app/data/sync_engine.h"
#include "app/l10n/app_localizations.h"
#include "app/platform/key_value_store.h"
#include "app/settings/app_settings.h"
#include "app/theme/button_kind.h"
#include "app/theme/material_icons.h"
#include "app/widgets/busy_ring.h"
#include "engine/infra/number_text.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

using namespace account_page_parts;

// There is no default case, so a compiler that checks switches can point out a newly added role.
// Until it gets its own case, such a role reads as an ordinary user.
QString roleLabel(const AppLocalizations &t, UserRole role) {
  switch (role) {
    case UserRole::systemAdmin: return t.roleSystemAdmin();
    case UserRole::companyAdmin: return t.roleCompanyAdmin();
    case UserRole::user: break;
  }
  return t.roleUser();
}

namespace detail_profile_screen {

// Only turns a missing value into an empty string; the trimming of names happens in save().
QString trimmedOrEmpty(const std::optional<QString> &text) { return text.value_or(QString()); }

// The colour is set as a palette role and not as a fixed colour, so the text follows a change of
// palette.
QLabel *muted(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

// The glyph is painted once in the parent's text colour, so a changed palette reaches it only when
// the row is made again. The parent may not be null, because its palette is read.
QWidget *iconRow(const QString &icon, const QString &text, QWidget *parent) {
  auto *row = new QWidget(parent);
  auto *layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *glyph = new QLabel(row);
  glyph->setPixmap(materialIconPixmap(icon, parent->palette().color(QPalette::WindowText), 20));
  layout->addWidget(glyph);
  auto *label = new QLabel(text, row);
  label->setWordWrap(true);
  // The stretch gives the text all the width beside the icon, which is what it wraps to.
  layout->addWidget(label, 1);
  return row;
}

// The account is gone on the server: sign out here, then remove what the device kept of it.
// Runs on when the page (and the window around it) goes while it works.
QCoro::Task<> endDeletedAccount(AccountScreensDeps deps, QString userId) {
  // The parameters are taken by value because signing out can destroy the page that started this;
  // references into the page would then dangle during the steps below.
  auto signingOut = deps.backend->auth().signOut();
  co_await std::move(signingOut);
  auto clearing = deps.repositories->clearLocalCache();
  co_await std::move(clearing);
  // Every preference that belongs to this account: the AI-client flag, the tabs and last note of
  // its notes, its settings.
  if (deps.store) deps.store->removeUserKeys(userId);
}

}  // namespace detail_profile_screen

using namespace detail_profile_screen;

// _repository is built from _deps and not from the parameter, which has been moved from by then.
// This relies on _deps being declared before _repository in the class.
ProfileScreen::ProfileScreen(AccountScreensDeps deps, QWidget *parent)
    : QWidget(parent), _deps(std::move(deps)), _repository(std::make_unique<AccountRepository>(*_deps.backend)) {
  setObjectName(QStringLiteral("profileScreen"));
  auto *page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->addWidget(pageTitle(texts(this).profile(), this));
  _column = centredColumn(this, page, 480);
  // _profile is still empty here, so this first call shows the waiting ring.
  rebuild();
  // The sign-in methods show the session's identities: a link finished in the browser reaches the
  // session later, as an updated user.
  connect(&_deps.backend->auth(), &AuthClient::authStateChanged, this, [this](AuthChangeEvent event) {
    // Before the profile is there, nothing needs redrawing: load() ends with its own rebuild(),
    // which reads the identities at that moment.
    if (event == AuthChangeEvent::userUpdated && _profile) rebuild();
  });
  run(load(), QStringLiteral("profiel laden"));
}

ProfileScreen::~ProfileScreen() = default;

// The failure handler holds a QPointer and a copy of the dialogs function instead of `this`,
// because the action may fail after the page is gone. In that case no message is shown.
void ProfileScreen::run(QCoro::Task<> action, const QString &what) {
  QPointer<ProfileScreen> self(this);
  const std::function<ShellDialogService *()> dialogs = _deps.dialogs;
  runAction(std::move(action), what, [self, dialogs](const QString &text) {
    if (ShellDialogService *shown = self && dialogs ? dialogs() : nullptr) shown->showMessage(text);
  });
}

// The dialog service is asked for anew at each message; without a provider, or when it returns
// null, the text is dropped.
void ProfileScreen::message(const QString &text) {
  if (ShellDialogService *dialogs = _deps.dialogs ? _deps.dialogs() : nullptr) dialogs->showMessage(text);
}

void ProfileScreen::rebuild() {
  if (_body) {
    // Deletion is deferred because rebuild() can run inside the click of a button in this very
    // body: save() calls it before its first wait. Deleting at once would destroy the button while
    // it is still emitting. Hiding keeps the old body from showing beside the new one until then.
    _body->hide();
    _body->deleteLater();
  }
  _body = new QWidget(this);
  auto *column = new QVBoxLayout(_body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  if (!_profile) {
    column->addStretch(1);
    column->addWidget(new BusyRing(36, _body), 0, Qt::AlignHCenter);
    column->addStretch(1);
  } else {
    const AppLocalizations &t = texts(this);
    column->addWidget(section(t.profile(), profileBody()));
    column->addWidget(section(t.usage(), usageBody()));
    column->addWidget(section(t.twoFactor(), twoFactorBody()));
    column->addWidget(section(t.loginMethods(), loginMethodsBody()));
    column->addWidget(section(t.sharesTitle(), sharesBody()));
    column->addWidget(section(t.dangerZone(), dangerBody()));
    column->addStretch(1);
  }
  _column->addWidget(_body);
  // Emitted when the new body is in place, so a listener can look up the new widgets; pointers to
  // the earlier ones must be dropped.
  Q_EMIT rebuilt();
}

QCoro::Task<> ProfileScreen::load() {
  QPointer<ProfileScreen> self(this);
  // A repository in the coroutine's own frame, since the member _repository is destroyed with the
  // page while a read may still be under way.
  AccountRepository repository(*_deps.backend);
  // No fallback for the profile itself: without it the page keeps waiting.
  const std::function<void()> profileRefreshed = _deps.profileRefreshed;
  auto profileRead = repository.fetchMyProfile();
  const Profile profile = co_await std::move(profileRead);
  // Called through a copy made before the wait, so it also runs when the page has closed in the
  // meantime.
  if (profileRefreshed) profileRefreshed();
  // The three reads from here on each have a fallback (false, empty, 0), so a failure in one
  // neither stops the others nor keeps the page from showing.
  bool totp = false;
  try {
    auto totpCheck = repository.hasTotp();
    totp = co_await std::move(totpCheck);
  } catch (const std::exception &) {
  }
  Usage usage = Usage::empty();
  try {
    auto usageRead = repository.fetchUsage(profile.id);
    usage = co_await std::move(usageRead);
  } catch (const std::exception &) {
  }
  int64_t attachments = 0;
  try {
    auto attachmentCount = repository.fetchMyAttachmentCount();
    attachments = co_await std::move(attachmentCount);
  } catch (const std::exception &) {
  }
  // No member is touched between the first wait and this test; the results wait in locals and are
  // stored together.
  if (!self) co_return;
  _profile = profile;
  // The name fields edit these copies, so typing leaves _profile as it was loaded.
  _firstName = trimmedOrEmpty(profile.firstName);
  _infix = trimmedOrEmpty(profile.infix);
  _lastName = trimmedOrEmpty(profile.lastName);
  _hasTotp = totp;
  _usage = usage;
  _attachmentCount = attachments;
  rebuild();
}

QWidget *ProfileScreen::profileBody() {
  const AppLocalizations &t = texts(this);
  auto *body = new QWidget;
  auto *column = new QVBoxLayout(body);
  column->addWidget(iconRow(QStringLiteral("email"), _profile->email + QStringLiteral("\n") + t.role() + QStringLiteral(": ") +
                                                         roleLabel(t, _profile->role),
                            body));
  // `value` points to a member of the page, which outlives the edit field, so the connection may
  // keep the pointer.
  auto field = [&](const QString &label, const QString &name, QString *value) {
    auto *edit = new QLineEdit(*value, body);
    edit->setObjectName(name);
    edit->setPlaceholderText(label);
    edit->setAccessibleName(label);
    // Each keystroke goes straight into the member. A rebuild() halfway through typing, such as
    // after a session update, therefore puts the typed text back in the new field.
    connect(edit, &QLineEdit::textChanged, this, [value](const QString &text) { *value = text; });
    column->addWidget(new QLabel(label, body));
    column->addWidget(edit);
  };
  field(t.firstName(), QStringLiteral("firstNameField"), &_firstName);
  field(t.infix(), QStringLiteral("infixField"), &_infix);
  field(t.lastName(), QStringLiteral("lastNameField"), &_lastName);
  // The icon in the filled button's label colour.
  auto *save = new QPushButton(materialIcon(QStringLiteral("save"), palette().color(QPalette::HighlightedText), 18),
                               t.save(), body);
  save->setObjectName(QStringLiteral("saveProfile"));
  setButtonKind(save, ButtonKind::filled);
  // save() rebuilds the page with _saving set, and that is how this button becomes disabled during
  // the call.
  save->setEnabled(!_saving);
  // `this->` is needed: the plain name would find the local button variable and not the method.
  connect(save, &QPushButton::clicked, this, [this] { run(this->save(), QStringLiteral("naam bewaren")); });
  column->addWidget(save, 0, Qt::AlignLeft);
  return body;
}

QCoro::Task<> ProfileScreen::save() {
  // Stops a second save that was started before the disabled button was on screen.
  if (_saving) co_return;
  QPointer<ProfileScreen> self(this);
  _saving = true;
  rebuild();
  AccountRepository repository(*_deps.backend);
  // Trimmed copies are taken before the wait, so text typed during the call is not part of it. "
  // Ann " is sent as "Ann" while the field keeps its spaces; a field of only spaces is sent as
  // empty.
  const QString first = _firstName.trimmed(), last = _lastName.trimmed(), infix = _infix.trimmed();
  try {
    auto nameSaving = repository.updateMyProfile(first, last, infix);
    co_await std::move(nameSaving);
    if (self) message(texts(this).saved());
  } catch (const std::exception &error) {
    qCWarning(lcAccountPages).noquote() << "naam bewaren mislukt:" << error.what();
    if (self) message(humanizeError(error));
  }
  // Both outcomes come here, so after a failure the button works again and the typed names are
  // still there.
  if (!self) co_return;
  _saving = false;
  rebuild();
}

// Both rows pass the infinity sign as the limit, so no quota is looked up.
QWidget *ProfileScreen::usageBody() {
  const AppLocalizations &t = texts(this);
  const Usage usage = _usage.value_or(Usage::empty());
  const QString infinity = QStringLiteral("\u221E");
  auto *body = new QWidget;
  auto *column = new QVBoxLayout(body);
  auto *notes = iconRow(QStringLiteral("description"), t.notesUsage(usage.noteCount, infinity), body);
  notes->setObjectName(QStringLiteral("notesUsage"));
  column->addWidget(notes);
  auto *storage = iconRow(QStringLiteral("storage"),
                          t.storageUsage(formatBytes(usage.storageBytes), infinity) + QStringLiteral(" (") +
                              t.attachmentsCount(_attachmentCount) + QStringLiteral(")"),
                          body);
  storage->setObjectName(QStringLiteral("storageUsage"));
  column->addWidget(storage);
  return body;
}

QWidget *ProfileScreen::sharesBody() {
  const AppLocalizations &t = texts(this);
  auto *body = new QWidget;
  auto *column = new QVBoxLayout(body);
  auto *manage = new QPushButton(materialIcon(QStringLiteral("folder_shared"), palette().color(QPalette::WindowText), 18),
                                 t.sharesManage(), body);
  manage->setObjectName(QStringLiteral("manageShares"));
  setButtonKind(manage, ButtonKind::outlined);
  // The service is looked up at the click and not when the page is built, as the provider can
  // return null at one moment and not at another.
  connect(manage, &QPushButton::clicked, this, [this] {
    if (ShellDialogService *dialogs = _deps.dialogs ? _deps.dialogs() : nullptr) dialogs->openScreen(ShellScreen::shares);
  });
  column->addWidget(manage, 0, Qt::AlignLeft);
  return body;
}

QWidget *ProfileScreen::dangerBody() {
  const AppLocalizations &t = texts(this);
  auto *body = new QWidget;
  auto *column = new QVBoxLayout(body);
  column->addWidget(muted(t.deleteAccountDesc(), body));
  // The error colour is read from the palette's BrightText role, and the ring below uses the same
  // value.
  const QColor error = palette().color(QPalette::BrightText);
  auto *remove = new QPushButton(materialIcon(QStringLiteral("delete_forever"), error, 18), t.deleteAccount(), body);
  remove->setObjectName(QStringLiteral("deleteAccount"));
  setButtonKind(remove, ButtonKind::outlined, true);
  remove->setEnabled(!_deleting);
  if (_deleting) {
    // A small turning ring takes the icon's place; an empty icon keeps the label where it was.
    QPixmap blank(18, 18);
    blank.fill(Qt::transparent);
    remove->setIcon(QIcon(blank));
    // The layout sits on the button itself: the ring lies over the blank icon, while the button
    // goes on painting its own label.
    auto *row = new QHBoxLayout(remove);
    // Where the icon starts: the outlined button's border and padding.
    row->setContentsMargins(16, 0, 0, 0);
    auto *ring = new BusyRing(18, remove, 2);
    ring->setObjectName(QStringLiteral("deleteAccountRing"));
    // The colour is changed in a palette copy given to this ring alone, so other widgets keep
    // their Highlight colour.
    QPalette ringInk = ring->palette();
    ringInk.setColor(QPalette::Highlight, error);
    ring->setPalette(ringInk);
    row->addWidget(ring, 0, Qt::AlignLeft | Qt::AlignVCenter);
    row->addStretch(1);
  }
  connect(remove, &QPushButton::clicked, this, [this] { run(confirmDelete(), QStringLiteral("account verwijderen")); });
  column->addWidget(remove, 0, Qt::AlignLeft);
  return body;
}

QCoro::Task<> ProfileScreen::confirmDelete() {
  QPointer<ProfileScreen> self(this);
  ShellDialogService *dialogs = _deps.dialogs ? _deps.dialogs() : nullptr;
  // Without a dialog service nobody can be asked, so nothing is deleted.
  if (!dialogs || _deleting) co_return;
  const AppLocalizations &t = texts(this);
  auto deleteAnswer = dialogs->confirm(t.deleteAccount(), t.deleteAccountDesc(), t.deleteAccountConfirm(), true);
  const bool yes = co_await std::move(deleteAnswer);
  if (!yes || !self) co_return;
  // Set only after the user agreed, and followed by rebuild(), which disables the button and shows
  // the ring.
  _deleting = true;
  rebuild();
  // Everything needed after the deletion is copied while the page surely exists: signing out can
  // take the page, its _deps and its texts with it.
  const AccountScreensDeps deps = _deps;
  const QString userId = _profile ? _profile->id : QString();
  const QString deleted = t.accountDeleted();
  try {
    AccountRepository repository(*deps.backend);
    auto accountDeleting = repository.deleteOwnAccount();
    co_await std::move(accountDeleting);
    // Reached only when the server deletion did not throw, so a refused deletion leaves the
    // session and the device's data alone.
    auto deviceForgetting = endDeletedAccount(deps, userId);
    co_await std::move(deviceForgetting);
  } catch (const std::exception &error) {
    qCWarning(lcAccountPages).noquote() << "account verwijderen mislukt:" << error.what();
    if (!self) co_return;
    // The account page stays in use after a failure, so the button is put back before the message
    // appears.
    _deleting = false;
    rebuild();
    message(humanizeError(error));
    co_return;
  }
  // The sign-in screen follows from the ended session; the window that held this page has gone
  // with it, or goes now.
  if (ShellDialogService *shown = deps.dialogs ? deps.dialogs() : nullptr) shown->showMessage(deleted);
}
