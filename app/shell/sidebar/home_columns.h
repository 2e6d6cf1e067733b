#pragma once
// The real left and middle columns for the window frame's seam: the sidebar view and the note
// list view over the window's ShellController.
#include "app/shell/shell_columns.h"

ShellColumns homeShellColumns();
