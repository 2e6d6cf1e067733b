#pragma once
// The pages the home window pushes: the settings screen here, the account pages from app/account.
#include <functional>

#include "app/account/account_screens.h"
#include "app/widgets/app_chrome.h"
#include "app/lock/app_pin_prompts.h"
#include "app/widgets/shell_dialog_service.h"

class AppSettings;
class QWidget;

// A page for `screen`, or null for a screen that is not built yet. `lockPrompts` carries what the
// app PIN's prompts need (its view is the page).
std::function<QWidget *(ShellScreen screen, QWidget *parent)> homeShellScreens(AppSettings &settings,
                                                                               std::function<AppChrome()> chrome,
                                                                               LockPromptContext lockPrompts = {},
                                                                               AccountScreensDeps account = {});
