/*
 * Builds the one standard group of menu entries, whose labels are looked up from the current
 * localization on each read and whose actions call the clipboard handlers.
 */
#include "engine/editor/context_menu/context_menu_item.h"

#include "engine/editor/clipboard/editor_copy_paste.h"
#include "engine/l10n/tessel_editor_l10n.h"

ContextMenuGroups standardContextMenuItems() {
  return {{
      ContextMenuItem{[] { return TesselEditorL10n::current().cut(); }, [](EditorState &s) { handleCut(s); }, {}},
      ContextMenuItem{[] { return TesselEditorL10n::current().copy(); }, [](EditorState &s) { handleCopy(s); }, {}},
      ContextMenuItem{[] { return TesselEditorL10n::current().paste(); }, [](EditorState &s) { handlePaste(s); }, {}},
  }};
}
