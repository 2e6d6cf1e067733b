// The place card's own controls, the formula dialog and the diagram page, as the signed-in home
// window shows them in the light and the dark theme: each block is put in a new note through the
// slash menu as a person does, then hovered, opened or viewed, and read off the drawn pixels (the
// card's controls, drawn on the editor's canvas) or with the inspector (the dialog and the page).
// Each is kept as a dump and a picture in the tests' output folder.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <functional>

#include "app/blocks/location_block.h"
#include "app/blocks/location_editor_dialog.h"
#include "app/blocks/math_editor_dialog.h"
#include "app/blocks/mermaid_block.h"
#include "app/editing/slash_menu_overlay.h"
#include "app/page/editor_page.h"
#include "app/settings/app_settings.h"
#include "app/shell/shell_controller.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_style.h"
#include "engine/core/location/selection.h"
#include "engine/editor/block_component/base_component/block_component_renderer.h"
#include "engine/editor/block_component/base_component/block_view.h"
#include "engine/editor/block_component/base_component/block_view_registry.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/editor_state/editor_state.h"
#include "tests/app/shell/home_window.h"
#include "tests/app/shell/shell_on_screen.h"
#include "tests/app/theme/looks.h"
#include "tests/support/screen_figures.h"
#include "tests/support/settle.h"
#include "tests/support/widget_inspector.h"

namespace screen_sweep_place_test {

using shell_on_screen::ShellOnScreen;
using widget_inspector::DrawnColour;
using namespace screen_figures;

// The figures compare whole numbers, so a yes or no is read as 1 or 0. Readers that may not find
// their widget answer -1 instead, which keeps "not there" apart from "there but wrong".
int holds(bool yes) { return yes ? 1 : 0; }

// The signed-in home window of the app at 1400 x 900, with a new note whose caret waits on its
// empty first line; the desktop's palette given back after.
struct Home {
  // The order of the first three members matters: they are destroyed from the last to the first,
  // so the shell goes before the world it was built on, and the palette is given back once both
  // are gone.
  theme_looks::PaletteKeeper keep;
  AppWorld world;
  std::unique_ptr<ShellOnScreen> s;
  QWidget *window = nullptr;
  // Signing in comes before the start, and the shell is built on the started world. Without a
  // shell the window stays null, which each test asserts against before it does anything else.
  Home() {
    world.signIn();
    world.start();
    s = std::make_unique<ShellOnScreen>(world);
    window = s->shell ? s->shell->window() : nullptr;
  }
  EditorPage *page() const { return s->activePage(); }
  QWidget *viewport() const { return page()->editor()->viewport(); }
  // Moves the test clock on by 4 x 20 and draws after each step, so that work waiting on a timer
  // and the repaint it causes are both done before pixels or sizes are read.
  void frame() {
    for (int i = 0; i < 4; ++i) {
      world.clock.advance(20);
      s->frame();
    }
  }
  // Leaves the caret in the new note's first block, which is what slash() needs. The ASSERT macros
  // require a void function and leave only this helper when they fail.
  void newNote() {
    await(s->controller().createNote());
    // The page may still be missing after the note is created, and its editor may come later
    // still, so both are waited for before either is used.
    ASSERT_TRUE(settleUntil(world.clock, 5, [&] { return page() && page()->editor(); }));
    page()->editor()->setFocus();
    // Path 0, offset 0 is the start of the first block. The reason given is that of a user's
    // action, as if the caret had been put there by hand.
    page()->editorState()->updateSelectionWithReason(Selection::single(Path{0}, 0), SelectionUpdateReason::uiEvent);
    frame();
  }
  // "/", the filter and Enter, typed into the note.
  void slash(const QString &filter) {
    // The slash goes to the editor, but once the menu's card is open the filter and Return are
    // sent to the card itself. The wait between them is needed because there is no card to type
    // into before that.
    QTest::keyClick(page()->editor(), Qt::Key_Slash);
    ASSERT_TRUE(settleUntil(world.clock, 1, [] { return openSlashMenuCard() != nullptr; }));
    QTest::keyClicks(openSlashMenuCard(), filter);
    QTest::keyClick(openSlashMenuCard(), Qt::Key_Return);
    frame();
  }
  // The view of the first top-level block of `type`; none when not drawn.
  template <typename View>
  View *view(const char *type) const {
    // Only the root's direct children are looked through, so a nested block is not found. The
    // first block of the type settles the answer: if its view is missing or of another class the
    // result is null, and later blocks are not tried. Ask again after a change of theme or setting
    // instead of keeping the pointer.
    for (const NodePtr &child : page()->editorState()->document().root()->children())
      if (child->type() == QLatin1String(type))
        return dynamic_cast<View *>(page()->editorState()->renderer()->viewRegistry().viewOf(*child));
    return nullptr;
  }
  // The frames after the change let the window repaint, so a picture taken next shows the new
  // theme.
  void look(const theme_looks::Look &l) {
    theme_looks::apply(world, l);
    frame();
  }
};

// Picks the dialog by its class, not by its title, and gives null while none is shown. The tests
// therefore call it inside settleUntil until it answers.
template <typename T>
T *shownDialogOf() {
  return dynamic_cast<T *>(shell_on_screen::shownDialog([](QDialog &d) { return dynamic_cast<T *>(&d) != nullptr; }));
}

// Finds the button by its role in the dialog's button box, so the label on it does not matter.
// Each button with that role is clicked; a dialog without a button box fails here.
void pressRole(QDialog *dialog, QDialogButtonBox::ButtonRole role) {
  auto *buttons = dialog->findChild<QDialogButtonBox *>();
  ASSERT_NE(buttons, nullptr);
  for (QAbstractButton *b : buttons->buttons())
    if (buttons->buttonRole(b) == role) QTest::mouseClick(b, Qt::LeftButton);
}

// ---- the place card's alignment bar and resize handle ------------------------------------------

// The hovered card as drawn: the window's pixels and the card's laid-out view.
struct Card {
  // The widgets and the view are borrowed, and the picture is taken once in the constructor. Build
  // a Card only after the hover has been drawn: later changes reach what is read from the view,
  // but not the picture.
  QWidget *window = nullptr;
  QWidget *viewport = nullptr;
  LocationBlockWidget *view = nullptr;
  QImage shot;
  Card(QWidget *w, QWidget *port, LocationBlockWidget *v) : window(w), viewport(port), view(v) {
    // This format has no transparency, so its pixels compare directly with qRgb values. Points are
    // used without scaling, which takes one picture pixel for one unit of the window.
    shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }
  // A point of the card's view in the window.
  QPoint inWindow(QPointF local) const {
    // The view's mapToGlobal gives a point in the editor's viewport, not on the screen, so the
    // viewport's own place in the window is added. With the view at (40, 100) in the viewport and
    // the viewport at (300, 50) in the window, the local point (10, 5) becomes (350, 155).
    return (view->mapToGlobal(local) + QPointF(viewport->mapTo(window, QPoint(0, 0)))).toPoint();
  }
  QRect inWindow(const QRectF &local) const { return QRect(inWindow(local.topLeft()), local.size().toSize()); }
  QRgb at(QPoint p) const { return shot.pixel(p); }
  const ColorScheme &scheme() const { return schemeOfPalette(window->palette()); }
  // Within `area`, the colour farthest from `from`.
  QRgb inkIn(const QRect &area, QRgb from) const {
    // Distance is the sum of the three channels' differences, so white against a grey of 40 counts
    // 3 x 215 = 645. Taking the farthest pixel finds the full colour of a thin icon and passes
    // over its blended edges. An empty area gives back `from`, and of equal distances the first
    // one met is kept.
    QRgb far = from;
    int best = -1;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) {
        const QRgb c = shot.pixel(x, y);
        const int d = std::abs(qRed(c) - qRed(from)) + std::abs(qGreen(c) - qGreen(from)) + std::abs(qBlue(c) - qBlue(from));
        if (d > best) best = d, far = c;
      }
    return far;
  }
};

// The tooltips of the hovered card, in reading order.
QStringList tipsOf(const BlockView *v, const QRectF &area) {
  // Probes a grid of points 2 apart, row by row, and keeps each text the first time it is met. The
  // order is therefore that of the highest point of each control, then the leftmost; a control
  // narrower than the step could be missed.
  QStringList tips;
  for (qreal y = area.top(); y < area.bottom(); y += 2)
    for (qreal x = area.left(); x < area.right(); x += 2) {
      const QString tip = v->toolTipAt(QPointF(x, y));
      if (!tip.isEmpty() && !tips.contains(tip)) tips << tip;
    }
  return tips;
}

// Each channel must be within `by` on its own, so differences do not add up across channels. Alpha
// is not compared.
bool near(QRgb a, QRgb b, int by) {
  return std::abs(qRed(a) - qRed(b)) <= by && std::abs(qGreen(a) - qGreen(b)) <= by && std::abs(qBlue(a) - qBlue(b)) <= by;
}

using OnCard = FigureOf<Card>;

// Each entry is a name, a reader and the number expected of it. Sizes are packed into one number
// as width x 100 + height, so 28 by 28 reads 2828 and a grip 8 wide and 44 high reads 844. Reading
// needs the pointer to be over the card already.
const std::vector<OnCard> cardFigures = {
    {"controls shown while the pointer is over the card", [](auto &c) { return holds(c.view->controlsShown()); }, 1},
    {"bar's tooltips, in order",
     [](auto &c) {
       // The scan starts in the corner where the bar lies, so its three tips come first. Further
       // tips elsewhere on the card are cut off and not judged.
       return holds(tipsOf(c.view, c.view->card()).mid(0, 3) ==
                    QStringList{QStringLiteral("Align left"), QStringLiteral("Center"), QStringLiteral("Align right")});
     },
     1},
    {"bar in the card's top-left corner: left inset", [](auto &c) { return int(c.view->controls().bar().left() - c.view->card().left()); }, 6},
    {"bar in the card's top-left corner: top inset", [](auto &c) { return int(c.view->controls().bar().top() - c.view->card().top()); }, 6},
    {"bar dark and translucent over the card (black at 150 of 255)",
     [](auto &c) {
       // Black at 150 of 255 leaves 105/255 of the colour below, so a channel of 230 should read
       // 94. The result is cut to a whole number, and the tolerance of 3 takes up such rounding.
       // The point lies 3 in from the bar's left and bottom edges, to read its ground and not an
       // icon.
       const QRectF bar = c.view->controls().bar();
       const QRgb under = c.scheme().surfaceContainerHighest;
       const double a = 150.0 / 255;
       const QRgb expected = qRgb(int(qRed(under) * (1 - a)), int(qGreen(under) * (1 - a)), int(qBlue(under) * (1 - a)));
       return holds(near(c.at(c.inWindow(QPointF(bar.left() + 3, bar.bottom() - 3))), expected, 3));
     },
     1},
    {"the current alignment's icon light blue, the others white",
     [](auto &c) {
       // The bar's own ground is the colour the icons are measured against, read at the same point
       // as in the figure above.
       const QRgb dark = c.at(c.inWindow(QPointF(c.view->controls().bar().left() + 3, c.view->controls().bar().bottom() - 3)));
       int right = 0;
       for (int i = 0; i < 3; ++i) {
         // The first button is expected in light blue because a card just put in the note is
         // aligned left. Each icon of the right colour adds one, so 3 means that all of them
         // match.
         const QRgb ink = c.inkIn(c.inWindow(c.view->controls().button(i)), dark);
         right += near(ink, i == 0 ? qRgb(0x81, 0xD4, 0xFA) : qRgb(255, 255, 255), 12);
       }
       return right;
     },
     3},
    {"alignment buttons 28 square",
     [](auto &c) { return int(c.view->controls().button(1).width()) * 100 + int(c.view->controls().button(1).height()); },
     2828},
    {"handle along the card's right edge (2 from it)",
     [](auto &c) { return int(c.view->card().right() - c.view->controls().handle().right()); },
     2},
    {"handle a narrow upright grip (width, height)",
     [](auto &c) { return int(c.view->controls().handle().width()) * 100 + int(c.view->controls().handle().height()); },
     844},
    {"handle's pointer is the left-right resize pointer",
     [](auto &c) { return holds(c.view->cursorShapeAt(c.view->controls().handle().center()) == Qt::SizeHorCursor); },
     1},
    {"the open-in-map button stays its own under the handle's reach",
     [](auto &c) {
       // Walks the middle row of the button one unit at a time, starting 1 inside its left edge. A
       // width of 28 gives 27 points, hence the width less one in the comparison; a single point
       // with the resize pointer makes the figure fail.
       const QRectF open = c.view->openButton();
       int own = 0;
       for (qreal x = open.left() + 1; x < open.right(); x += 1)
         own += c.view->cursorShapeAt(QPointF(x, open.center().y())) != Qt::SizeHorCursor;
       return own == int(open.width()) - 1 ? 1 : 0;
     },
     1},
};

// `at` is in the viewport's coordinates, as the view's mapToGlobal gives them. The move is sent
// straight to the viewport with no button held, so the desktop's real pointer plays no part, and
// the frames after it draw the controls.
void hoverAt(Home &h, const QPointF &at) {
  QMouseEvent move(QEvent::MouseMove, at, h.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(h.viewport(), &move);
  h.frame();
}

// One card is made through the dialog and then looked at in both themes, so the second round also
// shows that an existing card is repainted when the theme changes.
TEST(ScreenSweepPlace, PlaceCardControlsAreAsDrawnInBothThemes) {
  Home h;
  ASSERT_NE(h.window, nullptr);
  h.newNote();
  h.slash(QStringLiteral("Location"));
  LocationEditorDialog *dialog = nullptr;
  // The condition stores the dialog as it tests for it, so the pointer is set as soon as the wait
  // succeeds.
  ASSERT_TRUE(settleUntil(h.world.clock, 1, [&] { return (dialog = shownDialogOf<LocationEditorDialog>()); }));
  QTest::keyClicks(dialog->coordsField(), QStringLiteral("52.379189, 4.899431"));
  QTest::keyClicks(dialog->labelField(), QStringLiteral("Harbour"));
  pressRole(dialog, QDialogButtonBox::AcceptRole);
  // The block is drawn only some time after the dialog is accepted, so the wait is for its view
  // and not just for the dialog to be gone.
  ASSERT_TRUE(settleUntil(h.world.clock, 5, [&] { return h.view<LocationBlockWidget>("location") != nullptr; }));
  for (const theme_looks::Look &look : {theme_looks::looks[0], theme_looks::looks[1]}) {
    SCOPED_TRACE(look.name().toStdString());
    h.look(look);
    // The view is looked up after the theme is applied, and the hover is sent again in each round,
    // before the picture in Card is taken.
    LocationBlockWidget *v = h.view<LocationBlockWidget>("location");
    ASSERT_NE(v, nullptr);
    hoverAt(h, v->mapToGlobal(v->card().center()));
    widget_inspector::saveInspection(h.window, QStringLiteral("sweep_place_card_") + look.name());
    expectFigures(Card(h.window, h.viewport(), v), cardFigures);
  }
}

// The map setting reaches a note that is already open: its place card grows the map square under
// its line at once, and loses it again, without the note being opened anew.
TEST(ScreenSweepPlace, TheMapSettingReachesTheOpenNotesPlaceCard) {
  Home h;
  ASSERT_NE(h.window, nullptr);
  AppSettings &settings = *h.world.app->settings();
  // The map is turned off before the card exists, so that the height measured below is surely the
  // one without a map.
  settings.setLocationMap(false);
  h.newNote();
  h.slash(QStringLiteral("Location"));
  LocationEditorDialog *dialog = nullptr;
  ASSERT_TRUE(settleUntil(h.world.clock, 1, [&] { return (dialog = shownDialogOf<LocationEditorDialog>()); }));
  QTest::keyClicks(dialog->coordsField(), QStringLiteral("52.379189, 4.899431"));
  pressRole(dialog, QDialogButtonBox::AcceptRole);
  ASSERT_TRUE(settleUntil(h.world.clock, 5, [&] { return h.view<LocationBlockWidget>("location") != nullptr; }));
  // Kept as a number and not as a view, since the view is asked for again after each change of the
  // setting.
  const qreal without = h.view<LocationBlockWidget>("location")->card().height();
  // On first, then off: the second round proves that the card returns to exactly its first height,
  // not merely that it gets smaller.
  for (const bool map : {true, false}) {
    SCOPED_TRACE(map ? "map on" : "map off");
    settings.setLocationMap(map);
    h.frame();
    LocationBlockWidget *v = h.view<LocationBlockWidget>("location");
    ASSERT_NE(v, nullptr);
    // The growth must be more than half the card's width, which a small change of padding could
    // not reach. A card 400 wide and 60 high without the map has to become higher than 260.
    if (map) EXPECT_GT(v->card().height(), without + v->card().width() / 2) << "the map square under the line";
    else EXPECT_EQ(v->card().height(), without);
  }
}

// ---- the formula dialog -------------------------------------------------------------------------

// How many lines of the formula field show.
int linesShown(const WindowInspection &d) {
  // The count is worked out from the height: the viewport less the document's margin above and
  // below, divided by the font's line spacing and rounded. With a margin of 4 and a spacing of 20,
  // a viewport 48 high shows (48 - 8) / 20 = 2 lines. It is the room for lines, not the number
  // typed, and -1 means there is no field.
  const InspectedWidget *f = ofClass(d, "QPlainTextEdit");
  auto *field = f ? qobject_cast<const QPlainTextEdit *>(f->widget.data()) : nullptr;
  if (!field) return -1;
  const qreal margin = field->document()->documentMargin();
  return int(std::lround((field->viewport()->height() - 2 * margin) / QFontMetricsF(field->font()).lineSpacing()));
}

// These are read after a one-line formula has been typed, which the line count relies on. A widget
// that is not found gives -1 and so fails its own figure without stopping the others.
const std::vector<Figure> formulaFigures = {
    {"title",
     [](auto &d) { return holds(!d.widgets().empty() && d.widgets().front().widget->window()->windowTitle() == QLatin1String("Formula (LaTeX)")); },
     1},
    {"content 420 wide", [](auto &d) { return widthOf(d.named(QStringLiteral("mathContent"))); }, 420},
    {"field in JetBrains Mono",
     [](auto &d) {
       const InspectedWidget *f = ofClass(d, "QPlainTextEdit");
       return f ? holds(f->fontFamily == QLatin1String("JetBrains Mono")) : -1;
     },
     1},
    {"field's hint",
     [](auto &d) {
       // The hint is read as the field's property, so it can be checked although typed text hides
       // it on the screen. The doubled backslashes stand for single ones in the formula.
       const InspectedWidget *f = ofClass(d, "QPlainTextEdit");
       auto *field = f ? qobject_cast<const QPlainTextEdit *>(f->widget.data()) : nullptr;
       return field ? holds(field->placeholderText() == QLatin1String("x=\\frac{-b\\pm\\sqrt{b^2-4ac}}{2a}")) : -1;
     },
     1},
    {"field two lines high while the formula is one (lines shown)", [](auto &d) { return linesShown(d); }, 2},
    {"field's outline in the primary colour while it has the keyboard",
     [](auto &d) {
       const InspectedWidget *f = ofClass(d, "QPlainTextEdit");
       return f ? holds(f->edge.is("primary")) : -1;
     },
     1},
    {"heading Preview semi-bold",
     [](auto &d) {
       const InspectedWidget *w = d.withText(QStringLiteral("Preview"));
       return w ? w->fontWeight : -1;
     },
     600},
    {"preview box on the highest surface container",
     [](auto &d) {
       const InspectedWidget *w = d.named(QStringLiteral("mathPreview"));
       return w ? holds(w->fill.is("surfaceContainerHighest")) : -1;
     },
     1},
    {"Cancel a text button", [](auto &d) { return drawnAs(d, "Cancel", "text", false); }, 1},
    {"Save a filled button", [](auto &d) { return drawnAs(d, "Save", "filled", false); }, 1},
};

// Each theme gets a new note and a new dialog, and the theme is set before the dialog opens. The
// dialog is therefore judged as first drawn in that theme, not as repainted.
TEST(ScreenSweepPlace, FormulaDialogIsAsDrawnInBothThemes) {
  Home h;
  ASSERT_NE(h.window, nullptr);
  for (const theme_looks::Look &look : {theme_looks::looks[0], theme_looks::looks[1]}) {
    SCOPED_TRACE(look.name().toStdString());
    h.look(look);
    h.newNote();
    h.slash(QStringLiteral("Formula"));
    MathEditorDialog *dialog = nullptr;
    ASSERT_TRUE(settleUntil(h.world.clock, 1, [&] { return (dialog = shownDialogOf<MathEditorDialog>()); }));
    // A single line, so the field is still at its smallest height of two lines when the figures
    // are read.
    QTest::keyClicks(dialog->field(), QStringLiteral("e^{i\\pi}+1=0"));
    h.frame();
    widget_inspector::saveInspection(dialog, QStringLiteral("sweep_place_formula_") + look.name());
    expectFigures(WindowInspection(dialog), formulaFigures);
    // The field grows with the formula up to five lines.
    for (int i = 0; i < 3; ++i) QTest::keyClick(dialog->field(), Qt::Key_Return);
    h.frame();
    // Three Returns after the first line make 1 + 3 = 4 lines, and all of them show. The
    // inspection is made anew because the earlier one was taken before the field grew.
    EXPECT_EQ(linesShown(WindowInspection(dialog)), 4);
    for (int i = 0; i < 3; ++i) QTest::keyClick(dialog->field(), Qt::Key_Return);
    h.frame();
    // The formula now has 7 lines, but the field stops at five.
    EXPECT_EQ(linesShown(WindowInspection(dialog)), 5);
    // Cancelling closes the dialog, so that in the next round the search for a shown dialog can
    // only find the new one.
    pressRole(dialog, QDialogButtonBox::RejectRole);
    h.frame();
  }
}

// ---- the diagram page ---------------------------------------------------------------------------

// The red picture's run through the area's centre, across or down; -1 without an area.
int pictureRun(const WindowInspection &d, bool across) {
  // Counts the clearly red pixels on one line through the centre; they need not be next to each
  // other. White fails on green and blue, and strongly blended edge pixels are left out too, so a
  // picture with soft edges could read slightly short.
  const InspectedWidget *w = d.named(QStringLiteral("mermaidViewerArea"));
  if (!w || !w->widget) return -1;
  const QImage shot = w->widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QPoint c = shot.rect().center();
  int n = 0;
  for (int i = 0; i < (across ? shot.width() : shot.height()); ++i) {
    const QRgb p = across ? shot.pixel(i, c.y()) : shot.pixel(c.x(), i);
    n += qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60;
  }
  return n;
}
// White columns from the area's left edge to the picture, along its middle row.
int whiteBefore(const WindowInspection &d) {
  // Stops at the first pixel that is not pure white. A row without any picture gives the whole
  // width, which cannot be mistaken for the expected margin, and -1 means there is no area.
  const InspectedWidget *w = d.named(QStringLiteral("mermaidViewerArea"));
  if (!w || !w->widget) return -1;
  const QImage shot = w->widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
  int n = 0;
  while (n < shot.width() && shot.pixel(n, shot.height() / 2) == qRgb(255, 255, 255)) ++n;
  return n;
}

// The diagram page as drawn, and the window it was opened from.
struct Viewed {
  QWidget *page;
  QWidget *window;
  WindowInspection d;
  // The inspection is made here, so the page must be fully drawn before a Viewed is built. The
  // page and the window are borrowed.
  Viewed(QWidget *p, QWidget *w) : page(p), window(w), d(p) {}
};
using OnPage = FigureOf<Viewed>;

// The window is 1400 wide, so the picture gets 1400 - 24 = 1376 across and, being 2 : 1, 688 down.
// That holds only while the area is at least 688 + 24 = 712 high; in a lower one the height would
// limit the picture and both numbers would change.
const std::vector<OnPage> diagramFigures = {
    {"title: the first line",
     [](auto &v) {
       const InspectedWidget *w = v.d.named(QStringLiteral("mermaidViewerTitle"));
       return w ? holds(w->text == QLatin1String("graph TD")) : -1;
     },
     1},
    {"download's tooltip",
     [](auto &v) {
       const InspectedWidget *w = v.d.named(QStringLiteral("mermaidViewerDownload"));
       return w ? holds(w->toolTip == QLatin1String("Download as SVG")) : -1;
     },
     1},
    {"area white in its corners",
     [](auto &v) {
       const InspectedWidget *w = v.d.named(QStringLiteral("mermaidViewerArea"));
       if (!w || !w->widget) return -1;
       // The two points lie 2 in from the edges at opposite corners, inside the margin of 12 that
       // the picture leaves free.
       const QImage shot = w->widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
       return holds(shot.pixel(2, 2) == qRgb(255, 255, 255) && shot.pixel(shot.width() - 3, shot.height() - 3) == qRgb(255, 255, 255));
     },
     1},
    {"a full page: as wide as the window", [](auto &v) { return v.page->width() - v.window->width(); }, 0},
    {"a full page: as high as the window", [](auto &v) { return v.page->height() - v.window->height(); }, 0},
    // The backend's picture is one red of 2 : 1, fitted in the area less 12 each side.
    {"picture fitted: drawn width (the window less 2 x 12)", [](auto &v) { return pictureRun(v.d, true); }, 1400 - 24},
    {"picture fitted: drawn height (half its width)", [](auto &v) { return pictureRun(v.d, false); }, (1400 - 24) / 2},
    {"picture centred: white left of it", [](auto &v) { return whiteBefore(v.d); }, 12},
};

TEST(ScreenSweepPlace, DiagramPageIsAsDrawnInBothThemes) {
  Home h;
  ASSERT_NE(h.window, nullptr);
  // The backend draws every diagram as one picture.
  h.world.backend.failRoute(
      "POST", QStringLiteral("/functions/v1/mermaid-render"), 200,
      Json{{"svg", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 400 200"><rect width="400" height="200"/></svg>)"},
           {"png", home_window::pngOf(40, 20).toBase64().toStdString()}});
  // The answer is set up before the block is put in, so the first request for a picture already
  // meets it. It carries status 200 and is thus a success, despite the name of the call that sets
  // it.
  h.newNote();
  h.slash(QStringLiteral("mermaid"));
  // The block is of type "code" and is told apart by its view's class. An empty diagram rectangle
  // means that the picture has not arrived, so the wait goes on until there is something to view.
  ASSERT_TRUE(settleUntil(h.world.clock, 100, [&] {
    auto *v = h.view<MermaidCodeBlockWidget>("code");
    return v && !v->diagramRect().isEmpty();
  }));
  for (const theme_looks::Look &look : {theme_looks::looks[0], theme_looks::looks[1]}) {
    SCOPED_TRACE(look.name().toStdString());
    h.look(look);
    auto *v = h.view<MermaidCodeBlockWidget>("code");
    ASSERT_NE(v, nullptr);
    // The button is drawn by the block and is no widget of its own, so the click goes to the
    // viewport at the button's centre, given in the viewport's coordinates.
    QTest::mouseClick(h.viewport(), Qt::LeftButton, {}, v->mapToGlobal(v->viewButtonRect().center()).toPoint());
    QWidget *page = nullptr;
    // The page is accepted either as a window of its own or as a child of the home window. Hidden
    // ones are passed over, so a page closed in the round before is not taken for the new one.
    ASSERT_TRUE(settleUntil(h.world.clock, 5, [&] {
      for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->objectName() == QLatin1String("mermaidViewer")) page = top;
      for (QWidget *shown : h.window->findChildren<QWidget *>(QStringLiteral("mermaidViewer")))
        if (shown->isVisible()) page = shown;
      return page != nullptr;
    }));
    h.frame();
    widget_inspector::saveInspection(page, QStringLiteral("sweep_place_diagram_") + look.name());
    // The home window is kept as well, to show what it looks like while the page is open.
    widget_inspector::saveInspection(h.window, QStringLiteral("sweep_place_diagram_window_") + look.name());
    expectFigures(Viewed(page, h.window), diagramFigures);
    // Closed before the next theme, so that the view button can be clicked again and the page
    // found then is newly opened.
    page->close();
    h.frame();
  }
}

}  // namespace screen_sweep_place_test
