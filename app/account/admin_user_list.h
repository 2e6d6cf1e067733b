#pragma once
// The rules of the user administration's table without widgets: which users an administrator
// sees, the filters, the sort per column and who gets an actions menu.
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

#include "app/data/account_records.h"

class AppLocalizations;

enum class AdminColumn { firstName, infix, lastName, email, authMethod, notes, storage, createdAt, lastActive, twoFactor };

struct AdminUserFilter {
  QString query;                  // as typed; trimmed and lower-cased when applied
  std::optional<UserRole> role;   // none: every role
  std::optional<bool> active;     // none: every status
  bool isActive() const { return !query.isEmpty() || role || active; }
};

struct AdminSort {
  AdminColumn column = AdminColumn::lastActive;
  bool ascending = false;  // newest activity first
  // A click on a header: the sort column flips its direction, another column sorts ascending.
  void onHeader(AdminColumn clicked);
};

// Password only 0, Google and password 1, Google only 2, neither 3.
int authMethodRank(const Profile &user);
// "Google + password", "Google", "Password" or "—".
QString authMethodLabel(const Profile &user, const AppLocalizations &t);

// A system administrator sees the users without a company; a company administrator every user
// the backend returned.
QList<Profile> shownUsers(const QList<Profile> &users, bool systemAdmin);

// The shown users that pass the filter, in the sort's order. Users without a time in a time
// column come last in both directions.
QList<Profile> filteredSortedUsers(const QList<Profile> &users, const QHash<QString, Usage> &usage, bool systemAdmin,
                                   const AdminUserFilter &filter, const AdminSort &sort);

// Every row but the signed-in administrator's own has the actions menu.
inline bool rowHasActions(const Profile &user, const QString &myId) { return user.id != myId; }
