/*
 * Checks through HTTP what administrators, users and outsiders get to see of companies, operations
 * rows, server health, usage counters and orphaned files. Roles are set directly on the backend
 * object after sign-up, and the same requests are then sent with different users' tokens. Tables
 * hide rows by returning an empty list, while the administrative functions and forbidden inserts
 * answer 403. The counter test also swaps the fixture's backend for one on its own folder, so that
 * it can close it, edit the database file and start again on the same data.
 */
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "localbackend/sqlite_db.h"
#include "tests/localbackend/backend_fixture.h"

namespace admin_data_test {

class AdminDataTest : public BackendTest {
 protected:
  // Stores the bytes under "<user id>/<name>" and returns that path without the bucket name, the
  // form that attach and the admin-attachments function take. The name may contain a slash, as in
  // "vault/x.bin". A failed upload is recorded but the path is still returned, because an ASSERT
  // cannot be used in a function with a return value.
  QString upload(const User &u, const QString &name, const QByteArray &bytes) {
    const QString path = u.id + QLatin1Char('/') + name;
    const HttpAnswer answer =
        callRaw("POST", "/storage/v1/object/attachments/" + path, bytes,
                {{"apikey", backend->apiKey().toUtf8()}, {"Authorization", "Bearer " + u.token.toUtf8()},
                 {"Content-Type", "application/octet-stream"}});
    EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
    return path;
  }
  // Creates a new note and an attachment row that points at the path, which makes the stored file
  // count as used. A failed ASSERT leaves this helper but not the calling test. The size is a
  // fixed 3, matching the "abc" that the one caller uploads.
  void attach(const User &u, const QString &path) {
    const HttpAnswer note = call("POST", "/rest/v1/notes", Json{{"title", "n"}}, {{"Prefer", "return=representation"}}, u.token);
    ASSERT_EQ(note.status, 201) << note.body.toStdString();
    const Json row{{"note_id", note.json()[0]["id"]}, {"storage_path", toStd(path)}, {"file_name", "f"},
                   {"mime", "application/octet-stream"}, {"size_bytes", 3}};
    ASSERT_EQ(call("POST", "/rest/v1/attachments", row, {}, u.token).status, 201);
  }
};

TEST_F(AdminDataTest, OnlySystemAdministratorsReachCompaniesOperationsRowsAndHealth) {
  const User admin = signUp("admin@example.org");
  const User plain = signUp("plain@example.org");
  backend->setUserRole(admin.id, QStringLiteral("system_admin"));
  // Alerts come from the server's side; the last check of this group shows that even a system
  // administrator gets 403 when posting one.
  backend->insertServerRows(QStringLiteral("ops_alerts"), Json::array({Json{{"key", "disk"}, {"send_count", 3}}}));
  // Taken after both sign-ups, since the sample is expected to count 2 users, and taken once, so
  // the query further down finds one entry.
  backend->recordHealthSample();

  const HttpAnswer made = call("POST", "/rest/v1/companies", Json{{"name", "Acme"}}, {{"Prefer", "return=representation"}}, admin.token);
  ASSERT_EQ(made.status, 201) << made.body.toStdString();
  EXPECT_EQ(made.json()[0]["name"], "Acme");
  EXPECT_EQ(call("POST", "/rest/v1/companies", Json{{"name", "Evil"}}, {}, plain.token).status, 403);
  EXPECT_EQ(call("GET", "/rest/v1/companies?select=*", Json(), {}, plain.token).json(), Json::array());
  // A count of 1 also shows that the refused "Evil" company was not stored.
  EXPECT_EQ(call("GET", "/rest/v1/companies?select=*", Json(), {}, admin.token).json().size(), 1u);
  EXPECT_EQ(call("GET", "/rest/v1/ops_alerts?select=*", Json(), {}, plain.token).json(), Json::array());
  EXPECT_EQ(call("GET", "/rest/v1/ops_alerts?select=*", Json(), {}, admin.token).json()[0]["send_count"], 3);
  EXPECT_EQ(call("POST", "/rest/v1/ops_alerts", Json{{"key", "fake"}}, {}, admin.token).status, 403);

  // A start far in the past, so that the time filter cannot leave out the sample just taken.
  const Json since{{"p_since", "2000-01-01T00:00:00Z"}};
  // Unlike the tables above, which answer an ordinary user with an empty list, this function
  // refuses outright.
  EXPECT_EQ(call("POST", "/rest/v1/rpc/server_health_recent", since, {}, plain.token).status, 403);
  const HttpAnswer health = call("POST", "/rest/v1/rpc/server_health_recent", since, {}, admin.token);
  ASSERT_EQ(health.status, 200) << health.body.toStdString();
  ASSERT_EQ(health.json().size(), 1u);
  const Json data = health.json()[0]["data"];
  EXPECT_TRUE(data["host"]["hostname"].is_string());
  EXPECT_GT(data["memory"]["total"].get<int64_t>(), 0);
  EXPECT_EQ(data["database"]["counts"]["users"], 2);
}

TEST_F(AdminDataTest, UsageAndConsentsReachTheUserAndTheirAdministratorsOnly) {
  const User companyAdmin = signUp("boss@example.org");
  const User worker = signUp("worker@example.org");
  const User outsider = signUp("outsider@example.org");
  backend->setUserRole(companyAdmin.id, QStringLiteral("company_admin"));
  // A company administrator may call the listing even before belonging to a company.
  ASSERT_EQ(call("POST", "/functions/v1/admin-users", Json{{"action", "list"}}, {}, companyAdmin.token).status, 200);
  // Both in one company, which only the server's admin function sets.
  const User system = signUp("root@example.org");
  backend->setUserRole(system.id, QStringLiteral("system_admin"));
  const QString company = fromStd(
      call("POST", "/rest/v1/companies", Json{{"name", "Acme"}}, {{"Prefer", "return=representation"}}, system.token)
          .json()[0]["id"].get<std::string>());
  // Both users have to be moved into the company, as the administrator's view of the worker
  // depends on sharing it. The outsider is left out on purpose for the checks below.
  for (const User *u : {&companyAdmin, &worker})
    ASSERT_EQ(call("POST", "/functions/v1/admin-users", Json{{"action", "update"}, {"id", toStd(u->id)}, {"company_id", toStd(company)}},
                   {}, system.token).status, 200);
  // This note gives the worker a counter row, which the checks below read by index.
  ASSERT_EQ(call("POST", "/rest/v1/notes", Json{{"title", "a"}}, {}, worker.token).status, 201);

  const QString usage = QStringLiteral("/rest/v1/usage_counters?select=*&user_id=eq.") + worker.id;
  EXPECT_EQ(call("GET", usage, Json(), {}, worker.token).json()[0]["note_count"], 1);
  EXPECT_EQ(call("GET", usage, Json(), {}, companyAdmin.token).json()[0]["note_count"], 1);
  EXPECT_EQ(call("GET", usage, Json(), {}, system.token).json()[0]["note_count"], 1);
  EXPECT_EQ(call("GET", usage, Json(), {}, outsider.token).json(), Json::array());
  // A company administrator sees nothing of users outside the company.
  const QString outsiderUsage = QStringLiteral("/rest/v1/usage_counters?select=*&user_id=eq.") + outsider.id;
  // The outsider needs a note first; otherwise the empty list below could simply mean that there
  // is no counter row to hide.
  ASSERT_EQ(call("POST", "/rest/v1/notes", Json{{"title", "b"}}, {}, outsider.token).status, 201);
  EXPECT_EQ(call("GET", outsiderUsage, Json(), {}, companyAdmin.token).json(), Json::array());
  // Counters cannot be set by request, not even by a system administrator for another user.
  EXPECT_EQ(call("POST", "/rest/v1/usage_counters", Json{{"user_id", toStd(worker.id)}, {"note_count", 99}}, {}, system.token).status,
            403);
}

// The counters follow every kind of write of notes and attachments, each user's their own, also
// after a restart over the same data folder, for a row that changes owner and for a user whose
// counters are gone.
TEST_F(AdminDataTest, UsageCountersFollowEveryWriteOfNotesAndAttachments) {
  // The fixture's backend is replaced by one on a folder held by this test, so a second backend
  // can later open the same data. The sign-ups must come after the swap, or the users would belong
  // to the old backend.
  QTemporaryDir folder;
  LocalBackendOptions options;
  options.dataDir = folder.path();
  backend = std::make_unique<LocalBackend>(options);
  // Port 0 lets the system choose a free port, so this does not collide with anything already
  // listening.
  ASSERT_TRUE(backend->listen(0));
  const User ann = signUp("ann@example.org");
  const User bob = signUp("bob@example.org");
  // Pads the number to twelve digits, so id(3) ends in "000000000003". Fixed ids let later steps
  // patch, merge or delete a row without reading its id from an answer.
  const auto id = [](int n) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); };
  const auto attachment = [&](int n, int note, int size) {
    return Json{{"id", toStd(id(n))}, {"note_id", toStd(id(note))}, {"storage_path", "p"}, {"file_name", "f"},
                {"mime", "image/png"}, {"size_bytes", size}};
  };
  const std::string gone = "2024-05-01T10:00:00Z";
  // One request and the counters expected after it. The pairs named ann and bob are running totals
  // for both users, so a step inserted in between shifts the numbers of those that follow.
  struct Step {
    const char *what;
    const User *user;
    QByteArray method;
    QString path;
    Json body;
    QList<QPair<QByteArray, QByteArray>> headers;
    std::pair<int, int> ann, bob;  // note_count, storage_bytes after the step
  };
  // Ann's bytes run 10, then 30 with the second file, 15 when that file shrinks from 20 to 5, and
  // 5 once the first is deleted. Her notes drop by one in the bin and rise again when restored or
  // merged back with a null deleted_at. Removing note 2 at the end lowers the notes from 3 to 2
  // but leaves the 5 bytes of its attachment counted.
  const std::vector<Step> steps = {
      {"a note", &ann, "POST", "/rest/v1/notes", Json{{"id", toStd(id(1))}}, {}, {1, 0}, {0, 0}},
      {"two at once, one of them deleted", &ann, "POST", "/rest/v1/notes",
       Json::array({Json{{"id", toStd(id(2))}}, Json{{"id", toStd(id(3))}, {"deleted_at", gone}}}), {}, {2, 0}, {0, 0}},
      {"another user's note", &bob, "POST", "/rest/v1/notes", Json{{"id", toStd(id(9))}}, {}, {2, 0}, {1, 0}},
      {"moved to the bin", &ann, "PATCH", "/rest/v1/notes?id=eq." + id(1), Json{{"deleted_at", gone}}, {}, {1, 0}, {1, 0}},
      {"back from the bin", &ann, "PATCH", "/rest/v1/notes?id=eq." + id(1), Json{{"deleted_at", nullptr}}, {}, {2, 0}, {1, 0}},
      {"a title", &ann, "PATCH", "/rest/v1/notes?id=eq." + id(1), Json{{"title", "t"}}, {}, {2, 0}, {1, 0}},
      {"an attachment", &ann, "POST", "/rest/v1/attachments", attachment(11, 1, 10), {}, {2, 10}, {1, 0}},
      {"another one", &ann, "POST", "/rest/v1/attachments", attachment(12, 2, 20), {}, {2, 30}, {1, 0}},
      {"a new size", &ann, "PATCH", "/rest/v1/attachments?id=eq." + id(12), Json{{"size_bytes", 5}}, {}, {2, 15}, {1, 0}},
      {"an attachment of bob", &bob, "POST", "/rest/v1/attachments", attachment(13, 9, 7), {}, {2, 15}, {1, 7}},
      {"a deleted note merged back", &ann, "POST", "/rest/v1/notes", Json{{"id", toStd(id(3))}, {"deleted_at", nullptr}},
       {{"Prefer", "resolution=merge-duplicates"}}, {3, 15}, {1, 7}},
      {"an attachment removed", &ann, "DELETE", "/rest/v1/attachments?id=eq." + id(11), Json(), {}, {3, 5}, {1, 7}},
      {"a note removed", &ann, "DELETE", "/rest/v1/notes?id=eq." + id(2), Json(), {}, {2, 5}, {1, 7}},
  };
  // Reads the counters as the user they belong to. If there is not exactly one row it gives {-1,
  // -1}, which matches none of the expected pairs.
  const auto usage = [&](const User &u) {
    const Json rows = call("GET", "/rest/v1/usage_counters?select=note_count,storage_bytes&user_id=eq." + u.id, Json(), {}, u.token).json();
    return rows.size() == 1 ? std::pair{rows[0]["note_count"].get<int>(), rows[0]["storage_bytes"].get<int>()} : std::pair{-1, -1};
  };
  for (const Step &step : steps) {
    const HttpAnswer answer = call(step.method, step.path, step.body, step.headers, step.user->token);
    ASSERT_LT(answer.status, 300) << step.what << ": " << answer.body.toStdString();
    EXPECT_EQ(usage(ann), step.ann) << step.what;
    // Bob is checked only from his first note on, because a counter row that does not exist yet
    // would read as {-1, -1} and not as {0, 0}.
    if (step.bob.first > 0) { EXPECT_EQ(usage(bob), step.bob) << step.what; }
  }

  // The backend is closed before the file is opened directly, and the inner block closes that
  // connection again before the next backend starts.
  backend.reset();
  {
    localbackend::SqliteDb db(QDir(folder.path()).filePath(QStringLiteral("backend.sqlite3")));
    // A note that changes hands, as no request can make it.
    db.query(QStringLiteral("UPDATE notes SET owner_id = ? WHERE id = ?"), {bob.id, id(3)});
    // With Ann's row gone, her next write has to count again from the notes and attachments
    // themselves; adding one to nothing would give 1 note and 0 bytes.
    db.query(QStringLiteral("DELETE FROM usage_counters WHERE user_id = ?"), {ann.id});
  }
  backend = std::make_unique<LocalBackend>(options);
  ASSERT_TRUE(backend->listen(0));
  ASSERT_EQ(call("POST", "/rest/v1/notes", Json{{"id", toStd(id(4))}}, {}, ann.token).status, 201);
  // Ann keeps note 1 and gains note 4, having lost note 3 to Bob, and her remaining file has 5
  // bytes. Bob now has notes 9 and 3, and still 7 bytes.
  EXPECT_EQ(usage(ann), std::pair(2, 5));
  EXPECT_EQ(usage(bob), std::pair(2, 7));
  // Note 4 is Ann's, so Bob may not attach to it. His file on his own note 9 is accepted and takes
  // his bytes from 7 to 8.
  ASSERT_EQ(call("POST", "/rest/v1/attachments", attachment(14, 4, 1), {}, bob.token).status, 403);
  ASSERT_EQ(call("POST", "/rest/v1/attachments", attachment(15, 9, 1), {}, bob.token).status, 201);
  EXPECT_EQ(usage(bob), std::pair(2, 8));
}

TEST_F(AdminDataTest, OrphanFilesAreListedDownloadedAndDeletedBySystemAdministratorsOnly) {
  const User admin = signUp("admin@example.org");
  const User ann = signUp("ann@example.org");
  backend->setUserRole(admin.id, QStringLiteral("system_admin"));
  const QString used = upload(ann, QStringLiteral("aaa.png"), "abc");
  // The attachment row is all that sets this file apart from the orphan uploaded next.
  attach(ann, used);
  const QString orphan = upload(ann, QStringLiteral("bbb.pdf"), "orphan bytes");
  const QString copy = upload(ann, QStringLiteral("vault/x.bin"), "sealed");  // the vault's own files stay out
  Q_UNUSED(copy);

  // Ann is refused although the files are her own.
  EXPECT_EQ(call("POST", "/rest/v1/rpc/admin_orphan_attachments", Json::object(), {}, ann.token).status, 403);
  const Json rows = call("POST", "/rest/v1/rpc/admin_orphan_attachments", Json::object(), {}, admin.token).json();
  // Three files were uploaded but one is listed: the first is in use and the third lies under
  // "vault/".
  ASSERT_EQ(rows.size(), 1u) << rows.dump();
  EXPECT_EQ(rows[0]["name"], toStd(orphan));
  EXPECT_EQ(rows[0]["owner_email"], "ann@example.org");
  // The length of "orphan bytes".
  EXPECT_EQ(rows[0]["size_bytes"], 12);
  EXPECT_EQ(rows[0]["is_duplicate"], false);

  // An orphan and a used file are sent together, to show that the function checks each path and
  // skips the unsuitable one without failing the whole request.
  const Json paths = Json::array({toStd(orphan), toStd(used)});
  EXPECT_EQ(call("POST", "/functions/v1/admin-attachments", Json{{"action", "download"}, {"paths", paths}}, {}, ann.token).status,
            403);
  const Json files =
      call("POST", "/functions/v1/admin-attachments", Json{{"action", "download"}, {"paths", paths}}, {}, admin.token).json();
  // A file a note still uses is not handed out through this function.
  ASSERT_EQ(files["files"].size(), 1u);
  EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(files["files"][0]["data"].get<std::string>())), "orphan bytes");

  const Json deleted =
      call("POST", "/functions/v1/admin-attachments", Json{{"action", "delete"}, {"paths", paths}}, {}, admin.token).json();
  // One of the two paths was deleted; the next lines confirm that the used file can still be
  // fetched and that no orphan remains.
  EXPECT_EQ(deleted["deleted"], 1);
  EXPECT_EQ(call("GET", "/storage/v1/object/attachments/" + used, Json(), {}, ann.token).status, 200);
  EXPECT_EQ(call("POST", "/rest/v1/rpc/admin_orphan_attachments", Json::object(), {}, admin.token).json(), Json::array());
}

}  // namespace admin_data_test
