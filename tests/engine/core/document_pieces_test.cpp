// Reading a long note's blocks in pieces side by side gives what reading the whole text gives:
// the same tree, the same map, or the same refusal.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/core/document/document.h"
#include "engine/infra/json_list_cut.h"
#include "engine/infra/json_nesting.h"

namespace {

// Keys followed from the root object down to the list of blocks. Only this exact path counts: a
// "children" key at the root or inside a block's data names some other list.
constexpr std::string_view kBlocksPath[] = {"document", "children"};

// The whole text's outcome: its compact text, or its failure's message.
template <typename Read>
std::string outcome(Read &&read) {
  try {
    return "ok " + read();
  } catch (const std::exception &error) {
    return std::string("failed ") + error.what();
  }
}

// A note of `blocks` paragraphs whose texts hold what a scanner could trip over.
std::string noteOf(int blocks) {
  // The page's own data holds a "children" list too, placed before the real one, so a search for
  // the key alone would stop at the wrong list.
  std::string text = R"({"document":{"type":"page","data":{"x":[1,{"children":[]}]},"children":[)";
  for (int i = 0; i < blocks; ++i) {
    if (i) text += ',';
    // The inserted text holds closing brackets, a comma, an escaped quote and an escaped
    // backslash. A scanner that counts brackets without following strings and their escapes would
    // cut inside a block here. Each block also has children of its own, which must stay with it.
    text += R"({"type":"paragraph","data":{"delta":[{"insert":"a],[{\"}\\ )" + std::to_string(i) +
            R"("}]},"children":[{"type":"paragraph","data":{"delta":[]}}]})";
  }
  return text + "]}}";
}

// Three blocks, the middle one `levels` lists deep in its data: as a run alone it nests two levels
// less than in the whole text.
std::string deepInTheMiddle(int levels) {
  // Five levels lie around the lists: the root map, the document, its children, the block and its
  // data. The whole text is thus `levels` + 5 deep, while a run wrapped in a list of its own is
  // `levels` + 3 deep.
  return R"({"document":{"type":"page","children":[{"type":"a"},{"type":"b","data":{"x":)" +
         std::string(std::size_t(levels), '[') + std::string(std::size_t(levels), ']') + R"(}},{"type":"c"}]}})";
}

}  // namespace

TEST(ReadingInPieces, GivesWhatTheWholeTextGives) {
  const std::string note = noteOf(40);
  struct Case {
    const char *name;
    std::string text;
    // Whether the list can be cut (otherwise the whole text is read as before).
    bool cut;
  };
  const Case cases[] = {
      {"plain note", note, true},
      {"spaced", R"( { "document" : { "type" : "page" , "children" : [ {"type":"a"} , {"type":"b"} , {"type":"c"} ] } } )",
       true},
      {"other keys first and after",
       R"({"v":1,"children":[9],"document":{"children":[{"type":"a"},{"type":"b"},{"type":"c"}],"type":"page"},"z":[]})",
       true},
      {"lone surrogate escape", R"({"document":{"type":"page","children":[{"type":"a","data":{"delta":[{"insert":"\ud800"}]}},{"type":"b"},{"type":"c"}]}})",
       true},
      {"empty list", R"({"document":{"type":"page","children":[]}})", true},
      {"document twice", R"({"document":{"type":"page","children":[{"type":"a"},{"type":"b"}]},"document":{"type":"page","children":[{"type":"c"},{"type":"d"}]}})",
       false},
      {"children twice", R"({"document":{"type":"page","children":[{"type":"a"},{"type":"b"}],"children":[{"type":"c"},{"type":"d"}]}})",
       false},
      {"escaped key", R"({"docu\u006dent":{"type":"page","children":[{"type":"a"},{"type":"b"}]},"document":{"type":"page","children":[{"type":"c"},{"type":"d"}]}})",
       false},
      {"children not a list", R"({"document":{"type":"page","children":{"a":1}}})", false},
      {"no document", R"({"page":{"children":[{"type":"a"},{"type":"b"}]}})", false},
      {"a list at the root", R"([{"document":{"children":[{"type":"a"},{"type":"b"}]}}])", false},
      {"block not a map", R"({"document":{"type":"page","children":[{"type":"a"},7,{"type":"c"}]}})", true},
      {"block without type", R"({"document":{"type":"page","children":[{"type":"a"},{"data":{}},{"type":"c"}]}})", true},
      {"broken block", R"({"document":{"type":"page","children":[{"type":"a"},{"type":"b",,},{"type":"c"}]}})", true},
      {"text after the note", R"({"document":{"type":"page","children":[{"type":"a"},{"type":"b"}]}} x)", true},
      {"unclosed string", R"({"document":{"type":"page","children":[{"type":"a"},{"type":"b}]}})", false},
      {"unclosed list", R"({"document":{"type":"page","children":[{"type":"a"},{"type":"b"})", false},
      {"as deep as the reader goes", deepInTheMiddle(maxReadJsonNesting - 5), true},
      {"deeper than the reader goes, not as a run", deepInTheMiddle(maxReadJsonNesting - 4), true},
  };
  for (const Case &c : cases) {
    // Most of the short notes have three blocks or fewer, so 7 also asks for more pieces than
    // there are blocks. The expected answer about cutting does not depend on the number of pieces.
    for (int pieces : {2, 3, 7}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces " + std::to_string(pieces));
      // Checked apart from the results: if a cut failed unnoticed and the whole text were read
      // instead, the two comparisons below would still hold and prove nothing about pieces.
      EXPECT_EQ(cutJsonList(c.text, kBlocksPath, pieces).has_value(), c.cut);
      EXPECT_EQ(outcome([&] { return jsonText(parseJsonInPieces(c.text, kBlocksPath, pieces)); }),
                outcome([&] { return jsonText(parseJson(c.text)); }));
      // The tree comparison above is not enough, because a block that is a number or lacks a type
      // is valid JSON and fails only when nodes are made from it.
      EXPECT_EQ(outcome([&] { return Document::fromJsonTextInPieces(c.text, pieces).toJsonText(); }),
                outcome([&] { return Document::fromJsonText(c.text).toJsonText(); }));
    }
  }
}

TEST(ReadingInPieces, CutsBetweenWholeBlocksOfAboutEqualLength) {
  const std::string note = noteOf(40);
  for (int pieces : {2, 3, 4, 7}) {
    const std::optional<JsonListCut> cut = cutJsonList(note, kBlocksPath, pieces);
    // The cut is dereferenced right after, so a missing one has to end the test here.
    ASSERT_TRUE(cut);
    ASSERT_EQ(int(cut->pieces.size()), pieces);
    std::size_t elements = 0;
    for (std::string_view piece : cut->pieces) {
      // A piece is elements with the commas between them but without the list's brackets. Adding
      // the brackets makes it a list again; a cut inside a block, or a comma left at an edge,
      // would spoil it.
      const Json run = parseJson("[" + std::string(piece) + "]");
      // The blocks differ in length only by the digits of their number, so equal lengths mean
      // nearly equal counts. For 7 pieces 40 / 7 is 5, and each piece must hold at least 4 blocks.
      EXPECT_GE(run.size(), 40u / unsigned(pieces) - 1);
      elements += run.size();
    }
    // With every piece well formed, the sum shows that no block was lost or put in two pieces.
    EXPECT_EQ(elements, 40u);
  }
}

TEST(ReadingInPieces, TheHeadOfAListIsItsFirstElementsFoundWithoutReadingTheRest) {
  struct Case {
    const char *name;
    std::string text;
    int elements;
    // The head's elements, as a compact list; none when there is no head.
    std::optional<std::string> head;
  };
  // There is a head only when the list goes on after it: three blocks asked for two give the first
  // two, but two blocks asked for two give none. What follows the head may be broken, since it is
  // not read.
  const Case cases[] = {
      {"plain note", noteOf(40), 3, std::nullopt},
      {"spaced", R"( { "document" : { "type" : "page" , "children" : [ {"type":"a"} , {"type":"b"} , {"type":"c"} ] } } )",
       2, R"([{"type":"a"},{"type":"b"}])"},
      {"other keys first", R"({"v":1,"children":[9],"document":{"children":[{"type":"a"},{"type":"b"},{"type":"c"}]}})", 1,
       R"([{"type":"a"}])"},
      {"nested lists and commas in strings",
       R"({"document":{"children":[{"type":"a","children":[{"type":"x"},{"type":"y"}],"t":",]"},{"type":"b"},{"type":"c"}]}})",
       1, R"([{"type":"a","children":[{"type":"x"},{"type":"y"}],"t":",]"}])"},
      {"broken after the head", R"({"document":{"children":[{"type":"a"},{"type":"b"},{"type":"c",,)", 2,
       R"([{"type":"a"},{"type":"b"}])"},
      {"exactly as long as the head", R"({"document":{"children":[{"type":"a"},{"type":"b"}]}})", 2, std::nullopt},
      {"shorter than the head", R"({"document":{"children":[{"type":"a"}]}})", 2, std::nullopt},
      {"empty list", R"({"document":{"children":[]}})", 1, std::nullopt},
      {"escaped key", R"({"docu\u006dent":{"children":[{"type":"a"},{"type":"b"}]}})", 1, std::nullopt},
      {"unclosed string in the head", R"({"document":{"children":[{"type":"a},{"type":"b"},{"type":"c"}]}})", 1,
       std::nullopt},
      {"children not a list", R"({"document":{"children":{"a":[1,2,3]}}})", 1, std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::string_view> head = headOfJsonList(c.text, kBlocksPath, c.elements);
    std::optional<std::string> expected = c.head;
    // The blocks of the long note are taken from the fully read tree rather than spelled out in
    // the table, so the empty entry there is replaced here.
    if (std::string(c.name) == "plain note") {
      Json first = Json::array();
      const Json whole = parseJson(c.text);
      for (int i = 0; i < c.elements; ++i) first.push_back(whole["document"]["children"][std::size_t(i)]);
      expected = jsonText(first);
    }
    ASSERT_EQ(head.has_value(), expected.has_value());
    // The head also comes without brackets. Reading it and writing it again drops the spaces of
    // the source, so the spaced case can be compared with compact text.
    if (head) { EXPECT_EQ(jsonText(parseJson("[" + std::string(*head) + "]")), *expected); }
  }
}
