/*
 * Builds small notes as JSON block trees, lays them out with layoutNotePdf and compares the pages
 * with exact positions, sizes, colours and order. The helpers at the top make the blocks and
 * gather the pieces of a layout, so a test finds what it checks by its text or its fill colour.
 * The writer tests hand a layout on to writePdf; those that read the file back run pdftotext,
 * pdfimages or qpdf on a copy in a temporary directory. Attachments and diagrams come from
 * callbacks in PdfExportStyle, so no picture is read from disk or network. More helpers stand in
 * unnamed namespaces just before the tests that first need them.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "app/convert/pdf_layout.h"
#include "app/convert/pdf_writer.h"
#include "app/convert/export_blocks.h"
#include "app/convert/svg_rasterizer.h"
#include "app/location/location_coords.h"
#include "app/math/math_font.h"
#include "app/math/math_typesetter.h"
#include "tests/support/qt_print.h"

namespace {

// Makes a delta of one insert operation. Without attributes the key is left out altogether rather
// than written as null, so the operation looks like plain text. Json::array states that a list is
// meant, since a bare brace list around one value could be read as that value itself.
Json pdfDelta(const char *text, Json attributes = nullptr) {
  Json op = {{"insert", text}};
  if (!attributes.is_null()) op["attributes"] = std::move(attributes);
  return Json::array({op});
}

// The result has the keys type, data and children even when the last two are empty, so a test can
// later assign to `["children"]` or `["data"]["…"]` without creating the parent first.
Json pdfBlock(const char *type, Json data = Json::object(), Json children = Json::array()) {
  return Json{{"type", type}, {"data", std::move(data)}, {"children", std::move(children)}};
}

// The text goes into the block's data beside the extra attributes, for example `{"level": 2,
// "delta": […]}` for a heading. It is written last, so a "delta" in `extra` would be replaced.
Json pdfTextBlock(const char *type, const char *text, Json extra = Json::object()) {
  extra["delta"] = pdfDelta(text);
  return pdfBlock(type, std::move(extra));
}

// The root that layoutNotePdf takes: its children are the blocks in reading order, and the root
// itself has no data.
Json pdfNote(Json children) { return Json{{"type", "page"}, {"children", std::move(children)}}; }

// Every text piece of the layout with the page it is on, in painting order.
struct PdfPlaced {
  // Index into the layout's pages, counted from 0.
  int page;
  PdfTextPiece piece;
};
// Goes through the pages by index and through each page's texts as stored. The pieces are copies,
// so the list may outlive the layout.
QList<PdfPlaced> pdfTexts(const PdfDocumentLayout &layout) {
  QList<PdfPlaced> out;
  for (int p = 0; p < layout.pages.size(); ++p)
    for (const PdfTextPiece &piece : layout.pages[p].texts) out.append({p, piece});
  return out;
}

// Finds the first piece whose whole text equals `text`; a piece that merely contains it does not
// match. A miss is recorded as a failure without stopping the test, which is why some tests call
// this and drop the result: the call itself is the check. The reference points into the layout, so
// the layout must outlive it.
const PdfTextPiece &pdfPieceWith(const PdfDocumentLayout &layout, const QString &text) {
  for (const PdfPage &page : layout.pages)
    for (const PdfTextPiece &piece : page.texts)
      if (piece.text == text) return piece;
  // Static so that the reference handed back after a miss stays valid once the function has
  // returned.
  static PdfTextPiece none;
  ADD_FAILURE() << "no text " << text.toStdString();
  return none;
}

// The colour must match in full, alpha included. Tests tell the kinds of shape apart by fill
// alone, so two kinds that share a colour, such as code boxes and attachment cards, are counted
// together.
QList<PdfShape> pdfShapesFilled(const PdfPage &page, const QColor &fill) {
  QList<PdfShape> out;
  for (const PdfShape &shape : page.shapes)
    if (shape.fill == fill) out.append(shape);
  return out;
}

// The text colour at a position: of the last range that sets one there, as the text layout merges them.
QColor pdfColorAt(const PdfTextPiece &piece, int position) {
  // Stays invalid when no range sets a colour at the position. The loop runs to its end because
  // later ranges override earlier ones: with grey on 0–9 and then red on 0–3, position 2 gives red
  // and position 5 grey.
  QColor color;
  for (const QTextLayout::FormatRange &range : piece.formats)
    if (position >= range.start && position < range.start + range.length &&
        range.format.hasProperty(QTextFormat::ForegroundBrush))
      color = range.format.foreground().color();
  return color;
}

// Gives back standard output followed by standard error, so a message can be searched for wherever
// the tool prints it. The exit code is not looked at; callers judge by the text.
QString pdfRunTool(const QString &program, const QStringList &arguments) {
  QProcess process;
  process.start(program, arguments);
  // Also taken when the program could not be started, as waitForFinished returns false then too.
  // The marker holds nothing that a caller looks for, so its own check fails and can print the
  // reason.
  if (!process.waitForFinished(30000)) return QStringLiteral("<timeout>");
  return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
}

}  // namespace



TEST(PdfLayout, aNoteWithEveryTextBlockIsPlacedAsOnPaper) {
  Json nested = pdfTextBlock("bulleted_list", "inner");
  Json outer = pdfTextBlock("bulleted_list", "outer");
  // Json copies values, so the inner item must be complete before it is put in here; later changes
  // to `nested` would not reach `outer`.
  outer["children"] = Json::array({nested});
  Json heading = pdfTextBlock("heading", "Plan", {{"level", 2}});
  Json checked = pdfTextBlock("todo_list", "done", {{"checked", true}});
  Json callout = pdfBlock("callout", {{"color", "#FFEEDD"}}, Json::array({pdfTextBlock("paragraph", "inside")}));
  const Json document = pdfNote(Json::array({
      heading,
      outer,
      pdfTextBlock("numbered_list", "one"),
      pdfTextBlock("numbered_list", "two"),
      pdfTextBlock("paragraph", "between"),
      pdfTextBlock("numbered_list", "five", {{"number", 5}}),
      pdfTextBlock("numbered_list", "six"),
      checked,
      pdfTextBlock("todo_list", "open"),
      pdfTextBlock("quote", "said"),
      pdfTextBlock("code", "a\n  b"),
      pdfBlock("divider"),
      pdfBlock("paragraph"),
      callout,
      pdfTextBlock("image", "ignored"),
  }));
  PdfExportStyle style;
  // Keyed by heading level and given as ARGB, so the leading FF makes the colour opaque. Level 2
  // matches the heading made above.
  style.headingColors.insert(2, 0xFF112233);

  const PdfDocumentLayout layout = layoutNotePdf(document, QStringLiteral("Title"), style);

  // Must hold before going on: the shapes below are counted on the first page and stand for the
  // whole note.
  ASSERT_EQ(layout.pages.size(), 1);
  // The width of A4 in points: 210 mm ÷ 25.4 × 72 = 595.28.
  EXPECT_DOUBLE_EQ(layout.pageSize.width(), 595.28);
  const PdfPage &first = layout.pages.first();
  const PdfTextPiece &title = pdfPieceWith(layout, QStringLiteral("Title"));
  EXPECT_EQ(title.origin, QPointF(48, 48));
  EXPECT_TRUE(title.formats.first().format.font().bold());
  EXPECT_DOUBLE_EQ(title.formats.first().format.font().pointSizeF(), 24);
  // The rule is found by its grey alone, so the note must hold no other shape filled with this
  // colour.
  ASSERT_EQ(pdfShapesFilled(first, QColor(0xBD, 0xBD, 0xBD)).size(), 1) << "the title rule";
  EXPECT_DOUBLE_EQ(pdfShapesFilled(first, QColor(0xBD, 0xBD, 0xBD)).first().rect.width(), pdf_page::contentWidth);

  const PdfTextPiece &plan = pdfPieceWith(layout, QStringLiteral("Plan"));
  EXPECT_EQ(pdfColorAt(plan, 0), QColor(0x11, 0x22, 0x33)) << "heading colour from the settings";
  EXPECT_DOUBLE_EQ(plan.formats.first().format.font().pointSizeF(), 16);

  // List text sits after the 20 pt marker cell; a child one level (18 pt) deeper.
  EXPECT_DOUBLE_EQ(pdfPieceWith(layout, QStringLiteral("outer")).origin.x(), 48 + 20);
  EXPECT_DOUBLE_EQ(pdfPieceWith(layout, QStringLiteral("inner")).origin.x(), 48 + 18 + 20);
  // Numbered items get their marker as text and to-do items get a box, which leaves the two
  // bulleted items as the shapes with this fill. They come in painting order, outer before inner.
  // A bullet is a 4 pt dot at the left edge of the marker cell, 5 pt below the top of its text.
  const QList<PdfShape> bullets = pdfShapesFilled(first, QColor(0x42, 0x42, 0x42));
  ASSERT_EQ(bullets.size(), 2);
  EXPECT_EQ(bullets[0].kind, PdfShape::Kind::ellipse);
  EXPECT_EQ(bullets[0].rect, QRectF(48, pdfPieceWith(layout, QStringLiteral("outer")).origin.y() + 5, 4, 4));

  // The lookups are the check. The first two items count 1 and 2; after the paragraph the item
  // with a stored number 5 sets the count, and the one behind it continues with 6.
  for (const char *label : {"1.", "2.", "5.", "6."}) pdfPieceWith(layout, QString::fromUtf8(label));

  const PdfTextPiece &done = pdfPieceWith(layout, QStringLiteral("done"));
  EXPECT_EQ(pdfColorAt(done, 0), QColor(0x9E, 0x9E, 0x9E));
  EXPECT_TRUE(done.formats.first().format.fontStrikeOut());
  // The counterpart of the item above: without "checked" the text is not struck out, and the box
  // does not have the fill counted next.
  EXPECT_FALSE(pdfPieceWith(layout, QStringLiteral("open")).formats.first().format.fontStrikeOut());
  ASSERT_EQ(pdfShapesFilled(first, QColor(0x43, 0x38, 0xCA)).size(), 1) << "one ticked box";
  pdfPieceWith(layout, QStringLiteral("✓"));

  // The quote's bar is 3 pt wide, and the text starts 10 pt from the margin, which leaves 7 pt
  // between them when the bar stands at the margin.
  const QList<PdfShape> bar = pdfShapesFilled(first, QColor(0x00, 0xBC, 0xF0));
  ASSERT_EQ(bar.size(), 1);
  EXPECT_DOUBLE_EQ(bar.first().rect.width(), 3);
  EXPECT_DOUBLE_EQ(pdfPieceWith(layout, QStringLiteral("said")).origin.x(), 48 + 10);
  EXPECT_TRUE(pdfPieceWith(layout, QStringLiteral("said")).formats.first().format.font().italic());

  // The newline has become U+2028, the separator at which a text layout breaks a line inside one
  // paragraph. The code thus stays a single piece with two lines, and the lookup needs the
  // replaced character. The two leading spaces of the second line are kept.
  const PdfTextPiece &code = pdfPieceWith(layout, QStringLiteral("a\u2028  b"));
  EXPECT_EQ(code.lineTops.size(), 2) << "a line break in code starts a new line";
  const QList<PdfShape> grey = pdfShapesFilled(first, QColor(0xF5, 0xF5, 0xF5));
  ASSERT_EQ(grey.size(), 1);
  EXPECT_EQ(grey.first().border, QColor(0xE0, 0xE0, 0xE0));
  EXPECT_DOUBLE_EQ(grey.first().radius, 4);
  EXPECT_TRUE(grey.first().rect.contains(code.bounds()));

  // The fill comes from the block's own "color". A callout has no text itself: what it shows is
  // its child paragraph, set 10 pt in from the margin.
  const QList<PdfShape> callouts = pdfShapesFilled(first, QColor(0xFF, 0xEE, 0xDD));
  ASSERT_EQ(callouts.size(), 1);
  EXPECT_TRUE(callouts.first().rect.contains(pdfPieceWith(layout, QStringLiteral("inside")).bounds()));
  EXPECT_DOUBLE_EQ(pdfPieceWith(layout, QStringLiteral("inside")).origin.x(), 48 + 10);
  // An image block prints a placeholder word in the grey of a ticked item. The match is on the
  // whole text, so a piece that also held the block's own delta would not be found.
  EXPECT_EQ(pdfColorAt(pdfPieceWith(layout, QStringLiteral("[afbeelding]")), 0), QColor(0x9E, 0x9E, 0x9E));

  // Everything in document order, top to bottom.
  qreal last = 0;
  for (const char *text : {"Title", "Plan", "outer", "inner", "one", "between", "five", "done", "said", "inside"}) {
    // Strictly below the previous one, so two of these blocks printed at the same height would
    // fail as well. The start value 0 lies above the title, which sits at 48.
    const qreal top = pdfPieceWith(layout, QString::fromUtf8(text)).origin.y();
    EXPECT_GT(top, last) << text;
    last = top;
  }
}

// The five operations of one paragraph become one text piece with a format range for each
// operation and a last range over the whole text. The ranges count in the cleaned text: "bold " is
// 0–4, "red" 5–7, "site" 8–11, "script" 12–17 and "xy" 18–19, 20 characters in all.
TEST(PdfLayout, inlineStylesLinksAndColoursBecomeFormats) {
  Json ops = Json::array({
      {{"insert", "bold "}, {"attributes", {{"bold", true}, {"font_size", 20}}}},
      {{"insert", "red"}, {"attributes", {{"font_color", "0xFFFF0000"}, {"bg_color", "#00FF00"}}}},
      {{"insert", "site"}, {"attributes", {{"href", "https://example.org/a"}}}},
      {{"insert", "script"}, {"attributes", {{"href", "javascript:alert(1)"}}}},
      {{"insert", "x\u200By"}},
  });
  const PdfDocumentLayout layout =
      layoutNotePdf(pdfNote(Json::array({pdfBlock("paragraph", {{"delta", ops}})})), QString(), {});
  const PdfTextPiece &piece = layout.pages.first().texts.first();
  EXPECT_EQ(piece.text, QStringLiteral("bold redsitescriptxy")) << "zero-width space removed";
  // Five operations plus the range over the whole text. The ranges are addressed by index below,
  // so their number has to be right first.
  ASSERT_EQ(piece.formats.size(), 6);
  EXPECT_EQ(piece.formats[5].start, 0) << "Latin text is set with each character's own glyph";
  EXPECT_EQ(piece.formats[5].length, piece.text.size());
  EXPECT_EQ(piece.formats[5].format.fontStyleStrategy(), QFont::PreferNoShaping);
  EXPECT_TRUE(piece.formats[0].format.font().bold());
  // A stored font_size is multiplied by 0.6875 to give points: 20 × 0.6875 = 13.75.
  EXPECT_DOUBLE_EQ(piece.formats[0].format.font().pointSizeF(), 13.75);
  EXPECT_EQ(piece.formats[1].format.foreground().color(), QColor(Qt::red));
  EXPECT_EQ(piece.formats[1].format.background().color(), QColor(Qt::green));
  // The link starts at 8, behind "bold red", and is 4 long. The text "script" still prints, but
  // its javascript: address gives no link, so the list has one entry.
  EXPECT_EQ(piece.links, QList<PdfLink>({{8, 4, QStringLiteral("https://example.org/a")}}))
      << "only web and mail addresses are clickable";
}

TEST(PdfLayout, storedColoursReadWithTheirAlpha) {
  // A colour may start with "#", "0x" or nothing. Six digits are read as opaque, so "00ff00"
  // becomes FF00FF00; with eight digits the first two are the alpha, so 0x80FF0000 is
  // half-transparent red. Empty text, letters that are no hex digits and nine digits give no
  // colour at all.
  const struct {
    const char *text;
    std::optional<QRgb> rgba;
  } cases[] = {
      {"#FF0000", 0xFFFF0000}, {"0x80FF0000", 0x80FF0000}, {"00ff00", 0xFF00FF00},
      {"", std::nullopt},      {"#zz", std::nullopt},      {"#123456789", std::nullopt},
  };
  for (const auto &c : cases) {
    const std::optional<QColor> color = pdfColor(QString::fromUtf8(c.text));
    // Stops the test on a mismatch, because the comparison below reads both values and an empty
    // optional has none to read.
    ASSERT_EQ(color.has_value(), c.rgba.has_value()) << c.text;
    if (color) {
      EXPECT_EQ(color->rgba(), *c.rgba) << c.text;
    }
  }
}

TEST(PdfLayout, longNotesFlowOverPagesWithinTheMargins) {
  Json blocks = Json::array();
  for (int i = 0; i < 120; ++i) blocks.push_back(pdfTextBlock("paragraph", "A paragraph of the long note."));
  // Ninety short lines in one block, so that a single code box has to be split where a page ends,
  // unlike the paragraphs before it, which can move to the next page whole.
  QString code;
  for (int i = 0; i < 90; ++i) code += QStringLiteral("line %1\n").arg(i);
  blocks.push_back(pdfBlock("code", {{"delta", Json::array({{{"insert", toStd(code)}}})}}));

  const PdfDocumentLayout layout = layoutNotePdf(pdfNote(blocks), QString(), {});

  ASSERT_GE(layout.pages.size(), 3);
  for (const PdfPlaced &placed : pdfTexts(layout)) {
    // The 0.01 pt on either side leaves room for rounding in the sums of line heights; a line
    // really over the margin would stick out by far more.
    const QRectF box = placed.piece.bounds();
    EXPECT_GE(box.top(), pdf_page::marginTop - 0.01);
    EXPECT_LE(box.bottom(), pdf_page::height - pdf_page::marginBottom + 0.01);
  }
  // The code box continues on the next page: one box fragment on each page it crosses.
  int pagesWithCode = 0;
  for (const PdfPage &page : layout.pages) {
    const QList<PdfShape> boxes = pdfShapesFilled(page, QColor(0xF5, 0xF5, 0xF5));
    const auto code = std::find_if(page.texts.begin(), page.texts.end(),
                                   [](const PdfTextPiece &piece) { return piece.text.startsWith(QLatin1String("line 0")); });
    // A page without code must have no grey box and a page with code exactly one, so neither an
    // empty leftover box nor a text without its box gets through.
    EXPECT_EQ(boxes.size(), code == page.texts.end() ? 0 : 1);
    if (code == page.texts.end()) continue;
    ++pagesWithCode;
    EXPECT_TRUE(boxes.first().rect.contains(code->bounds()));
  }
  EXPECT_GE(pagesWithCode, 2);
}

TEST(PdfLayout, outsideContentStaysOnThePage) {
  // A word far wider than the page, and lists nested far deeper than the page is wide.
  Json deep = pdfTextBlock("bulleted_list", "deepest");
  // Built from the inside out, as a parent takes a finished copy of its child. With 18 pt for each
  // level, 200 levels would indent the deepest item by 3600 pt on a page of 595 pt, so the
  // indentation has to stop growing somewhere.
  for (int i = 0; i < 200; ++i) {
    Json parent = pdfTextBlock("bulleted_list", "level");
    parent["children"] = Json::array({deep});
    deep = parent;
  }
  // Parentheses, not braces: braces would be read as a list of characters. The word has no place
  // where a line may break, so it fits only if the layout also breaks within words.
  const std::string word(5000, 'w');
  // Behind the word and the lists come a heading level far beyond any integer, a child that is a
  // string and a block whose type is a number. The layout has to get past them without throwing.
  const PdfDocumentLayout layout =
      layoutNotePdf(pdfNote(Json::array({pdfTextBlock("paragraph", word.c_str()), deep, pdfBlock("heading", {{"level", 1e300}}),
                                      Json("not a block"), Json{{"type", 5}}})),
                    QString(), {});
  for (const PdfPlaced &placed : pdfTexts(layout)) {
    EXPECT_GE(placed.piece.origin.x(), pdf_page::marginLeft);
    EXPECT_LE(placed.piece.origin.x() + placed.piece.width, pdf_page::width - pdf_page::marginRight + 0.01);
    EXPECT_GE(placed.piece.width, 100) << "nested text keeps room to be read";
  }
  // The lookup wants the word as one unchanged piece, so the breaks may exist only as lines of the
  // layout and not as characters put into the text.
  EXPECT_GT(pdfPieceWith(layout, QString::fromStdString(word)).lineTops.size(), 10) << "the word wraps";
}

TEST(PdfLayout, emptyNotesGiveOneBlankPage) {
  // A title of spaces counts as none: neither a text nor the rule beneath a title may appear. The
  // note is an object without type or children, which has to be read as empty. A page is still
  // made, so that the file has something to show.
  for (const QString &title : {QString(), QStringLiteral("   ")}) {
    const PdfDocumentLayout layout = layoutNotePdf(Json::object(), title, {});
    ASSERT_EQ(layout.pages.size(), 1);
    EXPECT_TRUE(layout.pages.first().texts.isEmpty());
    EXPECT_TRUE(layout.pages.first().shapes.isEmpty());
  }
}

TEST(PdfWriter, theFileReadsBackInOrderWithItsLinks) {
  const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
  const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
  // A missing tool fails the test instead of skipping it, so a machine without the tools cannot
  // pass unnoticed.
  ASSERT_FALSE(pdftotext.isEmpty()) << "poppler-utils (scripts/setup.sh)";
  ASSERT_FALSE(qpdf.isEmpty()) << "qpdf (scripts/setup.sh)";
  Json blocks = Json::array({
      pdfTextBlock("heading", "Groceries"),
      pdfTextBlock("paragraph", "שלום עולם"),
      pdfBlock("paragraph", {{"delta", Json::array({{{"insert", "read "}},
                                                  {{"insert", "the guide"},
                                                   {"attributes", {{"href", "https://example.org/guide"}}}}})}}),
      pdfTextBlock("todo_list", "milk"),
      pdfTextBlock("code", "int x = 1;"),
  });
  // Enough items to reach a second page, and the running number has to go on across the break up
  // to the "80." looked for below.
  for (int i = 0; i < 80; ++i) blocks.push_back(pdfTextBlock("numbered_list", "item"));
  blocks.push_back(pdfTextBlock("paragraph", "The end"));
  const PdfDocumentLayout layout = layoutNotePdf(pdfNote(blocks), QStringLiteral("Shopping"), {});
  ASSERT_GE(layout.pages.size(), 2);
  const QByteArray pdf = writePdf(layout);

  // The directory is deleted when this object goes, so it has to live until the tools have read
  // the file.
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("note.pdf"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(pdf);
  // Closing writes out what is still buffered; the tools open the file by its path and would
  // otherwise see only a part of it.
  file.close();
  // For looking at the result by eye. QFile::copy does not overwrite, so when the target exists
  // already the old file stays: with several of these tests in one run, the first one's file is
  // what remains.
  if (qEnvironmentVariableIsSet("MARLOWEN_KEEP_TEST_PDF")) QFile::copy(path, qEnvironmentVariable("MARLOWEN_KEEP_TEST_PDF"));

  EXPECT_TRUE(pdfRunTool(qpdf, {QStringLiteral("--check"), path}).contains(QLatin1String("No syntax or stream encoding errors")));
  // The "-" sends the text to standard output, where pdfRunTool picks it up.
  const QString text = pdfRunTool(pdftotext, {path, QStringLiteral("-")});
  qsizetype from = 0;
  for (const QString &expected : {QStringLiteral("Shopping"), QStringLiteral("Groceries"), QStringLiteral("שלום עולם"),
                                  QStringLiteral("read the guide"), QStringLiteral("milk"), QStringLiteral("int x = 1;"),
                                  QStringLiteral("80."), QStringLiteral("The end")}) {
    // The search starts at the previous hit, so a text that appears only earlier in the file is
    // not found and the order is checked along with the presence. After a miss the start stays
    // put, so the remaining texts are still looked for.
    const qsizetype at = text.indexOf(expected, from);
    EXPECT_GE(at, 0) << expected.toStdString() << " after " << from << " in\n" << text.toStdString();
    if (at >= 0) from = at;
  }
  // pdftotext ends a page with a form feed, so their number is the number of pages in the file. An
  // extra page from the writer would show up here.
  EXPECT_EQ(text.count(QChar(u'\f')), layout.pages.size()) << "one A4 page each";
  // Looks in the raw bytes, which works as long as the writer stores link addresses uncompressed.
  EXPECT_TRUE(pdf.contains("/URI (https://example.org/guide)") || pdf.contains("https://example.org/guide"))
      << "the link stays clickable";
}

namespace {

// An encoded picture of one colour. Being uniform, it keeps that colour at its centre when scaled,
// by which the diagram test tells it from another drawing; with the lossy JPEG format the colour
// may shift a little.
QByteArray pdfPictureBytes(int width, int height, const char *format = "PNG") {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(0x33, 0x99, 0xCC));
  QByteArray bytes;
  // The buffer writes straight into `bytes`, so the array must stay alive while the buffer is in
  // use.
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

PdfExportStyle pdfWithAttachments(QHash<QString, QByteArray> files) {
  PdfExportStyle style;
  // The map is captured by value because the style, and with it this callback, outlives the
  // function's parameter. A path that is not in the map gives no value, which stands for an
  // attachment that cannot be read; that differs from a file that is there but empty.
  style.attachment = [files](const QString &path) -> std::optional<QByteArray> {
    if (!files.contains(path)) return std::nullopt;
    return files.value(path);
  };
  return style;
}

// Page after page, in the order stored there. The page number is lost, so tests that need the page
// go through the pages themselves.
QList<PdfImage> pdfImages(const PdfDocumentLayout &layout) {
  QList<PdfImage> out;
  for (const PdfPage &page : layout.pages) out += page.images;
  return out;
}

QList<PdfDrawing> pdfDrawings(const PdfDocumentLayout &layout) {
  QList<PdfDrawing> out;
  for (const PdfPage &page : layout.pages) out += page.drawings;
  return out;
}

// The texts in painting order, list markers and header cells included. Comparing the whole list
// therefore also shows that nothing else was printed.
QStringList pdfTextList(const PdfDocumentLayout &layout) {
  QStringList out;
  for (const PdfPlaced &placed : pdfTexts(layout)) out << placed.piece.text;
  return out;
}

}  // namespace

TEST(PdfLayout, picturesPrintAtTheirSizeWithinTheContentWidth) {
  const qreal right = pdf_page::marginLeft + pdf_page::contentWidth;
  // `extra` is laid over the common attachment data. Of `expected` the left edge and the size are
  // compared; its top is left at 0 and not looked at.
  struct Case {
    const char *name;
    QSize pixels;
    Json extra;
    QRectF expected;
  };
  // A picture starts at one point per pixel and shrinks in proportion until it fits both the
  // content width and 360 pt of height: 400 × 800 is scaled by 360 ÷ 800 = 0.45 to 180 × 360. A
  // wanted width is first brought to at least 40, so 10 gives 40 × 20 for a 200 × 100 picture,
  // while 300 for a picture of 30 pixels stays at 30.
  const QList<Case> cases = {
      {"wide picture shrinks to the content width", {1000, 500}, Json::object(),
       QRectF(pdf_page::marginLeft, 0, pdf_page::contentWidth, pdf_page::contentWidth / 2)},
      {"tall picture shrinks to 360 high", {400, 800}, Json::object(), QRectF(pdf_page::marginLeft, 0, 180, 360)},
      {"small picture keeps a point per pixel", {20, 20}, Json::object(), QRectF(pdf_page::marginLeft, 0, 20, 20)},
      {"never above its natural size", {30, 15}, {{"width", 300}}, QRectF(pdf_page::marginLeft, 0, 30, 15)},
      {"wanted width below 40", {200, 100}, {{"width", 10}}, QRectF(pdf_page::marginLeft, 0, 40, 20)},
      {"wanted width beyond the page", {1000, 500}, {{"width", 800}},
       QRectF(pdf_page::marginLeft, 0, pdf_page::contentWidth, pdf_page::contentWidth / 2)},
      {"right aligned", {20, 20}, {{"align", "right"}}, QRectF(right - 20, 0, 20, 20)},
      {"centred", {20, 20}, {{"align", "center"}}, QRectF(pdf_page::marginLeft + (pdf_page::contentWidth - 20) / 2, 0, 20, 20)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Json data = {{"storage_path", "u/p.png"}, {"mime", "image/png"}, {"file_name", "p.png"}};
    for (auto it = c.extra.begin(); it != c.extra.end(); ++it) data[it.key()] = it.value();
    const PdfDocumentLayout layout = layoutNotePdf(
        pdfNote(Json::array({pdfBlock("attachment", data)})), QString(),
        pdfWithAttachments({{QStringLiteral("u/p.png"), pdfPictureBytes(c.pixels.width(), c.pixels.height())}}));
    const QList<PdfImage> images = pdfImages(layout);
    ASSERT_EQ(images.size(), 1);
    EXPECT_NEAR(images[0].rect.left(), c.expected.left(), 0.01);
    EXPECT_NEAR(images[0].rect.width(), c.expected.width(), 0.01);
    EXPECT_NEAR(images[0].rect.height(), c.expected.height(), 0.01);
    // The pixels are reduced to at most two for each point. The 400 pixel wide picture printed at
    // 180 pt may keep 360; one of 20 pixels at 20 pt is below its limit of 40 and need not change.
    EXPECT_LE(images[0].image.width(), std::ceil(c.expected.width() * 2)) << "kept at print resolution";
    EXPECT_TRUE(pdfTexts(layout).isEmpty()) << "a picture prints without its name";
  }
}

TEST(PdfLayout, attachmentsThatAreNoPictureOrCannotBeReadPrintAsTheirCard) {
  QImage huge(1, 1, QImage::Format_RGB32);
  struct Case {
    const char *name;
    Json data;
    QString card;
  };
  // The word in brackets is the mime type itself, except for the short names PDF and SVG and for
  // "Bestand" when the type is missing. A missing file name is replaced by "bijlage". The last
  // case reads the bytes of bad.png under an SVG type, so what decides is the mime type and not
  // the ending of the path.
  const QList<Case> cases = {
      {"missing picture", {{"storage_path", "u/gone.png"}, {"mime", "image/png"}, {"file_name", "gone.png"}},
       QStringLiteral("Bijlage (image/png): gone.png")},
      {"bytes no decoder reads", {{"storage_path", "u/bad.png"}, {"mime", "image/png"}, {"file_name", "bad.png"}},
       QStringLiteral("Bijlage (image/png): bad.png")},
      {"a picture claiming a billion pixels",
       {{"storage_path", "u/huge.png"}, {"mime", "image/png"}, {"file_name", "huge.png"}},
       QStringLiteral("Bijlage (image/png): huge.png")},
      {"pdf", {{"storage_path", "u/r.pdf"}, {"mime", "application/pdf"}, {"file_name", "r.pdf"}},
       QStringLiteral("Bijlage (PDF): r.pdf")},
      {"no mime", {{"storage_path", "u/x"}, {"file_name", "x"}}, QStringLiteral("Bijlage (Bestand): x")},
      {"no file name", {{"mime", "text/plain"}}, QStringLiteral("Bijlage (text/plain): bijlage")},
      {"svg that does not draw", {{"storage_path", "u/bad.png"}, {"mime", "image/svg+xml"}, {"file_name", "d.svg"}},
       QStringLiteral("Bijlage (SVG): d.svg")},
  };
  // A PNG header that claims 100000 × 100000 pixels.
  QByteArray claimed = pdfPictureBytes(1, 1);
  // A PNG starts with an 8 byte signature, then the 4 byte length and the 4 byte name of its
  // header chunk, so width and height stand at offset 16 as two big-endian numbers of 4 bytes. Hex
  // 000186A0 is 100000. Decoding at that size would need memory for ten thousand million pixels.
  claimed.replace(16, 8, QByteArray::fromHex("000186A0000186A0"));
  const PdfExportStyle style = pdfWithAttachments(
      {{QStringLiteral("u/bad.png"), QByteArray("not a picture")}, {QStringLiteral("u/huge.png"), claimed}});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const PdfDocumentLayout layout = layoutNotePdf(pdfNote(Json::array({pdfBlock("attachment", c.data)})), QString(), style);
    EXPECT_TRUE(pdfImages(layout).isEmpty());
    // The list has the card's line and nothing else, so a failed picture leaves no second text or
    // error message behind.
    EXPECT_EQ(pdfTextList(layout), QStringList({c.card}));
    const PdfTextPiece &piece = pdfPieceWith(layout, c.card);
    EXPECT_EQ(pdfColorAt(piece, 0), QColor(0x42, 0x42, 0x42));
    EXPECT_EQ(pdfShapesFilled(layout.pages[0], QColor(0xF5, 0xF5, 0xF5)).size(), 1) << "the card's box";
  }
}

TEST(PdfLayout, svgDrawingsPrintAtTheirWidthAndTheRasteriserGivesUpAfterItsTimeLimit) {
  // The fractional width shows the rounding to whole pixels: at three pixels for each unit, 10.2 ×
  // 3 = 30.6 becomes 31, and 5 × 3 = 15.
  const QByteArray svg(R"(<svg xmlns="http://www.w3.org/2000/svg" width="10.2" height="5"><rect width="10.2" height="5" fill="red"/></svg>)");
  const PdfDocumentLayout layout = layoutNotePdf(
      pdfNote(Json::array({pdfBlock("attachment", {{"storage_path", "u/d.svg"}, {"mime", "image/svg+xml"}})})), QString(),
      pdfWithAttachments({{QStringLiteral("u/d.svg"), svg}}));
  const QList<PdfImage> images = pdfImages(layout);
  ASSERT_EQ(images.size(), 1);
  EXPECT_NEAR(images[0].rect.width(), 240, 0.01) << "the default width of a drawing";
  // The height follows from the drawn pixels, not from the numbers in the SVG: 240 × 15 ÷ 31 =
  // 116.13, where 5 ÷ 10.2 would have given 117.65.
  EXPECT_NEAR(images[0].rect.height(), 240.0 * 15 / 31, 0.01);

  const std::optional<QImage> drawn = rasterizeSvgImage(svg);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->size(), QSize(31, 15));
  // Thousands of shapes at the largest size take far longer than no time at all.
  QByteArray heavy(R"(<svg xmlns="http://www.w3.org/2000/svg" width="4000" height="4000">)");
  for (int i = 0; i < 3000; ++i)
    heavy += QByteArray("<circle cx=\"") + QByteArray::number(i % 4000) + "\" cy=\"" + QByteArray::number(i / 5) +
             "\" r=\"900\" fill=\"#3366aa\" fill-opacity=\"0.2\"/>";
  heavy += "</svg>";
  // With a limit of zero the outcome does not depend on how fast the machine is. Running out of
  // time gives no picture at all instead of a half-drawn one, so the caller can fall back to the
  // card.
  EXPECT_FALSE(rasterizeSvgImage(heavy, 3.0, std::chrono::milliseconds(0)));
}

TEST(PdfLayout, locationsPrintAsACardWithALinkToTheMap) {
  // Three blocks: a label with spaces around it, which are trimmed, an empty label, which prints
  // the address line alone, and a latitude stored as text. The last is no usable position, so it
  // gets no card, but its child paragraph is still printed.
  const PdfDocumentLayout layout = layoutNotePdf(
      pdfNote(Json::array({pdfBlock("location", {{"lat", 52.37}, {"lon", 4.9}, {"label", "  Dam  "}, {"align", "right"}}),
                           pdfBlock("location", {{"lat", 52.37}, {"lon", 4.9}, {"label", ""}}),
                           pdfBlock("location", {{"lat", "52"}, {"lon", 4.9}}, Json::array({pdfTextBlock("paragraph", "child")}))})),
      QString(), {});
  // The same functions as the app uses make the expected line, so the check is on how the parts
  // are joined and not on how coordinates are written.
  const QString address = formatCoords(52.37, 4.9) + QStringLiteral(" · ") + locationCodeFor(52.37, 4.9);
  EXPECT_EQ(pdfTextList(layout), QStringList({QStringLiteral("Dam"), address, address, QStringLiteral("child")}));
  const PdfTextPiece &link = pdfPieceWith(layout, address);
  ASSERT_EQ(link.links.size(), 1);
  EXPECT_EQ(link.links[0].href, locationUrl(52.37, 4.9));
  EXPECT_EQ(pdfColorAt(link, 0), QColor(0x15, 0x65, 0xC0));
  const QList<PdfShape> cards = pdfShapesFilled(layout.pages[0], QColor(0xF5, 0xF5, 0xF5));
  ASSERT_EQ(cards.size(), 2);
  for (const PdfShape &card : cards) {
    EXPECT_DOUBLE_EQ(card.rect.left(), pdf_page::marginLeft) << "at the left whatever its alignment";
    EXPECT_LT(card.rect.width(), pdf_page::contentWidth) << "as wide as its content";
  }
}

TEST(PdfLayout, formulasAreTypesetAsVectorsOrPrintTheirPlainText) {
  // The first formula has spaces around it and is typeset. The second is blank and leaves nothing
  // behind, not even a box. The third has a closing brace too many and cannot be typeset, so it
  // prints as text. That makes one drawing, one text and two boxes from three blocks.
  const PdfDocumentLayout layout = layoutNotePdf(
      pdfNote(Json::array({pdfBlock("math", {{"formula", " \\frac{a+b}{2} "}}), pdfBlock("math", {{"formula", "  "}}),
                           pdfBlock("math", {{"formula", "\\sqrt{x} }"}})})),
      QString(), {});
  const QList<PdfDrawing> drawings = pdfDrawings(layout);
  ASSERT_EQ(drawings.size(), 1);
  const qreal centre = pdf_page::marginLeft + pdf_page::contentWidth / 2;
  EXPECT_NEAR(drawings[0].rect.center().x(), centre, 0.5) << "centred in the content width";
  const QList<PdfShape> boxes = pdfShapesFilled(layout.pages[0], QColor(0xF5, 0xF5, 0xF5));
  ASSERT_EQ(boxes.size(), 2);
  EXPECT_EQ(boxes[0].border, QColor(0xE0, 0xE0, 0xE0));
  EXPECT_TRUE(boxes[0].rect.contains(drawings[0].rect));
  EXPECT_EQ(pdfTextList(layout), QStringList({QStringLiteral("√x")})) << "what cannot be typeset prints as text";
  // This is the font of the piece as a whole, not of a format range.
  EXPECT_TRUE(pdfPieceWith(layout, QStringLiteral("√x")).font.italic());
}

TEST(LatexToPlain, formulasReadAsPlainText) {
  // A numerator, denominator or root gets brackets when it is more than a plain term: x stays
  // bare, x+1 does not, and the inner fraction of 1/(1/x) counts as compound. Powers and indices
  // use small characters where the conversion has one and otherwise the form _(…), as with a_i. In
  // the last case the line break after 12 is kept and is enough to bring the brackets.
  const QList<std::pair<QString, QString>> cases = {
      {QStringLiteral("\\frac{a+b}{2}"), QStringLiteral("(a+b)/2")},
      {QStringLiteral("\\sqrt{x}"), QStringLiteral("√x")},
      {QStringLiteral("\\sqrt{x+1}"), QStringLiteral("√(x+1)")},
      {QStringLiteral("x^2 + y_{10}"), QStringLiteral("x² + y₁₀")},
      {QStringLiteral("a_i"), QStringLiteral("a_(i)")},
      {QStringLiteral("x^n"), QStringLiteral("xⁿ")},
      {QStringLiteral("\\alpha \\leq \\beta"), QStringLiteral("α ≤ β")},
      {QStringLiteral("\\frac{1}{\\frac{1}{x}}"), QStringLiteral("1/(1/x)")},
      {QStringLiteral("\\text{rate} \\cdot \\theta"), QStringLiteral("rate · θ")},
      {QStringLiteral("\\left( a \\right) \\to \\infty"), QStringLiteral("( a ) → ∞")},
      {QStringLiteral("\\frac{12\n}{2}"), QStringLiteral("(12\n)/2")},
  };
  for (const auto &[latex, plain] : cases) EXPECT_EQ(latexToPlain(latex), plain) << latex.toStdString();
}

namespace {

// A cell's place is told by its stored position and not by its place in the children, so tests may
// leave cells out. The position is written after `extra` and wins over the same keys there.
Json pdfCell(int row, int col, Json children, Json extra = Json::object()) {
  extra["rowPosition"] = row;
  extra["colPosition"] = col;
  return Json{{"type", "table/cell"}, {"data", std::move(extra)}, {"children", std::move(children)}};
}

// The cell rectangles of the page: the outlined shapes in a colour.
QList<QRectF> pdfGridCells(const PdfPage &page, const QColor &grid) {
  QList<QRectF> out;
  // A filled shape such as a cell background or a code box is passed over even if its border has
  // the same colour. An outline is drawn 0.25 pt outside its cell on each side; taking that off
  // again gives the true cell, so widths can be compared with shares of the content width.
  for (const PdfShape &shape : page.shapes)
    if (!shape.fill.isValid() && shape.border == grid) out << shape.rect.adjusted(0.25, 0.25, -0.25, -0.25);
  return out;
}

}  // namespace

TEST(PdfLayout, tablesPrintTheirCellsInColumnsOfTheirShare) {
  // Stored widths count as shares: 100 and 300 give a quarter and three quarters of the content
  // width. They are given in the first row alone and hold for the columns below. The third row has
  // no cells, and the last cell names row 5 of a table with three rows.
  Json table = pdfBlock(
      "table", {{"rowsLen", 3}, {"colsLen", 2}},
      Json::array({pdfCell(0, 0, Json::array({pdfTextBlock("paragraph", "left")}), {{"width", 100}, {"cellBackgroundColor", "0xFFFFEB3B"}}),
                   pdfCell(0, 1, Json::array({pdfTextBlock("paragraph", "right", {{"align", "center"}})}), {{"width", 300}}),
                   pdfCell(1, 0, Json::array({pdfTextBlock("numbered_list", "one"), pdfTextBlock("numbered_list", "two")})),
                   pdfCell(5, 0, Json::array({pdfTextBlock("paragraph", "outside")}))}));
  const PdfDocumentLayout layout = layoutNotePdf(pdfNote(Json::array({table, pdfTextBlock("paragraph", "after")})), QString(), {});
  const QColor grid(0x9E, 0x9E, 0x9E);
  const QList<QRectF> cells = pdfGridCells(layout.pages[0], grid);
  // Three rows of two columns, listed row by row: 0 and 1 are the first row, 2 and 3 the second, 4
  // and 5 the third. The checks below rely on that order.
  ASSERT_EQ(cells.size(), 6) << "missing positions are empty cells; the one outside is left out";
  EXPECT_NEAR(cells[0].width(), pdf_page::contentWidth / 4, 0.01);
  EXPECT_NEAR(cells[1].width(), pdf_page::contentWidth * 3 / 4, 0.01);
  // The row without content comes to 16 pt: 12 for the empty slot and 4 more around it.
  EXPECT_NEAR(cells[4].height(), 12 + 4, 0.01) << "an empty slot holds 12 pt";
  EXPECT_NEAR(cells[4].top(), cells[2].bottom(), 0.01) << "rows follow each other";
  // The shorter cell is stretched to its neighbour, so the grid has no steps.
  EXPECT_DOUBLE_EQ(cells[0].height(), cells[1].height()) << "a row is as high as its highest cell";
  EXPECT_FALSE(pdfTextList(layout).contains(QStringLiteral("outside")));
  EXPECT_EQ(pdfShapesFilled(layout.pages[0], QColor(0xFF, 0xEB, 0x3B)).size(), 1) << "the cell's background";
  EXPECT_EQ(pdfPieceWith(layout, QStringLiteral("right")).alignment, Qt::AlignHCenter) << "aligned inside a cell";
  const QStringList texts = pdfTextList(layout);
  // The two items in the cell print a dash in place of 1 and 2.
  EXPECT_EQ(texts.count(QStringLiteral("–.")), 2) << "numbered items in a cell get no running number";
  const PdfTextPiece &left = pdfPieceWith(layout, QStringLiteral("left"));
  EXPECT_TRUE(cells[0].contains(left.bounds().center()));
  EXPECT_GT(pdfPieceWith(layout, QStringLiteral("after")).origin.y(), cells[4].bottom());
}

// A row higher than a page goes on over the next pages, every line of it printed once and
// nothing below a page's foot.
TEST(PdfLayout, tableRowsHigherThanAPageContinueOnTheNextPages) {
  QString code;
  // Two hundred lines in one cell, far more than a page holds, so the row cannot be moved to a new
  // page whole and has to be split.
  for (int i = 0; i < 200; ++i) code += QStringLiteral("row %1\n").arg(i);
  Json table = pdfBlock(
      "table", {{"rowsLen", 1}, {"colsLen", 2}},
      Json::array({pdfCell(0, 0, Json::array({pdfBlock("code", {{"delta", Json::array({{{"insert", toStd(code)}}})}})})),
                   pdfCell(0, 1, Json::array({pdfTextBlock("paragraph", "beside")}))}));
  const PdfDocumentLayout layout =
      layoutNotePdf(pdfNote(Json::array({pdfTextBlock("paragraph", "before"), table, pdfTextBlock("paragraph", "after")})), QString(), {});
  ASSERT_GE(layout.pages.size(), 3);
  const QColor grid(0x9E, 0x9E, 0x9E);
  const qreal foot = pdf_page::height - pdf_page::marginBottom;
  int nextLine = 0;
  for (const PdfPage &page : layout.pages) {
    for (const PdfShape &shape : page.shapes) {
      // Half a point of slack rather than the 0.01 used for text, as cell outlines reach 0.25 pt
      // beyond their cell.
      EXPECT_GE(shape.rect.top(), pdf_page::marginTop - 0.5);
      EXPECT_LE(shape.rect.bottom(), foot + 0.5);
    }
    const QList<QRectF> cells = pdfGridCells(page, grid);
    for (const PdfTextPiece &piece : page.texts) {
      EXPECT_GE(piece.bounds().top(), pdf_page::marginTop - 0.01);
      EXPECT_LE(piece.bounds().bottom(), foot + 0.01);
      // The fragments on later pages carry the code's full text as well, so they are recognised by
      // its first line although they do not show it.
      if (!piece.text.startsWith(QLatin1String("row 0"))) continue;
      // The code's lines follow on from page to page, none left out or repeated.
      EXPECT_EQ(piece.firstLine, nextLine);
      nextLine = piece.firstLine + int(piece.lineTops.size());
      // The first outlined cell of a page is the part of column 0 on that page. Without one,
      // first() below would have nothing to return.
      ASSERT_FALSE(cells.isEmpty());
      EXPECT_TRUE(cells.first().contains(piece.bounds())) << "inside its cell on this page";
    }
  }
  // The trailing newline may count as one more, empty line, hence at least 200 and not exactly
  // that.
  EXPECT_GE(nextLine, 200);
  const PdfTextPiece &beside = pdfPieceWith(layout, QStringLiteral("beside"));
  EXPECT_LT(beside.origin.y(), pdf_page::marginTop + 20) << "the other cell starts at the top of the row";
  const QList<PdfPlaced> texts = pdfTexts(layout);
  // Nothing of the split row may come behind the paragraph that follows the table, and that
  // paragraph has to be on the last page, not back on the page where the row began.
  EXPECT_EQ(texts.last().piece.text, QStringLiteral("after"));
  EXPECT_EQ(texts.last().page, layout.pages.size() - 1);
}

TEST(PdfLayout, picturesInTableCellsAreNeverCutByAPage) {
  const Json tall = pdfBlock("attachment", {{"storage_path", "u/tall.png"}, {"mime", "image/png"}, {"width", 400}});
  const Json photo = pdfBlock("attachment", {{"storage_path", "u/photo.png"}, {"mime", "image/png"}});
  QString code;
  // A long code cell beside the photos makes the row run over several pages, so the page breaks
  // fall in the column with the pictures too.
  for (int i = 0; i < 150; ++i) code += QStringLiteral("line %1\n").arg(i);
  // A line of text first, so the pictures do not start flush with the top of the cell.
  Json photos = Json::array({pdfTextBlock("paragraph", "photos")});
  for (int i = 0; i < 6; ++i) photos.push_back(photo);
  struct Case {
    const char *name;
    Json cells;
    int pictures;
  };
  // The first table has two columns but one cell; the missing one is drawn empty. In the second,
  // the count of 6 shows that a picture which did not fit has moved to the next page and was
  // neither dropped nor drawn again in both parts of the row.
  const QList<Case> cases = {
      {"a picture taller than a page shrinks to the page's room in its cell",
       Json::array({pdfCell(0, 0, Json::array({tall}))}), 1},
      {"pictures in a row that goes on over pages each stay whole on one page",
       Json::array({pdfCell(0, 0, Json::array({pdfBlock("code", {{"delta", Json::array({{{"insert", toStd(code)}}})}})})),
                    pdfCell(0, 1, photos)}),
       6},
  };
  const qreal foot = pdf_page::height - pdf_page::marginBottom;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Json table = pdfBlock("table", {{"rowsLen", 1}, {"colsLen", 2}}, c.cells);
    const PdfDocumentLayout layout = layoutNotePdf(
        pdfNote(Json::array({pdfTextBlock("paragraph", "before"), table})), QString(),
        pdfWithAttachments({{QStringLiteral("u/tall.png"), pdfPictureBytes(10, 4000)},
                            {QStringLiteral("u/photo.png"), pdfPictureBytes(300, 600)}}));
    int seen = 0;
    for (const PdfPage &page : layout.pages) {
      const QList<QRectF> cells = pdfGridCells(page, QColor(0x9E, 0x9E, 0x9E));
      for (const PdfImage &image : page.images) {
        ++seen;
        EXPECT_GE(image.rect.top(), pdf_page::marginTop - 0.01);
        EXPECT_LE(image.rect.bottom(), foot + 0.01) << "not cut by the page's foot";
        // One cell has to hold the picture as a whole. The cells are widened by 0.01 pt because a
        // picture may touch its cell's edge, where rounding would decide the result.
        EXPECT_TRUE(std::any_of(cells.begin(), cells.end(),
                                [&](const QRectF &cell) { return cell.adjusted(-0.01, -0.01, 0.01, 0.01).contains(image.rect); }))
            << "inside its cell on its page";
      }
    }
    EXPECT_EQ(seen, c.pictures) << "every picture printed once";
  }
}

namespace {

// Whether the picture has a strongly coloured pixel (an emoji of the colour font, not a grey glyph).
bool pdfHasColour(const QImage &image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      // Both limits are out of 255. The alpha limit passes over the faint pixels at the edges, and
      // greys have a saturation near 0, so a single pixel that meets both is proof enough of
      // colour.
      if (pixel.alpha() > 200 && pixel.hsvSaturation() > 120) return true;
    }
  return false;
}

}  // namespace

TEST(PdfLayout, emojiPrintAsColourPicturesOverTheirText) {
  // A grinning face, a thumb with a skin tone, a joined family and two faces in a row.
  const QString sentence = QStringLiteral("hi \U0001F600 and \U0001F44D\U0001F3FD and "
                                          "\U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F600\U0001F600");
  // The emoji are tried in three places: the title, running text with its own font size, and a
  // table cell.
  const Json blocks = Json::array({
      pdfBlock("paragraph", {{"delta", Json::array({{{"insert", toStd(sentence)}, {"attributes", {{"font_size", 20}}}}})}}),
      pdfBlock("table", {{"rowsLen", 1}, {"colsLen", 1}},
               Json::array({pdfCell(0, 0, Json::array({pdfTextBlock("paragraph", "cell \u2615")}))})),
  });
  const PdfDocumentLayout layout = layoutNotePdf(pdfNote(blocks), QStringLiteral("Trip \u2708\uFE0F"), {});
  const QList<PdfImage> images = pdfImages(layout);
  // The order of the images is used below: 0 is the plane in the title, 1 the face, 2 the thumb
  // with its skin tone, 3 the family, 4 and 5 the two faces in a row, and 6 the cup in the cell.
  ASSERT_EQ(images.size(), 1 + 5 + 1) << "the title's plane, one per emoji of the sentence, the cell's cup";

  // Taken as a copy: pdfTexts returns a temporary list, and a reference into it would be left
  // dangling after this line.
  const PdfTextPiece title = pdfTexts(layout).first().piece;
  EXPECT_EQ(title.text, QStringLiteral("Trip \u2708\uFE0F")) << "the text stays for search and copying";
  // An emoji is 1.2 times as high as the font size of its text: 24 × 1.2 = 28.8 pt in the title.
  EXPECT_NEAR(images[0].rect.height(), 24 * 1.2, 0.01);

  const PdfTextPiece &line = pdfPieceWith(layout, sentence);
  qreal previousLeft = 0;
  for (int i = 1; i <= 5; ++i) {
    SCOPED_TRACE(i);
    const PdfImage &emoji = images[i];
    EXPECT_NEAR(emoji.rect.height(), 20 * 0.6875 * 1.2, 0.01) << "font_size 20 prints at 13.75 pt, its emoji 16.5 pt high";
    EXPECT_TRUE(line.bounds().adjusted(-0.5, -0.5, 0.5, 0.5).contains(emoji.rect)) << "on the text's line";
    // Comparing left edges works because the sentence fits on one line. It also shows that the two
    // adjacent faces do not lie on top of each other.
    EXPECT_GT(emoji.rect.left(), previousLeft) << "in reading order";
    previousLeft = emoji.rect.left();
    // The family is drawn in greys by the font; the faces and the thumb in colour.
    if (i != 3) { EXPECT_TRUE(pdfHasColour(emoji.image)) << "in colour"; }
    EXPECT_EQ(emoji.image.height(), 144) << "a line 48 pixels high at three device pixels each";
    EXPECT_TRUE(emoji.lossless);
  }
  // Copies of a QImage that share their pixels have the same cache key. Equal keys thus show that
  // the emoji was drawn once and reused, not merely drawn alike, and allow the file to store it
  // once.
  EXPECT_EQ(images[1].image.cacheKey(), images[4].image.cacheKey()) << "one picture per emoji and export";
  EXPECT_EQ(images[4].image.cacheKey(), images[5].image.cacheKey());
  // Three people drawn side by side would be about three times as wide as high; a joined glyph is
  // roughly square. The wide bounds leave room for other versions of the font.
  EXPECT_GT(images[3].image.width(), images[3].image.height() / 2) << "the joined family is one picture";
  EXPECT_LT(images[3].image.width(), images[3].image.height() * 2);
  // The position counts UTF-16 units, in which a face takes two. Format ranges count the same way,
  // so the index can be used directly.
  const int faceAt = int(sentence.indexOf(QStringLiteral("\U0001F600")));
  // The characters remain in the text but are painted fully transparent. Were they visible, the
  // glyph would show around or through its picture.
  EXPECT_EQ(pdfColorAt(line, faceAt).alpha(), 0) << "the text beneath the picture does not show";
  EXPECT_NE(pdfColorAt(line, 0).alpha(), 0);

  const QList<QRectF> cells = pdfGridCells(layout.pages.first(), QColor(0x9E, 0x9E, 0x9E));
  ASSERT_EQ(cells.size(), 1);
  EXPECT_TRUE(cells.first().contains(images[6].rect)) << "an emoji in a cell prints in the cell";
}

TEST(PdfWriter, emojiReachTheFileAsPicturesAndTheTextAroundThemStaysWhole) {
  const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
  const QString pdfimages = QStandardPaths::findExecutable(QStringLiteral("pdfimages"));
  ASSERT_FALSE(pdftotext.isEmpty() || pdfimages.isEmpty()) << "poppler-utils (scripts/setup.sh)";
  // Four emoji in two paragraphs, the face twice, so the file can show both that each place gets
  // its picture and that a repeated one is stored once.
  const PdfDocumentLayout layout = layoutNotePdf(
      pdfNote(Json::array({pdfTextBlock("paragraph", "before \U0001F600 middle \U0001F600 after"),
                           pdfTextBlock("paragraph", "second \U0001F44D line \u2615 cup")})),
      QString(), {});
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("emoji.pdf"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(writePdf(layout));
  file.close();
  if (qEnvironmentVariableIsSet("MARLOWEN_KEEP_TEST_PDF")) QFile::copy(path, qEnvironmentVariable("MARLOWEN_KEEP_TEST_PDF"));

  // The writer maps only characters of the basic plane back to text (the cup), so the faces and
  // the thumb are found as pictures; every word around them is there, in the order it was drawn
  // (the taller emoji line would split the reader's own columns).
  const QString text = pdfRunTool(pdftotext, {QStringLiteral("-raw"), path, QStringLiteral("-")});
  qsizetype from = 0;
  for (const QString &expected : {QStringLiteral("before"), QStringLiteral("middle"), QStringLiteral("after"),
                                  QStringLiteral("second"), QStringLiteral("line"), QStringLiteral("\u2615"),
                                  QStringLiteral("cup")}) {
    // Here the search goes on behind the hit, so no two words can match at the same spot. Short
    // words such as "line" and "cup" are told apart by their order.
    const qsizetype at = text.indexOf(expected, from);
    EXPECT_GE(at, 0) << expected.toStdString() << " after " << from << " in\n" << text.toStdString();
    if (at >= 0) from = at + expected.size();
  }
  // Four places, three pictures (the face twice), each stored once, without loss, with its
  // transparency as a soft mask.
  const QStringList rows =
      pdfRunTool(pdfimages, {QStringLiteral("-list"), path}).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
  int places = 0, masks = 0;
  QSet<QString> objects;
  for (const QString &row : rows) {
    // The columns are padded with spaces, which simplified() reduces to one, so that split gives
    // one entry for each column. Index 2 is the type, 8 the encoding and 10 the object number.
    const QStringList columns = row.simplified().split(QLatin1Char(' '));
    ASSERT_GE(columns.size(), 11) << row.toStdString();
    if (columns[2] == QLatin1String("smask")) ++masks;
    if (columns[2] != QLatin1String("image")) continue;
    ++places;
    // The same object number in two rows means that two places use one stored picture. The set
    // counts it once.
    objects.insert(columns[10]);
    EXPECT_NE(columns[8], QLatin1String("jpeg")) << row.toStdString();
  }
  EXPECT_EQ(places, 4) << rows.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(objects.size(), 3);
  // Masks are listed for each place where a picture is drawn, so the face's shared mask shows up
  // twice: four rows for three pictures.
  EXPECT_EQ(masks, 4);
}

TEST(PdfWriter, aWrittenFileLeavesTheNextExportAndTheWindowsTextAsTheyWere) {
  // Measured before any file is written, as the editor has by the time a person exports.
  QFont windowEmoji;
  // The colour font is asked for by name, so the measured width is that of its emoji and not of a
  // replacement found by way of another family.
  windowEmoji.setFamilies({QStringLiteral("Noto Color Emoji")});
  windowEmoji.setPixelSize(40);
  // Makes new metrics at each call. A width measured once and kept could not show a change that
  // writing a file made to the font.
  const auto emojiWidth = [&] { return QFontMetricsF(windowEmoji).horizontalAdvance(QStringLiteral("\U0001F600")); };
  const qreal widthBefore = emojiWidth();
  const Json note = pdfNote(Json::array({pdfTextBlock("paragraph", "hi \U0001F600 there \u2615"),
                                         pdfBlock("math", {{"formula", "\\frac{a}{b}"}})}));
  const auto pictureRects = [](const PdfDocumentLayout &layout) {
    QList<QRectF> rects;
    for (const PdfImage &image : pdfImages(layout)) rects.append(image.rect);
    return rects;
  };
  // The yardstick for both rounds, laid out before this test has written a file. Its three
  // pictures are the title's plane, the face and the cup.
  const PdfDocumentLayout first = layoutNotePdf(note, QStringLiteral("Trip \u2708\uFE0F"), {});
  ASSERT_EQ(pictureRects(first).size(), 3);

  // Twice, because the second round exports after a file was already written. State left behind by
  // the first would show there even if the first round went well.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_GT(writePdf(layoutNotePdf(note, QStringLiteral("Trip \u2708\uFE0F"), {})).size(), 1000);
    EXPECT_EQ(pictureRects(layoutNotePdf(note, QStringLiteral("Trip \u2708\uFE0F"), {})), pictureRects(first))
        << "every emoji keeps its picture and its size";
    EXPECT_DOUBLE_EQ(emojiWidth(), widthBefore) << "the window's emoji keep their width";
  }
  // The formula's font, made while the file was painted, still paints here.
  const MathTypesetResult typeset = typesetMath(QStringLiteral("\\frac{a}{b}"), 15, *MathFont::packaged());
  ASSERT_TRUE(typeset.ok);
  QImage image(80, 80, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  {
    // The inner block ends the painter before the pixels are read below.
    QPainter painter(&image);
    paintMath(painter, typeset.layout, *MathFont::packaged(), QPointF(10, 40), Qt::black);
  }
  // Counts pixels darker than mid-grey on a white ground. If the font no longer painted, the image
  // would stay white and the count 0.
  int dark = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 128;
  EXPECT_GT(dark, 20);
}

TEST(PdfLayout, spanningTablesPrintTheirPictureOnlyWithMergedCells) {
  // No cell spans another here, so the table prints as an ordinary grid whose texts can be found
  // and copied. Its widths are stored in one list on the table rather than in the cells: 100 and
  // 300 give a quarter and three quarters.
  const Json plain = pdfBlock(
      "marl_table", {{"rowsLen", 1}, {"colsLen", 2}, {"colWidths", {100.0, 300.0}}},
      Json::array({pdfBlock("marl_table_cell", {{"row", 0}, {"col", 0}}, Json::array({pdfTextBlock("paragraph", "a")})),
                   pdfBlock("marl_table_cell", {{"row", 0}, {"col", 1}}, Json::array({pdfTextBlock("paragraph", "b")}))}));
  PdfDocumentLayout layout = layoutNotePdf(pdfNote(Json::array({plain})), QString(), {});
  QList<QRectF> cells = pdfGridCells(layout.pages[0], QColor(0x9E, 0x9E, 0x9E));
  ASSERT_EQ(cells.size(), 2);
  EXPECT_NEAR(cells[0].width(), pdf_page::contentWidth / 4, 0.01) << "the stored widths' proportions";
  EXPECT_TRUE(pdfDrawings(layout).isEmpty());

  // The first cell spans both columns, and the cell beneath it is stored too, marked as covered.
  // Such a table becomes one drawing, so neither grid cells nor text pieces are left on the page.
  const Json merged = pdfBlock(
      "marl_table", {{"rowsLen", 2}, {"colsLen", 2}},
      Json::array({pdfBlock("marl_table_cell", {{"row", 0}, {"col", 0}, {"colSpan", 2}}, Json::array({pdfTextBlock("paragraph", "wide")})),
                   pdfBlock("marl_table_cell", {{"row", 0}, {"col", 1}, {"covered", true}}),
                   pdfBlock("marl_table_cell", {{"row", 1}, {"col", 0}}, Json::array({pdfTextBlock("paragraph", "c")})),
                   pdfBlock("marl_table_cell", {{"row", 1}, {"col", 1}}, Json::array({pdfTextBlock("paragraph", "d")}))}));
  layout = layoutNotePdf(pdfNote(Json::array({merged})), QString(), {});
  const QList<PdfDrawing> drawings = pdfDrawings(layout);
  ASSERT_EQ(drawings.size(), 1);
  EXPECT_DOUBLE_EQ(drawings[0].rect.left(), pdf_page::marginLeft);
  EXPECT_GT(drawings[0].rect.width(), 200);
  EXPECT_LE(drawings[0].rect.width(), 500);
  EXPECT_TRUE(pdfTexts(layout).isEmpty()) << "the picture holds the texts";

  // A wide one prints 500 points wide, not the content area's width.
  Json wide = merged;
  // Together 1400, so the drawing has to be scaled down to reach the 500 pt.
  wide["data"]["colWidths"] = {700.0, 700.0};
  layout = layoutNotePdf(pdfNote(Json::array({wide})), QString(), {});
  ASSERT_EQ(pdfDrawings(layout).size(), 1);
  EXPECT_DOUBLE_EQ(pdfDrawings(layout)[0].rect.width(), 500);
}

TEST(PdfLayout, spreadsheetsPrintHeadersValuesAndErrors) {
  Json cells = Json::object();
  // Cells are keyed by their address, and "raw" is what was typed, numbers included. The layout
  // works out the formulas: =A1*2 prints 24 and =1/0 an error. Formatting sits beside the raw
  // text, under "fmt".
  cells["A1"] = {{"raw", "12"}};
  cells["B1"] = {{"raw", "text"}};
  cells["C1"] = {{"raw", "=1/0"}};
  cells["A2"] = {{"raw", "=A1*2"}, {"fmt", {{"bold", true}, {"bg", "0xFFC8E6C9"}}}};
  const PdfDocumentLayout layout =
      layoutNotePdf(pdfNote(Json::array({pdfBlock("spreadsheet", {{"rows", 2}, {"cols", 28}, {"cells", cells}})})), QString(), {});
  const QStringList texts = pdfTextList(layout);
  // Twenty-eight columns go past Z, so the letters have to continue with AA and AB. The digits are
  // the row headers.
  for (const char *header : {"A", "Z", "AA", "AB", "1", "2"}) EXPECT_TRUE(texts.contains(QLatin1String(header))) << header;
  // Stored as the text "12", but read as a number, and that decides the side it stands on.
  EXPECT_EQ(pdfPieceWith(layout, QStringLiteral("12")).alignment, Qt::AlignRight) << "numbers to the right";
  EXPECT_EQ(pdfPieceWith(layout, QStringLiteral("text")).alignment, Qt::AlignLeft);
  EXPECT_EQ(pdfColorAt(pdfPieceWith(layout, QStringLiteral("#DIV/0!")), 0), QColor(0xF4, 0x43, 0x36));
  EXPECT_TRUE(pdfPieceWith(layout, QStringLiteral("24")).formats.first().format.font().bold());
  EXPECT_EQ(pdfShapesFilled(layout.pages[0], QColor(0xC8, 0xE6, 0xC9)).size(), 1);
  // The header row has 28 letters and the corner cell, 29 in all, and the two rows add a number
  // each.
  EXPECT_EQ(pdfShapesFilled(layout.pages[0], QColor(0xEE, 0xEE, 0xEE)).size(), 29 + 2) << "header row and column";
  const QList<QRectF> grid = pdfGridCells(layout.pages[0], QColor(0xBD, 0xBD, 0xBD));
  // Adds up the cells that share the top edge of the first one, which is a full row of the grid.
  // However many columns there are, they have to share the content width.
  qreal rowWidth = 0;
  for (const QRectF &cell : grid)
    if (qFuzzyCompare(cell.top(), grid.first().top())) rowWidth += cell.width();
  EXPECT_NEAR(rowWidth, pdf_page::contentWidth, 0.01) << "the table fills the width";
}

TEST(PdfLayout, boardsPrintTheirStagesWithItemsAndDoneSubItems) {
  // A list of pairs that start with a string becomes an object, other lists become arrays, hence
  // the extra braces around a stage or an item. The items are stored in reverse, with order 2
  // before order 1, so printing them as stored would fail.
  const Json board = {
      {"stages", {{{"id", "s1"}, {"name", "Todo"}}, {{"id", "s2"}, {"name", "Done"}}}},
      {"items",
       {{{"id", "i2"}, {"text", "second"}, {"stageId", "s1"}, {"order", 2}},
        {{"id", "i1"}, {"text", "first"}, {"stageId", "s1"}, {"order", 1},
         {"subItems", {{{"id", "x"}, {"text", "sub done"}, {"done", true}}, {{"id", "y"}, {"text", "sub open"}}}}}}}};
  const PdfDocumentLayout layout = layoutNotePdf(pdfNote(Json::array({pdfBlock("board", board)})), QString(), {});
  QStringList texts = pdfTextList(layout);
  // The tick in the box is a text of its own. It is taken out so that the list below holds just
  // the names.
  texts.removeAll(QStringLiteral("✓"));
  // Items are sorted by their order, sub-items follow directly beneath their item, and the stage
  // without items prints a dash. A sub-item without "done" counts as open.
  EXPECT_EQ(texts, QStringList({QStringLiteral("Todo"), QStringLiteral("first"), QStringLiteral("sub done"),
                                              QStringLiteral("sub open"), QStringLiteral("second"), QStringLiteral("Done"),
                                              QStringLiteral("—")}));
  const PdfTextPiece &done = pdfPieceWith(layout, QStringLiteral("sub done"));
  EXPECT_TRUE(done.formats.first().format.fontStrikeOut());
  EXPECT_EQ(pdfColorAt(done, 0), QColor(0x9E, 0x9E, 0x9E));
  // A sub-item is indented by 18 pt, the same step as a nested list item.
  EXPECT_NEAR(done.origin.x() - pdfPieceWith(layout, QStringLiteral("first")).origin.x(), 18, 0.01);
  EXPECT_TRUE(pdfPieceWith(layout, QStringLiteral("Todo")).font.bold());
  EXPECT_EQ(pdfShapesFilled(layout.pages[0], QColor(0x43, 0x38, 0xCA)).size(), 1) << "one ticked box";
}

// A diagram prints the renderer's picture, which is what the editor shows, sized as any picture
// without a width; whatever drawing the block stores, without a picture it prints as its code.
TEST(PdfLayout, diagramsPrintTheRenderersPictureElseTheirCode) {
  const QByteArray svg(R"(<svg xmlns="http://www.w3.org/2000/svg" width="300" height="100"><rect width="300" height="100" fill="blue"/></svg>)");
  // Builds a mermaid code block with a child paragraph. When asked, it also stores a drawing
  // together with the source it was made from, so the stored drawing matches the code and could
  // have been used.
  const auto diagram = [&svg](const char *source, bool stored) {
    Json block = pdfTextBlock("code", source, {{"language", "mermaid"}});
    if (stored) {
      block["data"]["mermaid_svg"] = svg.toStdString();
      block["data"]["mermaid_svg_code"] = source;
    }
    block["children"] = Json::array({pdfTextBlock("paragraph", "child")});
    return block;
  };
  struct Case {
    const char *name;
    QByteArray png;  // the renderer's answer; empty: none
    bool stored;
    QSizeF printed;  // empty: the code box
  };
  // Sized as pictures without a wanted width: 1000 × 200 shrinks to the content width, 240 × 752
  // to 360 high and so 240 × 360 ÷ 752 = 114.9 wide, and 120 × 60 stays as it is. Without a usable
  // answer the code is printed, even where a drawing is stored.
  const Case cases[] = {
      {"a wide picture, a drawing stored", pdfPictureBytes(1000, 200), true, QSizeF(pdf_page::contentWidth, pdf_page::contentWidth / 5)},
      {"a tall picture, no drawing stored", pdfPictureBytes(240, 752), false, QSizeF(240 * 360.0 / 752, 360)},
      {"a small picture", pdfPictureBytes(120, 60), true, QSizeF(120, 60)},
      {"no picture, a drawing stored", QByteArray(), true, QSizeF()},
      {"an answer that is no picture", QByteArray("<html>"), true, QSizeF()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QStringList asked;
    PdfExportStyle style;
    // Captures by reference, which works because the layout calls it within this round of the
    // loop, while `asked` and the case still exist. It notes each request so the number of calls
    // can be checked.
    style.diagram = [&](const QString &source) -> std::optional<QByteArray> {
      asked << source;
      if (c.png.isEmpty()) return std::nullopt;
      return c.png;
    };
    const Json document = pdfNote(Json::array({diagram("graph TD; A-->B", c.stored), pdfTextBlock("code", "ls -la")}));
    // Only the mermaid block is listed; the other code block has no language and needs no picture.
    EXPECT_EQ(pdfDiagramSources(document), QStringList({QStringLiteral("graph TD; A-->B")})) << "what the shell fetches first";
    const PdfDocumentLayout layout = layoutNotePdf(document, QString(), style);
    // One request for one diagram: the layout asks for the same source as listed above and does
    // not ask again.
    EXPECT_EQ(asked, QStringList({QStringLiteral("graph TD; A-->B")}));
    const QList<PdfImage> images = pdfImages(layout);
    if (c.printed.isEmpty()) {
      EXPECT_TRUE(images.isEmpty());
      // With the code printed, the child paragraph is printed too, unlike below, where the picture
      // replaces both.
      EXPECT_EQ(pdfTextList(layout), QStringList({QStringLiteral("graph TD; A-->B"), QStringLiteral("child"), QStringLiteral("ls -la")}));
      continue;
    }
    ASSERT_EQ(images.size(), 1);
    EXPECT_NEAR(images[0].rect.width(), c.printed.width(), 0.5);
    EXPECT_NEAR(images[0].rect.height(), c.printed.height(), 0.5);
    EXPECT_NEAR(images[0].rect.center().x(), pdf_page::marginLeft + pdf_page::contentWidth / 2, 0.5);
    // The renderer's answer is this blue-green and the stored drawing pure blue, so the centre
    // pixel tells which was printed. Exact equality holds because PNG is lossless and the picture
    // has one colour.
    EXPECT_EQ(images[0].image.pixelColor(images[0].image.width() / 2, images[0].image.height() / 2), QColor(0x33, 0x99, 0xCC))
        << "the renderer's picture, not the stored drawing";
    EXPECT_EQ(pdfTextList(layout), QStringList({QStringLiteral("ls -la")})) << "the picture stands for the code and its children";
  }
}

TEST(PdfLayout, outsideSizesAndNestingAreBounded) {
  // A thousand callouts in one another. Code that calls itself for each level without a limit
  // would use up the stack here.
  Json deep = pdfTextBlock("paragraph", "bottom");
  for (int i = 0; i < 1000; ++i) {
    Json parent = pdfBlock("callout");
    parent["children"] = Json::array({deep});
    deep = parent;
  }
  Json cells = Json::object();
  cells["A1"] = {{"raw", "1"}};
  // The numbers are far beyond what fits in memory or, for 1e12, in a 32-bit integer, so they have
  // to be limited before they are converted or used to reserve space. A table of 1e9 × 1e9 still
  // has to print the one cell it stores.
  const Json blocks = Json::array({
      deep,
      pdfBlock("spreadsheet", {{"rows", 1e12}, {"cols", 2}, {"cells", cells}}),
      pdfBlock("spreadsheet", {{"rows", 1}, {"cols", 1e12}, {"cells", cells}}),
      pdfBlock("table", {{"rowsLen", 1e9}, {"colsLen", 1e9}}, Json::array({pdfCell(0, 0, Json::array({pdfTextBlock("paragraph", "only")}))})),
      pdfBlock("attachment", {{"storage_path", "u/tall.png"}, {"mime", "image/png"}, {"width", 400}}),
      pdfTextBlock("paragraph", "end"),
  });
  const PdfDocumentLayout layout = layoutNotePdf(
      pdfNote(blocks), QString(), pdfWithAttachments({{QStringLiteral("u/tall.png"), pdfPictureBytes(10, 4000)}}));
  EXPECT_LT(layout.pages.size(), 100) << "a sheet prints at most its first thousand rows";
  EXPECT_TRUE(pdfTextList(layout).contains(QStringLiteral("only")));
  // The last block shows that the layout went on after the oversized ones and did not give up
  // halfway.
  EXPECT_TRUE(pdfTextList(layout).contains(QStringLiteral("end")));
  const QList<PdfImage> images = pdfImages(layout);
  ASSERT_EQ(images.size(), 1);
  EXPECT_LE(images[0].rect.height(), pdf_page::contentHeight + 0.01) << "no picture runs off its page";
}

TEST(PdfWriter, everyKindOfBlockReachesTheFile) {
  const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
  const QString pdfimages = QStandardPaths::findExecutable(QStringLiteral("pdfimages"));
  const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
  ASSERT_FALSE(pdftotext.isEmpty() || pdfimages.isEmpty() || qpdf.isEmpty()) << "poppler-utils and qpdf (scripts/setup.sh)";
  Json cells = Json::object();
  cells["A1"] = {{"raw", "7"}};
  cells["B1"] = {{"raw", "=A1*6"}};
  // A note with text, tables, a sheet, a picture, a file card, a formula, a place and a board,
  // followed by a closing line. The sheet's formula gives 7 × 6 = 42, a number that is not in the
  // note itself and can only come from the calculation.
  const Json blocks = Json::array({
      pdfTextBlock("paragraph", "before 😀 after"),
      pdfBlock("table", {{"rowsLen", 1}, {"colsLen", 2}},
               Json::array({pdfCell(0, 0, Json::array({pdfTextBlock("paragraph", "cell one")})),
                            pdfCell(0, 1, Json::array({pdfTextBlock("paragraph", "cell two")}))})),
      pdfBlock("spreadsheet", {{"rows", 1}, {"cols", 2}, {"cells", cells}}),
      pdfBlock("attachment", {{"storage_path", "u/p.jpg"}, {"mime", "image/jpeg"}, {"file_name", "p.jpg"}}),
      pdfBlock("attachment", {{"storage_path", "u/doc.pdf"}, {"mime", "application/pdf"}, {"file_name", "doc.pdf"}}),
      pdfBlock("math", {{"formula", "x^2"}}),
      pdfBlock("location", {{"lat", 52.37}, {"lon", 4.9}, {"label", "Dam"}}),
      pdfBlock("marl_table", {{"rowsLen", 2}, {"colsLen", 2}},
               Json::array({pdfBlock("marl_table_cell", {{"row", 0}, {"col", 0}, {"colSpan", 2}},
                                     Json::array({pdfTextBlock("paragraph", "merged header")})),
                            pdfBlock("marl_table_cell", {{"row", 0}, {"col", 1}, {"covered", true}}),
                            pdfBlock("marl_table_cell", {{"row", 1}, {"col", 0}}, Json::array({pdfTextBlock("paragraph", "low")})),
                            pdfBlock("marl_table_cell", {{"row", 1}, {"col", 1}}, Json::array({pdfTextBlock("paragraph", "high")}))})),
      pdfBlock("board", {{"stages", {{{"id", "s"}, {"name", "Backlog"}}}},
                         {"items", {{{"id", "i"}, {"text", "pack the car"}, {"stageId", "s"}, {"order", 1}}}}}),
      pdfTextBlock("paragraph", "The end"),
  });
  const PdfDocumentLayout layout = layoutNotePdf(
      pdfNote(blocks), QStringLiteral("All blocks"),
      pdfWithAttachments({{QStringLiteral("u/p.jpg"), pdfPictureBytes(300, 200, "JPEG")}}));
  // These two are painted as drawings, so they take another way into the file than text pieces and
  // images do.
  ASSERT_EQ(pdfDrawings(layout).size(), 2) << "the formula and the merged table";
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("all.pdf"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(writePdf(layout));
  file.close();
  if (qEnvironmentVariableIsSet("MARLOWEN_KEEP_TEST_PDF")) QFile::copy(path, qEnvironmentVariable("MARLOWEN_KEEP_TEST_PDF"));

  EXPECT_TRUE(pdfRunTool(qpdf, {QStringLiteral("--check"), path}).contains(QLatin1String("No syntax or stream encoding errors")));
  // Table columns are read in an order of the reader's own; every text is there.
  const QString text = pdfRunTool(pdftotext, {path, QStringLiteral("-")});
  EXPECT_TRUE(text.startsWith(QLatin1String("All blocks"))) << text.toStdString();
  EXPECT_TRUE(text.trimmed().contains(QLatin1String("The end"))) << text.toStdString();
  // "merged header" and "high" are inside the merged table, which has no text pieces in the
  // layout. Finding them shows that the drawing is written with real text and not as a bitmap.
  for (const QString &expected : {QStringLiteral("before"), QStringLiteral("after"), QStringLiteral("cell one"),
                                  QStringLiteral("cell two"), QStringLiteral("42"), QStringLiteral("Bijlage"),
                                  QStringLiteral("doc.pdf"), QStringLiteral("Dam"), QStringLiteral("merged header"),
                                  QStringLiteral("high"), QStringLiteral("Backlog"), QStringLiteral("pack the car")})
    EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << " in\n" << text.toStdString();
  const QStringList imageRows =
      pdfRunTool(pdfimages, {QStringLiteral("-list"), path}).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
  bool picture = false;
  // At a point per pixel the picture is 300 pt wide, where up to 600 pixels may be kept, so none
  // of its 300 are lost. The spaces around the number keep it from matching part of a longer one.
  for (const QString &row : imageRows) picture = picture || row.contains(QLatin1String(" 300 ")) ;
  EXPECT_TRUE(picture) << "the picture at its 300 pixels:\n" << imageRows.join(QLatin1Char('\n')).toStdString();
}

namespace {

// The layout written to a PDF file in `dir`.
QString pdfFileOf(const QTemporaryDir &dir, const PdfDocumentLayout &layout, const char *name) {
  // The path lies within `dir`, which must therefore outlive the work with the returned name.
  const QString path = dir.filePath(QLatin1String(name));
  QFile file(path);
  // An empty path makes the reader fail, so the caller sees missing words or text rather than an
  // old file.
  if (!file.open(QIODevice::WriteOnly)) return {};
  file.write(writePdf(layout));
  file.close();
  if (qEnvironmentVariableIsSet("MARLOWEN_KEEP_TEST_PDF")) QFile::copy(path, qEnvironmentVariable("MARLOWEN_KEEP_TEST_PDF"));
  return path;
}

// Each word the PDF reader finds, with its left and right edge on the page.
struct PdfWord {
  QString text;
  qreal left = 0;
  qreal right = 0;
  // Used to tell which letters stand on the same line.
  qreal top = 0;
};
QList<PdfWord> pdfWords(const QString &pdftotext, const QString &path) {
  // With -bbox the reader writes a page description with the box of each word. The boxes are in
  // points from the top left, so they compare directly with the constants in pdf_page.
  const QString html = pdfRunTool(pdftotext, {QStringLiteral("-bbox"), path, QStringLiteral("-")});
  // The groups are left edge, top, right edge and text; the bottom is skipped. They are therefore
  // taken as 4, 1, 3, 2 to fill text, left, right and top. Static, so the pattern is compiled
  // once.
  static const QRegularExpression word(QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
  QList<PdfWord> out;
  for (QRegularExpressionMatchIterator it = word.globalMatch(html); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    out.append({m.captured(4), m.captured(1).toDouble(), m.captured(3).toDouble(), m.captured(2).toDouble()});
  }
  return out;
}
// The word `text` as the reader placed it; the reader finds the letters of a Hebrew word one by one,
// so they are joined by their line (that of the Latin word `onLineOf`).
std::optional<PdfWord> pdfWord(const QList<PdfWord> &words, const QString &text, const QString &onLineOf = QString()) {
  // If the word occurs more than once the last one is kept, so tests use words that are unique on
  // the page.
  std::optional<PdfWord> line;
  for (const PdfWord &w : words)
    if (w.text == (onLineOf.isEmpty() ? text : onLineOf)) line = w;
  if (!line) {
    ADD_FAILURE() << "no word " << (onLineOf.isEmpty() ? text : onLineOf).toStdString();
    return std::nullopt;
  }
  if (onLineOf.isEmpty()) return line;
  std::optional<PdfWord> joined;
  for (const PdfWord &w : words) {
    // Keeps single letters of the word that stand within 2 pt of the line's top. The letters are
    // matched without regard to order, so a line may hold just one Hebrew word; the letters of a
    // second would be joined with it.
    if (std::abs(w.top - line->top) > 2 || w.text.size() != 1 || !text.contains(w.text)) continue;
    if (!joined) joined = PdfWord{text, w.left, w.right, w.top};
    // The edges grow to the outermost letters, in whatever order the reader lists them, which
    // matters as it may go through a Hebrew word from either end.
    joined->left = std::min(joined->left, w.left);
    joined->right = std::max(joined->right, w.right);
  }
  if (!joined) ADD_FAILURE() << "no word " << text.toStdString();
  return joined;
}

}  // namespace

TEST(PdfWriter, rightToLeftParagraphsRunFromTheRightEdge) {
  const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
  ASSERT_FALSE(pdftotext.isEmpty()) << "poppler-utils (scripts/setup.sh)";
  // The first and third take their direction from the Hebrew word they start with. The second is
  // purely Latin and is marked right-to-left, and the fourth starts in Hebrew but is marked
  // left-to-right, so the mark has to win over the text.
  const Json blocks = Json::array({
      pdfTextBlock("paragraph", "שלום alpha"),
      pdfTextBlock("paragraph", "beta gamma", {{"textDirection", "rtl"}}),
      pdfTextBlock("bulleted_list", "עולם delta"),
      pdfTextBlock("paragraph", "עברית epsilon", {{"textDirection", "ltr"}}),
  });
  const PdfDocumentLayout layout = layoutNotePdf(pdfNote(blocks), QString(), {});
  // The direction is checked in the layout first, so a failure further down points to the writer.
  EXPECT_EQ(pdfPieceWith(layout, QStringLiteral("שלום alpha")).direction, Qt::RightToLeft);
  EXPECT_EQ(pdfPieceWith(layout, QStringLiteral("beta gamma")).direction, Qt::RightToLeft);
  EXPECT_EQ(pdfPieceWith(layout, QStringLiteral("עברית epsilon")).direction, Qt::LeftToRight);
  QTemporaryDir dir;
  const QList<PdfWord> words = pdfWords(pdftotext, pdfFileOf(dir, layout, "rtl.pdf"));
  const qreal right = pdf_page::marginLeft + pdf_page::contentWidth;
  const std::optional<PdfWord> alpha = pdfWord(words, QStringLiteral("alpha"));
  const std::optional<PdfWord> shalom = pdfWord(words, QStringLiteral("שלום"), QStringLiteral("alpha"));
  const std::optional<PdfWord> gamma = pdfWord(words, QStringLiteral("gamma"));
  const std::optional<PdfWord> delta = pdfWord(words, QStringLiteral("delta"));
  const std::optional<PdfWord> olam = pdfWord(words, QStringLiteral("עולם"), QStringLiteral("delta"));
  const std::optional<PdfWord> ivrit = pdfWord(words, QStringLiteral("עברית"), QStringLiteral("epsilon"));
  // An optional counts as true when it holds a value. pdfWord has already reported the missing
  // word; stopping here keeps the lines below from reading an empty one.
  ASSERT_TRUE(shalom && alpha && gamma && olam && delta && ivrit);
  // A Hebrew paragraph starts at the right: its first word is the rightmost, the Latin word after it
  // stands to its left.
  EXPECT_NEAR(shalom->right, right, 1.0);
  EXPECT_LT(alpha->right, shalom->left);
  // Latin words keep their own order in such a paragraph, so it is the last word, and not the
  // first, that touches the right edge.
  EXPECT_NEAR(gamma->right, right, 1.0) << "marked right-to-left: aligned to the right edge";
  EXPECT_LT(delta->right, olam->left);
  // The marker cell of 20 pt has moved to the right side, so the text has to end well before the
  // edge; 15 leaves some room for the space around the letters.
  EXPECT_LT(olam->right, right - 15) << "the bullet stands at the right, before the text";
  EXPECT_NEAR(ivrit->left, pdf_page::marginLeft, 1.0) << "marked left-to-right stays at the left";
}

TEST(PdfWriter, everyCharacterOnThePageIsFoundByTheReader) {
  const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
  ASSERT_FALSE(pdftotext.isEmpty()) << "poppler-utils (scripts/setup.sh)";
  // Brackets, colons, signs, dashes and digits next to capitals. A character whose glyph cannot be
  // traced back to it would be missing or changed in the reader's text, and the whole line would
  // no longer match.
  const char *lines[] = {"(A) B: 12:30 +3 A+B 1–2 (12) [X] {Y}", "Call (OK): 555-1234 / 3×4 ÷ 2 AB–CD"};
  const Json blocks = Json::array({pdfTextBlock("heading", lines[0]), pdfTextBlock("paragraph", lines[0]),
                                   pdfTextBlock("bulleted_list", lines[1])});
  QTemporaryDir dir;
  const QString text = pdfRunTool(pdftotext, {pdfFileOf(dir, layoutNotePdf(pdfNote(blocks), QString(), {}), "chars.pdf"),
                                              QStringLiteral("-")});
  // The same line was set as a heading and as a paragraph, so it has to read back correctly in
  // both fonts.
  EXPECT_EQ(text.count(QString::fromUtf8(lines[0])), 2) << text.toStdString();
  EXPECT_TRUE(text.contains(QString::fromUtf8(lines[1]))) << text.toStdString();
}

TEST(PdfLayout, symbolsShownAsEmojiPrintAsTheirPicture) {
  // A task's due date as the note import writes it, and the other symbols an emoji font draws.
  const QString line = QStringLiteral("pay rent (\u23F0 2024-05-01) \u2B50 \u231B");
  // The converted string lives until the end of this statement, and the block has copied the text
  // by then.
  const PdfDocumentLayout layout = layoutNotePdf(pdfNote(Json::array({pdfTextBlock("paragraph", toStd(line).c_str())})), QString(), {});
  const QList<PdfImage> images = pdfImages(layout);
  ASSERT_EQ(images.size(), 3) << "the alarm clock, the star and the hourglass";
  const PdfTextPiece &piece = pdfPieceWith(layout, line);
  for (const PdfImage &image : images) {
    EXPECT_TRUE(pdfHasColour(image.image)) << "drawn, not a blank gap";
    EXPECT_TRUE(piece.bounds().adjusted(-0.5, -0.5, 0.5, 0.5).contains(image.rect));
  }
  EXPECT_LT(images[0].rect.left(), images[1].rect.left());
  EXPECT_LT(images[1].rect.left(), images[2].rect.left());
}

TEST(PdfLayout, listsNestedBeyondTheLimitArePrintedWithTheirIndentationCapped) {
  Json deep = pdfTextBlock("numbered_list", "level 70");
  // Built from level 69 outwards to level 1, with numbered items on the odd levels and bulleted
  // ones on the even. Each parent holds the deeper list first and then a paragraph, so printing
  // has to come back to each level after its children.
  for (int level = 69; level >= 1; --level) {
    Json parent = pdfTextBlock(level % 2 ? "numbered_list" : "bulleted_list", toStd(QStringLiteral("level %1").arg(level)).c_str());
    parent["children"] = Json::array({deep, pdfTextBlock("paragraph", toStd(QStringLiteral("after %1").arg(level)).c_str())});
    deep = parent;
  }
  const PdfDocumentLayout layout = layoutNotePdf(pdfNote(Json::array({deep, pdfTextBlock("paragraph", "end")})), QString(), {});
  const QStringList texts = pdfTextList(layout);
  qsizetype from = 0;
  QStringList expected;
  // The levels come on the way down, from 1 to 70. The paragraphs come on the way back up, so they
  // start with "after 69" and end with "after 1".
  for (int level = 1; level <= 70; ++level) expected << QStringLiteral("level %1").arg(level);
  for (int level = 69; level >= 1; --level) expected << QStringLiteral("after %1").arg(level);
  expected << QStringLiteral("end");
  for (const QString &text : expected) {
    // Compares whole entries, so "level 7" does not match "level 70". Markers between the texts
    // are passed over, since the search just continues from the last hit.
    const qsizetype at = texts.indexOf(text, from);
    EXPECT_GE(at, 0) << text.toStdString() << " printed in document order";
    if (at >= 0) from = at;
  }
  for (const PdfPlaced &placed : pdfTexts(layout)) {
    if (!placed.piece.text.startsWith(QLatin1String("level"))) continue;
    EXPECT_LE(placed.piece.origin.x() + placed.piece.width, pdf_page::marginLeft + pdf_page::contentWidth + 0.01);
    // At 18 pt for each level the 70th would start more than 1200 pt to the right, so the
    // indentation has to stop while 100 pt of width are left.
    EXPECT_GE(placed.piece.width, 100) << "room for the text however deep it sits";
  }
}
