#pragma once
// The welcome notes of a new account: offered once after the first start (the outcome is kept in
// the user's metadata on the backend, so other devices do not ask again) and available from the
// help menu at any time. One welcome folder per language at most.
#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>

#include "app/backend/auth_session.h"
#include "app/data/welcome_notes.h"
#include "engine/infra/json.h"

struct NoteActionsEnv;

// The signed-in account as the welcome offer needs it.
class WelcomeAccount {
 public:
  virtual ~WelcomeAccount() = default;
  // None when signed out or when reading the user fails.
  virtual std::optional<AuthUser> signedInUser() = 0;
  // Merges `data` into the user's metadata on the backend.
  virtual QCoro::Task<> updateUserMetadata(Json data) = 0;
  virtual QCoro::Task<> updateMyProfile(QString firstName, QString lastName) = 0;
};

// Whether the user has a sign-in identity whose provider is not "email".
bool hasExternalIdentity(const AuthUser &user);
// (first, last) from the identity's metadata: given/first name and family/last name, else split
// from the full name.
std::pair<std::optional<QString>, std::optional<QString>> oauthNameFromMetadata(const Json &metadata);
// Reads the application's own welcome assets.
AssetReader welcomeAssetReader();

class WelcomeSeeder {
 public:
  WelcomeSeeder(std::shared_ptr<const NoteActionsEnv> env, std::shared_ptr<WelcomeAccount> account,
                AssetReader readAsset = welcomeAssetReader());

  QCoro::Task<> seedWelcomeIfNeeded();
  QCoro::Task<> createWelcomeNotes();
  // True, false, or none when the local store cannot be read.
  QCoro::Task<std::optional<bool>> isFreshEmptyAccount(AuthUser user);
  QCoro::Task<> seedWelcome(QString language);

 private:
  QCoro::Task<> chooseAndSeed(bool explicitChoice);
  std::shared_ptr<const NoteActionsEnv> _env;
  std::shared_ptr<WelcomeAccount> _account;
  AssetReader _readAsset;
};
