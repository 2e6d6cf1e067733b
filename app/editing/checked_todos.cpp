/*
 * Rewrites a note's content map without check marks, without checked to-dos or with nothing but
 * those and their headings, and makes the title for the copy. Each rewrite walks the document's
 * children, collects the result in a new array and wraps it in a fresh map that holds just the
 * document key. Content without a document map is returned unchanged.
 */
#include "app/editing/checked_todos.h"

#include <vector>

#include "app/convert/md_note_content.h"
#include "engine/infra/json_number.h"

namespace detail_checked_todos {

bool isCheckedTodo(const Json &block) {
  if (!block.is_object() || jsonString(block, "type") != QLatin1String("todo_list")) return false;
  auto data = block.find("data");
  if (data == block.end() || !data->is_object()) return false;
  auto checked = data->find("checked");
  return checked != data->end() && checked->is_boolean() && checked->get<bool>();
}

bool isHeading(const Json &block) {
  return block.is_object() && jsonString(block, "type") == QLatin1String("heading");
}

// A heading with no data map, no level, or a level for which jsonWholeNumber gives no value ranks
// as level 1, which closes every heading waiting before it.
int headingLevel(const Json &block) {
  auto data = block.find("data");
  if (data == block.end() || !data->is_object()) return 1;
  auto level = data->find("level");
  if (level == data->end()) return 1;
  return int(jsonWholeNumber(*level, 1, 6).value_or(1));
}

Json uncheckAll(const Json &children, int &count) {
  Json out = Json::array();
  if (!children.is_array()) return out;
  for (const Json &block : children) {
    Json copy = block;
    if (copy.is_object()) {
      auto kids = copy.find("children");
      if (kids != copy.end() && kids->is_array()) *kids = uncheckAll(*kids, count);
      if (isCheckedTodo(copy)) {
        copy["data"]["checked"] = false;
        ++count;
      }
    }
    out.push_back(std::move(copy));
  }
  return out;
}

// The recursion comes first, so the children put in place of a removed to-do are already free of
// checked ones. Kept blocks get a children array even when they had none.
Json stripChecked(const Json &children, int &count) {
  Json out = Json::array();
  if (!children.is_array()) return out;
  for (const Json &block : children) {
    if (!block.is_object()) {
      out.push_back(block);
      continue;
    }
    auto kids = block.find("children");
    Json stripped = stripChecked(kids != block.end() ? *kids : Json::array(), count);
    if (isCheckedTodo(block)) {
      ++count;
      for (Json &kid : stripped) out.push_back(std::move(kid));
      continue;
    }
    Json copy = block;
    copy["children"] = std::move(stripped);
    out.push_back(std::move(copy));
  }
  return out;
}

// An open to-do or a paragraph is dropped, but not its checked descendants: an open A holding a
// checked B that holds a checked C gives one block, B with C as its child.
Json pruneChecked(const Json &block) {
  Json kept = Json::array();
  auto kids = block.find("children");
  if (kids != block.end() && kids->is_array())
    for (const Json &kid : *kids)
      if (kid.is_object())
        for (Json &pruned : pruneChecked(kid)) kept.push_back(std::move(pruned));
  if (!isCheckedTodo(block)) return kept;
  Json copy = block;
  copy["children"] = std::move(kept);
  Json one = Json::array();
  one.push_back(std::move(copy));
  return one;
}

}  // namespace detail_checked_todos

std::pair<Json, int> withoutCheckmarks(const Json &content) {
  if (!content.is_object() || !content.contains("document") || !content["document"].is_object()) return {content, 0};
  int count = 0;
  Json page = content["document"];
  page["children"] = detail_checked_todos::uncheckAll(page.value("children", Json::array()), count);
  Json out = Json::object();
  out["document"] = std::move(page);
  return {out, count};
}

std::pair<Json, int> withoutCheckedTodos(const Json &content) {
  if (!content.is_object() || !content.contains("document") || !content["document"].is_object()) return {content, 0};
  int count = 0;
  Json page = content["document"];
  page["children"] = detail_checked_todos::stripChecked(page.value("children", Json::array()), count);
  Json out = Json::object();
  out["document"] = std::move(page);
  return {out, count};
}

Json checkedOnlyUnderHeadings(const Json &content) {
  if (!content.is_object() || !content.contains("document") || !content["document"].is_object()) return content;
  struct Pending {
    int level;
    Json node;
    bool emitted;
  };
  std::vector<Pending> stack;
  Json output = Json::array();
  const Json children = content["document"].value("children", Json::array());
  if (children.is_array()) {
    for (const Json &block : children) {
      if (!block.is_object()) continue;
      if (detail_checked_todos::isHeading(block)) {
        // Levels on the stack rise from bottom to top, so popping from the end is enough: with 1
        // and 3 waiting, a level 2 drops the 3 and keeps the 1.
        const int level = detail_checked_todos::headingLevel(block);
        while (!stack.empty() && stack.back().level >= level) stack.pop_back();
        stack.push_back(Pending{level, block, false});
        continue;
      }
      Json pruned = detail_checked_todos::pruneChecked(block);
      if (pruned.empty()) continue;
      // Headings wait until a checked to-do turns up below them and are then written outermost
      // first. The flag stays set, so the next to-do under the same heading does not repeat them.
      for (Pending &p : stack) {
        if (p.emitted) continue;
        output.push_back(p.node);
        p.emitted = true;
      }
      for (Json &b : pruned) output.push_back(std::move(b));
    }
  }
  Json page = Json::object();
  page["type"] = "page";
  page["children"] = std::move(output);
  Json out = Json::object();
  out["document"] = std::move(page);
  return out;
}

Json checkedOnlyContent(const Json &content) {
  if (isMarkdownContent(content)) {
    const Json filtered = checkedOnlyUnderHeadings(documentJsonOf(content));
    return contentFromDocument(filtered);
  }
  return checkedOnlyUnderHeadings(content);
}

QString checkedCopyTitle(const QString &noteTitle, const QDate &today, const QStringList &titlesInUse) {
  const QString rest = QLatin1Char(' ') + today.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char(' ') + noteTitle;
  // One more dot goes in front for as long as the whole title is taken: if the titles with one and
  // two dots are in use, the result has three. The comparison is exact, so a title that differs in
  // case does not count as taken.
  QString prefix = QStringLiteral("·");
  while (titlesInUse.contains(prefix + rest)) prefix.prepend(QStringLiteral("·"));
  return prefix + rest;
}
