/*
 * Rewrites the JSON of a note's document for check lists and moves one to-do in a live editor. The
 * content functions copy the document map, pass its children through a recursive helper and build
 * new content around the result. The helpers count depth from 0 at the page's children and stop
 * descending at checkedItemsMaxDepth. sinkCheckedTodo stands apart, as it works on nodes and
 * applies a transaction.
 */
#include "app/editing/checked_items.h"

#include <cmath>

#include "app/convert/md_note_content.h"
#include "engine/core/transform/transaction.h"
#include "engine/editor_state/editor_state.h"

namespace detail_checked_items {

// Reading the type as Json lets a block whose type is missing or not a string fail the comparison
// without an exception. A checked value counts only as a real boolean, so the string "true" or the
// number 1 is not checked.
bool isCheckedTodo(const Json &block) {
  if (!block.is_object() || block.value("type", Json()) != "todo_list") return false;
  const auto data = block.find("data");
  if (data == block.end() || !data->is_object()) return false;
  const auto checked = data->find("checked");
  return checked != data->end() && checked->is_boolean() && checked->get<bool>();
}

Json childrenOf(const Json &block) {
  const auto children = block.find("children");
  return children != block.end() && children->is_array() ? *children : Json::array();
}

Json uncheck(const Json &blocks, int depth, int &count) {
  Json out = Json::array();
  for (const Json &block : blocks) {
    Json copy = block;
    if (copy.is_object()) {
      if (depth < checkedItemsMaxDepth && copy.contains("children") && copy["children"].is_array())
        copy["children"] = uncheck(copy["children"], depth + 1, count);
      if (isCheckedTodo(copy)) {
        copy["data"]["checked"] = false;
        ++count;
      }
    }
    out.push_back(std::move(copy));
  }
  return out;
}

// Children are stripped before their parent is judged, so when a checked to-do goes, what is left
// of its children moves up into its place in the same order. A checked A holding an open B and a
// checked C leaves just B, with a count of 2.
Json strip(const Json &blocks, int depth, int &count) {
  Json out = Json::array();
  for (const Json &block : blocks) {
    if (!block.is_object()) {
      out.push_back(block);
      continue;
    }
    const Json children = depth < checkedItemsMaxDepth ? strip(childrenOf(block), depth + 1, count) : childrenOf(block);
    if (isCheckedTodo(block)) {
      ++count;
      for (const Json &child : children) out.push_back(child);
      continue;
    }
    Json copy = block;
    copy["children"] = children;
    out.push_back(std::move(copy));
  }
  return out;
}

// Gives the checked to-dos of one block's subtree: a checked block comes back alone with those
// found below it as its children, while another block drops out and passes its finds up to the
// caller.
Json prune(const Json &block, int depth) {
  Json found = Json::array();
  if (depth < checkedItemsMaxDepth)
    for (const Json &child : childrenOf(block))
      if (child.is_object())
        for (const Json &kept : prune(child, depth + 1)) found.push_back(kept);
  if (isCheckedTodo(block)) {
    Json copy = block;
    copy["children"] = found;
    return Json::array({copy});
  }
  return found;
}

int headingLevel(const Json &block) {
  const auto data = block.find("data");
  if (data == block.end() || !data->is_object()) return 1;
  const auto level = data->find("level");
  return level != data->end() && level->is_number() ? int(std::trunc(level->get<double>())) : 1;
}

}  // namespace detail_checked_items

namespace checkeditems = detail_checked_items;

std::pair<Json, int> withoutCheckmarks(const Json &content) {
  if (!content.is_object() || !content.contains("document") || !content["document"].is_object()) return {content, 0};
  int count = 0;
  Json page = content["document"];
  page["children"] = checkeditems::uncheck(checkeditems::childrenOf(page), 0, count);
  return {Json{{"document", page}}, count};
}

std::pair<Json, int> withoutCheckedTodos(const Json &content) {
  if (!content.is_object() || !content.contains("document") || !content["document"].is_object()) return {content, 0};
  int count = 0;
  Json page = content["document"];
  page["children"] = checkeditems::strip(checkeditems::childrenOf(page), 0, count);
  return {Json{{"document", page}}, count};
}

Json checkedOnlyUnderHeadings(const Json &content) {
  if (!content.is_object() || !content.contains("document") || !content["document"].is_object()) return content;
  struct Pending {
    int level;
    Json node;
    bool emitted = false;
  };
  QList<Pending> stack;
  Json output = Json::array();
  for (const Json &block : checkeditems::childrenOf(content["document"])) {
    if (!block.is_object()) continue;
    if (block.value("type", Json()) == "heading") {
      const int level = checkeditems::headingLevel(block);
      // A new heading closes those of its own level or deeper: with levels 1, 2 and 3 waiting, a
      // second level 2 leaves the 1 and is then added behind it.
      stack.removeIf([level](const Pending &p) { return p.level >= level; });
      stack << Pending{level, block};
      continue;
    }
    const Json pruned = checkeditems::prune(block, 0);
    if (pruned.empty()) continue;
    for (Pending &pending : stack) {
      if (pending.emitted) continue;
      output.push_back(pending.node);
      pending.emitted = true;
    }
    for (const Json &kept : pruned) output.push_back(kept);
  }
  return Json{{"document", Json{{"type", "page"}, {"children", output}}}};
}

Json checkedOnlyContent(const Json &content) {
  if (isMarkdownContent(content)) return contentFromDocument(checkedOnlyUnderHeadings(documentJsonOf(content)));
  return checkedOnlyUnderHeadings(content);
}

void sinkCheckedTodo(EditorState &state, const NodePtr &block) {
  Node *parent = block->parent();
  if (!parent || !parent->children().contains(block)) return;
  NodePtr last;
  // The run ends at the first sibling of another type and takes in checked and open to-dos alike.
  // With the block at index 2 and to-dos up to index 5, last is the one at 5.
  for (NodePtr next = block->nextSibling(); next && next->type() == QLatin1String("todo_list"); next = next->nextSibling())
    last = next;
  if (!last) return;
  Transaction transaction = state.transaction();
  transaction.moveNode(last->path().next(), block);
  transaction.selectionAfter = state.selection();
  state.apply(std::move(transaction));
}
