#pragma once
// The handles through which the engine reaches the live services of one editor view. The editor
// state makes one; the editor view fills it in while its services are mounted and clears the
// pointers when they go away.
class BlockComponentRenderer;
class TesselKeyboardService;
class TesselSelectionService;
class TesselScrollService;
class EditorViewBridge;

struct EditorService {
  TesselSelectionService *selectionService = nullptr;
  TesselKeyboardService *keyboardService = nullptr;
  BlockComponentRenderer *rendererService = nullptr;
  TesselScrollService *scrollService = nullptr;
  // What the editor state asks of the mounted view (geometry, builders, auto-scrolling).
  EditorViewBridge *view = nullptr;
};
