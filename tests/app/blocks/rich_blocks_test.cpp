/*
 * Tests the math, location, attachment, diagram and board blocks inside an editor built from JSON
 * pages. Dialogs, file loading, map tiles, diagram rendering and confirmations are callbacks in
 * one services object, which the tests replace with scripted or recording versions. A test acts on
 * a block's view, lets a frame run where the view has to catch up, and compares the node's data or
 * the whole document's JSON with what it was before. Undo is checked the same way: the JSON after
 * undoing must equal the JSON saved earlier. Time in the diagram tests comes from the editor's
 * fake clock, so pauses are advanced by exact milliseconds.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <QApplication>
#include <QLabel>
#include <QToolButton>

#include "app/blocks/attachment_block.h"
#include "app/blocks/attachment_preview.h"
#include "app/blocks/board_block.h"
#include "app/blocks/location_block.h"
#include "app/blocks/math_block.h"
#include "app/blocks/mermaid_block.h"
#include "app/board/board_operations.h"
#include "app/location/location_coords.h"
#include "app/convert/svg_rasterizer.h"
#include "app/platform/file_hand_off.h"
#include "engine/infra/clock.h"
#include "tests/app/blocks/app_block_editor.h"

namespace {

// A dialog answer given by the test, recorded with what the dialog was opened with.
template <typename T>
struct ScriptedDialog {
  std::vector<T> opened;
  // No value stands for a cancelled dialog.
  std::optional<T> answer;
};

AppBlockOptions withServices(RichBlockServices services) {
  AppBlockOptions options;
  options.richBlocks = std::move(services);
  return options;
}

// Returns a copy, so a value read before an edit does not follow it; read again after each change.
// The path must lead to an existing node.
Json dataAt(const AppBlockEditor &e, const Path &path) { return e.state.getNodeAtPath(path)->attributes(); }

class CountingTiles final : public MapTileFetcher {
 public:
  std::vector<QUrl> requested;
  // The tile is delivered before the call returns, so no waiting is needed. The recorded addresses
  // tell a test whether and where tiles were asked for.
  void fetchTile(const QUrl &url, std::function<void(const QImage &)> done) override {
    requested.push_back(url);
    QImage tile(256, 256, QImage::Format_RGB32);
    tile.fill(Qt::green);
    done(tile);
  }
};

// The bytes are a value parameter and so live in the coroutine itself. Nothing is awaited, which
// makes the result available as soon as the loader is called.
QCoro::Task<std::optional<QByteArray>> bytesNow(std::optional<QByteArray> bytes) { co_return bytes; }

QByteArray pdfWithPages(int pages) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setPageSize(QPageSize(QPageSize::A6));
  QPainter painter(&writer);
  for (int i = 0; i < pages; ++i) {
    // The writer starts with a page of its own, so a new one is asked for from the second round
    // on; otherwise the file would have one page too many.
    if (i) writer.newPage();
    painter.drawText(100, 100, QStringLiteral("page %1").arg(i + 1));
  }
  // Ending the painter completes the PDF in the buffer, so it has to happen before the bytes are
  // returned.
  painter.end();
  return bytes;
}

QByteArray pngOf(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::blue);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

}  // namespace

// --- math ---------------------------------------------------------------------------------------

TEST(MathBlock, FormulaStates) {
  const struct {
    const char *formula;
    MathFormulaView::State state;
  } cases[] = {
      {"", MathFormulaView::State::empty},
      {"   ", MathFormulaView::State::empty},
      {"x=\\frac{-b\\pm\\sqrt{b^2-4ac}}{2a}", MathFormulaView::State::typeset},
      {" \\sum_{i=1}^n i ", MathFormulaView::State::typeset},
      {"\\frac{1", MathFormulaView::State::invalid},
      {"\\def\\x{1}", MathFormulaView::State::invalid},
      {"}}}}", MathFormulaView::State::invalid},
  };
  for (const auto &c : cases) {
    MathFormulaView view;
    view.setFormula(QString::fromUtf8(c.formula));
    EXPECT_EQ(view.state(), c.state) << c.formula;
  }
  // The dialog's text is trimmed before it is stored, and text of spaces alone becomes empty.
  EXPECT_EQ(mathDialogResult(QStringLiteral("  x^2 \n")), QStringLiteral("x^2"));
  EXPECT_EQ(mathDialogResult(QStringLiteral("   ")), QString());
}

// The insert never replaces an empty paragraph, opens the dialog for the new block, and its answer
// is one more transaction; cancelling keeps the empty block with the caret in the paragraph.
TEST(MathBlock, InsertOpensTheDialogAndWritesItsAnswer) {
  // The first round answers with a formula, the second cancels.
  for (const std::optional<QString> &answer : {std::optional<QString>(QStringLiteral("a^2+b^2")), std::optional<QString>()}) {
    ScriptedDialog<QString> dialog;
    dialog.answer = answer;
    RichBlockServices services;
    // The answer is given inside the call that opens the dialog, so the insert and its answer are
    // both handled before the frame below.
    services.editFormula = [&dialog](QWidget *, QString formula, std::function<void(std::optional<QString>)> done) {
      dialog.opened.push_back(formula);
      done(dialog.answer);
    };
    AppBlockEditor e(pageWith(Json::array({paragraphJson("")})), SpanDecoratorSettings(), withServices(services));
    e.caret({0}, 0);
    const std::string before = e.json();
    insertMathAfterSelection(e.state, services, nullptr);
    e.frame();
    ASSERT_EQ(dialog.opened.size(), 1u);
    EXPECT_EQ(dialog.opened.front(), QString());
    if (!answer) {
      // A cancelled formula leaves the note as it was.
      EXPECT_EQ(e.json(), before);
      EXPECT_EQ(e.state.selection()->start(), Position(Path{0}, 0));
      continue;
    }
    // The empty paragraph stays at {0}, the formula comes after it, and a new paragraph at {2}
    // takes the caret.
    EXPECT_EQ(e.state.getNodeAtPath({0})->type(), QStringLiteral("paragraph"));
    EXPECT_EQ(e.state.getNodeAtPath({1})->type(), QStringLiteral("math"));
    EXPECT_EQ(e.state.getNodeAtPath({2})->type(), QStringLiteral("paragraph"));
    EXPECT_EQ(dataAt(e, {1})["formula"], toStd(*answer));
    EXPECT_EQ(e.state.selection()->start(), Position(Path{2}, 0));
  }
}

TEST(MathBlock, TapEditsWithOneUndoStep) {
  ScriptedDialog<QString> dialog;
  dialog.answer = QStringLiteral("\\alpha");
  RichBlockServices services;
  services.editFormula = [&dialog](QWidget *, QString formula, std::function<void(std::optional<QString>)> done) {
    dialog.opened.push_back(formula);
    done(dialog.answer);
  };
  AppBlockEditor e(pageWith(Json::parse(R"([{"type":"math","data":{"formula":"  x "}},{"type":"paragraph","data":{"delta":[]}}])")),
                   SpanDecoratorSettings(), withServices(services));
  const std::string before = e.json();
  auto *view = dynamic_cast<MathBlockWidget *>(e.viewOf({0}));
  ASSERT_TRUE(view);
  // A stored formula is typeset as stored, spaces included.
  EXPECT_EQ(view->formulaView().state(), MathFormulaView::State::typeset);
  ASSERT_TRUE(view->handleTap(view->getBlockRect(true).center(), {}));
  // The dialog receives the formula exactly as stored, with its spaces.
  ASSERT_EQ(dialog.opened, std::vector<QString>{QStringLiteral("  x ")});
  // The JSON of the page is saved before the tap, so undoing this one write must bring back even
  // the spaces of the old formula.
  EXPECT_EQ(dataAt(e, {0})["formula"], "\\alpha");
  e.state.undoManager().sealNewest();
  e.state.undoManager().undo();
  EXPECT_EQ(e.json(), before);
}

// --- location -----------------------------------------------------------------------------------

TEST(LocationBlock, InsertAfterTheDialogAndEditKeepsAnEmptyName) {
  // Each entry is what the dialog was opened with: none for a new location, the stored values for
  // an edit.
  std::vector<std::optional<LocationEdit>> opened;
  std::optional<LocationEdit> answer;
  RichBlockServices services;
  services.editLocation = [&](QWidget *, std::optional<LocationEdit> initial, std::function<void(std::optional<LocationEdit>)> done) {
    opened.push_back(initial);
    done(answer);
  };
  AppBlockEditor e(pageWith(Json::array({paragraphJson("")})), SpanDecoratorSettings(), withServices(services));
  e.caret({0}, 0);
  const std::string before = e.json();
  insertLocationAfterSelection(e.state, services, nullptr);  // cancelled
  EXPECT_EQ(e.json(), before);
  answer = LocationEdit{QStringLiteral("Dam"), 52.373, 4.8924};
  insertLocationAfterSelection(e.state, services, nullptr);
  e.frame();
  // The empty line the insert was chosen on becomes the location.
  ASSERT_EQ(e.state.getNodeAtPath({0})->type(), QStringLiteral("location"));
  // The comparison is exact, so a new location stores these three keys and no width or alignment.
  EXPECT_EQ(dataAt(e, {0}), Json::parse(R"({"lat":52.373,"lon":4.8924,"label":"Dam"})"));
  // The location used up the empty line, so the caret goes to a paragraph at {1}.
  EXPECT_EQ(e.state.selection()->start(), Position(Path{1}, 0));

  auto *card = dynamic_cast<LocationBlockWidget *>(e.viewOf({0}));
  ASSERT_TRUE(card);
  EXPECT_EQ(card->title(), QStringLiteral("Dam"));
  // With a name as title, the second line shows the coordinates with six decimals followed by the
  // location code.
  EXPECT_EQ(card->subtitle(), QStringLiteral("52.373000, 4.892400 · ") + locationCodeFor(52.373, 4.8924));
  // An empty name is a valid answer: it is stored as an empty text. The coordinates then move up
  // to the title, and the second line keeps just the code.
  answer = LocationEdit{QString(), 52.0, 4.0};
  card->edit();
  ASSERT_TRUE(opened.back().has_value());
  EXPECT_EQ(opened.back()->label, QStringLiteral("Dam"));
  EXPECT_EQ(dataAt(e, {0})["label"], "");
  e.frame();
  EXPECT_EQ(card->title(), QStringLiteral("52.000000, 4.000000"));
  EXPECT_EQ(card->subtitle(), locationCodeFor(52.0, 4.0));
}

TEST(LocationBlock, WidthAlignmentAndOneUndoPerDrag) {
  AppBlockEditor e(pageWith(Json::parse(R"([{"type":"location","data":{"lat":10.0,"lon":20.0,"width":1000}},
      {"type":"location","data":{"lat":10.0,"lon":20.0,"width":50,"align":"center"}},
      {"type":"location","data":{"lat":"north","lon":null,"width":"wide"}}])")));
  auto *wide = dynamic_cast<LocationBlockWidget *>(e.viewOf({0}));
  auto *small = dynamic_cast<LocationBlockWidget *>(e.viewOf({1}));
  auto *bad = dynamic_cast<LocationBlockWidget *>(e.viewOf({2}));
  ASSERT_TRUE(wide && small && bad);
  // Stored widths are kept within bounds when shown: 1000 becomes 520 and 50 becomes 160.
  EXPECT_EQ(wide->card().width(), 520);
  EXPECT_EQ(small->card().width(), 160);
  EXPECT_EQ(bad->card().width(), 300);  // unreadable values read as their defaults
  EXPECT_EQ(bad->title(), QStringLiteral("0.000000, 0.000000"));
  // Centred in the line.
  EXPECT_NEAR(small->card().center().x(), small->width() / 2, 1.0);

  // Pressing the highlighted button sets "left"; another sets itself.
  small->setAlign(QStringLiteral("center"));
  EXPECT_EQ(dataAt(e, {1})["align"], "left");
  small->setAlign(QStringLiteral("right"));
  EXPECT_EQ(dataAt(e, {1})["align"], "right");

  // A resize drag: controls appear on hover, the width follows, and the release stores once.
  e.frame();
  e.state.undoManager().sealNewest();
  const std::string before = e.json();
  // The count is taken before the drag, to tell one undo step from one step per mouse move.
  const size_t undos = e.state.undoManager().undoCount();
  wide->pointerHover(wide->card().center());
  ASSERT_TRUE(wide->controlsShown());
  const QPointF grip = wide->controls().handle().center();
  // Positions are relative to this grab point. The card is 520 px wide, so the last move gives 520
  // - 232.5 = 287.5, and the earlier move by 300 leaves no trace.
  ASSERT_TRUE(wide->dragStart(grip));
  wide->dragUpdate(grip - QPointF(300, 0));
  wide->dragUpdate(grip - QPointF(232.5, 0));
  EXPECT_EQ(e.json(), before);  // nothing stored while dragging
  wide->dragEnd(grip - QPointF(232.5, 0));
  const Json width = dataAt(e, {0})["width"];
  // The width is stored as a floating-point number even when it is whole.
  EXPECT_TRUE(width.is_number_float());
  EXPECT_EQ(width.get<double>(), 288.0);  // 287.5 rounds away from zero
  EXPECT_EQ(e.state.undoManager().undoCount(), undos + 1);
  e.state.undoManager().sealNewest();
  e.state.undoManager().undo();
  EXPECT_EQ(e.json(), before);
}

TEST(LocationBlock, MapTilesOnlyWithTheSetting) {
  auto tiles = std::make_shared<CountingTiles>();
  bool mapOn = false;
  RichBlockServices services;
  services.tileFetcher = tiles;
  // The setting is asked for through a function, so changing the variable changes the answer for
  // blocks that already exist.
  services.locationMap = [&mapOn] { return mapOn; };
  // The second and third blocks sit on the poles and the date line, where a Web Mercator row runs
  // off to infinity and a column can land one past the last. They check that tile numbers are kept
  // inside the world.
  AppBlockEditor e(pageWith(Json::parse(R"([{"type":"location","data":{"lat":52.37,"lon":4.89}},
      {"type":"location","data":{"lat":90.0,"lon":180.0}},{"type":"location","data":{"lat":-90.0,"lon":-180.0}}])")),
                   SpanDecoratorSettings(), withServices(services));
  EXPECT_TRUE(tiles->requested.empty());
  auto *card = dynamic_cast<LocationBlockWidget *>(e.viewOf({0}));
  ASSERT_TRUE(card);
  EXPECT_TRUE(card->mapRect().isEmpty());
  mapOn = true;
  // Changing the variable tells the blocks nothing, so they are marked for layout by hand before
  // the frame.
  for (int i = 0; i < 3; ++i) e.viewOf({i})->markNeedsLayout();
  e.frame();
  // The map is 24 px narrower than the card it sits in.
  EXPECT_EQ(card->mapRect().width(), card->card().width() - 24);
  ASSERT_FALSE(tiles->requested.empty());
  for (const QUrl &url : tiles->requested) {
    // Zoom 15, columns and rows inside the world.
    const QStringList parts = url.path().split(QLatin1Char('/'));
    // The path starts with a slash, so splitting gives an empty part first, then zoom, column and
    // row: four in all.
    ASSERT_EQ(parts.size(), 4) << url.toString().toStdString();
    EXPECT_EQ(parts[1], QStringLiteral("15"));
    EXPECT_GE(parts[2].toInt(), 0);
    // Zoom 15 has 2^15 = 32768 tiles along each side, so the highest index is 32767.
    EXPECT_LT(parts[2].toInt(), 32768);
    // The row is the last part of the path, so anything after a dot is cut off before it is read
    // as a number.
    EXPECT_LT(parts[3].section(QLatin1Char('.'), 0, 0).toInt(), 32768);
  }
  // The stored poles stay as they are.
  EXPECT_EQ(dataAt(e, {1})["lat"], 90.0);
}

// --- attachments --------------------------------------------------------------------------------

TEST(AttachmentBlock, SizeTextIconAndPictureTest) {
  // Kilobytes are rounded to whole numbers: 1536 / 1024 = 1.5 gives "2 KB". The unit depends on
  // the bytes and not on the rounded number, so 1048575 still reads "1024 KB". Megabytes carry one
  // decimal and are the largest unit, so 2 GiB reads "2048.0 MB".
  const struct {
    qint64 bytes;
    const char *text;
  } sizes[] = {{0, "0 B"}, {1023, "1023 B"}, {1024, "1 KB"}, {1536, "2 KB"}, {1048575, "1024 KB"},
               {1048576, "1.0 MB"}, {26214400, "25.0 MB"}, {2147483648LL, "2048.0 MB"}};
  for (const auto &c : sizes) EXPECT_EQ(attachmentHumanSize(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
  EXPECT_TRUE(attachmentIsPicture(QStringLiteral("image/png")));
  // SVG has an image type but is not treated as a picture; the preview rule below covers it
  // instead.
  EXPECT_FALSE(attachmentIsPicture(QStringLiteral("image/svg+xml")));
  EXPECT_FALSE(attachmentIsPicture(QStringLiteral("application/pdf")));
  EXPECT_EQ(attachmentIconFor(QStringLiteral("application/json")), QStringLiteral("description"));
  EXPECT_EQ(attachmentIconFor(QStringLiteral("audio/ogg")), QStringLiteral("music_note"));
}

// The preview rule: kind × size × setting × window width, and the too-large note beside it.
TEST(AttachmentBlock, PreviewRule) {
  using M = AttachmentPreviewMode;
  const qint64 limit = kAttachmentPreviewLimit;
  const struct {
    const char *mime;
    qint64 size;
    bool loader;
    M mode;
    double window;
    bool preview;
    bool tooLarge;
  } cases[] = {
      {"application/pdf", 1000, true, M::wideOnly, 800, true, false},
      {"application/pdf", 1000, true, M::wideOnly, 700, false, false},
      {"application/pdf", 1000, true, M::wideOnly, 720, true, false},
      {"application/pdf", 1000, true, M::never, 1600, false, false},
      {"application/pdf", 1000, false, M::always, 1600, false, false},
      {"image/svg+xml", 1000, true, M::always, 300, true, false},
      {"text/plain", limit, true, M::always, 300, true, false},
      {"text/plain", limit + 1, true, M::always, 300, false, true},
      {"application/json", 10, true, M::always, 300, true, false},
      {"audio/mpeg", 10, true, M::always, 1600, false, false},
      {"audio/mpeg", limit * 2, true, M::always, 1600, false, false},
      {"video/mp4", 10, true, M::always, 1600, false, false},
      {"application/zip", 10, true, M::always, 1600, false, false},
      {"application/pdf", limit + 1, true, M::never, 1600, false, true},
  };
  for (const auto &c : cases) {
    const QString mime = QString::fromUtf8(c.mime);
    EXPECT_EQ(attachmentCanPreview(mime, c.size, c.loader, c.mode, c.window), c.preview) << c.mime << " " << c.size;
    EXPECT_EQ(attachmentTooLargeForPreview(mime, c.size), c.tooLarge) << c.mime << " " << c.size;
  }
}

TEST(AttachmentBlock, TextCutAndPdfPageLimit) {
  // Text of exactly the limit passes unchanged. One character more, 20001, is cut to 20000 and
  // gets an ellipsis on a line of its own.
  const QString exact(kAttachmentTextPreviewUnits, QLatin1Char('a'));
  EXPECT_EQ(attachmentPreviewText(exact.toUtf8()), exact);
  const QString text = attachmentPreviewText(QByteArray(20001, 'b'));
  EXPECT_EQ(text, QString(20000, QLatin1Char('b')) + QStringLiteral("\n…"));
  // Malformed UTF-8 is replaced, not rejected.
  EXPECT_EQ(attachmentPreviewText(QByteArray("ok\xff\xfe!")), QStringLiteral("ok\uFFFD\uFFFD!"));

  // Twelve pages are cut to five and two pages stay two. Bytes that merely begin like a PDF give
  // an empty list.
  EXPECT_EQ(renderPdfPagesNow(pdfWithPages(12), 200).size(), 5);
  EXPECT_EQ(renderPdfPagesNow(pdfWithPages(2), 200).size(), 2);
  EXPECT_TRUE(renderPdfPagesNow(QByteArray("%PDF-1.4 not really"), 200).isEmpty());
}

TEST(AttachmentBlock, SvgRasterizerSizesAndRefusals) {
  const QByteArray svg(R"(<svg xmlns="http://www.w3.org/2000/svg" width="10.2" height="5"><rect width="10" height="5"/></svg>)");
  const std::optional<QByteArray> png = rasterizeSvg(svg);
  ASSERT_TRUE(png);
  const QImage image = QImage::fromData(*png);
  // The drawing is rendered at three times its size and rounded: 10.2 * 3 = 30.6 becomes 31, and 5
  // * 3 = 15.
  EXPECT_EQ(image.size(), QSize(31, 15));
  // Text that is no SVG and a drawing without width both give no result.
  EXPECT_FALSE(rasterizeSvg(QByteArray("not svg at all")));
  EXPECT_FALSE(rasterizeSvg(QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" width="0" height="5"/>)")));
  // A drawing that claims to be enormous is drawn within the bound instead of allocated whole.
  const std::optional<QImage> huge = rasterizeSvgImage(
      QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" width="900000" height="900000"><rect width="10" height="10"/></svg>)"));
  ASSERT_TRUE(huge);
  EXPECT_LE(huge->width(), kSvgRasterMaxSide);
}

// Which view a block shows, from its type, its loader and the answer of that loader.
TEST(AttachmentBlock, ViewChoice) {
  std::map<QString, std::optional<QByteArray>> files{{QStringLiteral("a.png"), pngOf(800, 400)},
                                                     {QStringLiteral("b.png"), QByteArray("not a picture")},
                                                     {QStringLiteral("c.txt"), QByteArray("line one\nline two")},
                                                     {QStringLiteral("gone.pdf"), std::nullopt}};
  RichBlockServices services;
  services.attachmentPreview = [] { return AttachmentPreviewMode::always; };
  // The map is captured by reference, and looking up an unknown path adds an entry without bytes,
  // so paths not listed above answer as missing files.
  services.loadBytes = [&files](QString path) { return bytesNow(files[path]); };
  AppBlockEditor e(pageWith(Json::parse(R"([
      {"type":"attachment","data":{"storage_path":"a.png","mime":"image/png","file_name":"a.png","size_bytes":10}},
      {"type":"attachment","data":{"storage_path":"b.png","mime":"image/png","file_name":"b.png","size_bytes":10}},
      {"type":"attachment","data":{"storage_path":"c.txt","mime":"text/plain","file_name":"c.txt","size_bytes":17}},
      {"type":"attachment","data":{"storage_path":"gone.pdf","mime":"application/pdf","file_name":"gone.pdf","size_bytes":17}},
      {"type":"attachment","data":{"storage_path":"z.zip","mime":"application/zip","size_bytes":99}},
      {"type":"attachment","data":{"storage_path":7,"mime":["x"],"file_name":null,"size_bytes":"big","width":"wide"}}])")),
                   SpanDecoratorSettings(), withServices(services));
  e.frame();
  using S = AttachmentBlockWidget::Shown;
  // A picture that cannot be decoded and a file that cannot be loaded fall back to the card, as
  // does a type without a preview. The last block has wrong types in nearly all its fields and
  // must still show a card.
  const S expected[] = {S::picture, S::card, S::preview, S::card, S::card, S::card};
  for (int i = 0; i < 6; ++i) {
    auto *view = dynamic_cast<AttachmentBlockWidget *>(e.viewOf({i}));
    ASSERT_TRUE(view) << i;
    // The enum values are compared as int so that a failure prints readable numbers.
    EXPECT_EQ(int(view->shown()), int(expected[i])) << i;
  }
  auto *picture = dynamic_cast<AttachmentBlockWidget *>(e.viewOf({0}));
  // The 800 x 400 picture is limited by its width: 520 / 800 = 0.65, and 400 * 0.65 = 260.
  EXPECT_EQ(picture->pictureRect().size(), QSizeF(520, 260));  // natural size within 520 × 360
  auto *text = dynamic_cast<AttachmentBlockWidget *>(e.viewOf({2}));
  EXPECT_EQ(text->previewText(), QStringLiteral("line one\nline two"));
}

// A text preview wraps its long lines at the box's width, as text in a paragraph does: a file of
// one long line stands taller than one of a short line, up to the box's 320 px.
TEST(AttachmentBlock, ATextPreviewWrapsItsLongLines) {
  // Six characters repeated 40 times make 240, the size stored for the second file.
  const QByteArray longLine = QByteArray("words ").repeated(40);
  std::map<QString, QByteArray> files{{QStringLiteral("short.txt"), QByteArray("short")}, {QStringLiteral("long.txt"), longLine}};
  RichBlockServices services;
  services.attachmentPreview = [] { return AttachmentPreviewMode::always; };
  services.loadBytes = [&files](QString path) { return bytesNow(files[path]); };
  AppBlockEditor e(pageWith(Json::parse(R"([
      {"type":"attachment","data":{"storage_path":"short.txt","mime":"text/plain","file_name":"short.txt","size_bytes":5}},
      {"type":"attachment","data":{"storage_path":"long.txt","mime":"text/plain","file_name":"long.txt","size_bytes":240}}])")),
                   SpanDecoratorSettings(), withServices(services), QSize(420, 700));
  e.frame();
  auto *shortView = dynamic_cast<AttachmentBlockWidget *>(e.viewOf({0}));
  auto *longView = dynamic_cast<AttachmentBlockWidget *>(e.viewOf({1}));
  ASSERT_TRUE(shortView && longView);
  ASSERT_EQ(int(longView->shown()), int(AttachmentBlockWidget::Shown::preview));
  // 240 characters of 12.5 px JetBrains Mono (7.5 px each) in a box of at most 400 px: five lines
  // or more, each 12.5 × 1.45 px high.
  EXPECT_GE(longView->height() - shortView->height(), 4 * 12.5 * 1.45 - 1);
}

// A picture without a stored width keeps its natural size within 520 × 360, and within the
// editor's width when that is narrower: it never runs out of the editor.
TEST(AttachmentBlock, PictureWithoutWidthFitsTheEditor) {
  RichBlockServices services;
  services.loadBytes = [](QString) { return bytesNow(pngOf(720, 360)); };
  // At 900 px the limit of 520 decides; at 420 and 240 the editor's own width does.
  for (int editorWidth : {900, 420, 240}) {
    AppBlockEditor e(pageWith(Json::parse(R"([
        {"type":"attachment","data":{"storage_path":"a.png","mime":"image/png","file_name":"a.png","size_bytes":10}}])")),
                     SpanDecoratorSettings(), withServices(services), QSize(editorWidth, 600));
    e.frame();
    auto *view = dynamic_cast<AttachmentBlockWidget *>(e.viewOf({0}));
    ASSERT_TRUE(view) << editorWidth;
    ASSERT_EQ(int(view->shown()), int(AttachmentBlockWidget::Shown::picture)) << editorWidth;
    const QRectF shown = view->pictureRect();
    EXPECT_LE(shown.width(), 520) << editorWidth;
    // The right edge is mapped to viewport coordinates first, so the block's own offset in the
    // editor is counted.
    EXPECT_LE(view->mapToGlobal(shown.topRight()).x(), e.editor->viewport()->width()) << editorWidth;
    // The source is 720 x 360, so the two-to-one shape must survive whichever limit applied.
    EXPECT_DOUBLE_EQ(shown.height() * 2, shown.width()) << editorWidth;
    if (editorWidth == 900) { EXPECT_EQ(shown.size(), QSizeF(520, 260)); }
  }
}

TEST(AttachmentBlock, PictureResizeAndAlignment) {
  RichBlockServices services;
  services.loadBytes = [](QString) { return bytesNow(pngOf(400, 200)); };
  AppBlockEditor e(pageWith(Json::parse(R"([
      {"type":"attachment","data":{"storage_path":"a.png","mime":"image/png","file_name":"a.png","size_bytes":10,"width":300}}])")),
                   SpanDecoratorSettings(), withServices(services));
  e.frame();
  auto *view = dynamic_cast<AttachmentBlockWidget *>(e.viewOf({0}));
  ASSERT_TRUE(view);
  ASSERT_EQ(int(view->shown()), int(AttachmentBlockWidget::Shown::picture));
  // The stored width of 300 sets the size, and the height follows the 400 x 200 picture.
  EXPECT_EQ(view->pictureRect().size(), QSizeF(300, 150));
  e.state.undoManager().sealNewest();
  const std::string before = e.json();
  view->pointerHover(view->pictureRect().center());
  ASSERT_TRUE(view->controlsShown());
  const QPointF grip = view->controls().handle().center();
  ASSERT_TRUE(view->dragStart(grip));
  view->dragUpdate(grip - QPointF(1000, 0));  // stops at the minimum
  e.frame();
  EXPECT_EQ(view->pictureRect().width(), 80);
  // The release is back at the grab point, yet 80 is stored: the last update decides the width and
  // not the place of the release.
  view->dragEnd(grip);
  EXPECT_TRUE(dataAt(e, {0})["width"].is_number_float());
  EXPECT_EQ(dataAt(e, {0})["width"].get<double>(), 80.0);
  // "Midden" twice leaves "left".
  view->setAlign(QStringLiteral("center"));
  view->setAlign(QStringLiteral("center"));
  EXPECT_EQ(dataAt(e, {0})["align"], "left");
  e.state.undoManager().sealNewest();
  // Three undos match three writes: the resize, the first alignment and the second one.
  for (int i = 0; i < 3; ++i) e.state.undoManager().undo();
  EXPECT_EQ(e.json(), before);
}

namespace {
class RecordingHandOff final : public FileHandOff {
 public:
  QString path;
  QByteArray bytes;
  bool existed = false;
  QCoro::Task<bool> handOff(QString file, QString) override {
    path = file;
    // The file is read during the hand-over, because its folder is removed once the download is
    // finished.
    QFile f(file);
    existed = f.open(QIODevice::ReadOnly);
    bytes = f.readAll();
    co_return true;
  }
};
}  // namespace

// A download never writes outside its own new folder, whatever the stored file name says.
TEST(AttachmentBlock, DownloadWritesAPlainNameInAPrivateFolder) {
  // The names climb out of a folder, start at the root, mix both kinds of slash, consist of dots
  // alone, or are plain.
  for (const char *name : {"../../x", "/etc/passwd", "a/b\\..\\c.txt", "..", "report.pdf"}) {
    RecordingHandOff handOff;
    auto task = downloadAttachmentBytes(handOff, QByteArray("data"), QString::fromUtf8(name), QStringLiteral("text/plain"));
    // Runs the event loop until the download has finished, including the removal of its folder,
    // which the last check relies on.
    QCoro::waitFor(task);
    ASSERT_TRUE(handOff.existed) << name;
    EXPECT_EQ(handOff.bytes, QByteArray("data"));
    const QFileInfo info(handOff.path);
    EXPECT_FALSE(info.fileName().contains(QLatin1Char('/'))) << name;
    EXPECT_NE(info.fileName(), QStringLiteral(".."));
    // The file must lie somewhere below the temporary folder but not directly in it.
    EXPECT_TRUE(info.absolutePath().startsWith(QDir::tempPath())) << handOff.path.toStdString();
    EXPECT_NE(QDir(info.absolutePath()), QDir(QDir::tempPath()));
    // The private folder is gone afterwards.
    EXPECT_FALSE(QFileInfo::exists(handOff.path));
  }
}

// --- diagrams -----------------------------------------------------------------------------------

TEST(MermaidBlock, SizesFirstLineAndLiveAddress) {
  // The view box decides when it is there, even next to a width in percent, and its numbers may be
  // separated by spaces or commas. Without one the width and height count, with or without "px". A
  // zero width gives no size.
  EXPECT_EQ(mermaidSvgSize(QStringLiteral(R"(<svg viewBox="0 0 800 600" width="100%">)")), QSizeF(800, 600));
  EXPECT_EQ(mermaidSvgSize(QStringLiteral(R"(<svg viewBox="-8,-8,400,2000">)")), QSizeF(400, 2000));
  EXPECT_EQ(mermaidSvgSize(QStringLiteral(R"(<svg width="120px" height="30">)")), QSizeF(120, 30));
  EXPECT_FALSE(mermaidSvgSize(QStringLiteral(R"(<svg viewBox="0 0 0 10">)")));
  EXPECT_FALSE(mermaidSvgSize(QStringLiteral("<html>")));
  // Of the 416 px offered, 400 are used, so 800 x 600 is halved to 400 x 300.
  EXPECT_EQ(mermaidDiagramSize(QSizeF(800, 600), 416), QSizeF(400, 300));
  // A tall drawing is limited by its height instead: 2000 px comes down to 420.
  EXPECT_EQ(mermaidDiagramSize(QSizeF(400, 2000), 416).height(), 420);
  // Blank lines are skipped and the first line with text is trimmed.
  EXPECT_EQ(mermaidFirstLine(QStringLiteral("\n   \n  graph TD  \nA-->B")), QStringLiteral("graph TD"));
  const QString url = mermaidLiveEditorUrl(QStringLiteral("graph TD"), QStringLiteral("https://live.example"));
  ASSERT_TRUE(url.startsWith(QStringLiteral("https://live.example/edit#base64:")));
  // The source travels in the fragment as base64 of a small JSON object, so decoding what follows
  // the marker must give that object back.
  EXPECT_EQ(QByteArray::fromBase64(url.section(QStringLiteral("base64:"), 1).toLatin1()),
            QByteArray(R"({"code":"graph TD","mermaid":{"theme":"default"}})"));
}

namespace {
// A renderer whose answers arrive when the test's clock says so.
struct SlowRenderer {
  // Set by the test after the editor exists, because the editor owns the clock but needs the
  // renderer's services while it is being built. It must be set before a delayed answer is asked
  // for.
  FakeClock *clock = nullptr;
  int svgDelayMs = 0;
  std::vector<QString> svgRequests, pngRequests;
  // The functions capture this object, so it has to outlive the renderer it returns.
  std::shared_ptr<MermaidRenderer> make() {
    auto renderer = std::make_shared<MermaidRenderer>();
    renderer->renderSvg = [this](QString source) -> QCoro::Task<std::optional<QString>> {
      svgRequests.push_back(source);
      // With no delay the answer is given at once and the clock is never touched.
      if (svgDelayMs) co_await clock->sleep(svgDelayMs);
      co_return QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 200 100"><rect width="200" height="100"/></svg>)");
    };
    renderer->renderPng = [this](QString source) -> QCoro::Task<std::optional<QByteArray>> {
      pngRequests.push_back(source);
      co_return pngOf(200, 100);
    };
    return renderer;
  }
};
}  // namespace

TEST(MermaidBlock, OneRequestAfterTheDebounceAndUndoNeedsNone) {
  SlowRenderer slow;
  RichBlockServices services;
  services.mermaid = slow.make();
  AppBlockEditor e(pageWith(Json::array({paragraphJson("x")})), SpanDecoratorSettings(), withServices(services));
  slow.clock = &e.clock;
  e.caret({0}, 1);
  insertMermaidAfterSelection(e.state);
  e.frame();
  ASSERT_TRUE(isMermaidBlock(*e.state.getNodeAtPath({1})));
  EXPECT_EQ(e.state.selection()->start(), Position(Path{1}, 0));
  // The pause is 700 ms: at 699 nothing may have been sent, and one millisecond later there is
  // exactly one request.
  e.clock.advance(699);
  e.frame();
  EXPECT_TRUE(slow.svgRequests.empty());
  e.clock.advance(1);
  e.frame();
  ASSERT_EQ(slow.svgRequests.size(), 1u);
  // The source that belongs to the drawing is stored beside it, which is how a later change of
  // source can be told from the drawn one.
  EXPECT_EQ(dataAt(e, {1})["mermaid_svg_code"], MermaidKeys::sample);
  e.frame();
  auto *view = dynamic_cast<MermaidCodeBlockWidget *>(e.viewOf({1}));
  ASSERT_TRUE(view);
  EXPECT_EQ(slow.pngRequests.size(), 1u);
  EXPECT_TRUE(view->diagramShown());

  // One character more: the diagram goes at once; undo within the pause brings it back unasked.
  e.state.undoManager().sealNewest();
  Transaction typing = e.state.transaction();
  // The added character makes the source differ from the stored one, so the old drawing no longer
  // fits it.
  typing.insertText(e.state.getNodeAtPath({1}), 0, QStringLiteral("%"));
  e.state.apply(std::move(typing));
  e.frame();
  EXPECT_FALSE(view->diagramShown());
  // 300 ms is well inside the pause of 700, so the undo comes before the changed source would be
  // sent.
  e.clock.advance(300);
  e.state.undoManager().sealNewest();
  e.state.undoManager().undo();
  e.frame();
  // Long enough for any pause still running to end; the counts below must stay at one.
  e.clock.advance(1000);
  e.frame();
  EXPECT_TRUE(view->diagramShown());
  EXPECT_EQ(slow.svgRequests.size(), 1u);
  EXPECT_EQ(slow.pngRequests.size(), 1u);
}

TEST(MermaidBlock, StaleAnswersAreDroppedAndBlankSourcesNeverSent) {
  SlowRenderer slow;
  RichBlockServices services;
  services.mermaid = slow.make();
  // The second block holds spaces and a line break. The request list after the pause must contain
  // the first block's source alone.
  AppBlockEditor e(pageWith(Json::parse(R"([{"type":"code","data":{"language":"mermaid","delta":[{"insert":"graph LR"}]}},
      {"type":"code","data":{"language":"mermaid","delta":[{"insert":"  \n "}]}}])")),
                   SpanDecoratorSettings(), withServices(services));
  slow.clock = &e.clock;
  slow.svgDelayMs = 500;
  e.clock.advance(700);
  e.frame();
  ASSERT_EQ(slow.svgRequests, std::vector<QString>{QStringLiteral("graph LR")});
  // The source changes while the answer is on its way: that answer is not stored.
  Transaction typing = e.state.transaction();
  // Offset 8 is the end of "graph LR", so the new source is "graph LR A".
  typing.insertText(e.state.getNodeAtPath({0}), 8, QStringLiteral(" A"));
  e.state.apply(std::move(typing));
  // The first answer arrives now, 500 ms after its request, and finds a source it was not made
  // for. The new source's own pause of 700 ms is still running.
  e.clock.advance(500);
  e.frame();
  EXPECT_FALSE(dataAt(e, {0}).contains("mermaid_svg"));
  // The new source is sent after its own pause and stored.
  e.clock.advance(700);
  e.frame();
  e.clock.advance(500);
  e.frame();
  EXPECT_EQ(dataAt(e, {0})["mermaid_svg_code"], "graph LR A");
  // Two requests in total: the dropped answer caused no extra one, and the blank block sent
  // nothing.
  EXPECT_EQ(slow.svgRequests.size(), 2u);
}

// The view button of a diagram that cannot be drawn says why in the block, until the source changes.
TEST(MermaidBlock, TheViewButtonSaysWhyWhenNoDrawingCanBeHad) {
  const QString noRenderer = QStringLiteral("The diagram cannot be drawn here: no diagram renderer is available.");
  const QString failed =
      QStringLiteral("The diagram could not be drawn: the renderer did not answer or the source has an error.");
  const struct {
    const char *name;
    // A function and not a ready object, so each case builds its renderer when it is run.
    std::function<std::shared_ptr<MermaidRenderer>()> renderer;
    MermaidCodeBlockWidget::Notice notice;
    QString text;
  } cases[] = {
      {"no renderer", [] { return std::shared_ptr<MermaidRenderer>(); }, MermaidCodeBlockWidget::Notice::noRenderer, noRenderer},
      {"no answer",
       [] {
         auto renderer = std::make_shared<MermaidRenderer>();
         renderer->renderSvg = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
         return renderer;
       },
       MermaidCodeBlockWidget::Notice::renderFailed, failed},
      {"a failure",
       [] {
         auto renderer = std::make_shared<MermaidRenderer>();
         // A renderer that throws must be handled like one that gives no answer; the exception may
         // not escape into the editor.
         renderer->renderSvg = [](QString) -> QCoro::Task<std::optional<QString>> { throw std::runtime_error("501"); };
         return renderer;
       },
       MermaidCodeBlockWidget::Notice::renderFailed, failed},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    RichBlockServices services;
    services.mermaid = c.renderer();
    AppBlockEditor e(pageWith(Json::parse(R"([{"type":"code","data":{"language":"mermaid","delta":[{"insert":"graph TD; A-->B"}]}}])")),
                     SpanDecoratorSettings(), withServices(services));
    auto *view = dynamic_cast<MermaidCodeBlockWidget *>(e.viewOf({0}));
    ASSERT_TRUE(view);
    const qreal before = view->height();
    EXPECT_EQ(view->notice(), MermaidCodeBlockWidget::Notice::none);
    // A real click through the viewport, so the path from the mouse to the block's button is
    // covered too.
    QTest::mouseClick(e.editor->viewport(), Qt::LeftButton, {}, view->mapToGlobal(view->viewButtonRect().center()).toPoint());
    e.frame();
    e.frame();
    view = dynamic_cast<MermaidCodeBlockWidget *>(e.viewOf({0}));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->notice(), c.notice);
    EXPECT_EQ(view->noticeText(), c.text);
    EXPECT_FALSE(view->noticeRect().isEmpty());
    EXPECT_GT(view->height(), before) << "the message takes its own line in the block";

    // An edit of the source may mend it: the message goes.
    Transaction typing = e.state.transaction();
    // Offset 15 is the end of "graph TD; A-->B".
    typing.insertText(e.state.getNodeAtPath({0}), 15, QStringLiteral(" B-->C"));
    e.state.apply(std::move(typing));
    e.frame();
    EXPECT_EQ(view->notice(), MermaidCodeBlockWidget::Notice::none);
    EXPECT_TRUE(view->noticeRect().isEmpty());
  }
}

// Without a picture from the renderer the view button opens the drawing on the page's white area,
// under a bar with the way back, the diagram's first line and the download.
TEST(MermaidBlock, TheViewerShowsTheDrawingOnAWhiteArea) {
  auto renderer = std::make_shared<MermaidRenderer>();
  renderer->renderSvg = [](QString) -> QCoro::Task<std::optional<QString>> {
    co_return QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 200 100"><rect width="200" height="100"/></svg>)");
  };
  // No picture comes back, which forces the viewer to draw from the SVG.
  renderer->renderPng = [](QString) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; };
  RichBlockServices services;
  services.mermaid = renderer;
  AppBlockEditor e(pageWith(Json::parse(R"([{"type":"code","data":{"language":"mermaid","delta":[{"insert":"graph TD; A-->B"}]}}])")),
                   SpanDecoratorSettings(), withServices(services));
  auto *view = dynamic_cast<MermaidCodeBlockWidget *>(e.viewOf({0}));
  ASSERT_TRUE(view);
  QTest::mouseClick(e.editor->viewport(), Qt::LeftButton, {}, view->mapToGlobal(view->viewButtonRect().center()).toPoint());
  QWidget *page = nullptr;
  // The page opens some time after the click, so frames are run until a visible one turns up. It
  // is searched for below all top-level windows by object name, since it need not be a child of
  // the editor.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    e.frame();
    // A page over the editor's window.
    for (QWidget *top : QApplication::topLevelWidgets())
      for (QWidget *shown : top->findChildren<QWidget *>(QStringLiteral("mermaidViewer")))
        if (shown->isVisible()) page = shown;
    return page != nullptr;
  }));
  auto *title = page->findChild<QLabel *>(QStringLiteral("mermaidViewerTitle"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), QStringLiteral("graph TD; A-->B"));
  auto *download = page->findChild<QToolButton *>(QStringLiteral("mermaidViewerDownload"));
  ASSERT_NE(download, nullptr);
  EXPECT_EQ(download->toolTip(), QStringLiteral("Download as SVG"));

  auto *area = page->findChild<QWidget *>(QStringLiteral("mermaidViewerArea"));
  ASSERT_NE(area, nullptr);
  const QImage shown = area->grab().toImage();
  // The margin round the drawing is white; the drawing itself shows in the middle.
  EXPECT_EQ(shown.pixelColor(4, 4), QColor(Qt::white));
  EXPECT_EQ(shown.pixelColor(shown.width() - 5, shown.height() - 5), QColor(Qt::white));
  // The rectangle has no fill of its own, and SVG then fills it with black, so the middle of the
  // area must be dark while the corners are white.
  EXPECT_LT(shown.pixelColor(shown.width() / 2, shown.height() / 2).lightness(), 60);
  page->close();
}

// --- boards -------------------------------------------------------------------------------------

namespace {
// Both items sit in the first stage and the second stage is empty, which lets a test move an item
// over or reorder the two. The first item also has a label and a finished sub-item.
Json boardFixture() {
  return Json::parse(R"({"type":"board","data":{"view":"list","collapsed":false,"name":"Sprint","stages":[
      {"id":"s1","name":"Todo","collapsed":false},{"id":"s2","name":"Done","collapsed":false}],
      "labels":[{"id":"l1","name":"bug","color":4294198070}],
      "items":[{"id":"i1","text":"First","stageId":"s1","labelId":"l1","order":0,"subItems":[{"id":"u1","text":"sub","done":true}]},
               {"id":"i2","text":"Second","stageId":"s1","order":1,"subItems":[]}]}})");
}
}  // namespace

TEST(BoardBlock, ColourReading) {
  const struct {
    std::optional<QString> text;
    std::optional<QRgb> rgb;
  } cases[] = {{std::nullopt, std::nullopt},          {QString(), std::nullopt},
               {QStringLiteral("0x80FF0000"), 0xFFFF0000}, {QStringLiteral("#00ff00"), 0xFF00FF00},
               {QStringLiteral("0xFF12345"), std::nullopt}, {QStringLiteral("0xGG0000"), std::nullopt}};
  for (const auto &c : cases) {
    const std::optional<QColor> color = boardFillColor(c.text);
    EXPECT_EQ(color.has_value(), c.rgb.has_value()) << c.text.value_or(QStringLiteral("none")).toStdString();
    if (color && c.rgb) {
      EXPECT_EQ(color->rgba(), *c.rgb);
    }
  }
}

TEST(BoardBlock, ControlsEditThroughOneTransactionEach) {
  AppBlockEditor e(pageWith(Json::array({boardFixture()})));
  auto *board = dynamic_cast<BoardBlockWidget *>(e.viewOf({0}));
  ASSERT_TRUE(board && board->readable());
  e.state.undoManager().sealNewest();
  const std::string before = e.json();
  const BoardBlockWidget::Spot *next = board->spot(BoardBlockWidget::Part::itemNext, QStringLiteral("i2"));
  ASSERT_TRUE(next);
  // The first stage has no "previous" button; the last stage none for "next".
  EXPECT_FALSE(board->spot(BoardBlockWidget::Part::itemPrev, QStringLiteral("i2")));
  board->activate(*next);
  EXPECT_EQ(dataAt(e, {0})["items"][1]["stageId"], "s2");
  // The frame brings the board up to date with the edit before its spots are looked up again.
  e.frame();
  const BoardBlockWidget::Spot *toggle = board->spot(BoardBlockWidget::Part::viewBoard);
  ASSERT_TRUE(toggle);
  board->activate(*toggle);
  EXPECT_EQ(dataAt(e, {0})["view"], "board");
  e.state.undoManager().sealNewest();
  // Two undos for the two edits: the view first, then the item's move.
  e.state.undoManager().undo();
  e.state.undoManager().undo();
  EXPECT_EQ(e.json(), before);
  // Collapsed: only the toolbar, without the view selector.
  board->activate(*board->spot(BoardBlockWidget::Part::toggleBoard));
  e.frame();
  EXPECT_FALSE(board->spot(BoardBlockWidget::Part::viewList));
  EXPECT_FALSE(board->spot(BoardBlockWidget::Part::itemText));
}

// Undoing an item deletion puts back only that item; edits made since (here a merged rename)
// stay. A stage deleted after its question is read again: gone meanwhile, nothing happens.
TEST(BoardBlock, UndoAndStageDeletionKeepNewerEdits) {
  // The callbacks are kept here instead of being run at once, so the board can be changed between
  // the question and its answer.
  std::function<void()> undo;
  std::function<void(bool)> answerQuestion;
  RichBlockServices services;
  services.showActionMessage = [&undo](const QString &text, const QString &action, std::function<void()> run) {
    EXPECT_EQ(text, QStringLiteral("\"First\" verwijderd"));
    EXPECT_EQ(action, QStringLiteral("Ongedaan maken"));
    undo = std::move(run);
  };
  services.confirm = [&answerQuestion](QWidget *, QString title, QString body, std::function<void(bool)> done) {
    EXPECT_EQ(title, QStringLiteral("Fase \"Todo\" verwijderen?"));
    // By then "First" has been deleted for the second time, so one item is left in the stage.
    EXPECT_EQ(body, QStringLiteral("1 item(s) gaan naar de naburige fase."));
    answerQuestion = std::move(done);
  };
  AppBlockEditor e(pageWith(Json::array({boardFixture()})), SpanDecoratorSettings(), withServices(services));
  auto *board = dynamic_cast<BoardBlockWidget *>(e.viewOf({0}));
  ASSERT_TRUE(board);
  board->deleteItem(QStringLiteral("i1"));
  ASSERT_TRUE(undo);
  // The deletion is written straight away; the message offers a way back and does not wait for an
  // answer.
  EXPECT_EQ(dataAt(e, {0})["items"].size(), 1u);
  // Another device renames the second item meanwhile.
  ASSERT_TRUE(editBoard(e.state, e.state.getNodeAtPath({0}), [](BoardData &b) {
    return boardEditItemText(b, QStringLiteral("i2"), QStringLiteral("Renamed"));
  }));
  undo();
  const Json items = dataAt(e, {0})["items"];
  ASSERT_EQ(items.size(), 2u);
  // The restored item is back in its old place before the renamed one.
  EXPECT_EQ(items[0]["id"], "i1");
  EXPECT_EQ(items[1]["text"], "Renamed");

  board->deleteItem(QStringLiteral("i1"));
  board->deleteStage(QStringLiteral("s1"));
  ASSERT_TRUE(answerQuestion);
  // While the question is open the stage goes away elsewhere.
  ASSERT_TRUE(editBoard(e.state, e.state.getNodeAtPath({0}), [](BoardData &b) { return boardDeleteStage(b, QStringLiteral("s1")); }));
  // Saved after the other deletion, so that a late "yes" can be shown to change nothing at all.
  const std::string afterElsewhere = e.json();
  answerQuestion(true);
  EXPECT_EQ(e.json(), afterElsewhere);
}

TEST(BoardBlock, UnreadableDataShowsTheErrorStateAndWritesNothing) {
  // The stages are a text and an item's id is a number, so the data cannot be read as a board.
  AppBlockEditor e(pageWith(Json::parse(R"([{"type":"board","data":{"stages":"many","items":[{"id":3}]}}])")));
  auto *board = dynamic_cast<BoardBlockWidget *>(e.viewOf({0}));
  ASSERT_TRUE(board);
  EXPECT_FALSE(board->readable());
  const std::string before = e.json();
  // The edit reports failure, so the unreadable data is kept as it is and not replaced by an empty
  // board.
  EXPECT_FALSE(editBoard(e.state, e.state.getNodeAtPath({0}), [](BoardData &b) { return boardToggleCollapsed(b); }));
  EXPECT_EQ(e.json(), before);
  // The error state still has something to press, and a tap on it is handled by the block.
  EXPECT_TRUE(board->handleTap(board->spots().front().rect.center(), {}));
}

// A picture of every new block for a person to look at (tests/output/rich_blocks.png).
TEST(RichBlocksPicture, EveryBlockDrawn) {
  RichBlockServices services;
  services.attachmentPreview = [] { return AttachmentPreviewMode::always; };
  services.locationMap = [] { return true; };
  services.tileFetcher = std::make_shared<CountingTiles>();
  const QByteArray svg(R"(<svg xmlns="http://www.w3.org/2000/svg" width="120" height="60"><circle cx="30" cy="30" r="25" fill="orange"/></svg>)");
  // The ending of the path picks the bytes, and paths with other endings get a small JSON text.
  services.loadBytes = [svg](QString path) {
    if (path.endsWith(QLatin1String(".png"))) return bytesNow(pngOf(300, 120));
    if (path.endsWith(QLatin1String(".svg"))) return bytesNow(svg);
    if (path.endsWith(QLatin1String(".pdf"))) return bytesNow(pdfWithPages(3));
    return bytesNow(QByteArray("{\n  \"notes\": [1, 2, 3]\n}\n"));
  };
  Json blocks = Json::parse(R"([
      {"type":"math","data":{"formula":"x=\\frac{-b\\pm\\sqrt{b^2-4ac}}{2a}"}},
      {"type":"math","data":{"formula":"\\frac{1"}},
      {"type":"location","data":{"lat":52.379189,"lon":4.899431,"label":"Amsterdam Centraal","width":320,"align":"center"}},
      {"type":"attachment","data":{"storage_path":"p.png","mime":"image/png","file_name":"p.png","size_bytes":2000}},
      {"type":"attachment","data":{"storage_path":"r.zip","mime":"application/zip","file_name":"archive.zip","size_bytes":1536}},
      {"type":"attachment","data":{"storage_path":"d.json","mime":"application/json","file_name":"data.json","size_bytes":30}},
      {"type":"attachment","data":{"storage_path":"s.svg","mime":"image/svg+xml","file_name":"dot.svg","size_bytes":30}},
      {"type":"attachment","data":{"storage_path":"t.pdf","mime":"application/pdf","file_name":"three pages.pdf","size_bytes":3000}},
      {"type":"code","data":{"language":"mermaid","delta":[{"insert":"graph TD\n  A --> B"}]}}
  ])");
  blocks.push_back(boardFixture());
  AppBlockEditor e(pageWith(blocks), SpanDecoratorSettings(), withServices(services), QSize(820, 3200));
  e.frame();
  // The PDF pages are drawn after the frame that asked for them.
  e.frame();
  e.frame();
  auto *pdf = dynamic_cast<AttachmentBlockWidget *>(e.viewOf({7}));
  ASSERT_TRUE(pdf);
  // The PDF is block 7, and its three pages stay below the limit of five. The check makes sure the
  // pages are there before the picture is taken.
  EXPECT_EQ(pdf->previewPageCount(), 3);
  QImage image(e.editor->viewport()->size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  e.editor->viewport()->render(&painter);
  painter.end();
  ASSERT_TRUE(image.save(QDir(QStringLiteral(MARLOWEN_TEST_OUTPUT_DIR)).filePath(QStringLiteral("rich_blocks.png"))));
}

// Dragging an item by its handle below the next one reorders the stage with one transaction.
TEST(BoardBlock, DragHandleReordersWithinTheStage) {
  AppBlockEditor e(pageWith(Json::array({boardFixture()})), SpanDecoratorSettings(), AppBlockOptions(), QSize(500, 700));
  auto *board = dynamic_cast<BoardBlockWidget *>(e.viewOf({0}));
  ASSERT_TRUE(board);
  // A narrow window always shows the handles.
  ASSERT_TRUE(board->narrow());
  const BoardBlockWidget::Spot *first = board->spot(BoardBlockWidget::Part::itemDrag, QStringLiteral("i1"));
  const BoardBlockWidget::Spot *second = board->spot(BoardBlockWidget::Part::itemText, QStringLiteral("i2"));
  ASSERT_TRUE(first && second);
  const QPointF from = first->rect.center();
  // Two pixels above the lower edge of the second item's text, which counts as below that item.
  const QPointF to(from.x(), second->rect.bottom() - 2);
  ASSERT_TRUE(board->dragStart(from));
  board->dragUpdate(to);
  board->dragEnd(to);
  const Json items = dataAt(e, {0})["items"];
  // The stored list keeps its sequence; reordering changes the order values, here from 0 and 1 to
  // 1 and 0.
  EXPECT_EQ(items[0]["order"], 1);
  EXPECT_EQ(items[1]["order"], 0);
}

namespace {
// A board shown as columns with one item in each of `stages` stages.
Json columnBoard(int stages) {
  Json board = boardFixture();
  // The fixture's labels are kept while its stages and items are replaced. Stage "s3" holds item
  // "i3", and so on, so a test can find the parts of a column by its number.
  board["data"]["view"] = "board";
  board["data"]["stages"] = Json::array();
  board["data"]["items"] = Json::array();
  for (int i = 1; i <= stages; ++i) {
    const std::string n = std::to_string(i);
    board["data"]["stages"].push_back({{"id", "s" + n}, {"name", "Stage " + n}});
    board["data"]["items"].push_back({{"id", "i" + n}, {"text", "Card " + n}, {"stageId", "s" + n}, {"order", 0}, {"subItems", Json::array()}});
  }
  return board;
}

// The first pixel the board paints outside its frame, when there is one.
std::optional<QPoint> paintedOutsideFrame(BoardBlockWidget &board) {
  // The image is 800 px wider and 40 px higher than the board, so that whatever spills over lands
  // on it. It starts transparent, which makes any painted pixel stand out by its alpha.
  QImage image(QSize(int(board.width()) + 800, int(board.height()) + 40), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  board.paint(painter, QRectF(QPointF(), image.size()));
  painter.end();
  // Antialiased edges may touch the pixel next to the frame.
  const QRect inside = board.frameRect().toAlignedRect().adjusted(-1, -1, 1, 1);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (!inside.contains(x, y) && qAlpha(image.pixel(x, y)) != 0) return QPoint(x, y);
  return std::nullopt;
}

void wheelAt(AppBlockEditor &e, const QPointF &at, QPoint angle, Qt::KeyboardModifiers modifiers) {
  // The turn is given as an angle with no pixel distance, as an ordinary mouse wheel reports it;
  // one notch is 120.
  QWheelEvent wheel(at, e.editor->viewport()->mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
  QApplication::sendEvent(e.editor->viewport(), &wheel);
  e.frame();
}

AppBlockOptions wideWindow() {
  RichBlockServices services;
  // The window is reported as 1200 px wide whatever the editor's size, so the board keeps its
  // columns and does not switch to the narrow layout.
  services.windowWidth = [] { return 1200.0; };
  return withServices(services);
}
}  // namespace

// Columns wider than the note stay inside the board's frame; the wheel over them scrolls the row
// sideways and brings the last stage's controls within reach of a click.
TEST(BoardBlock, ColumnsWiderThanTheNoteScrollSidewaysInsideTheFrame) {
  AppBlockEditor e(pageWith(Json::array({columnBoard(5), paragraphJson("after")})), SpanDecoratorSettings(), wideWindow(),
                   QSize(500, 700));
  auto *board = dynamic_cast<BoardBlockWidget *>(e.viewOf({0}));
  ASSERT_TRUE(board && board->readable());
  ASSERT_FALSE(board->narrow());
  // The case needs five columns, each with 8 px added, to be wider than the frame; otherwise there
  // would be nothing to scroll.
  ASSERT_LT(board->frameRect().width(), 5 * (BoardBlockWidget::columnWidth + 8));
  EXPECT_EQ(paintedOutsideFrame(*board), std::nullopt);
  // The last column lies past the visible band: its controls cannot be hit.
  EXPECT_EQ(board->spot(BoardBlockWidget::Part::addItem, QStringLiteral("s5")), nullptr);
  EXPECT_FALSE(board->handleTap(QPointF(board->frameRect().right() + 100, board->columnsClip().center().y()), {}));

  const QPointF over = board->mapToGlobal(board->columnsClip().center());
  // Thirty notches at once, enough to reach the end of the row from its start.
  wheelAt(e, over, QPoint(0, -120 * 30), Qt::ShiftModifier);
  EXPECT_GT(board->columnsScroll(), 0);
  EXPECT_EQ(paintedOutsideFrame(*board), std::nullopt);
  const BoardBlockWidget::Spot *add = board->spot(BoardBlockWidget::Part::addItem, QStringLiteral("s5"));
  ASSERT_NE(add, nullptr);
  // The button must lie wholly inside the visible band, because the next step clicks its centre.
  EXPECT_TRUE(board->columnsClip().contains(add->rect));
  QTest::mouseClick(e.editor->viewport(), Qt::LeftButton, {}, board->mapToGlobal(add->rect.center()).toPoint());
  e.frame();
  // The click opened the entry for a new item in stage "s5".
  EXPECT_EQ(board->addKey(), QStringLiteral("i:s5"));
  // The first column went out of sight: a click where it was reaches nothing of it.
  EXPECT_EQ(board->spot(BoardBlockWidget::Part::itemText, QStringLiteral("i1")), nullptr);
}

// Which wheel turns scroll the columns sideways, and which way.
TEST(BoardBlock, SidewaysWheelTurns) {
  struct Case {
    const char *name;
    QPoint angle;
    Qt::KeyboardModifiers modifiers;
    int direction;  // of the columns' scroll: +1 towards the last stage, 0 unchanged
  };
  const Case cases[] = {
      {"horizontal wheel towards the right", QPoint(-120, 0), Qt::NoModifier, 1},
      {"Shift with the wheel turned down", QPoint(0, -120), Qt::ShiftModifier, 1},
      {"Shift with the wheel turned up", QPoint(0, 120), Qt::ShiftModifier, -1},
      {"plain vertical wheel", QPoint(0, -120), Qt::NoModifier, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    AppBlockEditor e(pageWith(Json::array({columnBoard(5)})), SpanDecoratorSettings(), wideWindow(), QSize(500, 700));
    auto *board = dynamic_cast<BoardBlockWidget *>(e.viewOf({0}));
    ASSERT_TRUE(board);
    const QPointF over = board->mapToGlobal(board->columnsClip().center());
    // One turn first, so the row stands away from its start; at 0 an upward turn could not move it
    // and the case would prove nothing.
    wheelAt(e, over, QPoint(0, -120), Qt::ShiftModifier);
    const qreal before = board->columnsScroll();
    ASSERT_GT(before, 0);
    wheelAt(e, board->mapToGlobal(board->columnsClip().center()), c.angle, c.modifiers);
    if (c.direction > 0) EXPECT_GT(board->columnsScroll(), before);
    else if (c.direction < 0) EXPECT_LT(board->columnsScroll(), before);
    else EXPECT_EQ(board->columnsScroll(), before);
  }
}

// The thin bar under the columns drags the row to either end, and only while they overflow.
TEST(BoardBlock, ScrollBarUnderTheColumnsDragsTheRow) {
  AppBlockEditor e(pageWith(Json::array({columnBoard(5)})), SpanDecoratorSettings(), wideWindow(), QSize(500, 700));
  auto *board = dynamic_cast<BoardBlockWidget *>(e.viewOf({0}));
  ASSERT_TRUE(board);
  ASSERT_FALSE(board->scrollTrack().isEmpty());
  QWidget *viewport = e.editor->viewport();
  // Four pixels from the track's left end, where the thumb lies while the row is unscrolled.
  const QPointF start = board->mapToGlobal(QPointF(board->scrollTrack().left() + 4, board->scrollTrack().center().y()));
  QTest::mousePress(viewport, Qt::LeftButton, {}, start.toPoint());
  // Far past the end of the track, so the scroll has to stop at its limit.
  QTest::mouseMove(viewport, (start + QPointF(2000, 0)).toPoint());
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, (start + QPointF(2000, 0)).toPoint());
  e.frame();
  // The largest scroll is the width of the five columns minus the visible band.
  const qreal end = 5 * (BoardBlockWidget::columnWidth + 8) - board->columnsClip().width();
  EXPECT_EQ(board->columnsScroll(), end);
  ASSERT_NE(board->spot(BoardBlockWidget::Part::addItem, QStringLiteral("s5")), nullptr);
  // Back to the start, and no caret was placed by the drags.
  const QPointF thumb = board->mapToGlobal(QPointF(board->scrollTrack().right() - 4, board->scrollTrack().center().y()));
  QTest::mousePress(viewport, Qt::LeftButton, {}, thumb.toPoint());
  QTest::mouseMove(viewport, (thumb - QPointF(2000, 0)).toPoint());
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, (thumb - QPointF(2000, 0)).toPoint());
  e.frame();
  EXPECT_EQ(board->columnsScroll(), 0);
  // The clicks and drags on the bar were used by the board and did not reach the text.
  EXPECT_FALSE(e.state.selection().has_value());

  // Columns that fit have no bar and ignore the sideways wheel.
  AppBlockEditor fits(pageWith(Json::array({columnBoard(2)})), SpanDecoratorSettings(), wideWindow(), QSize(900, 700));
  auto *small = dynamic_cast<BoardBlockWidget *>(fits.viewOf({0}));
  ASSERT_TRUE(small);
  EXPECT_TRUE(small->scrollTrack().isEmpty());
  // Two columns fit in 900 px, so the board reports the turn as unused and stays where it is.
  EXPECT_FALSE(small->wheelSideways(small->columnsClip().center(), 100));
  EXPECT_EQ(small->columnsScroll(), 0);
}

// A formula wider than the note scrolls sideways by dragging, within its own width.
TEST(MathBlock, WideFormulaScrollsSideways) {
  std::string wide = "x";
  // Sixty fractions in a row make a formula that is sure to be wider than the 600 px editor; the
  // check below confirms it.
  for (int i = 0; i < 60; ++i) wide += "+\\frac{a_{" + std::to_string(i) + "}}{b}";
  AppBlockEditor e(pageWith(Json::array({Json{{"type", "math"}, {"data", {{"formula", wide}}}}})), SpanDecoratorSettings(),
                   AppBlockOptions(), QSize(600, 400));
  auto *view = dynamic_cast<MathBlockWidget *>(e.viewOf({0}));
  ASSERT_TRUE(view);
  const QRectF box = view->getBlockRect(true);
  ASSERT_GT(view->formulaView().size().width(), box.width());
  ASSERT_TRUE(view->dragStart(box.center()));
  view->dragUpdate(box.center() - QPointF(200, 0));
  // Dragging 200 px to the left scrolls by 200, measured from where the drag began.
  EXPECT_EQ(view->scroll(), 200);
  view->dragUpdate(box.center() - QPointF(100000, 0));
  // The scroll ends when the formula's right edge reaches the inner edge of the box, which is the
  // box less an inset on both sides.
  EXPECT_NEAR(view->scroll(), view->formulaView().size().width() - (box.width() - 2 * MathBlockWidget::inset), 0.5);
  view->dragUpdate(box.center() + QPointF(100000, 0));
  EXPECT_EQ(view->scroll(), 0);
  view->dragEnd(box.center());
  // Scrolling belongs to the view alone, so the stored formula is the same afterwards.
  EXPECT_EQ(mathFormulaOf(*e.state.getNodeAtPath({0})), QString::fromStdString(wide));
}
