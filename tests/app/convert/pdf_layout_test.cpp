#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "app/convert/pdf_layout.h"
#include "app/convert/pdf_writer.h"
#include "tests/support/qt_print.h"

namespace {

Json pdfDelta(const char *text, Json attributes = nullptr) {
  Json op = {{"insert", text}};
  if (!attributes.is_null()) op["attributes"] = std::move(attributes);
  return Json::array({op});
}

Json pdfBlock(const char *type, Json data = Json::object(), Json children = Json::array()) {
  return Json{{"type", type}, {"data", std::move(data)}, {"children", std::move(children)}};
}

Json pdfTextBlock(const char *type, const char *text, Json extra = Json::object()) {
  extra["delta"] = pdfDelta(text);
  return pdfBlock(type, std::move(extra));
}

Json pdfNote(Json children) { return Json{{"type", "page"}, {"children", std::move(children)}}; }

// Every text piece of the layout with the page it is on, in painting order.
struct PdfPlaced {
  int page;
  PdfTextPiece piece;
};
QList<PdfPlaced> pdfTexts(const PdfDocumentLayout &layout) {
  QList<PdfPlaced> out;
  for (int p = 0; p < layout.pages.size(); ++p)
    for (const PdfTextPiece &piece : layout.pages[p].texts) out.append({p, piece});
  return out;
}

const PdfTextPiece &pdfPieceWith(const PdfDocumentLayout &layout, const QString &text) {
  for (const PdfPage &page : layout.pages)
    for (const PdfTextPiece &piece : page.texts)
      if (piece.text == text) return piece;
  static PdfTextPiece none;
  ADD_FAILURE() << "no text " << text.toStdString();
  return none;
}

QList<PdfShape> pdfShapesFilled(const PdfPage &page, const QColor &fill) {
  QList<PdfShape> out;
  for (const PdfShape &shape : page.shapes)
    if (shape.fill == fill) out.append(shape);
  return out;
}

QColor pdfColorAt(const PdfTextPiece &piece, int position) {
  for (const QTextLayout::FormatRange &range : piece.formats)
    if (position >= range.start && position < range.start + range.length) return range.format.foreground().color();
  return {};
}

QString pdfRunTool(const QString &program, const QStringList &arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(30000)) return QStringLiteral("<timeout>");
  return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
}

}  // namespace



TEST(PdfLayout, aNoteWithEveryTextBlockIsPlacedAsOnPaper) {
  Json nested = pdfTextBlock("bulleted_list", "inner");
  Json outer = pdfTextBlock("bulleted_list", "outer");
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
  style.headingColors.insert(2, 0xFF112233);

  const PdfDocumentLayout layout = layoutNotePdf(document, QStringLiteral("Title"), style);

  ASSERT_EQ(layout.pages.size(), 1);
  EXPECT_DOUBLE_EQ(layout.pageSize.width(), 595.28);
  const PdfPage &first = layout.pages.first();
  const PdfTextPiece &title = pdfPieceWith(layout, QStringLiteral("Title"));
  EXPECT_EQ(title.origin, QPointF(48, 48));
  EXPECT_TRUE(title.formats.first().format.font().bold());
  EXPECT_DOUBLE_EQ(title.formats.first().format.font().pointSizeF(), 24);
  ASSERT_EQ(pdfShapesFilled(first, QColor(0xBD, 0xBD, 0xBD)).size(), 1) << "the title rule";
  EXPECT_DOUBLE_EQ(pdfShapesFilled(first, QColor(0xBD, 0xBD, 0xBD)).first().rect.width(), pdf_page::contentWidth);

  const PdfTextPiece &plan = pdfPieceWith(layout, QStringLiteral("Plan"));
  EXPECT_EQ(pdfColorAt(plan, 0), QColor(0x11, 0x22, 0x33)) << "heading colour from the settings";
  EXPECT_DOUBLE_EQ(plan.formats.first().format.font().pointSizeF(), 16);

  // List text sits after the 20 pt marker cell; a child one level (18 pt) deeper.
  EXPECT_DOUBLE_EQ(pdfPieceWith(layout, QStringLiteral("outer")).origin.x(), 48 + 20);
  EXPECT_DOUBLE_EQ(pdfPieceWith(layout, QStringLiteral("inner")).origin.x(), 48 + 18 + 20);
  const QList<PdfShape> bullets = pdfShapesFilled(first, QColor(0x42, 0x42, 0x42));
  ASSERT_EQ(bullets.size(), 2);
  EXPECT_EQ(bullets[0].kind, PdfShape::Kind::ellipse);
  EXPECT_EQ(bullets[0].rect, QRectF(48, pdfPieceWith(layout, QStringLiteral("outer")).origin.y() + 5, 4, 4));

  for (const char *label : {"1.", "2.", "5.", "6."}) pdfPieceWith(layout, QString::fromUtf8(label));

  const PdfTextPiece &done = pdfPieceWith(layout, QStringLiteral("done"));
  EXPECT_EQ(pdfColorAt(done, 0), QColor(0x9E, 0x9E, 0x9E));
  EXPECT_TRUE(done.formats.first().format.fontStrikeOut());
  EXPECT_FALSE(pdfPieceWith(layout, QStringLiteral("open")).formats.first().format.fontStrikeOut());
  ASSERT_EQ(pdfShapesFilled(first, QColor(0x43, 0x38, 0xCA)).size(), 1) << "one ticked box";
  pdfPieceWith(layout, QStringLiteral("✓"));

  const QList<PdfShape> bar = pdfShapesFilled(first, QColor(0x00, 0xBC, 0xF0));
  ASSERT_EQ(bar.size(), 1);
  EXPECT_DOUBLE_EQ(bar.first().rect.width(), 3);
  EXPECT_DOUBLE_EQ(pdfPieceWith(layout, QStringLiteral("said")).origin.x(), 48 + 10);
  EXPECT_TRUE(pdfPieceWith(layout, QStringLiteral("said")).formats.first().format.font().italic());

  const PdfTextPiece &code = pdfPieceWith(layout, QStringLiteral("a\u2028  b"));
  EXPECT_EQ(code.lineTops.size(), 2) << "a line break in code starts a new line";
  const QList<PdfShape> grey = pdfShapesFilled(first, QColor(0xF5, 0xF5, 0xF5));
  ASSERT_EQ(grey.size(), 1);
  EXPECT_EQ(grey.first().border, QColor(0xE0, 0xE0, 0xE0));
  EXPECT_DOUBLE_EQ(grey.first().radius, 4);
  EXPECT_TRUE(grey.first().rect.contains(code.bounds()));

  const QList<PdfShape> callouts = pdfShapesFilled(first, QColor(0xFF, 0xEE, 0xDD));
  ASSERT_EQ(callouts.size(), 1);
  EXPECT_TRUE(callouts.first().rect.contains(pdfPieceWith(layout, QStringLiteral("inside")).bounds()));
  EXPECT_DOUBLE_EQ(pdfPieceWith(layout, QStringLiteral("inside")).origin.x(), 48 + 10);
  EXPECT_EQ(pdfColorAt(pdfPieceWith(layout, QStringLiteral("[afbeelding]")), 0), QColor(0x9E, 0x9E, 0x9E));

  // Everything in document order, top to bottom.
  qreal last = 0;
  for (const char *text : {"Title", "Plan", "outer", "inner", "one", "between", "five", "done", "said", "inside"}) {
    const qreal top = pdfPieceWith(layout, QString::fromUtf8(text)).origin.y();
    EXPECT_GT(top, last) << text;
    last = top;
  }
}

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
  ASSERT_EQ(piece.formats.size(), 5);
  EXPECT_TRUE(piece.formats[0].format.font().bold());
  EXPECT_DOUBLE_EQ(piece.formats[0].format.font().pointSizeF(), 13.75);
  EXPECT_EQ(piece.formats[1].format.foreground().color(), QColor(Qt::red));
  EXPECT_EQ(piece.formats[1].format.background().color(), QColor(Qt::green));
  EXPECT_EQ(piece.links, QList<PdfLink>({{8, 4, QStringLiteral("https://example.org/a")}}))
      << "only web and mail addresses are clickable";
}

TEST(PdfLayout, storedColoursReadWithTheirAlpha) {
  const struct {
    const char *text;
    std::optional<QRgb> rgba;
  } cases[] = {
      {"#FF0000", 0xFFFF0000}, {"0x80FF0000", 0x80FF0000}, {"00ff00", 0xFF00FF00},
      {"", std::nullopt},      {"#zz", std::nullopt},      {"#123456789", std::nullopt},
  };
  for (const auto &c : cases) {
    const std::optional<QColor> color = pdfColor(QString::fromUtf8(c.text));
    ASSERT_EQ(color.has_value(), c.rgba.has_value()) << c.text;
    if (color) {
      EXPECT_EQ(color->rgba(), *c.rgba) << c.text;
    }
  }
}

TEST(PdfLayout, longNotesFlowOverPagesWithinTheMargins) {
  Json blocks = Json::array();
  for (int i = 0; i < 120; ++i) blocks.push_back(pdfTextBlock("paragraph", "A paragraph of the long note."));
  QString code;
  for (int i = 0; i < 90; ++i) code += QStringLiteral("line %1\n").arg(i);
  blocks.push_back(pdfBlock("code", {{"delta", Json::array({{{"insert", toStd(code)}}})}}));

  const PdfDocumentLayout layout = layoutNotePdf(pdfNote(blocks), QString(), {});

  ASSERT_GE(layout.pages.size(), 3);
  for (const PdfPlaced &placed : pdfTexts(layout)) {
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
  for (int i = 0; i < 200; ++i) {
    Json parent = pdfTextBlock("bulleted_list", "level");
    parent["children"] = Json::array({deep});
    deep = parent;
  }
  const std::string word(5000, 'w');
  const PdfDocumentLayout layout =
      layoutNotePdf(pdfNote(Json::array({pdfTextBlock("paragraph", word.c_str()), deep, pdfBlock("heading", {{"level", 1e300}}),
                                      Json("not a block"), Json{{"type", 5}}})),
                    QString(), {});
  for (const PdfPlaced &placed : pdfTexts(layout)) {
    EXPECT_GE(placed.piece.origin.x(), pdf_page::marginLeft);
    EXPECT_LE(placed.piece.origin.x() + placed.piece.width, pdf_page::width - pdf_page::marginRight + 0.01);
    EXPECT_GE(placed.piece.width, 100) << "nested text keeps room to be read";
  }
  EXPECT_GT(pdfPieceWith(layout, QString::fromStdString(word)).lineTops.size(), 10) << "the word wraps";
}

TEST(PdfLayout, emptyNotesGiveOneBlankPage) {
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
  for (int i = 0; i < 80; ++i) blocks.push_back(pdfTextBlock("numbered_list", "item"));
  blocks.push_back(pdfTextBlock("paragraph", "The end"));
  const PdfDocumentLayout layout = layoutNotePdf(pdfNote(blocks), QStringLiteral("Shopping"), {});
  ASSERT_GE(layout.pages.size(), 2);
  const QByteArray pdf = writePdf(layout);

  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("note.pdf"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(pdf);
  file.close();
  if (qEnvironmentVariableIsSet("MARLOWEN_KEEP_TEST_PDF")) QFile::copy(path, qEnvironmentVariable("MARLOWEN_KEEP_TEST_PDF"));

  EXPECT_TRUE(pdfRunTool(qpdf, {QStringLiteral("--check"), path}).contains(QLatin1String("No syntax or stream encoding errors")));
  const QString text = pdfRunTool(pdftotext, {path, QStringLiteral("-")});
  qsizetype from = 0;
  for (const QString &expected : {QStringLiteral("Shopping"), QStringLiteral("Groceries"), QStringLiteral("שלום עולם"),
                                  QStringLiteral("read the guide"), QStringLiteral("milk"), QStringLiteral("int x = 1;"),
                                  QStringLiteral("80."), QStringLiteral("The end")}) {
    const qsizetype at = text.indexOf(expected, from);
    EXPECT_GE(at, 0) << expected.toStdString() << " after " << from << " in\n" << text.toStdString();
    if (at >= 0) from = at;
  }
  EXPECT_EQ(text.count(QChar(u'\f')), layout.pages.size()) << "one A4 page each";
  EXPECT_TRUE(pdf.contains("/URI (https://example.org/guide)") || pdf.contains("https://example.org/guide"))
      << "the link stays clickable";
}
