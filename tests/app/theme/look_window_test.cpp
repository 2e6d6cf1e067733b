// What a person sees in the real window, read off its rendered pixels in both themes and two
// languages: the sign-up page's boxes and buttons, a note's title, dialogs and a diagram being
// drawn; and the light or dark choice made before signing up, which the new account keeps.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolButton>

#include "app/auth/auth_gate.h"
#include "app/auth/auth_navigator.h"
#include "app/auth/auth_widgets.h"
#include "app/auth/login_screen.h"
#include "app/auth/register_screen.h"
#include "app/auth/simple_auth_screens.h"
#include "app/blocks/location_editor_dialog.h"
#include "app/blocks/math_editor_dialog.h"
#include "app/blocks/mermaid_block.h"
#include "app/data/notes_repo.h"
#include "app/editing/slash_menu_overlay.h"
#include "app/l10n/lookup_app_localizations.h"
#include "app/page/editor_page.h"
#include "app/settings/app_settings.h"
#include "app/shell/editor_pane.h"
#include "app/shell/home_shell.h"
#include "app/shell/note_title_field.h"
#include "app/shell/notelist/note_list_model.h"
#include "app/shell/notelist/note_list_view.h"
#include "app/shell/shell_controller.h"
#include "app/shell/shell_repo.h"
#include "app/startup/marlowen_app.h"
#include "app/widgets/app_chrome_actions.h"
#include "engine/core/location/selection.h"
#include "engine/editor/block_component/base_component/block_component_renderer.h"
#include "engine/editor/block_component/base_component/block_view.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/editor_state/editor_state.h"
#include "engine/l10n/locale_id.h"
#include "tests/app/shell/app_world.h"
#include "tests/app/shell/shell_on_screen.h"
#include "tests/app/theme/auth_on_screen.h"
#include "tests/app/theme/looks.h"
#include "tests/support/pixel_contrast.h"
#include "tests/support/settle.h"

namespace look_window_test {

using pixel_contrast::textContrast;
using theme_looks::apply;
using theme_looks::Look;
using theme_looks::looks;
using theme_looks::PaletteKeeper;

bool settle(AppWorld &w, const std::function<bool()> &done) { return settleUntil(w.clock, 50, done); }

QImage shot(QWidget *window) {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  return window->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// `area` of `widget` in the picture of `window`.
QRect inShot(const QImage &image, QWidget *window, QWidget *widget, const QRect &area) {
  const qreal scale = image.width() / double(std::max(1, window->width()));
  const QPoint topLeft = widget->mapTo(window, area.topLeft());
  return QRect(int(topLeft.x() * scale), int(topLeft.y() * scale), int(area.width() * scale), int(area.height() * scale));
}

// The contrast of what is drawn in `area` of `widget` against what lies behind it there.
double contrastIn(QWidget *window, QWidget *widget, const QRect &area) {
  const QImage image = shot(window);
  return textContrast(image, inShot(image, window, widget, area));
}

AuthGate *gateOf(AppWorld &w) { return w.app->root() ? w.app->root()->gate() : nullptr; }

using auth_on_screen::topScreen;

// From the sign-in screen through its link, as a person does.
RegisterScreen *openSignUp(AppWorld &w) {
  if (!settle(w, [&] { return topScreen<LoginScreen>(w) != nullptr; })) return nullptr;
  QTest::mouseClick(topScreen<LoginScreen>(w)->registerLink(), Qt::LeftButton);
  settle(w, [&] { return topScreen<RegisterScreen>(w) != nullptr; });
  return topScreen<RegisterScreen>(w);
}

// A ticked box carries a mark that reads on its fill as text would, and the disabled buttons keep a
// label that still reads on their faint background, in every look.
TEST(LookWindow, TheSignUpPageShowsTheTickAndReadableDisabledButtons) {
  PaletteKeeper keeper;
  AppWorld w;
  w.start();
  QWidget *window = w.app->window();
  window->resize(1100, 1000);
  ASSERT_NE(openSignUp(w), nullptr);
  for (const Look &look : looks) {
    SCOPED_TRACE(look.name().toStdString());
    apply(w, look);
    RegisterScreen *signUp = topScreen<RegisterScreen>(w);
    ASSERT_NE(signUp, nullptr);
    // Nothing typed and no box ticked: both ways to sign up wait.
    for (BusyButton *button : {signUp->createButton(), signUp->googleButton()}) {
      ASSERT_FALSE(button->isEnabled());
      // Inside the rounded corners: the label on the button's own background.
      const double label = contrastIn(window, button, button->rect().adjusted(10, 8, -10, -8));
      EXPECT_GE(label, 2.0) << button->text().toStdString();
    }
    QCheckBox *box = signUp->termsCheck()->box();
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, box->height() / 2));
    ASSERT_TRUE(signUp->termsCheck()->value());
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    // The inside of the filled box, clear of its rounded edge: only the tick differs there.
    const double tick = contrastIn(window, box, indicator.adjusted(4, 4, -4, -4));
    EXPECT_GE(tick, 4.5) << "the tick in the on-primary colour";
    shot(window).save(QStringLiteral(MARLOWEN_TEST_OUTPUT_DIR "/look_signup_") + look.name() + QStringLiteral(".png"));
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, box->height() / 2));
    ASSERT_FALSE(signUp->termsCheck()->value());
  }
}

// Dark chosen with the page's own button before the account exists is the new account's mode,
// after the sign-up and after the next start.
TEST(LookWindow, DarkChosenOnTheSignUpPageStaysForTheNewAccount) {
  PaletteKeeper keeper;
  AppWorld w;
  w.start();
  w.app->window()->resize(1100, 1000);
  RegisterScreen *signUp = openSignUp(w);
  ASSERT_NE(signUp, nullptr);
  auto *chrome = signUp->findChild<AppChromeActions *>();
  ASSERT_NE(chrome, nullptr);
  QTest::mouseClick(chrome->themeButton(), Qt::LeftButton);
  ASSERT_EQ(w.app->settings()->values().themeMode, ThemeMode::dark);
  signUp = topScreen<RegisterScreen>(w);
  ASSERT_NE(signUp, nullptr);
  QTest::keyClicks(signUp->firstNameField(), QStringLiteral("Dara"));
  QTest::keyClicks(signUp->lastNameField(), QStringLiteral("Nacht"));
  QTest::keyClicks(signUp->emailField(), QStringLiteral("dara@example.nl"));
  QTest::keyClicks(signUp->passwordField(), QStringLiteral("dark-pass-12"));
  for (ConsentCheck *check : {signUp->termsCheck(), signUp->privacyCheck()})
    QTest::mouseClick(check->box(), Qt::LeftButton, {}, QPoint(check->box()->width() / 2, check->box()->height() / 2));
  ASSERT_TRUE(signUp->createButton()->isEnabled());
  QTest::mouseClick(signUp->createButton(), Qt::LeftButton);
  ASSERT_TRUE(settle(w, [&] { return gateOf(w) && gateOf(w)->screen() == GateScreen::welcome; }));
  QTest::mouseClick(topScreen<WelcomePlansScreen>(w)->startButton(), Qt::LeftButton);
  // The new account's welcome notes ask for their language first, in a dialog of the dark theme.
  QDialog *welcomeLanguage = nullptr;
  ASSERT_TRUE(settle(w, [&] {
    for (QWidget *top : QApplication::topLevelWidgets())
      if (auto *dialog = qobject_cast<QDialog *>(top); dialog && dialog->isVisible() && dialog->findChild<QRadioButton *>())
        welcomeLanguage = dialog;
    return welcomeLanguage != nullptr;
  }));
  EXPECT_LT(pixel_contrast::luminance(pixel_contrast::background(shot(welcomeLanguage), welcomeLanguage->rect())), 0.1);
  for (QPushButton *button : welcomeLanguage->findChildren<QPushButton *>())
    if (button->text() == QStringLiteral("Not now")) QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_TRUE(settle(w, [&] { return w.home() && w.home()->controller().state().bootstrapped; }));
  EXPECT_EQ(w.app->settings()->values().themeMode, ThemeMode::dark);
  EXPECT_LT(w.app->window()->palette().color(QPalette::Window).lightness(), 100);

  w.stop();
  w.start();
  w.waitForHome();
  ASSERT_NE(w.home(), nullptr);
  EXPECT_EQ(w.app->settings()->values().themeMode, ThemeMode::dark);
  EXPECT_LT(w.app->window()->palette().color(QPalette::Window).lightness(), 100);
}

struct Home {
  PaletteKeeper keeper;
  AppWorld w;
  Home() {
    w.signIn();
    w.start();
    w.app->window()->resize(1400, 900);
    w.waitForHome();
    // The cover of the first sync lies over the window until the sync has ended.
    EXPECT_TRUE(settle(w, [this] { return w.uncovered(); })) << "the first sync never ended";
  }
  HomeShell *home() const { return w.home(); }
  ShellController &controller() const { return home()->controller(); }
  NoteTitleField *title() const { return home()->editorPane()->titleField(); }
  EditorPage *page() const { return qobject_cast<EditorPage *>(home()->editorPane()->stack()->currentWidget()); }
  void newNote() {
    const std::optional<NoteMeta> before = controller().selectedNote();
    auto *fab = home()->findChild<QWidget *>(QStringLiteral("newNoteFab"));
    ASSERT_NE(fab, nullptr);
    QTest::mouseClick(fab, Qt::LeftButton);
    ASSERT_TRUE(settle(w, [&] {
      const std::optional<NoteMeta> now = controller().selectedNote();
      return now && (!before || now->id != before->id) && page() && page()->editor();
    }));
  }
  // "/", the filter and Enter through the slash menu, with the caret at the note's start.
  void slash(const QString &filter) {
    EditorPage *editor = page();
    // A dialog that just closed may have left no window active, and keys go to the active one.
    QApplication::setActiveWindow(editor->window());
    EXPECT_TRUE(settleUntil([&] {
      editor->editor()->setFocus();
      return editor->editor()->hasFocus();
    }));
    editor->editorState()->updateSelectionWithReason(Selection::single(Path{0}, 0), SelectionUpdateReason::uiEvent);
    // The menu stands at the caret: a new note's first line is laid out before "/" is typed.
    ASSERT_TRUE(settle(w, [&] { return !editor->editorState()->selectionRects().isEmpty(); }));
    QTest::keyClick(editor->editor(), Qt::Key_Slash);
    ASSERT_TRUE(settleUntil([] { return openSlashMenuCard() != nullptr; }));
    QTest::keyClicks(openSlashMenuCard(), filter);
    QTest::keyClick(openSlashMenuCard(), Qt::Key_Return);
  }
  template <class T>
  T *shownDialog() {
    T *found = nullptr;
    settleUntil([&] {
      for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *d = dynamic_cast<T *>(top); d && d->isVisible()) found = d;
      return found != nullptr;
    });
    return found;
  }
  // A click on the note's tile in the list.
  void openFromList(const QString &noteId) {
    auto *list = home()->findChild<NoteListView *>();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(settle(w, [&] { return list->model()->rowOfNote(noteId) >= 0; }));
    const QRect tile = list->listView()->visualRect(list->model()->index(list->model()->rowOfNote(noteId), 0));
    QTest::mouseClick(list->listView()->viewport(), Qt::LeftButton, {}, QPoint(tile.left() + 20, tile.center().y()));
    ASSERT_TRUE(settle(w, [&] {
      return controller().selectedNote() && controller().selectedNote()->id == noteId && page() && page()->editor();
    }));
  }
};

// The empty title's hint is faint beside a real title, in the faint ink of every other field's
// hint, in every look.
TEST(LookWindow, ANewNotesUntitledHintIsFaintBesideARealTitle) {
  Home h;
  ASSERT_NE(h.home(), nullptr);
  QWidget *window = h.w.app->window();
  for (const Look &look : looks) {
    SCOPED_TRACE(look.name().toStdString());
    apply(h.w, look);
    h.newNote();
    NoteTitleField *title = h.title();
    // Measured once the header is laid out and drawn in the look just chosen.
    ASSERT_TRUE(settle(h.w, [&] { return title->isVisible() && title->width() > 200; }));
    // A new note is stored as untitled; cleared, its field shows the hint.
    title->clear();
    ASSERT_TRUE(title->text().isEmpty());
    EXPECT_EQ(title->placeholderText(), lookupAppLocalizations(LocaleId(QString::fromLatin1(look.language)))->untitled());
    const QRect firstLine(0, 0, title->width() / 2, title->fontMetrics().lineSpacing() + 8);
    const double hint = contrastIn(window, title, firstLine);
    title->setFocus();
    QTest::keyClicks(title, QStringLiteral("Field notes"));
    const double real = contrastIn(window, title, firstLine);
    EXPECT_GE(real, 7.0);
    EXPECT_GE(hint, 2.0) << "the hint still shows";
    EXPECT_LE(hint, 0.6 * real) << "hint " << hint << " beside a title of " << real;
    title->clearFocus();
  }
}

// A note whose title runs past the field's three lines opens showing the title's start.
TEST(LookWindow, ALongTitleOpensShowingItsStart) {
  Home h;
  ASSERT_NE(h.home(), nullptr);
  QString words;
  while (words.size() < 500) words += QStringLiteral("harvest%1 ").arg(words.size());
  const QString longTitle = words.left(500).trimmed();
  const Folder folder = await(h.controller().repo().createFolder(QStringLiteral("Harvest"), std::nullopt));
  const NoteMeta other = await(h.controller().repo().createNote(folder.id, QStringLiteral("Short")));
  const NoteMeta longOne = await(h.controller().repo().createNote(folder.id, longTitle));
  await(h.controller().refreshSidebar());
  await(h.controller().selectFolder(folder.id, true));
  for (const NoteMeta &shown : {other, longOne, other, longOne}) {
    h.openFromList(shown.id);
    NoteTitleField *title = h.title();
    ASSERT_EQ(title->text(), shown.title);
    QCoreApplication::processEvents();
    EXPECT_EQ(title->verticalScrollBar()->value(), 0);
    EXPECT_EQ(title->cursorForPosition(QPoint(4, 4)).position(), 0) << "the first visible character";
  }
  EXPECT_GT(h.title()->lineCount(), 3);
}

// While the renderer draws, the diagram's header shows a turning ring with its words beside it,
// in the language shown; when no answer comes the sign goes.
TEST(LookWindow, ADiagramBeingDrawnShowsATurningRingUntilTheAnswer) {
  for (const char *language : {"en", "de"}) {
    SCOPED_TRACE(language);
    Home h;
    ASSERT_NE(h.home(), nullptr);
    apply(h.w, {ThemeMode::light, language});
    h.w.backend.hangRoute("POST", QStringLiteral("/functions/v1/mermaid-render"), 1);
    h.newNote();
    h.slash(QStringLiteral("mermaid"));
    EditorPage *page = h.page();
    NodePtr code;
    MermaidCodeBlockWidget *view = nullptr;
    ASSERT_TRUE(settleUntil([&] {
      for (const NodePtr &child : page->editorState()->document().root()->children())
        if (child->type() == QLatin1String("code")) code = child;
      view = code ? dynamic_cast<MermaidCodeBlockWidget *>(page->editorState()->renderer()->viewRegistry().viewOf(*code))
                  : nullptr;
      return view != nullptr;
    }));
    EXPECT_FALSE(view->rendering()) << "nothing is asked before the pause after typing";
    h.w.clock.advance(800);
    ASSERT_TRUE(settleUntil([&] { return view->rendering() && !view->renderingRect().isEmpty(); }));

    QWidget *viewport = page->editor()->viewport();
    const QRectF local = view->renderingRect();
    const QRect area = QRectF(view->mapToGlobal(local.topLeft()), local.size()).toAlignedRect();
    const QImage first = shot(viewport);
    EXPECT_GE(textContrast(first, inShot(first, viewport, viewport, area)), 3.0) << "the ring and its words show";
    h.w.clock.advance(250);
    const QImage later = shot(viewport);
    const QRect ring = inShot(first, viewport, viewport, QRect(area.topLeft(), QSize(18, area.height())));
    EXPECT_NE(first.copy(ring), later.copy(ring)) << "the ring turns with the clock";

    const QPointF at = QRectF(area).center();
    QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    EXPECT_EQ(viewport->toolTip(), lookupAppLocalizations(LocaleId(QString::fromLatin1(language)))->mermaidRendering());

    // The connection drops without an answer: the sign goes, the source stays without a picture.
    h.w.backend.setRefuseConnections(true);
    ASSERT_TRUE(settleUntil([&] { return !view->rendering(); }));
    h.w.backend.setRefuseConnections(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->renderingRect().isEmpty());
    EXPECT_FALSE(code->attributes().contains("mermaid_svg"));
  }
}

// The luminance of what fills most of `area` of `widget`: a dark surface is well below 0.1.
double backgroundLuminance(QWidget *window, QWidget *widget, const QRect &area) {
  const QImage image = shot(window);
  return pixel_contrast::luminance(pixel_contrast::background(image, inShot(image, window, widget, area)));
}

// In the dark theme a dialog is a dark surface with readable text, whatever opens it: the
// language choice from the menu, a formula's editor and its preview, a place's editor and its
// error line.
TEST(LookWindow, DialogsTakeTheDarkTheme) {
  Home h;
  ASSERT_NE(h.home(), nullptr);
  for (const char *language : {"en", "de"}) {
    SCOPED_TRACE(language);
    apply(h.w, {ThemeMode::dark, language});
    const std::unique_ptr<AppLocalizations> texts = lookupAppLocalizations(LocaleId(QString::fromLatin1(language)));
    h.newNote();
    h.slash(QStringLiteral("formule"));
    auto *math = h.shownDialog<MathEditorDialog>();
    ASSERT_NE(math, nullptr);
    EXPECT_LT(backgroundLuminance(math, math, math->rect()), 0.1);
    QTest::keyClicks(math->field(), QStringLiteral("x^2 + y^2"));
    MathPreviewWidget *preview = math->preview();
    const QRect inside = preview->rect().adjusted(12, 12, -12, -12);
    EXPECT_LT(backgroundLuminance(math, preview, inside), 0.1) << "the preview's panel";
    EXPECT_GE(contrastIn(math, preview, inside), 4.5) << "the formula";
    math->reject();

    h.slash(QStringLiteral("locatie"));
    auto *place = h.shownDialog<LocationEditorDialog>();
    ASSERT_NE(place, nullptr);
    EXPECT_LT(backgroundLuminance(place, place, place->rect()), 0.1);
    QTest::keyClicks(place->coordsField(), QStringLiteral("nowhere at all"));
    for (QAbstractButton *button : place->findChild<QDialogButtonBox *>()->buttons())
      if (place->findChild<QDialogButtonBox *>()->buttonRole(button) == QDialogButtonBox::AcceptRole)
        QTest::mouseClick(button, Qt::LeftButton);
    QLabel *error = place->errorLabel();
    ASSERT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), texts->locCoordsInvalid());
    EXPECT_GE(contrastIn(place, error, error->contentsRect()), 4.5);
    place->reject();
  }
  // The menu's language choice after the slash entries: no key for the editor follows its closing.
  for (const char *language : {"en", "de"}) {
    SCOPED_TRACE(language);
    apply(h.w, {ThemeMode::dark, language});
    QTest::mouseClick(h.home()->findChild<QToolButton *>(QStringLiteral("accountMenu")), Qt::LeftButton);
    ASSERT_TRUE(shell_on_screen::clickMenuEntry(h.w.clock, QStringLiteral("language")));
    QDialog *languages = h.shownDialog<QDialog>();
    ASSERT_NE(languages, nullptr);
    EXPECT_EQ(languages->objectName(), QStringLiteral("languagePicker"));
    EXPECT_LT(backgroundLuminance(languages, languages, languages->rect()), 0.1);
    auto *list = languages->findChild<QListWidget *>();
    ASSERT_NE(list, nullptr);
    EXPECT_LT(backgroundLuminance(languages, list->viewport(), list->viewport()->rect()), 0.1);
    EXPECT_GE(contrastIn(languages, list->viewport(), list->visualItemRect(list->item(1))), 4.5);
    languages->reject();
  }
}

// Every entry of the slash menu carries an icon that stands out from the menu in every look: the
// app's own (the diagram's, the code block's, the checklist's and the fourth heading's) and the
// editor's standard ones, whose fixed dark ink would vanish on the dark menu. The standard entries
// keep the editor's own names, which are English in every language of the app.
TEST(LookWindow, TheSlashMenusIconsShowInEveryLook) {
  Home h;
  ASSERT_NE(h.home(), nullptr);
  for (const Look &look : looks) {
    SCOPED_TRACE(look.name().toStdString());
    apply(h.w, look);
    const std::unique_ptr<AppLocalizations> texts = lookupAppLocalizations(LocaleId(QString::fromLatin1(look.language)));
    h.newNote();
    const struct {
      QString filter;
      QStringList entries;
    } menus[] = {
        {QStringLiteral("mermaid"), {texts->slashMermaid()}},
        {QStringLiteral("codeblok"), {texts->slashCodeBlock()}},
        {QStringLiteral("kop"), {QStringLiteral("H1"), QStringLiteral("H2"), QStringLiteral("H3"), QStringLiteral("H4")}},
        {QStringLiteral("list"), {QStringLiteral("Bulleted List"), QStringLiteral("Numbered List"), texts->slashChecklist()}},
        {QStringLiteral("tekst"), {QStringLiteral("Text")}},
        {QStringLiteral("citaat"), {QStringLiteral("Quote")}},
        {QStringLiteral("scheidingslijn"), {QStringLiteral("Divider")}},
    };
    for (const auto &m : menus) {
      SCOPED_TRACE(m.filter.toStdString());
      EditorPage *editor = h.page();
      QApplication::setActiveWindow(editor->window());
      ASSERT_TRUE(settleUntil([&] {
        editor->editor()->setFocus();
        return editor->editor()->hasFocus();
      }));
      editor->editorState()->updateSelectionWithReason(Selection::single(Path{0}, 0), SelectionUpdateReason::uiEvent);
      ASSERT_TRUE(settle(h.w, [&] { return !editor->editorState()->selectionRects().isEmpty(); }));
      QTest::keyClick(editor->editor(), Qt::Key_Slash);
      ASSERT_TRUE(settleUntil([] { return openSlashMenuCard() != nullptr; }));
      QTest::keyClicks(openSlashMenuCard(), m.filter);
      QWidget *card = openSlashMenuCard();
      for (const QString &entry : m.entries) {
        SCOPED_TRACE(entry.toStdString());
        QLabel *label = nullptr;
        ASSERT_TRUE(settle(h.w, [&] {
          label = nullptr;
          for (QLabel *l : card->findChildren<QLabel *>())
            if (l->isVisible() && l->text() == entry) label = l;
          return label != nullptr;
        })) << "no entry of that name";
        QWidget *icon = nullptr;
        for (QWidget *child : label->parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
          if (child != label && child->isVisible()) icon = child;
        ASSERT_NE(icon, nullptr) << "the entry's icon";
        EXPECT_GE(contrastIn(card->window(), icon, icon->rect()), 3.0);
      }
      // Escape closes the menu and leaves "/" and the filter as typed text.
      QTest::keyClick(openSlashMenuCard(), Qt::Key_Escape);
      ASSERT_TRUE(settleUntil([] { return openSlashMenuCard() == nullptr; }));
    }
  }
}

}  // namespace look_window_test
