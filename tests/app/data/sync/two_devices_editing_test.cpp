// One note open on two devices of one user, each with its own store, sync engine, note session and
// live channel, against the in-process backend. Both devices add to the note within a second; the
// note ends up the same everywhere and nothing is lost or claimed falsely.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <stdexcept>

#include "app/backend/realtime_channel.h"
#include "app/backend/realtime_client.h"
#include "app/data/local_notes_repository.h"
#include "app/data/local/note_content.h"
#include "app/data/note_store_functions.h"
#include "app/data/notes_repository.h"
#include "app/data/verbinding.h"
#include "app/note_session/editor_controller.h"
#include "app/note_session/note_session.h"
#include "tests/app/data/sync/sync_fixture.h"

namespace two_devices_editing_test {

Json page(std::initializer_list<const char *> lines) {
  Json blocks = Json::array();
  for (const char *line : lines)
    blocks.push_back({{"type", "paragraph"}, {"data", {{"delta", Json::array({{{"insert", line}}})}}}});
  return Json{{"document", {{"type", "page"}, {"children", blocks}}}};
}

void waitFor(const std::function<bool()> &done, const char *what = "condition") {
  if (!QTest::qWaitFor(done, 30000)) throw std::runtime_error(std::string(what) + " never held");
}

// The note open on one device: its repository and session, and an editor page reduced to the
// content it shows.
struct OpenNote {
  VerbindingNotifier verbinding;
  std::unique_ptr<LocalNotesRepository> local;
  std::shared_ptr<NotesRepo> repo;
  std::unique_ptr<NoteSession> session;
  Json shown;
  int conflicts = 0;

  OpenNote(Device &device, Clock &clock, const QString &noteId) {
    auto online = std::make_shared<NotesRepository>(*device.client, verbinding, noteStoreContentFunctions());
    BackendClient *client = device.client.get();
    local = std::make_unique<LocalNotesRepository>(
        LocalDao(*device.db, device.deviceClock), [](std::optional<int>) {}, online, AttachmentCache(device.cacheDir),
        [client]() -> std::optional<QString> {
          if (auto user = client->auth().currentUser()) return user->id;
          return std::nullopt;
        });
    // The session shares the repository; the test keeps it alive as long as the session.
    repo = std::shared_ptr<NotesRepo>(local.get(), [](NotesRepo *) {});
    const QList<NoteMeta> metas = await(local->fetchNotesByIds({noteId}));
    shown = await(local->fetchNoteContent(noteId));
    NoteSessionCallbacks callbacks;
    callbacks.plainText = [](const Json &content) { return noteSearchText(content); };
    callbacks.onConflict = [this] { ++conflicts; };
    session = std::make_unique<NoteSession>(shown, metas.at(0), repo, clock, callbacks, &device.client->realtime());
    session->controller().setApplyRemote(this, [this](Json content) -> QCoro::Task<> {
      shown = content;
      co_return;
    });
    session->subscribe();
    RealtimeChannel *channel = device.client->realtime().channel(QStringLiteral("note:") + noteId);
    waitFor([channel] { return channel->state() == RealtimeChannel::State::joined; }, "joined");
  }
  ~OpenNote() { session.reset(); }

  void type(const Json &content) {
    shown = content;
    session->onEditorChanged(content);
  }
  void waitSaved() {
    waitFor([this] { return session->status() == SaveStatus::saved; }, "saved");
  }
};

TEST_F(SyncTest, TwoDevicesAddingToTheOpenNoteWithinASecondKeepBothOrTellTheTruth) {
  const struct {
    const char *name;
    Json onA, onB;
    Json result;        // the note everywhere at the end
    bool versionOfA;    // A's text is kept in the version history
    int noticesOnB;     // "your version was saved; the other is in the version history"
  } cases[] = {
      {"each adds a line", page({"Plan", "van A"}), page({"Plan", "van B"}), page({"Plan", "van A", "van B"}), false,
       0},
      {"both add to the same line", page({"Plan van A"}), page({"Plan van B"}), page({"Plan van A van B"}), false, 0},
      {"both rewrite the same word", page({"Concept"}), page({"Klaar"}), page({"Klaar"}), true, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto a = device(QStringLiteral("a-") + QLatin1String(c.name), ann);
    auto b = device(QStringLiteral("b-") + QLatin1String(c.name), ann);
    NewNoteOptions options;
    options.content = page({"Plan"});
    const NoteMeta note = await(a->dao->createNote(QStringLiteral("Plan"), options));
    a->sync();
    b->sync();

    OpenNote onA(*a, clock, note.id);
    OpenNote onB(*b, clock, note.id);
    // The stores have answered which server version each device opened.
    await(a->dao->noteExists(note.id));
    await(b->dao->noteExists(note.id));
    const UtcTime openedOnB = onB.session->lastKnownUpdate();

    onA.type(c.onA);
    clock.advance(500);
    onB.type(c.onB);
    clock.advance(1000);  // A's save
    onA.waitSaved();
    a->sync();
    // A's version reaches B while B's change still waits for its save.
    waitFor([&] { return onB.session->lastKnownUpdate() > openedOnB || onB.session->deferredRemoteAt(); }, "A's version on B");
    clock.advance(NoteSession::saveDelayMs);  // B's save
    onB.waitSaved();
    b->sync();
    waitFor([&] { return onA.shown == c.result; }, "the result on A");
    a->sync();

    EXPECT_EQ(onB.shown, c.result);
    const Json server = serverRows(ann, QStringLiteral("notes?select=content&id=eq.") + note.id);
    ASSERT_EQ(server.size(), 1u);
    EXPECT_EQ(server[0]["content"], c.result);
    const Json versions = serverRows(ann, QStringLiteral("note_versions?select=content&note_id=eq.") + note.id);
    if (c.versionOfA) {
      ASSERT_EQ(versions.size(), 1u);
      EXPECT_EQ(versions[0]["content"], c.onA);
    } else {
      EXPECT_TRUE(versions.empty()) << versions.dump();
    }
    EXPECT_EQ(onB.conflicts, c.noticesOnB);
    EXPECT_EQ(onA.conflicts, 0);
    // Neither sync met a conflict to report.
    EXPECT_TRUE(a->engine->conflicten.value().isEmpty());
    EXPECT_TRUE(b->engine->conflicten.value().isEmpty());
    EXPECT_EQ(a->one(QStringLiteral("SELECT dirty FROM notes WHERE id = '") + note.id + QStringLiteral("'")),
              QStringLiteral("0"));
  }
}

// An undo right after a push: the row change of that push (its echo) arrives after the person
// undid, and must not bring the undone text back, here or on the other device.
TEST_F(SyncTest, TheEchoOfAPushDoesNotUndoAnUndoThatFollowedIt) {
  auto a = device(QStringLiteral("a-undo"), ann);
  auto b = device(QStringLiteral("b-undo"), ann);
  NewNoteOptions options;
  options.content = page({"Plan"});
  const NoteMeta note = await(a->dao->createNote(QStringLiteral("Plan"), options));
  a->sync();
  b->sync();
  OpenNote onA(*a, clock, note.id);
  OpenNote onB(*b, clock, note.id);
  await(a->dao->noteExists(note.id));
  await(b->dao->noteExists(note.id));

  onB.type(page({"Plan", "typo"}));
  clock.advance(NoteSession::saveDelayMs);
  onB.waitSaved();
  int echoes = 0;
  RealtimeChannel *channelOnB = b->client->realtime().channel(QStringLiteral("note:") + note.id);
  QObject::connect(channelOnB, &RealtimeChannel::postgresChange, channelOnB, [&echoes] { ++echoes; });
  // The push goes out; its echo is still on its way while the person undoes.
  auto pushing = b->engine->syncNow();
  onB.type(page({"Plan"}));
  await(std::move(pushing));
  waitFor([&] { return onA.shown == page({"Plan", "typo"}); }, "the push on A");
  waitFor([&] { return echoes > 0; }, "the echo on B");
  EXPECT_EQ(onB.shown, page({"Plan"}));
  clock.advance(NoteSession::saveDelayMs);
  onB.waitSaved();
  b->sync();
  waitFor([&] { return onA.shown == page({"Plan"}); }, "the undo on A");
  a->sync();
  b->sync();
  EXPECT_EQ(onB.shown, page({"Plan"}));
  const Json server = serverRows(ann, QStringLiteral("notes?select=content&id=eq.") + note.id);
  ASSERT_EQ(server.size(), 1u);
  EXPECT_EQ(server[0]["content"], page({"Plan"}));
  EXPECT_EQ(onB.conflicts + onA.conflicts, 0);
}

}  // namespace two_devices_editing_test
