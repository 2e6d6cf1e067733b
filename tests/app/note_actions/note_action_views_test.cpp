/*
 * Runs the real note dialogs and panels inside a shown, light-themed window and checks what they
 * display and what they answer. A dialog test starts a task that opens a dialog, pumps events
 * until it is visible, acts on its widgets and then awaits the task's result. The trash test goes
 * through the in-memory store of the note actions world, while the gallery tests feed the widget
 * their own loaders and steer them with captured flags. The last test needs no window and drives
 * an editor page through its controller. Screenshots land in the test output directory along the
 * way.
 */
#include <gtest/gtest.h>
#include <qcoro/qcorosignal.h>
#include "tests/support/settle.h"
#include <QVariantAnimation>
#include "app/widgets/section_splitter.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPromise>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <qcoro/qcorofuture.h>

#include "app/l10n/localization_scope.h"
#include "app/lock/pin_pad.h"
#include "app/lock/pin_pad_dialog.h"
#include "app/note_actions/image_gallery.h"
#include "app/note_actions/note_action_dialogs.h"
#include "app/note_actions/templates_panel.h"
#include "app/note_actions/trash_panel.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_style.h"
#include "app/widgets/busy_ring.h"
#include "tests/app/note_actions/note_actions_world.h"

namespace note_action_views_test {

using namespace note_actions_world;

// The ".png" ending also selects the image format, since the callers save without naming one.
QString shotPath(const QString &name) { return QDir(QStringLiteral(MARLOWEN_TEST_OUTPUT_DIR)).filePath(name + ".png"); }

// The dialog on top once the events have run; null when none opens.
QDialog *openDialog() {
  QDialog *dialog = nullptr;
  // Opening may take several turns of the event loop, so up to 50 are tried, stopping after the
  // first that shows a dialog. The bound lets a test fail instead of hanging when nothing opens.
  for (int i = 0; i < 50 && !dialog; ++i) {
    QApplication::processEvents();
    // A dialog that was closed can stay in this list until it is deleted, hence the visibility
    // test.
    for (QWidget *w : QApplication::topLevelWidgets())
      if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible()) dialog = d;
  }
  return dialog;
}

// The inherited `dialogs` stay scripted and still serve `actions`; `views` holds the real ones.
// `window` is declared before `views`, so the dialogs object is destroyed while its parent window
// still exists.
struct ViewWorld : ActionsWorld {
  QWidget window;
  std::unique_ptr<WidgetNoteDialogs> views;
  ViewWorld() {
    window.resize(1000, 720);
    applyAppTheme(&window, buildAppTheme(Brightness::light));
    window.show();
    NoteActionDialogsOptions options;
    // The callbacks read the world's fields when they are called, so the snack texts collect in
    // the same `snacks` list that the scripted shell uses.
    options.l10n = [this]() -> const AppLocalizations & { return *l10n; };
    options.clock = &clock;
    options.snack = [this](const QString &text) { snacks << text; };
    views = std::make_unique<WidgetNoteDialogs>(&window, options);
  }
  // Waits for the dialog that `task` opens, lets `act` look at it and answer it, and completes.
  template <class T>
  T answer(QCoro::Task<T> task, const QString &shot, const std::function<void(QDialog &)> &act) {
    // A QCoro task runs as soon as it is created, so the caller's call has already started the
    // dialog by now; pumping events makes it visible.
    QDialog *dialog = openDialog();
    // An ASSERT would need a function returning void. The EXPECT marks the failure, and the null
    // check below keeps `act` from touching a missing dialog.
    EXPECT_TRUE(dialog) << shot.toStdString();
    if (dialog) {
      // The size and the pending layout events have to settle before the grab, or the picture and
      // the widths that `act` measures could be those of an unfinished layout.
      dialog->adjustSize();
      QApplication::processEvents();
      dialog->grab().save(shotPath(shot));
      act(*dialog);
    }
    // The task can finish once `act` has closed the dialog, so each `act` has to end by answering
    // or rejecting it.
    return await(std::move(task));
  }
};

// Matches the whole text exactly and returns the first hit among all descendants, hidden ones
// included, or null. The widget type narrows the search: a label with the same words as a button
// is passed over when W is QPushButton.
template <class W>
W *findByText(QWidget &root, const QString &text) {
  for (W *w : root.findChildren<W *>())
    if (w->text() == text) return w;
  return nullptr;
}

TEST(NoteActionViews, PromptTrimsAndConfirmAnswers) {
  ViewWorld w;
  const auto typed = w.answer(w.views->prompt("Rename", "Note title", "Plan"), "prompt", [](QDialog &d) {
    auto *field = d.findChild<QLineEdit *>();
    // The blanks around the text must be gone from the answer, and Return in the field must accept
    // the dialog without a click on a button.
    field->setText("  Plan B  ");
    QTest::keyClick(field, Qt::Key_Return);
  });
  EXPECT_EQ(typed, std::optional<QString>("Plan B"));
  // Title and button share the same words here; searching for a QPushButton picks the one that
  // answers.
  const bool yes = w.answer(w.views->confirm("Delete checked items", w.l10n->clearCheckedConfirm(), "Delete checked items", false),
                            "confirm", [](QDialog &d) { findByText<QPushButton>(d, "Delete checked items")->click(); });
  EXPECT_TRUE(yes);
  const bool no = w.answer(w.views->confirm("T", "x", "Go", true), "confirm_cancel",
                           [](QDialog &d) { findByText<QPushButton>(d, "Cancel")->click(); });
  EXPECT_FALSE(no);
}

TEST(NoteActionViews, FolderChooserRowsExpandAndAnswer) {
  ViewWorld w;
  // The input order differs from the expected rows on purpose. Home is added on top, the workspace
  // folder comes next, Archive precedes Projects, and Garden follows its parent although it was
  // passed second.
  const QList<Folder> folders = {folder("a", std::nullopt, "Projects"), folder("a1", std::optional<const char *>("a"), "Garden"),
                                 folder("ws", std::nullopt, "AI notes", true), folder("b", std::nullopt, "Archive")};
  FolderChooserModel model(folders, std::nullopt, true, std::nullopt, QStringLiteral("a1"));
  const auto choice = w.answer(w.views->chooseFolder(model), "folder_chooser", [](QDialog &d) {
    auto *list = d.findChild<QListWidget *>();
    // Each row's name, with the folders that have an expand button marked.
    QStringList rows;
    for (int i = 0; i < list->count(); ++i) {
      QWidget *row = list->itemWidget(list->item(i));
      const QString name = row->findChild<QLabel *>(QStringLiteral("chooserName"))->text();
      rows << (row->findChild<QToolButton *>() ? QStringLiteral("> ") + name : name);
    }
    EXPECT_EQ(rows, QStringList({"Home", "AI notes", "Archive", "> Projects", "Garden"}));
    // Emits the list's signal directly, which stands for a click without computing a position. Row
    // 4 is Garden, so the answer must be "a1".
    list->itemClicked(list->item(4));
  });
  EXPECT_EQ(choice, std::optional(FolderChoice{QStringLiteral("a1")}));
}

TEST(NoteActionViews, LossWarningVersionsPreviewTemplateTarget) {
  ViewWorld w;
  SubsetAnalysis analysis;
  analysis.losses = {MdLoss{"kader (2×) → citaat"}, MdLoss{"kolommen → alinea's"}};
  EXPECT_TRUE(w.answer(w.views->confirmWorkspaceConversion(analysis), "loss_warning",
                       [](QDialog &d) { findByText<QPushButton>(d, "Convert and move")->click(); }));

  const QList<NoteVersion> versions = {NoteVersion{"v1", "Plan", UtcTime::fromMillis(1'700'000'000'000)},
                                       NoteVersion{"v2", "", UtcTime::fromMillis(1'699'000'000'000)}};
  const auto listed = w.answer(w.views->versionList(versions), "version_list", [](QDialog &d) {
    // The first button with this text belongs to the first version, which is why index 0 is
    // expected below.
    findByText<QPushButton>(d, "Restore")->click();
  });
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->kind, VersionListChoice::Kind::restore);
  EXPECT_EQ(listed->index, 0);
  // With no versions the dialog still opens, and rejecting it gives an empty optional.
  EXPECT_FALSE(w.answer(w.views->versionList({}), "version_list_empty", [](QDialog &d) { d.reject(); }));

  // The co_return makes this lambda a coroutine, so the throw for "v2" is kept in the task and
  // reaches whoever awaits it, as a lost connection would. "v1" loads normally.
  VersionPreviewModel model(versions, 0, [](QString id) -> QCoro::Task<VersionContent> {
    if (id == "v2") throw std::runtime_error("offline");
    co_return VersionContent{paragraphDoc("The plan as it was"), "Plan"};
  });
  const bool restore = w.answer(w.views->versionPreview(model), "version_preview", [&](QDialog &d) {
    // The model starts at index 0 of two versions, shown as "1/2". The older one is index 1, shown
    // as "2/2", and its load fails, so the connection message must appear in place of the content.
    EXPECT_TRUE(findByText<QLabel>(d, "1/2"));
    for (QToolButton *b : d.findChildren<QToolButton *>())
      if (b->toolTip() == "Older version") b->click();
    // Gives the load and its failure time to reach the labels.
    QApplication::processEvents();
    EXPECT_TRUE(findByText<QLabel>(d, "2/2"));
    EXPECT_TRUE(findByText<QLabel>(d, "This needs an internet connection"));
    d.grab().save(shotPath("version_preview_offline"));
    findByText<QPushButton>(d, "Cancel")->click();
  });
  EXPECT_FALSE(restore);

  // No row is chosen before Create is clicked, so the answer "a1" shows that the folder passed as
  // the last argument was preselected.
  const auto target = w.answer(w.views->templateTarget({FolderTreeEntry{0, folder("a", std::nullopt, "Projects")},
                                                        FolderTreeEntry{1, folder("a1", std::optional<const char *>("a"), "Garden")}},
                                                       QStringLiteral("a1")),
                               "template_target", [](QDialog &d) { findByText<QPushButton>(d, "Create")->click(); });
  EXPECT_EQ(target, std::optional(FolderChoice{QStringLiteral("a1")}));
}

// While a version is on its way the preview shows a turning ring in its middle, then the version.
TEST(NoteActionViews, VersionPreviewWaitsWithARing) {
  ViewWorld w;
  QPromise<VersionContent> arriving;
  // A started promise without a result keeps its future pending, which holds the preview in its
  // loading state for as long as the test needs.
  arriving.start();
  const QList<NoteVersion> versions = {NoteVersion{"v1", "Plan", UtcTime::fromMillis(1'700'000'000'000)}};
  // The captured future lives in the lambda object and not in the coroutine's frame, so that
  // object has to outlive a pending load.
  VersionPreviewModel model(versions, 0, [future = arriving.future()](QString) -> QCoro::Task<VersionContent> {
    co_return co_await future;
  });
  w.answer(w.views->versionPreview(model), "version_preview_loading", [&](QDialog &d) {
    auto *ring = d.findChild<BusyRing *>();
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->isVisible());
    // The ring alone marks the wait; no label with a bare ellipsis may stand in for the text.
    EXPECT_FALSE(findByText<QLabel>(d, QStringLiteral("\u2026")));
    arriving.addResult(VersionContent{paragraphDoc("The plan as it was"), "Plan"});
    arriving.finish();
    // Runs the event loop until the ring is hidden, for at most 5000 ms, since the result travels
    // from the future through the awaiting coroutine to the widget.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ring->isVisible(); }, 5000));
    findByText<QPushButton>(d, "Cancel")->click();
  });
}

TEST(NoteActionViews, NoteInfoLinkClosesAndOpens) {
  ViewWorld w;
  NoteInfoData info;
  info.note.createdAt = UtcTime::fromMillis(1'690'000'000'000);
  info.note.updatedAt = UtcTime::fromMillis(1'700'000'000'000);
  info.stats.words = 12;
  info.stats.chars = 60;
  // Two attachments of 1536 bytes together: 1536 / 1024 = 1.5, hence the "1.5 KB" expected below.
  info.attachments = NoteAttachmentStats{2, 1536};
  const QString longText = QStringLiteral("A link whose text runs on ") + QString(30, u'x') + QStringLiteral(" far past the row");
  info.outgoing = {OutgoingLink{"n2", "Groceries"}, OutgoingLink{"n4", longText}};
  // The backlink gets an id but no title, so its button reads "Untitled", and clicking that must
  // report "n3" and not one of the outgoing ids.
  NoteMeta back;
  back.id = "n3";
  info.backlinks = {back};
  info.viewerCount = 2;
  info.viewerNames = {"Ann", "Bo"};
  QString opened;
  w.answer(w.views->noteInfo(info, [&](QString id) { opened = id; }), "note_info", [&](QDialog &d) {
    EXPECT_TRUE(findByText<QLabel>(d, "Attachments: 2   ·   1.5 KB"));
    // A link text wider than its row ends in an ellipsis and stays inside the row.
    QPushButton *cut = nullptr;
    // Searched by its beginning, because the end of the shown text has been cut off and an exact
    // match would find nothing.
    for (QPushButton *b : d.findChildren<QPushButton *>())
      if (b->text().startsWith(QStringLiteral("A link whose"))) cut = b;
    ASSERT_TRUE(cut);
    EXPECT_TRUE(cut->text().endsWith(QChar(0x2026))) << cut->text().toStdString();
    // Text and icon together must fit in the button, and the button's right edge, mapped to the
    // dialog's coordinates, must not pass the dialog's own width. The first check alone would miss
    // a button that sticks out.
    EXPECT_LT(cut->fontMetrics().horizontalAdvance(cut->text()) + cut->iconSize().width(), cut->width());
    EXPECT_LE(cut->mapTo(&d, QPoint(cut->width(), 0)).x(), d.width());
    EXPECT_TRUE(findByText<QPushButton>(d, "Groceries")) << "a short link text is shown whole";
    findByText<QPushButton>(d, "Untitled")->click();
  });
  EXPECT_EQ(opened, "n3");
}

TEST(NoteActionViews, NewPinAsksAgainAfterMismatch) {
  ViewWorld w;
  // The language of the window, as the application puts it above the home window.
  new LocalizationScope(LocaleId(QStringLiteral("en")), &w.window);
  // One task spans the whole exchange, so `answer`, which handles a single dialog, doesn't fit
  // here.
  auto task = w.views->newPin();
  const struct {
    QString pin;
    // The second entry differs from the first, which must give one snack and start over at "Set
    // PIN". The third and fourth agree and end the task with "1234".
    QString title;
  } entries[] = {{"1234", "Set PIN"}, {"9999", "Confirm PIN"}, {"1234", "Set PIN"}, {"1234", "Confirm PIN"}};
  for (const auto &entry : entries) {
    auto *dialog = qobject_cast<PinPadDialog *>(openDialog());
    ASSERT_TRUE(dialog) << entry.pin.toStdString();
    EXPECT_EQ(dialog->windowTitle(), entry.title);
    for (QChar c : entry.pin) QTest::keyClick(&dialog->pad(), c.toLatin1());
    // Moves the fake clock over the pad's pause before submitting, so the test spends no real time
    // on it.
    w.clock.advance(PinPad::submitPauseMs);
  }
  EXPECT_EQ(await(std::move(task)), std::optional<QString>("1234"));
  EXPECT_EQ(w.snacks, QStringList({"The PINs don't match"}));
}

TEST(NoteActionViews, TrashPanelShowsOrdersAndEmptyState) {
  ViewWorld w;
  TrashPanel panel(w.actions->trash, *w.l10n, &w.window);
  panel.resize(360, 300);
  panel.show();
  // Visibility is asked relative to the panel, so the result doesn't depend on the windows above
  // it.
  EXPECT_TRUE(findByText<QLabel>(panel, "Trash is empty")->isVisibleTo(&panel));
  Folder f = folder("f", std::nullopt, "Old projects");
  // The folder's deletion time is 100,000 seconds before the note's. The note is therefore
  // expected in row 0: the latest deletion comes first, with notes and folders mixed.
  f.deletedAt = UtcTime::fromMillis(1'700'000'000'000);
  w.store->folders = {f};
  w.store->addNote("n1", "Shopping list");
  w.store->noteRef("n1").deletedAt = UtcTime::fromMillis(1'700'100'000'000);
  await(w.actions->trash.loadTrash());
  auto *list = panel.findChild<QListView *>();
  ASSERT_EQ(list->model()->rowCount(), 2);
  EXPECT_EQ(list->model()->index(0, 0).data().toString(), "Shopping list");
  QApplication::processEvents();
  panel.grab().save(shotPath("trash_panel"));
  // The restore button of the first row.
  const QRect row = list->visualRect(list->model()->index(0, 0));
  // visualRect is in viewport coordinates, so the click goes to the viewport and not to the list.
  // The point lies 8 + 32 + 16 = 56 px left of the row's right edge, at half its height.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(row.right() - 8 - 32 - 16, row.center().y()));
  QApplication::processEvents();
  EXPECT_TRUE(w.store->log.contains("restoreNote n1"));
}

// The trash's and the templates' headers lie on the high surface-container colour.
TEST(NoteActionViews, PanelHeadersLieOnTheHighSurfaceContainerColour) {
  ViewWorld w;
  TrashPanel trash(w.actions->trash, *w.l10n, &w.window);
  TemplatesPanel templates(*w.l10n, &w.window);
  NoteMeta daily;
  daily.id = "t1";
  daily.title = "Daily";
  templates.setTemplates({daily}, QStringLiteral("t1"));
  // The expected colour is read from the window's palette, so the test follows the theme instead
  // of fixing a value.
  const QColor high = w.window.palette().color(QPalette::Button);
  for (QWidget *panel : {static_cast<QWidget *>(&trash), static_cast<QWidget *>(&templates)}) {
    panel->resize(360, 300);
    panel->show();
  }
  QApplication::processEvents();
  for (const char *name : {"trashHeader", "templatesHeader"}) {
    // Both panels are children of the window, so one search from there finds either header.
    QWidget *header = w.window.findChild<QWidget *>(QLatin1String(name));
    ASSERT_NE(header, nullptr) << name;
    // Samples a point near the top right corner, away from the header's middle, where text could
    // cover the background.
    EXPECT_EQ(QColor(header->grab().toImage().pixel(header->width() - 4, 2)), high) << name;
  }
}

TEST(NoteActionViews, GalleryStatesAndSharedThumbnailRequests) {
  ViewWorld w;
  int loads = 0;
  bool fail = true;
  int thumbs = 0;
  GallerySource source;
  // The flags are captured by reference and read at each load, so changing `fail` between attempts
  // changes the outcome of the next one.
  source.loadImages = [&]() -> QCoro::Task<QList<GalleryImage>> {
    // Counted before the throw, so the failed attempt counts too: one failure and one retry make
    // the 2 expected below.
    ++loads;
    if (fail) throw std::runtime_error("offline");
    co_return QList<GalleryImage>{{"p/1.png", "a.png", "Trip", "n1"}, {"p/1.png", "a.png", "Trip", "n1"},
                                  {"p/2.png", "b.png", "", "n2"}};
  };
  source.thumbUrl = [&](GalleryImage) -> QCoro::Task<QUrl> {
    ++thumbs;
    co_return QUrl::fromLocalFile(QStringLiteral(MARLOWEN_TEST_OUTPUT_DIR "/does-not-exist.png"));
  };
  source.fullUrl = [](GalleryImage) -> QCoro::Task<QUrl> { co_return QUrl(); };
  ImageGallery gallery(source, *w.l10n, &w.window);
  gallery.resize(600, 400);
  gallery.show();
  // Checked without pumping events first: the loader throws without suspending, so the failure is
  // already known.
  EXPECT_EQ(gallery.state(), ImageGallery::State::failed);
  fail = false;
  gallery.retry();
  QApplication::processEvents();
  EXPECT_EQ(gallery.state(), ImageGallery::State::shown);
  EXPECT_EQ(loads, 2);
  EXPECT_EQ(thumbs, 2);  // two images share one storage path
  gallery.grab().save(shotPath("gallery"));
}

// The grid's tiles share the width within 12 px around and 12 between, each at most 180 wide and
// 0.82 times as wide as high.
TEST(NoteActionViews, GalleryTilesShareTheWidthAtMost180Wide) {
  struct Case {
    double width;
    double tile;
  };
  // With 24 px of margins, 204 leaves 180 for one tile. At 205 one tile would be 181, so two share
  // 205 - 24 - 12 = 169, or 84.5 each. At 1000, five tiles would be 185.6 wide, so six share 1000
  // - 24 - 60 = 916, about 152.667 each.
  const Case cases[] = {{204, 180}, {205, 84.5}, {396, 180}, {588, 180}, {600, 135}, {601, 135.25}, {1000, 152.667}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.width);
    const QSizeF tile = galleryTileSize(c.width);
    EXPECT_NEAR(tile.width(), c.tile, 0.01);
    EXPECT_NEAR(tile.width() / tile.height(), 0.82, 1e-9);
  }
}

// Loading, failed and empty are the list status view's (a turning ring; the message in the error
// colour with "Try again"; the empty message), and a tile waiting for its thumbnail shows a mark
// that turns until every thumbnail has come or failed.
TEST(NoteActionViews, GalleryStatesAreTheListStatusAndTheBusyMarkTurns) {
  ViewWorld w;
  bool fail = true;
  bool empty = false;
  GallerySource source;
  // Serves as a gate: a thumbnail request waits for this object's name to change, so the test
  // decides when the request goes on. The lambda's copy of the pointer keeps the object alive.
  auto gate = std::make_shared<QObject>();
  source.loadImages = [&]() -> QCoro::Task<QList<GalleryImage>> {
    if (fail) throw std::runtime_error("offline");
    if (empty) co_return QList<GalleryImage>{};
    co_return QList<GalleryImage>{{"p/1.png", "a.png", "Trip", "n1"}};
  };
  source.thumbUrl = [gate](GalleryImage) -> QCoro::Task<QUrl> {
    co_await qCoro(gate.get(), &QObject::objectNameChanged);
    co_return QUrl::fromLocalFile(QStringLiteral(MARLOWEN_TEST_OUTPUT_DIR "/does-not-exist.png"));
  };
  source.fullUrl = [](GalleryImage) -> QCoro::Task<QUrl> { co_return QUrl(); };
  ImageGallery gallery(source, *w.l10n, &w.window);
  gallery.resize(600, 400);
  gallery.show();
  QApplication::processEvents();
  ASSERT_EQ(gallery.state(), ImageGallery::State::failed);
  ListStatus *status = nullptr;
  for (ListStatus *shown : gallery.findChildren<ListStatus *>())
    if (shown->isVisibleTo(&gallery)) status = shown;
  ASSERT_NE(status, nullptr);
  QLabel *message = nullptr;
  for (QLabel *label : status->findChildren<QLabel *>())
    if (label->text() == w.l10n->galleryLoadFailed()) message = label;
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->foregroundRole(), QPalette::BrightText) << "the error colour";
  QPushButton *again = status->findChild<QPushButton *>();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->text(), w.l10n->retryLoad());
  // The loader tests `fail` before `empty`, so both flags have to change to reach the empty state.
  fail = false;
  empty = true;
  QTest::mouseClick(again, Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_EQ(gallery.state(), ImageGallery::State::empty);
  QStringList texts;
  for (QLabel *label : gallery.findChildren<QLabel *>())
    if (label->isVisibleTo(&gallery)) texts << label->text();
  EXPECT_TRUE(texts.contains(w.l10n->galleryEmpty())) << texts.join(u'|').toStdString();

  empty = false;
  gallery.retry();
  QApplication::processEvents();
  ASSERT_EQ(gallery.state(), ImageGallery::State::shown);
  QVariantAnimation *turn = gallery.busyTurn();
  ASSERT_NE(turn, nullptr);
  EXPECT_EQ(turn->state(), QAbstractAnimation::Running) << "the tile waits for its thumbnail";
  EXPECT_EQ(turn->duration(), 1000);
  // Paused so that the two pictures differ through the times set here and not through real time
  // passing. 250 is a quarter of the 1000 ms run.
  turn->pause();
  turn->setCurrentTime(0);
  const QImage at0 = gallery.grab().toImage();
  turn->setCurrentTime(250);
  const QImage atQuarter = gallery.grab().toImage();
  EXPECT_NE(at0, atQuarter) << "the mark has turned";
  // A paused animation also counts as not running, so without resuming, the wait below would
  // succeed at once and prove nothing.
  turn->resume();
  // Changing the name emits the awaited signal. The URL then points to a missing file, so the wait
  // ends through a failed thumbnail.
  gate->setObjectName(QStringLiteral("answer"));
  EXPECT_TRUE(settleUntil([&] { return turn->state() != QAbstractAnimation::Running; })) << "no tile waits any more";
}

}  // namespace note_action_views_test

namespace note_action_views_test {

TEST(NoteActionViews, EditorPageClearsAndResetsCheckedTodosThroughItsController) {
  FakeClock clock;
  EditorController controller;
  QList<Json> reported;
  EditorPageParams params;
  const Json todo = Json{{"type", "todo_list"}, {"data", {{"checked", true}, {"delta", Json::array({{{"insert", "milk"}}})}}}};
  const Json open = Json{{"type", "todo_list"}, {"data", {{"checked", false}, {"delta", Json::array({{{"insert", "eggs"}}})}}}};
  // Two checked items around an open one, so a reset must report 2 and leave the open one out of
  // the count.
  params.content = Json{{"document", {{"type", "page"}, {"children", Json::array({todo, open, todo})}}}};
  params.controller = &controller;
  params.clock = &clock;
  // Reads the document back at each change, so `reported` records both how often the page reported
  // and what it held.
  params.onChanged = [&] { reported.append(controller.readContent().value_or(Json())); };
  EditorPage page(params);
  // The page fills in the controller's functions when it is built; calling an empty std::function
  // would throw.
  ASSERT_TRUE(controller.resetCheckedTodos);
  EXPECT_EQ(await(controller.resetCheckedTodos()), 2);
  // Both items are reset in one go, so a single change is reported.
  ASSERT_EQ(reported.size(), 1);
  EXPECT_EQ(await(controller.clearCheckedTodos()), 0);  // nothing is checked any more
  // dump() without an indent writes no spaces, so the search text matches a checked item exactly
  // as it would be written.
  EXPECT_EQ(reported.last().dump().find("\"checked\":true"), std::string::npos);

  params.readOnly = true;
  // A second controller keeps the read-only page from replacing the first page's functions. The
  // content passed in still has two checked items, so 0 shows that the read-only page refused to
  // clear them.
  EditorController readOnlyController;
  params.controller = &readOnlyController;
  EditorPage readOnly(params);
  EXPECT_EQ(await(readOnlyController.clearCheckedTodos()), 0);
}

}  // namespace note_action_views_test
