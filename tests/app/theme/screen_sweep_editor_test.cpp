// The note editor's drawn page read in the running app, in the light and the dark theme: a note
// holding every kind of text block, a list of each kind, a divider, a picture and headings with
// their outline, opened in the home window. The page is painted on the editor's canvas, so its
// figures are read off the grabbed window's pixels at the places the block views report.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

#include "app/page/heading_outline.h"
#include "engine/editor/block_component/base_component/block_component_renderer.h"
#include "engine/editor/block_component/base_component/block_view.h"
#include "engine/editor/block_component/base_component/block_view_registry.h"
#include "engine/editor/block_component/base_component/text_block_component_view.h"
#include "tests/app/shell/shell_on_screen.h"
#include "tests/app/theme/looks.h"
#include "tests/support/menu_inspection.h"
#include "tests/support/screen_figures.h"
#include "tests/support/widget_inspector.h"

namespace screen_sweep_editor_test {

using shell_on_screen::ShellOnScreen;
using namespace screen_figures;

// A 40 x 20 picture in two colours, as the Base64 text an image block holds.
QString smallPicture() {
  QImage image(40, 20, QImage::Format_RGB32);
  image.fill(QColor(0x20, 0x80, 0x40));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return QString::fromLatin1(bytes.toBase64());
}

Json text(const char *words) { return Json::array({Json{{"insert", words}}}); }
Json block(const char *type, Json data, Json children = Json::array()) {
  Json b{{"type", type}, {"data", std::move(data)}};
  if (!children.empty()) b["children"] = std::move(children);
  return b;
}

// Every kind of block the page draws, within the first screen of a 1400 x 900 window: a heading
// with a child block, marks, a quote, lists three deep, to-dos, a divider, a picture, a folded
// item, a heading too long for the outline's panel and an empty one.
Json everyBlockNote() {
  auto mark = [](const char *words, const char *key) {
    return Json{{"insert", words}, {"attributes", {{key, true}}}};
  };
  Json marks = Json::array({Json{{"insert", "Plain "}}, mark("bold", "bold"), Json{{"insert", " "}}, mark("italic", "italic"),
                            Json{{"insert", " "}}, mark("under", "underline"), Json{{"insert", " "}},
                            mark("struck", "strikethrough"), Json{{"insert", " "}}, mark("code", "code"),
                            Json{{"insert", " "}},
                            Json{{"insert", "link"}, {"attributes", {{"href", "https://example.org"}}}}});
  Json children = Json::array({
      block("heading", {{"delta", text("Harbour")}, {"level", 1}},
            Json::array({block("paragraph", {{"delta", text("under the heading")}})})),
      block("paragraph", {{"delta", marks}}),
      block("heading", {{"delta", text("Quay")}, {"level", 2}}),
      block("quote", {{"delta", text("A quoted line")}}),
      block("bulleted_list", {{"delta", text("bullet one")}},
            Json::array({block("bulleted_list", {{"delta", text("bullet two")}},
                               Json::array({block("bulleted_list", {{"delta", text("bullet three")}})}))})),
      block("numbered_list", {{"delta", text("first")}},
            Json::array({block("numbered_list", {{"delta", text("nested")}})})),
      block("todo_list", {{"delta", text("open task")}, {"checked", false}}),
      block("todo_list", {{"delta", text("done task")}, {"checked", true}}),
      block("heading", {{"delta", text("Tide tables for the inner harbour and the outer quay")}, {"level", 3}}),
      block("divider", Json::object()),
      block("image", {{"url", smallPicture().toStdString()}, {"align", "left"}, {"width", 40.0}}),
      block("bulleted_list", {{"delta", text("folded item")}, {"collapsed", true}},
            Json::array({block("paragraph", {{"delta", text("hidden")}})})),
      block("heading", {{"delta", Json::array()}, {"level", 3}}),
      block("paragraph", {{"delta", Json::array()}}),
  });
  return Json{{"document", Json{{"type", "page"}, {"children", children}}}};
}

// Where the blocks of that note stand.
namespace at {
const Path heading1{0}, underHeading{0, 0}, marks{1}, heading2{2}, quote{3}, bullet{4}, numbered{5}, todo{6},
    heading3{8}, divider{9}, picture{10}, folded{11}, emptyHeading{12};
}

int distance(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}
QColor mix(QColor under, QColor over, double alpha) {
  return QColor(int(std::lround((1 - alpha) * under.red() + alpha * over.red())),
                int(std::lround((1 - alpha) * under.green() + alpha * over.green())),
                int(std::lround((1 - alpha) * under.blue() + alpha * over.blue())));
}

// The note's page as drawn at rest and in the states a person brings it to, each a picture of
// the window, with what is needed to find a block's pixels in them.
struct EditorOnScreen {
  QWidget *window = nullptr;
  EditorPage *page = nullptr;
  QImage rest, caret, textSelected, blocksSelected, pictureSelected, hovered, outlineOpen;
  QColor paper, ink, primary;
  // Where the open outline stood in the window, and what the click on the picture selected.
  QRect outlineOpenAt;
  std::optional<Selection> pictureClicked;
  // The rows of the block menu the marks paragraph's handle opened.
  std::vector<menu_inspection::MenuRow> blockMenu;
  // Where that menu stood against the handle's bottom-left corner.
  QPoint blockMenuFromHandle;
  // The card that follows the pointer while the long heading is dragged: its box (the pixels of the
  // high surface container) and the first column of its text.
  QRect dragCard;
  int dragCardTextLeft = -1;

  EditorState &state() const { return *page->editorState(); }
  QWidget *viewport() const { return page->editor()->viewport(); }
  BlockView *view(const Path &path) const {
    const NodePtr node = state().getNodeAtPath(path);
    return node ? state().renderer()->viewRegistry().viewOf(*node) : nullptr;
  }
  TextBlockComponentView *textView(const Path &path) const { return dynamic_cast<TextBlockComponentView *>(view(path)); }
  // Where a block's local point lands in the window's pictures.
  QPoint point(const BlockView &v, QPointF local) const {
    return viewport()->mapTo(window, v.mapToGlobal(local).toPoint());
  }
  HeadingOutline *outline() const { return page->findChild<HeadingOutline *>(); }
  QPoint outlinePoint(QPoint local) const { return outline()->mapTo(window, local); }
};

// The pixels along a row (or down a column) from `from`, `count` long, that `is` accepts.
int countAlong(const QImage &image, QPoint from, int count, bool down, const std::function<bool(QColor)> &is) {
  int n = 0;
  for (int i = 0; i < count; ++i) {
    const QPoint p = down ? from + QPoint(0, i) : from + QPoint(i, 0);
    n += image.rect().contains(p) && is(image.pixelColor(p));
  }
  return n;
}
// The first of those pixels; -1 when there is none.
int firstAlong(const QImage &image, QPoint from, int count, bool down, const std::function<bool(QColor)> &is) {
  for (int i = 0; i < count; ++i) {
    const QPoint p = down ? from + QPoint(0, i) : from + QPoint(i, 0);
    if (image.rect().contains(p) && is(image.pixelColor(p))) return i;
  }
  return -1;
}
std::function<bool(QColor)> near(QColor colour, int tolerance = 30) {
  return [=](QColor c) { return distance(c, colour) <= tolerance; };
}
std::function<bool(QColor)> off(QColor paper, int tolerance = 30) {
  return [=](QColor c) { return distance(c, paper) > tolerance; };
}

// The rows of the outline's resting view that carry ink between its left edge and the ticks'
// right end (8 px before its own), each with how far left its ink starts.
std::vector<std::pair<int, int>> tickRows(const EditorOnScreen &e) {
  std::vector<std::pair<int, int>> rows;
  const QWidget *outline = e.outline();
  if (!outline) return rows;
  for (int y = 0; y < outline->height(); ++y) {
    const int first = firstAlong(e.rest, e.outlinePoint(QPoint(0, y)), outline->width() - 8, false, off(e.paper, 20));
    if (first >= 0) rows.emplace_back(y, first);
  }
  return rows;
}
// The tick of the n-th heading: its first row and its width (the ticks end 8 px before the
// outline's right edge); -1 when not drawn.
std::pair<int, int> tick(const EditorOnScreen &e, int n) {
  const auto rows = tickRows(e);
  int seen = -1, last = -2;
  for (const auto &[y, first] : rows) {
    if (y != last + 1 && ++seen == n) return {y, e.outline()->width() - 8 - first};
    last = y;
  }
  return {-1, -1};
}
int tickHeight(const EditorOnScreen &e, int n) {
  const int top = tick(e, n).first;
  int h = 0;
  for (const auto &[y, first] : tickRows(e)) h += y >= top && y < top + 8 && top >= 0;
  return h;
}

std::vector<Figure> editorFigures(const EditorOnScreen &e) {
  return {
      {"a 16-px paragraph's line at 1.5 times its size, in tenths",
       [&e](auto &) { return int(std::lround(10 * e.textView(at::marks)->richText().size().height() / 16)); }, 15},
      {"heading sizes by level: 30, 24, 20 (the user's heading styles at their defaults)",
       [&e](auto &) {
         return int(e.textView(at::heading1)->richText().rootPixelSize()) * 10000 +
                int(e.textView(at::heading2)->richText().rootPixelSize()) * 100 + int(e.textView(at::heading3)->richText().rootPixelSize());
       },
       302420},
      {"a heading's line 1.5 times its size", [&e](auto &) { return int(e.textView(at::heading1)->richText().size().height()); }, 45},
      {"a heading's child indented 24 under its text, its gutter ahead of it",
       [&e](auto &) {
         const BlockView *child = e.view(at::underHeading);
         return int(child->actionWrapper()->globalRect().left() - e.view(at::heading1)->globalRect().left());
       },
       24},
      {"quote bar 4 wide in #00BCF0",
       [&e](auto &) {
         const TextBlockComponentView *q = e.textView(at::quote);
         const QRectF box = q->leadingRect();
         return countAlong(e.rest, e.point(*q, QPointF(box.left(), box.center().y())), int(box.width()), false,
                           near(QColor(0x00, 0xBC, 0xF0)));
       },
       4},
      {"quote bar as tall as the quote's text (bar less text)",
       [&e](auto &) {
         const TextBlockComponentView *q = e.textView(at::quote);
         const int bar = countAlong(e.rest, e.point(*q, QPointF(q->leadingRect().center().x(), 0)), int(q->height()) + 4,
                                    true, near(QColor(0x00, 0xBC, 0xF0)));
         return bar - int(q->richText().size().height());
       },
       0},
      {"bulleted, numbered and to-do text 30 after the leading box's start (26 and 4 of space)",
       [&e](auto &) {
         int right = 0;
         for (const Path &p : {at::bullet, at::numbered, at::todo}) {
           const TextBlockComponentView *v = e.textView(p);
           right += v->richText().offset().x() - v->leadingRect().left() == 30;
         }
         return right;
       },
       3},
      {"divider box 10 high, no padding of its own", [&e](auto &) { return int(e.view(at::divider)->height()); }, 10},
      {"divider line 1 thick",
       [&e](auto &) {
         const BlockView *d = e.view(at::divider);
         return countAlong(e.rest, e.point(*d, QPointF(d->width() / 2, 0)), 10, true, off(e.paper, 10));
       },
       1},
      {"divider line in the middle of its box (row 5 of 10)",
       [&e](auto &) {
         const BlockView *d = e.view(at::divider);
         return firstAlong(e.rest, e.point(*d, QPointF(d->width() / 2, 0)), 10, true, off(e.paper, 10));
       },
       5},
      {"divider line grey (#9E9E9E) across the whole width (pixels short of it)",
       [&e](auto &) {
         const BlockView *d = e.view(at::divider);
         return int(d->width()) - countAlong(e.rest, e.point(*d, QPointF(0, 5)), int(d->width()), false,
                                            near(QColor(0x9E, 0x9E, 0x9E), 12));
       },
       0},
      {"picture drawn at its stored width 40, left",
       [&e](auto &) {
         const BlockView *v = e.view(at::picture);
         return countAlong(e.rest, e.point(*v, QPointF(0, v->height() / 2)), int(v->width()), false,
                           near(QColor(0x20, 0x80, 0x40), 12));
       },
       40},
      {"picture 20 high",
       [&e](auto &) {
         const BlockView *v = e.view(at::picture);
         return countAlong(e.rest, e.point(*v, QPointF(20, 0)), int(v->height()), true, near(QColor(0x20, 0x80, 0x40), 12));
       },
       20},
      {"caret 2 wide in the cursor (primary) colour",
       [&e](auto &) {
         const TextBlockComponentView *v = e.textView(at::marks);
         const QRectF caret = *v->richText().getCursorRectInPosition(Position(at::marks, 2));
         return countAlong(e.caret, e.point(*v, v->richText().offset() + QPointF(caret.left() - 4, caret.center().y())), 10,
                           false, near(e.primary));
       },
       2},
      {"selected text behind a wash of the text colour at 30 %",
       [&e](auto &) {
         const TextBlockComponentView *v = e.textView(at::marks);
         return distance(e.textSelected.pixelColor(e.point(*v, v->richText().offset() + QPointF(1, 1))), mix(e.paper, e.ink, 0.3)) <= 6;
       },
       1},
      {"a selected block's highlight: the selection colour with corners rounded 4",
       [&e](auto &) {
         const BlockView *v = e.view(at::marks);
         const QColor wash = mix(e.paper, e.ink, 0.3);
         const QImage &image = e.blocksSelected;
         const bool corner = distance(image.pixelColor(e.point(*v, QPointF(0, 0))), wash) > 20;
         const bool edge = distance(image.pixelColor(e.point(*v, QPointF(4, 0))), wash) <= 6 &&
                           distance(image.pixelColor(e.point(*v, QPointF(0, 4))), wash) <= 6;
         return corner && edge;
       },
       1},
      {"a click on the picture chooses it whole (offsets 0 to 1)",
       [&e](auto &) {
         return e.pictureClicked == Selection(Position(at::picture, 0), Position(at::picture, 1)) ||
                e.pictureClicked == Selection(Position(at::picture, 1), Position(at::picture, 0));
       },
       1},
      {"the chosen picture's whole row washed in the selection colour beside the picture",
       [&e](auto &) {
         const BlockView *v = e.view(at::picture);
         return distance(e.pictureSelected.pixelColor(e.point(*v, QPointF(80, v->height() / 2))), mix(e.paper, e.ink, 0.3)) <= 6;
       },
       1},
      {"gutters 36 wide: heading, paragraph, list, divider, picture",
       [&e](auto &) {
         int right = 0;
         for (const Path &p : {at::heading1, at::marks, at::bullet, at::divider, at::picture}) {
           const BlockView *v = e.view(p);
           right += v->globalRect().left() - v->actionWrapper()->globalRect().left() == 36;
         }
         return right;
       },
       5},
      {"a heading's chevron (18) centred 16 + 9 below its top while the pointer is over it",
       [&e](auto &) {
         const BlockView *w = e.view(at::heading1)->actionWrapper();
         std::vector<int> rows;
         for (int y = 0; y < 40; ++y)
           if (countAlong(e.hovered, e.point(*w, QPointF(0, y)), 18, false, off(e.paper, 60))) rows.push_back(y);
         return rows.empty() ? -1 : (rows.front() + rows.back() + 1) / 2;
       },
       25},
      {"block menu of a paragraph between others: copy, up, down, duplicate, delete",
       [&e](auto &) { return int(e.blockMenu.size()); }, 5},
      {"block menu rows 48 high with an 18-px icon",
       [&e](auto &) {
         int right = 0;
         for (const menu_inspection::MenuRow &row : e.blockMenu)
           right += row.geometry.height() == 48 && row.iconBox.width() == 18;
         return right;
       },
       5},
      {"block menu opens below the handle, at its left edge (distance from its bottom-left corner)",
       [&e](auto &) { return e.blockMenuFromHandle.manhattanLength(); }, 0},
      {"drag card of a name wider than it: at most 280 wide, the name cut (within 12 of 280)",
       [&e](auto &) { return e.dragCard.width() <= 280 && e.dragCard.width() > 280 - 12; }, 1},
      {"drag card's text 12 in from its edge (its first ink 12 or 13 in)",
       [&e](auto &) { return e.dragCardTextLeft >= 12 && e.dragCardTextLeft <= 13; }, 1},
      {"the folded item's child not drawn", [&e](auto &) { return int(e.view(at::folded)->height()); }, 24},
      {"outline 6 from the editor's right edge",
       [&e](auto &) {
         const QWidget *o = e.outline();
         return o->parentWidget()->width() - (o->x() + o->width());
       },
       6},
      {"outline centred on the editor's height (room above less room below)",
       [&e](auto &) {
         const QWidget *o = e.outline();
         return std::abs(o->y() - (o->parentWidget()->height() - o->y() - o->height())) <= 1;
       },
       1},
      {"ticks of H1, H2, H3: 20, 16, 12 wide",
       [&e](auto &) { return tick(e, 0).second * 10000 + tick(e, 1).second * 100 + tick(e, 2).second; }, 201612},
      {"a tick 2 high", [&e](auto &) { return tickHeight(e, 0); }, 2},
      {"ticks 8 apart (2 and 3 above and below)", [&e](auto &) { return tick(e, 1).first - tick(e, 0).first; }, 8},
      {"the open panel 260 wide (at most 260, its widest name cut; 12 on its left are its shade)",
       [&e](auto &) { return e.outlineOpenAt.width() - 12; }, 260},
      {"panel entries one 13-px line with 5 above and below (the panel's height less its 6 + 6 and its shade of 24, a fourth)",
       [&e](auto &) {
         QFont font = e.outline()->font();
         font.setPixelSize(13);
         return (e.outlineOpenAt.height() - 12 - 24) / 4 - QFontMetrics(font).height();
       },
       10},
  };
}

TEST(ScreenSweepEditor, TheNotePageIsKeptAsItIsDrawnInBothThemes) {
  theme_looks::PaletteKeeper keep;
  AppWorld world;
  world.signIn();
  world.start();
  ShellOnScreen s(world);
  ASSERT_NE(s.shell, nullptr);
  ShellController &ctl = s.controller();
  const NoteMeta note = await(ctl.repo().createNote(std::nullopt, QStringLiteral("Every block")));
  await(ctl.repo().notes()->updateNote(note.id, everyBlockNote()));
  EditorOnScreen e;
  e.window = s.shell->window();
  for (const theme_looks::Look &look : {theme_looks::looks[0], theme_looks::looks[1]}) {
    SCOPED_TRACE(look.name().toStdString());
    theme_looks::apply(world, look);
    await(ctl.selectNote(note, false));
    ASSERT_TRUE(settleUntil([&] {
      EditorPage *page = s.activePage();
      return page && page->editorState() && page->editorState()->document().root()->children().size() > 10;
    }));
    e.page = s.activePage();
    e.paper = e.viewport()->palette().color(QPalette::Base);
    e.ink = e.viewport()->palette().color(QPalette::Text);
    e.primary = e.viewport()->palette().color(QPalette::Highlight);
    QWidget *viewport = e.viewport();
    auto shot = [&](const char *name) {
      e.page->editor()->grab();
      s.frame();
      widget_inspector::saveInspection(e.window, QStringLiteral("sweep_editor_%1_").arg(QString::fromLatin1(name)) + look.name());
      return e.window->grab().toImage();
    };
    auto move = [&](QPoint to) {
      QMouseEvent event(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(viewport, &event);
      s.frame();
    };
    auto select = [&](std::optional<Selection> selection) {
      e.state().updateSelectionWithReason(selection, SelectionUpdateReason::uiEvent);
      s.frame();
    };
    // The pointer away from every block: no gutter shows.
    const QPoint away(viewport->width() / 2, 2);
    select(std::nullopt);
    move(away);
    e.rest = shot("rest");
    select(Selection::single(at::marks, 2));
    e.caret = shot("caret");
    select(Selection::single(at::marks, 0, 5));
    e.textSelected = shot("text_selected");
    // Two blocks chosen whole, as a drag over the gutter chooses them.
    e.state().updateSelectionWithReason(Selection(Position(at::marks, 0), Position(at::heading2, 4)),
                                        SelectionUpdateReason::uiEvent, nullptr, SelectionType::block);
    s.frame();
    e.blocksSelected = shot("blocks_selected");
    select(std::nullopt);
    // A click on the picture, as a person clicks it.
    const QPoint onPicture = e.view(at::picture)->mapToGlobal(QPointF(20, 10)).toPoint();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, onPicture);
    world.clock.advance(300);
    s.frame();
    e.pictureClicked = e.state().selection();
    e.pictureSelected = shot("picture_selected");
    select(std::nullopt);
    // The pointer over the first heading's text shows its gutter.
    move(e.view(at::heading1)->mapToGlobal(QPointF(40, 30)).toPoint());
    e.hovered = shot("gutter");
    // A click on the marks paragraph's handle opens the block menu; it is read while it shows.
    const BlockView *marks = e.view(at::marks)->actionWrapper();
    const QPoint handle = marks->mapToGlobal(QPointF(36 - 9, 2 + 9)).toPoint();
    move(handle);
    QTimer reader;
    reader.setInterval(5);
    QObject::connect(&reader, &QTimer::timeout, [&] {
      auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
      if (!menu || !menu->isVisible()) return;
      reader.stop();
      e.blockMenu = menu_inspection::inspectMenu(*menu);
      e.blockMenuFromHandle = menu->geometry().topLeft() - viewport->mapToGlobal(marks->mapToGlobal(QPointF(18, 20)).toPoint());
      widget_inspector::saveInspection(menu, QStringLiteral("sweep_editor_block_menu_") + look.name());
      menu->close();
    });
    reader.start();
    QTest::mousePress(viewport, Qt::LeftButton, {}, handle);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, handle);
    ASSERT_TRUE(settleUntil(world.clock, 1, [&] { return !e.blockMenu.empty(); }));
    reader.stop();
    // The long heading's handle dragged down: the card that follows the pointer. It goes back where
    // it came from, where a heading is not dropped into its own section.
    const std::string content = e.page->contentMap().dump();
    const QPoint grip = e.view(at::heading3)->actionWrapper()->mapToGlobal(QPointF(36 - 9, 16 + 9)).toPoint();
    move(grip);
    QTest::mousePress(viewport, Qt::LeftButton, {}, grip);
    for (const QPoint by : {QPoint(0, 20), QPoint(120, -200)}) {
      QMouseEvent drag(QEvent::MouseMove, grip + by, viewport->mapToGlobal(grip + by), Qt::NoButton, Qt::LeftButton,
                       Qt::NoModifier);
      QApplication::sendEvent(viewport, &drag);
      s.frame();
    }
    const QImage dragging = shot("drag_card");
    const QColor card = QColor::fromRgba(buildAppTheme(look.mode == ThemeMode::dark ? Brightness::dark : Brightness::light)
                                             .scheme.surfaceContainerHigh);
    // Looked for within 40 rows and 300 columns of the pointer, which holds the card.
    const QPoint pointer = viewport->mapTo(e.window, grip + QPoint(120, -200));
    const QRect area = QRect(pointer - QPoint(300, 40), pointer + QPoint(300, 40)) &
                       QRect(viewport->mapTo(e.window, QPoint(0, 0)), viewport->size());
    // The card's box: the longest run of its colour along a row (its padding rows carry no text),
    // and down from there the rows that start with its colour.
    e.dragCard = QRect();
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(), run = 0; x <= area.right(); ++x) {
        run = distance(dragging.pixelColor(x, y), card) <= 3 ? run + 1 : 0;
        if (run > e.dragCard.width()) e.dragCard = QRect(x - run + 1, y, run, 1);
      }
    e.dragCardTextLeft = -1;
    for (int y = area.top(); y <= area.bottom() && !e.dragCard.isEmpty(); ++y) {
      if (distance(dragging.pixelColor(e.dragCard.left(), y), card) > 3) continue;
      const int first = firstAlong(dragging, QPoint(e.dragCard.left(), y), e.dragCard.width() / 2, false, off(card, 90));
      if (first >= 0 && (e.dragCardTextLeft < 0 || first < e.dragCardTextLeft)) e.dragCardTextLeft = first;
    }
    QMouseEvent back(QEvent::MouseMove, grip, viewport->mapToGlobal(grip), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &back);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, grip);
    s.frame();
    ASSERT_EQ(e.page->contentMap().dump(), content) << "the heading went back where it was";
    move(away);
    // The pointer over the outline opens its panel.
    ASSERT_NE(e.outline(), nullptr);
    QTest::mouseMove(e.outline(), QPoint(e.outline()->width() - 10, e.outline()->height() / 2));
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), e.outline()->mapToGlobal(QPointF(10, 10)));
    QApplication::sendEvent(e.outline(), &enter);
    ASSERT_TRUE(settleUntil(world.clock, 20, [&] { return e.outline()->expanded() && e.outline()->fadeProgress() >= 1; }));
    s.frame();
    e.outlineOpen = shot("outline");
    e.outlineOpenAt = QRect(e.outline()->mapTo(e.window, QPoint(0, 0)), e.outline()->size());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(e.outline(), &leave);
    settleUntil(world.clock, 20, [&] { return !e.outline()->expanded() && e.outline()->fadeProgress() >= 1; });
    expectFigures(widget_inspector::WindowInspection(e.window), editorFigures(e));
  }
}

}  // namespace screen_sweep_editor_test
