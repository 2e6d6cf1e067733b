#pragma once
// The settings page: ten panels of switches, drop-downs and rows, each control calling one
// setter of AppSettings. It observes the settings and the language and rebuilds on every change,
// so a new theme, palette or language shows at once. The top bar also carries the language menu
// and the light/dark toggle of the application chrome.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/widgets/app_chrome.h"

class AppLocalizations;
class AppSettings;
class ThemePicker;
class QScrollArea;
class QVBoxLayout;

class SettingsScreen : public QWidget {
  Q_OBJECT
 public:
  SettingsScreen(AppSettings &settings, AppChrome chrome, QWidget *parent = nullptr);
  ~SettingsScreen() override;

  // The back button; none: the page around the screen has its own.
  std::function<void()> onClose;
  // Screens and dialogs of other parts; a row whose hook is unset is disabled.
  std::function<void()> onOpenAiConnections;
  // The about page (the "Legal & info" row).
  std::function<void()> onOpenAbout;
  // Asks for a new app PIN and stores it; true when stored.
  std::function<QCoro::Task<bool>()> promptSetPin;
  // True when the app lock has a method (a PIN, the device's own authentication, or a PIN set now).
  std::function<QCoro::Task<bool>()> ensureLockMethod;
  std::function<QCoro::Task<>()> setUpBackupPassphrase;

  void setChrome(AppChrome chrome);
  // Runs the app-lock switch's steps (also what the tests call).
  QCoro::Task<> switchAppLock(bool on);

 protected:
  void changeEvent(QEvent *event) override;

 private:
  void rebuild();
  // One rebuild after the current event, however many changes arrive meanwhile.
  void scheduleRebuild();
  const AppLocalizations &texts() const;

  AppSettings &_settings;
  AppChrome _chrome;
  QWidget *_topBar = nullptr;
  QScrollArea *_scroll = nullptr;
  QVBoxLayout *_layout = nullptr;
  bool _rebuildQueued = false;
  // The theme cards, kept across rebuilds.
  QPointer<ThemePicker> _themePicker;
};

// The layout of a drop-down tile: one row from 420 px on, stacked below.
inline bool settingDropdownInOneRow(int width) { return width >= 420; }
