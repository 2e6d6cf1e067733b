#include "app/editor_trial_builders.h"

#include "engine/editor/block_component/standard_block_components.h"
#include "engine/editor/context_menu/context_menu.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/editor/toolbar/floating_toolbar.h"
#include "engine/editor/toolbar/items/hooked_toolbar_items.h"
#include "engine/editor/toolbar/items/standard_toolbar_items.h"

void trialEditorBuilders(TesselEditorSettings &settings) {
  settings.blockBuilders = standardBlockComponentBuilderMap();
  settings.characterShortcutEvents = standardCharacterShortcutEvents();
  settings.commandShortcutEvents = standardCommandShortcutEvents();
  settings.contextMenuBuilder = contextMenuBuilderFor(standardContextMenuItems());
}

QWidget *trialEditorWithToolbar(TesselEditor *editor, EditorState &state, EditorScrollController &controller) {
  FloatingToolbar::Settings settings;
  settings.items.append(paragraphItem());
  settings.items.append(headingItems());
  settings.items.append(markdownFormatItems());
  settings.items.append(quoteItem());
  settings.items.append(linkItem());
  settings.items.append(highlightColorItem());
  settings.editorState = &state;
  settings.scrollController = &controller;
  return new FloatingToolbar(std::move(settings), editor);
}
