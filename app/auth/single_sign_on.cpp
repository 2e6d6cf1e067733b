/*
 * Starts browser sign-in and account linking, changes the login methods of the account and reads
 * identities and names from the user data. The browser functions only fetch an address and open
 * it; their result comes back through the callback link. The read functions use the user the auth
 * client already holds, send no request themselves and answer empty or false when the backend or
 * user is absent.
 */
#include "app/auth/single_sign_on.h"

#include <QRegularExpression>
#include <stdexcept>

#include "app/auth/auth_screen_context.h"
#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/backend/backend_errors.h"

void signInWithGoogle(const AuthScreenContext &context) {
  const QUrl url = context.backend->auth().oauthSignInUrl(QStringLiteral("google"), context.callbackUrl);
  // An unset openUrl counts as a browser that would not open. The exception goes straight to the
  // caller; RegisterScreen turns it into its error line.
  if (!context.openUrl || !context.openUrl(url)) throw std::runtime_error("The browser could not be opened");
}

// The context is a reference and is used again after the co_await, so the caller must keep it
// alive until the task ends.
QCoro::Task<> linkGoogle(const AuthScreenContext &context) {
  const QUrl url = co_await context.backend->auth().identityLinkUrl(QStringLiteral("google"), context.callbackUrl);
  if (!context.openUrl || !context.openUrl(url)) throw std::runtime_error("The browser could not be opened");
}

QCoro::Task<> unlinkIdentity(BackendClient &backend, AuthIdentity identity) {
  co_await backend.auth().unlinkIdentity(identity.identityId);
}

QCoro::Task<> setAccountPassword(BackendClient &backend, QString password) {
  // Checked first, so that without a session the caller gets a clear error and no request is sent.
  if (!backend.auth().currentSession()) throw AuthError::sessionMissing();
  Json attributes = Json::object();
  attributes["password"] = toStd(password);
  co_await backend.auth().updateUser(attributes);
}

QList<AuthIdentity> currentIdentities(const BackendClient *backend) {
  if (!backend) return {};
  const std::optional<AuthUser> user = backend->auth().currentUser();
  return user ? identitiesOf(*user) : QList<AuthIdentity>();
}

// The provider "email" stands for the password login and any other for an external one. An account
// can have both, so this is not the opposite of hasPasswordIdentity(); with no user both are
// false.
bool hasExternalIdentity(const BackendClient *backend) {
  for (const AuthIdentity &identity : currentIdentities(backend))
    if (identity.provider != QLatin1String("email")) return true;
  return false;
}

bool hasPasswordIdentity(const BackendClient *backend) {
  for (const AuthIdentity &identity : currentIdentities(backend))
    if (identity.provider == QLatin1String("email")) return true;
  return false;
}

std::optional<QString> identityEmail(const AuthIdentity &identity) {
  auto it = identity.identityData.find("email");
  // The type is tested before get<std::string>(), which would throw on a null or a number.
  if (it == identity.identityData.end() || !it->is_string()) return std::nullopt;
  return fromStd(it->get<std::string>());
}

std::optional<QString> currentAccountEmail(const BackendClient *backend) {
  if (!backend) return std::nullopt;
  const std::optional<AuthUser> user = backend->auth().currentUser();
  if (!user) return std::nullopt;
  return user->email;
}

std::pair<std::optional<QString>, std::optional<QString>> oauthNameFromMetadata(const Json &metadata) {
  const Json meta = metadata.is_object() ? metadata : Json::object();
  const auto pick = [&](const char *first, const char *second) -> std::optional<QString> {
    // The second key is tried only when the first is absent, not when it is unusable: a
    // "given_name" that is blank or null gives no first name even if "first_name" is filled.
    const char *key = meta.contains(first) ? first : second;
    auto it = meta.find(key);
    if (it == meta.end() || !it->is_string()) return std::nullopt;
    const QString text = fromStd(it->get<std::string>()).trimmed();
    if (text.isEmpty()) return std::nullopt;
    return text;
  };
  std::pair<std::optional<QString>, std::optional<QString>> name{pick("given_name", "first_name"),
                                                                   pick("family_name", "last_name")};
  // One known part is enough to skip the full name; the other then stays empty.
  if (!name.first && !name.second) {
    if (const std::optional<QString> full = pick("full_name", "name")) {
      static const QRegularExpression spaces(QStringLiteral("\\s+"));
      const QStringList parts = full->split(spaces, Qt::SkipEmptyParts);
      // front() is valid because pick() returns only trimmed, non-empty text. "One  Two Three"
      // gives "One" and "Two Three"; a single word leaves the last name empty.
      name.first = parts.front();
      if (parts.size() > 1) name.second = parts.mid(1).join(QLatin1Char(' '));
    }
  }
  return name;
}
