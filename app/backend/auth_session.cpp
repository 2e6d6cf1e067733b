/*
 * Converts users and sessions from the authentication service's JSON and back.
 * AuthSession::fromJson() reads both server answers and the text toJson() stored earlier, so the
 * keys of the two must stay in step. The user's original JSON is kept in raw; toJson() writes it
 * back, and factorsOf() and identitiesOf() read their lists from it on demand.
 */
#include "app/backend/auth_session.h"

#include "app/backend/backend_errors.h"

#include <QStringList>

namespace {

std::optional<UtcTime> timeAt(const Json &json, const char *key) {
  const QString text = jsonString(json, key);
  if (text.isEmpty()) return std::nullopt;
  return UtcTime::parseIso(text);
}

}  // namespace

AuthUser AuthUser::fromJson(const Json &json) {
  // The id is the one required field, because callers compare it to tell whether an answer still
  // concerns the signed-in user.
  if (!json.is_object() || jsonString(json, "id").isEmpty())
    throw AuthError(0, QStringLiteral("The authentication answer holds no user"), QStringLiteral("invalid_user"));
  AuthUser user;
  user.id = jsonString(json, "id");
  user.email = jsonString(json, "email");
  user.emailConfirmedAt = timeAt(json, "email_confirmed_at");
  if (!user.emailConfirmedAt) user.emailConfirmedAt = timeAt(json, "confirmed_at");
  if (auto it = json.find("user_metadata"); it != json.end() && it->is_object()) user.userMetadata = *it;
  if (auto it = json.find("app_metadata"); it != json.end() && it->is_object()) user.appMetadata = *it;
  // Only raw is persisted, so a change made to the other fields alone is lost when the session is
  // stored.
  user.raw = json;
  return user;
}

AuthSession AuthSession::fromJson(const Json &json, UtcTime now) {
  if (!json.is_object()) throw AuthError(0, QStringLiteral("The authentication answer is not a session"));
  AuthSession session;
  session.accessToken = jsonString(json, "access_token");
  session.refreshToken = jsonString(json, "refresh_token");
  session.tokenType = jsonString(json, "token_type", QStringLiteral("bearer"));
  if (session.accessToken.isEmpty() || session.refreshToken.isEmpty())
    throw AuthError(0, QStringLiteral("The authentication answer holds no tokens"), QStringLiteral("invalid_session"));
  // The absolute time in seconds comes first, since a stored session must keep its original
  // expiry. The relative expires_in counts from now: 3600 at 12:00 gives 13:00. With neither, one
  // hour is assumed.
  if (auto it = json.find("expires_at"); it != json.end() && it->is_number())
    session.expiresAt = UtcTime::fromMillis(int64_t(it->get<double>()) * 1000);
  else if (auto in = json.find("expires_in"); in != json.end() && in->is_number())
    session.expiresAt = now.addMillis(int64_t(in->get<double>()) * 1000);
  else
    session.expiresAt = now.addMillis(3600 * 1000);
  // A missing user becomes an empty object, which makes AuthUser::fromJson() throw; a session
  // without a user is never returned.
  session.user = AuthUser::fromJson(json.value("user", Json::object()));
  return session;
}

Json AuthSession::toJson() const {
  Json json = Json::object();
  json["access_token"] = toStd(accessToken);
  json["token_type"] = toStd(tokenType);
  // Whole seconds, as fromJson() expects; the dropped fraction makes a restored token expire up to
  // a second earlier.
  json["expires_at"] = expiresAt.micros() / 1'000'000;
  json["refresh_token"] = toStd(refreshToken);
  json["user"] = user.raw;
  return json;
}

QString AuthSession::aal() const { return jsonString(unverifiedTokenClaims(accessToken), "aal"); }

Json unverifiedTokenClaims(const QString &token) {
  const QStringList parts = token.split(QLatin1Char('.'));
  // A token has the form header.payload.signature, and only the payload is decoded; the signature
  // is not checked. Any other shape gives an empty object, so aal() is then empty.
  if (parts.size() != 3) return Json::object();
  const QByteArray payload =
      QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  Json claims = parseJson(payload.toStdString(), false);
  return claims.is_object() ? claims : Json::object();
}

QList<AuthFactor> factorsOf(const AuthUser &user) {
  QList<AuthFactor> factors;
  auto it = user.raw.find("factors");
  if (it == user.raw.end() || !it->is_array()) return factors;
  for (const Json &f : *it)
    if (f.is_object() && !jsonString(f, "id").isEmpty())
      factors.append(AuthFactor{jsonString(f, "id"), jsonString(f, "factor_type"), jsonString(f, "status")});
  return factors;
}

QList<AuthIdentity> identitiesOf(const AuthUser &user) {
  QList<AuthIdentity> identities;
  auto it = user.raw.find("identities");
  if (it == user.raw.end() || !it->is_array()) return identities;
  for (const Json &i : *it) {
    if (!i.is_object()) continue;
    AuthIdentity identity;
    identity.identityId = jsonString(i, "identity_id");
    // Falls back to "id". Unlike a factor, an identity without either is still listed, with an
    // empty identityId.
    if (identity.identityId.isEmpty()) identity.identityId = jsonString(i, "id");
    identity.provider = jsonString(i, "provider");
    if (auto data = i.find("identity_data"); data != i.end() && data->is_object()) identity.identityData = *data;
    identities.append(identity);
  }
  return identities;
}
