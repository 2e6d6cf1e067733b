// What a person types in the home window lands in the note: each test drives the window with
// mouse and key events delivered to whatever widget holds the focus, as the desktop delivers them.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "app/backend/realtime_channel.h"
#include "app/backend/realtime_client.h"
#include "app/data/repository_factory.h"
#include "app/blocks/location_editor_dialog.h"
#include "app/blocks/math_editor_dialog.h"
#include "app/widgets/emoji_picker.h"
#include "app/editing/link_dialog.h"
#include "app/editing/note_find_bar.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/lookup_app_localizations.h"
#include "app/settings/app_settings.h"
#include "app/editing/slash_menu_overlay.h"
#include "app/note_session/note_session.h"
#include "app/page/editor_page.h"
#include "app/shell/editor_pane.h"
#include "app/shell/note_title_field.h"
#include "app/shell/home_shell.h"
#include "app/shell/shell_controller.h"
#include "app/shell/app_services.h"
#include "app/shell/shell_repo.h"
#include "app/shell/notelist/note_list_model.h"
#include "app/data/notes_repo.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/editor/extensions/node_extensions.h"
#include "engine/editor/block_component/base_component/selectable_mixin.h"
#include "engine/editor_state/editor_state.h"
#include "tests/app/shell/app_world.h"
#include "tests/support/fake_file_picker.h"
#include "tests/support/settle.h"

namespace typing_in_home_window_test {

struct HomeWindow {
  AppWorld world;
  QString user;
  FakeFilePicker picker;
  HomeShell *shell = nullptr;

  // In the interface language `language` when given.
  explicit HomeWindow(const char *language = nullptr) {
    user = world.signIn();
    world.filePicker = &picker;
    world.start();
    if (language) world.app->settings()->setLocale(LocaleId(QString::fromLatin1(language)));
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
    newNote();
  }
  // Opens a new note in a tab of its own, as the new-note button does.
  void newNote() {
    const EditorPage *before = page();
    await(shell->controller().createNote());
    EXPECT_TRUE(QTest::qWaitFor([this, before] { return editor() != nullptr && page() != before; }, 5000));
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
  EditorPage *page() const { return qobject_cast<EditorPage *>(shell->editorPane()->stack()->currentWidget()); }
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

// Two lines with three cats typed into the new note, then Ctrl+H: the open find bar.
NoteFindBar *findAmongCats(HomeWindow &w) {
  w.clickIntoNote();
  w.type(QStringLiteral("the cat sat"));
  w.key(Qt::Key_Return);
  w.type(QStringLiteral("a cat and a cat"));
  w.key(Qt::Key_H, QStringLiteral("h"), Qt::ControlModifier);
  return openNoteFindBar();
}

// The find bar stands still while its count comes and goes, in either language, so that a click
// aimed at its replace field lands there; the count follows the note, an undo of "Replace all"
// included.
TEST(TypingInTheHomeWindow, TheFindBarKeepsItsPlaceAndItsCountFollowsTheNote) {
  for (const char *language : {"en", "de"}) {
    SCOPED_TRACE(language);
    HomeWindow w(language);
    const std::unique_ptr<AppLocalizations> texts = lookupAppLocalizations(LocaleId(QString::fromLatin1(language)));
    const AppLocalizations &t = *texts;
    NoteFindBar *bar = findAmongCats(w);
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(w.focus(), bar->findField());
    const QRect place = bar->geometry();
    const QPoint replaceFieldAt = bar->replaceField()->mapToGlobal(bar->replaceField()->rect().center());

    struct Step {
      const char *typed;
      QString counter;
    };
    const Step steps[] = {{"c", t.findCounter(1, 3)}, {"atx", t.noResults()}, {"\b", t.findCounter(1, 3)}};
    for (const Step &step : steps) {
      if (QLatin1String(step.typed) == QLatin1String("\b")) w.key(Qt::Key_Backspace);
      else w.type(QString::fromLatin1(step.typed));
      EXPECT_EQ(bar->counter()->text(), step.counter);
      EXPECT_EQ(bar->geometry(), place) << "after " << step.typed << ": the bar moved";
    }

    // Where the replace field was seen when the bar opened, a click finds it.
    QWidget *window = w.shell->window();
    QWidget *under = window->childAt(window->mapFromGlobal(replaceFieldAt));
    ASSERT_EQ(under, bar->replaceField());
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFromGlobal(replaceFieldAt));
    ASSERT_EQ(w.focus(), bar->replaceField());
    w.type(QStringLiteral("dog"));
    w.world.clock.advance(5000);  // the replacement is an undo step of its own
    QTest::mouseClick(bar->replaceAllButton(), Qt::LeftButton);
    w.frame();
    EXPECT_EQ(w.text(Path{0}), QStringLiteral("the dog sat"));
    EXPECT_EQ(bar->counter()->text(), t.noResults());
    // The person takes it back in the note, the bar still open.
    w.clickIntoNote();
    ASSERT_EQ(w.focus(), w.editor());
    w.key(Qt::Key_Z, QStringLiteral("z"), Qt::ControlModifier);
    EXPECT_EQ(w.text(Path{1}), QStringLiteral("a cat and a cat"));
    EXPECT_EQ(bar->counter()->text(), t.findCounter(1, 3));
    EXPECT_EQ(bar->replaceField()->text(), QStringLiteral("dog")) << "the field's text stays";
    // A change typed into the note is counted too.
    w.state().updateSelectionWithReason(Selection::collapsed(Position(Path{0}, 0)), SelectionUpdateReason::uiEvent);
    w.editor()->setFocus();
    w.type(QStringLiteral("cat "));
    EXPECT_EQ(bar->counter()->text(), t.findCounter(1, 4));
    EXPECT_EQ(bar->geometry(), place);
  }
}

// A change of theme builds the note's editor again on the same content: the find bar stays open
// over the new one, where it stood, with the words in both fields, the match it stood on and the
// keyboard in the field that had it; typing on goes there.
TEST(TypingInTheHomeWindow, TheFindBarStaysOpenAcrossAChangeOfTheme) {
  const QPalette desktop = QApplication::palette();
  HomeWindow w;
  const AppLocalizations &t = viewTexts(nullptr);
  NoteFindBar *bar = findAmongCats(w);
  ASSERT_NE(bar, nullptr);
  w.type(QStringLiteral("cat"));
  QTest::mouseClick(bar->nextButton(), Qt::LeftButton);
  w.frame();
  ASSERT_EQ(bar->counter()->text(), t.findCounter(2, 3));
  QTest::mouseClick(bar->replaceField(), Qt::LeftButton);
  w.type(QStringLiteral("do"));
  const QRect place = bar->geometry();

  struct Change {
    ThemeMode mode;
    bool inFindField;  // else in the replace field
  };
  for (const Change change : {Change{ThemeMode::dark, false}, Change{ThemeMode::light, true}}) {
    const ThemeMode mode = change.mode;
    SCOPED_TRACE(mode == ThemeMode::dark ? "dark" : "light");
    QLineEdit *field = change.inFindField ? bar->findField() : bar->replaceField();
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() - 4, field->height() / 2));
    QPointer<EditorState> before(&w.state());
    w.world.app->settings()->setThemeMode(mode);
    ASSERT_TRUE(settleUntil(w.world.clock, 50, [&] { return !before && w.page() && w.page()->editorState(); }))
        << "the editor is built again";
    w.frame();
    bar = openNoteFindBar();
    ASSERT_NE(bar, nullptr) << "the find bar closed";
    EXPECT_EQ(bar->findField()->text(), QStringLiteral("cat"));
    EXPECT_TRUE(bar->replaceRowShown());
    EXPECT_EQ(bar->counter()->text(), t.findCounter(2, 3));
    EXPECT_EQ(w.state().selection(), Selection(Position(Path{1}, 2), Position(Path{1}, 5))) << "the second match";
    EXPECT_EQ(bar->geometry().topRight(), place.topRight());
    EXPECT_EQ(w.focus(), change.inFindField ? bar->findField() : bar->replaceField());
    w.type(QStringLiteral("g"));
  }
  EXPECT_EQ(bar->replaceField()->text(), QStringLiteral("dog"));
  EXPECT_EQ(bar->findField()->text(), QStringLiteral("catg")) << "typed on after the words, not over them";
  QApplication::setPalette(desktop);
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

// --- slash entries that ask something first: a dialog or the file picker ---

// The dialog that holds the window, once it has opened.
template <typename T = QDialog>
T *openModal() {
  T *found = nullptr;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        found = dynamic_cast<T *>(QApplication::activeModalWidget());
        return found && found->isVisible();
      },
      5000));
  // Shown is not yet active: the window system activates it and hands it the keyboard a few
  // events later, later still on a loaded machine.
  if (found) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == found; }, 5000));
  }
  return found;
}

void clickButtonOf(QDialog *dialog, QDialogButtonBox::ButtonRole role) {
  ASSERT_NE(dialog, nullptr);
  auto *buttons = dialog->findChild<QDialogButtonBox *>();
  ASSERT_NE(buttons, nullptr);
  for (QAbstractButton *button : buttons->buttons())
    if (buttons->buttonRole(button) == role) {
      QTest::mouseClick(button, Qt::LeftButton);
      return;
    }
  ADD_FAILURE() << "no button of role " << int(role);
}

// The top-level blocks as lines: a text block by its text, any other block by its type.
QStringList noteLines(const HomeWindow &w) {
  QStringList lines;
  for (const NodePtr &child : w.state().document().root()->children()) {
    const std::optional<Delta> delta = child->delta();
    lines << (delta && child->type() != QLatin1String("code") ? delta->toPlainText() : child->type());
  }
  return lines;
}

struct AskingInsert {
  const char *name;
  // Typed after "/" on a line of its own, or after "Hi " when `afterText`.
  QString filter;
  bool afterText;
  // Prepares the picker before the entry is chosen, or answers the dialog the entry opens.
  std::function<void(HomeWindow &)> answer;
  // The note's lines once "after" was typed where the caret is left.
  QStringList lines;
};

TEST(TypingInTheHomeWindow, AfterEveryInsertThatAsksTheKeyboardIsBackInTheNote) {
  const auto pick = [](const char *name, const char *bytes) {
    return [name, bytes](HomeWindow &w) {
      w.picker.answer = QList<PickedFile>{{QString::fromLatin1(name), QStringLiteral("/picked/") + name, QByteArray(bytes)}};
    };
  };
  const auto escape = [](HomeWindow &) {
    QDialog *dialog = openModal();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, Qt::Key_Escape);
  };
  const QList<AskingInsert> rows{
      {"formula saved", QStringLiteral("math"), false,
       [](HomeWindow &w) {
         auto *dialog = openModal<MathEditorDialog>();
         ASSERT_NE(dialog, nullptr);
         ASSERT_EQ(w.focus(), dialog->field());
         w.type(QStringLiteral("x^2"));
         clickButtonOf(dialog, QDialogButtonBox::AcceptRole);
       },
       {QStringLiteral("Intro"), QString(), QStringLiteral("math"), QStringLiteral("after")}},
      {"formula cancelled", QStringLiteral("math"), false,
       [](HomeWindow &w) { clickButtonOf(openModal<MathEditorDialog>(), QDialogButtonBox::RejectRole); },
       {QStringLiteral("Intro"), QStringLiteral("after")}},
      {"formula left with Escape", QStringLiteral("math"), true, escape,
       {QStringLiteral("Intro"), QStringLiteral("Hi after")}},
      {"location saved", QStringLiteral("location"), false,
       [](HomeWindow &w) {
         auto *dialog = openModal<LocationEditorDialog>();
         ASSERT_NE(dialog, nullptr);
         ASSERT_EQ(w.focus(), dialog->coordsField());
         w.type(QStringLiteral("52.379189, 4.899431"));
         clickButtonOf(dialog, QDialogButtonBox::AcceptRole);
       },
       {QStringLiteral("Intro"), QStringLiteral("location"), QStringLiteral("after")}},
      {"location cancelled", QStringLiteral("location"), false, escape, {QStringLiteral("Intro"), QStringLiteral("after")}},
      {"image picked from disk", QStringLiteral("img"), false, pick("photo.png", "\x89PNG"),
       {QStringLiteral("Intro"), QStringLiteral("attachment"), QStringLiteral("after")}},
      {"image picker cancelled", QStringLiteral("img"), false, [](HomeWindow &w) { w.picker.answer.reset(); },
       {QStringLiteral("Intro"), QStringLiteral("after")}},
      {"file attached after text", QStringLiteral("bijlage"), true, pick("notes.txt", "twelve bytes"),
       {QStringLiteral("Intro"), QStringLiteral("Hi "), QStringLiteral("attachment"), QStringLiteral("after")}},
      {"web link inserted", QStringLiteral("url"), true,
       [](HomeWindow &w) {
         auto *dialog = openModal<LinkDialog>();
         ASSERT_NE(dialog, nullptr);
         w.type(QStringLiteral("site"));
         dialog->urlField()->setFocus();
         w.type(QStringLiteral("example.org"));
         QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
       },
       {QStringLiteral("Intro"), QStringLiteral("Hi siteafter")}},
      {"web link cancelled", QStringLiteral("url"), true, escape, {QStringLiteral("Intro"), QStringLiteral("Hi after")}},
      {"note link chosen", QStringLiteral("note link"), true,
       [](HomeWindow &w) {
         QDialog *dialog = openModal();
         ASSERT_NE(dialog, nullptr);
         auto *list = dialog->findChild<QListWidget *>();
         ASSERT_NE(list, nullptr);
         ASSERT_TRUE(QTest::qWaitFor([&] { return list->count() > 0 && list->item(0)->flags() != Qt::NoItemFlags; }, 5000));
         QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
       },
       {QStringLiteral("Intro"), QStringLiteral("Hi Untitledafter")}},
      {"note link cancelled", QStringLiteral("note link"), true, escape,
       {QStringLiteral("Intro"), QStringLiteral("Hi after")}},
      {"emoji picked", QStringLiteral("emoji"), true,
       [](HomeWindow &w) {
         auto *dialog = openModal<EmojiPickerDialog>();
         ASSERT_NE(dialog, nullptr);
         QTest::keyClicks(dialog->searchField(), QStringLiteral("cat"));
         ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->grid()->model()->rowCount() > 0; }, 5000));
         const QModelIndex first = dialog->grid()->model()->index(0, 0);
         w.shell->setProperty("emoji", first.data(Qt::UserRole));
         QTest::mouseClick(dialog->grid()->viewport(), Qt::LeftButton, {}, dialog->grid()->visualRect(first).center());
       },
       {QStringLiteral("Intro"), QStringLiteral("Hi <emoji>after")}},
      {"emoji picker cancelled", QStringLiteral("emoji"), true, escape,
       {QStringLiteral("Intro"), QStringLiteral("Hi after")}},
      {"date chosen", QStringLiteral("datum"), true,
       [](HomeWindow &) {
         QDialog *dialog = openModal();
         ASSERT_NE(dialog, nullptr);
         QTest::keyClick(dialog, Qt::Key_Return);
       },
       {QStringLiteral("Intro"), QStringLiteral("Hi <date>after")}},
      {"date cancelled", QStringLiteral("datum"), true, escape, {QStringLiteral("Intro"), QStringLiteral("Hi after")}},
  };
  HomeWindow w;
  bool first = true;
  for (const AskingInsert &row : rows) {
    SCOPED_TRACE(row.name);
    if (!first) w.newNote();
    first = false;
    w.clickIntoNote();
    w.type(QStringLiteral("Intro"));
    w.key(Qt::Key_Return);
    if (row.afterText) w.type(QStringLiteral("Hi "));
    const bool picker = row.filter == QLatin1String("img") || row.filter == QLatin1String("bijlage");
    if (picker) row.answer(w);
    w.type(QStringLiteral("/") + row.filter);
    ASSERT_NE(openSlashMenuCard(), nullptr);
    // Some dialogs run their own loop: the answer comes from inside it once the dialog is shown.
    bool answered = picker;
    QTimer answering;
    QObject::connect(&answering, &QTimer::timeout, [&] {
      if (!QApplication::activeModalWidget() || answered) return;
      answered = true;
      answering.stop();
      row.answer(w);
    });
    if (!picker) answering.start(10);
    w.key(Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 5000)) << "the dialog opened";
    if (picker && w.picker.answer) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return noteLines(w).contains(QStringLiteral("attachment")); }, 5000));
    }
    w.frame();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the dialog is gone";
    EXPECT_TRUE(w.editor()->isAncestorOf(w.focus()) || w.focus() == w.editor()) << "the note has the keyboard";
    w.type(QStringLiteral("after"));
    QStringList expected = row.lines;
    expected.replaceInStrings(QStringLiteral("<emoji>"), w.shell->property("emoji").toString());
    QStringList lines = noteLines(w);
    if (expected.last().contains(QStringLiteral("<date>"))) {
      // The moment's text stands between what was there and what was typed after it.
      const QString line = lines.value(1);
      EXPECT_TRUE(line.startsWith(QStringLiteral("Hi ")) && line.endsWith(QStringLiteral("after")) && line.size() > 10)
          << line.toStdString();
      expected[1] = line;
    }
    // The trailing empty line the page keeps after a block is not part of what was asked.
    if (lines.size() == expected.size() + 1 && lines.last().isEmpty()) lines.removeLast();
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(w.caretShown());
    if (row.filter == QLatin1String("math") && !row.afterText && expected.contains(QStringLiteral("math"))) {
      NodePtr math;
      for (const NodePtr &child : w.state().document().root()->children())
        if (child->type() == QLatin1String("math")) math = child;
      ASSERT_NE(math, nullptr);
      EXPECT_EQ(math->attributes().value("formula", ""), "x^2");
    }
  }
}

// A picture picked at the end of a note longer than the window: the view follows to the picture
// and to the caret after it.
TEST(TypingInTheHomeWindow, APicturePickedAtTheEndOfALongNoteIsScrolledTo) {
  HomeWindow w;
  w.clickIntoNote();
  w.typeLines(40);
  w.picker.answer = QList<PickedFile>{{QStringLiteral("photo.png"), QStringLiteral("/picked/photo.png"), QByteArray("\x89PNG")}};
  w.type(QStringLiteral("/img"));
  w.key(Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return noteLines(w).contains(QStringLiteral("attachment")); }, 5000));
  w.frame();
  w.type(QStringLiteral("after"));
  const QStringList lines = noteLines(w);
  const qsizetype image = lines.indexOf(QStringLiteral("attachment"));
  ASSERT_GE(image, 40);
  EXPECT_EQ(lines.value(image + 1), QStringLiteral("after"));
  EXPECT_TRUE(w.caretShown()) << "the view follows the caret below the picture";
}

// --- the title of a new note, and the marks a Markdown note keeps ---

TEST(TypingInTheHomeWindow, ANewNotesTitleIsUntitledAndAClearedTitleShowsTheHintAndTheListNamesItUntitled) {
  HomeWindow w;
  auto *title = w.shell->findChild<NoteTitleField *>(QStringLiteral("noteTitle"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), QStringLiteral("Untitled")) << "a new note is stored as untitled";
  EXPECT_EQ(title->placeholderText(), QStringLiteral("Untitled"));
  // A click into the field, all of it chosen and typing over it gives only what was typed.
  QTest::mouseClick(title, Qt::LeftButton, {}, title->rect().center());
  w.frame();
  ASSERT_EQ(w.focus(), title);
  w.key(Qt::Key_A, QStringLiteral("a"), Qt::ControlModifier);
  w.type(QStringLiteral("Big"));
  EXPECT_EQ(title->text(), QStringLiteral("Big"));
  const QString id = w.shell->controller().selectedNote()->id;
  const auto stored = [&] {
    const QList<NoteMeta> notes = await(w.shell->controller().repo().notes()->fetchNotesByIds({id}));
    return notes.isEmpty() ? QStringLiteral("(none)") : notes.first().title;
  };
  w.world.clock.advance(800);
  EXPECT_TRUE(QTest::qWaitFor([&] { return stored() == QLatin1String("Big"); }, 2000)) << stored().toStdString();
  // Cleared again: stored empty, the hint shows, the note list shows its untitled text.
  w.key(Qt::Key_A, QStringLiteral("a"), Qt::ControlModifier);
  w.key(Qt::Key_Backspace);
  EXPECT_EQ(title->text(), QString());
  w.world.clock.advance(800);
  EXPECT_TRUE(QTest::qWaitFor([&] { return stored().isEmpty(); }, 2000)) << stored().toStdString();
  QAbstractItemModel *list = nullptr;
  for (QListView *view : w.shell->findChildren<QListView *>())
    if (dynamic_cast<NoteListModel *>(view->model())) list = view->model();
  ASSERT_NE(list, nullptr);
  // The list follows the stored title once the store tells it.
  QStringList rows;
  const auto listed = [&] {
    rows.clear();
    for (int row = 0; row < list->rowCount(); ++row) rows << list->index(row, 0).data().toString();
    return rows.contains(QStringLiteral("Untitled"));
  };
  EXPECT_TRUE(QTest::qWaitFor(listed, 2000)) << rows.join(QLatin1Char('|')).toStdString();
  EXPECT_FALSE(rows.contains(QString()));
}

// A long title wraps and the field grows up to three lines, then scrolls; Enter and the line
// breaks of pasted text put none into the title.
TEST(TypingInTheHomeWindow, ALongTitleWrapsOverAtMostThreeLinesAndTakesNoLineBreaks) {
  HomeWindow w;
  auto *title = w.shell->findChild<NoteTitleField *>(QStringLiteral("noteTitle"));
  ASSERT_NE(title, nullptr);
  QTest::mouseClick(title, Qt::LeftButton, {}, title->rect().center());
  w.frame();
  ASSERT_EQ(w.focus(), title);
  w.key(Qt::Key_A, QStringLiteral("a"), Qt::ControlModifier);  // over the stored "Untitled"
  const int oneLine = title->height();
  const int line = title->fontMetrics().lineSpacing();
  w.type(QStringLiteral("Plans"));
  w.key(Qt::Key_Return);
  EXPECT_EQ(title->text(), QStringLiteral("Plans"));
  EXPECT_EQ(title->height(), oneLine);
  QString pasted;
  for (int i = 0; i < 16; ++i) pasted += QStringLiteral(" for the garden\r\n");
  QApplication::clipboard()->setText(pasted);
  w.key(Qt::Key_V, QStringLiteral("v"), Qt::ControlModifier);
  EXPECT_FALSE(title->text().contains(QLatin1Char('\n')) || title->text().contains(QLatin1Char('\r')));
  EXPECT_TRUE(title->text().startsWith(QStringLiteral("Plans for the garden for the garden")));
  EXPECT_GE(title->lineCount(), 4);
  EXPECT_EQ(title->height(), oneLine + 2 * line) << "three lines at most";
  EXPECT_EQ(w.shell->controller().selectedNote()->title, title->text());
  // Shortened again, the field shrinks back to one line.
  w.key(Qt::Key_A, QStringLiteral("a"), Qt::ControlModifier);
  w.type(QStringLiteral("Short"));
  EXPECT_EQ(title->text(), QStringLiteral("Short"));
  EXPECT_EQ(title->height(), oneLine);
}

TEST(TypingInTheHomeWindow, AMarkdownNoteTakesOnlyTheMarksItsFormatKeeps) {
  HomeWindow w;
  ShellController &controller = w.shell->controller();
  const NoteMeta meta = await(controller.repo().createNote(std::nullopt, QStringLiteral("Markdown")));
  await(controller.repo().notes()->updateNote(meta.id, Json{{"markdown", "alpha beta"}}));
  await(controller.selectNote(meta));
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.page() && w.editor() && controller.selectedNote()->id == meta.id; }, 5000));
  w.frame();
  w.clickIntoNote();
  w.key(Qt::Key_End);
  // "beta" selected with the keyboard, then every mark key a rich note has.
  for (int i = 0; i < 4; ++i) w.key(Qt::Key_Left, {}, Qt::ShiftModifier);
  const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
  w.key(Qt::Key_H, QStringLiteral("H"), ctrlShift);  // highlight
  w.key(Qt::Key_U, QStringLiteral("u"), Qt::ControlModifier);  // underline
  w.key(Qt::Key_M, QStringLiteral("m"), Qt::ControlModifier);  // the mark style
  w.key(Qt::Key_B, QStringLiteral("b"), Qt::ControlModifier);  // bold: the format keeps it
  const Json delta = w.state().getNodeAtPath(Path{0})->toJson()["data"]["delta"];
  EXPECT_EQ(w.text(Path{0}), QStringLiteral("alpha beta"));
  for (const Json &op : delta) {
    const Json attributes = op.value("attributes", Json::object());
    for (const char *dropped : {"bg_color", "underline", "font_color"})
      EXPECT_FALSE(attributes.contains(dropped)) << dropped << " in " << delta.dump();
  }
  const std::optional<Json> saved = w.page()->contentToSave();
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->value("markdown", ""), "alpha **beta**\n");
}


// The text of a stored note's first block.
std::string firstBlockText(const Json &content) {
  std::string text;
  if (!content.contains("document")) return text;
  for (const Json &op : content["document"]["children"][0]["data"]["delta"]) text += op.value("insert", "");
  return text;
}

// A long note opens on its first screen while the rest of it is read: what a person types there
// at once, clicked into from the note list, is stored in order at the place clicked with the whole
// note after it, whether the note is saved after the pause or its tab is closed at once.
TEST(TypingInTheHomeWindow, WhatIsTypedIntoALongNoteBeforeItIsReadWholeIsStoredWithTheWholeNote) {
  // Long enough that the page shows its first screen well before the rest has been read.
  const int blocks = 30000;
  Json children = Json::array();
  for (int i = 0; i < blocks; ++i)
    children.push_back({{"type", "paragraph"}, {"data", {{"delta", Json::array({{{"insert", "p" + std::to_string(i)}}})}}}});
  const Json content{{"document", {{"type", "page"}, {"children", std::move(children)}}}};
  struct Case {
    const char *name;
    std::function<void(HomeWindow &)> after;
  };
  const Case cases[] = {
      {"saved after the pause", [](HomeWindow &w) { w.world.clock.advance(NoteSession::saveDelayMs); }},
      {"the tab closed at once", [](HomeWindow &w) { w.key(Qt::Key_W, QStringLiteral("w"), Qt::ControlModifier); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    HomeWindow w;
    ShellController &controller = w.shell->controller();
    const NoteMeta meta = await(controller.repo().createNote(std::nullopt, QStringLiteral("Long")));
    await(controller.repo().notes()->updateNote(meta.id, content));
    // Another note first, so that the long one is opened by its click.
    w.newNote();
    QListView *list = nullptr;
    for (QListView *view : w.shell->findChildren<QListView *>())
      if (dynamic_cast<NoteListModel *>(view->model())) list = view;
    ASSERT_NE(list, nullptr);
    QModelIndex row;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          for (int r = 0; r < list->model()->rowCount() && !row.isValid(); ++r)
            if (list->model()->index(r, 0).data().toString() == QLatin1String("Long")) row = list->model()->index(r, 0);
          return row.isValid();
        },
        5000));
    list->scrollTo(row);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.page() && w.editor() && controller.selectedNote()->id == meta.id; }, 5000));
    ASSERT_TRUE(w.page()->awaitsRestOfNote());
    w.click(QPoint(120, 10));
    w.type(QStringLiteral("abc"));
    c.after(w);
    Json stored;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          stored = await(controller.repo().notes()->fetchNoteContent(meta.id));
          return firstBlockText(stored) == "p0abc";
        },
        10000))
        << firstBlockText(stored);
    ASSERT_EQ(stored["document"]["children"].size(), std::size_t(blocks));
    EXPECT_EQ(stored["document"]["children"][blocks - 1]["data"]["delta"][0]["insert"], "p" + std::to_string(blocks - 1));
  }
}

}  // namespace typing_in_home_window_test
