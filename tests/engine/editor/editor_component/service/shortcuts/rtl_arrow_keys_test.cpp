#include <gtest/gtest.h>

#include "engine/editor/block_component/block_node_factories.h"
#include "tests/engine/editor/block_component/editor_window.h"
#include "tests/support/editor_input.h"

// The arrow keys follow the direction a block's text is laid out in: in a right-to-left block the
// left arrow goes on toward the end of the text, whether the direction is stored on the block or
// detected from its text.
TEST(RightToLeftArrows, FollowTheDirectionTheBlockIsLaidOutIn) {
  struct Case {
    const char *name;
    QString text;
    std::optional<QString> direction;
    int afterLeft;   // offset after Left from offset 2
    int afterRight;  // offset after Right from offset 2
  };
  const Case cases[] = {
      {"left-to-right text", QStringLiteral("hello world"), std::nullopt, 1, 3},
      {"stored right-to-left", QStringLiteral("hello world"), QStringLiteral("rtl"), 3, 1},
      {"detected from Hebrew text", QStringLiteral("שלום עולם"), QStringLiteral("auto"), 3, 1},
      {"detected from Arabic text", QStringLiteral("مرحبا بالعالم"), QStringLiteral("auto"), 3, 1},
      {"auto over Latin text stays left to right", QStringLiteral("hello world"), QStringLiteral("auto"), 1, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EditorWindow w(Document(pageNode({paragraphNode(withDelta(Delta().insert(c.text), c.direction))})));
    w.caretAt({0}, 2);
    w.frame();
    w.press(Qt::Key_Left);
    EXPECT_EQ(w.state.selection(), Selection::single({0}, c.afterLeft));
    w.caretAt({0}, 2);
    w.frame();
    w.press(Qt::Key_Right);
    EXPECT_EQ(w.state.selection(), Selection::single({0}, c.afterRight));
  }
}
