// Where a note another account shares with this one is shown to be: opened from the sidebar's
// "Shared with me" section or from a shared folder, the middle column's title, its rows and the
// note's folder path above the title all say the same place, and that place is where the note is.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "app/l10n/app_localizations.h"
#include "app/shell/editor_pane.h"
#include "app/shell/notelist/note_list_model.h"
#include "app/shell/notelist/note_list_view.h"
#include "tests/app/shell/shared_by_bob.h"

namespace shared_note_place_window_test {


// Ann's window, with her own note at her root and what Bob shares with her laid on the server
// before her app starts.
struct Home : shared_by_bob::BobSharesWithAnn {
  explicit Home(const std::function<void(Home &)> &offer) {
    world.backend.insertAs(ann, QStringLiteral("notes"), Json{{"title", "Ann's list"}});
    offer(*this);
    open();
  }
  void shareAccepted(const char *column, const QString &id) { accept(offer(column, id, "edit")); }
  NoteListView *list() { return s->shell->findChild<NoteListView *>(); }
  QString title() {
    auto *label = list() ? list()->findChild<QLabel *>(QStringLiteral("folderTitle")) : nullptr;
    return label ? label->text() : QString();
  }
  // The rows of the middle column as it shows them: folders and notes, by their text.
  QStringList rows() {
    QStringList shown;
    NoteListModel *model = list() ? list()->model() : nullptr;
    for (int r = 0; model && r < model->rowCount(); ++r) shown << model->index(r).data().toString();
    return shown;
  }
  // The folder path above the open note's title, as its links read.
  QStringList crumbs() {
    QStringList shown;
    auto *row = s->shell->editorPane()->findChild<QWidget *>(QStringLiteral("breadcrumb"));
    for (QPushButton *link : row ? row->findChildren<QPushButton *>() : QList<QPushButton *>())
      if (link->isVisibleTo(row)) shown << link->text();
    return shown;
  }
  bool opened(const QString &noteId) {
    const std::optional<NoteMeta> open = ctl().selectedNote();
    return open && open->id == noteId;
  }
};

struct Place {
  const char *name;
  // Lays Bob's offer on the server and gives the id of the note Ann then opens.
  std::function<QString(Home &)> offer;
  // Opens that note as a person does.
  std::function<void(Home &, const QString &)> open;
  QString title;
  QStringList rows;
  QStringList crumbs;
};
void PrintTo(const Place &p, std::ostream *os) { *os << p.name; }

// The sidebar's row of a note shared on its own, clicked.
void fromSharedSection(Home &h, const QString &noteId) {
  QWidget *row = nullptr;
  ASSERT_TRUE(settleUntil([&] { return (row = h.s->shell->findChild<QWidget *>(QStringLiteral("sharedNote-") + noteId)); }));
  QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, row->height() / 2));
}

class SharedNotePlace : public ::testing::TestWithParam<Place> {};

TEST_P(SharedNotePlace, TitleRowsAndPathSayWhereTheNoteIs) {
  const Place &p = GetParam();
  QString note;
  Home h([&](Home &home) { note = p.offer(home); });
  // Ann looks at her own root first.
  ASSERT_TRUE(settleUntil([&] { return h.rows().contains(QStringLiteral("Ann's list")); }));
  p.open(h, note);
  ASSERT_TRUE(settleUntil([&] { return h.opened(note); }));

  EXPECT_TRUE(settleUntil([&] { return h.title() == p.title && h.rows() == p.rows && h.crumbs() == p.crumbs; }))
      << "title " << h.title().toStdString() << " | rows " << h.rows().join(u',').toStdString() << " | path "
      << h.crumbs().join(u'>').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    HomeWindow, SharedNotePlace,
    ::testing::Values(
        Place{"NoteAtItsOwnersRoot",
              [](Home &h) {
                const QString id = h.bobsNote("Bob's plan");
                h.shareAccepted("note_id", id);
                return id;
              },
              fromSharedSection, QStringLiteral("Shared with me"), {QStringLiteral("Bob's plan")},
              {QStringLiteral("Shared with me")}},
        Place{"NoteInAFolderNotShared",
              [](Home &h) {
                const QString id = h.bobsNote("Bob's plan", h.bobsFolder("Bob's work"));
                h.shareAccepted("note_id", id);
                return id;
              },
              fromSharedSection, QStringLiteral("Shared with me"), {QStringLiteral("Bob's plan")},
              {QStringLiteral("Shared with me")}},
        Place{"NoteInASharedFolder",
              [](Home &h) {
                const QString team = h.bobsFolder("Team");
                const QString id = h.bobsNote("Team plan", h.bobsFolder("Drafts", team));
                h.bobsNote("Team notes", team);
                h.shareAccepted("folder_id", team);
                return id;
              },
              [](Home &h, const QString &noteId) {
                ASSERT_TRUE(settleUntil([&] { return h.ctl().state().sharedFolders.size() == 2; }));
                for (const Folder &f : h.ctl().state().sharedFolders)
                  if (f.name == QLatin1String("Drafts")) await(h.ctl().selectFolder(f.id, true));
                NoteListModel *model = h.list()->model();
                ASSERT_TRUE(settleUntil([&] { return model->rowOfNote(noteId) >= 0; }));
                const QRect tile = h.list()->listView()->visualRect(model->index(model->rowOfNote(noteId)));
                QTest::mouseClick(h.list()->listView()->viewport(), Qt::LeftButton, {},
                                  QPoint(tile.left() + 40, tile.center().y()));
              },
              QStringLiteral("Drafts"), {QStringLiteral("Team plan")},
              {QStringLiteral("Shared with me"), QStringLiteral("Team"), QStringLiteral("Drafts")}}),
    [](const ::testing::TestParamInfo<Place> &info) { return std::string(info.param.name); });

// The path's first entry and the up button of a shared folder's top lead to "Shared with me",
// which lists what the sidebar's section lists: the shared folders, then the notes shared alone.
TEST(SharedWithMePlace, IsWhereTheSharedPathAndUpLead) {
  QString plan;
  Home h([&](Home &home) {
    const QString team = home.bobsFolder("Team");
    plan = home.bobsNote("Team plan", team);
    home.shareAccepted("folder_id", team);
    home.shareAccepted("note_id", home.bobsNote("Bob's loose"));
  });
  ASSERT_TRUE(settleUntil([&] { return h.ctl().state().sharedFolders.size() == 1 && h.ctl().state().sharedNotes.size() == 1; }));
  await(h.ctl().selectFolder(h.ctl().state().sharedFolders.first().id, true));
  NoteListModel *model = h.list()->model();
  ASSERT_TRUE(settleUntil([&] { return model->rowOfNote(plan) >= 0; }));
  const QRect tile = h.list()->listView()->visualRect(model->index(model->rowOfNote(plan)));
  QTest::mouseClick(h.list()->listView()->viewport(), Qt::LeftButton, {}, QPoint(tile.left() + 40, tile.center().y()));
  ASSERT_TRUE(settleUntil([&] { return h.opened(plan) && h.crumbs().size() == 2; }));

  auto *path = h.s->shell->editorPane()->findChild<QWidget *>(QStringLiteral("breadcrumb"));
  QPushButton *first = nullptr;
  for (QPushButton *link : path->findChildren<QPushButton *>())
    if (link->text() == QLatin1String("Shared with me")) first = link;
  ASSERT_NE(first, nullptr);
  QTest::mouseClick(first, Qt::LeftButton);
  const QStringList place{QStringLiteral("Team"), QStringLiteral("Bob's loose")};
  EXPECT_TRUE(settleUntil([&] { return h.title() == QLatin1String("Shared with me") && h.rows() == place; }))
      << h.title().toStdString() << " | " << h.rows().join(u',').toStdString();

  // Into the shared folder by its row, and up again.
  const QRect folderRow = h.list()->listView()->visualRect(model->index(0));
  QTest::mouseClick(h.list()->listView()->viewport(), Qt::LeftButton, {}, folderRow.center());
  ASSERT_TRUE(settleUntil([&] { return h.title() == QLatin1String("Team") && h.rows() == QStringList{QStringLiteral("Team plan")}; }));
  QToolButton *up = nullptr;
  for (QToolButton *b : h.list()->findChildren<QToolButton *>())
    if (b->isVisible() && b->toolTip() == h.ctl().texts().folderUp()) up = b;
  ASSERT_NE(up, nullptr);
  QTest::mouseClick(up, Qt::LeftButton);
  EXPECT_TRUE(settleUntil([&] { return h.title() == QLatin1String("Shared with me") && h.rows() == place; }));
}

}  // namespace shared_note_place_window_test
