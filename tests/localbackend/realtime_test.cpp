/*
 * Drives the local backend's realtime endpoint over real WebSocket connections and checks what
 * each client hears. A test signs users up, opens sockets, joins channels with a user's token,
 * changes rows directly through the backend and then reads the messages that result. Reading moves
 * a cursor forward: waiting for one event discards whatever came before it, so the order of the
 * waits is part of each test. A heartbeat serves as a marker, since what the server sent before
 * its reply has arrived once the reply has. Where a test expects silence, it leans on such a
 * marker or on a later message that would have been overtaken.
 */
#include <gtest/gtest.h>

#include "tests/localbackend/backend_fixture.h"
#include "tests/localbackend/realtime_socket.h"

namespace {

class RealtimeTest : public BackendTest {
 protected:
  // The version goes into the URL's vsn parameter and settles the message form: the tests speak
  // JSON objects on "1.0.0" and five-element arrays on "2.0.0".
  QUrl socketUrl(const char *version = "1.0.0") const { return realtimeUrl(*backend, version); }
  static Json joinPayload(const QString &token, const Json &changes, const QString &presenceKey = {}) {
    return realtimeJoin(token, changes, presenceKey);
  }
};

TEST_F(RealtimeTest, HeartbeatAndJoinReplies) {
  const User ann = signUp("ann@example.org");
  RealtimeSocket s(socketUrl());
  // A heartbeat belongs to no channel, so it goes out before any join and carries no join_ref.
  s.send("phoenix", "heartbeat", Json::object(), "1");
  const Json beat = s.nextEvent("phx_reply");
  EXPECT_EQ(beat["topic"], "phoenix");
  EXPECT_EQ(beat["ref"], "1");
  EXPECT_EQ(beat["payload"]["status"], "ok");

  // The last two arguments are ref and join_ref. A join uses the same value for both, and later
  // messages of that channel repeat it as join_ref.
  s.send("realtime:note:x", "phx_join",
         joinPayload(ann.token, Json::array({Json{{"event", "UPDATE"}, {"schema", "public"}, {"table", "notes"}, {"filter", "id=eq.x"}}})),
         "2", "2");
  const Json joined = s.nextEvent("phx_reply");
  EXPECT_EQ(joined["ref"], "2");
  EXPECT_EQ(joined["join_ref"], "2");
  EXPECT_EQ(joined["payload"]["status"], "ok");
  EXPECT_EQ(joined["payload"]["response"]["postgres_changes"][0]["filter"], "id=eq.x");
  // The state follows the join's reply. Nobody has tracked anything on this topic, so it is an
  // empty object rather than null.
  EXPECT_EQ(s.nextEvent("presence_state")["payload"], Json::object());

  // The token has three dot-separated parts but is no token of a signed-up user. The refusal comes
  // as an ordinary phx_reply whose status is "error", and the socket stays usable for it.
  s.send("realtime:other", "phx_join", joinPayload("a.b.c", Json::array()), "3", "3");
  EXPECT_EQ(s.nextEvent("phx_reply")["payload"]["status"], "error");
}

TEST_F(RealtimeTest, ChangesReachOnlyChannelsThatMaySeeTheRow) {
  const User ann = signUp("ann@example.org");
  const User bob = signUp("bob@example.org");
  const Json note = backend->insertAs(ann.id, "notes", Json{{"title", "shared later"}})[0];
  const QString id = fromStd(note["id"].get<std::string>());
  const Json filter = Json::array({Json{{"event", "*"}, {"schema", "public"}, {"table", "notes"}, {"filter", toStd("id=eq." + id)}}});

  RealtimeSocket annSocket(socketUrl()), bobSocket(socketUrl());
  annSocket.send("realtime:note:" + id, "phx_join", joinPayload(ann.token, filter), "1", "1");
  bobSocket.send("realtime:note:" + id, "phx_join", joinPayload(bob.token, filter), "1", "1");
  // Both joins have to be through before the note changes; an update made earlier could miss the
  // subscriptions, and Bob's silence would then prove nothing.
  annSocket.nextEvent("presence_state");
  bobSocket.nextEvent("presence_state");

  // Another device of Ann's changes the note.
  backend->updateAs(ann.id, "notes", "id=eq." + id, Json{{"title", "edited elsewhere"}});
  const Json change = annSocket.nextEvent("postgres_changes");
  EXPECT_EQ(change["topic"], toStd("realtime:note:" + id));
  EXPECT_EQ(change["join_ref"], "1");
  EXPECT_EQ(change["payload"]["data"]["type"], "UPDATE");
  EXPECT_EQ(change["payload"]["data"]["table"], "notes");
  EXPECT_EQ(change["payload"]["data"]["record"]["title"], "edited elsewhere");
  EXPECT_EQ(change["payload"]["data"]["record"]["updated_at"], change["payload"]["data"]["commit_timestamp"]);
  // The old record carries the id alone, without the former title.
  EXPECT_EQ(change["payload"]["data"]["old_record"], (Json{{"id", toStd(id)}}));
  // One id for each matching entry of the join's postgres_changes list, which here has a single
  // entry.
  EXPECT_EQ(change["payload"]["ids"].size(), 1u);
  // A change of another note does not match the filter.
  backend->insertAs(ann.id, "notes", Json{{"title", "other"}});
  // Deleting comes after the insert of the other note, so an insert that slipped past the filter
  // would be read first and fail the check for DELETE.
  backend->deleteAs(ann.id, "notes", "id=eq." + id);
  EXPECT_EQ(annSocket.nextEvent("postgres_changes")["payload"]["data"]["type"], "DELETE");

  // Bob may not see Ann's note: nothing reached him.
  for (const Json &m : bobSocket.unread()) EXPECT_NE(m["event"], "postgres_changes") << m.dump();
}

// A long note's row is one message of megabytes. Clients that read take every save of it back
// to back (on two channels of one socket with a heartbeat's reply behind them, and on a second
// device) and keep their sockets.
TEST_F(RealtimeTest, ClientsThatReadTakeSavesOfMegabytesAndKeepTheirSockets) {
  const User ann = signUp("ann@example.org");
  const QString id = fromStd(backend->insertAs(ann.id, "notes", Json{{"title", "long"}})[0]["id"].get<std::string>());
  // Both subscriptions match the long note. The writer joins with each of them and so hears every
  // save twice, while the other device hears it once.
  const Json oneNote = Json::array({Json{{"event", "UPDATE"}, {"schema", "public"}, {"table", "notes"}, {"filter", toStd("id=eq." + id)}}});
  const Json allNotes = Json::array({Json{{"event", "*"}, {"schema", "public"}, {"table", "notes"}}});
  RealtimeSocket writer(socketUrl()), other(socketUrl());
  writer.send("realtime:note:" + id, "phx_join", joinPayload(ann.token, oneNote), "1", "1");
  writer.send("realtime:notes", "phx_join", joinPayload(ann.token, allNotes), "2", "2");
  other.send("realtime:note:" + id, "phx_join", joinPayload(ann.token, oneNote), "1", "1");
  // The writer is listed twice because it joined two channels, and each join brings its own
  // presence_state.
  for (RealtimeSocket *socket : {&writer, &writer, &other}) socket->nextEvent("presence_state");
  // Taken once the joins are done, to be compared at the end: a connection dropped under the load
  // would make the two differ.
  const localbackend::OpenConnections open = backend->openConnections();

  // 4 MiB a save, each filled with its own letter: 'a', 'b', 'c'. Three saves put at least 24 MiB
  // on the writer's socket and 12 MiB on the other's.
  const size_t size = 4 * 1024 * 1024;
  const int saves = 3;
  for (int i = 0; i < saves; ++i)
    backend->updateAs(ann.id, "notes", "id=eq." + id, Json{{"search_text", std::string(size, char('a' + i))}});
  // The writer's heartbeat comes while the saves still wait for it: its reply follows them.
  writer.send("phoenix", "heartbeat", Json::object(), "beat");
  struct Case {
    RealtimeSocket *socket;
    int changes;
  };
  for (const Case &c : {Case{&writer, 2 * saves}, Case{&other, saves}}) {
    std::vector<std::string> texts;
    const auto searchText = [](const Json &message) -> std::string {
      if (message.value("event", "") != "postgres_changes") return {};
      return message["payload"]["data"]["record"].value("search_text", "");
    };
    // Reading up to the heartbeat's reply also checks the order: a change that came after the
    // reply would be missing from the count below.
    if (c.socket == &writer) {
      for (const Json &message : writer.untilReply("phoenix", "beat"))
        if (message.value("event", "") == "postgres_changes") texts.push_back(searchText(message));
    } else {
      for (int i = 0; i < c.changes; ++i) texts.push_back(searchText(c.socket->nextEvent("postgres_changes")));
    }
    ASSERT_EQ(texts.size(), size_t(c.changes));
    for (int i = 0; i < c.changes; ++i) {
      // With two channels the saves arrive in pairs, so i / 2 gives a, a, b, b, c, c for i from 0
      // to 5. The other device gets a, b, c.
      const char letter = char('a' + (c.changes == saves ? i : i / 2));
      // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings of megabytes when
      // they differ.
      EXPECT_TRUE(texts[i] == std::string(size, letter)) << "change " << i << " is not the whole row of its save";
    }
    EXPECT_TRUE(c.socket->isOpen());
  }
  EXPECT_EQ(backend->openConnections(), open);
}

TEST_F(RealtimeTest, PresenceTrackAndLeave) {
  const User ann = signUp("ann@example.org");
  // The three name parts make up "Ann de Wit", the name expected in the metas below.
  ASSERT_EQ(call("POST", "/rest/v1/rpc/set_my_pii", Json{{"p_first", "Ann"}, {"p_infix", "de"}, {"p_last", "Wit"}}, {}, ann.token).status, 204);
  const QString topic = "realtime:note:" + fromStd(backend->insertAs(ann.id, "notes", Json{{"title", "t"}})[0]["id"].get<std::string>());
  // Presence is keyed by the user's id, not by the key "ann-1" or "ann-2" that the join asks for.
  const std::string key = toStd(ann.id);
  RealtimeSocket a(socketUrl()), b(socketUrl());
  a.send(topic, "phx_join", joinPayload(ann.token, Json::array(), "ann-1"), "1", "1");
  a.nextEvent("presence_state");
  // The outer payload is the presence message, the inner one the meta to track. Its name differs
  // from the account's on purpose of the check: the server's answer must replace it and keep the
  // color.
  a.send(topic, "presence", Json{{"type", "presence"}, {"event", "track"}, {"payload", {{"name", "Someone"}, {"color", 3}}}}, "2", "1");
  // Known by the token's user and the account's name, whatever the client said; the rest of its
  // meta as it was tracked.
  const Json diff = a.nextEvent("presence_diff");
  EXPECT_EQ(diff["payload"]["joins"][key]["metas"][0]["name"], "Ann de Wit");
  EXPECT_EQ(diff["payload"]["joins"][key]["metas"][0]["color"], 3);
  EXPECT_FALSE(diff["payload"]["joins"].contains("ann-1"));

  // A second device of the same user: one key, each device's meta under it.
  b.send(topic, "phx_join", joinPayload(ann.token, Json::array(), "ann-2"), "1", "1");
  const Json state = b.nextEvent("presence_state");
  // The second device has joined but tracked nothing, so the state holds the first device's meta.
  // The assertion stops the test before the key is looked up in a const object, where a missing
  // key must not be read.
  ASSERT_EQ(state["payload"].size(), 1u) << state.dump();
  EXPECT_EQ(state["payload"][key]["metas"][0]["name"], "Ann de Wit");
  // The phx_ref identifies this one meta under the shared key; the leave below has to name the
  // same one.
  const QString ref = fromStd(state["payload"][key]["metas"][0]["phx_ref"].get<std::string>());

  a.send(topic, "phx_leave", Json::object(), "3", "1");
  const Json left = b.nextEvent("presence_diff");
  EXPECT_EQ(left["payload"]["leaves"][key]["metas"][0]["phx_ref"], toStd(ref));
  EXPECT_EQ(a.nextEvent("phx_close")["topic"], toStd(topic));
}

// The app's client keeps one socket: after a sign-out it sends the public key on every channel,
// after the next sign-in the new user's token.
TEST_F(RealtimeTest, ASocketReadsAsTheUserWhoseTokenItSentLast) {
  const User ann = signUp("ann@example.org");
  const User bob = signUp("bob@example.org");
  const Json allNotes = Json::array({Json{{"event", "*"}, {"schema", "public"}, {"table", "notes"}}});
  // Matches topic and ref together, as replies for several channels share the socket. The lambda
  // returns by value, so the status is copied out before the temporary message is gone.
  const auto status = [](RealtimeSocket &s, const char *topic, const char *ref) {
    return s.next([&](const Json &m) { return m.value("event", "") == "phx_reply" && m.value("topic", "") == topic && m.value("ref", "") == ref; })
        ["payload"]["status"];
  };
  // The changes heard since, as "topic=title".
  const auto heard = [](RealtimeSocket &s) {
    // Draining waits for a heartbeat's reply, which makes an empty list a real answer and not just
    // an early look. Each call starts where the previous one stopped.
    QStringList changes;
    for (const Json &m : s.drain())
      if (m.value("event", "") == "postgres_changes")
        changes << fromStd(m.value("topic", "")) + QLatin1Char('=') + fromStd(m["payload"]["data"]["record"].value("title", ""));
    return changes;
  };
  RealtimeSocket s(socketUrl());
  s.send("realtime:one", "phx_join", joinPayload(ann.token, allNotes), "1", "1");
  s.send("realtime:two", "phx_join", joinPayload(ann.token, allNotes), "2", "2");
  EXPECT_EQ(status(s, "realtime:one", "1"), "ok");
  EXPECT_EQ(status(s, "realtime:two", "2"), "ok");
  // Signed out, then in as Bob.
  for (const QString &token : {backend->apiKey(), bob.token}) {
    // The join_ref is that of the channel's own join, "1" or "2". The channels stay joined
    // throughout; just the token they read with changes.
    s.send("realtime:one", "access_token", Json{{"access_token", toStd(token)}}, "3", "1");
    s.send("realtime:two", "access_token", Json{{"access_token", toStd(token)}}, "4", "2");
  }
  // Besides hearing nothing, this makes sure the server has read the new tokens before the rows
  // are inserted, because the heartbeat follows them on the same socket.
  EXPECT_EQ(heard(s), QStringList());
  backend->insertAs(ann.id, "notes", Json{{"title", "ann's"}});
  backend->insertAs(bob.id, "notes", Json{{"title", "bob's"}});
  // Bob's note arrives once per channel, in the order the channels were joined; Ann's, inserted
  // first, arrives on neither.
  EXPECT_EQ(heard(s), (QStringList{QStringLiteral("realtime:one=bob's"), QStringLiteral("realtime:two=bob's")}));
  // Ann's token again: Bob's channels on the socket end, and it hears only what Ann may.
  s.send("realtime:three", "phx_join", joinPayload(ann.token, allNotes), "5", "5");
  QStringList ended;
  // The ended channels are announced before the new join is answered, so they are found among the
  // messages ahead of its reply.
  for (const Json &m : s.untilReply("realtime:three", "5"))
    if (m.value("event", "") == "phx_error") ended << fromStd(m.value("topic", ""));
  EXPECT_EQ(ended, (QStringList{QStringLiteral("realtime:one"), QStringLiteral("realtime:two")}));
  backend->insertAs(bob.id, "notes", Json{{"title", "bob's again"}});
  backend->insertAs(ann.id, "notes", Json{{"title", "ann's again"}});
  // Bob's note was inserted first and would head the list if one of his channels still listened.
  EXPECT_EQ(heard(s), QStringList(QStringLiteral("realtime:three=ann's again")));
}

TEST_F(RealtimeTest, ChangesNameTheirColumnsAndTypes) {
  const User ann = signUp("ann@example.org");
  RealtimeSocket s(socketUrl());
  s.send("realtime:notes", "phx_join", joinPayload(ann.token, Json::array({Json{{"event", "*"}, {"schema", "public"}, {"table", "notes"}}})), "1", "1");
  s.nextEvent("presence_state");
  backend->insertAs(ann.id, "notes", Json{{"title", "typed"}});
  const Json data = s.nextEvent("postgres_changes")["payload"]["data"];
  ASSERT_TRUE(data["columns"].is_array()) << data.dump();
  std::map<std::string, std::string> types;
  for (const Json &c : data["columns"]) types[c["name"].get<std::string>()] = c["type"].get<std::string>();
  // As many distinct column names as the record has fields. This has to precede the lookups below,
  // since operator[] on the map adds an entry for a missing name.
  EXPECT_EQ(types.size(), data["record"].size());
  EXPECT_EQ(types["id"], "uuid");
  EXPECT_EQ(types["title"], "text");
  EXPECT_EQ(types["locked"], "bool");
  EXPECT_EQ(types["content"], "jsonb");
  EXPECT_EQ(types["updated_at"], "timestamptz");
}

TEST_F(RealtimeTest, ArrayMessagesOfTheNewerProtocolAreAnsweredInKind) {
  const User ann = signUp("ann@example.org");
  RealtimeSocket s(socketUrl("2.0.0"));
  // An array message is [join_ref, ref, topic, event, payload], so the event sits at index 3.
  // nextEvent looks fields up by name and does not work on arrays, hence this predicate for next.
  const auto isEvent = [](const char *event) {
    return [event](const Json &m) { return m.is_array() && m.size() == 5 && m[3] == event; };
  };
  // The join_ref is null because a heartbeat has no channel. The text is sent as it stands, as
  // send() builds the object form.
  s.sendText(R"([null,"1","phoenix","heartbeat",{}])");
  const Json beat = s.next(isEvent("phx_reply"));
  ASSERT_TRUE(beat.is_array()) << beat.dump();
  EXPECT_EQ(beat[1], "1");
  EXPECT_EQ(beat[2], "phoenix");
  EXPECT_EQ(beat[4]["status"], "ok");

  const Json join = Json::array({"3", "3", "realtime:notes", "phx_join",
                                 joinPayload(ann.token, Json::array({Json{{"event", "*"}, {"schema", "public"}, {"table", "notes"}}}))});
  s.sendText(QByteArray::fromStdString(join.dump()));
  const Json joined = s.next(isEvent("phx_reply"));
  EXPECT_EQ(joined[0], "3");
  EXPECT_EQ(joined[1], "3");
  EXPECT_EQ(joined[4]["status"], "ok");
  EXPECT_EQ(joined[4]["response"]["postgres_changes"][0]["table"], "notes");
  s.next(isEvent("presence_state"));
  backend->insertAs(ann.id, "notes", Json{{"title", "heard"}});
  const Json change = s.next(isEvent("postgres_changes"));
  // A change answers no request, yet it carries the join_ref of the channel it belongs to.
  EXPECT_EQ(change[0], "3");
  EXPECT_EQ(change[2], "realtime:notes");
  EXPECT_EQ(change[4]["data"]["record"]["title"], "heard");
}

TEST_F(RealtimeTest, DeeplyNestedMessagesAreDroppedWithoutHarm) {
  const User ann = signUp("ann@example.org");
  RealtimeSocket s(socketUrl());
  s.send("realtime:note:n", "phx_join", joinPayload(ann.token, Json::array(), "ann-1"), "1", "1");
  s.nextEvent("presence_state");
  // Far deeper than any reader may go, within the size of a message.
  const QByteArray deep = QByteArray(30'000, '[') + QByteArray(30'000, ']');
  // Apart from its depth this is a well-formed track message for the joined channel: accepted, it
  // would bring a presence_diff. The nested value takes 60,000 bytes, and the three closing braces
  // end the meta, the payload and the message.
  s.sendText(R"({"topic":"realtime:note:n","event":"presence","ref":"2","join_ref":"1","payload":{"type":"presence","event":"track","payload":{"x":)" +
             deep + "}}}");
  s.sendText("[" + deep + "]");
  s.send("phoenix", "heartbeat", Json::object(), "3");
  // Nothing was tracked or answered before the heartbeat's reply.
  const Json first = s.next([](const Json &m) { return m.is_object() && (m["event"] == "phx_reply" || m["event"] == "presence_diff"); });
  EXPECT_EQ(first["event"], "phx_reply") << first.dump().substr(0, 200);
  EXPECT_EQ(first["ref"], "3");
}

}  // namespace
