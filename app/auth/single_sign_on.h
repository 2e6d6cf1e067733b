#pragma once
// Single sign-on through the browser (PKCE) and the login methods of the signed-in account.
#include <QList>
#include <QString>
#include <optional>
#include <utility>
#include <qcoro/qcorotask.h>

#include "app/backend/auth_session.h"

class BackendClient;
struct AuthScreenContext;

// Opens the provider's sign-in page in the browser; completes once the browser was asked to open
// it. The session arrives later through the callback link. Throws when the browser cannot open.
void signInWithGoogle(const AuthScreenContext &context);
QCoro::Task<> linkGoogle(const AuthScreenContext &context);
QCoro::Task<> unlinkIdentity(BackendClient &backend, AuthIdentity identity);
QCoro::Task<> setAccountPassword(BackendClient &backend, QString password);
QList<AuthIdentity> currentIdentities(const BackendClient *backend);
bool hasExternalIdentity(const BackendClient *backend);
bool hasPasswordIdentity(const BackendClient *backend);
std::optional<QString> identityEmail(const AuthIdentity &identity);
std::optional<QString> currentAccountEmail(const BackendClient *backend);

// (first, last) name from the provider's metadata of the user: "given_name" (or "first_name" when
// it is absent) and "family_name" (or "last_name"), trimmed; when both are none, split from
// "full_name" (or "name").
std::pair<std::optional<QString>, std::optional<QString>> oauthNameFromMetadata(const Json &userMetadata);
