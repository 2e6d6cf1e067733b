/*
 * Gives mergeThreeWay a base, a local and a remote version of a note and compares the result
 * exactly with the expected merge, or with nullopt where the two sides conflict. Small builders
 * make the nested page Json, and most inputs sit in tables that one loop runs through. The tests
 * go from whole blocks to the characters and fields inside one block, and then to the data of the
 * page itself. One conflict anywhere means no merge for the whole note.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "app/data/three_way_merge.h"

namespace three_way_merge_test {

// The text is one unformatted insert. As results are compared exactly, a merge that left it split
// into two inserts would fail.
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
  // Where both sides insert at the same place, the remote lines come first: mine and theirs added
  // after Plan give Plan, theirs, mine. An edit against a deletion of the same block has no merge,
  // and neither have two changed Markdown texts.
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

Json block(const char *type, Json data) { return {{"type", type}, {"data", std::move(data)}}; }

Json text(std::initializer_list<std::pair<const char *, Json>> runs) {
  Json delta = Json::array();
  for (const auto &[insert, attributes] : runs) {
    Json op{{"insert", insert}};
    // A null leaves the key out: an op with attributes set to null is not equal to one without the
    // key, so the exact comparison would fail.
    if (!attributes.is_null()) op["attributes"] = attributes;
    delta.push_back(op);
  }
  return delta;
}

Json pageOf(std::initializer_list<Json> blocks) {
  Json children = Json::array();
  for (const Json &b : blocks) children.push_back(b);
  return Json{{"document", {{"type", "page"}, {"children", children}}}};
}

// Changes far apart in a note too long for one anchor table are merged as in a short one, not
// taken for a conflict.
TEST(ThreeWayMerge, ChangesFarApartInALongNoteAreMerged) {
  const int blocks = 3000;
  std::vector<std::string> texts;
  for (int i = 0; i < blocks; ++i) texts.push_back("block " + std::to_string(i));
  // Hides the pageOf above within this test; it takes a vector because the blocks are generated in
  // a loop.
  auto pageOf = [](const std::vector<std::string> &lines) {
    Json children = Json::array();
    for (const std::string &line : lines) children.push_back(paragraph(line.c_str()));
    return Json{{"document", {{"type", "page"}, {"children", children}}}};
  };
  std::vector<std::string> mine = texts, theirs = texts, both = texts;
  mine[size_t(blocks / 2)] = both[size_t(blocks / 2)] = "mine";
  // The remote side changes blocks 1 and 2998, so only blocks 0 and 2999 are equal at its ends,
  // and skipping equal ends leaves nearly the whole note to match. The local change at 1500 lies
  // between them.
  theirs[1] = both[1] = "theirs first";
  theirs[size_t(blocks - 2)] = both[size_t(blocks - 2)] = "theirs last";
  EXPECT_EQ(mergeThreeWay(pageOf(texts), pageOf(mine), pageOf(theirs)), pageOf(both));
}

TEST(ThreeWayMerge, KeepsBothSidesChangesToOneBlockWhereTheyTouchDifferentCharacters) {
  const Json bold{{"bold", true}};
  const Json none;
  auto todo = [](bool checked, const char *words) {
    return block("todo_list", {{"checked", checked}, {"delta", Json::array({{{"insert", words}}})}});
  };
  // Text, formatting, fields and block type can each change on a different side. In the first case
  // both insert after the 4 characters of Plan, so the remote words go first: Plan van A van B.
  // Bold set on beta does not spread to the gamma typed after it, and a ticked box goes together
  // with new text. In the case with B and C, the change from a to a1 would merge alone, but the
  // clash in the next line still gives none.
  const struct {
    const char *name;
    Json base, local, remote;
    std::optional<Json> merged;  // none: a real conflict
  } cases[] = {
      {"both append to the same line: the other device's words first", page({"Plan"}), page({"Plan van B"}),
       page({"Plan van A"}), page({"Plan van A van B"})},
      {"one changes the start, the other the end", page({"the plan", "x"}), page({"The plan", "x"}),
       page({"the plan!", "x"}), page({"The plan!", "x"})},
      {"one bolds a word the other writes after",
       pageOf({block("paragraph", {{"delta", text({{"alpha beta", none}})}})}),
       pageOf({block("paragraph", {{"delta", text({{"alpha ", none}, {"beta", bold}})}})}),
       pageOf({block("paragraph", {{"delta", text({{"alpha beta gamma", none}})}})}),
       pageOf({block("paragraph", {{"delta", text({{"alpha ", none}, {"beta", bold}, {" gamma", none}})}})})},
      {"one ticks a to-do, the other edits its text", pageOf({todo(false, "milk")}), pageOf({todo(true, "milk")}),
       pageOf({todo(false, "oat milk")}), pageOf({todo(true, "oat milk")})},
      {"two neighbouring lines, each changed on one side and one of them on both", page({"a", "b"}),
       page({"a1", "B"}), page({"a", "C"}), std::nullopt},
      {"both change different ends of one of two changed lines", page({"a", "bc"}), page({"A", "bcX"}),
       page({"a", "Ybc"}), page({"A", "YbcX"})},
      {"both rewrite the same word", page({"Draft"}), page({"Final"}), page({"Done"}), std::nullopt},
      {"one types inside the word the other deletes", page({"one two three"}), page({"one twoo three"}),
       page({"one three"}), std::nullopt},
      {"both tick the same to-do differently", pageOf({todo(false, "milk")}), pageOf({todo(true, "milk!")}),
       pageOf({block("todo_list", {{"checked", "yes"}, {"delta", Json::array({{{"insert", "milk"}}})}})}),
       std::nullopt},
      {"a paragraph made a heading here, its text changed there", page({"title"}),
       pageOf({block("heading", {{"delta", text({{"title", none}})}})}), page({"title!"}),
       pageOf({block("heading", {{"delta", text({{"title!", none}})}})})},
      {"made a heading here, a quote there", page({"title"}),
       pageOf({block("heading", {{"delta", text({{"title", none}})}})}),
       pageOf({block("quote", {{"delta", text({{"title!", none}})}})}), std::nullopt},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Json> merged = mergeThreeWay(c.base, c.local, c.remote);
    // The result may be none, so dump is called only when there is a merge to print.
    EXPECT_EQ(merged, c.merged) << (merged ? merged->dump() : std::string("none"));
  }
}

TEST(ThreeWayMerge, ThePageItselfIsTakenFromTheSideThatChangedIt) {
  Json changedPage = page({"a", "mine"});
  // The cover is set on the page node, beside its children, so this side differs from the base in
  // both the page data and the blocks.
  changedPage["document"]["data"] = {{"cover", "blue"}};
  Json expected = page({"a", "theirs", "mine"});
  expected["document"]["data"] = {{"cover", "blue"}};
  EXPECT_EQ(mergeThreeWay(page({"a"}), changedPage, page({"a", "theirs"})), expected);

  Json otherPage = page({"a"});
  otherPage["document"]["data"] = {{"cover", "red"}};
  // Only the covers clash, blue against red from a base without one; the added line could be
  // merged, but the result is still none.
  EXPECT_EQ(mergeThreeWay(page({"a"}), changedPage, otherPage), std::nullopt);
}

}  // namespace three_way_merge_test
