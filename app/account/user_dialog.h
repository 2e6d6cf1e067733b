#pragma once
// The form with which an administrator creates a user or edits a user's name, role and company.
// It only collects and checks the input; the administration screen sends it.
#include <QList>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/data/account_records.h"

class QWidget;

struct UserForm {
  QString email;
  std::optional<QString> password;  // create mode only, exactly as typed
  QString firstName;
  QString infix;
  QString lastName;
  UserRole role = UserRole::user;
  std::optional<QString> companyId;
};

// The form OK gives, or none while the input is not acceptable: an e-mail of only blanks, or in
// create mode a password of fewer than 8 characters. E-mail and names are trimmed.
std::optional<UserForm> acceptUserForm(bool create, const QString &email, const QString &password, const QString &firstName,
                                       const QString &infix, const QString &lastName, UserRole role,
                                       std::optional<QString> companyId);

// Create mode without `user`, edit mode with one. Role and company are offered to system
// administrators only. None when cancelled.
QCoro::Task<std::optional<UserForm>> showUserDialog(QWidget *context, bool systemAdmin, QList<Company> companies,
                                                    std::optional<Profile> user);
