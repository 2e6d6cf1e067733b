// Attacks on the running backend, one row each. A row sends its requests and checks the safe answer;
// afterwards every row checks that the owner's rows and stored file are as they were and that no
// process the server started is still running.
#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "localbackend/auth_service.h"
#include "localbackend/realtime_hub.h"
#include "tests/localbackend/backend_fixture.h"
#include "tests/localbackend/realtime_socket.h"

namespace {

class AbuseTest;

struct Attack {
  std::string name;  // letters, digits and underscores: the row's name in the test's output
  std::function<void(AbuseTest &)> run;
};

std::ostream &operator<<(std::ostream &out, const Attack &attack) { return out << attack.name; }

// The processes whose parent is this test process (the server runs in it).
QStringList childProcesses() {
  QStringList children;
  const QDir tasks(QStringLiteral("/proc/self/task"));
  for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile file(tasks.filePath(task + QStringLiteral("/children")));
    if (!file.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray &pid : file.readAll().split(' '))
      if (!pid.trimmed().isEmpty()) children << QString::fromLatin1(pid.trimmed());
  }
  children.sort();
  return children;
}

class AbuseTest : public BackendTest, public ::testing::WithParamInterface<Attack> {
 public:
  // The owner's account with a folder, a note in it and a stored file: what no attack may change.
  User owner;
  QString folderId;
  QString noteId;
  QString filePath;  // within the bucket "attachments"

  struct OwnerData {
    Json folders;
    Json notes;
    Json attachments;
    QByteArray file;
    bool operator==(const OwnerData &) const = default;
  };

  OwnerData ownerData() {
    OwnerData data;
    data.folders = backend->requestAs(owner.id, "GET", "folders?select=*&order=id").second;
    data.notes = backend->requestAs(owner.id, "GET", "notes?select=*&order=id").second;
    data.attachments = backend->requestAs(owner.id, "GET", "attachments?select=*&order=id").second;
    data.file = call("GET", "/storage/v1/object/attachments/" + filePath, Json(), {}, owner.token).body;
    return data;
  }

  // Public for the rows, which are free functions.
  using BackendTest::call;
  using BackendTest::callRaw;
  using BackendTest::exchangeBytes;
  using BackendTest::requestHead;
  using BackendTest::signUp;
  using BackendTest::backend;

 protected:
  void SetUp() override {
    BackendTest::SetUp();
    owner = signUp(QStringLiteral("owner@example.org"));
    folderId = fromStd(backend->insertAs(owner.id, "folders", Json{{"name", "Private"}})[0]["id"].get<std::string>());
    noteId = fromStd(backend->insertAs(owner.id, "notes", Json{{"title", "Diary"}, {"folder_id", toStd(folderId)},
                                                                {"content", {{"text", "mine"}}}})[0]["id"].get<std::string>());
    filePath = owner.id + QStringLiteral("/") + noteId + QStringLiteral("/photo.png");
    const HttpAnswer stored = callRaw("POST", "/storage/v1/object/attachments/" + filePath, QByteArray("\x89PNG owner's bytes"),
                                      {{"apikey", backend->apiKey().toUtf8()},
                                       {"Authorization", "Bearer " + owner.token.toUtf8()},
                                       {"Content-Type", "image/png"}});
    ASSERT_EQ(stored.status, 200) << stored.body.toStdString();
    backend->insertAs(owner.id, "attachments", Json{{"note_id", toStd(noteId)}, {"storage_path", toStd(filePath)},
                                                    {"file_name", "photo.png"}, {"mime", "image/png"}, {"size_bytes", 18}});
    childrenBefore = childProcesses();
    before = ownerData();
  }

  OwnerData before;
  QStringList childrenBefore;
};

// ---------------------------------------------------------------------------------------------
// The diagram renderer

std::vector<Attack> rendererAttacks() { return {}; }

// ---------------------------------------------------------------------------------------------
// Stored files and the rows of shared notes

std::vector<Attack> storageAttacks() { return {}; }

// ---------------------------------------------------------------------------------------------
// Requests that hold the server: heads, bodies and filters

std::vector<Attack> serverAttacks() { return {}; }

// ---------------------------------------------------------------------------------------------
// Accounts, sign-in and realtime channels

// Joins `count` channels on the socket, each a topic of its own numbered from `first`; answers
// how many were joined.
int joinChannels(RealtimeSocket &socket, const QString &token, int first, int count) {
  for (int i = first; i < first + count; ++i)
    socket.send(QStringLiteral("realtime:probe:%1").arg(i), QStringLiteral("phx_join"), realtimeJoin(token, Json::array()),
                QString::number(i), QString::number(i));
  int joined = 0;
  for (int i = first; i < first + count; ++i) {
    const QString topic = QStringLiteral("realtime:probe:%1").arg(i);
    const Json answer = socket.next([&](const Json &m) {
      return m.value("event", "") == "phx_reply" && m.value("topic", "") == toStd(topic);
    });
    joined += answer["payload"]["status"] == "ok";
  }
  return joined;
}

// Someone else's account with a read share of the owner's note, accepted.
auto readGrantee(AbuseTest &t, const QString &email) {
  const auto reader = t.signUp(email);
  const Json share = t.backend->insertAs(t.owner.id, "shares", Json{{"note_id", toStd(t.noteId)}, {"invited_email", toStd(email)},
                                                                    {"permission", "read"}})[0];
  t.backend->updateAs(reader.id, "shares", "id=eq." + fromStd(share["id"].get<std::string>()),
                      Json{{"grantee_id", toStd(reader.id)}, {"status", "accepted"}});
  return reader;
}

// Runs `body` with the test's requests going to a server that, as the stand-alone one does, has
// a sign-up wait for its mailed code; the test's own server is back afterwards.
void withMailConfirmation(AbuseTest &t, const std::function<void()> &body) {
  LocalBackendOptions options;
  options.confirmEmail = true;
  auto confirming = std::make_unique<LocalBackend>(options);
  ASSERT_TRUE(confirming->listen(0));
  struct Swapped {
    std::unique_ptr<LocalBackend> &active, &other;
    ~Swapped() { std::swap(active, other); }
  } swapped{t.backend, confirming};
  std::swap(t.backend, confirming);
  body();
}

// The JSON with every value replaced by its type: what tells two answers apart besides the values.
Json shapeOf(const Json &json) {
  if (json.is_object()) {
    Json shape = Json::object();
    for (auto it = json.begin(); it != json.end(); ++it) shape[it.key()] = shapeOf(it.value());
    return shape;
  }
  if (json.is_array()) {
    Json shape = Json::array();
    for (const Json &item : json) shape.push_back(shapeOf(item));
    return shape;
  }
  return json.type_name();
}

std::vector<Attack> accountAttacks() {
  return {
      {"password_guessing_never_locks_out_the_owner_s_own_client",
       [](AbuseTest &t) {
         const auto signIn = [&](const QString &password, const std::string &device = {}) {
           Json body{{"email", toStd(t.owner.email)}, {"password", toStd(password)}};
           if (!device.empty()) body["device_token"] = device;
           return t.call("POST", "/auth/v1/token?grant_type=password", body);
         };
         // The owner's client signed in before and keeps what it was given then.
         const std::string device = signIn(QStringLiteral("secret-pass")).json().value("device_token", "");
         ASSERT_FALSE(device.empty());
         const auto mallory = t.signUp(QStringLiteral("mallory@example.org"));
         const std::string mallorysDevice =
             t.call("POST", "/auth/v1/token?grant_type=password", Json{{"email", toStd(mallory.email)}, {"password", "secret-pass"}})
                 .json()
                 .value("device_token", "");
         int slowed = 0;
         for (int i = 0; i < 12; ++i) slowed += signIn(QStringLiteral("guess-%1").arg(i)).status == 429;
         EXPECT_GT(slowed, 0);
         // Any other client waits, even with the right password or a device token of its own.
         for (const std::string &other : {std::string(), std::string("made-up"), mallorysDevice})
           EXPECT_EQ(signIn(QStringLiteral("secret-pass"), other).status, 429) << other;
         // The owner's own client gets in; its own wrong guesses are limited in their turn.
         EXPECT_EQ(signIn(QStringLiteral("secret-pass"), device).status, 200);
         for (int i = 0; i < localbackend::AuthService::signInFailuresPerWindow; ++i)
           EXPECT_EQ(signIn(QStringLiteral("typo-%1").arg(i), device).status, 400);
         EXPECT_EQ(signIn(QStringLiteral("secret-pass"), device).status, 429);
       }},
      {"sign_up_does_not_tell_who_has_an_account",
       [](AbuseTest &t) {
         withMailConfirmation(t, [&] {
           const QString known = QStringLiteral("dora@example.org");
           const QString ownerId = t.backend->createUser(known, QStringLiteral("dora-pass-1"));
           const auto signUp = [&](const QString &email) {
             return t.call("POST", "/auth/v1/signup",
                           Json{{"email", toStd(email)}, {"password", "mallory-pass"}, {"data", {{"first_name", "Mallory"}}}});
           };
           const HttpAnswer fresh = signUp(QStringLiteral("newcomer@example.org"));
           const HttpAnswer taken = signUp(known);
           ASSERT_EQ(fresh.status, 200) << fresh.body.toStdString();
           EXPECT_EQ(taken.status, 200) << taken.body.toStdString();
           EXPECT_EQ(shapeOf(taken.json()), shapeOf(fresh.json())) << taken.body.toStdString() << "\n" << fresh.body.toStdString();
           EXPECT_EQ(taken.json().value("email", ""), toStd(known));
           EXPECT_NE(taken.json().value("id", ""), toStd(ownerId));
           // Asked again at once, both wait alike.
           EXPECT_EQ(signUp(known).status, signUp(QStringLiteral("newcomer@example.org")).status);
           // Nothing reached the account: no code for it, at most a word to its owner, and only
           // the owner's password signs in.
           EXPECT_TRUE(t.backend->lastMailedCode(known, QStringLiteral("signup")).isEmpty());
           EXPECT_LE(t.backend->mailTexts(QStringLiteral("account-exists")).size(), 1);
           const auto signIn = [&](const char *password) {
             return t.call("POST", "/auth/v1/token?grant_type=password", Json{{"email", toStd(known)}, {"password", password}});
           };
           EXPECT_EQ(signIn("mallory-pass").status, 400);
           const HttpAnswer own = signIn("dora-pass-1");
           EXPECT_EQ(own.status, 200);
           EXPECT_EQ(own.json()["user"]["user_metadata"], Json::object());
         });
       }},
      {"realtime_joins_are_bounded_and_a_change_checks_no_token_per_channel",
       [](AbuseTest &t) {
         using localbackend::RealtimeHub;
         const auto mallory = t.signUp(QStringLiteral("mallory@example.org"));
         // One connection holds so many channels and no more; the one past it is refused where
         // the client sees it.
         std::vector<std::unique_ptr<RealtimeSocket>> sockets;
         sockets.push_back(std::make_unique<RealtimeSocket>(realtimeUrl(*t.backend)));
         EXPECT_EQ(joinChannels(*sockets.back(), mallory.token, 0, RealtimeHub::channelsPerSocket + 1), RealtimeHub::channelsPerSocket);
         // More connections give one user no more than their share.
         int joined = RealtimeHub::channelsPerSocket;
         while (int(sockets.size()) * RealtimeHub::channelsPerSocket <= RealtimeHub::channelsPerUser) {
           sockets.push_back(std::make_unique<RealtimeSocket>(realtimeUrl(*t.backend)));
           joined += joinChannels(*sockets.back(), mallory.token, joined + 1000, RealtimeHub::channelsPerSocket);
         }
         EXPECT_EQ(joined, RealtimeHub::channelsPerUser);
         // A change by anyone checks each socket's token at most once, not each channel's.
         const quint64 before = localbackend::accessTokenChecks();
         t.backend->insertAs(mallory.id, "notes", Json{{"title", "heard by nobody"}});
         EXPECT_LE(localbackend::accessTokenChecks() - before, sockets.size());
       }},
      {"presence_key_and_name_are_the_account_s",
       [](AbuseTest &t) {
         const auto reader = readGrantee(t, QStringLiteral("carol@example.org"));
         ASSERT_EQ(t.call("POST", "/rest/v1/rpc/set_my_pii", Json{{"p_first", "Carol"}, {"p_last", "Reader"}}, {}, reader.token).status, 204);
         const QString topic = "realtime:note:" + t.noteId;
         RealtimeSocket ownerSocket(realtimeUrl(*t.backend)), readerSocket(realtimeUrl(*t.backend));
         ownerSocket.send(topic, "phx_join", realtimeJoin(t.owner.token, Json::array()), "1", "1");
         ownerSocket.nextEvent("presence_state");
         // The reader joins under the owner's key and tracks another person's name.
         readerSocket.send(topic, "phx_join", realtimeJoin(reader.token, Json::array(), t.owner.id), "1", "1");
         readerSocket.nextEvent("presence_state");
         readerSocket.send(topic, "presence", Json{{"type", "presence"}, {"event", "track"}, {"payload", {{"name", "Carol Stranger"}}}}, "2", "1");
         readerSocket.untilReply(topic, "2");
         Json joins = Json::object();
         for (const Json &m : ownerSocket.drain())
           if (m.value("event", "") == "presence_diff") joins.update(m["payload"]["joins"]);
         EXPECT_FALSE(joins.contains(toStd(t.owner.id))) << joins.dump();
         ASSERT_TRUE(joins.contains(toStd(reader.id))) << joins.dump();
         EXPECT_EQ(joins[toStd(reader.id)]["metas"][0]["name"], "Carol Reader");
       }},
  };
}

// ---------------------------------------------------------------------------------------------

std::vector<Attack> allAttacks() {
  std::vector<Attack> all;
  for (auto part : {rendererAttacks, storageAttacks, serverAttacks, accountAttacks})
    for (Attack &attack : part()) all.push_back(std::move(attack));
  return all;
}

TEST_P(AbuseTest, IsRefusedAndLeavesTheOwnersDataAndTheServerAsTheyWere) {
  GetParam().run(*this);
  EXPECT_TRUE(ownerData() == before) << "the owner's rows or file changed";
  EXPECT_EQ(childProcesses(), childrenBefore) << "a process the server started is still running";
}

INSTANTIATE_TEST_SUITE_P(Attacks, AbuseTest, ::testing::ValuesIn(allAttacks()),
                         [](const ::testing::TestParamInfo<Attack> &info) { return info.param.name; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(AbuseTest);

}  // namespace
