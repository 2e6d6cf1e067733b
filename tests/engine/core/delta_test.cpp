/*
 * Pins down the rich-text Delta and its attribute maps: building, composing, slicing, caret steps
 * and the stored JSON form. Many tests read a delta with parse, run one operation and compare the
 * text from dump, so the exact split into runs counts and not just the resulting text. That
 * matters because the builder methods merge neighbouring runs while reading from JSON keeps them
 * as stored. Offsets count UTF-16 code units, so an edit can cut a surrogate pair in two, and both
 * halves have to survive being written and read back.
 */
#include <gtest/gtest.h>

#include "tests/support/qt_print.h"

#include "engine/core/document/delta.h"
#include "engine/core/document/document.h"
#include "engine/core/document/node.h"
#include "engine/core/document/type_error.h"

namespace {
const Json kBold = Json{{"bold", true}};

// Deltas read and written as notes store them.
Delta parse(std::string_view json) { return Delta::fromJson(parseJson(json)); }
std::string dump(const Delta &d) { return jsonText(d.toJson()); }
}  // namespace

namespace detail_delta_test {
const QString kEmojiAfterA = QStringLiteral("a\U0001F600");      // one pair at offsets 1-2
const QString kFlag = QStringLiteral("\U0001F1F3\U0001F1F1");    // two pairs, one grapheme
}  // namespace detail_delta_test

TEST(Delta, AddMergesNeighbours) {
  struct Case { Delta delta; const char *json; };
  // The builder normalises as it goes: equal neighbours join, an empty map counts as no
  // attributes, and zero-length operations vanish. A plain insert after a delete moves ahead of
  // it, while the bold one stays behind the delete.
  const Case cases[] = {
      {Delta().insert("ab").insert("cd"), R"([{"insert":"abcd"}])"},
      {Delta().insert("ab", kBold).insert("cd"), R"([{"insert":"ab","attributes":{"bold":true}},{"insert":"cd"}])"},
      {Delta().insert("ab", Json::object()).insert("cd"), R"([{"insert":"abcd"}])"},
      {Delta().delete_(2).insert("x"), R"([{"insert":"x"},{"delete":2}])"},
      {Delta().delete_(2).insert("x", kBold), R"([{"delete":2},{"insert":"x","attributes":{"bold":true}}])"},
      {Delta().retain(3).retain(2), R"([{"retain":5}])"},
      {Delta().retain(3).retain(2, kBold), R"([{"retain":3},{"retain":2,"attributes":{"bold":true}}])"},
      {Delta().delete_(1).delete_(2), R"([{"delete":3}])"},
      {Delta().insert("").retain(0).delete_(0), R"([])"},
  };
  for (const auto &c : cases) EXPECT_EQ(dump(c.delta), c.json);
}

TEST(Delta, ComposeTable) {
  struct Case { const char *base; const char *change; const char *result; };
  // Both sides are read unmerged, which some rows depend on. For a, b, c with retain 2 and insert
  // X, the retain passes a and b through as two runs; then X joins b to make "bX", and c joins
  // that to make "bXc". Where the base is a delete, the change's retain and delete concern text
  // beyond it, so they remain in the result.
  const Case cases[] = {
      // Typing at the end joins the run.
      {R"([{"insert":"hello"}])", R"([{"retain":5},{"insert":"!"}])", R"([{"insert":"hello!"}])"},
      // Deleting the middle character of an insert.
      {R"([{"insert":"abc"}])", R"([{"retain":1},{"delete":1}])", R"([{"insert":"ac"}])"},
      // A null attribute removes the key from an insert ...
      {R"([{"insert":"abc","attributes":{"bold":true}}])", R"([{"retain":3,"attributes":{"bold":null}}])",
       R"([{"insert":"abc"}])"},
      // ... but survives on a retain, so a later application can still remove it.
      {R"([{"retain":3,"attributes":{"bold":true}}])", R"([{"retain":3,"attributes":{"bold":null}}])",
       R"([{"retain":3,"attributes":{"bold":null}}])"},
      // Formatting the middle of a text.
      {R"([{"insert":"abcd"}])", R"([{"retain":1},{"retain":2,"attributes":{"italic":true}}])",
       R"([{"insert":"a"},{"insert":"bc","attributes":{"italic":true}},{"insert":"d"}])"},
      // Inserts of the change come first at the same position.
      {R"([{"insert":"ab"}])", R"([{"insert":"X"}])", R"([{"insert":"Xab"}])"},
      // Replacing.
      {R"([{"insert":"abc"}])", R"([{"retain":1},{"delete":1},{"insert":"Z"}])", R"([{"insert":"aZc"}])"},
      // A leading plain retain passes earlier runs through unmerged; later ones merge again.
      {R"([{"insert":"a"},{"insert":"b"},{"insert":"c"}])", R"([{"retain":2},{"insert":"X"}])",
       R"([{"insert":"a"},{"insert":"bXc"}])"},
      // Composing past the end treats the missing part as a plain retain.
      {R"([{"insert":"ab"}])", R"([{"retain":4},{"insert":"Q"}])", R"([{"insert":"ab"},{"retain":2},{"insert":"Q"}])"},
      // Deletes of the base stay ahead.
      {R"([{"delete":2}])", R"([{"retain":1},{"delete":1}])", R"([{"delete":2},{"retain":1},{"delete":1}])"},
      {R"([])", R"([{"insert":"a","attributes":{"code":true}}])", R"([{"insert":"a","attributes":{"code":true}}])"},
  };
  for (const auto &c : cases) EXPECT_EQ(dump(parse(c.base).compose(parse(c.change))), c.result) << c.base << " + " << c.change;
}

// Zero-length operations meeting an empty change, and edit boundaries inside a surrogate pair: the
// lone half is written as its escape and read back, never replaced.
TEST(Delta, SmallestCases) {
  using namespace detail_delta_test;
  struct Case { const char *name; Delta got; const char *json; };
  // In kEmojiAfterA the units are a, d83d, de00, so retaining 2 cuts inside the emoji and leaves a
  // half in each run. A lone half is written as a lower-case escape, whichever case it was read
  // in, while an intact pair such as the flag's second one is written as the character itself.
  const Case cases[] = {
      {"empty insert, empty change", parse(R"([{"insert":""}])").compose(Delta()), "[]"},
      {"empty retain, empty change", parse(R"([{"retain":0}])").compose(Delta()), "[]"},
      {"empty delete, empty change", parse(R"([{"delete":0}])").compose(Delta()), "[]"},
      {"a leading plain retain passes stored runs as they are",
       parse(R"([{"insert":""}])").compose(parse(R"([{"retain":0}])")), R"([{"insert":""}])"},
      {"empty, empty", Delta().compose(Delta()), "[]"},
      {"empty insert before text", parse(R"([{"insert":""},{"insert":"ab"}])").compose(Delta()), R"([{"insert":"ab"}])"},
      {"pair split by a retain", Delta().insert(kEmojiAfterA).compose(Delta().retain(2)),
       R"([{"insert":"a\ud83d"},{"insert":"\ude00"}])"},
      {"second half deleted", Delta().insert(kEmojiAfterA, kBold).compose(Delta().retain(2).delete_(1)),
       R"([{"insert":"a\ud83d","attributes":{"bold":true}}])"},
      {"flag sliced at 1", Delta().insert(kFlag).slice(0, 1), R"([{"insert":"\ud83c"}])"},
      {"flag sliced from 1", Delta().insert(kFlag).slice(1), "[{\"insert\":\"\\uddf3\U0001F1F1\"}]"},
      {"halves read in either case", parse(R"([{"insert":"\uDE00x\uD83D"}])"), R"([{"insert":"\ude00x\ud83d"}])"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(dump(c.got), c.json) << c.name;
    // Holds only if reading neither merges runs nor drops an empty insert, as some of the rows
    // contain them.
    EXPECT_EQ(parse(dump(c.got)), c.got) << c.name;
    // Lossy text conversion often puts a question mark in place of a lone half. No input here
    // contains one, so any that appears is such a replacement.
    EXPECT_FALSE(c.got.toPlainText().contains(QLatin1Char('?'))) << c.name;
  }
}

TEST(Delta, StoredFormKeepsPairsSplitAtEveryOffset) {
  using namespace detail_delta_test;
  const QString texts[] = {kEmojiAfterA + QStringLiteral("b"), kFlag, QStringLiteral("\U0001F600\U0001F600"),
                           QStringLiteral("\u00e9\U0001F600\"\\")};
  for (const QString &text : texts) {
    const Delta whole = Delta().insert(text, kBold);
    // Runs through size() itself, so the cut also falls before the first and after the last unit,
    // where one side is empty and its run disappears.
    for (int k = 0; k <= text.size(); ++k) {
      // The first part is bold and the second plain, so the two cannot merge and a cut inside a
      // pair stays a cut.
      const Delta split = whole.slice(0, k) + Delta().insert(text.mid(k));
      const Delta change = Delta().retain(k, kBold).insert(text.mid(k)).delete_(1);
      EXPECT_EQ(parse(dump(split)), split) << text << " @" << k;
      EXPECT_EQ(parse(dump(change)), change) << text << " @" << k;
      // With the runs put side by side again, the two halves form the original character.
      EXPECT_EQ(parse(dump(split)).toPlainText(), text) << k;

      // A whole stored note holding the split text opens and is written back byte for byte.
      const std::string note = R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":)" +
                               dump(split) + "}}]}}";
      const Document document = Document::fromJsonText(note);
      EXPECT_EQ(document.toJsonText(), note) << text << " @" << k;
      // The node must hold the same two runs; a document that tidied its deltas on opening would
      // fail here.
      EXPECT_EQ(document.root()->children().at(0)->delta(), split) << text << " @" << k;
    }
  }
}

TEST(Delta, ComposingTwoChangesEqualsComposingTheirComposition) {
  const Delta text = parse(R"([{"insert":"Hello "},{"insert":"world","attributes":{"bold":true}}])");
  // Replaces "wo" with "W", which gives "Hello Wrld". The italic range of b then covers units 2 to
  // 6, "llo W", so it crosses from old text into what a inserted, and the "!" lands at 7.
  const Delta a = parse(R"([{"retain":6},{"delete":2},{"insert":"W"}])");
  const Delta b = parse(R"([{"retain":2},{"retain":5,"attributes":{"italic":true}},{"insert":"!"}])");
  // Changes can therefore be folded together before they are applied to a text, with the same
  // result as applying them one by one.
  EXPECT_EQ(text.compose(a).compose(b), text.compose(a.compose(b)));
  EXPECT_EQ(text.compose(a).compose(b).toPlainText(), QStringLiteral("Hello W!rld"));
}

TEST(Delta, SliceAndChop) {
  const Delta d = parse(R"([{"insert":"ab","attributes":{"bold":true}},{"insert":"cd"}])");
  // The end is exclusive and the runs keep their own attributes: units 1 and 2 are the bold b and
  // the plain c.
  EXPECT_EQ(dump(d.slice(1, 3)), R"([{"insert":"b","attributes":{"bold":true}},{"insert":"c"}])");
  EXPECT_EQ(dump(d.slice(-4, 1)), R"([{"insert":"a","attributes":{"bold":true}}])");
  EXPECT_EQ(dump(d.slice(3)), R"([{"insert":"d"}])");
  EXPECT_TRUE(d.slice(2, 2).isEmpty());
  // A start beyond the end gives an empty delta, not an error.
  EXPECT_TRUE(d.slice(3, 1).isEmpty());
  // A trailing plain retain changes nothing, so chop drops it; one with attributes still formats
  // text and has to stay.
  EXPECT_EQ(dump(Delta().insert("a").retain(3).chop()), R"([{"insert":"a"}])");
  EXPECT_EQ(dump(Delta().insert("a").retain(3, kBold).chop()), R"([{"insert":"a"},{"retain":3,"attributes":{"bold":true}}])");
  EXPECT_EQ(d.length(), 4);
  EXPECT_EQ(d.toPlainText(), QStringLiteral("abcd"));
}

TEST(Delta, JsonReadSkipsMalformedElementsAndKeepsStoredRuns) {
  // Of the ten elements five remain. The number, the string and the unknown key are skipped, and
  // so are the lengths 2.5 and 1.0: a length must be stored as an integer, even where the fraction
  // is zero.
  const Delta d = parse(R"([1,"x",{"insert":""},{"insert":"a","attributes":{}},{"insert":"a"},{"retain":2.5},{"retain":2},{"delete":1.0},{"delete":1},{"foo":1}])");
  ASSERT_EQ(d.size(), 5u);  // empty and equal inserts are kept as stored
  EXPECT_EQ(d.operations()[1], TextInsert("a"));  // an empty map equals none
  EXPECT_EQ(dump(d), R"([{"insert":""},{"insert":"a"},{"insert":"a"},{"retain":2},{"delete":1}])");
  // Attributes of the wrong type on an insert are an error and not a skipped element. A delete has
  // no use for attributes, so the same value there is ignored.
  EXPECT_THROW(parse(R"([{"insert":"a","attributes":3}])"), TypeError);
  EXPECT_NO_THROW(parse(R"([{"delete":1,"attributes":3}])"));
}

TEST(Delta, SliceRuleDecidesTheAttributesOfTypedText) {
  const Json code = Json{{"code", true}};
  const Json boldCode = Json{{"bold", true}, {"code", true}};
  struct Case { const char *delta; int index; Json want; };
  // At index 0 the text that follows decides: its bold is taken over, its link is not. At the end
  // of a run bold carries on, but code is dropped when the next run lacks it: index 2 after bold
  // code and before plain "c" gives bold alone, while index 1, inside such a run, keeps both.
  const Case cases[] = {
      {R"([{"insert":"ab","attributes":{"href":"x"}},{"insert":"c"}])", 0, nullptr},
      {R"([{"insert":"ab","attributes":{"bold":true}},{"insert":"c"}])", 0, kBold},
      {R"([{"insert":"ab","attributes":{"bold":true}}])", 2, kBold},
      {R"([{"insert":"ab","attributes":{"bold":true,"code":true}},{"insert":"c"}])", 2, kBold},
      {R"([{"insert":"ab","attributes":{"bold":true,"code":true}}])", 1, boldCode},
      {R"([{"insert":"ab","attributes":{"code":true}},{"insert":"c","attributes":{"italic":true}}])", 2, Json{{"italic", true}}},
      {R"([{"insert":"ab"}])", 1, nullptr},
      {R"([])", 0, nullptr},
      {R"([{"insert":"ab"}])", -1, nullptr},
  };
  for (const auto &c : cases) {
    const Attributes got = parse(c.delta).sliceAttributes(c.index);
    // The extra null check is needed because mapEquals treats null and an empty map as equal, and
    // here the result has to be null itself.
    EXPECT_TRUE(mapEquals(got, c.want) && got.is_null() == c.want.is_null()) << c.delta << " @" << c.index << " got " << got.dump();
  }
  (void)code;
}

TEST(Delta, CaretStepsOverGraphemes) {
  const Delta d = Delta().insert(QStringLiteral("a\U0001F600b\u0065\u0301"));  // a, emoji (2 units), b, e + accent
  // The offsets are a at 0, the emoji at 1 and 2, b at 3, e at 4 and its accent at 5, with a
  // length of 6. A step from 4 must pass both e and accent, or the caret would stop between them.
  EXPECT_EQ(d.prevRunePosition(0), -1);
  // There is nothing before the start, which is reported as -1 and not as 0.
  EXPECT_EQ(d.nextRunePosition(1), 3);
  EXPECT_EQ(d.prevRunePosition(3), 1);
  EXPECT_EQ(d.nextRunePosition(4), 6);
  EXPECT_EQ(d.prevRunePosition(6), 4);
  EXPECT_EQ(d.nextRunePosition(5), 6);  // at the last code unit: the length
}

TEST(Attributes, ComposeAndInvert) {
  // A null value removes the key, and a map left empty by that becomes null. The third argument in
  // the next check keeps the null instead, as a retain needs in order to remove the key later.
  EXPECT_TRUE(composeAttributes(Json{{"a", 1}}, Json{{"a", nullptr}}).is_null());
  EXPECT_EQ(composeAttributes(Json{{"a", 1}}, Json{{"a", nullptr}}, true).dump(), R"({"a":null})");
  EXPECT_EQ(composeAttributes(nullptr, Json{{"b", 2}}).dump(), R"({"b":2})");
  const Json from = Json{{"a", 1}, {"b", 2}};
  const Json to = Json{{"b", 3}, {"c", 4}};
  // Keys in from get their old values back and c, which only to has, gets a null. Composing from
  // with to gives a 1, b 3, c 4; the inverse then restores b to 2 and removes c.
  const Json inverse = invertAttributes(from, to);
  EXPECT_EQ(inverse.dump(), R"({"a":1,"b":2,"c":null})");
  EXPECT_TRUE(mapEquals(composeAttributes(composeAttributes(from, to), inverse), from));
  EXPECT_TRUE(mapEquals(nullptr, Json::object()));
  EXPECT_FALSE(mapEquals(Json{{"n", 14}}, Json{{"n", 15}}));
  // The order of the keys does not count.
  EXPECT_TRUE(mapEquals(Json{{"n", 14}, {"m", 1}}, Json{{"m", 1}, {"n", 14}}));
}
