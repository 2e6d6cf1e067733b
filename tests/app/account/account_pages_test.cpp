/*
 * Checks the account pages from the inside out. The first tests call the pure helpers for texts,
 * address checks, grant scopes and activity lines with hand-made values. The flag test drives the
 * connection provider against a test backend and a clock moved by hand, so throttling and caching
 * are exact. The last tests run the home window, click through to a page or dialog, and then ask
 * the backend as a given user what was really stored. Since saving and syncing finish after the
 * click returns, those tests poll with settle before they compare.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/account/account_page_parts.h"
#include "app/account/mcp_connection_provider.h"
#include "app/account/mcp_connections_screen.h"
#include "app/account/profile_screen.h"
#include "app/account/share_dialog.h"
#include "app/account/shares_screen.h"
#include "app/l10n/lookup_app_localizations.h"
#include "app/shell/app_context.h"
#include "app/shell/notelist/note_list_model.h"
#include "app/shell/notelist/note_list_view.h"
#include "app/shell/shell_repo.h"
#include <QListView>
#include "tests/app/integration/backend_access_fixture.h"
#include "tests/app/shell/shell_on_screen.h"

namespace account_pages_test {

using shell_on_screen::ShellOnScreen;
using shell_on_screen::settleUntil;

// Loaded once and kept for the whole run, so the returned reference stays valid in every test that
// holds it.
const AppLocalizations &english() {
  static const std::unique_ptr<AppLocalizations> t = lookupAppLocalizations(LocaleId(QStringLiteral("en")));
  return *t;
}

// Builds a share from just the fields a case cares about. The JSON may leave out permission and
// status, and the pending case below relies on that.
Share shareOf(const char *json) { return Share::fromJson(Json::parse(json)); }

TEST(AccountPageTexts, SizesAddressesNamesAndLabels) {
  const AppLocalizations &t = english();
  // The unit changes at each power of 1024, and the decimals grow with it: none for KB, one for
  // MB, two for GB. So 1536 bytes, which is 1.5 KB, reads "2 KB", while 1572864 bytes keeps its
  // half as "1.5 MB".
  const std::pair<int64_t, const char *> sizes[] = {{0, "0 B"},          {1023, "1023 B"},      {1024, "1 KB"},
                                                    {1536, "2 KB"},      {1048576, "1.0 MB"},  {1572864, "1.5 MB"},
                                                    {1073741824, "1.00 GB"}, {1610612736, "1.50 GB"}};
  for (const auto &[bytes, text] : sizes) EXPECT_EQ(formatBytes(bytes), QString::fromLatin1(text)) << bytes;

  struct Address {
    const char *typed;
    // The trimmed address to invite, or nullopt when nothing may be sent.
    std::optional<QString> sent;
    // Empty when there is nothing to tell the user. A blank field has neither an address nor a
    // problem, so it must not show an error.
    QString problem;
  };
  // The signed-in user's address. The last case differs from it in capitals and a leading blank
  // and must still count as oneself.
  const std::optional<QString> own = QStringLiteral("ann@example.org");
  const Address addresses[] = {
      {"   ", std::nullopt, QString()},
      {"  bob@example.org ", QStringLiteral("bob@example.org"), QString()},
      {"bob", std::nullopt, t.shareEmailInvalid()},
      {"bob@localhost", std::nullopt, t.shareEmailInvalid()},
      {"b ob@example.org", std::nullopt, t.shareEmailInvalid()},
      {" Ann@Example.org", std::nullopt, t.shareWithSelf()},
  };
  for (const Address &a : addresses) {
    const InviteAddress checked = inviteAddress(t, QString::fromUtf8(a.typed), own);
    EXPECT_EQ(checked.address, a.sent) << a.typed;
    EXPECT_EQ(checked.problem, a.problem) << a.typed;
  }

  // The maps hold what the device knows by id. "n2" has a blank title, while "n3" and "f2" below
  // are missing altogether.
  const QHash<QString, QString> titles{{QStringLiteral("n1"), QStringLiteral(" Plan ")}, {QStringLiteral("n2"), QStringLiteral("  ")}};
  const QHash<QString, QString> folders{{QStringLiteral("f1"), QString()}};
  // The title comes back with its blanks: trimming only decides whether it counts as empty.
  EXPECT_EQ(shareResourceName(t, shareOf(R"({"id":"s","note_id":"n1","invited_email":"b@x.org"})"), titles, folders), " Plan ");
  EXPECT_EQ(shareResourceName(t, shareOf(R"({"id":"s","note_id":"n2","invited_email":"b@x.org"})"), titles, folders), t.untitled());
  EXPECT_EQ(shareResourceName(t, shareOf(R"({"id":"s","note_id":"n3","invited_email":"b@x.org"})"), titles, folders), t.untitled());
  // A known folder with an empty name stays empty, unlike a note with a blank title. Only an
  // unknown folder, as in the next case, falls back to the untitled text.
  EXPECT_EQ(shareResourceName(t, shareOf(R"({"id":"s","folder_id":"f1","invited_email":"b@x.org"})"), titles, folders), "");
  EXPECT_EQ(shareResourceName(t, shareOf(R"({"id":"s","folder_id":"f2","invited_email":"b@x.org"})"), titles, folders), t.untitled());

  const Share accepted = shareOf(R"({"id":"s","note_id":"n","invited_email":"b@x.org","permission":"edit","status":"accepted"})");
  // Without permission and status a share reads as read access, still pending.
  const Share pending = shareOf(R"({"id":"s","note_id":"n","invited_email":"b@x.org"})");
  // In the dialog an accepted share shows its permission alone and a pending one adds its state.
  // The row subtitle shows address and state in both cases.
  EXPECT_EQ(shareDialogSubtitle(t, accepted), "Edit");
  EXPECT_EQ(shareDialogSubtitle(t, pending), QStringLiteral("Read \u00B7 Pending"));
  EXPECT_EQ(shareRowSubtitle(t, accepted), QStringLiteral("b@x.org \u00B7 Accepted"));
  EXPECT_EQ(shareRowSubtitle(t, pending), QStringLiteral("b@x.org \u00B7 Pending"));

  EXPECT_EQ(passwordProblem(t, QStringLiteral("1234567"), QStringLiteral("1234567")), t.passwordTooShort());
  EXPECT_EQ(passwordProblem(t, QStringLiteral("12345678"), QStringLiteral("12345679")), t.passwordsDoNotMatch());
  // The trailing blank is the eighth character. Passwords are not trimmed, so this one is long
  // enough and is accepted as typed.
  EXPECT_EQ(passwordProblem(t, QStringLiteral("1234567 "), QStringLiteral("1234567 ")), std::nullopt);
  EXPECT_EQ(roleLabel(t, UserRole::companyAdmin), t.roleCompanyAdmin());
}

TEST(AccountPageTexts, GrantScopesTimesAndActivity) {
  // Deliberately uneven scope: a number among the folder ids, a key the app does not know, and a
  // string where a list belongs.
  const Json grant = Json::parse(R"({"id":"g","scope":{"folder_ids":["a",3,"b"],"keep":true,"exclude_folder_ids":"x"}})");
  // Entries that are not strings are skipped, and a value that is not a list gives an empty list,
  // as a grant without a scope does.
  EXPECT_EQ(mcp_grants::scopeList(grant, "folder_ids"), (QStringList{"a", "b"}));
  EXPECT_EQ(mcp_grants::scopeList(grant, "exclude_folder_ids"), QStringList());
  EXPECT_EQ(mcp_grants::scopeList(Json::parse(R"({"id":"g"})"), "folder_ids"), QStringList());
  // The given lists replace the old ones and unknown keys such as "keep" survive. An empty exclude
  // list removes its key, whereas folder_ids is written even when empty, as the next case shows.
  EXPECT_EQ(mcp_grants::scopeWith(grant["scope"], {"c"}, {}), Json::parse(R"({"folder_ids":["c"],"keep":true})"));
  // A scope that is not an object is dropped and a new one is started.
  EXPECT_EQ(mcp_grants::scopeWith(Json::array(), {}, {"d"}), Json::parse(R"({"folder_ids":[],"exclude_folder_ids":["d"]})"));
  EXPECT_EQ(mcp_grants::timeText(Json()), QStringLiteral("\u2014"));
  EXPECT_EQ(mcp_grants::timeText(Json("not a time")), QStringLiteral("\u2014"));
  // The expected text is worked out in local time too, so the check holds in whatever time zone
  // the test runs.
  const QDateTime at = QDateTime::fromString(QStringLiteral("2026-03-04T05:06:07Z"), Qt::ISODate);
  EXPECT_EQ(mcp_grants::timeText(Json("2026-03-04T05:06:07Z")), at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));

  Json rows = Json::array();
  // Rows of the same day and tool fold into one line. These 200 rows give 200 uses and 200 × 2 =
  // 400 results. The last row below joins them although another row lies between, and its null
  // count adds a use but no results: 201 uses, still 400 results.
  for (int i = 0; i < 200; ++i) rows.push_back(Json{{"tool", "search"}, {"count", 2}, {"at", "2026-03-04T12:00:00Z"}});
  // No tool name, no time and no count: shown as "?", a dash and 0 results, but still counted as
  // one use.
  rows.push_back(Json{{"tool", ""}, {"at", nullptr}});
  rows.push_back(Json{{"tool", "search"}, {"count", nullptr}, {"at", "2026-03-04T12:00:00Z"}});
  const QString day = QDateTime::fromString(QStringLiteral("2026-03-04T12:00:00Z"), Qt::ISODate).toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
  const QString dot = QStringLiteral("  \u00B7  ");
  EXPECT_EQ(mcp_grants::activityLines(rows, QStringLiteral("results")),
            (QStringList{day + dot + "search" + dot + QStringLiteral("201\u00D7  (400 results)"),
                         QStringLiteral("\u2014") + dot + "?" + dot + QStringLiteral("1\u00D7  (0 results)")}));
}

class GrantFlagTest : public BackendAccessTest {};

TEST_F(GrantFlagTest, FlagFollowsGrantsCacheAndThrottledResumes) {
  auto ann = signedUpDevice(QStringLiteral("ann@example.org"));
  const QString annId = ann->userId();
  // The grant exists before the provider is bound, so the first query already finds a writing
  // grant.
  server->insertAs(annId, QStringLiteral("mcp_grants"), Json{{"client_name", "Helper"}, {"can_write", true}});
  McpConnectionProvider flag(ann->store, ann->client.get(), clock);
  await(flag.bindUser(annId));
  EXPECT_TRUE(flag.writable());
  // The answer is also stored on the device under a key per user, which the end of this test reads
  // back.
  EXPECT_EQ(ann->store.value(QStringLiteral("mcp_writable_") + annId), QStringLiteral("true"));

  // Loaded rows decide at once; a row without can_write counts as not writing.
  flag.applyGrants(Json::parse(R"([{"id":"g"}])"));
  EXPECT_FALSE(flag.writable());
  EXPECT_EQ(ann->store.value(QStringLiteral("mcp_writable_") + annId), QStringLiteral("false"));

  // Returning to the foreground asks again only after 30 s.
  const UtcTime first = *flag.lastRefresh();
  // The clock counts milliseconds: 10 s is within the pause, and 21 s more makes 31 s, just past
  // it.
  clock.advance(10'000);
  flag.didChangeAppLifecycleState(Qt::ApplicationActive);
  EXPECT_EQ(*flag.lastRefresh(), first);
  clock.advance(21'000);
  // The pause is over by now, but only becoming active asks again.
  flag.didChangeAppLifecycleState(Qt::ApplicationInactive);
  EXPECT_EQ(*flag.lastRefresh(), first);
  flag.didChangeAppLifecycleState(Qt::ApplicationActive);
  // The time moves as soon as the query starts, while its answer comes later. The flag was false
  // since applyGrants, so its turning true shows that the backend was really asked.
  EXPECT_NE(*flag.lastRefresh(), first);
  EXPECT_TRUE(settleUntil([&] { return flag.writable(); }));

  // A failing query keeps the flag; signing out clears it but keeps the cache.
  server->failRoute("GET", QStringLiteral("/rest/v1/mcp_grants*"), 500);
  await(flag.refresh());
  EXPECT_TRUE(flag.writable());
  // The fault is lifted before signing out, so the cleared flag comes from the sign-out and not
  // from a failed query.
  server->clearFaults();
  await(flag.bindUser(std::nullopt));
  EXPECT_FALSE(flag.writable());
  EXPECT_EQ(ann->store.value(QStringLiteral("mcp_writable_") + annId), QStringLiteral("true"));
  // A user whose cache says writing shows it before the backend answers.
  server->failRoute("GET", QStringLiteral("/rest/v1/mcp_grants*"), 500);
  // With the query failing again, the cache is the only place the true value can come from.
  await(flag.bindUser(annId));
  EXPECT_TRUE(flag.writable());
}

// --- In the home window -------------------------------------------------------------------------

template <class T>
T *shown(QWidget *root, const QString &name = {}) {
  // An empty name matches widgets of any name. Hidden ones are passed over, and the result is null
  // when none is visible, so callers can use it as a polling condition.
  for (T *w : root->findChildren<T *>(name))
    if (w->isVisible()) return w;
  return nullptr;
}

// Finds the entry by its data value and not its label, so the tests do not depend on the menu's
// wording. Null when there is none.
QAction *actionWithData(QMenu *menu, const QString &value) {
  for (QAction *a : menu->actions())
    if (a->data().toString() == value) return a;
  return nullptr;
}

// The account menu's entry `value`, chosen with the mouse.
void chooseAccountMenu(ShellOnScreen &s, const QString &value) {
  // The ASSERT macros leave only this helper, not the test that called it, so the caller checks
  // for the page it expects.
  auto *button = s.shell->findChild<QToolButton *>(QStringLiteral("accountMenu"));
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  QMenu *menu = nullptr;
  s.settle([&] { return (menu = shown<QMenu>(s.shell.get(), QStringLiteral("shellMenu"))) != nullptr; });
  ASSERT_NE(menu, nullptr);
  QAction *entry = actionWithData(menu, value);
  ASSERT_NE(entry, nullptr) << value.toStdString();
  // Triggering an action directly does not close the popup as a click would, so the menu is hidden
  // by hand.
  entry->trigger();
  menu->hide();
  // The menu hands its choice over on the clock's next turn.
  s.world.clock.advance(1);
  s.frame();
}

// Reads the name as `userId` through the data API, so the result is what the backend holds and not
// what the page shows. The rows come as an array.
Json profileRow(AppWorld &w, const QString &userId) {
  return w.backend.requestAs(userId, "GET", QStringLiteral("profiles_dec?select=first_name,infix,last_name")).second;
}

TEST(AccountPagesInHome, TheProfileFromTheMainMenuSavesTheTypedName) {
  AppWorld w;
  const QString ann = w.signIn(QStringLiteral("ann@example.org"));
  w.start();
  ShellOnScreen s(w, ann, QSize(1300, 860));
  chooseAccountMenu(s, QStringLiteral("profile"));
  ProfileScreen *profile = nullptr;
  // Typing waits until the page reports that its data is loaded.
  s.settle([&] { return (profile = shown<ProfileScreen>(s.shell.get())) && profile->loaded(); });
  ASSERT_NE(profile, nullptr);
  s.frame();
  auto *first = shown<QLineEdit>(profile, QStringLiteral("firstNameField"));
  auto *last = shown<QLineEdit>(profile, QStringLiteral("lastNameField"));
  ASSERT_TRUE(first && last);
  QTest::keyClicks(first, QStringLiteral("  Ann "));
  QTest::keyClicks(last, QStringLiteral("Jansen"));
  s.shoot(QStringLiteral("account_profile"));
  QTest::mouseClick(shown<QPushButton>(profile, QStringLiteral("saveProfile")), Qt::LeftButton);
  // The click returns before the save has arrived, so the backend is polled until the name is
  // there.
  s.settle([&] { return profileRow(w, ann)[0]["first_name"] == "Ann"; });
  // The name is stored trimmed, and the untouched infix as null rather than as an empty string.
  EXPECT_EQ(profileRow(w, ann), Json::parse(R"([{"first_name":"Ann","infix":null,"last_name":"Jansen"}])"));
  EXPECT_EQ(shown<QLineEdit>(profile, QStringLiteral("firstNameField"))->text(), QStringLiteral("  Ann ")) << "the field keeps the typed text";
}

TEST(AccountPagesInHome, ANoteSharedFromItsMenuReachesTheSecondAccount) {
  AppWorld w;
  // Bob needs an account of his own, because the later requests are made under his user id.
  const QString bob = w.backend.createUser(QStringLiteral("bob@example.org"), QStringLiteral("secret-pass"));
  const QString ann = w.signIn(QStringLiteral("ann@example.org"));
  w.start();
  ShellOnScreen s(w, ann, QSize(1300, 860));
  ShellController &ctl = s.controller();
  const NoteMeta note = await(ctl.repo().createNote(std::nullopt, QStringLiteral("Plan")));
  await(ctl.selectFolder(std::nullopt, true));
  await(ctl.selectNote(note, false));
  s.frame();
  // The note reaches the backend before it can be shared there.
  s.settle([&] {
    // Each poll moves the clock by half a second, so work that waits on a timer comes due without
    // real waiting.
    w.clock.advance(500);
    return !w.backend.requestAs(ann, "GET", QStringLiteral("notes?select=id&id=eq.") + note.id).second.empty();
  });

  auto *list = s.shell->findChild<NoteListView *>();
  ASSERT_NE(list, nullptr);
  int row = -1;
  // Not every row has to hold a note, so noteAt may give null. The row stays -1 when the note is
  // not listed.
  for (int r = 0; r < list->model()->rowCount(); ++r)
    if (const NoteMeta *n = list->model()->noteAt(r); n && n->id == note.id) row = r;
  ASSERT_GE(row, 0);
  const QRect tile = list->listView()->visualRect(list->model()->index(row, 0));
  // A click 6 px inside the tile's right edge opens the note's menu. The tile is an item of the
  // list and not a widget, so the click goes to the viewport at a computed point.
  QTest::mouseClick(list->listView()->viewport(), Qt::LeftButton, {}, QPoint(tile.right() - 6, tile.center().y()));
  auto *menu = s.shell->findChild<QMenu *>(QStringLiteral("noteMenuPopup"));
  ASSERT_NE(menu, nullptr);
  QAction *share = actionWithData(menu, QStringLiteral("share"));
  ASSERT_NE(share, nullptr);
  share->trigger();
  menu->hide();
  // As with the account menu, the choice is handed over on the clock's next turn.
  s.world.clock.advance(1);
  QDialog *dialog = nullptr;
  s.settle([&] { return (dialog = shown<QDialog>(s.shell.get(), QStringLiteral("shareDialog"))) != nullptr; });
  ASSERT_NE(dialog, nullptr);
  auto *email = dialog->findChild<QLineEdit *>(QStringLiteral("shareEmail"));
  auto *invite = dialog->findChild<QPushButton *>(QStringLiteral("shareInvite"));
  // Oneself is refused before anything is sent.
  QTest::keyClicks(email, QStringLiteral("ann@example.org"));
  QTest::mouseClick(invite, Qt::LeftButton);
  // Read straight after the click without settling, since this refusal needs no answer from the
  // backend.
  EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("shareProblem"))->text(), english().shareWithSelf());
  // Key clicks add to the existing text, so the refused address has to go first.
  email->clear();
  QTest::keyClicks(email, QStringLiteral(" bob@example.org "));
  // Index 1 is the edit permission, as the stored share below confirms.
  dialog->findChild<QComboBox *>(QStringLiteral("sharePermission"))->setCurrentIndex(1);
  QTest::mouseClick(invite, Qt::LeftButton);
  // An emptied field together with a revoke button shows that the invitation went through and its
  // row is listed.
  s.settle([&] { return email->text().isEmpty() && dialog->findChild<QToolButton *>(QStringLiteral("revokeShare")); });
  s.shoot(QStringLiteral("account_share_dialog"));

  // Asked as Bob: the invited address alone lets him see the share while it is still pending.
  const Json seen = w.backend.requestAs(bob, "GET", QStringLiteral("shares?select=note_id,invited_email,permission,status")).second;
  EXPECT_EQ(seen, Json::array({Json{{"note_id", toStd(note.id)}, {"invited_email", "bob@example.org"}, {"permission", "edit"},
                                    {"status", "pending"}}}));
  // Accepted, the note is Bob's to read.
  const QString shareId = fromStd(w.backend.requestAs(bob, "GET", QStringLiteral("shares?select=id")).second[0]["id"].get<std::string>());
  // Accepting means that Bob enters himself as the grantee and sets the status, through the same
  // data API the app uses.
  w.backend.updateAs(bob, QStringLiteral("shares"), QStringLiteral("id=eq.") + shareId, Json{{"grantee_id", toStd(bob)}, {"status", "accepted"}});
  // The query has no filter, so it also shows that this note is the only one Bob can read.
  EXPECT_EQ(w.backend.requestAs(bob, "GET", QStringLiteral("notes?select=title")).second, Json::array({Json{{"title", "Plan"}}}));

  // Withdrawn from the dialog, it is gone for Bob.
  QTest::mouseClick(dialog->findChild<QToolButton *>(QStringLiteral("revokeShare")), Qt::LeftButton);
  s.settle([&] { return w.backend.requestAs(bob, "GET", QStringLiteral("notes?select=title")).second.empty(); });
}

}  // namespace account_pages_test
