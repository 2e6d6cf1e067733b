/*
 * Drives the vault-unlock function and the rules for vault notes through HTTP-style calls, then
 * checks what starting a backend does to a database left in an older shape. The fixture signs up
 * Ann and Bob, so that one user's keys, limits and rows can be held against the other's. Where a
 * rule itself is tested, call() carries a user's token and the status is compared; insertAs and
 * updateAs take a user id and mostly prepare rows. The upgrade tests do without the fixture: they
 * prepare a SQLite file in a temporary directory, start a LocalBackend on it and look at the rows.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "localbackend/sqlite_db.h"
#include "tests/localbackend/backend_fixture.h"

namespace {

class VaultBackendTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    ann = signUp("ann@example.org");
    bob = signUp("bob@example.org");
  }
  // The key travels as Base64 because JSON text cannot hold arbitrary bytes. The empty braces are
  // the place where other calls pass headers such as Prefer.
  HttpAnswer unlock(const User &user, const QByteArray &dk) {
    return call("POST", "/functions/v1/vault-unlock", Json{{"dk", dk.toBase64().toStdString()}}, {}, user.token);
  }
  // Uses the same path as unlock; an action field in place of the dk is what asks for a reset.
  HttpAnswer reset(const User &user) {
    return call("POST", "/functions/v1/vault-unlock", Json{{"action", "reset"}}, {}, user.token);
  }
  User ann, bob;
};

const QByteArray dkA(32, 'a');
const QByteArray dkB(32, 'b');

TEST_F(VaultBackendTest, PepperIsStablePerUserAndKeyAndDiffersAcrossThem) {
  const HttpAnswer first = unlock(ann, dkA);
  ASSERT_EQ(first.status, 200) << first.body.toStdString();
  const std::string pdk = first.json()["pdk"].get<std::string>();
  // The pdk is Base64 text, so it is decoded before its length is checked.
  EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(pdk)).size(), 32);
  EXPECT_EQ(unlock(ann, dkA).json()["pdk"], Json(pdk));
  // These two checks change one input each against the first answer: another key for Ann, then
  // Ann's key for Bob. Ann makes three unlocks in this test, fewer than the five after which the
  // next one is refused.
  EXPECT_NE(unlock(ann, dkB).json()["pdk"], Json(pdk));
  EXPECT_NE(unlock(bob, dkA).json()["pdk"], Json(pdk));
}

TEST_F(VaultBackendTest, RefusesMalformedKeysAndStrangers) {
  struct Case {
    Json body;
    int status;
  };
  // In order: text that is not Base64, valid Base64 of only 16 bytes, a number instead of a
  // string, and no dk at all. Ann's token is sent each time, so the body alone causes the refusal.
  for (const Case &c : {Case{Json{{"dk", "not base64!"}}, 400}, Case{Json{{"dk", QByteArray(16, 'x').toBase64().toStdString()}}, 400},
                        Case{Json{{"dk", 5}}, 400}, Case{Json::object(), 400}}) {
    const HttpAnswer a = call("POST", "/functions/v1/vault-unlock", c.body, {}, ann.token);
    EXPECT_EQ(a.status, c.status) << c.body.dump();
    EXPECT_EQ(a.json()["error"], Json("bad_request"));
  }
  // The key is well formed and only the token is left out, which gives 401 rather than 400.
  EXPECT_EQ(call("POST", "/functions/v1/vault-unlock", Json{{"dk", dkA.toBase64().toStdString()}}).status, 401);
}

TEST_F(VaultBackendTest, TooManyKeysLockUntilAResetAndOnlyTheUserWhoTried) {
  // Answered unlocks count too, even when they repeat one key: five succeed, and the sixth is
  // refused although it brings a different key.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(unlock(ann, dkB).status, 200);
  const HttpAnswer locked = unlock(ann, dkA);
  EXPECT_EQ(locked.status, 429);
  EXPECT_EQ(locked.json()["error"], Json("locked"));
  EXPECT_TRUE(locked.json().contains("locked_until"));
  // Bob's unlock succeeds while Ann is still locked, so the count is kept per user. Ann's reset is
  // accepted during the lock and lifts it.
  EXPECT_EQ(unlock(bob, dkA).status, 200);
  EXPECT_EQ(reset(ann).status, 200);
  EXPECT_EQ(unlock(ann, dkA).status, 200);
}

TEST_F(VaultBackendTest, ResettingAfterEveryGuessStillMeetsTheDailyLimit) {
  int answered = 0;
  // Sixty different keys, told apart by their first byte, with a reset after each one so that the
  // lock after five never comes into play. The first 50 are answered and the last 10 are not.
  for (int i = 0; i < 60; ++i) {
    QByteArray guess(32, '\0');
    guess[0] = char(i);
    if (unlock(ann, guess).status == 200) ++answered;
    reset(ann);
  }
  EXPECT_EQ(answered, 50);
  // The loop ended with a reset, yet Ann stays locked: a reset does not give back the daily
  // allowance.
  EXPECT_EQ(unlock(ann, dkA).json()["error"], Json("locked"));
}

TEST_F(VaultBackendTest, KeyRowsAndVaultNotesAreTheOwnersAlone) {
  const Json keys{{"vk_pin", "p"}, {"salt_pin", "s"}, {"vk_recovery", "r"}, {"salt_recovery", "t"}};
  ASSERT_EQ(call("POST", "/rest/v1/vault_keys", keys, {}, ann.token).status, 201);
  // The same body a second time conflicts, since a user has one key row. No owner is sent; the
  // read below shows that the row was stored under Ann's id.
  EXPECT_EQ(call("POST", "/rest/v1/vault_keys", keys, {}, ann.token).status, 409);
  EXPECT_EQ(call("GET", "/rest/v1/vault_keys?select=owner_id,vk_pin", Json(), {}, ann.token).json(),
            Json::parse(QStringLiteral(R"([{"owner_id":"%1","vk_pin":"p"}])").arg(ann.id).toStdString()));
  EXPECT_EQ(call("GET", "/rest/v1/vault_keys?select=owner_id", Json(), {}, bob.token).json(), Json::array());
  // With return=representation the answer lists the changed rows, so an empty array means that
  // Bob's update matched none, without an error telling him that the row exists.
  EXPECT_EQ(call("PATCH", "/rest/v1/vault_keys?owner_id=eq." + ann.id, Json{{"vk_pin", "x"}}, {{"Prefer", "return=representation"}}, bob.token)
                .json(),
            Json::array());

  // A note shared with Bob for editing, then moved into the vault: Bob no longer sees it and
  // could never have moved it himself.
  const Json note = backend->insertAs(ann.id, "notes", Json{{"title", "Plan"}}).front();
  const QString noteId = fromStd(note["id"].get<std::string>());
  const Json offered =
      backend->insertAs(ann.id, "shares", Json{{"note_id", toStd(noteId)}, {"invited_email", "bob@example.org"}, {"permission", "edit"}});
  // Bob has to accept the share before the next step; otherwise the 403 there could come from his
  // having no access to the note at all.
  backend->updateAs(bob.id, "shares", "id=eq." + fromStd(offered[0]["id"].get<std::string>()),
                    Json{{"grantee_id", toStd(bob.id)}, {"status", "accepted"}});
  EXPECT_EQ(call("PATCH", "/rest/v1/notes?id=eq." + noteId, Json{{"is_vault", true}}, {}, bob.token).status, 403);
  backend->updateAs(ann.id, "notes", "id=eq." + noteId, Json{{"is_vault", true}, {"ciphertext", "c"}});
  EXPECT_EQ(call("GET", "/rest/v1/notes?select=id&id=eq." + noteId, Json(), {}, bob.token).json(), Json::array());
  // Ann still reads the note, so Bob's empty answer comes from the vault rule and not from a
  // missing row.
  EXPECT_EQ(call("GET", "/rest/v1/notes?select=ciphertext&id=eq." + noteId, Json(), {}, ann.token).json().front()["ciphertext"],
            Json("c"));
}

TEST_F(VaultBackendTest, MovingANoteIntoTheVaultTakesItsVersionsAlongAndNoneAreAddedAfter) {
  const auto noteOf = [&](const char *title) {
    return fromStd(backend->insertAs(ann.id, "notes", Json{{"title", title}, {"content", {{"text", title}}}}).front()["id"].get<std::string>());
  };
  const QString diary = noteOf("Diary"), plain = noteOf("Shopping");
  // Both notes get two versions. The plain one is the control: its count must stay at 2 through
  // everything done to the diary.
  for (const QString &id : {diary, plain})
    for (const char *text : {"first draft", "second draft"})
      ASSERT_EQ(call("POST", "/rest/v1/rpc/force_note_version",
                     Json{{"p_note_id", toStd(id)}, {"p_title", text}, {"p_content", {{"text", text}}}}, {}, ann.token).status,
                204);
  const auto versionsOf = [&](const QString &id) {
    return call("GET", "/rest/v1/note_versions?select=title,content&note_id=eq." + id, Json(), {}, ann.token).json();
  };
  ASSERT_EQ(versionsOf(diary).size(), 2u);

  ASSERT_EQ(call("PATCH", "/rest/v1/notes?id=eq." + diary,
                 Json{{"is_vault", true}, {"title", "sealed"}, {"content", Json::object()}, {"ciphertext", "c"}}, {}, ann.token)
                .status,
            204);
  EXPECT_EQ(versionsOf(diary), Json::array());
  EXPECT_EQ(versionsOf(plain).size(), 2u);

  struct Write {
    const char *what;
    QByteArray method;
    QString path;
    Json body;
  };
  const std::string draft = "typed elsewhere";
  const QString plainVersion = fromStd(
      call("GET", "/rest/v1/note_versions?select=id&note_id=eq." + plain, Json(), {}, ann.token).json().front()["id"].get<std::string>());
  // Three ways for a version to reach the diary: the procedure, a direct insert, and pointing an
  // existing version of the plain note at it. Ann owns both notes, so the 403 is due to the vault
  // and not to her rights.
  for (const Write &w : {Write{"procedure", "POST", QStringLiteral("/rest/v1/rpc/force_note_version"),
                              Json{{"p_note_id", toStd(diary)}, {"p_title", draft}, {"p_content", {{"text", draft}}}}},
                        Write{"insert", "POST", QStringLiteral("/rest/v1/note_versions"),
                              Json{{"note_id", toStd(diary)}, {"title", draft}, {"content", {{"text", draft}}}}},
                        Write{"moved version", "PATCH", QStringLiteral("/rest/v1/note_versions?id=eq.") + plainVersion,
                              Json{{"note_id", toStd(diary)}}}}) {
    const HttpAnswer answer = call(w.method, w.path, w.body, {}, ann.token);
    EXPECT_EQ(answer.status, 403) << w.what << ": " << answer.body.toStdString();
  }
  EXPECT_EQ(versionsOf(diary), Json::array());
  // Still 2, so the refused move left the version with its own note.
  EXPECT_EQ(versionsOf(plain).size(), 2u);
}

}  // namespace

namespace {

TEST(VaultBackendUpgrade, VersionsKeptOfVaultNotesByAnEarlierVersionAreRemovedAtStart) {
  QTemporaryDir dir;
  {
    // This first start only creates the tables. The inner scope ends the backend before the file
    // is opened directly.
    LocalBackendOptions options;
    options.dataDir = dir.path();
    LocalBackend backend(options);
  }
  {
    localbackend::SqliteDb old(dir.filePath(QStringLiteral("backend.sqlite3")));
    // The trigger has to go first, or it would refuse version v1, whose note n1 is in the vault.
    old.exec(QStringLiteral("DROP TRIGGER vault_note_refuses_new_versions;"
                            "INSERT INTO notes (id, owner_id, title, is_vault) VALUES ('n1', 'u', 'x', 1), ('n2', 'u', 'y', 0);"
                            "INSERT INTO note_versions (id, note_id, title) VALUES ('v1', 'n1', 'Diary'), ('v2', 'n2', 'Shopping');"));
  }
  LocalBackendOptions options;
  options.dataDir = dir.path();
  LocalBackend backend(options);
  localbackend::SqliteDb db(dir.filePath(QStringLiteral("backend.sqlite3")));
  // The second start removed v1, which belonged to vault note n1, and kept v2, whose note n2 has
  // is_vault 0.
  const auto rows = db.query(QStringLiteral("SELECT id FROM note_versions"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(std::get<QString>(rows.front().front()), QStringLiteral("v2"));
}

TEST(VaultBackendUpgrade, ADatabaseOfAnEarlierVersionGetsTheVaultColumns) {
  QTemporaryDir dir;
  {
    localbackend::SqliteDb old(dir.filePath(QStringLiteral("backend.sqlite3")));
    // This table has neither is_vault nor ciphertext, so the insert further down can only succeed
    // if the start has added both columns to the existing table.
    old.exec(QStringLiteral("CREATE TABLE notes (id TEXT, owner_id TEXT, title TEXT, PRIMARY KEY (id));"
                            "INSERT INTO notes (id, owner_id, title) VALUES ('n1', 'someone', 'Old');"));
  }
  LocalBackendOptions options;
  options.dataDir = dir.path();
  LocalBackend backend(options);
  const QString user = backend.createUser(QStringLiteral("ann@example.org"), QStringLiteral("secret-pass"));
  const Json row = backend.insertAs(user, "notes", Json{{"title", "New"}, {"is_vault", true}, {"ciphertext", "c"}}).front();
  EXPECT_EQ(row["ciphertext"], Json("c"));
  EXPECT_EQ(row["is_vault"], true);
}

}  // namespace
