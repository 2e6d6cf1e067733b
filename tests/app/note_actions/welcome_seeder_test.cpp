/*
 * Tests when the welcome notes are offered, what creating them does, and whether the shipped texts
 * are complete. Most tests set up a world whose fake account holds the user's metadata, then await
 * the seeder and compare that metadata with the logs of the fake store, dialogs and events. The
 * metadata carries state from one call to the next: the flags a first run writes decide whether a
 * second run asks again. One test swaps the fake dialogs for real widgets and drives them through
 * an event loop. The last leaves the seeder out and reads the notes of seven languages.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/data/welcome_notes.h"
#include "app/note_actions/note_action_dialogs.h"
#include "app/note_actions/note_actions_env.h"
#include "app/note_actions/welcome_seeder.h"
#include "tests/app/note_actions/note_actions_world.h"
#include "tests/support/fixtures.h"

namespace welcome_seeder_test {

using namespace note_actions_world;

// Keeps the account in memory and merges metadata updates into `user`, so a later seeding call
// sees the flags an earlier one wrote. `user` must be set before metadata is updated, because the
// merge dereferences it.
class FakeAccount final : public WelcomeAccount {
 public:
  std::optional<AuthUser> user;
  QList<Json> metadataUpdates;
  QStringList profileUpdates;
  bool offline = false;

  std::optional<AuthUser> signedInUser() override { return user; }
  QCoro::Task<> updateUserMetadata(Json data) override {
    // Thrown before anything is recorded, so a failed update leaves both the list and the user's
    // flags as they were. In a coroutine the exception reaches the caller when the task is
    // awaited.
    if (offline) throw std::runtime_error("Connection refused");
    metadataUpdates.append(data);
    for (auto &[k, v] : data.items()) user->userMetadata[k] = v;
    co_return;
  }
  QCoro::Task<> updateMyProfile(QString first, QString last) override {
    profileUpdates << first + "|" + last;
    co_return;
  }
};

// The creation time and the identity provider exist only in `raw`, as server-style JSON; the other
// fields don't carry them.
AuthUser userCreated(UtcTime created, Json metadata, bool sso) {
  AuthUser u;
  u.id = "u1";
  u.userMetadata = std::move(metadata);
  u.raw = Json{{"id", "u1"}, {"created_at", toStd(created.toIso())}};
  u.raw["identities"] = Json::array({Json{{"provider", sso ? "google" : "email"}}});
  return u;
}

// Members are initialised in the order they are declared, so `seeder` has to stay after `account`
// and `fixtures`, which it is built from.
struct WelcomeWorld : ActionsWorld {
  std::shared_ptr<FakeAccount> account = std::make_shared<FakeAccount>();
  AssetReader fixtures = [](const QString &path) {
    // Ten bytes; the seeding test finds this size again in the attachment record.
    if (path.endsWith(".jpg")) return QByteArray("jpeg bytes");
    return readFixture(QStringLiteral("welcome/") + path);
  };
  WelcomeSeeder seeder{actions->sharedEnv(), account, fixtures};
};

TEST(Welcome, SingleSignOnTiming) {
  struct Case {
    const char *name;
    int64_t ageHours;
    bool wantAsked;
    bool wantSeededFlag;
  };
  // The middle of the range is left out on purpose of the limit: at exactly 24 h the offer is
  // still made, at 30 h the account is only flagged as seeded.
  for (const Case &c : {Case{"30 h old", 30, false, true}, Case{"2 h old", 2, true, false}, Case{"24 h old", 24, true, false}}) {
    WelcomeWorld w;
    w.account->user = userCreated(w.clock.now().addMillis(-c.ageHours * 3600 * 1000),
                                  Json{{"full_name", "Ada  King Lovelace"}}, true);
    await(w.seeder.seedWelcomeIfNeeded());
    EXPECT_EQ(w.dialogs.asked.contains("welcomeLanguage"), c.wantAsked) << c.name;
    ASSERT_FALSE(w.account->metadataUpdates.isEmpty()) << c.name;
    // A missing key reads as false, so the two younger accounts pass when their first update
    // doesn't mention the flag.
    EXPECT_EQ(w.account->metadataUpdates.first().value("welcome_seeded", false), c.wantSeededFlag) << c.name;
    EXPECT_TRUE(w.account->user->userMetadata.value("onboarded", false)) << c.name;
    // The name is split at the first gap and the double space is dropped: "Ada" is the first name,
    // "King Lovelace" the last.
    EXPECT_EQ(w.account->profileUpdates, QStringList({"Ada|King Lovelace"})) << c.name;
  }
}

TEST(Welcome, EmailAccountWaitsForOnboardingAndNotNowIsRemembered) {
  WelcomeWorld w;
  w.account->user = userCreated(w.clock.now(), Json::object(), false);
  await(w.seeder.seedWelcomeIfNeeded());
  EXPECT_TRUE(w.dialogs.asked.isEmpty());
  // Set directly on the user, not through an update, to stand for onboarding finished between two
  // calls.
  w.account->user->userMetadata["onboarded"] = true;
  await(w.seeder.seedWelcomeIfNeeded());  // "Not now"
  // True marks the automatic offer; the call from the menu further down adds false.
  EXPECT_EQ(w.dialogs.languageExplicit, QList<bool>({true}));
  EXPECT_TRUE(w.account->user->userMetadata.value("welcome_skipped", false));
  await(w.seeder.seedWelcomeIfNeeded());
  // Still one question after the third call: the skipped flag stops the offer, though not the menu
  // entry.
  EXPECT_EQ(w.dialogs.asked.size(), 1);
  // The menu entry still works.
  w.dialogs.languages = {LocaleId("nl")};
  await(w.seeder.createWelcomeNotes());
  EXPECT_EQ(w.dialogs.languageExplicit, QList<bool>({true, false}));
  EXPECT_TRUE(w.store->log.contains("createFolder Welkom"));
}

TEST(Welcome, SeedsFolderNotesLinksImageOnceperLanguage) {
  WelcomeWorld w;
  w.account->user = userCreated(w.clock.now(), Json{{"onboarded", true}}, false);
  w.dialogs.languages = {LocaleId("nl"), LocaleId("nl")};
  await(w.seeder.seedWelcomeIfNeeded());
  EXPECT_EQ(w.events.first(), "locale nl");
  const QStringList log = w.store->log;
  ASSERT_GE(log.size(), 7);
  EXPECT_TRUE(log[0].startsWith("upload welkom.jpg "));
  // Ids are handed out in order of creation: new1 is the folder, new2 the lead note, new3 the
  // tips. The link from new2 to new3 can be filled in only once both notes exist, hence the
  // separate update after them.
  EXPECT_EQ(log.mid(1, 4), QStringList({"createFolder Welkom", "updateFolderSort new1", "createImportedNote new1 Welkom",
                                        "createImportedNote new1 Tips"}));
  EXPECT_EQ(log[5], "updateNote new2");  // only the lead note links to another welcome note
  EXPECT_EQ(log[6], "flushSyncNow");
  EXPECT_TRUE(log[7].startsWith("addAttachmentRecord welkom.jpg new2 10 "));
  const std::string lead = w.store->contents.value("new2").dump();
  EXPECT_NE(lead.find("marlowen://note/new3"), std::string::npos);
  EXPECT_NE(lead.find("marlowen://note/other"), std::string::npos);  // not a welcome note: left alone
  EXPECT_NE(lead.find("welkom.jpg"), std::string::npos);
  EXPECT_TRUE(w.account->user->userMetadata.value("welcome_seeded", false));
  EXPECT_EQ(w.events.mid(1), QStringList({"refreshSidebar", "showFolder new1", "select new2 Welkom"}));

  w.store->log.clear();
  await(w.seeder.createWelcomeNotes());  // the same language again: only the flag
  // The filter matches substrings, so it covers folders and imported notes alike.
  EXPECT_TRUE(w.store->log.filter("create").isEmpty());
}

TEST(Welcome, OfflineCreatesLocallyAndShowsTheFailedFlag) {
  WelcomeWorld w;
  w.account->user = userCreated(w.clock.now(), Json{{"onboarded", true}}, false);
  w.account->offline = true;
  w.store->offline = true;
  w.dialogs.languages = {LocaleId("nl")};
  await(w.seeder.seedWelcomeIfNeeded());
  EXPECT_TRUE(w.store->log.contains("createImportedNote new1 Welkom"));
  EXPECT_EQ(w.snacks.size(), 1);
  EXPECT_TRUE(w.snacks.first().startsWith("Couldn't create welcome notes: "));
  // The notes exist locally, but the flag update threw before it was merged, so the account
  // doesn't count as seeded.
  EXPECT_FALSE(w.account->user->userMetadata.value("welcome_seeded", false));
}

template <class Button>
Button *visibleDialogButton(const QString &text) {
  // The list also holds hidden windows, so visibility is checked to avoid picking a button from a
  // dialog that is already closed.
  for (QWidget *top : QApplication::topLevelWidgets()) {
    auto *dialog = qobject_cast<QDialog *>(top);
    if (!dialog || !dialog->isVisible()) continue;
    for (Button *button : dialog->findChildren<Button *>())
      if (button->text() == text) return button;
  }
  return nullptr;
}

// The offer as the running application shows it: the user's click reaches the dialog through the
// event loop, and the seeding must go on from the answer alone, with nothing else driving it.
TEST(Welcome, TheOfferDialogsAnswerCarriesTheSeedingOn) {
  struct Case {
    const char *button;
    const char *wantFlag;
    bool wantFolder;
  };
  for (const Case &c : {Case{"Create notes", "welcome_seeded", true}, Case{"Not now", "welcome_skipped", false}}) {
    WelcomeWorld w;
    w.account->user = userCreated(w.clock.now(), Json{{"onboarded", true}}, false);
    QWidget window;
    window.resize(900, 700);
    window.show();
    NoteActionDialogsOptions options;
    options.l10n = [&w]() -> const AppLocalizations & { return *w.l10n; };
    WidgetNoteDialogs dialogs(&window, options);
    // A copy of the world's environment in which only the dialogs are replaced. It holds a plain
    // pointer, so `dialogs` is declared before the seeder and outlives it.
    auto env = std::make_shared<NoteActionsEnv>(w.actions->env());
    env->dialogs = &dialogs;
    WelcomeSeeder seeder(env, w.account, w.fixtures);

    QEventLoop loop;
    bool ended = false;
    // The closure is kept in a named variable because the coroutine reads its captures from it
    // after suspending; a temporary would be gone by then.
    auto offer = [&]() -> QCoro::Task<> {
      co_await seeder.seedWelcomeIfNeeded();
      ended = true;
      loop.quit();
    };
    // The task starts running at once and returns at its first real wait, so the dialog is already
    // visible for the lookups that follow.
    QCoro::Task<> running = offer();
    QRadioButton *dutch = visibleDialogButton<QRadioButton>(QStringLiteral("Nederlands"));
    ASSERT_NE(dutch, nullptr);
    dutch->setChecked(true);
    QPointer<QPushButton> button = visibleDialogButton<QPushButton>(QLatin1String(c.button));
    ASSERT_NE(button, nullptr) << c.button;
    // The click is queued, so it happens inside the loop, as a user's would. With the button as
    // context, the timer is dropped if the button is destroyed first.
    QTimer::singleShot(0, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
    // Ends the loop only when the answer got lost on the way.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    // A quit before `exec` has no effect, so entering the loop after the seeding ended would wait
    // out the full ten seconds.
    if (!ended) loop.exec();
    ASSERT_TRUE(ended) << c.button << ": the seeding never heard the answer";
    EXPECT_TRUE(w.account->user->userMetadata.value(c.wantFlag, false)) << c.button;
    EXPECT_EQ(w.store->log.contains("createFolder Welkom"), c.wantFolder) << c.button;
  }
}

// Our own welcome notes: every language reads, and shows headings, lists, to-dos, a table and
// a link to another welcome note of the same language.
TEST(Welcome, ShippedNotesOfEveryLanguage) {
  for (const char *code : {"nl", "en", "de", "es", "fr", "it", "pt"}) {
    const QList<WelcomeNote> notes = await(welcomeNotes(QLatin1String(code), std::nullopt, welcomeAssetReader()));
    ASSERT_GE(notes.size(), 2) << code;
    // All ids of the language are collected first, since a note may link to one that comes later
    // in the list.
    QSet<QString> ids;
    for (const WelcomeNote &n : notes)
      if (n.sourceId) ids.insert(*n.sourceId);
    std::string all;
    bool linksInside = false;
    for (const WelcomeNote &n : notes) {
      EXPECT_FALSE(n.title.isEmpty()) << code;
      all += n.content.dump();
      // Remapping changes the content it is given, so it works on a copy.
      Json copy = n.content;
      QHash<QString, QString> map;
      for (const QString &id : ids) map.insert(id, "x");
      linksInside = linksInside || remapWelcomeLinks(copy, map);
    }
    // The quotes make the search match a whole JSON string, not part of a longer word. The notes
    // are searched together, so each element has to appear in just one of them.
    for (const char *type : {"\"heading\"", "\"bulleted_list\"", "\"numbered_list\"", "\"todo_list\"", "\"table\""})
      EXPECT_NE(all.find(type), std::string::npos) << code << " lacks " << type;
    EXPECT_TRUE(linksInside) << code;
  }
  EXPECT_FALSE(welcomeAssetReader()(QStringLiteral("assets/welcome/welcome-image.jpg")).isEmpty());
}

}  // namespace welcome_seeder_test
