#include "app/editor_trial_builders.h"

#include "engine/editor/block_component/standard_block_components.h"
#include "engine/editor/editor_component/service/tessel_editor.h"

void trialEditorBuilders(TesselEditorSettings &settings) {
  settings.blockBuilders = standardBlockComponentBuilderMap();
  settings.characterShortcutEvents = standardCharacterShortcutEvents();
  settings.commandShortcutEvents = standardCommandShortcutEvents();
}
