#pragma once
// The application's text-span decorator, installed as the editor style's `textSpanDecorator`:
// inline checkboxes, the run's font size (also a whole number) and family, superscript and
// subscript, links in the user's link styles with the application's tap behaviour (note links
// open their note, web links select on a single tap and open on a double or modified tap through
// the editor's one link-opening rule) and backgrounds softened under the selection.
#include <QColor>
#include <functional>
#include <optional>
#include <utility>

#include "app/settings/text_styles.h"
#include "engine/editor/editor_component/style/editor_style.h"

class EditorState;
class Node;
class Selection;
class QWidget;
struct BlockViewContext;

struct SpanDecoratorSettings {
  // The user's link styles; empty: no link style.
  std::function<HeadingStyle()> linkStyle;
  std::function<HeadingStyle()> noteLinkStyle;
  // Opens a linked note; empty: a note link does nothing.
  std::function<void(const QString &noteId, bool newTab)> openNote;
  // Edits the external link selected by a single tap; empty: the editor's link menu.
  std::function<void(BlockViewContext &context, const Selection &selection)> showExternalLinkEditor;
};

TextSpanDecorator tesselTextSpanDecorator(SpanDecoratorSettings settings);

// The editor's view context behind a widget of its editor view (the view itself or its
// viewport); null outside an editor.
BlockViewContext *editorViewContextOf(QWidget *widget);
// The selected part (start, end) of the node's text, none when the selection is absent,
// collapsed or does not reach the node or start < end does not hold.
std::optional<std::pair<int, int>> selectedRangeInNode(const EditorState *editorState, const Node &node);
// A background of alpha >= 0.6 drawn at alpha 0.5 where the run overlaps the selected range.
TextSpan softenTextBackground(const TextSpan &span, const std::optional<std::pair<int, int>> &selected, int index,
                              int length);
