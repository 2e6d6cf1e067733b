#pragma once
// One home window of the app on screen (offscreen) over an `AppWorld`, past its start-up cover,
// with the helpers the end-to-end tests share: letting the store and backend answer, typing into
// the active note, and screenshots.
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QDir>
#include <QKeyEvent>
#include <QListView>
#include <QHelpEvent>
#include <QMap>
#include <QToolTip>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <memory>

#include "app/lock/pin_pad.h"
#include "app/lock/pin_pad_dialog.h"
#include "app/data/notes_repo.h"
#include "app/shell/app_services.h"
#include "app/page/editor_page.h"
#include "app/shell/editor_pane.h"
#include "app/shell/home_shell.h"
#include "app/shell/notelist/note_list_model.h"
#include "app/shell/notelist/note_list_view.h"
#include "app/settings_screen/settings_screen.h"
#include "app/shell/shell_controller.h"
#include "app/shell/shell_repo.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_style.h"
#include "engine/core/location/selection.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/editor_state/editor_state.h"
#include "tests/app/shell/app_world.h"
#include "tests/support/settle.h"

namespace shell_on_screen {

using ::settleUntil;

// The pushed page on top of the window's page stack; none while the home is shown.
inline QWidget *pushedPage(QWidget *window) {
  QWidget *top = nullptr;
  for (QWidget *page : window->findChildren<QWidget *>(QStringLiteral("pushedPage")))
    if (page->isVisible()) top = page;
  return top;
}

// Takes the pushed page off the stack as its back arrow does.
inline void leavePage(QWidget *page) {
  auto *pages = qobject_cast<QStackedWidget *>(page->parentWidget());
  if (!pages) return;
  pages->removeWidget(page);
  page->deleteLater();
}

// The shown top-level dialog that `is` accepts; none while there is none.
inline QDialog *shownDialog(const std::function<bool(QDialog &)> &is = [](QDialog &) { return true; }) {
  for (QWidget *top : QApplication::topLevelWidgets())
    if (auto *d = qobject_cast<QDialog *>(top); d && d->isVisible() && is(*d)) return d;
  return nullptr;
}

// The shown dialog named `name`, waited for while the clock moves a millisecond at a time (menus
// hand over their choice a tick after they close); none when none comes.
inline QDialog *waitForDialogNamed(FakeClock &clock, const QString &name) {
  QDialog *found = nullptr;
  settleUntil(clock, 1, [&] { return (found = shownDialog([&](QDialog &d) { return d.objectName() == name; })); });
  return found;
}

// The shown file dialog, waited for the same way; none when none comes.
inline QFileDialog *waitForFileDialog(FakeClock &clock) {
  QFileDialog *found = nullptr;
  settleUntil(clock, 1, [&] { return (found = qobject_cast<QFileDialog *>(shownDialog([](QDialog &d) {
                                        return qobject_cast<QFileDialog *>(&d) != nullptr;
                                      }))); });
  return found;
}

// Types `path` over the name a file dialog offers and presses Enter, as a person does; false when
// the dialog has no name field.
inline bool typeFileName(QFileDialog &dialog, const QString &path) {
  auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
  if (!name) return false;
  name->setFocus();
  name->selectAll();
  QTest::keyClicks(name, path);
  QTest::keyClick(name, Qt::Key_Return);
  return true;
}

// The visible push button of `in` labelled `text`.
inline QPushButton *buttonWithText(QWidget &in, const QString &text) {
  for (QPushButton *b : in.findChildren<QPushButton *>())
    if (b->isVisible() && b->text() == text) return b;
  return nullptr;
}

// Clicks the entry `label` of the popup menu the next click opens, inside that menu's own loop;
// `chosen` tells whether the menu had it (one without it is closed).
struct MenuChoice {
  QString label;
  bool chosen = false;
  QTimer poll;
  explicit MenuChoice(QString l) : label(std::move(l)) {
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [this] {
      auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
      if (!menu) return;
      poll.stop();
      for (QAction *a : menu->actions())
        if (a->text() == label) {
          chosen = true;
          QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
          return;
        }
      menu->close();
    });
    poll.start();
  }
};

// Does `act`, which opens a modal dialog of type T (and of that title when one is given), perhaps
// in a loop of its own, and runs `read` on it once it shows; `read` closes it. False when no such
// dialog showed.
template <typename T>
bool whenModal(const std::function<void()> &act, const std::function<void(T &)> &read, const QString &title = {}) {
  bool read_ = false;
  QPointer<QWidget> dialog;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto *shown = dynamic_cast<T *>(QApplication::activeModalWidget());
    if (read_ || !shown || !shown->isVisible() || (!title.isEmpty() && shown->windowTitle() != title)) return;
    read_ = true;
    dialog = shown;
    poll.stop();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    read(*shown);
  });
  poll.start();
  act();
  // Closed: its own loop has returned.
  return QTest::qWaitFor([&] { return read_ && (!dialog || !dialog->isVisible()); }, 5000);
}

// Clicks the entry of the open shell menu whose value is `value`; false when no such entry shows.
inline bool clickMenuEntry(FakeClock &clock, const QString &value) {
  QMenu *menu = nullptr;
  QAction *entry = nullptr;
  const bool open = settleUntil([&] {
    menu = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets()) {
      if (!top->isVisible()) continue;
      if (top->objectName() == QLatin1String("shellMenu")) menu = qobject_cast<QMenu *>(top);
      for (QMenu *m : top->findChildren<QMenu *>(QStringLiteral("shellMenu")))
        if (m->isVisible()) menu = m;
    }
    if (!menu) return false;
    for (QAction *a : menu->actions())
      if (a->data().toString() == value) entry = a;
    return entry != nullptr;
  });
  if (!open) return false;
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
  // The menu hands over its choice one tick of the clock after it closed.
  clock.advance(1);
  return true;
}

// The main menu of `shell` opened with its button, then the entry of each `path` value in turn (a
// submenu's entry after its parent's), clicked as a person does; the clock moves while it waits.
inline void clickMainMenuPath(QWidget *shell, FakeClock &clock, const QStringList &path) {
  auto *button = shell->findChild<QToolButton *>(QStringLiteral("accountMenu"));
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  for (const QString &value : path) {
    QMenu *menu = nullptr;
    ASSERT_TRUE(settleUntil([&] {
      clock.advance(1);
      return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr;
    }));
    QAction *action = nullptr;
    for (QAction *a : menu->actions())
      if (a->data().toString() == value) action = a;
    ASSERT_NE(action, nullptr) << value.toStdString();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
  }
}

// The settings page opened from the main menu, as a person opens it; none when it did not show.
inline SettingsScreen *openSettings(AppWorld &world, QWidget *shell) {
  clickMainMenuPath(shell, world.clock, {QStringLiteral("settings")});
  SettingsScreen *screen = nullptr;
  settleUntil(world.clock, 1, [&] {
    for (SettingsScreen *shown : world.app->window()->findChildren<SettingsScreen *>())
      if (shown->isVisible()) screen = shown;
    return screen != nullptr;
  });
  return screen;
}

// The settings page's visible row labelled `label`; none when it shows no such row.
inline QPushButton *settingsRowLabelled(SettingsScreen *settings, const QString &label) {
  for (QPushButton *b : settings->findChildren<QPushButton *>())
    for (QLabel *l : b->findChildren<QLabel *>())
      if (b->property("settingsRow").toBool() && b->isVisible() && l->text() == label) return b;
  return nullptr;
}

// Every tooltip the list shows while the pointer rests on the points of `area`, with the first
// point that shows each.
inline QMap<QString, QPoint> tooltipsOver(QListView *list, const QRect &area) {
  QMap<QString, QPoint> tips;
  for (int y = area.top(); y <= area.bottom(); y += 2)
    for (int x = area.left(); x <= area.right(); x += 2) {
      QHelpEvent rest(QEvent::ToolTip, QPoint(x, y), list->viewport()->mapToGlobal(QPoint(x, y)));
      QApplication::sendEvent(list->viewport(), &rest);
      // Accepted: a tooltip is shown for this point (an earlier one may linger while it hides).
      const QString tip = rest.isAccepted() && QToolTip::isVisible() ? QToolTip::text() : QString();
      if (!tip.isEmpty() && !tips.contains(tip)) tips.insert(tip, QPoint(x, y));
    }
  QToolTip::hideText();
  return tips;
}

// The PIN typed on the pad of the PIN dialog that shows next, as a person types it, and the pause
// before it is taken let pass on the clock.
inline void typeIntoPinPad(FakeClock &clock, const QString &pin) {
  auto open = [] {
    for (QWidget *w : QApplication::topLevelWidgets())
      if (auto *d = qobject_cast<PinPadDialog *>(w); d && d->isVisible()) return d;
    return static_cast<PinPadDialog *>(nullptr);
  };
  ASSERT_TRUE(settleUntil([&] { return open() != nullptr; }));
  QPointer<PinPadDialog> dialog = open();
  for (QChar c : pin) QTest::keyClick(&dialog->pad(), c.toLatin1());
  clock.advance(PinPad::submitPauseMs);
  // Closed, or back from checking a wrong PIN.
  ASSERT_TRUE(settleUntil([&] { return !dialog || open() != dialog || !dialog->checking(); }));
}

// Answers the offer of the edits an earlier run kept (a message box over `home` once it stands)
// with its button of `role`, clicked as a person does; false when no offer or no such button shows.
inline bool answerRecoveryOffer(HomeShell &home, QMessageBox::ButtonRole role) {
  QMessageBox *offer = nullptr;
  if (!settleUntil([&] { return (offer = home.findChild<QMessageBox *>()) && offer->isVisible(); })) return false;
  for (QAbstractButton *button : offer->buttons())
    if (offer->buttonRole(button) == role) {
      QTest::mouseClick(button, Qt::LeftButton);
      return true;
    }
  return false;
}

struct ShellOnScreen {
  AppWorld &world;
  // A home window of the test's own is deleted with it; the app's own stays the app's.
  std::unique_ptr<HomeShell, void (*)(HomeShell *)> shell{nullptr, [](HomeShell *home) { delete home; }};

  ShellOnScreen(AppWorld &w, const QString &userId, QSize size) : world(w) {
    shell.reset(makeHomeShell(*w.app->services(), *w.app->settings(), userId, AppChrome{}));
    applyAppTheme(shell.get(), buildAppTheme(Brightness::light));
    shell->resize(size);
    shell->show();
    frame();
    // The start-up cover stays its minimum time.
    bool started = controller().state().bootstrapped;
    for (int i = 0; i < 400 && !started; ++i) {
      w.clock.advance(100);
      started = QTest::qWaitFor([this] { return controller().state().bootstrapped; }, 20);
    }
    EXPECT_TRUE(started);
  }
  // The home the app itself shows once `w` has started, inside the app's window with its language
  // scope (the PIN pad and the find bar take their texts from it), past the start-up cover and the
  // first sync's cover.
  explicit ShellOnScreen(AppWorld &w, QSize size = QSize(1400, 900))
      : world(w), shell(nullptr, [](HomeShell *) {}) {
    w.waitForHome();
    shell.reset(w.home());
    if (!shell) return;
    shell->window()->resize(size);
    shell->window()->show();
    frame();
    EXPECT_TRUE(settleUntil(w.clock, 50, [&w] { return w.uncovered(); }));
  }
  ShellController &controller() const { return shell->controller(); }
  void frame() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  void settle(std::function<bool()> done) { EXPECT_TRUE(settleUntil(done)); }
  void shoot(const QString &name) {
    frame();
    const QString dir = QStringLiteral(MARLOWEN_TEST_OUTPUT_DIR);
    QDir().mkpath(dir);
    shell->grab().save(dir + QStringLiteral("/") + name + QStringLiteral(".png"));
  }
  // Opens the note menu of the note's tile in the list (its button at the tile's right edge) and
  // gives the menu's entry `value`; none when the tile, the menu or the entry does not show.
  QAction *noteMenuEntry(const QString &noteId, const QString &value) {
    auto *list = shell->findChild<NoteListView *>();
    if (!list) return nullptr;
    const QRect tile = list->listView()->visualRect(list->model()->index(list->model()->rowOfNote(noteId), 0));
    QTest::mouseClick(list->listView()->viewport(), Qt::LeftButton, {}, QPoint(tile.right() - 6, tile.center().y()));
    auto *menu = shell->findChild<QMenu *>(QStringLiteral("noteMenuPopup"));
    if (!menu) return nullptr;
    for (QAction *a : menu->actions())
      if (a->data().toString() == value) return a;
    return nullptr;
  }
  // A new note `title` at the root holding `blocks`, opened as the list opens it; the caller waits
  // for what it needs of the note to be drawn.
  NoteMeta openNewNoteWith(const QString &title, const Json &blocks) {
    ShellController &ctl = controller();
    const NoteMeta note = await(ctl.repo().createNote(std::nullopt, title));
    await(ctl.repo().notes()->updateNote(note.id, Json{{"document", {{"type", "page"}, {"children", blocks}}}}));
    await(ctl.selectNote(await(ctl.repo().notes()->fetchNotesByIds({note.id})).first(), false));
    return note;
  }
  EditorPage *activePage() const {
    QWidget *w = shell->editorPane()->stack()->currentWidget();
    return qobject_cast<EditorPage *>(w);
  }
  void type(const QString &text) {
    EditorPage *page = activePage();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->editor(), nullptr);
    page->editorState()->updateSelectionWithReason(Selection::single(Path{0}, 0), SelectionUpdateReason::uiEvent);
    for (QChar c : text) {
      QKeyEvent event(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(page->editor(), &event);
    }
  }
};

}  // namespace shell_on_screen
