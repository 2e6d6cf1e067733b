/*
 * Shows the table's action menu and colour picker on a real overlay and checks where they go, what
 * they hold and what a choice writes into the table. A harness owns the table, the editor state
 * and the overlay; a test opens the menu through TableActionPopup, settles the event queue and
 * then looks the visible widget up by its type. Settling comes after each step that opens or
 * closes something, since widgets may appear or be deleted only when events are handled.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/block_component/table/table_action_menu.h"
#include "engine/editor/block_component/table/table_action_popup.h"
#include "engine/editor/block_component/table/table_node.h"
#include "engine/editor/color/color_picker.h"
#include "engine/editor_state/editor_state.h"
#include "engine/toolkit_ext/overlay/overlay.h"
#include "tests/support/fake_clock.h"
#include "tests/support/qt_print.h"

namespace {

// A 2 x 2 table in an editor state, and an overlay of a given size to show its menus on.
struct TablePopupHarness {
  // The order of these members matters: the state's initializer uses both the table's node and the
  // clock, so they have to be built before it.
  FakeClock clock;
  TableNode table = TableNode::fromList({{QStringLiteral("a"), QStringLiteral("b")},
                                         {QStringLiteral("c"), QStringLiteral("d")}});
  EditorState state{Document(pageNode({table.node})), &clock};
  Overlay overlay;
  explicit TablePopupHarness(QSize size) {
    overlay.resize(size);
    // A child of a hidden widget never counts as visible, so without this shown() would find
    // nothing.
    overlay.show();
  }
  template <typename T>
  T *shown() const {
    // Gives the first visible widget of the type, or null if there is none. Hidden widgets that
    // still wait for deletion are passed over, so null means closed to the user.
    for (T *widget : overlay.findChildren<T *>())
      if (widget->isVisible()) return widget;
    return nullptr;
  }
  // processEvents leaves deferred deletions alone, so they are sent explicitly. Handling one round
  // can post new events, which is why it runs three times.
  void settle() {
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  // mapTo requires the overlay to be an ancestor of the widget; what shown() returns meets that.
  QRect geometryInOverlay(QWidget *widget) const {
    return QRect(widget->mapTo(&overlay, QPoint(0, 0)), widget->size());
  }
};

// A pixel counts when it is more than half opaque, so a faint smoothed edge is not enough. An icon
// without a picture gives an image of height 0, the loops do not run and the answer is false.
bool hasInk(const QIcon &icon) {
  const QImage image = icon.pixmap(QSize(18, 18)).toImage();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > 128) return true;
  return false;
}

}  // namespace

TEST(TableActionPopup, TheMenuStaysInsideTheOverlay) {
  struct Case {
    const char *name;
    QSize overlay;
    QRectF handle;
    std::optional<QPoint> expected;  // where the menu goes when it fits as it is
  };
  // In the two cases with a fixed place the menu's left edge is the handle's horizontal centre, 40
  // + 20 / 2 = 50. The others leave the place open and ask just that the menu lies wholly inside
  // the overlay.
  const Case cases[] = {
      {"room below: under the handle, moved up by 35", QSize(700, 500), QRectF(40, 100, 20, 20), QPoint(50, 90)},
      {"near the bottom: above the handle", QSize(700, 500), QRectF(40, 400, 20, 20), QPoint(50, 165)},
      {"would cross the bottom edge: flips or moves up", QSize(700, 300), QRectF(40, 90, 20, 20), std::nullopt},
      {"would cross the top edge: moves down", QSize(700, 260), QRectF(40, 80, 20, 20), std::nullopt},
      {"at the right edge: moves left", QSize(500, 500), QRectF(470, 100, 20, 20), std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A new harness for each case, so a menu of the case before cannot be the one that shown()
    // finds.
    TablePopupHarness h(c.overlay);
    TableActionPopup::showActionMenu(h.overlay, c.handle, h.table.node, h.state, 0, TableDirection::row);
    h.settle();
    TableActionMenu *menu = h.shown<TableActionMenu>();
    ASSERT_NE(menu, nullptr);
    const QRect box = h.geometryInOverlay(menu);
    EXPECT_TRUE(h.overlay.rect().contains(box)) << box.x() << "," << box.y();
    if (c.expected) { EXPECT_EQ(box.topLeft(), *c.expected); }
  }
}

TEST(TableActionPopup, EveryEntryShowsTheSymbolOfItsMeaning) {
  struct Case {
    TableDirection direction;
    QStringList symbols;
  };
  // The two directions differ in their first two symbols alone, those for adding before and after;
  // the other four are shared.
  const Case cases[] = {
      {TableDirection::col,
       {"first_page", "last_page", "delete", "copy", "fill_color", "clear"}},
      {TableDirection::row,
       {"vertical_align_top", "vertical_align_bottom", "delete", "copy", "fill_color", "clear"}},
  };
  for (const Case &c : cases) {
    TablePopupHarness h(QSize(700, 500));
    TableActionPopup::showActionMenu(h.overlay, QRectF(40, 100, 20, 20), h.table.node, h.state, 0, c.direction);
    h.settle();
    TableActionMenu *menu = h.shown<TableActionMenu>();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->entries().size(), 6);
    QStringList shown;
    for (QAbstractButton *entry : menu->entries()) {
      EXPECT_TRUE(hasInk(entry->icon())) << entry->text();
      // The entry's object name carries the name of its symbol. The lists are compared in order,
      // so moving an entry fails the test too.
      shown << entry->objectName();
    }
    EXPECT_EQ(shown, c.symbols);
  }
}

TEST(TableActionPopup, AClickOutsideClosesTheMenu) {
  TablePopupHarness h(QSize(700, 500));
  TableActionPopup::showActionMenu(h.overlay, QRectF(40, 100, 20, 20), h.table.node, h.state, 0, TableDirection::row);
  h.settle();
  ASSERT_NE(h.shown<TableActionMenu>(), nullptr);
  const QPoint outside(600, 450);
  // Asks which widget really lies at that point and clicks that one, as the mouse would. The point
  // is given in the overlay's coordinates and has to be mapped into the target's own.
  QWidget *target = h.overlay.childAt(outside);
  ASSERT_NE(target, nullptr);
  QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(&h.overlay, outside));
  h.settle();
  EXPECT_EQ(h.shown<TableActionMenu>(), nullptr);
}

TEST(TableActionPopup, TheColourEntryOpensTheSharedPickerWithItsCustomField) {
  TablePopupHarness h(QSize(700, 500));
  TableActionPopup::showActionMenu(h.overlay, QRectF(40, 100, 20, 20), h.table.node, h.state, 1, TableDirection::col);
  h.settle();
  TableActionMenu *menu = h.shown<TableActionMenu>();
  ASSERT_NE(menu, nullptr);
  // Entry 4, counted from 0, is fill_color; the index has to follow any change in the order of the
  // entries.
  QTest::mouseClick(menu->entries().at(4), Qt::LeftButton);
  h.settle();
  EXPECT_EQ(h.shown<TableActionMenu>(), nullptr);
  ColorPicker *picker = h.shown<ColorPicker>();
  ASSERT_NE(picker, nullptr);
  EXPECT_TRUE(h.overlay.rect().contains(h.geometryInOverlay(picker)));
  ASSERT_EQ(picker->rows().size(), 8);

  // A colour typed into the custom field goes to every cell of the column.
  picker->customColorItem()->setExpanded(true);
  picker->hexField()->setText(QStringLiteral("ff0000"));
  picker->opacityField()->setText(QStringLiteral("50"));
  // Return in the hex field applies both fields together, the opacity included.
  QTest::keyClick(picker->hexField(), Qt::Key_Return);
  h.settle();
  EXPECT_EQ(h.shown<ColorPicker>(), nullptr);
  // Cells are indexed by column first, then by row. The stored text is the alpha followed by the
  // typed digits: 50 percent of 255 is 127.5, cut to 127, which is 7f, and so 0x7fff0000.
  for (int row = 0; row < 2; ++row)
    EXPECT_EQ(h.table.cells[1][row]->attributes().value("colBackgroundColor", Json()), Json("0x7fff0000"));

  // Reopened, the picker starts from that colour.
  TableActionPopup::showActionMenu(h.overlay, QRectF(40, 100, 20, 20), h.table.node, h.state, 1, TableDirection::col);
  h.settle();
  QTest::mouseClick(h.shown<TableActionMenu>()->entries().at(4), Qt::LeftButton);
  h.settle();
  // The first picker has been closed, so its pointer must not be used again; the variable is set
  // to the new one.
  picker = h.shown<ColorPicker>();
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->hexField()->text(), QStringLiteral("ff0000"));
  // The way back has to round: 127 / 255 is 49.8 percent, and the field shows 50 again.
  EXPECT_EQ(picker->opacityField()->text(), QStringLiteral("50"));

  // Three digits typed are handed on as they stand: the column takes the text, which shows no colour.
  picker->hexField()->selectAll();
  // With the old digits selected, the typed ones replace them and are not added to ff0000.
  QTest::keyClicks(picker->hexField(), QStringLiteral("abc"));
  QTest::keyClick(picker->hexField(), Qt::Key_Return);
  h.settle();
  EXPECT_EQ(h.shown<ColorPicker>(), nullptr);
  for (int row = 0; row < 2; ++row)
    EXPECT_EQ(h.table.cells[1][row]->attributes().value("colBackgroundColor", Json()), Json("0x7fabc"));
}
