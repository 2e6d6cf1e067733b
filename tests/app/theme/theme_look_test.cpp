// The screens as a person sees them, in both themes and two languages: text must stand out from
// what lies behind it (sampled from the rendered pixels), the top bar must not move while a note
// saves, and the floating toolbar must fit a narrow editor pane. The screenshots are kept in the
// test output folder ("look/").
#include <gtest/gtest.h>

#include <optional>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <cmath>

#include "app/data/notes_repo.h"
#include "app/startup/desktop_window.h"
#include "app/l10n/lookup_app_localizations.h"
#include "app/shell/shell_note_actions.h"
#include "app/note_actions/trash_panel.h"
#include "app/page/editor_page.h"
#include "app/settings/app_settings.h"
#include "app/shell/editor_pane.h"
#include "app/shell/note_title_field.h"
#include "app/shell/note_tags_bar.h"
#include "app/data/note_date_format.h"
#include "app/shell/shell_indicators.h"
#include "app/shell/shell_repo.h"
#include "app/shell/sidebar/shell_columns_logic.h"
#include "app/shell/sidebar/sidebar_controller.h"
#include "app/widgets/marlowen_logo.h"
#include "app/widgets/popup_placement.h"
#include "engine/core/location/selection.h"
#include "engine/editor/toolbar/floating_toolbar.h"
#include "engine/editor/toolbar/floating_toolbar_widget.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/editor_state/editor_state.h"
#include "engine/infra/detached_task.h"
#include "engine/toolkit_ext/editor_view_widget.h"
#include "tests/app/shell/app_world.h"
#include "tests/app/theme/looks.h"
#include "tests/support/pixel_contrast.h"
#include "tests/support/settle.h"

namespace theme_look_test {

Q_LOGGING_CATEGORY(lcLookTest, "looktest", QtWarningMsg)

using pixel_contrast::textContrast;

struct Finding {
  QString what;
  double ratio;
  double minimum;  // 4.5 for text, 3 for an icon (a graphical object)
};

QString describe(const QWidget *w, const QString &text) {
  return QStringLiteral("%1#%2 \"%3\"").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), text.left(30));
}

// Every text that `root` shows: labels, buttons with text, filled text fields and the first rows
// of item views, each with its contrast in the rendered image.
QList<Finding> textContrasts(QWidget *root, const QImage &image) {
  QList<Finding> found;
  const qreal scale = image.width() / double(std::max(1, root->width()));
  auto sample = [&](const QWidget *w, QRect rect, const QString &text, double minimum = 4.5) {
    if (text.trimmed().isEmpty()) return;
    const QRect inRoot(w->mapTo(root, rect.topLeft()), rect.size());
    const QRect scaled(int(inRoot.x() * scale), int(inRoot.y() * scale), int(inRoot.width() * scale),
                       int(inRoot.height() * scale));
    const double ratio = textContrast(image, scaled);
    if (ratio > 0) found.append({describe(w, text), ratio, minimum});
  };
  for (QWidget *w : root->findChildren<QWidget *>()) {
    if (!w->isVisibleTo(root) || !w->isEnabled() || w->isWindow()) continue;
    if (auto *label = qobject_cast<QLabel *>(w)) {
      if (label->pixmap().isNull()) sample(w, w->contentsRect(), label->text());
    } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
      if (button->text().isEmpty() && !button->icon().isNull() && !button->isDown() && !button->underMouse())
        sample(w, w->rect(), QStringLiteral("icon ") + button->toolTip(), 3.0);
      else
        sample(w, w->rect(), button->text());
    } else if (auto *field = qobject_cast<QLineEdit *>(w)) {
      sample(w, w->rect(), field->text());
    } else if (w->accessibleName() == QLatin1String("Marlowen")) {
      sample(w, w->rect(), QStringLiteral("wordmark"));
    } else if (auto *view = qobject_cast<QAbstractItemView *>(w)) {
      QAbstractItemModel *model = view->model();
      if (!model) continue;
      for (int row = 0; row < std::min(model->rowCount(), 4); ++row) {
        const QModelIndex index = model->index(row, 0);
        const QRect rect = view->visualRect(index).intersected(view->viewport()->rect());
        if (rect.isEmpty()) continue;
        const QString text = index.data(Qt::DisplayRole).toString();
        sample(view->viewport(), rect, text.isEmpty() ? QStringLiteral("row %1").arg(row) : text);
      }
    }
  }
  return found;
}

QString outputPath(const QString &name) {
  const QString dir = QStringLiteral(MARLOWEN_TEST_OUTPUT_DIR "/look");
  QDir().mkpath(dir);
  return dir + QLatin1Char('/') + name + QStringLiteral(".png");
}

// Grabs `root`, keeps the picture and expects every text on it to reach the contrast of body text.
void expectReadable(QWidget *root, const QString &name) {
  QCoreApplication::processEvents();
  const QImage image = root->grab().toImage().convertToFormat(QImage::Format_RGB32);
  image.save(outputPath(name));
  const QList<Finding> found = textContrasts(root, image);
  EXPECT_FALSE(found.isEmpty()) << name.toStdString();
  for (const Finding &f : found)
    EXPECT_GE(f.ratio, f.minimum) << name.toStdString() << ": " << f.what.toStdString() << " contrast " << f.ratio;
}

using theme_looks::apply;
using theme_looks::Look;
using theme_looks::looks;
using theme_looks::PaletteKeeper;

void settle(AppWorld &w, const std::function<bool()> &done) { EXPECT_TRUE(settleUntil(w.clock, 50, done)); }

// A sync that fills the store covers the pages for a while: screens are sampled once it is gone.
bool uncovered(AppWorld &w) { return w.uncovered(); }

QDialog *openDialog(const QString &objectName) {
  for (QWidget *top : QApplication::topLevelWidgets())
    if (auto *d = qobject_cast<QDialog *>(top); d && d->isVisible() && (objectName.isEmpty() || d->objectName() == objectName))
      return d;
  return nullptr;
}

TEST(ThemeLook, TheSignInScreenIsReadableInBothThemesAndLanguages) {
  PaletteKeeper keeper;
  AppWorld w;
  w.start();
  ASSERT_NE(w.app->window(), nullptr);
  w.app->window()->resize(1100, 760);
  for (const Look &look : looks) {
    apply(w, look);
    expectReadable(w.app->window(), QStringLiteral("signin_") + look.name());
  }
}

// Home with a folder, its subfolder and a note with text, in every look; then settings, the trash,
// the version history and the language dialog in each.
TEST(ThemeLook, TheMainScreensAreReadableInBothThemesAndLanguages) {
  PaletteKeeper keeper;
  AppWorld w;
  w.signIn();
  w.start();
  w.app->window()->resize(1400, 900);
  w.waitForHome();
  HomeShell *home = w.home();
  ASSERT_NE(home, nullptr);
  ShellController &ctl = home->controller();
  const Folder parent = await(ctl.repo().createFolder(QStringLiteral("Projects"), std::nullopt));
  const Folder child = await(ctl.repo().createFolder(QStringLiteral("Garden"), parent.id));
  await(ctl.refreshSidebar());
  await(ctl.selectFolder(child.id, true));
  await(ctl.createNote());
  settle(w, [&] { return ctl.selectedNote().has_value(); });
  home->editorPane()->titleField()->setText(QStringLiteral("Field notes"));
  auto *page = qobject_cast<EditorPage *>(home->editorPane()->stack()->currentWidget());
  ASSERT_NE(page, nullptr);
  page->editorState()->updateSelectionWithReason(Selection::single(Path{0}, 0), SelectionUpdateReason::uiEvent);
  QTest::keyClicks(page->editor(), QStringLiteral("Tomatoes along the fence"));
  const NoteMeta trashed = await(ctl.repo().createNote(child.id, QStringLiteral("Old plan")));
  await(ctl.repo().notes()->softDeleteNote(trashed.id));

  for (const Look &look : looks) {
    apply(w, look);
    ctl.columns().sidebar().setMiddleMode(MiddleMode::folder);
    settle(w, [&] { return !ctl.state().folders.isEmpty() && uncovered(w); });
    expectReadable(w.app->window(), QStringLiteral("home_") + look.name());

    ctl.columns().sidebar().setMiddleMode(MiddleMode::trash);
    settle(w, [&] { return home->noteActions()->actions().trash.items().size() == 1 && uncovered(w); });
    expectReadable(w.app->window(), QStringLiteral("trash_") + look.name());
    ctl.columns().sidebar().setMiddleMode(MiddleMode::folder);

    runDetached(home->noteActions()->actions().versions.showVersionHistory(), lcLookTest(), QStringLiteral("versions"));
    settle(w, [] { return openDialog({}) != nullptr; });
    if (QDialog *versions = openDialog({})) {
      expectReadable(versions, QStringLiteral("versions_") + look.name());
      versions->reject();
    }

    ctl.onAccountMenu(QStringLiteral("language"));
    settle(w, [] { return openDialog(QStringLiteral("languagePicker")) != nullptr; });
    if (QDialog *languages = openDialog(QStringLiteral("languagePicker"))) {
      expectReadable(languages, QStringLiteral("language_dialog_") + look.name());
      // Every name stands in one line, the chosen one with its check mark included.
      auto *list = languages->findChild<QListWidget *>();
      ASSERT_NE(list, nullptr);
      QList<int> lefts;
      for (int row = 0; row < list->count(); ++row) {
        QStyleOptionViewItem option;
        option.initFrom(list);
        option.rect = list->visualItemRect(list->item(row));
        option.decorationSize = list->iconSize();
        option.features |= QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasDisplay;
        option.icon = list->item(row)->icon();
        option.text = list->item(row)->text();
        lefts.append(list->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, list).left());
      }
      EXPECT_EQ(QSet<int>(lefts.begin(), lefts.end()).size(), 1) << look.name().toStdString();
      languages->reject();
    }

    ctl.onAccountMenu(QStringLiteral("settings"));
    QCoreApplication::processEvents();
    settle(w, [&] { return uncovered(w); });
    expectReadable(w.app->window(), QStringLiteral("settings_") + look.name());
    // The settings' own bar is the first row: no empty bar above it, and its arrow goes back.
    auto *pageBack = w.app->window()->findChild<QWidget *>(QStringLiteral("pageBack"));
    ASSERT_NE(pageBack, nullptr);
    EXPECT_FALSE(pageBack->isVisible());
    auto *back = w.app->window()->findChild<QWidget *>(QStringLiteral("settingsBack"));
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(back->isVisible());
    QTest::mouseClick(back, Qt::LeftButton);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(w.app->window()->findChild<QWidget *>(QStringLiteral("settingsBack")), nullptr);
  }
}

struct HomeWithNote {
  PaletteKeeper keeper;
  AppWorld w;
  HomeShell *home = nullptr;
  EditorPage *page = nullptr;

  // `pinnedBar` false: the format bar is not pinned, so the page shows the floating toolbar.
  explicit HomeWithNote(QSize size, bool pinnedBar = true) {
    w.signIn();
    w.start();
    w.app->window()->resize(size);
    w.waitForHome();
    home = w.home();
    if (!home) return;
    w.app->settings()->setFormatBarPinned(pinnedBar);
    ShellController &ctl = home->controller();
    await(ctl.createNote());
    settle(w, [&] { return ctl.selectedNote().has_value(); });
    page = qobject_cast<EditorPage *>(home->editorPane()->stack()->currentWidget());
    if (!page) return;
    page->editorState()->updateSelectionWithReason(Selection::single(Path{0}, 0), SelectionUpdateReason::uiEvent);
    QTest::keyClicks(page->editor(), QStringLiteral("Tomatoes along the fence, beans by the shed"));
  }
};

// At rest the save indicator takes no space in the top bar; nothing a person aims at there moves
// while a note saves, is saved or fails.
TEST(ThemeLook, TheTopBarButtonsStayPutWhileTheNoteSavesAndTheIdleIndicatorTakesNoSpace) {
  HomeWithNote s(QSize(1400, 900));
  ASSERT_NE(s.home, nullptr);
  QWidget *bar = s.home->findChild<QWidget *>(QStringLiteral("appBar"));
  auto *indicator = s.home->findChild<SaveIndicator *>(QStringLiteral("saveIndicator"));
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(indicator, nullptr);
  auto positions = [&] {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    QList<QPoint> at;
    for (QToolButton *b : bar->findChildren<QToolButton *>())
      if (b->isVisibleTo(bar)) at.append(b->mapTo(bar, QPoint(0, 0)));
    return at;
  };
  indicator->setStatus(SaveStatus::saving);
  const QList<QPoint> saving = positions();
  ASSERT_GE(saving.size(), 5);
  for (const SaveStatus status : {SaveStatus::saved, SaveStatus::error, SaveStatus::saving}) {
    indicator->setStatus(status);
    EXPECT_EQ(positions(), saving) << saveStatusText(status).toStdString();
    const QLabel *text = indicator->findChildren<QLabel *>().last();
    EXPECT_LE(text->sizeHint().width(), text->width()) << "the text fits its place";
  }
  // Idle, the indicator is gone from the bar: the button just before it closes up by at least its
  // width, and those after it stay.
  const int indicatorLeft = indicator->mapTo(bar, QPoint(0, 0)).x();
  const int indicatorWidth = indicator->width();
  indicator->setStatus(SaveStatus::idle);
  EXPECT_FALSE(indicator->isVisible());
  const QList<QPoint> idle = positions();
  ASSERT_EQ(idle.size(), saving.size());
  std::optional<qsizetype> before;
  for (qsizetype i = 0; i < idle.size(); ++i) {
    if (saving[i].x() > indicatorLeft) {
      EXPECT_EQ(idle[i], saving[i]) << i;
    } else if (!before || saving[i].x() > saving[*before].x()) {
      before = i;
    }
  }
  ASSERT_TRUE(before);
  EXPECT_GE(idle[*before].x() - saving[*before].x(), indicatorWidth);
  // The same in German, whose texts are longer.
  s.w.app->settings()->setLocale(LocaleId(QStringLiteral("de")));
  QCoreApplication::processEvents();
  indicator->setStatus(SaveStatus::saving);
  const QList<QPoint> german = positions();
  indicator->setStatus(SaveStatus::error);
  EXPECT_EQ(positions(), german);
  indicator->setStatus(SaveStatus::saving);
  expectReadable(s.w.app->window(), QStringLiteral("topbar_saving_de"));
}

// Every item of the floating toolbar over the selected text lies inside the editor pane.
void expectFloatingToolbarInsideThePane(HomeWithNote &s, const QString &shot) {
  QWidget *window = s.w.app->window();
  EditorPane *pane = s.home->editorPane();
  // The note is drawn (its first frame puts the caret in) before the person selects.
  for (int i = 0; i < 3; ++i) {
    s.page->editor()->viewport()->grab();
    QCoreApplication::processEvents();
  }
  s.page->editorState()->updateSelectionWithReason(Selection::single(Path{0}, 0, 40), SelectionUpdateReason::uiEvent);
  auto *floating = s.page->findChild<FloatingToolbar *>();
  ASSERT_NE(floating, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return floating->toolbarWidget() && floating->toolbarWidget()->isVisible(); }));
  FloatingToolbarWidget *bar = floating->toolbarWidget();
  ASSERT_NE(bar, nullptr);
  const QRect paneRect(pane->mapTo(window, QPoint(0, 0)), pane->size());
  int items = 0;
  for (QAbstractButton *item : bar->findChildren<QAbstractButton *>()) {
    if (!item->isVisibleTo(bar)) continue;
    ++items;
    const QRect r(item->mapTo(window, QPoint(0, 0)), item->size());
    EXPECT_TRUE(paneRect.contains(r)) << item->objectName().toStdString() << " at " << r.x() << "," << r.y() << " "
                                      << r.width() << "x" << r.height() << " in a layer "
                                      << bar->parentWidget()->width() << " wide, bar at " << bar->x() << " "
                                      << bar->width() << " wide, pane " << paneRect.x() << " " << paneRect.width()
                                      << " wide";
    // Whole inside its own bar too: nothing is cut at the bar's edge.
    EXPECT_TRUE(bar->rect().contains(QRect(item->mapTo(bar, QPoint(0, 0)), item->size())))
        << item->objectName().toStdString();
  }
  EXPECT_GT(items, 5);
  window->grab().save(outputPath(shot));
}

// With text selected in an editor pane 700 pixels wide, every item of the floating toolbar can be
// reached: none lies outside the pane.
TEST(ThemeLook, TheFloatingToolbarStaysInsideANarrowEditorPane) {
  HomeWithNote s(QSize(1300, 900), false);
  ASSERT_NE(s.page, nullptr);
  QWidget *window = s.w.app->window();
  EditorPane *pane = s.home->editorPane();
  QCoreApplication::processEvents();
  window->resize(window->width() + 700 - pane->width(), window->height());
  QCoreApplication::processEvents();
  ASSERT_NEAR(pane->width(), 700, 2);
  expectFloatingToolbarInsideThePane(s, QStringLiteral("floating_toolbar_700"));
}

// In a window 1000 pixels wide the pane beside the sidebar and the list is about 400 wide: the
// toolbar wraps, and its last button is still inside the pane.
TEST(ThemeLook, TheFloatingToolbarStaysInsideThePaneOfA1000PixelWindow) {
  HomeWithNote s(QSize(1000, 800), false);
  ASSERT_NE(s.page, nullptr);
  QCoreApplication::processEvents();
  expectFloatingToolbarInsideThePane(s, QStringLiteral("floating_toolbar_1000"));
}

// After switching from German to English, the open note's header speaks English too, the add-tag
// chip included; and the date of the version list and the trash follows the language.
TEST(ThemeLook, EveryVisibleTextFollowsAChangeOfLanguage) {
  HomeWithNote s(QSize(1400, 900));
  ASSERT_NE(s.home, nullptr);
  s.w.app->settings()->setLocale(LocaleId(QStringLiteral("de")));
  QCoreApplication::processEvents();
  s.w.app->settings()->setLocale(LocaleId(QStringLiteral("en")));
  QCoreApplication::processEvents();
  QStringList shown;
  for (QAbstractButton *b : s.home->editorPane()->findChildren<QAbstractButton *>())
    if (b->isVisibleTo(s.home)) shown << b->text();
  for (QLineEdit *f : s.home->editorPane()->findChildren<QLineEdit *>()) shown << f->placeholderText();
  EXPECT_TRUE(shown.contains(QStringLiteral("Add tag"))) << shown.join(u'|').toStdString();
  EXPECT_FALSE(shown.contains(QStringLiteral("Tag hinzuf\u00FCgen"))) << shown.join(u'|').toStdString();
}

TEST(ThemeLook, DatesOfTheVersionListAndTheTrashFollowTheInterfaceLanguage) {
  const UtcTime time = UtcTime::fromDateTime(QDateTime(QDate(2026, 12, 15), QTime(12, 0), Qt::LocalTime));
  const auto german = lookupAppLocalizations(LocaleId(QStringLiteral("de")));
  const auto english = lookupAppLocalizations(LocaleId(QStringLiteral("en")));
  EXPECT_TRUE(formatNoteDateTime(time, german->localeName()).startsWith(QStringLiteral("15. Dez. 2026")))
      << formatNoteDateTime(time, german->localeName()).toStdString();
  EXPECT_TRUE(formatNoteDateTime(time, english->localeName()).startsWith(QStringLiteral("Dec 15, 2026")));
  EXPECT_TRUE(TrashPanel::deletedOnText(*german, time).contains(QStringLiteral("15. Dez. 2026")));
}

// A pop-up opens at what opened it, on that one's screen: below it, leftwards from a button at the
// window's right edge, above it where below has no room (inside the window first), on any screen
// of a desktop of several.
TEST(ThemeLook, PopupsOpenAtWhatOpenedThem) {
  const QRect single(0, 0, 1600, 1000);
  const QRect rightScreen(1920, 0, 1280, 1024);
  const QRect leftScreen(-1280, 0, 1280, 1024);
  struct Case {
    const char *name;
    QRect anchor;
    QSize size;
    QRect window;
    QRect screen;
    QPoint expected;
  };
  const Case cases[] = {
      {"room below", QRect(500, 300, 28, 40), QSize(200, 300), QRect(100, 100, 1200, 800), single, QPoint(500, 340)},
      {"window's right edge", QRect(1270, 200, 28, 40), QSize(200, 300), QRect(100, 100, 1200, 800), single, QPoint(1098, 240)},
      {"low in a short window", QRect(700, 625, 28, 40), QSize(180, 530), QRect(150, 420, 1400, 560), single, QPoint(700, 95)},
      {"above, inside the window", QRect(500, 700, 28, 40), QSize(200, 300), QRect(100, 100, 1200, 800), single, QPoint(500, 400)},
      {"below the window, on the screen", QRect(500, 150, 28, 40), QSize(200, 300), QRect(100, 100, 1200, 200), single, QPoint(500, 190)},
      {"a clicked point in the corner", QRect(1590, 990, 1, 1), QSize(200, 300), single, single, QPoint(1391, 690)},
      {"window past the screen's bottom", QRect(500, 950, 28, 40), QSize(200, 300), QRect(100, 700, 1200, 800), single,
       QPoint(500, 650)},
      {"no window", QRect(10, 10, 1, 1), QSize(200, 300), QRect(), single, QPoint(10, 11)},
      {"screen to the right", QRect(2900, 850, 28, 40), QSize(200, 300), QRect(2000, 100, 1000, 800), rightScreen, QPoint(2728, 550)},
      {"screen to the left", QRect(-300, 100, 28, 40), QSize(200, 300), QRect(-1200, 50, 1100, 900), leftScreen, QPoint(-300, 140)},
      {"right edge of the right screen", QRect(3190, 500, 1, 1), QSize(200, 300), QRect(), rightScreen, QPoint(2991, 501)},
      {"taller than either side", QRect(100, 400, 28, 40), QSize(200, 900), single, single, QPoint(100, 100)},
  };
  for (const Case &c : cases)
    EXPECT_EQ(popupPlacement(c.anchor, c.size, c.window, c.screen), c.expected) << c.name;
}

// Opened again with a subfolder's note in front, the folder tree shows that subfolder: its parent
// is open.
TEST(ThemeLook, ARestartShowsTheSelectedSubfolderInsideItsOpenParent) {
  PaletteKeeper keeper;
  AppWorld w;
  w.signIn();
  QString parentId;
  QString childId;
  {
    w.start();
    w.waitForHome();
    ASSERT_NE(w.home(), nullptr);
    ShellController &ctl = w.home()->controller();
    parentId = await(ctl.repo().createFolder(QStringLiteral("Projects"), std::nullopt)).id;
    childId = await(ctl.repo().createFolder(QStringLiteral("Garden"), parentId)).id;
    await(ctl.refreshSidebar());
    await(ctl.selectFolder(childId, true));
    await(ctl.createNote());
    settle(w, [&] { return ctl.selectedNote().has_value(); });
    w.stop();
  }
  w.start();
  w.waitForHome();
  ASSERT_NE(w.home(), nullptr);
  ShellController &ctl = w.home()->controller();
  settle(w, [&] { return ctl.state().selectedFolderId == std::optional<QString>(childId); });
  EXPECT_TRUE(ctl.state().expandedFolders.contains(parentId));
}

}  // namespace theme_look_test
