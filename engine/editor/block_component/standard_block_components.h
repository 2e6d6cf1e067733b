#pragma once
// The block types every editor understands, with their builders: the map is built once, on first
// use, and its builders are shared instances (replacing a builder's configuration through a copy
// of the map replaces it for every holder).
#include "engine/editor/block_component/base_component/block_component_builder.h"

const BlockComponentBuilderMap &standardBlockComponentBuilderMap();
