/*
 * Builds the settings form once and fills it from the backend, then sends edits back through
 * persist(). The constructor creates the fixed fields and starts load(), which fetches settings
 * and outbox and lets buildEvents() and showLog() replace the variable parts. Button actions are
 * coroutines passed to run(), which routes their messages to the snack. The connection test, the
 * test send and the queue run call persist(true) first, so they work on what is in the form, and
 * go on only if the save succeeded. _busy covers those three actions, while the save button has
 * its own state through setSaving().
 */
#include "app/account/wrenpost_settings_screen.h"

#include <algorithm>

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/account/account_page_parts.h"
#include "app/account/admin_page_frame.h"
#include "app/account/wrenpost_texts.h"
#include "app/data/humanize_error.h"
#include "app/data/wrenpost_repository.h"
#include "app/l10n/app_localizations.h"
#include "app/theme/button_kind.h"
#include "app/theme/material_icons.h"
#include "app/widgets/busy_ring.h"

namespace detail_wrenpost_settings_screen {

QLabel *muted(const QString &text, QWidget *parent = nullptr) {
  auto *label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

// A labelled field with its explanation under it.
QLineEdit *field(QVBoxLayout *column, const QString &label, const QString &objectName, QLabel **hint = nullptr,
                 const QString &hintText = {}) {
  auto *caption = new QLabel(label);
  column->addWidget(caption);
  auto *edit = new QLineEdit();
  edit->setObjectName(objectName);
  caption->setBuddy(edit);
  column->addWidget(edit);
  // The hint label is made even without text and only hidden, so that a caller who asked for it
  // through `hint` can fill and show it later, as showSecretState() does.
  QLabel *below = muted(hintText);
  below->setVisible(!hintText.isEmpty());
  column->addWidget(below);
  if (hint) *hint = below;
  return edit;
}

// A group that opens under its title, closed at first.
QVBoxLayout *collapsible(QVBoxLayout *column, const QString &title, const QString &objectName) {
  auto *toggle = new QToolButton();
  toggle->setObjectName(objectName);
  toggle->setText(title);
  toggle->setCheckable(true);
  toggle->setAutoRaise(true);
  toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  toggle->setArrowType(Qt::RightArrow);
  auto *content = new QWidget();
  content->setVisible(false);
  auto *inner = new QVBoxLayout(content);
  inner->setContentsMargins(12, 0, 0, 0);
  QObject::connect(toggle, &QToolButton::toggled, content, [toggle, content](bool open) {
    toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    content->setVisible(open);
  });
  column->addWidget(toggle, 0, Qt::AlignLeft);
  column->addWidget(content);
  return inner;
}

QPushButton *button(QVBoxLayout *column, const QString &text, const QString &objectName) {
  auto *b = new QPushButton(text);
  b->setObjectName(objectName);
  column->addWidget(b, 0, Qt::AlignLeft);
  return b;
}

// Hands the empty inner layout back through `content` for the caller to fill; the section is
// already in `column` by then, so panels appear in the order of the calls.
QWidget *panel(QVBoxLayout *column, const QString &title, QVBoxLayout **content, const QString &objectName) {
  auto *inner = new QWidget();
  *content = new QVBoxLayout(inner);
  (*content)->setContentsMargins(0, 0, 0, 0);
  QWidget *section = account_page_parts::section(title, inner);
  section->setObjectName(objectName);
  column->addWidget(section);
  return section;
}

// Text that holds anything besides white space, trimmed; none otherwise.
std::optional<QString> typedSecret(const QLineEdit *edit) {
  // Blank input must come out as none and not as an empty string, because persist() takes any
  // value here for a newly typed secret: "  " gives none, " abc " gives "abc".
  const QString text = edit->text().trimmed();
  return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// The dialog of a test send: recipient and language.
QCoro::Task<std::optional<WrenpostSettingsScreen::TestSendChoice>> askInDialog(QPointer<QWidget> parent, QString eventLabel,
                                                                               QStringList languages) {
  // A parent that is already gone counts as a cancelled dialog. The arguments are taken by value
  // so that the coroutine's frame owns them while the dialog is open.
  if (!parent) co_return std::nullopt;
  const AppLocalizations &t = adminTexts(parent);
  QVBoxLayout *column = nullptr;
  QPointer<QDialog> dialog = account_page_parts::makeDialog(parent, t.wrenpostTestSend(), &column);
  dialog->setObjectName(QStringLiteral("wrenpostTestSendDialog"));
  // At most 420 wide, less in a narrow window to leave 32 pixels over: a window of 400 gives 368,
  // one of 1000 gives 420.
  dialog->setMinimumWidth(std::min(420, parent->window()->width() - 32));
  auto *event = new QLabel(eventLabel, dialog);
  QFont f = event->font();
  f.setWeight(QFont::DemiBold);
  event->setFont(f);
  column->addWidget(event);
  auto *warning = new QLabel(t.wrenpostTestSendWarning(), dialog);
  account_page_parts::useErrorInk(warning);
  column->addWidget(warning);
  column->addWidget(new QLabel(t.email(), dialog));
  auto *email = new QLineEdit(dialog);
  email->setObjectName(QStringLiteral("wrenpostTestEmail"));
  column->addWidget(email);
  column->addWidget(new QLabel(t.language(), dialog));
  auto *lang = new QComboBox(dialog);
  lang->setObjectName(QStringLiteral("wrenpostTestLang"));
  for (const QString &code : languages)
    lang->addItem(code == QLatin1String("*") ? t.wrenpostLangOther() : code.toUpper(), code);
  column->addWidget(lang);
  auto *buttons = new QDialogButtonBox(dialog);
  buttons->addButton(t.cancel(), QDialogButtonBox::RejectRole);
  QPushButton *send = buttons->addButton(t.wrenpostTestSend(), QDialogButtonBox::AcceptRole);
  send->setObjectName(QStringLiteral("wrenpostTestSendGo"));
  column->addWidget(buttons);
  std::optional<WrenpostSettingsScreen::TestSendChoice> choice;
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  // Only with an address; it is not checked further.
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [&choice, dialog, email, lang] {
    const QString address = email->text().trimmed();
    if (address.isEmpty()) return;
    // An empty list has no current item; "*" then stands in for it, which testSend() turns into no
    // language.
    const QString code = lang->currentIndex() >= 0 ? lang->currentData().toString() : QStringLiteral("*");
    choice = WrenpostSettingsScreen::TestSendChoice{address, code};
    dialog->accept();
  });
  email->setFocus();
  // `choice` lives in this coroutine's frame, so the handler above can write to it while the
  // dialog is awaited.
  const int result = co_await account_page_parts::showDialog(dialog);
  if (result != QDialog::Accepted) co_return std::nullopt;
  co_return choice;
}

}  // namespace detail_wrenpost_settings_screen

using namespace detail_wrenpost_settings_screen;

WrenpostSettingsScreen::~WrenpostSettingsScreen() = default;

WrenpostSettingsScreen::WrenpostSettingsScreen(std::shared_ptr<WrenpostRepository> repo,
                                               std::function<void(const QString &)> snack, QString webhookUrl,
                                               QWidget *parent)
    : QWidget(parent), _repo(std::move(repo)), _snack(std::move(snack)) {
  setObjectName(QStringLiteral("wrenpostSettingsScreen"));
  // A public member and not a direct call, so that it can be replaced after construction;
  // testSend() goes through it.
  askTestSend = [this](QString eventLabel, QStringList languages) {
    return askInDialog(QPointer<QWidget>(this), std::move(eventLabel), std::move(languages));
  };
  const AppLocalizations &t = adminTexts(parent ? static_cast<QObject *>(parent) : this);
  auto *page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  auto *title = adminPageTitle(t.wrenpostTitle());
  QHBoxLayout *actions = addAdminTopBar(this, page, title);
  _refresh = adminBarButton(this, QStringLiteral("refresh"), t.refresh(), QStringLiteral("wrenpostRefresh"));
  actions->addWidget(_refresh);
  connect(_refresh, &QToolButton::clicked, this, [this] { run(load(), QStringLiteral("wrenpost load")); });

  // load() picks the pages by number, so the order of adding them is fixed: 0 waiting, 1 error, 2
  // form.
  _body = new QStackedWidget(this);
  page->addWidget(_body, 1);
  addAdminWaitingPage(_body);
  _error = new QLabel(_body);
  _error->setObjectName(QStringLiteral("wrenpostError"));
  _error->setAlignment(Qt::AlignCenter);
  _error->setWordWrap(true);
  _body->addWidget(_error);

  auto *formPage = new QWidget(_body);
  auto *formLayout = new QVBoxLayout(formPage);
  formLayout->setContentsMargins(0, 0, 0, 0);
  QVBoxLayout *column = account_page_parts::centredColumn(formPage, formLayout, 720);

  QVBoxLayout *connection = nullptr;
  panel(column, t.wrenpostConnection(), &connection, QStringLiteral("wrenpostConnectionPanel"));
  connection->addWidget(muted(t.wrenpostIntro()));
  _apiUrl = field(connection, t.wrenpostApiUrl(), QStringLiteral("wrenpostApiUrl"), nullptr, t.wrenpostApiUrlHint());
  _tenant = field(connection, t.wrenpostTenant(), QStringLiteral("wrenpostTenant"));
  _secret = field(connection, t.wrenpostSecret(), QStringLiteral("wrenpostSecret"), &_secretHint);
  QVBoxLayout *advanced = collapsible(connection, t.wrenpostAdvanced(), QStringLiteral("wrenpostAdvanced"));
  _dispatchUrl = field(advanced, t.wrenpostDispatchUrl(), QStringLiteral("wrenpostDispatchUrl"), nullptr,
                       t.wrenpostDispatchUrlHint());
  QPushButton *testConnection = button(connection, t.wrenpostTestConnection(), QStringLiteral("wrenpostTestConnection"));
  // Listed for setBusy(); the save button is left out, as persist() drives it through setSaving().
  _busyButtons << testConnection;
  connection->addWidget(muted(t.wrenpostTestNoMail()));
  connect(testConnection, &QPushButton::clicked, this, [this] { run(this->testConnection(), QStringLiteral("wrenpost test")); });

  QVBoxLayout *unsubscribe = nullptr;
  panel(column, t.wrenpostUnsubTitle(), &unsubscribe, QStringLiteral("wrenpostUnsubscribePanel"));
  unsubscribe->addWidget(muted(t.wrenpostUnsubIntro()));
  _webhookSecret = field(unsubscribe, t.wrenpostWebhookSecret(), QStringLiteral("wrenpostWebhookSecret"), &_webhookSecretHint);
  auto *webhook = field(unsubscribe, t.wrenpostWebhookUrl(), QStringLiteral("wrenpostWebhookUrl"), nullptr,
                        t.wrenpostWebhookUrlHint());
  webhook->setReadOnly(true);
  webhook->setText(webhookUrl);
  QAction *copy = webhook->addAction(materialIcon(QStringLiteral("content_copy"), palette().color(QPalette::WindowText), 18),
                                     QLineEdit::TrailingPosition);
  copy->setToolTip(t.copy());
  connect(copy, &QAction::triggered, this, [this, webhookUrl] {
    QGuiApplication::clipboard()->setText(webhookUrl);
    if (_snack) _snack(adminTexts(this).wrenpostCopied());
  });
  _optouts = muted(QString());
  _optouts->setObjectName(QStringLiteral("wrenpostOptOuts"));
  unsubscribe->addWidget(_optouts);

  // Both secrets are masked together; the eye on the secret key shows or hides them.
  for (QLineEdit *secret : {_secret, _webhookSecret}) {
    secret->setEchoMode(QLineEdit::Password);
    secret->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
  }
  const QColor ink = palette().color(QPalette::WindowText);
  QAction *eye = _secret->addAction(materialIcon(QStringLiteral("visibility"), ink, 18), QLineEdit::TrailingPosition);
  eye->setToolTip(t.wrenpostSecret());
  connect(eye, &QAction::triggered, this, [this, eye, ink] {
    // The key's echo mode is the state for both fields, so they cannot drift apart: if it is
    // masked, both become readable and the icon turns to visibility_off.
    const bool hidden = _secret->echoMode() == QLineEdit::Password;
    for (QLineEdit *secret : {_secret, _webhookSecret}) secret->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
    eye->setIcon(materialIcon(hidden ? QStringLiteral("visibility_off") : QStringLiteral("visibility"), ink, 18));
  });

  // The holders stay; what is rebuilt at each load goes inside them.
  auto *eventsHolder = new QWidget();
  _eventsColumn = new QVBoxLayout(eventsHolder);
  _eventsColumn->setContentsMargins(0, 0, 0, 0);
  column->addWidget(eventsHolder);

  QVBoxLayout *queue = nullptr;
  panel(column, t.wrenpostQueue(), &queue, QStringLiteral("wrenpostQueuePanel"));
  QPushButton *process = button(queue, t.wrenpostProcessNow(), QStringLiteral("wrenpostProcessNow"));
  _busyButtons << process;
  connect(process, &QPushButton::clicked, this, [this] { run(processQueue(), QStringLiteral("wrenpost queue")); });
  auto *logHolder = new QWidget();
  _logColumn = new QVBoxLayout(logHolder);
  _logColumn->setContentsMargins(0, 0, 0, 0);
  queue->addWidget(logHolder);

  _save = new QPushButton(t.save());
  _save->setObjectName(QStringLiteral("wrenpostSave"));
  setButtonKind(_save, ButtonKind::filled);
  column->addWidget(_save, 0, Qt::AlignLeft);
  column->addStretch(1);
  connect(_save, &QPushButton::clicked, this, [this] {
    // The page goes in as a parameter and not as a capture: a coroutine keeps its parameters in
    // its frame, whereas captures stay in the lambda object, a temporary that is gone once this
    // statement ends.
    run([](WrenpostSettingsScreen *self) -> QCoro::Task<> { co_await self->persist(false); }(this), QStringLiteral("wrenpost save"));
  });
  _body->addWidget(formPage);

  // Must come last. A QCoro task starts running at the call, so load() uses the refresh button and
  // the page stack before it first waits.
  run(load(), QStringLiteral("wrenpost load"));
}

void WrenpostSettingsScreen::run(QCoro::Task<> action, const QString &what) {
  // The action can outlast the page, so the callback holds a guarded pointer and drops the message
  // once the page is gone.
  QPointer<WrenpostSettingsScreen> self(this);
  account_page_parts::runAction(std::move(action), what, [self](const QString &text) {
    if (self && self->_snack) self->_snack(text);
  });
}

void WrenpostSettingsScreen::setBusy(bool busy) {
  _busy = busy;
  // buildEvents() deletes the old test-send buttons, which leaves null pointers in the list; they
  // are removed first, since the loop below calls through each one.
  _busyButtons.removeAll(QPointer<QPushButton>());
  for (const QPointer<QPushButton> &b : std::as_const(_busyButtons)) b->setEnabled(!busy);
}

void WrenpostSettingsScreen::setSaving(bool saving) {
  _saving = saving;
  setButtonBusy(_save, saving, _save->palette().color(QPalette::Disabled, QPalette::ButtonText));
}

// Tells only whether each secret is stored. The labels need setVisible(true) because field() hid
// them for want of text.
void WrenpostSettingsScreen::showSecretState() {
  const AppLocalizations &t = adminTexts(this);
  _secretHint->setText(_secretSet ? t.wrenpostSecretHintSet() : t.wrenpostSecretHintUnset());
  _secretHint->setVisible(true);
  _webhookSecretHint->setText(_webhookSecretSet ? t.wrenpostSecretHintSet() : t.wrenpostSecretHintUnset());
  _webhookSecretHint->setVisible(true);
}

// Fills the form from the backend and replaces unsaved edits. The waiting page covers the form and
// refresh is off meanwhile, so two loads do not overlap. The settings come first and the outbox
// second; a failure of either shows the error page, from which refresh starts again.
QCoro::Task<> WrenpostSettingsScreen::load() {
  QPointer<WrenpostSettingsScreen> self(this);
  _loading = true;
  _refresh->setEnabled(false);
  _body->setCurrentIndex(0);
  std::optional<QString> error;
  try {
    const WrenpostSettings settings = co_await _repo->fetchSettings();
    // The page may have been deleted during the wait; members must not be touched after that, and
    // `self` turns null to tell.
    if (!self) co_return;
    _apiUrl->setText(settings.apiUrl);
    _dispatchUrl->setText(settings.dispatchUrl);
    _tenant->setText(settings.tenantCode);
    _secretSet = settings.secretSet;
    _webhookSecretSet = settings.webhookSecretSet;
    _optouts->setText(adminTexts(this).wrenpostOptOutCount(settings.optoutCount));
    _languages = settings.languages;
    _eventKeys.clear();
    _enabled.clear();
    // These lists point at line edits that buildEvents() is about to delete, and it appends to
    // them, so they must be empty before it runs.
    _codeFields.clear();
    for (const WrenpostEvent &e : settings.events) {
      _eventKeys << e.event;
      _enabled.insert(e.event, e.enabled);
    }
    buildEvents();
    // A code of a language that is not offered gets no field, so it is not sent again.
    for (const WrenpostEvent &e : settings.events)
      for (auto &[lang, edit] : _codeFields[e.event]) edit->setText(e.codeFor(lang));
    showSecretState();
    const QList<WrenpostLogEntry> outbox = co_await _repo->fetchLog();
    if (!self) co_return;
    _outbox = outbox;
    showLog();
  } catch (const std::exception &failure) {
    error = humanizeError(failure);
  }
  if (!self) co_return;
  _loading = false;
  _refresh->setEnabled(true);
  if (error) _error->setText(*error);
  _body->setCurrentIndex(error ? 1 : 2);
}

// Replaces the event panels as one widget: deleting _events takes its children and their
// connections along, and deleting null on the first load does nothing.
void WrenpostSettingsScreen::buildEvents() {
  delete _events;
  _events = new QWidget();
  auto *eventsColumn = new QVBoxLayout(_events);
  eventsColumn->setContentsMargins(0, 0, 0, 0);
  const AppLocalizations &t = adminTexts(this);
  for (const QString &key : _eventKeys) {
    QVBoxLayout *content = nullptr;
    panel(eventsColumn, wrenpostEventLabel(t, key), &content, QStringLiteral("wrenpostEvent_") + key);
    auto *active = new QCheckBox(t.active());
    active->setObjectName(QStringLiteral("wrenpostActive"));
    // Set before the connection below, so the initial state does not write back to _enabled, which
    // persist() reads in place of the check box.
    active->setChecked(_enabled.value(key, false));
    connect(active, &QCheckBox::toggled, this, [this, key](bool on) { _enabled.insert(key, on); });
    content->addWidget(active);
    // operator[] creates the empty list for a new key. The reference holds only as long as nothing
    // else is inserted into the hash, so keep insertions out of this loop body.
    QList<std::pair<QString, QLineEdit *>> &fields = _codeFields[key];
    if (_languages.contains(QStringLiteral("*")))
      fields.append({QStringLiteral("*"), field(content, t.wrenpostFallbackCode(), QStringLiteral("wrenpostCode_*"), nullptr,
                                                t.wrenpostFallbackHint())});
    // Only if a language besides "*" is offered: {"*", "de"} has 2 > 1 and gets the group, {"*"}
    // has 1 > 1 and gets none, {"de"} has 1 > 0 and gets it.
    if (_languages.size() > (_languages.contains(QStringLiteral("*")) ? 1 : 0)) {
      QVBoxLayout *perLanguage = collapsible(content, t.wrenpostPerLanguage(), QStringLiteral("wrenpostPerLanguage"));
      for (const QString &lang : _languages)
        if (lang != QLatin1String("*")) fields.append({lang, field(perLanguage, lang.toUpper(), QStringLiteral("wrenpostCode_") + lang)});
    }
    // Fields in language order, as the backend lists them.
    std::stable_sort(fields.begin(), fields.end(), [this](const auto &a, const auto &b) {
      // The fallback was appended first wherever "*" stands in the list: with {"de", "*", "en"}
      // the fields arrive as *, de, en and leave as de, *, en.
      return _languages.indexOf(a.first) < _languages.indexOf(b.first);
    });
    QPushButton *send = button(content, t.wrenpostTestSend(), QStringLiteral("wrenpostTestSend"));
    // A refresh can rebuild the panels while an action runs, so a new button takes over the
    // current busy state; setBusy(false) enables it later.
    send->setEnabled(!_busy);
    _busyButtons << send;
    connect(send, &QPushButton::clicked, this, [this, key] { run(testSend(key), QStringLiteral("wrenpost test send")); });
  }
  _eventsColumn->addWidget(_events);
}

void WrenpostSettingsScreen::showLog() {
  const AppLocalizations &t = adminTexts(this);
  delete _log;
  _log = new QWidget();
  auto *column = new QVBoxLayout(_log);
  column->setContentsMargins(0, 4, 0, 0);
  if (_outbox.isEmpty()) column->addWidget(muted(t.wrenpostLogEmpty()));
  for (const WrenpostLogEntry &entry : _outbox) {
    auto *row = new QWidget();
    row->setObjectName(QStringLiteral("wrenpostLogRow"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    auto *mark = new QLabel();
    // The clock and the muted colour stand for pending and for a status not known here; "sending"
    // changes only the icon.
    QString icon = QStringLiteral("schedule");
    QColor colour = palette().color(QPalette::PlaceholderText);
    if (entry.status == QLatin1String("sent")) icon = QStringLiteral("check_circle"), colour = palette().color(QPalette::Highlight);
    else if (entry.status == QLatin1String("failed")) icon = QStringLiteral("error"), colour = palette().color(QPalette::BrightText);
    else if (entry.status == QLatin1String("sending")) icon = QStringLiteral("sync");
    mark->setPixmap(materialIconPixmap(icon, colour, 20));
    line->addWidget(mark, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout();
    auto *first = new QLabel(wrenpostLogTitle(t, entry));
    first->setObjectName(QStringLiteral("wrenpostLogTitle"));
    texts->addWidget(first);
    auto *second = muted(wrenpostLogDetail(t, entry));
    second->setObjectName(QStringLiteral("wrenpostLogDetail"));
    QFont small = second->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    second->setFont(small);
    texts->addWidget(second);
    line->addLayout(texts, 1);
    column->addWidget(row);
  }
  _logColumn->addWidget(_log);
}

// Saves the form and tells whether it was stored. The form is read before the first wait, so later
// typing does not alter what is sent. `silent` holds back only the success message; a failure is
// shown in either case, so callers just stop on false.
QCoro::Task<bool> WrenpostSettingsScreen::persist(bool silent) {
  QPointer<WrenpostSettingsScreen> self(this);
  setSaving(true);
  const std::optional<QString> secret = typedSecret(_secret);
  const std::optional<QString> webhookSecret = typedSecret(_webhookSecret);
  QList<WrenpostEvent> events;
  for (const QString &key : _eventKeys) {
    WrenpostEvent e;
    e.event = key;
    e.enabled = _enabled.value(key, false);
    // An emptied field is not skipped but goes along as an empty code, so saveSettings() sees the
    // removal.
    for (const auto &[lang, edit] : _codeFields.value(key)) e.codes.append({lang, edit->text().trimmed()});
    events << e;
  }
  bool stored = false;
  try {
    co_await _repo->saveSettings(_apiUrl->text().trimmed(), _dispatchUrl->text().trimmed(), _tenant->text().trimmed(),
                                 secret, webhookSecret, events);
    stored = true;
  } catch (const std::exception &failure) {
    if (self && _snack) _snack(humanizeError(failure));
  }
  if (!self) co_return stored;
  if (stored) {
    _secret->clear();
    _webhookSecret->clear();
    // Only a typed secret changes the flag. A blank field says nothing about what is stored, so it
    // must not reset it.
    if (secret) _secretSet = true;
    if (webhookSecret) _webhookSecretSet = true;
    showSecretState();
    if (!silent && _snack) _snack(adminTexts(this).saved());
  }
  setSaving(false);
  co_return stored;
}

// Saves first, as the test takes no arguments and so cannot see unsaved input. When the save
// fails, `message` stays empty, because persist() has already shown the reason.
QCoro::Task<> WrenpostSettingsScreen::testConnection() {
  QPointer<WrenpostSettingsScreen> self(this);
  setBusy(true);
  QString message;
  try {
    if (co_await persist(true)) {
      const WrenpostTestResult result = co_await _repo->testConnection();
      if (self) message = wrenpostConnectionMessage(adminTexts(this), result);
    }
  } catch (const std::exception &failure) {
    message = humanizeError(failure);
  }
  if (!self) co_return;
  if (!message.isEmpty() && _snack) _snack(message);
  setBusy(false);
}

QCoro::Task<> WrenpostSettingsScreen::testSend(QString event) {
  QPointer<WrenpostSettingsScreen> self(this);
  setBusy(true);
  const bool stored = co_await persist(true);
  if (!self) co_return;
  // Not busy while the dialog waits for a person; it is set again once there is something to send.
  setBusy(false);
  if (!stored) co_return;
  const std::optional<TestSendChoice> choice = co_await askTestSend(wrenpostEventLabel(adminTexts(this), event), _languages);
  if (!self || !choice) co_return;
  setBusy(true);
  try {
    // The repository takes the fallback as no language: "*" becomes none, "de" stays "de".
    const std::optional<QString> lang =
        choice->lang == QLatin1String("*") ? std::nullopt : std::optional<QString>(choice->lang);
    const WrenpostTestResult result = co_await _repo->testSend(choice->email, event, lang);
    if (!self) co_return;
    if (_snack) _snack(wrenpostTestSendMessage(adminTexts(this), result));
    co_await reloadLog();
  } catch (const std::exception &failure) {
    if (self && _snack) _snack(humanizeError(failure));
  }
  if (self) setBusy(false);
}

// Same course as the test send but without a dialog: save, run the queue, report the number,
// reread the outbox. A failed save skips to the end, where the buttons are enabled again.
QCoro::Task<> WrenpostSettingsScreen::processQueue() {
  QPointer<WrenpostSettingsScreen> self(this);
  setBusy(true);
  try {
    if (co_await persist(true)) {
      const int processed = co_await _repo->processQueue();
      if (!self) co_return;
      if (_snack) _snack(adminTexts(this).wrenpostProcessed(processed));
      co_await reloadLog();
    }
  } catch (const std::exception &failure) {
    if (self && _snack) _snack(humanizeError(failure));
  }
  if (self) setBusy(false);
}

// Refreshes only the outbox, unlike load(), so the form stays in view with its edits. It catches
// nothing: a failed fetch goes to the caller's catch, and the old rows stay because _outbox and
// the widget change only after the fetch.
QCoro::Task<> WrenpostSettingsScreen::reloadLog() {
  QPointer<WrenpostSettingsScreen> self(this);
  const QList<WrenpostLogEntry> outbox = co_await _repo->fetchLog();
  if (!self) co_return;
  _outbox = outbox;
  showLog();
}
