#pragma once
// The administration pages of the home window's system administration menu: user management,
// server health and orphan attachments, each over an account repository of the backend client
// and the window's transient message; contact settings and the e-mail sequence service over
// their own repositories, made once per window.
#include <functional>

#include "app/widgets/shell_dialog_service.h"

class BackendClient;
class QWidget;

using ShellScreenFactory = std::function<QWidget *(ShellScreen screen, QWidget *parent)>;

// `others` for every other screen.
ShellScreenFactory withAdminScreens(ShellScreenFactory others, BackendClient &backend);
