/*
 * Sets up two users whose rows are private, shared to read or shared to edit, then has Bob try
 * writes that the row rules forbid and some that they allow. The fixture creates the rows and
 * shares through the backend under each owner's name, so the setup passes through the same kind of
 * calls as the tests. Around each forbidden write, a snapshot of the tables as both users see them
 * must stay equal. The second test guards the other side: rules that became too strict would fail
 * there.
 */
#include <gtest/gtest.h>

#include "tests/localbackend/backend_fixture.h"

namespace {

// Every write path (insert, upsert, update, delete, remote procedure) against every row rule:
// a refused write answers its status and changes nothing anywhere.
class RowRulesTest : public BackendTest {
 protected:
  // Order matters: both accounts must exist before anything is shared, and a note must exist
  // before a share or an attachment can name it.
  void SetUp() override {
    BackendTest::SetUp();
    ann = signUp("ann@example.org");
    bob = signUp("bob@example.org");
    annPrivate = idOf(backend->insertAs(ann.id, "notes", Json{{"title", "Ann private"}}));
    annRead = idOf(backend->insertAs(ann.id, "notes", Json{{"title", "Ann read"}}));
    annEdit = idOf(backend->insertAs(ann.id, "notes", Json{{"title", "Ann edit"}}));
    annFolder = idOf(backend->insertAs(ann.id, "folders", Json{{"name", "Ann read folder"}}));
    // Only this share's id is kept, because the cases try to change this very share; the other two
    // are needed just for the access they give.
    readShare = share(annRead, "note_id", "read");
    share(annEdit, "note_id", "edit");
    share(annFolder, "folder_id", "read");
    bobNote = idOf(backend->insertAs(bob.id, "notes", Json{{"title", "Bob own"}}));
    bobShare = idOf(backend->insertAs(bob.id, "shares", Json{{"note_id", toStd(bobNote)}, {"invited_email", "carol@example.org"}}));
    bobAttachment = idOf(backend->insertAs(bob.id, "attachments", attachment(bobNote)));
  }

  // Expects an answer with at least one row and takes the id of the first.
  static QString idOf(const Json &rows) { return fromStd(rows[0]["id"].get<std::string>()); }
  // Fills in a plausible row only; no file is uploaded for its path.
  static Json attachment(const QString &noteId) {
    return Json{{"note_id", toStd(noteId)}, {"storage_path", "p/x.png"}, {"file_name", "x.png"}, {"mime", "image/png"}, {"size_bytes", 1}};
  }
  // A share of Ann's, accepted by Bob.
  QString share(const QString &target, const char *column, const char *permission) {
    // The column decides what is shared: note_id for a note, folder_id for a folder.
    const QString id = idOf(backend->insertAs(ann.id, "shares", Json{{column, toStd(target)}, {"invited_email", "bob@example.org"},
                                                                      {"permission", permission}}));
    // Bob claims the invitation by setting himself as grantee together with the accepted status.
    // This is the one change to a share that the rules leave to the person invited.
    backend->updateAs(bob.id, "shares", "id=eq." + id, Json{{"grantee_id", toStd(bob.id)}, {"status", "accepted"}});
    return id;
  }
  // Every row of every table, as each user sees it.
  Json everything() {
    // Keyed by email and then by table. Ann's view is needed as well as Bob's, because a change to
    // her private note would not show in his. Ordering by id keeps two snapshots of the same data
    // equal.
    Json all = Json::object();
    for (const User *u : {&ann, &bob})
      for (const char *table : {"notes", "folders", "shares", "attachments", "note_versions"})
        all[toStd(u->email)][table] = backend->requestAs(u->id, "GET", QString::fromLatin1(table) + "?select=*&order=id").second;
    return all;
  }

  User ann, bob;
  // Names start with the owner. Bob can't see annPrivate, may read annRead and annFolder, and may
  // edit annEdit.
  QString annPrivate, annRead, annEdit, annFolder, readShare, bobNote, bobShare, bobAttachment;
};

// Bob makes each of these requests. The same rule is tried through several paths, because an
// upsert or a remote procedure could reach a row that a plain update does not.
TEST_F(RowRulesTest, RefusedWritesOnEveryPathChangeNothing) {
  // With merge-duplicates an insert whose id already exists becomes an update of that row, so it
  // has to meet the rules for both.
  const QByteArray merge = "return=representation,resolution=merge-duplicates";
  const QByteArray plain = "return=representation";
  struct Case {
    // Used only in the failure message, to name the rule that was broken.
    const char *rule;
    QByteArray method;
    QString path;
    Json body;
    QByteArray prefer;
    int status;
    Json answer;  // null: not compared
  };
  // A refusal doesn't always show as 403. An update or delete finds only rows the writer may
  // change, so on Ann's note it answers 200 with an empty list. An upsert on the same note names
  // the row by its key and gets 403. For an existing share, ignore-duplicates gives 201 with no
  // rows, and a plain insert gives 409.
  const Case cases[] = {
      // The owner comes from the token.
      {"owner", "POST", "notes", Json{{"title", "x"}, {"owner_id", toStd(ann.id)}}, plain, 403, {}},
      {"owner", "POST", "notes", Json{{"id", toStd(bobNote)}, {"owner_id", toStd(ann.id)}}, merge, 403, {}},
      {"owner", "PATCH", "notes?id=eq." + bobNote, Json{{"owner_id", toStd(ann.id)}}, plain, 403, {}},
      {"owner", "PATCH", "notes?id=eq." + annEdit, Json{{"owner_id", toStd(bob.id)}}, plain, 403, {}},
      {"owner", "POST", "notes", Json{{"id", toStd(annEdit)}, {"owner_id", toStd(bob.id)}}, merge, 403, {}},
      // Only one's own notes and folders can be shared.
      {"share target", "POST", "shares", Json{{"note_id", toStd(annPrivate)}, {"invited_email", "carol@example.org"}}, plain, 403, {}},
      {"share target", "POST", "shares", Json{{"id", toStd(bobShare)}, {"note_id", toStd(annPrivate)}}, merge, 403, {}},
      {"share target", "PATCH", "shares?id=eq." + bobShare, Json{{"note_id", toStd(annPrivate)}}, plain, 403, {}},
      {"share target", "PATCH", "shares?id=eq." + bobShare, Json{{"folder_id", toStd(annFolder)}}, plain, 403, {}},
      // Whoever was invited may only accept.
      {"grantee accepts only", "PATCH", "shares?id=eq." + readShare, Json{{"permission", "edit"}}, plain, 403, {}},
      {"grantee accepts only", "POST", "shares", Json{{"id", toStd(readShare)}, {"permission", "edit"}}, merge, 403, {}},
      {"grantee accepts only", "POST", "shares",
       Json{{"id", toStd(readShare)}, {"grantee_id", toStd(bob.id)}, {"status", "accepted"}, {"permission", "edit"}}, merge, 403, {}},
      {"grantee accepts only", "POST", "shares", Json{{"id", toStd(readShare)}, {"permission", "edit"}},
       "return=representation,resolution=ignore-duplicates", 201, Json::array()},
      {"grantee accepts only", "POST", "shares", Json{{"id", toStd(readShare)}, {"permission", "edit"}}, plain, 409, {}},
      {"grantee accepts only", "PATCH", "shares?id=eq." + readShare, Json{{"grantee_id", toStd(ann.id)}}, plain, 403, {}},
      // Rows on a note only for notes the writer sees.
      {"note visible", "POST", "attachments", attachment(annPrivate), plain, 403, {}},
      {"note visible", "POST", "attachments", Json{{"id", toStd(bobAttachment)}, {"note_id", toStd(annPrivate)}}, merge, 403, {}},
      {"note visible", "PATCH", "attachments?id=eq." + bobAttachment, Json{{"note_id", toStd(annPrivate)}}, plain, 403, {}},
      {"note visible", "POST", "note_versions", Json{{"note_id", toStd(annPrivate)}}, plain, 403, {}},
      {"note visible", "POST", "rpc/force_note_version", Json{{"p_note_id", toStd(annPrivate)}, {"p_title", "x"}}, plain, 403, {}},
      // Only rows the writer may change are written.
      {"reach", "PATCH", "notes?id=eq." + annRead, Json{{"title", "mine now"}}, plain, 200, Json::array()},
      {"reach", "PATCH", "notes?id=eq." + annPrivate, Json{{"title", "mine now"}}, plain, 200, Json::array()},
      {"reach", "POST", "notes", Json{{"id", toStd(annRead)}, {"title", "mine now"}}, merge, 403, {}},
      {"reach", "POST", "notes", Json{{"id", toStd(annPrivate)}, {"title", "mine now"}}, merge, 403, {}},
      {"reach", "DELETE", "notes?id=eq." + annEdit, Json(), plain, 200, Json::array()},
      {"reach", "DELETE", "folders?id=eq." + annFolder, Json(), plain, 200, Json::array()},
      {"reach", "POST", "rpc/create_note_in_shared_folder", Json{{"p_folder_id", toStd(annFolder)}, {"p_title", "x"}}, plain, 403, {}},
      {"reach", "POST", "rpc/create_folder_in_shared_folder", Json{{"p_parent_id", toStd(annFolder)}, {"p_name", "x"}}, plain, 403, {}},
      {"reach", "POST", "rpc/soft_delete_shared_folder", Json{{"target", toStd(annFolder)}}, plain, 403, {}},
  };
  Json before = everything();
  for (const Case &c : cases) {
    const auto [status, answer] = backend->requestAs(bob.id, c.method, c.path, c.body, c.prefer);
    const std::string what = std::string(c.rule) + ": " + c.method.toStdString() + ' ' + c.path.toStdString() + ' ' + c.body.dump();
    EXPECT_EQ(status, c.status) << what << " -> " << answer.dump();
    // An empty array is a real expectation, no rows touched, and so differs from null.
    if (!c.answer.is_null()) { EXPECT_EQ(answer, c.answer) << what; }
    const Json after = everything();
    // Compared as a plain truth value, so a failure prints the request and not two whole
    // snapshots.
    EXPECT_TRUE(after == before) << what;
    // Moves the baseline forward, so a write that slips through is reported for its own case and
    // not again for those after it.
    before = after;
  }
}

// Counterpart to the refusals: the same paths and tables, with targets or values that Bob or Ann
// may write.
TEST_F(RowRulesTest, WritesWithinTheRulesStillWork) {
  const QByteArray merge = "return=representation,resolution=merge-duplicates";
  // Accepting again, through either path; the upsert names the key it finds the row by.
  const Json accept = Json{{"grantee_id", toStd(bob.id)}, {"status", "accepted"}};
  // Repeats the change that share already made during setup, so accepting twice must not be an
  // error.
  EXPECT_EQ(backend->requestAs(bob.id, "PATCH", "shares?id=eq." + readShare, accept).first, 200);
  Json keyed = accept;
  keyed["id"] = toStd(readShare);
  // An upsert answers 201 even though the row was there before.
  EXPECT_EQ(backend->requestAs(bob.id, "POST", "shares", keyed, merge).first, 201);
  // A client may send a whole row back: repeated stored values are no change.
  Json editNote = backend->requestAs(bob.id, "GET", "notes?select=*&id=eq." + annEdit).second[0];
  editNote["title"] = "Edited by Bob";
  const auto edited = backend->requestAs(bob.id, "PATCH", "notes?id=eq." + annEdit, editNote);
  ASSERT_EQ(edited.first, 200) << edited.second.dump();
  // The row sent back included Ann's owner_id. It passes because it equals the stored value, and
  // the note still belongs to her.
  EXPECT_EQ(edited.second[0]["owner_id"], toStd(ann.id));
  // Succeeds on the note shared to edit, while the same upsert on the one shared to read is
  // refused above.
  EXPECT_EQ(backend->requestAs(bob.id, "POST", "notes", Json{{"id", toStd(annEdit)}, {"title", "Upserted by Bob"}}, merge).first, 201);

  // The owner changes their own rows as before.
  EXPECT_EQ(backend->requestAs(ann.id, "PATCH", "shares?id=eq." + readShare, Json{{"permission", "edit"}}).second[0]["permission"], "edit");
  // Moving the attachment is allowed here because Bob can see annEdit; the move to annPrivate is
  // refused in the other test.
  EXPECT_EQ(backend->requestAs(bob.id, "PATCH", "attachments?id=eq." + bobAttachment, Json{{"note_id", toStd(annEdit)}}).first, 200);
  EXPECT_EQ(backend->requestAs(bob.id, "POST", "note_versions", Json{{"note_id", toStd(annEdit)}}).first, 201);
  // The person invited may also remove the share. This comes last because the lines above still
  // need it.
  const Json declined = backend->requestAs(bob.id, "DELETE", "shares?id=eq." + readShare).second;
  EXPECT_EQ(declined.size(), 1u);
}

}  // namespace
