#pragma once
// The pages the home window pushes: the settings screen, the help pages (about, tips, what's new)
// and the contact page.
#include <functional>

#include <optional>

#include "app/account/about_screen.h"
#include "app/app_chrome.h"
#include "app/shell/shell_dialog_service.h"

class AppSettings;
class BackendClient;
class FilePicker;
class QWidget;

// What the contact page sends through and picks its attachment with; no page without a backend.
struct ContactPageDeps {
  BackendClient *backend = nullptr;
  FilePicker *filePicker = nullptr;
  std::optional<QString> userId;
};

// A page for `screen`, or null for a screen that is not built yet.
// `links` serve the legal page.
std::function<QWidget *(ShellScreen screen, QWidget *parent)> homeShellScreens(AppSettings &settings,
                                                                               std::function<AppChrome()> chrome,
                                                                               HelpLinks links = {},
                                                                               ContactPageDeps contact = {});
