/*
 * Shows one of three stacked pages (waiting, failure or form) and moves the delivery settings
 * between the form's fields and the repository. The constructor builds the pages and starts
 * `load`, which fills the fields or shows the error with a retry. `save` reads the fields back
 * into a `ContactConfig` and reports the outcome through `_snack`. Both are coroutines that the
 * page may not outlive, so after their wait they check a `QPointer` before touching a member.
 * `_loaded` and `_saving` together decide whether a save may run.
 */
#include "app/account/contact_settings_screen.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/account/account_page_parts.h"
#include "app/account/admin_page_frame.h"
#include "app/data/contact_repository.h"
#include "app/data/humanize_error.h"
#include "app/l10n/app_localizations.h"
#include "app/theme/button_kind.h"
#include "app/widgets/busy_ring.h"

namespace detail_contact_settings_screen {

// A labelled field followed by a gap.
QLineEdit *field(QVBoxLayout *column, const QString &label, const QString &objectName) {
  auto *caption = new QLabel(label);
  column->addWidget(caption);
  auto *edit = new QLineEdit();
  edit->setObjectName(objectName);
  // With the buddy set, a mnemonic in the caption moves the focus to this field.
  caption->setBuddy(edit);
  column->addWidget(edit);
  column->addSpacing(4);
  return edit;
}

// The field's trimmed text as a whole number, `fallback` when it is none.
int wholeNumber(const QLineEdit *edit, int fallback) {
  // `toInt` clears `ok` for empty text, for stray characters and for a number too large for an
  // int. With fallback 587, " 25 " gives 25, while "" and "25x" give 587.
  bool ok = false;
  const int value = edit->text().trimmed().toInt(&ok);
  return ok ? value : fallback;
}

}  // namespace detail_contact_settings_screen

using namespace detail_contact_settings_screen;

ContactSettingsScreen::~ContactSettingsScreen() = default;

ContactSettingsScreen::ContactSettingsScreen(std::shared_ptr<ContactRepository> repo,
                                             std::function<void(const QString &)> snack, QWidget *parent)
    : QWidget(parent), _repo(std::move(repo)), _snack(std::move(snack)) {
  setObjectName(QStringLiteral("contactSettingsScreen"));
  const AppLocalizations &t = adminTexts(parent ? static_cast<QObject *>(parent) : this);
  auto *page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  auto *title = adminPageTitle(t.contactSettings());
  addAdminTopBar(this, page, title);

  // `load` picks the pages by index: 0 waiting, 1 failed, 2 form. They must be added in that
  // order, or the wrong page shows.
  _body = new QStackedWidget(this);
  page->addWidget(_body, 1);
  addAdminWaitingPage(_body);

  // A failed load: its text and a retry; the form stays out of reach.
  auto *failed = new QWidget(_body);
  auto *failedColumn = new QVBoxLayout(failed);
  failedColumn->addStretch(1);
  _error = new QLabel(failed);
  _error->setObjectName(QStringLiteral("contactSettingsError"));
  _error->setAlignment(Qt::AlignCenter);
  _error->setWordWrap(true);
  failedColumn->addWidget(_error);
  auto *retry = new QPushButton(t.retryLoad(), failed);
  retry->setObjectName(QStringLiteral("contactSettingsRetry"));
  failedColumn->addWidget(retry, 0, Qt::AlignHCenter);
  failedColumn->addStretch(1);
  _body->addWidget(failed);
  connect(retry, &QPushButton::clicked, this, [this] {
    account_page_parts::runAction(load(), QStringLiteral("contact settings"), _snack);
  });

  auto *formPage = new QWidget(_body);
  auto *formLayout = new QVBoxLayout(formPage);
  formLayout->setContentsMargins(0, 0, 0, 0);
  QVBoxLayout *column = account_page_parts::centredColumn(formPage, formLayout, 560);
  column->setSpacing(4);
  auto *intro = new QLabel(t.contactSettingsIntro());
  intro->setWordWrap(true);
  column->addWidget(intro);
  column->addSpacing(8);
  _to = field(column, t.contactToAddress(), QStringLiteral("contactTo"));
  _from = field(column, t.contactFromAddress(), QStringLiteral("contactFrom"));
  _maxPerDay = field(column, t.contactMaxPerDay(), QStringLiteral("contactMaxPerDay"));
  // Only a hint for on-screen keyboards; other text can still be typed or pasted, which is why
  // `save` reads the number through `wholeNumber`.
  _maxPerDay->setInputMethodHints(Qt::ImhDigitsOnly);
  auto *divider = new QFrame();
  divider->setFrameShape(QFrame::HLine);
  column->addWidget(divider);
  _host = field(column, t.contactSmtpHost(), QStringLiteral("contactSmtpHost"));
  _port = field(column, t.contactSmtpPort(), QStringLiteral("contactSmtpPort"));
  _port->setInputMethodHints(Qt::ImhDigitsOnly);
  _user = field(column, t.contactSmtpUser(), QStringLiteral("contactSmtpUser"));
  _password = field(column, t.contactSmtpPassword(), QStringLiteral("contactSmtpPassword"));
  _password->setEchoMode(QLineEdit::Password);
  _password->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
  _secure = new QCheckBox(t.contactSmtpSecure());
  _secure->setObjectName(QStringLiteral("contactSmtpSecure"));
  column->addWidget(_secure);
  column->addSpacing(8);
  _save = new QPushButton(t.contactSave());
  _save->setObjectName(QStringLiteral("contactSettingsSave"));
  setButtonKind(_save, ButtonKind::filled);
  column->addWidget(_save, 0, Qt::AlignLeft);
  column->addStretch(1);
  _body->addWidget(formPage);
  connect(_save, &QPushButton::clicked, this, [this] {
    account_page_parts::runAction(save(), QStringLiteral("contact settings save"), _snack);
  });

  // The texts before the first load.
  _port->setText(QStringLiteral("587"));
  // 587 and 5 are also the fallbacks in `save`, so a change here belongs there too.
  _maxPerDay->setText(QStringLiteral("5"));
  _secure->setChecked(true);
  _save->setEnabled(false);
  // Must come last: a QCoro task runs at once up to its first suspension, so `load` already uses
  // `_body` inside this constructor, and its later steps need the fields and the button.
  account_page_parts::runAction(load(), QStringLiteral("contact settings"), _snack);
}

void ContactSettingsScreen::showPasswordHint() {
  // The hint is a placeholder, not text: the field stays empty, so `save` doesn't take it for a
  // typed password.
  _password->setPlaceholderText(_hasPassword ? adminTexts(this).contactSmtpPasswordHint() : QString());
}

QCoro::Task<> ContactSettingsScreen::load() {
  QPointer<ContactSettingsScreen> self(this);
  // A retry comes through here as well, so the error page gives way to the waiting page while the
  // new request runs.
  _body->setCurrentIndex(0);
  ContactConfig config;
  try {
    config = co_await _repo->fetchConfig();
  } catch (const std::exception &failure) {
    // The page may have been destroyed during the wait; the coroutine's frame lives on, but its
    // `this` would dangle.
    if (!self) co_return;
    _error->setText(humanizeError(failure));
    _body->setCurrentIndex(1);
    co_return;
  }
  if (!self) co_return;
  _host->setText(config.smtpHost);
  _user->setText(config.smtpUser);
  _to->setText(config.toAddress);
  _from->setText(config.fromAddress);
  _port->setText(QString::number(config.smtpPort));
  _maxPerDay->setText(QString::number(config.maxPerDay));
  _secure->setChecked(config.smtpSecure);
  _hasPassword = config.hasPassword;
  // Reads `_hasPassword`, so the flag has to be set first.
  showPasswordHint();
  _loaded = true;
  _save->setEnabled(!_saving);
  _body->setCurrentIndex(2);
}

QCoro::Task<> ContactSettingsScreen::save() {
  // Checked here as well as through the button's state, so a call before the first successful
  // load, or during a running save, does nothing.
  if (!_loaded || _saving) co_return;
  QPointer<ContactSettingsScreen> self(this);
  _saving = true;
  setButtonBusy(_save, true, _save->palette().color(QPalette::Disabled, QPalette::ButtonText));
  // All fields are read before the wait, so later edits don't change what is being sent.
  ContactConfig config;
  config.smtpHost = _host->text().trimmed();
  config.smtpPort = wholeNumber(_port, 587);
  config.smtpUser = _user->text().trimmed();
  config.smtpSecure = _secure->isChecked();
  config.toAddress = _to->text().trimmed();
  config.fromAddress = _from->text().trimmed();
  config.maxPerDay = wholeNumber(_maxPerDay, 5);
  config.hasPassword = _hasPassword;
  // Exactly as typed: spaces may belong to a password.
  const QString typed = _password->text();
  // An empty field becomes no value at all rather than an empty password, so the repository can
  // tell "none typed" from a new one.
  const std::optional<QString> newPassword = typed.isEmpty() ? std::nullopt : std::optional<QString>(typed);
  QString message;
  try {
    co_await _repo->saveConfig(config, newPassword);
    if (!self) co_return;
    // Reached only when `saveConfig` did not throw; after a failure the typed password stays in
    // the field for another try.
    _password->clear();
    // A save without a typed password leaves the flag as the last load or save set it.
    if (newPassword) _hasPassword = true;
    showPasswordHint();
    message = adminTexts(this).contactSaved();
  } catch (const ContactConfigNotSaved &) {
    if (!self) co_return;
    message = adminTexts(this).saveError();
  } catch (const std::exception &failure) {
    if (!self) co_return;
    message = humanizeError(failure);
  }
  // Success and both handled failures meet here, so the button is released in each case. Only a
  // destroyed page skips this, having nothing left to reset.
  _saving = false;
  setButtonBusy(_save, false, QColor());
  if (_snack) _snack(message);
}
