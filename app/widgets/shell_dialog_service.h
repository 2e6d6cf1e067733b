#pragma once
// Everything the home window asks the user or shows on top of itself, behind one interface, so the
// controller's rules run in tests with scripted answers and without nested event loops. The
// running app answers it with real dialogs (makeWidgetShellDialogs, app/shell/widget_shell_dialogs.h).
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>


// One entry of a menu: `divider` draws a separator before it, `group` opens a submenu.
struct ShellMenuEntry {
  bool divider = false;
  bool group = false;
  QString icon;  // a Material icon name; empty: the entry shows its label alone
  QString label;
  QString value;
  bool operator==(const ShellMenuEntry &) const = default;
};

// The screens the window opens on top of itself.
enum class ShellScreen {
  settings,
  about,
  profile,
  tips,
  whatsNew,
  contact,
  admin,
  serverHealth,
  orphanAttachments,
  contactSettings,
  wrenpostSettings,
  importChooser,
  exportChooser,
  backupCreate,
  backupRestore,
  welcomeNotes,
  shares,
  aiConnections,
  vault,
  // Locks the app now (the app lock's gate).
  appLock,
};

class ShellDialogService {
 public:
  virtual ~ShellDialogService() = default;

  // A transient message for `durationMs` (0: the default duration).
  virtual void showMessage(const QString &text, int durationMs = 0) = 0;
  // A message with one action; it stays until dismissed or replaced, and the action runs `run`.
  virtual void showActionMessage(const QString &text, const QString &action, std::function<void()> run) = 0;
  virtual void clearMessages() = 0;

  // The app lock's own unlock step; true when unlocked.
  virtual QCoro::Task<bool> unlock(QString title) = 0;
  // Asks for a PIN until `check` accepts one (true) or the user gives up (false); `onForgot` is the
  // "forgot" choice, whose true answer counts as unlocked.
  virtual QCoro::Task<bool> promptCheckPin(QString title, std::function<QCoro::Task<bool>(QString pin)> check,
                                           std::function<QCoro::Task<bool>()> onForgot) = 0;
  // The account password typed again; true when it was right.
  virtual QCoro::Task<bool> reauthenticate() = 0;
  // A new PIN typed twice alike on the PIN pad; none when the user gave up.
  virtual QCoro::Task<std::optional<QString>> promptNewPin() = 0;

  // A menu at the account menu button (popup) or as a bottom sheet (narrow windows, with title);
  // the chosen value, or none when dismissed.
  virtual QCoro::Task<std::optional<QString>> showMenu(std::optional<QString> title, QList<ShellMenuEntry> entries,
                                                       bool withBack) = 0;
  // The same list as a bottom sheet at any width (the phone layout's sheets).
  virtual QCoro::Task<std::optional<QString>> showSheet(QList<ShellMenuEntry> entries) {
    auto showing = showMenu(std::nullopt, std::move(entries), false);
    co_return co_await std::move(showing);
  }
  // The tab context menu at a global position.
  virtual QCoro::Task<std::optional<QString>> showContextMenu(QList<ShellMenuEntry> entries, QPoint globalPos) = 0;

  // The notice shown once when the app starts offline.
  virtual QCoro::Task<> showOfflineStart() = 0;
  // The language list; the chosen language code, or none.
  virtual QCoro::Task<std::optional<QString>> chooseLanguage(QString current) = 0;
  // The keyboard shortcut overview.
  virtual void showShortcuts() = 0;
  // The phone search dialog; the text searched for, or none.
  virtual QCoro::Task<std::optional<QString>> phoneSearch(QString current) = 0;
  // A one-line text prompt whose field says `label` above it; none when cancelled.
  virtual QCoro::Task<std::optional<QString>> prompt(QString title, QString label, QString initial, QString okLabel) = 0;
  // The phone's add-tag dialog: a field whose suggestions `suggest` gives for the typed text; the
  // text saved or the suggestion chosen, none when cancelled.
  virtual QCoro::Task<std::optional<QString>> addTag(std::function<QStringList(const QString &typed)> suggest) = 0;
  // A yes/no question; true for the confirming button. The declining button says `cancelLabel`
  // ("Cancel" when empty); one named so is the default, the button Enter presses (the question
  // before losing unsaved text stays unless the other button is chosen on purpose).
  virtual QCoro::Task<bool> confirm(QString title, QString body, QString okLabel, bool destructive,
                                    QString cancelLabel = {}) = 0;

  // Pushes a screen; one not built yet shows a page that says so.
  virtual void openScreen(ShellScreen screen) = 0;
  // Pushes a screen and completes when it is closed (here: as soon as it is pushed).
  virtual QCoro::Task<> openScreenUntilClosed(ShellScreen screen) {
    openScreen(screen);
    co_return;
  }
};

// What the window needs of the signed-in account and the backend.
