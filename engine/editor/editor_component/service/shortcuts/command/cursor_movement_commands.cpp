/*
 * Turns arrow, home, end and page keys into caret moves, selection changes and scrolling. Small
 * factories take flags such as left or top and return handlers, which the command definitions
 * below bind to keys. The handlers read the selection and the text direction at each key press, so
 * one command serves both left-to-right and right-to-left blocks. Selecting variants move only the
 * selection's end and keep its start, while the page and document scroll commands leave the
 * selection alone and need only a scroll service.
 */
#include "engine/editor/editor_component/service/shortcuts/command/cursor_movement_commands.h"

#include "engine/editor/block_component/base_component/selectable_mixin.h"
#include "engine/editor/command/block_caret.h"
#include "engine/editor/command/position_extension.h"
#include "engine/editor/command/selection_transform.h"
#include "engine/editor/editor_component/service/scroll/tessel_scroll_service.h"
#include "engine/editor/editor_component/service/shortcuts/command/make_command.h"
#include "engine/editor/extensions/node_extensions.h"
#include "engine/editor_state/editor_state.h"

using SelectionTransform::moveCursor;

namespace {

// In this code `forward` means toward the start of the text and `backward` toward its end:
// `caretMove` picks `forward` for the left key in left-to-right text.
constexpr auto forwardDir = SelectionMoveDirection::forward;
constexpr auto backwardDir = SelectionMoveDirection::backward;

// Builds the handler for the plain left and right moves. Once there is a selection the key counts
// as handled, whether or not the caret could move.
CommandShortcutEvent::Handler caretMove(bool left, SelectionMoveRange range) {
  return [left, range](EditorState &s) {
    if (!s.selection()) return KeyEventResult::ignored;
    // Left means toward the start unless the block runs right to left. Left key in left-to-right
    // text: true != false gives true, toward the start; in right-to-left text true != true gives
    // false, toward the end.
    const bool towardStart = left != isRTL(s);
    moveCursor(s, towardStart ? forwardDir : backwardDir, range);
    return KeyEventResult::handled;
  };
}

// The offsets may come in either order: from 8 to 5 gives `mid(5, 3)`, the same text as from 5 to
// 8. A node without a delta gives an empty string, which callers testing for blanks would take as
// blank.
QString textBetween(const Node &node, int from, int to) {
  const std::optional<Delta> delta = node.delta();
  if (!delta) return {};
  return delta->toPlainText().mid(std::min(from, to), std::abs(to - from));
}

// A word move that first skips the blanks next to the caret, so one press passes the blanks and
// the word after them. A word position found in a neighbouring block is a plain step there.
KeyEventResult wordMove(EditorState &s, bool towardStart) {
  // Needs a selection and a block with a delta; `caretWordMove` checks both before calling.
  const Position end = s.selection()->end();
  NodePtr node = s.getNodeAtPath(end.path());
  const bool rtl = isRTL(s);
  // Used to inspect the text that the move would cross; the move itself is left to `moveCursor`
  // below.
  const std::optional<Position> found = moveHorizontal(end, s, towardStart, SelectionRange::word);
  // With no word position the move ends here, except toward the end of right-to-left text, which
  // goes on to look at the rest of the block. Toward the start in right-to-left text the key is
  // passed on; in left-to-right text it is used up.
  if (!found && (towardStart || !rtl)) return towardStart && rtl ? KeyEventResult::ignored : KeyEventResult::handled;
  bool blank = false;
  if (!found) {
    // Only the right-to-left move toward the end gets here, so the text from the caret to the end
    // of the block is tested. An empty rest, with the caret at the very end, counts as blank too.
    blank = textBetween(*node, end.offset(), int(node->delta()->length())).trimmed().isEmpty();
  } else if (found->path() == end.path()) {
    // For "ab  cd" with the caret at 4 and a word position found at 2, the text between is two
    // blanks, so a second move follows. When the position is in another block, `blank` stays false
    // and one move is made.
    blank = textBetween(*node, end.offset(), found->offset()).trimmed().isEmpty();
  }
  const auto direction = towardStart ? forwardDir : backwardDir;
  moveCursor(s, direction, SelectionMoveRange::word);
  // The first move has only crossed blanks; this one crosses the word after them.
  if (blank) moveCursor(s, direction, SelectionMoveRange::word);
  return KeyEventResult::handled;
}

// Checks what `wordMove` relies on: a selection, and a block with text at its end. Otherwise the
// key is passed on.
CommandShortcutEvent::Handler caretWordMove(bool left) {
  return [left](EditorState &s) {
    if (!s.selection()) return KeyEventResult::ignored;
    NodePtr node = s.getNodeAtPath(s.selection()->end().path());
    if (!node || !node->delta()) return KeyEventResult::ignored;
    return wordMove(s, left != isRTL(s));
  };
}

// Moves the selection's end and leaves its start in place, so repeated presses grow or shrink the
// range from the same anchor. The live selection is dereferenced, so callers must have checked it.
void extendTo(EditorState &s, const Position &end) {
  s.updateSelectionWithReason(s.selection()->copyWith(std::nullopt, end), SelectionUpdateReason::uiEvent);
}

// Starts from the selection's end, the edge that moves. Unlike `caretMove` it passes the key on
// when there is no position to go to, and unlike `caretWordMove` it makes one word step without a
// second one for blanks.
CommandShortcutEvent::Handler selectMove(bool left, SelectionRange range) {
  return [left, range](EditorState &s) {
    if (!s.selection()) return KeyEventResult::ignored;
    const std::optional<Position> end = moveHorizontal(s.selection()->end(), s, left != isRTL(s), range);
    if (!end) return KeyEventResult::ignored;
    extendTo(s, *end);
    return KeyEventResult::handled;
  };
}

// Selects to the edge of a block, not of a visual line: `BlockCaret::start` and `BlockCaret::end`
// are given only the node, so they cannot know which wrapped line the caret is on.
CommandShortcutEvent::Handler lineSelect(bool left) {
  return [left](EditorState &s) {
    if (!s.selection()) return KeyEventResult::ignored;
    const QList<NodePtr> nodes = s.getNodesInSelection(*s.selection());
    if (nodes.isEmpty()) return KeyEventResult::ignored;
    // With several blocks selected, the last one in the list supplies the target.
    const Node &node = *nodes.last();
    // A block that cannot hold a caret leaves the selection unchanged but still uses up the key.
    if (!BlockCaret::canHoldCaret(s, node)) return KeyEventResult::handled;
    extendTo(s, left != isRTL(s) ? BlockCaret::start(node) : BlockCaret::end(node));
    return KeyEventResult::handled;
  };
}

// Looks only at the direct children of the root, in document order, and not inside nested blocks.
// Returns null when none of them can hold a caret.
NodePtr firstCaretBlock(const EditorState &s) {
  for (const NodePtr &node : s.document().root()->children())
    if (BlockCaret::canHoldCaret(s, *node)) return node;
  return nullptr;
}

// One factory for four commands: `top` picks the end of the document, `select` picks between
// extending the selection and collapsing it at the target.
CommandShortcutEvent::Handler documentEdge(bool top, bool select) {
  return [top, select](EditorState &s) {
    if (!s.selection()) return KeyEventResult::ignored;
    // Found before anything is changed, so a document without a caret block neither scrolls nor
    // loses its selection.
    NodePtr node = top ? firstCaretBlock(s) : BlockCaret::lastCaretBlock(*s.document().root(), s);
    if (!node) return KeyEventResult::ignored;
    // The scroll service is optional: without it the selection is still updated.
    if (TesselScrollService *scroll = s.scrollService()) top ? scroll->jumpToTop() : scroll->jumpToBottom();
    const Position target = top ? BlockCaret::start(*node) : BlockCaret::end(*node);
    if (select) extendTo(s, target);
    else s.updateSelectionWithReason(Selection::collapsed(target), SelectionUpdateReason::uiEvent);
    return KeyEventResult::handled;
  };
}

// Without a place to go (no caret rectangle) the caret is dropped; the select variant leaves the
// selection as it is and lets the key go on.
CommandShortcutEvent::Handler caretVertical(bool up) {
  return [up](EditorState &s) {
    if (!s.selection()) return KeyEventResult::ignored;
    // Moves from the selection's end, so a range collapses to a caret above or below that end, not
    // above or below its start.
    const std::optional<Position> target = moveVertical(s.selection()->end(), s, up);
    // The explicit optional gives both branches a common type; a bare `Selection` and `nullopt`
    // would not compile here.
    s.updateSelectionWithReason(target ? std::optional<Selection>(Selection::collapsed(*target)) : std::nullopt,
                                SelectionUpdateReason::uiEvent);
    return KeyEventResult::handled;
  };
}

CommandShortcutEvent::Handler selectVertical(bool up) {
  return [up](EditorState &s) {
    if (!s.selection()) return KeyEventResult::ignored;
    // Read before probing: a probe that misses every block clears the live selection.
    const Selection selection = *s.selection();
    const std::optional<Position> end = moveVertical(selection.end(), s, up);
    if (!end) return KeyEventResult::ignored;
    // Built from the copy and not through `extendTo`, which reads the live selection that the
    // probe may have cleared.
    s.updateSelectionWithReason(selection.copyWith(std::nullopt, *end), SelectionUpdateReason::uiEvent);
    return KeyEventResult::handled;
  };
}

// The list only knows the extent of the blocks it has built: with the far end of the document not
// built, scrolling to that extent would stop short of it, so the list jumps there instead.
bool edgeBlockBuilt(const EditorState &s, bool top) {
  // An empty document counts as not built, so the scroll commands take the jump for it.
  const QList<NodePtr> &blocks = s.document().root()->children();
  return !blocks.isEmpty() && NodeExtensions::renderBox(top ? *blocks.first() : *blocks.last(), s);
}

KeyEventResult scrollToTop(EditorState &s) {
  TesselScrollService *scroll = s.scrollService();
  if (!scroll) return KeyEventResult::ignored;
  // Animated only when the first block is built and the extent can be relied on; otherwise the
  // list jumps.
  if (edgeBlockBuilt(s, true)) scroll->scrollTo(scroll->minScrollExtent(), scrollKeyAnimationMs);
  else scroll->jumpToTop();
  return KeyEventResult::handled;
}

// The counterpart of `scrollToTop`, testing the last block and using the maximum extent.
KeyEventResult scrollToBottom(EditorState &s) {
  TesselScrollService *scroll = s.scrollService();
  if (!scroll) return KeyEventResult::ignored;
  if (edgeBlockBuilt(s, false)) scroll->scrollTo(scroll->maxScrollExtent(), scrollKeyAnimationMs);
  else scroll->jumpToBottom();
  return KeyEventResult::handled;
}

KeyEventResult scrollPageUp(EditorState &s) {
  TesselScrollService *scroll = s.scrollService();
  if (!scroll) return KeyEventResult::ignored;
  const double dy = scroll->dy();
  // Empty when no page height is available; the key is then passed on, as it is when the list
  // already stands at its top.
  const std::optional<double> page = scroll->onePageHeight();
  // After a jump the blocks above lie at negative offsets: the top is the list's extent, not 0.
  if (dy <= scroll->minScrollExtent() || !page) return KeyEventResult::ignored;
  scroll->scrollTo(dy - *page, scrollKeyAnimationMs);
  return KeyEventResult::handled;
}

// Has no test for the end of the list, so the key counts as handled there too, unlike page up at
// the top.
KeyEventResult scrollPageDown(EditorState &s) {
  TesselScrollService *scroll = s.scrollService();
  if (!scroll) return KeyEventResult::ignored;
  const std::optional<double> page = scroll->onePageHeight();
  if (!page) return KeyEventResult::ignored;
  // A position above the list's top is first raised to that top, so a full page is counted from
  // there: with a minimum of 0, a `dy` of -50 and a page of 800 the target is 800, not 750.
  scroll->scrollTo(std::max(scroll->dy(), scroll->minScrollExtent()) + *page, scrollKeyAnimationMs);
  return KeyEventResult::handled;
}

}  // namespace

// Judges by the block at the selection's end, the edge that the moves start from, even when a
// range covers blocks of different directions. Without a selection or a block the answer is left
// to right.
bool isRTL(const EditorState &editorState) {
  if (!editorState.selection()) return false;
  NodePtr node = editorState.getNodeAtPath(editorState.selection()->end().path());
  if (!node) return false;
  // The block's view knows the direction it lays its text out in, whether stored on the block or
  // detected from its text; a block without a view on screen goes by its stored direction.
  if (const SelectableMixin *selectable = NodeExtensions::selectable(*node, editorState))
    return selectable->textDirection() == Qt::RightToLeft;
  // The stored direction is asked for only when the block can hold a caret; other blocks count as
  // left to right.
  return BlockCaret::canHoldCaret(editorState, *node) && BlockCaret::isRightToLeft(*node);
}

using L = TesselEditorLocalizations;
using R = SelectionMoveRange;
// Left and right commands come in pairs that use the same factory with the flag reversed, so a
// change in a factory affects both sides. The selecting variants use factories of their own, apart
// from the document edge moves, where a second flag decides.
MARLOWEN_COMMAND(moveCursorLeftCommand, "move the cursor backward one character", "arrow left",
                 &L::cmdMoveCursorLeft, caretMove(true, R::character))
MARLOWEN_COMMAND(moveCursorToBeginCommand, "move the cursor at the start of line", "home", &L::cmdMoveCursorLineStart,
                 caretMove(true, R::line), "cmd+arrow left")
MARLOWEN_COMMAND(moveCursorToLeftWordCommand, "move the cursor to the left word", "ctrl+arrow left",
                 &L::cmdMoveCursorWordLeft, caretWordMove(true), "alt+arrow left")
MARLOWEN_COMMAND(moveCursorLeftSelectCommand, "move the cursor left select", "shift+arrow left",
                 &L::cmdMoveCursorLeftSelect, selectMove(true, SelectionRange::character))
MARLOWEN_COMMAND(moveCursorBeginSelectCommand, "move cursor to select till start of line", "shift+home",
                 &L::cmdMoveCursorLineStartSelect, lineSelect(true), "cmd+shift+arrow left")
MARLOWEN_COMMAND(moveCursorLeftWordSelectCommand, "move the cursor to select the left word", "ctrl+shift+arrow left",
                 &L::cmdMoveCursorWordLeftSelect, selectMove(true, SelectionRange::word), "alt+shift+arrow left")
MARLOWEN_COMMAND(moveCursorRightCommand, "move the cursor forward one character", "arrow right",
                 &L::cmdMoveCursorRight, caretMove(false, R::character))
MARLOWEN_COMMAND(moveCursorToEndCommand, "move the cursor to the end of line", "end", &L::cmdMoveCursorLineEnd,
                 caretMove(false, R::line), "cmd+arrow right")
MARLOWEN_COMMAND(moveCursorToRightWordCommand, "move the cursor to the right word", "ctrl+arrow right",
                 &L::cmdMoveCursorWordRight, caretWordMove(false), "alt+arrow right")
MARLOWEN_COMMAND(moveCursorRightSelectCommand, "move the cursor right select", "shift+arrow right",
                 &L::cmdMoveCursorRightSelect, selectMove(false, SelectionRange::character))
MARLOWEN_COMMAND(moveCursorEndSelectCommand, "move cursor to select till end of line", "shift+end",
                 &L::cmdMoveCursorLineEndSelect, lineSelect(false), "cmd+shift+arrow right")
MARLOWEN_COMMAND(moveCursorRightWordSelectCommand, "move the cursor to select the right word",
                 "ctrl+shift+arrow right", &L::cmdMoveCursorWordRightSelect, selectMove(false, SelectionRange::word),
                 "alt+shift+arrow right")
MARLOWEN_COMMAND(moveCursorTopCommand, "move cursor to start of file", "ctrl+arrow up", &L::cmdMoveCursorTop,
                 documentEdge(true, false), "cmd+arrow up")
MARLOWEN_COMMAND(moveCursorTopSelectCommand, "move cursor to start of file and select all", "ctrl+shift+arrow up",
                 &L::cmdMoveCursorTopSelect, documentEdge(true, true), "cmd+shift+arrow up")
MARLOWEN_COMMAND(moveCursorBottomCommand, "move cursor to end of file", "ctrl+arrow down", &L::cmdMoveCursorBottom,
                 documentEdge(false, false), "cmd+arrow down")
MARLOWEN_COMMAND(moveCursorBottomSelectCommand, "move cursor to end of file and select all",
                 "ctrl+shift+arrow down", &L::cmdMoveCursorBottomSelect, documentEdge(false, true),
                 "cmd+shift+arrow down")

MARLOWEN_COMMAND(moveCursorUpCommand, "move the cursor upward", "arrow up", &L::cmdMoveCursorUp, caretVertical(true))
MARLOWEN_COMMAND(moveCursorUpSelectCommand, "move cursor up and select one line", "shift+arrow up",
                 &L::cmdMoveCursorUpSelect, selectVertical(true), "shift+arrow up")
MARLOWEN_COMMAND(moveCursorDownCommand, "move the cursor downward", "arrow down", &L::cmdMoveCursorDown,
                 caretVertical(false))
MARLOWEN_COMMAND(moveCursorDownSelectCommand, "move cursor down and select one line", "shift+arrow down",
                 &L::cmdMoveCursorDownSelect, selectVertical(false), "shift+arrow down")
MARLOWEN_COMMAND(homeCommand, "scroll to the top of the document", "ctrl+home", &L::cmdScrollToTop, scrollToTop,
                 "home")
MARLOWEN_COMMAND(endCommand, "scroll to the bottom of the document", "ctrl+end", &L::cmdScrollToBottom,
                 scrollToBottom, "end")
MARLOWEN_COMMAND(pageUpCommand, "scroll one page up", "page up", &L::cmdScrollPageUp, scrollPageUp)
MARLOWEN_COMMAND(pageDownCommand, "scroll one page down", "page down", &L::cmdScrollPageDown, scrollPageDown)

const CommandShortcutEvents &arrowLeftKeys() {
  // Built on the first call and shared by later ones, so building it does not depend on the order
  // in which globals in other files are initialized.
  static const CommandShortcutEvents list{moveCursorLeftCommand(),        moveCursorToBeginCommand(),
                                          moveCursorToLeftWordCommand(),  moveCursorLeftSelectCommand(),
                                          moveCursorBeginSelectCommand(), moveCursorLeftWordSelectCommand()};
  return list;
}

const CommandShortcutEvents &arrowRightKeys() {
  static const CommandShortcutEvents list{moveCursorRightCommand(),     moveCursorToEndCommand(),
                                          moveCursorToRightWordCommand(), moveCursorRightSelectCommand(),
                                          moveCursorEndSelectCommand(), moveCursorRightWordSelectCommand()};
  return list;
}

const CommandShortcutEvents &arrowUpKeys() {
  // Holds the caret and selection commands only: the home, end and page scroll commands are in
  // none of these four lists and must be registered by themselves.
  static const CommandShortcutEvents list{moveCursorUpCommand(), moveCursorTopSelectCommand(), moveCursorTopCommand(),
                                          moveCursorUpSelectCommand()};
  return list;
}

const CommandShortcutEvents &arrowDownKeys() {
  // Mirrors the order of `arrowUpKeys`, with the selecting document move before the plain one;
  // keep the two lists in step when adding a command.
  static const CommandShortcutEvents list{moveCursorDownCommand(), moveCursorBottomSelectCommand(),
                                          moveCursorBottomCommand(), moveCursorDownSelectCommand()};
  return list;
}
