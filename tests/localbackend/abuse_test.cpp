// Attacks on the running backend, one row each. A row sends its requests and checks the safe answer;
// afterwards every row checks that the owner's rows and stored file are as they were and that no
// process the server started is still running.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "localbackend/diagram_renderer.h"
#include "tests/localbackend/backend_fixture.h"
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

std::vector<Attack> storageAttacks() { return {}; }

// ---------------------------------------------------------------------------------------------
// Requests that hold the server: heads, bodies and filters

std::vector<Attack> serverAttacks() { return {}; }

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
