/*
 * Keeps one user session against the authentication service. Requests go out through call(); an
 * answer with tokens becomes an AuthSession that adopt() stores, makes current, schedules for
 * refresh and announces. Methods acting for the signed-in user first take a token from
 * bearerToken(), which refreshes one that is about to expire; the timer and a refused token lead
 * to the same refreshSession(), so they share one exchange. The session can end or change during
 * any co_await, so code that resumes checks _session again before relying on it. restoreSession()
 * has to run before a session stored earlier is known here.
 */
#include "app/backend/auth_client.h"

#include <QCryptographicHash>
#include <QLoggingCategory>
#include <QPointer>
#include <QUrlQuery>
#include <openssl/rand.h>

#include "app/backend/backend_errors.h"
#include "app/backend/http_call.h"
#include "app/platform/key_value_store.h"
#include "engine/infra/clock.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

Q_LOGGING_CATEGORY(lcAuth, "backend.auth")

namespace {

// The authentication service's error body in its older and newer shapes.
AuthError authErrorFrom(int status, const QByteArray &body) {
  // The false argument gives a discarded value instead of an exception, so a plain-text error page
  // ends up in the fallbacks below.
  const Json json = parseJson(body.toStdString(), false);
  QString message, code;
  if (json.is_object()) {
    // The first non-empty key wins. An answer with error "invalid_grant" and error_description
    // "Expired" gives message "Expired" and code "invalid_grant"; with error alone, the same text
    // serves as both.
    for (const char *key : {"msg", "message", "error_description"})
      if (message.isEmpty()) message = jsonString(json, key);
    code = jsonString(json, "error_code");
    if (code.isEmpty()) code = jsonString(json, "error");
    if (message.isEmpty()) message = code;
  }
  if (message.isEmpty()) message = QString::fromUtf8(body).trimmed();
  // Reached only when the body is blank too: an empty 502 reads "Authentication failed (status
  // 502)".
  if (message.isEmpty()) message = QStringLiteral("Authentication failed (status %1)").arg(status);
  return AuthError(status, message, code);
}

// The query of a PKCE authorisation: provider, callback, flow type and the S256 challenge.
QByteArray pkceQuery(const QString &provider, const QString &redirectTo, const QString &challenge) {
  // Encoding each value keeps a callback that has its own "&" or "?" from splitting this query.
  return "provider=" + QUrl::toPercentEncoding(provider) + "&redirect_to=" + QUrl::toPercentEncoding(redirectTo) +
         "&flow_type=pkce&code_challenge=" + QUrl::toPercentEncoding(challenge) + "&code_challenge_method=s256";
}

// A refusal that means the refresh token is no longer any good (used, revoked, expired).
bool refusesSession(const AuthError &error) {
  // 408 (timeout) and 429 (too many requests) are passing conditions, so they keep the session
  // although they are 4xx: 400 gives true, 429 and 503 give false. Errors raised locally with
  // status 0 give false as well.
  return error.status() >= 400 && error.status() < 500 && error.status() != 408 && error.status() != 429;
}

}  // namespace

// The configuration is copied, but network, clock and store are held by reference and must outlive
// this object.
AuthClient::AuthClient(const BackendConfig &config, QNetworkAccessManager &network, Clock &clock,
                       KeyValueStore &store, QObject *parent)
    : QObject(parent), _config(config), _network(network), _clock(clock), _store(store) {}

// Defined here because the header only forward-declares ClockTimer, and destroying the unique_ptr
// needs the complete type.
AuthClient::~AuthClient() = default;

void AuthClient::restoreSession() {
  // This sets _session directly instead of going through adopt(), so nothing is written back to
  // the store.
  const std::optional<QString> stored = _store.value(QString::fromLatin1(sessionKey));
  if (stored && !stored->isEmpty()) {
    try {
      _session = AuthSession::fromJson(parseJson(stored->toStdString()), _clock.now());
    } catch (const std::exception &) {
      qCWarning(lcAuth) << "BackendClient: opgeslagen sessie onleesbaar, afgemeld";
      // Dropping the unreadable entry keeps the next start from failing on it again; the user then
      // starts signed out.
      _store.remove(QString::fromLatin1(sessionKey));
    }
  }
  // A token with 10 minutes left is refreshed in 600000 - 60000 = 540000 ms. One that has already
  // expired gives a negative delay, which scheduleRefresh() raises to 0.
  if (_session) scheduleRefresh((_session->expiresAt.micros() - _clock.now().micros()) / 1000 - refreshMarginMs);
  // Emitted with or without a session, so listeners also learn that nobody is signed in.
  Q_EMIT authStateChanged(AuthChangeEvent::initialSession);
}

std::optional<AuthUser> AuthClient::currentUser() const {
  if (!_session) return std::nullopt;
  return _session->user;
}

// Answers null JSON for a 2xx with a blank body, throws AuthError for any other status and for a
// 2xx body that is not JSON. The bearer is passed in rather than read from _session, because
// signOut() calls this after the session has been forgotten.
QCoro::Task<Json> AuthClient::call(const QByteArray &method, QString path, const QByteArray &query,
                                   Json body, QString bearer) {
  HttpRequest request;
  request.method = method;
  request.url = withQuery(_config.endpoint(QStringLiteral("/auth/v1") + path), query);
  request.headers = {{"apikey", _config.apiKey.toUtf8()},
                     {"Authorization", "Bearer " + bearer.toUtf8()},
                     {"Content-Type", "application/json"},
                     {"Accept", "application/json"}};
  // Null means no body at all; an empty object is still sent, as "{}".
  if (!body.is_null()) request.body = QByteArray::fromStdString(jsonText(body));
  const HttpResponse response = co_await sendHttp(_network, _clock, std::move(request));
  if (response.status < 200 || response.status >= 300) {
    // This only starts a check in the background; the caller gets its error either way. A 401 to a
    // request sent with the API key changes nothing, since accessTokenRefused() ignores a bearer
    // that is not the current access token.
    if (response.status == 401) accessTokenRefused(bearer);
    throw authErrorFrom(response.status, response.body);
  }
  if (response.body.trimmed().isEmpty()) co_return Json();
  Json json = parseJson(response.body.toStdString(), false);
  if (json.is_discarded()) throw AuthError(response.status, QStringLiteral("The authentication answer is not JSON"));
  co_return json;
}

QCoro::Task<AuthResponse> AuthClient::signUp(QString email, QString password, Json data) {
  Json body = Json::object();
  body["email"] = toStd(email);
  body["password"] = toStd(password);
  // Anything but an object, null included, is replaced by an empty object.
  body["data"] = data.is_object() ? data : Json::object();
  const Json json = co_await call("POST", QStringLiteral("/signup"), {}, body, _config.apiKey);
  AuthResponse response;
  // The service answers in two ways. With tokens the user is signed in at once; without them only
  // response.user is filled, nothing is stored and no event is emitted.
  if (json.is_object() && json.contains("access_token")) {
    AuthSession session = AuthSession::fromJson(json, _clock.now());
    rememberDevice(json);
    response.user = session.user;
    response.session = session;
    adopt(std::move(session), AuthChangeEvent::signedIn);
  } else if (json.is_object()) {
    // The user is either nested under "user" or is the answer itself.
    response.user = AuthUser::fromJson(json.contains("user") ? json["user"] : json);
  }
  co_return response;
}

QCoro::Task<AuthSession> AuthClient::signInWithPassword(QString email, QString password) {
  Json body = Json::object();
  body["email"] = toStd(email);
  body["password"] = toStd(password);
  // The field is left out altogether when no token is stored for this address.
  if (const QString device = deviceTokenFor(email); !device.isEmpty()) body["device_token"] = toStd(device);
  const Json json = co_await call("POST", QStringLiteral("/token"), "grant_type=password", body, _config.apiKey);
  AuthSession session = AuthSession::fromJson(json, _clock.now());
  rememberDevice(json);
  adopt(session, AuthChangeEvent::signedIn);
  co_return session;
}

QCoro::Task<AuthSession> AuthClient::refreshSession() {
  // This local copy keeps the shared call alive for the waiter after the callback below has
  // cleared _refresh.
  std::shared_ptr<SharedCall<AuthSession>> running = _refresh;
  QPointer<AuthClient> self(this);
  if (!running) {
    running = std::make_shared<SharedCall<AuthSession>>();
    // Set before the run starts: should the run end at once, for instance because there is no
    // session, the callback must find it here to clear it. A finished call left in _refresh would
    // be handed to later callers.
    _refresh = running;
    runShared<AuthSession>(
        running, [self] { return self->doRefresh(); },
        [self, running](bool) {
          // The comparison makes sure that a run clears only its own entry and not one begun after
          // it.
          if (self && self->_refresh == running) self->_refresh.reset();
        });
  }
  AuthSession session = co_await awaitShared(running);
  // The waiters resume from the event loop, after the refresh ended: the client may be gone by
  // then (its owner closed), and no waiter may go on to use it.
  if (!self) throw AuthError::sessionMissing();
  co_return session;
}

// Does one exchange without guarding against a second; call it through refreshSession(), because
// two exchanges side by side would spend the same single-use token.
QCoro::Task<AuthSession> AuthClient::doRefresh() {
  if (!_session) throw AuthError::sessionMissing();
  // The token sent also identifies the session it came from. Both paths below compare it with the
  // current one, so a late answer cannot end or overwrite a session that began meanwhile.
  const QString usedToken = _session->refreshToken;
  Json body = Json::object();
  body["refresh_token"] = toStd(usedToken);
  QPointer<AuthClient> self(this);
  Json json;
  try {
    json = co_await call("POST", QStringLiteral("/token"), "grant_type=refresh_token", body, _config.apiKey);
  } catch (const AuthError &error) {
    if (self && refusesSession(error) && self->_session && self->_session->refreshToken == usedToken) {
      qCInfo(lcAuth).noquote() << "BackendClient: sessie geweigerd bij vernieuwen, afgemeld:" << error.message();
      // The session is cleared and the flag set before the signal, so a listener that asks
      // currentSession() or sessionEndedByServer() sees the final state.
      self->forget();
      self->_endedByServer = true;
      Q_EMIT self->authStateChanged(AuthChangeEvent::signedOut);
    } else if (self) {
      // A 503 or 429, for example, keeps the session and tries again in 30 seconds. If the session
      // has gone meanwhile, scheduleRefresh() does nothing.
      self->scheduleRefresh(refreshRetryMs);
    }
    throw;
  } catch (const NetworkError &) {
    // Offline is not signed out: keep the session and try again later.
    if (self) self->scheduleRefresh(refreshRetryMs);
    throw;
  }
  // Has to come before _clock and _session are touched, since the client may have been destroyed
  // during the request.
  if (!self) throw AuthError::sessionMissing();
  AuthSession session = AuthSession::fromJson(json, _clock.now());
  // Signed out (or in as someone else) while the refresh ran: the answer belongs to nobody now.
  if (!_session || _session->refreshToken != usedToken) throw AuthError::sessionMissing();
  adopt(session, AuthChangeEvent::tokenRefreshed);
  co_return session;
}

QCoro::Task<> AuthClient::signOut() {
  // Copied first, because forget() clears the session while the request below still needs its
  // access token.
  std::optional<AuthSession> ending = _session;
  forget();
  _endedByServer = false;
  // Listeners hear of the sign-out before the server is contacted, so it takes effect at once even
  // when offline. Signing out without a session emits nothing and sends nothing.
  if (ending) Q_EMIT authStateChanged(AuthChangeEvent::signedOut);
  if (!ending) co_return;
  try {
    co_await call("POST", QStringLiteral("/logout"), "scope=local", Json(), ending->accessToken);
  } catch (const std::exception &error) {
    // Only logged: the local session is already gone, so there is nothing to undo.
    qCInfo(lcAuth).noquote() << "BackendClient: afmelden bij de server mislukt:" << error.what();
  }
}

// Several requests may be refused with the same token at about the same time. The first one
// records it in _refusedToken and starts the refresh, the others return here; a token obtained
// later differs and can be checked again.
void AuthClient::accessTokenRefused(const QString &accessToken) {
  if (!_session || _session->accessToken != accessToken || _refusedToken == accessToken) return;
  _refusedToken = accessToken;
  // The lambda takes the client as a parameter instead of capturing it. Captures live in the
  // lambda object, which is gone once this statement ends, while parameters are kept in the
  // coroutine frame across co_await.
  QCoro::connect(
      [](QPointer<AuthClient> self) -> QCoro::Task<> {
        try {
          if (self) co_await self->refreshSession();
        } catch (const std::exception &error) {
          // A refusal for good has signed out and said so; what is left to tell is a check that
          // could not be made.
          if (self && self->_session)
            qCInfo(lcAuth).noquote() << "BackendClient: sessie nagaan na weigering mislukt:" << error.what();
        }
      }(this),
      this, [] {});
}

QCoro::Task<AuthUser> AuthClient::fetchUser() {
  const QString bearer = co_await bearerToken();
  // bearerToken() answers with the API key when nobody is signed in, and a sign-out may happen
  // while it waits. This check stops the request in both cases; the other methods that act for the
  // user do the same.
  if (!_session) throw AuthError::sessionMissing();
  const Json json = co_await call("GET", QStringLiteral("/user"), {}, Json(), bearer);
  AuthUser user = AuthUser::fromJson(json);
  // The answer is kept only if the same user is still signed in. The copy starts from the session
  // as it is now, not as it was before the request, so tokens renewed in between are preserved and
  // only the user is replaced.
  if (_session && _session->user.id == user.id) {
    AuthSession updated = *_session;
    updated.user = user;
    adopt(std::move(updated), AuthChangeEvent::userUpdated);
  }
  co_return user;
}

QCoro::Task<AuthSession> AuthClient::verifyOtp(QString email, QString code, QString type) {
  Json body = Json::object();
  body["type"] = toStd(type);
  body["email"] = toStd(email);
  body["token"] = toStd(code);
  const Json json = co_await call("POST", QStringLiteral("/verify"), {}, body, _config.apiKey);
  AuthSession session = AuthSession::fromJson(json, _clock.now());
  rememberDevice(json);
  // Any type other than "recovery" is reported as signedIn; the type itself goes to the server
  // unchanged.
  adopt(session, type == QLatin1String("recovery") ? AuthChangeEvent::passwordRecovery : AuthChangeEvent::signedIn);
  co_return session;
}

QCoro::Task<> AuthClient::resendSignUp(QString email) {
  Json body = Json::object();
  body["type"] = "signup";
  body["email"] = toStd(email);
  // Sent with the API key, so it works without a session.
  co_await call("POST", QStringLiteral("/resend"), {}, body, _config.apiKey);
}

QCoro::Task<> AuthClient::resetPasswordForEmail(QString email, QString redirectTo) {
  Json body = Json::object();
  body["email"] = toStd(email);
  // This replaces any stored verifier, so a single sign-on still waiting for its callback can no
  // longer be completed with its own.
  body["code_challenge"] = toStd(newCodeChallenge());
  body["code_challenge_method"] = "s256";
  QByteArray query;
  if (!redirectTo.isEmpty()) query = "redirect_to=" + QUrl::toPercentEncoding(redirectTo);
  co_await call("POST", QStringLiteral("/recover"), query, body, _config.apiKey);
}

QCoro::Task<AuthUser> AuthClient::updateUser(Json attributes) {
  const QString bearer = co_await bearerToken();
  if (!_session) throw AuthError::sessionMissing();
  // The attributes are sent as given. The user in the answer is then merged into the session just
  // as in fetchUser().
  const Json json = co_await call("PUT", QStringLiteral("/user"), {}, attributes, bearer);
  AuthUser user = AuthUser::fromJson(json);
  if (_session && _session->user.id == user.id) {
    AuthSession updated = *_session;
    updated.user = user;
    adopt(std::move(updated), AuthChangeEvent::userUpdated);
  }
  co_return user;
}

QCoro::Task<QList<AuthFactor>> AuthClient::listFactors() {
  // The refresh answer carries the user with its factors, so no separate request is needed. As a
  // side effect the tokens are renewed and tokenRefreshed is emitted.
  const AuthSession session = co_await refreshSession();
  co_return factorsOf(session.user);
}

QCoro::Task<TotpEnrollment> AuthClient::enrollTotp(QString issuer, QString friendlyName) {
  const QString bearer = co_await bearerToken();
  if (!_session) throw AuthError::sessionMissing();
  Json body = Json::object();
  body["factor_type"] = "totp";
  if (!issuer.isEmpty()) body["issuer"] = toStd(issuer);
  if (!friendlyName.isEmpty()) body["friendly_name"] = toStd(friendlyName);
  const Json json = co_await call("POST", QStringLiteral("/factors"), {}, body, bearer);
  TotpEnrollment enrollment;
  enrollment.factorId = jsonString(json, "id");
  // Without an id the factor could be neither challenged nor verified, so this is an error, while
  // a missing secret or uri just stays empty. The session is not changed here.
  if (enrollment.factorId.isEmpty()) throw AuthError(0, QStringLiteral("The enrolment answer holds no factor"));
  const Json totp = json.value("totp", Json::object());
  if (totp.is_object()) {
    enrollment.secret = jsonString(totp, "secret");
    enrollment.uri = jsonString(totp, "uri");
  }
  co_return enrollment;
}

QCoro::Task<QString> AuthClient::challengeFactor(QString factorId) {
  const QString bearer = co_await bearerToken();
  if (!_session) throw AuthError::sessionMissing();
  // The empty object makes call() send "{}" rather than a request without a body.
  const Json json = co_await call("POST", QStringLiteral("/factors/") + factorId + QStringLiteral("/challenge"), {},
                                  Json::object(), bearer);
  const QString id = jsonString(json, "id");
  if (id.isEmpty()) throw AuthError(0, QStringLiteral("The challenge answer holds no id"));
  co_return id;
}

QCoro::Task<AuthSession> AuthClient::verifyFactor(QString factorId, QString challengeId, QString code) {
  const QString bearer = co_await bearerToken();
  if (!_session) throw AuthError::sessionMissing();
  // The user id is compared afterwards, not the refresh token as in doRefresh(): a refresh during
  // the request changes the token, but the user and so the answer are still the right ones.
  const QString userId = _session->user.id;
  Json body = Json::object();
  body["challenge_id"] = toStd(challengeId);
  body["code"] = toStd(code);
  const Json json = co_await call("POST", QStringLiteral("/factors/") + factorId + QStringLiteral("/verify"), {}, body, bearer);
  AuthSession session = AuthSession::fromJson(json, _clock.now());
  // Signed out (or in as someone else) meanwhile: the answer belongs to nobody now.
  if (!_session || _session->user.id != userId) throw AuthError::sessionMissing();
  adopt(session, AuthChangeEvent::mfaChallengeVerified);
  co_return session;
}

QCoro::Task<> AuthClient::unenrollFactor(QString factorId) {
  const QString bearer = co_await bearerToken();
  if (!_session) throw AuthError::sessionMissing();
  // The session is left as it is, so nextAal() goes on counting this factor until a refresh or
  // fetchUser() brings a new user.
  co_await call("DELETE", QStringLiteral("/factors/") + factorId, {}, Json(), bearer);
}

QString AuthClient::currentAal() const {
  if (!_session) return {};
  const QString aal = _session->aal();
  // A token without the claim counts as the lowest level, so an empty result always means that
  // there is no session.
  return aal.isEmpty() ? QStringLiteral("aal1") : aal;
}

// Worked out from the user stored in the session, without a request. currentAal() "aal1" with
// "aal2" here means that a verified second factor exists but has not been used in this session.
QString AuthClient::nextAal() const {
  if (!_session) return {};
  for (const AuthFactor &factor : factorsOf(_session->user))
    if (factor.verified()) return QStringLiteral("aal2");
  return QStringLiteral("aal1");
}

QString AuthClient::newCodeChallenge() {
  QByteArray random(32, '\0');
  // RAND_bytes returns 1 on success only. Throwing here leaves the previously stored verifier
  // untouched.
  if (RAND_bytes(reinterpret_cast<unsigned char *>(random.data()), int(random.size())) != 1)
    throw AuthError(0, QStringLiteral("No secure random source"));
  // 32 bytes become 43 characters of unpadded base64url, the shortest verifier PKCE allows.
  const QByteArray verifier = random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  _store.setValue(QString::fromLatin1(codeVerifierKey), QString::fromLatin1(verifier));
  // The hash covers the 43-character text and not the 32 raw bytes, because that text is what
  // exchangeCallback() sends for the server to hash and compare.
  return QString::fromLatin1(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                 .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Sends nothing, but each call replaces the stored verifier, so only the most recently built
// address can be completed.
QUrl AuthClient::oauthSignInUrl(const QString &provider, const QString &redirectTo) {
  return withQuery(_config.endpoint(QStringLiteral("/auth/v1/authorize")), pkceQuery(provider, redirectTo, newCodeChallenge()));
}

QCoro::Task<QUrl> AuthClient::identityLinkUrl(QString provider, QString redirectTo) {
  const QString bearer = co_await bearerToken();
  if (!_session) throw AuthError::sessionMissing();
  // Asks for the address in the answer instead of a redirect, so that it can be read from "url"
  // below.
  const QByteArray query = pkceQuery(provider, redirectTo, newCodeChallenge()) + "&skip_http_redirect=true";
  const Json json = co_await call("GET", QStringLiteral("/user/identities/authorize"), query, Json(), bearer);
  const QUrl url(jsonString(json, "url"));
  if (!url.isValid() || url.isEmpty()) throw AuthError(0, QStringLiteral("The link answer holds no address"));
  co_return url;
}

bool AuthClient::isAuthCallback(const QUrl &url) {
  const QUrlQuery query(url);
  // Errors count as a callback too, so that a cancelled sign-on reaches exchangeCallback(), which
  // throws its message.
  return query.hasQueryItem(QStringLiteral("code")) || query.hasQueryItem(QStringLiteral("error")) ||
         query.hasQueryItem(QStringLiteral("error_description"));
}

// Also true after resetPasswordForEmail(), which stores its verifier under the same key.
bool AuthClient::signInWaiting() const {
  const std::optional<QString> verifier = _store.value(QString::fromLatin1(codeVerifierKey));
  return verifier && !verifier->isEmpty();
}

QCoro::Task<AuthSession> AuthClient::exchangeCallback(const QUrl &url) {
  const QUrlQuery query(url);
  // Checked before the store is read, so an error link leaves the verifier in place and
  // signInWaiting() stays true.
  if (query.hasQueryItem(QStringLiteral("error")) || query.hasQueryItem(QStringLiteral("error_description"))) {
    QString message = query.queryItemValue(QStringLiteral("error_description"), QUrl::FullyDecoded);
    if (message.isEmpty()) message = query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
    throw AuthError(0, message, query.queryItemValue(QStringLiteral("error_code")));
  }
  const std::optional<QString> verifier = _store.value(QString::fromLatin1(codeVerifierKey));
  if (!verifier || verifier->isEmpty()) throw AuthError(0, QStringLiteral("No sign-in is waiting for this link"), QStringLiteral("flow_state_not_found"));
  Json body = Json::object();
  body["auth_code"] = toStd(query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded));
  body["code_verifier"] = toStd(*verifier);
  // The verifier serves one exchange, whatever its outcome.
  _store.remove(QString::fromLatin1(codeVerifierKey));
  // Taken before the request to tell linking from signing in: with "u1" before and "u1" in the
  // answer the event is userUpdated; with "u2", or nobody before, it is signedIn.
  const std::optional<QString> before = _session ? std::optional(_session->user.id) : std::nullopt;
  const Json json = co_await call("POST", QStringLiteral("/token"), "grant_type=pkce", body, _config.apiKey);
  AuthSession session = AuthSession::fromJson(json, _clock.now());
  rememberDevice(json);
  adopt(session, before == session.user.id ? AuthChangeEvent::userUpdated : AuthChangeEvent::signedIn);
  co_return session;
}

QCoro::Task<> AuthClient::unlinkIdentity(QString identityId) {
  const QString bearer = co_await bearerToken();
  if (!_session) throw AuthError::sessionMissing();
  co_await call("DELETE", QStringLiteral("/user/identities/") + identityId, {}, Json(), bearer);
  // Fetching the user again puts the current identities into the session and emits userUpdated. If
  // that request fails, this method throws although the identity has been unlinked.
  auto refreshing = fetchUser();
  co_await std::move(refreshing);
}

QCoro::Task<QString> AuthClient::bearerToken() {
  // Copies: the coroutine promise moves from an lvalue handed to co_return.
  if (!_session) co_return QString(_config.apiKey);
  const auto leftMs = [this](const AuthSession &session) {
    return (session.expiresAt.micros() - _clock.now().micros()) / 1000;
  };
  // The comparison is strict: 60001 ms left returns the token as it is, exactly 60000 ms refreshes
  // first.
  if (leftMs(*_session) > refreshMarginMs) co_return QString(_session->accessToken);
  // A failed refresh is passed on, so a request made offline with a nearly expired token fails
  // here, before it is sent.
  AuthSession fresh = co_await refreshSession();
  // A refresh already under way may answer with a token that ran out while the answer travelled
  // (the machine slept in between): sent with it, the request would be refused. One more exchange.
  if (leftMs(fresh) <= 0) fresh = co_await refreshSession();
  co_return fresh.accessToken;
}

// The steps run store, member, flag, timer, signal. The signal comes last so that listeners see
// the complete new state.
void AuthClient::adopt(AuthSession session, AuthChangeEvent event) {
  // The new refresh token is on disk before the new access token can be used anywhere.
  _store.setValue(QString::fromLatin1(sessionKey), QString::fromStdString(jsonText(session.toJson())));
  _session = std::move(session);
  _endedByServer = false;
  // A token valid for one hour is refreshed after 3600000 - 60000 = 3540000 ms, that is 59
  // minutes.
  scheduleRefresh((_session->expiresAt.micros() - _clock.now().micros()) / 1000 - refreshMarginMs);
  Q_EMIT authStateChanged(event);
}

void AuthClient::rememberDevice(const Json &answer) {
  const QString device = jsonString(answer, "device_token");
  // Trimmed and lower-cased exactly as in deviceTokenFor(); if the two differed, a stored token
  // would not be found again.
  const QString email = answer.contains("user") ? jsonString(answer["user"], "email").trimmed().toLower() : QString();
  if (device.isEmpty() || email.isEmpty()) return;
  // One JSON object holds the tokens of all addresses, so it is read, changed and written back
  // whole. A missing or unreadable entry starts again as an empty object.
  Json devices = parseJson(_store.value(QString::fromLatin1(deviceTokensKey)).value_or(QString()).toStdString(), false);
  if (!devices.is_object()) devices = Json::object();
  devices[toStd(email)] = toStd(device);
  _store.setValue(QString::fromLatin1(deviceTokensKey), QString::fromStdString(jsonText(devices)));
}

QString AuthClient::deviceTokenFor(const QString &email) const {
  const Json devices = parseJson(_store.value(QString::fromLatin1(deviceTokensKey)).value_or(QString()).toStdString(), false);
  return devices.is_object() ? jsonString(devices, toStd(email.trimmed().toLower()).c_str()) : QString();
}

// Emits nothing and leaves _endedByServer to the caller, which knows why the session ended.
// Destroying the timer cancels the pending refresh; device tokens and a stored verifier stay.
void AuthClient::forget() {
  _session.reset();
  _refreshTimer.reset();
  _store.remove(QString::fromLatin1(sessionKey));
}

void AuthClient::scheduleRefresh(int64_t inMs) {
  if (!_session) return;
  // Created on first use and kept until forget(). It fires once; the next start comes from adopt()
  // or from the retry in doRefresh().
  if (!_refreshTimer) {
    _refreshTimer = _clock.createTimer(this);
    _refreshTimer->setSingleShot(true);
    connect(_refreshTimer.get(), &ClockTimer::timeout, this, [this] {
      if (!_session) return;
      QCoro::connect(
          [](QPointer<AuthClient> self) -> QCoro::Task<> {
            try {
              if (self) co_await self->refreshSession();
            } catch (const std::exception &error) {
              // Logged only, as nobody waits for this task. For a passing failure doRefresh() has
              // already scheduled the retry.
              qCInfo(lcAuth).noquote() << "BackendClient: sessie vernieuwen mislukt:" << error.what();
            }
          }(this),
          this, [] {});
    });
  }
  // Limits the delay to between 0 and 24 hours, which also keeps the cast in range: 86400000 ms
  // fits a 32-bit int, while 30 days (2592000000 ms) would not.
  _refreshTimer->start(int(std::clamp<int64_t>(inMs, 0, 24LL * 3600 * 1000)));
}
