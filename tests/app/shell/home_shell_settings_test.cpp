// The user's settings, marks, note links and the table of contents as a person reaches them in the
// home window: a switch of the settings page changes the note that is open, keys and clicks in
// the editor do what their menus and buttons say.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include "app/blocks/gated_image_block.h"
#include "app/blocks/heading_with_children.h"
#include "app/blocks/toc_block.h"
#include "app/editing/format_dialogs.h"
#include "app/data/notes_repo.h"
#include "app/editing/note_links.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "engine/l10n/locale_id.h"
#include "app/page/editor_format_bar.h"
#include "app/page/editor_page.h"
#include "app/page/page_builders.h"
#include "app/settings/app_settings.h"
#include "app/settings_screen/settings_screen.h"
#include "app/shell/editor_pane.h"
#include "app/shell/home_shell.h"
#include "app/shell/shell_controller.h"
#include "app/shell/shell_repo.h"
#include "app/note_session/tabs_controller.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_style.h"
#include "app/widgets/app_switch.h"
#include "engine/core/location/selection.h"
#include "engine/editor/block_component/base_component/text_block_component_view.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/editor/extensions/node_extensions.h"
#include "engine/editor/toolbar/floating_toolbar.h"
#include "engine/editor_state/editor_state.h"
#include "tests/app/shell/app_world.h"
#include "tests/support/settle.h"

namespace home_shell_settings_test {

// The home window of a signed-in user with one note open.
struct OpenNote {
  AppWorld w;
  std::unique_ptr<HomeShell> shell;
  NoteMeta note;

  explicit OpenNote(const Json &blocks, QSize size = QSize(1400, 900)) {
    const QString user = w.signIn();
    w.start();
    shell.reset(makeHomeShell(*w.app->services(), *w.app->settings(), user, AppChrome{}));
    // The window's language, as the application puts it above the home window.
    new LocalizationScope(LocaleId(QStringLiteral("en")), shell.get());
    applyAppTheme(shell.get(), buildAppTheme(Brightness::light));
    shell->resize(size);
    shell->show();
    settle([this] { return controller().state().bootstrapped; }, true);
    note = open(blocks, QStringLiteral("Settings"));
  }
  ShellController &controller() const { return shell->controller(); }
  AppSettings &settings() const { return *w.app->settings(); }
  NoteMeta open(const Json &blocks, const QString &title) {
    const NoteMeta made = await(controller().repo().createNote(std::nullopt, title));
    const Json content{{"document", {{"type", "page"}, {"children", blocks}}}};
    await(controller().repo().notes()->updateNote(made.id, content));
    await(controller().selectNote(made));
    // Open and drawn: the block views are there.
    settle([this] { return page() && page()->editor() && view({0}); });
    return made;
  }
  // Lets the store, the backend and the clock-driven start-up cover answer.
  void settle(const std::function<bool()> &done, bool advanceClock = false) {
    ASSERT_TRUE(advanceClock ? settleUntil(w.clock, 100, done) : settleUntil(done));
  }
  void frames() {
    for (int i = 0; i < 6; ++i) {
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  EditorPage *page() const { return qobject_cast<EditorPage *>(shell->editorPane()->stack()->currentWidget()); }
  EditorState &state() const { return *page()->editorState(); }
  TesselEditor &editor() const { return *page()->editor(); }
  NodePtr node(const Path &path) const { return state().getNodeAtPath(path); }
  BlockView *view(const Path &path) const {
    const NodePtr n = node(path);
    return n ? NodeExtensions::context(*n, state()) : nullptr;
  }
  // Where a person points at character `offset` of a text block, in the viewport.
  QPoint pointAt(const Path &path, int offset) const {
    auto *text = dynamic_cast<TextBlockComponentView *>(view(path));
    if (!text) return {};
    const std::optional<QRectF> caret = text->richText().getCursorRectInPosition(Position(path, offset));
    return caret ? text->richText().localToGlobal(caret->center()).toPoint() + QPoint(3, 0) : QPoint();
  }
  // The block as drawn now, without a caret blinking in it.
  QImage drawn(const Path &path) {
    state().updateSelectionWithReason(std::nullopt, SelectionUpdateReason::uiEvent);
    frames();
    const NodePtr n = node(path);
    return n ? editor().viewport()->grab(NodeExtensions::rect(*n, state()).toRect()).toImage() : QImage();
  }
  void select(const Path &path, int start, int end) {
    // The editor has the keyboard, as after a click into it.
    editor().setFocus();
    frames();
    state().updateSelectionWithReason(Selection::single(path, start, end), SelectionUpdateReason::uiEvent);
    frames();
  }
  void key(int key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&editor(), &press);
    frames();
  }
  // The settings page from the account menu: flips the switch titled `title`, then goes back.
  void flipSetting(const QString &title) {
    controller().onAccountMenu(QStringLiteral("settings"));
    frames();
    SettingsScreen *screen = nullptr;
    for (SettingsScreen *shown : shell->findChildren<SettingsScreen *>())
      if (shown->isVisible()) screen = shown;
    ASSERT_NE(screen, nullptr);
    AppSwitch *box = nullptr;
    for (AppSwitch *b : screen->findChildren<AppSwitch *>())
      if (b->accessibleName() == title) box = b;
    ASSERT_NE(box, nullptr) << title.toStdString();
    QTest::mouseClick(box, Qt::LeftButton);
    frames();
    // The settings page's own back arrow closes it.
    QWidget *back = nullptr;
    for (QWidget *shown : shell->findChildren<QWidget *>(QStringLiteral("settingsBack")))
      if (shown->isVisible()) back = shown;
    ASSERT_NE(back, nullptr);
    QTest::mouseClick(back, Qt::LeftButton);
    frames();
  }
  QToolButton *barButton(const QString &tooltip) const {
    EditorFormatBar *bar = shell->editorPane()->formatBar();
    if (!bar) return nullptr;
    for (QToolButton *b : bar->buttons())
      if (b->toolTip() == tooltip) return b;
    return nullptr;
  }
  Json attributesAt(const Path &path, int index) const {
    const Json ops = node(path)->toJson()["data"]["delta"];
    return ops.at(index).value("attributes", Json::object());
  }
};

const AppLocalizations &english() { return viewTexts(nullptr); }

Json paragraph(const std::string &text) { return Json{{"type", "paragraph"}, {"data", {{"delta", {{{"insert", text}}}}}}}; }

TEST(HomeShellSettings, EverySwitchOfTheEditorSectionsChangesTheOpenNoteAtOnce) {
  OpenNote s(Json::parse(R"([
    {"type":"todo_list","data":{"delta":[{"insert":"done thing"}],"checked":true}},
    {"type":"image","data":{"url":"https://example.org/a.png"}},
    {"type":"todo_list","data":{"delta":[{"insert":"first"}],"checked":false}},
    {"type":"todo_list","data":{"delta":[{"insert":"second"}],"checked":false}},
    {"type":"paragraph","data":{"delta":[{"insert":"after"}]}}])"));
  // Each row: the switch, and what a person sees of the open note before and after.
  struct Row {
    QString title;
    std::function<QString()> look;
  };
  auto image = [&] {
    return dynamic_cast<ExternalImageLinkWidget *>(s.view({1})) ? QStringLiteral("link card") : QStringLiteral("image");
  };
  auto pixels = [&](Path path) {
    return [&s, path] {
      const QImage drawn = s.drawn(path);
      return QString::number(qHashBits(drawn.constBits(), size_t(drawn.sizeInBytes())));
    };
  };
  auto bar = [&] {
    EditorFormatBar *b = s.shell->editorPane()->formatBar();
    return b && b->isVisible() ? QStringLiteral("pinned bar") : QStringLiteral("floating toolbar");
  };
  const AppLocalizations &t = english();
  const QList<Row> rows{
      {t.pinFormatBar(), bar},
      {t.settingExternalImages(), image},
      {t.settingStrikethrough(), pixels({0})},
      {t.settingDimChecked(), pixels({0})},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.title.toStdString());
    const QString before = row.look();
    s.flipSetting(row.title);
    EXPECT_NE(row.look(), before);
    s.flipSetting(row.title);
    EXPECT_EQ(row.look(), before) << "switching back";
  }
  EXPECT_EQ(bar(), QStringLiteral("pinned bar")) << "pinned by default";

  // "Move checked tasks down": the checked item goes below the open to-dos that follow it.
  s.flipSetting(t.settingSinkChecked());
  const QRectF first = NodeExtensions::rect(*s.node({2}), s.state());
  QTest::mouseClick(s.editor().viewport(), Qt::LeftButton, {}, QPoint(int(first.left()) + 14, int(first.center().y())));
  s.settle([&] { return s.node({3})->toJson()["data"]["delta"][0]["insert"] == "first"; });
  EXPECT_EQ(s.node({3})->toJson()["data"]["checked"], true);
  EXPECT_EQ(s.node({4})->type(), QStringLiteral("paragraph"));
}

// Ctrl+Enter on a to-do follows the same setting as its checkbox.
struct CtrlEnterCase {
  const char *name;
  bool sink;
  std::vector<std::string> order;  // the texts of the blocks after the key
  Path caret;                      // where the caret is then: with the checked item
};

class CtrlEnterOnATodo : public ::testing::TestWithParam<CtrlEnterCase> {};

TEST_P(CtrlEnterOnATodo, ChecksItAndSinksItBelowTheOpenOnesWhenSet) {
  OpenNote s(Json::parse(R"([
    {"type":"todo_list","data":{"delta":[{"insert":"first"}],"checked":false}},
    {"type":"todo_list","data":{"delta":[{"insert":"second"}],"checked":false}},
    {"type":"todo_list","data":{"delta":[{"insert":"third"}],"checked":false}},
    {"type":"paragraph","data":{"delta":[{"insert":"after"}]}}])"));
  if (GetParam().sink) s.flipSetting(english().settingSinkChecked());
  ASSERT_EQ(s.settings().values().sinkCheckedTodos, GetParam().sink);
  s.select({0}, 2, 2);
  s.key(Qt::Key_Return, Qt::ControlModifier);
  auto order = [&] {
    std::vector<std::string> texts;
    for (int i = 0; i < 4; ++i) texts.push_back(s.node({i})->toJson()["data"]["delta"][0]["insert"].get<std::string>());
    return texts;
  };
  s.settle([&] { return order() == GetParam().order; });
  EXPECT_EQ(order(), GetParam().order);
  EXPECT_EQ(s.node(GetParam().caret)->toJson()["data"]["checked"], true);
  ASSERT_TRUE(s.state().selection().has_value());
  EXPECT_EQ(s.state().selection()->end().path(), GetParam().caret);
  EXPECT_EQ(s.state().selection()->end().offset(), 2);
}

INSTANTIATE_TEST_SUITE_P(HomeShellSettings, CtrlEnterOnATodo,
                         ::testing::Values(CtrlEnterCase{"sinks", true, {"second", "third", "first", "after"}, {2}},
                                           CtrlEnterCase{"stays", false, {"first", "second", "third", "after"}, {0}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(HomeShellSettings, ANarrowWindowShowsTheFormatBarEvenWhenItIsNotPinned) {
  OpenNote s(Json::array({paragraph("some text")}));
  s.flipSetting(english().pinFormatBar());
  ASSERT_FALSE(s.settings().values().formatBarPinned);
  EditorFormatBar *bar = s.shell->editorPane()->formatBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(bar->isVisible());
  s.shell->resize(700, 900);
  s.frames();
  EXPECT_TRUE(s.shell->editorPane()->formatBar()->isVisible());
  // Its buttons work on the note: bold on the selected word.
  s.select({0}, 0, 4);
  QToolButton *bold = s.barButton(english().tbBold());
  ASSERT_NE(bold, nullptr);
  QTest::mouseClick(bold, Qt::LeftButton);
  EXPECT_EQ(s.attributesAt({0}, 0).value("bold", false), true);
}

// With the bar unpinned, the floating toolbar goes when the window is made narrow (the pinned bar
// stands in) and comes back when it is widened again.
TEST(HomeShellSettings, TheFloatingToolbarFollowsTheWindowAsItIsResized) {
  OpenNote s(Json::array({paragraph("some text here")}));
  s.flipSetting(english().pinFormatBar());
  ASSERT_FALSE(s.settings().values().formatBarPinned);
  ASSERT_NE(s.page()->findChild<FloatingToolbar *>(), nullptr);
  s.shell->resize(700, 900);
  s.frames();
  EXPECT_EQ(s.page()->findChild<FloatingToolbar *>(), nullptr);
  EXPECT_TRUE(s.shell->editorPane()->formatBar()->isVisible());
  s.shell->resize(1400, 900);
  s.frames();
  EXPECT_FALSE(s.shell->editorPane()->formatBar()->isVisible());
  auto *floating = s.page()->findChild<FloatingToolbar *>();
  ASSERT_NE(floating, nullptr);
  s.select({0}, 0, 4);
  s.settle([&] { return floating->isToolbarShown(); });
}

// Beside the sidebar and the note list, the pinned bar of a 1100 px window is narrower than
// 720 px; the window is not narrow, so the bar shows every button and no "more" button.
TEST(HomeShellSettings, ThePinnedBarOfAWideWindowShowsAllItsButtons) {
  OpenNote s(Json::array({paragraph("some text")}), QSize(1100, 800));
  EditorFormatBar *bar = s.shell->editorPane()->formatBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->isVisible());
  ASSERT_LT(bar->width(), 720);
  for (const QString &tip : {english().tbBulletList(), english().linkTooltip(), english().insertEmoji(),
                             english().tbAlignJustify()}) {
    QToolButton *button = s.barButton(tip);
    ASSERT_NE(button, nullptr) << tip.toStdString();
    EXPECT_TRUE(button->isVisible()) << tip.toStdString();
  }
  for (QToolButton *button : bar->findChildren<QToolButton *>())
    if (!bar->buttons().contains(button)) { EXPECT_FALSE(button->isVisible()) << "the more-formatting button"; }
}

// Without a selection the bar is drawn faded, not greyed, and the pointer goes through it.
TEST(HomeShellSettings, WithoutASelectionThePinnedBarIsFadedAndLetsThePointerThrough) {
  OpenNote s(Json::array({paragraph("some text")}));
  EditorFormatBar *bar = s.shell->editorPane()->formatBar();
  ASSERT_NE(bar, nullptr);
  QToolButton *bold = s.barButton(english().tbBold());
  ASSERT_NE(bold, nullptr);
  auto under = [&] { return bar->childAt(bold->mapTo(bar, bold->rect().center())); };
  // The bar follows at once (the focused editor puts its caret back later).
  s.state().updateSelectionWithReason(std::nullopt, SelectionUpdateReason::uiEvent);
  auto *fade = qobject_cast<QGraphicsOpacityEffect *>(bold->parentWidget()->graphicsEffect());
  ASSERT_NE(fade, nullptr);
  EXPECT_TRUE(fade->isEnabled());
  EXPECT_DOUBLE_EQ(fade->opacity(), 0.4);
  EXPECT_TRUE(bold->isEnabled()) << "drawn as it is, only faded";
  EXPECT_NE(under(), bold);
  s.select({0}, 0, 4);
  EXPECT_FALSE(fade->isEnabled());
  EXPECT_EQ(under(), bold);
  QTest::mouseClick(bold, Qt::LeftButton);
  EXPECT_EQ(s.attributesAt({0}, 0).value("bold", false), true);
}

// The paragraph button turns every selected block into a paragraph, also when the selection
// starts in one.
TEST(HomeShellSettings, TheParagraphButtonConvertsASelectionFromAParagraphIntoAHeading) {
  OpenNote s(Json::parse(R"([
    {"type":"paragraph","data":{"delta":[{"insert":"intro"}]}},
    {"type":"heading","data":{"level":2,"delta":[{"insert":"Title"}]}},
    {"type":"todo_list","data":{"delta":[{"insert":"task"}],"checked":true}}])"));
  s.editor().setFocus();
  s.frames();
  s.state().updateSelectionWithReason(Selection(Position({0}, 1), Position({2}, 2)), SelectionUpdateReason::uiEvent);
  s.frames();
  QToolButton *paragraphButton = s.barButton(english().tbParagraph());
  ASSERT_NE(paragraphButton, nullptr);
  QTest::mouseClick(paragraphButton, Qt::LeftButton);

  for (const Path &path : {Path{0}, Path{1}, Path{2}}) EXPECT_EQ(s.node(path)->type(), QStringLiteral("paragraph"));
  EXPECT_FALSE(s.node({2})->attributes().contains("checked"));
  EXPECT_EQ(s.node({1})->delta()->toPlainText(), QStringLiteral("Title"));
}

// The checklist button makes unchecked to-dos of every block it converts, ticked ones and blocks
// that carried a tick included; a second click makes paragraphs without a tick.
TEST(HomeShellSettings, TheChecklistButtonMakesUncheckedToDosOfWhatItConverts) {
  struct Case {
    const char *name;
    const char *blocks;
    Selection selection;
  };
  const Case cases[] = {
      {"from a paragraph over a ticked to-do and a bulleted item that carries a tick", R"([
        {"type":"paragraph","data":{"delta":[{"insert":"intro"}]}},
        {"type":"todo_list","data":{"delta":[{"insert":"done"}],"checked":true}},
        {"type":"bulleted_list","data":{"delta":[{"insert":"item"}],"checked":true}}])",
       Selection(Position({0}, 1), Position({2}, 2))},
      {"one bulleted item that carries a tick", R"([
        {"type":"bulleted_list","data":{"delta":[{"insert":"item"}],"checked":true}},
        {"type":"paragraph","data":{"delta":[{"insert":"after"}]}},
        {"type":"paragraph","data":{"delta":[{"insert":"end"}]}}])",
       Selection::collapsed(Position({0}, 2))},
  };
  OpenNote s(Json::array({paragraph("first")}));
  QToolButton *checklist = s.barButton(english().slashChecklist());
  ASSERT_NE(checklist, nullptr);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    s.open(Json::parse(c.blocks), QString::fromLatin1(c.name));
    const int converted = c.selection.end().path().first() + 1;
    s.editor().setFocus();
    s.frames();
    s.state().updateSelectionWithReason(c.selection, SelectionUpdateReason::uiEvent);
    s.frames();
    QTest::mouseClick(checklist, Qt::LeftButton);
    for (int i = 0; i < converted; ++i) {
      EXPECT_EQ(s.node({i})->type(), QStringLiteral("todo_list")) << i;
      EXPECT_EQ(s.node({i})->attributes().value("checked", Json()), false) << i;
    }
    // Again, now on a to-do: paragraphs without a tick.
    s.state().updateSelectionWithReason(c.selection, SelectionUpdateReason::uiEvent);
    s.frames();
    QTest::mouseClick(checklist, Qt::LeftButton);
    for (int i = 0; i < converted; ++i) {
      EXPECT_EQ(s.node({i})->type(), QStringLiteral("paragraph")) << i;
      EXPECT_FALSE(s.node({i})->attributes().contains("checked")) << i;
    }
  }
}

// The pinned bar stands in the note's header between the folder path and the title, in a box that
// scrolls once the bar is taller than 132 px.
TEST(HomeShellSettings, ThePinnedBarStandsBetweenTheFolderPathAndTheTitleInItsScrollingBox) {
  struct Case {
    const char *name;
    QSize window;
    bool expand;   // the narrow bar's more-formatting button clicked
    bool scrolls;  // the bar is taller than its box
  };
  const Case cases[] = {
      {"wide window", QSize(1400, 900), false, false},
      {"narrow window, folded to one line", QSize(380, 800), false, false},
      {"narrow window, all rows and the less button shown in the box", QSize(700, 800), true, false},
      {"narrower window, all rows shown, taller than the box", QSize(360, 800), true, true},
  };
  OpenNote s(Json::array({paragraph("some text")}));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    s.shell->resize(c.window);
    s.frames();
    EditorFormatBar *bar = s.shell->editorPane()->formatBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible());
    if (c.expand != bar->expanded()) {
      QToolButton *more = nullptr;
      for (QToolButton *b : bar->findChildren<QToolButton *>())
        if (b->isVisible() && b->toolTip() == (bar->expanded() ? english().tbLessFormatting() : english().tbMoreFormatting()))
          more = b;
      ASSERT_NE(more, nullptr);
      QTest::mouseClick(more, Qt::LeftButton);
      s.frames();
    }
    auto *box = qobject_cast<QScrollArea *>(bar->parentWidget() ? bar->parentWidget()->parentWidget() : nullptr);
    ASSERT_NE(box, nullptr) << "the bar stands in a scrolling box";
    auto *header = s.shell->findChild<QWidget *>(QStringLiteral("noteHeader"));
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->isAncestorOf(box)) << "in the note's header";
    auto top = [&](QWidget *w) { return w->mapTo(s.shell.get(), QPoint(0, 0)).y(); };
    auto *crumbs = s.shell->findChild<QWidget *>(QStringLiteral("breadcrumb"));
    auto *title = s.shell->findChild<QWidget *>(QStringLiteral("noteTitle"));
    ASSERT_TRUE(crumbs && title);
    if (crumbs->isVisible()) { EXPECT_GE(top(box), top(crumbs) + crumbs->height()) << "below the folder path"; }
    EXPECT_LE(top(box) + box->height(), top(title)) << "above the title";
    EXPECT_EQ(box->height(), std::min(bar->height(), 132));
    EXPECT_EQ(box->verticalScrollBar()->isVisible(), c.scrolls);
    EXPECT_EQ(bar->height() > 132, c.scrolls) << bar->height();
    // Every button shown lies whole on the bar's drawn part.
    for (QToolButton *b : bar->buttons())
      if (b->isVisible()) {
        EXPECT_TRUE(b->parentWidget()->rect().contains(b->geometry())) << b->toolTip().toStdString();
      }
  }
}

TEST(HomeShellSettings, StylesFromTheFormatDialogsReachTheOpenNote) {
  OpenNote s(Json::parse(R"([
    {"type":"heading","data":{"level":2,"delta":[{"insert":"Title"}]}},
    {"type":"paragraph","data":{"delta":[{"insert":"a "},{"insert":"web","attributes":{"href":"https://example.org"}}]}},
    {"type":"paragraph","data":{"delta":[{"insert":"a "},{"insert":"note","attributes":{"href":"marlowen://note/x1"}}]}}])"));
  auto *heading = dynamic_cast<HeadingWithChildrenWidget *>(s.view({0}));
  ASSERT_NE(heading, nullptr) << "the application's heading";
  EXPECT_EQ(heading->richText().rootPixelSize(), 24);
  HeadingStyle big;
  big.size = 40;
  s.settings().setHeadingStyles(HeadingStyles().withLevel(2, big));
  s.frames();
  heading = dynamic_cast<HeadingWithChildrenWidget *>(s.view({0}));
  ASSERT_NE(heading, nullptr);
  EXPECT_EQ(heading->richText().rootPixelSize(), 40);

  HeadingStyle red;
  red.color = 0xFFD32F2F;
  for (const auto &[path, set] : {std::pair<Path, void (AppSettings::*)(const HeadingStyle &)>{{1}, &AppSettings::setLinkStyle},
                                  {{2}, &AppSettings::setNoteLinkStyle}}) {
    const QImage before = s.drawn(path);
    (s.settings().*set)(red);
    s.frames();
    EXPECT_NE(s.drawn(path), before) << path.first();
  }
}

TEST(HomeShellSettings, MarksFollowTheUsersStyleThroughKeysAndTheFormatBar) {
  OpenNote s(Json::array({paragraph("alpha beta gamma")}));
  MarkStyle italic;
  italic.bold = false;
  italic.italic = true;
  s.settings().setMarkStyle(italic);

  // Ctrl+M puts the user's mark on the selection.
  s.select({0}, 0, 5);
  s.key(Qt::Key_M, Qt::ControlModifier);
  Json marked = s.attributesAt({0}, 0);
  EXPECT_EQ(marked.value("italic", false), true) << marked.dump();
  EXPECT_FALSE(marked.contains("bold")) << marked.dump();
  EXPECT_EQ(marked.value("marl_mark", false), true);

  // The pinned bar's highlight button does the same on another word.
  s.select({0}, 6, 10);
  QToolButton *mark = s.barButton(english().markToolbarTip());
  ASSERT_NE(mark, nullptr);
  QTest::mouseClick(mark, Qt::LeftButton);
  EXPECT_EQ(s.attributesAt({0}, 2).value("marl_mark", false), true) << s.node({0})->toJson().dump();

  // Ctrl+Shift+M and the bar's settings button open the mark style; a change there restyles
  // every mark of the note when it closes.
  for (const bool byKey : {true, false}) {
    SCOPED_TRACE(byKey ? "Ctrl+Shift+M" : "format bar");
    s.select({0}, 0, 1);
    if (byKey) {
      s.key(Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    } else {
      QToolButton *settings = s.barButton(english().markSettingsToolbarTip());
      ASSERT_NE(settings, nullptr);
      QTest::mouseClick(settings, Qt::LeftButton);
      s.frames();
    }
    MarkStyleDialog *dialog = nullptr;
    s.settle([&] {
      for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *d = dynamic_cast<MarkStyleDialog *>(top); d && d->isVisible()) dialog = d;
      return dialog != nullptr;
    });
    ASSERT_NE(dialog, nullptr);
    dialog->update([](MarkStyle style) {
      style.underline = !style.underline;
      return style;
    });
    dialog->reject();
    s.frames();
  }
  EXPECT_FALSE(s.settings().values().markStyle.underline) << "flipped twice";
  marked = s.attributesAt({0}, 0);
  EXPECT_EQ(marked.value("italic", false), true) << marked.dump();
  EXPECT_FALSE(marked.contains("underline")) << "restyled without the flag";
}

TEST(HomeShellSettings, MarkdownNotesHaveNoMarkKeys) {
  OpenNote s(Json::array({paragraph("alpha beta")}));
  // A note stored as Markdown.
  const NoteMeta md = await(s.controller().repo().createNote(std::nullopt, QStringLiteral("Markdown")));
  await(s.controller().repo().notes()->updateNote(md.id, Json{{"markdown", "alpha beta\n"}}));
  await(s.controller().selectNote(md));
  s.settle([&] { return s.page() && s.page()->editor() && s.controller().selectedNote()->id == md.id; });
  s.select({0}, 0, 5);
  s.key(Qt::Key_M, Qt::ControlModifier);
  EXPECT_FALSE(s.attributesAt({0}, 0).contains("marl_mark"));
}

TEST(HomeShellSettings, RightClickOnANoteLinkOffersTheNoteLinkMenu) {
  OpenNote s(Json::array({paragraph("start")}));
  const NoteMeta target = await(s.controller().repo().createNote(std::nullopt, QStringLiteral("Target")));
  const Json linked{{"type", "paragraph"},
                    {"data",
                     {{"delta",
                       {{{"insert", "see "}},
                        {{"insert", "the target"}, {"attributes", {{"href", toStd(noteLinkHref(target.id))}}}},
                        {{"insert", " here"}}}}}}};
  s.open(Json::array({linked, linked}), QStringLiteral("Linking"));
  ASSERT_EQ(s.controller().tabs().tabs().size(), 1);

  auto menu = [&]() -> QMenu * {
    for (QMenu *m : s.shell->findChildren<QMenu *>())
      if (m->isVisible()) return m;
    return nullptr;
  };
  auto rightClick = [&](const Path &path, int offset) {
    s.editor().setFocus();
    s.frames();
    QTest::mouseClick(s.editor().viewport(), Qt::RightButton, {}, s.pointAt(path, offset));
    s.frames();
  };
  auto choose = [&](QMenu *from, QAction *action) {
    QTest::mouseClick(from, Qt::LeftButton, {}, from->actionGeometry(action).center());
    s.frames();
  };
  // A right click on plain text gives the editor's own menu, not the note-link menu.
  rightClick({0}, 1);
  EXPECT_EQ(menu(), nullptr);

  rightClick({0}, 7);
  QMenu *shown = nullptr;
  s.settle([&] { return (shown = menu()) != nullptr; });
  QStringList texts;
  for (QAction *a : shown->actions()) texts << a->text();
  const AppLocalizations &t = english();
  EXPECT_EQ(texts, (QStringList{t.noteLinkMenuOpen(), t.noteLinkMenuOpenNewTab(), t.noteLinkMenuRemove()}));
  // Entries 40 px high.
  for (QAction *a : shown->actions()) EXPECT_EQ(shown->actionGeometry(a).height(), 40) << a->text().toStdString();
  EXPECT_EQ(s.state().selection(), Selection::single({0}, 4, 14)) << "the whole link is selected";
  // "Remove link" leaves the text without its link.
  choose(shown, shown->actions().last());
  EXPECT_EQ(s.node({0})->toJson()["data"]["delta"].size(), 1u) << s.node({0})->toJson().dump();

  // "Open in new tab" opens the linked note beside this one.
  rightClick({1}, 7);
  s.settle([&] { return (shown = menu()) != nullptr; });
  choose(shown, shown->actions().at(1));
  s.settle([&] { return s.controller().tabs().tabs().size() == 2; });
  EXPECT_EQ(s.controller().selectedNote()->id, target.id);
}

TEST(HomeShellSettings, TheTableOfContentsUnfoldsAndJumpsAndHeadingsKeepTheirChildren) {
  Json blocks = Json::parse(R"([
    {"type":"paragraph","data":{"delta":[{"insert":"top"}]}},
    {"type":"toc","data":{"collapsed":false}},
    {"type":"heading","data":{"level":1,"delta":[{"insert":"Folded"}],"collapsed":true}},
    {"type":"heading","data":{"level":2,"delta":[{"insert":"Hidden"}]}},
    {"type":"paragraph","data":{"delta":[{"insert":"under hidden"}]}}])");
  for (int i = 0; i < 40; ++i) blocks.push_back(paragraph("filler " + std::to_string(i)));
  blocks.push_back(Json::parse(R"({"type":"heading","data":{"level":1,"delta":[{"insert":"Far"}]}})"));
  blocks.push_back(paragraph("under far"));
  OpenNote s(blocks, QSize(1400, 700));
  auto *toc = dynamic_cast<TocBlockWidget *>(s.view({1}));
  ASSERT_NE(toc, nullptr);
  auto clickEntry = [&](int index) {
    auto *view = dynamic_cast<TocBlockWidget *>(s.view({1}));
    ASSERT_NE(view, nullptr);
    ASSERT_GT(view->entryRects().size(), index);
    const QPointF at = view->globalOrigin().value_or(QPointF()) + view->entryRects().at(index).second.center();
    s.editor().setFocus();
    s.frames();
    QTest::mouseClick(s.editor().viewport(), Qt::LeftButton, {}, at.toPoint());
    s.frames();
  };
  // "Hidden" lies in the folded section of "Folded": the click unfolds it and puts the caret there.
  clickEntry(1);
  EXPECT_EQ(s.node({2})->toJson()["data"].value("collapsed", false), false);
  EXPECT_EQ(s.state().selection(), Selection::collapsed(Position({3}, 0)));
  // "Far" lies below the window: the editor scrolls it into view.
  clickEntry(2);
  s.settle([&] {
    s.w.clock.advance(50);
    const QRectF far = NodeExtensions::rect(*s.node({45}), s.state());
    return !far.isEmpty() && far.top() >= 0 && far.bottom() <= s.editor().viewport()->height();
  });
  EXPECT_EQ(s.state().selection(), Selection::collapsed(Position({45}, 0)));

  // Tab under a heading makes the paragraph the heading's child, still shown below it.
  s.state().updateSelectionWithReason(Selection::collapsed(Position({46}, 0)), SelectionUpdateReason::uiEvent);
  s.frames();
  s.key(Qt::Key_Tab, Qt::NoModifier);
  ASSERT_EQ(s.node({45})->children().size(), 1u);
  s.frames();
  const NodePtr child = s.node({45, 0});
  BlockView *shown = NodeExtensions::context(*child, s.state());
  ASSERT_NE(shown, nullptr) << "the indented paragraph has a view";
  EXPECT_FALSE(NodeExtensions::rect(*child, s.state()).isEmpty());
}

}  // namespace home_shell_settings_test
