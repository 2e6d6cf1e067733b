// The note's own blocks as the home window draws them, in the light and the dark theme: notes that
// hold each kind of block are opened in the app's window as a person opens them, and each block is
// read off the editor's drawn pixels (and, where a figure is a place inside the canvas, off the
// block's laid-out view, the editor canvas having no widgets to walk). Each note is kept as a dump
// and a picture in the tests' output folder, and the figures a block is known by are checked here.
#include <gtest/gtest.h>

#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <functional>

#include "app/blocks/attachment_block.h"
#include "app/blocks/board_block.h"
#include "app/blocks/callout_block.h"
#include "app/blocks/location_block.h"
#include "app/blocks/marl_table_block.h"
#include "app/blocks/math_block.h"
#include "app/blocks/mermaid_block.h"
#include "app/blocks/spreadsheet_block.h"
#include "app/blocks/spreadsheet_toolbar.h"
#include "app/blocks/toc_block.h"
#include "app/data/notes_repo.h"
#include "app/page/editor_page.h"
#include "app/theme/app_theme.h"
#include "app/widgets/section_splitter.h"
#include "app/theme/theme_style.h"
#include "engine/core/location/position.h"
#include "app/shell/shell_repo.h"
#include "engine/core/document/node.h"
#include "engine/editor/block_component/base_component/block_component_renderer.h"
#include "engine/editor/block_component/base_component/block_view.h"
#include "engine/editor/block_component/base_component/block_view_registry.h"
#include "engine/editor/block_component/table/table_block_component.h"
#include "tests/app/shell/home_window.h"
#include "tests/app/shell/shell_on_screen.h"
#include "tests/app/theme/looks.h"
#include "tests/support/fake_clipboard.h"
#include "tests/support/menu_inspection.h"
#include "tests/support/screen_figures.h"
#include "tests/support/widget_inspector.h"

namespace screen_sweep_blocks_test {

using shell_on_screen::ShellOnScreen;
using widget_inspector::DrawnColour;
using namespace screen_figures;

// The open note as drawn: the window's pixels and the block views of the editor's canvas.
struct Canvas {
  QWidget *window = nullptr;
  EditorPage *page = nullptr;
  QImage shot;
  QPoint origin;  // the editor's viewport in the window

  Canvas(QWidget *w, EditorPage *p) : window(w), page(p) {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    origin = page->editor()->viewport()->mapTo(window, QPoint(0, 0));
  }

  // The view of the `nth` block of `type` in document order, at any depth; none when not drawn.
  template <typename View = BlockView>
  View *view(const char *type, int nth = 0) const {
    View *found = nullptr;
    std::function<void(const NodePtr &)> visit = [&](const NodePtr &node) {
      for (const NodePtr &child : node->children()) {
        if (found) return;
        if (child->type() == QLatin1String(type) && nth-- == 0) {
          found = dynamic_cast<View *>(page->editorState()->renderer()->viewRegistry().viewOf(*child));
          return;
        }
        visit(child);
      }
    };
    visit(page->editorState()->document().root());
    return found;
  }
  // A rectangle of a view's own coordinates in the window.
  QRect inWindow(const BlockView *v, const QRectF &local) const {
    return QRectF(v->mapToGlobal(local.topLeft()) + QPointF(origin), local.size()).toRect();
  }
  QRect inWindow(const BlockView *v) const { return inWindow(v, QRectF(QPointF(0, 0), v->size())); }

  QRgb at(QPoint p) const { return shot.pixel(p); }
  DrawnColour colourAt(QPoint p) const { return widget_inspector::colourIn(window, at(p)); }
  bool is(QPoint p, const char *role) const { return colourAt(p).is(role); }
  // Within `area`, the colour farthest from `from`: the ink of a text or mark drawn over it.
  DrawnColour inkIn(const QRect &area, QRgb from) const {
    QRgb far = from;
    int best = -1;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) {
        const QRgb c = shot.pixel(x, y);
        const int d = std::abs(qRed(c) - qRed(from)) + std::abs(qGreen(c) - qGreen(from)) + std::abs(qBlue(c) - qBlue(from));
        if (d > best) best = d, far = c;
      }
    return widget_inspector::colourIn(window, far);
  }
  // How many pixels from `from` on, stepping by `step`, hold the colour of `from` (to within 6 a channel).
  int runOf(QPoint from, QPoint step) const {
    const QRgb c = at(from);
    int n = 0;
    for (QPoint p = from; shot.rect().contains(p); p += step, ++n) {
      const QRgb q = shot.pixel(p);
      if (std::abs(qRed(q) - qRed(c)) > 6 || std::abs(qGreen(q) - qGreen(c)) > 6 || std::abs(qBlue(q) - qBlue(c)) > 6) break;
    }
    return n;
  }
};

// 1 when it holds, 0 when not: a yes-or-no row of a table.
int holds(bool yes) { return yes ? 1 : 0; }

// The editor's own background (its left margin, where no block draws) and the theme's colour
// scheme of the drawn window.
QRgb pageOf(const Canvas &c) { return c.at(c.origin + QPoint(4, 40)); }
const ColorScheme &schemeOf(const Canvas &c) { return schemeOfPalette(c.window->palette()); }
// `shown` is `color` laid at `alpha` over `over`, to within 3 a channel.
bool blends(QRgb shown, QRgb color, double alpha, QRgb over) {
  auto near = [&](int (*of)(QRgb)) { return std::abs(of(shown) - (of(color) * alpha + of(over) * (1 - alpha))) <= 3; };
  return near(qRed) && near(qGreen) && near(qBlue);
}
// The first column, from `from` stepping right, whose colour differs from the page's: -1 when none.
int firstInkRight(const Canvas &c, QPoint from, int limit) {
  const QRgb page = pageOf(c);
  for (int x = from.x(); x < from.x() + limit; ++x) {
    const QRgb q = c.at(QPoint(x, from.y()));
    if (std::abs(qRed(q) - qRed(page)) + std::abs(qGreen(q) - qGreen(page)) + std::abs(qBlue(q) - qBlue(page)) > 12) return x;
  }
  return -1;
}
// A caret place of a text block, in the window.
QRectF caretOf(const Canvas &c, BlockView *v, int offset) {
  if (!v || !v->selectable()) return {};
  const std::optional<QRectF> r = v->selectable()->getCursorRectInPosition(Position(v->node()->path(), offset), true);
  return r ? QRectF(c.inWindow(v, *r)) : QRectF();
}

// The tooltips a view gives under the pointer, in reading order (rows of 2 px, top to bottom).
QStringList tipsOf(const BlockView *v, const QRectF &area) {
  QStringList tips;
  for (qreal y = area.top(); y < area.bottom(); y += 2)
    for (qreal x = area.left(); x < area.right(); x += 2) {
      const QString tip = v->toolTipAt(QPointF(x, y));
      if (!tip.isEmpty() && !tips.contains(tip)) tips << tip;
    }
  return tips;
}
QStringList tipsOf(const BlockView *v) { return tipsOf(v, QRectF(QPointF(0, 0), v->size())); }

// The signed-in home window of the app, at 1400 x 900; the desktop's palette given back after.
struct Home {
  theme_looks::PaletteKeeper keep;
  AppWorld world;
  std::unique_ptr<ShellOnScreen> s;
  QWidget *window = nullptr;
  Home() {
    world.signIn();
    world.start();
    s = std::make_unique<ShellOnScreen>(world);
    window = s->shell ? s->shell->window() : nullptr;
  }
  Canvas canvas() const { return Canvas(window, s->activePage()); }
  // The open note in the light and then the dark look: kept as `name`'s dump and picture, its
  // figures checked, then `more` (what else is read in that look).
  void inBothLooks(const char *name, const std::vector<FigureOf<Canvas>> &figures,
                   const std::function<void()> &ready = {}, const std::function<void()> &more = {}) {
    for (const theme_looks::Look &look : {theme_looks::looks[0], theme_looks::looks[1]}) {
      SCOPED_TRACE(look.name().toStdString());
      theme_looks::apply(world, look);
      if (ready) ready();
      s->frame();
      widget_inspector::saveInspection(window, QStringLiteral("sweep_blocks_%1_").arg(QLatin1String(name)) + look.name());
      expectFigures(canvas(), figures);
      if (more) more();
    }
  }
};

// Opens a new note holding `blocks` in the home window, as the list opens it.
void openNoteWith(ShellOnScreen &s, const QString &title, const Json &blocks) {
  s.openNewNoteWith(title, blocks);
  ASSERT_TRUE(settleUntil(s.world.clock, 5, [&] {
    EditorPage *page = s.activePage();
    return page && page->editor() && page->editorState()->document().root()->children().size() >= qsizetype(blocks.size());
  }));
  for (int i = 0; i < 4; ++i) {
    s.world.clock.advance(20);
    s.frame();
  }
}

Json paragraph(const char *text) {
  return Json{{"type", "paragraph"},
              {"data", {{"delta", *text ? Json::array({{{"insert", text}}}) : Json::array()}}}};
}
Json heading(int level, const char *text) {
  return Json{{"type", "heading"}, {"data", {{"level", level}, {"delta", Json::array({{{"insert", text}}})}}}};
}

// The text blocks: headings listed by a table of contents, a line with two inline boxes, a
// callout, code and two formulas.
Json textBlocks() {
  return Json::array({
      heading(1, "Packing"),
      Json::parse(R"({"type":"paragraph","data":{"delta":[{"insert":"Pack "},{"insert":"☐","attributes":{"inline_checkbox":5}},
        {"insert":" tent and "},{"insert":"☑","attributes":{"inline_checkbox":16}},{"insert":" stove"}]}})"),
      Json{{"type", "callout"}, {"data", {{"collapsed", false}}}, {"children", Json::array({heading(2, "Tent")})}},
      heading(2, "Stove"),
      Json::parse(R"({"type":"toc","data":{"collapsed":false}})"),
      Json::parse(R"({"type":"code","data":{"delta":[{"insert":"echo hello-world ok!\ncd /tmp"}]}})"),
      Json::parse(R"({"type":"math","data":{"formula":"e^{i\\pi}+1=0"}})"),
      Json::parse(R"({"type":"math","data":{"formula":""}})"),
      paragraph(""),
  });
}

using Drawn = FigureOf<Canvas>;

// A point of a view, in the window.
QPoint pointOf(const Canvas &c, const BlockView *v, QPointF local) { return c.inWindow(v, QRectF(local, QSizeF(1, 1))).topLeft(); }

const std::vector<Drawn> textFigures = {
    // The inline boxes: the font's size + 2 with 1 px each side, checked in the primary colour.
    {"inline box with its sides (18 + 2)",
     [](auto &c) {
       BlockView *line = c.view("paragraph");
       return int(std::lround(caretOf(c, line, 6).left() - caretOf(c, line, 5).left()));
     },
     20},
    {"unchecked box in on-surface-variant",
     [](auto &c) {
       BlockView *line = c.view("paragraph");
       const QRectF a = caretOf(c, line, 5), b = caretOf(c, line, 6);
       return holds(c.inkIn(QRectF(a.left() + 2, a.top(), b.left() - a.left() - 4, a.height()).toRect(), pageOf(c))
                        .is("onSurfaceVariant"));
     },
     1},
    {"pixels in the checked box's cell off the primary on the page (nothing drawn under the box)",
     [](auto &c) {
       BlockView *line = c.view("paragraph");
       const QRect cell = QRectF(caretOf(c, line, 16).topLeft(), caretOf(c, line, 17).bottomLeft()).toRect().adjusted(1, 0, 0, 0);
       const QRgb page = pageOf(c), primary = schemeOf(c).primary;
       int off = 0;
       for (int y = cell.top(); y <= cell.bottom(); ++y)
         for (int x = cell.left(); x < cell.right(); ++x) {
           const QRgb q = c.at(QPoint(x, y));
           // How far along from the page to the primary, by the channel that moves most.
           const double t = std::abs(qRed(primary) - qRed(page)) >= std::abs(qBlue(primary) - qBlue(page))
                                ? double(qRed(q) - qRed(page)) / (qRed(primary) - qRed(page))
                                : double(qBlue(q) - qBlue(page)) / (qBlue(primary) - qBlue(page));
           off += !blends(q, primary, std::clamp(t, 0.0, 1.0), page);
         }
       return off;
     },
     0},
    {"checked box in the primary colour",
     [](auto &c) {
       BlockView *line = c.view("paragraph");
       const QRectF a = caretOf(c, line, 16), b = caretOf(c, line, 17);
       return holds(c.inkIn(QRectF(a.left() + 4, a.top() + 4, b.left() - a.left() - 8, a.height() - 8).toRect(), pageOf(c))
                        .is("primary"));
     },
     1},
    // The callout: a box on the highest surface container, its border outline-variant at half
    // opacity, three buttons of at least 28 px with their tooltips.
    {"callout box on the highest surface container",
     [](auto &c) {
       auto *v = c.template view<CalloutBlockWidget>("callout");
       return v ? holds(c.is(pointOf(c, v, v->toggleButton().bottomLeft() + QPointF(-3, 4)), "surfaceContainerHighest")) : -1;
     },
     1},
    {"callout border outline-variant at half opacity",
     [](auto &c) {
       auto *v = c.template view<CalloutBlockWidget>("callout");
       if (!v) return -1;
       const int y = pointOf(c, v, v->toggleButton().center()).y();
       const int x = firstInkRight(c, QPoint(c.inWindow(v).left(), y), 40);
       // The line lies on the box's outermost pixels, which the fill covers half.
       const QRgb edge = qRgb((qRed(pageOf(c)) + qRed(schemeOf(c).surfaceContainerHighest)) / 2,
                              (qGreen(pageOf(c)) + qGreen(schemeOf(c).surfaceContainerHighest)) / 2,
                              (qBlue(pageOf(c)) + qBlue(schemeOf(c).surfaceContainerHighest)) / 2);
       return holds(blends(c.at(QPoint(x, y)), schemeOf(c).outlineVariant, 0.5, edge));
     },
     1},
    {"callout buttons at least 28 (the smallest side)",
     [](auto &c) {
       auto *v = c.template view<CalloutBlockWidget>("callout");
       if (!v) return -1;
       qreal side = 1e9;
       for (const QRectF &b : {v->toggleButton(), v->emojiButton(), v->colorButton()})
         side = std::min({side, b.width(), b.height()});
       return int(side);
     },
     28},
    {"callout tooltips Collapse, Emoji, Background colour",
     [](auto &c) {
       auto *v = c.template view<CalloutBlockWidget>("callout");
       return v ? holds(v->toolTipAt(v->toggleButton().center()) == QLatin1String("Collapse") &&
                        v->toolTipAt(v->emojiButton().center()) == QLatin1String("Emoji") &&
                        v->toolTipAt(v->colorButton().center()) == QLatin1String("Background colour"))
               : -1;
     },
     1},
    // The table of contents: a thin outline-variant frame, the title muted, the entries in the
    // primary colour and indented by level (14) and nesting (10).
    {"contents frame in outline-variant",
     [](auto &c) {
       auto *v = c.template view<TocBlockWidget>("toc");
       if (!v) return -1;
       const int y = c.inWindow(v).center().y();
       const int x = firstInkRight(c, QPoint(c.inWindow(v).left(), y), 40);
       return holds(c.is(QPoint(x, y), "outlineVariant"));
     },
     1},
    {"contents title in on-surface-variant",
     [](auto &c) {
       auto *v = c.template view<TocBlockWidget>("toc");
       if (!v || v->entryRects().isEmpty()) return -1;
       const QRect r = c.inWindow(v);
       const QRect first = c.inWindow(v, v->entryRects().front().second);
       return holds(c.inkIn(QRect(first.left() + 40, r.top() + 4, 100, first.top() - r.top() - 8), pageOf(c)).is("onSurfaceVariant"));
     },
     1},
    {"contents entries in the primary colour",
     [](auto &c) {
       auto *v = c.template view<TocBlockWidget>("toc");
       if (!v) return -1;
       int primary = 0;
       for (const auto &[entry, rect] : v->entryRects()) primary += c.inkIn(c.inWindow(v, rect), pageOf(c)).is("primary");
       return primary;
     },
     3},
    {"level-2 entry indented 14 from the level-1 entry",
     [](auto &c) {
       auto *v = c.template view<TocBlockWidget>("toc");
       if (!v || v->entryRects().size() < 3) return -1;
       return int(v->entryRects()[2].second.left() - v->entryRects()[0].second.left());
     },
     14},
    {"level-2 entry inside the callout indented 14 + 10",
     [](auto &c) {
       auto *v = c.template view<TocBlockWidget>("toc");
       if (!v || v->entryRects().size() < 3) return -1;
       return int(v->entryRects()[1].second.left() - v->entryRects()[0].second.left());
     },
     24},
    // The code box: 4 px above it, on the highest surface container with an outline-variant
    // border, the text 14 px in, JetBrains Mono at 13.5 px (0.6 em a character) with a line
    // height of 1.5, in the on-surface colour.
    {"space above the code box",
     [](auto &c) {
       BlockView *v = c.view("code");
       if (!v) return -1;
       const QRect r = c.inWindow(v);
       return c.runOf(QPoint(r.center().x(), r.top()), QPoint(0, 1));
     },
     4},
    {"code box on the highest surface container",
     [](auto &c) {
       BlockView *v = c.view("code");
       return v ? holds(c.is(c.inWindow(v).topLeft() + QPoint(6, 8), "surfaceContainerHighest")) : -1;
     },
     1},
    {"code box border in outline-variant",
     [](auto &c) {
       BlockView *v = c.view("code");
       if (!v) return -1;
       const QRect r = c.inWindow(v);
       return holds(c.is(QPoint(r.left(), r.center().y()), "outlineVariant") || c.is(QPoint(r.left() + 1, r.center().y()), "outlineVariant"));
     },
     1},
    {"code text 14 inside the box",
     [](auto &c) {
       BlockView *v = c.view("code");
       return v ? int(std::lround(caretOf(c, v, 0).left() - c.inWindow(v).left())) : -1;
     },
     14},
    {"code line of 20 characters x 10 / 20 (0.6 em of 13.5 px a character)",
     [](auto &c) {
       BlockView *v = c.view("code");
       return v ? int(std::lround((caretOf(c, v, 20).left() - caretOf(c, v, 0).left()) / 2)) : -1;
     },
     81},
    {"code line step (1.5 x 13.5)",
     [](auto &c) {
       BlockView *v = c.view("code");
       return v ? int(caretOf(c, v, 21).top() - caretOf(c, v, 0).top()) : -1;
     },
     20},
    {"code text in on-surface",
     [](auto &c) {
       BlockView *v = c.view("code");
       if (!v) return -1;
       const QRectF a = caretOf(c, v, 0);
       return holds(c.inkIn(QRectF(a.left(), a.top(), 50, a.height()).toRect(), schemeOf(c).surfaceContainerHighest).is("onSurface"));
     },
     1},
    // The formula: a full-width box of the highest surface container at 40 % over the page, the
    // formula in on-surface, "No formula" in on-surface-variant.
    {"formula box tint",
     [](auto &c) {
       BlockView *v = c.view("math");
       if (!v) return -1;
       const QRect r = c.inWindow(v);
       return holds(blends(c.at(QPoint(r.left() + 12, r.center().y())), schemeOf(c).surfaceContainerHighest, 0.4, pageOf(c)));
     },
     1},
    {"formula in on-surface",
     [](auto &c) {
       BlockView *v = c.view("math");
       if (!v) return -1;
       const QRect r = c.inWindow(v);
       return holds(c.inkIn(QRect(r.center().x() - 40, r.top() + 8, 80, r.height() - 16), c.at(QPoint(r.left() + 12, r.center().y())))
                        .is("onSurface"));
     },
     1},
    {"No formula in on-surface-variant",
     [](auto &c) {
       BlockView *v = c.view("math", 1);
       if (!v) return -1;
       const QRect r = c.inWindow(v);
       return holds(c.inkIn(QRect(r.center().x() - 30, r.top() + 8, 60, r.height() - 16), c.at(QPoint(r.left() + 12, r.center().y())))
                        .is("onSurfaceVariant"));
     },
     1},
};

TEST(ScreenSweepBlocks, TextBlocksAreKeptAsTheyAreDrawnInBothThemes) {
  Home h;
  ASSERT_NE(h.window, nullptr);
  openNoteWith(*h.s, QStringLiteral("Packing"), textBlocks());
  h.inBothLooks("text", textFigures);
}

// The cards: a diagram, a place, a file, a picture from the web behind the gate and a text file
// shown inline.
Json cardBlocks(const QString &textPath) {
  return Json::array({
      Json::parse(R"~({"type":"code","data":{"language":"mermaid","delta":[{"insert":"graph TD; A-->B"}],"mermaid_svg_code":"graph TD; A-->B",
        "mermaid_svg":"<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 400 200\"><rect width=\"400\" height=\"200\"/></svg>"}})~"),
      Json::parse(R"({"type":"location","data":{"lat":52.379189,"lon":4.899431,"label":"Harbour"}})"),
      Json::parse(R"({"type":"attachment","data":{"storage_path":"u/0123456789abcdef0123456789abcdef.zip","mime":"application/zip",
        "file_name":"photos.zip","size_bytes":2048}})"),
      Json::parse(R"({"type":"image","data":{"url":"https://example.org/cat.png","align":"center"}})"),
      Json{{"type", "attachment"},
           {"data", {{"storage_path", textPath.toStdString()}, {"mime", "text/plain"}, {"file_name", "list.txt"}, {"size_bytes", 24}}}},
      paragraph(""),
  });
}

const std::vector<Drawn> cardFigures = {
    // The place: a card 300 wide on the highest surface container, the place icon in the primary
    // colour, the open-in-map button, no map while the setting is off.
    {"place card width",
     [](auto &c) {
       auto *v = c.template view<LocationBlockWidget>("location");
       return v ? int(v->card().width()) : -1;
     },
     300},
    {"place card on the highest surface container",
     [](auto &c) {
       auto *v = c.template view<LocationBlockWidget>("location");
       return v ? holds(c.is(pointOf(c, v, v->card().topLeft() + QPointF(6, v->card().height() / 2)), "surfaceContainerHighest")) : -1;
     },
     1},
    {"place icon in the primary colour",
     [](auto &c) {
       auto *v = c.template view<LocationBlockWidget>("location");
       if (!v) return -1;
       const QRect card = c.inWindow(v, v->card());
       return holds(c.inkIn(QRect(card.left() + 4, card.top() + 4, 36, card.height() - 8), schemeOf(c).surfaceContainerHighest).is("primary"));
     },
     1},
    {"place card's tooltips",
     [](auto &c) {
       auto *v = c.template view<LocationBlockWidget>("location");
       return v ? holds(tipsOf(v, v->card()) == QStringList{QStringLiteral("Open in map")}) : -1;
     },
     1},
    {"no map while the setting is off",
     [](auto &c) {
       auto *v = c.template view<LocationBlockWidget>("location");
       return v ? holds(v->mapRect().isEmpty() && v->tileRequests() == 0) : -1;
     },
     1},
    // The file card on the highest surface container; the text file under its bar of three
    // buttons, its text in a box at most 320 high.
    {"file card on the highest surface container",
     [](auto &c) {
       BlockView *v = c.view("attachment");
       if (!v) return -1;
       const QRect r = c.inWindow(v);
       return holds(c.is(QPoint(r.left() + 6, r.center().y()), "surfaceContainerHighest"));
     },
     1},
    {"preview bar's tooltips, in order",
     [](auto &c) {
       BlockView *v = c.view("attachment", 1);
       return v ? holds(tipsOf(v) == QStringList{QStringLiteral("Open in a new tab"), QStringLiteral("Download"), QStringLiteral("Actions")})
                : -1;
     },
     1},
    // The web picture as a link in the primary colour after a muted image icon.
    {"gated picture's link in the primary colour",
     [](auto &c) {
       BlockView *v = c.view("image");
       if (!v) return -1;
       const QRect r = c.inWindow(v);
       return holds(c.inkIn(QRect(r.left() + 30, r.top() + 2, 120, r.height() - 4), pageOf(c)).is("primary"));
     },
     1},
    {"gated picture's icon in on-surface-variant",
     [](auto &c) {
       BlockView *v = c.view("image");
       if (!v) return -1;
       const QRect r = c.inWindow(v);
       return holds(c.inkIn(QRect(r.left(), r.top() + 2, 24, r.height() - 4), pageOf(c)).is("onSurfaceVariant"));
     },
     1},
    // The diagram: header buttons 26 square with their tooltips, the drawing 400 x 200 as its
    // view box says, on a white card 8 around it.
    {"diagram header buttons 26 square",
     [](auto &c) {
       auto *v = c.template view<MermaidCodeBlockWidget>("code");
       return v ? int(v->viewButtonRect().width()) * 100 + int(v->viewButtonRect().height()) : -1;
     },
     2626},
    {"diagram header tooltips, in order (the live editor's by its host)",
     [](auto &c) {
       auto *v = c.template view<MermaidCodeBlockWidget>("code");
       if (!v) return -1;
       const QStringList tips = tipsOf(v, QRectF(0, 0, v->width(), v->viewButtonRect().bottom()));
       return holds(tips == QStringList{QStringLiteral("View diagram"), QStringLiteral("mermaid.live"), QStringLiteral("Copy")});
     },
     1},
    // The picture's box, found by its colour (the backend's picture is one green).
    {"diagram drawn width",
     [](auto &c) {
       auto *v = c.template view<MermaidCodeBlockWidget>("code");
       if (!v || v->diagramRect().isEmpty()) return -1;
       const QRect d = c.inWindow(v, v->diagramRect());
       return c.runOf(QPoint(d.center().x(), d.center().y()), QPoint(1, 0)) + c.runOf(QPoint(d.center().x(), d.center().y()), QPoint(-1, 0)) - 1;
     },
     400},
    {"diagram drawn height",
     [](auto &c) {
       auto *v = c.template view<MermaidCodeBlockWidget>("code");
       if (!v || v->diagramRect().isEmpty()) return -1;
       const QRect d = c.inWindow(v, v->diagramRect());
       return c.runOf(QPoint(d.center().x(), d.center().y()), QPoint(0, 1)) + c.runOf(QPoint(d.center().x(), d.center().y()), QPoint(0, -1)) - 1;
     },
     200},
    {"white card 8 above the drawing",
     [](auto &c) {
       auto *v = c.template view<MermaidCodeBlockWidget>("code");
       if (!v || v->diagramRect().isEmpty()) return -1;
       const QRect d = c.inWindow(v, v->diagramRect());
       const QPoint top(d.center().x(), d.center().y() - c.runOf(QPoint(d.center().x(), d.center().y()), QPoint(0, -1)));
       return c.at(top) == qRgb(255, 255, 255) ? c.runOf(top, QPoint(0, -1)) : 0;
     },
     8},
};

TEST(ScreenSweepBlocks, CardsAreKeptAsTheyAreDrawnInBothThemes) {
  Home h;
  ASSERT_NE(h.window, nullptr);
  // The backend draws every diagram as a picture of one colour.
  h.world.backend.failRoute("POST", QStringLiteral("/functions/v1/mermaid-render"), 200,
                            Json{{"png", home_window::pngOf(40, 20).toBase64().toStdString()}});
  const QString textPath = await(h.s->controller().repo().notes()->uploadAttachmentBytes(
      QByteArrayLiteral("tent\nstove\nsleeping bag\n"), QStringLiteral("list.txt"), QStringLiteral("0123456789abcdef"),
      QStringLiteral("text/plain")));
  openNoteWith(*h.s, QStringLiteral("Trip"), cardBlocks(textPath));
  // Read once the text file and the diagram's picture have come (the page is built anew with
  // each look).
  h.inBothLooks("cards", cardFigures, [&] {
    ASSERT_TRUE(settleUntil(h.world.clock, 20, [&] {
      const Canvas c = h.canvas();
      auto *diagram = c.view<MermaidCodeBlockWidget>("code");
      BlockView *text = c.view("attachment", 1);
      return diagram && !diagram->diagramRect().isEmpty() && text && !tipsOf(text).isEmpty();
    }));
  });
}

// The x of each column along a row, from `from` rightwards over `length`, whose colour is `role`.
QList<int> linesAlong(const Canvas &c, QPoint from, int length, const char *role) {
  QList<int> xs;
  for (int x = from.x(); x < from.x() + length; ++x)
    if (c.is(QPoint(x, from.y()), role)) xs << x;
  return xs;
}
QList<int> linesDown(const Canvas &c, QPoint from, int length, const char *role) {
  QList<int> ys;
  for (int y = from.y(); y < from.y() + length; ++y)
    if (c.is(QPoint(from.x(), y), role)) ys << y;
  return ys;
}

// A spanning table of two by two and a sheet of three by three.
Json gridBlocks() {
  return Json::array({
      Json::parse(R"({"type":"marl_table","data":{"rowsLen":2,"colsLen":2,"colWidths":[160,160]},"children":[
        {"type":"marl_table_cell","data":{"row":0,"col":0},"children":[{"type":"paragraph","data":{"delta":[{"insert":"tent"}]}}]},
        {"type":"marl_table_cell","data":{"row":0,"col":1},"children":[{"type":"paragraph","data":{"delta":[{"insert":"2"}]}}]},
        {"type":"marl_table_cell","data":{"row":1,"col":0},"children":[{"type":"paragraph","data":{"delta":[{"insert":"stove"}]}}]},
        {"type":"marl_table_cell","data":{"row":1,"col":1},"children":[{"type":"paragraph","data":{"delta":[{"insert":"1"}]}}]}]})"),
      Json::parse(R"({"type":"spreadsheet","data":{"rows":3,"cols":3,"cells":{"A1":{"raw":"12"},"B1":{"raw":"tent"},
        "A2":{"raw":"=1/0"},"C3":{"raw":"x","fmt":{"bold":true}}}}})"),
      paragraph(""),
  });
}

SpreadsheetBlockView *sheetOf(const Canvas &c) { return c.template view<SpreadsheetBlockView>("spreadsheet"); }
// A point of the sheet's cell, in the window.
QRect cellIn(const Canvas &c, int row, int col) {
  SpreadsheetBlockView *v = sheetOf(c);
  return v ? c.inWindow(v, v->cellRect(CellRef{row, col})) : QRect();
}
// The toolbar's controls as the inspector reads them, in their order.
std::vector<const widget_inspector::InspectedWidget *> toolbarControls(const Canvas &c) {
  const widget_inspector::WindowInspection drawn(c.window);
  return drawn.where([&](const widget_inspector::InspectedWidget &i) {
    return i.widget && i.widget->parentWidget() && i.widget->parentWidget()->inherits("SpreadsheetToolbar") &&
           i.className == QLatin1String("QToolButton");
  });
}

const std::vector<Drawn> gridFigures = {
    // The spanning table: columns as stored between lines of the outline colour, rows at least 32,
    // a resize strip 10 wide at each column border.
    {"table column width between its lines",
     [](auto &c) {
       auto *v = c.template view<MarlTableBlockView>("marl_table");
       if (!v) return -1;
       const QRect r = c.inWindow(v);
       // Each cell has its own frame, a pixel apart from the next one's.
       const QList<int> xs = linesAlong(c, QPoint(r.left(), r.top() + 12), 400, "outline");
       return xs.size() >= 2 ? xs[1] - xs[0] + 1 : -1;
     },
     160},
    {"table rows at least 32 between their lines",
     [](auto &c) {
       auto *v = c.template view<MarlTableBlockView>("marl_table");
       if (!v) return -1;
       const QRect r = c.inWindow(v);
       const QList<int> xs = linesAlong(c, QPoint(r.left(), r.top() + 12), 400, "outline");
       const QList<int> ys = xs.isEmpty() ? QList<int>() : linesDown(c, QPoint(xs[0] + 80, r.top()), r.height(), "outline");
       return ys.size() >= 4 ? holds(ys[1] - ys[0] + 1 >= 32 && ys[3] - ys[2] + 1 >= 32) : -1;
     },
     1},
    {"table resize strip width at the first border",
     [](auto &c) {
       auto *v = c.template view<MarlTableBlockView>("marl_table");
       if (!v) return -1;
       int wide = 0;
       for (int x = 0; x < 200; ++x) wide += v->cursorShapeAt(QPointF(x + 0.5, v->height() / 2)) == Qt::SizeHorCursor;
       return wide;
     },
     10},
    // The sheet: lines in outline-variant, the number column 34, the others 92, rows 30; the
    // headers muted on the high surface container; numbers right, errors in the error colour.
    {"sheet lines in outline-variant",
     [](auto &c) {
       const QRect a1 = cellIn(c, 0, 0);
       return a1.isEmpty() ? -1 : holds(c.is(QPoint(a1.left() - 1, a1.center().y()), "outlineVariant"));
     },
     1},
    {"sheet number column, then the first two columns, between lines",
     [](auto &c) {
       const QRect a1 = cellIn(c, 0, 0);
       if (a1.isEmpty()) return -1;
       const QList<int> xs = linesAlong(c, QPoint(a1.left() - 60, a1.top() + 3), 260, "outlineVariant");
       return xs.size() >= 4 ? (xs[1] - xs[0] - 1) * 10000 + (xs[2] - xs[1] - 1) * 100 + (xs[3] - xs[2] - 1) - 920000 : -1;
     },
     349292 - 920000},
    {"sheet row height between lines",
     [](auto &c) {
       const QRect a1 = cellIn(c, 0, 0);
       if (a1.isEmpty()) return -1;
       const QList<int> ys = linesDown(c, QPoint(a1.left() + 3, a1.top() - 40), 120, "outlineVariant");
       return ys.size() >= 3 ? ys[2] - ys[1] - 1 : -1;
     },
     30},
    {"sheet header on the high surface container",
     [](auto &c) {
       const QRect a1 = cellIn(c, 0, 0);
       return a1.isEmpty() ? -1 : holds(c.is(QPoint(a1.left() + 3, a1.top() - 4), "surfaceContainerHigh"));
     },
     1},
    {"sheet header letters in on-surface-variant",
     [](auto &c) {
       const QRect a1 = cellIn(c, 0, 0);
       return a1.isEmpty() ? -1 : holds(c.inkIn(a1.translated(0, -31).adjusted(2, 2, -2, -2), schemeOf(c).surfaceContainerHigh).is("onSurfaceVariant"));
     },
     1},
    {"sheet number ends 6 (and the glyph's side) before its cell's right line",
     [](auto &c) {
       const QRect a1 = cellIn(c, 0, 0);
       if (a1.isEmpty()) return -1;
       const QRgb fill = c.at(QPoint(a1.left() + 2, a1.top() + 2));
       for (int x = a1.right(); x > a1.left(); --x)
         for (int y = a1.top() + 4; y < a1.bottom() - 4; ++y)
           if (c.inkIn(QRect(x, y, 1, 1), fill).rgb != fill && std::abs(qGray(c.at(QPoint(x, y))) - qGray(fill)) > 60)
             return holds(a1.right() - x >= 6 && a1.right() - x <= 7);
       return -1;
     },
     1},
    {"sheet error value in the error colour",
     [](auto &c) {
       const QRect a2 = cellIn(c, 1, 0);
       return a2.isEmpty() ? -1 : holds(c.inkIn(a2.adjusted(2, 4, -2, -4), c.at(a2.topLeft() + QPoint(2, 2))).is("error"));
     },
     1},
    // The sheet's toolbar: its controls in their order with their tooltips, 18-px symbols, the grid
    // symbol muted, 4 px above the grid; without a selection only the four size buttons react.
    {"toolbar tooltips in order",
     [](auto &c) {
       QStringList tips;
       for (const auto *i : toolbarControls(c)) tips << i->toolTip;
       return holds(tips == QStringList{QString(), QStringLiteral("Rij toevoegen"), QStringLiteral("Rij verwijderen"),
                                        QStringLiteral("Kolom toevoegen"), QStringLiteral("Kolom verwijderen"),
                                        QStringLiteral("Tekstkleur"), QStringLiteral("Celkleur"), QStringLiteral("Lettertype"),
                                        QStringLiteral("Tekstgrootte"), QStringLiteral("Vet"), QStringLiteral("Cursief"),
                                        QStringLiteral("Onderstrepen"), QStringLiteral("Doorhalen"), QStringLiteral("Links"),
                                        QStringLiteral("Midden"), QStringLiteral("Rechts"), QStringLiteral("Opmaak wissen")});
     },
     1},
    {"toolbar symbols 18 px (the grid symbol 16)",
     [](auto &c) {
       int right = 0;
       for (const auto *i : toolbarControls(c)) right += i->fontPixelSize == (i->toolTip.isEmpty() ? 16 : 18);
       return right;
     },
     17},
    {"grid symbol in on-surface-variant",
     [](auto &c) {
       const auto controls = toolbarControls(c);
       return controls.empty() ? -1 : holds(controls.front()->ink.is("onSurfaceVariant"));
     },
     1},
    {"controls reacting without a selection",
     [](auto &c) {
       int enabled = 0;
       for (const auto *i : toolbarControls(c)) enabled += i->enabled && !i->toolTip.isEmpty();
       return enabled;
     },
     4},
    {"controls 2 apart, 2 + 4 + 1 + 4 + 2 across the separator",
     [](auto &c) {
       const auto controls = toolbarControls(c);
       if (controls.size() < 7) return -1;
       return (controls[2]->geometry.left() - controls[1]->geometry.right() - 1) * 100 +
              (controls[5]->geometry.left() - controls[4]->geometry.right() - 1);
     },
     213},
    {"gap between the toolbar and the grid",
     [](auto &c) {
       const auto controls = toolbarControls(c);
       const QRect a1 = cellIn(c, 0, 0);
       if (controls.empty() || a1.isEmpty()) return -1;
       // The grid's top line sits a header row and a line above A1.
       return (a1.top() - 31 - 1) - controls[1]->geometry.bottom() - 1;
     },
     4},
};

// The engine's own table (pasted from Markdown), its handles read under the pointer.
struct Handle {
  int along = 0, across = 0;  // the ink of its dots: extent along the handle and across it
  QString tip;
  bool card = false;          // drawn on a card that stands off the page
};
Handle handleOf(ShellOnScreen &s, QWidget *window, TableDirection direction) {
  EditorPage *page = s.activePage();
  NodePtr table;
  for (const NodePtr &child : page->editorState()->document().root()->children())
    if (child->type() == QLatin1String("table")) table = child;
  if (!table) return {};
  auto *view = dynamic_cast<TableBlockComponentWidget *>(page->editorState()->renderer()->viewRegistry().viewOf(*table));
  if (!view) return {};
  QWidget *viewport = page->editor()->viewport();
  auto move = [&](QPointF at) {
    QMouseEvent event(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
    s.frame();
  };
  const QRectF content = view->contentRect();
  move(view->mapToGlobal(content.topLeft() + QPointF(TableBlockComponentWidget::gridLeft + 20, TableBlockComponentWidget::gridTop + 12)));
  const QRectF handle = direction == TableDirection::row ? view->rowHandleRect(0) : view->columnHandleRect(0);
  move(view->mapToGlobal(handle.center()));
  Handle h;
  h.tip = view->toolTipAt(handle.center());
  const Canvas c(window, page);
  const QRect box = c.inWindow(view, handle);
  const QRgb fill = c.at(box.topLeft() + QPoint(3, 3));
  h.card = fill != pageOf(c);
  // The dots' ink, inside the card's rounded edge.
  QRect ink;
  for (int y = box.top() + 2; y <= box.bottom() - 2; ++y)
    for (int x = box.left() + 2; x <= box.right() - 2; ++x)
      if (std::abs(qGray(c.at(QPoint(x, y))) - qGray(fill)) > 80) ink |= QRect(x, y, 1, 1);
  const bool row = direction == TableDirection::row;
  h.along = row ? ink.height() : ink.width();
  h.across = row ? ink.width() : ink.height();
  // A click opens the menu at the handle.
  QTest::mouseClick(viewport, Qt::LeftButton, {}, view->mapToGlobal(handle.center()).toPoint());
  return h;
}

TEST(ScreenSweepBlocks, GridsAreKeptAsTheyAreDrawnInBothThemes) {
  ClipboardScope clipboard;
  Home h;
  ASSERT_NE(h.window, nullptr);
  ShellOnScreen &s = *h.s;
  QWidget *window = h.window;
  openNoteWith(s, QStringLiteral("Lists"), gridBlocks());
  h.inBothLooks("grids", gridFigures, {}, [&] {
    QWidget *viewport = s.activePage()->editor()->viewport();
    // The spanning table's entries end the text menu, in their order; in the first of two by two
    // cells both merges are offered and no split.
    {
      auto *table = Canvas(window, s.activePage()).view<MarlTableBlockView>("marl_table");
      ASSERT_NE(table, nullptr);
      QTest::mouseClick(viewport, Qt::RightButton, {}, table->cellView(0, 0)->globalRect().center().toPoint());
      s.frame();
      auto *menu = window->findChild<ScrollableContextMenu *>(QStringLiteral("scrollableContextMenu"));
      ASSERT_TRUE(menu && menu->isVisible());
      QStringList texts;
      for (QPushButton *b : menu->findChildren<QPushButton *>())
        if (b->isVisible()) texts << b->text();
      EXPECT_EQ(texts.mid(std::max<qsizetype>(0, texts.size() - 9)),
                (QStringList{QStringLiteral("Insert row above"), QStringLiteral("Insert row below"), QStringLiteral("Delete row"),
                             QStringLiteral("Insert column left"), QStringLiteral("Insert column right"),
                             QStringLiteral("Delete column"), QStringLiteral("Merge with right"),
                             QStringLiteral("Merge with below"), QStringLiteral("Cell colour…")}))
          << texts.join(QStringLiteral(", ")).toStdString();
      menu->close();
      s.frame();
    }
    // (The window active again, as after the menus of the look before.)
    QApplication::setActiveWindow(window);
    // A cell of the sheet selected by a tap: a 1.5-px border in the primary colour; a second tap
    // edits it in a field 92 x 30.
    {
      const QRect b1 = cellIn(Canvas(window, s.activePage()), 0, 1);
      const QPoint at = b1.center() - viewport->mapTo(window, QPoint(0, 0));
      QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
      s.frame();
      const Canvas selected(window, s.activePage());
      EXPECT_TRUE(selected.is(QPoint(b1.center().x(), b1.top()), "primary"));
      EXPECT_TRUE(selected.is(QPoint(b1.left(), b1.center().y()), "primary"));
      QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
      s.frame();
      const widget_inspector::WindowInspection drawn(window);
      const auto fields = drawn.where([&](const widget_inspector::InspectedWidget &i) {
        return i.className == QLatin1String("QLineEdit") && i.geometry.intersects(b1);
      });
      ASSERT_EQ(fields.size(), 1u);
      EXPECT_EQ(fields.front()->geometry.size(), QSize(92, 30));
      EXPECT_TRUE(fields.front()->widget->hasFocus());
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
      s.frame();
    }
    // The engine's own table comes from a Markdown paste on the last line (a change of theme
    // gives the page its note anew, which makes a stored engine table a spanning one).
    EditorState &state = *s.activePage()->editorState();
    const int last = int(state.document().root()->children().size()) - 1;
    s.activePage()->editor()->setFocus();
    state.updateSelectionWithReason(Selection::single(Path{last}, 0), SelectionUpdateReason::uiEvent);
    clipboard.fake->value = QStringLiteral("# Gear\n\n| a | b |\n|---|---|\n| c | d |\n");
    QTest::keyClick(s.activePage()->editor(), Qt::Key_V, Qt::ControlModifier);
    QMessageBox *question = nullptr;
    ASSERT_TRUE(settleUntil([&] {
      for (QMessageBox *box : window->findChildren<QMessageBox *>())
        if (box->isVisible()) question = box;
      return question != nullptr;
    }));
    for (QAbstractButton *button : question->buttons())
      if (question->buttonRole(button) == QMessageBox::AcceptRole) QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(settleUntil([&] {
      for (const NodePtr &child : state.document().root()->children())
        if (child->type() == QLatin1String("table")) return true;
      return false;
    }));
    state.updateSelectionWithReason(Selection(), SelectionUpdateReason::uiEvent);
    s.frame();

    // The handles: a card with the three dots of a 16-px icon (about 11 along, 3 across), in a
    // column for a row and in a row for a column, saying "Table actions"; the menu at the handle
    // with 18-px icons 12 before their labels and a line before the deleting entry.
    for (const TableDirection direction : {TableDirection::row, TableDirection::col}) {
      SCOPED_TRACE(direction == TableDirection::row ? "row handle" : "column handle");
      const Handle h = handleOf(s, window, direction);
      EXPECT_TRUE(h.card);
      EXPECT_EQ(h.tip, QStringLiteral("Table actions"));
      EXPECT_NEAR(h.along, 11, 1);
      EXPECT_NEAR(h.across, 3, 1);
      QMenu *menu = nullptr;
      ASSERT_TRUE(settleUntil([&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr; }));
      widget_inspector::saveInspection(menu, QStringLiteral("sweep_blocks_table_menu_%1").arg(qGray(pageOf(Canvas(window, s.activePage()))) > 128 ? "light" : "dark"));
      const std::vector<menu_inspection::MenuRow> rows = menu_inspection::inspectMenu(*menu);
      ASSERT_EQ(rows.size(), 6u);
      for (const menu_inspection::MenuRow &row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        EXPECT_EQ(row.geometry.height(), 48);
        EXPECT_EQ(row.iconBox.width(), 18);
        EXPECT_NEAR(row.gapBeforeLabel, 12, 2);
        EXPECT_EQ(row.dividerBefore && row.dividerDrawn, &row == &rows.back());
      }
      menu->close();
      s.frame();
    }
    // The paste undone: the note as it was for the next look.
    QTest::keyClick(s.activePage()->editor(), Qt::Key_Z, Qt::ControlModifier);
    s.frame();
  });
}

// A board of three stages in its board layout, on a wide window.
Json boardBlocks() {
  return Json::array({
      Json::parse(R"({"type":"board","data":{"view":"board","collapsed":false,"name":"Sprint",
        "stages":[{"id":"s1","name":"Open"},{"id":"s2","name":"Doing"},{"id":"s3","name":"Done"}],
        "labels":[{"id":"L","name":"Bug","color":4293212469}],
        "items":[{"id":"i1","text":"Tent","stageId":"s1","labelId":"L","order":0},
                 {"id":"i2","text":"Stove","stageId":"s2","order":0,"subItems":[{"id":"a","text":"Gas","done":true},{"id":"b","text":"Pan","done":false}]}]}})"),
      paragraph(""),
  });
}

BoardBlockWidget *boardOf(const Canvas &c) { return c.template view<BoardBlockWidget>("board"); }
QRectF spotOf(const Canvas &c, BoardBlockWidget::Part part, const QString &id = {}) {
  BoardBlockWidget *v = boardOf(c);
  const BoardBlockWidget::Spot *spot = v ? v->spot(part, id) : nullptr;
  return spot ? spot->rect : QRectF();
}

const std::vector<Drawn> boardFigures = {
    // The frame: 6 above, a thin outline-variant border, the toolbar on the high surface container.
    {"space above the board (6, inside the editor's 4-px padding of every block)",
     [](auto &c) {
       BoardBlockWidget *v = boardOf(c);
       return v ? int(v->frameRect().top()) : -1;
     },
     10},
    {"board border in outline-variant",
     [](auto &c) {
       BoardBlockWidget *v = boardOf(c);
       if (!v) return -1;
       const QRect f = c.inWindow(v, v->frameRect());
       return holds(c.is(QPoint(f.left(), f.center().y()), "outlineVariant"));
     },
     1},
    {"toolbar on the high surface container",
     [](auto &c) {
       BoardBlockWidget *v = boardOf(c);
       const QRectF menu = spotOf(c, BoardBlockWidget::Part::boardMenu);
       return v && !menu.isEmpty() ? holds(c.is(pointOf(c, v, menu.topLeft() + QPointF(-40, 2)), "surfaceContainerHigh")) : -1;
     },
     1},
    {"toolbar tooltips",
     [](auto &c) {
       BoardBlockWidget *v = boardOf(c);
       if (!v) return -1;
       const QRectF menu = spotOf(c, BoardBlockWidget::Part::boardMenu);
       return holds(tipsOf(v, QRectF(0, menu.top(), v->width(), menu.height())) ==
                    QStringList{QStringLiteral("Inklappen"), QStringLiteral("Meer")});
     },
     1},
    // The stage columns: 240 wide, 8 apart; the stage title in the primary colour.
    {"from one stage column to the next (240 + 8)",
     [](auto &c) {
       const QRectF a = spotOf(c, BoardBlockWidget::Part::stageMenu, QStringLiteral("s1"));
       const QRectF b = spotOf(c, BoardBlockWidget::Part::stageMenu, QStringLiteral("s2"));
       return !a.isEmpty() && !b.isEmpty() ? int(b.left() - a.left()) : -1;
     },
     248},
    {"stage title in the primary colour",
     [](auto &c) {
       BoardBlockWidget *v = boardOf(c);
       const QRectF menu = spotOf(c, BoardBlockWidget::Part::stageMenu, QStringLiteral("s1"));
       if (!v || menu.isEmpty()) return -1;
       const QRect row = c.inWindow(v, QRectF(menu.left() - 200, menu.top(), 180, menu.height()));
       return holds(c.inkIn(row, c.at(row.topLeft())).is("primary"));
     },
     1},
    // An item row 30 high: its stage buttons 28 square, centred in slots 28 x 30; the sub-item
    // counter's tooltip.
    {"item row height",
     [](auto &c) {
       const QRectF text = spotOf(c, BoardBlockWidget::Part::itemText, QStringLiteral("i1"));
       return text.isEmpty() ? -1 : int(text.height());
     },
     30},
    {"stage button of an item, centred in the row",
     [](auto &c) {
       const QRectF text = spotOf(c, BoardBlockWidget::Part::itemText, QStringLiteral("i1"));
       const QRectF next = spotOf(c, BoardBlockWidget::Part::itemNext, QStringLiteral("i1"));
       return next.isEmpty() || next.center().y() != text.center().y() ? -1 : int(next.width()) * 100 + int(next.height());
     },
     2828},
    {"item stage buttons' tooltips",
     [](auto &c) {
       BoardBlockWidget *v = boardOf(c);
       const QRectF prev = spotOf(c, BoardBlockWidget::Part::itemPrev, QStringLiteral("i2"));
       const QRectF next = spotOf(c, BoardBlockWidget::Part::itemNext, QStringLiteral("i2"));
       return v && !prev.isEmpty() && !next.isEmpty()
                  ? holds(v->toolTipAt(prev.center()) == QLatin1String("Vorige fase") && v->toolTipAt(next.center()) == QLatin1String("Volgende fase"))
                  : -1;
     },
     1},
    {"sub-item counter's tooltip",
     [](auto &c) {
       BoardBlockWidget *v = boardOf(c);
       const QRectF chip = spotOf(c, BoardBlockWidget::Part::itemSubChip, QStringLiteral("i2"));
       return v && !chip.isEmpty() ? holds(v->toolTipAt(chip.center()) == QLatin1String("Subtaken: 1 van 2")) : -1;
     },
     1},
};

TEST(ScreenSweepBlocks, BoardIsKeptAsItIsDrawnInBothThemes) {
  Home h;
  ASSERT_NE(h.window, nullptr);
  openNoteWith(*h.s, QStringLiteral("Sprint"), boardBlocks());
  h.inBothLooks("board", boardFigures);
}

// A stored picture, 200 x 100, under the pointer.
AttachmentBlockWidget *pictureOf(const Canvas &c) { return c.template view<AttachmentBlockWidget>("attachment"); }

const std::vector<Drawn> pictureFigures = {
    // At its own size within 520 x 360; under the pointer the resize handle, 8 x 44, centred on
    // its right edge, and the alignment bar's buttons with their fixed tooltips.
    {"picture drawn width",
     [](auto &c) {
       AttachmentBlockWidget *v = pictureOf(c);
       if (!v || v->pictureRect().isEmpty()) return -1;
       const QRect r = c.inWindow(v, v->pictureRect());
       // Along a row below the handle and the bar.
       return c.runOf(QPoint(r.left() + 4, r.bottom() - 12), QPoint(1, 0)) + 4;
     },
     200},
    {"resize handle",
     [](auto &c) {
       AttachmentBlockWidget *v = pictureOf(c);
       return v && v->controlsShown() ? int(v->controls().handle().width()) * 100 + int(v->controls().handle().height()) : -1;
     },
     844},
    {"resize handle centred on the picture's height",
     [](auto &c) {
       AttachmentBlockWidget *v = pictureOf(c);
       return v && v->controlsShown() ? holds(std::abs(v->controls().handle().center().y() - v->pictureRect().center().y()) < 1) : -1;
     },
     1},
    {"alignment bar's tooltips, in order",
     [](auto &c) {
       AttachmentBlockWidget *v = pictureOf(c);
       if (!v || !v->controlsShown()) return -1;
       const QStringList tips = tipsOf(v, v->pictureRect());
       return holds(tips.mid(0, 3) == QStringList{QStringLiteral("Links"), QStringLiteral("Midden"), QStringLiteral("Rechts")});
     },
     1},
};

TEST(ScreenSweepBlocks, PictureIsKeptAsItIsDrawnInBothThemes) {
  Home h;
  ASSERT_NE(h.window, nullptr);
  const QString path = await(h.s->controller().repo().notes()->uploadAttachmentBytes(
      home_window::pngOf(200, 100), QStringLiteral("map.png"), QStringLiteral("0123456789abcdef"), QStringLiteral("image/png")));
  openNoteWith(*h.s, QStringLiteral("Map"),
               Json::array({Json{{"type", "attachment"},
                                 {"data", {{"storage_path", path.toStdString()}, {"mime", "image/png"}, {"file_name", "map.png"}}}},
                            paragraph("")}));
  h.inBothLooks("picture", pictureFigures, [&] {
    ASSERT_TRUE(settleUntil(h.world.clock, 20, [&] {
      AttachmentBlockWidget *v = pictureOf(h.canvas());
      return v && !v->pictureRect().isEmpty();
    }));
    // The pointer over the picture brings out its controls.
    AttachmentBlockWidget *v = pictureOf(h.canvas());
    QWidget *viewport = h.s->activePage()->editor()->viewport();
    const QPointF at = v->mapToGlobal(v->pictureRect().center());
    QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    h.s->frame();
  });
}

}  // namespace screen_sweep_blocks_test
