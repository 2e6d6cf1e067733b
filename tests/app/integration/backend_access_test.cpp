// The app's backend client against the local backend, end to end over loopback HTTP and
// WebSocket: authentication, notes through the server repository, keyset paging, storage,
// realtime row changes, owner isolation, refresh tokens, reachability and the update manifest.
#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>
#include <QCoreApplication>
#include <QUuid>
#include <gtest/gtest.h>

#include "app/backend/backend_errors.h"
#include "app/backend/http_call.h"
#include "app/backend/keyset_page.h"
#include "app/backend/realtime_channel.h"
#include "app/backend/realtime_client.h"
#include "app/backend/storage_client.h"
#include "app/data/update_checker.h"
#include "tests/app/integration/backend_access_fixture.h"
#include "tests/support/fixtures.h"

namespace {


// The smallest page that still carries recognisable text, so that tests can compare content as a
// whole.
Json pageOfText(const std::string &text) {
  return Json{{"document", {{"type", "page"}, {"children", Json::array({{{"type", "paragraph"}, {"text", text}}})}}}};
}

// The push's insert of a note that never reached the server: an upsert that asks for one
// update time back. No owner is sent; the server sets it.
QCoro::Task<QString> upsertNote(BackendClient &client, QString id, std::optional<QString> folderId, QString title,
                                Json content) {
  // Apart from the client, the arguments are taken by value: the coroutine suspends at the
  // request, and references to a caller's temporaries could dangle by then. The client itself must
  // outlive the task.
  Json row = Json::object();
  row["id"] = toStd(id);
  // Without a folder the key is still sent, with null as its value.
  row["folder_id"] = folderId ? Json(toStd(*folderId)) : Json();
  row["title"] = toStd(title);
  row["content"] = content;
  row["search_text"] = "";
  row["tags"] = Json::array();
  row["locked"] = false;
  row["is_template"] = false;
  row["has_open_todos"] = false;
  row["has_attachments"] = false;
  row["lock_pin_hash"] = nullptr;
  row["deleted_at"] = nullptr;
  // Local edit times, an hour before the push.
  row["created_at"] = toStd(client.clock().now().addMillis(-3'600'000).toIso());
  row["updated_at"] = toStd(client.clock().now().addMillis(-3'600'000).toIso());
  auto query = client.from(QStringLiteral("notes")).upsert(row).select(QStringLiteral("updated_at")).single();
  const Json answer = co_await query.row();
  // Callers keep this time as the `seen` value for a later conditional update.
  co_return jsonString(answer, "updated_at");
}

// The push's conditional update: changes the note only while the server still holds `seen`;
// answers the new update times (none when the row changed meanwhile or is not the caller's).
QCoro::Task<Json> conditionalUpdate(BackendClient &client, QString id, QString seen, Json changes) {
  // Passing the time through UtcTime gives the filter one UTC notation, whatever offset the text
  // carried. Text that does not parse falls back to a default UtcTime.
  const QString utc = UtcTime::parseIso(seen).value_or(UtcTime()).toIso();
  auto query = client.from(QStringLiteral("notes"))
                   .update(changes)
                   .eq(QStringLiteral("id"), id)
                   .eq(QStringLiteral("updated_at"), utc)
                   .select(QStringLiteral("updated_at"));
  // Asks for rows and not for a single one, so a lost race comes back as an empty array that
  // callers can test, without an exception.
  co_return co_await query.rows();
}

// The ASSERT macros need a function that returns void, so text that does not parse is recorded as
// a failure and a default time lets the comparison go on.
UtcTime timeOf(const QString &text) {
  const auto t = UtcTime::parseIso(text);
  EXPECT_TRUE(t.has_value()) << text.toStdString();
  return t.value_or(UtcTime());
}

}  // namespace

TEST_F(BackendAccessTest, SignUpThenSignInAgainAsTheSameUser) {
  auto device = newDevice();
  QList<AuthChangeEvent> seen;
  QObject::connect(&device->auth(), &AuthClient::authStateChanged, &device->auth(), [&](AuthChangeEvent e) { seen << e; });
  const AuthResponse signedUp = await(device->auth().signUp(QStringLiteral("Ann@Example.nl"), QStringLiteral("secret-pass"),
                                                           Json{{"full_name", "Ann"}}));
  ASSERT_TRUE(signedUp.session && signedUp.user);
  const QString id = signedUp.user->id;
  // The address went in with capitals and comes back in lower case; the sign-ins below use that
  // form.
  EXPECT_EQ(signedUp.user->email, QStringLiteral("ann@example.nl"));
  EXPECT_EQ(signedUp.user->userMetadata.value("full_name", ""), "Ann");
  EXPECT_TRUE(device->store.value(QString::fromLatin1(AuthClient::sessionKey)).has_value());

  await(device->auth().signOut());
  EXPECT_FALSE(device->auth().currentSession());
  // The store is checked beside the session in memory, because restoreSession() could bring back a
  // session left there.
  EXPECT_FALSE(device->store.value(QString::fromLatin1(AuthClient::sessionKey)).has_value());

  // The failed attempt must not get in the way of the correct sign-in that follows on the same
  // device.
  EXPECT_THROW(await(device->auth().signInWithPassword(QStringLiteral("ann@example.nl"), QStringLiteral("wrong-pass"))),
               AuthError);
  const AuthSession session = await(device->auth().signInWithPassword(QStringLiteral("ann@example.nl"), QStringLiteral("secret-pass")));
  EXPECT_EQ(session.user.id, id);
  EXPECT_EQ(device->userId(), id);
  const AuthUser fetched = await(device->auth().fetchUser());
  EXPECT_EQ(fetched.id, id);

  // The order is fixed only for the first event. Signing out just has to occur somewhere, since
  // another sign-in follows it.
  EXPECT_EQ(seen.first(), AuthChangeEvent::signedIn);
  EXPECT_TRUE(seen.contains(AuthChangeEvent::signedOut));
}

// Follows one note through creation, a conditional update, a lost race and a save through the
// repository. Each successful write must give a later update time than the one before.
TEST_F(BackendAccessTest, NoteIsCreatedUpdatedOnlyAgainstItsUpdateTimeAndReadBack) {
  auto ann = signedUpDevice(QStringLiteral("ann@example.nl"));
  const Folder folder = await(ann->notes->createFolder(QStringLiteral("Werk"), std::nullopt));
  EXPECT_EQ(folder.ownerId, ann->userId());

  const QString id = newId();
  // The shared clock stands still unless moved. A step of one millisecond before each of the three
  // successful writes keeps their times apart.
  clock.advance(1);
  const QString created = await(upsertNote(*ann->client, id, folder.id, QStringLiteral("Plan"), pageOfText("eerste")));
  ASSERT_FALSE(created.isEmpty());
  // The server stamps the row itself; the device's own (earlier) times are not kept.
  EXPECT_GE(timeOf(created), clock.now());

  // The update time the device last saw still holds: the row changes and a new time comes back.
  clock.advance(1);
  const Json changed = await(conditionalUpdate(*ann->client, id, created, Json{{"title", "Plan B"}, {"content", pageOfText("tweede")}}));
  ASSERT_EQ(changed.size(), 1u);
  const QString second = jsonString(changed.front(), "updated_at");
  EXPECT_GT(timeOf(second), timeOf(created));

  // A device that still holds the first time lost the race: nothing changes, no row comes back.
  const Json stale = await(conditionalUpdate(*ann->client, id, created, Json{{"title", "Verloren"}}));
  // Checks for an array as well as for emptiness: a lost race is an ordinary answer without rows,
  // not an error object.
  EXPECT_TRUE(stale.is_array() && stale.empty());

  // The note session's save through the server repository.
  clock.advance(1);
  const Json content = Json{{"document", {{"type", "page"}, {"children", Json::array({{{"type", "todo_list"}}})}}}};
  const std::optional<UtcTime> saved =
      await(ann->notes->updateNote(id, content, QStringLiteral("doc"), QStringLiteral("derde"), std::nullopt));
  ASSERT_TRUE(saved.has_value());
  EXPECT_GT(*saved, timeOf(second));
  EXPECT_EQ(ann->verbinding.value(), Verbinding::online);

  EXPECT_EQ(await(ann->notes->fetchNoteContent(id)), content);
  const QList<NoteMeta> listed = await(ann->notes->fetchNotes(folder.id));
  ASSERT_EQ(listed.size(), 1);
  EXPECT_EQ(listed.front().id, id);
  // This shows two things: the stale update with its other title did not land, and the
  // repository's save left the title alone.
  EXPECT_EQ(listed.front().title, QStringLiteral("Plan B"));
  // The time returned by the save must be the one the server lists, as a device would use it for
  // its next conditional update.
  EXPECT_EQ(listed.front().updatedAt, *saved);
  EXPECT_EQ(listed.front().folderId, folder.id);

  // Reads the columns directly, without the repository. The owner must be filled in although the
  // insert sent none.
  const Json row = await(ann->client->from(QStringLiteral("notes"))
                             .select(QStringLiteral("owner_id,has_open_todos,search_text,format"))
                             .eq(QStringLiteral("id"), id)
                             .single()
                             .row());
  EXPECT_EQ(jsonString(row, "owner_id"), ann->userId());
  EXPECT_EQ(row.value("has_open_todos", false), true);
  EXPECT_EQ(jsonString(row, "search_text"), QStringLiteral("derde"));
}

// Rows that share an update time can be told apart by id alone. The test lays a page boundary
// inside such a group and checks that paging by time and id neither skips nor repeats a row.
TEST_F(BackendAccessTest, KeysetPagesOverEqualUpdateTimesMissAndRepeatNothing) {
  auto ann = signedUpDevice(QStringLiteral("ann@example.nl"));
  // Five notes written in one server instant, then two later ones.
  const UtcTime same = clock.now().addMicros(250'001);
  server->setServerTime(same);
  // Turned off so that the five notes really get the same time and are not spread out by the
  // server.
  server->setStrictlyIncreasingTimes(false);
  QStringList expected;
  for (int i = 0; i < 5; ++i) {
    const QString id = newId();
    expected << id;
    await(upsertNote(*ann->client, id, std::nullopt, QStringLiteral("gelijk %1").arg(i), pageOfText("x")));
  }
  // Within one instant the pages run by id, so the expected order is that of the sorted ids and
  // not that of creation.
  std::sort(expected.begin(), expected.end());
  server->setServerTime(same.addMicros(1));
  for (int i = 0; i < 2; ++i) {
    const QString id = newId();
    await(upsertNote(*ann->client, id, std::nullopt, QStringLiteral("later %1").arg(i), pageOfText("y")));
  }
  const QStringList before = expected;
  // Takes the order of the two later notes from the server. The exact match on the time also
  // proves that both were stamped one microsecond after the first five.
  Json later = await(ann->client->from(QStringLiteral("notes"))
                         .select(QStringLiteral("id"))
                         .eq(QStringLiteral("updated_at"), same.addMicros(1).toIso())
                         .order(QStringLiteral("id"), Order::asc)
                         .rows());
  ASSERT_EQ(later.size(), 2u);
  for (const Json &r : later) expected << jsonString(r, "id");

  // A starting point before any row written here, so the first count covers everything: 5 + 2 = 7.
  KeysetCursor cursor{QStringLiteral("1970-01-01T00:00:00.000Z"), QStringLiteral("00000000-0000-0000-0000-000000000000")};
  DataResult counted = await(keysetCountQuery(*ann->client, QStringLiteral("notes"), ann->userId(), cursor).execute());
  EXPECT_EQ(counted.count, 7);

  QStringList received;
  QList<size_t> pageSizes;
  // The bound ends the loop if the cursor should fail to move; seven rows in pages of two need
  // four rounds.
  for (int guard = 0; guard < 10; ++guard) {
    const Json page = await(keysetPageQuery(*ann->client, QStringLiteral("notes"), QStringLiteral("id,updated_at"),
                                            ann->userId(), cursor, 2)
                                .rows());
    pageSizes << page.size();
    for (const Json &row : page) {
      received << jsonString(row, "id");
      // Moving the cursor at each row leaves it on the last row of the page, which is where the
      // next query continues.
      cursor.advance(row);
    }
    // A page that is not full is the last one. With seven rows that is the fourth page, holding a
    // single row.
    if (page.size() < 2) break;
    if (received.size() == 2) {
      // The cursor now sits between rows of one instant: the count sees only what is after it.
      counted = await(keysetCountQuery(*ann->client, QStringLiteral("notes"), ann->userId(), cursor).execute());
      // Two of the five equal rows have been read, so three of them and the two later ones remain.
      EXPECT_EQ(counted.count, 5);
    }
  }
  EXPECT_EQ(received, expected);
  // The third page holds the last of the equal rows and the first later one, so paging also
  // crosses from one instant to the next within a page.
  EXPECT_EQ(pageSizes, (QList<size_t>{2, 2, 2, 1}));
  EXPECT_EQ(received.mid(0, 5), before);
}

TEST_F(BackendAccessTest, AttachmentBytesGoUpAndComeBackThroughStorage) {
  auto ann = signedUpDevice(QStringLiteral("ann@example.nl"));
  const QString noteId = newId();
  await(upsertNote(*ann->client, noteId, std::nullopt, QStringLiteral("Met bijlage"), pageOfText("b")));

  // The length is passed along with the bytes; in the next line that is essential, since a
  // constructor without it would stop at the first zero byte.
  QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
  // Makes 8 + 5000 + 3 = 5011 bytes, with zeros and 0xff among them. Treating the content as text
  // anywhere on the way would change it or cut it short.
  bytes += QByteArray(5000, '\x7f') + QByteArray("\0\xff\0", 3);
  const QString hash = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
  const QString path = await(ann->notes->uploadAttachmentBytes(bytes, QStringLiteral("schets 1.png"), hash, QStringLiteral("image/png")));
  // The path consists of owner and hash, as the fixture's storagePath builds it. The file name
  // with its space does not take part, so the same bytes under the same owner land in the same
  // place.
  EXPECT_EQ(path, ann->userId() + QLatin1Char('/') + hash + QStringLiteral(".png"));
  await(ann->notes->addAttachmentRecord(QStringLiteral("schets 1.png"), hash, QStringLiteral("image/png"), noteId,
                                        bytes.size(), path));

  EXPECT_EQ(await(ann->notes->downloadAttachment(path)), bytes);
  const QList<Attachment> records = await(ann->notes->fetchAttachments(noteId));
  ASSERT_EQ(records.size(), 1);
  EXPECT_EQ(records.front().storagePath, path);
  EXPECT_EQ(records.front().sizeBytes, bytes.size());
  EXPECT_EQ(records.front().hash, hash);

  // Uploading the same bytes again overwrites (the repository asks for upsert).
  EXPECT_EQ(await(ann->notes->uploadAttachmentBytes(bytes, QStringLiteral("schets 1.png"), hash, QStringLiteral("image/png"))), path);

  // A signed address reads the object without a session.
  const QUrl signedUrl = await(ann->notes->signedAttachmentUrl(path));
  EXPECT_EQ(signedUrl.host(), QStringLiteral("127.0.0.1"));
  // A separate network manager and a request without headers: no bearer goes along, so the address
  // itself has to grant the read.
  QNetworkAccessManager plain;
  HttpRequest get;
  get.url = signedUrl;
  const HttpResponse fetched = await(sendHttp(plain, clock, get));
  EXPECT_EQ(fetched.status, 200);
  EXPECT_EQ(fetched.body, bytes);
}

// Listens on a channel narrowed to one note while two notes change, so both the delivery and the
// filter are tested.
TEST_F(BackendAccessTest, ARowChangedOnAnotherDeviceReachesTheNoteChannel) {
  auto ann = signedUpDevice(QStringLiteral("ann@example.nl"));
  const QString id = newId(), otherId = newId();
  await(upsertNote(*ann->client, id, std::nullopt, QStringLiteral("Open"), pageOfText("hier")));
  await(upsertNote(*ann->client, otherId, std::nullopt, QStringLiteral("Ander"), pageOfText("daar")));

  RealtimeChannel *channel = ann->client->realtime().channel(QStringLiteral("note:") + id);
  PostgresChangeFilter filter;
  filter.event = QStringLiteral("UPDATE");
  filter.table = QStringLiteral("notes");
  filter.filter = QStringLiteral("id=eq.") + id;
  channel->onPostgresChanges(filter);
  QList<RealtimeChange> changes;
  // Handler and filter are both in place before subscribe(), so a change cannot arrive before
  // there is something to receive it.
  QObject::connect(channel, &RealtimeChannel::postgresChange, channel, [&](const RealtimeChange &c) { changes << c; });
  channel->subscribe();
  // A change written before the join is complete might not be delivered, so the updates wait for
  // the joined state.
  ASSERT_TRUE(QTest::qWaitFor([&] { return channel->state() == RealtimeChannel::State::joined; }, 30000));

  // Another device of the same user changes the other note, then this one.
  server->updateAs(ann->userId(), QStringLiteral("notes"), QStringLiteral("id=eq.") + otherId, Json{{"title", "Niet deze"}});
  const Json written = server->updateAs(ann->userId(), QStringLiteral("notes"), QStringLiteral("id=eq.") + id,
                                        Json{{"title", "Van de telefoon"}, {"content", pageOfText("nieuw")}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !changes.isEmpty(); }, 30000));
  // Every change arrives in order on the one socket, so a wrongly routed one would be here by now.
  ASSERT_EQ(changes.size(), 1);
  const RealtimeChange &change = changes.front();
  EXPECT_EQ(change.type, QStringLiteral("UPDATE"));
  EXPECT_EQ(change.table, QStringLiteral("notes"));
  EXPECT_EQ(jsonString(*change.record, "id"), id);
  EXPECT_EQ(jsonString(*change.record, "title"), QStringLiteral("Van de telefoon"));
  EXPECT_EQ(change.record->value("content", Json()), pageOfText("nieuw"));
  // Both times are parsed before comparing, so a difference in notation between the channel and
  // the row does not matter.
  EXPECT_EQ(timeOf(jsonString(*change.record, "updated_at")), timeOf(jsonString(written.front(), "updated_at")));
}

// Tries a second account's access through notes, folders, attachments and storage. Some calls are
// refused with an error while others just find nothing, so the end of the test reads everything
// back as the owner.
TEST_F(BackendAccessTest, OneUserCannotReadOrChangeAnothersRows) {
  auto ann = signedUpDevice(QStringLiteral("ann@example.nl"));
  auto bob = signedUpDevice(QStringLiteral("bob@example.nl"));
  const Folder folder = await(ann->notes->createFolder(QStringLiteral("Privé"), std::nullopt));
  const QString id = newId();
  // The second user gets this correct update time in the conditional update below. That update can
  // then fail on ownership alone and not on a stale time.
  const QString seen = await(upsertNote(*ann->client, id, folder.id, QStringLiteral("Geheim"), pageOfText("van ann")));
  const QString path = await(ann->notes->uploadAttachmentBytes("geheim", QStringLiteral("a.png"), QStringLiteral("abc"),
                                                               QStringLiteral("image/png")));

  try {
    await(bob->notes->fetchNoteContent(id));
    ADD_FAILURE() << "another user's note was read";
  } catch (const DataApiError &error) {
    // By PostgREST's convention, 406 answers a request for a single row that matched none. The
    // note is hidden from the other user, not shown as forbidden.
    EXPECT_EQ(error.status(), 406);
  }
  EXPECT_TRUE(await(bob->notes->fetchNotes(folder.id)).isEmpty());
  EXPECT_TRUE(await(bob->notes->fetchFolders()).isEmpty());
  // Without any filter on the client's side, the empty answer has to come from the server's own
  // rules.
  EXPECT_TRUE(await(bob->client->from(QStringLiteral("notes")).select().rows()).empty());
  EXPECT_TRUE(await(conditionalUpdate(*bob->client, id, seen, Json{{"title", "Van bob"}})).empty());
  // Does not throw for a note that is not the caller's. That nothing was deleted shows only when
  // the owner lists the notes at the end.
  await(bob->notes->deleteNote(id));
  EXPECT_THROW(await(bob->notes->downloadAttachment(path)), StorageError);
  // A record of his own that copies the path opens nothing, and he cannot attach to Ann's note.
  const QString bobNote = newId();
  await(upsertNote(*bob->client, bobNote, std::nullopt, QStringLiteral("Van bob"), pageOfText("b")));
  await(bob->notes->addAttachmentRecord(QStringLiteral("a.png"), QStringLiteral("abc"), QStringLiteral("image/png"), bobNote, 6, path));
  EXPECT_THROW(await(bob->notes->downloadAttachment(path)), StorageError);
  EXPECT_THROW(await(bob->notes->addAttachmentRecord(QStringLiteral("a.png"), QStringLiteral("abc"), QStringLiteral("image/png"),
                                                     id, 6, path)),
               DataApiError);
  // The refused attachment must not have left a record behind on the owner's note.
  EXPECT_TRUE(await(ann->notes->fetchAttachments(id)).isEmpty());
  EXPECT_THROW(await(bob->notes->createNoteInSharedFolder(folder.id, false, QStringLiteral("Ingebroken"))), DataApiError);
  // Bob cannot write into Ann's storage folder either.
  EXPECT_THROW(await(bob->client->storage().upload(QStringLiteral("attachments"), path, "overschreven", UploadOptions{})),
               StorageError);

  const QList<NoteMeta> annNotes = await(ann->notes->fetchNotes(folder.id));
  // Exactly one note with its old title means the delete, the update and the attempt to add a note
  // had no effect; the bytes below do the same for the overwrite.
  ASSERT_EQ(annNotes.size(), 1);
  EXPECT_EQ(annNotes.front().title, QStringLiteral("Geheim"));
  EXPECT_EQ(await(ann->notes->downloadAttachment(path)), QByteArray("geheim"));
}

TEST_F(BackendAccessTest, RefreshTokensAreSingleUseEndToEnd) {
  auto ann = signedUpDevice(QStringLiteral("ann@example.nl"));
  const AuthSession first = *ann->auth().currentSession();
  // Taken before the first refresh replaces it in the store, because the last part of the test
  // needs the session with its original refresh token.
  const QString firstStored = *ann->store.value(QString::fromLatin1(AuthClient::sessionKey));

  // Two callers at once share one exchange of the refresh token.
  auto a = ann->auth().refreshSession();
  // Started before the first task is awaited, so the second call finds an exchange already under
  // way and has to join it.
  auto b = ann->auth().refreshSession();
  const AuthSession fromA = await(std::move(a));
  const AuthSession fromB = await(std::move(b));
  EXPECT_EQ(fromA.refreshToken, fromB.refreshToken);
  EXPECT_NE(fromA.refreshToken, first.refreshToken);
  EXPECT_EQ(countRequests("POST", QStringLiteral("/auth/v1/token"), QStringLiteral("grant_type=refresh_token")), 1);
  EXPECT_TRUE(QString(*ann->store.value(QString::fromLatin1(AuthClient::sessionKey))).contains(fromA.refreshToken));

  // Past the access token's lifetime the client exchanges the newest refresh token before the request.
  const int refreshesBefore = countRequests("POST", QStringLiteral("/auth/v1/token"), QStringLiteral("grant_type=refresh_token"));
  // Two hours go past the access token's lifetime of one hour, so the next request cannot use the
  // token it has.
  clock.advance(2LL * 3600 * 1000);
  const QString id = newId();
  EXPECT_NO_THROW(await(upsertNote(*ann->client, id, std::nullopt, QStringLiteral("Na een uur"), pageOfText("z"))));
  // Asks for more refreshes and not for an exact number, because the client's own timer may also
  // refresh when the clock moves.
  EXPECT_GT(countRequests("POST", QStringLiteral("/auth/v1/token"), QStringLiteral("grant_type=refresh_token")), refreshesBefore);
  EXPECT_GT(ann->auth().currentSession()->expiresAt, clock.now());
  EXPECT_EQ(ann->userId(), first.user.id);
  // The last logged request is the insert itself. Its bearer equals the current token, so the
  // exchange was finished before the request went out.
  const QString lastBearer = QString::fromUtf8(server->requestLog().last().header("Authorization"));
  EXPECT_EQ(lastBearer, QStringLiteral("Bearer ") + ann->auth().currentSession()->accessToken);

  // A copy of the first stored session, its token traded in long ago: someone holds a token they
  // should not have. The copy is refused and signed out, and the session ends for every holder.
  // (Made only now: a copy on the shared clock would try its own refresh when the clock moves.)
  auto copy = newDevice();
  copy->store.setValue(QString::fromLatin1(AuthClient::sessionKey), firstStored);
  // Reads what was just put in the store, so the order of these two lines matters. The user is
  // known directly after the call, without awaiting anything.
  copy->auth().restoreSession();
  ASSERT_EQ(copy->userId(), ann->userId());
  QList<AuthChangeEvent> copyEvents;
  QObject::connect(&copy->auth(), &AuthClient::authStateChanged, &copy->auth(), [&](AuthChangeEvent e) { copyEvents << e; });
  try {
    // Caught by hand because status and code are both checked, which EXPECT_THROW alone does not
    // allow.
    await(copy->auth().refreshSession());
    ADD_FAILURE() << "a used refresh token was accepted";
  } catch (const AuthError &error) {
    EXPECT_EQ(error.status(), 400);
    EXPECT_EQ(error.code(), QStringLiteral("refresh_token_already_used"));
  }
  // The refusal must clear the session in memory and in the store; otherwise the next start would
  // restore the dead token again.
  EXPECT_FALSE(copy->auth().currentSession());
  EXPECT_FALSE(copy->store.value(QString::fromLatin1(AuthClient::sessionKey)).has_value());
  ASSERT_FALSE(copyEvents.isEmpty());
  EXPECT_EQ(copyEvents.back(), AuthChangeEvent::signedOut);
  // The owner holds the newest tokens and is still refused: using an old refresh token again ends
  // the whole session, not just the copy.
  EXPECT_ANY_THROW(await(ann->notes->fetchFolders()));
}

// A refresh whose answer arrives after its token ran out (the machine slept while it travelled):
// a request waiting on that refresh does not go out with the dead token but exchanges once more.
TEST_F(BackendAccessTest, ARefreshWhoseTokenRanOutOnTheWayIsNotUsed) {
  auto ann = signedUpDevice(QStringLiteral("ann@example.nl"));
  const QString tokenPath = QStringLiteral("/auth/v1/token");
  const QByteArray refreshQuery = "grant_type=refresh_token";
  // The two hours run on the fake clock and apply to one request, so the second exchange is
  // answered without delay.
  server->delayRoute("POST", tokenPath, 2 * 3600 * 1000, 1);
  std::optional<QString> refreshed;
  // The lambda captures nothing and takes its data as parameters, because those live in the
  // coroutine frame. Captures would disappear with the temporary lambda while the coroutine is
  // still suspended.
  auto refresh = [](AuthClient &auth, std::optional<QString> *out) -> QCoro::Task<> {
    *out = (co_await auth.refreshSession()).accessToken;
  }(ann->auth(), &refreshed);
  // The server has made the new token (valid for an hour from now) and holds the answer back.
  ASSERT_TRUE(QTest::qWaitFor([&] { return countRequests("POST", tokenPath, QString::fromLatin1(refreshQuery)) == 1; }, 30000));
  // This one step releases the held answer and also carries its token past the hour for which it
  // is valid.
  clock.advance(2LL * 3600 * 1000);
  // A request that asks for its bearer before that answer is in.
  auto bearer = ann->auth().bearerToken();
  const QString token = await(std::move(bearer));
  ASSERT_TRUE(refreshed.has_value());
  // The first caller still receives the token of its own refresh, but the waiting request must get
  // a newer one.
  EXPECT_NE(token.toStdString(), refreshed->toStdString());
  // The held exchange and one more: the expired answer leads to a single new attempt and not to a
  // series.
  EXPECT_EQ(countRequests("POST", tokenPath, QString::fromLatin1(refreshQuery)), 2);
  EXPECT_GT(ann->auth().currentSession()->expiresAt, clock.now());
  const QString id = newId();
  EXPECT_NO_THROW(await(upsertNote(*ann->client, id, std::nullopt, QStringLiteral("Na het slapen"), pageOfText("z"))));
  // The insert carries the very token that bearerToken() answered, so that token is the one in use
  // from here on.
  EXPECT_EQ(server->requestLog().last().header("Authorization").toStdString(), "Bearer " + token.toStdString());
}

TEST_F(BackendAccessTest, ReachabilityProbeAnswersForHealthAndGivesUpOnAHang) {
  EXPECT_TRUE(await(healthBereikbaar(config(), clock)));
  EXPECT_EQ(countRequests("GET", QStringLiteral("/auth/v1/health")), 1);

  server->hangRoute("GET", QStringLiteral("/auth/v1/health"));
  std::optional<bool> answer;
  // The configuration is passed by value because the argument is a temporary that is gone once the
  // probe suspends; clock and answer outlive the task.
  auto probe = [](BackendConfig config, Clock &clock, std::optional<bool> *out) -> QCoro::Task<> {
    *out = co_await healthBereikbaar(config, clock);
  }(config(), clock, &answer);
  // The healthy probe was the first request and the hanging one is the second. Waiting for it
  // makes sure the probe is under way before the clock moves.
  ASSERT_TRUE(QTest::qWaitFor([&] { return countRequests("GET", QStringLiteral("/auth/v1/health")) == 2; }, 30000));
  // Together with the single millisecond below this brackets the time limit exactly: no answer at
  // 4999 ms, and one at 5000 ms.
  clock.advance(4999);
  // Gives a limit that ran out too early the chance to reach `answer`; without it the next check
  // could pass just because nothing had been processed.
  QCoreApplication::processEvents();
  EXPECT_FALSE(answer.has_value());
  clock.advance(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 30000));
  EXPECT_FALSE(*answer);

  // Lifts the hang so that the last probe fails on the refused connection. The clock is not moved
  // again, so that failure must come without waiting for the time limit.
  server->clearFaults();
  server->setRefuseConnections(true);
  EXPECT_FALSE(await(healthBereikbaar(config(), clock)));
}

TEST_F(BackendAccessTest, UpdateCheckerReadsTheServedManifest) {
  const QUrl manifestUrl = UpdateChecker::macVersionUrl(config().downloadsUrl);
  QList<QUrl> opened;
  // The callback records addresses instead of opening them, which lets the test see exactly what a
  // download would open.
  UpdateChecker checker(manifestUrl, clock, [&](const QUrl &url) { opened << url; });

  await(checker.checkMac());  // no manifest yet: 404
  EXPECT_FALSE(checker.updateAvailable());
  // The version equals the running one, so a valid manifest alone must not count as an update.
  server->setManifest(Json{{"version", toStd(UpdateChecker::appVersion())}, {"url", "https://127.0.0.1/Marlowen.dmg"}});
  await(checker.checkMac());
  EXPECT_FALSE(checker.updateAvailable());
  // The version is higher, but the download lies on another host than the manifest. Such an update
  // must not be offered.
  server->setManifest(Json{{"version", "9.0.0"}, {"url", "https://downloads.invalid/Marlowen.dmg"}});
  await(checker.checkMac());
  EXPECT_FALSE(checker.updateAvailable());

  server->setManifest(Json{{"version", "9.0.0"}, {"url", "https://127.0.0.1/Marlowen-9.0.0.dmg"}});
  // Created after the manual checks, so it counts the signals of the scheduled check alone.
  QSignalSpy changed(&checker, &UpdateChecker::changed);
  checker.start();
  // The first scheduled check hangs on the shared clock: start() alone does not need to answer
  // yet, and this step makes the check due.
  clock.advance(UpdateChecker::firstCheckMs);
  ASSERT_TRUE(QTest::qWaitFor([&] { return checker.updateAvailable(); }, 30000));
  EXPECT_EQ(changed.size(), 1);
  EXPECT_EQ(checker.version(), QStringLiteral("9.0.0"));
  await(checker.download());
  EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("https://127.0.0.1/Marlowen-9.0.0.dmg"))}));
  // Three manual checks and the scheduled one; the download does not fetch the manifest again.
  EXPECT_EQ(countRequests("GET", QStringLiteral("/downloads/mac.json")), 4);
}

TEST_F(BackendAccessTest, ConfigurationFromTheEnvironmentReachesTheServer) {
  const QString url = server->baseUrl().toString(), key = server->apiKey();
  // The lookup is passed in as a function, so the test does not touch the real environment. Names
  // other than the two below answer an empty string.
  const BackendConfig loaded = BackendConfig::load(QString(), [&](const char *name) -> QString {
    // The added slash must be harmless: the sign-up below only works if request paths still come
    // out right.
    if (qstrcmp(name, "MARLOWEN_BACKEND_URL") == 0) return url + QLatin1Char('/');
    if (qstrcmp(name, "MARLOWEN_BACKEND_KEY") == 0) return key;
    return QString();
  });
  ASSERT_TRUE(loaded.isValid());
  AccessDevice device(loaded, clock);
  EXPECT_NO_THROW(await(device.auth().signUp(QStringLiteral("cas@example.nl"), QStringLiteral("secret-pass"))));

  // Same address and an account that exists with this password, so the refusal can come from the
  // key alone.
  BackendConfig wrongKey = loaded;
  wrongKey.apiKey = QStringLiteral("not-the-key");
  AccessDevice stranger(wrongKey, clock);
  EXPECT_THROW(await(stranger.auth().signInWithPassword(QStringLiteral("cas@example.nl"), QStringLiteral("secret-pass"))),
               AuthError);
}
