#include <gtest/gtest.h>

#include "engine/core/document/document.h"
#include "engine/editor/block_component/block_node_factories.h"
#include "engine/plugins/markdown/document_markdown.h"
#include "engine/plugins/markdown/markdown_block_parsers.h"
#include "engine/plugins/markdown/markdown_image_prepass.h"
#include "engine/plugins/markdown/markdown_tree_parser.h"
#include "tests/support/fixtures.h"
#include "tests/support/qt_print.h"

namespace {

Json mdFixtureCases(const char *name) { return Json::parse(readFixture(QStringLiteral("codecs/") + QLatin1String(name)).toStdString()); }

Json mdBlocksOf(const Document &document) {
  const Json json = document.toJson();
  return json["document"].value("children", Json::array());
}

Document mdDocumentOf(const Json &blocks) { return Document::fromJson(Json{{"document", {{"type", "page"}, {"children", blocks}}}}); }

int mdDepthOf(const Node &node) {
  int deepest = 0;
  for (const NodePtr &child : node.children()) deepest = std::max(deepest, mdDepthOf(*child));
  return deepest + 1;
}

}  // namespace

TEST(MarkdownDecoder, readsEveryFixtureIntoItsBlocks) {
  for (const Json &c : mdFixtureCases("markdown_decode.json")) {
    SCOPED_TRACE(c["name"].get<std::string>());
    const Json blocks = mdBlocksOf(markdownToDocument(fromStd(c["markdown"].get<std::string>())));
    if (c["blocks"].is_null()) {
      ADD_FAILURE() << "no expectation; actual: " << blocks.dump();
      continue;
    }
    EXPECT_EQ(blocks, c["blocks"]);
  }
}

TEST(MarkdownEncoder, writesEveryFixtureAsItsText) {
  for (const Json &c : mdFixtureCases("markdown_encode.json")) {
    SCOPED_TRACE(c["name"].get<std::string>());
    const Document document = mdDocumentOf(c["blocks"]);
    const Json before = document.toJson();
    MarkdownWriteOptions options;
    options.separateBlocks = c.value("options", Json::object()).value("separateBlocks", false);
    options.hardLineBreaks = c.value("options", Json::object()).value("hardLineBreaks", false);
    EXPECT_EQ(documentToMarkdown(document, {}, options), fromStd(c["markdown"].get<std::string>()));
    EXPECT_EQ(document.toJson(), before);
  }
}

// Once text has been through the codec, writing and reading it again changes nothing, except for
// the fixtures that name why the format cannot hold them.
TEST(MarkdownCodec, encodingADecodedDocumentIsAFixedPoint) {
  for (const Json &c : mdFixtureCases("markdown_decode.json")) {
    SCOPED_TRACE(c["name"].get<std::string>());
    if (c.value("fixedPoint", true) == false) continue;
    const QString once = documentToMarkdown(markdownToDocument(fromStd(c["markdown"].get<std::string>())));
    EXPECT_EQ(documentToMarkdown(markdownToDocument(once)), once);
  }
}

namespace {

Json mdTextOf(const char *text) { return text ? Json::array({{{"insert", text}}}) : Json::array(); }

Json mdBlock(const char *type, const char *text, Json data = Json::object()) {
  data["delta"] = mdTextOf(text);
  return {{"type", type}, {"data", data}};
}

Json mdTwoByTwoTable(const std::string &prefix) {
  Json cells = Json::array();
  for (int c = 0; c < 2; ++c)
    for (int r = 0; r < 2; ++r) {
      const std::string text = prefix + std::to_string(c) + std::to_string(r);
      cells.push_back({{"type", "table/cell"},
                       {"data", {{"colPosition", c}, {"rowPosition", r}}},
                       {"children", Json::array({mdBlock("paragraph", text.c_str())})}});
    }
  return {{"type", "table"}, {"data", {{"colsLen", 2}, {"rowsLen", 2}}}, {"children", cells}};
}

}  // namespace

// Two blocks written one after the other read back as the same two blocks: where their lines
// would run together the writer keeps them apart. Two paragraphs are the format's own exception
// (one text with a line feed), and numbered items take their list's first number.
TEST(MarkdownCodec, neighbouringBlocksReadBackAsTheBlocksWritten) {
  Json itemWithChild = mdBlock("bulleted_list", "b");
  itemWithChild["children"] = Json::array({mdBlock("bulleted_list", "c")});
  const std::vector<std::pair<const char *, Json>> samples = {
      {"paragraph", mdBlock("paragraph", "p")},
      {"lines", mdBlock("paragraph", "a\nb")},
      {"underlined", {{"type", "paragraph"}, {"data", {{"delta", {{{"insert", "u"}, {"attributes", {{"underline", true}}}}}}}}}},
      {"empty paragraph", mdBlock("paragraph", nullptr)},
      {"item", mdBlock("bulleted_list", "b")},
      {"empty item", mdBlock("bulleted_list", nullptr)},
      {"item with a child", itemWithChild},
      {"numbered", mdBlock("numbered_list", "n")},
      {"numbered from 3", mdBlock("numbered_list", "n", {{"number", 3}})},
      {"empty numbered", mdBlock("numbered_list", nullptr)},
      {"to-do", mdBlock("todo_list", "t", {{"checked", true}})},
      {"empty to-do", mdBlock("todo_list", nullptr, {{"checked", false}})},
      {"quote", mdBlock("quote", "q")},
      {"empty quote", mdBlock("quote", nullptr)},
      {"code", mdBlock("code", "c", {{"language", "py"}})},
      {"heading", mdBlock("heading", "h", {{"level", 2}})},
      {"image", {{"type", "image"}, {"data", {{"url", "https://x.test/i.png"}}}}},
      {"table", mdTwoByTwoTable("a")},
      {"other table", mdTwoByTwoTable("b")},
      {"divider", {{"type", "divider"}}},
  };
  const auto readBack = [](const Json &blocks) { return mdBlocksOf(markdownToDocument(documentToMarkdown(mdDocumentOf(blocks)))); };
  for (const auto &[firstName, first] : samples)
    for (const auto &[secondName, second] : samples) {
      if (first["type"] == second["type"] && (first["type"] == "paragraph" || first["type"] == "numbered_list")) continue;
      SCOPED_TRACE(std::string(firstName) + " then " + secondName);
      Json apart = readBack(Json::array({first}));
      for (const Json &block : readBack(Json::array({second}))) apart.push_back(block);
      EXPECT_EQ(readBack(Json::array({first, second})), apart);
    }
}

TEST(MarkdownEncoder, aCodeBlockWithoutTextFailsTheRun) {
  const Document document = mdDocumentOf(Json::array({{{"type", "paragraph"}, {"data", {{"delta", Json::array()}}}},
                                                    {{"type", "code"}, {"data", {{"language", "js"}}}}}));
  try {
    documentToMarkdown(document);
    FAIL() << "no error";
  } catch (const MarkdownEncodeError &error) {
    EXPECT_STREQ(error.what(), "Delta is null");
  }
}

TEST(MarkdownEncoder, aTableWithAMissingCellFails) {
  const Document document = mdDocumentOf(Json::array({{{"type", "table"}, {"data", {{"colsLen", 2}, {"rowsLen", 1}}}}}));
  EXPECT_THROW(documentToMarkdown(document), MarkdownEncodeError);
}

TEST(MarkdownEncoder, aCraftedHeadingLevelStaysAHeading) {
  const Document document =
      mdDocumentOf(Json::array({{{"type", "heading"}, {"data", {{"level", 2000000000}, {"delta", {{{"insert", "T"}}}}}}}}));
  EXPECT_EQ(documentToMarkdown(document), QStringLiteral("###### T"));
}

namespace {

// Takes paragraphs whose text starts with "!" and makes them dividers.
class MdBangParser : public CustomMarkdownParser {
 public:
  QList<NodePtr> transform(const MarkdownNode &node, const MarkdownParsers &, MarkdownListType,
                           std::optional<int>) const override {
    if (node.is(QLatin1String("p")) && node.textContent().startsWith(QLatin1Char('!'))) return {dividerNode()};
    return {};
  }
};

class MdShoutParser : public NodeParser {
 public:
  QString id() const override { return QStringLiteral("paragraph"); }
  QString transform(const Node &node, const DocumentMarkdownEncoder &) const override {
    return node.delta()->toPlainText().toUpper() + QLatin1Char('\n');
  }
};

}  // namespace

TEST(MarkdownCodec, callerParsersComeFirstAndDeclineWithAnEmptyAnswer) {
  const MdBangParser bang;
  const Json blocks = mdBlocksOf(markdownToDocument(QStringLiteral("!x\n\ny"), {&bang}));
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0]["type"], "divider");
  EXPECT_EQ(blocks[1]["type"], "paragraph");
  const MdShoutParser shout;
  EXPECT_EQ(documentToMarkdown(markdownToDocument(QStringLiteral("a\n\nb")), {&shout}), QStringLiteral("A\nB\n"));
}

TEST(MarkdownImagePrepass, movesImagesOffTheirLineButNeverOutOfCodeOrLinks) {
  struct Case {
    const char *in;
    const char *out;
  };
  const Case cases[] = {
      {"text ![a](b)", "text \n\n![a](b)"},
      {"line\n![a](b)", "line\n\n![a](b)"},
      {"a![x](y)b![z](w)", "a\n\n![x](y)b\n\n![z](w)"},
      {"![a](b) alone", "![a](b) alone"},
      {"```\ntext ![a](b)\n```", "```\ntext ![a](b)\n```"},
      {"~~~\nline\n![a](b)\n~~~", "~~~\nline\n![a](b)\n~~~"},
      {"see `x ![a](b)` here", "see `x ![a](b)` here"},
      {"see ``x ![a](b)`` and ![c](d)", "see ``x ![a](b)`` and \n\n![c](d)"},
      {"an unclosed ` tick ![a](b)", "an unclosed ` tick \n\n![a](b)"},
      {"[![a](https://i)](https://l)", "[![a](https://i)](https://l)"},
      {"[see ![a](i)](l) then ![b](j)", "[see ![a](i)](l) then \n\n![b](j)"},
      {"escaped \\![a](b)", "escaped \\![a](b)"},
  };
  for (const Case &c : cases) EXPECT_EQ(formatMarkdownImages(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(MarkdownDecoder, deepNestingIsFlattenedInsteadOfOverflowingTheStack) {
  const QString quotes = QString(100000, QLatin1Char('>')) + QStringLiteral(" deep");
  const Document quoted = markdownToDocument(quotes);
  ASSERT_EQ(quoted.root()->childCount(), 1);
  EXPECT_EQ(quoted.root()->children().first()->delta()->toPlainText(), QStringLiteral("deep"));

  QString list;
  for (int i = 0; i < 3000; ++i) list += QString(i * 2, QLatin1Char(' ')) + QStringLiteral("- item\n");
  const Document listed = markdownToDocument(list);
  EXPECT_GT(listed.root()->childCount(), 0);
  EXPECT_LE(mdDepthOf(*listed.root()), kMaxMarkdownBlockDepth + 2);

  const QString emphasis = QString(20000, QLatin1Char('*')) + QStringLiteral("x") + QString(20000, QLatin1Char('*'));
  EXPECT_NO_THROW(markdownToDocument(emphasis));
  const QString links = QString(20000, QLatin1Char('[')) + QStringLiteral("x") + QString(20000, QLatin1Char(']'));
  EXPECT_NO_THROW(markdownToDocument(links));
}

// A table cell accepts only the parser's own inline kinds; a formula there must neither vanish nor
// cost the rest of the cell.
TEST(MarkdownDecoder, keepsAFormulaInsideATableCell) {
  const QString markdown = QStringLiteral("| a | b |\n|---|---|\n| $x^2$ y | <u>z</u> $\\alpha$ |\n");
  const Json blocks = mdBlocksOf(markdownToDocument(markdown));
  ASSERT_EQ(blocks.size(), 1u);
  const auto deltaAt = [&blocks](int col, int row) {
    for (const Json &cell : blocks[0]["children"])
      if (cell["data"]["colPosition"] == col && cell["data"]["rowPosition"] == row) return cell["children"][0]["data"]["delta"];
    return Json();
  };
  EXPECT_EQ(deltaAt(0, 1), Json::parse(R"([{"insert":"$","attributes":{"formula":"x^2"}},{"insert":" y"}])"));
  EXPECT_EQ(deltaAt(1, 1), Json::parse(R"([{"insert":"z","attributes":{"underline":true}},{"insert":" "},)"
                                       R"({"insert":"$","attributes":{"formula":"\\alpha"}}])"));
  const QString once = documentToMarkdown(markdownToDocument(markdown));
  EXPECT_TRUE(once.contains(QStringLiteral("$x^2$"))) << once;
  EXPECT_EQ(documentToMarkdown(markdownToDocument(once)), once);
}

// Tables read from Markdown share their cells' data maps by place: a change to a cell of one
// table (a resize, a colour) must reach no other table, in this document or another one.
TEST(MarkdownDecoder, aChangedTableCellLeavesTheCellsOfOtherTablesAsTheyWere) {
  const QString markdown = QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |\n\n| c | d |\n|---|---|\n| 3 | 4 |\n");
  const Document first = markdownToDocument(markdown);
  const Document second = markdownToDocument(markdown);
  const Json before = first.toJson();
  ASSERT_EQ(second.toJson(), before);
  const NodePtr changed = first.root()->childAtPath({0, 0});
  ASSERT_EQ(changed->type(), QStringLiteral("table/cell"));
  changed->updateAttributes(Json{{"height", 99}, {"colPosition", 5}});
  first.root()->childAtPath({0})->updateAttributes(Json{{"colsLen", 7}});
  EXPECT_EQ(changed->attributes()["height"], 99);
  EXPECT_EQ(first.root()->childAtPath({1, 0})->toJson(), before["document"]["children"][1]["children"][0]);
  EXPECT_EQ(first.root()->childAtPath({1})->attributes(), before["document"]["children"][1]["data"]);
  EXPECT_EQ(second.toJson(), before);
}

// The reader feeds a long text to the parser in slices: what it reads must be the text's UTF-8 as
// a whole, with a character of two units across a slice's edge and lone surrogates ("?").
TEST(MarkdownDecoder, readsALongTextAsItsWholeUtf8) {
  QString text = QStringLiteral("**a** ") + QString(32760, QLatin1Char('x'));
  text += QStringLiteral("\U0001F642 \U0001F642\n\nlone ") + QChar(0xD83D) + QStringLiteral(" and ") + QChar(0xDE42);
  text += QStringLiteral(" end\n\n") + QString(40000, QLatin1Char('y')) + QStringLiteral("\U0001F642");
  for (qsizetype cut = 32766; cut <= 32769; ++cut) {
    SCOPED_TRACE(cut);
    const QString shifted = QString(cut - 32766, QLatin1Char('z')) + text;
    const std::string read = markdownToDocument(shifted).toJson().dump();
    EXPECT_NE(read.find(toStd(QString(32760, QLatin1Char('x')) + QStringLiteral("\U0001F642 \U0001F642"))), std::string::npos);
    EXPECT_NE(read.find("lone ? and ? end"), std::string::npos) << read.substr(read.size() - 200);
    EXPECT_NE(read.find(toStd(QString(40000, QLatin1Char('y')) + QStringLiteral("\U0001F642"))), std::string::npos);
  }
}

// The reader spares the parser its searches for foot-notes and mail addresses in a text that cannot
// hold them. A text must read the same as with both searches made, which a foot-note definition
// with a mail address in it forces without adding a block; an entity can write the "@" that the
// search looks for.
TEST(MarkdownDecoder, readsATextAsAFullSearchForFootnotesAndMailAddressesReadsIt) {
  const char *const texts[] = {
      "x[^1] and y[^2]\n\n[^1]: the note",
      "[&Hat;1]: /u\n\n[&Hat;1]",
      "mail foo&#64;bar.com now",
      "mail x&commat;y.org or a@b.co",
      "see www.example.org, http://a.b/c and <https://c.d>",
      "(www.a.org) x_www.b.org **www.c.org** www.d.org. ftp://e.org/x?y=1&z=2 [www.f.org](/g)",
      "a [link](https://example.org) and [another][ref]\n\n[ref]: /u",
      "a $x^2$ formula, a ^caret^ [b]^ and [ ^c] [\n^d]",
      "- [x] done www.x.org\n- [ ] open\n\n| a | b |\n|---|---|\n| [1] | ^2 http://y.org |",
      "**bold** text  \nhard break and `code` ~~struck~~ <u>u</u>\n\n> quoted",
  };
  for (const char *text : texts) {
    SCOPED_TRACE(text);
    const QString markdown = QString::fromUtf8(text);
    EXPECT_EQ(mdBlocksOf(markdownToDocument(markdown)),
              mdBlocksOf(markdownToDocument(markdown + QStringLiteral("\n\n[^0]: x@y.org"))));
  }
}

// A caret written as an escape or an entity after "[" is text: the parser's search for foot-notes
// took it for a reference and read past the text (a doubled bracket, or bytes from elsewhere).
TEST(MarkdownDecoder, anEscapedCaretAfterABracketIsText) {
  const struct {
    const char *markdown;
    const char *text;
  } cases[] = {
      {"x[\\^1] and more", "x[^1] and more"},
      {"x [&#94;2] y", "x [^2] y"},
      // With a foot-note in the text the parser must look for references, and still keeps these carets text.
      {"[^a]: def\n\nx[\\^1] and more", "x[^1] and more"},
      {"[^a]: def\n\nx [&#94;2] y", "x [^2] y"},
      {"[^a]: def\n\nx [&Hat;3] y", "x [^3] y"},
      {"[^a]: def\n\n`[\\^1]` z", "[\\^1] z"},
      {"[^a]: def\n\n[\\^1](https://example.org) z", "^1 z"},
      {"[^a]: def\n\n[\\*b]\n\n[\\*b]: https://example.org", "*b"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.markdown);
    const Document document = markdownToDocument(QString::fromUtf8(c.markdown));
    ASSERT_EQ(document.root()->childCount(), 1);
    EXPECT_EQ(document.root()->children().first()->delta()->toPlainText(), QString::fromUtf8(c.text));
  }
}
