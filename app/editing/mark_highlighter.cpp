/*
 * Applies a configured style to the selected text, tells whether the selection already has it, and
 * rewrites earlier marks to a new style. `applyMarkStyle` stores a `marl_mark` flag beside the
 * visible attributes, and `restyleAllMarks` finds marks by that flag rather than by their look.
 * Testing and writing must agree on the stored form of a value; colours, for instance, go through
 * `colorToHex` on both sides.
 */
#include "app/editing/mark_highlighter.h"

#include <functional>

#include "app/settings/text_styles.h"
#include "engine/core/document/node.h"
#include "engine/editor/block_component/base_component/node_text.h"
#include "engine/editor/command/text_transforms.h"
#include "engine/editor_state/editor_state.h"

// `restyleMarkOps` erases these keys before it writes the new style. A style property added
// elsewhere but not here would linger on old marks after a restyle.
const QStringList &markStyleKeys() {
  static const QStringList keys{QStringLiteral("bold"),      QStringLiteral("italic"),   QStringLiteral("underline"),
                                QStringLiteral("font_color"), QStringLiteral("bg_color"), QStringLiteral("font_size"),
                                QStringLiteral("font_family")};
  return keys;
}

namespace detail_mark_highlighter {

// Properties the style leaves unset are not looked at, so extra formatting on the text does not
// count against it.
bool insertCarries(const Attributes &a, const MarkStyle &style) {
  const auto is = [&a](const char *key, const Json &value) {
    if (!a.is_object()) return false;
    const auto it = a.find(key);
    return it != a.end() && *it == value;
  };
  if (style.bold && !is("bold", true)) return false;
  if (style.italic && !is("italic", true)) return false;
  if (style.underline && !is("underline", true)) return false;
  if (style.color && !is("font_color", toStd(colorToHex(*style.color)))) return false;
  if (style.bg && !is("bg_color", toStd(colorToHex(*style.bg)))) return false;
  if (style.size) {
    if (!a.is_object()) return false;
    const auto it = a.find("font_size");
    // Compared as a number, so a size stored as 18 or as 18.0 matches a style size of 18.
    if (it == a.end() || !it->is_number() || it->get<double>() != *style.size) return false;
  }
  if (style.family && !is("font_family", toStd(*style.family))) return false;
  return true;
}

// Expects a normalized selection, which both callers pass: the first block is cut at the start
// offset, the last at the end offset, and those between count whole. From offset 3 in a block of
// 10 to offset 4 in the next, it checks 3 to 10 and 0 to 4. One block without a delta makes the
// answer false.
bool markActive(const EditorState &state, const Selection &selection, const MarkStyle &style) {
  const QList<NodePtr> nodes = state.getNodesInSelection(selection);
  if (nodes.isEmpty()) return false;
  for (qsizetype i = 0; i < nodes.size(); ++i) {
    const auto delta = blockDelta(*nodes[i]);
    if (!delta) return false;
    const int start = i == 0 ? selection.start().offset() : 0;
    const int end = i == nodes.size() - 1 ? selection.end().offset() : int(delta->length());
    // An empty part has nothing that contradicts the style, so a blank block between marked ones
    // does not make the mark inactive.
    if (start >= end) continue;
    const Delta slice = delta->slice(start, end);
    for (const TextOperation &op : slice.operations())
      if (op.isInsert() && !insertCarries(op.attributes(), style)) return false;
  }
  return true;
}

}  // namespace detail_mark_highlighter

void applyMarkStyle(EditorState &editorState, const MarkStyle &style, bool toggle) {
  if (!editorState.selection() || editorState.selection()->isCollapsed() || style.isEmpty()) return;
  const Selection selection = editorState.selection()->normalized();
  // A partly marked selection counts as not active, so toggling first completes the mark and only
  // a fully marked selection is cleared. Without `toggle` the style is always set.
  const bool on = !toggle || !detail_mark_highlighter::markActive(editorState, selection, style);
  Attributes map = Json::object();
  // When switched off, these three are written as false, while the attributes with a value and the
  // flag become null.
  if (style.bold) map["bold"] = on;
  if (style.italic) map["italic"] = on;
  if (style.underline) map["underline"] = on;
  if (style.color) map["font_color"] = on ? Json(toStd(colorToHex(*style.color))) : Json(nullptr);
  if (style.bg) map["bg_color"] = on ? Json(toStd(colorToHex(*style.bg))) : Json(nullptr);
  if (style.size) map["font_size"] = on ? Json(*style.size) : Json(nullptr);
  if (style.family) map["font_family"] = on ? Json(toStd(*style.family)) : Json(nullptr);
  map["marl_mark"] = on ? Json(true) : Json(nullptr);
  TextTransforms::formatDelta(editorState, selection, map);
}

bool isMarkActive(const EditorState &editorState, const MarkStyle &style) {
  const auto &selection = editorState.selection();
  if (!selection || selection->isCollapsed()) return false;
  return detail_mark_highlighter::markActive(editorState, selection->normalized(), style);
}

// Works on a copy and reports whether an operation was rewritten, so the caller can leave blocks
// without marks alone. Elements that are not objects are passed on as they are.
std::pair<Json, bool> restyleMarkOps(const Json &ops, const MarkStyle &style) {
  Json out = Json::array();
  bool changed = false;
  if (!ops.is_array()) return {ops, false};
  for (const Json &element : ops) {
    if (!element.is_object()) {
      out.push_back(element);
      continue;
    }
    Json copy = element;
    const auto attrs = copy.find("attributes");
    if (attrs != copy.end() && attrs->is_object()) {
      const auto mark = attrs->find("marl_mark");
      if (mark != attrs->end() && *mark == true) {
        Json a = *attrs;
        // The old look goes first, so that properties the new style lacks disappear: a bold mark
        // with a font colour, restyled with only a background, keeps just the background.
        // Attributes outside the list, such as `href`, stay.
        for (const QString &key : markStyleKeys()) a.erase(toStd(key));
        if (style.bold) a["bold"] = true;
        if (style.italic) a["italic"] = true;
        if (style.underline) a["underline"] = true;
        if (style.color) a["font_color"] = toStd(colorToHex(*style.color));
        if (style.bg) a["bg_color"] = toStd(colorToHex(*style.bg));
        if (style.size) a["font_size"] = *style.size;
        if (style.family) a["font_family"] = toStd(*style.family);
        a["marl_mark"] = true;
        copy["attributes"] = std::move(a);
        changed = true;
      }
    }
    out.push_back(std::move(copy));
  }
  return {out, changed};
}

// Gathers the changed blocks of the whole document in one transaction, and applies nothing when no
// mark was found.
void restyleAllMarks(EditorState &editorState, const MarkStyle &style) {
  if (style.isEmpty()) return;
  Transaction transaction = editorState.transaction();
  bool any = false;
  const std::function<void(const NodePtr &)> visit = [&](const NodePtr &node) {
    if (const auto delta = blockDelta(*node)) {
      auto [ops, changed] = restyleMarkOps(delta->toJson(), style);
      if (changed) {
        transaction.updateNode(node, Json{{"delta", std::move(ops)}});
        any = true;
      }
    }
    // Children are visited even when the node itself has no delta, so marks nested under such a
    // block are reached too.
    for (const NodePtr &child : node->children()) visit(child);
  };
  visit(editorState.document().root());
  if (any) editorState.apply(std::move(transaction));
}

// The style is asked for on each key press, so a changed setting takes effect without building the
// command again.
CommandShortcutEventPtr markStyleCommand(std::function<MarkStyle()> currentStyle) {
  return std::make_shared<CommandShortcutEvent>(
      QStringLiteral("apply the configured mark style to the selection"), QStringLiteral("ctrl+m"),
      [] { return QStringLiteral("Markering toepassen"); },
      [currentStyle](EditorState &editorState) {
        // The key is the mark's on every selection: a caret alone changes nothing but still takes it.
        applyMarkStyle(editorState, currentStyle());
        return KeyEventResult::handled;
      },
      QStringLiteral("cmd+m"));
}
