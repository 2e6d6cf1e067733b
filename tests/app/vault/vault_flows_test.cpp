/*
 * Takes notes through the vault against the test server: drafts that save themselves, the setup
 * and unlock screens, and moves in and out. Each fixture test starts with an account without a
 * vault, so setup comes first and leaves the session unlocked for sealing. Results are checked on
 * the raw rows of the server and by opening them again through the session, which needs the vault
 * unlocked. Timers run on the fixture's clock and move when a test advances it, while requests
 * finish on the real event loop, hence the waits with qWaitFor.
 */
#include <QCryptographicHash>
#include <QTest>
#include <gtest/gtest.h>

#include "app/l10n/app_localizations.h"
#include "app/page/editor_page.h"
#include "engine/l10n/locale_id.h"
#include "app/l10n/lookup_app_localizations.h"
#include "app/vault/vault_api.h"
#include "app/vault/vault_errors.h"
#include "app/vault/vault_moves.h"
#include "app/vault/vault_note_draft.h"
#include "app/vault/vault_screen_controller.h"
#include "app/vault/vault_session.h"
#include "tests/app/integration/backend_access_fixture.h"

namespace {

// Builds a page with one paragraph for each text. Tests compare whole documents as JSON, so a key
// added or left out here has to match on both sides of the comparison.
Json paragraphs(std::initializer_list<const char *> texts) {
  Json children = Json::array();
  for (const char *t : texts)
    children.push_back(Json{{"type", "paragraph"}, {"data", {{"delta", Json::array({Json{{"insert", t}}})}}}, {"children", Json::array()}});
  return Json{{"document", {{"type", "page"}, {"data", Json::object()}, {"children", children}}}};
}

// One signed-up device with its own vault session. The session uses the device's client through a
// plain pointer and the clock of the base class, so it is made after both and has to go before
// them.
class VaultFlowsTest : public BackendAccessTest {
 protected:
  void SetUp() override {
    BackendAccessTest::SetUp();
    device = signedUpDevice(QStringLiteral("vera@example.nl"));
    session = std::make_unique<VaultSession>(clock, device->client.get());
    english = lookupAppLocalizations(LocaleId(QStringLiteral("en")));
  }
  void TearDown() override {
    // The session goes first because it still points at the device's client.
    session.reset();
    device.reset();
    BackendAccessTest::TearDown();
  }
  // Reads the row as the server holds it, past the session and its key, so sealed columns are seen
  // as stored. No matching row gives a null Json.
  Json serverNote(const QString &id) {
    const Json rows = server->requestAs(device->userId(), "GET", QStringLiteral("notes?select=*&id=eq.") + id).second;
    return rows.empty() ? Json() : rows.front();
  }
  // Seals and stores a note without a draft. The session must be unlocked, since sealing needs the
  // vault's key.
  QString createSealed(const QString &title, const Json &content) {
    const SealedNote sealed = session->encryptNote(title, content);
    return await(session->api().createVaultNote(sealed.ciphertext, sealed.noteKeyWrapped));
  }
  // Opens what the server holds now, not what a draft remembers. It needs an unlocked session and
  // a row that is still sealed: once a note has left the vault its ciphertext is null, and reading
  // that as a string throws.
  OpenedNote openedOnServer(const QString &id) {
    const Json row = serverNote(id);
    return session->decryptNote(fromStd(row["ciphertext"].get<std::string>()), fromStd(row["note_key_wrapped"].get<std::string>()));
  }

  std::unique_ptr<AccessDevice> device;
  std::unique_ptr<VaultSession> session;
  std::unique_ptr<AppLocalizations> english;
};

TEST(VaultNoteDraftRules, ADocumentOfEmptyParagraphsAloneIsEmpty) {
  const Json page = Json{{"type", "page"}};
  struct Case {
    const char *name;
    Json content;
    bool empty;
  };
  auto doc = [](Json children) { return Json{{"document", {{"type", "page"}, {"children", children}}}}; };
  const Json emptyParagraph = Json{{"type", "paragraph"}, {"data", {{"delta", Json::array()}}}};
  // Paragraphs count by their text with spaces trimmed, so two empty ones or one holding "  " are
  // still empty. A block of another type counts as content even without any text, and one divider
  // beside an empty paragraph is enough to keep the note.
  const Case cases[] = {
      {"no content yet", Json::object(), true},
      {"one empty paragraph", doc(Json::array({emptyParagraph})), true},
      {"no blocks", doc(Json::array()), true},
      {"text", paragraphs({"a"}), false},
      {"only a divider", doc(Json::array({Json{{"type", "divider"}}})), false},
      {"only a formula", doc(Json::array({Json{{"type", "math_equation"}, {"data", {{"formula", "x^2"}}}}})), false},
      {"only a picture", doc(Json::array({Json{{"type", "image"}, {"data", {{"url", "a.png"}}}}})), false},
      {"only a board", doc(Json::array({Json{{"type", "board"}}})), false},
      {"two empty paragraphs", doc(Json::array({emptyParagraph, emptyParagraph})), true},
      {"spaces only", doc(Json::array({emptyParagraph, Json{{"type", "paragraph"}, {"data", {{"delta", Json::array({Json{{"insert", "  "}}})}}}}})), true},
      {"an empty paragraph and a divider", doc(Json::array({emptyParagraph, Json{{"type", "divider"}}})), false},
      {"empty Markdown", Json{{"markdown", ""}}, true},
      {"Markdown", Json{{"markdown", "# a"}}, false},
  };
  for (const Case &c : cases) EXPECT_EQ(VaultNoteDraft::isEmptyContent(c.content), c.empty) << c.name;
}

TEST_F(VaultFlowsTest, ANoteThatDoesNotOpenIsNeverSavedOver) {
  await(session->setup(QStringLiteral("135790")));
  const QString id = createSealed(QStringLiteral("Kept"), paragraphs({"kept words"}));
  const Json before = serverNote(id);
  QString damaged = fromStd(before["ciphertext"].get<std::string>());
  // Swapping A and B makes sure the character really changes, while the text keeps its length and
  // stays within the base64 alphabet.
  damaged[20] = damaged[20] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
  // First the ciphertext is damaged with its proper wrapped key, then the wrapped key is missing
  // as well; both have to leave the draft failed.
  for (const QString &wrapped : {fromStd(before["note_key_wrapped"].get<std::string>()), QString()}) {
    VaultNoteDraft draft(*session, clock, id, damaged, wrapped);
    EXPECT_TRUE(draft.failed());
    draft.setContentReader([] { return std::optional<Json>(paragraphs({"typed over"})); });
    draft.setTitle(QStringLiteral("typed"));
    draft.contentChanged();
    // Two seconds is well past the one-second delay of the save timer, so a save that was
    // scheduled would have run by now; flush then asks for one outright.
    clock.advance(2000);
    await(draft.flush());
    EXPECT_EQ(serverNote(id)["ciphertext"], before["ciphertext"]);
  }
  // The undamaged row still opens, which shows that the damage was in the draft's copy alone.
  EXPECT_EQ(openedOnServer(id).title, QStringLiteral("Kept"));
}

// The opened content goes to the editor that shows it; when that editor cannot say what it holds,
// neither the timer, `flush` nor the lock writes anything in its place.
TEST_F(VaultFlowsTest, ANoteWhoseEditorCannotBeReadIsNotSavedOver) {
  await(session->setup(QStringLiteral("135790")));
  const QString id = createSealed(QStringLiteral("Kept"), paragraphs({"kept words"}));
  const Json before = serverNote(id);
  VaultNoteDraft draft(*session, clock, id, fromStd(before["ciphertext"].get<std::string>()),
                       fromStd(before["note_key_wrapped"].get<std::string>()));
  // Stands for the editor's answer: nullopt means that it cannot say what it holds. The reader
  // captures it by reference, so setting it later changes what the draft reads.
  std::optional<Json> shown;
  // Handing over does two things: it returns the opened content and makes the given function the
  // source for later saves.
  EXPECT_EQ(draft.handOverContent([&] { return shown; }), paragraphs({"kept words"}));
  draft.setTitle(QStringLiteral("Renamed"));
  clock.advance(2000);
  // The new title alone is not written either. The flush reports false and the draft stays dirty,
  // so the change is kept for a later try.
  EXPECT_FALSE(await(draft.flush()));
  EXPECT_TRUE(draft.dirty());
  session->lock();
  // Locking may start a last save that ends later on the event loop; the row is compared once that
  // is over.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !draft.saving(); }));
  EXPECT_EQ(serverNote(id)["ciphertext"], before["ciphertext"]);

  await(session->unlockWithPin(QStringLiteral("135790")));
  // The same draft goes on after the unlock. Now that the reader answers, one flush writes the
  // title changed earlier together with the content.
  shown = paragraphs({"kept words", "and more"});
  EXPECT_TRUE(await(draft.flush()));
  EXPECT_EQ(openedOnServer(id).content, *shown);
  EXPECT_EQ(openedOnServer(id).title, QStringLiteral("Renamed"));
}

TEST_F(VaultFlowsTest, ANewNoteIsMadeOneSecondAfterTheLastChangeOnlyWhenSomethingIsInIt) {
  await(session->setup(QStringLiteral("135790")));
  // No note id means a note that does not exist on the server yet; its first save creates it.
  VaultNoteDraft draft(*session, clock, std::nullopt, QString(), QString());
  Json content = paragraphs({""});
  draft.setContentReader([&] { return std::optional<Json>(content); });
  QStringList savedIds;
  QObject::connect(&draft, &VaultNoteDraft::saved, [&](const QString &id) { savedIds << id; });
  draft.setTitle(QStringLiteral("   "));
  draft.contentChanged();
  // A title of spaces over an empty paragraph leaves nothing to save. That counts as success, so
  // flush gives true although no note is made.
  EXPECT_TRUE(await(draft.flush()));
  EXPECT_FALSE(draft.noteId().has_value());

  content = Json{{"document", {{"type", "page"}, {"children", Json::array({Json{{"type", "divider"}}})}}}};
  // Each change starts the one-second delay afresh. Twenty rounds of 900 ms add up to 18 seconds
  // without a save, because no single pause reaches 1000 ms.
  for (int i = 0; i < 20; ++i) {
    draft.contentChanged();
    clock.advance(900);
  }
  EXPECT_FALSE(draft.noteId().has_value());
  // 900 ms have passed since the last change, and these 100 complete the second.
  clock.advance(100);
  ASSERT_TRUE(QTest::qWaitFor([&] { return draft.noteId().has_value(); }));
  ASSERT_TRUE(draft.noteId().has_value());
  // One entry in the list means that the note was created and reported once, not once for each
  // change.
  EXPECT_EQ(savedIds, QStringList{*draft.noteId()});
  EXPECT_EQ(openedOnServer(*draft.noteId()).content, content);
}

TEST_F(VaultFlowsTest, EditsPendingWhenTheVaultLocksAreSealedBeforeTheKeyGoes) {
  await(session->setup(QStringLiteral("135790")));
  const QString id = createSealed(QStringLiteral("Plan"), paragraphs({"old"}));
  const Json row = serverNote(id);
  VaultNoteDraft draft(*session, clock, id, fromStd(row["ciphertext"].get<std::string>()),
                       fromStd(row["note_key_wrapped"].get<std::string>()), fromStd(row["updated_at"].get<std::string>()));
  draft.setContentReader([] { return std::optional<Json>(paragraphs({"typed just before"})); });
  draft.contentChanged();
  // 300 ms is less than the save delay, so the timer has not fired and the edit exists in the
  // editor alone when the lock comes.
  clock.advance(300);
  session->lock();
  // The text is sealed while the key is still there, but the request that carries it ends after
  // the lock, so the test waits for it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !draft.saving(); }));
  // Unlocking serves to read the result; the save itself did not need it.
  await(session->unlockWithPin(QStringLiteral("135790")));
  EXPECT_EQ(openedOnServer(id).content, paragraphs({"typed just before"}));
  EXPECT_FALSE(draft.dirty());
}

TEST_F(VaultFlowsTest, SetupAndUnlockViewsSayWhatWentWrong) {
  VaultScreenController screen(*session, [this]() -> const AppLocalizations & { return *english; });
  // The screen learns from this refresh that the account has no vault yet, and so shows setup
  // instead of unlock.
  await(session->refresh());
  EXPECT_EQ(screen.body(), VaultScreenController::Body::setup);
  // Setup asks for the PIN twice. The first entry gives no code and turns to confirming; a second
  // that differs sets the error and returns to the first step, so both entries have to be made
  // again.
  EXPECT_FALSE(await(screen.setupPinEntered(QStringLiteral("111111"))).has_value());
  EXPECT_TRUE(screen.setupConfirming());
  EXPECT_FALSE(await(screen.setupPinEntered(QStringLiteral("222222"))).has_value());
  EXPECT_EQ(screen.setupError(), QStringLiteral("The codes do not match"));
  EXPECT_FALSE(screen.setupConfirming());
  await(screen.setupPinEntered(QStringLiteral("135790")));
  // Two equal entries create the vault and give the recovery code. The test keeps it, as it is the
  // way in after the lockout below.
  const std::optional<QString> code = await(screen.setupPinEntered(QStringLiteral("135790")));
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(code->size(), 24);
  EXPECT_EQ(screen.body(), VaultScreenController::Body::unlocked);
  // The list is fetched after the unlock; until then items is nullopt, which differs from a vault
  // that has been read and is empty.
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen.items().has_value(); }));
  EXPECT_EQ(screen.items()->size(), 0);

  session->lock();
  EXPECT_EQ(screen.body(), VaultScreenController::Body::unlock);
  struct Step {
    QString pin;
    QString error;
  };
  // Setting the vault up peppered one key already: four wrong PINs, then the backend's lockout.
  const Step steps[] = {{QStringLiteral("000000"), QStringLiteral("Wrong code")}, {QStringLiteral("000001"), QStringLiteral("Wrong code")},
                        {QStringLiteral("000002"), QStringLiteral("Wrong code")}, {QStringLiteral("000003"), QStringLiteral("Wrong code")},
                        {QStringLiteral("135790"), QStringLiteral("Too many attempts. Try again later.")}};
  // The last step enters the right PIN and is still refused, so its message comes from the lockout
  // and not from a failed unwrap. After every step the busy flag must be down again, or the view
  // would stay blocked.
  for (const Step &step : steps) {
    await(screen.unlockPinEntered(step.pin));
    EXPECT_EQ(screen.unlockError(), step.error) << step.pin.toStdString();
    EXPECT_FALSE(screen.unlockBusy());
  }
  // This has the shape of a real code, 24 characters with hyphens in place, but belongs to no
  // vault. The true code then opens the vault although the PIN is still locked out.
  await(screen.unlockWithRecovery(QStringLiteral("AAAA-AAAA-AAAA-AAAA-AAAA")));
  EXPECT_EQ(screen.unlockError(), QStringLiteral("Invalid recovery code"));
  await(screen.unlockWithRecovery(*code));
  EXPECT_EQ(screen.body(), VaultScreenController::Body::unlocked);
}

TEST_F(VaultFlowsTest, MovingOutTurnsSealedFilesIntoOrdinaryAttachmentsAndRewritesTheirReferences) {
  await(session->setup(QStringLiteral("135790")));
  VaultNoteDraft draft(*session, clock, std::nullopt, QString(), QString());
  draft.setTitle(QStringLiteral("Scans"));
  const QByteArray picture("png bytes of a receipt");
  // The draft has no note yet when the file is uploaded. An id must exist afterwards, so the
  // upload creates the note first.
  const AttachmentUploadResult uploaded = await(draft.uploadAttachment(picture, QStringLiteral("receipt.png"), QStringLiteral("image/png")));
  ASSERT_TRUE(draft.noteId().has_value());
  // Reading through the draft gives the plain picture back, although it is stored sealed.
  EXPECT_EQ(await(draft.resolveBytes(uploaded.storagePath)), std::optional<QByteArray>(picture));
  Json fileBlock = Json::object();
  // The block refers to the file by its storage path, which is the reference that the move has to
  // rewrite.
  fileBlock["type"] = "file";
  fileBlock["data"] = Json{{"storage_path", toStd(uploaded.storagePath)}, {"name", "receipt.png"}};
  Json page = Json::object();
  page["type"] = "page";
  page["children"] = Json::array({fileBlock});
  const Json content = Json{{"document", page}};
  draft.setContentReader([&] { return std::optional<Json>(content); });
  draft.contentChanged();
  // The move works on the row as stored, so the block must have been saved before that row is
  // read.
  ASSERT_TRUE(await(draft.flush()));
  const QString id = *draft.noteId();
  const Json row = serverNote(id);

  const Json folder = server->insertAs(device->userId(), "folders", Json{{"name", "Paperwork"}}).front();
  await(openNoteOutOfVault(*session, id, fromStd(row["ciphertext"].get<std::string>()),
                           fromStd(row["note_key_wrapped"].get<std::string>()), fromStd(folder["id"].get<std::string>())));
  const Json out = serverNote(id);
  EXPECT_EQ(out["is_vault"], false);
  EXPECT_EQ(out["title"], Json("Scans"));
  EXPECT_EQ(out["folder_id"], folder["id"]);
  EXPECT_TRUE(out["ciphertext"].is_null());
  const std::string newPath = out["content"]["document"]["children"][0]["data"]["storage_path"].get<std::string>();
  // The ordinary file gets a path of its own; the block and the attachment row both have to name
  // it, or the note would point at the sealed file.
  EXPECT_NE(newPath, toStd(uploaded.storagePath));
  const Json attachment =
      server->requestAs(device->userId(), "GET", QStringLiteral("attachments?select=*&note_id=eq.") + id).second.front();
  EXPECT_EQ(attachment["storage_path"], Json(newPath));
  EXPECT_TRUE(attachment["key_wrapped"].is_null());
  // The size is that of the plain picture, 22 bytes, and not that of its longer sealed form.
  EXPECT_EQ(attachment["size_bytes"], Json(int64_t(picture.size())));
  // This download does no opening, so equal bytes show that the file is now stored in the clear.
  EXPECT_EQ(await(session->api().downloadAttachment(fromStd(newPath))), picture);
  EXPECT_TRUE(await(session->api().fetchVaultNotes()).empty());
}

TEST_F(VaultFlowsTest, MovingInSealsWhatTheServerHolds) {
  await(session->setup(QStringLiteral("135790")));
  // "secret" stands in both the content and the search text, so a copy left in either column is
  // found below.
  const Json note = server->insertAs(device->userId(), "notes", Json{{"title", "Diary"}, {"content", paragraphs({"secret words"})},
                                                                     {"search_text", "secret words"}}).front();
  const QString id = fromStd(note["id"].get<std::string>());
  await(sealNoteIntoVault(*session, id));
  const Json row = serverNote(id);
  EXPECT_EQ(row["is_vault"], true);
  EXPECT_EQ(row["title"], Json(VaultApi::placeholderTitle));
  EXPECT_EQ(row["content"], Json::object());
  EXPECT_EQ(row["search_text"], Json(""));
  EXPECT_EQ(row["cipher_alg"], Json("aesgcm256/argon2id-v1"));
  // Searching the whole row also covers columns that are not checked by name.
  EXPECT_EQ(row.dump().find("secret"), std::string::npos);
  const OpenedNote opened = openedOnServer(id);
  EXPECT_EQ(opened.title, QStringLiteral("Diary"));
  EXPECT_EQ(opened.content, paragraphs({"secret words"}));
}

TEST_F(VaultFlowsTest, MovingInTakesTheEarlierVersionsAlong) {
  await(session->setup(QStringLiteral("135790")));
  // Makes a note with two earlier versions, whose titles and contents both hold draft text.
  const auto noteOf = [&](const char *title) {
    const Json note = server->insertAs(device->userId(), "notes", Json{{"title", title}, {"content", paragraphs({title})}}).front();
    const QString id = fromStd(note["id"].get<std::string>());
    for (const char *draft : {"secret first draft", "secret second draft"}) {
      const auto kept = server->requestAs(device->userId(), "POST", QStringLiteral("rpc/force_note_version"),
                                          Json{{"p_note_id", toStd(id)}, {"p_title", draft}, {"p_content", paragraphs({draft})}});
      EXPECT_EQ(kept.first, 204);
    }
    return id;
  };
  const QString diary = noteOf("Diary"), shopping = noteOf("Shopping");
  await(sealNoteIntoVault(*session, diary));

  // Fetched anew on each call and across all the user's notes, so it shows what is left after the
  // move.
  const auto versions = [&] {
    return server->requestAs(device->userId(), "GET", QStringLiteral("note_versions?select=note_id,title,content")).second;
  };
  // Of the four versions made, the two of the diary are gone, as they held its text in the clear.
  // Those of the other note must stay, which shows that the removal is limited to the moved note.
  EXPECT_EQ(versions().size(), 2u);
  for (const Json &version : versions()) EXPECT_EQ(version["note_id"], Json(toStd(shopping)));
  EXPECT_EQ(openedOnServer(diary).title, QStringLiteral("Diary"));
}

}  // namespace
