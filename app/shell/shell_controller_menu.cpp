// The main menu behind the account button: its entries for this user, the submenus with their
// back entry, what each choice runs, sign-out and the language choice.
#include <QLoggingCategory>
#include <QPointer>

#include "app/convert/export_commands.h"
#include "app/convert/export_service.h"
#include "app/data/notes_repo.h"
#include "app/l10n/app_localizations.h"
#include "app/settings/app_settings.h"
#include "app/shell/shell_controller.h"
#include "app/shell/shell_account.h"
#include "app/shell/shell_repo.h"
#include "engine/infra/detached_task.h"
#include "engine/l10n/locale_id.h"

Q_DECLARE_LOGGING_CATEGORY(lcHomeShell)

namespace detail_shell_menu {

// The value is the key that onAccountMenu() dispatches on, so a new entry needs a matching case
// there. The group flag marks entries that open a submenu.
ShellMenuEntry menuEntry(const QString &icon, const QString &label, const QString &value, bool group = false,
                         bool divider = false) {
  ShellMenuEntry e;
  e.icon = icon;
  e.label = label;
  e.value = value;
  e.group = group;
  e.divider = divider;
  return e;
}

}  // namespace detail_shell_menu

bool ShellController::appLockActive() const { return _deps.settings.values().appLockEnabled; }

QList<ShellMenuEntry> ShellController::mainMenuEntries() const {
  using detail_shell_menu::menuEntry;
  const AppLocalizations &t = texts();
  QList<ShellMenuEntry> entries;
  if (isPhoneLayout()) entries << menuEntry(QStringLiteral("search"), t.search(), QStringLiteral("search"));
  entries << menuEntry(QStringLiteral("person"), t.profile(), QStringLiteral("profile"));
  entries << menuEntry(QStringLiteral("settings"), t.settings(), QStringLiteral("settings"));
  entries << menuEntry(QStringLiteral("help_outline"), t.helpMenu(), QStringLiteral("grp_help"), true);
  entries << menuEntry(QStringLiteral("import_export"), t.dataMenu(), QStringLiteral("grp_data"), true);
  // The entry names the theme it switches to, not the one in effect: a dark window offers the
  // light theme. Both forms carry the same value, since the choice is a plain toggle.
  entries << (_deps.chrome.isDark ? menuEntry(QStringLiteral("light_mode"), t.lightTheme(), QStringLiteral("theme"))
                                  : menuEntry(QStringLiteral("dark_mode"), t.darkTheme(), QStringLiteral("theme")));
  entries << menuEntry(QStringLiteral("language"), t.language(), QStringLiteral("language"));
  entries << menuEntry(QStringLiteral("info_outline"), t.aboutMenu(), QStringLiteral("about"));
  entries << menuEntry(QStringLiteral("mail_outline"), t.contactTitle(), QStringLiteral("contact"));
  if (appLockActive()) entries << menuEntry(QStringLiteral("lock"), t.lockAppNow(), QStringLiteral("lockApp"));
  entries << menuEntry(QStringLiteral("logout"), t.signOut(), QStringLiteral("logout"));
  // Until a profile is loaded the role is unknown and the administration group is left out.
  if (_state.profile && _state.profile->role != ShellUserRole::user)
    entries << menuEntry(QStringLiteral("admin_panel_settings"), t.sysAdminMenu(), QStringLiteral("grp_sys"), true,
                         true);
  return entries;
}

QList<ShellMenuEntry> ShellController::helpGroupItems() const {
  using detail_shell_menu::menuEntry;
  const AppLocalizations &t = texts();
  return {menuEntry(QStringLiteral("keyboard"), t.shortcutsSheetTitle(), QStringLiteral("shortcuts")),
          menuEntry(QStringLiteral("lightbulb_outline"), t.tipsTitle(), QStringLiteral("tips")),
          menuEntry(QStringLiteral("new_releases"), t.whatsNewTitle(), QStringLiteral("whatsNew")),
          menuEntry(QStringLiteral("auto_stories"), t.welcomeNotesCreate(), QStringLiteral("welcome"))};
}

QList<ShellMenuEntry> ShellController::dataGroupItems() const {
  using detail_shell_menu::menuEntry;
  const AppLocalizations &t = texts();
  return {menuEntry(QStringLiteral("file_download"), t.importMenu(), QStringLiteral("import")),
          menuEntry(QStringLiteral("file_upload"), t.exportMenu(), QStringLiteral("export")),
          menuEntry(QStringLiteral("backup"), t.backupCreate(), QStringLiteral("backup")),
          menuEntry(QStringLiteral("restore"), t.backupRestore(), QStringLiteral("restore"))};
}

// The items depend on the role: a system administrator gets all five, any other role gets user
// management and the contact settings only. The role is read when the list is built, so a later
// profile change shows at the next opening.
QList<ShellMenuEntry> ShellController::sysGroupItems() const {
  using detail_shell_menu::menuEntry;
  const AppLocalizations &t = texts();
  const bool system = _state.profile && _state.profile->role == ShellUserRole::systemAdmin;
  QList<ShellMenuEntry> items;
  items << menuEntry(QStringLiteral("group"), t.userManagement(), QStringLiteral("admin"));
  if (system) {
    items << menuEntry(QStringLiteral("monitor_heart"), t.srvHealthMenu(), QStringLiteral("serverHealth"));
    items << menuEntry(QStringLiteral("link_off"), t.orphanAttachmentsMenu(), QStringLiteral("orphanAttachments"));
  }
  items << menuEntry(QStringLiteral("contact_mail"), t.contactSettings(), QStringLiteral("contactSettings"));
  if (system) items << menuEntry(QStringLiteral("send"), t.wrenpostTitle(), QStringLiteral("wrenpostSettings"));
  return items;
}

QCoro::Task<> ShellController::openAccountMenu() {
  QPointer<ShellController> self(this);
  Q_EMIT keyboardDismissRequested();
  auto menuChoice = _deps.dialogs.showMenu(std::nullopt, mainMenuEntries(), false);
  const std::optional<QString> value = co_await std::move(menuChoice);
  // A menu closed without a choice answers no value. The controller is also checked after the
  // wait, because the window can close while the menu is open.
  if (!value || !mounted(self)) co_return;
  onAccountMenu(*value);
}

QCoro::Task<> ShellController::openMenuGroup(QString title, QList<ShellMenuEntry> items) {
  QPointer<ShellController> self(this);
  // Inside a submenu every item is a plain choice, so both marks are cleared. The list was passed
  // by value, so the caller's entries are untouched.
  for (ShellMenuEntry &e : items) {
    e.divider = false;
    e.group = false;
  }
  auto menuChoice = _deps.dialogs.showMenu(title, items, true);
  const std::optional<QString> value = co_await std::move(menuChoice);
  if (!value || !mounted(self)) co_return;
  // This reserved value comes from the back entry and is caught here because onAccountMenu() has
  // no case for it. The main menu is built anew, so it reflects any change of state since it was
  // first shown.
  if (*value == QLatin1String("__menu_back__")) {
    auto accountMenu = openAccountMenu();
    co_await std::move(accountMenu);
    co_return;
  }
  onAccountMenu(*value);
}

// Runs the choice made in any of the menus; the command host's openRestore() comes through here
// too. Order matters: the runners set for import, backup, restore and export are tried first, then
// the screen table, then the remaining actions. An unknown value does nothing.
void ShellController::onAccountMenu(const QString &value) {
  if (_disposed) return;
  const AppLocalizations &t = texts();
  // This method is no coroutine and cannot wait, so tasks run detached, with a name for the log.
  auto later = [this](QCoro::Task<> task, const char *what) {
    runDetached(std::move(task), lcHomeShell(), QString::fromLatin1(what));
  };
  // Import, export, backup and restore are listed although they have runners above: the screen is
  // the fallback when no runner is set or canExport() says no. With _backup set, for example,
  // "backup" returns before the table is reached.
  static const QHash<QString, ShellScreen> screens{
      {QStringLiteral("profile"), ShellScreen::profile},
      {QStringLiteral("settings"), ShellScreen::settings},
      {QStringLiteral("contact"), ShellScreen::contact},
      {QStringLiteral("admin"), ShellScreen::admin},
      {QStringLiteral("serverHealth"), ShellScreen::serverHealth},
      {QStringLiteral("orphanAttachments"), ShellScreen::orphanAttachments},
      {QStringLiteral("tips"), ShellScreen::tips},
      {QStringLiteral("whatsNew"), ShellScreen::whatsNew},
      {QStringLiteral("welcome"), ShellScreen::welcomeNotes},
      {QStringLiteral("import"), ShellScreen::importChooser},
      {QStringLiteral("export"), ShellScreen::exportChooser},
      {QStringLiteral("backup"), ShellScreen::backupCreate},
      {QStringLiteral("restore"), ShellScreen::backupRestore},
      {QStringLiteral("about"), ShellScreen::about},
      {QStringLiteral("contactSettings"), ShellScreen::contactSettings},
      {QStringLiteral("wrenpostSettings"), ShellScreen::wrenpostSettings},
      {QStringLiteral("lockApp"), ShellScreen::appLock},
  };
  if (value == QLatin1String("admin") && !_state.profile) return;
  if (value == QLatin1String("import") && _import) {
    later(_import(), "import");
    return;
  }
  if (value == QLatin1String("backup") && _backup) {
    later(_backup(), "backup");
    return;
  }
  if (value == QLatin1String("restore") && _restore) {
    later(_restore(), "restore");
    return;
  }
  if (value == QLatin1String("export") && canExport()) {
    later(showExportChooser(), "export");
    return;
  }
  if (auto screen = screens.constFind(value); screen != screens.cend()) {
    _deps.dialogs.openScreen(*screen);
  } else if (value == QLatin1String("search")) {
    later(phoneSearchDialog(), "phone search");
  } else if (value == QLatin1String("grp_help")) {
    later(openMenuGroup(t.helpMenu(), helpGroupItems()), "help menu");
  } else if (value == QLatin1String("grp_data")) {
    later(openMenuGroup(t.dataMenu(), dataGroupItems()), "data menu");
  } else if (value == QLatin1String("grp_sys")) {
    later(openMenuGroup(t.sysAdminMenu(), sysGroupItems()), "administration menu");
  } else if (value == QLatin1String("shortcuts")) {
    _deps.dialogs.showShortcuts();
  } else if (value == QLatin1String("theme")) {
    if (_deps.chrome.onToggleTheme) _deps.chrome.onToggleTheme();
  } else if (value == QLatin1String("language")) {
    later(showLanguagePicker(), "language");
  } else if (value == QLatin1String("logout")) {
    later(logout(), "sign-out");
  }
}

// The order protects the last edits: the open note is saved first, then synced, and only then is
// the account signed out. Swapping the steps could leave the final changes unsent.
QCoro::Task<> ShellController::logout() {
  QPointer<ShellController> self(this);
  auto saving = flushSave();
  co_await std::move(saving);
  if (!self || !_deps.account) co_return;
  // The guarded lambda captures this local pointer instead of the controller, so it does not touch
  // the controller after a wait.
  ShellAccount *account = _deps.account;
  auto lastSync = account->flushSyncNow();
  co_await std::move(lastSync);
  if (!self) co_return;
  auto guardedSignOut = guarded([account]() -> QCoro::Task<> {
    auto signingOut = account->signOut();
    co_await std::move(signingOut);
  });
  co_await std::move(guardedSignOut);
}

QCoro::Task<> ShellController::showLanguagePicker() {
  QPointer<ShellController> self(this);
  // The picker marks the language by its code alone. Without a locale chosen in the window, the
  // code comes from the texts now shown.
  const QString current =
      _deps.chrome.locale ? _deps.chrome.locale->languageCode() : LocaleId::parse(texts().localeName()).languageCode();
  auto languageChoice = _deps.dialogs.chooseLanguage(current);
  const std::optional<QString> chosen = co_await std::move(languageChoice);
  if (!chosen || !mounted(self)) co_return;
  if (_deps.chrome.onLocaleChanged) _deps.chrome.onLocaleChanged(LocaleId(*chosen));
}

// An empty format stands for "let the user choose"; runExport() opens the chooser for it.
QCoro::Task<> ShellController::showExportChooser() { return runExport(QString()); }

QCoro::Task<> ShellController::exportOpenNote(QString format) { return runExport(std::move(format)); }

QCoro::Task<> ShellController::runExport(QString format) {
  // The check must stay ahead of the lines below, which call _makeExporter and dereference the
  // host without testing them again.
  if (_disposed || !canExport()) co_return;
  QPointer<ShellController> self(this);
  ExportCommandHost *host = _exportHost;
  // One exporter per run: it carries the heading colours of the settings in effect now.
  const std::unique_ptr<ExportService> exporter = _makeExporter();
  if (!exporter) co_return;
  std::optional<OpenNoteForExport> open;
  if (const std::optional<NoteMeta> note = selectedNote()) {
    std::optional<Json> content;
    // The content held in the window is preferred, so an export carries what is on screen. It is
    // copied because the export suspends, and the pointer need not outlive that. Only when there
    // is none is the note fetched from the repository.
    if (const Json *current = currentContent()) content = *current;
    if (!content) {
      auto loading = _deps.repo->notes()->fetchNoteContent(note->id);
      content = co_await std::move(loading);
      if (!mounted(self)) co_return;
    }
    open = OpenNoteForExport{*note, *content};
  }
  // Built per run: the texts are those of the language in effect now.
  ExportCommands commands(*host, *exporter, texts());
  // The chooser opens even with no note selected, as it also gets the folders. A fixed format
  // needs an open note, and without one the run ends quietly. Both tasks are awaited here because
  // they use the exporter and the commands object, which live in this coroutine's frame.
  if (format.isEmpty()) {
    auto running = commands.showExportChooser(std::move(open), _state.folders);
    co_await std::move(running);
  } else if (open) {
    auto running = commands.exportNote(std::move(format), std::move(open));
    co_await std::move(running);
  }
}
