// The badges on a note's tile in the home window's note list, as a person points at them: the
// paperclip of a note with attachments and the mark of a note an AI connection wrote or changed.
#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QListView>
#include <QToolTip>

#include "app/l10n/localization_scope.h"
#include "app/shell/notelist/note_list_model.h"
#include "app/shell/notelist/note_list_view.h"
#include "app/shell/sidebar/folder_tree_model.h"
#include "app/shell/sidebar/folder_tree_view.h"
#include "tests/app/shell/home_window.h"
#include "tests/app/shell/shell_on_screen.h"

namespace note_tile_badges_window_test {

using home_window::HomeWindow;
using shell_on_screen::tooltipsOver;

QString idOf(const Json &rows) { return QString::fromStdString(rows[0]["id"].get<std::string>()); }

// The badges show on the notes of a folder shared with the user, which the list reads from the
// server: the local store keeps no time of an AI edit.
TEST(NoteTileBadgesWindow, TheAttachmentAndAiBadgesSayWhatTheyMean) {
  QString folder, note;
  HomeWindow w([&](HomeWindow &w) {
    LocalBackend &server = w.world.backend;
    const QString bob = server.createUser(QStringLiteral("bob@example.nl"), QStringLiteral("secret-pass"));
    folder = idOf(server.insertAs(bob, QStringLiteral("folders"), Json{{"name", "Team"}}));
    Json row = Json::object();
    row["folder_id"] = toStd(folder);
    row["title"] = "From the assistant";
    row["ai_touched_at"] = "2026-01-02T10:00:00Z";
    row["has_attachments"] = true;
    row["search_text"] = "Summary";
    row["content"] = Json::parse(R"({"document":{"type":"page","children":[
        {"type":"paragraph","data":{"delta":[{"insert":"Summary"}]}},
        {"type":"attachment","data":{"storage_path":"x/0123456789abcdef0123456789abcdef.pdf","mime":"application/pdf",
                                     "file_name":"report.pdf","size_bytes":4}}]}})");
    note = idOf(server.insertAs(bob, QStringLiteral("notes"), row));
    const QString share = idOf(server.insertAs(
        bob, QStringLiteral("shares"), Json{{"folder_id", toStd(folder)}, {"invited_email", "ann@example.nl"}, {"permission", "read"}}));
    server.updateAs(w.user, QStringLiteral("shares"), QStringLiteral("id=eq.") + share,
                    Json{{"grantee_id", toStd(w.user)}, {"status", "accepted"}});
  });
  // The shared folder's row in the sidebar, clicked.
  FolderTreeView *tree = nullptr;
  int row = -1;
  ASSERT_TRUE(w.until([&] {
    for (FolderTreeView *t : w.shell->findChildren<FolderTreeView *>())
      for (int r = 0; t->isVisible() && r < t->treeModel()->rowCount(); ++r)
        if (const FolderTreeRow *found = t->treeModel()->rowAt(r); found && found->folder.id == folder) {
          tree = t;
          row = r;
        }
    return tree != nullptr;
  }));
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(tree->model()->index(row, 0)).center());
  auto *list = w.shell->findChild<NoteListView *>();
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(w.until([&] {
    const int at = list->model()->rowOfNote(note);
    const NoteMeta *shown = at >= 0 ? list->model()->noteAt(at) : nullptr;
    return shown && shown->hasAttachments && shown->aiTouchedAt;
  }));
  w.frame();
  const QRect tile = list->listView()->visualRect(list->model()->index(list->model()->rowOfNote(note), 0));

  const QList<QPair<const char *, QStringList>> languages{
      {"en", {"Contains one or more attachments", "Created or edited by an AI connection"}},
      {"de", {"Enthält einen oder mehrere Anhänge", "Von einer KI-Verbindung erstellt oder bearbeitet"}},
  };
  for (const auto &[code, expected] : languages) {
    SCOPED_TRACE(code);
    LocalizationScope scope(LocaleId(QString::fromLatin1(code)), w.shell.get());
    // The badges stand on the tile's last line, after the date.
    const QMap<QString, QPoint> tips = tooltipsOver(list->listView(), tile);
    ASSERT_EQ(QStringList(tips.keys()).size(), 2) << QStringList(tips.keys()).join(u'|').toStdString();
    ASSERT_TRUE(tips.contains(expected[0]) && tips.contains(expected[1])) << QStringList(tips.keys()).join(u'|').toStdString();
    EXPECT_LT(tips[expected[0]].x(), tips[expected[1]].x()) << "the paperclip comes first";
    EXPECT_GT(tips[expected[0]].y(), tile.center().y()) << "on the tile's last line";
  }
}

}  // namespace note_tile_badges_window_test
