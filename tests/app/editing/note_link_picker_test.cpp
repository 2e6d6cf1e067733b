// The note-link picker's rules: one search 300 ms after the last keystroke, answers that arrive
// late are dropped, the breadcrumb and the link text.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <qcoro/qcorosignal.h>

#include "app/editing/note_link_picker.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_clock.h"

namespace {

NoteMeta note(const char *id, const char *title) {
  NoteMeta meta;
  meta.id = QString::fromUtf8(id);
  meta.title = QString::fromUtf8(title);
  return meta;
}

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
  void open() { Q_EMIT opened(); }
 Q_SIGNALS:
  void opened();
};

}  // namespace

TEST(NoteLinkPicker, SearchesOnce300MsAfterTheLastKeystroke) {
  FakeClock clock;
  QStringList queries;
  NoteLinkPickerSources sources;
  sources.search = [&](QString query) -> QCoro::Task<QList<NoteMeta>> {
    queries << query;
    co_return QList<NoteMeta>{note("n1", "Found")};
  };
  NoteLinkPickerModel model(sources, QString(), clock);
  model.setQuery(QStringLiteral("a"));
  clock.advance(200);
  model.setQuery(QStringLiteral("ab"));
  clock.advance(200);
  model.setQuery(QStringLiteral(" abc "));
  EXPECT_TRUE(model.searching());
  clock.advance(299);
  EXPECT_TRUE(queries.isEmpty());
  clock.advance(1);
  QCoreApplication::processEvents();
  EXPECT_EQ(queries, QStringList{QStringLiteral("abc")});
  EXPECT_FALSE(model.searching());
  ASSERT_EQ(model.results().size(), 1);
  model.setQuery(QString());
  EXPECT_TRUE(model.results().isEmpty());
}

TEST(NoteLinkPicker, AStaleFolderLoadIsDropped) {
  FakeClock clock;
  Gate slow;
  NoteLinkPickerSources sources;
  sources.folders = {folder("top", std::nullopt, "Top"), folder("sub", QStringLiteral("top"), "Sub")};
  sources.loadFolder = [&](std::optional<QString> id) -> QCoro::Task<QList<NoteMeta>> {
    if (id == QStringLiteral("sub")) {
      co_await qCoro(&slow, &Gate::opened);
      co_return QList<NoteMeta>{note("s", "In sub")};
    }
    co_return QList<NoteMeta>{note("t", "In top")};
  };
  NoteLinkPickerModel model(sources, QStringLiteral("  "), clock);
  auto sub = model.openFolder(QStringLiteral("sub"));
  EXPECT_EQ(model.breadcrumb().size(), 2);
  EXPECT_EQ(model.parentFolder(), QStringLiteral("top"));
  await(model.openFolder(QStringLiteral("top")));
  slow.open();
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
