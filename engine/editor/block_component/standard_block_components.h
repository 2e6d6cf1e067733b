#pragma once
// The block types every editor understands, with their builders: the map is built once, on first
// use, and its builders are shared instances (replacing a builder's configuration through a copy
// of the map replaces it for every holder).
#include "engine/editor/block_component/base_component/block_component_builder.h"

const BlockComponentBuilderMap &standardBlockComponentBuilderMap();

#include "engine/editor/editor_component/service/shortcuts/character_shortcut_event.h"
#include "engine/editor/editor_component/service/shortcuts/command_shortcut_event.h"

// The default keyboard behaviour of an editor, created once. Both lists may grow: the
// application copies them and puts its own events in or replaces some. The order decides which
// of several events for one key or character wins.
CharacterShortcutEvents &standardCharacterShortcutEvents();
CommandShortcutEvents &standardCommandShortcutEvents();
