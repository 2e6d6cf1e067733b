#pragma once
// The welcome offer's view of the signed-in account, over the backend: the user as the
// authentication client holds it, the user update for the metadata and the profile's names.
#include "app/note_actions/welcome_seeder.h"

class BackendClient;

class BackendWelcomeAccount final : public WelcomeAccount {
 public:
  explicit BackendWelcomeAccount(BackendClient &backend) : _backend(backend) {}

  std::optional<AuthUser> signedInUser() override;
  QCoro::Task<> updateUserMetadata(Json data) override;
  QCoro::Task<> updateMyProfile(QString firstName, QString lastName) override;

 private:
  BackendClient &_backend;
};
