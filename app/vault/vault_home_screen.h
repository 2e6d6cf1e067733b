#pragma once
// The vault screen among the pages the home window pushes.
#include <functional>

#include "app/widgets/shell_dialog_service.h"

class AppSettings;
class Clock;
class QWidget;
class VaultSession;

using ScreenMaker = std::function<QWidget *(ShellScreen screen, QWidget *parent)>;

// `others` for every screen but the vault; the vault screen over `session` (none: not built).
ScreenMaker withVaultScreen(ScreenMaker others, VaultSession *session, Clock &clock, AppSettings &settings);
