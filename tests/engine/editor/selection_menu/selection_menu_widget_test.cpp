/*
 * Drives a slash menu list without an editor window: key presses go straight into the list, and
 * the tests check which entries it shows, which one is highlighted, what it wrote into the
 * document and how often it asked to be closed. The fixture owns the document and counts the
 * callbacks, so a close appears as a number while the list object itself stays alive. The last
 * test leaves the list out and runs one entry's handler directly against an editor state.
 */
#include <gtest/gtest.h>

#include "engine/editor/selection_menu/selection_menu_item.h"
#include "engine/editor/selection_menu/selection_menu_item_widget.h"
#include "engine/editor/selection_menu/standard_selection_menu_items.h"
#include "tests/engine/editor/selection_menu/slash_harness.h"

namespace {

QStringList names(const SelectionMenuItems &items) {
  QStringList result;
  for (const SelectionMenuItemPtr &item : items) result << item->name();
  return result;
}

// A list over a bare editor state whose only paragraph holds "/" with the caret after it.
struct ListOnState {
  EditorState state{Document(pageNode({paragraphNode(QStringLiteral("/"))}))};
  FakeMenuService service;
  int closed = 0;
  int innerEdits = 0;
  // Declared last so that it is destroyed first: the list is given pointers to state and service,
  // and its callbacks capture this. For the same reason the fixture must stay where it was built.
  std::unique_ptr<SelectionMenuWidget> list;

  explicit ListOnState(SelectionMenuItems items = standardSelectionMenuItems(), bool removesSlash = true) {
    state.setSelection(Selection::single({0}, 1));
    SelectionMenuWidget::Settings settings;
    settings.items = std::move(items);
    settings.editorState = &state;
    settings.menuService = &service;
    settings.onClose = [this] { ++closed; };
    settings.onInnerEdit = [this] { ++innerEdits; };
    settings.removesSlash = removesSlash;
    list = std::make_unique<SelectionMenuWidget>(std::move(settings));
  }
  // Calls the handler directly instead of going through Qt's event delivery, so focus plays no
  // part and the handled or ignored result can be checked.
  KeyEventResult key(int key, const QString &text = {}, bool autoRepeat = false) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text, autoRepeat);
    return list->onKeyEvent(event);
  }
  void type(const QString &text) {
    // Qt's key codes for Latin letters equal their upper-case character codes, so "j" is sent as
    // Key_J with the text "j".
    for (QChar c : text) key(c.toUpper().unicode(), QString(c));
  }
  QString text() { return state.getNodeAtPath({0})->delta()->toPlainText(); }
};

SelectionMenuItems plainItems(int count) {
  SelectionMenuItems items;
  for (int i = 0; i < count; ++i) {
    const QString name = QStringLiteral("item%1").arg(i);
    // The handler is null, so these entries serve to test highlighting and must not be run with
    // Enter.
    items << std::make_shared<SelectionMenuItem>([name] { return name; }, nullptr, nullptr, QStringList{name});
  }
  return items;
}

}  // namespace

TEST(SelectionMenuFilter, keywordsAndLowerCasedNamesDecide) {
  struct Case {
    QString keyword;
    QStringList expected;
  };
  const QList<Case> cases{
      {"", {"Text", "H1", "H2", "H3", "Image", "Bulleted List", "Numbered List", "Checkbox", "Quote", "Divider",
            "Table"}},
      {"h1", {"H1"}},
      {"H1", {"H1"}},
      {"h2", {"H2"}},
      {"heading", {"H1", "H2", "H3"}},
      {"list", {"Bulleted List", "Numbered List", "Checkbox"}},
      {"checkbox list", {"Checkbox"}},
      {"refer", {"Quote"}},
      {"rule", {"Divider"}},
      {"tab", {"Table"}},
      {"hr", {}},
  };
  for (const Case &c : cases) {
    ListOnState l;
    l.list->setKeyword(c.keyword);
    EXPECT_EQ(names(l.list->shownItems()), c.expected) << c.keyword.toStdString();
    EXPECT_EQ(l.list->showsNoResults(), c.expected.isEmpty()) << c.keyword.toStdString();
    EXPECT_EQ(l.closed, 0) << c.keyword.toStdString();
  }
}

// The limit depends on removesSlash: with it set the menu closes at the third unmatched character,
// without it at the second.
TEST(SelectionMenuFilter, unmatchedCharactersCloseAfterTheStreak) {
  {
    ListOnState l;
    l.type(QStringLiteral("j"));
    EXPECT_TRUE(l.list->showsNoResults());
    EXPECT_EQ(l.closed, 0);
    l.type(QStringLiteral("j"));
    EXPECT_EQ(l.closed, 0);
    EXPECT_EQ(l.list->emptyStreak(), 2);
    l.type(QStringLiteral("j"));
    EXPECT_EQ(l.closed, 1);
    // Every character went into the document after the slash, the closing one too.
    EXPECT_EQ(l.text(), QStringLiteral("/jjj"));
    EXPECT_EQ(l.innerEdits, 3);
  }
  {
    ListOnState l(standardSelectionMenuItems(), false);
    l.type(QStringLiteral("j"));
    EXPECT_EQ(l.closed, 0);
    l.type(QStringLiteral("j"));
    EXPECT_EQ(l.closed, 1);
  }
  {
    // Backspace lowers the streak; back at the empty keyword everything shows again.
    ListOnState l;
    l.type(QStringLiteral("j"));
    EXPECT_EQ(l.list->emptyStreak(), 1);
    l.key(Qt::Key_Backspace);
    EXPECT_EQ(l.list->emptyStreak(), 0);
    EXPECT_EQ(l.list->shownItems().size(), 11);
    // The earlier j was deleted, so these two bring the streak to 2 and not 3. The text "/jj"
    // shows that Backspace also took the first j out of the document.
    l.type(QStringLiteral("jj"));
    EXPECT_EQ(l.closed, 0);
    EXPECT_EQ(l.list->emptyStreak(), 2);
    EXPECT_EQ(l.text(), QStringLiteral("/jj"));
  }
}

TEST(SelectionMenuKeys, backspaceWithEmptyKeywordClosesAndDeletesTheSlash) {
  ListOnState l;
  EXPECT_EQ(l.key(Qt::Key_Backspace), KeyEventResult::handled);
  EXPECT_EQ(l.closed, 1);
  EXPECT_EQ(l.text(), QString());
}

TEST(SelectionMenuKeys, navigationTable) {
  struct Case {
    int count;
    int from;
    int key;
    int to;  // equal to `from`: the key is ignored
  };
  // The rows fit columns of five. With 8 entries, Right takes 1 to 1 + 5 = 6 and wraps from 6 back
  // to 1; from 3 the target 8 does not exist, so the key is ignored. Left wraps to the last
  // column, where 4 + 5 = 9 is cut back to the last index, 7.
  const QList<Case> cases{
      {8, 1, Qt::Key_Right, 6}, {8, 6, Qt::Key_Right, 1}, {8, 3, Qt::Key_Right, 3}, {8, 6, Qt::Key_Left, 1},
      {8, 2, Qt::Key_Left, 7},  {8, 4, Qt::Key_Left, 7},  {8, 7, Qt::Key_Down, 0},  {8, 0, Qt::Key_Up, 7},
      {8, 7, Qt::Key_Tab, 0},   {8, 2, Qt::Key_Down, 3},  {8, 2, Qt::Key_Up, 1},    {1, 0, Qt::Key_Down, 0},
  };
  for (const Case &c : cases) {
    ListOnState l(plainItems(c.count));
    // The highlight starts at 0, so from must be below count or Down would wrap round.
    for (int i = 0; i < c.from; ++i) l.key(Qt::Key_Down);
    ASSERT_EQ(l.list->highlightedIndex(), c.from);
    const KeyEventResult result = l.key(c.key);
    EXPECT_EQ(l.list->highlightedIndex(), c.to) << c.from << " key " << c.key;
    EXPECT_EQ(result, c.to == c.from ? KeyEventResult::ignored : KeyEventResult::handled) << c.from << " key " << c.key;
    const QList<SelectionMenuItemWidget *> views = l.list->itemWidgets();
    for (int i = 0; i < views.size(); ++i) EXPECT_EQ(views[i]->isSelected(), i == c.to);
  }
}

TEST(SelectionMenuKeys, repeatsEscapeAndNoEntry) {
  ListOnState l;
  // A held-down key does nothing inside the menu, but nobody else sees it either.
  EXPECT_EQ(l.key(Qt::Key_Down, {}, true), KeyEventResult::handled);
  EXPECT_EQ(l.key(Qt::Key_A, QStringLiteral("a"), true), KeyEventResult::handled);
  EXPECT_EQ(l.list->highlightedIndex(), 0);
  EXPECT_EQ(l.text(), QStringLiteral("/"));

  // No entry under the highlighted index: Enter does nothing.
  l.type(QStringLiteral("zz"));
  EXPECT_EQ(l.key(Qt::Key_Return), KeyEventResult::ignored);
  EXPECT_EQ(l.key(Qt::Key_Down), KeyEventResult::ignored);
  EXPECT_EQ(l.closed, 0);
  EXPECT_EQ(l.key(Qt::Key_Escape), KeyEventResult::handled);
  EXPECT_EQ(l.closed, 1);
}

TEST(SelectionMenuItemRun, removesSlashAndKeywordThenRunsThenAfterSelect) {
  // The caret stands at the end, offset 7. The cut starts at the nearest slash before it, index 4,
  // so "/he" goes and the slash at index 1 stays. The handler logs the text it sees, which proves
  // that the cut came first.
  EditorState state(Document(pageNode({paragraphNode(QStringLiteral("a/b /he"))})));
  state.setSelection(Selection::single({0}, 7));
  QStringList log;
  SelectionMenuItem item([] { return QStringLiteral("X"); },
                         [&log](EditorState &s, SelectionMenuService &, QWidget *) {
                           log << s.getNodeAtPath({0})->delta()->toPlainText();
                         },
                         nullptr, {QStringLiteral("x")});
  item.afterSelect = [&log] { log << QStringLiteral("after"); };
  FakeMenuService service;
  item.handler()(state, service, nullptr);
  EXPECT_EQ(log, (QStringList{"a/b ", "after"}));

  // Without the flag the text stays.
  item.removesSlash = false;
  log.clear();
  item.handler()(state, service, nullptr);
  EXPECT_EQ(log, (QStringList{"a/b ", "after"}));
  // One "x" is the given keyword, the other is the name "X" in lower case; duplicates are kept.
  EXPECT_EQ(item.allKeywords(), (QStringList{"x", "x"}));
}
