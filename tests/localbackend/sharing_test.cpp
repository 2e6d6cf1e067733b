/*
 * Walks one shared folder through its life, from a pending invitation to acceptance, reading,
 * editing and soft deletion, over the same HTTP routes a client would use. Ann's rows are seeded
 * straight through the backend under her id, while Bob's steps go through requests with his token,
 * so his rights are what gets checked. The steps build on each other: the ids of the folder, note
 * and share come from earlier inserts, and Bob sees nothing until he has accepted.
 */
#include <gtest/gtest.h>

#include "tests/localbackend/backend_fixture.h"

namespace {

class SharingTest : public BackendTest {
 protected:
  // Takes a single row, not the array an insert returns, hence the [0] at the call sites.
  QString idOf(const Json &row) { return fromStd(row["id"].get<std::string>()); }
};

TEST_F(SharingTest, AcceptedFolderShareOpensItsNotesAndProcedures) {
  const User ann = signUp("ann@example.org");
  const User bob = signUp("bob@example.org");
  const QString folder = idOf(backend->insertAs(ann.id, "folders", Json{{"name", "Team"}})[0]);
  const QString note = idOf(backend->insertAs(ann.id, "notes", Json{{"title", "Plan"}, {"folder_id", toStd(folder)}})[0]);
  // This note mentions the first one by id but lies outside the folder, so it can be a backlink
  // for Ann without being shared with Bob.
  backend->insertAs(ann.id, "notes", Json{{"title", "Links to plan"}, {"content", {{"text", toStd("see " + note)}}}});

  // Bob cannot share what is not his.
  EXPECT_EQ(call("POST", "/rest/v1/shares", Json{{"folder_id", toStd(folder)}, {"invited_email", "bob@example.org"}}, {}, bob.token).status, 403);
  const Json share = backend->insertAs(ann.id, "shares", Json{{"folder_id", toStd(folder)}, {"invited_email", "Bob@Example.org"},
                                                               {"permission", "edit"}, {"owner_email", "ann@example.org"}})[0];
  const QString shareId = idOf(share);
  const HttpAnswer incoming = call("GET", "/rest/v1/shares?select=id,status&invited_email=ilike.bob@example.org", Json(), {}, bob.token);
  EXPECT_EQ(incoming.json(), Json::array({Json{{"id", toStd(shareId)}, {"status", "pending"}}}));
  EXPECT_EQ(call("GET", "/rest/v1/notes?select=id", Json(), {}, bob.token).json(), Json::array());

  // An invitee may accept, but not raise their own permission.
  const QList<QPair<QByteArray, QByteArray>> rep = {{"Prefer", "return=representation"}};
  // The share already has "edit", so naming the permission column is refused even when its value
  // would not change.
  EXPECT_EQ(call("PATCH", "/rest/v1/shares?id=eq." + shareId, Json{{"permission", "edit"}, {"status", "accepted"}}, rep, bob.token).status, 403);
  EXPECT_EQ(call("PATCH", "/rest/v1/shares?id=eq." + shareId, Json{{"grantee_id", toStd(bob.id)}, {"status", "accepted"}}, {}, bob.token).status, 204);

  const HttpAnswer shared = call("GET", "/rest/v1/folders?select=name&owner_id=neq." + bob.id, Json(), {}, bob.token);
  EXPECT_EQ(shared.json(), Json::array({Json{{"name", "Team"}}}));
  // Ann's other note has no folder and must not show up here.
  EXPECT_EQ(call("GET", "/rest/v1/notes?select=title&folder_id=eq." + folder, Json(), {}, bob.token).json(),
            Json::array({Json{{"title", "Plan"}}}));

  const HttpAnswer created = call("POST", "/rest/v1/rpc/create_note_in_shared_folder",
                                  Json{{"p_folder_id", toStd(folder)}, {"p_title", "From Bob"}, {"p_content", Json::object()},
                                       {"p_format", "doc"}, {"p_search_text", ""}, {"p_has_open_todos", false},
                                       {"p_ai_touched_at", nullptr}, {"p_ai_grant_id", nullptr}}, {}, bob.token);
  ASSERT_EQ(created.status, 200) << created.body.toStdString();
  // A note made in a shared folder belongs to the folder's owner, not to the user who made it.
  EXPECT_EQ(created.json()["owner_id"], toStd(ann.id));
  EXPECT_EQ(call("POST", "/rest/v1/rpc/force_note_version", Json{{"p_note_id", toStd(note)}, {"p_title", "old"}, {"p_content", {{"a", 1}}}}, {}, bob.token).status, 204);
  EXPECT_EQ(call("GET", "/rest/v1/note_versions?select=title&note_id=eq." + note, Json(), {}, ann.token).json(),
            Json::array({Json{{"title", "old"}}}));

  const HttpAnswer backlinks = call("POST", "/rest/v1/rpc/note_backlinks", Json{{"target", toStd(note)}}, {}, ann.token);
  ASSERT_EQ(backlinks.json().size(), 1u);
  EXPECT_EQ(backlinks.json()[0]["title"], "Links to plan");
  EXPECT_EQ(call("POST", "/rest/v1/rpc/note_backlinks", Json{{"target", toStd(note)}}, {}, bob.token).json(), Json::array());
  EXPECT_EQ(call("POST", "/rest/v1/rpc/no_such_thing", Json::object(), {}, bob.token).status, 404);

  // Bob may not delete Ann's rows, even with edit rights.
  EXPECT_EQ(call("DELETE", "/rest/v1/notes?id=eq." + note, Json(), rep, bob.token).json(), Json::array());
  // Soft deletion is open to an editor: it sets deleted_at and Ann can still read the row.
  EXPECT_EQ(call("POST", "/rest/v1/rpc/soft_delete_shared_folder", Json{{"target", toStd(folder)}}, {}, bob.token).status, 204);
  EXPECT_FALSE(call("GET", "/rest/v1/folders?select=deleted_at", Json(), {}, ann.token).json()[0]["deleted_at"].is_null());
}

}  // namespace
