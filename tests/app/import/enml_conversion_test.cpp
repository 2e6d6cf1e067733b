/*
 * Turns ENML bodies into editor blocks with enmlToNodes and compares them with the expected JSON.
 * Most tests are tables of snippets that note wraps in an en-note element before convert passes
 * them on. The tests for media and tasks fill an EnmlContext first, as the conversion looks up
 * resources and task groups there and writes the hashes it used back into it. The last tests feed
 * huge spans, deep nesting and unclosed lists, where the text has to survive even if the structure
 * does not. The small parsers for colours and self-closing elements are also called directly.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>

#include "app/import/enml_inline.h"
#include "app/import/enml_to_nodes.h"
#include "app/import/enml_tree.h"
#include "tests/support/qt_print.h"

namespace enml_conversion_test {

// For tests that fill the context beforehand or look at it afterwards; the conversion both reads
// and changes it.
Json convert(const QString &body, EnmlContext &ctx) { return enmlToNodes(body, ctx); }
// For bodies that need no resources or tasks: the context starts empty and is thrown away
// afterwards.
Json convert(const QString &body) {
  EnmlContext ctx;
  return enmlToNodes(body, ctx);
}
// The snippet is decoded as UTF-8 because some cases hold emoji.
Json note(const char *inner) { return convert(QStringLiteral("<en-note>") + QString::fromUtf8(inner) + "</en-note>"); }

struct Case {
  const char *what;
  const char *enml;  // inside <en-note>
  // The expected JSON, or null for the case that checks only the column widths.
  const char *blocks;
};

TEST(EnmlConversion, BlocksComeOutAsTheEditorStoresThem) {
  // Some expected values are derived. A width of 30pt is 30 * 96 / 72 = 40 px. In the table with
  // spans, the cell of colspan 2 fills column 0 and marks column 1 as covered; the rowspan of 5
  // starts in the last row and shrinks to 1, so no rowSpan is stored; the short row is filled up
  // with an empty cell. A formula is followed by an empty paragraph, and a div with only a line
  // break becomes a paragraph holding one blank.
  const Case cases[] = {
      {"empty note", "", R"([{"type":"paragraph","data":{"delta":[]}}])"},
      {"white space only", "  \n ", R"([{"type":"paragraph","data":{"delta":[]}}])"},
      {"three divs, the middle only a line break",
       "<div>a</div><div><br/></div><div>b</div>",
       R"([{"type":"paragraph","data":{"delta":[{"insert":"a"}]}},{"type":"paragraph","data":{"delta":[{"insert":" "}]}},{"type":"paragraph","data":{"delta":[{"insert":"b"}]}}])"},
      {"loose text split at line breaks, the blank end trimmed", "x<br/>y<br/>",
       R"([{"type":"paragraph","data":{"delta":[{"insert":"x"}]}},{"type":"paragraph","data":{"delta":[{"insert":"y"}]}}])"},
      {"h5 is a level-4 heading, aligned", "<h5 style=\"text-align: center\">T</h5>",
       R"([{"type":"heading","data":{"delta":[{"insert":"T"}],"align":"center","level":4}}])"},
      {"one checked en-todo (self-closing) keeps the text after it",
       "<div><en-todo checked=\"true\"/>Buy milk</div>",
       R"([{"type":"todo_list","data":{"delta":[{"insert":"Buy milk"}],"checked":true}}])"},
      {"two en-todos: inline boxes", "<div><en-todo checked=\"true\"/>a<en-todo/>b</div>",
       R"([{"type":"paragraph","data":{"delta":[{"insert":"☑","attributes":{"inline_checkbox":0}},{"insert":"☐","attributes":{"inline_checkbox":1}},{"insert":" "},{"insert":"a"},{"insert":"b"}]}}])"},
      {"a list after an item nests under it", "<ul><li>a</li><ul><li>b</li></ul><li>c</li></ul>",
       R"([{"type":"bulleted_list","data":{"delta":[{"insert":"a"}]},"children":[{"type":"bulleted_list","data":{"delta":[{"insert":"b"}]}}]},{"type":"bulleted_list","data":{"delta":[{"insert":"c"}]}}])"},
      {"numbered list with a nested bulleted one", "<ol><li>a<ul><li>b</li></ul></li></ol>",
       R"([{"type":"numbered_list","data":{"delta":[{"insert":"a"}]},"children":[{"type":"bulleted_list","data":{"delta":[{"insert":"b"}]}}]}])"},
      {"to-do list", "<ul style=\"--en-todo:true\"><li style=\"--en-checked:true\">x</li><li>y</li></ul>",
       R"([{"type":"todo_list","data":{"delta":[{"insert":"x"}],"checked":true}},{"type":"todo_list","data":{"delta":[{"insert":"y"}],"checked":false}}])"},
      {"quote of two divs", "<blockquote><div>a</div><div>b</div></blockquote>",
       R"([{"type":"quote","data":{"delta":[{"insert":"a"}]}},{"type":"quote","data":{"delta":[{"insert":"b"}]}}])"},
      {"quote of text", "<blockquote>q</blockquote>", R"([{"type":"quote","data":{"delta":[{"insert":"q"}]}}])"},
      {"code block of lines", "<div style=\"--en-codeblock:true\"><div>x</div><div><br/></div><div>y</div></div>",
       R"([{"type":"code","data":{"delta":[{"insert":"x\n\ny"}]}}])"},
      {"formula, then text", "<div style=\"--en-formulablock:true\">a^2</div><div>z</div>",
       R"([{"type":"math","data":{"formula":"a^2"}},{"type":"paragraph","data":{"delta":[]}},{"type":"paragraph","data":{"delta":[{"insert":"z"}]}}])"},
      {"callout", "<div style=\"--en-callout:true; --en-color: blue; --en-emoji: 💡\"><div>c</div></div>",
       R"([{"type":"callout","data":{"color":"0xFFBBDEFB","emoji":"💡","collapsed":false},"children":[{"type":"paragraph","data":{"delta":[{"insert":"c"}]}}]}])"},
      {"encrypted passage with a hint", "<en-crypt hint=\" pw \">SECRET</en-crypt>",
       R"([{"type":"callout","data":{"collapsed":false},"children":[{"type":"paragraph","data":{"delta":[{"insert":"Encrypted text (hint: pw) — decrypt it in Evernote first, then export again."}]}}]}])"},
      {"hidden element", "<div style=\"DISPLAY: none\">x</div><div>y</div>",
       R"([{"type":"paragraph","data":{"delta":[{"insert":"y"}]}}])"},
      {"divider and web image", "<hr/><img src=\"https://example.nl/a.png\"/>",
       R"([{"type":"divider"},{"type":"image","data":{"url":"https://example.nl/a.png"}}])"},
      {"image from a file path gives nothing", "<div>a</div><img src=\"file:///etc/passwd\"/>",
       R"([{"type":"paragraph","data":{"delta":[{"insert":"a"}]}}])"},
      {"media without a resource still leaves a placeholder",
       "<en-media hash=\"abc\" type=\"image/png\" style=\"width: 30pt\"/>after",
       R"([{"type":"enex_attachment","data":{"enex_hash":"abc","enex_mime":"image/png","enex_file_name":"","enex_width":40.0}},{"type":"paragraph","data":{"delta":[{"insert":"after"}]}}])"},
      {"2 x 2 table", "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>",
       R"([{"type":"marl_table","data":{"rowsLen":2,"colsLen":2,"colWidths":[140.0,140.0]},"children":[{"type":"marl_table_cell","data":{"row":0,"col":0},"children":[{"type":"paragraph","data":{"delta":[{"insert":"a"}]}}]},{"type":"marl_table_cell","data":{"row":0,"col":1},"children":[{"type":"paragraph","data":{"delta":[{"insert":"b"}]}}]},{"type":"marl_table_cell","data":{"row":1,"col":0},"children":[{"type":"paragraph","data":{"delta":[{"insert":"c"}]}}]},{"type":"marl_table_cell","data":{"row":1,"col":1},"children":[{"type":"paragraph","data":{"delta":[{"insert":"d"}]}}]}]}])"},
      {"column span, row span beyond the table, background, short row",
       "<table><tr><td colspan=\"2\" style=\"background-color: #ff0000\">w</td></tr><tr><td rowspan=\"5\">x</td></tr></table>",
       R"([{"type":"marl_table","data":{"rowsLen":2,"colsLen":2,"colWidths":[140.0,140.0]},"children":[{"type":"marl_table_cell","data":{"row":0,"col":0,"colSpan":2,"bgColor":"0xFFFF0000"},"children":[{"type":"paragraph","data":{"delta":[{"insert":"w","attributes":{"bg_color":"0xFFFF0000"}}]}}]},{"type":"marl_table_cell","data":{"row":0,"col":1,"covered":true}},{"type":"marl_table_cell","data":{"row":1,"col":0},"children":[{"type":"paragraph","data":{"delta":[{"insert":"x"}]}}]},{"type":"marl_table_cell","data":{"row":1,"col":1},"children":[{"type":"paragraph","data":{"delta":[]}}]}]}])"},
      {"column widths fitted to the page", "<table><colgroup><col style=\"width: 700px\"/><col style=\"width:40px\"/></colgroup><tr><td>a</td><td>b</td></tr></table>",
       nullptr},
      {"table without cells", "<table><tr></tr></table><div>z</div>",
       R"([{"type":"paragraph","data":{"delta":[{"insert":"z"}]}}])"},
  };
  for (const Case &c : cases) {
    const Json got = note(c.enml);
    // Only the fitted widths are checked here. The column asked for at 700 px is narrowed to about
    // 624.3 while the 40 px one keeps its width, and the tolerance leaves room for the fraction.
    if (!c.blocks) {
      const Json widths = got.at(0).at("data").at("colWidths");
      EXPECT_NEAR(widths.at(0).get<double>(), 624.3, 0.1) << c.what;
      EXPECT_EQ(widths.at(1).get<double>(), 40.0) << c.what;
      continue;
    }
    // Both sides are parsed JSON, so spacing in the expected text does not matter; the dump shows
    // the full result when they differ.
    EXPECT_EQ(got, Json::parse(c.blocks)) << c.what << "\n" << got.dump();
  }
}

// Marks are gathered from all elements around a text, so nested ones add up in a single insert
// with one set of attributes.
TEST(EnmlConversion, InlineMarksGatherFromElementsAndStyles) {
  struct Inline {
    const char *what;
    const char *enml;
    const char *delta;
  };
  // A mark that cannot be used is dropped while its text stays: an em size, a sans-serif family, a
  // link that is empty or leads into the other app. In the script link the character reference
  // stands for a tab inside the scheme, so a plain comparison with the start of the address would
  // miss it.
  const Inline cases[] = {
      {"bold in a link in italic", "<i><a href=\"https://x.nl\"><b>t</b></a></i>",
       R"([{"insert":"t","attributes":{"italic":true,"href":"https://x.nl","bold":true}}])"},
      {"weight 700 is bold, 500 is not", "<span style=\"font-weight: 700\">a</span><span style=\"font-weight:500\">b</span>",
       R"([{"insert":"a","attributes":{"bold":true}},{"insert":"b"}])"},
      {"links between notes of the other app and active links keep only their text",
       "<a href=\"evernote:///view/1\">n</a><a href=\"\">e</a><a href=\"java&#9;script:alert(1)\">j</a>",
       R"([{"insert":"n"},{"insert":"e"},{"insert":"j"}])"},
      {"every simple mark", "<u>u</u><s>s</s><code>c</code><sup>p</sup><sub>b</sub>",
       R"([{"insert":"u","attributes":{"underline":true}},{"insert":"s","attributes":{"strikethrough":true}},{"insert":"c","attributes":{"code":true}},{"insert":"p","attributes":{"superscript":true}},{"insert":"b","attributes":{"subscript":true}}])"},
      {"style colour wins over the font element's", "<font color=\"red\" style=\"color: #00ff00\">g</font>",
       R"([{"insert":"g","attributes":{"font_color":"0xFF00FF00"}}])"},
      {"background alone", "<span style=\"background-color: rgb(1,2,3)\">h</span>",
       R"([{"insert":"h","attributes":{"bg_color":"0xFF010203"}}])"},
      {"size in px and a monospace family", "<span style=\"font-size: 13.5px; font-family: Courier, sans-serif\">m</span>",
       R"([{"insert":"m","attributes":{"font_size":13.5,"font_family":"JetBrains Mono"}}])"},
      {"sans-serif gives no family", "<span style=\"font-family: Helvetica, sans-serif; font-size: 2em\">s</span>",
       R"([{"insert":"s"}])"},
      {"a line break inside bold is one plain blank", "<b>a<br/>b</b>",
       R"([{"insert":"a","attributes":{"bold":true}},{"insert":" "},{"insert":"b","attributes":{"bold":true}}])"},
  };
  for (const Inline &c : cases) {
    // Everything sits in one div, so the first block holds the whole delta. The joined string is a
    // temporary that lives until note has returned, which keeps the pointer from c_str valid for
    // the call.
    const Json got = note((std::string("<div>") + c.enml + "</div>").c_str());
    EXPECT_EQ(got.at(0).at("data").at("delta"), Json::parse(c.delta)) << c.what << "\n" << got.dump();
  }
}

TEST(EnmlConversion, CssColoursInEveryNotation) {
  // The result is written with alpha first, while CSS puts it last: #aabbcc80 gives 0x80AABBCC.
  // Short forms double each digit, so #abc8 has alpha 88. An alpha of 0.5 is 127.5 of 255 and
  // rounds to 128, or 80 in hex. A part above 255 is cut to FF, but a negative one makes the whole
  // colour unreadable, as do five digits or a name that is not known.
  const std::pair<const char *, std::optional<QString>> cases[] = {
      {"#abc", "0xFFAABBCC"},          {"#AABBCC", "0xFFAABBCC"}, {"rgb(170, 187, 204)", "0xFFAABBCC"},
      {"rgba(170,187,204,1)", "0xFFAABBCC"}, {"#aabbcc80", "0x80AABBCC"}, {"#abc8", "0x88AABBCC"},
      {"rgba(0,0,0,0.5)", "0x80000000"}, {"rgb(300, -1, 7)", std::nullopt}, {"rgb(300, 1, 7)", "0xFFFF0107"},
      {" Grey ", "0xFF808080"},        {"#abcde", std::nullopt},  {"chartreuse", std::nullopt},
  };
  for (const auto &[css, argb] : cases) EXPECT_EQ(cssColorToArgb(QString::fromLatin1(css)), argb) << css;
  // The property name background-color ends in color, so a search for that word alone would take
  // the background for the text colour.
  EXPECT_EQ(enmlParseColor(QStringLiteral("background-color:red")), std::nullopt);
}

TEST(EnmlConversion, MediaAndEmbeddedImagesBecomePlaceholdersOfTheirResources) {
  // The context acts as input and output: h1 is put in beforehand, while the GIF from the data
  // address is added by the conversion.
  EnmlContext ctx;
  // The stored width of 2000 is more than a placeholder gets, so 960 is expected below. The
  // resource's own type, image/png, also wins over the image/jpeg that the body claims.
  ctx.resources.insert(QStringLiteral("h1"), EnmlResource{QStringLiteral("image/png"), QStringLiteral("a.png"),
                                                          QByteArray("png"), 2000.0});
  const QByteArray gif("GIF89a");
  const QString gifHash = QString::fromLatin1(QCryptographicHash::hash(gif, QCryptographicHash::Md5).toHex());
  const Json got = convert(QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE en-note SYSTEM \"x.dtd\"><en-note>"
                                          "<en-media hash=\"h1\" type=\"image/jpeg\"/><en-media hash=\"h1\"/>"
                                          "<img src=\"data:image/gif;base64,%1\"/><img src=\"data:;base64,***\"/>"
                                          "</en-note>")
                               .arg(QString::fromLatin1(gif.toBase64())),
                           ctx);
  // Two placeholders for h1 and one for the GIF; the image whose Base64 cannot be decoded leaves
  // no block.
  ASSERT_EQ(got.size(), 3u) << got.dump();
  EXPECT_EQ(got[0], Json::parse(R"({"type":"enex_attachment","data":{"enex_hash":"h1","enex_mime":"image/png","enex_file_name":"a.png","enex_width":960.0}})"));
  // An embedded image has no file name, so one is made from the first 8 digits of its hash and the
  // ending that belongs to its type.
  EXPECT_EQ(got[2].at("data").at("enex_file_name"), toStd("afbeelding-" + gifHash.left(8) + ".gif"));
  EXPECT_EQ(ctx.usedHashes, QStringList({QStringLiteral("h1"), gifHash})) << "each hash once, in body order";
  // The decoded bytes are stored under their own MD5 hash, so a caller can find them in the same
  // way as a resource from the file.
  EXPECT_EQ(ctx.resources.value(gifHash).bytes, gif);
}

TEST(EnmlConversion, TasksOfAGroupBecomeToDosWithTheirDueDates) {
  EnmlContext ctx;
  // The first task has an empty title and falls back to Taak; it is done and has no due date, so
  // no second insert follows.
  ctx.tasks[QStringLiteral("ab-12")] = {EnmlTask{QString(), true, std::nullopt, false},
                                        EnmlTask{QStringLiteral("Call"), false,
                                                 UtcTime::fromMillis(1706745900000), true}};  // 2024-02-01 00:05 UTC
  // The group ff has no tasks in the context and gives no block at all, so only the two to-dos of
  // ab-12 remain.
  const Json got = convert(QStringLiteral("<en-note><div style=\"--en-task-group:true;--en-id:ab-12\"></div>"
                                          "<div style=\"--en-task-group:true;--en-id:ff\"></div></en-note>"),
                           ctx);
  // No date formatter is set in this context, so the due date appears in the built-in form, in
  // UTC.
  const Json expected3 = Json::parse(R"j([{"type":"todo_list","data":{"delta":[{"insert":"Taak"}],"checked":true}},
    {"type":"todo_list","data":{"delta":[{"insert":"Call"},{"insert":"  (⏰ 2024-02-01 00:05)","attributes":{"italic":true}}],"checked":false}}])j");
  EXPECT_EQ(got, expected3);
}

TEST(EnmlConversion, HugeSpansAndTablesKeepTheirTextWithinBounds) {
  // A span from the file in the billions must neither overflow nor allocate the grid.
  const Json wide = note("<table><tr><td colspan=\"2000000000\">wide</td><td>next</td></tr></table>");
  // A table too wide to keep is given up as a table, but each cell's text lives on as a paragraph
  // of its own, in reading order.
  EXPECT_EQ(wide, Json::parse(R"([{"type":"paragraph","data":{"delta":[{"insert":"wide"}]}},{"type":"paragraph","data":{"delta":[{"insert":"next"}]}}])"));
  // The table has one row, so the huge row span is cut to 1 and, being 1, is not stored. The
  // colspan of -4 counts as 1, which puts b in column 1 and makes two columns.
  const Json tall = note("<table><tr><td rowspan=\"2000000000\" colspan=\"-4\">a</td><td>b</td></tr></table>");
  ASSERT_EQ(tall.at(0).at("type"), "marl_table");
  EXPECT_EQ(tall.at(0).at("data").at("colsLen"), 2) << "negative spans count as one, row spans stop at the last row";
  EXPECT_FALSE(tall.at(0).at("children").at(0).at("data").contains("rowSpan"));
  // 101 rows of 100 columns is more cells than a table keeps.
  QString many = QStringLiteral("<en-note><table>");
  // Each row is one cell that spans 100 columns, so 101 short texts claim 10,100 grid cells.
  for (int r = 0; r < 101; ++r) many += QStringLiteral("<tr><td colspan=\"100\">r%1</td></tr>").arg(r);
  many += QStringLiteral("</table></en-note>");
  const Json text = convert(many);
  // One paragraph per real cell, not per grid cell: 101 in all, with r100 as the last.
  ASSERT_EQ(text.size(), 101u);
  EXPECT_EQ(text.at(100), Json::parse(R"({"type":"paragraph","data":{"delta":[{"insert":"r100"}]}})"));
}

TEST(EnmlConversion, DeepNestingIsReadAsTextWithoutExhaustingTheStack) {
  QString deep = QStringLiteral("<en-note>");
  // Opens 200,000 elements and closes none. A conversion that went one call deeper for each of
  // them would run out of stack, so only the survival of the innermost text is checked.
  for (int i = 0; i < 100000; ++i) deep += QStringLiteral("<div><span>");
  deep += QStringLiteral("bottom");
  const Json got = convert(deep);
  EXPECT_NE(got.dump().find("bottom"), std::string::npos);
}

// Each list item's text and tick (none: not a to-do) in document order, and how deep the items nest.
void collectItems(const Json &blocks, int depth, QStringList &texts, int &deepest) {
  for (const Json &block : blocks) {
    // A block that is not a list item is passed over together with its children, so items below it
    // would be missed and the count in the test would fail.
    if (block.value("type", std::string()).find("_list") == std::string::npos) continue;
    QString text;
    for (const Json &op : block["data"].value("delta", Json::array())) text += fromStd(op.value("insert", std::string()));
    // The checked key is what sets a to-do apart from other items: without it no tick is added, so
    // a to-do that had turned into a plain item would not match the expected text.
    if (block["data"].contains("checked")) text += block["data"]["checked"] == true ? QStringLiteral(" [x]") : QStringLiteral(" [ ]");
    // The text is added before the children are visited, which gives document order: a parent
    // comes before the items nested in it.
    texts << text;
    deepest = std::max(deepest, depth);
    collectItems(block.value("children", Json::array()), depth + 1, texts, deepest);
  }
}

// Crafted files nest lists far deeper than the conversion follows (and than the parser is given):
// every item still comes out with its own text and, in a to-do list, its own tick.
TEST(EnmlConversion, ListsNestedBeyondTheDepthLimitKeepEveryItemsTextAndTick) {
  for (const int levels : {40, 3000}) {
    QString inItems;  // <ul><li>Level 1<ul><li>Level 2 ...
    QString inLists;  // <ul><li>Level 1</li><ul><li>Level 2 ... (lists right inside lists)
    QString todos;    // the same as to-do items, every other one checked
    QStringList plain, ticked;
    // Every text carries its level number, so a lost, doubled or swapped item shows up. The lists
    // are left open, and the closing en-note tag added below is the only end they get.
    for (int i = 1; i <= levels; ++i) {
      inItems += QStringLiteral("<ul><li>Level %1").arg(i);
      inLists += QStringLiteral("<ul><li>Level %1</li>").arg(i);
      // Odd levels are ticked, so neighbours always differ: Level 1 expects [x] and Level 2
      // expects [ ]. A tick that slipped to the item above or below would be noticed.
      todos += QStringLiteral("<ul style=\"--en-todo:true\"><li%1>Level %2")
                   .arg(i % 2 ? QStringLiteral(" style=\"--en-checked:true\"") : QString())
                   .arg(i);
      plain << QStringLiteral("Level %1").arg(i);
      ticked << QStringLiteral("Level %1%2").arg(i).arg(i % 2 ? QStringLiteral(" [x]") : QStringLiteral(" [ ]"));
    }
    for (const auto &[body, expected] : {std::pair{inItems, plain}, std::pair{inLists, plain}, std::pair{todos, ticked}}) {
      SCOPED_TRACE(QStringLiteral("%1 levels: %2").arg(levels).arg(body.left(60)).toStdString());
      const Json got = convert(QStringLiteral("<en-note>") + body + QStringLiteral("</en-note>"));
      QStringList texts;
      int deepest = 0;
      collectItems(got, 0, texts, deepest);
      // The sizes must agree before the loop, which indexes texts by the length of the expected
      // list.
      ASSERT_EQ(texts.size(), expected.size());
      for (int i = 0; i < expected.size(); ++i) ASSERT_EQ(texts[i], expected[i]) << "item " << i + 1;
      // Nesting in the result stays below the limit even for 3000 levels. Together with the text
      // checks this means that deeper items are moved up to a shallower level and not dropped.
      EXPECT_LT(deepest, kMaxEnmlDepth);
    }
  }
}

// HTML parsing ignores the slash on an element that is not void, so a self-closed en-media or div
// would stay open and swallow what follows it. The elements br and img are void in HTML and keep
// their form, and the blank before the slash is left in place.
TEST(EnmlConversion, SelfClosingElementsBecomePairsAndVoidOnesStay) {
  EXPECT_EQ(expandSelfClosingElements(QStringLiteral("<en-media hash=\"a\" /><br/><div/><img src='x'/>")),
            QStringLiteral("<en-media hash=\"a\" ></en-media><br/><div></div><img src='x'/>"));
}

}  // namespace enml_conversion_test
