/*
 * Checks the HTML encoder and decoder against JSON fixtures, against each other, and on extremely
 * deep input. Blocks are compared as JSON: one helper wraps a block array in a page to build a
 * document, and another takes the array back out. Fixture cases carry a name that is traced, so a
 * failure points to its entry.
 */
#include <gtest/gtest.h>

#include "engine/core/document/document.h"
#include "engine/plugins/html/document_html.h"
#include "engine/plugins/html/document_html_decoder.h"
#include "tests/support/fixtures.h"
#include "tests/support/qt_print.h"

namespace {

Json htmlFixtureCases(const char *name) {
  return Json::parse(readFixture(QStringLiteral("codecs/") + QLatin1String(name)).toStdString());
}

// A page serialized without children reads as an empty array, so it compares equal to an expected
// [].
Json htmlBlocksOf(const Document &document) { return document.toJson()["document"].value("children", Json::array()); }

Document htmlDocumentOf(const Json &blocks) {
  return Document::fromJson(Json{{"document", {{"type", "page"}, {"children", blocks}}}});
}

// Counts levels including the node itself: a leaf gives 1, and a page holding one childless block
// gives 2.
int htmlDepthOf(const Node &node) {
  int deepest = 0;
  for (const NodePtr &child : node.children()) deepest = std::max(deepest, htmlDepthOf(*child));
  return deepest + 1;
}

}  // namespace

TEST(HtmlEncoder, writesEveryFixtureAsItsFragment) {
  for (const Json &c : htmlFixtureCases("html_encode.json")) {
    SCOPED_TRACE(c["name"].get<std::string>());
    const Document document = htmlDocumentOf(c["blocks"]);
    EXPECT_EQ(documentToHTML(document), fromStd(c["html"].get<std::string>()));
  }
}

TEST(HtmlDecoder, readsEveryFixtureIntoItsBlocks) {
  for (const Json &c : htmlFixtureCases("html_decode.json")) {
    SCOPED_TRACE(c["name"].get<std::string>());
    const Json blocks = htmlBlocksOf(htmlToDocument(fromStd(c["html"].get<std::string>())));
    // A fixture whose blocks are null fails on purpose and prints the decoder's result, and the
    // loop goes on to the remaining cases.
    if (c["blocks"].is_null()) {
      ADD_FAILURE() << "no expectation; actual: " << blocks.dump();
      continue;
    }
    EXPECT_EQ(blocks, c["blocks"]);
  }
}

// What the encoder writes for the standard text blocks reads back as the same document.
TEST(HtmlCodec, encodedParagraphsHeadingsListsAndQuotesReadBack) {
  const Json blocks = Json::parse(R"([
    {"type":"heading","data":{"delta":[{"insert":"Title"}],"level":2}},
    {"type":"paragraph","data":{"delta":[{"insert":"plain "},{"insert":"bold","attributes":{"bold":true}},
      {"insert":" link","attributes":{"href":"https://u.test"}}]}},
    {"type":"bulleted_list","data":{"delta":[{"insert":"a"}]}},
    {"type":"bulleted_list","data":{"delta":[{"insert":"b"}]}},
    {"type":"quote","data":{"delta":[{"insert":"q"}]}}])");
  EXPECT_EQ(htmlBlocksOf(htmlToDocument(documentToHTML(htmlDocumentOf(blocks)))), blocks);
}

TEST(HtmlDecoder, deepNestingIsFlattenedInsteadOfOverflowingTheStack) {
  for (const char *tag : {"div", "blockquote", "ul", "b", "span"}) {
    SCOPED_TRACE(tag);
    QString html;
    // The tags are never closed, so each one opens inside the one before, 20000 levels down.
    for (int i = 0; i < 20000; ++i) html += QLatin1Char('<') + QLatin1String(tag) + QLatin1Char('>');
    html += QStringLiteral("deep");
    const Document document = htmlToDocument(html);
    // The measured depth includes the page node, so the bound sits slightly above the decoder's
    // own limit.
    EXPECT_LE(htmlDepthOf(*document.root()), kMaxHtmlDecodeDepth + 2);
  }
}
