/*
 * Shows the shell's messages, menus, dialogs and pushed pages in one window. The dialogs and menus
 * are coroutines: each builds its widgets, opens them without blocking and resumes when the user
 * has closed them, handing back the choice or nothing. The dialogs built here go through one
 * shared run step, which together with the menus keeps a count of what is open, so that the shell
 * can tell whether it is on top. A choice is kept in a shared value outside the widgets, because
 * these may already be deleted when the coroutine resumes. The two kinds of message replace each
 * other, and a pushed page lives in the page stack until its back button removes it.
 */
#include "app/shell/widget_shell_dialogs.h"

#include "app/lock/app_unlock.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QCompleter>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QStringListModel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>
#include <utility>

#include "app/backend/auth_client.h"
#include "app/blocks/menu_icon_size.h"
#include "app/backend/backend_client.h"
#include "app/l10n/app_localizations.h"
#include "app/lock/app_unlock.h"
#include "app/settings/app_settings.h"
#include "app/shell/shell_layout.h"
#include "app/shell/shortcut_overview.h"
#include "app/theme/button_kind.h"
#include "app/theme/material_icons.h"
#include "app/theme/theme_style.h"
#include "app/widgets/confirm_dialog.h"
#include "app/widgets/shell_dialogs.h"
#include "app/widgets/popup_placement.h"
#include "engine/infra/clock.h"

namespace detail_widget_shell_dialogs {

constexpr int defaultMessageMs = 4000;
// A reader takes in some fifteen characters a second: a long message stays until it can have been
// read (up to half a minute), a short one the usual time.
constexpr int readingStartMs = 1000;
// With the start time above, 50 characters come to 1000 + 50 * 60 = 4000 ms, just the default.
// Longer texts stay longer, and from 484 characters on the limit below applies.
constexpr int readingMsPerCharacter = 60;
constexpr int longestMessageMs = 30000;

// Returns the longer of the wanted time and the reading time; zero or less in `asked` means the
// default. The upper limit holds for the reading time alone: 100 characters with nothing asked
// give 7000 ms, while an asked 60000 ms stays 60000. The sum is clamped as a qsizetype before it
// is narrowed, so a huge text cannot overflow the int.
int messageShownMs(const QString &text, int asked) {
  const qsizetype reading = readingStartMs + text.size() * readingMsPerCharacter;
  return std::max(asked > 0 ? asked : defaultMessageMs, int(std::min<qsizetype>(reading, longestMessageMs)));
}

// The common start of the dialogs here, apart from the confirmation, which has a class of its own.
// Callers keep the result in a QPointer, since the dialog can be gone before they resume.
QDialog *makeDialog(QWidget *window, const QString &title) {
  auto *dialog = new QDialog(window);
  deleteAfterAnswer(dialog);
  dialog->setWindowTitle(title);
  dialog->setModal(true);
  return dialog;
}

// The page shown for a screen that later work builds.
QWidget *notAvailablePage(const AppLocalizations &t, QWidget *parent) {
  // pushScreen falls back to this page when no factory is set or the factory returns null, so a
  // pushed page always has content.
  auto *page = new QWidget(parent);
  page->setObjectName(QStringLiteral("notAvailableYet"));
  auto *column = new QVBoxLayout(page);
  column->setAlignment(Qt::AlignCenter);
  auto *icon = new QLabel(page);
  icon->setPixmap(materialIconPixmap(QStringLiteral("construction"), page->palette().color(QPalette::PlaceholderText), 48));
  column->addWidget(icon, 0, Qt::AlignHCenter);
  auto *title = new QLabel(t.notAvailableYet(), page);
  QFont f = title->font();
  f.setPixelSize(20);
  f.setWeight(QFont::DemiBold);
  title->setFont(f);
  column->addWidget(title, 0, Qt::AlignHCenter);
  column->addWidget(new QLabel(t.notAvailableYetBody(), page), 0, Qt::AlignHCenter);
  return page;
}

// The dialog's column with its title on top, `pixelSize` high.
QVBoxLayout *titledColumn(QDialog *dialog, const QString &title, int pixelSize) {
  // Constructing the layout with the dialog as parent installs it as the dialog's layout, so this
  // may be called once per dialog. Callers add their rows below the title in the order they should
  // appear.
  auto *column = new QVBoxLayout(dialog);
  auto *heading = new QLabel(title, dialog);
  QFont f = heading->font();
  f.setPixelSize(pixelSize);
  heading->setFont(f);
  column->addWidget(heading);
  return column;
}

// One row of a bottom sheet: 48 high, its icon (none for an empty name) and label.
void addSheetRow(QListWidget &list, const QString &icon, const QColor &ink, const QString &label, const QString &value) {
  // Giving the list as parent appends the item at once and makes the list its owner, so the order
  // of the calls is the order of the rows.
  auto *item = new QListWidgetItem(icon.isEmpty() ? QIcon() : materialIcon(icon, ink, 20), label, &list);
  // This value, not the label, is what runSheet returns when the row is clicked.
  item->setData(Qt::UserRole, value);
  item->setSizeHint(QSize(0, 48));
}

// A thin line between a sheet's rows, which cannot be chosen.
void addSheetLine(QListWidget &list, const QColor &line) {
  auto *item = new QListWidgetItem(&list);
  // Without the enabled flag the row cannot be selected, and the click handler in runSheet tests
  // that same flag to ignore it.
  item->setFlags(Qt::NoItemFlags);
  item->setSizeHint(QSize(0, 1));
  item->setBackground(line);
}

}  // namespace detail_widget_shell_dialogs

// The window becomes the QObject parent, so this object is deleted with it at the latest. The base
// is initialised before the members, so deps.window is read before deps is moved from.
WidgetShellDialogs::WidgetShellDialogs(WidgetShellDialogsDeps deps) : QObject(deps.window), _deps(std::move(deps)) {
  _message = new QLabel(_deps.window);
  _message->setObjectName(QStringLiteral("shellMessage"));
  // Messages are plain text (note titles among them), with their line breaks.
  _message->setTextFormat(Qt::PlainText);
  _message->setWordWrap(true);
  _message->setMargin(12);
  _message->setMaximumWidth(560);
  _message->setStyleSheet(QStringLiteral("#shellMessage { background: %1; color: %2; border-radius: 6px; }")
                              .arg(_deps.window->palette().color(QPalette::ToolTipBase).name(),
                                   _deps.window->palette().color(QPalette::ToolTipText).name()));
  _message->hide();
  _messageTimer = _deps.clock->createTimer();
  connect(_messageTimer.get(), &ClockTimer::timeout, this, [this] { _message->hide(); });

  _actionMessage = new QWidget(_deps.window);
  _actionMessage->setObjectName(QStringLiteral("shellActionMessage"));
  // Makes the style draw this plain widget's background, as the style sheet below asks.
  _actionMessage->setAttribute(Qt::WA_StyledBackground);
  // The action reads on the inverse surface in the inverse primary colour.
  _actionMessage->setStyleSheet(QStringLiteral("#shellActionMessage { background: %1; border-radius: 6px; } "
                                               "#shellActionMessage QLabel { color: %2; } "
                                               "#shellActionMessage QPushButton { color: %3; }")
                                    .arg(_deps.window->palette().color(QPalette::ToolTipBase).name(),
                                         _deps.window->palette().color(QPalette::ToolTipText).name(),
                                         QColor::fromRgba(schemeOfPalette(_deps.window->palette()).inversePrimary)
                                             .name()));
  auto *row = new QHBoxLayout(_actionMessage);
  row->setContentsMargins(12, 6, 6, 6);
  _actionText = new QLabel(_actionMessage);
  _actionText->setTextFormat(Qt::PlainText);
  _actionText->setWordWrap(true);
  _actionText->setMaximumWidth(440);
  row->addWidget(_actionText, 1);
  _actionButton = new QPushButton(_actionMessage);
  _actionButton->setObjectName(QStringLiteral("shellMessageAction"));
  setButtonKind(_actionButton, ButtonKind::text);
  _actionButton->setCursor(Qt::PointingHandCursor);
  row->addWidget(_actionButton);
  _actionMessage->hide();
  // The action is taken out of _action before it runs. If it calls showActionMessage, the new
  // action stored there is therefore kept, and a second click finds nothing to run.
  connect(_actionButton, &QPushButton::clicked, this, [this] {
    _actionMessage->hide();
    // The action may show a message of its own: it runs after this one is gone.
    if (std::function<void()> run = std::exchange(_action, {})) run();
  });
}

// Defined here because the header only declares ClockTimer, and the unique_ptr needs the complete
// type to delete it.
WidgetShellDialogs::~WidgetShellDialogs() = default;

// The count covers both dialogs run through runDialog and menus run through runMenu. Without a
// page stack only the count decides.
bool WidgetShellDialogs::shellOnTop() const {
  return _openDialogs == 0 && (!_deps.pages || _deps.pages->currentIndex() == 0);
}

// The text must be set before this call, as the size comes from it. The message is centred with a
// gap of 24 below it: 300 by 40 in a window of 1000 by 700 lands at x = 350, y = 636. Raising it
// puts it above its sibling widgets, such as a page pushed meanwhile.
void WidgetShellDialogs::placeMessage(QWidget *message) {
  message->adjustSize();
  const QWidget *w = _deps.window;
  const QSize s = message->sizeHint().boundedTo(QSize(560, 400));
  message->setGeometry((w->width() - s.width()) / 2, w->height() - s.height() - 24, s.width(), s.height());
  message->show();
  message->raise();
}

// Unlike a plain message this one has no timer: it stays until its button is clicked, another
// message replaces it or clearMessages runs. An action still waiting from an earlier message is
// dropped without being run.
void WidgetShellDialogs::showActionMessage(const QString &text, const QString &action, std::function<void()> run) {
  _messageTimer->stop();
  _message->hide();
  _action = std::move(run);
  _actionText->setText(text);
  _actionButton->setText(action);
  placeMessage(_actionMessage);
}

// Replaces whatever message is showing; a pending action is discarded, not run. A duration of 0
// leaves the time to the length of the text.
void WidgetShellDialogs::showMessage(const QString &text, int durationMs) {
  _actionMessage->hide();
  _action = {};
  _message->setText(text);
  placeMessage(_message);
  // Restarting the timer gives the new message its full time, instead of what was left of the
  // previous one's.
  _messageTimer->stop();
  _messageTimer->start(detail_widget_shell_dialogs::messageShownMs(text, durationMs));
}

void WidgetShellDialogs::clearMessages() {
  _messageTimer->stop();
  _message->hide();
  _actionMessage->hide();
  _action = {};
}

// A QCoro task starts running when it is called, so the count is raised and the dialog is open by
// the time the caller gets the task back. Callers rely on this to set the focus before they wait.
// The dialog must not be null.
QCoro::Task<int> WidgetShellDialogs::runDialog(QPointer<QDialog> dialog) {
  ++_openDialogs;
  // The window can be closed during the wait and take this object with it, so the count is only
  // lowered if the object is still there.
  QPointer<WidgetShellDialogs> self(this);
  dialog->open();
  auto finished = qCoro(dialog.data(), &QDialog::finished);
  const int result = co_await std::move(finished);
  if (self) --_openDialogs;
  co_return result;
}

// Returns nothing when the dialog is cancelled, but an empty string when it is accepted with an
// empty field, so callers can tell the two apart. The label above the field is left out when
// empty.
QCoro::Task<std::optional<QString>> WidgetShellDialogs::askText(QString title, QString hint, bool secret,
                                                                QString initial, QString okLabel, QString label) {
  QPointer<QDialog> dialog = detail_widget_shell_dialogs::makeDialog(_deps.window, title);
  QVBoxLayout *column = detail_widget_shell_dialogs::titledColumn(dialog, title, 18);
  if (!label.isEmpty()) column->addWidget(new QLabel(label, dialog));
  auto *field = new QLineEdit(initial, dialog);
  field->setObjectName(QStringLiteral("dialogField"));
  field->setPlaceholderText(hint);
  if (secret) field->setEchoMode(QLineEdit::Password);
  field->setMinimumWidth(static_cast<int>(dialogContentWidth(_deps.window, 320)));
  column->addWidget(field);
  auto *buttons = new QDialogButtonBox(dialog);
  const AppLocalizations &t = _deps.texts();
  buttons->addButton(t.cancel(), QDialogButtonBox::RejectRole);
  QPushButton *ok = buttons->addButton(okLabel, QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  column->addWidget(buttons);
  // The text is copied while the dialog is being accepted and the field surely exists. After the
  // wait the field may be deleted, so only this shared copy is read then.
  auto text = std::make_shared<QString>();
  connect(dialog, &QDialog::accepted, dialog, [text, field] { *text = field->text(); });
  auto running = runDialog(dialog);
  // The dialog is already open here, since runDialog runs up to its first wait when called.
  field->setFocus();
  const int result = co_await std::move(running);
  if (result != QDialog::Accepted) co_return std::nullopt;
  co_return *text;
}

LockPromptContext WidgetShellDialogs::lockPromptContext() {
  LockPromptContext context;
  context.view = _deps.window;
  context.clock = _deps.clock;
  context.settings = _deps.settings;
  context.backend = _deps.backend;
  // The two callbacks may be held for longer than this object lives; through the guarded pointer
  // they then do nothing.
  QPointer<WidgetShellDialogs> self(this);
  context.showMessage = [self](const QString &text) {
    if (self) self->showMessage(text);
  };
  context.clearMessages = [self] {
    if (self) self->clearMessages();
  };
  return context;
}

// Without settings the answer is false and nobody is asked. The title stays in this coroutine's
// frame until the prompt has been answered.
QCoro::Task<bool> WidgetShellDialogs::unlock(QString title) {
  if (!_deps.settings) co_return false;
  auto asking = app_lock::unlock(lockPromptContext(), title);
  co_return co_await std::move(asking);
}

// A thin pass to app_lock, which takes the check before the title, the other way round from here.
QCoro::Task<bool> WidgetShellDialogs::promptCheckPin(QString title, std::function<QCoro::Task<bool>(QString)> check,
                                                     std::function<QCoro::Task<bool>()> onForgot) {
  auto asking = app_lock::promptCheckPin(lockPromptContext(), std::move(check), title, std::move(onForgot));
  co_return co_await std::move(asking);
}

QCoro::Task<bool> WidgetShellDialogs::reauthenticate() {
  auto asking = app_lock::reauthenticate(lockPromptContext());
  co_return co_await std::move(asking);
}

QCoro::Task<std::optional<QString>> WidgetShellDialogs::promptNewPin() {
  auto asking = app_lock::promptNewPin(lockPromptContext());
  co_return co_await std::move(asking);
}

// Returns the value of the entry chosen, "__menu_back__" for the back row, or nothing when the
// menu is closed without a choice. Submenus are not opened here: a group entry returns its value
// like the others, and the caller has to act on it.
QCoro::Task<std::optional<QString>> WidgetShellDialogs::runMenu(QList<ShellMenuEntry> entries, QRect at,
                                                                 bool withBack) {
  QPointer<QMenu> menu = new QMenu(_deps.window);
  menu->setObjectName(QStringLiteral("shellMenu"));
  // The menu deletes itself when it closes, so the choice is kept in the shared value below and
  // not read from the menu afterwards.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  auto chosen = std::make_shared<std::optional<QString>>();
  setMenuIconRows(*menu, shell_layout::menuRowHeight, shell_layout::menuIconSize, shell_layout::menuIconGap);
  const QColor ink = _deps.window->palette().color(QPalette::WindowText);
  for (const ShellMenuEntry &e : entries) {
    if (e.divider) menu->addSeparator();
    // "&" in a label is text, not the mark of a keyboard accelerator.
    QString label = e.label;
    // For example "R&D" becomes "R&&D", which the menu draws as "R&D"; a single "&" would vanish
    // and underline the D.
    label.replace(QLatin1Char('&'), QStringLiteral("&&"));
    const QIcon icon = e.icon.isEmpty() ? QIcon() : materialIcon(e.icon, ink, shell_layout::menuIconSize);
    QAction *a = menu->addAction(icon, e.group ? label + QStringLiteral("  \u203A") : label);
    a->setData(e.value);
  }
  if (withBack) {
    menu->addSeparator();
    QAction *back =
        menu->addAction(materialIcon(QStringLiteral("arrow_back"), ink, shell_layout::menuIconSize), _deps.texts().back());
    // runSheet uses the same string for its back row, so callers need one test for both forms. No
    // entry may carry it as its own value.
    back->setData(QStringLiteral("__menu_back__"));
  }
  connect(menu, &QMenu::triggered, menu, [chosen](QAction *a) { *chosen = a->data().toString(); });
  // Menus do not pass through runDialog, so they raise and lower the count themselves.
  ++_openDialogs;
  QPointer<WidgetShellDialogs> self(this);
  popUpMenuAt(menu, at);
  // The wait begins after the menu has been popped up, so popUpMenuAt has to return while the menu
  // is still open; a hide before this point would be missed.
  auto hidden = qCoro(menu.data(), &QMenu::aboutToHide);
  co_await std::move(hidden);
  // The triggered signal follows the hide within the same event.
  auto settle = _deps.clock->sleep(0);
  co_await std::move(settle);
  if (self) --_openDialogs;
  co_return *chosen;
}

// The window's width picks the form: from menuPopupFrom upwards a popup menu, below it a sheet.
// The return values mean the same in both. The title appears only in the sheet; the popup ignores
// it.
QCoro::Task<std::optional<QString>> WidgetShellDialogs::showMenu(std::optional<QString> title,
                                                                  QList<ShellMenuEntry> entries, bool withBack) {
  QWidget *anchor = _deps.menuAnchor;
  if (_deps.window->width() >= shell_layout::menuPopupFrom) {
    // At the menu's button (at the window's right edge it opens leftwards from there); without one,
    // at the top right corner of the window.
    const QRect at = anchor && anchor->isVisible()
                         ? globalRect(anchor)
                         : QRect(_deps.window->mapToGlobal(QPoint(_deps.window->width() - 9, 55)), QSize(1, 1));
    auto running = runMenu(std::move(entries), at, withBack);
    co_return co_await std::move(running);
  }
  // Narrow windows: a list from the bottom, with the submenu's title.
  auto running = runSheet(std::move(title), std::move(entries), withBack);
  co_return co_await std::move(running);
}

// Always the sheet form, whatever the window's width, without title or back row.
QCoro::Task<std::optional<QString>> WidgetShellDialogs::showSheet(QList<ShellMenuEntry> entries) {
  auto running = runSheet(std::nullopt, std::move(entries), false);
  co_return co_await std::move(running);
}

// A click on a row stores its value and accepts the dialog. Closing the sheet in another way
// leaves the shared value empty, so the caller gets nothing.
QCoro::Task<std::optional<QString>> WidgetShellDialogs::runSheet(std::optional<QString> title,
                                                                  QList<ShellMenuEntry> entries, bool withBack) {
  QPointer<QDialog> sheet = detail_widget_shell_dialogs::makeDialog(_deps.window, title.value_or(QString()));
  sheet->setObjectName(QStringLiteral("menuSheet"));
  auto *column = new QVBoxLayout(sheet);
  if (title) {
    auto *heading = new QLabel(*title, sheet);
    QFont f = heading->font();
    f.setWeight(QFont::DemiBold);
    heading->setFont(f);
    column->addWidget(heading);
  }
  auto *list = new QListWidget(sheet);
  const QColor ink = _deps.window->palette().color(QPalette::WindowText);
  const QColor line = _deps.window->palette().color(QPalette::Mid);
  // A divider belongs to the entry below it, so its line is added first. Labels go in unchanged,
  // because a list item, unlike a menu entry, shows "&" as it is.
  for (const ShellMenuEntry &e : entries) {
    if (e.divider) detail_widget_shell_dialogs::addSheetLine(*list, line);
    detail_widget_shell_dialogs::addSheetRow(*list, e.icon, ink, e.group ? e.label + QStringLiteral("  \u203A") : e.label,
                                             e.value);
  }
  if (withBack)
    detail_widget_shell_dialogs::addSheetRow(*list, QStringLiteral("arrow_back"), ink, _deps.texts().back(),
                                             QStringLiteral("__menu_back__"));
  column->addWidget(list);
  auto chosen = std::make_shared<std::optional<QString>>();
  connect(list, &QListWidget::itemClicked, sheet, [chosen, sheet](QListWidgetItem *item) {
    if (!(item->flags() & Qt::ItemIsEnabled)) return;
    *chosen = item->data(Qt::UserRole).toString();
    if (sheet) sheet->accept();
  });
  int rows = 0;
  // Adds up the height hints set by the row helpers, 48 for an entry and 1 for a line. Five
  // entries, one line and a back row give 6 * 48 + 1 = 289.
  for (int i = 0; i < list->count(); ++i) rows += list->item(i)->sizeHint().height();
  // The sheet is as high as its rows plus 88, but at most 85 percent of the window. In a window
  // 600 high the 289 from above give 377, while twenty entries would need 1048 and are held to
  // 510, so the list scrolls.
  const int height = std::min(static_cast<int>(_deps.window->height() * 0.85), rows + 48 + 40);
  // The dialog is a window of its own, so its place is given in global coordinates: the full width
  // of the parent, bottom edges level.
  sheet->setGeometry(QRect(_deps.window->mapToGlobal(QPoint(0, _deps.window->height() - height)),
                           QSize(_deps.window->width(), height)));
  auto running = runDialog(sheet);
  // The dialog's result is not needed: the shared value is set exactly when a row was chosen.
  co_await std::move(running);
  co_return *chosen;
}

QCoro::Task<std::optional<QString>> WidgetShellDialogs::showContextMenu(QList<ShellMenuEntry> entries,
                                                                         QPoint globalPos) {
  auto running = runMenu(std::move(entries), QRect(globalPos, QSize(1, 1)), false);
  co_return co_await std::move(running);
}

// Completes however the notice is closed, by its button or by Escape, since there is nothing to
// answer.
QCoro::Task<> WidgetShellDialogs::showOfflineStart() {
  const AppLocalizations &t = _deps.texts();
  QPointer<QDialog> dialog = detail_widget_shell_dialogs::makeDialog(_deps.window, t.offlineStartTitle());
  dialog->setObjectName(QStringLiteral("offlineStart"));
  auto *column = new QVBoxLayout(dialog);
  auto *icon = new QLabel(dialog);
  icon->setPixmap(materialIconPixmap(QStringLiteral("cloud_off"), _deps.window->palette().color(QPalette::Highlight), 32));
  column->addWidget(icon, 0, Qt::AlignHCenter);
  auto *title = new QLabel(t.offlineStartTitle(), dialog);
  QFont f = title->font();
  f.setPixelSize(20);
  title->setFont(f);
  column->addWidget(title);
  auto *body = new QLabel(t.offlineStartBody(), dialog);
  body->setWordWrap(true);
  // The fixed width tells the wrapped text where to break, and its height follows from that.
  body->setFixedWidth(static_cast<int>(dialogContentWidth(_deps.window, 440)));
  column->addWidget(body);
  auto *ok = new QPushButton(t.offlineStartOk(), dialog);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  column->addWidget(ok, 0, Qt::AlignRight);
  auto running = runDialog(dialog);
  co_await std::move(running);
}

// Returns the code of the row clicked, such as "de", also when it is the current one, and nothing
// on cancel. Storing and applying the language is left to the caller.
QCoro::Task<std::optional<QString>> WidgetShellDialogs::chooseLanguage(QString current) {
  // Each language is named in itself, so users find theirs whatever the window's language is. Only
  // the code is compared and returned.
  static const std::pair<const char *, const char *> languages[] = {
      {"en", "English"}, {"es", "Espa\u00F1ol"},  {"fr", "Fran\u00E7ais"}, {"pt", "Portugu\u00EAs"},
      {"de", "Deutsch"}, {"it", "Italiano"}, {"nl", "Nederlands"}};
  const AppLocalizations &t = _deps.texts();
  QPointer<QDialog> dialog = detail_widget_shell_dialogs::makeDialog(_deps.window, t.language());
  dialog->setObjectName(QStringLiteral("languagePicker"));
  QVBoxLayout *column = detail_widget_shell_dialogs::titledColumn(dialog, t.language(), 20);
  auto *list = new QListWidget(dialog);
  const QColor accent = _deps.window->palette().color(QPalette::Highlight);
  // Every row keeps the check mark's room, so that the names stand in one line.
  QPixmap blank(18, 18);
  // A new pixmap's content is undefined until it is filled.
  blank.fill(Qt::transparent);
  list->setIconSize(QSize(18, 18));
  for (const auto &[code, name] : languages) {
    auto *item = new QListWidgetItem(QString::fromUtf8(name), list);
    item->setData(Qt::UserRole, QString::fromLatin1(code));
    // The comparison is exact: "pt" marks its row, but a code with a region, such as "pt-BR",
    // would mark none.
    item->setIcon(current == QLatin1String(code) ? materialIcon(QStringLiteral("check"), accent, 18) : QIcon(blank));
  }
  column->addWidget(list);
  // Cancel, like Escape, leaves the language as it is.
  auto *buttons = new QDialogButtonBox(dialog);
  addTextButton(buttons, t.cancel())->setObjectName(QStringLiteral("languageCancel"));
  connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  column->addWidget(buttons);
  auto chosen = std::make_shared<std::optional<QString>>();
  connect(list, &QListWidget::itemClicked, dialog, [chosen, dialog](QListWidgetItem *item) {
    *chosen = item->data(Qt::UserRole).toString();
    if (dialog) dialog->accept();
  });
  auto running = runDialog(dialog);
  co_await std::move(running);
  co_return *chosen;
}

void WidgetShellDialogs::showShortcuts() { showShortcutOverview(_deps.window, _deps.texts()); }

// Starts from the current search text. An accepted empty field returns an empty string, which
// differs from cancelling.
QCoro::Task<std::optional<QString>> WidgetShellDialogs::phoneSearch(QString current) {
  const AppLocalizations &t = _deps.texts();
  auto asking = askText(t.search(), t.searchHint(), false, current, t.search());
  co_return co_await std::move(asking);
}

// The same text dialog with a label above the field and no placeholder in it.
QCoro::Task<std::optional<QString>> WidgetShellDialogs::prompt(QString title, QString label, QString initial,
                                                               QString okLabel) {
  auto asking = askText(title, QString(), false, initial, okLabel, label);
  co_return co_await std::move(asking);
}

// There are two ways to answer: saving the typed text, or picking a suggestion, which closes the
// dialog at once with that tag. Cancelling returns nothing. A saved empty field comes back as an
// empty string, so the caller has to deal with it.
QCoro::Task<std::optional<QString>> WidgetShellDialogs::addTag(std::function<QStringList(const QString &)> suggest) {
  const AppLocalizations &t = _deps.texts();
  QPointer<QDialog> dialog = detail_widget_shell_dialogs::makeDialog(_deps.window, t.addTag());
  dialog->setObjectName(QStringLiteral("addTagDialog"));
  QVBoxLayout *column = detail_widget_shell_dialogs::titledColumn(dialog, t.addTag(), 18);
  auto *field = new QLineEdit(dialog);
  field->setObjectName(QStringLiteral("dialogField"));
  field->setPlaceholderText(t.addTag());
  field->setMinimumWidth(static_cast<int>(dialogContentWidth(_deps.window, 320)));
  auto *model = new QStringListModel(dialog);
  auto *completer = new QCompleter(model, dialog);
  // The list is already filtered by `suggest`; the completer only shows it.
  completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
  // The completer is only attached to the field for placing its popup, not installed with the
  // field's setCompleter. It therefore neither reacts to typing nor writes a pick into the field;
  // the handlers below do both jobs.
  completer->setWidget(field);
  column->addWidget(field);
  auto *buttons = new QDialogButtonBox(dialog);
  buttons->addButton(t.cancel(), QDialogButtonBox::RejectRole);
  QPushButton *save = buttons->addButton(t.save(), QDialogButtonBox::AcceptRole);
  save->setDefault(true);
  column->addWidget(buttons);
  auto answer = std::make_shared<QString>();
  connect(buttons, &QDialogButtonBox::accepted, dialog, [dialog, field, answer] {
    *answer = field->text();
    dialog->accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  // textEdited reports only the user's own edits. The model is refilled before the popup opens, so
  // it shows the suggestions for the present text; an empty list, or no `suggest` at all, closes
  // the popup.
  connect(field, &QLineEdit::textEdited, dialog, [model, completer, suggest](const QString &typed) {
    const QStringList list = suggest ? suggest(typed) : QStringList();
    model->setStringList(list);
    if (list.isEmpty()) completer->popup()->hide();
    else completer->complete();
  });
  // The signal has an overload for a model index, so the one carrying the text is named
  // explicitly. The answer is the picked tag, not the part typed so far.
  connect(completer, qOverload<const QString &>(&QCompleter::activated), dialog, [dialog, answer](const QString &tag) {
    *answer = tag;
    dialog->accept();
  });
  auto running = runDialog(dialog);
  field->setFocus();
  const int result = co_await std::move(running);
  if (result != QDialog::Accepted) co_return std::nullopt;
  co_return *answer;
}

// True only when the confirm button was used; cancelling or Escape gives false.
QCoro::Task<bool> WidgetShellDialogs::confirm(QString title, QString body, QString okLabel, bool destructive,
                                              QString cancelLabel) {
  auto *question = new ConfirmDialog(
      _deps.window, {title, body, cancelLabel.isEmpty() ? _deps.texts().cancel() : cancelLabel, okLabel, destructive,
                     QString()});
  // A cancel label of the caller's own also makes cancel the default button, so Enter picks it.
  // Auto-default is switched off on the confirm button, so that it does not take over as the
  // default when it gets the focus.
  if (!cancelLabel.isEmpty()) {
    question->confirmButton()->setAutoDefault(false);
    question->cancelButton()->setDefault(true);
  }
  QPointer<QDialog> dialog = question;
  deleteAfterAnswer(dialog);
  auto running = runDialog(dialog);
  const int result = co_await std::move(running);
  co_return result == QDialog::Accepted;
}

void WidgetShellDialogs::openScreen(ShellScreen screen) { pushScreen(screen); }

// Completes once the pushed page has been deleted. It returns at once when no page was pushed,
// because an action ran instead or there is no page stack.
QCoro::Task<> WidgetShellDialogs::openScreenUntilClosed(ShellScreen screen) {
  QPointer<QWidget> page = pushScreen(screen);
  if (!page) co_return;
  // Not the page's own `destroyed`: its awaiter is delivered to the page, and a page that is gone
  // receives nothing, so the wait never ended. A timer of this wait relays the end.
  QTimer closed;
  closed.setSingleShot(true);
  // The timer lives in this coroutine's frame and is also the connection's receiver, so the
  // reference captured here cannot be used after the timer is gone. With a delay of 0 the wait
  // resumes from the event loop, not in the middle of the page's destruction.
  connect(page, &QObject::destroyed, &closed, [&closed] { closed.start(0); });
  co_await qCoro(&closed, &QTimer::timeout);
}

// The action is tried first and runs even without a page stack. Otherwise the page gets a bar with
// a back button above the screen's content and becomes the current page.
QWidget *WidgetShellDialogs::pushScreen(ShellScreen screen) {
  if (_deps.runScreenAction && _deps.runScreenAction(screen)) return nullptr;
  if (!_deps.pages) return nullptr;
  const AppLocalizations &t = _deps.texts();
  auto *page = new QWidget(_deps.pages);
  page->setObjectName(QStringLiteral("pushedPage"));
  auto *column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  auto *bar = new QWidget(page);
  auto *row = new QHBoxLayout(bar);
  row->setContentsMargins(8, 8, 8, 8);
  auto *back = new QToolButton(bar);
  back->setObjectName(QStringLiteral("pageBack"));
  back->setAutoRaise(true);
  back->setIcon(materialIcon(QStringLiteral("arrow_back"), page->palette().color(QPalette::WindowText), 22));
  back->setToolTip(_deps.texts().back());
  row->addWidget(back);
  row->addStretch(1);
  column->addWidget(bar);
  QWidget *content = _deps.makeScreen ? _deps.makeScreen(screen, page) : nullptr;
  if (!content) content = detail_widget_shell_dialogs::notAvailablePage(t, page);
  // A screen with its own top bar must set this property before makeScreen returns, as it is read
  // only here; unset counts as false. Hiding the bar hides the back button too, so such a screen
  // needs its own way to close the page.
  bar->setVisible(!content->property("ownTopBar").toBool());
  column->addWidget(content, 1);
  _deps.pages->addWidget(page);
  _deps.pages->setCurrentWidget(page);
  // The guarded copy lets the handler notice that the stack has been deleted.
  QPointer<QStackedWidget> pages = _deps.pages;
  connect(back, &QToolButton::clicked, page, [pages, page] {
    if (!pages) return;
    // Removing the page from the stack does not delete it. The deletion is deferred because the
    // clicked button is inside the page and is still sending its signal; it is also what ends the
    // wait in openScreenUntilClosed.
    pages->removeWidget(page);
    page->deleteLater();
  });
  return page;
}
