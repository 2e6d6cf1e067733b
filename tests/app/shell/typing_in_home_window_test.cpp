// What a person types in the home window lands in the note: each test drives the window with
// mouse and key events delivered to whatever widget holds the focus, as the desktop delivers them.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include "app/backend/realtime_channel.h"
#include "app/backend/realtime_client.h"
#include "app/data/repository_factory.h"
#include "app/editing/note_find_bar.h"
#include "app/editing/slash_menu_overlay.h"
#include "app/note_session/note_session.h"
#include "app/page/editor_spike_page.h"
#include "app/shell/editor_pane.h"
#include "app/shell/home_shell.h"
#include "app/shell/shell_controller.h"
#include "app/startup/app_services.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/editor/extensions/node_extensions.h"
#include "engine/editor/block_component/base_component/selectable_mixin.h"
#include "engine/editor_state/editor_state.h"
#include "tests/app/shell/app_world.h"

namespace typing_in_home_window_test {

struct HomeWindow {
  AppWorld world;
  QString user;
  HomeShell *shell = nullptr;

  HomeWindow() {
    user = world.signIn();
    world.start();
    world.waitForHome();
    shell = world.home();
    if (!shell) {
      ADD_FAILURE() << "the home window did not open";
      return;
    }
    QWidget *window = shell->window();
    window->resize(1200, 800);
    window->show();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    await(shell->controller().createNote());
    QTest::qWaitFor([this] { return editor() != nullptr; }, 5000);
    frame();
  }
  ~HomeWindow() {
    closeSlashMenu();
    dismissNoteFindBar();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  void frame() {
    for (int i = 0; i < 3; ++i) {
      if (TesselEditor *e = editor()) e->viewport()->grab();
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  EditorSpikePage *page() const { return qobject_cast<EditorSpikePage *>(shell->editorPane()->stack()->currentWidget()); }
  TesselEditor *editor() const { return page() ? page()->editor() : nullptr; }
  EditorState &state() const { return *page()->editorState(); }
  QWidget *focus() const { return QApplication::focusWidget(); }

  // One key press and release at the focused widget, as a keyboard sends them.
  void key(int code, const QString &text = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget *target = focus();
    ASSERT_NE(target, nullptr) << "no widget has the keyboard";
    QKeyEvent press(QEvent::KeyPress, code, modifiers, text);
    QApplication::sendEvent(target, &press);
    frame();
    if (QWidget *now = focus()) {
      QKeyEvent release(QEvent::KeyRelease, code, modifiers, text);
      QApplication::sendEvent(now, &release);
    }
    frame();
  }
  void type(const QString &text) {
    for (const QChar c : text) {
      const int code = c.isLetter() ? int(c.toUpper().unicode()) : c == u' ' ? int(Qt::Key_Space) : 0;
      key(code, QString(c));
    }
  }
  void typeLines(int count) {
    for (int i = 0; i < count; ++i) {
      type(QStringLiteral("line %1").arg(i));
      key(Qt::Key_Return);
    }
  }
  void click(const QPoint &inViewport) {
    world.clock.advance(1000);  // a click of its own, not the second of a double click
    QTest::mouseClick(editor()->viewport(), Qt::LeftButton, {}, inViewport);
    frame();
  }
  // Clicks into the first line of the new note, as a person starts writing.
  void clickIntoNote() { click(QPoint(120, 10)); }

  QString text(const Path &path) const {
    NodePtr node = state().getNodeAtPath(path);
    const std::optional<Delta> delta = node ? node->delta() : std::nullopt;
    return delta ? delta->toPlainText() : QString();
  }
  QRectF caret() const {
    const QList<QRectF> rects = state().selectionRects();
    return rects.isEmpty() ? QRectF() : rects.last();
  }
  bool caretShown() const {
    const QRectF c = caret();
    return !c.isNull() && editor()->viewport()->rect().contains(c.center().toPoint());
  }
};

TEST(TypingInTheHomeWindow, ProseWithASlashKeepsEveryKeyAfterTheMenuCloses) {
  HomeWindow w;
  w.clickIntoNote();
  w.type(QStringLiteral("cats and/"));
  ASSERT_NE(openSlashMenuCard(), nullptr) << "the slash opens the menu";
  // The menu holds the keyboard while it filters; the window may lose and regain activation
  // while the menu goes (a window manager moving the focus).
  w.type(QStringLiteral("or d"));
  EXPECT_EQ(openSlashMenuCard(), nullptr) << "a filter without a match closes the menu";
  QApplication::setActiveWindow(nullptr);
  w.frame();
  QApplication::setActiveWindow(w.shell->window());
  w.frame();
  w.type(QStringLiteral("ogs"));
  EXPECT_EQ(w.text(Path{0}), QStringLiteral("cats and/or dogs"));
  EXPECT_TRUE(w.editor()->isAncestorOf(w.focus()) || w.focus() == w.editor());
}

TEST(TypingInTheHomeWindow, BlocksInsertedFromTheSlashMenuTakeTheCaretAndTheViewFollows) {
  HomeWindow w;
  w.clickIntoNote();
  // A note longer than the window: the insert happens below the first screen.
  w.typeLines(40);
  w.type(QStringLiteral("/code"));
  ASSERT_NE(openSlashMenuCard(), nullptr);
  w.key(Qt::Key_Return);
  w.type(QStringLiteral("x"));
  std::optional<Selection> selection = w.state().selection();
  ASSERT_TRUE(selection.has_value());
  NodePtr code = w.state().getNodeAtPath(selection->start().path());
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->type(), QStringLiteral("code"));
  EXPECT_EQ(w.text(selection->start().path()), QStringLiteral("x"));
  EXPECT_TRUE(w.caretShown()) << "the view follows the caret into the new block";

  // A callout chosen with the mouse: the caret goes into its first line.
  w.key(Qt::Key_Down);
  w.type(QStringLiteral("/callout"));
  QWidget *card = openSlashMenuCard();
  ASSERT_NE(card, nullptr);
  QWidget *row = nullptr;
  for (QWidget *child : card->findChildren<QWidget *>())
    if (child->cursor().shape() == Qt::PointingHandCursor && child->isVisible()) row = child;
  ASSERT_NE(row, nullptr);
  QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
  w.frame();
  w.type(QStringLiteral("y"));
  selection = w.state().selection();
  ASSERT_TRUE(selection.has_value());
  NodePtr callout = w.state().getNodeAtPath(selection->start().path().parent());
  ASSERT_NE(callout, nullptr);
  EXPECT_EQ(callout->type(), QStringLiteral("callout"));
  EXPECT_EQ(w.text(selection->start().path()), QStringLiteral("y"));
  EXPECT_TRUE(w.caretShown());
}

TEST(TypingInTheHomeWindow, AClickBelowTheLastBlockPutsTheCaretOnItsLine) {
  HomeWindow w;
  w.clickIntoNote();
  w.type(QStringLiteral("first"));
  w.key(Qt::Key_Return);
  w.type(QStringLiteral("last"));
  const int lastIndex = int(w.state().document().root()->childCount()) - 1;
  NodePtr last = w.state().getNodeAtPath(Path{lastIndex});
  SelectableMixin *selectable = NodeExtensions::selectable(*last, w.state());
  ASSERT_NE(selectable, nullptr);
  const QRectF block = selectable->transformRectToGlobal(selectable->getBlockRect(true), true);
  // Just below the last block: the empty room the page keeps after it.
  w.click(QPoint(int(block.left()) + 200, int(block.bottom()) + 30));
  w.type(QStringLiteral("!"));
  EXPECT_EQ(w.text(Path{lastIndex}), QStringLiteral("last!"));
}

TEST(TypingInTheHomeWindow, EmojiKeyPressesLandInTheNote) {
  HomeWindow w;
  w.clickIntoNote();
  w.type(QStringLiteral("hi "));
  // The desktop's emoji input sends the character as the text of one key press.
  w.key(0, QStringLiteral("\U0001F600"));
  w.key(0, QStringLiteral("\U0001F44D\U0001F3FD"));
  w.type(QStringLiteral(" ok"));
  EXPECT_EQ(w.text(Path{0}), QStringLiteral("hi \U0001F600\U0001F44D\U0001F3FD ok"));
}

TEST(TypingInTheHomeWindow, RightToLeftParagraphsRunFromTheRightEdge) {
  HomeWindow w;
  w.clickIntoNote();
  w.type(QStringLiteral("Latin line"));
  w.key(Qt::Key_Return);
  w.type(QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD"));  // Hebrew: "hello world"
  w.key(Qt::Key_Return);
  w.type(QStringLiteral("\u0645\u0631\u062D\u0628\u0627"));  // Arabic: "welcome"
  for (const int index : {1, 2}) {
    NodePtr node = w.state().getNodeAtPath(Path{index});
    SelectableMixin *selectable = NodeExtensions::selectable(*node, w.state());
    ASSERT_NE(selectable, nullptr);
    EXPECT_EQ(selectable->textDirection(), Qt::RightToLeft) << "paragraph " << index;
    // The start of the text (offset 0) sits at the right edge of the block, not the left.
    const QRectF block = selectable->getBlockRect(true);
    const std::optional<QRectF> start = selectable->getCursorRectInPosition(Position(Path{index}, 0), true);
    ASSERT_TRUE(start.has_value());
    EXPECT_GT(start->center().x(), block.center().x()) << "paragraph " << index;
  }
  NodePtr latin = w.state().getNodeAtPath(Path{0});
  EXPECT_EQ(NodeExtensions::selectable(*latin, w.state())->textDirection(), Qt::LeftToRight);
}

TEST(TypingInTheHomeWindow, TheFindBarLeavesTheMatchItJumpsToInSight) {
  HomeWindow w;
  w.clickIntoNote();
  // The first lines lie where the bar opens, at the start of the note, which cannot scroll down.
  const QStringList nearTheTop{QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma"),
                               QStringLiteral("delta"), QStringLiteral("kappa"), QStringLiteral("omega")};
  for (const QString &word : nearTheTop) {
    // The word stands where the bar lies across the line, not left of it.
    w.type(QStringLiteral("a line of prose that carries the word ") + word);
    w.key(Qt::Key_Return);
  }
  w.typeLines(30);
  w.type(QStringLiteral("a line of prose that carries the word needle"));
  w.key(Qt::Key_Return);
  w.typeLines(30);
  w.key(Qt::Key_Home, {}, Qt::ControlModifier);
  w.key(Qt::Key_F, QStringLiteral("f"), Qt::ControlModifier);
  NoteFindBar *bar = openNoteFindBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(w.focus(), bar->findField());
  QWidget *viewport = w.editor()->viewport();
  for (const QString &word : QStringList{QStringLiteral("needle")} + nearTheTop) {
    bar->findField()->selectAll();
    w.type(word);
    w.frame();
    const QRectF match = w.caret();
    ASSERT_FALSE(match.isNull()) << word.toStdString();
    const QRect barArea(viewport->mapFromGlobal(bar->mapToGlobal(QPoint(0, 0))), bar->size());
    EXPECT_FALSE(QRectF(barArea).intersects(match)) << word.toStdString() << ": the bar covers the match";
    EXPECT_TRUE(QRectF(viewport->rect()).contains(match)) << word.toStdString();
  }
}

// The paragraph's text in a stored note's content, as another device would write it.
Json withFirstParagraph(Json content, const char *text) {
  Json &children = content["document"]["children"];
  for (Json &block : children)
    if (block.value("type", std::string()) == "paragraph") {
      block["data"]["delta"] = Json::array({{{"insert", text}}});
      return content;
    }
  ADD_FAILURE() << "no paragraph in " << content.dump();
  return content;
}

// The other device of the same account appends to the paragraph this device is writing in,
// within a second: the merge keeps both, the other device's words first, and this device's caret
// stays after its own words, so that the next keys go on with them.
TEST(TypingInTheHomeWindow, AnAppendFromTheOtherDeviceLeavesTheCaretAfterOwnWords) {
  HomeWindow w;
  AppWorld &world = w.world;
  NoteSession *session = w.shell->controller().session();
  ASSERT_NE(session, nullptr);
  const QString noteId = session->meta().id;
  RealtimeChannel *channel = world.app->services()->backend.realtime().channel(QStringLiteral("note:") + noteId);
  int changes = 0;
  QObject::connect(channel, &RealtimeChannel::postgresChange, channel, [&changes] { ++changes; });
  auto saveAndPush = [&] {
    world.clock.advance(NoteSession::saveDelayMs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->status() == SaveStatus::saved; }, 10000));
    await(world.app->services()->repositories.flushSyncNow());
  };

  // The note goes to the server, and a change of it comes back on the channel: the version both
  // devices go on from.
  w.clickIntoNote();
  w.type(QStringLiteral("Pla"));
  saveAndPush();
  w.type(QStringLiteral("n"));
  saveAndPush();
  ASSERT_TRUE(QTest::qWaitFor([&] { return changes > 0; }, 10000)) << "the push's echo";
  w.frame();

  w.type(QStringLiteral(" van B"));
  const QString rows = QStringLiteral("notes?select=content&id=eq.") + noteId;
  const Json stored = world.backend.requestAs(w.user, "GET", rows).second;
  ASSERT_EQ(stored.size(), 1u) << stored.dump();
  world.backend.updateAs(w.user, QStringLiteral("notes"), QStringLiteral("id=eq.") + noteId,
                         Json{{"content", withFirstParagraph(stored[0]["content"], "Plan van A")}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.text(Path{0}) == QStringLiteral("Plan van A van B"); }, 10000))
      << w.text(Path{0}).toStdString();

  w.type(QStringLiteral(" en C"));
  EXPECT_EQ(w.text(Path{0}), QStringLiteral("Plan van A van B en C"));
}

}  // namespace typing_in_home_window_test
