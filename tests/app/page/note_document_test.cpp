/*
 * Pins how a note's stored content becomes the document the editor opens. Fixed JSON pairs settle
 * what normalizeDocument rewrites; the other readings are then held against that one instead of
 * against texts of their own. documentFromContent must equal reading the normalised copy,
 * documentFromStoredText must equal the reading of the parsed content map or give null, and
 * noteDocument must equal documentForNote followed by documentFromContent. A change to one rewrite
 * rule therefore has to be made in each of these paths, or the comparisons part.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/data/local/local_dao.h"
#include "app/page/note_document.h"
#include "engine/core/document/document.h"
#include "engine/core/document/type_error.h"

namespace {

// One rewrite, as JSON text in and out. The texts are compared character by character, so a new
// case has to give its keys in the order jsonText writes them, and 300 and 300.0 count as
// different.
struct NormalizeCase {
  const char *name;
  const char *given;
  const char *expected;
};

// A root without usable children becomes a page with one empty paragraph. Otherwise an empty
// paragraph is added at an end where the user could not type: a lone image gets one on both sides,
// a paragraph followed by a divider only one below, and a code block none. Whole-number width,
// height and colsHeight values become reals at whatever depth they stand, so colsHeight 7 nested
// in the callout turns into 7.0, while the key "other" beside it keeps its 3.
const NormalizeCase normalizeCases[] = {
    {"empty map", R"({})", R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[]}}]}})"},
    {"string document", R"({"document":"x"})",
     R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[]}}]}})"},
    {"root without children", R"({"document":{"type":"page"}})",
     R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[]}}]}})"},
    {"other root type keeps data, drops the rest", R"({"document":{"extra":1,"type":"doc","data":{"a":1},"children":[]}})",
     R"({"document":{"type":"page","data":{"a":1},"children":[{"type":"paragraph","data":{"delta":[]}}]}})"},
    {"lone image", R"({"document":{"type":"page","children":[{"type":"image","data":{"url":"u"}}]}})",
     R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[]}},{"type":"image","data":{"url":"u"}},{"type":"paragraph","data":{"delta":[]}}]}})"},
    {"paragraph and divider",
     R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"a"}]}},{"type":"divider"}]}})",
     R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"a"}]}},{"type":"divider"},{"type":"paragraph","data":{"delta":[]}}]}})"},
    {"code block left alone", R"({"document":{"type":"page","children":[{"type":"code","data":{"delta":[]}}]}})",
     R"({"document":{"type":"page","children":[{"type":"code","data":{"delta":[]}}]}})"},
    {"integer sizes become reals, texts and reals stay",
     R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[],"width":300}},{"type":"callout","data":{"height":"x","width":2.5},"children":[{"type":"image","data":{"colsHeight":7,"other":3}}]},{"type":"paragraph","data":{"delta":[]}}]}})",
     R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[],"width":300.0}},{"type":"callout","data":{"height":"x","width":2.5},"children":[{"type":"image","data":{"colsHeight":7.0,"other":3}}]},{"type":"paragraph","data":{"delta":[]}}]}})"},
};

TEST(NoteDocument, NormalizesFixturesToTheirJsonText) {
  for (const NormalizeCase &c : normalizeCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(jsonText(normalizeDocument(parseJson(c.given))), c.expected);
  }
}

TEST(NoteDocument, NestedLegacyTableBecomesSpanningTable) {
  const Json given = parseJson(
      R"({"document":{"type":"page","children":[{"type":"callout","data":{},"children":[{"type":"table","data":{"rowsLen":1,"colsLen":1},"children":[{"type":"table/cell","data":{"rowPosition":0,"colPosition":0},"children":[{"type":"paragraph","data":{"delta":[]}}]}]}]}]}})");
  const Json out = normalizeDocument(given);
  const std::string text = jsonText(out);
  // The closing quote is part of the search, so the new type marl_table does not match it.
  EXPECT_EQ(text.find(R"("type":"table")"), std::string::npos) << text;
  // The callout is at index 1 because normalising puts an empty paragraph before it; the table is
  // still the callout's first child.
  EXPECT_EQ(out["document"]["children"][1]["children"][0]["type"], "marl_table") << text;
  // The result is a document the editor reads.
  EXPECT_NO_THROW(Document::fromJson(out));
}

TEST(NoteDocument, MalformedChildrenAreRejected) {
  for (const char *given : {R"({"document":{"children":"x"}})", R"({"document":{"children":[1]}})"}) {
    SCOPED_TRACE(given);
    // Broken children are an error and not an empty note: a document that is the string "x" falls
    // back to an empty paragraph, but children that are a string, or hold a number, throw. The
    // page can then show its fallback instead of a blank note.
    EXPECT_THROW(normalizeDocument(parseJson(given)), TypeError);
  }
}

// The editor's document read block by block is the one read from the normalised copy, failures
// included: a table of notes with every rewrite and refusal the normalisation knows.
TEST(NoteDocument, DocumentFromContentEqualsTheNormalisedCopyRead) {
  const char *const contents[] = {
      R"([])",
      R"({})",
      R"({"document":"x"})",
      R"({"document":{"type":"page"}})",
      R"({"document":{"type":"page","children":null}})",
      R"({"document":{"type":"page","children":[]}})",
      R"({"document":{"extra":1,"type":"doc","data":{"a":1},"children":[]}})",
      R"({"document":{"type":"page","data":null,"children":[{"type":"divider"}]}})",
      R"({"document":{"type":"page","children":[{"type":"image","data":{"url":"u","width":300,"height":2}}]}})",
      R"({"document":{"type":"page","children":[{"type":"code","data":{"delta":[]}}]}})",
      R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"vet","attributes":{"bold":true}},{"insert":" Zoë 東京 🙂","attributes":{"href":"https://e.org"}}]}},{"type":"mystery_block","data":{"x":[1,2.0,"3"]},"children":[{"type":"paragraph","data":{"delta":[{"insert":"kind"}]}}]}]}})",
      R"({"document":{"type":"page","children":[{"type":"callout","data":{},"children":[{"type":"table","data":{"rowsLen":1,"colsLen":1},"children":[{"type":"table/cell","data":{"rowPosition":0,"colPosition":0},"children":[{"type":"paragraph","data":{"delta":[]}}]}]}]},{"type":"paragraph","data":{"delta":[]}}]}})",
      R"({"document":{"type":"page","children":[{"type":"table","data":{"rowsLen":1,"colsLen":1,"colsHeight":40},"children":[{"type":"table/cell","data":{"rowPosition":0,"colPosition":0},"children":[{"type":"paragraph","data":{"delta":[]}}]}]}]}})",
      // Refused: children not a list, a child not a map, root data not a map, a node without a
      // type, a null in a node map, a malformed nested child.
      R"({"document":{"children":"x"}})",
      R"({"document":{"children":[1]}})",
      R"({"document":{"type":"page","data":[1],"children":[]}})",
      R"({"document":{"type":"page","children":[{"data":{"delta":[]}}]}})",
      R"({"document":{"type":"page","children":[{"type":"paragraph","data":null}]}})",
      R"({"document":{"type":"page","children":[{"type":"quote","data":{"delta":[]},"children":[{"type":"paragraph","children":{}}]}]}})",
  };
  for (const char *given : contents) {
    SCOPED_TRACE(given);
    const Json content = parseJson(given);
    // Stays empty when the reading through the normalised copy is refused, which then obliges
    // documentFromContent to refuse as well.
    std::optional<std::string> expected;
    try {
      // The TypeError may come from either step, the normalising or the reading of its result.
      // Another kind of exception is not caught here and fails the test.
      expected = Document::fromJson(normalizeDocument(content)).toJsonText();
    } catch (const TypeError &) {
    }
    if (expected) EXPECT_EQ(documentFromContent(content).toJsonText(), *expected);
    else EXPECT_THROW(documentFromContent(content), TypeError);
  }
}

// A note read from its stored text by the engine's text reader gives the document that the
// content map parsed from that text gives, or leaves the note to that reading (none): never
// another document, never a document where the content map's reading fails.
TEST(NoteDocument, DocumentFromStoredTextIsTheContentMapsDocument) {
  const auto decode = [](const QString &text) -> std::optional<Json> {
    return Json{{"document", {{"type", "page"}, {"children", Json::array({{{"type", "heading"}, {"data", {{"level", 1}, {"delta", Json::array({{{"insert", toStd(text)}}})}}}}})}}}};
  };
  struct Case {
    const char *text;
    bool read;  // whether the text reader's document is taken (the common notes)
  };
  // What decides is whether the text can be used without the content map's rewrites. A width of
  // 2.5 or a height of 1.0 is read, but 300 or 7 would have to become a real and is left. A
  // "markdown" key at the top leaves the note to the map even beside a document, while the same
  // word inside a paragraph's text does not. The rows with two "document" keys and with half a
  // surrogate pair pin that both readings settle such input alike.
  const Case cases[] = {
      // Read from the text: text blocks at both ends or added there, root data, odd blocks.
      {R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"a"}]}}]}})", true},
      {R"({"document":{"type":"page","children":[]}})", true},
      {R"({"document":{"type":"page"}})", true},
      {R"({"document":{"type":"page","data":{"a":1},"children":[{"type":"divider"}]}})", true},
      {R"({"document":{"type":"page","children":[{"type":"image","data":{"url":"u","width":2.5}},{"type":"paragraph","data":{"delta":[]}}]}})", true},
      {R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[]}},{"type":"code","data":{"delta":[]}}]}})", true},
      {R"({"title":"x","document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"vet","attributes":{"bold":true}},{"insert":" Zoë 東京 🙂 \ud83d","attributes":{"href":"https://e.org"}}]}},{"type":"mystery_block","data":{"x":[1,2.0,"3",null]},"children":[{"type":"paragraph","data":{"delta":[{"insert":"kind"}]}}]}]}})", true},
      {R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"een"}]}}]},"document":{"type":"page","children":[{"type":"quote","data":{"delta":[{"insert":"twee"}]}}]}})", true},
      {R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"over \"markdown\" geschreven"}]}}]}})", true},
      {R"(  {"document":{"type":"page","children":[{"type":"todo_list","data":{"checked":true,"delta":[]},"children":[{"type":"paragraph","data":{"delta":[],"height":1.0}}]}]}} )", true},
      // Left to the content map's reading.
      {"", false},
      {"niet json", false},
      {R"({"document":)", false},
      {R"([1])", false},
      {R"(7)", false},
      {R"({})", false},
      {R"({"document":"x"})", false},
      {R"({"document":null})", false},
      {R"({"markdown":"# Kop"})", false},
      {R"({"markdown":"# Kop","document":{"type":"page","children":[]}})", false},
      {R"({"markdown":5,"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[]}}]}})", false},
      {R"({"document":{"type":"doc","data":{"a":1},"children":[]}})", false},
      {R"({"document":{"extra":null,"type":"page","children":[]}})", false},
      {R"({"document":{"type":"page","data":null,"children":[{"type":"divider"}]}})", false},
      {R"({"document":{"type":"page","children":null}})", false},
      {R"({"document":{"children":[{"type":"divider"}]}})", false},
      {R"({"document":{"type":"page","children":[{"type":"image","data":{"url":"u","width":300,"height":2}}]}})", false},
      {R"({"document":{"type":"page","children":[{"type":"callout","data":{"delta":[]},"children":[{"type":"image","data":{"colsHeight":7}}]}]}})", false},
      {R"({"document":{"type":"page","children":[{"type":"callout","data":{},"children":[{"type":"table","data":{"rowsLen":1,"colsLen":1},"children":[{"type":"table/cell","data":{"rowPosition":0,"colPosition":0},"children":[{"type":"paragraph","data":{"delta":[]}}]}]}]},{"type":"paragraph","data":{"delta":[]}}]}})", false},
      // Refused by both readings.
      {R"({"document":{"children":"x"}})", false},
      {R"({"document":{"children":[1]}})", false},
      {R"({"document":{"type":"page","data":[1],"children":[]}})", false},
      {R"({"document":{"type":"page","children":[{"data":{"delta":[]}}]}})", false},
      {R"({"document":{"type":"page","children":[{"type":"paragraph","data":null}]}})", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<std::string> expected;
    try {
      const Json content = LocalDao::contentFromStoredText(c.text);
      expected = noteDocument(&content, decode).toJsonText();
    } catch (const std::exception &) {
    }
    const std::shared_ptr<Document> read = documentFromStoredText(c.text);
    // Checked for every row, so a text reader that turned down all notes would fail here instead
    // of passing with nothing to compare.
    EXPECT_EQ(read != nullptr, c.read);
    if (!read) continue;
    // A document from the text where the content map's reading failed is an error in itself;
    // stopping here also keeps the next line from reading an empty optional.
    ASSERT_TRUE(expected);
    EXPECT_EQ(read->toJsonText(), *expected);
    // The blocks know where they are, the added ones included.
    const QList<NodePtr> blocks = read->root()->children();
    // The JSON text shows neither parents nor paths, so they are checked apart. In the row that
    // starts with an image, the added paragraph is block 0 and the image has to know that it moved
    // to path 1.
    for (qsizetype i = 0; i < blocks.size(); ++i) {
      EXPECT_EQ(blocks[i]->parent(), read->root().get());
      EXPECT_EQ(blocks[i]->path(), Path({int(i)}));
    }
  }
}

TEST(NoteDocument, DocumentForNoteChoosesTheRichForm) {
  const Json listedDocument = parseJson(R"({"document":[]})");
  const Json markdown = parseJson(R"({"markdown":"# a"})");
  EXPECT_EQ(jsonText(documentForNote(nullptr)), jsonText(emptyDocument()));
  EXPECT_EQ(jsonText(documentForNote(&listedDocument)), jsonText(emptyDocument()));
  const Json decoded = parseJson(R"({"document":{"type":"page","children":[]}})");
  // The decoded map comes back as it is, its empty children included: choosing the rich form does
  // not normalise it. The codec is handed only the Markdown string, not the map around it.
  EXPECT_EQ(documentForNote(&markdown,
                            [&](const QString &text) -> std::optional<Json> {
                              EXPECT_EQ(text, QStringLiteral("# a"));
                              return decoded;
                            }),
            decoded);
}

TEST(NoteDocument, NoteDocumentReadsTheRichFormThatDocumentForNoteGives) {
  const auto decode = [](const QString &text) -> std::optional<Json> {
    // This one text stands for Markdown the codec cannot decode, so the fallback for a failed
    // decode is compared too.
    if (text == QStringLiteral("kapot")) return std::nullopt;
    return Json{{"document", {{"type", "page"}, {"children", Json::array({{{"type", "heading"}, {"data", {{"level", 1}, {"delta", Json::array({{{"insert", toStd(text)}}})}}}}})}}}};
  };
  // One entry for each way the choice can go: no content, content that is not a map, a document
  // that is not a map, a usable document, and Markdown that does or does not decode.
  const std::optional<Json> contents[] = {
      std::nullopt,
      parseJson(R"([1])"),
      parseJson(R"({"document":[]})"),
      parseJson(R"({"document":{"type":"page","children":[{"type":"divider"},{"type":"paragraph","data":{"delta":[{"insert":"é"}]}}]}})"),
      parseJson(R"({"markdown":"# Kop"})"),
      parseJson(R"({"markdown":"kapot"})"),
  };
  for (const auto &content : contents) {
    SCOPED_TRACE(content ? jsonText(*content) : "none");
    // No content is passed on as a null pointer, which both functions have to accept.
    const Json *given = content ? &*content : nullptr;
    EXPECT_EQ(noteDocument(given, decode).toJsonText(), documentFromContent(documentForNote(given, decode)).toJsonText());
  }
  // Without a codec a Markdown note shows the empty document.
  const Json markdown = parseJson(R"({"markdown":"# Kop"})");
  // The codec argument may be left out; the Markdown source is then not shown as text.
  EXPECT_EQ(noteDocument(&markdown).toJsonText(), documentFromContent(emptyDocument()).toJsonText());
}

TEST(NoteDocument, SeedDocumentHasItsThirteenBlocks) {
  const Json &seed = seedDocument();
  // Stops the test on a wrong count, because the indexes 4 and 8 below are read without a bounds
  // check.
  ASSERT_EQ(seed["document"]["children"].size(), 13u);
  EXPECT_EQ(seed["document"]["children"][4]["data"]["checked"], true);
  // A checked to-do two levels below the top, so the seed's nesting is pinned along with its
  // length.
  EXPECT_EQ(seed["document"]["children"][8]["children"][2]["children"][1]["data"]["checked"], true);
  // The seed goes through the same normalising and reading as a stored note and must not be
  // refused there.
  EXPECT_NO_THROW(Document::fromJson(normalizeDocument(seed)));
}

}  // namespace
