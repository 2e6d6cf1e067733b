/*
 * Checks the rules behind the administrators' user list on profiles built in memory, without a
 * window or backend. Profiles made by user() go through filteredSortedUsers or shownUsers, and
 * ids() reduces the result to ids, so one comparison covers both who is listed and in what order.
 * A sort is driven through onHeader, as clicks on column headers would, and carries its state from
 * one click to the next. Action rights and sign-in labels are checked per profile.
 */
#include <gtest/gtest.h>

#include "app/account/admin_user_list.h"
#include "app/l10n/lookup_app_localizations.h"
#include "engine/l10n/locale_id.h"

namespace admin_user_list_test {

// Without activeDay, lastActiveAt stays unset, which is how a never active user is made.
Profile user(const char *id, const char *email, std::optional<int> activeDay, const char *first = nullptr) {
  Profile p;
  p.id = QString::fromLatin1(id);
  p.email = QString::fromLatin1(email);
  if (first) p.firstName = QString::fromLatin1(first);
  // The day is padded to two digits to keep the ISO text valid: 2 gives 2026-03-02T10:00:00Z.
  if (activeDay) p.lastActiveAt = UtcTime::parseIso(QStringLiteral("2026-03-%1T10:00:00Z").arg(*activeDay, 2, 10, QLatin1Char('0')));
  return p;
}

QStringList ids(const QList<Profile> &users) {
  QStringList out;
  for (const Profile &p : users) out << p.id;
  return out;
}

TEST(AdminUserList, NeverActiveUsersComeLastInBothDirections) {
  const QList<Profile> users{user("never1", "a@x", std::nullopt), user("old", "b@x", 2), user("never2", "c@x", std::nullopt),
                             user("new", "d@x", 20)};
  AdminSort sort;  // last active, newest first
  EXPECT_EQ(ids(filteredSortedUsers(users, {}, false, {}, sort)),
            (QStringList{"new", "old", "never1", "never2"}));
  // The sort already stands on this column, so the click only flips its direction. The result is
  // not a plain reversal: old and new swap, while never1 and never2 stay last in their input
  // order.
  sort.onHeader(AdminColumn::lastActive);
  EXPECT_TRUE(sort.ascending);
  EXPECT_EQ(ids(filteredSortedUsers(users, {}, false, {}, sort)),
            (QStringList{"old", "new", "never1", "never2"}));
}

TEST(AdminUserList, SortsEachColumnAscendingAndFlipsOnSecondClick) {
  // The two users are set up so that b precedes a in every column tested, against the input order.
  // Mixed case matters: by character code "Zed@x" would precede "anna@x" and "Zwart" would precede
  // "baker", so those cases hold only if case is ignored.
  Profile a = user("a", "Zed@x", 1, "bob");
  a.infix = QStringLiteral("van");
  a.lastName = QStringLiteral("Zwart");
  a.authProviders = {QStringLiteral("google")};
  a.mfa = true;
  a.createdAt = UtcTime::parseIso(QStringLiteral("2025-01-01T00:00:00Z"));
  Profile b = user("b", "anna@x", 2, "Alice");
  b.lastName = QStringLiteral("baker");
  // Ascending puts email before google; ordering by the displayed labels, Google before Password,
  // would put a first.
  b.authProviders = {QStringLiteral("email")};
  b.createdAt = UtcTime::parseIso(QStringLiteral("2024-01-01T00:00:00Z"));
  const QHash<QString, Usage> usage{{QStringLiteral("a"), Usage{5, 10}}};  // b has no usage entry: 0
  struct Case {
    AdminColumn column;
    QStringList ascending;
  };
  const Case cases[] = {
      {AdminColumn::firstName, {"b", "a"}},  {AdminColumn::infix, {"b", "a"}},   {AdminColumn::lastName, {"b", "a"}},
      {AdminColumn::email, {"b", "a"}},      {AdminColumn::authMethod, {"b", "a"}}, {AdminColumn::notes, {"b", "a"}},
      {AdminColumn::storage, {"b", "a"}},    {AdminColumn::createdAt, {"b", "a"}}, {AdminColumn::twoFactor, {"b", "a"}},
  };
  for (const Case &c : cases) {
    // A fresh sort per case makes the first click select a new column, which starts ascending; the
    // second click reverses it.
    AdminSort sort;
    sort.onHeader(c.column);
    EXPECT_EQ(ids(filteredSortedUsers({a, b}, usage, false, {}, sort)), c.ascending) << int(c.column);
    sort.onHeader(c.column);
    EXPECT_EQ(ids(filteredSortedUsers({a, b}, usage, false, {}, sort)), (QStringList{c.ascending[1], c.ascending[0]}))
        << int(c.column);
  }
}

TEST(AdminUserList, FiltersByQueryRoleAndStatus) {
  Profile jan = user("jan", "jan@corp.nl", 1, "JANNEKE");
  jan.role = UserRole::companyAdmin;
  Profile piet = user("piet", "piet@home.nl", 2, "Piet");
  piet.active = false;
  // Under the default sort piet, active on day 2, precedes jan, active on day 1, hence the order
  // when both match.
  const QList<Profile> users{jan, piet};
  struct Case {
    AdminUserFilter filter;
    QStringList expected;
  };
  const Case cases[] = {
      {{QStringLiteral("   "), {}, {}}, {"piet", "jan"}},      // blanks filter nothing
      {{QStringLiteral("janneke"), {}, {}}, {"jan"}},          // name in capitals
      {{QStringLiteral("home"), {}, {}}, {"piet"}},            // anywhere in the email
      {{QString(), UserRole::companyAdmin, {}}, {"jan"}},
      {{QString(), UserRole::systemAdmin, {}}, {}},
      {{QString(), {}, false}, {"piet"}},
      {{QString(), {}, true}, {"jan"}},
  };
  for (const Case &c : cases) EXPECT_EQ(ids(filteredSortedUsers(users, {}, false, c.filter, {})), c.expected);
  EXPECT_FALSE(AdminUserFilter{}.isActive());
  // A status of false is still a filter: what counts is that a value is set, not which one.
  EXPECT_TRUE((AdminUserFilter{QString(), {}, false}).isActive());
}

TEST(AdminUserList, RoleDecidesWhichUsersAreShownAndOwnRowHasNoActions) {
  Profile inCompany = user("c", "c@x", 1);
  inCompany.companyId = QStringLiteral("company-1");
  const Profile loose = user("l", "l@x", 2);
  // With true, users who belong to a company are left out; with false everyone stays, in input
  // order.
  EXPECT_EQ(ids(shownUsers({inCompany, loose}, true)), (QStringList{"l"}));
  EXPECT_EQ(ids(shownUsers({inCompany, loose}, false)), (QStringList{"c", "l"}));
  // The second argument is the viewer's own id, so l gets no actions on row l but does on row c.
  EXPECT_FALSE(rowHasActions(loose, QStringLiteral("l")));
  EXPECT_TRUE(rowHasActions(inCompany, QStringLiteral("l")));
}

TEST(AdminUserList, SignInMethodLabels) {
  const auto t = lookupAppLocalizations(LocaleId(QStringLiteral("en")));
  struct Case {
    QStringList providers;
    const char *label;
  };
  const Case cases[] = {{{"email"}, "Password"},
                        {{"google", "email"}, "Google + password"},
                        {{"google"}, "Google"},
                        {{}, "—"}};
  for (const Case &c : cases) {
    Profile p = user("x", "x@x", 1);
    p.authProviders = c.providers;
    // The expected text is read as UTF-8 because the dash shown for a user without providers is
    // not Latin-1.
    EXPECT_EQ(authMethodLabel(p, *t), QString::fromUtf8(c.label));
  }
}

}  // namespace admin_user_list_test
