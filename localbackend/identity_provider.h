#pragma once
// The stand-in for an outside identity provider behind single sign-on. Like a real one it has its
// own accounts, apart from the backend's users: an address with a password, confirmed once with a
// mailed code. Its page (GET and POST /auth/v1/authorize, opened in the browser) signs in only an
// account that proved its password, and answers who that is; which backend account that reaches
// is the authentication service's business (linked identities).
#include <QString>
#include <QUrlQuery>
#include <optional>

#include "localbackend/server_request.h"

namespace localbackend {

class AttemptLimiter;
class OneTimeCodes;
class ServerClock;
class SqliteDb;

// The hidden part of every form of the page: where the flow returns to.
struct ProviderFlow {
  QString provider;
  QString redirectTo;
  QString codeChallenge;
  // Set when a signed-in user links this provider to their account instead of signing in.
  QString linkToken;
};

// An account of the provider that has just signed in; its address is confirmed.
struct ProviderIdentity {
  QString provider;
  QString subject;  // the provider's own, stable id of the account
  QString email;
  QString fullName;
};

// What a submitted form led to: a signed-in account, or the page to show next.
struct ProviderStep {
  std::optional<ProviderIdentity> identity;
  ServerResponse page;
};

class IdentityProvider {
 public:
  static constexpr int minPasswordLength = 8;
  static constexpr int signInFailuresPerWindow = 10;
  static constexpr int64_t signInWindowSeconds = 900;

  IdentityProvider(SqliteDb &db, ServerClock &clock, AttemptLimiter &limiter, OneTimeCodes &codes);

  ServerResponse signInPage(const ProviderFlow &flow) const;
  // The form's "action": "signin" (address, password), "signup" (address, password, name; mails a
  // code) or "confirm" (address, code).
  ProviderStep submit(const QUrlQuery &form, const ProviderFlow &flow);

 private:
  enum class Mode { signIn, confirm };
  ServerResponse page(const ProviderFlow &flow, Mode mode, int status, const QString &message, const QString &email = {}) const;
  ProviderStep signIn(const ProviderFlow &flow, const QString &email, const QString &password);
  ProviderStep signUp(const ProviderFlow &flow, const QString &email, const QString &password, const QString &fullName);
  ProviderStep confirm(const ProviderFlow &flow, const QString &email, const QString &code);
  std::optional<ProviderIdentity> identityOf(const QString &email, const QString &provider) const;

  SqliteDb &_db;
  ServerClock &_clock;
  AttemptLimiter &_limiter;
  OneTimeCodes &_codes;
};

}  // namespace localbackend
