// Attacks on the running backend, one row each. A row sends its requests and checks the safe answer;
// afterwards every row checks that the owner's rows and stored file are as they were and that no
// process the server started is still running.
#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/localbackend/backend_fixture.h"
#include "tests/localbackend/realtime_socket.h"
#include "tests/support/fake_clock.h"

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

  // Drives the connections' timeouts; the server holds at most this much for unfinished requests.
  FakeClock connectionClock;
  static constexpr qint64 maxHeldBytes = 16LL * 1024 * 1024;

 protected:
  void SetUp() override {
    backendOptions.connectionClock = &connectionClock;
    backendOptions.maxHeldRequestBytes = maxHeldBytes;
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

// A connection of its own that writes a request piece by piece and keeps what comes back.
class RawConnection {
 public:
  explicit RawConnection(quint16 port) {
    QObject::connect(&_socket, &QTcpSocket::readyRead, &_socket, [this] { _received += _socket.readAll(); });
    _socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    RealtimeSocket::waitUntil([this] { return _socket.state() == QAbstractSocket::ConnectedState; });
  }
  void send(const QByteArray &bytes) { _socket.write(bytes); }
  // The status of the answer that came back; 0 before one did.
  int status() {
    _received += _socket.readAll();
    return _received.startsWith("HTTP/1.1 ") ? _received.mid(9, 3).toInt() : 0;
  }
  bool closed() const { return _socket.state() == QAbstractSocket::UnconnectedState; }
  void abort() { _socket.abort(); }

 private:
  QTcpSocket _socket;
  QByteArray _received;
};

// Once the server has let go of what a request held, it holds what it held before.
void expectHeldAsBefore(AbuseTest &t, const localbackend::HeldBytes &before) {
  RealtimeSocket::waitUntil([&] { return t.backend->heldRequestBytes() == before; });
  const localbackend::HeldBytes after = t.backend->heldRequestBytes();
  EXPECT_EQ(after.memory, before.memory);
  EXPECT_EQ(after.disk, before.disk);
}

std::vector<Attack> serverAttacks() {
  return {
      {"like_filters_over_the_callers_own_megabyte",
       [](AbuseTest &t) {
         const auto mallory = t.signUp(QStringLiteral("mallory@example.org"));
         t.backend->insertAs(mallory.id, "notes", Json{{"title", "mine"}, {"search_text", std::string(1'000'000, 'a')}});
         const QString letters(10'000, QLatin1Char('a'));
         QStringList everywhere;
         for (int i = 0; i < 150; ++i) everywhere << QStringLiteral("search_text.like.*b*");
         struct Case {
           QString filter;
           int status;
           size_t rows;
         };
         const Case cases[] = {
             // Patterns that send a backtracking matcher through the text once per letter.
             {"search_text=like.*" + letters + "b", 200, 0},
             {"search_text=ilike.*" + letters.toUpper() + "B*", 200, 0},
             {"search_text=like.*" + letters, 200, 1},
             {"search_text=like.a_a*" + letters.left(500) + "*a", 200, 1},
             // More work than one statement may do: 150 conditions, each over the whole megabyte.
             {"or=(" + everywhere.join(QLatin1Char(',')) + ")", 500, 0},
         };
         for (const Case &c : cases) {
           const HttpAnswer a = t.call("GET", "/rest/v1/notes?select=id&" + c.filter, Json(), {}, mallory.token);
           EXPECT_EQ(a.status, c.status) << c.filter.left(40).toStdString() << ' ' << a.body.left(200).toStdString();
           if (c.status == 200) EXPECT_EQ(a.json().size(), c.rows) << c.filter.left(40).toStdString();
           else EXPECT_EQ(a.json().is_object() ? a.json()["code"] : Json(), "57014");
         }
         EXPECT_EQ(t.call("GET", "/rest/v1/notes?select=id&title=eq.mine", Json(), {}, mallory.token).json().size(), 1u);
       }},
      {"bodies_sent_to_routes_that_take_none",
       [](AbuseTest &t) {
         const QByteArray key = "apikey: " + t.backend->apiKey().toUtf8() + "\r\n";
         const QByteArray heads[] = {
             "GET /auth/v1/health HTTP/1.1\r\n",
             "GET /downloads/mac.json HTTP/1.1\r\n",
             "GET /auth/v1/authorize?redirect_to=marlowen://login-callback HTTP/1.1\r\n",
             "GET /storage/v1/object/sign/attachments/" + t.filePath.toUtf8() + "?token=x HTTP/1.1\r\n",
             // The identity provider's form is small.
             "POST /auth/v1/authorize HTTP/1.1\r\n",
             "GET /rest/v1/notes?select=id HTTP/1.1\r\n" + key,
             "DELETE /rest/v1/notes?id=eq.x HTTP/1.1\r\n" + key,
         };
         const QByteArray part(256 * 1024, 'x');
         for (const QByteArray &head : heads) {
           SCOPED_TRACE(head.left(head.indexOf('\r')).toStdString());
           const localbackend::HeldBytes before = t.backend->heldRequestBytes();
           RawConnection connection(t.backend->port());
           connection.send(head + "Host: 127.0.0.1\r\nContent-Length: 60000000\r\n\r\n" + part);
           RealtimeSocket::waitUntil([&] {
             return connection.status() != 0 || t.backend->heldRequestBytes().memory >= before.memory + part.size();
           });
           EXPECT_EQ(connection.status(), 413);
           connection.abort();
           expectHeldAsBefore(t, before);
         }
       }},
      {"unfinished_bodies_piled_past_the_global_bound",
       [](AbuseTest &t) {
         const localbackend::HeldBytes before = t.backend->heldRequestBytes();
         // With the public key only, a note's body that never ends, on one connection after the other.
         const QByteArray head =
             t.requestHead("POST", "/rest/v1/notes") + "Content-Type: application/json\r\nContent-Length: 63000000\r\n\r\n";
         const QByteArray part(10 * 1024 * 1024, ' ');
         RawConnection first(t.backend->port()), second(t.backend->port());
         first.send(head + part);
         RealtimeSocket::waitUntil(
             [&] { return first.status() != 0 || t.backend->heldRequestBytes().memory >= before.memory + part.size(); });
         EXPECT_EQ(first.status(), 0) << "a body within the bound is read on";
         second.send(head + part);
         RealtimeSocket::waitUntil(
             [&] { return second.status() != 0 || t.backend->heldRequestBytes().memory >= before.memory + 2 * part.size(); });
         EXPECT_EQ(second.status(), 503);
         EXPECT_LE(t.backend->heldRequestBytes().memory, AbuseTest::maxHeldBytes);
         first.abort();
         second.abort();
         expectHeldAsBefore(t, before);
       }},
      {"upload_held_in_memory_while_it_arrives",
       [](AbuseTest &t) {
         const auto mallory = t.signUp(QStringLiteral("mallory@example.org"));
         const QString path = "/storage/v1/object/attachments/" + mallory.id + "/film.bin";
         QByteArray bytes;
         for (int i = 0; bytes.size() < 12 * 1024 * 1024; ++i) bytes += QByteArray::number(i) + ' ';
         const qsizetype first = 10 * 1024 * 1024;
         const localbackend::HeldBytes before = t.backend->heldRequestBytes();
         RawConnection connection(t.backend->port());
         connection.send(t.requestHead("POST", path, mallory.token) + "Content-Type: application/octet-stream\r\nContent-Length: " +
                         QByteArray::number(bytes.size()) + "\r\n\r\n" + bytes.left(first));
         RealtimeSocket::waitUntil([&] {
           const localbackend::HeldBytes held = t.backend->heldRequestBytes();
           return connection.status() != 0 || held.memory + held.disk >= before.memory + before.disk + first;
         });
         const localbackend::HeldBytes arriving = t.backend->heldRequestBytes();
         EXPECT_LT(arriving.memory - before.memory, first / 10) << "the upload is held in memory";
         EXPECT_GE(arriving.disk - before.disk, first);
         connection.send(bytes.mid(first));
         RealtimeSocket::waitUntil([&] { return connection.status() != 0; });
         EXPECT_EQ(connection.status(), 200);
         EXPECT_TRUE(t.call("GET", path, Json(), {}, mallory.token).body == bytes) << "the stored file differs";
         connection.abort();
         expectHeldAsBefore(t, before);
       }},
      {"one_byte_every_fifteen_seconds",
       [](AbuseTest &t) {
         const auto mallory = t.signUp(QStringLiteral("mallory@example.org"));
         struct Case {
           const char *where;
           QByteArray start;
           qint64 localbackend::HeldBytes::*counted;  // where the server counts the bytes it read
           qint64 held;                                // what it holds of `start` once it has read it
         };
         const QByteArray head = "GET /auth/v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\n";
         const Case cases[] = {
             {"in the head", head, &localbackend::HeldBytes::memory, head.size()},
             {"in the body of an upload",
              t.requestHead("POST", "/storage/v1/object/attachments/" + mallory.id + "/slow.bin", mallory.token) +
                  "Content-Type: application/octet-stream\r\nContent-Length: 1000\r\n\r\n.",
              &localbackend::HeldBytes::disk, 1},
         };
         for (const Case &c : cases) {
           SCOPED_TRACE(c.where);
           const localbackend::HeldBytes before = t.backend->heldRequestBytes();
           const auto counted = [&] { return t.backend->heldRequestBytes().*c.counted; };
           RawConnection connection(t.backend->port());
           connection.send(c.start);
           qint64 held = before.*c.counted + c.held;
           RealtimeSocket::waitUntil([&] { return counted() >= held; });
           // Ten minutes of it.
           for (int i = 0; i < 40 && !connection.closed(); ++i) {
             t.connectionClock.advance(15'000);
             connection.send(" ");
             ++held;
             RealtimeSocket::waitUntil([&] { return connection.closed() || counted() >= held; });
           }
           EXPECT_TRUE(connection.closed());
           EXPECT_EQ(connection.status(), 408);
           connection.abort();
           expectHeldAsBefore(t, before);
         }
       }},
  };
}

// ---------------------------------------------------------------------------------------------
// Accounts, sign-in and realtime channels

std::vector<Attack> accountAttacks() { return {}; }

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
