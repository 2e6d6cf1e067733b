/*
 * Builds, edits and draws code blocks. A node carries its text as a delta plus an optional
 * language, and the builder accepts only nodes with a delta. The Tab and Enter commands insert
 * literal text when the caret stands in such a node and otherwise report the key as ignored. The
 * widget draws a rounded frame and leaves the text to its base class, changing only the style
 * through the two decorate methods.
 */
#include "app/blocks/code_block.h"

#include <QPainter>
#include <QPainterPath>

#include "app/blocks/block_contract.h"
#include "app/blocks/block_palette.h"
#include "app/blocks/mermaid_block.h"
#include "app/theme/app_fonts.h"
#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/block_component/base_component/node_text.h"
#include "engine/editor/block_component/rich_text/text_span_extensions.h"
#include "engine/editor/command/text_transforms.h"
#include "engine/editor_state/editor_state.h"

// The delta is written even when no text is given, as an empty one, because the builder's
// validation rejects a node without it. The language key is left out when empty, so a plain block
// carries no such attribute.
NodePtr codeBlockNode(const std::optional<Delta> &delta, const QString &language) {
  Attributes data = Json::object();
  data[CodeBlockKeys::delta] = delta.value_or(Delta()).toJson();
  if (!language.isEmpty()) data[CodeBlockKeys::language] = toStd(language);
  return Node::create(QString::fromLatin1(CodeBlockKeys::type), std::move(data));
}

void insertCodeBlockAfterSelection(EditorState &editorState) {
  // The two nodes go in together, code first, and index 0 puts the caret in the code block. The
  // paragraph leaves a place to go on typing below it.
  placeBlocksAtSelection(editorState, {codeBlockNode(), paragraphNode()}, false, InsertCaret{0, {}});
}

// Looks only at the start of the selection, so a range that begins in a code block and ends in
// another block counts too. No selection, or a path without a node, gives false.
bool isInCodeBlock(const EditorState &editorState) {
  const auto &selection = editorState.selection();
  if (!selection) return false;
  const NodePtr node = editorState.getNodeAtPath(selection->start().path());
  return node && node->type() == QLatin1String(CodeBlockKeys::type);
}

namespace detail_code_block {

// Adds the collapsed condition: with a range selected the Tab and Enter commands do nothing, even
// when the whole range lies inside one code block.
bool caretInCodeBlock(const EditorState &editorState) {
  const auto &selection = editorState.selection();
  return selection && selection->isCollapsed() && isInCodeBlock(editorState);
}

// The handler keeps its own copy of `text`, but the description is captured as a bare pointer and
// read later, so it must be a string that lives as long as the event, such as a literal.
CommandShortcutEventPtr insertingCommand(const char *key, const char *binding, const char *description,
                                         const QString &text) {
  return std::make_shared<CommandShortcutEvent>(
      QString::fromLatin1(key), QString::fromLatin1(binding), [description] { return QString::fromUtf8(description); },
      [text](EditorState &editorState) {
        // Checked at each key press, before anything is changed, since the same event object
        // serves every editor state it is called with.
        if (!caretInCodeBlock(editorState)) return KeyEventResult::ignored;
        TextTransforms::insertTextAtCurrentSelection(editorState, text);
        return KeyEventResult::handled;
      });
}

}  // namespace detail_code_block

// The event is created on the first call and shared afterwards, so callers can compare or look it
// up by pointer.
const CommandShortcutEventPtr &codeBlockTabCommand() {
  static const CommandShortcutEventPtr event = detail_code_block::insertingCommand(
      "insert spaces in code block", "tab", "Inspringen in codeblok", QStringLiteral("  "));
  return event;
}

const CommandShortcutEventPtr &codeBlockEnterCommand() {
  static const CommandShortcutEventPtr event = detail_code_block::insertingCommand(
      "insert newline in code block", "enter", "Nieuwe regel in codeblok", QStringLiteral("\n"));
  return event;
}

QString codeFontFamily() {
  // The packaged faces are added from where Debian installs them, once.
  static const QString family = [] {
    ensureAppFonts();
    return QString::fromLatin1(monoFontFamily);
  }();
  return family;
}

// The families are in order of preference: the packaged face first, then two fallbacks for when it
// is not available.
QTextCharFormat codeTextStyle(const QColor &color) {
  QTextCharFormat format;
  format.setFontFamilies(QStringList{codeFontFamily(), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
  format.setFontFixedPitch(true);
  // A fractional size: the rich text draws it scaled from the next whole one.
  format.setProperty(QTextFormat::FontPixelSize, codeFontPixelSize);
  // No ligatures and no contextual alternates ("liga" and "calt" off): this toolkit version cannot
  // switch single font features, but without shaping Latin text takes every character's own glyph
  // (scripts that need shaping still get it), which monospaced code wants.
  format.setFontStyleStrategy(QFont::PreferNoShaping);
  format.setForeground(color);
  return format;
}

CodeBlockComponentBuilder::CodeBlockComponentBuilder(BlockComponentConfiguration configuration)
    : BlockComponentBuilder(configuration.copyWith(
          BlockComponentConfiguration::Insets([](const Node &) {
            using W = CodeBlockComponentWidget;
            // The text inset includes the gap outside the frame: 4 + 10 = 14 above and below, and
            // 14 at the sides, where the frame reaches the full width. paint() insets the frame by
            // the same outerSpace, so a change there moves both together.
            return QMarginsF(W::insideHorizontal, W::outerSpace + W::insideVertical, W::insideHorizontal,
                             W::outerSpace + W::insideVertical);
          }))) {
  validate = [](const Node &node) { return blockDelta(node).has_value(); };
}

BlockViewPtr CodeBlockComponentBuilder::build(const BlockComponentContext &context) {
  // Every code block can turn into a diagram when its language becomes "mermaid".
  return std::make_shared<MermaidCodeBlockWidget>(context.node, context.viewContext, configuration,
                                                  showActions(*context.node), mermaid);
}

CodeBlockComponentWidget::CodeBlockComponentWidget(NodePtr node, BlockViewContext *context,
                                                   BlockComponentConfiguration configuration, bool showActions)
    : TextBlockComponentView(std::move(node), context, std::move(configuration),
                             Traits{false, QString::fromLatin1(CodeBlockKeys::type)}, showActions) {}

void CodeBlockComponentWidget::paint(QPainter &painter, const QRectF &dirty) {
  // The half-pixel inset puts the one-pixel outline on whole pixels and inside the view. At 200 by
  // 48 the frame runs from (0.5, 4.5) to (199.5, 43.5).
  const QRectF box = QRectF(0, outerSpace, width(), height() - 2 * outerSpace).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(box, 8, 8);
  const BlockColors colors = blockColors(context() ? context()->widget : nullptr);
  painter.fillPath(path, colors.surfaceContainerHighest);
  painter.setPen(QPen(colors.outlineVariant, 1));
  painter.drawPath(path);
  painter.restore();
  // The text comes last, over the fill, and after restore() so that the outline's pen and
  // antialiasing do not carry over into it.
  TextBlockComponentView::paint(painter, dirty);
}

TextSpan CodeBlockComponentWidget::decorateText(const TextSpan &span) const {
  // The base decoration runs first and the code style is applied to its result. The colour is
  // looked up on each call instead of being stored with the widget.
  return TextSpanExtensions::updateTextStyle(TextBlockComponentView::decorateText(span),
                                             codeTextStyle(blockColors(context() ? context()->widget : nullptr).onSurface));
}

TextSpan CodeBlockComponentWidget::decoratePlaceholder(const TextSpan &span) const {
  return TextSpanExtensions::updateTextStyle(TextBlockComponentView::decoratePlaceholder(span),
                                             codeTextStyle(blockColors(context() ? context()->widget : nullptr).onSurfaceVariant));
}
