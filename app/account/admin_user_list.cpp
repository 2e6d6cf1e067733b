/*
 * Decides which users appear in the table and in which order. filteredSortedUsers starts from
 * shownUsers, drops the users that fail the filter, then sorts its own copies by compareColumn or,
 * for the two time columns, by timeOf. The lists passed in stay unchanged; only
 * AdminSort::onHeader alters state.
 */
#include "app/account/admin_user_list.h"

#include <algorithm>

#include "app/l10n/app_localizations.h"

namespace detail_admin_user_list {

// Needs only operator< of the type. The sign carries the order, so the caller can reverse the
// direction by testing it the other way.
int compareValues(const auto &a, const auto &b) { return a < b ? -1 : (b < a ? 1 : 0); }

// A missing name part counts as empty text and so comes first in ascending order.
QString lowerPart(const std::optional<QString> &part) { return part ? part->toLower() : QString(); }

// The comparison of one column, ascending; times are handled apart.
int compareColumn(AdminColumn column, const Profile &a, const Profile &b, const QHash<QString, Usage> &usage) {
  switch (column) {
    case AdminColumn::firstName: return compareValues(lowerPart(a.firstName), lowerPart(b.firstName));
    case AdminColumn::infix: return compareValues(lowerPart(a.infix), lowerPart(b.infix));
    case AdminColumn::lastName: return compareValues(lowerPart(a.lastName), lowerPart(b.lastName));
    case AdminColumn::email: return compareValues(a.email.toLower(), b.email.toLower());
    case AdminColumn::authMethod: return compareValues(authMethodRank(a), authMethodRank(b));
    case AdminColumn::notes:
      // value() gives a default Usage for an id without an entry, so such users still compare.
      return compareValues(usage.value(a.id).noteCount, usage.value(b.id).noteCount);
    case AdminColumn::storage:
      return compareValues(usage.value(a.id).storageBytes, usage.value(b.id).storageBytes);
    case AdminColumn::twoFactor: return compareValues(int(a.mfa), int(b.mfa));
    case AdminColumn::createdAt:
    case AdminColumn::lastActive: break;
  }
  return 0;
}

// The reference points into user. Any column but createdAt gives lastActiveAt, so call this for
// time columns only.
const std::optional<UtcTime> &timeOf(AdminColumn column, const Profile &user) {
  return column == AdminColumn::createdAt ? user.createdAt : user.lastActiveAt;
}

}  // namespace detail_admin_user_list

using namespace detail_admin_user_list;

void AdminSort::onHeader(AdminColumn clicked) {
  if (clicked == column) {
    ascending = !ascending;
    return;
  }
  column = clicked;
  ascending = true;
}

int authMethodRank(const Profile &user) {
  const bool google = user.signedInWithGoogle();
  const bool password = user.signedInWithPassword();
  if (password && !google) return 0;
  if (password && google) return 1;
  if (google) return 2;
  return 3;
}

QString authMethodLabel(const Profile &user, const AppLocalizations &t) {
  // These cases are the numbers authMethodRank returns; renumbering there means changing them here
  // too.
  switch (authMethodRank(user)) {
    case 0: return t.password();
    case 1: return t.authMethodBoth();
    case 2: return t.authMethodGoogle();
    default: break;
  }
  return QStringLiteral("—");
}

QList<Profile> shownUsers(const QList<Profile> &users, bool systemAdmin) {
  if (!systemAdmin) return users;
  QList<Profile> shown;
  for (const Profile &user : users)
    if (!user.companyId) shown.append(user);
  return shown;
}

QList<Profile> filteredSortedUsers(const QList<Profile> &users, const QHash<QString, Usage> &usage, bool systemAdmin,
                                   const AdminUserFilter &filter, const AdminSort &sort) {
  // "  Ann " becomes "ann", which is looked for in the lower-cased display name and email.
  const QString query = filter.query.trimmed().toLower();
  QList<Profile> passing;
  for (const Profile &user : shownUsers(users, systemAdmin)) {
    if (!query.isEmpty() && !(user.displayName() + QLatin1Char(' ') + user.email).toLower().contains(query)) continue;
    if (filter.role && *filter.role != user.role) continue;
    if (filter.active && *filter.active != user.active) continue;
    passing.append(user);
  }
  const bool timeColumn = sort.column == AdminColumn::createdAt || sort.column == AdminColumn::lastActive;
  // Users that compare equal keep their incoming order, so the sort has to be a stable one.
  std::stable_sort(passing.begin(), passing.end(), [&](const Profile &a, const Profile &b) {
    if (timeColumn) {
      // Two users without a time count as equal, as a strict ordering requires.
      const std::optional<UtcTime> &ta = timeOf(sort.column, a);
      const std::optional<UtcTime> &tb = timeOf(sort.column, b);
      // Without a time a user comes after everyone with one, whichever the direction.
      if (!ta || !tb) return ta.has_value() && !tb.has_value();
      return sort.ascending ? *ta < *tb : *tb < *ta;
    }
    const int order = compareColumn(sort.column, a, b, usage);
    // With 5 and 2 notes order is 1, so descending puts the 5 first. An order of 0 is false both
    // ways, which leaves ties alone.
    return sort.ascending ? order < 0 : order > 0;
  });
  return passing;
}
