/*
 * Runs the slash command from the typed "/" to the changed document, in a real editor window that
 * is shown offscreen. The tests open the menu, send keys or mouse events to it, and then check the
 * document, the selection and whether the list is still visible. Others cover where the menu may
 * open, what closes it, what its entries write, and how it is placed around the caret. The
 * placement table works on a bare menu object with made-up caret rectangles, while a later test
 * measures an open list on screen.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMouseEvent>

#include "engine/editor/block_component/image/upload_image_menu.h"
#include "engine/editor/editor_component/service/keep_editor_focus_notifier.h"
#include "engine/editor/selection_menu/selection_menu.h"
#include "engine/editor/selection_menu/selection_menu_item_widget.h"
#include "engine/editor/selection_menu/standard_selection_menu_items.h"
#include "engine/infra/json.h"
#include "tests/engine/editor/selection_menu/slash_harness.h"
#include "tests/support/fixtures.h"

namespace {

QStringList shownNames(SelectionMenuWidget *list) {
  QStringList result;
  // A closed menu gives an empty list, so a test that expects entries fails on the comparison
  // instead of following a null pointer.
  if (!list) return result;
  for (const SelectionMenuItemPtr &item : list->shownItems()) result << item->name();
  return result;
}

QStringList topLevelTypes(EditorState &state) {
  QStringList types;
  for (const NodePtr &child : state.document().root()->children()) types << child->type();
  return types;
}

}  // namespace

TEST(SlashCommand, typeSlashFilterEnterMakesAHeading) {
  SlashWindow w({paragraphNode()});
  w.caretAt({0}, 0);
  SelectionMenuWidget *list = w.openMenu();
  ASSERT_TRUE(list);
  EXPECT_EQ(w.text(), QStringLiteral("/"));
  EXPECT_EQ(list->shownItems().size(), 11);
  w.typeInMenu(QStringLiteral("head"));
  EXPECT_EQ(w.text(), QStringLiteral("/head"));
  // The list is looked up again after typing because a keystroke may have closed it, which would
  // leave the earlier pointer stale.
  EXPECT_EQ(shownNames(w.list()), (QStringList{"H1", "H2", "H3"}));
  w.pressInMenu(Qt::Key_Return);

  EXPECT_FALSE(w.list());
  // The block was empty once "/head" was removed, so it became the heading itself and no second
  // block was added.
  EXPECT_EQ(topLevelTypes(w.state), QStringList{"heading"});
  EXPECT_EQ(w.state.getNodeAtPath({0})->attributes()["level"], 1);
  EXPECT_EQ(w.text(), QString());
  EXPECT_EQ(w.state.selection(), Selection::single({0}, 0));
  // The editor has its keys back: typing goes into the heading.
  w.typeInEditor(QStringLiteral("Title"));
  EXPECT_EQ(w.text(), QStringLiteral("Title"));
  w.frame();
  // The image popup test sees this counter at 1 while its popup is open, so 0 here means that the
  // closed menu left no hold on the editor's focus.
  EXPECT_EQ(keepEditorFocusNotifier().value(), 0);
}

TEST(SlashCommand, aClickOnAnEntryRunsIt) {
  SlashWindow w({paragraphNode(QStringLiteral("abc"))});
  w.caretAt({0}, 3);
  SelectionMenuWidget *list = w.openMenu();
  ASSERT_TRUE(list);
  w.typeInMenu(QStringLiteral("h"));
  // The entry is searched for after the filter has run, so the widget belongs to the list as it is
  // now shown.
  QWidget *h2 = nullptr;
  for (SelectionMenuItemWidget *view : w.list()->itemWidgets())
    if (view->item()->name() == QStringLiteral("H2")) h2 = view;
  ASSERT_TRUE(h2);
  // The point is worked out once and used for both events. The entry has to survive the press,
  // since the release goes to the same widget, and h2 is not touched after that because running
  // the entry closes the list.
  const QPoint center = h2->rect().center();
  QMouseEvent press(QEvent::MouseButtonPress, center, h2->mapToGlobal(center), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(h2, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, center, h2->mapToGlobal(center), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(h2, &release);
  w.frame();
  EXPECT_FALSE(w.list());
  // "abc" is not empty, so the heading goes in after it and the caret moves to the new block;
  // compare the empty paragraph above, which is converted in place.
  EXPECT_EQ(topLevelTypes(w.state), (QStringList{"paragraph", "heading"}));
  EXPECT_EQ(w.text(), QStringLiteral("abc"));
  EXPECT_EQ(w.state.getNodeAtPath({1})->attributes()["level"], 2);
  EXPECT_EQ(w.state.selection(), Selection::single({1}, 0));
}

TEST(SlashCommand, opensOnlyInTextBlocksOfTheMenusKinds) {
  struct Case {
    const char *name;
    NodePtr block;
    Path caret;
    bool opens;
  };
  // The caret path {0, 0} in the last row means the first child of the first top-level block, here
  // the paragraph inside the list item.
  NodePtr nestedInList = bulletedListNode(std::nullopt, {paragraphNode()});
  const QList<Case> cases{
      {"paragraph", paragraphNode(), {0}, true},
      {"heading", headingNode(2), {0}, true},
      {"todo", todoListNode(false), {0}, true},
      {"bulleted", bulletedListNode(), {0}, true},
      {"numbered", numberedListNode(), {0}, true},
      {"quote", quoteNode(), {0}, true},
      {"paragraph in a bulleted item", nestedInList, {0, 0}, true},
  };
  for (const Case &c : cases) {
    SlashWindow w({c.block});
    w.caretAt(c.caret, 0);
    SelectionMenuWidget *list = w.openMenu();
    EXPECT_EQ(list != nullptr, c.opens) << c.name;
    EXPECT_EQ(w.text(c.caret), QStringLiteral("/")) << c.name;
  }
  // Nested below a block of another kind, the slash is plain text.
  NodePtr odd = paragraphNode();
  NodePtr holder = Node::create(QStringLiteral("callout"), Attributes{{"delta", Json::array()}},
                                          QList<NodePtr>{odd});
  // page and page2 give the nodes a full chain of parents up to a page, since the answer depends
  // on what a block is nested in and not just on its own type.
  const NodePtr page = pageNode({holder});
  EXPECT_FALSE(isSupportSlashMenuNode(*odd));
  // A divider holds no text, so there is nowhere to type a slash.
  EXPECT_FALSE(isSupportSlashMenuNode(*dividerNode()));
  NodePtr inList = paragraphNode();
  NodePtr list = bulletedListNode(std::nullopt, {inList});
  const NodePtr page2 = pageNode({list});
  EXPECT_TRUE(isSupportSlashMenuNode(*inList));
}

TEST(SlashCommand, slashOverASelectionReplacesIt) {
  SlashWindow w({paragraphNode(QStringLiteral("abcdef"))});
  // Offsets 1 to 4 cover "bcd". The slash takes their place, which gives "a/ef" with the caret at
  // 2, right behind the slash.
  w.state.updateSelectionWithReason(Selection(Position({0}, 1), Position({0}, 4)), SelectionUpdateReason::uiEvent);
  w.frame();
  ASSERT_TRUE(w.openMenu());
  EXPECT_EQ(w.text(), QStringLiteral("a/ef"));
  EXPECT_EQ(w.state.selection(), Selection::single({0}, 2));
}

TEST(SlashCommand, closingRules) {
  {
    // Escape: the slash and keyword stay.
    SlashWindow w({paragraphNode()});
    w.caretAt({0}, 0);
    ASSERT_TRUE(w.openMenu());
    w.typeInMenu(QStringLiteral("ta"));
    w.pressInMenu(Qt::Key_Escape);
    EXPECT_FALSE(w.list());
    EXPECT_EQ(w.text(), QStringLiteral("/ta"));
    // This key goes to the editor, not the list. It lands behind "/ta", so Escape kept the caret
    // in place, and typing on after the old slash works as plain text.
    w.typeInEditor(QStringLiteral("b"));
    EXPECT_EQ(w.text(), QStringLiteral("/tab"));
  }
  {
    // Backspace with nothing typed after the slash takes the slash away.
    SlashWindow w({paragraphNode(QStringLiteral("x"))});
    w.caretAt({0}, 1);
    ASSERT_TRUE(w.openMenu());
    w.pressInMenu(Qt::Key_Backspace);
    EXPECT_FALSE(w.list());
    EXPECT_EQ(w.text(), QStringLiteral("x"));
  }
  {
    // A click outside the list closes it and leaves the text.
    SlashWindow w({paragraphNode(), paragraphNode(QStringLiteral("below"))});
    w.caretAt({0}, 0);
    ASSERT_TRUE(w.openMenu());
    w.typeInMenu(QStringLiteral("q"));
    // The point lies in the 40 pixel left padding and near the bottom of the 500 pixel high
    // window, away from the list at the caret. Asking the overlay for the child there finds the
    // widget that a real click would hit.
    QWidget *target = w.editor->overlay()->childAt(QPoint(20, 450));
    ASSERT_TRUE(target);
    // Mouse events carry positions local to their receiver, so the overlay point is converted
    // first.
    const QPoint local = target->mapFrom(w.editor->overlay(), QPoint(20, 450));
    QMouseEvent press(QEvent::MouseButtonPress, local, target->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    w.frame();
    EXPECT_FALSE(w.list());
    EXPECT_EQ(w.text(), QStringLiteral("/q"));
  }
  {
    // A selection change from outside closes it; the list's own edits do not.
    SlashWindow w({paragraphNode(), paragraphNode(QStringLiteral("below"))});
    w.caretAt({0}, 0);
    ASSERT_TRUE(w.openMenu());
    // Both keystrokes change the text and move the caret, yet the list must still be open on the
    // next line; otherwise the close below would prove nothing.
    w.typeInMenu(QStringLiteral("li"));
    ASSERT_TRUE(w.list());
    w.caretAt({1}, 2);
    EXPECT_FALSE(w.list());
    EXPECT_EQ(w.text(), QStringLiteral("/li"));
  }
  {
    // Characters that stop matching close it after the streak.
    SlashWindow w({paragraphNode()});
    w.caretAt({0}, 0);
    ASSERT_TRUE(w.openMenu());
    // Two unmatched characters are still tolerated; the third one closes the menu but is written
    // into the text as well.
    w.typeInMenu(QStringLiteral("jj"));
    EXPECT_TRUE(w.list());
    w.typeInMenu(QStringLiteral("j"));
    EXPECT_FALSE(w.list());
    EXPECT_EQ(w.text(), QStringLiteral("/jjj"));
  }
}

TEST(SlashMenuEntries, handlersWriteTheDocument) {
  struct Case {
    const char *keyword;
    QString before;
    QStringList types;  // top level, afterwards
    Path caret;
    QString firstText;  // text of block 0
  };
  // An empty block is replaced by the new one, while a block with text keeps it and the new block
  // follows, so "quote" on "abc" gives a paragraph and a quote with the caret at {1}. A divider
  // cannot hold the caret, so the caret goes to the paragraph after it. For a table the path {0,
  // 0, 0} reads table, first cell, paragraph in that cell.
  const QList<Case> cases{
      {"h2", {}, {"heading"}, {0}, {}},
      {"text", QStringLiteral("abc"), {"paragraph", "paragraph"}, {1}, QStringLiteral("abc")},
      {"quote", QStringLiteral("abc"), {"paragraph", "quote"}, {1}, QStringLiteral("abc")},
      {"bulleted", {}, {"bulleted_list"}, {0}, {}},
      {"numbered", {}, {"numbered_list"}, {0}, {}},
      {"checkbox", {}, {"todo_list"}, {0}, {}},
      {"divider", {}, {"divider", "paragraph", "paragraph"}, {1}, {}},
      {"divider", QStringLiteral("abc"), {"paragraph", "divider", "paragraph"}, {2}, QStringLiteral("abc")},
      {"table", {}, {"table"}, {0, 0, 0}, {}},
  };
  for (const Case &c : cases) {
    SlashWindow w({paragraphNode(c.before)});
    w.caretAt({0}, int(c.before.size()));
    ASSERT_TRUE(w.openMenu()) << c.keyword;
    w.typeInMenu(QString::fromLatin1(c.keyword));
    ASSERT_TRUE(w.list()) << c.keyword;
    // Enter runs the highlighted entry, so the keyword must bring the wanted entry to the top of
    // the filtered list.
    w.pressInMenu(Qt::Key_Return);
    EXPECT_FALSE(w.list()) << c.keyword;
    EXPECT_EQ(topLevelTypes(w.state), c.types) << c.keyword;
    ASSERT_TRUE(w.state.selection()) << c.keyword;
    EXPECT_EQ(w.state.selection()->end().path(), c.caret) << c.keyword;
    // Dividers and tables have no delta, and text() would follow a null pointer on them, hence the
    // check.
    if (w.state.getNodeAtPath({0})->delta()) { EXPECT_EQ(w.text(), c.firstText) << c.keyword; }
  }
}

TEST(SlashMenuEntries, tableIsTwoByTwoWithEmptyCells) {
  SlashWindow w({paragraphNode()});
  w.caretAt({0}, 0);
  ASSERT_TRUE(w.openMenu());
  w.typeInMenu(QStringLiteral("table"));
  w.pressInMenu(Qt::Key_Return);
  const NodePtr table = w.state.getNodeAtPath({0});
  ASSERT_EQ(table->type(), QStringLiteral("table"));
  // Two by two gives four cells, all direct children of the table, with no row nodes in between.
  ASSERT_EQ(table->children().size(), 4);
  for (const NodePtr &cell : table->children()) {
    EXPECT_EQ(cell->type(), QStringLiteral("table/cell"));
    ASSERT_EQ(cell->children().size(), 1);
    EXPECT_EQ(cell->children().first()->delta()->toPlainText(), QString());
  }
}

TEST(SlashMenuEntries, imageOpensThePopupWhereTheMenuStoodAndInsertsTheAddress) {
  SlashWindow w({paragraphNode()});
  w.caretAt({0}, 0);
  SelectionMenuWidget *list = w.openMenu();
  ASSERT_TRUE(list);
  // Read before anything is typed, because choosing the entry closes the list and its position
  // can't be asked for afterwards.
  const QPoint menuCorner = list->mapTo(w.editor->overlay(), QPoint(0, 0));
  w.typeInMenu(QStringLiteral("image"));
  w.pressInMenu(Qt::Key_Return);
  EXPECT_FALSE(w.list());
  // The slash and keyword are already gone while the popup is still waiting for an address.
  EXPECT_EQ(w.text(), QString());

  UploadImageMenu *popup = nullptr;
  for (UploadImageMenu *m : w.editor->overlay()->findChildren<UploadImageMenu *>())
    if (m->isVisible()) popup = m;
  ASSERT_TRUE(popup);
  EXPECT_EQ(popup->mapTo(w.editor->overlay(), QPoint(0, 0)), menuCorner);
  // A third of the window wide, whatever the note's own width.
  EXPECT_EQ(popup->width(), qRound(0.3 * w.editor->window()->width()));
  // The open popup holds one count so that the editor keeps its focus state while the address
  // field takes the keys. The count has to be back at 0 once the image is inserted.
  EXPECT_EQ(keepEditorFocusNotifier().value(), 1);

  popup->addressField()->setText(QStringLiteral("https://example.org/a.png"));
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(popup->addressField(), &enter);
  w.frame();
  EXPECT_EQ(w.state.getNodeAtPath({0})->type(), QStringLiteral("image"));
  EXPECT_EQ(w.state.getNodeAtPath({0})->attributes()["url"], "https://example.org/a.png");
  EXPECT_EQ(keepEditorFocusNotifier().value(), 0);
}

TEST(SelectionMenuPlacement, belowOrAboveTheCaretAndRightAligned) {
  struct Case {
    const char *name;
    // The caret from the content's width and height.
    std::function<QRectF(double, double)> caret;
    SelectionMenuAlignment alignment;
    std::function<SelectionMenuPosition(double, double)> position;
  };
  using P = SelectionMenuPosition;
  // P lists left, top, right and bottom, each measured from its own edge, with unused sides empty.
  // The gap to the caret is 10: a caret from 40 to 60 gives top 60 + 10 = 70. With its top at h -
  // 330 and bottom at h - 310, room below is 310, which still counts as too little, and the list
  // is placed by its bottom at 330 + 10 = 340. One pixel more room puts it below, at h - 311 + 10
  // = h - 301.
  const QList<Case> cases{
      {"room below", [](double, double) { return QRectF(100, 40, 2, 20); }, SelectionMenuAlignment::topLeft,
       [](double, double) { return P{102, 70, {}, {}}; }},
      {"bottom 310 above the edge", [](double, double h) { return QRectF(100, h - 330, 2, 20); },
       SelectionMenuAlignment::bottomLeft, [](double, double) { return P{102, {}, {}, 340}; }},
      {"bottom 311 above the edge", [](double, double h) { return QRectF(100, h - 331, 2, 20); },
       SelectionMenuAlignment::topLeft, [](double, double h) { return P{102, h - 301, {}, {}}; }},
      {"right 300 from the edge", [](double w, double) { return QRectF(w - 302, 40, 2, 20); },
       SelectionMenuAlignment::topRight, [](double, double) { return P{{}, 70, 300, {}}; }},
      {"right 301 from the edge", [](double w, double) { return QRectF(w - 303, 40, 2, 20); },
       SelectionMenuAlignment::topLeft, [](double w, double) { return P{w - 301, 70, {}, {}}; }},
      {"bottom right corner", [](double w, double h) { return QRectF(w - 102, h - 30, 2, 20); },
       SelectionMenuAlignment::bottomRight, [](double, double) { return P{{}, {}, 100, 40}; }},
  };
  SlashWindow w({paragraphNode()});
  const QSizeF size = w.state.renderBox()->size();
  // The rows near the right edge need room on the left. With the caret's right side at w - 300, a
  // width above 620 leaves more than 320 there, enough for a list 300 wide.
  ASSERT_GT(size.width(), 620);
  for (const Case &c : cases) {
    // A new menu for each row keeps one result from leaking into the next. The offset must be
    // calculated before the alignment and position are read.
    SelectionMenu menu(nullptr, true, w.state, {});
    menu.calculateSelectionMenuOffset(c.caret(size.width(), size.height()));
    EXPECT_EQ(menu.alignment(), c.alignment) << c.name;
    EXPECT_EQ(menu.getPosition(), c.position(size.width(), size.height())) << c.name;
  }

  // No room on either side: the list stays left-aligned at the caret.
  SlashWindow narrow({paragraphNode()}, QSize(560, 500));
  SelectionMenu menu(nullptr, true, narrow.state, {});
  // The caret's right side is at 260, so neither the left nor the right side offers more than 300
  // pixels in a 560 pixel window.
  menu.calculateSelectionMenuOffset(QRectF(258, 40, 2, 20));
  EXPECT_EQ(menu.alignment(), SelectionMenuAlignment::topLeft);
  EXPECT_EQ(menu.getPosition(), (P{260, 70, {}, {}}));
}

TEST(SelectionMenuPlacement, anOpenMenuSitsAboveACaretNearTheBottom) {
  QList<NodePtr> blocks;
  // Twelve lines push the empty paragraph at index 12 down the low window, so that too little room
  // is left below its caret.
  for (int i = 0; i < 12; ++i) blocks << paragraphNode(QStringLiteral("line %1").arg(i));
  blocks << paragraphNode();
  SlashWindow w(blocks, QSize(640, 420));
  w.caretAt({12}, 0);
  SelectionMenuWidget *list = w.openMenu();
  ASSERT_TRUE(list);
  const QRectF caret = w.state.selectionRects().first();
  // The caret is measured in the viewport, the list lives in the overlay over the whole editor.
  const QPoint origin = list->mapTo(w.editor.get(), QPoint(0, 0)) - w.editor->viewport()->mapTo(w.editor.get(), QPoint(0, 0));
  const QRect box(origin, list->size());
  // QRect::bottom() is top + height - 1, so 1 is added to get the true lower edge, which must end
  // 10 pixels above the caret.
  EXPECT_EQ(box.bottom() + 1, qRound(caret.top() - 10));
  EXPECT_EQ(box.left(), qRound(caret.right()));
  EXPECT_EQ(list->width(), 300);
  EXPECT_LE(list->height(), 300);
}

TEST(SlashMenuRender, openMenuOverAnEditor) {
  SlashWindow w({headingNode(1, Delta().insert(QStringLiteral("Shopping"))), paragraphNode(QStringLiteral("Milk")),
                 paragraphNode()},
                QSize(640, 520));
  w.caretAt({2}, 0);
  ASSERT_TRUE(w.openMenu());
  w.typeInMenu(QStringLiteral("l"));
  w.pressInMenu(Qt::Key_Down);
  // The grab paints the editor with its child widgets, so the open list is in the picture.
  QImage image = w.editor->grab().toImage();
  ASSERT_FALSE(image.isNull());
  const QString path = testOutputPath(QStringLiteral("slash_menu.png"));
  ASSERT_TRUE(image.save(path));
  // The list covers the area right of and below the caret with its white box.
  SelectionMenuWidget *list = w.list();
  ASSERT_TRUE(list);
  // The point sits 4 pixels in from the right edge, at half height, to meet plain background. It
  // is used directly as an image pixel, which holds at a device pixel ratio of 1.
  const QPoint inside = list->mapTo(w.editor.get(), QPoint(list->width() - 4, list->height() / 2));
  EXPECT_EQ(image.pixelColor(inside), QColor(Qt::white));
}
