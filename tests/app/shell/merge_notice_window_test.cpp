// One paragraph changed on this device and, meanwhile, on another device of the same account.
// When the two changes merge, the home window shows the merge and says nothing of a version set
// aside, and none is made; when they cannot merge, the other device's text is shown, this
// device's text is kept as a version, and the window says so.
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>

#include "app/backend/backend_client.h"
#include "app/backend/realtime_channel.h"
#include "app/backend/realtime_client.h"
#include "tests/app/shell/note_window.h"

namespace merge_notice_window_test {

using note_window::NoteWindow;

// What the window says of a version history: the texts of the labels showing it.
QStringList versionNotices(QWidget *window) {
  QStringList shown;
  for (QLabel *label : window->findChildren<QLabel *>())
    if (label->isVisible() && label->text().contains(QStringLiteral("version history"))) shown << label->text();
  return shown;
}

// A new note, typed as "Plan", that has reached the server, with its row come back on the note's
// channel: the version both devices go on from. `rows` counts the rows the channel brings.
QString planOnTheServer(NoteWindow &w, int &rows) {
  w.newNote();
  const QString noteId = w.session()->meta().id;
  RealtimeChannel *channel = w.world.app->services()->backend.realtime().channel(QStringLiteral("note:") + noteId);
  QObject::connect(channel, &RealtimeChannel::postgresChange, channel, [&rows] { ++rows; });
  w.keys(QStringLiteral("Pla"));
  w.save();
  w.push();
  w.keys(QStringLiteral("n"));
  w.save();
  w.push();
  settleUntil([&] { return rows > 0; });
  return noteId;
}

TEST(MergeNoticeInTheHomeWindow, TheVersionHistoryIsNamedOnlyWhenThisDevicesTextWasSetAside) {
  const QString setAside = QStringLiteral(
      "“Untitled” was changed on another device. That latest version is now shown here; your version from this "
      "device is in the version history.");
  const struct {
    const char *name;
    // This device's change of "Plan", typed at the end of the line.
    std::function<void(NoteWindow &)> mine;
    const char *theirs;
    // The other device's row reaches this device's note before this device pushes; otherwise this
    // device is offline when the other device writes, and its push meets the other row first.
    bool channelFirst;
    const char *result;
    // The version kept of this device's text, none when nothing was set aside.
    const char *version;
  } cases[] = {
      {"merged, the row came on the channel", [](NoteWindow &w) { w.keys(QStringLiteral(" van B")); }, "Plan van A",
       true, "Plan van A van B", nullptr},
      {"merged, the push met the row", [](NoteWindow &w) { w.keys(QStringLiteral(" van B")); }, "Plan van A", false,
       "Plan van A van B", nullptr},
      {"the same letters changed",
       [](NoteWindow &w) {
         w.press(Qt::Key_Backspace, Qt::NoModifier);
         w.press(Qt::Key_Backspace, Qt::NoModifier);
         w.keys(QStringLiteral("ek"));
       },
       "Ploeg", true, "Ploeg", "Plek"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    NoteWindow w;
    ASSERT_NE(w.shell, nullptr);
    AppWorld &world = w.world;
    int rows = 0;
    const QString noteId = planOnTheServer(w, rows);
    ASSERT_GT(rows, 0) << "the push's row on the channel";

    c.mine(w);
    w.save();
    const QString serverRow = QStringLiteral("notes?select=content,updated_at&id=eq.") + noteId;
    Json content = world.backend.requestAs(w.user, "GET", serverRow).second.at(0)["content"];
    content["document"]["children"][0]["data"]["delta"] = Json::array({{{"insert", c.theirs}}});
    if (c.channelFirst) {
      const int before = rows;
      world.backend.updateAs(w.user, QStringLiteral("notes"), QStringLiteral("id=eq.") + noteId, Json{{"content", content}});
      ASSERT_TRUE(settleUntil([&] { return rows > before && w.shown() == QString::fromUtf8(c.result); }))
          << w.shown();
    } else {
      world.backend.setRefuseConnections(true);
      w.push();
      world.backend.updateAs(w.user, QStringLiteral("notes"), QStringLiteral("id=eq.") + noteId, Json{{"content", content}});
      world.backend.setRefuseConnections(false);
    }
    w.push();
    w.save();
    w.push();

    EXPECT_EQ(w.shown(), QString::fromUtf8(c.result));
    EXPECT_EQ(w.stored(), QString::fromUtf8(c.result));
    const Json server = world.backend.requestAs(w.user, "GET", serverRow).second;
    ASSERT_EQ(server.size(), 1u);
    EXPECT_EQ(note_window::firstLine(server[0]["content"]), QString::fromUtf8(c.result));
    const Json versions =
        world.backend.requestAs(w.user, "GET", QStringLiteral("note_versions?select=content&note_id=eq.") + noteId).second;
    QStringList kept;
    for (const Json &version : versions) kept << note_window::firstLine(version["content"]);
    EXPECT_EQ(kept, c.version ? QStringList{QString::fromUtf8(c.version)} : QStringList());
    EXPECT_EQ(versionNotices(w.shell->window()), c.version ? QStringList{setAside} : QStringList());
  }
}

// The other device's word is shown here live, and a word is typed here after it, before this
// device's sync has looked at the note: nothing conflicts. Both words stay, reach the server and
// no version is kept or spoken of; the note list shows the note's new first words at once.
TEST(MergeNoticeInTheHomeWindow, AWordTypedAfterTheOtherDevicesWordWasShownLiveStaysAndIsSent) {
  NoteWindow w;
  ASSERT_NE(w.shell, nullptr);
  AppWorld &world = w.world;
  int rows = 0;
  const QString noteId = planOnTheServer(w, rows);
  ASSERT_GT(rows, 0) << "the push's row on the channel";

  const QString serverRow = QStringLiteral("notes?select=content&id=eq.") + noteId;
  Json content = world.backend.requestAs(w.user, "GET", serverRow).second.at(0)["content"];
  content["document"]["children"][0]["data"]["delta"] = Json::array({{{"insert", "Plan PING3"}}});
  world.backend.updateAs(w.user, QStringLiteral("notes"), QStringLiteral("id=eq.") + noteId,
                         Json{{"content", content}, {"search_text", "Plan PING3"}});
  ASSERT_TRUE(settleUntil([&] { return w.shown() == QStringLiteral("Plan PING3"); })) << w.shown();
  const auto listed = [&] {
    for (const NoteMeta &n : w.shell->controller().state().notes)
      if (n.id == noteId) return n.snippet;
    return QString();
  };
  EXPECT_TRUE(settleUntil([&] { return listed() == QStringLiteral("Plan PING3"); })) << listed().toStdString();

  w.press(Qt::Key_End, Qt::NoModifier);
  w.keys(QStringLiteral(" PONG3"));
  w.save();
  w.push();
  w.push();

  EXPECT_EQ(w.shown(), QStringLiteral("Plan PING3 PONG3"));
  EXPECT_EQ(w.stored(), QStringLiteral("Plan PING3 PONG3"));
  const Json server = world.backend.requestAs(w.user, "GET", serverRow).second;
  ASSERT_EQ(server.size(), 1u);
  EXPECT_EQ(note_window::firstLine(server[0]["content"]), QStringLiteral("Plan PING3 PONG3"));
  EXPECT_EQ(world.backend.requestAs(w.user, "GET", QStringLiteral("note_versions?select=id&note_id=eq.") + noteId).second,
            Json::array());
  EXPECT_EQ(versionNotices(w.shell->window()), QStringList());
}

}  // namespace merge_notice_window_test
