/*
 * Pins down how notes are turned into Markdown and back. Fixture files drive the broad checks:
 * decoding gives the expected blocks, encoding gives the expected text, and encoding again after a
 * decode changes nothing. The other tests build their notes in code for single rules, such as
 * front matter, the list of losses, attachment paths, column widths and very deep input. Most
 * blocks are wrapped by noteDocumentOf before encoding and taken out again by noteBlocksOf after
 * decoding, so the comparisons are between plain arrays of blocks.
 */
#include <gtest/gtest.h>

#include "app/table/marl_table_model.h"
#include "app/convert/block_shapes.h"
#include "app/convert/md_note_codec.h"
#include "app/convert/md_note_content.h"
#include "app/convert/md_note_parsers.h"
#include "app/page/note_document.h"
#include "engine/core/document/document.h"
#include "tests/support/fixtures.h"
#include "tests/support/qt_print.h"

namespace {

Json noteFixtureCases(const char *name) {
  return Json::parse(readFixture(QStringLiteral("codecs/") + QLatin1String(name)).toStdString());
}

// A page without "children" counts as one without blocks. The "document" key itself must be there,
// since a const Json cannot be indexed by a key it lacks.
Json noteBlocksOf(const Json &documentJson) { return documentJson["document"].value("children", Json::array()); }

Json noteDocumentOf(const Json &blocks) { return Json{{"document", {{"type", "page"}, {"children", blocks}}}}; }

// The same JSON whatever the order of keys in its maps.
nlohmann::json unorderedJson(const Json &json) { return nlohmann::json::parse(json.dump()); }

}  // namespace

TEST(MdNoteCodecDecode, readsEveryFixtureIntoItsBlocks) {
  for (const Json &c : noteFixtureCases("md_note_decode.json")) {
    SCOPED_TRACE(c["name"].get<std::string>());
    const Json blocks = noteBlocksOf(MdNoteCodec::decode(fromStd(c["markdown"].get<std::string>())));
    // A fixture without an expectation fails and prints what the decoder made of it, so it cannot
    // pass unnoticed; the other fixtures still run.
    if (c["blocks"].is_null()) {
      ADD_FAILURE() << "no expectation; actual: " << blocks.dump();
      continue;
    }
    EXPECT_EQ(blocks, c["blocks"]);
  }
}

TEST(MdNoteCodecEncode, writesEveryFixtureAsItsTextWithoutChangingIt) {
  for (const Json &c : noteFixtureCases("md_note_encode.json")) {
    SCOPED_TRACE(c["name"].get<std::string>());
    const Json document = noteDocumentOf(c["blocks"]);
    const Json before = document;
    EXPECT_EQ(MdNoteCodec::encode(document), fromStd(c["markdown"].get<std::string>()));
    // The encoder takes the bare page as well as the wrapped document and must write the same text
    // for both.
    EXPECT_EQ(MdNoteCodec::encode(document["document"]), fromStd(c["markdown"].get<std::string>()));
    EXPECT_EQ(document, before);
    // The results do not matter here; the calls are made to see that the note is left as it was.
    MdNoteCodec::toSubset(document);
    MdNoteCodec::analyze(document);
    EXPECT_EQ(document, before);
  }
}

// encode(decode(encode(d))) == encode(d): a note written once reads back into a document that is
// written the same way, so saving an opened note never drifts (one fixture names why it cannot).
TEST(MdNoteCodec, encodingIsAFixedPointOverEveryFixture) {
  for (const Json &c : noteFixtureCases("md_note_encode.json")) {
    SCOPED_TRACE(c["name"].get<std::string>());
    // A fixture without the "fixedPoint" key is checked; only an explicit false leaves it out.
    if (c.value("fixedPoint", true) == false) continue;
    const QString once = MdNoteCodec::encode(noteDocumentOf(c["blocks"]));
    EXPECT_EQ(MdNoteCodec::encode(MdNoteCodec::decode(once)).toStdString(), once.toStdString());
  }
  for (const Json &c : noteFixtureCases("md_note_decode.json")) {
    SCOPED_TRACE(c["name"].get<std::string>());
    // The fixture's own Markdown may be written in another style than the encoder's, so it is
    // first brought into the encoder's form and compared from there.
    const QString once = MdNoteCodec::encode(MdNoteCodec::decode(fromStd(c["markdown"].get<std::string>())));
    EXPECT_EQ(MdNoteCodec::encode(MdNoteCodec::decode(once)).toStdString(), once.toStdString());
  }
}

TEST(MdNoteCodec, splitsSimpleFrontMatter) {
  // One text with many edge cases. The empty entry after the last comma is dropped and paired
  // quotes are removed, but a single quote on its own stays as the value. The comment, the line
  // without a key and the line without a colon give nothing. Windows line endings are accepted,
  // and the blank line before the body is not part of it.
  const FrontmatterSplit split = MdNoteCodec::splitFrontmatter(
      QStringLiteral("---\r\ntags: [a, b, ]\r\ntitle: \"T\"\r\nsingle: 'x'\r\nquote: '\r\n# comment\r\n: no key\r\nbare\r\n---\r\n\r\nBody"));
  ASSERT_TRUE(split.frontmatter);
  EXPECT_EQ(*split.frontmatter, Json::parse(R"({"tags":["a","b"],"title":"T","single":"x","quote":"'"})"));
  EXPECT_EQ(split.body, QStringLiteral("Body"));

  // Without a closing line there is no front matter, and the whole text comes back as the body,
  // line endings included.
  const QString plain = QStringLiteral("---\r\nnot closed\r\nBody");
  EXPECT_FALSE(MdNoteCodec::splitFrontmatter(plain).frontmatter);
  EXPECT_EQ(MdNoteCodec::splitFrontmatter(plain).body, plain);
  // Two dividers with nothing between them are not front matter either.
  EXPECT_FALSE(MdNoteCodec::splitFrontmatter(QStringLiteral("---\n---\nx")).frontmatter);
}

TEST(MdNoteCodec, analysisListsEachLossOnceWithItsCount) {
  // Nine cells, row by row: i = 5 gives row 1, column 2.
  Json cells = Json::array();
  for (int i = 0; i < 9; ++i)
    cells.push_back({{"type", "marl_table_cell"}, {"data", {{"row", i / 3}, {"col", i % 3}}}});
  const Json note = noteDocumentOf(Json::array(
      {{{"type", "callout"}, {"data", {{"emoji", "x"}}}},
       {{"type", "callout"}},
       {{"type", "marl_table"}, {"data", {{"rowsLen", 3}, {"colsLen", 3}}}, {"children", cells}},
       {{"type", "paragraph"}, {"data", {{"align", "center"}, {"delta", Json::array()}}}}}));
  QStringList descriptions;
  for (const MdLoss &loss : MdNoteCodec::analyze(note).losses) descriptions << loss.description;
  // Losses stand in the order in which the note first shows them. A kind that can be counted is
  // listed once with its number, so the two callouts become one line with 2×.
  EXPECT_EQ(descriptions, QStringList({QStringLiteral("kader (2×) → citaat"),
                                       QStringLiteral("tabel met opmaak/samengevoegde cellen → platte tabel"),
                                       QStringLiteral("marl_table_cell (9×) → platte tekst"),
                                       QStringLiteral("tekstkleur/achtergrond/uitlijning → genegeerd")}));

  // Things that look like a loss but are not: left alignment is the default, a colour of null is
  // no colour, and neither a block without a type nor a child that is no object is reported. The
  // page is passed without its "document" wrapper.
  const Json clean = Json::parse(R"({"type":"page","children":[
    {"type":"paragraph","data":{"align":"left","delta":[]}},
    {"type":"heading","attributes":{"level":1,"font_color":null}},
    {"children":[{"type":"code"}]}, 5]})");
  EXPECT_TRUE(MdNoteCodec::analyze(clean).isClean());
}

TEST(MdNoteCodec, storagePathsFromTargets) {
  const QString uuid = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
  struct Case {
    QString target;
    std::optional<QString> path;
  };
  // A target is either the bare path or a signed address, from which the path is taken without its
  // query and with percent codes decoded: %2B becomes a plus and %E2%82%AC the euro sign. Blanks
  // around the target are trimmed. Refused are a broken code (%2), bytes that are not UTF-8 (%FF),
  // white space within the path, also when it appears only after decoding (%0A), a second folder
  // level and a folder that is no UUID.
  const Case cases[] = {
      {QStringLiteral("  ") + uuid + QStringLiteral("/a.pdf "), uuid + QStringLiteral("/a.pdf")},
      {QStringLiteral("https://h/storage/v1/object/sign/attachments/") + uuid + QStringLiteral("/a%2Bb.pdf?t=1"),
       uuid + QStringLiteral("/a+b.pdf")},
      {QStringLiteral("https://h/storage/v1/object/sign/attachments/") + uuid + QStringLiteral("/a%E2%82%AC.pdf"),
       uuid + QStringLiteral("/a€.pdf")},
      {QStringLiteral("https://h/storage/v1/object/sign/attachments/") + uuid + QStringLiteral("/a%FF.pdf"), std::nullopt},
      {QStringLiteral("https://h/storage/v1/object/sign/attachments/") + uuid + QStringLiteral("/a%2"), std::nullopt},
      {uuid + QStringLiteral("/a b.pdf"), std::nullopt},
      {uuid + QStringLiteral("/a\u00a0b.pdf"), std::nullopt},
      {QStringLiteral("https://h/storage/v1/object/sign/attachments/") + uuid + QStringLiteral("/a.pdf%0A"), std::nullopt},
      {uuid + QStringLiteral("/x/y.pdf"), std::nullopt},
      {QStringLiteral("not-a-uuid/a.pdf"), std::nullopt},
  };
  for (const Case &c : cases) EXPECT_EQ(attachmentPathFromTarget(c.target), c.path) << c.target.toStdString();
}

TEST(MdNoteCodec, anAttachmentsNameIsWrittenWithEachRunOfWhiteSpaceAsOneBlank) {
  // The two no-break spaces become one blank, and so does the tab. Square brackets turn into round
  // ones, as they would clash with those around the link text.
  const Json note = noteDocumentOf(Json::parse(R"([{"type":"attachment","data":{
    "storage_path":"0f8fad5b-d9cb-469f-a165-70867728950e/x.pdf","mime":"application/pdf",
    "file_name":"a\u00a0\u00a0[copy]\tb"}}])"));
  EXPECT_EQ(MdNoteCodec::encode(note),
            QStringLiteral("[\U0001F4CE a (copy) b](0f8fad5b-d9cb-469f-a165-70867728950e/x.pdf)\n"));
}

TEST(MdNoteContent, tellsTheTwoFormsApartAndConverts) {
  const Json markdown = markdownContent(QStringLiteral("# T\n\nbody\n"));
  EXPECT_TRUE(isMarkdownContent(markdown));
  // The key alone is not enough; its value must be a string.
  EXPECT_FALSE(isMarkdownContent(Json{{"markdown", 3}}));
  EXPECT_FALSE(isMarkdownContent(Json::array()));
  EXPECT_EQ(markdownOf(Json{{"document", Json::object()}}), QString());
  const Json rich = documentJsonOf(markdown);
  EXPECT_EQ(rich["document"]["children"][0]["type"], "heading");
  const Json other = Json{{"something", 1}};
  // Content in neither form is handed back unchanged.
  EXPECT_EQ(documentJsonOf(other), other);
  EXPECT_EQ(contentFromDocument(rich), markdown);
  // Search text holds the words without the marks, one block per line.
  EXPECT_EQ(searchTextOf(markdown), QStringLiteral("T\nbody"));
}

TEST(MdNoteCodec, mimeTypesAndColumnWidths) {
  // Case does not matter and only the part after the last dot counts, so x.tar.gz is judged by gz.
  // An empty or absent extension gives the general type.
  EXPECT_EQ(attachmentMimeForName(QStringLiteral("A.PDF")), QStringLiteral("application/pdf"));
  EXPECT_EQ(attachmentMimeForName(QStringLiteral("x.tar.gz")), QStringLiteral("application/octet-stream"));
  EXPECT_EQ(attachmentMimeForName(QStringLiteral("dot.")), QStringLiteral("application/octet-stream"));
  EXPECT_EQ(attachmentMimeForName(QStringLiteral("nodot")), QStringLiteral("application/octet-stream"));
  // Each width as a share of the total: 100 of 400 is 25 percent. Shares are rounded to one
  // decimal, so three equal columns add up to 99.9. Without any positive width there are no shares
  // to give.
  EXPECT_EQ(marlColPercentages({100, 300}), QList<double>({25, 75}));
  EXPECT_EQ(marlColPercentages({140, 140, 140}), QList<double>({33.3, 33.3, 33.3}));
  EXPECT_EQ(marlColPercentages({0, -1}), QList<double>());
  // The way back: 25 and 75 divide 656 as 164 and 492. Zeros fall back to 140 for each column. A
  // share of 1 would come to about 7 but gets 56, and the other column does not shrink to make up
  // for it, so the total grows.
  EXPECT_EQ(marlColWidthsFromPercentages({25, 75}), QList<double>({164, 492}));
  EXPECT_EQ(marlColWidthsFromPercentages({0, 0}), QList<double>({140, 140}));
  EXPECT_EQ(marlColWidthsFromPercentages({1, 99}), QList<double>({56, 650}));
}

TEST(MdNoteCodec, deepOrHugeInputNeitherOverflowsNorExhaustsMemory) {
  // Built by moves only: a copy of such a tree would itself recurse per level.
  Json node = Json{{"type", "paragraph"}, {"data", {{"delta", {{{"insert", "leaf"}}}}}}};
  // Wraps the leaf in 200000 callouts. A function that called itself once per level would run out
  // of stack on this tree.
  for (int i = 0; i < 200000; ++i) {
    Json wrapper = Json::object();
    wrapper["type"] = "callout";
    wrapper["children"] = Json::array();
    wrapper["children"].push_back(std::move(node));
    node = std::move(wrapper);
  }
  Json deep = Json::object();
  deep["document"] = Json::object();
  deep["document"]["type"] = "page";
  deep["document"]["children"] = Json::array();
  deep["document"]["children"].push_back(std::move(node));
  // All callouts are of one kind, so however many there are they make one loss.
  EXPECT_EQ(MdNoteCodec::analyze(deep).losses.size(), 1);
  EXPECT_NO_THROW(MdNoteCodec::toSubset(deep));
  // The table claims a billion rows and columns but holds one cell, at row 1, column 1. The output
  // is two by two, just large enough for that cell; reserving the claimed size would exhaust
  // memory.
  const Json huge = noteDocumentOf(Json::parse(R"([{"type":"marl_table","data":{"rowsLen":1000000000,"colsLen":1000000000},
    "children":[{"type":"marl_table_cell","data":{"row":1,"col":1},"children":[
      {"type":"paragraph","data":{"delta":[{"insert":"x"}]}}]}]}])"));
  EXPECT_EQ(MdNoteCodec::encode(huge), QStringLiteral("| | |\n|-|-|\n| |x|\n"));
  // The same question for the reader: each sign opens another level of quote.
  const QString nested = QString(50000, QLatin1Char('>')) + QStringLiteral(" x");
  EXPECT_NO_THROW(MdNoteCodec::decode(nested));
}

TEST(MdNoteContent, theNoteEditorShowsAMarkdownNoteAsItsDocument) {
  // Wraps the decoder because documentForNote expects a function that returns an optional.
  const auto decode = [](const QString &markdown) -> std::optional<Json> { return MdNoteCodec::decode(markdown); };
  const Json content = markdownContent(QStringLiteral("# Title\n\n- [ ] task\n"));
  const Json shown = documentForNote(&content, decode);
  EXPECT_EQ(shown["document"]["children"][0]["type"], "heading");
  EXPECT_EQ(shown["document"]["children"][1]["type"], "todo_list");
  // Opening a note and saving it unedited must give back the very same Markdown.
  EXPECT_EQ(contentFromDocument(shown), markdownContent(QStringLiteral("# Title\n\n- [ ] task\n")));
}

// What a person types is text, whatever Markdown would make of it: a saved and reopened note holds
// the same blocks with the same plain text.
TEST(MdNoteCodec, plainTextThatLooksLikeMarkdownReadsBackAsTheSameText) {
  // Texts that would mean something at the start of a line (lists, headings, quotes, link
  // definitions), within a line (emphasis, code, links, entities, backslashes) or to the line
  // above it: "===" or "---" under a paragraph would turn that paragraph into a heading. Some,
  // such as "1.5 kg" and "#hashtag", only come close to markup.
  const char *const texts[] = {
      "costs $5 or $6",       "a*b*c",          "# x",           "1. x",         "12) x",
      "- x",                  "+ x",            "> x",           "`x`",          "~~x~~",
      "~x~",                  "<u>x</u>",       "<b>x</b>",      "[a](b)",       "![a](b)",
      "[ ] task",             "[x] done",       "_x_ and a_b_c", "**x**",        "a | b",
      "&amp; &#35; &copy;",   "C:\\path\\",     "a\\*b",         "---",          "===",
      "x #",                  "<!-- marl:cols 50,50 -->",        "[^1]: note",   "[r]: /x",
      "&nbsp;x",              "no\u00A0break",  "1.5 kg",        "-5 degrees",   "#hashtag",
      "press [x] to close",   "x # ##",
  };
  // Each text is tried in every one of these types, since what needs escaping depends on what the
  // encoder writes before it.
  const char *const types[] = {"paragraph", "heading", "bulleted_list", "numbered_list", "todo_list", "quote"};
  for (const char *type : types) {
    for (const char *text : texts) {
      SCOPED_TRACE(std::string(type) + ": " + text);
      Json block = Json{{"type", type}, {"data", {{"delta", Json::array({Json{{"insert", text}}})}}}};
      // The decoder gives headings a level and to-dos a checked state, so the blocks compared with
      // its result need them too.
      if (std::string(type) == "heading") block["data"]["level"] = 2;
      if (std::string(type) == "todo_list") block["data"]["checked"] = false;
      // A neighbour on each side: a line that opens or closes something would show on them.
      const Json blocks = Json::array({Json{{"type", "paragraph"}, {"data", {{"delta", {{{"insert", "before"}}}}}}}, block,
                                       Json{{"type", "paragraph"}, {"data", {{"delta", {{{"insert", "after"}}}}}}}});
      const QString markdown = MdNoteCodec::encode(noteDocumentOf(blocks));
      EXPECT_EQ(unorderedJson(noteBlocksOf(MdNoteCodec::decode(markdown))), unorderedJson(blocks))
          << markdown.toStdString();
    }
  }
  // Marks keep their own text too.
  const Json marked = Json::array({Json{{"type", "paragraph"},
                                        {"data",
                                         {{"delta",
                                           {{{"insert", "2*3"}, {"attributes", {{"bold", true}}}},
                                            {{"insert", " a_b costs $"}},
                                            {{"insert", "$"}, {"attributes", {{"formula", "x^2"}}}},
                                            {{"insert", "$ "}},
                                            {{"insert", "[x]"}, {"attributes", {{"href", "https://x.nl"}}}}}}}}}});
  // The runs are chosen to get in each other's way: a star inside bold, dollar signs in plain text
  // on both sides of a formula, and square brackets inside a link's text.
  EXPECT_EQ(unorderedJson(noteBlocksOf(MdNoteCodec::decode(MdNoteCodec::encode(noteDocumentOf(marked))))),
            unorderedJson(marked));
}

// A note that starts with a divider and has a second one further down: the text between them is
// no front matter.
TEST(MdNoteCodec, aNoteStartingWithADividerKeepsEverythingAfterASave) {
  const Json divider = Json{{"type", "divider"}};
  const auto paragraph = [](const char *text) {
    return Json{{"type", "paragraph"}, {"data", {{"delta", {{{"insert", text}}}}}}};
  };
  const Json blocks = Json::array({divider, paragraph("Intro"), divider, paragraph("title: Tail")});
  const QString markdown = MdNoteCodec::encode(noteDocumentOf(blocks));
  // Tested apart from the decode, so a failure shows whether the text was taken for front matter
  // or lost later on.
  EXPECT_FALSE(MdNoteCodec::splitFrontmatter(markdown).frontmatter) << markdown.toStdString();
  EXPECT_EQ(noteBlocksOf(MdNoteCodec::decode(markdown)), blocks) << markdown.toStdString();
  // Notes saved before read back whole as well: their first divider stands before a blank line.
  EXPECT_EQ(noteBlocksOf(MdNoteCodec::decode(QStringLiteral("---\n\nIntro\n\n---\n\ntitle: Tail\n"))), blocks);
  // Front matter itself still starts right below its opening line.
  EXPECT_TRUE(MdNoteCodec::splitFrontmatter(QStringLiteral("---\ntitle: T\n---\n\nBody\n")).frontmatter);
}

// Markdown has no merged cells: the merged cell's text stands once, and the conversion says what
// goes.
TEST(MdNoteCodec, aMergedCellIsWrittenOnceAndListedAsALoss) {
  // Builds a cell from its place plus the extra data, which wins when a key is in both. A null
  // text gives a cell without children, as a covered cell has.
  const auto cell = [](int row, int col, Json extra, const char *text) {
    Json data = Json{{"row", row}, {"col", col}};
    for (auto it = extra.begin(); it != extra.end(); ++it) data[it.key()] = it.value();
    Json node = Json{{"type", "marl_table_cell"}, {"data", data}};
    if (text) node["children"] = Json::array({Json{{"type", "paragraph"}, {"data", {{"delta", {{{"insert", text}}}}}}}});
    return node;
  };
  const Json note = noteDocumentOf(Json::array(
      {Json{{"type", "marl_table"},
            {"data", {{"rowsLen", 2}, {"colsLen", 2}}},
            {"children", Json::array({cell(0, 0, {{"colSpan", 2}}, "Merged"), cell(0, 1, {{"covered", true}}, nullptr),
                                      cell(1, 0, Json::object(), "c"), cell(1, 1, Json::object(), "d")})}}}));
  // The covered cell is written as an empty one, so both rows keep two columns and "d" stays under
  // the second.
  EXPECT_EQ(MdNoteCodec::encode(note), QStringLiteral("|Merged| |\n|-|-|\n|c|d|\n"));
  // ASSERT rather than EXPECT, because first() below needs a list that is not empty.
  ASSERT_EQ(MdNoteCodec::analyze(note).losses.size(), 2);
  EXPECT_EQ(MdNoteCodec::analyze(note).losses.first().description,
            QStringLiteral("tabel met opmaak/samengevoegde cellen → platte tabel"));
}
