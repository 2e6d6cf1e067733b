// The views an attachment opens, read in the light and the dark theme: the viewer a picture in a
// note opens, the inline previews of a text file, a PDF and an SVG drawing, and a folder's gallery
// with its viewer and its loading and failure states. Each is opened in the signed-in home window
// as a person opens it, kept as a dump and a picture in the tests' output folder, and checked
// against the figures it is known by.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDialog>
#include <QFrame>
#include <QGraphicsView>
#include <QImage>
#include <QListView>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "app/blocks/attachment_block.h"
#include "app/blocks/attachment_viewer.h"
#include "app/data/notes_repo.h"
#include "app/data/repository_factory.h"
#include "app/page/editor_page.h"
#include "app/shell/shell_repo.h"
#include "engine/core/document/node.h"
#include "engine/editor/block_component/base_component/block_component_renderer.h"
#include "engine/editor/block_component/base_component/block_view.h"
#include "engine/editor/block_component/base_component/block_view_registry.h"
#include "tests/app/shell/home_window.h"
#include "tests/app/shell/shell_on_screen.h"
#include "tests/app/theme/attachment_on_screen.h"
#include "tests/app/theme/looks.h"
#include "tests/support/screen_figures.h"
#include "tests/support/widget_inspector.h"

namespace screen_sweep_attach_test {

using shell_on_screen::ShellOnScreen;
using widget_inspector::InspectedWidget;
using widget_inspector::WindowInspection;
using namespace screen_figures;
using namespace attachment_on_screen;

// Sums the three colour channels, 0 for black up to 765 for white, as a plain measure of
// brightness. Alpha is left out.
int channels(QRgb c) {
  return qRed(c) + qGreen(c) + qBlue(c);
}

// Builds the note's content as an array of two nodes: the attachment, then a paragraph with an
// empty delta. `size` is only what the note records. The picture test passes 0 while the stored
// file has bytes.
Json noteOf(const QString &path, const char *mime, const char *name, qint64 size) {
  return Json::array(
      {Json{
           {"type", "attachment"},
           {"data", {{"storage_path", path.toStdString()}, {"mime", mime}, {"file_name", name}, {"size_bytes", size}}}},
       Json{{"type", "paragraph"}, {"data", {{"delta", Json::array()}}}}});
}

// The shown top-level dialog other than `except`; none while there is none.
QDialog *dialogBesides(QWidget *except = nullptr) {
  // With `except` null the test holds for any shown dialog, since the address of `d` is never
  // null. A null result from `dialogBesides()` therefore also serves as the sign that the last
  // dialog has closed.
  return shell_on_screen::shownDialog([except](QDialog &d) { return &d != except; });
}

// ---------------------------------------------------------------------------------------------
// The picture viewer: a stored picture of 200 x 100, tapped in the note.

// The picture viewer read off the dialog a tap on the picture opened.
using Viewer = ViewerShot;

// Each entry pairs a reading with the whole number it must give. Yes/no readings are expected to
// be 1, and readings of something that may be missing fall back to -1, which no entry expects. The
// fitted size comes from a 1400 px window: 1400 - 24 = 1376, a scale of 6.88, and 100 x 6.88 =
// 688.
const std::vector<FigureOf<Viewer>> pictureViewerFigures = {
    {"covers the window it was opened from",
     [](auto &v) { return holds(v.dialog->geometry() == v.window->geometry()); }, 1},
    {"barrier nearly black: no channel above 40 in its corner", [](auto &v) { return holds(v.nearlyBlackBarrier()); }, 1},
    // 200 x 100 fitted into the viewer less 12 around: 1376 x 688, in the middle.
    {"picture fitted: drawn width", [](auto &v) { return v.redRun(true); }, 1376},
    {"picture fitted: drawn height", [](auto &v) { return v.redRun(false); }, 688},
    {"picture in the middle: room above less room below", [](auto &v) { return v.offCentre(); }, 0},
    {"buttons' tooltips, in order",
     [](auto &v) {
       // The lists are compared whole, so a missing, extra or reordered button fails this entry as
       // much as a wrong tooltip does.
       QStringList tips;
       for (const InspectedWidget *b : allOfClass(v.drawn, "QToolButton")) tips << b->toolTip;
       return holds(tips == QStringList{QStringLiteral("Open in a new tab"), QStringLiteral("Download"),
                                        QStringLiteral("Close")});
     },
     1},
    {"white icons",
     [](auto &v) {
       // Each comparison adds 0 or 1. The expected 3 matches the three buttons named in the entry
       // above.
       int white = 0;
       for (const InspectedWidget *b : allOfClass(v.drawn, "QToolButton")) white += b->ink.rgb == qRgb(255, 255, 255);
       return white;
     },
     3},
    {"strip in the top-right corner: 12 from the right (x 100) and 12 from the top",
     [](auto &v) { return v.stripCorner(); }, 1212},
    {"strip darker than the barrier beside it",
     [](auto &v) {
       // The strip is read as a live widget, so a hidden one has to be told apart here. Its pixels
       // would otherwise be those of whatever lies behind it.
       const QFrame *s = v.strip();
       if (!s || !s->isVisible()) return -1;
       const QRect r = s->geometry();
       // Compares a pixel 2 inside the strip's left edge with one 4 outside it, on the same row.
       // Where the barrier's pixel is already pure black (sum 0) nothing can be darker, so that
       // case counts as met.
       return holds(channels(v.shot.pixel(r.left() + 2, r.center().y())) <
                        channels(v.shot.pixel(r.left() - 4, r.center().y())) ||
                    channels(v.shot.pixel(r.left() - 4, r.center().y())) == 0);
     },
     1},
    {"zoom up to five times (x 100)", [](auto &v) { return v.zoomedAtMost(); }, 500},
};

// The note is made once and the lambda then reads it in each theme. An ASSERT inside the lambda
// leaves only the lambda, not the whole test, so a failure in one theme does not by itself return
// from the test.
TEST(ScreenSweepAttach, PictureViewerIsKeptAsItIsDrawnInBothThemes) {
  Home h(QStringLiteral("sweep_attach"));
  ASSERT_NE(h.window, nullptr);
  const QString path = h.upload(home_window::pngOf(200, 100), QStringLiteral("map.png"), QStringLiteral("image/png"));
  h.openNoteWith(QStringLiteral("Map"), noteOf(path, "image/png", "map.png", 0));
  h.inBothThemes([&](const QString &look) {
    ASSERT_TRUE(settleUntil(h.world.clock, 20, [&] {
      // An empty rectangle means there is no picture to hit yet. The click below aims at its
      // centre, so the wait has to come first.
      AttachmentBlockWidget *v = h.attachment();
      return v && !v->pictureRect().isEmpty();
    }));
    // A tap on the picture opens the viewer.
    AttachmentBlockWidget *v = h.attachment();
    // The block's `mapToGlobal` gives a point in the editor viewport's coordinates here, not the
    // screen's, which is why the result goes to the viewport unchanged.
    QTest::mouseClick(h.s->activePage()->editor()->viewport(), Qt::LeftButton, {},
                      v->mapToGlobal(v->pictureRect().center()).toPoint());
    // Declared outside the waiting lambda so that the dialog found by the last poll is still at
    // hand once the wait ends.
    QDialog *viewer = nullptr;
    ASSERT_TRUE(settleUntil(h.world.clock, 5, [&] { return (viewer = dialogBesides()) != nullptr; }));
    h.s->frame();
    h.save(viewer, QStringLiteral("picture_viewer"), look);
    expectFigures(Viewer(viewer, h.window), pictureViewerFigures);
    // Its close button closes it.
    QToolButton *close = nullptr;
    for (QToolButton *b : viewer->findChildren<QToolButton *>())
      if (b->toolTip() == QLatin1String("Close")) close = b;
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    // The viewer has to be gone before the next theme's turn. `dialogBesides()` excludes nothing
    // there and would take a viewer left open for the new one.
    EXPECT_TRUE(settleUntil(h.world.clock, 5, [&] { return dialogBesides() == nullptr; }));
    h.s->frame();
  });
}

// ---------------------------------------------------------------------------------------------
// The inline previews of a text file, a PDF and an SVG drawing, at 1400 px (the default
// `wideOnly` admits them).

// The open note's preview as drawn: the window's pixels and the preview's body in them.
struct Preview {
  // RGB32 keeps every pixel opaque, so a pixel can be compared directly with a `qRgb` value.
  // Coordinates in `body` are used as pixel positions without scaling, which holds at a device
  // pixel ratio of 1.
  QImage shot;
  QRect body;
  const QWidget *window = nullptr;
  const AttachmentBlockWidget *block = nullptr;
  Preview(QWidget *w, EditorPage *page, const AttachmentBlockWidget *v) : window(w), block(v) {
    shot = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The block reports its place relative to the viewport. Adding the viewport's own offset in
    // the window gives a place in `shot`, which is a grab of the whole window.
    const QPoint origin = page->editor()->viewport()->mapTo(w, QPoint(0, 0));
    body = QRectF(v->mapToGlobal(v->previewBody().topLeft()) + QPointF(origin), v->previewBody().size()).toRect();
  }
  // Does no range check. A caller whose rectangle can reach past the window must clamp first, as
  // `borderRows` does.
  QRgb at(int x, int y) const { return shot.pixel(x, y); }
  // Looks the pixel up among the colours of the window it was taken from, so one figure names a
  // role instead of a fixed colour and can serve both themes.
  bool is(int x, int y, const char *role) const { return widget_inspector::colourIn(window, at(x, y)).is(role); }
  // The rows down `x`, inside the body, where the colour leaves `ground` (by more than 60): the
  // first row of each mark.
  QList<int> markTops(int x, QRgb ground) const {
    // `inside` remembers whether the previous row was ink, so only the step from ground to ink is
    // recorded. A mark on rows 12 to 20 adds 12 and nothing more. The rows are the window's, not
    // the body's.
    QList<int> tops;
    bool inside = false;
    // Starts 2 rows in and stops short of the bottom, so that the box's own border is not counted
    // as a mark.
    for (int y = body.top() + 2; y < body.bottom() - 2; ++y) {
      const bool ink = distance(at(x, y), ground) > 60;
      if (ink && !inside) tops << y;
      inside = ink;
    }
    return tops;
  }
  // The first column from the body's left along row `y` where the colour leaves `ground`.
  int markLeft(int y, QRgb ground) const {
    // Skips the border on the left, and `<` leaves out the rectangle's last column, where the
    // right border would be found on a row without text. The result is a column of the window, or
    // -1 for a row with no mark.
    for (int x = body.left() + 2; x < body.right(); ++x)
      if (distance(at(x, y), ground) > 60) return x;
    return -1;
  }
};

// Forty lines of "M", the eleventh set ten spaces in.
QByteArray textFile() {
  // Forty lines at 18.125 px come to 725 px, well over the 320 px limit, so the box is drawn at
  // its full height. The indented line leaves the first character's column empty, which the
  // spacing figures rely on.
  QByteArray text;
  for (int i = 0; i < 40; ++i) text += i == 10 ? "          M\n" : "M\n";
  return text;
}

// The readings sample fixed offsets from the box's corner: 4 px in lies between border and text
// and gives the ground colour, and the column 13 px in must cross a stroke of each line's first
// "M". Changing the box's padding or the font moves both. The bottom border is looked for at `top
// + 319`, the last of 320 rows.
const std::vector<FigureOf<Preview>> textPreviewFigures = {
    {"box at most 320 high", [](auto &p) { return p.body.height(); }, 320},
    {"border in outline-variant",
     [](auto &p) { return holds(p.is(p.body.left(), p.body.center().y(), "outlineVariant")); }, 1},
    {"bottom border 320 below the top one",
     [](auto &p) { return holds(p.is(p.body.center().x(), p.body.top() + 319, "outlineVariant")); }, 1},
    // JetBrains Mono at 12.5 px: 0.6 em (7.5 px) a character, lines 1.45 x 12.5 apart.
    {"eight lines 8 x 18.125 apart (to a pixel)",
     [](auto &p) {
       const QRgb ground = p.at(p.body.left() + 4, p.body.top() + 4);
       const QList<int> tops = p.markTops(p.body.left() + 13, ground);
       // 8 x 18.125 = 145. Measuring over eight lines keeps the fractional line height visible,
       // where a single step would be lost in rounding to 18 or 19. Both lines come before the
       // indented one, so their indexes are still line numbers.
       return tops.size() > 8 ? holds(std::abs(tops[8] - tops[0] - 145) <= 1) : -1;
     },
     1},
    {"ten spaces 10 x 7.5 wide (to a pixel)",
     [](auto &p) {
       const QRgb ground = p.at(p.body.left() + 4, p.body.top() + 4);
       const QList<int> tops = p.markTops(p.body.left() + 13, ground);
       if (tops.size() < 10) return -1;
       const int first = p.markLeft(tops[0] + 4, ground);
       // The indented line has no mark in the scanned column, so its row is worked out and not
       // looked up: 10 x 18.125 = 181.25 below the first top. With a first top at 20 this gives
       // 201, and 4 more rows reach into the letter.
       const int spaced = p.markLeft(int(std::lround(tops[0] + 10 * 18.125)) + 4, ground);
       // 10 x 7.5 = 75. If no mark is found on the indented row, `spaced` is -1 and the difference
       // falls far outside the tolerance, so it needs no check of its own.
       return holds(first > 0 && std::abs(spaced - first - 75) <= 1);
     },
     1},
    {"text in on-surface",
     [](auto &p) {
       const QRgb ground = p.at(p.body.left() + 4, p.body.top() + 4);
       const QList<int> tops = p.markTops(p.body.left() + 13, ground);
       if (tops.isEmpty()) return -1;
       // Smoothed letter edges are blends of text and ground. The pixel farthest from the ground
       // within the first letter is taken as the text's true colour, since it lies in the core of
       // a stroke.
       QRgb far = ground;
       for (int y = tops[0]; y < tops[0] + 9; ++y)
         for (int x = p.body.left() + 8; x < p.body.left() + 20; ++x)
           if (distance(p.at(x, y), ground) > distance(far, ground)) far = p.at(x, y);
       return holds(widget_inspector::colourIn(p.window, far).is("onSurface"));
     },
     1},
};

// Seven pages, each 400 x 100 pt with a green square at its left.
QByteArray pdfFile() {
  // `out` writes straight into `bytes`, so nothing has to be copied out of the buffer afterwards.
  QByteArray bytes;
  QBuffer out(&bytes);
  out.open(QIODevice::WriteOnly);
  QPdfWriter writer(&out);
  writer.setPageSize(QPageSize(QSizeF(400, 100), QPageSize::Point));
  // Without margins the painter's origin is the corner of the page, so the square starts 10 pt
  // from both edges.
  writer.setPageMargins(QMarginsF());
  // At 72 dots per inch one painter unit is one point. The square therefore covers 10 to 70 pt of
  // a page 400 pt wide, leaving the middle column white for the preview's figures.
  writer.setResolution(72);
  QPainter painter(&writer);
  for (int i = 0; i < 7; ++i) {
    // The writer already starts on its first page. Calling `newPage` for i = 0 as well would leave
    // a blank page in front and make eight.
    if (i) writer.newPage();
    painter.fillRect(QRect(10, 10, 60, 60), QColor(0x2E, 0x8B, 0x57));
  }
  // The PDF's closing parts are written when painting ends, so this has to happen before `bytes`
  // is returned.
  painter.end();
  return bytes;
}

// The rows down the body's middle column that hold a page's border.
QList<int> borderRows(const Preview &p) {
  // Rows are counted from the body's top. The scan stops at the end of the grab, because a box 600
  // high can reach below the window, where there are no pixels to read.
  QList<int> rows;
  for (int y = p.body.top(); y < std::min(p.body.bottom(), p.shot.height()); ++y)
    if (p.is(p.body.center().x(), y, "outlineVariant")) rows << y - p.body.top();
  return rows;
}

// The middle column misses the green square, so it shows only paper, page borders and the space
// between pages. Seven pages in the file against five expected checks that the preview stops
// early.
const std::vector<FigureOf<Preview>> pdfPreviewFigures = {
    {"box 600 high", [](auto &p) { return p.body.height(); }, 600},
    {"five pages of seven", [](auto &p) { return p.block->previewPageCount(); }, 5},
    {"pages on white paper",
     [](auto &p) { return holds(p.at(p.body.center().x(), p.body.top() + 40) == qRgb(255, 255, 255)); }, 1},
    {"page border in outline-variant, 8 in from the box's left",
     [](auto &p) {
       // Row 40 cuts through the first page, and the first border pixel along it gives the page's
       // inset. The search stops after 20 px, so a border farther in reads as missing.
       for (int x = p.body.left(); x < p.body.left() + 20; ++x)
         if (p.is(x, p.body.top() + 40, "outlineVariant")) return x - p.body.left();
       return -1;
     },
     8},
    {"first page's border 8 below the box's top",
     [](auto &p) {
       const QList<int> rows = borderRows(p);
       return rows.isEmpty() ? -1 : rows[0];
     },
     8},
    {"8 between the first page and the second",
     [](auto &p) {
       // With borders one pixel thick the rows are the first page's top, its bottom, then the
       // second page's top. The 1 taken off leaves only the rows between: a bottom at 100 and a
       // top at 109 give 8.
       const QList<int> rows = borderRows(p);
       return rows.size() < 3 ? -1 : rows[2] - rows[1] - 1;
     },
     8},
};

// The rectangle fills the whole view box, so the extent of the green in the grab is the extent of
// the drawing.
QByteArray svgFile() {
  return QByteArrayLiteral(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 400 200\"><rect width=\"400\" height=\"200\" "
      "fill=\"#2e8b57\"/></svg>");
}

// A run starts 40 px inside the drawing and counts its starting pixel, so 40 is added for the part
// before it: 600 to the right and 40 to the left make 640. The fitted size is 400 x 200 scaled by
// 320 / 200 = 1.6.
const std::vector<FigureOf<Preview>> svgPreviewFigures = {
    {"box 320 high", [](auto &p) { return p.body.height(); }, 320},
    // 400 x 200 fitted into the box, at its top-left corner: 640 x 320.
    {"drawing fitted: drawn width",
     [](auto &p) { return runOf(p.shot, QPoint(p.body.left() + 40, p.body.top() + 40), QPoint(1, 0)) + 40; }, 640},
    {"drawing fitted: drawn height",
     [](auto &p) { return runOf(p.shot, QPoint(p.body.left() + 40, p.body.top() + 40), QPoint(0, 1)) + 40; }, 320},
    {"drawing at the box's left (x 100) and top",
     [](auto &p) {
       const QPoint inside(p.body.left() + 40, p.body.top() + 40);
       // A run back to the box's edge is 41 pixels long, and 40 - 41 + 1 = 0. Both offsets go into
       // one number: a drawing 2 px right and 3 px down would read 203.
       return (40 - runOf(p.shot, inside, QPoint(-1, 0)) + 1) * 100 + 40 - runOf(p.shot, inside, QPoint(0, -1)) + 1;
     },
     0},
};

TEST(ScreenSweepAttach, InlinePreviewsAreKeptAsTheyAreDrawnInBothThemes) {
  Home h(QStringLiteral("sweep_attach"));
  ASSERT_NE(h.window, nullptr);
  // `figures` is a reference to one of the lists above. They live as long as the program, so the
  // temporary `Kind` values can point at them.
  struct Kind {
    const char *name, *mime, *file;
    QByteArray bytes;
    const std::vector<FigureOf<Preview>> &figures;
  };
  for (const Kind &k : {Kind{"text", "text/plain", "list.txt", textFile(), textPreviewFigures},
                        Kind{"pdf", "application/pdf", "plan.pdf", pdfFile(), pdfPreviewFigures},
                        Kind{"svg", "image/svg+xml", "logo.svg", svgFile(), svgPreviewFigures}}) {
    // Names the kind in every failure below, since the three share the same lines.
    SCOPED_TRACE(k.name);
    const QString path = h.upload(k.bytes, QString::fromLatin1(k.file), QString::fromLatin1(k.mime));
    h.openNoteWith(QString::fromLatin1(k.name), noteOf(path, k.mime, k.file, k.bytes.size()));
    h.inBothThemes([&](const QString &look) {
      // The page is built anew in each theme: read once the file has come (and a PDF's pages).
      ASSERT_TRUE(settleUntil(h.world.clock, 20, [&] {
        // The block is fetched again in each poll, as the one from the previous theme is not the
        // one now shown. Only a PDF also waits for its page count, which stays out of the
        // condition for text and SVG.
        AttachmentBlockWidget *v = h.attachment();
        return v && v->shown() == AttachmentBlockWidget::Shown::preview &&
               (QLatin1String(k.mime) != QLatin1String("application/pdf") || v->previewPageCount() > 0);
      }));
      // Handling one event can queue others, so several rounds are run before the frame is drawn
      // and grabbed.
      for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
      h.s->frame();
      h.save(h.window, QStringLiteral("preview_%1").arg(QLatin1String(k.name)), look);
      expectFigures(Preview(h.window, h.s->activePage(), h.attachment()), k.figures);
    });
  }
}

// ---------------------------------------------------------------------------------------------
// A folder's gallery: its viewer, and its list's loading and failure states.

QByteArray greenPng() {
  // One flat colour, stored without loss in PNG, stays the same when scaled. The tile and the
  // viewer can therefore be checked for this exact colour at any size.
  QImage picture(64, 48, QImage::Format_RGB32);
  picture.fill(QColor(0x2E, 0x8B, 0x57));
  QByteArray png;
  QBuffer out(&png);
  out.open(QIODevice::WriteOnly);
  picture.save(&out, "PNG");
  return png;
}

// A folder "Trips" whose note "Packing" holds one picture, shown in the note list.
struct Gallery : Home {
  Gallery() : Home(QStringLiteral("sweep_attach")) {
    ShellRepo &repo = ctl().repo();
    const Folder trips = await(repo.createFolder(QStringLiteral("Trips"), std::nullopt));
    const NoteMeta packing = await(repo.createNote(trips.id, QStringLiteral("Packing")));
    await(ctl().refreshSidebar());
    await(ctl().selectFolder(trips.id));
    // The note on the server first: an attachment's record names its note there.
    await(world.app->services()->repositories.flushSyncNow());
    const QByteArray png = greenPng();
    // The same hash goes to the upload and to the record, so both name the same content.
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(png, QCryptographicHash::Md5).toHex());
    auto notes = ctl().repo().notes();
    const QString path =
        await(notes->uploadAttachmentBytes(png, QStringLiteral("beach.png"), md5, QStringLiteral("image/png")));
    // Needs the path the upload returned and the note's id, so it comes after both.
    await(notes->addAttachmentRecord(QStringLiteral("beach.png"), md5, QStringLiteral("image/png"), packing.id,
                                     png.size(), path));
    // The gallery asks the server for its images, so the new record has to be sent there before a
    // gallery is opened.
    await(world.app->services()->repositories.flushSyncNow());
    s->frame();
  }
  // The gallery, opened with its button in the note list's header.
  QDialog *open() {
    // The button is known by its tooltip text, and hidden buttons are passed over. Without a match
    // the caller gets null in place of a dialog.
    QToolButton *button = nullptr;
    for (QToolButton *b : s->shell->findChildren<QToolButton *>())
      if (b->isVisible() && b->toolTip() == ctl().texts().galleryOpen()) button = b;
    if (!button) return nullptr;
    QTest::mouseClick(button, Qt::LeftButton);
    return shell_on_screen::waitForDialogNamed(world.clock, QStringLiteral("gallery"));
  }
  // The gallery's grid once its one tile has come; none when it does not.
  QListView *grid(QDialog *gallery) {
    QListView *found = nullptr;
    // The wait's own result is not used: when time runs out `found` is still null, and callers
    // must check for that.
    settleUntil(world.clock, 10, [&] {
      for (QListView *v : gallery->findChildren<QListView *>())
        if (v->isVisible() && v->model()->rowCount() == 1) found = v;
      return found != nullptr;
    });
    return found;
  }
  // Whether the grid's tile shows its picture.
  static bool thumbShown(QListView *grid) {
    // Samples 12 px above the tile's centre. The tile's rectangle is in the viewport's
    // coordinates, so the viewport is what gets grabbed.
    const QRect tile = grid->visualRect(grid->model()->index(0, 0));
    return grid->viewport()->grab().toImage().pixel(tile.center() - QPoint(0, 12)) == qRgb(0x2E, 0x8B, 0x57);
  }
  // The viewer of the grid's tile, opened as a person opens it.
  QDialog *openViewer(QDialog *gallery, QListView *grid) {
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 0)).center());
    QDialog *viewer = nullptr;
    // The gallery stays open beneath its viewer, so it is excluded from the search. Otherwise it
    // could be taken for the viewer at once.
    settleUntil(world.clock, 10, [&] { return (viewer = dialogBesides(gallery)) != nullptr; });
    return viewer;
  }
};

// Relies on the viewer's picture area being a stacked widget. Its current page tells the state: a
// graphics view for the picture, a label for the broken-image icon.
const InspectedWidget *picturesArea(const WindowInspection &d) {
  return ofClass(d, "QStackedWidget");
}

// The gallery's viewer as drawn, and the app's window it is opened in.
struct GalleryViewer {
  const WindowInspection d;
  const QWidget *app = nullptr;
};

const std::vector<FigureOf<GalleryViewer>> galleryViewerFigures = {
    {"16 from the window's edges",
     [](auto &v) {
       // The viewer's window is reached through the first inspected widget. With an app window
       // 1400 wide, the viewer must be 1400 - 32 = 1368 wide.
       const QWidget *viewer = v.d.widgets().front().widget->window();
       return holds(viewer->geometry() == v.app->geometry().adjusted(16, 16, -16, -16));
     },
     1},
    {"file name 16 in and 8 down (left x 100 + top)",
     [](auto &v) {
       const InspectedWidget *name = v.d.withText(QStringLiteral("beach.png"));
       // Packs two distances into one number: 16 x 100 + 8 = 1608.
       return name ? name->geometry.left() * 100 + name->geometry.top() : -1;
     },
     1608},
    {"file name in the medium title style: 16 px",
     [](auto &v) {
       const InspectedWidget *name = v.d.withText(QStringLiteral("beach.png"));
       return name ? name->fontPixelSize : -1;
     },
     16},
    {"file name weight 500",
     [](auto &v) {
       const InspectedWidget *name = v.d.withText(QStringLiteral("beach.png"));
       return name ? name->fontWeight : -1;
     },
     500},
    {"Open note: a text button with the document icon",
     [](auto &v) {
       const InspectedWidget *b = v.d.buttonWithText(QStringLiteral("Open note"));
       return holds(b && b->buttonKind == QLatin1String("text") && b->iconName == QLatin1String("description"));
     },
     1},
    {"then download and close, with their tooltips",
     [](auto &v) {
       QStringList shown;
       // Joins icon and tooltip, so that a button with the right tooltip but another button's icon
       // fails too.
       for (const InspectedWidget *b : allOfClass(v.d, "QToolButton"))
         shown << b->iconName + QLatin1Char(':') + b->toolTip;
       return holds(shown == QStringList{QStringLiteral("download:Download"), QStringLiteral("close:Close")});
     },
     1},
    {"picture's area 8 below the header's buttons",
     [](auto &v) { return gapBetween(v.d.buttonWithText(QStringLiteral("Open note")), picturesArea(v.d)); }, 8},
    {"picture's area on the highest surface container",
     [](auto &v) {
       const InspectedWidget *area = picturesArea(v.d);
       return area ? holds(area->fill.is("surfaceContainerHighest")) : -1;
     },
     1},
    {"the picture in the middle of its area",
     [](auto &v) {
       const InspectedWidget *area = picturesArea(v.d);
       if (!area) return -1;
       // Grabs the whole window, because the area's geometry is measured in it.
       const QImage shot = area->widget->window()->grab().toImage();
       return holds(shot.pixel(area->geometry.center()) == qRgb(0x2E, 0x8B, 0x57));
     },
     1},
    {"zoom up to six times the fitted picture (x 100)",
     [](auto &v) {
       const InspectedWidget *shown = ofClass(v.d, "QGraphicsView");
       auto *view = shown ? qobject_cast<QGraphicsView *>(shown->widget.data()) : nullptr;
       if (!view) return -1;
       // `m11` is the view's horizontal scale. The fitted scale depends on the window, so the
       // limit is checked as a ratio: from 2.0 to 12.0 would read 600. The wheel steps must be
       // enough to reach the limit, and they leave the live view zoomed in, so a figure read
       // afterwards would see the enlarged picture.
       const double fitted = view->transform().m11();
       wheelUp(view->viewport(), 40);
       return int(std::lround(view->transform().m11() / fitted * 100));
     },
     600},
};

TEST(ScreenSweepAttach, GalleryViewerIsKeptAsItIsDrawnInBothThemes) {
  Gallery h;
  h.inBothThemes([&](const QString &look) {
    QDialog *gallery = h.open();
    ASSERT_NE(gallery, nullptr);
    QListView *grid = h.grid(gallery);
    ASSERT_NE(grid, nullptr);
    QDialog *viewer = h.openViewer(gallery, grid);
    ASSERT_NE(viewer, nullptr);
    // The area shows another page until the picture has come. Waiting for the graphics view keeps
    // the figures from reading the waiting state.
    ASSERT_TRUE(settleUntil(h.world.clock, 10, [&] {
      auto *area = viewer->findChild<QStackedWidget *>();
      return area && qobject_cast<QGraphicsView *>(area->currentWidget());
    }));
    h.s->frame();
    h.save(viewer, QStringLiteral("gallery_viewer"), look);
    expectFigures(GalleryViewer{WindowInspection(viewer), h.window}, galleryViewerFigures);
    // Both dialogs are closed before the next theme, where a viewer left open would be found by
    // `openViewer` in place of the new one.
    viewer->close();
    gallery->reject();
    h.s->frame();
  });
}

// The list and the viewer while they wait and when they fail.
const InspectedWidget *shownRing(const WindowInspection &d) {
  return ofClass(d, "BusyRing");
}

const std::vector<Figure> galleryLoadingFigures = {
    {"ring 16 across", [](auto &d) { return widthOf(shownRing(d)); }, 16},
    {"message 8 below the ring",
     [](auto &d) { return gapBetween(shownRing(d), d.withText(QStringLiteral("Loading images…"))); }, 8},
    {"message small: 12 px",
     [](auto &d) {
       const InspectedWidget *m = d.withText(QStringLiteral("Loading images…"));
       return m ? m->fontPixelSize : -1;
     },
     12},
    {"message centred under the ring",
     [](auto &d) {
       const InspectedWidget *ring = shownRing(d), *m = d.withText(QStringLiteral("Loading images…"));
       // The expected value is 0 and a real offset can be -1, so a missing widget gives -99, which
       // cannot be mistaken for a near miss.
       return ring && m ? ring->geometry.center().x() - m->geometry.center().x() : -99;
     },
     0},
};

const std::vector<Figure> galleryFailedFigures = {
    {"message in the error colour",
     [](auto &d) {
       const InspectedWidget *m = d.withText(QStringLiteral("The images couldn't be loaded."));
       return m ? holds(m->ink.is("error")) : -1;
     },
     1},
    {"message small: 12 px",
     [](auto &d) {
       const InspectedWidget *m = d.withText(QStringLiteral("The images couldn't be loaded."));
       return m ? m->fontPixelSize : -1;
     },
     12},
    {"Try again 4 below the message",
     [](auto &d) {
       return gapBetween(d.withText(QStringLiteral("The images couldn't be loaded.")),
                         d.buttonWithText(QStringLiteral("Try again")));
     },
     4},
    {"Try again a text button", [](auto &d) { return drawnAs(d, "Try again", "text", false); }, 1},
    {"Try again centred under the message",
     [](auto &d) {
       const InspectedWidget *m = d.withText(QStringLiteral("The images couldn't be loaded.")),
                             *b = d.buttonWithText(QStringLiteral("Try again"));
       // Centres are whole pixels, so two widgets whose widths differ by an odd number can sit one
       // pixel apart and still be centred.
       return m && b ? std::abs(m->geometry.center().x() - b->geometry.center().x()) <= 1 : -1;
     },
     1},
};

const std::vector<Figure> viewerWaitingFigures = {
    {"ring 18 across, in the middle of the picture's area",
     [](auto &d) {
       const InspectedWidget *ring = shownRing(d), *area = picturesArea(d);
       // The sum of both offsets may be at most 1, so the ring can be a pixel off in one direction
       // but not in both.
       return ring && area ? holds(ring->geometry.width() == 18 &&
                                   (ring->geometry.center() - area->geometry.center()).manhattanLength() <= 1)
                           : -1;
     },
     1},
};

const std::vector<Figure> viewerBrokenFigures = {
    {"broken-image icon in on-surface-variant, in the middle of the picture's area",
     [](auto &d) {
       const InspectedWidget *area = picturesArea(d);
       // The icon has no name to search by. It is picked out as a label without text and more than
       // 100 high, which leaves out small empty labels.
       const auto icons = d.where([](const InspectedWidget &w) {
         return w.className == QLatin1String("QLabel") && w.text.isEmpty() && w.geometry.height() > 100;
       });
       return area && !icons.empty() ? holds(icons.front()->ink.is("onSurfaceVariant") &&
                                             icons.front()->geometry.center() == area->geometry.center())
                                     : -1;
     },
     1},
};

// One gallery is taken through four states in each theme: list waiting, list refused, viewer
// waiting, viewer refused. Each route is set before the click that sends its request, since a
// request already on its way would not meet it.
TEST(ScreenSweepAttach, GalleryWaitingAndFailingAreKeptAsTheyAreDrawnInBothThemes) {
  Gallery h;
  h.inBothThemes([&](const QString &look) {
    // The list while the server keeps it, then when it refuses it.
    h.world.backend.hangRoute("POST", QStringLiteral("/rest/v1/rpc/folder_images"), 1);
    QDialog *gallery = h.open();
    ASSERT_NE(gallery, nullptr);
    h.s->frame();
    h.save(gallery, QStringLiteral("gallery_loading"), look);
    expectFigures(WindowInspection(gallery), galleryLoadingFigures);
    // Closes the gallery while its request is still held, so the next opening asks for the list
    // afresh and meets the refusal.
    gallery->reject();
    h.s->frame();
    // The refusal is for one request, so "Try again" further down gets a real answer without the
    // route being reset.
    h.world.backend.failRoute("POST", QStringLiteral("/rest/v1/rpc/folder_images"), 500, Json(), 1);
    gallery = h.open();
    ASSERT_NE(gallery, nullptr);
    // The inspection is made anew in each poll, so it can see a button that appeared after the
    // last one.
    ASSERT_TRUE(settleUntil(h.world.clock, 10,
                            [&] { return WindowInspection(gallery).buttonWithText(QStringLiteral("Try again")); }));
    h.s->frame();
    h.save(gallery, QStringLiteral("gallery_failed"), look);
    expectFigures(WindowInspection(gallery), galleryFailedFigures);
    // "Try again" brings the picture's tile.
    QTest::mouseClick(shell_on_screen::buttonWithText(*gallery, QStringLiteral("Try again")), Qt::LeftButton);
    QListView *grid = h.grid(gallery);
    ASSERT_NE(grid, nullptr);
    // The tile has to be complete before the address route is held below, so that the single hold
    // is left for the viewer's request.
    ASSERT_TRUE(settleUntil(h.world.clock, 10, [&] { return Gallery::thumbShown(grid); }));

    // The viewer while the picture's address is kept, then when it is refused.
    h.world.backend.hangRoute("POST", QStringLiteral("/storage/v1/object/sign/*"), 1);
    QDialog *viewer = h.openViewer(gallery, grid);
    ASSERT_NE(viewer, nullptr);
    h.s->frame();
    h.save(viewer, QStringLiteral("gallery_viewer_waiting"), look);
    expectFigures(WindowInspection(viewer), viewerWaitingFigures);
    // Only the viewer is closed. The gallery and `grid` stay in use for the second viewer.
    viewer->close();
    h.s->frame();
    h.world.backend.failRoute("POST", QStringLiteral("/storage/v1/object/sign/*"), 400, Json(), 1);
    viewer = h.openViewer(gallery, grid);
    ASSERT_NE(viewer, nullptr);
    // A label as the current page is the sign of failure. If the picture loaded after all, the
    // page would be a graphics view and this wait would run out.
    ASSERT_TRUE(settleUntil(h.world.clock, 10, [&] {
      auto *area = viewer->findChild<QStackedWidget *>();
      return area && qobject_cast<QLabel *>(area->currentWidget());
    }));
    h.s->frame();
    h.save(viewer, QStringLiteral("gallery_viewer_broken"), look);
    expectFigures(WindowInspection(viewer), viewerBrokenFigures);
    viewer->close();
    gallery->reject();
    h.s->frame();
  });
}

}  // namespace screen_sweep_attach_test
