/*
 * Tests the context menu's entries on a bare editor state and then the menu widget itself. An
 * entry is a name, an action on the state and an optional condition; the table runs the standard
 * entries directly and checks the clipboard, the block texts and the selection. The widget tests
 * click entries through their buttons, the last one in a full window where a right click opens the
 * menu over a selection. A fake clipboard stands in for the system's wherever text is copied or
 * pasted.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMouseEvent>

#include "engine/editor/clipboard/editor_copy_paste.h"
#include "engine/editor/clipboard/tessel_clipboard.h"
#include "engine/editor/context_menu/context_menu.h"
#include "engine/editor/context_menu/context_menu_item.h"
#include "tests/engine/editor/toolbar/toolbar_window.h"
#include "tests/support/fixtures.h"
#include "tests/support/editor_input.h"
#include "tests/support/fake_clipboard.h"

namespace {


// An editor state without a window. The clock is declared first because the state is given its
// address, so it has to be built earlier and destroyed later.
struct StateHarness {
  FakeClock clock;
  EditorState state;
  explicit StateHarness(QList<NodePtr> blocks) : state(Document(pageNode(blocks)), &clock) {}
  QString text(const Path &path) const { return state.getNodeAtPath(path)->delta()->toPlainText(); }
  int blockCount() const { return int(state.document().root()->childCount()); }
};

const ContextMenuItem &entry(int position) {
  // Static because a reference into the groups is returned; a local list would be gone by the time
  // the caller used it.
  static const ContextMenuGroups groups = standardContextMenuItems();
  return groups.at(0).at(position);
}

TEST(ContextMenuItems, standardGroupIsCutCopyPasteByPosition) {
  const ContextMenuGroups groups = standardContextMenuItems();
  ASSERT_EQ(groups.size(), 1);
  QStringList names;
  for (const ContextMenuItem &item : groups.first()) {
    names << item.name();
    // The condition is an empty function here, and an entry without one is shown, as "One" is in
    // the view test below.
    EXPECT_FALSE(item.isApplicable);
  }
  EXPECT_EQ(names, (QStringList{"Cut", "Copy", "Paste"}));
  // A menu that replaces the paste entry keeps cut and copy.
  ContextMenuGroups own = groups;
  own[0][2] = ContextMenuItem{[] { return QStringLiteral("Plak"); }, [](EditorState &) {}, {}};
  EXPECT_EQ(own[0][0].name(), QStringLiteral("Cut"));
  EXPECT_EQ(own[0][1].name(), QStringLiteral("Copy"));
}

// A nullopt clipboard means that it holds no text. A nullopt selectionAfter means that the
// selection is not checked for that case.
struct ClipboardCase {
  const char *name;
  Selection selection;
  int entry;                       // 0 cut, 1 copy, 2 paste
  std::optional<QString> clipboardBefore;
  std::optional<QString> clipboardAfter;
  QStringList textsAfter;          // the blocks' texts after the entry ran
  std::optional<Selection> selectionAfter;
};

TEST(ContextMenuItems, entriesGoThroughTheClipboard) {
  // Offsets refer to "The quick fox", where "quick" runs from 4 to 9, and to "jumps over". Pasting
  // " high" at 5 leaves the caret at 10, and "slow" put over 4 to 9 leaves it at 8. Cutting at a
  // caret removes the whole first block, so "jumps over" moves up to index 0 with the caret at its
  // end, 10. Several pasted lines become blocks of their own here, whereas ctrl+v splits the
  // paragraph at the caret.
  const ClipboardCase cases[] = {
      {"copy a range", range({0}, 4, 9), 1, std::nullopt, QStringLiteral("quick"),
       {"The quick fox", "jumps over"}, range({0}, 4, 9)},
      {"copy across blocks", Selection(Position({0}, 10), Position({1}, 5)), 1, std::nullopt,
       QStringLiteral("fox\njumps"), {"The quick fox", "jumps over"}, std::nullopt},
      {"copy at a caret copies the whole block", Selection::single({1}, 2), 1, std::nullopt,
       QStringLiteral("jumps over"), {"The quick fox", "jumps over"}, Selection::single({1}, 2)},
      {"cut a range", range({0}, 3, 9), 0, std::nullopt, QStringLiteral(" quick"), {"The fox", "jumps over"},
       Selection::single({0}, 3)},
      {"cut at a caret cuts the whole block", Selection::single({0}, 2), 0, std::nullopt,
       QStringLiteral("The quick fox"), {"jumps over"}, Selection::single({0}, 10)},
      {"paste one line at the caret", Selection::single({1}, 5), 2, QStringLiteral(" high"),
       QStringLiteral(" high"), {"The quick fox", "jumps high over"}, Selection::single({1}, 10)},
      {"paste over a range replaces it", range({0}, 4, 9), 2, QStringLiteral("slow"), QStringLiteral("slow"),
       {"The slow fox", "jumps over"}, Selection::single({0}, 8)},
      {"paste without text on the clipboard does nothing", Selection::single({1}, 5), 2, std::nullopt,
       std::nullopt, {"The quick fox", "jumps over"}, Selection::single({1}, 5)},
      {"paste several lines adds blocks after the caret's block", Selection::single({0}, 3), 2,
       QStringLiteral("one\r\ntwo"), QStringLiteral("one\r\ntwo"), {"The quick fox", "one", "two", "jumps over"},
       Selection::single({2}, 3)},
  };
  for (const ClipboardCase &c : cases) {
    SCOPED_TRACE(c.name);
    ClipboardScope clipboard;
    // Set before the entry runs. After a paste the same text is expected back, "\r\n" included, so
    // pasting must not rewrite the clipboard.
    clipboard.fake->value = c.clipboardBefore;
    StateHarness h({paragraphNode(QStringLiteral("The quick fox")), paragraphNode(QStringLiteral("jumps over"))});
    h.state.updateSelectionWithReason(c.selection, SelectionUpdateReason::uiEvent);
    entry(c.entry).onPressed(h.state);
    EXPECT_EQ(clipboard.fake->value, c.clipboardAfter);
    QStringList texts;
    for (int i = 0; i < h.blockCount(); ++i) texts << h.text({i});
    EXPECT_EQ(texts, c.textsAfter);
    if (c.selectionAfter) {
      EXPECT_EQ(h.state.selection(), c.selectionAfter);
    }
  }
}

TEST(ContextMenuItems, pastedLinkLineIsALinkAndAnEmptyBlockMovesBelowPastedBlocks) {
  ClipboardScope clipboard;
  clipboard.fake->value = QStringLiteral("https://example.org/page");
  StateHarness h({paragraphNode(QStringLiteral("see "))});
  h.state.updateSelectionWithReason(Selection::single({0}, 4), SelectionUpdateReason::uiEvent);
  // The caret is at the end of "see ", so the address joins the same block as a second insert with
  // an href, and the text before it stays unlinked.
  handlePaste(h.state);
  EXPECT_EQ(h.state.getNodeAtPath({0})->delta()->toJson(),
            Json::parse(R"([{"insert":"see "},{"insert":"https://example.org/page",
                            "attributes":{"href":"https://example.org/page"}}])"));

  clipboard.fake->value = QStringLiteral("a\nb");
  StateHarness empty({paragraphNode()});
  empty.state.updateSelectionWithReason(Selection::single({0}, 0), SelectionUpdateReason::uiEvent);
  // The two lines go in ahead of the empty block, which ends up last at index 2. The caret stands
  // after "b" in block 1, not in the block where the paste began.
  handlePaste(empty.state);
  ASSERT_EQ(empty.blockCount(), 3);
  EXPECT_EQ(empty.text({0}), QStringLiteral("a"));
  EXPECT_EQ(empty.text({1}), QStringLiteral("b"));
  EXPECT_EQ(empty.text({2}), QString());
  EXPECT_EQ(empty.state.selection(), Selection::single({1}, 1));
}

TEST(ContextMenuView, hidesEntriesThatDoNotApplyAndSeparatesGroups) {
  StateHarness h({paragraphNode(QStringLiteral("abc"))});
  QStringList ran;
  // The first group has an entry without a condition and one whose condition is false, the second
  // an entry whose condition is true. Two entries should be left, numbered across the groups.
  const ContextMenuGroups groups{
      {ContextMenuItem{[] { return QStringLiteral("One"); }, [&ran](EditorState &) { ran << "one"; }, {}},
       ContextMenuItem{[] { return QStringLiteral("Hidden"); }, [](EditorState &) {},
                       [](EditorState &) { return false; }}},
      {ContextMenuItem{[] { return QStringLiteral("Two"); }, [&ran](EditorState &) { ran << "two"; },
                       [](EditorState &) { return true; }}},
  };
  int closed = 0;
  QWidget parent;
  // The parent widget owns the menu. It is declared after the counter, the list and the state, so
  // it is destroyed before the things that the menu's functions refer to.
  auto *menu = new ContextMenu(groups, h.state, [&closed] { ++closed; }, &parent);
  ASSERT_EQ(menu->entries().size(), 2);
  EXPECT_EQ(menu->entries().at(0)->text(), QStringLiteral("One"));
  EXPECT_EQ(menu->entries().at(1)->text(), QStringLiteral("Two"));
  // Position 1 is "Two" since "Hidden" takes no place. The click has to run that action alone and
  // call the closing function once.
  menu->entries().at(1)->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(ran, QStringList{"two"});
  EXPECT_EQ(closed, 1);
}

TEST(ContextMenuView, rightClickOnTheSelectionOpensTheMenuAndCopyUsesTheClipboard) {
  ClipboardScope clipboard;
  ToolbarWindow w({paragraphNode(QStringLiteral("Right click copies this text")), paragraphNode(QStringLiteral("x"))},
                  true, QSize(700, 500), contextMenuBuilderFor(standardContextMenuItems()));
  w.select(range({0}, 12, 18));
  // Time comes from the fake clock, so it is moved on by hand before the toolbar is expected to be
  // visible. That it is showing matters, because the right click below must hide it.
  w.clock.advance(200);
  ASSERT_TRUE(w.toolbar->isToolbarShown());
  const QList<QRectF> rects = w.state.selectionRects();
  ASSERT_FALSE(rects.isEmpty());
  // The middle of the selection's first rectangle, so the click falls on the selected text and
  // must not replace the selection with a caret.
  const QPointF inside = rects.first().center();
  // The last button argument is the state after the event: the right button is held on the press
  // and no button on the release.
  QMouseEvent press(QEvent::MouseButtonPress, inside, w.editor->viewport()->mapToGlobal(inside), Qt::RightButton,
                    Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(w.editor->viewport(), &press);
  QMouseEvent release(QEvent::MouseButtonRelease, inside, w.editor->viewport()->mapToGlobal(inside), Qt::RightButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w.editor->viewport(), &release);

  // The selection stays; the bar gives way to the menu.
  EXPECT_EQ(w.state.selection(), range({0}, 12, 18));
  EXPECT_FALSE(w.toolbar->isToolbarShown());
  auto *menu = w.editor->findChild<ContextMenu *>();
  ASSERT_NE(menu, nullptr);
  QStringList names;
  for (QAbstractButton *button : menu->entries()) names << button->text();
  EXPECT_EQ(names, (QStringList{"Cut", "Copy", "Paste"}));
  // Writes a picture of the open menu to the test output; just the saving is checked, not what the
  // picture shows.
  const QImage image = w.grab();
  EXPECT_TRUE(image.save(testOutputPath(QStringLiteral("editor_context_menu.png"))));

  // Entry 1 is Copy. Offsets 12 to 18 of the first paragraph are "copies", and the menu has to be
  // gone once the click has been handled.
  menu->entries().at(1)->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(clipboard.fake->value, QStringLiteral("copies"));
  EXPECT_EQ(w.editor->findChild<ContextMenu *>(), nullptr);
}

}  // namespace
