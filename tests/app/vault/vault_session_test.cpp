#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "app/backend/backend_client.h"
#include "app/backend/storage_client.h"
#include "app/vault/vault_api.h"
#include "app/vault/vault_errors.h"
#include "app/vault/vault_note_draft.h"
#include "app/vault/vault_session.h"
#include "tests/app/integration/backend_access_fixture.h"

namespace {

class VaultSessionTest : public BackendAccessTest {
 protected:
  void SetUp() override {
    BackendAccessTest::SetUp();
    device = signedUpDevice(QStringLiteral("vera@example.nl"));
    session = std::make_unique<VaultSession>(clock, device->client.get());
  }
  void TearDown() override {
    session.reset();
    device.reset();
    BackendAccessTest::TearDown();
  }
  // The code of the VaultException, "locked" for VaultLockedException, empty when it succeeded.
  template <class T>
  QString failureOf(QCoro::Task<T> &&task) {
    try {
      await(std::move(task));
    } catch (const VaultException &e) {
      return e.code();
    } catch (const VaultLockedException &) {
      return QStringLiteral("lockedOut");
    }
    return {};
  }
  Json keyRow() {
    return server->requestAs(device->userId(), "GET", QStringLiteral("vault_keys?select=*")).second.front();
  }

  std::unique_ptr<AccessDevice> device;
  std::unique_ptr<VaultSession> session;
};

TEST_F(VaultSessionTest, SetupLockUnlockWrongPinsRecoveryAndChangePin) {
  await(session->refresh());
  EXPECT_TRUE(session->loaded());
  EXPECT_FALSE(session->hasVault());

  const QString code = await(session->setup(QStringLiteral("135790")));
  EXPECT_TRUE(session->unlocked());
  const Json row = keyRow();
  EXPECT_EQ(row["salt_pin"].get<std::string>().size(), 24u);
  EXPECT_EQ(row["vk_pin"].get<std::string>().size(), 80u);
  EXPECT_EQ(row["vk_recovery"].get<std::string>().size(), 80u);
  const SealedNote sealed = session->encryptNote(QStringLiteral(" Diary "), Json{{"document", {{"type", "page"}}}});

  session->lock();
  EXPECT_TRUE(session->locked());
  EXPECT_TRUE(session->hasVault());
  try {
    session->decryptNote(sealed.ciphertext, sealed.noteKeyWrapped);
    ADD_FAILURE() << "opened while locked";
  } catch (const VaultException &e) {
    EXPECT_EQ(e.code(), QStringLiteral("locked"));
  }

  EXPECT_EQ(failureOf(session->unlockWithPin(QStringLiteral("000000"))), QStringLiteral("wrong_pin"));
  EXPECT_EQ(failureOf(session->unlockWithPin(QStringLiteral("135790"))), QString());
  EXPECT_EQ(session->decryptNote(sealed.ciphertext, sealed.noteKeyWrapped).title, QStringLiteral("Diary"));

  // A successful unlock clears the count: five wrong PINs are answered, the sixth is locked out,
  // and then even the right PIN waits.
  session->lock();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(failureOf(session->unlockWithPin(QStringLiteral("111111"))), QStringLiteral("wrong_pin"));
  EXPECT_EQ(failureOf(session->unlockWithPin(QStringLiteral("111111"))), QStringLiteral("lockedOut"));
  EXPECT_EQ(failureOf(session->unlockWithPin(QStringLiteral("135790"))), QStringLiteral("lockedOut"));
  EXPECT_TRUE(session->locked());

  // The recovery path knows no attempt count; lower case and spaces around it are fine, a code
  // without its hyphens is not.
  QString squeezed = code;
  squeezed.remove(QLatin1Char('-'));
  EXPECT_EQ(failureOf(session->unlockWithRecovery(squeezed)), QStringLiteral("wrong_recovery"));
  EXPECT_EQ(failureOf(session->unlockWithRecovery(QStringLiteral("  ") + code.toLower() + QStringLiteral(" "))), QString());
  EXPECT_TRUE(session->unlocked());

  await(session->changePin(QStringLiteral("246802")));
  EXPECT_EQ(keyRow()["vk_recovery"], row["vk_recovery"]);
  session->lock();
  EXPECT_EQ(failureOf(session->unlockWithPin(QStringLiteral("135790"))), QStringLiteral("wrong_pin"));
  EXPECT_EQ(failureOf(session->unlockWithPin(QStringLiteral("246802"))), QString());
  session->lock();
  EXPECT_EQ(failureOf(session->unlockWithRecovery(code)), QString());

  const QString newCode = await(session->regenerateRecovery());
  session->lock();
  EXPECT_EQ(failureOf(session->unlockWithRecovery(code)), QStringLiteral("wrong_recovery"));
  EXPECT_EQ(failureOf(session->unlockWithRecovery(newCode)), QString());
  EXPECT_EQ(session->decryptNote(sealed.ciphertext, sealed.noteKeyWrapped).title, QStringLiteral("Diary"));
}

TEST_F(VaultSessionTest, WithoutAKeyRowEveryUnlockSaysNoVault) {
  EXPECT_EQ(failureOf(session->unlockWithPin(QStringLiteral("123456"))), QStringLiteral("no_vault"));
  EXPECT_EQ(failureOf(session->unlockWithRecovery(QStringLiteral("AAAA-AAAA-AAAA-AAAA-AAAA"))), QStringLiteral("no_vault"));
  EXPECT_EQ(failureOf(session->changePin(QStringLiteral("123456"))), QStringLiteral("locked"));
  EXPECT_EQ(failureOf(session->regenerateRecovery()), QStringLiteral("locked"));
}

TEST_F(VaultSessionTest, LocksAfterTheIdleMinutesOnlyWithoutActivity) {
  await(session->setup(QStringLiteral("135790")));
  clock.advance(4 * 60'000);
  session->touch();
  clock.advance(4 * 60'000);
  EXPECT_TRUE(session->unlocked());
  QSignalSpy changed(session.get(), &VaultSession::changed);
  clock.advance(60'000);
  EXPECT_TRUE(session->locked());
  EXPECT_FALSE(changed.isEmpty());

  // A new length while unlocked restarts the timer; 0 switches idle locking off; while locked
  // the length is only stored.
  await(session->unlockWithPin(QStringLiteral("135790")));
  clock.advance(60'000);
  session->setIdleMinutes(2);
  clock.advance(119'000);
  EXPECT_TRUE(session->unlocked());
  clock.advance(1'000);
  EXPECT_TRUE(session->locked());
  session->setIdleMinutes(0);
  EXPECT_FALSE(session->idleTimerRunning());
  await(session->unlockWithPin(QStringLiteral("135790")));
  EXPECT_FALSE(session->idleTimerRunning());
  clock.advance(24 * 3600'000);
  EXPECT_TRUE(session->unlocked());
  session->reset();
  EXPECT_FALSE(session->loaded());
  EXPECT_TRUE(session->locked());
}

TEST_F(VaultSessionTest, NotesAndFilesAreReKeyedOnEverySealAndOpenAgain) {
  await(session->setup(QStringLiteral("135790")));
  const Json content = Json::parse(R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"a"}]},
    "children":[{"type":"paragraph","data":{"delta":[{"insert":"b"}]}}]}]}})");
  const SealedNote one = session->encryptNote(QStringLiteral("T"), content);
  const SealedNote two = session->encryptNote(QStringLiteral("T"), content);
  EXPECT_NE(one.ciphertext, two.ciphertext);
  EXPECT_NE(one.noteKeyWrapped, two.noteKeyWrapped);
  for (const SealedNote &s : {one, two}) {
    const OpenedNote opened = session->decryptNote(s.ciphertext, s.noteKeyWrapped);
    EXPECT_EQ(opened.title, QStringLiteral("T"));
    EXPECT_EQ(opened.content, content);
  }
  EXPECT_EQ(VaultSession::plainText(content), QStringLiteral("a\nb"));
  EXPECT_EQ(VaultSession::plainText(Json{{"markdown", "# a"}}), QString());

  const SealedBytes file = session->encryptBytes("picture bytes");
  EXPECT_EQ(file.bytes.size(), 13 + 28);
  EXPECT_EQ(session->decryptBytes(file.bytes, file.keyWrapped), QByteArray("picture bytes"));
}

TEST_F(VaultSessionTest, TheSameFileAttachedTwiceKeepsBothOpenable) {
  await(session->setup(QStringLiteral("135790")));
  VaultApi &api = session->api();
  const SealedNote note = session->encryptNote(QStringLiteral("Scans"), Json::object());
  const QString noteId = await(api.createVaultNote(note.ciphertext, note.noteKeyWrapped));
  const QString hash = QStringLiteral("0cc175b9c0f1b6a831c399e269772661");
  QStringList paths;
  QList<SealedBytes> uploads;
  for (int i = 0; i < 2; ++i) {
    const SealedBytes sealed = session->encryptBytes("a");
    uploads << sealed;
    paths << await(api.uploadEncryptedAttachment(sealed.bytes, QStringLiteral("a.txt"), hash, sealed.keyWrapped,
                                                 QStringLiteral("text/plain"), noteId));
  }
  EXPECT_NE(paths[0], paths[1]);
  for (const QString &path : paths) {
    EXPECT_TRUE(path.startsWith(device->userId() + QStringLiteral("/vault/") + hash)) << path.toStdString();
    const auto wrapped = await(api.attachmentKeyWrapped(path));
    ASSERT_TRUE(wrapped.has_value());
    EXPECT_EQ(session->decryptBytes(await(api.downloadAttachment(path)), *wrapped), QByteArray("a"));
  }
  EXPECT_FALSE(await(api.attachmentKeyWrapped(QStringLiteral("nobody/plain.png"))).has_value());

  const Json rows = await(api.fetchVaultNotes());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows.front()["id"], Json(toStd(noteId)));
  const Json stored = server->requestAs(device->userId(), "GET", QStringLiteral("notes?select=title,content,search_text&id=eq.") + noteId)
                          .second.front();
  EXPECT_EQ(stored["title"], Json(VaultApi::placeholderTitle));
  EXPECT_EQ(stored["content"], Json::object());
}

// Notes kept for a later connection outlive the session that kept them (the app quit or crashed
// while offline), stored sealed only, until they reach the server or a save of the note itself
// overtakes them.
TEST_F(VaultSessionTest, KeptNotesOutliveTheSessionUntilSentOrOvertaken) {
  struct Case {
    const char *name;
    bool newNote;
    bool overtaken;
  };
  const Json typedContent = Json::parse(
      R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"kept words"}]}}]}})");
  int n = 0;
  for (const Case c : {Case{"a new note is sent", true, false}, Case{"an edit is sent", false, false},
                       Case{"an edit is overtaken by a save", false, true}}) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<AccessDevice> dev = signedUpDevice(QStringLiteral("kept%1@example.nl").arg(++n));
    auto kept = std::make_unique<VaultSession>(clock, dev->client.get(), &dev->store);
    await(kept->setup(QStringLiteral("135790")));
    std::optional<QString> noteId;
    std::optional<QString> base;
    if (!c.newNote) {
      const SealedNote first = kept->encryptNote(QStringLiteral("Plans"), Json::object());
      const VaultRowStamp created = await(kept->api().createStampedVaultNote(first.ciphertext, first.noteKeyWrapped));
      noteId = created.id;
      base = created.updatedAt;
    }
    const SealedNote typed = kept->encryptNote(QStringLiteral("Plans"), typedContent);
    const SealedNote savedLater = kept->encryptNote(QStringLiteral("Plans"), typedContent);
    server->setRefuseConnections(true);
    kept->keepUnsent(noteId, typed, base);
    kept->lock();
    kept.reset();

    bool storedSealed = false;
    for (const QString &value : dev->store.values()) {
      EXPECT_FALSE(value.contains(QStringLiteral("kept words")));
      EXPECT_FALSE(value.contains(QStringLiteral("Plans")));
      storedSealed = storedSealed || value.contains(typed.ciphertext);
    }
    EXPECT_TRUE(storedSealed);

    // The next run, still offline: the refresh fails, the kept note is back all the same.
    VaultSession again(clock, dev->client.get(), &dev->store);
    await(again.refresh());
    ASSERT_EQ(again.unsentCount(), 1);
    if (noteId) { EXPECT_EQ(again.newestForm(*noteId, {}).sealed.ciphertext, typed.ciphertext); }

    server->setRefuseConnections(false);
    if (c.overtaken) {
      // A save of the note itself reached the server.
      again.noteWritten(*noteId, savedLater, QString(), again.sealedForWriting(noteId, savedLater));
    } else {
      // A request made as the server comes back can still share the refused connection attempt
      // of one made just before; the next try goes out on a new one, as at the next connection.
      for (int tries = 0; tries < 5 && again.unsentCount() > 0; ++tries) await(again.sendUnsent());
      const Json rows = await(again.api().fetchVaultNotes());
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_EQ(rows.front()["ciphertext"], Json(toStd(typed.ciphertext)));
    }
    EXPECT_EQ(again.unsentCount(), 0);
    for (const QString &value : dev->store.values()) EXPECT_FALSE(value.contains(typed.ciphertext));
    VaultSession third(clock, dev->client.get(), &dev->store);
    await(third.refresh());
    EXPECT_EQ(third.unsentCount(), 0);
  }
}

// A kept edit replaces its row only while no other device changed the row: a row another device
// changed meanwhile, or one moved out of the vault, keeps what it holds, and the edit arrives as a
// vault note of its own, reported once. A row this device wrote itself is no other device's change:
// it holds the edit already (the answer was lost), an earlier form of it (the edit names the row as
// it was before that went out) or a later one (a save of the note crossed the send).
TEST_F(VaultSessionTest, AKeptEditNeverOverwritesARowThatChangedMeanwhile) {
  enum class Meanwhile { nothing, editedElsewhere, movedOut, sentBeforeItsAnswerCame, earlierFormSentHere, savedHereAsItWent };
  struct Case {
    const char *name;
    Meanwhile meanwhile;
    const char *texts;  // the vault's notes afterwards, "title: text", sorted
    int copies;         // messages about edits kept as notes of their own
  };
  const auto content = [](const char *text) {
    Json doc = Json::parse(R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":""}]}}]}})");
    doc["document"]["children"][0]["data"]["delta"][0]["insert"] = text;
    return doc;
  };
  const Json otherContent = content("other words");
  int n = 0;
  for (const Case c : {Case{"row unchanged: overwritten", Meanwhile::nothing, "Plans: kept words", 0},
                       Case{"row changed by another device: both kept", Meanwhile::editedElsewhere,
                            "Plans (kopie): kept words | Plans: other words", 1},
                       Case{"row moved out of the vault: plain row untouched", Meanwhile::movedOut, "Plans (kopie): kept words", 1},
                       Case{"row holds the edit already", Meanwhile::sentBeforeItsAnswerCame, "Plans: kept words", 0},
                       Case{"row holds an earlier form sent from here", Meanwhile::earlierFormSentHere, "Plans: kept words", 0},
                       Case{"a save from here crossed the send", Meanwhile::savedHereAsItWent, "Plans: saved words", 0}}) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<AccessDevice> dev = signedUpDevice(QStringLiteral("conflict%1@example.nl").arg(++n));
    VaultSession vault(clock, dev->client.get(), &dev->store);
    vault.setCopyTitle([](const QString &title) { return title + QStringLiteral(" (kopie)"); });
    QSignalSpy copies(&vault, &VaultSession::unsentKeptAsCopies);
    await(vault.setup(QStringLiteral("135790")));
    const SealedNote first = vault.encryptNote(QStringLiteral("Plans"), Json::object());
    const VaultRowStamp created = await(vault.api().createStampedVaultNote(first.ciphertext, first.noteKeyWrapped));

    // Typed offline on the row as created; what happened meanwhile is on the server before the
    // connection comes back.
    const SealedNote typed = vault.encryptNote(QStringLiteral("Plans"), content("kept words"));
    clock.advance(1000);
    switch (c.meanwhile) {
      case Meanwhile::editedElsewhere: {
        const SealedNote other = vault.encryptNote(QStringLiteral("Plans"), otherContent);
        await(vault.api().updateVaultNote(created.id, other.ciphertext, other.noteKeyWrapped));
        break;
      }
      case Meanwhile::movedOut:
        await(vault.api().moveOutOfVault(created.id, otherContent, std::nullopt, QStringLiteral("other words"),
                                         QStringLiteral("Plans")));
        break;
      case Meanwhile::sentBeforeItsAnswerCame:
        await(vault.api().updateVaultNote(created.id, typed.ciphertext, typed.noteKeyWrapped));
        break;
      case Meanwhile::earlierFormSentHere:
        vault.keepUnsent(created.id, vault.encryptNote(QStringLiteral("Plans"), content("kept")), created.updatedAt);
        EXPECT_TRUE(QTest::qWaitFor([&] { return vault.unsentCount() == 0; }));
        break;
      default:
        break;
    }
    if (c.meanwhile != Meanwhile::savedHereAsItWent) {
      vault.keepUnsent(created.id, typed, created.updatedAt);
    } else {
      // The edit is kept, its first try refused; the note is opened in that form and saved, and
      // the save's answer is on its way when the kept edit goes out.
      const int patches = countRequests("PATCH", QStringLiteral("/rest/v1/notes"));
      server->failRoute("PATCH", QStringLiteral("/rest/v1/notes"), 503, Json(), 1);
      vault.keepUnsent(created.id, typed, created.updatedAt);
      ASSERT_TRUE(
          QTest::qWaitFor([&] { return countRequests("PATCH", QStringLiteral("/rest/v1/notes")) == patches + 1; }));
      await(vault.api().fetchVaultNotes());
      VaultNoteDraft draft(vault, clock, created.id, typed.ciphertext, typed.noteKeyWrapped, created.updatedAt);
      const Json saved = content("saved words");
      draft.setContentReader([&] { return std::optional<Json>(saved); });
      draft.contentChanged();
      server->delayRoute("PATCH", QStringLiteral("/rest/v1/notes"), 5000, 1);
      clock.advance(VaultNoteDraft::saveDelayMs);
      ASSERT_TRUE(
          QTest::qWaitFor([&] { return countRequests("PATCH", QStringLiteral("/rest/v1/notes")) == patches + 2; }));
      await(vault.sendUnsent());
      clock.advance(5000);
      ASSERT_TRUE(QTest::qWaitFor([&] { return !draft.saving(); }));
      EXPECT_FALSE(draft.dirty());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return vault.unsentCount() == 0; }));

    // Every vault note's title and first line, as the vault opens them.
    QStringList vaultTexts;
    for (const Json &row : await(vault.api().fetchVaultNotes())) {
      const OpenedNote opened = vault.decryptNote(fromStd(row["ciphertext"].get<std::string>()),
                                                  fromStd(row["note_key_wrapped"].get<std::string>()));
      vaultTexts << opened.title + QStringLiteral(": ") + VaultSession::plainText(opened.content);
    }
    vaultTexts.sort();
    EXPECT_EQ(vaultTexts.join(QStringLiteral(" | ")).toStdString(), c.texts);
    EXPECT_EQ(copies.count(), c.copies);
    if (c.copies == 1 && !copies.isEmpty()) {
      EXPECT_EQ(copies.front().front().toStringList(), QStringList({QStringLiteral("Plans")}));
    }
    if (c.meanwhile == Meanwhile::movedOut) {
      const Json plain = server->requestAs(dev->userId(), "GET",
                                           QStringLiteral("notes?select=is_vault,ciphertext,content&id=eq.") + created.id)
                             .second.front();
      EXPECT_EQ(plain["is_vault"], Json(false));
      EXPECT_TRUE(plain["ciphertext"].is_null());
      EXPECT_EQ(plain["content"], otherContent);
    }
  }
}


// A change made outside the vault to a note another device moved in: a vault note of its own beside
// the note, which keeps its text; nothing when the note holds that text; one note however often it
// is tried (an earlier try's answer lost); none while locked.
TEST_F(VaultSessionTest, AChangeMadeOutsideTheVaultGoesBesideItsNoteOnce) {
  enum class Note { holdsOtherText, holdsTheChange, doesNotOpen };
  const struct {
    const char *name;
    Note note;
    std::optional<QString> answer;
    const char *texts;  // the vault's notes afterwards, "title: text", sorted ("?" for one that does not open)
  } cases[] = {
      {"the note holds other text", Note::holdsOtherText, QStringLiteral("Plan (kopie)"),
       "Plan (kopie): Monday and Tuesday | Plan: Monday"},
      {"the note holds the change", Note::holdsTheChange, std::nullopt, "Plan: Monday and Tuesday"},
      {"the note does not open", Note::doesNotOpen, QStringLiteral("Plan (kopie)"),
       "? | Plan (kopie): Monday and Tuesday"},
  };
  const auto paragraph = [](const char *text) {
    Json doc = Json::parse(
        R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":""}]}}]}})");
    doc["document"]["children"][0]["data"]["delta"][0]["insert"] = text;
    return doc;
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<AccessDevice> dev = signedUpDevice(QStringLiteral("outside%1@example.nl").arg(++n));
    VaultSession vault(clock, dev->client.get());
    vault.setCopyTitle([](const QString &title) { return title + QStringLiteral(" (kopie)"); });
    await(vault.setup(QStringLiteral("135790")));
    const SealedNote moved = vault.encryptNote(
        QStringLiteral("Plan"), paragraph(c.note == Note::holdsTheChange ? "Monday and Tuesday" : "Monday"));
    const QString noteId = await(vault.api().createVaultNote(moved.ciphertext, moved.noteKeyWrapped));
    if (c.note == Note::doesNotOpen)
      server->updateAs(dev->userId(), QStringLiteral("notes"), QStringLiteral("id=eq.") + noteId,
                       Json{{"ciphertext", "bm90IGEgc2VhbGVkIG5vdGU="}});
    const QString copyId = VaultSession::newNoteIdentifier();

    const auto saveChange = [&] {
      const Json change = paragraph("Monday and Tuesday");
      return await(vault.saveOutsideChangeAsCopy(noteId, copyId, QStringLiteral("Plan"), change));
    };
    vault.lock();
    EXPECT_THROW(saveChange(), VaultException);
    await(vault.unlockWithPin(QStringLiteral("135790")));
    for (int attempt = 0; attempt < 2; ++attempt) EXPECT_EQ(saveChange(), c.answer);

    QStringList texts;
    for (const Json &row : await(vault.api().fetchVaultNotes())) {
      try {
        const OpenedNote opened = vault.decryptNote(fromStd(row["ciphertext"].get<std::string>()),
                                                    fromStd(row["note_key_wrapped"].get<std::string>()));
        texts << opened.title + QStringLiteral(": ") + VaultSession::plainText(opened.content);
      } catch (const std::exception &) {
        texts << QStringLiteral("?");
      }
    }
    texts.sort();
    EXPECT_EQ(texts.join(QStringLiteral(" | ")).toStdString(), c.texts);
  }
}

}  // namespace
