// The board block of a note as the home window draws it, in the light and the dark theme: a stored
// note holding a board is opened as the list opens it, the board is shown as a list in a wide
// window and as its one-stage column in a narrow one, and its menus and dialogs are opened by
// clicking on it as a person does. The board is painted on the editor's canvas, so what it shows
// is read off the window's pixels and the places its laid-out view answers taps at; its dialogs
// and menus are read with the inspector. Each is kept as a dump and a picture in the tests'
// output folder, and the figures it is known by are checked here.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFontMetricsF>
#include <QImage>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <functional>

#include "app/blocks/board_block.h"
#include "app/data/notes_repo.h"
#include "app/page/editor_page.h"
#include "app/shell/shell_repo.h"
#include "app/theme/app_theme.h"
#include "engine/core/document/node.h"
#include "engine/editor/block_component/base_component/block_component_renderer.h"
#include "engine/editor/block_component/base_component/block_view.h"
#include "engine/editor/block_component/base_component/block_view_registry.h"
#include "tests/app/shell/shell_on_screen.h"
#include "tests/app/theme/looks.h"
#include "tests/support/menu_inspection.h"
#include "tests/support/screen_figures.h"
#include "tests/support/widget_inspector.h"

namespace screen_sweep_boards_test {

using shell_on_screen::ShellOnScreen;
using widget_inspector::DrawnColour;
using Part = BoardBlockWidget::Part;
using namespace screen_figures;

// The open note's board as drawn: the window's pixels and the board's laid-out view.
struct Board {
  QWidget *window = nullptr;
  BoardBlockWidget *view = nullptr;
  QImage shot;
  QPoint origin;  // the editor's viewport in the window

  Board(QWidget *w, EditorPage *page) : window(w) {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    if (!page || !page->editor()) return;
    shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    origin = page->editor()->viewport()->mapTo(window, QPoint(0, 0));
    for (const NodePtr &child : page->editorState()->document().root()->children())
      if (child->type() == QLatin1String(BoardKeys::type))
        view = dynamic_cast<BoardBlockWidget *>(page->editorState()->renderer()->viewRegistry().viewOf(*child));
  }
  // A spot of the board (a control, a row's text) in the board's coordinates; empty when not drawn.
  QRectF spot(Part part, const QString &id = {}) const {
    const BoardBlockWidget::Spot *s = view ? view->spot(part, id) : nullptr;
    return s ? s->rect : QRectF();
  }
  int count(Part part) const {
    if (!view) return -1;
    int n = 0;
    for (const BoardBlockWidget::Spot &s : view->spots()) n += s.part == part ? 1 : 0;
    return n;
  }
  // A rectangle of the board's coordinates in the window.
  QRect inWindow(const QRectF &local) const {
    return QRectF(view->mapToGlobal(local.topLeft()) + QPointF(origin), local.size()).toRect();
  }
  QPoint at(QPointF local) const { return inWindow(QRectF(local, QSizeF(1, 1))).topLeft(); }
  QRgb pixel(QPoint p) const { return shot.pixel(p); }
  DrawnColour colourAt(QPointF local) const { return widget_inspector::colourIn(window, pixel(at(local))); }
  // How far from `c` a pixel is, summed over the channels.
  static int distance(QRgb a, QRgb c) {
    return std::abs(qRed(a) - qRed(c)) + std::abs(qGreen(a) - qGreen(c)) + std::abs(qBlue(a) - qBlue(c));
  }
  // The pixels of `local` that differ from `ground` by more than 60: a text's or icon's ink.
  QRect inkBox(const QRectF &local, QRgb ground) const {
    const QRect area = inWindow(local);
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x)
        if (distance(shot.pixel(x, y), ground) > 60) box |= QRect(x, y, 1, 1);
    return box;
  }
  // Within `local`, the colour farthest from `ground`: the ink of what is drawn on it.
  DrawnColour inkIn(const QRectF &local, QRgb ground) const {
    const QRect area = inWindow(local);
    QRgb far = ground;
    int best = -1;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x)
        if (const int d = distance(shot.pixel(x, y), ground); d > best) best = d, far = shot.pixel(x, y);
    return widget_inspector::colourIn(window, far);
  }
  // How many pixels from `from` on, stepping by `step`, keep the colour of `from` (within 6 a channel).
  int runOf(QPoint from, QPoint step) const {
    const QRgb c = pixel(from);
    int n = 0;
    for (QPoint p = from; shot.rect().contains(p) && distance(shot.pixel(p), c) <= 12; p += step) ++n;
    return n;
  }
};
using Drawn = FigureOf<Board>;

int holds(bool yes) { return yes ? 1 : 0; }
int sizeOf(const QRectF &r) { return r.isEmpty() ? -1 : int(std::lround(r.width())) * 100 + int(std::lround(r.height())); }
// `shown` is `color` laid at `alpha` over `over`, to within 3 a channel.
bool blends(QRgb shown, QColor color, double alpha, QRgb over) {
  auto near = [&](int shownChannel, int c, int o) { return std::abs(shownChannel - (c * alpha + o * (1 - alpha))) <= 3; };
  return near(qRed(shown), color.red(), qRed(over)) && near(qGreen(shown), color.green(), qGreen(over)) &&
         near(qBlue(shown), color.blue(), qBlue(over));
}
const ColorScheme &schemeOf(const Board &b) { return schemeOfPalette(b.window->palette()); }

// Whether a painted text line was drawn regular or bold: the text drawn again at both weights and
// its size on the same ground, and the one whose count of ink pixels comes nearest. (This
// machine's face has no semi-bold: a semi-bold text is drawn bold.)
int weightOf(const Board &b, const QRectF &local, const QString &text, int pixelSize) {
  const QRect area = b.inWindow(local);
  const QRgb ground = b.pixel(area.topLeft());
  const auto inkCount = [&](const QImage &image, const QRect &r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) n += Board::distance(image.pixel(x, y), ground) > 60 ? 1 : 0;
    return n;
  };
  const int drawn = inkCount(b.shot, area);
  int best = -1, bestGap = 1 << 30;
  for (int weight : {QFont::Normal, QFont::Bold}) {
    QImage image(area.size(), QImage::Format_RGB32);
    image.fill(ground);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    p.setFont(font);
    p.setPen(b.inkIn(local, ground).rgb);
    p.drawText(QRectF(QPointF(0, 0), local.size()), Qt::AlignLeft | Qt::AlignVCenter, text);
    p.end();
    if (const int gap = std::abs(inkCount(image, image.rect()) - drawn); gap < bestGap) bestGap = gap, best = weight;
  }
  return best;
}

// A board of three stages (and `moreStages` empty ones after them): "Open" with a labelled item
// and an item with two sub-items (one done), "Doing" without items, "Done" folded.
Json boardBlocks(const char *view, int moreStages) {
  Json board = Json::parse(R"({"type":"board","data":{"view":"list","collapsed":false,"name":"Trip",
    "stages":[{"id":"s1","name":"Open"},{"id":"s2","name":"Doing"},{"id":"s3","name":"Done","collapsed":true}],
    "labels":[{"id":"L","name":"Bug","color":4293212469}],
    "items":[{"id":"i1","text":"Tent","stageId":"s1","labelId":"L","order":0},
             {"id":"i2","text":"Stove","stageId":"s1","order":1,
              "subItems":[{"id":"a","text":"Gas","done":true},{"id":"b","text":"Pan","done":false}]},
             {"id":"i3","text":"Map","stageId":"s3","order":0}]}})");
  board["data"]["view"] = view;
  for (int i = 4; i < 4 + moreStages; ++i)
    board["data"]["stages"].push_back(Json{{"id", "s" + std::to_string(i)}, {"name", "Later " + std::to_string(i)}});
  return Json::array({board, Json{{"type", "paragraph"}, {"data", {{"delta", Json::array()}}}}});
}

// The signed-in home window of the app at `size`, a stored note holding the board opened in it;
// the desktop's palette given back after.
struct Home {
  theme_looks::PaletteKeeper keep;
  AppWorld world;
  std::unique_ptr<ShellOnScreen> s;
  QWidget *window = nullptr;
  explicit Home(const char *view, QSize size = QSize(1400, 900), int moreStages = 0) {
    world.signIn();
    world.start();
    s = std::make_unique<ShellOnScreen>(world, size);
    window = s->shell ? s->shell->window() : nullptr;
    if (!window) return;
    s->openNewNoteWith(QStringLiteral("Trip"), boardBlocks(view, moreStages));
    EXPECT_TRUE(settleUntil(world.clock, 5, [&] { return board().view != nullptr; }));
    // A person can make the window narrower than it first opens at.
    window->resize(size);
    settle();
  }
  Board board() const { return Board(window, s->activePage()); }
  QWidget *viewport() const { return s->activePage()->editor()->viewport(); }
  void settle() {
    for (int i = 0; i < 4; ++i) {
      world.clock.advance(20);
      s->frame();
    }
  }
  // The pointer pressed and let go on a spot of the board, as a person clicks it.
  void click(Part part, const QString &id = {}) {
    const Board b = board();
    const QRectF r = b.spot(part, id);
    ASSERT_FALSE(r.isEmpty()) << int(part);
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, b.view->mapToGlobal(r.center()).toPoint());
    settle();
  }
  // The pointer resting on a spot of the board.
  void hover(const QRectF &local) {
    const Board b = board();
    const QPointF at = b.view->mapToGlobal(local.center());
    QMouseEvent move(QEvent::MouseMove, at, viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport(), &move);
    settle();
  }
  // Each look in turn: `ready` brings the board to what is read, which is kept as `name`'s dump
  // and picture and checked against `figures`.
  void inBothLooks(const char *name, const std::vector<Drawn> &figures, const std::function<void()> &ready = {}) {
    for (const theme_looks::Look &look : {theme_looks::looks[0], theme_looks::looks[1]}) {
      SCOPED_TRACE(look.name().toStdString());
      theme_looks::apply(world, look);
      settle();
      if (ready) ready();
      s->frame();
      widget_inspector::saveInspection(window, QStringLiteral("sweep_boards_%1_").arg(QLatin1String(name)) + look.name());
      expectFigures(board(), figures);
    }
  }
};

// The tooltips the board gives under the pointer along a band, left to right (every 2 px).
QStringList tipsAlong(const Board &b, const QRectF &band) {
  QStringList tips;
  for (qreal x = band.left(); x < band.right(); x += 2) {
    const QString tip = b.view->toolTipAt(QPointF(x, band.center().y()));
    if (!tip.isEmpty() && (tips.isEmpty() || tips.back() != tip)) tips << tip;
  }
  return tips;
}
// The board's own ground under a row (no fill of its own: the page).
QRgb groundOf(const Board &b) { return b.pixel(b.at(b.view->frameRect().bottomRight() + QPointF(-24, -3))); }
// The frame's inner right edge: where the board's columns end.
qreal innerRight(const Board &b) { return b.view->frameRect().right() - 8; }
// A stage's header row, from its first control to its menu button.
QRectF headerOf(const Board &b, const QString &stageId) {
  const QRectF menu = b.spot(Part::stageMenu, stageId);
  const QRectF toggle = b.spot(Part::stageToggle, stageId);
  const qreal left = toggle.isEmpty() ? menu.right() - BoardBlockWidget::columnWidth : toggle.left();
  return QRectF(QPointF(left, menu.top()), menu.bottomRight());
}
// A stage's title: between its collapse button and its add button.
QRectF titleOf(const Board &b, const QString &stageId) {
  QRectF chevron;
  for (const BoardBlockWidget::Spot &s : b.view->spots())
    if (s.part == Part::stageToggle && s.stageId == stageId && chevron.isEmpty()) chevron = s.rect;
  const QRectF add = b.spot(Part::stageAdd, stageId);
  return QRectF(QPointF(chevron.right(), chevron.top()), QPointF(add.left(), add.bottom()));
}
// From the left of `area` to the first ink on `ground`, in px; -1 without ink.
int inkInset(const Board &b, const QRectF &area, QRgb ground) {
  const QRect ink = b.inkBox(area, ground);
  return ink.isEmpty() ? -1 : ink.left() - b.inWindow(area).left();
}
// The extent of what is drawn along the middle line of `area` that differs from `ground` (a chip's
// fill), in the board's coordinates; empty when nothing is.
QRectF fillAlong(const Board &b, const QRectF &area, QRgb ground) {
  const QRect w = b.inWindow(area);
  const int y = w.center().y();
  int first = -1, last = -1;
  for (int x = w.left(); x <= w.right(); ++x)
    if (Board::distance(b.shot.pixel(x, y), ground) > 12) {
      if (first < 0) first = x;
      last = x;
    }
  if (first < 0) return {};
  return QRectF(area.left() + (first - w.left()), area.top(), last - first + 1, area.height());
}
QFont pixelFont(int px) {
  QFont f;
  f.setPixelSize(px);
  return f;
}

const std::vector<Drawn> listFigures = {
    // A stage section 8 below what is above it; its header: a collapse button of at least 24 x 24,
    // the title bold in the primary colour, the add button and the stage menu, with their tooltips.
    {"stage section 8 below the toolbar",
     [](const Board &b) {
       const QRectF toggle = b.spot(Part::toggleBoard);
       if (toggle.isEmpty()) return -1;
       const QPoint inBar = b.at(QPointF(toggle.right() + 2, toggle.center().y()));
       const int barBottom = inBar.y() + b.runOf(inBar, QPoint(0, 1));
       return b.inWindow(headerOf(b, QStringLiteral("s1"))).top() - barBottom;
     },
     8},
    {"stage collapse button at least 24 x 24",
     [](const Board &b) {
       const QRectF chevron = b.spot(Part::stageToggle, QStringLiteral("s1"));
       return chevron.isEmpty() ? -1 : holds(chevron.width() >= 24 && chevron.height() >= 24);
     },
     1},
    {"stage title in the primary colour",
     [](const Board &b) { return holds(b.inkIn(titleOf(b, QStringLiteral("s1")), groundOf(b)).is("primary")); }, 1},
    {"stage title bold",
     [](const Board &b) { return weightOf(b, titleOf(b, QStringLiteral("s1")), QStringLiteral("Open  (2)"), 14); },
     QFont::Bold},
    {"stage header tooltips, left to right",
     [](const Board &b) {
       return holds(tipsAlong(b, headerOf(b, QStringLiteral("s1"))) ==
                    QStringList{QStringLiteral("Fase inklappen"), QStringLiteral("Item toevoegen"), QStringLiteral("Fase")});
     },
     1},
    {"a folded stage: its header only, the tooltip to unfold it",
     [](const Board &b) {
       return holds(b.spot(Part::itemText, QStringLiteral("i3")).isEmpty() &&
                    b.view->toolTipAt(b.spot(Part::stageToggle, QStringLiteral("s3")).center()) == QLatin1String("Fase uitklappen"));
     },
     1},
    // An empty stage: "Nog geen items", 11 px, muted, 8 in.
    {"empty stage line 8 in from the stage",
     [](const Board &b) {
       const QRectF header = headerOf(b, QStringLiteral("s2"));
       const QRectF add = b.spot(Part::addItem, QStringLiteral("s2"));
       // Less the pixel the "N" keeps clear before its stem.
       const int bearing = int(std::lround(QFontMetricsF(pixelFont(11)).tightBoundingRect(QStringLiteral("N")).left()));
       return inkInset(b, QRectF(header.left(), header.bottom(), 120, add.top() - header.bottom()), groundOf(b)) - bearing;
     },
     8},
    {"empty stage line muted, 11 px",
     [](const Board &b) {
       const QRectF header = headerOf(b, QStringLiteral("s2"));
       const QRectF add = b.spot(Part::addItem, QStringLiteral("s2"));
       const QRectF line(header.left(), header.bottom(), 200, add.top() - header.bottom());
       const QRect ink = b.inkBox(line, groundOf(b));
       const QRect expected = QFontMetricsF(pixelFont(11)).tightBoundingRect(QStringLiteral("Nog geen items")).toAlignedRect();
       return holds(b.inkIn(line, groundOf(b)).is("onSurfaceVariant") && std::abs(ink.height() - expected.height()) <= 1);
     },
     1},
    // An item row 30 high: the drag handle's slot 20, the text 2 further; under the pointer the
    // handle, the add-sub-item and delete buttons (28 square), elsewhere none of them.
    {"item row height", [](const Board &b) { return int(b.spot(Part::itemText, QStringLiteral("i1")).height()); }, 30},
    {"item text after the handle's slot of 20 and an inset of 2",
     [](const Board &b) {
       const QRectF handle = b.spot(Part::itemDrag, QStringLiteral("i1"));
       return handle.isEmpty() ? -1 : int(b.spot(Part::itemText, QStringLiteral("i1")).left() - handle.left());
     },
     22},
    {"controls of the row under the pointer only",
     [](const Board &b) {
       return holds(!b.spot(Part::itemDrag, QStringLiteral("i1")).isEmpty() && !b.spot(Part::itemDelete, QStringLiteral("i1")).isEmpty() &&
                    !b.spot(Part::itemAddSub, QStringLiteral("i1")).isEmpty() && b.spot(Part::itemDrag, QStringLiteral("i2")).isEmpty() &&
                    b.spot(Part::itemDelete, QStringLiteral("i2")).isEmpty());
     },
     1},
    {"item buttons 28 square", [](const Board &b) { return sizeOf(b.spot(Part::itemDelete, QStringLiteral("i1"))); }, 2828},
    {"item buttons' tooltips",
     [](const Board &b) {
       return holds(b.view->toolTipAt(b.spot(Part::itemAddSub, QStringLiteral("i1")).center()) == QLatin1String("Subtaak toevoegen") &&
                    b.view->toolTipAt(b.spot(Part::itemDelete, QStringLiteral("i1")).center()) == QLatin1String("Verwijderen"));
     },
     1},
    // The label chip: the label's colour at 20 % under its name, 6 in, 4 before the next slot.
    {"label chip 4 before the add-sub-item slot",
     [](const Board &b) {
       const QRectF text = b.spot(Part::itemText, QStringLiteral("i1")), sub = b.spot(Part::itemAddSub, QStringLiteral("i1"));
       const QRectF chip = fillAlong(b, QRectF(text.right(), text.top(), sub.left() - text.right(), text.height()), groundOf(b));
       return chip.isEmpty() ? -1 : int(std::lround(sub.left() - chip.right()));
     },
     4},
    {"label chip: the label's colour at 20 %, its name 6 in",
     [](const Board &b) {
       const QRectF text = b.spot(Part::itemText, QStringLiteral("i1")), sub = b.spot(Part::itemAddSub, QStringLiteral("i1"));
       const QRectF chip = fillAlong(b, QRectF(text.right(), text.top(), sub.left() - text.right(), text.height()), groundOf(b));
       if (chip.isEmpty()) return -1;
       const QRgb fill = b.pixel(b.at(QPointF(chip.left() + 3, chip.center().y())));
       const int bearing = int(std::lround(QFontMetricsF(pixelFont(11)).tightBoundingRect(QStringLiteral("B")).left()));
       return holds(blends(fill, QColor(0xE5, 0x39, 0x35), 0.2, groundOf(b))) * 10 +
              inkInset(b, QRectF(chip.left() + 2, chip.top() + 8, chip.width() - 2, 14), fill) + 2 - bearing;
     },
     16},
    // The sub-item counter of an item with one of two sub-items done: muted at 12 %, 6 in on both
    // sides around its 13-px icon and "1/2" in 11 px, 2 above and below.
    {"sub-item counter muted on 12 %",
     [](const Board &b) {
       const QRectF chip = b.spot(Part::itemSubChip, QStringLiteral("i2"));
       if (chip.isEmpty()) return -1;
       const QColor muted = QColor::fromRgba(schemeOf(b).onSurfaceVariant);
       return holds(blends(b.pixel(b.at(QPointF(chip.right() - 2, chip.center().y()))), muted, 0.12, groundOf(b)));
     },
     1},
    {"sub-item counter: 6 + icon 13 + count + 6 wide",
     [](const Board &b) {
       const QRectF chip = b.spot(Part::itemSubChip, QStringLiteral("i2"));
       return chip.isEmpty() ? -1 : int(std::lround(chip.width() - QFontMetricsF(pixelFont(11)).horizontalAdvance(QStringLiteral("1/2"))));
     },
     25},
    {"sub-item counter: 2 above and below its icon or count",
     [](const Board &b) {
       const QRectF chip = b.spot(Part::itemSubChip, QStringLiteral("i2"));
       return chip.isEmpty() ? -1 : int(std::lround(chip.height() - std::max<qreal>(13, QFontMetricsF(pixelFont(11)).height())));
     },
     4},
    // The sub-items 24 in from their item; rows 28 high; a check box in a slot 28 wide after the
    // handle's slot of 20; a done one struck through and muted; the add affordance at the section's edge.
    {"sub-item rows 24 in from their item",
     [](const Board &b) {
       const QRectF check = b.spot(Part::subCheck, QStringLiteral("a")), text = b.spot(Part::itemText, QStringLiteral("i2"));
       return check.isEmpty() ? -1 : int((check.left() - 20) - (text.left() - 22));
     },
     24},
    {"sub-item row 28 high, its check box slot 28 wide",
     [](const Board &b) { return sizeOf(b.spot(Part::subCheck, QStringLiteral("a"))); }, 2828},
    {"done sub-item struck through and muted",
     [](const Board &b) {
       const QRectF text = b.spot(Part::subText, QStringLiteral("a"));
       if (text.isEmpty()) return -1;
       const QRectF word(text.left(), text.top(), 60, text.height());
       const QRect ink = b.inkBox(word, groundOf(b));
       // A line across the whole word: one row of ink as wide as the word's ink.
       bool struck = false;
       for (int y = ink.top(); y <= ink.bottom() && !struck; ++y)
         struck = b.runOf(QPoint(ink.left(), y), QPoint(1, 0)) >= ink.width() - 1 &&
                  Board::distance(b.pixel(QPoint(ink.left(), y)), groundOf(b)) > 60;
       return holds(struck && b.inkIn(word, groundOf(b)).is("onSurfaceVariant"));
     },
     1},
    {"sub-item add affordance at the section's edge",
     [](const Board &b) {
       const QRectF add = b.spot(Part::addSub, QStringLiteral("i2")), check = b.spot(Part::subCheck, QStringLiteral("a"));
       return add.isEmpty() ? -1 : int(add.left() - (check.left() - 20));
     },
     0},
    // The add affordance of a stage: 4 in from the stage, its icon 4 in, the text 4 after it; muted.
    {"item add affordance 4 in from the stage",
     [](const Board &b) {
       const QRectF add = b.spot(Part::addItem, QStringLiteral("s1"));
       return add.isEmpty() ? -1 : int(add.left() - headerOf(b, QStringLiteral("s1")).left());
     },
     4},
    {"item add affordance: icon 4 in, text 4 after the icon, muted",
     [](const Board &b) {
       const QRectF add = b.spot(Part::addItem, QStringLiteral("s1"));
       if (add.isEmpty()) return -1;
       const int icon = inkInset(b, QRectF(add.left(), add.top(), 22, add.height()), groundOf(b));
       const int text = inkInset(b, QRectF(add.left() + 22, add.top(), 40, add.height()), groundOf(b));
       // The glyph of "add" keeps 3 of its 16 px clear at each side; "i" starts a pixel in.
       return holds(b.inkIn(add, groundOf(b)).is("onSurfaceVariant")) * 100 + (icon - 3) * 10 + (text + 22 - 4 - 16 - 4);
     },
     141},
};

TEST(ScreenSweepBoards, ListLayoutIsDrawnAsItsPartSaysInBothThemes) {
  Home h("list");
  ASSERT_NE(h.window, nullptr);
  h.inBothLooks("list", listFigures, [&] {
    // The counter opens the sub-items; the pointer rests on the first item.
    if (h.board().spot(Part::subText, QStringLiteral("a")).isEmpty()) h.click(Part::itemSubChip, QStringLiteral("i2"));
    h.hover(h.board().spot(Part::itemText, QStringLiteral("i1")));
  });
}

const std::vector<Drawn> narrowFigures = {
    {"the window is narrow", [](const Board &b) { return holds(b.view->narrow()); }, 1},
    // A choice chip per stage, the shown one selected as the app's choice chips are.
    {"chips of the stages in sight, none past the board's edge",
     [](const Board &b) {
       bool inside = true;
       for (const BoardBlockWidget::Spot &s : b.view->spots())
         if (s.part == Part::stageChip) inside = inside && s.rect.right() <= innerRight(b);
       return holds(inside && !b.spot(Part::stageChip, QStringLiteral("s1")).isEmpty());
     },
     1},
    {"the shown stage's chip selected: secondary container",
     [](const Board &b) {
       const QRectF chip = b.spot(Part::stageChip, QStringLiteral("s1"));
       return chip.isEmpty() ? -1 : holds(b.colourAt(QPointF(chip.right() - 4, chip.center().y())).is("secondaryContainer"));
     },
     1},
    {"the shown stage's chip: a tick and its label in on-secondary-container",
     [](const Board &b) {
       const QRectF chip = b.spot(Part::stageChip, QStringLiteral("s1"));
       if (chip.isEmpty()) return -1;
       const QRgb fill = b.pixel(b.at(QPointF(chip.right() - 4, chip.center().y())));
       const QRectF tick(chip.left() + 4, chip.top() + 4, 20, chip.height() - 8);
       return holds(b.inkIn(chip.adjusted(1, 1, -1, -1), fill).is("onSecondaryContainer") && !b.inkBox(tick, fill).isEmpty());
     },
     1},
    {"other chips outlined, their labels muted",
     [](const Board &b) {
       const QRectF chip = b.spot(Part::stageChip, QStringLiteral("s2"));
       if (chip.isEmpty()) return -1;
       return holds(b.colourAt(QPointF(chip.left(), chip.center().y())).is("outlineVariant") &&
                    b.inkIn(chip.adjusted(2, 2, -2, -2), groundOf(b)).is("onSurfaceVariant"));
     },
     1},
    // Below, the shown stage's column across the board's width; every row's controls shown.
    {"the stage column ends at the board's inner edge",
     [](const Board &b) {
       const QRectF menu = b.spot(Part::stageMenu, QStringLiteral("s1"));
       return menu.isEmpty() ? -1 : int(std::lround(innerRight(b) - menu.right()));
     },
     0},
    {"every row's handle and delete button without the pointer",
     [](const Board &b) { return b.count(Part::itemDrag) * 10 + b.count(Part::itemDelete); }, 22},
};

TEST(ScreenSweepBoards, NarrowLayoutIsDrawnAsItsPartSaysInBothThemes) {
  Home h("board", QSize(700, 900), 5);
  ASSERT_NE(h.window, nullptr);
  h.inBothLooks("narrow", narrowFigures);
  // Shift with the wheel over the chips brings the last stage's chip into sight, whole.
  const Board b = h.board();
  const QPointF over = b.view->mapToGlobal(b.spot(Part::stageChip, QStringLiteral("s1")).center());
  QWheelEvent wheel(over, h.viewport()->mapToGlobal(over), QPoint(), QPoint(0, -120 * 30), Qt::NoButton, Qt::ShiftModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(h.viewport(), &wheel);
  h.settle();
  const Board scrolled = h.board();
  const QRectF last = scrolled.spot(Part::stageChip, QStringLiteral("s8"));
  const qreal whole = std::ceil(QFontMetricsF(pixelFont(13)).horizontalAdvance(QStringLiteral("Later 8 (0)")) + 24);
  EXPECT_TRUE(!last.isEmpty() && last.width() == whole && last.right() <= innerRight(scrolled)) << last.left() << " " << last.width();
}

// The entries of the shown popup menu of the window, in order; the menu itself.
QMenu *shownMenu(QWidget *window) {
  for (QMenu *m : window->findChildren<QMenu *>())
    if (m->isVisible()) return m;
  return nullptr;
}
QStringList entriesOf(QMenu *menu) {
  QStringList texts;
  if (menu)
    for (const menu_inspection::MenuRow &row : menu_inspection::inspectMenu(*menu)) texts << row.text;
  return texts;
}
// The entry `text` of the shown menu clicked, as a person picks it.
void pick(Home &h, const QString &text) {
  QMenu *menu = shownMenu(h.window);
  ASSERT_NE(menu, nullptr);
  for (QAction *a : menu->actions())
    if (a->text() == text) QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
  h.settle();
}
QDialog *shownDialog(QWidget *window) {
  for (QDialog *d : window->findChildren<QDialog *>())
    if (d->isVisible()) return d;
  return nullptr;
}
// The shown dialog closed as Escape closes it.
void dismiss(Home &h) {
  QPointer<QDialog> d = shownDialog(h.window);
  if (d) QTest::keyClick(d, Qt::Key_Escape);
  h.settle();
  EXPECT_TRUE(d.isNull() || !d->isVisible());
}
// A tap outside the board's fields closes them (the add field drops its text, an edit is kept).
void dismissFields(Home &h) {
  QTest::mouseClick(h.viewport(), Qt::LeftButton, {}, QPoint(h.viewport()->width() - 4, h.viewport()->height() - 4));
  h.settle();
}
const InspectedWidget *shownTitle(const WindowInspection &d, const char *text) { return d.withText(QString::fromUtf8(text)); }

// The text prompt: its title as the app's dialogs carry it, one field holding the text and the
// keyboard, "Annuleren" and "OK".
std::vector<Figure> promptFigures(const char *title, const char *initial) {
  return {
      {"title shown", [title](const WindowInspection &d) { return holds(shownTitle(d, title) != nullptr); }, 1},
      {"title 18 px, as the app's other text prompts",
       [title](const WindowInspection &d) {
         const InspectedWidget *t = shownTitle(d, title);
         return t ? t->fontPixelSize : -1;
       },
       18},
      {"one field, holding the text and the keyboard",
       [initial](const WindowInspection &d) {
         const auto fields = allOfClass(d, "QLineEdit");
         if (fields.size() != 1) return -1;
         auto *edit = qobject_cast<QLineEdit *>(fields.front()->widget.data());
         return holds(edit && edit->text() == QString::fromUtf8(initial) && edit->hasFocus());
       },
       1},
      {"buttons Annuleren and OK, in this order",
       [](const WindowInspection &d) {
         const InspectedWidget *cancel = d.buttonWithText(QStringLiteral("Annuleren"));
         const InspectedWidget *ok = d.buttonWithText(QStringLiteral("OK"));
         return cancel && ok ? holds(cancel->geometry.left() < ok->geometry.left()) : -1;
       },
       1},
  };
}

const std::vector<Figure> stageQuestionFigures = {
    {"title", [](const WindowInspection &d) { return holds(d.withText(QStringLiteral("Fase \"Open\" verwijderen?")) != nullptr); }, 1},
    {"body", [](const WindowInspection &d) { return holds(d.withText(QStringLiteral("2 item(s) gaan naar de naburige fase.")) != nullptr); }, 1},
    {"Annuleren a text button", [](const WindowInspection &d) { return drawnAs(d, "Annuleren", "text", false); }, 1},
    {"Verwijderen filled", [](const WindowInspection &d) { return drawnAs(d, "Verwijderen", "filled", false); }, 1},
};

TEST(ScreenSweepBoards, MenusAndDialogsAreDrawnAsTheirPartSaysInBothThemes) {
  Home h("list");
  ASSERT_NE(h.window, nullptr);
  for (const theme_looks::Look &look : {theme_looks::looks[0], theme_looks::looks[1]}) {
    SCOPED_TRACE(look.name().toStdString());
    theme_looks::apply(h.world, look);
    h.settle();
    const QString name = QStringLiteral("sweep_boards_%1_") + look.name();
    // The board's menu and the stage menus, first and middle stage.
    h.click(Part::boardMenu);
    EXPECT_EQ(entriesOf(shownMenu(h.window)),
              (QStringList{QStringLiteral("Fase toevoegen"), QStringLiteral("Bord hernoemen"), QStringLiteral("Achtergrondkleur…"),
                           QStringLiteral("Tekst kopiëren")}));
    widget_inspector::saveInspection(shownMenu(h.window), name.arg(QStringLiteral("board_menu")));
    pick(h, QStringLiteral("Bord hernoemen"));
    ASSERT_NE(shownDialog(h.window), nullptr);
    widget_inspector::saveInspection(shownDialog(h.window), name.arg(QStringLiteral("rename_prompt")));
    expectFigures(WindowInspection(shownDialog(h.window)), promptFigures("Bord hernoemen", "Trip"));
    dismiss(h);

    h.click(Part::boardMenu);
    pick(h, QStringLiteral("Achtergrondkleur…"));
    ASSERT_NE(shownDialog(h.window), nullptr);
    widget_inspector::saveInspection(shownDialog(h.window), name.arg(QStringLiteral("colour")));
    EXPECT_EQ(shownDialog(h.window)->windowTitle(), QStringLiteral("Bord-achtergrond"));
    dismiss(h);

    h.click(Part::stageMenu, QStringLiteral("s2"));
    EXPECT_EQ(entriesOf(shownMenu(h.window)),
              (QStringList{QStringLiteral("Hernoemen"), QStringLiteral("Tekst kopiëren"), QStringLiteral("Naar boven"),
                           QStringLiteral("Naar beneden"), QStringLiteral("Fase verwijderen")}));
    pick(h, QStringLiteral("Hernoemen"));
    ASSERT_NE(shownDialog(h.window), nullptr);
    expectFigures(WindowInspection(shownDialog(h.window)), promptFigures("Fase hernoemen", "Doing"));
    dismiss(h);

    h.click(Part::stageMenu, QStringLiteral("s1"));
    EXPECT_EQ(entriesOf(shownMenu(h.window)), (QStringList{QStringLiteral("Hernoemen"), QStringLiteral("Tekst kopiëren"),
                                                           QStringLiteral("Naar beneden"), QStringLiteral("Fase verwijderen")}));
    widget_inspector::saveInspection(shownMenu(h.window), name.arg(QStringLiteral("stage_menu")));
    pick(h, QStringLiteral("Fase verwijderen"));
    ASSERT_NE(shownDialog(h.window), nullptr);
    widget_inspector::saveInspection(shownDialog(h.window), name.arg(QStringLiteral("stage_question")));
    expectFigures(WindowInspection(shownDialog(h.window)), stageQuestionFigures);
    dismiss(h);
    // Nothing was changed by the dialogs closed without an answer.
    EXPECT_EQ(h.board().count(Part::stageMenu), 3);

    // The in-place fields: a tap on an item's text edits it in a borderless 14-px field that takes
    // the keyboard; "item toevoegen" opens the add field (hint "nieuw item…") 6 after its 16-px
    // add icon in the primary colour, with its "Toevoegen" button, in place of "Nog geen items".
    // The window has the keyboard, as the one a person clicks in.
    QApplication::setActiveWindow(h.window);
    h.click(Part::itemText, QStringLiteral("i2"));
    {
      QLineEdit *edit = h.board().view->editField();
      ASSERT_NE(edit, nullptr);
      EXPECT_TRUE(edit->isVisible());
      EXPECT_EQ(h.window->focusWidget(), edit) << (h.window->focusWidget() ? h.window->focusWidget()->metaObject()->className() : "none");
      EXPECT_FALSE(edit->hasFrame());
      EXPECT_EQ(edit->text(), QStringLiteral("Stove"));
      EXPECT_EQ(edit->font().pixelSize(), 14);
    }
    h.click(Part::addItem, QStringLiteral("s2"));
    {
      const Board b = h.board();
      QLineEdit *add = b.view->addField();
      ASSERT_NE(add, nullptr);
      EXPECT_TRUE(add->isVisible());
      EXPECT_EQ(h.window->focusWidget(), add);
      EXPECT_FALSE(add->hasFrame());
      EXPECT_FALSE(b.view->editField()->isVisible());
      EXPECT_EQ(add->placeholderText(), QStringLiteral("nieuw item…"));
      EXPECT_EQ(add->font().pixelSize(), 14);
      const QRect field = add->geometry().translated(add->parentWidget()->mapTo(h.window, QPoint(0, 0)));
      const QRect icon(QPoint(field.left() - 22, field.top()), QSize(16, field.height()));
      EXPECT_TRUE(widget_inspector::colourIn(h.window, [&] {
                    QRgb far = b.pixel(icon.topLeft());
                    int best = -1;
                    for (int y = icon.top(); y <= icon.bottom(); ++y)
                      for (int x = icon.left(); x <= icon.right(); ++x)
                        if (const int d = Board::distance(b.pixel(QPoint(x, y)), b.pixel(icon.topLeft())); d > best) best = d, far = b.pixel(QPoint(x, y));
                    return far;
                  }()).is("primary"));
      QStringList tips;
      for (QAction *a : add->actions()) tips << a->toolTip();
      EXPECT_EQ(tips, QStringList{QStringLiteral("Toevoegen")});
      // "Nog geen items" has given its place to the field.
      const QRectF header = headerOf(b, QStringLiteral("s2"));
      EXPECT_LE(add->geometry().top() - (b.inWindow(header).bottom() + 1 - add->parentWidget()->mapTo(h.window, QPoint(0, 0)).y()), 4);
    }
    dismissFields(h);

    // The messages at the bottom of the window: "Tekst gekopieerd" for 4 s; an item's deletion
    // clears it and offers "Ongedaan maken" until it is taken, which brings the item back.
    h.click(Part::boardMenu);
    pick(h, QStringLiteral("Tekst kopiëren"));
    auto *copied = h.window->findChild<QWidget *>(QStringLiteral("shellMessage"));
    ASSERT_NE(copied, nullptr);
    EXPECT_TRUE(copied->isVisible());
    EXPECT_EQ(WindowInspection(h.window).named(QStringLiteral("shellMessage"))->text, QStringLiteral("Tekst gekopieerd"));
    // Shown 80 ms ago (the picked entry's frames): in sight until 4 s have gone, then gone.
    h.world.clock.advance(3900);
    h.s->frame();
    EXPECT_TRUE(copied->isVisible());
    h.world.clock.advance(40);
    h.s->frame();
    EXPECT_FALSE(copied->isVisible());
    h.click(Part::boardMenu);
    pick(h, QStringLiteral("Tekst kopiëren"));
    h.hover(h.board().spot(Part::itemText, QStringLiteral("i1")));
    h.click(Part::itemDelete, QStringLiteral("i1"));
    EXPECT_FALSE(copied->isVisible());
    auto *deleted = h.window->findChild<QWidget *>(QStringLiteral("shellActionMessage"));
    ASSERT_NE(deleted, nullptr);
    h.world.clock.advance(30000);
    h.s->frame();
    ASSERT_TRUE(deleted->isVisible());
    const WindowInspection shown(h.window);
    widget_inspector::saveInspection(h.window, name.arg(QStringLiteral("deleted_message")));
    EXPECT_NE(shown.withText(QStringLiteral("\"Tent\" verwijderd")), nullptr);
    const InspectedWidget *undo = shown.buttonWithText(QStringLiteral("Ongedaan maken"));
    ASSERT_NE(undo, nullptr);
    QTest::mouseClick(qobject_cast<QAbstractButton *>(undo->widget.data()), Qt::LeftButton);
    h.settle();
    EXPECT_FALSE(h.board().spot(Part::itemText, QStringLiteral("i1")).isEmpty());
  }
}

}  // namespace screen_sweep_boards_test
