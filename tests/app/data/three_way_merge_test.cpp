#include <gtest/gtest.h>

#include <initializer_list>

#include "app/data/three_way_merge.h"

namespace three_way_merge_test {

Json paragraph(const char *text) {
  return {{"type", "paragraph"}, {"data", {{"delta", Json::array({{{"insert", text}}})}}}};
}

// A page of paragraphs, one per text.
Json page(std::initializer_list<const char *> texts) {
  Json blocks = Json::array();
  for (const char *text : texts) blocks.push_back(paragraph(text));
  return Json{{"document", {{"type", "page"}, {"children", blocks}}}};
}

TEST(ThreeWayMerge, KeepsBothSidesWhereTheyChangedDifferentBlocks) {
  const struct {
    const char *name;
    Json base, local, remote;
    std::optional<Json> merged;  // none: a real conflict
  } cases[] = {
      {"each side adds a line at the end", page({"Plan"}), page({"Plan", "mine"}), page({"Plan", "theirs"}),
       page({"Plan", "theirs", "mine"})},
      {"the other side's version already holds this side's added line", page({"Plan"}), page({"Plan", "mine"}),
       page({"Plan", "mine", "theirs"}), page({"Plan", "mine", "theirs"})},
      {"lines added in different places", page({"a", "b", "c"}), page({"x", "a", "b", "c"}), page({"a", "b", "c", "y"}),
       page({"x", "a", "b", "c", "y"})},
      {"one side edits a block, the other deletes another", page({"a", "b", "c"}), page({"a", "B", "c"}),
       page({"a", "b"}), page({"a", "B"})},
      {"both sides made the same change", page({"a", "b"}), page({"a", "B"}), page({"a", "B"}), page({"a", "B"})},
      {"only the other side changed", page({"a"}), page({"a"}), page({"a", "b"}), page({"a", "b"})},
      {"only this side changed", page({"a"}), page({"a", "b"}), page({"a"}), page({"a", "b"})},
      {"the same block edited differently", page({"a", "b"}), page({"a", "mine"}), page({"a", "theirs"}), std::nullopt},
      {"a block edited here and deleted there", page({"a", "b"}), page({"a", "B"}), page({"a"}), std::nullopt},
      {"a line added next to a block the other side changed", page({"a", "b"}), page({"a", "B"}),
       page({"a", "new", "b"}), page({"a", "new", "B"})},
      {"Markdown notes that both changed", Json{{"markdown", "a"}}, Json{{"markdown", "ab"}},
       Json{{"markdown", "ac"}}, std::nullopt},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mergeThreeWay(c.base, c.local, c.remote), c.merged);
  }
}

TEST(ThreeWayMerge, ThePageItselfIsTakenFromTheSideThatChangedIt) {
  Json changedPage = page({"a", "mine"});
  changedPage["document"]["data"] = {{"cover", "blue"}};
  Json expected = page({"a", "theirs", "mine"});
  expected["document"]["data"] = {{"cover", "blue"}};
  EXPECT_EQ(mergeThreeWay(page({"a"}), changedPage, page({"a", "theirs"})), expected);

  Json otherPage = page({"a"});
  otherPage["document"]["data"] = {{"cover", "red"}};
  EXPECT_EQ(mergeThreeWay(page({"a"}), changedPage, otherPage), std::nullopt);
}

}  // namespace three_way_merge_test
