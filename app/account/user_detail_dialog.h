#pragma once
// The detail dialog of one user on the administration screen: account data, usage, vault use,
// dates, two-factor state and the recorded legal consents; and turning off another user's
// two-factor authentication.
#include <functional>

#include "app/account/admin_page_frame.h"
#include "app/data/account_records.h"

class QWidget;

struct UserDetail {
  Profile user;
  Usage usage;
  bool otherUser = true;  // someone other than the signed-in administrator
};

// Opens the dialog and returns at once. `reload` runs after two-factor authentication was
// turned off (the screen loads again).
void showUserDetail(QWidget *context, AdminPageContext page, UserDetail detail, std::function<void()> reload);
