#include <gtest/gtest.h>

#include "tests/localbackend/backend_fixture.h"

namespace {

// Who may write what around a shared note and folder: Ann owns them, Rita may read, Eddie may
// edit, Sam is a stranger. Eddie also shares a folder of his own with Sam, so that anything that
// moved into it would reach Sam.
class WriteRulesTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    ann = signUp("ann@example.org");
    rita = signUp("rita@example.org");
    eddie = signUp("eddie@example.org");
    sam = signUp("sam@example.org");
    backend->requestAs(ann.id, "POST", "rpc/set_my_pii", Json{{"p_first", "Ann"}, {"p_infix", "van"}, {"p_last", "Dijk"}});

    annFolder = idOf(backend->insertAs(ann.id, "folders", Json{{"name", "Team"}}));
    annSubfolder = idOf(backend->insertAs(ann.id, "folders", Json{{"name", "Plans"}, {"parent_id", toStd(annFolder)}}));
    annNote = idOf(backend->insertAs(ann.id, "notes", Json{{"title", "Shared note"}}));
    annFolderNote = idOf(backend->insertAs(ann.id, "notes", Json{{"title", "In the folder"}, {"folder_id", toStd(annFolder)}}));
    annPrivate = idOf(backend->insertAs(ann.id, "notes", Json{{"title", "Private"}}));
    for (const QString &column : {QStringLiteral("note_id"), QStringLiteral("folder_id")}) {
      const QString target = column == QLatin1String("note_id") ? annNote : annFolder;
      share(ann, target, column, rita, "read");
      share(ann, target, column, eddie, "edit");
    }
    samInvite = idOf(backend->insertAs(ann.id, "shares", Json{{"note_id", toStd(annPrivate)}, {"invited_email", "sam@example.org"}}));

    eddieFolder = idOf(backend->insertAs(eddie.id, "folders", Json{{"name", "Eddie's"}}));
    share(eddie, eddieFolder, "folder_id", sam, "edit");
    ritaNote = idOf(backend->insertAs(rita.id, "notes", Json{{"title", "Rita's"}}));
    ritaAttachment = idOf(backend->insertAs(rita.id, "attachments", attachment(ritaNote, rita)));
  }

  static QString idOf(const Json &rows) { return fromStd(rows[0]["id"].get<std::string>()); }
  static Json attachment(const QString &noteId, const User &writer) {
    return Json{{"note_id", toStd(noteId)}, {"storage_path", toStd(writer.id + "/invoice.pdf")}, {"file_name", "invoice.pdf"},
                {"mime", "application/pdf"}, {"size_bytes", 7}};
  }
  void share(const User &owner, const QString &target, const QString &column, const User &grantee, const char *permission) {
    const QString id = idOf(backend->insertAs(owner.id, "shares", Json{{toStd(column), toStd(target)},
                                                                       {"invited_email", toStd(grantee.email)},
                                                                       {"permission", permission}}));
    backend->updateAs(grantee.id, "shares", "id=eq." + id, Json{{"grantee_id", toStd(grantee.id)}, {"status", "accepted"}});
  }
  // Every row of every table as each account sees it.
  Json everything() {
    Json all = Json::object();
    for (const User *u : {&ann, &rita, &eddie, &sam})
      for (const char *table : {"notes", "folders", "shares", "attachments", "note_versions"})
        all[toStd(u->email)][table] = backend->requestAs(u->id, "GET", QString::fromLatin1(table) + "?select=*&order=id").second;
    return all;
  }

  User ann, rita, eddie, sam;
  QString annFolder, annSubfolder, annNote, annFolderNote, annPrivate, samInvite, eddieFolder, ritaNote, ritaAttachment;
};

TEST_F(WriteRulesTest, RefusedWritesLeaveEveryoneSeeingWhatTheySawBefore) {
  const QByteArray plain = "return=representation";
  const QByteArray merge = "return=representation,resolution=merge-duplicates";
  const Json newId = "33333333-3333-4333-8333-333333333333";
  struct Case {
    const char *rule;
    const User *caller;
    QByteArray method;
    QString path;
    Json body;
    QByteArray prefer;
    int status;
  };
  const Case cases[] = {
      // An edit grantee changes content, never where a row lives or its key.
      {"place", &eddie, "PATCH", "notes?id=eq." + annNote, Json{{"folder_id", toStd(eddieFolder)}}, plain, 403},
      {"place", &eddie, "PATCH", "notes?id=eq." + annFolderNote, Json{{"folder_id", toStd(eddieFolder)}}, plain, 403},
      {"place", &eddie, "PATCH", "notes?id=eq." + annFolderNote, Json{{"folder_id", nullptr}}, plain, 403},
      {"place", &eddie, "POST", "notes", Json{{"id", toStd(annNote)}, {"folder_id", toStd(eddieFolder)}}, merge, 403},
      {"place", &eddie, "PATCH", "folders?id=eq." + annFolder, Json{{"parent_id", toStd(eddieFolder)}}, plain, 403},
      {"place", &eddie, "PATCH", "folders?id=eq." + annSubfolder, Json{{"parent_id", toStd(eddieFolder)}}, plain, 403},
      {"place", &eddie, "POST", "folders", Json{{"id", toStd(annSubfolder)}, {"parent_id", toStd(eddieFolder)}}, merge, 403},
      {"key", &eddie, "PATCH", "notes?id=eq." + annNote, Json{{"id", newId}}, plain, 403},
      {"key", &eddie, "PATCH", "folders?id=eq." + annSubfolder, Json{{"id", newId}}, plain, 403},
      // Versions and files of a note come from its owner and edit grantees only.
      {"note rows", &rita, "POST", "note_versions", Json{{"note_id", toStd(annNote)}, {"title", "injected"}}, plain, 403},
      {"note rows", &rita, "POST", "note_versions", Json{{"note_id", toStd(annFolderNote)}}, plain, 403},
      {"note rows", &rita, "POST", "rpc/force_note_version", Json{{"p_note_id", toStd(annNote)}, {"p_title", "injected"}}, plain, 403},
      {"note rows", &rita, "POST", "attachments", attachment(annNote, rita), plain, 403},
      {"note rows", &rita, "PATCH", "attachments?id=eq." + ritaAttachment, Json{{"note_id", toStd(annFolderNote)}}, plain, 403},
      {"note rows", &rita, "POST", "attachments", Json{{"id", toStd(ritaAttachment)}, {"note_id", toStd(annNote)}}, merge, 403},
      // Only the owner and edit grantees put anything into a shared folder.
      {"into folder", &sam, "POST", "notes", Json{{"title", "planted"}, {"folder_id", toStd(annFolder)}}, plain, 403},
      {"into folder", &rita, "POST", "notes", Json{{"title", "planted"}, {"folder_id", toStd(annSubfolder)}}, plain, 403},
      {"into folder", &rita, "PATCH", "notes?id=eq." + ritaNote, Json{{"folder_id", toStd(annFolder)}}, plain, 403},
      {"into folder", &sam, "POST", "folders", Json{{"name", "planted"}, {"parent_id", toStd(annFolder)}}, plain, 403},
      {"into folder", &rita, "POST", "folders", Json{{"name", "planted"}, {"parent_id", toStd(annFolder)}}, plain, 403},
      // A share names its grantee only as the invitee's account, and only the invitee accepts.
      {"grantee", &ann, "POST", "shares",
       Json{{"note_id", toStd(annPrivate)}, {"invited_email", "sam@example.org"}, {"grantee_id", toStd(rita.id)}}, plain, 403},
      {"grantee", &ann, "PATCH", "shares?id=eq." + samInvite, Json{{"grantee_id", toStd(rita.id)}, {"status", "accepted"}}, plain, 403},
      {"grantee", &ann, "PATCH", "shares?id=eq." + samInvite, Json{{"status", "accepted"}}, plain, 403},
      // A collision with someone else's row answers as any refused write.
      {"collision", &sam, "POST", "notes", Json{{"id", toStd(annPrivate)}, {"title", "x"}}, plain, 403},
      {"collision", &rita, "POST", "folders", Json{{"id", toStd(eddieFolder)}, {"name", "x"}}, plain, 403},
  };
  Json before = everything();
  for (const Case &c : cases) {
    const auto [status, answer] = backend->requestAs(c.caller->id, c.method, c.path, c.body, c.prefer);
    const std::string what = std::string(c.rule) + ": " + c.caller->email.toStdString() + ' ' + c.method.toStdString() + ' ' +
                             c.path.toStdString() + ' ' + c.body.dump();
    EXPECT_EQ(status, c.status) << what << " -> " << answer.dump();
    if (answer.is_object()) {
      EXPECT_TRUE(answer.value("details", Json()).is_null()) << what << " -> " << answer.dump();
    }
    const Json after = everything();
    EXPECT_TRUE(after == before) << what;
    before = after;
  }
}

// A shared folder gives what its sharer owns in it, nothing that someone else put there.
TEST_F(WriteRulesTest, AFolderShareReachesOnlyTheSharersRows) {
  const QString eddieInside = idOf(backend->insertAs(eddie.id, "folders", Json{{"name", "Eddie inside"}, {"parent_id", toStd(annFolder)}}));
  const QString eddieNote = idOf(backend->insertAs(eddie.id, "notes", Json{{"title", "Eddie's note"}, {"folder_id", toStd(eddieInside)}}));
  const QString eddieLoose = idOf(backend->insertAs(eddie.id, "notes", Json{{"title", "Eddie loose"}, {"folder_id", toStd(annFolder)}}));
  // Eddie shares his folder with Ann too, and she files a folder of hers in it: Sam, who shares
  // Eddie's folder, gets nothing of Ann's through it.
  backend->insertAs(eddie.id, "shares", Json{{"folder_id", toStd(eddieFolder)}, {"invited_email", "ann@example.org"}, {"permission", "edit"}});
  const QString annShares = fromStd(backend->requestAs(ann.id, "GET", "shares?select=id&invited_email=eq.ann@example.org").second[0]["id"].get<std::string>());
  backend->updateAs(ann.id, "shares", "id=eq." + annShares, Json{{"grantee_id", toStd(ann.id)}, {"status", "accepted"}});
  const QString annInEddies = idOf(backend->insertAs(ann.id, "folders", Json{{"name", "Ann in Eddie's"}, {"parent_id", toStd(eddieFolder)}}));

  struct Case {
    const User *reader;
    QString path;
  };
  const Case cases[] = {
      {&rita, "folders?select=id&id=eq." + eddieInside},
      {&rita, "notes?select=id&id=eq." + eddieNote},
      {&rita, "notes?select=id&id=eq." + eddieLoose},
      {&sam, "folders?select=id&id=eq." + annInEddies},
  };
  for (const Case &c : cases) {
    const auto [status, rows] = backend->requestAs(c.reader->id, "GET", c.path);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(rows, Json::array()) << c.reader->email.toStdString() << " GET " << c.path.toStdString();
  }
  // The sharer's own rows below the shared folder stay reachable.
  EXPECT_EQ(backend->requestAs(rita.id, "GET", "folders?select=id&id=eq." + annSubfolder).second.size(), 1u);
  EXPECT_EQ(backend->requestAs(rita.id, "GET", "notes?select=id&id=eq." + annFolderNote).second.size(), 1u);
}

// The sender of a new share and its status are the server's, whatever the sharer sends.
TEST_F(WriteRulesTest, ANewShareIsPendingFromItsTokensSender) {
  const Json sender{{"owner_id", toStd(ann.id)}, {"owner_email", "ann@example.org"}, {"owner_name", "Ann van Dijk"},
                    {"status", "pending"}};
  const Json bodies[] = {
      Json{{"owner_email", "boss@bank.example"}, {"owner_name", "Your Bank"}},
      Json{{"status", "accepted"}},
      Json{{"owner_id", toStd(ann.id)}, {"owner_email", nullptr}, {"status", "accepted"}, {"grantee_id", toStd(sam.id)}},
  };
  for (Json body : bodies) {
    body["note_id"] = toStd(annPrivate);
    body["invited_email"] = "Sam@Example.org";
    const auto [status, rows] = backend->requestAs(ann.id, "POST", "shares", body);
    ASSERT_EQ(status, 201) << body.dump() << " -> " << rows.dump();
    for (const auto &[key, value] : sender.items()) EXPECT_EQ(rows[0][key], value) << body.dump() << ": " << key;
    // Sam, not yet accepting, reaches nothing.
    EXPECT_EQ(backend->requestAs(sam.id, "GET", "notes?select=id&id=eq." + annPrivate).second, Json::array()) << body.dump();
    backend->deleteAs(ann.id, "shares", "id=eq." + fromStd(rows[0]["id"].get<std::string>()));
  }
  // The sharer's later change names the sender the same way.
  const Json changed = backend->updateAs(ann.id, "shares", "id=eq." + samInvite, Json{{"owner_name", "Your Bank"}, {"permission", "edit"}});
  EXPECT_EQ(changed[0]["owner_name"], "Ann van Dijk");
  EXPECT_EQ(changed[0]["permission"], "edit");
  // Sam, the invitee, accepts for himself.
  EXPECT_EQ(backend->requestAs(sam.id, "PATCH", "shares?id=eq." + samInvite, Json{{"grantee_id", toStd(sam.id)}, {"status", "accepted"}}).first, 200);
  EXPECT_EQ(backend->requestAs(sam.id, "GET", "notes?select=id&id=eq." + annPrivate).second.size(), 1u);
}

// The grantees' own work goes on: Eddie edits and keeps versions and files of the shared note,
// creates in the shared folder, and files his own rows where he likes.
TEST_F(WriteRulesTest, EditGranteesStillWriteContentVersionsAndFiles) {
  // Whole rows come back as read, the owner's lock included.
  const Json lock{{"locked", true}, {"lock_pin_hash", "owner's pin"}};
  backend->updateAs(ann.id, "notes", "id=eq." + annFolderNote, lock);
  backend->updateAs(ann.id, "folders", "id=eq." + annSubfolder, lock);
  Json whole = backend->requestAs(eddie.id, "GET", "notes?select=*&id=eq." + annFolderNote).second[0];
  whole["title"] = "Edited by Eddie";
  EXPECT_EQ(backend->requestAs(eddie.id, "PATCH", "notes?id=eq." + annFolderNote, whole).first, 200);
  Json wholeFolder = backend->requestAs(eddie.id, "GET", "folders?select=*&id=eq." + annSubfolder).second[0];
  wholeFolder["name"] = "Renamed";
  EXPECT_EQ(backend->requestAs(eddie.id, "PATCH", "folders?id=eq." + annSubfolder, wholeFolder).first, 200);
  EXPECT_EQ(backend->requestAs(eddie.id, "POST", "rpc/force_note_version", Json{{"p_note_id", toStd(annNote)}, {"p_title", "v"}}).first, 204);
  EXPECT_EQ(backend->requestAs(eddie.id, "POST", "attachments", attachment(annFolderNote, eddie)).first, 201);
  EXPECT_EQ(backend->requestAs(eddie.id, "POST", "rpc/create_folder_in_shared_folder",
                               Json{{"p_parent_id", toStd(annSubfolder)}, {"p_name", "New"}}).first, 200);
  EXPECT_EQ(backend->requestAs(eddie.id, "POST", "notes", Json{{"title", "Mine"}, {"folder_id", toStd(eddieFolder)}}).first, 201);
  // A device pushes a note before its folder has reached the server.
  EXPECT_EQ(backend->requestAs(ann.id, "POST", "notes", Json{{"title", "Early"}, {"folder_id", "44444444-4444-4444-8444-444444444444"}}).first, 201);
  EXPECT_EQ(backend->requestAs(ann.id, "GET", "note_versions?select=title&note_id=eq." + annNote).second,
            Json::array({Json{{"title", "v"}}}));
}

}  // namespace
