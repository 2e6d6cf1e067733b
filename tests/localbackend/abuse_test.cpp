// Attacks on the running backend, one row each. A row sends its requests and checks the safe answer;
// afterwards every row checks that the owner's rows and stored file are as they were and that no
// process the server started is still running.
#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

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
