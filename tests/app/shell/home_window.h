#pragma once
// The home window of the app (offscreen, against the in-process backend) with a fake file picker
// and clipboard, and what a person does there: a new note or one with given content, the slash
// menu, the action bar, the pointer over the editor and a choice in a pop-up menu; and what it
// shows: the blocks of the open note and the transient message.
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>

#include "app/data/notes_repo.h"
#include "app/editing/slash_menu_overlay.h"
#include "app/page/editor_page.h"
#include "app/shell/editor_pane.h"
#include "app/shell/home_shell.h"
#include "app/shell/shell_controller.h"
#include "app/shell/shell_repo.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_style.h"
#include "engine/core/location/selection.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/editor_state/editor_state.h"
#include "tests/app/shell/app_world.h"
#include "tests/support/fake_clipboard.h"
#include "tests/support/fake_file_picker.h"
#include "tests/support/settle.h"

namespace home_window {

// A red PNG of the given size.
inline QByteArray pngOf(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}
inline QByteArray tinyPng() { return pngOf(1, 1); }

struct HomeWindow {
  AppWorld world;
  QString user;
  FakeFilePicker picker;
  ClipboardScope clipboard;
  std::unique_ptr<HomeShell> shell;

  // `beforeStart`: what the backend holds before the app starts (the user is signed in then).
  explicit HomeWindow(const std::function<void(HomeWindow &)> &beforeStart = {}) {
    user = world.signIn();
    if (beforeStart) beforeStart(*this);
    world.filePicker = &picker;
    world.start();
    shell.reset(makeHomeShell(*world.app->services(), *world.app->settings(), user, AppChrome{}));
    applyAppTheme(shell.get(), buildAppTheme(Brightness::light));
    shell->resize(1400, 900);
    shell->show();
    bool started = controller().state().bootstrapped;
    for (int i = 0; i < 400 && !started; ++i) {
      world.clock.advance(100);
      started = QTest::qWaitFor([this] { return controller().state().bootstrapped; }, 20);
    }
    EXPECT_TRUE(started);
  }
  ~HomeWindow() { shell.reset(); }

  ShellController &controller() const { return shell->controller(); }
  bool until(const std::function<bool()> &done) { return settleUntil(done); }
  void frame() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  EditorPage *page() const { return qobject_cast<EditorPage *>(shell->editorPane()->stack()->currentWidget()); }
  EditorState &state() const { return *page()->editorState(); }
  QWidget *viewport() const { return page()->editor()->viewport(); }

  // A new note with the caret in its first paragraph after `text`.
  void newNote(const QString &text = {}) {
    await(controller().createNote());
    ASSERT_TRUE(until([this] { return page() && page()->editor(); }));
    page()->editor()->setFocus();
    state().updateSelectionWithReason(Selection::single(Path{0}, 0), SelectionUpdateReason::uiEvent);
    if (!text.isEmpty()) {
      QTest::keyClicks(page()->editor(), text);
      frame();
      state().updateSelectionWithReason(Selection::single(Path{0}, int(text.size())), SelectionUpdateReason::uiEvent);
    }
    frame();
  }
  void openNoteWith(const Json &content) {
    const NoteMeta meta = await(controller().repo().createNote(std::nullopt, QStringLiteral("Board")));
    await(controller().repo().notes()->updateNote(meta.id, content));
    await(controller().selectNote(meta));
    ASSERT_TRUE(until([this, id = meta.id] { return page() && page()->editor() && controller().selectedNote() &&
                                                 controller().selectedNote()->id == id; }));
    frame();
  }
  // Types "/", the filter and Enter through the slash menu.
  void slash(const QString &filter) {
    QTest::keyClick(page()->editor(), Qt::Key_Slash);
    ASSERT_TRUE(until([] { return openSlashMenuCard() != nullptr; }));
    QTest::keyClicks(openSlashMenuCard(), filter);
    QTest::keyClick(openSlashMenuCard(), Qt::Key_Return);
  }
  template <typename T>
  T *openDialog() {
    T *found = nullptr;
    until([&] {
      for (T *d : shell->findChildren<T *>())
        if (d->isVisible()) found = d;
      return found != nullptr;
    });
    return found;
  }
  // The first top-level block of `type`, or none.
  NodePtr blockOf(const QString &type) const {
    for (const NodePtr &child : state().document().root()->children())
      if (child->type() == type) return child;
    return nullptr;
  }
  Json dataOf(const QString &type) const {
    const NodePtr node = blockOf(type);
    return node ? node->attributes() : Json();
  }
  QString message() const {
    for (QLabel *label : shell->findChildren<QLabel *>(QStringLiteral("shellMessage")))
      if (label->isVisible()) return label->text();
    return {};
  }
  void clickButton(QAbstractButton *button) { QTest::mouseClick(button, Qt::LeftButton); }
  void clickActionBar(const char *name) {
    auto *button = shell->findChild<QToolButton *>(QLatin1String(name));
    ASSERT_NE(button, nullptr) << name;
    clickButton(button);
  }
};

inline void pointerTo(HomeWindow &w, const QPointF &at) {
  QMouseEvent move(QEvent::MouseMove, at, w.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w.viewport(), &move);
  w.frame();
}

// Every tooltip the note offers while the pointer sweeps `area` (viewport coordinates) in steps of
// `step`, each with the first point that shows it.
inline QMap<QString, QPointF> tipsAcross(HomeWindow &w, const QRectF &area, double step = 3) {
  QMap<QString, QPointF> tips;
  for (double y = area.top(); y < area.bottom(); y += step)
    for (double x = area.left(); x < area.right(); x += step) {
      const QPointF at(x, y);
      QMouseEvent move(QEvent::MouseMove, at, w.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(w.viewport(), &move);
      const QString tip = w.viewport()->toolTip();
      if (!tip.isEmpty() && !tips.contains(tip)) tips.insert(tip, at);
    }
  w.frame();
  return tips;
}

// Chooses entry `text` of the QMenu that `open` pops up, from inside the menu's own loop.
inline void chooseFromPopupMenu(HomeWindow &w, const QString &text, const std::function<void()> &open) {
  QTimer chooser;
  QObject::connect(&chooser, &QTimer::timeout, [&chooser, text] {
    for (QWidget *top : QApplication::topLevelWidgets()) {
      auto *menu = qobject_cast<QMenu *>(top);
      if (!menu || !menu->isVisible()) continue;
      chooser.stop();
      for (QAction *action : menu->actions())
        if (action->text() == text) QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
      if (menu->isVisible()) menu->close();
    }
  });
  chooser.start(10);
  open();
  w.until([&] { return !chooser.isActive(); });
}

}  // namespace home_window
