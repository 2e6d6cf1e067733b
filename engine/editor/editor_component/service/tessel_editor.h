#pragma once
// The view that shows and edits one document. It wires the editor state to its services, stacked
// from the outside in as scroll service, selection service and keyboard service around the page's
// block list, shows the blocks in the canvas widget and adapts the widget's keyboard, input-method,
// pointer and focus events to those services.
#include <QList>
#include <memory>

#include "engine/editor/block_component/base_component/block_component_builder.h"
#include "engine/editor/editor_component/service/selection/desktop_selection_service.h"
#include "engine/editor/editor_component/service/shortcuts/character_shortcut_event.h"
#include "engine/editor/editor_component/service/shortcuts/command_shortcut_event.h"
#include "engine/toolkit_ext/editor_view_widget.h"

class BlockComponentRenderer;
struct BlockViewContext;
class DocumentRule;
class EditorScrollController;
class EditorState;
class EditorStyle;
class FocusNode;
class KeyboardServiceWidgetState;
class BlockView;
class Node;
class QPainter;
class QtTextInputPlatform;
class ScrollServiceWidget;

struct TesselEditorSettings {
  EditorState *editorState = nullptr;
  std::shared_ptr<const EditorStyle> editorStyle;
  BlockComponentBuilderMap blockBuilders;
  CharacterShortcutEvents characterShortcutEvents;
  CommandShortcutEvents commandShortcutEvents;
  ContextMenuBuilder contextMenuBuilder;
  EditorScrollController *editorScrollController = nullptr;
  bool editable = true;
  bool autoFocus = false;
  // Text blocks without their own "textDirection" take it from their text (right to left for
  // Arabic or Hebrew), as "auto" ones do.
  bool textDirectionFromText = false;
  FocusNode *focusNode = nullptr;
  double autoScrollEdgeOffset = 8.0;
  QList<std::shared_ptr<DocumentRule>> documentRules;
  // Timers of the editor (tap counting, scrolling); the system clock when null. Must outlive it.
  Clock *clock = nullptr;
  // Canvas hooks of the editor's owner (see BlockViewContext): which wrapped blocks are shown,
  // what is painted over a wrapped block, and what is painted over the whole viewport after the
  // blocks (in viewport coordinates).
  std::function<bool(const Node &node)> blockVisible;
  std::function<void(QPainter &painter, BlockView &wrapper)> paintBlockDecoration;
  std::function<void(QPainter &painter)> paintForeground;
};

class TesselEditor final : public EditorViewWidget {
  Q_OBJECT
 public:
  static constexpr double footerHeight = 72;

  // The editor state, scroll controller and focus handle belong to the caller and must outlive
  // the editor.
  explicit TesselEditor(TesselEditorSettings settings, QWidget *parent = nullptr);
  ~TesselEditor() override;

  const TesselEditorSettings &settings() const { return _settings; }
  // New settings for the built editor: the editor state takes the new values (style, editable,
  // rules), and the renderer and the services are built anew around the (possibly new) editor
  // state, with the new builders, shortcut lists, context menu, scroll controller and focus handle.
  // The same document under the same controller stays where it was shown. The clock stays the one
  // the editor was built with.
  void setSettings(TesselEditorSettings settings);
  EditorState &editorState() const { return *_settings.editorState; }
  BlockComponentRenderer &renderer() const { return *_renderer; }
  DesktopSelectionService &selectionService() const { return *_selectionService; }
  KeyboardServiceWidgetState &keyboardService() const { return *_keyboardService; }
  ScrollServiceWidget &scrollService() const { return *_scrollService; }
  QtTextInputPlatform &textInputPlatform() const { return *_platform; }
  // What its block views share; the editor-wide text decorator reaches the editor through it.
  BlockViewContext &viewContext() const { return *_viewContext; }
  // Lays every live block out again: what `blockVisible` answers has changed (a fold).
  void relayoutBlocks();

 protected:
  void resizeEvent(QResizeEvent *event) override;

 private:
  class Bridge;
  class Input;

  // Builds the renderer, the services and the page for the current settings; `_unmount` takes
  // them down again, from the inside out.
  void _mount();
  void _unmount();
  void _updateValues();

  TesselEditorSettings _settings;
  std::unique_ptr<BlockViewContext> _viewContext;
  std::unique_ptr<BlockComponentRenderer> _renderer;
  std::unique_ptr<Bridge> _bridge;
  std::unique_ptr<QtTextInputPlatform> _platform;
  std::unique_ptr<ScrollServiceWidget> _scrollService;
  std::unique_ptr<DesktopSelectionService> _selectionService;
  std::unique_ptr<KeyboardServiceWidgetState> _keyboardService;
  std::shared_ptr<BlockView> _footer;
  std::shared_ptr<BlockView> _root;
  std::unique_ptr<Input> _input;
};
