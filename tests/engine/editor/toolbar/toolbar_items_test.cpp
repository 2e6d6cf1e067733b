/*
 * Checks the toolbar items one by one, without a bar or an editor widget, and then the debouncer
 * that delays the bar. ItemsHarness holds an editor state: a test sets a selection, builds an
 * item's button from its builder, clicks it and reads the block back from the state as JSON. Other
 * tests cover which items are active for a selection, how they are ordered, their tooltips, and
 * the hooks behind the link and colour items. The debouncer tests need only a fake clock and a
 * list or counter of runs.
 */
#include <gtest/gtest.h>

#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/toolbar/debounce.h"
#include "engine/editor/toolbar/items/hooked_toolbar_items.h"
#include "engine/editor/toolbar/items/standard_toolbar_items.h"
#include "engine/editor/toolbar/items/svg_icon_item_widget.h"
#include "engine/editor/toolbar/items/toolbar_item_utils.h"
#include "engine/editor/toolbar/toolbar_item.h"
#include "engine/editor_state/editor_state.h"
#include "tests/support/fake_clock.h"
#include "tests/support/editor_input.h"

namespace {



// The order of the members matters. The state is given the clock's address, so the clock is
// constructed first and destroyed last. The parent widget comes after the state and is destroyed
// before it, so buttons hanging on it do not outlive the state their builder was given.
struct ItemsHarness {
  FakeClock clock;
  EditorState state;
  QWidget parent;

  explicit ItemsHarness(QList<NodePtr> blocks) : state(Document(pageNode(blocks)), &clock) {}

  void select(const std::optional<Selection> &selection) {
    state.updateSelectionWithReason(selection, SelectionUpdateReason::uiEvent);
  }
  // Passes an empty tooltip builder. The cast gives null if an item builds some other kind of
  // widget. Tests call this again after a change to see the highlight a new button gets.
  SVGIconItemWidget *build(const ToolbarItemPtr &item) {
    return qobject_cast<SVGIconItemWidget *>(item->builder(&parent, state, Qt::cyan, Qt::white, {}));
  }
  // The block's type and attributes as stored (null values included).
  Json block(const Path &path) const {
    // Looks the node up on each call, because a conversion may put a new node at the same path.
    const NodePtr node = state.getNodeAtPath(path);
    return Json{{"type", toStd(node->type())}, {"data", node->attributes()}};
  }
};

// Searches the ten standard items and returns null for an unknown id. The link and highlight
// colour items are not in the list, so their test calls their functions directly.
ToolbarItemPtr itemById(const QString &id) {
  ToolbarItems all{paragraphItem(), quoteItem()};
  all.append(headingItems());
  all.append(markdownFormatItems());
  for (const ToolbarItemPtr &item : all)
    if (item->id == id) return item;
  return nullptr;
}

// Is active for every state but has an empty builder, so it can be arranged but must not be built.
ToolbarItemPtr fakeItem(const char *id, int group) {
  return std::make_shared<const ToolbarItem>(ToolbarItem{QString::fromLatin1(id), group,
                                                         [](EditorState &) { return true; }, {}});
}

TEST(ToolbarItems, groupsAreSortedAndSeparatedOnlyBetweenGroups) {
  ItemsHarness h({paragraphNode(QStringLiteral("abc"))});
  const ToolbarItems arranged =
      arrangeToolbarItems({fakeItem("a", 2), fakeItem("b", 1), fakeItem("c", 2), fakeItem("d", 3)}, h.state);
  QStringList ids;
  for (const ToolbarItemPtr &item : arranged) ids << item->id;
  // Groups come in ascending order, while items of one group keep the order they were given in: a
  // stays before c. Three groups need two separators, with none at either end.
  EXPECT_EQ(ids, (QStringList{"b", "editor.placeholder", "a", "c", "editor.placeholder", "d"}));

  EXPECT_EQ(arrangeToolbarItems({fakeItem("a", 2), fakeItem("c", 2)}, h.state).size(), 2);
  // An inactive item is dropped before separators are placed, so a list with nothing to show is
  // empty and has no stray placeholder.
  auto hidden = std::make_shared<const ToolbarItem>(ToolbarItem{"x", 1, [](EditorState &) { return false; }, {}});
  EXPECT_TRUE(arrangeToolbarItems({hidden}, h.state).isEmpty());
}

TEST(ToolbarItems, standardItemsHaveTheirIdentitiesGroupsAndOrder) {
  QStringList ids;
  QList<int> groups;
  ToolbarItems all{paragraphItem()};
  all.append(headingItems());
  all.append(quoteItem());
  all.append(markdownFormatItems());
  for (const ToolbarItemPtr &item : all) {
    ids << item->id;
    groups << item->group;
  }
  EXPECT_EQ(ids, (QStringList{"editor.paragraph", "editor.h1", "editor.h2", "editor.h3", "editor.quote",
                              "editor.underline", "editor.bold", "editor.italic", "editor.strikethrough",
                              "editor.code"}));
  // Matches the ids above by position. Quote is listed before the format items here but has group
  // 3, so arranging puts it after them.
  EXPECT_EQ(groups, (QList<int>{1, 1, 1, 1, 3, 2, 2, 2, 2, 2}));
  // Compares shared pointers, so both calls must return the same object and not just an equal one.
  EXPECT_EQ(paragraphItem(), paragraphItem());  // built once and shared
}

struct ActiveCase {
  const char *name;
  Selection selection;
  bool single;  // paragraph, heading and quote items
  bool text;    // format items
};

TEST(ToolbarItems, blockItemsNeedOneTextBlockAndFormatItemsOnlyText) {
  Delta todo;
  todo.insert(QStringLiteral("buy milk"));
  ItemsHarness h({paragraphNode(QStringLiteral("first")), paragraphNode(QStringLiteral("second")),
                  imageNode(QStringLiteral("https://example.org/a.png")), todoListNode(false, todo),
                  dividerNode()});
  // A to-do item counts as a text block just like a paragraph, whereas images and dividers do not.
  // One block without text is enough to turn the format items off, even when the selection starts
  // in a paragraph.
  const ActiveCase cases[] = {
      {"inside one paragraph", range({0}, 1, 4), true, true},
      {"across two paragraphs", Selection(Position({0}, 2), Position({1}, 3)), false, true},
      {"paragraph and image", Selection(Position({1}, 2), Position({2}, 0)), false, false},
      {"inside one to-do item", range({3}, 0, 3), true, true},
      {"a divider", range({4}, 0, 0), false, false},
  };
  for (const ActiveCase &c : cases) {
    SCOPED_TRACE(c.name);
    h.select(c.selection);
    EXPECT_EQ(onlyShowInSingleSelectionAndTextType(h.state), c.single);
    EXPECT_EQ(onlyShowInTextType(h.state), c.text);
    // The items must give the same answer as the two helper functions; a failure here with the
    // helpers passing points at an item wired to the wrong one.
    for (const char *id : {"editor.paragraph", "editor.h1", "editor.quote"})
      EXPECT_EQ(itemById(QString::fromLatin1(id))->isActive(h.state), c.single) << id;
    for (const ToolbarItemPtr &item : markdownFormatItems()) EXPECT_EQ(item->isActive(h.state), c.text);
  }
  // Without a selection both helpers must return false rather than reach for a block.
  h.select(std::nullopt);
  EXPECT_FALSE(onlyShowInTextType(h.state));
  EXPECT_FALSE(onlyShowInSingleSelectionAndTextType(h.state));
}

struct BlockItemCase {
  const char *name;
  NodePtr node;
  const char *item;
  bool highlighted;
  // Null values are spelled out because a key holding null is not equal to a missing key. The two
  // quote cases have no bgColor key at all.
  Json expected;  // the block after the press, without its "delta"
};

TEST(ToolbarItems, blockItemsHighlightAndConvertTheBlock) {
  Delta abc;
  abc.insert(QStringLiteral("abc"));
  // Takes its argument by value, so the caller's JSON keeps its "delta" and can still be printed
  // when a check fails.
  auto withoutDelta = [](Json json) {
    json["data"].erase("delta");
    return json;
  };
  const BlockItemCase cases[] = {
      {"H2 on a level-2 heading makes a paragraph that keeps its level", headingNode(2, abc), "editor.h2", true,
       Json{{"type", "paragraph"}, {"data", {{"level", 2}, {"bgColor", nullptr}, {"textDirection", nullptr}}}}},
      {"H2 on a level-1 heading makes it level 2", headingNode(1, abc), "editor.h2", false,
       Json{{"type", "heading"}, {"data", {{"level", 2}, {"bgColor", nullptr}, {"textDirection", nullptr}}}}},
      {"H1 on a paragraph", paragraphNode(QStringLiteral("abc")), "editor.h1", false,
       Json{{"type", "heading"}, {"data", {{"level", 1}, {"bgColor", nullptr}, {"textDirection", nullptr}}}}},
      {"paragraph on a to-do item drops checked", todoListNode(true, abc), "editor.paragraph", false,
       Json{{"type", "paragraph"}, {"data", {{"bgColor", nullptr}, {"textDirection", nullptr}}}}},
      {"paragraph on a numbered item drops its number, keeps its colour",
       numberedListNode(4, abc, {})->copyWith(std::nullopt, std::nullopt,
                                              Json{{"delta", abc.toJson()}, {"number", 4}, {"bgColor", "0xff00ff00"}}),
       "editor.paragraph", false,
       Json{{"type", "paragraph"}, {"data", {{"bgColor", "0xff00ff00"}, {"textDirection", nullptr}}}}},
      {"paragraph on a paragraph is highlighted", paragraphNode(QStringLiteral("abc")), "editor.paragraph", true,
       Json{{"type", "paragraph"}, {"data", {{"bgColor", nullptr}, {"textDirection", nullptr}}}}},
      {"quote on a paragraph keeps the attributes",
       paragraphNode(withDelta(abc, QStringLiteral("rtl"))), "editor.quote", false,
       Json{{"type", "quote"}, {"data", {{"textDirection", "rtl"}}}}},
      {"quote on a quote makes a paragraph", quoteNode(abc), "editor.quote", true,
       Json{{"type", "paragraph"}, {"data", Json::object()}}},
  };
  for (const BlockItemCase &c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh state for each case, so one conversion cannot affect the next.
    ItemsHarness h({c.node});
    h.select(range({0}, 1, 2));
    SVGIconItemWidget *view = h.build(itemById(QString::fromLatin1(c.item)));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->highlighted(), c.highlighted);
    view->click();
    const Json after = h.block({0});
    // The text is compared on its own: a conversion may change the type and attributes but must
    // leave the text and its formatting alone.
    EXPECT_EQ(after["data"]["delta"], abc.toJson());
    EXPECT_EQ(withoutDelta(after), c.expected) << after.dump();
    // The selection has to survive the conversion, or the next press would have no block to act
    // on.
    EXPECT_EQ(h.state.selection(), range({0}, 1, 2));
  }
}

TEST(ToolbarItems, blockItemsKeepTheDataKeyOrder) {
  ItemsHarness h({paragraphNode(QStringLiteral("abc"))});
  h.select(range({0}, 0, 3));
  h.build(itemById(QStringLiteral("editor.h3")))->click();
  QStringList keys;
  const Json data = h.block({0})["data"];
  for (auto it = data.begin(); it != data.end(); ++it)
    keys << QString::fromStdString(it.key());
  // Sorted by name the keys would be bgColor, delta, level, textDirection. The expected list
  // differs from that, so it pins the order in which they are stored: level first and delta last.
  EXPECT_EQ(keys, (QStringList{"level", "bgColor", "textDirection", "delta"}));
}

struct FormatCase {
  const char *name;
  Json delta;
  Selection selection;
  bool highlighted;
};

TEST(ToolbarItems, boldIsHighlightedOnlyWhenEveryCharacterIsBoldTrue) {
  const Json bold = {{"bold", true}};
  // The end of a range is exclusive. In "abc" bold plus "def" plain, 1 to 4 covers "bcd" and the
  // plain d turns the highlight off, while 0 to 3 covers just "abc" and keeps it on. The string
  // "true" is not the boolean true. A collapsed selection has no characters and is not
  // highlighted, even inside bold text.
  const FormatCase cases[] = {
      {"all bold", Json::array({{{"insert", "abcdef"}, {"attributes", bold}}}), range({0}, 1, 4), true},
      {"one character plain",
       Json::array({{{"insert", "abc"}, {"attributes", bold}}, {{"insert", "def"}}}), range({0}, 1, 4), false},
      {"bold with another value",
       Json::array({{{"insert", "ab"}, {"attributes", bold}}, {{"insert", "cd"}, {"attributes", {{"bold", "true"}}}}}),
       range({0}, 0, 4), false},
      {"plain part outside the selection",
       Json::array({{{"insert", "abc"}, {"attributes", bold}}, {{"insert", "def"}}}), range({0}, 0, 3), true},
      {"collapsed", Json::array({{{"insert", "abc"}, {"attributes", bold}}}), range({0}, 1, 1), false},
  };
  for (const FormatCase &c : cases) {
    SCOPED_TRACE(c.name);
    ItemsHarness h({paragraphNode(withDelta(Delta::fromJson(c.delta)))});
    h.select(c.selection);
    EXPECT_EQ(h.build(itemById(QStringLiteral("editor.bold")))->highlighted(), c.highlighted);
  }
}

TEST(ToolbarItems, formatItemsToggleTheirAttributeOnTheSelection) {
  for (const ToolbarItemPtr &item : markdownFormatItems()) {
    // The id without its "editor." prefix serves as the attribute name, the icon name and the JSON
    // key below, so the three have to stay in step with the id.
    const QString name = item->id.mid(QStringLiteral("editor.").size());
    SCOPED_TRACE(name.toStdString());
    ItemsHarness h({paragraphNode(QStringLiteral("one")), paragraphNode(QStringLiteral("two three"))});
    // Runs from the "ne" of the first block to the end of "two" in the second, so the toggle has
    // to work across blocks and stop before " three".
    const Selection selection(Position({0}, 1), Position({1}, 3));
    h.select(selection);
    SVGIconItemWidget *view = h.build(item);
    EXPECT_FALSE(view->highlighted());
    EXPECT_EQ(view->settings().iconName, QStringLiteral("toolbar/") + name);
    view->click();
    EXPECT_TRUE(isFormatOnInSelection(h.state, selection, name));
    EXPECT_EQ(h.block({1})["data"]["delta"],
              Json::parse(QStringLiteral(R"([{"insert":"two","attributes":{"%1":true}},{"insert":" three"}])")
                              .arg(name)
                              .toStdString()));
    EXPECT_TRUE(h.build(item)->highlighted());
    h.build(item)->click();  // off again: stored as false
    // In the first block "o" is unselected, which puts "ne" at index 1. The attribute stays there
    // with the value false; it is not removed.
    EXPECT_EQ(h.block({0})["data"]["delta"][1]["attributes"][name.toStdString()], false);
  }
}

TEST(ToolbarItems, tooltipTexts) {
  // The shortcut differs by platform, so the expected text is composed with the same helper and
  // the check holds on each of them. The literal texts further down are compiled on Linux only.
  EXPECT_EQ(getTooltipText(QStringLiteral("bold")),
            QString(QStringLiteral("Bold") + shortcutTooltips("\u2318 + B", "CTRL + B", "CTRL + B")));
#if defined(Q_OS_LINUX)
  EXPECT_EQ(getTooltipText(QStringLiteral("strikethrough")), QStringLiteral("Strikethrough\nCTRL + SHIFT + S"));
  EXPECT_EQ(getTooltipText(QStringLiteral("code")), QStringLiteral("Embed Code\nCTRL + E"));
#endif
  EXPECT_EQ(getTooltipText(QStringLiteral("align_center")), QStringLiteral("Align Center"));
  EXPECT_EQ(getTooltipText(QStringLiteral("text_direction_auto")), QStringLiteral("Auto"));
  // An unknown name gives an empty text, and so does a level without a tooltip, such as 4 below.
  EXPECT_EQ(getTooltipText(QStringLiteral("nothing")), QString());
  EXPECT_EQ(levelToTooltips(2), QStringLiteral("H2"));
  EXPECT_EQ(levelToTooltips(4), QString());
}

TEST(ToolbarItems, tooltipBuilderWrapsWithTheItemIdOrTheBareFormatName) {
  ItemsHarness h({paragraphNode(QStringLiteral("abc"))});
  h.select(range({0}, 0, 2));
  QStringList seen;
  ToolbarTooltipBuilder tooltip = [&seen](QWidget *, const QString &id, const QString &message, QWidget *child) {
    // Keeps only the first line of the message. The shortcut follows after a line break and
    // differs by platform, so the expected list can be the same everywhere.
    seen << QString(id + QLatin1Char('|') + message.section(QLatin1Char('\n'), 0, 0));
    return child;
  };
  // Index 1 of the format items is bold. It reports the bare name "bold", while the other three
  // report their full item id.
  for (const ToolbarItemPtr &item : {paragraphItem(), headingItems().at(0), quoteItem(), markdownFormatItems().at(1)})
    item->builder(&h.parent, h.state, Qt::cyan, Qt::white, tooltip);
  EXPECT_EQ(seen, (QStringList{"editor.paragraph|Text", "editor.h1|H1", "editor.quote|Quote", "bold|Bold"}));
}

TEST(ToolbarItems, hookedItemsAreOfferedOnlyWithTheirHookAndCallIt) {
  ItemsHarness h({paragraphNode(QStringLiteral("see the site"))});
  h.select(range({0}, 4, 7));
  // The hooks outlive a single test, so they are cleared first to start from a known state. They
  // are cleared again at the end because the lambdas set below capture local variables by
  // reference, which are gone once the test returns.
  toolbarLinkMenuHook() = nullptr;
  toolbarColorPickerHook() = nullptr;
  EXPECT_FALSE(linkItem()->isActive(h.state));
  EXPECT_FALSE(highlightColorItem()->isActive(h.state));

  std::optional<std::pair<Selection, bool>> linkCall;
  toolbarLinkMenuHook() = [&](QWidget *, EditorState &, const Selection &selection, bool isLink) {
    linkCall = std::make_pair(selection, isLink);
  };
  // Starts with a marker value so that a hook called without a current colour, which stores
  // nullopt, can be told from a hook that was never called.
  std::optional<QString> currentColor = QStringLiteral("unset");
  toolbarColorPickerHook() = [&](QWidget *, EditorState &, const std::optional<QString> &current,
                                 std::function<void(const QString &)> apply) {
    currentColor = current;
    // Applies the colour while the hook is still running, so the document is already changed when
    // click() returns.
    apply(QStringLiteral("0x4cffeb3b"));
  };
  EXPECT_TRUE(linkItem()->isActive(h.state));
  EXPECT_TRUE(highlightColorItem()->isActive(h.state));
  h.build(linkItem())->click();
  ASSERT_TRUE(linkCall.has_value());
  EXPECT_EQ(linkCall->first, range({0}, 4, 7));
  EXPECT_FALSE(linkCall->second);

  h.build(highlightColorItem())->click();
  EXPECT_EQ(currentColor, std::nullopt);
  // Characters 4 to 7 of "see the site" are "the". The plain "see " comes first, so the coloured
  // part is at index 1.
  EXPECT_EQ(h.block({0})["data"]["delta"][1],
            (Json{{"insert", "the"}, {"attributes", {{"bg_color", "0x4cffeb3b"}}}}));
  EXPECT_TRUE(h.build(highlightColorItem())->highlighted());
  toolbarLinkMenuHook() = nullptr;
  toolbarColorPickerHook() = nullptr;
}

// --- the keyed debouncer ---------------------------------------------------------------------

TEST(DebounceTest, lastActionWinsOneDurationAfterTheLastCall) {
  FakeClock clock;
  Debounce debounce(clock);
  QStringList runs;
  debounce.debounce("k", 100, [&] { runs << "first"; });
  clock.advance(60);
  // Made at 60 ms, so the second action is due at 160. The two advances stop at 159, where nothing
  // has run, and then at 160; the first action, due at 100, must have been dropped.
  debounce.debounce("k", 100, [&] { runs << "second"; });
  clock.advance(99);
  EXPECT_TRUE(runs.isEmpty());
  clock.advance(1);
  EXPECT_EQ(runs, QStringList{"second"});
  EXPECT_FALSE(debounce.isPending("k"));

  // A duration of 0 runs the action inside the call itself, without any clock advance.
  debounce.debounce("k", 0, [&] { runs << "now"; });  // synchronous
  EXPECT_EQ(runs.last(), QStringLiteral("now"));
  debounce.cancel("nothing");  // nothing pending: no effect

  debounce.debounce("a", 50, [&] { runs << "a"; });
  debounce.cancel("a");
  clock.advance(100);
  // The clock is past the 50 ms of the cancelled action, and the last entry is still the earlier
  // one.
  EXPECT_EQ(runs.last(), QStringLiteral("now"));
}

TEST(DebounceTest, anActionMayCancelItsOwnKey) {
  FakeClock clock;
  Debounce debounce(clock);
  int runs = 0;
  debounce.debounce("k", 10, [&] {
    ++runs;
    // Cancelling from within the running action must be harmless: the action is not run twice and
    // the key is not left pending.
    debounce.cancel("k");
  });
  clock.advance(10);
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(debounce.isPending("k"));
}

}  // namespace
