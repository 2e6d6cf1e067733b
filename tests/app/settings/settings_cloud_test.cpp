/*
 * Tests the copy of a user's settings on the server: when a local change is uploaded, when a
 * server copy or a channel message wins over local values, and what survives a restart or a failed
 * upload. Each test builds a CloudWorld, which starts a local backend, signs in and loads the
 * settings; binding the user then starts the first exchange. Upload delays run on the fake clock
 * but requests need the real event loop, so the tests alternate clock.advance() with
 * QTest::qWait() or qWaitFor(). Outcomes are read from the request log, the server's row, the
 * settings and the store.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/backend/realtime_channel.h"
#include "app/backend/realtime_client.h"
#include "localbackend/local_backend.h"
#include "tests/app/settings/settings_world.h"

namespace settings_cloud_test {


// The order of the members matters: writer is built on store, and settings gets client as a raw
// pointer. Destruction runs in reverse, so settings goes before the client, writer, store and
// clock it was given.
struct CloudWorld {
  LocalBackend backend;
  FakeClock clock;
  RecordingStore store;
  PrefsWriter writer{store};
  std::unique_ptr<BackendClient> client;
  std::unique_ptr<AppSettings> settings;
  QString userId;

  // The account has to exist before the client can sign in to it. The settings are loaded but not
  // yet bound to the user, so a test can prepare the server's row or change a setting before
  // calling bind().
  CloudWorld() {
    backend.listen();
    BackendConfig config;
    config.baseUrl = backend.baseUrl();
    config.apiKey = backend.apiKey();
    client = std::make_unique<BackendClient>(config, clock, store);
    userId = backend.createUser(QStringLiteral("ann@example.nl"), QStringLiteral("secret-pass"));
    await(client->auth().signInWithPassword(QStringLiteral("ann@example.nl"), QStringLiteral("secret-pass")));
    open();
  }
  // A new process on the same store.
  void open() {
    // Assigning the new object directly would build it while the old one still lived, with both on
    // the same store and writer. The store is kept, so load() finds what was written before.
    settings.reset();
    settings = std::make_unique<AppSettings>(store, writer, clock, client.get());
    await(settings->load());
  }
  // Counts attempts since the log was last cleared, including those the backend answered with an
  // error; the retry test relies on that.
  int settingsWrites() const {
    int count = 0;
    for (const LoggedRequest &r : backend.requestLog())
      if (r.method == "POST" && r.path == QStringLiteral("/rest/v1/user_settings")) ++count;
    return count;
  }
  // Gives a null Json while the user has no row, so a caller that may run before the first upload
  // must test is_object() before reading fields, as `everywhere` does further down.
  Json serverRow() {
    const Json rows = backend.requestAs(userId, "GET", QStringLiteral("user_settings?select=*")).second;
    return rows.empty() ? Json() : rows.at(0);
  }
  // The server stamps every write with its own time: here, the given one.
  void putServerRow(const Json &settingsMap, const QString &updatedAt) {
    // The fixed time is meant for this one insert; it is cleared again below so that later uploads
    // do not get the same stamp.
    backend.setServerTime(UtcTime::parseIso(updatedAt));
    backend.insertAs(userId, QStringLiteral("user_settings"),
                     Json{{"user_id", userId.toStdString()}, {"settings", settingsMap}});
    backend.setServerTime(std::nullopt);
  }
  // The mark is kept per user and says that a change still has to be uploaded. It must outlive the
  // settings object, because the next start learns from it that the server is behind.
  QString markKey() const { return SettingsCloudCopy::notUploadedKeyName() + QLatin1Char('_') + userId; }
  // Binds and lets the pull (or upload) that binding starts finish.
  void bind() {
    backend.clearRequestLog();
    // Read before bindUser(), so that a reconcile which ends early still shows as an increase.
    const int before = settings->cloudCopy().reconcilesEnded();
    await(settings->bindUser(userId));
    EXPECT_TRUE(QTest::qWaitFor([&] { return settings->cloudCopy().reconcilesEnded() > before; }, 10000));
    // What the reconcile changed also goes to the store; with the writer idle a test can read
    // store.values at once.
    await(writer.whenIdle());
  }
};

// Keeps the object's own iteration order, so comparing the list checks the order of the keys as
// well as their names.
QStringList keysOf(const Json &object) {
  QStringList keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys << QString::fromStdString(it.key());
  return keys;
}


// Every change restarts the wait. The changes fall at 0, 150, 300, 450 and 600 ms, so the upload
// is due at 600 + 800 = 1400 ms: none at 1399, one at 1400. A wait counted from the first change
// would have sent at 800.
TEST(SettingsCloudCopy, FiveChangesWithin800msGiveOneUploadOfTheSixteenKeysInOrder) {
  CloudWorld w;
  w.bind();
  w.backend.clearRequestLog();
  w.settings->setDimChecked(false);
  w.clock.advance(150);
  w.settings->setStrikethroughDone(true);
  w.clock.advance(150);
  w.settings->setAppTheme(AppPalette::bank);
  w.clock.advance(150);
  w.settings->setRootSort(NoteSort::titleDesc);
  w.clock.advance(150);
  w.settings->setLocale(LocaleId(QStringLiteral("de")));
  w.clock.advance(799);
  // Lets a request that was sent too early reach the backend; without this the zero below would
  // prove little.
  QTest::qWait(20);
  EXPECT_EQ(w.settingsWrites(), 0);
  w.clock.advance(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.settingsWrites() == 1; }, 5000));
  // Gives a surplus second upload time to arrive before the count is checked again.
  QTest::qWait(50);
  EXPECT_EQ(w.settingsWrites(), 1);
  const Json row = w.serverRow();
  // Five settings changed, yet the whole map is sent, those left alone included.
  EXPECT_EQ(keysOf(row.at("settings")),
            (QStringList{"strikethroughDone", "dimChecked", "sinkCheckedTodos", "copyBeforeClearChecked",
                         "copyCheckedOnly", "rootSort", "showDotNotes", "localeCode", "appTheme", "pinHash",
                         "backupVerifierSalt", "backupVerifierBlob", "headingStyles", "linkStyle", "noteLinkStyle",
                         "markStyle"}));
  EXPECT_EQ(row.at("settings").at("appTheme"), "bank");
  EXPECT_EQ(row.at("settings").at("localeCode"), "de");
  await(w.writer.whenIdle());
  EXPECT_FALSE(w.store.values.contains(w.markKey()));
}

TEST(SettingsCloudCopy, ANewerCopyIsPulledAndAnOlderOneIgnored) {
  {
    CloudWorld w;
    // Stamped a second before now and still taken: no setting has been changed in this world, so
    // there is no local edit for the copy to lose against.
    w.putServerRow(Json{{"dimChecked", false}, {"appTheme", "rust"}}, w.clock.now().addMillis(-1000).toIsoMicros());
    w.bind();
    EXPECT_FALSE(w.settings->values().dimChecked);
    EXPECT_EQ(w.settings->values().appTheme, AppPalette::rust);
    // A pulled value is also stored, under the setting's name with the user's id appended.
    EXPECT_EQ(w.store.values.value(QStringLiteral("appTheme_") + w.userId), QStringLiteral("rust"));
  }
  {
    CloudWorld w;
    // A change on the sign-in screen is newer than the copy.
    w.settings->setShowDotNotes(false);
    w.clock.advance(10);
    // With the edit at t the clock now reads t + 10, so the copy is stamped t - 4990 and loses.
    w.putServerRow(Json{{"appTheme", "rust"}}, w.clock.now().addMillis(-5000).toIsoMicros());
    w.bind();
    EXPECT_EQ(w.settings->values().appTheme, AppPalette::kantoor);
  }
}

TEST(SettingsCloudCopy, AChangeNotUploadedBeforeQuittingIsUploadedAtTheNextStart) {
  CloudWorld w;
  w.bind();
  w.settings->setCopyCheckedOnly(false);
  w.clock.advance(300);
  // The change and its mark must have reached the store before the restart, since only the store
  // carries them over.
  await(w.writer.whenIdle());
  ASSERT_TRUE(w.store.values.contains(w.markKey()));
  // Quit within the 800 ms; meanwhile another device had written an older copy.
  w.putServerRow(Json{{"copyCheckedOnly", true}, {"appTheme", "warm"}}, w.clock.now().addMillis(-60'000).toIsoMicros());
  // The change was made 300 ms ago and the server's row is stamped 60 seconds ago, so the change
  // must win although the new settings object did not make it itself.
  w.open();
  w.bind();
  // The clock is not advanced after the restart, so this upload does not hang on the 800 ms delay
  // running out.
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.settingsWrites() >= 1; }, 5000));
  // The mark goes once the upload has been answered: wait for that, not for a fixed pause.
  const bool markGone = QTest::qWaitFor([&] { return !w.store.values.contains(w.markKey()); }, 5000);
  await(w.writer.whenIdle());
  EXPECT_FALSE(w.settings->values().copyCheckedOnly);
  EXPECT_EQ(w.settings->values().appTheme, AppPalette::kantoor);
  EXPECT_EQ(w.serverRow().at("settings").at("copyCheckedOnly"), false);
  EXPECT_TRUE(markGone);
}

TEST(SettingsCloudCopy, AWronglyTypedValueIsSkippedAndTheRestAppliedWrittenAndNotifiedOnce) {
  CloudWorld w;
  // Two of the four values have the wrong type: text for a switch and a number for a sort order.
  // Neither may stop the other two from being applied.
  w.putServerRow(Json{{"dimChecked", "yes"}, {"showDotNotes", false}, {"appTheme", "warm"}, {"rootSort", 7}},
                 w.clock.now().toIsoMicros());
  // Attached after the constructor has loaded the settings, so only the notifications caused by
  // binding are counted.
  QSignalSpy notified(w.settings.get(), &AppSettings::changed);
  w.bind();
  EXPECT_TRUE(w.settings->values().dimChecked);
  EXPECT_FALSE(w.settings->values().showDotNotes);
  EXPECT_EQ(w.settings->values().appTheme, AppPalette::warm);
  EXPECT_EQ(w.store.values.value(QStringLiteral("showDotNotes_") + w.userId), QStringLiteral("false"));
  // One notification for binding, one for the merge.
  EXPECT_EQ(notified.count(), 2);
}

TEST(SettingsCloudCopy, AFailedUploadIsRetriedWithGrowingDelays) {
  CloudWorld w;
  w.bind();
  // Two uploads fail and the third goes through. The attempts come 800 ms after the change, 5000
  // ms after the first failure and 15,000 ms after the second; each wait is checked one
  // millisecond short and then in full.
  w.backend.failRoute("POST", QStringLiteral("/rest/v1/user_settings"), 503, Json(), 2);
  w.backend.clearRequestLog();
  w.settings->setSinkCheckedTodos(true);
  w.clock.advance(800);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.settingsWrites() == 1; }, 5000));
  // The wait for a retry can begin only when the failed answer is in. Moving the clock sooner
  // could let the 4999 ms pass before there was a wait to count them.
  QTest::qWait(50);
  w.clock.advance(4999);
  QTest::qWait(50);
  EXPECT_EQ(w.settingsWrites(), 1);
  w.clock.advance(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.settingsWrites() == 2; }, 5000));
  QTest::qWait(50);
  w.clock.advance(14'999);
  QTest::qWait(50);
  EXPECT_EQ(w.settingsWrites(), 2);
  w.clock.advance(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.settingsWrites() == 3; }, 5000));
  QTest::qWait(50);
  await(w.writer.whenIdle());
  EXPECT_EQ(w.serverRow().at("settings").at("sinkCheckedTodos"), true);
  EXPECT_FALSE(w.store.values.contains(w.markKey()));
}

TEST(SettingsCloudCopy, TheChannelAppliesNewerCopiesOnlyAndTheEchoUploadsNothing) {
  CloudWorld w;
  w.bind();
  w.settings->setDimChecked(false);
  // A copy of the time, since a message accepted later moves localEditTime(). The clock is not
  // advanced in this test, so the upload delay of this change does not run out.
  const UtcTime edited = *w.settings->cloudCopy().localEditTime();
  SettingsCloudCopy &cloud = w.settings->cloudCopy();
  // Stamped before the change, or at its very moment (an upload sent just before it): both give way.
  for (int64_t before : {-1, 0}) {
    Json older = Json{{"settings", {{"appTheme", "rust"}}}, {"updated_at", edited.addMillis(before).toIsoMicros().toStdString()}};
    cloud.onRemoteSettings(older);
    EXPECT_EQ(w.settings->values().appTheme, AppPalette::kantoor) << before;
  }
  Json echo = Json{{"settings", w.settings->cloudMap()}, {"updated_at", edited.addMillis(5).toIsoMicros().toStdString()}};
  cloud.onRemoteSettings(echo);
  // The echo changes no value but its stamp becomes the local edit time, so copies that come later
  // are measured against the server's time for this change.
  EXPECT_EQ(cloud.localEditTime(), edited.addMillis(5));
  EXPECT_FALSE(w.settings->values().dimChecked);
  // A message with null settings and no updated_at must leave the values as they are.
  cloud.onRemoteSettings(Json{{"settings", nullptr}});
  EXPECT_EQ(w.settings->values().appTheme, AppPalette::kantoor);
}

// The server stamps each write with its own clock, which may run ahead of this device's: neither
// the echo of an upload sent before a change nor a copy read while the change was made takes that
// change back.
TEST(SettingsCloudCopy, AChangeStaysThoughTheServersClockRunsAhead) {
  const UtcTime serverAhead = UtcTime::parseIso(QStringLiteral("2031-01-01T00:00:00Z")).value();
  {
    SCOPED_TRACE("the echo of an earlier upload");
    CloudWorld w;
    w.bind();
    SettingsCloudCopy &cloud = w.settings->cloudCopy();
    w.settings->setDimChecked(false);
    // Taken before the second change, so it holds dimChecked as false: the map the server will
    // echo.
    const Json sent = w.settings->cloudMap();
    w.clock.advance(SettingsCloudCopy::uploadDelayMs);
    // The second change waits until the first upload has been sent; otherwise the message below
    // would echo something this device never uploaded.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.settingsWrites() == 1; }, 10000));
    w.settings->setDimChecked(true);
    cloud.onRemoteSettings(Json{{"settings", sent}, {"updated_at", serverAhead.toIsoMicros().toStdString()}});
    // The echo's stamp is later than the change, so a comparison of times alone would have
    // switched dimChecked back to false.
    EXPECT_TRUE(w.settings->values().dimChecked);
    // Another device's copy is still taken.
    Json theirs = sent;
    // One other value is enough to make this a map the device has not uploaded itself, so it is no
    // echo.
    theirs["appTheme"] = "rust";
    cloud.onRemoteSettings(Json{{"settings", theirs}, {"updated_at", serverAhead.addMillis(1).toIsoMicros().toStdString()}});
    EXPECT_EQ(w.settings->values().appTheme, AppPalette::rust);
  }
  {
    SCOPED_TRACE("a copy read while the change is made");
    CloudWorld w;
    Json stored = w.settings->cloudMap();
    stored["dimChecked"] = true;
    w.putServerRow(stored, serverAhead.toIsoMicros());
    // bind() is of no use here: it returns only after the reconcile has ended, while the change
    // has to fall between the start and the end of it.
    const int before = w.settings->cloudCopy().reconcilesEnded();
    await(w.settings->bindUser(w.userId));
    w.settings->setDimChecked(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.settings->cloudCopy().reconcilesEnded() > before; }, 10000));
    EXPECT_FALSE(w.settings->values().dimChecked);
    w.clock.advance(SettingsCloudCopy::uploadDelayMs);
    // A missing map or key reads as true, so only a stored false ends the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.serverRow().value("settings", Json::object()).value("dimChecked", true) == false; }, 10000));
  }
}

// Device A turns a switch off, then on; device B then turns it off. B's copy equals A's first
// upload and is newer than all of A's: A takes it, and A's next upload keeps it on the server.
TEST(SettingsCloudCopy, ACopyEqualToAnEarlierUploadIsTakenWhenItIsNewerThanTheLatestChange) {
  CloudWorld a;
  a.bind();
  // Device B: the same account, its own store and client, on the same clock.
  RecordingStore storeB;
  PrefsWriter writerB{storeB};
  // Sharing the clock lets one advance() run out the upload delay of either device.
  BackendClient clientB(a.client->config(), a.clock, storeB);
  await(clientB.auth().signInWithPassword(QStringLiteral("ann@example.nl"), QStringLiteral("secret-pass")));
  AppSettings b(storeB, writerB, a.clock, &clientB);
  await(b.load());
  const int bound = b.cloudCopy().reconcilesEnded();
  await(b.bindUser(a.userId));
  ASSERT_TRUE(QTest::qWaitFor([&] { return b.cloudCopy().reconcilesEnded() > bound; }, 10000));
  const QString topic = QStringLiteral("user_settings:") + a.userId;
  // A device whose channel has not joined could miss the message about a change, and the steps
  // below count on each device hearing of the other's uploads.
  for (BackendClient *client : {a.client.get(), &clientB}) {
    RealtimeChannel *channel = client->realtime().channel(topic);
    ASSERT_TRUE(QTest::qWaitFor([&] { return channel->state() == RealtimeChannel::State::joined; }, 10000));
  }

  // Both devices have the server's copy, A its own echo too.
  auto everywhere = [&](bool dimChecked) {
    return QTest::qWaitFor(
        [&] {
          // A missing key falls back to the opposite of the wanted value and so counts as no
          // match. The last condition holds only once A's edit time equals the row's stamp, which
          // shows that A has dealt with that write.
          const Json row = a.serverRow();
          return row.is_object() && row.at("settings").value("dimChecked", !dimChecked) == dimChecked &&
                 b.values().dimChecked == dimChecked &&
                 a.settings->cloudCopy().localEditTime() == SettingsCloudCopy::parseTs(row.at("updated_at"));
        },
        10000);
  };
  a.settings->setDimChecked(false);
  const Json first = a.settings->cloudMap();
  a.clock.advance(SettingsCloudCopy::uploadDelayMs);
  ASSERT_TRUE(everywhere(false));
  a.settings->setDimChecked(true);
  a.clock.advance(SettingsCloudCopy::uploadDelayMs);
  ASSERT_TRUE(everywhere(true));

  b.setDimChecked(false);
  // The case rests on this: if B's map differed from A's first upload in anything, A could tell it
  // from an echo and the test would show nothing.
  ASSERT_EQ(b.cloudMap(), first);
  a.clock.advance(SettingsCloudCopy::uploadDelayMs);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !a.settings->values().dimChecked; }, 10000));

  // An upload carries the whole map, so changing another setting would put true back on the server
  // if A had not taken B's value.
  a.settings->setAppTheme(AppPalette::rust);
  a.clock.advance(SettingsCloudCopy::uploadDelayMs);
  ASSERT_TRUE(QTest::qWaitFor([&] { return a.serverRow().at("settings").value("appTheme", "") == "rust"; }, 10000));
  EXPECT_EQ(a.serverRow().at("settings").at("dimChecked"), false);
  // storeB and writerB end with this function, so queued writes are finished first.
  await(writerB.whenIdle());
}

}  // namespace settings_cloud_test
