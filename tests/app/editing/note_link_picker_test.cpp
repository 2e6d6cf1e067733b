// The note-link picker's rules: one search 300 ms after the last keystroke, answers that arrive
// late are dropped, the breadcrumb and the link text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QListWidget>
#include <QPushButton>
#include <qcoro/qcorosignal.h>

#include "app/editing/note_link_picker.h"
#include "app/l10n/localization_scope.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_style.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_clock.h"
#include "tests/support/widget_inspector.h"

namespace {

NoteMeta note(const char *id, const char *title) {
  NoteMeta meta;
  meta.id = QString::fromUtf8(id);
  meta.title = QString::fromUtf8(title);
  return meta;
}

// A parent of nullopt puts the folder at the top level; otherwise it is the id of another folder
// in the list.
Folder folder(const char *id, std::optional<QString> parent, const char *name) {
  Folder f;
  f.id = QString::fromUtf8(id);
  f.parentId = std::move(parent);
  f.name = QString::fromUtf8(name);
  return f;
}

// A task that finishes when `release` is emitted by the test.
struct Gate : QObject {
  Q_OBJECT
 public:
  // A signal is not remembered, so this only releases a task that is already waiting; calling it
  // before the wait begins has no effect on that task.
  void open() { Q_EMIT opened(); }
 Q_SIGNALS:
  void opened();
};

}  // namespace

TEST(NoteLinkPicker, SearchesOnce300MsAfterTheLastKeystroke) {
  FakeClock clock;
  QStringList queries;
  NoteLinkPickerSources sources;
  // Notes each query that really reaches the source, so the test can count searches as well as
  // look at results. The coroutine uses the list by reference, so the list must outlive the
  // model's searches.
  sources.search = [&](QString query) -> QCoro::Task<QList<NoteMeta>> {
    queries << query;
    co_return QList<NoteMeta>{note("n1", "Found")};
  };
  NoteLinkPickerModel model(sources, QString(), clock);
  // Each change of the query restarts the 300 ms wait. The three come at 0, 200 and 400 ms, so the
  // search is due at 700: nothing has run at 699, and the last millisecond sets it off.
  model.setQuery(QStringLiteral("a"));
  clock.advance(200);
  model.setQuery(QStringLiteral("ab"));
  clock.advance(200);
  model.setQuery(QStringLiteral(" abc "));
  // The model already reports searching during the wait, before a query has been sent.
  EXPECT_TRUE(model.searching());
  clock.advance(299);
  EXPECT_TRUE(queries.isEmpty());
  clock.advance(1);
  QCoreApplication::processEvents();
  // One search ran, for the last text only and with its outer spaces trimmed.
  EXPECT_EQ(queries, QStringList{QStringLiteral("abc")});
  EXPECT_FALSE(model.searching());
  ASSERT_EQ(model.results().size(), 1);
  // Clearing the query empties the results at once, without the clock moving.
  model.setQuery(QString());
  EXPECT_TRUE(model.results().isEmpty());
}

TEST(NoteLinkPicker, AStaleFolderLoadIsDropped) {
  FakeClock clock;
  Gate slow;
  NoteLinkPickerSources sources;
  sources.folders = {folder("top", std::nullopt, "Top"), folder("sub", QStringLiteral("top"), "Sub")};
  sources.loadFolder = [&](std::optional<QString> id) -> QCoro::Task<QList<NoteMeta>> {
    // Only "sub" waits at the gate, while "top" answers straight away. That lets the test make the
    // older request finish last.
    if (id == QStringLiteral("sub")) {
      co_await qCoro(&slow, &Gate::opened);
      co_return QList<NoteMeta>{note("s", "In sub")};
    }
    co_return QList<NoteMeta>{note("t", "In top")};
  };
  // The second argument is the initial link text. Two spaces count as blank, which the pick()
  // check further down relies on.
  NoteLinkPickerModel model(sources, QStringLiteral("  "), clock);
  // The task is kept, not awaited, because it cannot finish before the gate opens. The breadcrumb
  // and the parent folder already follow the new folder while its notes are still on their way.
  auto sub = model.openFolder(QStringLiteral("sub"));
  EXPECT_EQ(model.breadcrumb().size(), 2);
  EXPECT_EQ(model.parentFolder(), QStringLiteral("top"));
  await(model.openFolder(QStringLiteral("top")));
  slow.open();
  // Waiting for the older task makes sure its late answer has arrived before the checks; without
  // this they could pass simply by being early.
  await(std::move(sub));
  EXPECT_EQ(model.currentFolder(), QStringLiteral("top"));
  ASSERT_EQ(model.folderNotes().size(), 1);
  EXPECT_EQ(model.folderNotes().first().title, QStringLiteral("In top"));
  EXPECT_EQ(model.subfolders().size(), 1);
  // A blank link text gives the note's title; a typed one is trimmed.
  EXPECT_EQ(model.pick(note("x", "Title")), (NoteLinkChoice{QStringLiteral("x"), QStringLiteral("Title")}));
  model.linkText = QStringLiteral(" mine ");
  EXPECT_EQ(model.pick(note("x", "Title")).text, QStringLiteral("mine"));
}

#include "note_link_picker_test.moc"

// The picker as drawn, in both themes: the chosen mode's chip filled in the secondary container
// and the others not; a folder's row with its chevron at the row's end, whatever the name's length.
TEST(NoteLinkPicker, TheChosenChipIsFilledAndAFoldersChevronEndsItsRow) {
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(brightness == Brightness::light ? "light" : "dark");
    FakeClock clock;
    QWidget window;
    applyAppTheme(&window, buildAppTheme(brightness));
    new LocalizationScope(LocaleId(QStringLiteral("en")), &window);
    window.resize(700, 700);
    window.show();
    NoteLinkPickerSources sources;
    sources.folders = {folder("a", std::nullopt, "Al"),
                       folder("b", std::nullopt, "A folder with a name far too long to stand on one line of the list")};
    sources.loadFolder = [](std::optional<QString>) -> QCoro::Task<QList<NoteMeta>> { co_return QList<NoteMeta>{}; };
    // The task stays unfinished while the dialog is open, so it is held here and awaited after the
    // dialog closes.
    auto picking = showNoteLinkPicker(&window, QString(), sources, clock);
    QDialog *dialog = nullptr;
    // The call hands back a task and not the dialog, so the dialog is looked up among the visible
    // top-level windows.
    for (QWidget *top : QApplication::topLevelWidgets())
      if (auto *d = qobject_cast<QDialog *>(top); d && d->isVisible()) dialog = d;
    ASSERT_NE(dialog, nullptr);
    // Several rounds of events, since folder loading and layout can each queue further work.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    const widget_inspector::WindowInspection look(dialog);
    const auto *chosen = look.buttonWithText(QStringLiteral("Folders"));
    const auto *other = look.buttonWithText(QStringLiteral("Shortcuts"));
    ASSERT_NE(chosen, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(chosen->fill.is("secondaryContainer")) << chosen->fill.name().toStdString();
    EXPECT_FALSE(other->fill.is("secondaryContainer")) << other->fill.name().toStdString();
    EXPECT_EQ(chosen->iconName, QStringLiteral("check"));
    auto *list = dialog->findChild<QListWidget *>();
    ASSERT_NE(list, nullptr);
    const auto rows = look.where([](const widget_inspector::InspectedWidget &w) { return w.objectName == QLatin1String("folderRow"); });
    const auto chevrons =
        look.where([](const widget_inspector::InspectedWidget &w) { return w.objectName == QLatin1String("folderChevron"); });
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(chevrons.size(), 2u);
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(chevrons[i]->iconName, QStringLiteral("chevron_right"));
      // The short and the overlong name must both leave the chevron within 4 pixels of the row's
      // right edge; a long name may not push it away or cut it off.
      EXPECT_LE(rows[i]->geometry.right() - chevrons[i]->geometry.right(), 4) << "at the row's end";
      EXPECT_EQ(chevrons[i]->geometry.left(), chevrons[0]->geometry.left()) << "one column for every row";
    }
    widget_inspector::saveInspection(dialog, QStringLiteral("note_link_picker_") +
                                                 (brightness == Brightness::light ? QStringLiteral("light") : QStringLiteral("dark")));
    // Rejecting ends the task with no choice. Awaiting it here also finishes the coroutine before
    // the window and the clock it was given go out of scope.
    dialog->reject();
    EXPECT_EQ(await(std::move(picking)), std::nullopt);
  }
}
