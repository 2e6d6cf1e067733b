/*
 * Drives the link menu in a real editor through key and mouse events, then checks the document,
 * the clipboard and the count of focus holders. Most tests follow one order: select a range, press
 * Ctrl+K, fetch the menu, act on it, and run a frame before looking at the result. The later tests
 * cover the placement rule as a plain function and the rule for opening links with a launcher that
 * only records. The focus count, the clipboard platform and the launch function are shared by the
 * whole program, so the fixture or the test sets them up and puts them back.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include "engine/editor/block_component/base_component/block_view.h"
#include "engine/editor/block_component/standard_block_components.h"
#include "engine/editor/clipboard/tessel_clipboard.h"
#include "engine/editor/editor_component/service/focus_node.h"
#include "engine/editor/editor_component/service/keep_editor_focus_notifier.h"
#include "engine/editor/editor_component/service/scroll/editor_scroll_controller.h"
#include "engine/editor/editor_component/service/shortcuts/command/editing_commands.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/editor/editor_component/style/editor_style.h"
#include "engine/editor/extensions/node_extensions.h"
#include "engine/editor/link/editor_launch_url.h"
#include "engine/editor/link/link_menu.h"
#include "engine/editor/link/show_link_menu.h"
#include "engine/editor/util/link_policy.h"
#include "engine/editor/util/url_launcher.h"
#include "engine/editor_state/editor_state.h"
#include "engine/toolkit_ext/overlay/overlay.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fixtures.h"
#include "tests/support/editor_frame.h"
#include "tests/support/fake_clipboard.h"

namespace {

// Accepts each address and notes it instead of opening it, so what lands in opened depends on the
// opening rule alone.
class FakeUrlLauncher : public UrlLauncher {
 public:
  bool canLaunch(const QUrl &) const override { return true; }
  bool launch(const QUrl &url) override {
    opened.append(url.toString());
    return true;
  }
  QStringList opened;
};

// "Visit " + "example" (linked, bold) + " now", then "plain text here".
Json linkedDocument() {
  // Offsets in the first block, used by the selections below: "Visit " is 0..6, the linked word
  // 6..13 and " now" 13..17.
  return Json::parse(R"({"document": {"type": "page", "children": [
    {"type": "paragraph", "data": {"delta": [
      {"insert": "Visit "},
      {"insert": "example", "attributes": {"href": "https://example.org", "bold": true}},
      {"insert": " now"}]}},
    {"type": "paragraph", "data": {"delta": [{"insert": "plain text here"}]}}]}})");
}

// An editor window with all that it refers to. The settings hold pointers to the clock, state,
// controller and focus node, so these have to outlive the editor.
struct LinkMenuWindow {
  FakeClock clock;
  EditorState state;
  EditorScrollController controller{state};
  FocusNode focus;
  std::unique_ptr<TesselEditor> editor;
  std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
  // What was installed before this window, put back by the destructor.
  std::shared_ptr<ClipboardPlatform> previousClipboard;

  LinkMenuWindow() : state(Document::fromJson(linkedDocument()), &clock) {
    // The count is shared between tests, so it starts from 0 here, whatever ran before.
    keepEditorFocusNotifier().reset();
    previousClipboard = TesselClipboard::setPlatform(clipboard);
    TesselEditorSettings settings;
    settings.editorState = &state;
    settings.editorScrollController = &controller;
    settings.focusNode = &focus;
    settings.blockBuilders = standardBlockComponentBuilderMap();
    settings.commandShortcutEvents = standardCommandShortcutEvents();
    settings.clock = &clock;
    auto style = std::make_shared<EditorStyle>();
    style->padding = QMarginsF(40, 24, 40, 24);
    style->selectionColor = QColor(0x00, 0xBC, 0xF0, 0x40);
    settings.editorStyle = style;
    editor = std::make_unique<TesselEditor>(std::move(settings));
    editor->resize(700, 500);
    editor->show();
    // A first frame before a test selects something or sends keys.
    frame();
  }
  ~LinkMenuWindow() {
    // The editor goes first, while the state and the other members it points to still exist.
    editor.reset();
    TesselClipboard::setPlatform(previousClipboard);
    // No event loop runs here, so objects handed to deleteLater would linger; this deletes them
    // now, before the members are destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // To be called after a change to the selection or the menu, before the widgets are read.
  void frame() {

    runEditorFrame(editor->viewport());
  }
  void select(const Selection &selection) {
    state.updateSelectionWithReason(selection, SelectionUpdateReason::uiEvent);
    frame();
  }
  KeyEventResult pressCtrlK() {
    // Sent straight to the editor, so the test does not depend on the window having the keyboard
    // focus. A new event counts as accepted; if it is no longer so afterwards, the key was not
    // handled.
    QKeyEvent event(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier, QStringLiteral("k"));
    QApplication::sendEvent(editor.get(), &event);
    frame();
    return event.isAccepted() ? KeyEventResult::handled : KeyEventResult::ignored;
  }
  // The open menu, or null.
  LinkMenu *menu() const {
    // A hidden menu that is still a child of the overlay does not count. Fetch the menu again
    // after an action, since the action may have closed it.
    for (LinkMenu *menu : editor->overlay()->findChildren<LinkMenu *>())
      if (menu->isVisibleTo(editor->overlay())) return menu;
    return nullptr;
  }
  // The index is that of a top-level block, which must exist and have text.
  Json delta(int block) const { return state.getNodeAtPath({block})->delta()->toJson(); }
};

TEST(LinkMenu, ActionsChangeTheDocumentAsChosen) {
  struct Case {
    const char *name;
    Selection selection;
    std::function<void(LinkMenu &)> act;
    // Compared as parsed JSON, so spacing in the table does not matter.
    const char *expectedFirstBlock;
    bool menuStaysOpen;
  };
  // Builds an action that types the text and presses Return. It keeps just the pointer, which is
  // fine for string literals, as they live as long as the program.
  auto submit = [](const char *text) {
    return [text](LinkMenu &menu) {
      menu.field()->setText(QString::fromUtf8(text));
      QTest::keyClick(menu.field(), Qt::Key_Return);
    };
  };
  // The first block exactly as linkedDocument() has it.
  const char *unchanged =
      R"([{"insert":"Visit "},{"insert":"example","attributes":{"href":"https://example.org","bold":true}},{"insert":" now"}])";
  // In the first row 0..5 covers "Visit" without its blank, so the insert is split in two and the
  // blank stays unlinked. Removing or replacing the link over 6..13 touches href alone; bold must
  // survive. Text that is not a link keeps the menu open, and the loop then looks for the error
  // label.
  const Case cases[] = {
      {"a typed link is set on the selection", Selection::single({0}, 0, 5), submit("example.com"),
       R"([{"insert":"Visit","attributes":{"href":"example.com"}},{"insert":" "},{"insert":"example","attributes":{"href":"https://example.org","bold":true}},{"insert":" now"}])",
       false},
      {"a text that is not a link changes nothing", Selection::single({0}, 0, 5), submit("not a link"), unchanged, true},
      {"remove takes href off exactly the selection", Selection::single({0}, 6, 13),
       [](LinkMenu &menu) { menu.removeButton()->click(); },
       R"([{"insert":"Visit "},{"insert":"example","attributes":{"bold":true}},{"insert":" now"}])", false},
      {"a new link replaces the old one", Selection::single({0}, 6, 13), submit("https://example.net/a?b=1"),
       R"([{"insert":"Visit "},{"insert":"example","attributes":{"href":"https://example.net/a?b=1","bold":true}},{"insert":" now"}])",
       false},
      {"copy leaves the document alone", Selection::single({0}, 6, 13),
       [](LinkMenu &menu) { menu.copyButton()->click(); }, unchanged, false},
      {"escape closes without a change", Selection::single({0}, 6, 13),
       [](LinkMenu &menu) { QTest::keyClick(menu.field(), Qt::Key_Escape); }, unchanged, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A new window for each row, so no row sees the changes of another.
    LinkMenuWindow w;
    w.select(c.selection);
    EXPECT_EQ(w.pressCtrlK(), KeyEventResult::handled);
    LinkMenu *menu = w.menu();
    // Ends the whole test, not just this row, because the menu is dereferenced below.
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(keepEditorFocusNotifier().value(), 1);
    c.act(*menu);
    w.frame();
    EXPECT_EQ(w.delta(0), Json::parse(c.expectedFirstBlock));
    EXPECT_EQ(w.menu() != nullptr, c.menuStaysOpen);
    // An open menu holds the focus count at 1, and closing it by whichever action must give that
    // back.
    EXPECT_EQ(keepEditorFocusNotifier().value(), c.menuStaysOpen ? 1 : 0);
    if (c.menuStaysOpen) {
      EXPECT_TRUE(w.menu()->errorLabel()->isVisibleTo(w.menu()));
    }
  }
}

TEST(LinkMenu, ShowsTheLinkAndItsButtonsOnlyForLinkedText) {
  LinkMenuWindow w;
  w.select(Selection::single({0}, 6, 13));
  w.pressCtrlK();
  ASSERT_NE(w.menu(), nullptr);
  EXPECT_EQ(w.menu()->field()->text(), QStringLiteral("https://example.org"));
  ASSERT_NE(w.menu()->openButton(), nullptr);
  EXPECT_NE(w.menu()->removeButton(), nullptr);
  // The picture is written for people to look at; nothing compares it.
  w.editor->grab().save(testOutputPath(QStringLiteral("link_menu_with_link.png")));
  QTest::keyClick(w.menu()->field(), Qt::Key_Escape);
  w.frame();

  // Partly linked: the flag is false, so no link and no buttons.
  w.select(Selection::single({0}, 2, 10));
  w.pressCtrlK();
  ASSERT_NE(w.menu(), nullptr);
  EXPECT_TRUE(w.menu()->field()->text().isEmpty());
  EXPECT_EQ(w.menu()->openButton(), nullptr);
  w.editor->grab().save(testOutputPath(QStringLiteral("link_menu_plain.png")));
  QTest::keyClick(w.menu()->field(), Qt::Key_Escape);
  w.frame();

  // The flag given as true for a selection over two blocks still finds no single link.
  const Selection across(Position({0}, 6), Position({1}, 5));
  w.select(across);
  // The menu needs the context of a block's view; here it is the second block, where the selection
  // ends.
  BlockView *view = NodeExtensions::context(*w.state.getNodeAtPath({1}), w.state);
  ASSERT_NE(view, nullptr);
  // Calls the function directly to pass true for the flag, although the range also covers unlinked
  // text in both blocks. The menu must then show neither a link nor a remove button.
  showLinkMenu(*view->context(), w.state, across, true);
  w.frame();
  ASSERT_NE(w.menu(), nullptr);
  EXPECT_FALSE(w.menu()->linkText().has_value());
  EXPECT_EQ(w.menu()->removeButton(), nullptr);
}

TEST(LinkMenu, CopyPutsTheLinkOnTheClipboard) {
  LinkMenuWindow w;
  w.select(Selection::single({0}, 6, 13));
  w.pressCtrlK();
  ASSERT_NE(w.menu(), nullptr);
  w.menu()->copyButton()->click();
  EXPECT_EQ(w.clipboard->value, QStringLiteral("https://example.org"));
}

TEST(LinkMenu, APressOutsideClosesItAndGivesTheFocusHolderBack) {
  LinkMenuWindow w;
  w.select(Selection::single({0}, 6, 13));
  w.pressCtrlK();
  ASSERT_NE(w.menu(), nullptr);
  QWidget *layer = w.menu()->parentWidget();
  // Five pixels in from the bottom right corner, far from a menu that opens near the first block.
  const QPoint outside(layer->width() - 5, layer->height() - 5);
  // The widget that lies there takes the press; it must exist and must not be the menu itself.
  QWidget *barrier = layer->childAt(outside);
  ASSERT_NE(barrier, nullptr);
  ASSERT_NE(barrier, w.menu());
  // mouseClick wants the point in the barrier's own coordinates, hence the mapping from the layer.
  QTest::mouseClick(barrier, Qt::LeftButton, {}, barrier->mapFrom(layer, outside));
  w.frame();
  EXPECT_EQ(w.menu(), nullptr);
  EXPECT_EQ(keepEditorFocusNotifier().value(), 0);
  // Both the menu and the barrier must have left the overlay, or a leftover would go on catching
  // clicks.
  EXPECT_TRUE(w.editor->overlay()->entries().isEmpty());
}

// Runs the command without a key event: neither a caret nor a missing selection may open a menu.
TEST(LinkMenu, CommandIgnoresCaretsAndEmptySelections) {
  LinkMenuWindow w;
  w.select(Selection::collapsed(Position({0}, 3)));
  EXPECT_EQ(showLinkMenuCommand()->execute(w.state), KeyEventResult::ignored);
  EXPECT_EQ(w.menu(), nullptr);
  w.state.updateSelectionWithReason(std::nullopt);
  EXPECT_EQ(showLinkMenuCommand()->execute(w.state), KeyEventResult::ignored);
}

// The inner block destroys the window while its menu is still open; the count is read after that
// and must be 0 all the same.
TEST(LinkMenu, ClosingTheEditorReleasesAnOpenMenusFocusHolder) {
  {
    LinkMenuWindow w;
    w.select(Selection::single({0}, 6, 13));
    w.pressCtrlK();
    ASSERT_NE(w.menu(), nullptr);
  }
  EXPECT_EQ(keepEditorFocusNotifier().value(), 0);
}

// Below the selection the top is 50 + 20 + 5 = 75. Near the far corner the distances count from
// the opposite edges: 900 - 700 - 5 = 195 from the right and 700 - 600 - 5 = 95 from the bottom.
// One pair is set and the other stays unset.
TEST(LinkMenuPlacement, OpensUpwardsAndLeftwardsNearTheEdges) {
  const QRectF editor(0, 0, 900, 700);
  LinkMenuPosition p = linkMenuPosition(QRectF(100, 50, 40, 20), editor);
  EXPECT_EQ(p.left, 100.0);
  EXPECT_EQ(p.top, 75.0);
  EXPECT_FALSE(p.right || p.bottom);
  p = linkMenuPosition(QRectF(700, 600, 40, 20), editor);
  EXPECT_EQ(p.right, 900.0 - 700 - 5);
  EXPECT_EQ(p.bottom, 700.0 - 600 - 5);
  EXPECT_FALSE(p.left || p.top);
}

// The one opening rule behind the menu's "Open link", the link tap and "open links".
TEST(LinkOpening, WebOpensOtherSchemesAskFirst) {
  struct Case {
    const char *link;
    // Matters just where a question is asked. The web and mail rows say false and still open,
    // which shows that they never ask.
    bool consentAnswer;
    bool expectedResult;
    int expectedQuestions;
    // Null when nothing may be opened. A bare host name is expected with http in front.
    const char *expectedOpened;
  };
  const Case cases[] = {
      {"http://example.org/page", false, true, 0, "http://example.org/page"},
      {"example.org", false, true, 0, "http://example.org"},
      {"mailto:a@example.org", false, true, 0, "mailto:a@example.org"},
      {"file:///home/user/run.sh", false, false, 1, nullptr},
      {"file:///home/user/notes.txt", true, true, 1, "file:///home/user/notes.txt"},
      {"custom-app://do/something", false, false, 1, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.link);
    FakeUrlLauncher launcher;
    QList<QUrl> asked;
    installSafeLaunchUrl(launcher, [&asked, &c](const QUrl &url) {
      asked.append(url);
      return c.consentAnswer;
    });
    EXPECT_EQ(launchEditorUrl(QString::fromUtf8(c.link)), c.expectedResult);
    EXPECT_EQ(asked.size(), c.expectedQuestions);
    EXPECT_EQ(launcher.opened, c.expectedOpened ? QStringList{QString::fromUtf8(c.expectedOpened)} : QStringList());
    // The installed function refers to the launcher and the list of this round, so it is cleared
    // before they go out of scope.
    editorLaunchUrl() = nullptr;
  }
}

TEST(LinkOpening, TheMenusOpenButtonGoesThroughTheRuleAndStaysOpen) {
  LinkMenuWindow w;
  FakeUrlLauncher launcher;
  int questions = 0;
  installSafeLaunchUrl(launcher, [&questions](const QUrl &) {
    ++questions;
    return false;
  });
  w.select(Selection::single({0}, 6, 13));
  w.pressCtrlK();
  ASSERT_NE(w.menu(), nullptr);
  w.menu()->openButton()->click();
  w.frame();
  // A web link opens without a question, and the menu stays open afterwards.
  EXPECT_EQ(launcher.opened, QStringList{QStringLiteral("https://example.org")});
  EXPECT_EQ(questions, 0);
  EXPECT_NE(w.menu(), nullptr);

  // A file link in a note: asked, refused, nothing opened.
  w.menu()->field()->setText(QStringLiteral("file:///etc/passwd"));
  // Return stores the file link in the document and closes the menu; storing asks nothing, as the
  // question belongs to opening.
  QTest::keyClick(w.menu()->field(), Qt::Key_Return);
  w.frame();
  ASSERT_EQ(w.menu(), nullptr);
  w.select(Selection::single({0}, 6, 13));
  w.pressCtrlK();
  ASSERT_NE(w.menu(), nullptr);
  EXPECT_EQ(w.menu()->field()->text(), QStringLiteral("file:///etc/passwd"));
  w.menu()->openButton()->click();
  EXPECT_EQ(questions, 1);
  // Still the one web link from before: the question was asked once and the answer was no.
  EXPECT_EQ(launcher.opened.size(), 1);
  editorLaunchUrl() = nullptr;
}

}  // namespace
