/*
 * Turns one run of a block's text into the span that is drawn, according to the run's attributes.
 * The decorator from tesselTextSpanDecorator returns a checkbox span, a link span with a tap
 * handler, or plain text whose strong background is softened under a selection. Font attributes
 * are applied before the link style, so that style can override them. A tap handler outlives the
 * call that made it, so an external link keeps the block's path and offsets and looks the block up
 * again when its timer fires.
 */
#include "app/editing/span_decorator.h"

#include <QWidget>

#include "app/blocks/inline_checkbox.h"
#include "app/settings/heading_text_style.h"
#include "app/editing/note_links.h"
#include "engine/core/document/node.h"
#include "engine/core/document/text_operation.h"
#include "engine/editor/block_component/base_component/block_view_context.h"
#include "engine/editor/block_component/base_component/node_text.h"
#include "engine/editor/block_component/rich_text/text_span_extensions.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/editor_state/editor_state.h"
#include "engine/infra/clock.h"

// Starts at the widget itself and climbs its parents. The result is null outside an editor, and
// callers then do without state and external link taps.
BlockViewContext *editorViewContextOf(QWidget *widget) {
  for (QWidget *w = widget; w; w = w->parentWidget())
    if (auto *editor = qobject_cast<TesselEditor *>(w)) return &editor->viewContext();
  return nullptr;
}

// Gives a half-open range of offsets. For a selection from offset 3 in one block to offset 5 two
// blocks later, the first block gives 3 to its length, the middle one 0 to its length and the last
// 0 to 5. An empty range counts as none.
std::optional<std::pair<int, int>> selectedRangeInNode(const EditorState *editorState, const Node &node) {
  if (!editorState || !editorState->selection() || editorState->selection()->isCollapsed()) return std::nullopt;
  const Selection n = editorState->selection()->normalized();
  const Path path = node.path();
  if (path < n.start().path() || path > n.end().path()) return std::nullopt;
  const auto delta = blockDelta(node);
  const int start = path == n.start().path() ? n.start().offset() : 0;
  const int end = path == n.end().path() ? n.end().offset() : (delta ? int(delta->length()) : 0);
  if (start < end) return std::make_pair(start, end);
  return std::nullopt;
}

TextSpan softenTextBackground(const TextSpan &span, const std::optional<std::pair<int, int>> &selected, int index,
                              int length) {
  if (!selected || !span.style.hasProperty(QTextFormat::BackgroundBrush)) return span;
  QColor bg = span.style.background().color();
  // Backgrounds under 0.6 opacity are left as they are; stronger ones drop to 0.5.
  if (span.style.background().style() == Qt::NoBrush || bg.alphaF() < 0.6) return span;
  // Overlap test on half-open ranges: a run at 4 with length 3 ends before 7, so a selection from
  // 7 to 9 does not touch it.
  if (!(selected->first < index + length && index < selected->second)) return span;
  TextSpan softened = span;
  bg.setAlphaF(0.5);
  softened.style.setBackground(bg);
  return softened;
}

namespace detail_span_decorator {

// A value of another JSON type counts as absent: a font size stored as the string "14" gives none.
std::optional<double> numberAttribute(const Attributes &a, const char *key) {
  if (!a.is_object()) return std::nullopt;
  const auto it = a.find(key);
  if (it == a.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

std::optional<QString> stringAttribute(const Attributes &a, const char *key) {
  if (!a.is_object()) return std::nullopt;
  const auto it = a.find(key);
  if (it == a.end() || !it->is_string()) return std::nullopt;
  return fromStd(it->get_ref<const std::string &>());
}

bool isTrue(const Attributes &a, const char *key) {
  if (!a.is_object()) return false;
  const auto it = a.find(key);
  // Accepts the JSON value true alone; 1 or "true" does not count.
  return it != a.end() && *it == true;
}

// Superscript and subscript as raised or lowered smaller text: the shaper of this toolkit takes no
// "sups"/"subs" features, so the vertical alignment carries them.
void applyScript(QTextCharFormat &style, bool superscript, bool subscript) {
  // Superscript wins when a run carries both.
  if (superscript) style.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
  else if (subscript) style.setVerticalAlignment(QTextCharFormat::AlignSubScript);
}

// The tap state of one link span: a counter and a pending timer.
struct LinkTapState {
  // Taps since the last launch or timer expiry.
  int count = 0;
  std::unique_ptr<ClockTimer> timer;
};

TextSpan linkSpan(const SpanDecoratorSettings &settings, BlockViewContext *context, const Node &node, int index,
                  const TextInsert &run, const TextSpan &span, const QString &href) {
  TextSpan link{run.text(), span.style, {}};
  const auto noteId = noteLinkId(href);
  // Links to notes and external links take their look from separate settings; a missing style
  // function leaves the run's own style.
  const std::function<HeadingStyle()> &styleOf = noteId ? settings.noteLinkStyle : settings.linkStyle;
  if (styleOf) {
    const HeadingStyle style = styleOf();
    if (style.color) link.style.setForeground(QColor::fromRgba(*style.color));
    if (style.bg) link.style.setBackground(QColor::fromRgba(*style.bg));
    if (style.size) link.style.setProperty(QTextFormat::FontPixelSize, int(std::lround(*style.size)));
    link.style = applyGoogleFont(style.family, link.style);
  }
  if (noteId) {
    // Copied into the handler, since the settings reference is not guaranteed to live until the
    // tap. Ctrl or Meta is passed on as the second argument.
    const auto openNote = settings.openNote;
    const QString id = *noteId;
    link.onTap = [openNote, id](Qt::KeyboardModifiers modifiers) {
      if (openNote) openNote(id, bool(modifiers & (Qt::ControlModifier | Qt::MetaModifier)));
      return true;
    };
    return link;
  }
  // External links need the context to launch or select, so without one they are styled but take
  // no taps.
  if (!context) return link;
  auto state = std::make_shared<LinkTapState>();
  const Path path = node.path();
  const int length = int(run.length());
  const auto showEditor = settings.showExternalLinkEditor;
  link.onTap = [state, context, path, index, length, href, showEditor](Qt::KeyboardModifiers modifiers) {
    state->count += 1;
    // Stops the pending selection, so a second tap in time launches the link without also
    // selecting it.
    if (state->timer) state->timer->stop();
    EditorState *editorState = context->editorState;
    const bool editable = editorState && editorState->editable();
    // A single tap is enough when the editor is read-only or Ctrl or Meta is held; otherwise it
    // takes two.
    if (state->count == 2 || !editable || (modifiers & (Qt::ControlModifier | Qt::MetaModifier))) {
      state->count = 0;
      context->launchUrl(href);
      return true;
    }
    if (!state->timer) {
      state->timer = context->clockOrSystem().createTimer();
      state->timer->setSingleShot(true);
      // The state owns the timer, so its callback holds the state weakly; a strong pointer would
      // form a cycle and neither would be freed.
      QObject::connect(state->timer.get(), &ClockTimer::timeout, [weak = std::weak_ptr<LinkTapState>(state), context,
                                                                   path, index, length, showEditor] {
        try {
          if (auto s = weak.lock()) s->count = 0;
          EditorState *editorState = context->editorState;
          if (!editorState) return;
          // Looked up by path at this moment, because the document may have changed since the tap;
          // without a node nothing is selected.
          const NodePtr node = editorState->getNodeAtPath(path);
          if (!node) return;
          // Asked one character into the run: at its first offset the boundary rule would give
          // the text before the link.
          const auto run = linkRunAt(*node, length > 0 ? index + 1 : index);
          // Selects the link's whole run as it is now, and falls back to the offsets from when the
          // span was built if no link is found there.
          const Selection selection = run ? Selection::single(path, run->start, run->start + run->len)
                                          : Selection::single(path, index, index + length);
          editorState->updateSelectionWithReason(selection, SelectionUpdateReason::uiEvent,
                                                 Json{{"selectionExtraInfoDisableToolbar", true}});
          context->runAfterNextFrame([context, selection, showEditor] {
            if (showEditor) showEditor(*context, selection);
            else if (context->showLinkMenu) context->showLinkMenu(selection, true);
          });
        } catch (const std::exception &) {
          // The block went away meanwhile: nothing to select.
        }
      });
    }
    // Taps at 0 and 150 ms launch the link. With taps at 0 and 250 ms, the first selects it at 200
    // ms and the second starts a new count.
    state->timer->start(200);
    return true;
  };
  return link;
}

}  // namespace detail_span_decorator

TextSpanDecorator tesselTextSpanDecorator(SpanDecoratorSettings settings) {
  return [settings = std::move(settings)](QWidget *editor, const Node &node, int index, const TextInsert &run,
                                          const TextSpan &, const TextSpan &after) -> TextSpan {
    // The run as its block styles it (a heading's size, a code block's font): in this engine the
    // block's look reaches a run through the block's decorator, not through inheritance.
    const TextSpan &before = after;
    using namespace detail_span_decorator;
    BlockViewContext *context = editorViewContextOf(editor);
    EditorState *state = context ? context->editorState : nullptr;
    const Attributes &a = run.attributes();
    // Checked first, so a run with a checkbox is not treated as a link even if it has an href.
    if (hasInlineCheckbox(a)) {
      TextSpan box = inlineCheckboxSpan(state, node, index, run, before, editor);
      // The checkbox stands for the run's first character; a run of 5 gives the box and a second
      // span with the other 4, both as children of an empty span.
      if (run.text().size() <= 1) return box;
      TextSpan rest{run.text().mid(1), before.style, {}};
      return TextSpan{QString(), QTextCharFormat(), {box, rest}};
    }
    TextSpan span = before;
    const auto size = numberAttribute(a, "font_size");
    const auto family = stringAttribute(a, "font_family");
    const bool superscript = isTrue(a, "superscript");
    const bool subscript = isTrue(a, "subscript");
    if (size || (family && !family->isEmpty()) || superscript || subscript) {
      if (size) span.style.setProperty(QTextFormat::FontPixelSize, int(std::lround(*size)));
      span.style = applyGoogleFont(family, span.style);
      applyScript(span.style, superscript, subscript);
    }
    // Links return here, so their background is not softened under a selection.
    if (const auto href = stringAttribute(a, "href")) return linkSpan(settings, context, node, index, run, span, *href);
    return softenTextBackground(span, selectedRangeInNode(state, node), index, int(run.length()));
  };
}
