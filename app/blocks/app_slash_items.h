#pragma once
// The slash-menu entries of the application's blocks: callout, table of contents, inline
// checkbox and code block, with their Dutch and English keywords.
#include <functional>

#include "engine/editor/selection_menu/selection_menu_item.h"

class AppLocalizations;

SelectionMenuItems appBlockSlashItems(std::function<const AppLocalizations &()> l10n);
