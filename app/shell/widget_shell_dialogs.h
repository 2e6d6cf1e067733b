#pragma once
// The running app's answers to ShellDialogService: transient messages at the bottom of the window,
// popup menus (bottom-sheet style lists on narrow windows), the PIN and password prompts, the
// offline notice, the language list, the phone search dialog and pushed pages. Every dialog is
// awaited through its `finished` signal; nothing spins a nested event loop.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/lock/app_pin_prompts.h"
#include "app/widgets/shell_dialog_service.h"

class AppLocalizations;
class AppSettings;
class BackendClient;
class Clock;
class ClockTimer;
class QDialog;
class QLabel;
class QPushButton;
class QStackedWidget;
class ShellController;

struct WidgetShellDialogsDeps {
  QWidget *window = nullptr;
  QStackedWidget *pages = nullptr;  // pushed pages go on top of page 0
  QWidget *menuAnchor = nullptr;    // the account menu button
  Clock *clock = nullptr;
  AppSettings *settings = nullptr;
  BackendClient *backend = nullptr;
  std::function<const AppLocalizations &()> texts;
  // A screen of this window; null for one that is not built yet.
  std::function<QWidget *(ShellScreen screen, QWidget *parent)> makeScreen;
  // An entry that is an action rather than a page: true when it ran (no page is pushed then).
  std::function<bool(ShellScreen screen)> runScreenAction;
};

class WidgetShellDialogs final : public QObject, public ShellDialogService {
  Q_OBJECT
 public:
  explicit WidgetShellDialogs(WidgetShellDialogsDeps deps);
  ~WidgetShellDialogs() override;

  void showMessage(const QString &text, int durationMs = 0) override;
  void showActionMessage(const QString &text, const QString &action, std::function<void()> run) override;
  void clearMessages() override;
  QCoro::Task<bool> unlock(QString title) override;
  QCoro::Task<bool> promptCheckPin(QString title, std::function<QCoro::Task<bool>(QString pin)> check,
                                   std::function<QCoro::Task<bool>()> onForgot) override;
  QCoro::Task<bool> reauthenticate() override;
  QCoro::Task<std::optional<QString>> promptNewPin() override;
  QCoro::Task<std::optional<QString>> showMenu(std::optional<QString> title, QList<ShellMenuEntry> entries,
                                               bool withBack) override;
  QCoro::Task<std::optional<QString>> showSheet(QList<ShellMenuEntry> entries) override;
  QCoro::Task<std::optional<QString>> showContextMenu(QList<ShellMenuEntry> entries, QPoint globalPos) override;
  QCoro::Task<> showOfflineStart() override;
  QCoro::Task<std::optional<QString>> chooseLanguage(QString current) override;
  void showShortcuts() override;
  QCoro::Task<std::optional<QString>> phoneSearch(QString current) override;
  QCoro::Task<std::optional<QString>> prompt(QString title, QString label, QString initial, QString okLabel) override;
  QCoro::Task<std::optional<QString>> addTag(std::function<QStringList(const QString &typed)> suggest) override;
  QCoro::Task<bool> confirm(QString title, QString body, QString okLabel, bool destructive,
                            QString cancelLabel = {}) override;
  void openScreen(ShellScreen screen) override;
  QCoro::Task<> openScreenUntilClosed(ShellScreen screen) override;

  // Whether only the window's own page is shown (no dialog, no pushed page).
  bool shellOnTop() const;
  QLabel *messageLabel() const { return _message; }
  // The message with an action, and its button.
  QWidget *actionMessage() const { return _actionMessage; }
  QPushButton *actionMessageButton() const { return _actionButton; }

 private:
  // The window, clock, settings, backend and messages the PIN prompts use.
  LockPromptContext lockPromptContext();
  // The page pushed for `screen`; null when an action ran instead or there is no page stack.
  QWidget *pushScreen(ShellScreen screen);
  // Opens the dialog window-modal and completes with its result when it closes.
  QCoro::Task<int> runDialog(QPointer<QDialog> dialog);
  // A menu at what opened it, `at` (global: a button's rectangle or a clicked point).
  QCoro::Task<std::optional<QString>> runMenu(QList<ShellMenuEntry> entries, QRect at, bool withBack);
  // A list from the bottom of the window, under `title` when there is one.
  QCoro::Task<std::optional<QString>> runSheet(std::optional<QString> title, QList<ShellMenuEntry> entries,
                                               bool withBack);
  QCoro::Task<std::optional<QString>> askText(QString title, QString hint, bool secret, QString initial,
                                              QString okLabel, QString label = {});

  WidgetShellDialogsDeps _deps;
  QLabel *_message = nullptr;
  std::unique_ptr<ClockTimer> _messageTimer;
  QWidget *_actionMessage = nullptr;
  QLabel *_actionText = nullptr;
  QPushButton *_actionButton = nullptr;
  std::function<void()> _action;
  // Places a message centred at the window's bottom.
  void placeMessage(QWidget *message);
  int _openDialogs = 0;
};
