// Replayed editing scenarios: a document, a selection and a list of keys or typed text give the
// expected document and selection; undo then restores the original byte for byte.
#include <gtest/gtest.h>

#include "engine/editor/editor_component/service/shortcuts/character/keyboard_modifiers.h"
#include "tests/engine/editor/command/editor_harness.h"

namespace {

// One bold run of a delta. In this JSON library a brace list made only of pairs that start with a
// string becomes an object, which is why lists of blocks or runs are spelled Json::array
// throughout.
Json bold(const char *text) { return Json{{"insert", text}, {"attributes", {{"bold", true}}}}; }
// Builds a block whose text has several runs or attributes. The block is made with empty text
// first, then its delta is replaced as a whole, so the other data from extra and the children stay
// as passed.
Json rich(const char *type, Json delta, Json extra = Json::object(), Json children = Json::array()) {
  Json node = block(type, "", std::move(extra), std::move(children));
  node["data"]["delta"] = std::move(delta);
  return node;
}
// A block without a delta, for the cases where a selection end or a neighbour has no text to join.
// Positions on it use offset 0.
Json image() { return Json{{"type", "image"}, {"data", {{"url", "x.png"}}}}; }

// One row of the table. Rows are filled by position, so a new field belongs at the end with a
// default value; anywhere else it would shift the values of the existing rows.
struct Scenario {
  const char *name;
  Json before;
  // Offsets count UTF-16 units, not bytes or visible characters. In the grapheme row the emoji and
  // its skin tone take two units each, so the caret behind them stands at 1 + 2 + 2 = 5.
  Selection selection;
  // A step starts with key: for a key press such as key:ctrl+b, or with type: for text. Everything
  // after the colon is typed, so the blank in "type: " is the input itself.
  std::vector<std::string> steps;
  Json after;
  Selection selectionAfter;
  // Wrapping shortcuts seal the typed character in an undo step of its own.
  int undoSteps = 1;
};

// The first three top-level blocks; nested ones are written out, as Path{0, 1} for the second
// child of the first block. In selectionAfter a path refers to the resulting document: once the
// image at P1 is removed, P1 is the paragraph that stood at P2.
const Path P0{0}, P1{1}, P2{2};

// Where blocks are joined, the caret ends at the seam: "abcd" cut at 2 and "efgh" cut at 1 give
// "abfgh" with the caret at 2. The children of the block that disappears must not be lost. A
// paragraph takes them in as its own, while a quote leaves them behind it as siblings.
std::vector<Scenario> scenarios() {
  // Fills the place of the extra data in rows that go on to pass children.
  const Json none = Json::object();
  const Json noKids = Json::array();
  // Rows that expect unchanged or plain text matter as much as the others, since they mark where a
  // shortcut must hold back. A typed number turns into a list item only if it continues the run:
  // after two items "3." fits, but after one item "5." does not, so the blank is kept as text and
  // the caret moves from 2 to 3.
  return {
      // Typing and deletion.
      {"type text", Json::array({p("ab")}), caret(P0, 1), {"type:xy"}, Json::array({p("axyb")}), caret(P0, 3)},
      {"backspace a grapheme cluster", Json::array({p("a\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD")}), caret(P0, 5),
       {"key:backspace"}, Json::array({p("a")}), caret(P0, 1)},
      {"delete a grapheme cluster", Json::array({p("e\xCC\x81x")}), caret(P0, 0), {"key:delete"},
       Json::array({p("x")}), caret(P0, 0)},
      {"range across two blocks", Json::array({p("abcd"), p("efgh")}), sel(P0, 2, P1, 1), {"key:backspace"},
       Json::array({p("abfgh")}), caret(P0, 2)},
      {"range across blocks moves nested blocks into an indentable first block",
       Json::array({p("abcd"), p("efgh", Json::array({p("n1"), p("n2")}))}), sel(P0, 2, P1, 1), {"key:delete"},
       Json::array({p("abfgh", Json::array({p("n1"), p("n2")}))}), caret(P0, 2)},
      {"range from a quote keeps nested blocks as siblings",
       Json::array({block("quote", "abcd"), p("efgh", Json::array({p("n1")}))}), sel(P0, 2, P1, 1),
       {"key:backspace"}, Json::array({block("quote", "abfgh"), p("n1")}), caret(P0, 2)},
      {"range from an image keeps the last block's remaining text", Json::array({image(), p("abc")}),
       sel(P0, 0, P1, 1), {"key:backspace"}, Json::array({image(), p("bc")}), caret(P0, 0)},
      {"typing over a range", Json::array({p("hello world")}), sel(P0, 0, P0, 5), {"type:bye"},
       Json::array({p("bye world")}), caret(P0, 3)},
      {"backspace at start merges into the previous text block past an image",
       Json::array({p("A"), image(), p("bc")}), caret(P2, 0), {"key:backspace"}, Json::array({p("Abc"), image()}),
       caret(P0, 1)},
      {"backspace at start of a heading makes it a paragraph, then merges",
       Json::array({p("a"), block("heading", "h", {{"level", 2}})}), caret(P1, 0), {"key:backspace", "key:backspace"},
       Json::array({p("ah")}), caret(P0, 1)},
      {"backspace at start of the last nested child outdents it", Json::array({p("a", Json::array({p("b")}))}),
       caret(Path{0, 0}, 0), {"key:backspace"}, Json::array({p("a"), p("b")}), caret(P1, 0)},
      {"backspace on an image removes it", Json::array({p("a"), image(), p("b")}), caret(P1, 0), {"key:backspace"},
       Json::array({p("a"), p("b")}), caret(P1, 0)},
      {"delete at end joins the first child and keeps its children",
       Json::array({block("bulleted_list", "a", none, Json::array({p("b", Json::array({p("c")}))}))}), caret(P0, 1),
       {"key:delete"}, Json::array({block("bulleted_list", "ab", none, Json::array({p("c")}))}), caret(P0, 1)},
      {"delete left word takes the blanks and the word", Json::array({p("one two   ")}), caret(P0, 10),
       {"key:ctrl+backspace"}, Json::array({p("one ")}), caret(P0, 4)},
      {"delete right word", Json::array({p("one two")}), caret(P0, 3), {"key:ctrl+delete"}, Json::array({p("one")}),
       caret(P0, 3)},
      {"delete to line start", Json::array({p("abc def")}), caret(P0, 5), {"key:ctrl+alt+backspace"},
       Json::array({p("ef")}), caret(P0, 0)},
      {"select all then backspace", Json::array({p("a"), p("b")}), caret(P0, 0), {"key:ctrl+a", "key:backspace"},
       Json::array({p("")}), caret(P0, 0)},
      // Formatting.
      {"bold over partly bold text makes it all bold", Json::array({rich("paragraph", Json::array({bold("a"),
       Json{{"insert", "b"}}}))}), sel(P0, 0, P0, 2), {"key:ctrl+b"},
       Json::array({rich("paragraph", Json::array({bold("ab")}))}), sel(P0, 0, P0, 2)},
      {"bold twice stores false", Json::array({p("ab")}), sel(P0, 0, P0, 2), {"key:ctrl+b", "key:ctrl+b"},
       Json::array({rich("paragraph", Json::array({Json{{"insert", "ab"}, {"attributes", {{"bold", false}}}}}))}),
       sel(P0, 0, P0, 2)},
      {"bold at a caret styles the next text", Json::array({p("a")}), caret(P0, 1), {"key:ctrl+b", "type:b"},
       Json::array({rich("paragraph", Json::array({Json{{"insert", "a"}}, bold("b")}))}), caret(P0, 2)},
      {"highlight", Json::array({p("ab")}), sel(P0, 0, P0, 1), {"key:ctrl+shift+h"},
       Json::array({rich("paragraph", Json::array({Json{{"insert", "a"}, {"attributes", {{"bg_color", "0x60ffce00"}}}},
                                                   Json{{"insert", "b"}}}))}),
       sel(P0, 0, P0, 1)},
      {"heading 2 then back to a paragraph keeps the level", Json::array({p("t")}), caret(P0, 0),
       {"key:ctrl+shift+g", "key:ctrl+shift+g"},
       Json::array({Json{{"type", "paragraph"}, {"data", {{"level", 2}, {"delta", Json::array({Json{{"insert", "t"}}})}}}}}),
       caret(P0, 0)},
      {"check toggle over mixed to-dos checks all",
       Json::array({block("todo_list", "a", {{"checked", true}}), block("todo_list", "b", {{"checked", false}})}),
       sel(P0, 0, P1, 1), {"key:ctrl+enter"},
       Json::array({block("todo_list", "a", {{"checked", true}}), block("todo_list", "b", {{"checked", true}})}),
       sel(P0, 0, P1, 1)},
      {"tab nests the second paragraph", Json::array({p("a"), p("b")}), caret(P1, 1), {"key:tab"},
       Json::array({p("a", Json::array({p("b")}))}), caret(Path{0, 0}, 1)},
      {"tab on the first block is consumed", Json::array({p("a")}), caret(P0, 0), {"key:tab"}, Json::array({p("a")}),
       caret(P0, 0)},
      {"shift+tab moves the middle child out", Json::array({p("a", Json::array({p("x"), p("y"), p("z")}))}),
       caret(Path{0, 1}, 0), {"key:shift+tab"}, Json::array({p("a", Json::array({p("x"), p("z")})), p("y")}),
       caret(P1, 0)},
      // Inline Markdown.
      {"*abc* italic", Json::array({p("*abc")}), caret(P0, 4), {"type:*"},
       Json::array({rich("paragraph", Json::array({Json{{"insert", "abc"}, {"attributes", {{"italic", true}}}}}))}),
       caret(P0, 3), 2},
      {"**abc** bold", Json::array({p("**abc*")}), caret(P0, 6), {"type:*"},
       Json::array({rich("paragraph", Json::array({bold("abc")}))}), caret(P0, 3), 2},
      {"**abc and an asterisk is plain", Json::array({p("**abc")}), caret(P0, 5), {"type:*"},
       Json::array({p("**abc*")}), caret(P0, 6)},
      {"`code`", Json::array({p("`x")}), caret(P0, 2), {"type:`"},
       Json::array({rich("paragraph", Json::array({Json{{"insert", "x"}, {"attributes", {{"code", true}}}}}))}),
       caret(P0, 1), 2},
      {"=> becomes an arrow", Json::array({p("a=")}), caret(P0, 2), {"type:>"}, Json::array({p("a\xE2\x87\x92")}),
       caret(P0, 2)},
      {"link syntax", Json::array({p("see [docs](example")}), caret(P0, 18), {"type:)"},
       Json::array({rich("paragraph", Json::array({Json{{"insert", "see "}},
                                                   Json{{"insert", "docs"}, {"attributes", {{"href", "example"}}}}}))}),
       caret(P0, 8)},
      // Block Markdown.
      {"- and a space", Json::array({p("-")}), caret(P0, 1), {"type: "}, Json::array({block("bulleted_list", "")}),
       caret(P0, 0)},
      {"-abc with the caret after the hyphen", Json::array({p("-abc")}), caret(P0, 1), {"type: "},
       Json::array({block("bulleted_list", "abc")}), caret(P0, 0)},
      {"1. and a space", Json::array({p("1.")}), caret(P0, 2), {"type: "},
       Json::array({block("numbered_list", "", {{"number", 1}})}), caret(P0, 0)},
      {"3. continues a run from 1", Json::array({block("numbered_list", "a", {{"number", 1}}),
                                                 block("numbered_list", "b"), p("3.")}),
       caret(P2, 2), {"type: "},
       Json::array({block("numbered_list", "a", {{"number", 1}}), block("numbered_list", "b"),
                    block("numbered_list", "", {{"number", 3}})}),
       caret(P2, 0)},
      {"5. after a run from 1 stays text", Json::array({block("numbered_list", "a", {{"number", 1}}), p("5.")}),
       caret(P1, 2), {"type: "}, Json::array({block("numbered_list", "a", {{"number", 1}}), p("5. ")}),
       caret(P1, 3)},
      {"[] and a space", Json::array({p("[]")}), caret(P0, 2), {"type: "},
       Json::array({Json{{"type", "todo_list"}, {"data", {{"checked", false}, {"delta", Json::array()}}}}}),
       caret(P0, 0)},
      {"## in a bulleted item with children", Json::array({block("bulleted_list", "##", none, Json::array({p("c")}))}),
       caret(P0, 2), {"type: "}, Json::array({block("heading", "", {{"level", 2}}), p("c")}), caret(P0, 0)},
      {"a double quote and a space", Json::array({p("\"")}), caret(P0, 1), {"type: "},
       Json::array({block("quote", "")}), caret(P0, 0)},
      {"--- gives a divider", Json::array({p("")}), caret(P0, 0), {"type:---"},
       Json::array({Json{{"type", "divider"}}, p("")}), caret(P1, 0)},
      {"``` stays text", Json::array({p("")}), caret(P0, 0), {"type:```"}, Json::array({p("```")}), caret(P0, 3)},
      // Enter.
      {"enter splits a paragraph at offset 0", Json::array({p("abc")}), caret(P0, 0), {"type:\n"},
       Json::array({p(""), p("abc")}), caret(P1, 0)},
      {"enter in a checked to-do gives an unchecked one",
       Json::array({block("todo_list", "abcd", {{"checked", true}})}), caret(P0, 2), {"type:\n"},
       Json::array({block("todo_list", "ab", {{"checked", true}}), block("todo_list", "cd", {{"checked", false}})}),
       caret(P1, 0)},
      {"enter in an empty top-level item leaves the list", Json::array({block("bulleted_list", "")}), caret(P0, 0),
       {"type:\n"}, Json::array({p("")}), caret(P0, 0)},
      {"enter in an empty nested item outdents it",
       Json::array({block("bulleted_list", "a", none, Json::array({block("bulleted_list", "")}))}),
       caret(Path{0, 0}, 0), {"type:\n"}, Json::array({block("bulleted_list", "a"), block("bulleted_list", "")}),
       caret(P1, 0)},
      {"enter at the start of a heading opens a paragraph above",
       Json::array({block("heading", "h", {{"level", 1}})}), caret(P0, 0), {"type:\n"},
       Json::array({p(""), block("heading", "h", {{"level", 1}})}), caret(P1, 0)},
      {"enter in a quote gives a paragraph", Json::array({block("quote", "ab")}), caret(P0, 1), {"type:\n"},
       Json::array({block("quote", "a"), p("b")}), caret(P1, 0)},
  };
}

// Holds no state of its own; each row gets a fresh editor inside the test body, so rows cannot
// influence one another.
class CommandScenario : public ::testing::TestWithParam<Scenario> {};

TEST_P(CommandScenario, ReplaysAndUndoes) {
  const Scenario &scenario = GetParam();
  EditorHarness editor(scenario.before);
  // Undo is compared with this text rather than with scenario.before, so both sides come from the
  // same serialisation.
  const std::string original = editor.text();
  editor.state->setSelection(scenario.selection);
  editor.run(scenario.steps);
  // Comparing the dumped text is stricter than comparing values, where 1 and 1.0 are equal, and a
  // failure prints both documents.
  EXPECT_EQ(editor.blocks().dump(), scenario.after.dump());
  // Stops the test here if the selection is gone, because the next line dereferences it.
  ASSERT_TRUE(editor.state->selection().has_value());
  EXPECT_EQ(editor.state->selection()->toString(), scenario.selectionAfter.toString());
  // In the "*abc* italic" row the first undo takes back the styling and the second the typed
  // asterisk, so a single press would not reach the original.
  for (int i = 0; i < scenario.undoSteps; ++i) editor.press("ctrl+z");
  EXPECT_EQ(editor.text(), original);
}

INSTANTIATE_TEST_SUITE_P(Editing, CommandScenario, ::testing::ValuesIn(scenarios()),
                         [](const ::testing::TestParamInfo<Scenario> &info) {
                           std::string name;
                           // GoogleTest takes only letters, digits and underscores in a name and
                           // rejects duplicates. Two rows that differ only in punctuation would
                           // clash: "+ and a space" would give the same name as "- and a space".
                           // The cast is needed because isalnum is undefined for negative char
                           // values.
                           for (const char c : std::string(info.param.name))
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

TEST(EnterWithShift, FallsThroughToTheTextInput) {
  // The query is shared by the whole program, and it has to report shift as held before the line
  // break is typed.
  shiftPressedQuery() = [] { return true; };
  EditorHarness editor(Json::array({block("bulleted_list", "ab")}));
  editor.state->setSelection(caret(Path{0}, 1));
  // With shift held, the list's enter handling lets the line break through, and it lands in the
  // text at offset 1. The result is one item "a\nb" instead of two items "a" and "b".
  editor.type(QStringLiteral("\n"));
  // Released before the check, so that enter in later tests splits blocks again.
  shiftPressedQuery() = [] { return false; };
  EXPECT_EQ(editor.blocks().dump(), Json::array({block("bulleted_list", "a\nb")}).dump());
}

}  // namespace
