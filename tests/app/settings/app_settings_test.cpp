/*
 * Checks the app's settings against an in-memory store and a clock the tests move by hand: the
 * defaults, what each setter stores, announces and uploads, and how values change with the
 * signed-in user. Writes pass through PrefsWriter one after another, so a test awaits whenIdle()
 * before it looks at what was stored. Keys are bare while signed out and end in the user's id,
 * such as _u or _ann, once one is bound. Stored values are tried by filling the store and calling
 * reopen(), and table-driven tests that need settings make a new SettingsWorld per case.
 */
#include <gtest/gtest.h>

#include <functional>

#include "app/settings/pin_hash.h"
#include "tests/app/settings/settings_world.h"

namespace app_settings_test {

TEST(AppSettings, AFreshInstallationHasTheDefaults) {
  // Built by hand on an empty store, so that the writes made by load() itself can be listed below.
  // The settings hold references to the store, writer and clock and are declared last, so they are
  // destroyed first.
  FakeClock clock;
  RecordingStore store;
  PrefsWriter writer(store);
  AppSettings settings(store, writer, clock, nullptr);
  await(settings.load());
  await(writer.whenIdle());
  const SettingsValues &v = settings.values();
  EXPECT_FALSE(v.strikethroughDone);
  EXPECT_TRUE(v.dimChecked);
  EXPECT_EQ(v.rootSort, NoteSort::updatedDesc);
  EXPECT_EQ(v.themeMode, ThemeMode::light);
  EXPECT_EQ(v.appTheme, AppPalette::kantoor);
  EXPECT_EQ(v.vaultIdleLockMinutes, 5);
  EXPECT_EQ(v.backupReminderDays, 30);
  EXPECT_EQ(v.exportParts, (QStringList{"md", "html", "attachments"}));
  EXPECT_EQ(v.markStyle, MarkStyle::settingsDefault());
  EXPECT_FALSE(settings.locale().has_value());
  EXPECT_FALSE(settings.backupReminderDue());
  // The reminder counts from the first run, and the mark migration is recorded once.
  EXPECT_EQ(store.writes, (QStringList{QStringLiteral("lastBackupAt=") + QString::number(clock.now().millis()),
                                       QStringLiteral("markDefaultsV2=true")}));
}

TEST(AppSettings, StoredTextsThatCannotBeReadGiveTheDefaults) {
  // One stored text under one key, with a check that the value read from it fell back to its
  // default. A key may have several rows, one for each way its text can be wrong.
  struct Case {
    const char *key;
    const char *stored;
    std::function<bool(const SettingsValues &)> isDefault;
  };
  const std::vector<Case> cases = {
      {"sidebarSectionHeights", "{not json", [](const SettingsValues &v) { return v.sidebarSectionHeights.isEmpty(); }},
      {"sidebarSectionHeights", "[1,2]", [](const SettingsValues &v) { return v.sidebarSectionHeights.isEmpty(); }},
      {"openTabs", "{\"noteId\":\"a\"}", [](const SettingsValues &v) { return v.openTabs.empty(); }},
      {"openTabs", "[1]", [](const SettingsValues &v) { return v.openTabs.empty(); }},
      {"headingStyles", "oops", [](const SettingsValues &v) { return v.headingStyles == HeadingStyles(); }},
      {"linkStyle", "{\"size\":\"big\"}", [](const SettingsValues &v) { return v.linkStyle == HeadingStyle(); }},
      {"markStyle", "{\"bold\":\"yes\"}", [](const SettingsValues &v) { return v.markStyle == MarkStyle::settingsDefault(); }},
      {"themeMode", "sepia", [](const SettingsValues &v) { return v.themeMode == ThemeMode::light; }},
      {"appTheme", "neon", [](const SettingsValues &v) { return v.appTheme == AppPalette::kantoor; }},
      {"rootSort", "bySize", [](const SettingsValues &v) { return v.rootSort == NoteSort::updatedDesc; }},
      {"attachmentPreview", "sometimes", [](const SettingsValues &v) { return v.attachmentPreview == AttachmentPreviewMode::wideOnly; }},
      {"dimChecked", "maybe", [](const SettingsValues &v) { return v.dimChecked; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.stored);
    SettingsWorld w;
    w.store.setValue(QString::fromLatin1(c.key), QString::fromUtf8(c.stored));
    w.reopen();
    EXPECT_TRUE(c.isDefault(w.settings->values()));
  }
  SettingsWorld w;
  // Here the text is valid JSON, so it is judged entry by entry: 120 is kept, while the negative
  // height and the text are dropped without losing the rest.
  w.store.setValue(QStringLiteral("sidebarSectionHeights"), QStringLiteral("{\"a\":120,\"b\":-3,\"c\":\"x\"}"));
  w.reopen();
  EXPECT_EQ(w.settings->values().sidebarSectionHeights, (QMap<QString, double>{{QStringLiteral("a"), 120.0}}));
}

TEST(AppSettings, SettersNotifyUploadAndWriteAsTheirRowSays) {
  // What one setter call must cause. The writes are listed in order as key=value, with a leading
  // minus for a removed key, and an empty list means that the store is left alone.
  struct Case {
    const char *name;
    std::function<void(AppSettings &)> act;
    bool notifies;
    bool uploads;
    QStringList writes;
  };
  // Each row starts from the defaults, so light, 0 idle minutes and a dimChecked of true count as
  // current values. Some setters stop at an equal value, while the backup reminder days and the
  // mark style are written again regardless. The locale is stored as its language code only: nl
  // with country BE gives nl, and the deprecated iw gives he.
  const std::vector<Case> cases = {
      {"setThemeMode dark", [](AppSettings &s) { s.setThemeMode(ThemeMode::dark); }, true, false, {"themeMode_u=dark"}},
      {"setThemeMode with the current value", [](AppSettings &s) { s.setThemeMode(ThemeMode::light); }, false, false, {}},
      {"setAppTheme warm", [](AppSettings &s) { s.setAppTheme(AppPalette::warm); }, true, true, {"appTheme_u=warm"}},
      {"setIdleLockMinutes with the current value", [](AppSettings &s) { s.setIdleLockMinutes(0); }, false, false, {}},
      {"setIdleLockMinutes 5", [](AppSettings &s) { s.setIdleLockMinutes(5); }, true, false, {"idleLockMinutes_u=5"}},
      {"setBackupReminderDays with the current value still writes",
       [](AppSettings &s) { s.setBackupReminderDays(30); }, true, false, {"backupReminderDays_u=30"}},
      {"setAttachmentPreview never", [](AppSettings &s) { s.setAttachmentPreview(AttachmentPreviewMode::never); },
       true, false, {"attachmentPreview_u=never"}},
      {"setStrikethroughDone", [](AppSettings &s) { s.setStrikethroughDone(true); }, true, true,
       {"strikethroughDone_u=true"}},
      {"setDimChecked with the current value", [](AppSettings &s) { s.setDimChecked(true); }, false, false, {}},
      {"clearBackupPassphrase without one", [](AppSettings &s) { s.clearBackupPassphrase(); }, true, true,
       {"-backupVerifierSalt_u", "-backupVerifierBlob_u"}},
      {"setLocale nl", [](AppSettings &s) { s.setLocale(LocaleId(QStringLiteral("nl"), {}, QStringLiteral("BE"))); },
       true, true, {"localeCode_u=nl"}},
      {"setLocale of a deprecated code", [](AppSettings &s) { s.setLocale(LocaleId(QStringLiteral("iw"))); }, true,
       true, {"localeCode_u=he"}},
      {"setRootSort titleAsc", [](AppSettings &s) { s.setRootSort(NoteSort::titleAsc); }, true, true,
       {"rootSort_u=titleAsc"}},
      {"setSidebarSectionHeight none for an unknown section",
       [](AppSettings &s) { s.setSidebarSectionHeight(QStringLiteral("tags"), std::nullopt); }, false, false, {}},
      {"setSidebarSectionHeight", [](AppSettings &s) { s.setSidebarSectionHeight(QStringLiteral("tags"), 140); },
       true, false, {"sidebarSectionHeights_u={\"tags\":140.0}"}},
      {"toggleSidebarSection", [](AppSettings &s) { s.toggleSidebarSection(QStringLiteral("tags")); }, true, false,
       {"collapsedSidebarSections_u=[\"tags\"]"}},
      {"setOpenTabs writes without notifying",
       [](AppSettings &s) { s.setOpenTabs(Json::parse(R"([{"noteId":"a","pinned":true}])"), std::nullopt); }, false,
       false, {"openTabs_u=[{\"noteId\":\"a\",\"pinned\":true}]", "-activeTabId_u"}},
      {"setMarkStyle always writes and uploads", [](AppSettings &s) { s.setMarkStyle(MarkStyle::settingsDefault()); },
       true, true, {"markStyle_u={\"bold\":true,\"italic\":false,\"underline\":false,\"color\":4292030255,\"bg\":4294965700}"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SettingsWorld w;
    await(w.settings->bindUser(QStringLiteral("u")));
    await(w.writer.whenIdle());
    // Binding a user can write keys of its own, so the record is cleared once those writes are
    // done and only the setter's remain.
    w.store.writes.clear();
    const std::optional<UtcTime> editBefore = w.settings->cloudCopy().localEditTime();
    // Without this step an edit would carry the same time as the state before it, and the
    // comparison of edit times could not tell that anything happened.
    w.clock.advance(10);
    // Made after the binding, so that only notifications of the setter are counted.
    QSignalSpy notified(w.settings.get(), &AppSettings::changed);
    c.act(*w.settings);
    await(w.writer.whenIdle());
    EXPECT_EQ(!notified.isEmpty(), c.notifies);
    EXPECT_EQ(w.settings->cloudCopy().localEditTime() != editBefore, c.uploads);
    EXPECT_EQ(w.settings->cloudCopy().uploadScheduled(), c.uploads);
    QStringList writes = w.store.writes;
    // Lines with this prefix are bookkeeping of the upload, already covered by the two checks
    // above, and the tables leave them out.
    writes.removeIf([](const QString &write) { return write.startsWith(QStringLiteral("settingsNotUploaded")); });
    EXPECT_EQ(writes, c.writes);
  }
}

TEST(AppSettings, KeysCarryTheBoundUserAndSignedOutChangesUploadNothing) {
  SettingsWorld w;
  w.settings->setDimChecked(false);
  // A change made while signed out still gets an edit time, but no upload is scheduled for it.
  EXPECT_TRUE(w.settings->cloudCopy().localEditTime().has_value());
  EXPECT_FALSE(w.settings->cloudCopy().uploadScheduled());
  await(w.settings->bindUser(QStringLiteral("ann")));
  // Ann's own value, not the device's.
  EXPECT_TRUE(w.settings->values().dimChecked);
  // The same call as at the start now goes to the key with Ann's suffix, which is why both keys
  // are found afterwards.
  w.settings->setDimChecked(false);
  await(w.writer.whenIdle());
  EXPECT_EQ(w.store.values.value(QStringLiteral("dimChecked")), QStringLiteral("false"));
  EXPECT_EQ(w.store.values.value(QStringLiteral("dimChecked_ann")), QStringLiteral("false"));
  // Binding no user returns to the bare keys, where false was stored at the start.
  await(w.settings->bindUser(std::nullopt));
  EXPECT_FALSE(w.settings->values().dimChecked);
}

// Light or dark chosen on the sign-in screens stays for the account that signs in; an account
// with a mode of its own on this device keeps it unless the person just chose otherwise.
TEST(AppSettings, TheThemeModeOfTheSignInScreensStaysAfterTheSignIn) {
  struct Case {
    const char *what;
    std::optional<const char *> deviceStored;  // the signed-out mode kept from an earlier run
    std::optional<const char *> userStored;    // the account's own mode on this device
    std::optional<ThemeMode> chosenSignedOut;  // chosen on the sign-in screens in this run
    ThemeMode expected;
  };
  // The order of precedence is: chosen in this run, then the account's own mode, then the mode
  // left on the device, then light. A dark left from an earlier run therefore yields to the
  // account's light in the third row, while a dark chosen just now wins over it in the fourth.
  const Case cases[] = {
      {"a new account after dark was chosen", std::nullopt, std::nullopt, ThemeMode::dark, ThemeMode::dark},
      {"a new account on a device left dark", "dark", std::nullopt, std::nullopt, ThemeMode::dark},
      {"an account's own light on a device left dark", "dark", "light", std::nullopt, ThemeMode::light},
      {"an account's own light, dark just chosen", std::nullopt, "light", ThemeMode::dark, ThemeMode::dark},
      {"an account's own dark, light just chosen", "dark", "dark", ThemeMode::light, ThemeMode::light},
      {"nothing chosen anywhere", std::nullopt, std::nullopt, std::nullopt, ThemeMode::light},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SettingsWorld w;
    if (c.deviceStored) w.store.values.insert(QStringLiteral("themeMode"), QString::fromLatin1(*c.deviceStored));
    if (c.userStored) w.store.values.insert(QStringLiteral("themeMode_ann"), QString::fromLatin1(*c.userStored));
    // Loads the stored modes before the choice is made, so that a mode from an earlier run and one
    // chosen in this run stay distinct.
    w.reopen();
    if (c.chosenSignedOut) w.settings->setThemeMode(*c.chosenSignedOut);
    await(w.settings->bindUser(QStringLiteral("ann")));
    EXPECT_EQ(w.settings->values().themeMode, c.expected);
    // It is the account's now: the next sign-in and the next start find it.
    await(w.writer.whenIdle());
    await(w.settings->bindUser(std::nullopt));
    // A reopened world no longer knows what was chosen in the run before, so the mode has to come
    // from the store this time.
    w.reopen();
    await(w.settings->bindUser(QStringLiteral("ann")));
    EXPECT_EQ(w.settings->values().themeMode, c.expected);
  }
}

// Step b throws, and c must still run after it. One failed write may not block those queued behind
// it.
TEST(AppSettings, TheWriteChainKeepsOrderAndGoesOnAfterAFailingStep) {
  InMemoryKeyValueStore store;
  PrefsWriter writer(store);
  QStringList order;
  auto a = writer.write([&](KeyValueStore &) { order << "a"; });
  auto b = writer.write([&](KeyValueStore &) {
    order << "b";
    throw std::runtime_error("disk full");
  });
  auto c = writer.run([&](KeyValueStore &) -> QCoro::Task<> {
    order << "c";
    co_return;
  });
  // Waiting for c is enough to know that a and b have had their turn, since steps run in the order
  // they were queued. The list is captured by reference, so the chain must be idle before the test
  // ends.
  await(std::move(c));
  await(writer.whenIdle());
  EXPECT_EQ(order, (QStringList{"a", "b", "c"}));
}

TEST(AppSettings, TheEarlierDefaultMarkStyleIsMigratedOncePerKeySet) {
  SettingsWorld w;
  // Removing the flag makes the store look as it did before the migration, so that the reload
  // carries it out.
  w.store.values.remove(QStringLiteral("markDefaultsV2"));
  w.store.setValue(QStringLiteral("markStyle"), QStringLiteral("{\"bold\":true}"));
  // Bold alone is the earlier default and is replaced. Ann's style also has italic, so it counts
  // as her own choice and is kept.
  w.store.setValue(QStringLiteral("markStyle_ann"), QStringLiteral("{\"bold\":true,\"italic\":true}"));
  w.reopen();
  EXPECT_EQ(w.settings->values().markStyle, MarkStyle::settingsDefault());
  await(w.settings->bindUser(QStringLiteral("ann")));
  MarkStyle own;
  own.italic = true;
  EXPECT_EQ(w.settings->values().markStyle, own);
  await(w.writer.whenIdle());
  // The bound user's keys get a flag of their own, even though the style stored there was left as
  // it was.
  EXPECT_EQ(w.store.values.value(QStringLiteral("markDefaultsV2_ann")), QStringLiteral("true"));
}

TEST(AppSettings, BackupReminder) {
  SettingsWorld w;
  EXPECT_FALSE(w.settings->backupReminderDue());
  // 30 days are 2,592,000,000 ms, more than a 32-bit int can hold, so the product is computed as
  // long long. The reminder is due at exactly the set number of days.
  w.clock.advance(30LL * 86'400'000);
  EXPECT_TRUE(w.settings->backupReminderDue());
  // Snoozing silences the reminder for seven days, after which it is due again without any new
  // backup.
  w.settings->snoozeBackupReminder();
  EXPECT_FALSE(w.settings->backupReminderDue());
  w.clock.advance(7LL * 86'400'000);
  EXPECT_TRUE(w.settings->backupReminderDue());
  // Zero days switches the reminder off, however long ago the last backup was.
  w.settings->setBackupReminderDays(0);
  EXPECT_FALSE(w.settings->backupReminderDue());
}

TEST(AppSettings, SignupLanguageIsAdoptedOnlyForANewAccount) {
  // The account's metadata, whether a language was already chosen, and the language to take over,
  // if any.
  struct Case {
    std::optional<Json> metadata;
    bool chosen;
    std::optional<QString> expected;
  };
  // A language is adopted only when onboarded is present and false, nothing was chosen yet and the
  // code is accepted. Spaces around it are trimmed, so " nl " gives nl. A missing onboarded flag
  // counts as an existing account, and pl is turned down.
  const std::vector<Case> cases = {
      {Json{{"onboarded", false}, {"lang", " nl "}}, false, QStringLiteral("nl")},
      {Json{{"onboarded", false}, {"lang", "nl"}}, true, std::nullopt},
      {Json{{"lang", "nl"}}, false, std::nullopt},
      {Json{{"onboarded", true}, {"lang", "nl"}}, false, std::nullopt},
      {Json{{"onboarded", false}, {"lang", "pl"}}, false, std::nullopt},
      {std::nullopt, false, std::nullopt},
  };
  for (const Case &c : cases) EXPECT_EQ(signupLanguageToAdopt(c.metadata, c.chosen), c.expected);
}

TEST(AppSettings, ThePinIsAnArgon2idHashWrittenBeforeTheLockFlag) {
  SettingsWorld w;
  auto setting = w.settings->setPin(QStringLiteral("1234"));
  // Called while the PIN is still being set, to show that the flag waits behind the hash. In the
  // other order, a run ending between the two writes would leave the lock on with no PIN to open
  // it.
  w.settings->setAppLockEnabled(true);
  await(std::move(setting));
  await(w.writer.whenIdle());
  ASSERT_EQ(w.store.writes.size(), 2);
  // The encoded hash names its algorithm and version and carries its salt and parameters, so
  // verifying needs nothing else from the store.
  EXPECT_TRUE(w.store.writes[0].startsWith(QStringLiteral("appLockPinHash=$argon2id$v=19$")));
  EXPECT_EQ(w.store.writes[1], QStringLiteral("appLockEnabled=true"));
  EXPECT_TRUE(w.settings->hasPin());
  EXPECT_TRUE(await(w.settings->verifyPin(QStringLiteral(" 1234 "))));
  EXPECT_FALSE(await(w.settings->verifyPin(QStringLiteral("4321"))));
  // Two hashes of one PIN differ: each has its own salt.
  EXPECT_NE(hashPinEncoded(QStringLiteral("1234")), hashPinEncoded(QStringLiteral("1234")));
}

TEST(AppSettings, TheEarlierPinHashIsAcceptedOnceAndReplaced) {
  SettingsWorld w;
  // As another client of the account stores the PIN 2468: SHA-256 of "velantro-pin:2468".
  const QString otherClients = QStringLiteral("d86f6f9b7bfecf9e4ba713d0b1fbcaf15847247bd337e894d49dfcd26bad6bde");
  // This form has no salt, so a PIN always gives the same text and can be compared with a fixed
  // one. Spaces around the PIN are trimmed before hashing.
  EXPECT_EQ(legacyPinHash(QStringLiteral(" 2468 ")), otherClients);
  EXPECT_TRUE(verifyPinEncoded(otherClients, QStringLiteral("2468")));
  w.store.setValue(QStringLiteral("appLockPinHash"), otherClients);
  w.reopen();
  // A wrong PIN leaves the stored hash as it was. Only a successful check supplies the right PIN,
  // from which the new hash can be made.
  EXPECT_FALSE(await(w.settings->verifyPin(QStringLiteral("1357"))));
  EXPECT_TRUE(isLegacyPinHash(*w.settings->values().appLockPinHash));
  EXPECT_TRUE(await(w.settings->verifyPin(QStringLiteral("2468"))));
  await(w.writer.whenIdle());
  // The new hash replaces the old one both in the loaded values and in the store, and the same PIN
  // must pass against it as well.
  EXPECT_TRUE(w.settings->values().appLockPinHash->startsWith(QStringLiteral("$argon2id$")));
  EXPECT_TRUE(w.store.values.value(QStringLiteral("appLockPinHash")).startsWith(QStringLiteral("$argon2id$")));
  EXPECT_TRUE(await(w.settings->verifyPin(QStringLiteral("2468"))));
}

}  // namespace app_settings_test
