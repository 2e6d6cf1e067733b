// A person clicks the round "+" and types at once: keys that reach the new note before its first
// line is drawn do what they do a moment later, the slash menu included.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>
#include <functional>
#include <utility>

#include "app/editing/slash_menu_overlay.h"
#include "app/page/editor_page.h"
#include "app/shell/editor_pane.h"
#include "app/shell/home_shell.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/editor_state/editor_state.h"
#include "tests/app/shell/app_world.h"
#include "tests/support/settle.h"

namespace slash_on_a_new_note_window_test {

// A slow first frame: a new editor draws nothing until `then` has run. `then` runs once, from the
// event loop as keys arrive, once that editor holds the keyboard.
class BeforeTheFirstFrame final : public QObject {
 public:
  BeforeTheFirstFrame(const QWidget *old, std::function<void()> then) : _old(old), _then(std::move(then)) {
    qApp->installEventFilter(this);
  }
  ~BeforeTheFirstFrame() override {
    qApp->removeEventFilter(this);
    release();
  }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    auto *editor = qobject_cast<TesselEditor *>(watched);
    if (!editor || editor == _old) return false;
    if (!_held && _then) {
      _held = editor;
      editor->viewport()->setUpdatesEnabled(false);
    }
    if (event->type() == QEvent::FocusIn && editor == _held && _then)
      QMetaObject::invokeMethod(
          this,
          [this, then = std::exchange(_then, {})] {
            then();
            release();
          },
          Qt::QueuedConnection);
    return false;
  }

 private:
  void release() {
    if (_held) _held->viewport()->setUpdatesEnabled(true);
    _held = nullptr;
  }
  const QWidget *_old;
  std::function<void()> _then;
  QPointer<TesselEditor> _held;
};

struct NewNoteWindow {
  AppWorld w;
  HomeShell *home = nullptr;

  NewNoteWindow() {
    w.signIn();
    w.start();
    w.waitForHome();
    home = w.home();
    if (!home) {
      ADD_FAILURE() << "the home window did not open";
      return;
    }
    QWidget *window = home->window();
    window->resize(1200, 800);
    window->show();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_TRUE(settleUntil(w.clock, 50, [this] { return w.uncovered(); })) << "the first sync never ended";
  }
  ~NewNoteWindow() {
    closeSlashMenu();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  EditorPage *page() const { return qobject_cast<EditorPage *>(home->editorPane()->stack()->currentWidget()); }
  EditorState &state() const { return *page()->editorState(); }
  static QWidget *focus() { return QApplication::focusWidget(); }

  // The round "+". `typing` runs as soon as the new note's editor takes the keyboard, before the
  // note's first frame: a person who types at once on a slow machine. Without it, the note is
  // shown and settled first.
  void clickNewNote(const std::function<void()> &typing = {}) {
    const EditorPage *before = page();
    auto *fab = home->findChild<QWidget *>(QStringLiteral("newNoteFab"));
    ASSERT_NE(fab, nullptr);
    bool typed = false;
    BeforeTheFirstFrame watch(before ? before->editor() : nullptr, [&] {
      if (typing) typing();
      typed = true;
    });
    QTest::mouseClick(fab, Qt::LeftButton);
    ASSERT_TRUE(settleUntil([&] { return typed && page() != before; }));
    if (typing) return;
    ASSERT_TRUE(settleUntil([&] { return !state().selectionRects().isEmpty(); }));
    frame();
  }
  // A key press and release at the focused widget, nothing else in between: no frame is drawn.
  static void key(int code, const QString &text = {}) {
    QWidget *target = focus();
    ASSERT_NE(target, nullptr) << "no widget has the keyboard";
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    if (QWidget *now = focus()) {
      QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
      QApplication::sendEvent(now, &release);
    }
  }
  static void type(const QString &text) {
    for (const QChar c : text) {
      const int code = c.isLetter() ? int(c.toUpper().unicode()) : c == u'/' ? int(Qt::Key_Slash) : 0;
      key(code, QString(c));
    }
  }
  static void frame() {
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  static bool cardPlaced() {
    QWidget *card = openSlashMenuCard();
    return card && card->isVisible() && card->parentWidget() &&
           card->parentWidget()->rect().contains(card->geometry());
  }
  // Each top-level block as "type:text".
  std::string blocks() const {
    QStringList out;
    for (const NodePtr &child : state().document().root()->children())
      out << child->type() + u':' + (child->delta() ? child->delta()->toPlainText() : QString());
    return out.join(u'|').toStdString();
  }
};

struct Row {
  const char *what;
  QString before;  // typed into the new note ahead of the "/"
  int left;        // Left presses after it
  QString filter;
  int finalKey;
  QString after;   // typed once the menu has done its part
  std::string blocks;
};

struct Outcome {
  std::string blocks;
  QPoint cardAt;  // from the note's top left corner
  bool menuOpen = false;
};

// `early`: everything up to the filter is typed before the note's first frame; otherwise the
// first line is laid out before the "/".
Outcome run(NewNoteWindow &h, const Row &row, bool early) {
  const auto upToTheSlash = [&] {
    NewNoteWindow::type(row.before);
    for (int i = 0; i < row.left; ++i) NewNoteWindow::key(Qt::Key_Left);
    NewNoteWindow::type(QStringLiteral("/"));
    EXPECT_NE(openSlashMenuCard(), nullptr) << "the slash opens the menu at once";
  };
  if (early) {
    h.clickNewNote([&] {
      EXPECT_TRUE(h.state().selectionRects().isEmpty()) << "the new note was drawn before the first key";
      upToTheSlash();
      NewNoteWindow::type(row.filter);
    });
  } else {
    h.clickNewNote();
    upToTheSlash();
  }
  Outcome outcome;
  EXPECT_TRUE(settleUntil(NewNoteWindow::cardPlaced)) << "the menu shows at the caret";
  NewNoteWindow::frame();
  if (!early) NewNoteWindow::type(row.filter);
  if (QWidget *card = openSlashMenuCard()) {
    EXPECT_TRUE(card->hasFocus());
    const QWidget *window = card->window();
    outcome.cardAt = card->mapTo(window, QPoint(0, 0)) - h.page()->editor()->viewport()->mapTo(window, QPoint(0, 0));
  }
  NewNoteWindow::key(row.finalKey);
  NewNoteWindow::frame();
  NewNoteWindow::type(row.after);
  NewNoteWindow::frame();
  outcome.blocks = h.blocks();
  outcome.menuOpen = openSlashMenuCard() != nullptr;
  return outcome;
}

TEST(SlashOnANewNote, TypedBeforeTheFirstLineIsDrawnTheMenuWorksAsLater) {
  NewNoteWindow h;
  ASSERT_NE(h.home, nullptr);
  const Row rows[] = {
      {"a filter and Enter insert the block", {}, 0, QStringLiteral("code"), Qt::Key_Return, QStringLiteral("x"),
       "paragraph:|code:x|paragraph:"},
      {"Escape leaves the slash", {}, 0, {}, Qt::Key_Escape, QStringLiteral("x"), "paragraph:/x"},
      {"Backspace takes the slash away", {}, 0, {}, Qt::Key_Backspace, QStringLiteral("x"), "paragraph:x"},
      {"inside a word", QStringLiteral("cats"), 2, {}, Qt::Key_Escape, QStringLiteral("x"), "paragraph:ca/xts"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    const Outcome later = run(h, row, false);
    const Outcome early = run(h, row, true);
    EXPECT_EQ(later.blocks, row.blocks);
    EXPECT_FALSE(later.menuOpen);
    EXPECT_EQ(early.blocks, later.blocks);
    // Right below the "/": a caret measured before the line took the "/" may stand a few pixels aside.
    EXPECT_NEAR(early.cardAt.x(), later.cardAt.x(), 4);
    EXPECT_EQ(early.cardAt.y(), later.cardAt.y());
    EXPECT_EQ(early.menuOpen, later.menuOpen);
  }
}

}  // namespace slash_on_a_new_note_window_test
