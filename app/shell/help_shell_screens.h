#pragma once
// The help pages of the home window's main menu (about with its legal page, tips, what's new) and
// the contact page, each pushed with its own top bar.
#include <QString>
#include <optional>

#include "app/account/about_screen.h"
#include "app/shell/admin_shell_screens.h"

class BackendClient;
class FilePicker;

// What the contact page sends through and picks its attachment with; no page without a backend.
struct ContactPageDeps {
  BackendClient *backend = nullptr;
  FilePicker *filePicker = nullptr;
  std::optional<QString> userId;
};

// `others` first; the help and contact pages for those screens it has no page for.
ShellScreenFactory withHelpScreens(ShellScreenFactory others, HelpLinks links, ContactPageDeps contact);
