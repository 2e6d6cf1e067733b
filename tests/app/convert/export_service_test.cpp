/*
 * Checks how a note's JSON becomes an HTML page or Markdown, mostly by comparing exact output.
 * Attachments come from a fake store through an injected fetcher, and diagrams from an injected
 * renderer, so the tests need no network. A single page embeds pictures and files as data
 * addresses, while an archive export collects them in an ExportAssets that several notes can share
 * and writes relative links. The tests build small notes from JSON helpers, await the export, and
 * then inspect the text, the collected assets and the recorded requests.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QRegularExpression>

#include "app/convert/export_service.h"
#include "app/spreadsheet/sheet_export.h"
#include "tests/support/await_task.h"
#include "tests/support/fixtures.h"
#include "tests/support/page_links.h"
#include "tests/support/qt_print.h"

namespace {

// Serves attachment bytes from a map and counts the fetches; "fail/…" paths throw.
struct FakeAttachmentStore {
  // A path that is not in this map counts as not found, which is a different outcome from a fetch
  // that throws.
  QHash<QString, QByteArray> files;
  QStringList fetched;

  // The returned function points back to this store, so the store has to outlive every exporter
  // that is built from it; the tests declare it first for that reason.
  ExportService::AttachmentFetcher fetcher() {
    return [this](QString path) -> QCoro::Task<std::optional<QByteArray>> {
      // Noted before the outcome is known, so failed and missing fetches count as well.
      fetched << path;
      if (path.startsWith(QLatin1String("fail/"))) throw std::runtime_error("offline");
      if (!files.contains(path)) co_return std::nullopt;
      co_return files.value(path);
    };
  }
};

Json exportNoteOf(const Json &blocks) { return Json{{"document", {{"type", "page"}, {"children", blocks}}}}; }

// The delta is built with Json::array so that it is an array holding one insert, whatever the
// brace rules would make of the inner list.
Json exportParagraph(const char *text) {
  return Json{{"type", "paragraph"}, {"data", {{"delta", Json::array({Json{{"insert", text}}})}}}};
}

// The full style of a page, compared character for character; a change to the exporter's style has
// to be repeated here. It must keep ending in the closing style tag, because a test cuts off
// exactly that tag to insert more rules.
const QString kCss = QStringLiteral(
    "<style>@import url('https://fonts.googleapis.com/css2?family=Inter:ital,wght@0,400;0,600;0,700;1,400&display=swap');"
    "body{font-family:Inter,system-ui,-apple-system,\"Segoe UI\",Roboto,sans-serif;font-size:16px;line-height:1.5;"
    "color:#1f1f1f;max-width:760px;margin:24px auto;padding:0 20px;}"
    "h1,h2,h3,h4{font-weight:600;line-height:1.25;margin:1.1em 0 .35em;}"
    "h1{font-size:30px;}h2{font-size:24px;}h3{font-size:20px;}h4{font-size:18px;}"
    ".note-title{font-size:28px;font-weight:700;margin:0 0 .15em;color:#1f1f1f;}"
    ".note-sep{border:none;border-top:1px solid #d0d0d0;margin:.2em 0 1.1em;}"
    "p{margin:.35em 0;}"
    "blockquote{border-left:3px solid #00BCF0;margin:.6em 0;padding:.1em 0 .1em 12px;color:#555;}"
    "img{max-width:100%;height:auto;border-radius:8px;}"
    "img[align=center]{display:block;margin:.4em auto;}"
    "img[align=right]{display:block;margin:.4em 0 .4em auto;}"
    "img[align=left]{display:block;margin:.4em auto .4em 0;}"
    "ul,ol{margin:.35em 0;padding-left:1.5em;}"
    "a{color:#3f51e0;}"
    "code{font-family:ui-monospace,SFMono-Regular,Menlo,monospace;background:#f2f2f2;padding:1px 4px;border-radius:4px;font-size:.9em;}"
    "pre{background:#f6f6f6;border:1px solid #e0e0e0;border-radius:6px;padding:10px;overflow:auto;}"
    "pre code{background:none;padding:0;}"
    "table{border-collapse:collapse;margin:8px 0;}"
    ".quillfen-callout{border:1px solid #d9d9e3;border-radius:8px;padding:6px 12px;margin:.6em 0;background:#f0f0f5;}"
    ".quillfen-callout>:first-child{margin-top:0;}"
    ".quillfen-callout>:last-child{margin-bottom:0;}</style>");

// Stops right after the opening title tag, so each test can add its own title.
const QString kHead = QStringLiteral(
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width, "
    "initial-scale=1\"><title>");

}  // namespace

TEST(ExportService, writesTheExactPageWithItsEscapedTitleAndHeadingColours) {
  FakeAttachmentStore store;
  // Colours are keyed by heading level and written as ARGB. 0xFF112233 gives rgb(17,34,51), and
  // 0x80AABBCC gives rgb(170,187,204) because the alpha value is not written.
  ExportService exporter(store.fetcher(), {{1, 0xFF112233u}, {3, 0x80AABBCCu}});
  const QString page = await(exporter.toHtml(exportNoteOf(Json::array({exportParagraph("hi")})), QStringLiteral("T & <x>")));
  // The closing style tag is 8 characters long. It is cut off, the heading rules are added after
  // the fixed ones, and the tag is closed again.
  const QString css = kCss.chopped(8) + QStringLiteral("h1{color:rgb(17,34,51);}h3{color:rgb(170,187,204);}</style>");
  EXPECT_EQ(page.toStdString(),
            QString(kHead + QStringLiteral("T &amp; &lt;x&gt;</title>") + css +
             QStringLiteral("</head><body>\n<h1 class=\"note-title\">T &amp; &lt;x&gt;</h1><hr class=\"note-sep\">\n"
                            "<p>hi</p>\n</body></html>"))
                .toStdString());

  // A title of only spaces stays in the title tag but produces no heading and no separator line.
  // The temporary exporter lives until the end of this whole expression, so the await has to be
  // part of it.
  const QString blank = await(ExportService(store.fetcher()).toHtml(exportNoteOf(Json::array()), QStringLiteral("   ")));
  EXPECT_EQ(blank.toStdString(),
            QString(kHead + QStringLiteral("   </title>") + kCss + QStringLiteral("</head><body>\n\n</body></html>")).toStdString());
}

TEST(ExportService, loadsMathJaxOnlyForAFormulaAndRendersEverythingInsideACallout) {
  FakeAttachmentStore store;
  ExportService exporter(store.fetcher());
  // An ordinary paragraph must not bring in the script, so that a page without formulas loads
  // nothing for them.
  const QString plain = await(exporter.toHtml(exportNoteOf(Json::array({exportParagraph("x")})), QString()));
  EXPECT_FALSE(plain.contains(QLatin1String("MathJax")));

  Json inner = Json::array();
  // Spaces around a formula are trimmed and its text is escaped: " a<b " ends up as a&lt;b between
  // the display brackets.
  inner.push_back({{"type", "math"}, {"data", {{"formula", " a<b "}}}});
  inner.push_back({{"type", "table"},
                   {"data", {{"rowsLen", 1}, {"colsLen", 1}}},
                   {"children", {{{"type", "table/cell"}, {"data", {{"rowPosition", 0}, {"colPosition", 0}}}, {"children", {exportParagraph("cell")}}}}}});
  // The expected text for this sheet comes from sheetToHtml itself, so the test checks that the
  // sheet lands in its place and not what its markup looks like.
  const Json sheet = Json::object();
  inner.push_back({{"type", "spreadsheet"}, {"data", sheet}});
  // Twelve placeholders and more, so that key 1 meets key 12.
  for (int i = 0; i < 12; ++i) inner.push_back({{"type", "math"}, {"data", {{"formula", "f" + std::to_string(i)}}}});
  // The paragraph after the callout shows that the callout is closed before the rest of the note
  // goes on. Its colour 0xFFEEEEEE is opaque and is written as #EEEEEE.
  const Json note = exportNoteOf(Json::array({{{"type", "callout"}, {"data", {{"color", "0xFFEEEEEE"}}}, {"children", inner}},
                                              exportParagraph("after")}));
  const QString page = await(exporter.toHtml(note, QString()));
  EXPECT_TRUE(page.contains(QLatin1String("<script>window.MathJax={tex:{inlineMath:[[\"\\\\(\",\"\\\\)\"]],"
                                          "displayMath:[[\"\\\\[\",\"\\\\]\"]]}};</script>\n<script async "
                                          "src=\"https://cdn.jsdelivr.net/npm/mathjax@3/es5/tex-mml-chtml.js\"></script>")));
  // Everything after the opening body tag is compared, so the head with its script stays out of
  // the expected text. The empty title adds no heading here.
  const QString body = page.section(QStringLiteral("<body>\n"), 1);
  QString expected = QStringLiteral(
      "<div class=\"quillfen-callout\" style=\"background:#EEEEEE\"><div class=\"quillfen-math\">\\[a&lt;b\\]</div>"
      "<table style=\"border-collapse:collapse;margin:8px 0\"><tr><td style=\"border:1px solid #b6b6b6;padding:4px 8px;"
      "vertical-align:top;min-width:48px\"><div style=\"margin:0\">cell</div></td></tr></table>") +
      sheetToHtml(sheet);
  // The formulas f0 to f11 must appear complete and in order. If key 1 were replaced inside key
  // 12, a wrong formula followed by a stray digit would show up here.
  for (int i = 0; i < 12; ++i) expected += QStringLiteral("<div class=\"quillfen-math\">\\[f%1\\]</div>").arg(i);
  expected += QStringLiteral("</div><p>after</p>\n</body></html>");
  EXPECT_EQ(body, expected);
}

TEST(ExportService, textThatLooksLikeAPlaceholderStaysText) {
  FakeAttachmentStore store;
  ExportService exporter(store.fetcher());
  // Words a user could type that look like internal markers. The two real formulas after them give
  // a careless replacement something to put in their place, so the paragraphs would visibly
  // change.
  Json blocks = Json::array({exportParagraph("TABLEPLACEHOLDER0"), exportParagraph("MATHPLACEHOLDER1")});
  blocks.push_back({{"type", "math"}, {"data", {{"formula", "x"}}}});
  blocks.push_back({{"type", "math"}, {"data", {{"formula", "y"}}}});
  const QString page = await(exporter.toHtml(exportNoteOf(blocks), QString()));
  EXPECT_TRUE(page.contains(QLatin1String("<p>TABLEPLACEHOLDER0</p><p>MATHPLACEHOLDER1</p><div class=\"quillfen-math\">\\[x\\]</div>"
                                          "<div class=\"quillfen-math\">\\[y\\]</div>")));
}

TEST(ExportService, writesLocationsWithSixDecimalsAndAMapLink) {
  FakeAttachmentStore store;
  // The second location has no longitude and is left out entirely, so the result is a single line.
  // The first one trims its label and has whole numbers as coordinates.
  const Json note = exportNoteOf(Json::array({{{"type", "location"}, {"data", {{"lat", 52}, {"lon", 4}, {"label", " Home "}}}},
                                              {{"type", "location"}, {"data", {{"lat", 1.5}}}}}));
  const QString markdown = await(ExportService(store.fetcher()).toMarkdown(note));
  // The visible text uses six decimals, 52.000000, while the address uses the short form 52.0 for
  // the same number.
  EXPECT_EQ(markdown, QStringLiteral("📍 [Home (52.000000, 4.000000)](https://www.openstreetmap.org/?mlat=52.0&mlon=4.0"
                                     "#map=15/52.0/4.0)\n"));
}

TEST(ExportService, embedsOrCollectsAttachmentsAndLeavesOutWhatCannotBeFetched) {
  FakeAttachmentStore store;
  store.files.insert(QStringLiteral("u/p.png"), QByteArray("PNG"));
  store.files.insert(QStringLiteral("u/r.pdf"), QByteArray("PDF"));
  // Width and alignment are expected back as attributes of the image on the page; the Markdown
  // form carries neither.
  const Json image = {{"type", "attachment"},
                      {"data", {{"storage_path", "u/p.png"}, {"mime", "image/png"}, {"file_name", "p.png"}, {"hash", "abc123"},
                                {"width", 200}, {"align", "left"}}}};
  const Json pdf = {{"type", "attachment"},
                    {"data", {{"storage_path", "u/r.pdf"}, {"mime", "application/pdf"}, {"file_name", "r.pdf"}, {"hash", "def456"}}}};
  // Two ways to have no bytes: the first path makes the fetch throw, and the second block has no
  // storage path at all. Neither may stop the export.
  const Json gone = {{"type", "attachment"}, {"data", {{"storage_path", "fail/x.png"}, {"mime", "image/png"}}}};
  const Json empty = {{"type", "attachment"}, {"data", {{"mime", "image/png"}}}};
  const Json note = exportNoteOf(Json::array({image, pdf, gone, empty}));
  ExportService exporter(store.fetcher());

  const QString single = await(exporter.toHtml(note, QString()));
  // The bytes "PNG" are UE5H in Base64 and "PDF" is UERG. The match runs up to the end of the
  // body, so it also proves that the two unavailable attachments wrote nothing.
  EXPECT_TRUE(single.contains(QStringLiteral("<img src=\"data:image/png;base64,UE5H\" width=\"200\" align=\"left\">"
                                             "<p><a href=\"data:application/pdf;base64,UERG\">📎 r.pdf</a></p>\n</body>")))
      << single.toStdString();

  ExportAssets assets;
  // The prefix only changes the links. Files are stored under "attachments/" with the hash as name
  // and a fitting extension, so abc123 becomes attachments/abc123.png for each note that refers to
  // it.
  const QString markdown = await(exporter.toMarkdownWithAssets(note, &assets, QStringLiteral("../attachments")));
  EXPECT_EQ(markdown, QStringLiteral("![](../attachments/abc123.png)\n\n[📎 r.pdf](../attachments/def456.pdf)\n"));
  // Uses the same assets as the Markdown export with an empty prefix, as for a page at the top of
  // the archive; the files already collected are reused.
  const QString atTop = await(exporter.toHtmlWithAssets(note, &assets, QString(), QString()));
  EXPECT_TRUE(atTop.contains(QLatin1String("<img src=\"attachments/abc123.png\"")));
  EXPECT_EQ(assets.paths(), QStringList({QStringLiteral("attachments/abc123.png"), QStringLiteral("attachments/def456.pdf")}));
  EXPECT_EQ(assets.bytes(QStringLiteral("attachments/abc123.png")), QByteArray("PNG"));
  // Each file is fetched once per archive; the failing one is tried and left out.
  EXPECT_EQ(store.fetched.count(QStringLiteral("u/p.png")), 2);  // once for the page, once for the archive
}

TEST(ExportService, attachmentFileNamesFromSharedDataCannotLeaveTheirFolder) {
  FakeAttachmentStore store;
  store.files.insert(QStringLiteral("u/evil"), QByteArray("X"));
  // The first hash holds path segments, and the second file name has a slash after its last dot,
  // so neither can be copied into a path as it stands.
  const Json note = exportNoteOf(Json::array(
      {{{"type", "attachment"},
        {"data", {{"storage_path", "u/evil"}, {"mime", "image/png"}, {"file_name", "a.PNG"}, {"hash", "../../x"}}}},
       {{"type", "attachment"},
        {"data", {{"storage_path", "u/evil"}, {"mime", "text/plain"}, {"file_name", "a./../b"}, {"hash", "ab"}}}}}));
  ExportAssets assets;
  await(ExportService(store.fetcher()).toMarkdownWithAssets(note, &assets, QString()));
  // Both blocks point to the same stored file but have different hashes, so two entries are
  // expected.
  ASSERT_EQ(assets.paths().size(), 2);
  for (const QString &path : assets.paths()) {
    // One folder, a name of only hexadecimal digits, and at most one extension of up to ten
    // lower-case letters or digits. The exact replacement for the odd hash is left open on purpose
    // of the pattern; only its shape is fixed.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^attachments/[0-9a-fA-F]+(\\.[a-z0-9]{1,10})?$")).match(path).hasMatch())
        << path.toStdString();
  }
  // The extension comes out in lower case although the file name says "a.PNG".
  EXPECT_TRUE(assets.paths().first().endsWith(QLatin1String(".png")));
}

TEST(ExportService, markdownWritesCalloutBlocksBareAndTablesAsHtml) {
  FakeAttachmentStore store;
  // A list item that starts at 3 and has a child. Inside a cell it becomes plain lines: "3. item",
  // then the child indented by 18 pixels.
  Json cellBlocks = Json::array(
      {{{"type", "numbered_list"},
        {"data", {{"number", 3}, {"delta", Json::array({Json{{"insert", "item"}}})}, {"align", "center"}}},
        {"children", {exportParagraph("child")}}}});
  // The callout's blocks are written as if they stood alone, without any frame. The second cell
  // has no children and gets a non-breaking space so that it does not collapse.
  const Json note = exportNoteOf(Json::array(
      {{{"type", "callout"}, {"children", {exportParagraph("in callout"), {{"type", "math"}, {"data", {{"formula", "F"}}}}}}},
       {{"type", "marl_table"},
        {"data", {{"rowsLen", 1}, {"colsLen", 2}, {"colWidths", {100, 200}}}},
        {"children", {{{"type", "marl_table_cell"}, {"data", {{"row", 0}, {"col", 0}, {"bgColor", "0x80112233"}}}, {"children", cellBlocks}},
                      {{"type", "marl_table_cell"}, {"data", {{"row", 0}, {"col", 1}}}}}}}}));
  const QString markdown = await(ExportService(store.fetcher()).toMarkdown(note));
  // The background 0x80112233 has alpha 128 of 255, which is written as 0.50. The column widths of
  // 100 and 200 do not appear in the output.
  EXPECT_EQ(markdown, QStringLiteral(
                          "in callout\n\n$$F$$\n\n<table style=\"border-collapse:collapse;margin:8px 0\"><tr>"
                          "<td style=\"border:1px solid #b6b6b6;padding:4px 8px;vertical-align:top;min-width:48px;"
                          "background-color:rgba(17,34,51,0.50)\"><div style=\"margin:0;text-align:center\">3. item</div>"
                          "<div style=\"margin:0;padding-left:18px\">child</div></td>"
                          "<td style=\"border:1px solid #b6b6b6;padding:4px 8px;vertical-align:top;min-width:48px\">"
                          "<div style=\"margin:0\">&nbsp;</div></td></tr></table>\n"));
}

TEST(ExportService, cssColoursAndContentWithoutADocument) {
  // An opaque colour is written as #RRGGBB in capitals, with or without the 0x form on input; a
  // translucent one becomes rgba with two decimals. Colour names and empty text give no value.
  EXPECT_EQ(exportCssColor(QStringLiteral("0xFF112233")), QStringLiteral("#112233"));
  EXPECT_EQ(exportCssColor(QStringLiteral("#a1b2c3")), QStringLiteral("#A1B2C3"));
  EXPECT_EQ(exportCssColor(QStringLiteral("0x80112233")), QStringLiteral("rgba(17,34,51,0.50)"));
  EXPECT_EQ(exportCssColor(QStringLiteral("red")), std::nullopt);
  EXPECT_EQ(exportCssColor(QString()), std::nullopt);
  FakeAttachmentStore store;
  // The page is made from the document tree, so content that holds only Markdown text is reported
  // as an error and not exported as an empty page.
  EXPECT_THROW(await(ExportService(store.fetcher()).toHtml(Json{{"markdown", "x"}}, QString())), ExportError);
}

// Leaves a page with every kind of block in the test output folder, for a person to open.
TEST(ExportService, writesASamplePageToLookAt) {
  FakeAttachmentStore store;
  QByteArray png;
  {
    // The inner scope ends the image buffer before the bytes are used, so the PNG is completely
    // written by the time the store copies it.
    QImage image(120, 60, QImage::Format_ARGB32);
    image.fill(QColor(0xFF00BCF0));
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
  }
  store.files.insert(QStringLiteral("u/pic.png"), png);
  // A raw string, so the backslashes reach the JSON parser unchanged: the doubled one in the
  // formula becomes the single backslash of \pi.
  const Json note = Json::parse(R"({"document":{"type":"page","children":[
    {"type":"heading","data":{"level":1,"delta":[{"insert":"Trip plan"}]}},
    {"type":"paragraph","data":{"delta":[{"insert":"Plain, "},{"insert":"bold","attributes":{"bold":true}},
      {"insert":", "},{"insert":"red","attributes":{"font_color":"0xFFE53935"}},{"insert":" and a "},
      {"insert":"link","attributes":{"href":"https://example.org"}},{"insert":" & <angle> text."}]}},
    {"type":"bulleted_list","data":{"delta":[{"insert":"Pack"}]},"children":[{"type":"bulleted_list","data":{"delta":[{"insert":"Passport"}]}}]},
    {"type":"numbered_list","data":{"delta":[{"insert":"Book"}],"number":3}},
    {"type":"todo_list","data":{"checked":true,"delta":[{"insert":"Tickets"}]}},
    {"type":"quote","data":{"delta":[{"insert":"Travel light."}]}},
    {"type":"callout","data":{"emoji":"💡","color":"0xFFFFF3CD"},"children":[
      {"type":"paragraph","data":{"delta":[{"insert":"Inside a callout, with a formula:"}]}},
      {"type":"math","data":{"formula":"e^{i\\pi}+1=0"}}]},
    {"type":"marl_table","data":{"rowsLen":2,"colsLen":2,"colWidths":[140,140]},"children":[
      {"type":"marl_table_cell","data":{"row":0,"col":0,"bgColor":"0xFFE3F2FD"},"children":[{"type":"paragraph","data":{"delta":[{"insert":"Day"}]}}]},
      {"type":"marl_table_cell","data":{"row":0,"col":1},"children":[{"type":"paragraph","data":{"delta":[{"insert":"Place"}]}}]},
      {"type":"marl_table_cell","data":{"row":1,"col":0},"children":[{"type":"paragraph","data":{"delta":[{"insert":"1"}]}}]},
      {"type":"marl_table_cell","data":{"row":1,"col":1},"children":[{"type":"paragraph","data":{"delta":[{"insert":"Utrecht"}]}}]}]},
    {"type":"location","data":{"lat":52.0907,"lon":5.1214,"label":"Utrecht"}},
    {"type":"attachment","data":{"storage_path":"u/pic.png","mime":"image/png","file_name":"pic.png","width":240}},
    {"type":"divider"},
    {"type":"paragraph","data":{"delta":[{"insert":"The end."}]}}]}})");
  const QString page = await(ExportService(store.fetcher(), {{1, 0xFF3F51E0u}}).toHtml(note, QStringLiteral("Trip & plan")));
  QFile file(testOutputPath(QStringLiteral("export_sample.html")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // Written before the check below, so the page can be opened even when that check fails.
  file.write(page.toUtf8());
  EXPECT_TRUE(page.contains(QLatin1String("quillfen-math")));
}

TEST(ExportService, rightToLeftBlocksCarryTheirDirection) {
  FakeAttachmentStore store;
  ExportService exporter(store.fetcher());
  // A null direction leaves the key out completely, which is a separate case from the value
  // "auto".
  auto block = [](const char *type, const char *text, const char *direction) {
    Json data = {{"delta", Json::array({{{"insert", text}}})}};
    if (direction) data["textDirection"] = direction;
    return Json{{"type", type}, {"data", data}};
  };
  struct Case {
    Json block;
    const char *written;
  };
  // An explicit "rtl" or "ltr" wins over the text. Without one, or with "auto", the beginning of
  // the text decides: "שלום world" is right to left, but "12 שלום" is not, because leading digits
  // are not skipped. Left to right is the page's default and is written without an attribute. A
  // heading without a level counts as level 1.
  const Case cases[] = {
      {block("paragraph", "Latin but marked", "rtl"), "<p dir=\"rtl\">Latin but marked</p>"},
      {block("paragraph", "שלום world", nullptr), "<p dir=\"rtl\">שלום world</p>"},
      {block("paragraph", "מרחב auto", "auto"), "<p dir=\"rtl\">מרחב auto</p>"},
      {block("paragraph", "שלום marked ltr", "ltr"), "<p>שלום marked ltr</p>"},
      {block("paragraph", "12 שלום", nullptr), "<p>12 שלום</p>"},
      {block("heading", "مرحبا", nullptr), "<h1 dir=\"rtl\">مرحبا</h1>"},
      {block("bulleted_list", "פריט", nullptr), "<li dir=\"rtl\">פריט</li>"},
      {block("quote", "ציטוט", nullptr), "<blockquote dir=\"rtl\">ציטוט</blockquote>"},
      {block("todo_list", "משימה", nullptr), "<div dir=\"rtl\"><input type=\"checkbox\">משימה</div>"},
  };
  for (const Case &c : cases) {
    const QString page = await(exporter.toHtml(exportNoteOf(Json::array({c.block})), QString()));
    EXPECT_TRUE(page.contains(QString::fromUtf8(c.written))) << c.written << "\n" << page.toStdString();
  }
  // Inside a table's cells and a callout too.
  const Json cell = {{"type", "table/cell"}, {"data", {{"colPosition", 0}, {"rowPosition", 0}}},
                     {"children", Json::array({block("paragraph", "תא", nullptr)})}};
  const Json table = {{"type", "table"}, {"data", {{"rowsLen", 1}, {"colsLen", 1}}}, {"children", Json::array({cell})}};
  const Json callout = {{"type", "callout"}, {"data", Json::object()}, {"children", Json::array({block("paragraph", "בתוך", nullptr)})}};
  const QString page = await(exporter.toHtml(exportNoteOf(Json::array({table, callout})), QString()));
  EXPECT_TRUE(page.contains(QStringLiteral("<div dir=\"rtl\" style=\"margin:0\">תא</div>"))) << page.toStdString();
  EXPECT_TRUE(page.contains(QStringLiteral("<p dir=\"rtl\">בתוך</p>"))) << page.toStdString();
}

namespace {

// Without storedFor the drawing is recorded as made for this very source; with it, the block holds
// a drawing that belongs to an older source.
Json exportDiagram(const char *source, const char *storedSvg = nullptr, const char *storedFor = nullptr) {
  Json data = {{"language", "mermaid"}, {"delta", Json::array({Json{{"insert", source}}})}};
  if (storedSvg) {
    data["mermaid_svg"] = storedSvg;
    data["mermaid_svg_code"] = storedFor ? storedFor : source;
  }
  return Json{{"type", "code"}, {"data", data}};
}

// A red box in SVG, easy to tell from the green PNG of the renderer if the stored drawing were
// ever used.
const char *kStoredDrawing =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10"><rect width="20" height="10" fill="#f00"/></svg>)";

}  // namespace

// A page shows what the renderer draws, as the editor does, whatever drawing the block stores; a
// Markdown file keeps the diagram's source as a code block.
TEST(ExportService, aPageShowsTheRenderersPictureOfADiagramAndMarkdownKeepsItsSource) {
  FakeAttachmentStore store;
  QStringList asked;
  // A real encoded picture is needed, because an answer that is no image is turned down.
  QImage picture(30, 20, QImage::Format_RGB32);
  picture.fill(Qt::darkGreen);
  const QByteArray drawn = pngBytes(picture);
  // The start of the source picks the outcome: an exception, no answer, bytes that are not a
  // picture, or the drawing. The function refers to the local variables above, so they have to
  // outlive the exporter. Each request is noted before its outcome.
  DiagramPngRenderer renderer = [&](QString source) -> QCoro::Task<std::optional<QByteArray>> {
    asked << source;
    if (source.startsWith(QLatin1String("fails"))) throw std::runtime_error("offline");
    if (source.startsWith(QLatin1String("none"))) co_return std::nullopt;
    if (source.startsWith(QLatin1String("junk"))) co_return QByteArray("<html>busy</html>");
    co_return drawn;
  };
  ExportService exporter(store.fetcher(), {}, renderer);
  // Captures the Base64 text of the embedded picture, so that it can be decoded and compared with
  // the renderer's bytes.
  const QRegularExpression pictured(QStringLiteral("<img src=\"data:image/png;base64,([A-Za-z0-9+/=]+)\" align=\"center\">"));

  struct Case {
    const char *name;
    Json block;
    bool pictured;
  };
  // The first three differ only in what the block stores and must all show the renderer's picture.
  // In the last three the renderer gives nothing usable, and the stored drawing must not step in
  // for it.
  const Case cases[] = {
      {"a drawing stored for this source", exportDiagram("graph TD; A-->B", kStoredDrawing), true},
      {"a drawing stored for another source", exportDiagram("graph TD; A-->C", kStoredDrawing, "graph TD; old"), true},
      {"no stored drawing", exportDiagram("graph TD; A-->D"), true},
      {"a failing renderer", exportDiagram("fails: A-->B", kStoredDrawing), false},
      {"a renderer without an answer", exportDiagram("none: A-->B", kStoredDrawing), false},
      {"an answer that is no picture", exportDiagram("junk: A-->B", kStoredDrawing), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Requests are cleared for each case, so the next check proves exactly one request with the
    // unchanged source.
    asked.clear();
    const QString source = fromStd(c.block["data"]["delta"][0]["insert"].get<std::string>());
    const QString page = await(exporter.toHtml(exportNoteOf(Json::array({c.block})), QString()));
    EXPECT_EQ(asked, QStringList({source})) << "the renderer is asked, as the editor asks it";
    const QRegularExpressionMatch match = pictured.match(page);
    EXPECT_EQ(match.hasMatch(), c.pictured) << page.toStdString();
    if (c.pictured) {
      EXPECT_EQ(QByteArray::fromBase64(match.captured(1).toLatin1()), drawn);
      EXPECT_FALSE(page.contains(source.toHtmlEscaped())) << "the picture takes the code's place";
    } else {
      // The fallback is the escaped source in a code block marked as mermaid, so the content of
      // the diagram is not lost.
      EXPECT_TRUE(page.contains(QStringLiteral("<pre><code class=\"language-mermaid\">") + exportEscape(source) + QStringLiteral("</code></pre>")))
          << page.toStdString();
    }

    // Markdown, alone or in an archive, is the source in its fence; nothing is drawn for it.
    asked.clear();
    ExportAssets assets;
    const QString fence = QStringLiteral("```mermaid\n") + source + QStringLiteral("\n```\n");
    EXPECT_EQ(await(exporter.toMarkdown(exportNoteOf(Json::array({c.block})))), fence);
    EXPECT_EQ(await(exporter.toMarkdownWithAssets(exportNoteOf(Json::array({c.block})), &assets, QStringLiteral(".."))), fence);
    // No request and no asset after both Markdown forms, even where the renderer would have
    // worked.
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(assets.paths().isEmpty());
  }

  // In an archive the picture is a file, stored once for two notes.
  ExportAssets assets;
  const Json note = exportNoteOf(Json::array({exportDiagram("graph LR; X-->Y", kStoredDrawing)}));
  const QString first = await(exporter.toHtmlWithAssets(note, &assets, QString(), QString()));
  // The second page lies one folder deeper, so its link differs, but the drawing is the same and
  // must not be added again.
  await(exporter.toHtmlWithAssets(note, &assets, QStringLiteral("../attachments"), QString()));
  ASSERT_EQ(assets.paths().size(), 1);
  const QString file = assets.paths().first();
  // A diagram has no attachment hash of its own, so its name starts with "diagram-"; the rest of
  // the name is not fixed here.
  EXPECT_TRUE(file.startsWith(QLatin1String("attachments/diagram-")) && file.endsWith(QLatin1String(".png"))) << file.toStdString();
  EXPECT_EQ(assets.bytes(file), drawn);
  // With an empty prefix the link in the page equals the path in the archive.
  EXPECT_TRUE(first.contains(QStringLiteral("<img src=\"") + file + QLatin1Char('"'))) << first.toStdString();

  // Without a renderer a diagram stays its code; other code blocks never ask.
  const QString plain = await(ExportService(store.fetcher()).toHtml(exportNoteOf(Json::array({exportDiagram("graph TD; P-->Q", kStoredDrawing)})), QString()));
  EXPECT_FALSE(plain.contains(QLatin1String("<img"))) << plain.toStdString();
  EXPECT_TRUE(plain.contains(QLatin1String("graph TD; P--&gt;Q"))) << plain.toStdString();
  asked.clear();
  // Uses the exporter that does have a renderer, so it is the language of the block that prevents
  // the request.
  await(exporter.toHtml(exportNoteOf(Json::array({Json{{"type", "code"}, {"data", {{"language", "cpp"}, {"delta", Json::array({Json{{"insert", "x"}}})}}}}})), QString()));
  EXPECT_TRUE(asked.isEmpty());
}

// A page links only to web and mail addresses, notes and relative addresses: a link a browser
// would run or open as a local file stays its text, wherever in the note it stands.
TEST(ExportService, aPageLinksOnlyToWebMailNoteAndRelativeAddresses) {
  struct Case {
    const char *href;
    bool linked;
  };
  // Browsers ignore case in a scheme, skip leading spaces and control characters, and drop tabs
  // and line breaks inside an address, so "java\tscr\nipt:" still runs as a script. Two slashes or
  // two backslashes at the start lead to another host without naming a scheme. Of the marlowen
  // addresses only those of notes may be linked.
  const Case cases[] = {
      {"https://example.nl/a?b=1&c=2", true},
      {"HTTP://EXAMPLE.NL", true},
      {"mailto:ann@example.nl", true},
      {"marlowen://note/4f1c", true},
      {"attachments/plan.pdf", true},
      {"#part", true},
      // Entities are text in a stored link: the page writes them so that a browser reads them as
      // they stand, which is a relative address.
      {"&#106;avascript:alert(1)", true},
      {"javascript&colon;alert(1)", true},
      {"javascript:alert(1)", false},
      {"JaVaScRiPt:alert(1)", false},
      {"  javascript:alert(1)", false},
      {"\x01\x1fjavascript:alert(1)", false},
      {"java\tscr\nipt:alert(1)", false},
      {"vbscript:msgbox(1)", false},
      {"data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==", false},
      {"DATA:image/svg+xml,<svg onload=alert(1)>", false},
      {"file:///etc/passwd", false},
      {"//evil.example/x", false},
      {"\\\\evil.example\\x", false},
      {"marlowen://settings", false},
  };
  Json paragraphs = Json::array();
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The number ties each paragraph to its case, both in the list of links and in the check that
    // its text stayed.
    const std::string text = "link " + std::to_string(i);
    // The text is bold as well, so that removing a link can be seen to leave the other formatting
    // in place.
    paragraphs.push_back(Json{{"type", "paragraph"},
                              {"data", {{"delta", Json::array({Json{{"insert", text}, {"attributes", {{"href", cases[i].href}, {"bold", true}}}}})}}}});
  }
  // The same script link in a table's cell, a callout and a list item.
  const Json script = Json::array({Json{{"insert", "hidden"}, {"attributes", {{"href", "javascript:alert(2)"}}}}});
  const Json cell = {{"type", "table/cell"}, {"data", {{"colPosition", 0}, {"rowPosition", 0}}},
                     {"children", Json::array({Json{{"type", "paragraph"}, {"data", {{"delta", script}}}}})}};
  paragraphs.push_back(Json{{"type", "table"}, {"data", {{"rowsLen", 1}, {"colsLen", 1}}}, {"children", Json::array({cell})}});
  paragraphs.push_back(Json{{"type", "callout"}, {"data", Json::object()},
                            {"children", Json::array({Json{{"type", "heading"}, {"data", {{"level", 2}, {"delta", script}}}}})}});
  paragraphs.push_back(Json{{"type", "bulleted_list"}, {"data", {{"delta", script}}}});
  FakeAttachmentStore store;
  const QString page = await(ExportService(store.fetcher()).toHtml(exportNoteOf(paragraphs), QStringLiteral("Links")));

  // Text and address of each permitted link, in page order. The addresses are the stored ones, so
  // "b=1&c=2" has to survive being escaped on the page and read back.
  QList<QPair<QString, QString>> expected;
  for (size_t i = 0; i < std::size(cases); ++i)
    if (cases[i].linked) expected.append({QStringLiteral("link %1").arg(i), QString::fromUtf8(cases[i].href)});
  // Compares the complete list, so it also fails when one of the "hidden" texts in the cell, the
  // heading or the list item became a link.
  EXPECT_EQ(pageLinks(page), expected) << page.toStdString();
  // The closing tag belongs to the match, because otherwise "link 1" would also be found in "link
  // 12".
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_TRUE(page.contains(QStringLiteral("<strong>link %1</strong>").arg(i))) << "the text stays: " << cases[i].href;
  // The three script links lose their address but keep their text, once in each place.
  EXPECT_EQ(page.count(QLatin1String("hidden")), 3) << page.toStdString();
}
