/*
 * Forwards the welcome offer's account calls to the backend's authentication client and to the
 * account repository.
 */
#include "app/note_actions/backend_welcome_account.h"

#include "app/data/account_repository.h"
#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"

std::optional<AuthUser> BackendWelcomeAccount::signedInUser() { return _backend.auth().currentUser(); }

QCoro::Task<> BackendWelcomeAccount::updateUserMetadata(Json data) {
  Json attributes = Json::object();
  // The metadata is nested under `data`, so callers pass the bare fields.
  attributes["data"] = std::move(data);
  auto updating = _backend.auth().updateUser(std::move(attributes));
  co_await std::move(updating);
}

QCoro::Task<> BackendWelcomeAccount::updateMyProfile(QString firstName, QString lastName) {
  // Lives in the coroutine frame, so it outlasts the awaited update.
  AccountRepository profiles(_backend);
  auto updating = profiles.updateMyProfile(std::move(firstName), std::move(lastName));
  co_await std::move(updating);
}
