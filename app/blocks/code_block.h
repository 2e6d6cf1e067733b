#pragma once
// The code block ("code"): plain text in JetBrains Mono (no ligatures) inside a framed box. Its
// text is an ordinary delta, so typing, selection, undo and the clipboard are those of any text
// block, except that Tab inserts two spaces and Enter a line feed inside the block.
#include <memory>
#include <optional>

#include "engine/core/document/delta.h"
#include "engine/editor/block_component/base_component/block_component_builder.h"
#include "engine/editor/block_component/base_component/text_block_component_view.h"
#include "engine/editor/editor_component/service/shortcuts/command_shortcut_event.h"

class EditorState;

namespace CodeBlockKeys {
inline constexpr const char *type = "code";
inline constexpr const char *delta = "delta";
inline constexpr const char *language = "language";
}  // namespace CodeBlockKeys

NodePtr codeBlockNode(const std::optional<Delta> &delta = std::nullopt, const QString &language = {});
// An empty code block and an empty paragraph after the block at the selection, caret in the code.
void insertCodeBlockAfterSelection(EditorState &editorState);
bool isInCodeBlock(const EditorState &editorState);

// "tab" and "enter" with a collapsed caret in a code block; ignored everywhere else.
const CommandShortcutEventPtr &codeBlockTabCommand();
const CommandShortcutEventPtr &codeBlockEnterCommand();

// The family of code text, loaded from the installed Debian font on first use.
QString codeFontFamily();
// The code style: JetBrains Mono 13.5 px, line height 1.5, no "calt"/"liga", in `color`.
inline constexpr double codeFontPixelSize = 13.5;
QTextCharFormat codeTextStyle(const QColor &color);

struct MermaidRenderer;

class CodeBlockComponentBuilder : public BlockComponentBuilder {
 public:
  explicit CodeBlockComponentBuilder(BlockComponentConfiguration configuration = {});
  // The diagram renderer of the editor; none: diagram blocks show their header and source only.
  std::shared_ptr<MermaidRenderer> mermaid;
  BlockViewPtr build(const BlockComponentContext &context) override;
};

class CodeBlockComponentWidget : public TextBlockComponentView {
 public:
  static constexpr qreal outerSpace = 4;
  static constexpr qreal insideHorizontal = 14;
  static constexpr qreal insideVertical = 10;

  CodeBlockComponentWidget(NodePtr node, BlockViewContext *context, BlockComponentConfiguration configuration,
                           bool showActions = false);
  void paint(QPainter &painter, const QRectF &dirty) override;

 protected:
  TextSpan decorateText(const TextSpan &span) const override;
  TextSpan decoratePlaceholder(const TextSpan &span) const override;
};
