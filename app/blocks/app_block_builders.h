#pragma once
// The application's own block builders, for every editor of the app to register next to the
// engine's standard ones: the spanning table with its cells and the spreadsheet.
#include "engine/editor/block_component/base_component/block_component_builder.h"

BlockComponentBuilderMap appBlockBuilders();
