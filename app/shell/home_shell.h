#pragma once
// The home window of a signed-in user: the app bar, the three columns with their splitters (or one
// level at a time below 720 pixels), focus mode, the start-up cover, the sync indicators and the
// pushed pages. It owns the ShellController and answers its questions with real dialogs.
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "app/widgets/app_chrome.h"
#include "app/shell/editor_pane.h"
#include "app/shell/shell_columns.h"
#include "app/widgets/shell_dialog_service.h"
#include "app/shell/sidebar/home_columns.h"

class StartupWordmark;
class AppSettings;
class BackendClient;
class LocalizationScope;
class OfflineBadge;
class QAction;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QSpacerItem;
class QStackedWidget;
class QToolButton;
class SaveIndicator;
class SectionSplitter;
class ShellNoteActions;
class NoteActionsStore;
class ShellAccount;
class ShellController;
class FilePicker;
class ImportStore;
class BackupStore;
class ShellBackup;
class ShellExport;
class ShellImport;
class ShellRepo;
class StartupOverlay;
class StyleSettingsLink;
class WelcomeSeeder;
class WidgetShellDialogs;
struct AppServices;

struct HomeShellOptions {
  ShellColumns columns = homeShellColumns();
  // None: the app's note editor page.
  ShellEditorPageFactory editorPages;
  // Opens the window's screens (settings, …); null for a screen not built yet. makeHomeShell
  // fills in the screens that exist when none is given.
  std::function<QWidget *(ShellScreen screen, QWidget *parent)> makeScreen;
  // The store of the note actions (note menu, trash, versions, ...); none: the window has none.
  std::shared_ptr<NoteActionsStore> noteActionsStore;
  // What "Import" writes through; none: the menu's entry opens a page that says it is not there.
  std::shared_ptr<ImportStore> importStore;
  // What backups read and restores write; none: the menu's entries open a page that says they are not there.
  std::shared_ptr<BackupStore> backupStore;
};

class HomeShell : public QWidget {
  Q_OBJECT
 public:
  HomeShell(AppServices &services, AppSettings &settings, std::shared_ptr<ShellRepo> repo,
            std::unique_ptr<ShellAccount> account, AppChrome chrome, HomeShellOptions options,
            QWidget *parent = nullptr);
  ~HomeShell() override;

  ShellController &controller() const { return *_controller; }
  // The note actions of this window; null without a store.
  ShellNoteActions *noteActions() const { return _noteActions.get(); }
  EditorPane *editorPane() const { return _pane; }
  QLineEdit *searchField() const { return _search; }
  void setChrome(AppChrome chrome);
  // Saves what is pending now and keeps a version of each edited note (sign-out and the exit wait for it).
  QCoro::Task<> flush();

 protected:
  void resizeEvent(QResizeEvent *event) override;
  void changeEvent(QEvent *event) override;
  void showEvent(QShowEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  // The share dialog of a note or a folder, as the signed-in user.
  QCoro::Task<> openShareDialog(QString title, std::optional<QString> owner, std::optional<QString> noteId,
                                std::optional<QString> folderId);
  // Puts the texts of the shell's own widgets in the language now shown.
  void applyTexts();
  // Icons and style sheets drawn in the theme's colours, again after a change of theme.
  void applyColours();
  // The search bar's icon, help text and clear button follow what the field holds.
  void followSearchText();
  // The trash and templates panels of the middle column (again).
  void buildMiddlePanels();
  void relayout();
  void refreshBar();
  QWidget *buildSearchBar(QWidget *parent);
  // The note list, or the trash or templates panel while the sidebar's entry is chosen.
  void showMiddleMode();

  AppServices &_services;
  AppSettings &_settings;
  HomeShellOptions _options;
  std::unique_ptr<ShellAccount> _account;
  std::unique_ptr<StyleSettingsLink> _styleLink;
  std::unique_ptr<class AppMenuBar> _menuBar;
  std::unique_ptr<WidgetShellDialogs> _dialogs;
  std::unique_ptr<ShellController> _controller;
  std::unique_ptr<ShellNoteActions> _noteActions;
  std::unique_ptr<WelcomeSeeder> _welcome;
  bool _welcomeOffered = false;
  std::unique_ptr<ShellExport> _export;
  std::unique_ptr<ShellImport> _import;
  std::unique_ptr<ShellBackup> _backup;
  QStackedWidget *_pages = nullptr;
  QWidget *_shellPage = nullptr;
  QWidget *_bar = nullptr;
  QToolButton *_back = nullptr;
  StartupWordmark *_wordmark = nullptr;
  OfflineBadge *_offline = nullptr;
  // The gap that ends the bar: 8 px on the desktop, 4 in the phone layout.
  QSpacerItem *_barEnd = nullptr;
  SaveIndicator *_save = nullptr;
  QAction *_searchIcon = nullptr;
  QAction *_searchClear = nullptr;
  QToolButton *_menu = nullptr;
  QWidget *_content = nullptr;
  QHBoxLayout *_row = nullptr;
  QWidget *_sidebar = nullptr;
  SectionSplitter *_sidebarSplit = nullptr;
  QWidget *_middle = nullptr;
  QStackedWidget *_middleStack = nullptr;
  QWidget *_noteList = nullptr;
  QWidget *_trashPanel = nullptr;
  QWidget *_templatesPanel = nullptr;
  QLineEdit *_search = nullptr;
  QLabel *_searchHelp = nullptr;
  SectionSplitter *_notesSplit = nullptr;
  EditorPane *_pane = nullptr;
  QToolButton *_fab = nullptr;
  QPointer<StartupOverlay> _overlay;
  QPointer<QWidget> _syncLayer;
  bool _phone = false;
  bool _recoveriesOffered = false;
};

// The home of a signed-in user over the app's services: the sign-in gate shows it.
HomeShell *makeHomeShell(AppServices &services, AppSettings &settings, std::optional<QString> userId,
                         AppChrome chrome, QWidget *parent = nullptr, HomeShellOptions options = {});
