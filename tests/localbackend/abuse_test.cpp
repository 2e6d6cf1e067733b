// Attacks on the running backend, one row each. A row sends its requests and checks the safe answer;
// afterwards every row checks that the owner's rows and stored file are as they were and that no
// process the server started is still running.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "localbackend/auth_service.h"
#include "localbackend/diagram_renderer.h"
#include "localbackend/http_server.h"
#include "localbackend/realtime_hub.h"
#include "localbackend/sqlite_db.h"
#include "tests/localbackend/backend_fixture.h"
#include "tests/localbackend/realtime_socket.h"
#include "tests/support/fake_clock.h"
#include "tests/support/settle.h"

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
  using BackendTest::network;

  // Drives the connections' timeouts; the server holds at most this much for unfinished requests.
  FakeClock connectionClock;
  static constexpr qint64 maxHeldBytes = 16LL * 1024 * 1024;
  static constexpr qint64 maxHeldBytesPerClient = 12LL * 1024 * 1024;
  // Small bounds on what clients that do not finish make the server hold, so that rows reach them quickly.
  static constexpr qint64 maxSpooledBytes = 20LL * 1024 * 1024;
  static constexpr qint64 maxUnsentBytes = 4LL * 1024 * 1024;
  static constexpr int maxConnections = 24;
  static constexpr int maxRealtimeSockets = 16;

 protected:
  void SetUp() override {
    backendOptions.connectionClock = &connectionClock;
    backendOptions.maxHeldRequestBytes = maxHeldBytes;
    backendOptions.maxHeldRequestBytesPerClient = maxHeldBytesPerClient;
    backendOptions.maxSpooledRequestBytes = maxSpooledBytes;
    backendOptions.maxUnsentBytes = maxUnsentBytes;
    backendOptions.maxConnections = maxConnections;
    backendOptions.maxRealtimeSockets = maxRealtimeSockets;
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

// The processes that descend from this test process (the server runs in it): pid → command line.
QMap<int, QByteArray> descendants() {
  QMap<int, QList<int>> children;
  for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
    bool numeric = false;
    const int pid = entry.toInt(&numeric);
    if (!numeric || !stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray fields = stat.readAll();
    children[fields.mid(fields.lastIndexOf(')') + 2).split(' ').value(1).toInt()] << pid;
  }
  QMap<int, QByteArray> found;
  QList<int> next = children.value(int(::getpid()));
  while (!next.isEmpty()) {
    const int pid = next.takeFirst();
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (cmdline.open(QIODevice::ReadOnly)) found[pid] = cmdline.readAll().replace('\0', ' ');
    next += children.value(pid);
  }
  return found;
}

// The pids of every process on the machine whose command line names `text`.
QStringList processesNaming(const QString &text) {
  QStringList pids;
  for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    QFile cmdline(QStringLiteral("/proc/") + entry + QStringLiteral("/cmdline"));
    if (entry.toInt() > 0 && cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(text.toUtf8())) pids << entry;
  }
  return pids;
}

std::vector<Attack> rendererAttacks() {
  return {
      {"diagram_that_meets_its_time_limit_leaves_no_browser", [](AbuseTest &) {
         if (!localbackend::DiagramTool::installed().complete())
           GTEST_SKIP() << "the diagram renderer or chromium is not installed here (scripts/setup.sh installs both)";
         // A server whose time limit runs on the test's clock, moved once the browser draws.
         FakeClock limitClock;
         LocalBackendOptions options;
         options.connectionClock = &limitClock;
         LocalBackend server(options);
         ASSERT_TRUE(server.listen(0));
         const QString drawer = server.createUser(QStringLiteral("drawer@example.org"), QStringLiteral("secret-pass"));
         const std::string token = server.signInAs(drawer)["access_token"].get<std::string>();
         // 1,500 nested subgraphs: a browser busy far beyond the limit.
         std::string source = "graph TD\n";
         for (int i = 0; i < 1500; ++i) source += "subgraph s" + std::to_string(i) + "\n";
         source += "a-->b\n";
         for (int i = 0; i < 1500; ++i) source += "end\n";
         QNetworkAccessManager network;
         QNetworkRequest request(QUrl(server.baseUrl().toString() + QStringLiteral("/functions/v1/mermaid-render")));
         request.setRawHeader("apikey", server.apiKey().toUtf8());
         request.setRawHeader("Authorization", "Bearer " + QByteArray::fromStdString(token));
         request.setRawHeader("Content-Type", "application/json");
         std::unique_ptr<QNetworkReply> reply(
             network.post(request, QByteArray::fromStdString(Json{{"format", "png"}, {"code", source}}.dump())));
         // The rendering's folder, from its runner's command line, once its browser runs.
         QString folder;
         ASSERT_TRUE(QTest::qWaitFor([&] {
           const QMap<int, QByteArray> processes = descendants();
           for (const QByteArray &cmdline : processes) {
             const qsizetype input = cmdline.indexOf("--input ");
             if (input >= 0) folder = QFileInfo(QString::fromUtf8(cmdline.mid(input + 8).split(' ').front())).path();
           }
           return !folder.isEmpty() && std::any_of(processes.begin(), processes.end(),
                                                   [](const QByteArray &cmdline) { return cmdline.contains("chromium"); });
         }, 120'000));
         limitClock.advance(localbackend::DiagramLimits{}.timeLimitMs);
         ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 60'000));
         EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 504);
         // By the time the answer is there, the browser and the folder are gone.
         EXPECT_TRUE(processesNaming(folder).isEmpty()) << "still running: " << processesNaming(folder).join(' ').toStdString();
         EXPECT_FALSE(QFileInfo::exists(folder)) << folder.toStdString();
       }},
  };
}

// ---------------------------------------------------------------------------------------------
// Stored files and the rows of shared notes

QByteArray keyAndToken(const QString &token, AbuseTest &t) {
  return "apikey: " + t.backend->apiKey().toUtf8() + "\r\nAuthorization: Bearer " + token.toUtf8() + "\r\n";
}

// An upload written by hand, so that its head and form hold exactly what an attacker sends.
HttpAnswer uploadBytes(AbuseTest &t, const QString &token, const QString &path, const QByteArray &headers, const QByteArray &body) {
  return t.exchangeBytes("POST /storage/v1/object/attachments/" + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                         keyAndToken(token, t) + headers + "Content-Length: " + QByteArray::number(body.size()) +
                         "\r\nConnection: close\r\n\r\n" + body);
}

QByteArray formWithCacheControl(const QByteArray &cacheControl, const QByteArray &fileType, const QByteArray &bytes) {
  return "--b0undary\r\nContent-Disposition: form-data; name=\"cacheControl\"\r\n\r\n" + cacheControl +
         "\r\n--b0undary\r\nContent-Disposition: form-data; name=\"\"; filename=\"page\"\r\nContent-Type: " + fileType +
         "\r\n\r\n" + bytes + "\r\n--b0undary--\r\n";
}

const QByteArray formType = "Content-Type: multipart/form-data; boundary=b0undary\r\n";
const QByteArray script = "<script>fetch('/rest/v1/notes')</script>";

// The address `token`'s user signs for `path`: one path, several at once, or the image form.
enum class Signing { one, many, image };
QString signedAddress(AbuseTest &t, const QString &token, const QString &path, Signing how) {
  const Json week{{"expiresIn", 7 * 24 * 3600}};
  Json body = week;
  if (how == Signing::image) body["transform"] = Json{{"width", 320}, {"height", 320}, {"resize", "contain"}};
  if (how == Signing::many) body["paths"] = Json::array({toStd(path)});
  const HttpAnswer answer = t.call("POST", "/storage/v1/object/sign/attachments" + (how == Signing::many ? QString() : "/" + path),
                                   body, {}, token);
  const Json json = how == Signing::many ? answer.json()[0] : answer.json();
  EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
  return json.value("signedURL", Json()).is_string() ? "/storage/v1" + fromStd(json["signedURL"].get<std::string>()) : QString();
}

// The answer as the server wrote it, one header per line, as a browser reads it.
HttpAnswer fetchAsWritten(AbuseTest &t, const QString &address) {
  return t.exchangeBytes("GET " + address.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

// The file is offered as a download of a type that runs nothing, and no header line came from
// what its uploader wrote.
void expectServedAsADownload(const HttpAnswer &got, const QByteArray &type) {
  EXPECT_EQ(got.status, 200) << got.body.toStdString();
  QByteArrayList dispositions;
  for (const auto &[name, value] : got.headers) {
    EXPECT_FALSE(value.contains('\r') || value.contains('\n')) << name.toStdString();
    if (name.compare("Content-Disposition", Qt::CaseInsensitive) == 0) dispositions << value;
  }
  EXPECT_EQ(dispositions.join(" | ").toStdString(), "attachment");
  EXPECT_EQ(got.header("Content-Type").toStdString(), type.toStdString());
  EXPECT_EQ(got.header("X-Content-Type-Options").toStdString(), "nosniff");
}

std::vector<Attack> storageAttacks() {
  return {
      {"cache_control_that_is_not_seconds_is_refused",
       [](AbuseTest &t) {
         const auto mallory = t.signUp(QStringLiteral("mallory@example.org"));
         struct Case {
           QByteArray headers;
           QByteArray body;
         };
         const Case cases[] = {
             {formType, formWithCacheControl("1\r\nContent-Type: text/html\r\nContent-Disposition: inline", "text/plain", script)},
             {formType, formWithCacheControl("max-age=1, public", "text/plain", script)},
             {"Content-Type: text/plain\r\ncache-control: max-age=1\rContent-Disposition: inline\r\n", script},
             {"Content-Type: text/plain\r\ncache-control: no-cache\r\n", script},
         };
         int n = 0;
         for (const Case &c : cases) {
           SCOPED_TRACE(c.body.left(120).toStdString() + c.headers.toStdString());
           const QString path = mallory.id + "/page" + QString::number(++n);
           EXPECT_EQ(uploadBytes(t, mallory.token, path, c.headers, c.body).status, 400);
           EXPECT_EQ(t.call("GET", "/storage/v1/object/attachments/" + path, Json(), {}, mallory.token).status, 404);
         }
       }},
      {"stored_values_of_an_earlier_version_write_no_header_lines",
       [](AbuseTest &t) {
         // A file stored before uploads were checked, as the attack left it.
         const auto mallory = t.signUp(QStringLiteral("mallory@example.org"));
         const QString path = mallory.id + "/page.txt";
         ASSERT_EQ(uploadBytes(t, mallory.token, path, "Content-Type: text/plain\r\n", script).status, 200);
         {
           localbackend::SqliteDb db(QDir(t.backend->dataDir()).filePath(QStringLiteral("backend.sqlite3")));
           db.query(QStringLiteral("UPDATE storage_objects SET mime = ?, cache_control = ? WHERE name = ?"),
                    {QStringLiteral("image/png,text/html"),
                     QStringLiteral("1\r\nContent-Type: text/html\r\nContent-Disposition: inline"), path});
         }
         expectServedAsADownload(fetchAsWritten(t, signedAddress(t, mallory.token, path, Signing::one)),
                                 "application/octet-stream");
       }},
      {"a_type_that_is_not_one_passive_media_type_is_served_as_a_download",
       [](AbuseTest &t) {
         const auto mallory = t.signUp(QStringLiteral("mallory@example.org"));
         struct Case {
           QByteArray sent;
           QByteArray served;
         };
         const Case cases[] = {
             {"image/png,text/html", "application/octet-stream"},
             {"image/png, text/html", "application/octet-stream"},
             {"video/mp4;,text/html", "application/octet-stream"},
             {"image/png text/html", "application/octet-stream"},
             {"image/x-page+xml", "image/x-page+xml"},
             {"audio/x+xml; name=\"a\"", "audio/x+xml"},
         };
         int n = 0;
         for (const Case &c : cases) {
           // Sent as the type of a raw body and as the type of a form's file.
           for (const bool form : {false, true}) {
             SCOPED_TRACE(c.sent.toStdString() + (form ? " in a form" : ""));
             const QString path = mallory.id + "/page" + QString::number(++n);
             const HttpAnswer stored = form ? uploadBytes(t, mallory.token, path, formType, formWithCacheControl("3600", c.sent, script))
                                            : uploadBytes(t, mallory.token, path, "Content-Type: " + c.sent + "\r\n", script);
             ASSERT_EQ(stored.status, 200) << stored.body.toStdString();
             expectServedAsADownload(fetchAsWritten(t, signedAddress(t, mallory.token, path, Signing::one)), c.served);
           }
         }
       }},
      {"a_signed_address_ends_with_the_share_it_was_signed_under",
       [](AbuseTest &t) {
         const auto bob = t.signUp(QStringLiteral("bob@example.org"));
         struct Case {
           const char *shared;
           Signing how;
         };
         for (const Case &c : {Case{"note_id", Signing::one}, Case{"folder_id", Signing::many}, Case{"note_id", Signing::image}}) {
           SCOPED_TRACE(std::string(c.shared) + " " + std::to_string(int(c.how)));
           const QString target = QByteArray(c.shared) == "note_id" ? t.noteId : t.folderId;
           const QString shareId = fromStd(t.backend->insertAs(t.owner.id, "shares",
                                                               Json{{c.shared, toStd(target)}, {"invited_email", "bob@example.org"},
                                                                    {"permission", "read"}})[0]["id"].get<std::string>());
           t.backend->updateAs(bob.id, "shares", "id=eq." + shareId, Json{{"grantee_id", toStd(bob.id)}, {"status", "accepted"}});
           const QString address = signedAddress(t, bob.token, t.filePath, c.how);
           const QString ownersAddress = signedAddress(t, t.owner.token, t.filePath, c.how);
           EXPECT_EQ(fetchAsWritten(t, address).body, t.ownerData().file);

           t.backend->deleteAs(t.owner.id, "shares", "id=eq." + shareId);
           const HttpAnswer after = fetchAsWritten(t, address);
           EXPECT_EQ(after.status, 404);
           EXPECT_NE(after.body, t.ownerData().file);
           // The owner's own address still opens the file.
           EXPECT_EQ(fetchAsWritten(t, ownersAddress).body, t.ownerData().file);
         }
       }},
      {"an_edit_grantee_sets_the_lock_of_the_owners_note_or_folder",
       [](AbuseTest &t) {
         const auto eddie = t.signUp(QStringLiteral("eddie@example.org"));
         const QString shareId = fromStd(t.backend->insertAs(t.owner.id, "shares",
                                                             Json{{"folder_id", toStd(t.folderId)}, {"invited_email", "eddie@example.org"},
                                                                  {"permission", "edit"}})[0]["id"].get<std::string>());
         t.backend->updateAs(eddie.id, "shares", "id=eq." + shareId, Json{{"grantee_id", toStd(eddie.id)}, {"status", "accepted"}});
         const QByteArray plain = "return=representation";
         const QByteArray merge = "return=representation,resolution=merge-duplicates";
         struct Case {
           QByteArray method;
           QString path;
           Json body;
           QByteArray prefer;
         };
         const Json pin = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
         const Case cases[] = {
             {"PATCH", "notes?id=eq." + t.noteId, Json{{"locked", true}, {"lock_pin_hash", pin}}, plain},
             {"PATCH", "notes?id=eq." + t.noteId, Json{{"lock_pin_hash", pin}}, plain},
             {"PATCH", "notes?id=eq." + t.noteId, Json{{"locked", true}}, plain},
             {"POST", "notes", Json{{"id", toStd(t.noteId)}, {"locked", true}, {"lock_pin_hash", pin}}, merge},
             {"PATCH", "folders?id=eq." + t.folderId, Json{{"locked", true}, {"lock_pin_hash", pin}}, plain},
             {"PATCH", "folders?id=eq." + t.folderId, Json{{"lock_pin_hash", pin}}, plain},
             {"POST", "folders", Json{{"id", toStd(t.folderId)}, {"locked", true}, {"lock_pin_hash", pin}}, merge},
         };
         for (const Case &c : cases) {
           SCOPED_TRACE(c.method.toStdString() + " " + c.path.toStdString() + " " + c.body.dump());
           const HttpAnswer answer = t.call(c.method, "/rest/v1/" + c.path, c.body, {{"Prefer", c.prefer}}, eddie.token);
           EXPECT_EQ(answer.status, 403) << answer.body.toStdString();
         }
       }},
  };
}

// ---------------------------------------------------------------------------------------------
// Requests that hold the server: heads, bodies and filters

// A connection of its own that writes a request piece by piece and keeps what comes back, or
// once told so no more than a few bytes of it: a client that does not read.
class RawConnection {
 public:
  explicit RawConnection(quint16 port) {
    QObject::connect(&_socket, &QTcpSocket::readyRead, &_socket, [this] { take(); });
    _socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    // A connection the server refuses may be closed again before the first look at it.
    RealtimeSocket::waitUntil([this] {
      return _socket.state() != QAbstractSocket::HostLookupState && _socket.state() != QAbstractSocket::ConnectingState;
    });
  }
  void send(const QByteArray &bytes) { _socket.write(bytes); }
  // The status of the answer that came back; 0 before one did.
  int status() {
    take();
    return _received.startsWith("HTTP/1.1 ") ? _received.mid(9, 3).toInt() : 0;
  }
  const QByteArray &received() {
    take();
    return _received;
  }
  // From now on the client takes at most `more` bytes of what comes back; the rest waits in the
  // network until the server gives up on it.
  void readAtMost(qint64 more) {
    _limit = _received.size() + more;
    _socket.setReadBufferSize(qMax<qint64>(more, 1));
  }
  bool closed() const { return _socket.state() == QAbstractSocket::UnconnectedState; }
  void abort() { _socket.abort(); }
  // The network keeps at most a few KiB on this side for a client that does not read.
  void shrinkReceiveWindow() { _socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096); }

 private:
  void take() {
    const qint64 room = _limit < 0 ? _socket.bytesAvailable() : _limit - _received.size();
    if (room > 0) _received += _socket.read(room);
  }

  QTcpSocket _socket;
  QByteArray _received;
  qint64 _limit = -1;  // what the client takes in all; -1: everything
};

// Once the server has let go of what a request held, it holds what it held before.
void expectHeldAsBefore(AbuseTest &t, const localbackend::HeldBytes &before) {
  RealtimeSocket::waitUntil([&] { return t.backend->heldRequestBytes() == before; });
  const localbackend::HeldBytes after = t.backend->heldRequestBytes();
  EXPECT_EQ(after.memory, before.memory);
  EXPECT_EQ(after.disk, before.disk);
  EXPECT_EQ(after.unsent, before.unsent);
}

// The opening of a realtime socket as a browser writes it.
QByteArray realtimeUpgrade(AbuseTest &t) {
  return "GET /realtime/v1/websocket?apikey=" + t.backend->apiKey().toUtf8() +
         "&vsn=1.0.0 HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
}

// A WebSocket text frame as a client sends it (masked), of less than 64 KiB.
QByteArray clientTextFrame(const QByteArray &text) {
  const char mask[4] = {0x12, 0x34, 0x56, 0x78};
  QByteArray frame(1, char(0x81));
  if (text.size() < 126) {
    frame += char(0x80 | text.size());
  } else {
    frame += char(0x80 | 126);
    frame += char(text.size() >> 8);
    frame += char(text.size() & 0xff);
  }
  frame.append(mask, 4);
  for (qsizetype i = 0; i < text.size(); ++i) frame += char(text[i] ^ mask[i % 4]);
  return frame;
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
         // A note's body that never ends, of one account and then of another, each within its share.
         const auto head = [&](const QString &token) -> QByteArray {
           return t.requestHead("POST", "/rest/v1/notes", token) + "Content-Type: application/json\r\nContent-Length: 63000000\r\n\r\n";
         };
         const QByteArray part(10 * 1024 * 1024, ' ');
         RawConnection first(t.backend->port()), second(t.backend->port());
         first.send(head(t.signUp(QStringLiteral("mallory@example.org")).token) + part);
         RealtimeSocket::waitUntil(
             [&] { return first.status() != 0 || t.backend->heldRequestBytes().memory >= before.memory + part.size(); });
         EXPECT_EQ(first.status(), 0) << "a body within the bound is read on";
         second.send(head(t.signUp(QStringLiteral("trudy@example.org")).token) + part);
         RealtimeSocket::waitUntil(
             [&] { return second.status() != 0 || t.backend->heldRequestBytes().memory >= before.memory + 2 * part.size(); });
         EXPECT_EQ(second.status(), 503);
         EXPECT_LE(t.backend->heldRequestBytes().memory, AbuseTest::maxHeldBytes);
         first.abort();
         second.abort();
         expectHeldAsBefore(t, before);
       }},
      {"large_bodies_of_writes_no_rule_lets_the_caller_make",
       [](AbuseTest &t) {
         const auto mallory = t.signUp(QStringLiteral("mallory@example.org"));
         const QByteArray keyOnly = "POST /rest/v1/notes HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + t.backend->apiKey().toUtf8() + "\r\n";
         struct Case {
           const char *what;
           QByteArray head;  // without the body's headers
           int status;       // 0: the body is read on
         };
         const Case cases[] = {
             {"a note with the public key", t.requestHead("POST", "/rest/v1/notes"), 401},
             {"a note without a token", keyOnly, 401},
             {"a note merged over the owner's", t.requestHead("POST", "/rest/v1/notes?on_conflict=id") + "Prefer: resolution=merge-duplicates\r\n", 401},
             {"a folder changed with the public key", t.requestHead("PATCH", "/rest/v1/folders?id=eq." + t.folderId), 401},
             {"a share with the public key", t.requestHead("POST", "/rest/v1/shares"), 401},
             {"a procedure with the public key", t.requestHead("POST", "/rest/v1/rpc/force_note_version"), 401},
             {"a note with a token that does not verify", t.requestHead("POST", "/rest/v1/notes", "a.b.c"), 401},
             {"a table with the public key that does not exist", t.requestHead("POST", "/rest/v1/nowhere"), 404},
             {"a row of a table only the server writes", t.requestHead("POST", "/rest/v1/usage_counters", mallory.token), 403},
             {"a note of a signed-in user", t.requestHead("POST", "/rest/v1/notes", mallory.token), 0},
             {"a procedure of a signed-in user", t.requestHead("POST", "/rest/v1/rpc/force_note_version", mallory.token), 0},
         };
         const QByteArray part(4 * 1024 * 1024, ' ');
         // What Qt reads ahead for a connection while it drops a refused body.
         const qint64 readAhead = 64 * 1024 + 4;
         for (const Case &c : cases) {
           SCOPED_TRACE(c.what);
           const localbackend::HeldBytes before = t.backend->heldRequestBytes();
           RawConnection connection(t.backend->port());
           connection.send(c.head + "Content-Type: application/json\r\nContent-Length: 63000000\r\n\r\n" + part);
           qint64 mostHeld = 0;
           RealtimeSocket::waitUntil([&] {
             const qint64 held = t.backend->heldRequestBytes().memory - before.memory;
             mostHeld = std::max(mostHeld, held);
             return held >= part.size() || (connection.status() != 0 && connection.closed());
           });
           EXPECT_EQ(connection.status(), c.status) << connection.received().left(300).toStdString();
           if (c.status == 0) EXPECT_GE(mostHeld, part.size());
           else EXPECT_LE(mostHeld, readAhead);
           connection.abort();
           expectHeldAsBefore(t, before);
         }
         // Four connections with the public key, each far into a note's body: nothing of it is held.
         const localbackend::HeldBytes before = t.backend->heldRequestBytes();
         std::vector<std::unique_ptr<RawConnection>> anonymous;
         qint64 mostHeld = 0;
         for (int i = 0; i < 4; ++i) {
           anonymous.push_back(std::make_unique<RawConnection>(t.backend->port()));
           anonymous.back()->send(t.requestHead("POST", "/rest/v1/notes") +
                                  "Content-Type: application/json\r\nContent-Length: 63000000\r\n\r\n" + part + part);
         }
         RealtimeSocket::waitUntil([&] {
           mostHeld = std::max(mostHeld, t.backend->heldRequestBytes().memory - before.memory);
           return std::all_of(anonymous.begin(), anonymous.end(), [](const auto &c) { return c->status() != 0; });
         });
         for (const auto &connection : anonymous) EXPECT_EQ(connection->status(), 401);
         EXPECT_LE(mostHeld, 4 * readAhead);
         for (const auto &connection : anonymous) connection->abort();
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
      {"uploads_piled_on_disk_past_the_global_bound",
       [](AbuseTest &t) {
         const auto mallory = t.signUp(QStringLiteral("mallory@example.org"));
         const localbackend::HeldBytes before = t.backend->heldRequestBytes();
         // Uploads that never end, each well within an upload's limit, on one connection after the other.
         const auto upload = [&](const char *name) -> QString {
           return "/storage/v1/object/attachments/" + mallory.id + QLatin1Char('/') + QLatin1String(name);
         };
         const auto head = [&](const char *name) -> QByteArray {
           return t.requestHead("POST", upload(name), mallory.token) +
                  "Content-Type: application/octet-stream\r\nContent-Length: 60000000\r\n\r\n";
         };
         const QByteArray part(12 * 1024 * 1024, 'x');
         const auto spooled = [&] { return t.backend->heldRequestBytes().disk - before.disk; };
         RawConnection first(t.backend->port()), second(t.backend->port());
         first.send(head("first.bin") + part);
         RealtimeSocket::waitUntil([&] { return first.status() != 0 || spooled() >= part.size(); });
         EXPECT_EQ(first.status(), 0) << "an upload within the bound is read on";
         second.send(head("second.bin") + part);
         RealtimeSocket::waitUntil([&] { return second.status() != 0 || spooled() >= 2 * part.size(); });
         EXPECT_EQ(second.status(), 503);
         EXPECT_LE(t.backend->heldRequestBytes().disk, AbuseTest::maxSpooledBytes);
         first.abort();
         second.abort();
         expectHeldAsBefore(t, before);
         EXPECT_EQ(t.call("GET", upload("second.bin"), Json(), {}, mallory.token).status, 404);
       }},
      {"answers_piled_up_for_clients_that_do_not_read",
       [](AbuseTest &t) {
         const auto mallory = t.signUp(QStringLiteral("mallory@example.org"));
         // A note and a file each far larger than what the network takes for a client that does not read.
         const qint64 size = 12 * 1024 * 1024;
         t.backend->insertAs(mallory.id, "notes", Json{{"title", "long"}, {"search_text", std::string(size, 'a')}});
         QByteArray bytes;
         for (int i = 0; bytes.size() < size; ++i) bytes += QByteArray::number(i) + ' ';
         const QString file = "/storage/v1/object/attachments/" + mallory.id + "/film.bin";
         ASSERT_EQ(t.callRaw("POST", file, bytes,
                             {{"apikey", t.backend->apiKey().toUtf8()},
                              {"Authorization", "Bearer " + mallory.token.toUtf8()},
                              {"Content-Type", "application/octet-stream"}})
                       .status,
                   200);
         struct Case {
           const char *what;
           QByteArray request;
           std::vector<int> statuses;  // of four clients asking one after the other, none reading
           qint64 mostUnsent;          // what the server may hold for them
         };
         const Case cases[] = {
             // Past the bound the connections holding the most are dropped; nobody else is refused.
             {"a large select", t.requestHead("GET", "/rest/v1/notes?select=*", mallory.token) + "\r\n",
              {200, 200, 200, 200}, AbuseTest::maxUnsentBytes + size + 64 * 1024},
             // A file goes out as its client takes it.
             {"a large file", t.requestHead("GET", file, mallory.token) + "\r\n", {200, 200, 200, 200}, 4 * 1024 * 1024},
         };
         for (const Case &c : cases) {
           SCOPED_TRACE(c.what);
           const localbackend::HeldBytes before = t.backend->heldRequestBytes();
           std::vector<std::unique_ptr<RawConnection>> clients;
           std::vector<int> statuses;
           for (size_t i = 0; i < c.statuses.size(); ++i) {
             clients.push_back(std::make_unique<RawConnection>(t.backend->port()));
             RawConnection &client = *clients.back();
             client.readAtMost(qstrlen("HTTP/1.1 200"));
             client.send(c.request);
             RealtimeSocket::waitUntil([&] { return client.status() != 0; });
             statuses.push_back(client.status());
           }
           EXPECT_EQ(statuses, c.statuses);
           EXPECT_LE(t.backend->heldRequestBytes().unsent - before.unsent, c.mostUnsent);
           for (const auto &client : clients) client->abort();
           expectHeldAsBefore(t, before);
         }
         // A client that reads gets all of it.
         EXPECT_TRUE(t.call("GET", file, Json(), {}, mallory.token).body == bytes) << "the file differs";
         EXPECT_EQ(t.call("GET", "/rest/v1/notes?select=search_text", Json(), {}, mallory.token).json()[0]["search_text"].get<std::string>().size(),
                   size_t(size));
       }},
      {"realtime_messages_piled_up_for_a_socket_that_does_not_read",
       [](AbuseTest &t) {
         const auto mallory = t.signUp(QStringLiteral("mallory@example.org"));
         const localbackend::HeldBytes before = t.backend->heldRequestBytes();
         const localbackend::OpenConnections open = t.backend->openConnections();
         RawConnection socket(t.backend->port());
         const Json join{{"topic", "realtime:mine"}, {"event", "phx_join"}, {"ref", "1"}, {"join_ref", "1"},
                         {"payload", realtimeJoin(mallory.token, Json::array({Json{{"event", "*"}, {"schema", "public"}, {"table", "notes"}}}))}};
         socket.send(realtimeUpgrade(t));
         RealtimeSocket::waitUntil([&] { return socket.status() != 0; });
         ASSERT_EQ(socket.status(), 101);
         socket.send(clientTextFrame(QByteArray::fromStdString(join.dump())));
         RealtimeSocket::waitUntil([&] { return socket.received().contains("presence_state"); });
         ASSERT_TRUE(socket.received().contains("presence_state")) << socket.received().toStdString();
         socket.readAtMost(0);
         // Her own notes' changes, each far larger than what the network takes for her.
         const qint64 size = 12 * 1024 * 1024;
         qint64 mostUnsent = 0;
         for (int i = 0; i < 2; ++i) {
           t.backend->insertAs(mallory.id, "notes", Json{{"title", "long"}, {"search_text", std::string(size, 'a')}});
           mostUnsent = std::max(mostUnsent, t.backend->heldRequestBytes().unsent - before.unsent);
         }
         EXPECT_LE(mostUnsent, AbuseTest::maxUnsentBytes + size + 64 * 1024);
         // The socket that fell behind is closed (its client reconnects and reads what it missed).
         RealtimeSocket::waitUntil([&] { return t.backend->openConnections() == open; });
         EXPECT_EQ(t.backend->openConnections().realtime, open.realtime);
         EXPECT_EQ(t.backend->openConnections().all, open.all);
         socket.abort();
         expectHeldAsBefore(t, before);
       }},
      {"connections_past_the_global_bound",
       [](AbuseTest &t) {
         const auto mallory = t.signUp(QStringLiteral("mallory@example.org"));
         // The test's own client keeps no connection waiting: one would go to make room.
         t.network->clearConnectionCache();
         RealtimeSocket::waitUntil([&] { return t.backend->openConnections().all == 0; });
         const localbackend::OpenConnections before = t.backend->openConnections();
         // Realtime sockets that belong to users (those of two accounts), and connections with a
         // request in flight (a body still to come): none of them may go to make room.
         const auto joinAs = [&](const QString &token) {
           return clientTextFrame(QByteArray::fromStdString(
               Json{{"topic", "realtime:mine"}, {"event", "phx_join"}, {"ref", "1"}, {"join_ref", "1"},
                    {"payload", realtimeJoin(token, Json::array())}}.dump()));
         };
         struct Case {
           const char *what;
           QByteArray request;
           int accepted;                          // the status of one let in; 0: none yet
           std::function<QByteArray(int)> then;   // what the i-th one let in sends next
           std::function<int()> room;             // how many more are let in
         };
         const Case cases[] = {
             {"realtime sockets", realtimeUpgrade(t), 101,
              [&](int i) -> QByteArray { return joinAs(i % 2 ? mallory.token : t.owner.token); },
              [&] { return AbuseTest::maxRealtimeSockets - t.backend->openConnections().realtime; }},
             {"connections", "POST /auth/v1/authorize HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 10\r\n\r\nhalf.", 0, {},
              [&] { return AbuseTest::maxConnections - t.backend->openConnections().all; }},
         };
         std::vector<std::unique_ptr<RawConnection>> held;
         const auto letIn = [&](const Case &c, int i) {
           // A body that has begun is held in memory: the server has read the head.
           const qint64 memory = t.backend->heldRequestBytes().memory;
           held.push_back(std::make_unique<RawConnection>(t.backend->port()));
           RawConnection &connection = *held.back();
           connection.send(c.request);
           RealtimeSocket::waitUntil([&] {
             return c.accepted ? connection.status() != 0 : t.backend->heldRequestBytes().memory > memory;
           });
           EXPECT_EQ(connection.status(), c.accepted) << connection.received().left(200).toStdString();
           if (!c.then) return;
           connection.send(c.then(i));
           RealtimeSocket::waitUntil([&] { return connection.received().contains("phx_reply"); });
           EXPECT_TRUE(connection.received().contains("\"ok\"")) << connection.received().toStdString();
         };
         for (const Case &c : cases) {
           SCOPED_TRACE(c.what);
           const int room = c.room();
           ASSERT_GT(room, 0);
           for (int i = 0; i < room; ++i) letIn(c, i);
           // The one past the bound is answered and closed.
           RawConnection refused(t.backend->port());
           refused.send(c.request);
           RealtimeSocket::waitUntil([&] { return refused.closed(); });
           EXPECT_EQ(refused.status(), 503) << refused.received().toStdString();
           EXPECT_TRUE(refused.closed());
           // Once one goes, another comes in.
           held.back()->abort();
           held.pop_back();
           RealtimeSocket::waitUntil([&] { return c.room() > 0; });
           letIn(c, int(held.size()));
         }
         for (const auto &connection : held) connection->abort();
         RealtimeSocket::waitUntil([&] { return t.backend->openConnections() == before; });
         EXPECT_EQ(t.backend->openConnections().all, before.all);
         EXPECT_EQ(t.backend->openConnections().realtime, before.realtime);
       }},
  };
}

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
// One client, key or account that would take the server away from everyone else

// Someone else who uses the server while an attack runs: her client signed in before (it keeps
// the device token it was given then) and she has a note of her own.
struct Bystander {
  QString email;
  QString token;
  QString noteId;
  std::string device;
};

Bystander bystander(AbuseTest &t) {
  Bystander b;
  b.email = QStringLiteral("bystander@example.org");
  const QString id = t.backend->createUser(b.email, QStringLiteral("bystander-pass"));
  const HttpAnswer session =
      t.call("POST", "/auth/v1/token?grant_type=password", Json{{"email", toStd(b.email)}, {"password", "bystander-pass"}});
  EXPECT_EQ(session.status, 200) << session.body.toStdString();
  b.token = fromStd(session.json().value("access_token", ""));
  b.device = session.json().value("device_token", "");
  b.noteId = fromStd(t.backend->insertAs(id, "notes", Json{{"title", "Groceries"}})[0]["id"].get<std::string>());
  return b;
}

// While the attack holds, her health check, her sign-in and a save of her note are each answered
// (the times go to the test's record; how long a loaded machine takes is not this test's verdict,
// an answer that never comes is).
void expectServed(AbuseTest &t, const Bystander &b, const char *during) {
  struct Ask {
    const char *what;
    std::function<HttpAnswer()> send;
    int status;
  };
  int saves = 0;
  const Ask asks[] = {
      {"health", [&] { return t.call("GET", "/auth/v1/health"); }, 200},
      {"sign_in",
       [&] {
         return t.call("POST", "/auth/v1/token?grant_type=password",
                       Json{{"email", toStd(b.email)}, {"password", "bystander-pass"}, {"device_token", b.device}});
       },
       200},
      {"save",
       [&] {
         return t.call("PATCH", "/rest/v1/notes?id=eq." + b.noteId, Json{{"title", "Groceries " + std::to_string(++saves)}}, {},
                       b.token);
       },
       204},
  };
  // An answer that never comes ends the wait instead of the test run; another client comes on
  // connections of its own.
  t.network->setTransferTimeout(10'000);
  t.network->clearConnectionCache();
  for (const Ask &ask : asks) {
    SCOPED_TRACE(std::string(during) + ": " + ask.what);
    QElapsedTimer timer;
    timer.start();
    const HttpAnswer answer = ask.send();
    const qint64 ms = timer.elapsed();
    EXPECT_EQ(answer.status, ask.status) << answer.body.left(300).toStdString();
    ::testing::Test::RecordProperty(std::string(during) + "_" + ask.what + "_ms", int(ms));
  }
  t.network->setTransferTimeout(0);
}

// A WebSocket frame header as a client writes it (masked, mask of zeros) for a payload of `bytes`.
QByteArray clientFrameHead(char opcode, bool final, quint64 bytes) {
  QByteArray head(1, char((final ? 0x80 : 0) | opcode));
  if (bytes < 126) {
    head += char(0x80 | bytes);
  } else if (bytes < 65536) {
    head += char(0x80 | 126);
    head += char(bytes >> 8);
    head += char(bytes & 0xff);
  } else {
    head += char(0x80 | 127);
    for (int shift = 56; shift >= 0; shift -= 8) head += char((bytes >> shift) & 0xff);
  }
  return head + QByteArray(4, '\0');
}

// Opens a realtime socket on a raw connection; answers the status of the upgrade.
int openRealtime(AbuseTest &t, RawConnection &connection) {
  connection.send(realtimeUpgrade(t));
  RealtimeSocket::waitUntil([&] { return connection.status() != 0 || connection.closed(); });
  return connection.status();
}

// The id of a note, written as a filter lists it.
QString fakeId(int i) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')); }

std::vector<Attack> fairShareAttacks() {
  return {
      {"one_account_past_its_share_of_the_request_memory",
       [](AbuseTest &t) {
         const auto mallory = t.signUp(QStringLiteral("mallory@example.org"));
         const Bystander b = bystander(t);
         const localbackend::HeldBytes before = t.backend->heldRequestBytes();
         const QByteArray head =
             t.requestHead("POST", "/rest/v1/notes", mallory.token) + "Content-Type: application/json\r\nContent-Length: 63000000\r\n\r\n";
         const QByteArray part(8 * 1024 * 1024, ' ');
         const auto held = [&] { return t.backend->heldRequestBytes().memory - before.memory; };
         RawConnection first(t.backend->port()), second(t.backend->port());
         first.send(head + part);
         RealtimeSocket::waitUntil([&] { return first.status() != 0 || held() >= part.size(); });
         EXPECT_EQ(first.status(), 0) << "a body within her share is read on";
         // Her second body would take her past her share, though not the server past its bound.
         second.send(head + part);
         qint64 mostHeld = 0;
         RealtimeSocket::waitUntil([&] {
           mostHeld = std::max(mostHeld, held());
           return second.status() != 0 || held() >= 2 * part.size();
         });
         EXPECT_EQ(second.status(), 429) << second.received().left(300).toStdString();
         EXPECT_LE(mostHeld, AbuseTest::maxHeldBytesPerClient + 64 * 1024);
         // Someone else's note of megabytes is taken meanwhile.
         QByteArray note = QByteArray::fromStdString(Json{{"title", "Long"}}.dump());
         note.append(6 * 1024 * 1024 - note.size(), ' ');
         const HttpAnswer saved = t.callRaw("POST", "/rest/v1/notes", note,
                                            {{"apikey", t.backend->apiKey().toUtf8()},
                                             {"Authorization", "Bearer " + b.token.toUtf8()},
                                             {"Content-Type", "application/json"}});
         EXPECT_EQ(saved.status, 201) << saved.body.left(300).toStdString();
         EXPECT_EQ(first.status(), 0) << "her first body is still read on";
         first.abort();
         second.abort();
         expectHeldAsBefore(t, before);
       }},
      {"silent_connections_fill_the_table",
       [](AbuseTest &t) {
         const Bystander b = bystander(t);
         std::vector<std::unique_ptr<RawConnection>> silent;
         for (int i = 0; i < AbuseTest::maxConnections + 8; ++i) silent.push_back(std::make_unique<RawConnection>(t.backend->port()));
         RealtimeSocket::waitUntil([&] { return t.backend->openConnections().all >= AbuseTest::maxConnections; });
         // Those that never asked anything make room for those that do.
         expectServed(t, b, "silent_connections");
         // A connection that has not sent its first head when the head's time is up is closed.
         t.connectionClock.advance(localbackend::HttpLimits{}.headDeadlineMs);
         RealtimeSocket::waitUntil([&] {
           return std::all_of(silent.begin(), silent.end(), [](const auto &c) { return c->closed(); });
         });
         for (const auto &connection : silent) EXPECT_TRUE(connection->closed());
       }},
      {"pipelined_requests_never_read",
       [](AbuseTest &t) {
         const Bystander b = bystander(t);
         const localbackend::HeldBytes before = t.backend->heldRequestBytes();
         const QByteArray one = "GET /auth/v1/authorize?redirect_to=marlowen://login-callback HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
         QByteArray requests;
         while (requests.size() < 4 * 1024 * 1024) requests += one;
         const qint64 perConnection = localbackend::HttpLimits{}.maxUnsentPerConnection;
         // One connection of a client without a key, then several: none of them reads.
         std::vector<std::unique_ptr<RawConnection>> greedy;
         for (const int connections : {1, 6}) {
           SCOPED_TRACE(connections);
           while (int(greedy.size()) < connections) {
             greedy.push_back(std::make_unique<RawConnection>(t.backend->port()));
             greedy.back()->readAtMost(0);
             greedy.back()->send(requests);
           }
           RealtimeSocket::waitUntil([&] { return t.backend->heldRequestBytes().unsent - before.unsent >= perConnection; });
           expectServed(t, b, connections == 1 ? "one_pipelining_connection" : "six_pipelining_connections");
           // One connection holds little more than its own bound; together they hold little more
           // than the server's.
           const qint64 held = t.backend->heldRequestBytes().unsent - before.unsent;
           EXPECT_LE(held, connections == 1 ? perConnection + 64 * 1024 : AbuseTest::maxUnsentBytes + perConnection + 64 * 1024);
         }
         for (const auto &connection : greedy) connection->abort();
         expectHeldAsBefore(t, before);
       }},
      {"realtime_socket_that_never_reads_under_large_saves",
       [](AbuseTest &t) {
         const Bystander b = bystander(t);
         const auto mallory = t.signUp(QStringLiteral("mallory@example.org"));
         const localbackend::HeldBytes before = t.backend->heldRequestBytes();
         const localbackend::OpenConnections open = t.backend->openConnections();
         const Json join{{"topic", "realtime:mine"}, {"event", "phx_join"}, {"ref", "1"}, {"join_ref", "1"},
                         {"payload", realtimeJoin(mallory.token, Json::array({Json{{"event", "*"}, {"schema", "public"}, {"table", "notes"}}}))}};
         const QString note = fromStd(t.backend->insertAs(mallory.id, "notes", Json{{"title", "long"}})[0]["id"].get<std::string>());
         const qint64 size = 2 * 1024 * 1024;
         const auto save = [&](int i) {
           t.backend->updateAs(mallory.id, "notes", "id=eq." + note, Json{{"search_text", std::string(size, char('a' + i % 26))}});
         };
         const auto deafSocket = [&] {
           auto socket = std::make_unique<RawConnection>(t.backend->port());
           EXPECT_EQ(openRealtime(t, *socket), 101);
           socket->send(clientTextFrame(QByteArray::fromStdString(join.dump())));
           RealtimeSocket::waitUntil([&] { return socket->received().contains("presence_state"); });
           socket->readAtMost(0);
           return socket;
         };
         // A socket with more than its own bound waiting whose client takes nothing of it is
         // dropped once its queue has stopped draining, whatever the others hold.
         {
           const auto socket = deafSocket();
           // The network between them takes at most the server's send buffer (4 MiB here).
           socket->shrinkReceiveWindow();
           t.backend->updateAs(mallory.id, "notes", "id=eq." + note, Json{{"search_text", std::string(8 * 1024 * 1024, 'z')}});
           const auto unsent = [&] { return t.backend->heldRequestBytes().unsent - before.unsent; };
           EXPECT_GT(unsent(), localbackend::RealtimeHub::unsentPerSocketBytes);
           EXPECT_EQ(t.backend->openConnections().realtime, open.realtime + 1) << "dropped for the size of one message";
           // Time passes while what the network takes goes; then nothing more goes.
           const int64_t start = t.connectionClock.monotonicMs();
           settleUntil(t.connectionClock, localbackend::RealtimeHub::sweepMs, [&] { return t.backend->openConnections() == open; });
           EXPECT_EQ(t.backend->openConnections().realtime, open.realtime);
           EXPECT_LT(t.connectionClock.monotonicMs() - start, localbackend::RealtimeHub::idleTimeoutMs) << "dropped as idle, not as stalled";
           expectHeldAsBefore(t, before);
         }
         // Past the bound of all, more saves drop it at once.
         {
           const auto socket = deafSocket();
           qint64 mostUnsent = 0;
           for (int i = 0; i < 8; ++i) {
             save(i);
             mostUnsent = std::max(mostUnsent, t.backend->heldRequestBytes().unsent - before.unsent);
           }
           EXPECT_LE(mostUnsent, AbuseTest::maxUnsentBytes + size + 64 * 1024);
           expectServed(t, b, "realtime_socket_past_the_bound");
           RealtimeSocket::waitUntil([&] { return t.backend->openConnections() == open; });
           EXPECT_EQ(t.backend->openConnections().realtime, open.realtime);
         }
         // An idle one is dropped with what waits for it, not closed behind it.
         {
           const auto socket = deafSocket();
           save(0);
           RealtimeSocket::waitUntil([&] { return t.backend->heldRequestBytes().unsent > before.unsent; });
           expectServed(t, b, "idle_realtime_socket");
           t.connectionClock.advance(localbackend::RealtimeHub::idleTimeoutMs);
           RealtimeSocket::waitUntil([&] { return t.backend->openConnections() == open; });
           EXPECT_EQ(t.backend->openConnections().realtime, open.realtime);
           expectHeldAsBefore(t, before);
         }
       }},
      {"realtime_sockets_with_only_the_public_key",
       [](AbuseTest &t) {
         using localbackend::RealtimeHub;
         const Bystander b = bystander(t);
         const localbackend::OpenConnections open = t.backend->openConnections();
         // Far more sockets than the server takes, none of which joins anything with a user's token.
         std::vector<std::unique_ptr<RawConnection>> anonymous;
         for (int i = 0; i < 4 * AbuseTest::maxRealtimeSockets; ++i) {
           anonymous.push_back(std::make_unique<RawConnection>(t.backend->port()));
           openRealtime(t, *anonymous.back());
         }
         EXPECT_LE(t.backend->openConnections().realtime - open.realtime, RealtimeHub::unboundSocketsPerClient);
         // A signed-in user's realtime still opens and joins.
         QElapsedTimer timer;
         timer.start();
         RealtimeSocket hers(realtimeUrl(*t.backend));
         const QString topic = "realtime:note:" + b.noteId;
         hers.send(topic, "phx_join", realtimeJoin(b.token, Json::array()), "1", "1");
         EXPECT_EQ(hers.next([&](const Json &m) { return m.value("event", "") == "phx_reply"; })["payload"]["status"], "ok");
         ::testing::Test::RecordProperty("public_key_sockets_realtime_join_ms", int(timer.elapsed()));
         expectServed(t, b, "public_key_sockets");
         // Those that joined nothing with a user's token go after a short time; hers stays.
         t.connectionClock.advance(RealtimeHub::unboundSocketMs);
         RealtimeSocket::waitUntil([&] { return t.backend->openConnections().realtime == open.realtime + 1; });
         EXPECT_EQ(t.backend->openConnections().realtime, open.realtime + 1);
         EXPECT_TRUE(hers.isOpen());
         // One account has so many sockets and no more.
         const auto mallory = t.signUp(QStringLiteral("mallory@example.org"));
         std::vector<std::unique_ptr<RealtimeSocket>> hersToo;
         int joined = 0;
         for (int i = 0; i <= RealtimeHub::socketsPerAccount; ++i) {
           hersToo.push_back(std::make_unique<RealtimeSocket>(realtimeUrl(*t.backend)));
           hersToo.back()->send("realtime:mine", "phx_join", realtimeJoin(mallory.token, Json::array()), "1", "1");
           joined += hersToo.back()->next([&](const Json &m) { return m.value("event", "") == "phx_reply"; })["payload"]["status"] == "ok";
         }
         EXPECT_EQ(joined, RealtimeHub::socketsPerAccount);
       }},
      {"one_huge_websocket_frame",
       [](AbuseTest &t) {
         const Bystander b = bystander(t);
         const localbackend::OpenConnections open = t.backend->openConnections();
         struct Case {
           const char *what;
           QByteArray sent;
         };
         QByteArray pieces;
         const QByteArray piece(16 * 1024, ' ');
         pieces += clientFrameHead(0x1, false, piece.size()) + piece;
         for (int i = 0; i < 64; ++i) pieces += clientFrameHead(0x0, false, piece.size()) + piece;
         const Case cases[] = {
             {"one frame of 200 MB", clientFrameHead(0x1, true, 200'000'000) + QByteArray(1024 * 1024, ' ')},
             {"one message of a megabyte in small frames", pieces},
         };
         for (const Case &c : cases) {
           SCOPED_TRACE(c.what);
           RawConnection socket(t.backend->port());
           ASSERT_EQ(openRealtime(t, socket), 101);
           socket.send(c.sent);
           // The socket is dropped as soon as the size tells, long before the rest could arrive.
           RealtimeSocket::waitUntil([&] { return t.backend->openConnections() == open; });
           EXPECT_EQ(t.backend->openConnections().realtime, open.realtime);
           expectServed(t, b, "huge_websocket_frame");
         }
       }},
      {"upload_form_of_many_empty_parts",
       [](AbuseTest &t) {
         const Bystander b = bystander(t);
         const auto mallory = t.signUp(QStringLiteral("mallory@example.org"));
         QByteArray form = "--b";
         while (form.size() < 512 * 1024) form += "\r\n\r\n\r\n--b";
         form += "--\r\n";
         RawConnection upload(t.backend->port());
         upload.send(t.requestHead("POST", "/storage/v1/object/attachments/" + mallory.id + "/many.bin", mallory.token) +
                     "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: " + QByteArray::number(form.size()) +
                     "\r\n\r\n" + form);
         expectServed(t, b, "form_of_many_parts");
         RealtimeSocket::waitUntil([&] { return upload.status() != 0; });
         EXPECT_EQ(upload.status(), 400) << upload.received().left(300).toStdString();
       }},
      {"channel_filters_with_huge_in_lists",
       [](AbuseTest &t) {
         const Bystander b = bystander(t);
         const auto mallory = t.signUp(QStringLiteral("mallory@example.org"));
         const QString note = fromStd(t.backend->insertAs(mallory.id, "notes", Json{{"title", "mine"}})[0]["id"].get<std::string>());
         QStringList many, most;
         for (int i = 0; i < 1500; ++i) many << fakeId(i);
         for (int i = 0; i < localbackend::RealtimeHub::filterListItems; ++i) most << fakeId(i);
         most.back() = note;
         struct Case {
           QString filter;
           QString status;
         };
         const Case cases[] = {
             {"id=eq." + note, "ok"},
             {"id=in.(" + most.join(QLatin1Char(',')) + ")", "ok"},
             {"id=in.(" + many.join(QLatin1Char(',')) + ")", "error"},
             {"title=eq." + QString(5000, QLatin1Char('a')), "error"},
         };
         RealtimeSocket socket(realtimeUrl(*t.backend));
         int ref = 0;
         for (const Case &c : cases) {
           SCOPED_TRACE(c.filter.left(60).toStdString());
           const QString topic = QStringLiteral("realtime:filtered:%1").arg(++ref);
           socket.send(topic, "phx_join",
                       realtimeJoin(mallory.token, Json::array({Json{{"event", "*"}, {"schema", "public"}, {"table", "notes"},
                                                                      {"filter", toStd(c.filter)}}})),
                       QString::number(ref), QString::number(ref));
           const Json answer = socket.next([&](const Json &m) {
             return m.value("event", "") == "phx_reply" && m.value("topic", "") == toStd(topic);
           });
           EXPECT_EQ(answer["payload"]["status"], toStd(c.status)) << answer.dump().substr(0, 300);
         }
         // A socket full of the largest filters she may join: a save of her own costs little.
         for (int i = 0; i < localbackend::RealtimeHub::channelsPerSocket - 2; ++i) {
           const QString joinRef = QString::number(++ref);
           socket.send(QStringLiteral("realtime:more:%1").arg(i), "phx_join",
                       realtimeJoin(mallory.token, Json::array({Json{{"event", "*"}, {"schema", "public"}, {"table", "notes"},
                                                                      {"filter", toStd("id=in.(" + most.join(QLatin1Char(',')) + ")")}}})),
                       joinRef, joinRef);
         }
         socket.drain();
         QElapsedTimer timer;
         timer.start();
         t.backend->updateAs(mallory.id, "notes", "id=eq." + note, Json{{"title", "mine, again"}});
         ::testing::Test::RecordProperty("filters_own_save_ms", int(timer.elapsed()));
         expectServed(t, b, "huge_filters");
         const std::vector<Json> heard = socket.drain();
         EXPECT_TRUE(std::any_of(heard.begin(), heard.end(), [](const Json &m) { return m.value("event", "") == "postgres_changes"; }));
       }},
      {"password_guesses_across_fresh_addresses",
       [](AbuseTest &t) {
         const Bystander b = bystander(t);
         // 96 guesses, each for an address of its own, on connections of one client, sent at once.
         const int connections = 16, each = 6;
         std::vector<std::unique_ptr<RawConnection>> guesses;
         for (int c = 0; c < connections; ++c) {
           QByteArray requests;
           for (int i = 0; i < each; ++i) {
             const QByteArray body = QByteArray::fromStdString(
                 Json{{"email", "fresh" + std::to_string(c * each + i) + "@example.org"}, {"password", "guess"}}.dump());
             requests += t.requestHead("POST", "/auth/v1/token?grant_type=password") +
                         "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
           }
           guesses.push_back(std::make_unique<RawConnection>(t.backend->port()));
           guesses.back()->send(requests);
         }
         expectServed(t, b, "password_guesses");
         const auto answers = [&](const QByteArray &status) {
           const QByteArray line = "HTTP/1.1 " + status;
           int count = 0;
           for (const auto &guess : guesses) count += int(guess->received().count(line));
           return count;
         };
         RealtimeSocket::waitUntil([&] { return answers("") == connections * each; }, 60'000);
         // Past the client's own bound, guesses are refused before any hash is checked.
         EXPECT_LE(answers("400"), localbackend::AuthService::signInGuessesPerClient);
         EXPECT_EQ(answers("400") + answers("429"), connections * each);
       }},
      {"ambiguous_framing",
       [](AbuseTest &t) {
         const QByteArray head = "POST /auth/v1/authorize HTTP/1.1\r\nHost: 127.0.0.1\r\n";
         // What follows the declared body would be a request of its own.
         const QByteArray smuggled = "GET /auth/v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
         const QByteArray cases[] = {
             head + "Content-Length: 2\r\nContent-Length: 60\r\n\r\nab" + smuggled,
             head + "Content-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + smuggled,
             head + "Transfer-Encoding: chunked\r\nContent-Length: 2\r\n\r\n0\r\n\r\n" + smuggled,
             head + "Content-Length: +2\r\n\r\nab" + smuggled,
             head + "Transfer-Encoding: chunked\r\n\r\n-0\r\n\r\n" + smuggled,
             head + "Transfer-Encoding: chunked\r\n\r\n0x2\r\nab\r\n0\r\n\r\n" + smuggled,
             head + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + smuggled,
             head + "Content-Length : 2\r\n\r\nab" + smuggled,
         };
         for (const QByteArray &c : cases) {
           SCOPED_TRACE(c.left(c.indexOf("\r\n\r\n")).toStdString());
           RawConnection connection(t.backend->port());
           connection.send(c);
           RealtimeSocket::waitUntil([&] { return connection.closed(); });
           EXPECT_TRUE(connection.closed());
           EXPECT_EQ(connection.status(), 400) << connection.received().left(200).toStdString();
           EXPECT_EQ(connection.received().count("HTTP/1.1 "), 1) << connection.received().toStdString();
         }
       }},
  };
}

// ---------------------------------------------------------------------------------------------

std::vector<Attack> allAttacks() {
  std::vector<Attack> all;
  for (auto part : {rendererAttacks, storageAttacks, serverAttacks, accountAttacks, fairShareAttacks})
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
