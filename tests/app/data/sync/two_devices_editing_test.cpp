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

// The note open on one device: its repository and session, an editor page reduced to the
// content it shows, and the window's part in the sync (a version its push lost to is offered to the
// session first).
struct OpenNote {
  Device &device;
  VerbindingNotifier verbinding;
  std::unique_ptr<LocalNotesRepository> local;
  std::shared_ptr<NotesRepo> repo;
  std::unique_ptr<NoteSession> session;
  Json shown;
  int conflicts = 0;

  OpenNote(Device &device, Clock &clock, const QString &noteId) : device(device) {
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
    device.context.mergeIntoOpenNote = [this, noteId](QString id, std::shared_ptr<const Json> content,
                                                      UtcTime time) -> QCoro::Task<bool> {
      if (id != noteId) co_return false;
      co_return co_await session->mergeServerVersion(std::move(content), time);
    };
    session->subscribe();
    channelUp();
  }
  ~OpenNote() {
    device.context.mergeIntoOpenNote = nullptr;
    session.reset();
  }

  // The device's live connection drops (an outage) and comes back: the note's channel rejoins.
  void channelDown() { device.client->realtime().disconnectSocket(); }
  void channelUp() {
    RealtimeChannel *channel = device.client->realtime().channel(QStringLiteral("note:") + session->meta().id);
    channel->subscribe();
    waitFor([channel] { return channel->state() == RealtimeChannel::State::joined; }, "joined");
  }
  // What the window does after a sync cycle changed local data: the open note looks at its row.
  void reconcile() {
    const QList<NoteMeta> metas = await(local->fetchNotesByIds({session->meta().id}));
    await(session->reconcileWithMeta(metas.at(0)));
  }

  void type(const Json &content) {
    shown = content;
    session->onEditorChanged(content);
  }
  void waitSaved() {
    waitFor([this] { return session->status() == SaveStatus::saved; }, "saved");
  }
  // Typed, and saved once the pause after the last change is over.
  void typeAndSave(const Json &content, FakeClock &clock) {
    type(content);
    clock.advance(NoteSession::saveDelayMs);
    waitSaved();
  }
};

// A note on the server and in the stores of two devices of one user, open on both.
struct NoteOnTwoDevices {
  std::unique_ptr<Device> a, b;
  NoteMeta note;
  std::unique_ptr<OpenNote> onA, onB;

  NoteOnTwoDevices(std::unique_ptr<Device> deviceA, std::unique_ptr<Device> deviceB, Clock &clock)
      : a(std::move(deviceA)), b(std::move(deviceB)) {
    NewNoteOptions options;
    options.content = page({"Plan"});
    note = await(a->dao->createNote(QStringLiteral("Plan"), options));
    a->sync();
    b->sync();
    onA = std::make_unique<OpenNote>(*a, clock, note.id);
    onB = std::make_unique<OpenNote>(*b, clock, note.id);
    // The stores have answered which server version each device opened.
    await(a->dao->noteExists(note.id));
    await(b->dao->noteExists(note.id));
  }

  // The note's content on the server; every row when there is not exactly one.
  Json serverContent() const {
    const Json rows = a->backend.requestAs(a->userId, "GET", QStringLiteral("notes?select=content&id=eq.") + note.id).second;
    return rows.size() == 1 ? rows[0]["content"] : rows;
  }
  // The note's versions on the server, with their content.
  Json serverVersions() const {
    return a->backend.requestAs(a->userId, "GET", QStringLiteral("note_versions?select=content&note_id=eq.") + note.id)
        .second;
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
    NoteOnTwoDevices two(device(QStringLiteral("a-") + QLatin1String(c.name), ann),
                         device(QStringLiteral("b-") + QLatin1String(c.name), ann), clock);
    Device &a = *two.a, &b = *two.b;
    OpenNote &onA = *two.onA, &onB = *two.onB;
    const UtcTime openedOnB = onB.session->lastKnownUpdate();

    onA.type(c.onA);
    clock.advance(500);
    onB.type(c.onB);
    clock.advance(1000);  // A's save
    onA.waitSaved();
    a.sync();
    // A's version reaches B while B's change still waits for its save.
    waitFor([&] { return onB.session->lastKnownUpdate() > openedOnB || onB.session->deferredRemoteAt(); }, "A's version on B");
    clock.advance(NoteSession::saveDelayMs);  // B's save
    onB.waitSaved();
    b.sync();
    waitFor([&] { return onA.shown == c.result; }, "the result on A");
    a.sync();

    EXPECT_EQ(onB.shown, c.result);
    EXPECT_EQ(two.serverContent(), c.result);
    const Json versions = two.serverVersions();
    if (c.versionOfA) {
      ASSERT_EQ(versions.size(), 1u);
      EXPECT_EQ(versions[0]["content"], c.onA);
    } else {
      EXPECT_TRUE(versions.empty()) << versions.dump();
    }
    EXPECT_EQ(onB.conflicts, c.noticesOnB);
    EXPECT_EQ(onA.conflicts, 0);
    // Neither sync met a conflict to report.
    EXPECT_TRUE(a.engine->conflicten.value().isEmpty());
    EXPECT_TRUE(b.engine->conflicten.value().isEmpty());
    EXPECT_EQ(a.one(QStringLiteral("SELECT dirty FROM notes WHERE id = '") + two.note.id + QStringLiteral("'")),
              QStringLiteral("0"));
  }
}

// An undo right after a push: the row change of that push (its echo) arrives after the person
// undid, and must not bring the undone text back, here or on the other device.
TEST_F(SyncTest, TheEchoOfAPushDoesNotUndoAnUndoThatFollowedIt) {
  NoteOnTwoDevices two(device(QStringLiteral("a-undo"), ann), device(QStringLiteral("b-undo"), ann), clock);
  Device &a = *two.a, &b = *two.b;
  OpenNote &onA = *two.onA, &onB = *two.onB;

  onB.typeAndSave(page({"Plan", "typo"}), clock);
  int echoes = 0;
  RealtimeChannel *channelOnB = b.client->realtime().channel(QStringLiteral("note:") + two.note.id);
  QObject::connect(channelOnB, &RealtimeChannel::postgresChange, channelOnB, [&echoes] { ++echoes; });
  // The push goes out; its echo is still on its way while the person undoes.
  auto pushing = b.engine->syncNow();
  onB.type(page({"Plan"}));
  await(std::move(pushing));
  waitFor([&] { return onA.shown == page({"Plan", "typo"}); }, "the push on A");
  waitFor([&] { return echoes > 0; }, "the echo on B");
  EXPECT_EQ(onB.shown, page({"Plan"}));
  clock.advance(NoteSession::saveDelayMs);
  onB.waitSaved();
  b.sync();
  waitFor([&] { return onA.shown == page({"Plan"}); }, "the undo on A");
  a.sync();
  b.sync();
  EXPECT_EQ(onB.shown, page({"Plan"}));
  EXPECT_EQ(two.serverContent(), page({"Plan"}));
  EXPECT_EQ(onB.conflicts + onA.conflicts, 0);
}

// A word shown live on B, and then a word typed on B before B's own sync cycle looked at the
// note: B's change grew from A's version, so nothing conflicts. B's word stays and reaches the
// server, and nothing is set aside as a version.
TEST_F(SyncTest, AWordTypedAfterTheOtherDevicesWordWasShownLiveReachesTheServer) {
  NoteOnTwoDevices two(device(QStringLiteral("a-live"), ann), device(QStringLiteral("b-live"), ann), clock);
  Device &a = *two.a, &b = *two.b;
  OpenNote &onA = *two.onA, &onB = *two.onB;

  onA.typeAndSave(page({"Plan PING3"}), clock);
  a.sync();
  waitFor([&] { return onB.shown == page({"Plan PING3"}); }, "A's word shown live on B");

  onB.typeAndSave(page({"Plan PING3 PONG3"}), clock);
  b.sync();
  onB.reconcile();
  a.sync();
  onA.reconcile();

  const Json expected = page({"Plan PING3 PONG3"});
  EXPECT_EQ(onB.shown, expected);
  EXPECT_EQ(onA.shown, expected);
  EXPECT_EQ(two.serverContent(), expected);
  EXPECT_EQ(two.serverVersions(), Json::array());
  EXPECT_TRUE(b.engine->conflicten.value().isEmpty());
  EXPECT_EQ(onA.conflicts + onB.conflicts, 0);
}

// A's text reaches B through B's sync (its live channel was down while A sent it), and then A
// types on: B takes A's next word as the change it is, not A's text a second time.
TEST_F(SyncTest, TextThatReachedTheOtherDeviceThroughItsSyncIsNotAddedAgainByTheNextLiveChange) {
  NoteOnTwoDevices two(device(QStringLiteral("a-outage"), ann), device(QStringLiteral("b-outage"), ann), clock);
  Device &a = *two.a, &b = *two.b;
  OpenNote &onA = *two.onA, &onB = *two.onB;

  onB.channelDown();
  onA.typeAndSave(page({"Plan Offline A1 part one. END."}), clock);
  a.sync();
  b.sync();
  onB.reconcile();
  ASSERT_EQ(onB.shown, page({"Plan Offline A1 part one. END."}));
  onB.channelUp();

  onA.typeAndSave(page({"Plan Offline A1 part one. END. LIVE1"}), clock);
  a.sync();
  waitFor([&] { return onB.shown.dump().find("LIVE1") != std::string::npos; }, "A's next word on B");
  // Whatever B made of it is saved and sent, and comes back to A.
  clock.advance(NoteSession::saveDelayMs);
  waitFor([&] { return onB.session->status() != SaveStatus::saving; }, "B's save");
  b.sync();
  a.sync();
  onA.reconcile();

  const Json expected = page({"Plan Offline A1 part one. END. LIVE1"});
  EXPECT_EQ(onB.shown, expected);
  EXPECT_EQ(onA.shown, expected);
  EXPECT_EQ(two.serverContent(), expected);
}

// Both devices typed while they could not reach the server. B's text goes out first, but the echo
// of that push never reaches B (its live channel was still down); A's push loses to it, and A
// merges both and sends the merge. B takes that merge as the change it is: B's own text once.
TEST_F(SyncTest, TextTypedApartOnBothDevicesIsKeptOnceWhenTheEchoOfOnePushWasMissed) {
  NoteOnTwoDevices two(device(QStringLiteral("a-apart"), ann), device(QStringLiteral("b-apart"), ann), clock);
  Device &a = *two.a, &b = *two.b;
  OpenNote &onA = *two.onA, &onB = *two.onB;

  onB.channelDown();
  onA.typeAndSave(page({"Plan OffA2 alone."}), clock);
  onB.typeAndSave(page({"Plan OffB2 one. OffB2 two END."}), clock);
  b.sync();
  onB.channelUp();
  // The first cycle meets B's text and merges it in, the second sends the merge.
  a.sync();
  a.sync();
  waitFor([&] { return onB.shown.dump().find("OffA2") != std::string::npos; }, "A's merge on B");
  // Whatever B made of it is saved and sent, and comes back to A.
  clock.advance(NoteSession::saveDelayMs);
  waitFor([&] { return onB.session->status() != SaveStatus::saving; }, "B's save");
  b.sync();
  a.sync();
  onA.reconcile();

  const Json expected = page({"Plan OffB2 one. OffB2 two END. OffA2 alone."});
  EXPECT_EQ(onB.shown, expected);
  EXPECT_EQ(onA.shown, expected);
  EXPECT_EQ(two.serverContent(), expected);
  EXPECT_EQ(two.serverVersions(), Json::array());
  EXPECT_EQ(onA.conflicts + onB.conflicts, 0);
}

// B's text goes out while B's live channel is down, so B never hears that the server took it, and
// B types on before it looks at the note again. A's push loses to B's text and A sends the merge of
// both; that merge comes to B live or, with the channel still down, as the version B's next push
// loses to. B's typing since grew from its own pushed text: B merges A's words in, and B's text
// stays there once.
TEST_F(SyncTest, TextTypedOnAfterAPushWhoseEchoWasMissedIsKeptOnceWhenTheOtherDevicesMergeComes) {
  for (const bool live : {true, false}) {
    SCOPED_TRACE(live ? "the merge comes live" : "the merge comes through B's sync");
    const QString name = live ? QStringLiteral("live") : QStringLiteral("synced");
    NoteOnTwoDevices two(device(QStringLiteral("a-on-") + name, ann), device(QStringLiteral("b-on-") + name, ann),
                         clock);
    Device &a = *two.a, &b = *two.b;
    OpenNote &onA = *two.onA, &onB = *two.onB;

    onB.channelDown();
    onA.typeAndSave(page({"Plan OffA3 alone."}), clock);
    onB.typeAndSave(page({"Plan OffB3 one."}), clock);
    b.sync();
    onB.typeAndSave(page({"Plan OffB3 one. OffB3 two."}), clock);
    if (live) onB.channelUp();
    // A's cycle comes a second after B's save.
    clock.advance(1000);
    // The first cycle meets B's text and merges it in, the second sends the merge.
    a.sync();
    a.sync();
    if (live) {
      waitFor([&] { return onB.shown.dump().find("OffA3") != std::string::npos; }, "A's merge on B");
      clock.advance(NoteSession::saveDelayMs);
      waitFor([&] { return onB.session->status() != SaveStatus::saving; }, "B's save");
    } else {
      // The first cycle meets A's merge and merges it in, the second sends the merge.
      b.sync();
      onB.channelUp();
    }
    b.sync();
    a.sync();
    onA.reconcile();

    const Json expected = page({"Plan OffB3 one. OffA3 alone. OffB3 two."});
    EXPECT_EQ(onB.shown, expected);
    EXPECT_EQ(onA.shown, expected);
    EXPECT_EQ(two.serverContent(), expected);
    EXPECT_EQ(two.serverVersions(), Json::array());
    EXPECT_TRUE(b.engine->conflicten.value().isEmpty());
    EXPECT_EQ(onA.conflicts + onB.conflicts, 0);
  }
}

// A push whose answer never came back went through all the same: the server holds that save, and
// this device's next push, made against the time before it, loses the race to its own text. What
// was typed since grew from that text; it is sent over it, once, whether or not the note's channel
// brought the echo of that push.
TEST_F(SyncTest, APushWhoseAnswerWasLostIsNotSetAsideOrMergedInAgainByTheNextPush) {
  for (const bool echoHeard : {true, false}) {
    SCOPED_TRACE(echoHeard ? "the echo came" : "the echo was missed");
    const QString name = echoHeard ? QStringLiteral("heard") : QStringLiteral("missed");
    NoteOnTwoDevices two(device(QStringLiteral("a-lost-") + name, ann), device(QStringLiteral("b-lost-") + name, ann),
                         clock);
    Device &a = *two.a, &b = *two.b;
    OpenNote &onA = *two.onA, &onB = *two.onB;

    if (!echoHeard) onA.channelDown();
    onA.typeAndSave(page({"Plan first"}), clock);
    int echoes = 0;
    RealtimeChannel *channelOnA = a.client->realtime().channel(QStringLiteral("note:") + two.note.id);
    QObject::connect(channelOnA, &RealtimeChannel::postgresChange, channelOnA, [&echoes] { ++echoes; });
    // The server writes the row and answers after the client has given up on it.
    backend->delayRoute("PATCH", QStringLiteral("/rest/v1/notes*"), SyncEngine::requestTimeoutMs + 1000, 1);
    BackgroundTask pushing(a.engine->syncNow());
    waitFor([&] { return onB.shown == page({"Plan first"}); }, "the push on the server");
    if (echoHeard) waitFor([&] { return echoes > 0; }, "the echo on A");
    onA.typeAndSave(page({"Plan first second"}), clock);
    clock.advance(SyncEngine::requestTimeoutMs);
    waitFor([&] { return pushing.isDone(); }, "the push given up on");
    if (!echoHeard) onA.channelUp();
    // The first cycle meets the race, the second sends what the first left to it.
    a.sync();
    a.sync();
    b.sync();
    onB.reconcile();
    onA.reconcile();

    const Json expected = page({"Plan first second"});
    EXPECT_EQ(onA.shown, expected);
    EXPECT_EQ(onB.shown, expected);
    EXPECT_EQ(two.serverContent(), expected);
    EXPECT_EQ(two.serverVersions(), Json::array());
    EXPECT_TRUE(a.engine->conflicten.value().isEmpty());
    EXPECT_EQ(onA.conflicts + onB.conflicts, 0);
  }
}

}  // namespace two_devices_editing_test
