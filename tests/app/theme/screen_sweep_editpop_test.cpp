// What the editor shows while a person works in a note, read in the running home window in the
// light and the dark theme: the spreadsheet toolbar's font and size lists, the link dialog of a
// link being edited, where the slash menu opens for carets high, low and far right in the window,
// and the bar that marks where a dragged block will land. Each is kept as a dump and a picture in
// the tests' output folder, and the figures it is known by are checked here.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "app/blocks/spreadsheet_block.h"
#include "app/blocks/spreadsheet_toolbar.h"
#include "app/data/notes_repo.h"
#include "app/editing/link_dialog.h"
#include "app/editing/slash_menu_overlay.h"
#include "app/page/editor_page.h"
#include "app/shell/shell_controller.h"
#include "app/shell/shell_repo.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_style.h"
#include "engine/core/document/node.h"
#include "engine/core/location/position.h"
#include "engine/core/location/selection.h"
#include "engine/editor/block_component/base_component/block_component_renderer.h"
#include "engine/editor/block_component/base_component/block_view.h"
#include "engine/editor/block_component/base_component/block_view_registry.h"
#include "engine/editor_state/editor_state.h"
#include "tests/app/shell/shell_on_screen.h"
#include "tests/app/theme/looks.h"
#include "tests/support/menu_inspection.h"
#include "tests/support/screen_figures.h"
#include "tests/support/widget_inspector.h"

namespace screen_sweep_editpop_test {

using shell_on_screen::ShellOnScreen;
using widget_inspector::InspectedWidget;
using widget_inspector::WindowInspection;
using namespace screen_figures;

int holds(bool yes) { return yes ? 1 : 0; }

// The signed-in home window of the app at 1400 x 900, the desktop's palette given back after.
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
  EditorPage *page() const { return s->activePage(); }
  EditorState &state() const { return *page()->editorState(); }
  QWidget *viewport() const { return page()->editor()->viewport(); }
  // Opens a new note holding `blocks`, as the list opens it.
  void open(const QString &title, const Json &blocks) {
    s->openNewNoteWith(title, blocks);
    ASSERT_TRUE(settleUntil(world.clock, 5, [&] {
      return page() && page()->editor() && state().document().root()->children().size() >= qsizetype(blocks.size());
    }));
    settled();
  }
  void settled() {
    for (int i = 0; i < 4; ++i) {
      world.clock.advance(20);
      s->frame();
    }
  }
  // Runs `read` once in the light and once in the dark look, both in English.
  void inBothLooks(const std::function<void(const QString &)> &read) {
    for (const theme_looks::Look &look : {theme_looks::looks[0], theme_looks::looks[1]}) {
      SCOPED_TRACE(look.name().toStdString());
      theme_looks::apply(world, look);
      settled();
      read(look.name());
    }
  }
  // The view of the `nth` top-level block.
  BlockView *viewOf(int nth) const {
    const NodePtr node = state().getNodeAtPath(Path{nth});
    return node ? state().renderer()->viewRegistry().viewOf(*node) : nullptr;
  }
  // A point of a block view's own coordinates in the window.
  QPoint inWindow(const BlockView *v, QPointF local) const {
    return (v->mapToGlobal(local) + QPointF(viewport()->mapTo(window, QPoint(0, 0)))).toPoint();
  }
  void click(QPoint inWindow_) {
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, inWindow_ - viewport()->mapTo(window, QPoint(0, 0)));
    s->frame();
  }
};

Json paragraph(const char *text) {
  return Json{{"type", "paragraph"}, {"data", {{"delta", *text ? Json::array({{{"insert", text}}}) : Json::array()}}}};
}

// Runs `act`, which shows a popup menu in a loop of its own, and `read` on that menu once it
// shows; the menu is closed after. False when no menu showed.
bool whilePopupShown(const std::function<void()> &act, const std::function<void(QMenu &)> &read) {
  bool read_ = false;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (read_ || !menu || !menu->isVisible()) return;
    read_ = true;
    poll.stop();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    read(*menu);
    menu->close();
  });
  poll.start();
  act();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  return read_;
}

// ---- the spreadsheet toolbar's font and size lists ----

SpreadsheetBlockView *sheetOf(Home &h) {
  for (const NodePtr &child : h.state().document().root()->children())
    if (child->type() == QLatin1String("spreadsheet"))
      return dynamic_cast<SpreadsheetBlockView *>(h.state().renderer()->viewRegistry().viewOf(*child));
  return nullptr;
}

// A list as drawn: its rows off its picture, the font each entry is drawn in, and the button that
// opened it off the window's picture.
struct ShownList {
  std::vector<menu_inspection::MenuRow> rows;
  QImage shot;
  QList<QFont> fonts;
  QImage button;
};

// A row's label ink, off the list's picture.
QRect labelInk(const ShownList &m, const menu_inspection::MenuRow &row) {
  const QRect inside = row.geometry.adjusted(1, 2, -1, -2);
  const QRgb background = m.shot.pixel(row.geometry.right() - 4, row.geometry.center().y());
  QRect ink;
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right() - 6; ++x) {
      const QRgb c = m.shot.pixel(x, y);
      if (std::max({std::abs(qRed(c) - qRed(background)), std::abs(qGreen(c) - qGreen(background)),
                    std::abs(qBlue(c) - qBlue(background))}) > 60)
        ink |= QRect(x, y, 1, 1);
    }
  return ink;
}

// Opens the list of the toolbar's control `tip` with a click, as a person does, and reads it.
ShownList shownList(Home &h, const QString &tip, const QString &pictureName) {
  ShownList m;
  SpreadsheetBlockView *sheet = sheetOf(h);
  QToolButton *button = sheet && sheet->toolbar() ? sheet->toolbar()->control(tip) : nullptr;
  if (!button) return m;
  m.button = h.window->grab(QRect(button->mapTo(h.window, QPoint(0, 0)), button->size())).toImage();
  EXPECT_TRUE(whilePopupShown([&] { QTest::mouseClick(button, Qt::LeftButton); }, [&](QMenu &menu) {
    widget_inspector::saveInspection(&menu, pictureName);
    m.rows = menu_inspection::inspectMenu(menu);
    m.shot = menu.grab().toImage();
    for (QAction *a : menu.actions()) m.fonts << a->font().resolve(menu.font());
  }));
  return m;
}

QStringList labelsOf(const ShownList &m) {
  QStringList labels;
  for (const auto &row : m.rows) labels << row.text;
  return labels;
}

// The rows of a list whose label is drawn in the family it names, at the list's own size: the
// family is the one the desktop has, and the label's ink is as wide as that family sets it.
int rowsInTheirOwnFamily(const ShownList &m) {
  int right = 0;
  for (std::size_t i = 1; i < m.rows.size(); ++i) {
    const QFont font = m.fonts.value(int(i));
    const QRect drawn = labelInk(m, m.rows[i]);
    const QRect set = QFontMetrics(font).tightBoundingRect(m.rows[i].text);
    right += QFontInfo(font).family() == m.rows[i].text && font.pixelSize() == m.fonts.value(0).pixelSize() &&
             font.pointSizeF() == m.fonts.value(0).pointSizeF() && std::abs(drawn.width() - set.width()) <= 2;
  }
  return right;
}

// Ink of a list button outside the box of its 18 px symbol, centred in the button: a drop-down
// mark beside the symbol.
int inkBesideTheSymbol(const QImage &button) {
  const QRgb background = button.pixel(1, 1);
  const QRect symbol = QRect(0, 0, SpreadsheetToolbar::iconSize, SpreadsheetToolbar::iconSize)
                           .translated((button.width() - SpreadsheetToolbar::iconSize) / 2, (button.height() - SpreadsheetToolbar::iconSize) / 2)
                           .adjusted(-1, -1, 1, 1);
  int ink = 0;
  for (int y = 0; y < button.height(); ++y)
    for (int x = 0; x < button.width(); ++x) {
      const QRgb c = button.pixel(x, y);
      ink += !symbol.contains(x, y) && std::max({std::abs(qRed(c) - qRed(background)), std::abs(qGreen(c) - qGreen(background)),
                                                   std::abs(qBlue(c) - qBlue(background))}) > 60;
    }
  return ink;
}

const std::vector<FigureOf<ShownList>> fontListFigures = {
    {"entries in order: the standard one, then the five families",
     [](const ShownList &m) {
       return holds(labelsOf(m) == QStringList{QStringLiteral("Standaard"), QStringLiteral("Inter"), QStringLiteral("Roboto"),
                                               QStringLiteral("Lato"), QStringLiteral("Lora"), QStringLiteral("JetBrains Mono")});
     },
     1},
    {"each family's entry drawn in that family, at the list's size", [](const ShownList &m) { return rowsInTheirOwnFamily(m); }, 5},
    {"entries without icons",
     [](const ShownList &m) { return int(std::count_if(m.rows.begin(), m.rows.end(), [](const auto &r) { return !r.iconBox.isEmpty(); })); },
     0},
    {"no drop-down mark beside the button's symbol", [](const ShownList &m) { return inkBesideTheSymbol(m.button); }, 0},
};

const std::vector<FigureOf<ShownList>> sizeListFigures = {
    {"entries in order: the standard one, then the sizes as whole numbers",
     [](const ShownList &m) {
       return holds(labelsOf(m) == QStringList{QStringLiteral("Standaard"), QStringLiteral("12"), QStringLiteral("14"), QStringLiteral("16"),
                                               QStringLiteral("18"), QStringLiteral("20"), QStringLiteral("24"), QStringLiteral("28"),
                                               QStringLiteral("32"), QStringLiteral("40")});
     },
     1},
    {"entries without icons",
     [](const ShownList &m) { return int(std::count_if(m.rows.begin(), m.rows.end(), [](const auto &r) { return !r.iconBox.isEmpty(); })); },
     0},
    {"entries of one height",
     [](const ShownList &m) {
       return holds(!m.rows.empty() && std::all_of(m.rows.begin(), m.rows.end(), [&](const auto &r) {
                      return r.geometry.height() == m.rows.front().geometry.height();
                    }));
     },
     1},
    {"no drop-down mark beside the button's symbol", [](const ShownList &m) { return inkBesideTheSymbol(m.button); }, 0},
};

TEST(ScreenSweepEditpop, TheSheetsFontAndSizeListsAreKeptAsTheyAreDrawnInBothThemes) {
  Home h;
  ASSERT_NE(h.window, nullptr);
  h.open(QStringLiteral("Sheet"),
         Json::array({Json::parse(R"({"type":"spreadsheet","data":{"rows":3,"cols":3,"cells":{"A1":{"raw":"12"}}}})"), paragraph("")}));
  h.inBothLooks([&](const QString &look) {
    SpreadsheetBlockView *sheet = sheetOf(h);
    ASSERT_NE(sheet, nullptr);
    // A cell chosen: the lists react.
    h.click(h.inWindow(sheet, sheet->cellRect(CellRef{0, 0}).center()));
    widget_inspector::saveInspection(h.window, QStringLiteral("sweep_editpop_sheet_") + look);
    {
      SCOPED_TRACE("font list");
      expectFigures(shownList(h, QStringLiteral("Lettertype"), QStringLiteral("sweep_editpop_font_list_") + look), fontListFigures);
    }
    {
      SCOPED_TRACE("size list");
      expectFigures(shownList(h, QStringLiteral("Tekstgrootte"), QStringLiteral("sweep_editpop_size_list_") + look), sizeListFigures);
    }
    // An entry chosen with a click formats the chosen cell; "Standaard" takes it off again.
    const struct {
      const char *list, *entry, *key;
      Json stored;
    } choices[] = {{"Lettertype", "Lora", "font", "Lora"}, {"Tekstgrootte", "24", "size", 24},
                   {"Lettertype", "Standaard", "font", nullptr}, {"Tekstgrootte", "Standaard", "size", nullptr}};
    for (const auto &c : choices) {
      SCOPED_TRACE(std::string(c.list) + " " + c.entry);
      shell_on_screen::MenuChoice choice{QString::fromLatin1(c.entry)};
      QTest::mouseClick(sheetOf(h)->toolbar()->control(QString::fromLatin1(c.list)), Qt::LeftButton);
      EXPECT_TRUE(choice.chosen);
      h.settled();
      const Json cell = sheetOf(h)->node()->attributes().value("cells", Json::object()).value("A1", Json::object());
      EXPECT_EQ(cell.value("fmt", Json::object()).value(c.key, Json()), c.stored) << cell.dump();
    }
  });
}

// ---- the link dialog of a link being edited ----

using shell_on_screen::whenModal;

// The dialog as drawn, with what the inspector cannot see of it: its title and the field that
// has the keyboard.
struct LinkDialogDrawn {
  WindowInspection drawn;
  QString title;
  QString focused;  // the placeholder of the focused field
};

const InspectedWidget *fieldWithHint(const WindowInspection &d, const char *hint) {
  const auto found = d.where([&](const InspectedWidget &i) { return i.className == QLatin1String("QLineEdit") && i.text == QString::fromUtf8(hint); });
  return found.empty() ? nullptr : found.front();
}
QString fieldText(const InspectedWidget *field) {
  auto *edit = field ? qobject_cast<QLineEdit *>(field->widget.data()) : nullptr;
  return edit ? edit->text() : QString();
}

const std::vector<FigureOf<LinkDialogDrawn>> linkEditFigures = {
    {"titled Edit link", [](const LinkDialogDrawn &d) { return holds(d.title == QLatin1String("Edit link")); }, 1},
    {"the link's whole text, though the caret stands in its second word",
     [](const LinkDialogDrawn &d) { return holds(fieldText(fieldWithHint(d.drawn, "Visible text")) == QLatin1String("the market")); }, 1},
    {"the link's address",
     [](const LinkDialogDrawn &d) { return holds(fieldText(fieldWithHint(d.drawn, "https://…")) == QLatin1String("https://example.org/market")); }, 1},
    {"the address field has the keyboard", [](const LinkDialogDrawn &d) { return holds(d.focused == QStringLiteral("https://…")); }, 1},
    {"text field 360 wide", [](const LinkDialogDrawn &d) { return widthOf(fieldWithHint(d.drawn, "Visible text")); }, 360},
    {"address field 360 wide", [](const LinkDialogDrawn &d) { return widthOf(fieldWithHint(d.drawn, "https://…")); }, 360},
    {"12 between the text field and the address field",
     [](const LinkDialogDrawn &d) { return gapBetween(fieldWithHint(d.drawn, "Visible text"), d.drawn.withText(QStringLiteral("URL"))); }, 12},
    {"Delete, Cancel, then Save",
     [](const LinkDialogDrawn &d) {
       const auto *remove = d.drawn.buttonWithText(QStringLiteral("Delete"));
       const auto *cancel = d.drawn.buttonWithText(QStringLiteral("Cancel"));
       const auto *save = d.drawn.buttonWithText(QStringLiteral("Save"));
       return holds(remove && cancel && save && remove->geometry.right() < cancel->geometry.left() &&
                    cancel->geometry.right() < save->geometry.left());
     },
     1},
    {"Save is filled", [](const LinkDialogDrawn &d) { return drawnAs(d.drawn, "Save", "filled", false); }, 1},
    {"Save ready: the text and the address are there", [](const LinkDialogDrawn &d) { const auto *b = d.drawn.buttonWithText(QStringLiteral("Save")); return holds(b && b->enabled); }, 1},
    {"Delete is a text button", [](const LinkDialogDrawn &d) { return drawnAs(d.drawn, "Delete", "text", false); }, 1},
    {"Cancel is a text button", [](const LinkDialogDrawn &d) { return drawnAs(d.drawn, "Cancel", "text", false); }, 1},
    {"no Insert", [](const LinkDialogDrawn &d) { return holds(!d.drawn.buttonWithText(QStringLiteral("Insert"))); }, 1},
};

// The words of the note, the middle two a link.
Json linkedLine() {
  return Json::parse(R"({"type":"paragraph","data":{"delta":[{"insert":"Seeds from "},
    {"insert":"the market","attributes":{"href":"https://example.org/market"}},{"insert":" this spring"}]}})");
}

TEST(ScreenSweepEditpop, TheLinkDialogOfALinkBeingEditedIsKeptAsItIsDrawnInBothThemes) {
  Home h;
  ASSERT_NE(h.window, nullptr);
  h.open(QStringLiteral("Links"), Json::array({linkedLine(), paragraph("")}));
  h.inBothLooks([&](const QString &look) {
    h.page()->editor()->setFocus();
    // The caret in "market", as a click there leaves it.
    h.state().updateSelectionWithReason(Selection::single(Path{0}, 16), SelectionUpdateReason::uiEvent);
    h.s->frame();
    EXPECT_TRUE(whenModal<LinkDialog>([&] { QTest::keyClick(h.page()->editor(), Qt::Key_K, Qt::ControlModifier); },
                                      [&](LinkDialog &d) {
                                        widget_inspector::saveInspection(&d, QStringLiteral("sweep_editpop_link_edit_") + look);
                                        auto *focused = qobject_cast<QLineEdit *>(QApplication::focusWidget());
                                        expectFigures(LinkDialogDrawn{WindowInspection(&d), d.windowTitle(),
                                                                      focused ? focused->placeholderText() : QString()},
                                                      linkEditFigures);
                                        d.reject();
                                      }));
    h.s->frame();
  });
}

// ---- where the slash menu opens ----

// A "/" typed at `offset` of the `nth` block, as a person types it: the caret before it, the card
// it opens and the area the card opens in (the editor's), in the window.
struct SlashOpened {
  QRect caret, card, area;
};

QRect caretInWindow(Home &h, int nth, int offset) {
  BlockView *v = h.viewOf(nth);
  if (!v || !v->selectable()) return {};
  const std::optional<QRectF> r = v->selectable()->getCursorRectInPosition(Position(Path{nth}, offset), true);
  return r ? QRect(h.inWindow(v, r->topLeft()), r->size().toSize()) : QRect();
}

SlashOpened slashAt(Home &h, int nth, int offset) {
  SlashOpened o;
  h.page()->editor()->setFocus();
  h.state().updateSelectionWithReason(Selection::single(Path{nth}, offset), SelectionUpdateReason::uiEvent);
  h.settled();
  QTest::keyClick(h.page()->editor(), Qt::Key_Slash);
  EXPECT_TRUE(settleUntil(h.world.clock, 1, [] { return openSlashMenuCard() != nullptr; }));
  h.s->frame();
  // The caret after the "/", where the card is placed from.
  o.caret = caretInWindow(h, nth, offset + 1);
  if (QWidget *card = openSlashMenuCard()) {
    o.card = QRect(card->mapTo(h.window, QPoint(0, 0)), card->size());
    o.area = QRect(card->parentWidget()->mapTo(h.window, QPoint(0, 0)), card->parentWidget()->size());
  }
  return o;
}

// Where the card stands against the caret, as the rows below read it.
const std::vector<FigureOf<SlashOpened>> slashBelowFigures = {
    {"card 4 below the caret's line", [](const SlashOpened &o) { return o.card.top() - (o.caret.bottom() + 1); }, 4},
    {"card's left edge at the caret's", [](const SlashOpened &o) { return o.card.left() - o.caret.left(); }, 0},
    {"card 380 high at most, with room below", [](const SlashOpened &o) { return o.card.height(); }, 380},
    {"card 260 wide", [](const SlashOpened &o) { return o.card.width(); }, 260},
};
const std::vector<FigureOf<SlashOpened>> slashAboveFigures = {
    {"near the bottom: card's bottom edge 4 above the caret's line", [](const SlashOpened &o) { return o.caret.top() - (o.card.bottom() + 1); }, 4},
    {"card's left edge at the caret's", [](const SlashOpened &o) { return o.card.left() - o.caret.left(); }, 0},
    {"less than 200 below the caret, more above it",
     [](const SlashOpened &o) {
       const int below = o.area.bottom() + 1 - (o.caret.bottom() + 1), above = o.caret.top() - o.area.top();
       return holds(below < 200 && above > below);
     },
     1},
};
const std::vector<FigureOf<SlashOpened>> slashRightFigures = {
    {"caret closer than the card's width to the right edge",
     [](const SlashOpened &o) { return holds(o.caret.left() > o.area.right() + 1 - 260 - 8); }, 1},
    {"card's right edge kept 8 inside the area", [](const SlashOpened &o) { return o.area.right() - o.card.right(); }, 8},
    {"below the caret", [](const SlashOpened &o) { return o.card.top() - (o.caret.bottom() + 1); }, 4},
};

// The offset of `nth` block's text farthest right on its first line.
int rightmostOnFirstLine(Home &h, int nth) {
  const int length = int(h.state().getNodeAtPath(Path{nth})->delta()->toPlainText().size());
  const int firstTop = caretInWindow(h, nth, 0).top();
  int best = 0;
  for (int i = 0; i <= length; ++i) {
    const QRect c = caretInWindow(h, nth, i);
    if (c.top() == firstTop && c.left() >= caretInWindow(h, nth, best).left()) best = i;
  }
  return best;
}

void closeSlash(Home &h) {
  if (QWidget *card = openSlashMenuCard()) QTest::keyClick(card, Qt::Key_Escape);
  h.s->frame();
  QTest::keyClick(h.page()->editor(), Qt::Key_Backspace);
  h.s->frame();
}

TEST(ScreenSweepEditpop, TheSlashMenuOpensAtTheCaretHighLowAndFarRightInBothThemes) {
  Home h;
  ASSERT_NE(h.window, nullptr);
  // A long line at the top, rows enough to fill the editor, the last one at its foot.
  Json blocks = Json::array({paragraph("Carrots and onions along the far fence of the garden, where the late afternoon sun still "
                                       "reaches them in autumn, with a row of leeks beside them and some beans")});
  for (int i = 0; i < 40; ++i) blocks.push_back(paragraph("row"));
  h.open(QStringLiteral("Rows"), blocks);
  h.inBothLooks([&](const QString &look) {
    {
      SCOPED_TRACE("high");
      const SlashOpened o = slashAt(h, 0, 7);
      widget_inspector::saveInspection(h.window, QStringLiteral("sweep_editpop_slash_high_") + look);
      expectFigures(o, slashBelowFigures);
      closeSlash(h);
    }
    {
      SCOPED_TRACE("far right");
      // Short of the line's end by a few letters, so that the "/" does not wrap.
      const SlashOpened o = slashAt(h, 0, rightmostOnFirstLine(h, 0) - 3);
      widget_inspector::saveInspection(h.window, QStringLiteral("sweep_editpop_slash_right_") + look);
      expectFigures(o, slashRightFigures);
      closeSlash(h);
    }
    {
      SCOPED_TRACE("low");
      const SlashOpened o = slashAt(h, 40, 3);
      widget_inspector::saveInspection(h.window, QStringLiteral("sweep_editpop_slash_low_") + look);
      expectFigures(o, slashAboveFigures);
      closeSlash(h);
    }
  });
}

// ---- the drop bar ----

void pointer(Home &h, QEvent::Type type, QPointF at, Qt::MouseButtons buttons = Qt::NoButton) {
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, at, h.viewport()->mapToGlobal(at), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(h.viewport(), &event);
  h.s->frame();
}

// A block's drop zone (the block with its gutter) in the editor's viewport.
QRectF zoneOf(Home &h, const Path &path) {
  const NodePtr node = h.state().getNodeAtPath(path);
  BlockView *v = node ? h.state().renderer()->viewRegistry().viewOf(*node) : nullptr;
  return v && v->actionWrapper() ? v->actionWrapper()->globalRect() : QRectF();
}

Json item(const char *text) {
  return Json{{"type", "bulleted_list"}, {"data", {{"delta", Json::array({{{"insert", text}}})}}}};
}

// The bar as drawn over a target zone, read down one column of the window's picture: how much of
// each row the bar covers, from how far the row's colour has moved from the page towards the
// primary colour.
struct DropBarDrawn {
  QRectF zone;        // the target's zone, in the window
  bool above = false;
  double thickness = 0;   // the rows' coverage added up
  double centre = 0;      // the coverage-weighted middle, from the edge it lies along
  widget_inspector::DrawnColour colour;  // of the row it covers most
  int left = -1, right = -1;  // its ends along its fullest row, from the zone's left edge
};

DropBarDrawn readDropBar(Home &h, const QRectF &zoneInViewport, bool above, int column) {
  DropBarDrawn d;
  const QPointF origin = h.viewport()->mapTo(h.window, QPoint(0, 0));
  d.zone = zoneInViewport.translated(origin);
  d.above = above;
  const QImage shot = h.window->grab().toImage();
  const QRgb page = shot.pixel(int(d.zone.left()) + 2, int(d.zone.center().y()));
  const QRgb primary = schemeOfPalette(h.window->palette()).primary;
  auto coverage = [&](int x, int y) {
    const QRgb c = shot.pixel(x, y);
    double best = 0, span = 0;
    const std::array<int (*)(QRgb), 3> channels{qRed, qGreen, qBlue};
    for (int (*channel)(QRgb) : channels) {
      const double s = channel(primary) - channel(page);
      if (std::abs(s) > std::abs(span)) span = s, best = (channel(c) - channel(page)) / s;
    }
    return std::clamp(best, 0.0, 1.0);
  };
  const int edge = int(std::round(above ? d.zone.top() : d.zone.bottom()));
  const int x = int(d.zone.left()) + column;
  double fullest = -1;
  int fullestRow = edge;
  for (int y = edge - 4; y < edge + 4; ++y) {
    const double c = coverage(x, y);
    d.thickness += c;
    d.centre += c * (y + 0.5 - edge);
    if (c > fullest) fullest = c, fullestRow = y;
  }
  d.centre = d.thickness > 0 ? d.centre / d.thickness : 0;
  d.colour = widget_inspector::colourIn(h.window, shot.pixel(x, fullestRow));
  for (int i = int(d.zone.left()); i < int(d.zone.right()) + 4 && d.left < 0; ++i)
    if (coverage(i, fullestRow) >= 0.5) d.left = i - int(d.zone.left());
  for (int i = int(d.zone.right()) + 4; i > int(d.zone.left()) && d.right < 0; --i)
    if (coverage(i, fullestRow) >= 0.5) d.right = i + 1 - int(d.zone.left());
  return d;
}

const std::vector<FigureOf<DropBarDrawn>> dropBarFigures = {
    {"2.5 px thick (tenths)", [](const DropBarDrawn &d) { return int(std::round(d.thickness * 10)); }, 25},
    {"in the primary colour", [](const DropBarDrawn &d) { return holds(d.colour.is("primary")); }, 1},
    {"centred on the edge between the blocks (tenths of a px off)", [](const DropBarDrawn &d) { return int(std::round(d.centre * 10)); }, 0},
    {"to the zone's right edge", [](const DropBarDrawn &d) { return d.right - int(d.zone.width()); }, 0},
};

TEST(ScreenSweepEditpop, TheDropBarIsKeptAsItIsDrawnInBothThemes) {
  Home h;
  ASSERT_NE(h.window, nullptr);
  // An item of some lines, so that the card under the pointer stays clear of its bottom edge.
  h.open(QStringLiteral("Drag"),
         Json::array({paragraph("Spades"), paragraph("Rakes"),
                      item("Hoes, short and long, for the beds along the fence and the rows of beans by the shed; the old one with "
                           "the bent blade stays in the corner where it has always stood, and the new one hangs by the door, "
                           "beside the rakes and the watering can that leaks a little at the seam"),
                      paragraph("Forks"), paragraph("")}));
  h.inBothLooks([&](const QString &look) {
    // No caret: what is read is the bar alone.
    h.state().updateSelectionWithReason(Selection(), SelectionUpdateReason::uiEvent);
    const QRectF dragged = zoneOf(h, Path{0});
    const QPointF handle = dragged.topLeft() + QPointF(27, 11);
    pointer(h, QEvent::MouseMove, dragged.topLeft() + QPointF(120, 8));
    pointer(h, QEvent::MouseMove, handle);
    pointer(h, QEvent::MouseButtonPress, handle, Qt::LeftButton);
    pointer(h, QEvent::MouseMove, handle + QPointF(0, 20), Qt::LeftButton);
    // Over the upper half of "Rakes": along its top, from its content's left edge; over the lower
    // half of "Hoes" a step right: along its bottom, one level deeper (24 further right); further
    // left, at its own level.
    const struct {
      const char *what;
      Path target;
      bool above;
      double pointerX;  // from the zone's left edge
      int left;         // the bar's left end, from the zone's left edge
    } cases[] = {{"above Rakes", Path{1}, true, 300, 36},
                 {"below Hoes, one level deeper", Path{2}, false, 36 + 24 + 300, 36 + 24},
                 {"below Hoes, at its level", Path{2}, false, 36 + 4, 36}};
    for (const auto &c : cases) {
      SCOPED_TRACE(c.what);
      const QRectF target = zoneOf(h, c.target);
      ASSERT_TRUE(c.above || target.height() >= 60);
      pointer(h, QEvent::MouseMove, QPointF(target.left() + c.pointerX, c.above ? target.top() + 3 : target.center().y() + 2), Qt::LeftButton);
      widget_inspector::saveInspection(h.window, QStringLiteral("sweep_editpop_drop_%1_").arg(&c - cases) + look);
      // Read away from the card under the pointer.
      const DropBarDrawn d = readDropBar(h, target, c.above, c.pointerX > 200 ? c.left + 40 : int(target.width()) - 60);
      expectFigures(d, dropBarFigures);
      EXPECT_EQ(d.left, c.left);
    }
    pointer(h, QEvent::MouseButtonRelease, QPointF(zoneOf(h, Path{2}).left() + 40, zoneOf(h, Path{2}).bottom() - 3));
    h.state().undoManager().undo();
    h.s->frame();
    EXPECT_EQ(h.state().getNodeAtPath(Path{0})->delta()->toPlainText(), QStringLiteral("Spades"));
  });
}

}  // namespace screen_sweep_editpop_test
