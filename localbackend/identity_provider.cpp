/*
 * Builds an HTML page with sign-in, sign-up and code forms, and works out what each posted form
 * leads to. submit reads the "action" field and passes the flow to signIn, signUp or confirm,
 * which answer either an identity or the next page. Signing up writes no account: the password
 * hash and name wait with the mailed code, and confirm writes the row once that code is redeemed.
 * The methods share the idp_accounts table, the attempt limiter and the code store, all keyed by
 * the trimmed, lower-cased address.
 */
#include "localbackend/identity_provider.h"

#include <QRegularExpression>

#include "localbackend/attempt_limiter.h"
#include "localbackend/auth_failure.h"
#include "localbackend/one_time_codes.h"
#include "localbackend/password_hasher.h"
#include "localbackend/server_clock.h"
#include "localbackend/sqlite_db.h"
#include "localbackend/token_signer.h"

namespace localbackend {

namespace {

// send and redeem must be given the same kind, or a mailed code would not be found again.
const QString codeKind = QStringLiteral("provider");
// The limiter's waitFor, record and clear all use this kind, so they speak of the same count of
// failures.
const QString failedKind = QStringLiteral("provider-signin-failed");

// The quote is replaced after toHtmlEscaped, since the other order would escape the new ampersand
// again: a'b must become a&#39;b, not a&amp;#39;b.
QString escaped(const QString &text) { return text.toHtmlEscaped().replace(QLatin1Char('\''), QStringLiteral("&#39;")); }

bool plausibleEmail(const QString &email) {
  static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
  return email.size() <= 254 && pattern.match(email).hasMatch();
}

}  // namespace

// The four references are kept, not owned, so what they refer to must outlive this object. The
// database must already be open here, because the table is created at once; an existing table and
// its rows are left as they are.
IdentityProvider::IdentityProvider(SqliteDb &db, ServerClock &clock, AttemptLimiter &limiter, OneTimeCodes &codes)
    : _db(db), _clock(clock), _limiter(limiter), _codes(codes) {
  _db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS idp_accounts (email TEXT PRIMARY KEY, subject TEXT UNIQUE NOT NULL,"
                          " password_hash TEXT NOT NULL, full_name TEXT NOT NULL DEFAULT '', confirmed INTEGER NOT NULL DEFAULT 0,"
                          " created_at INTEGER NOT NULL);"));
}

ServerResponse IdentityProvider::signInPage(const ProviderFlow &flow) const { return page(flow, Mode::signIn, 200, {}); }

// The signIn mode shows both the sign-in and the sign-up form, which is why signUp reports its
// refusals in that mode too. An empty message leaves out the alert. In signIn mode the email fills
// only the sign-in field; in confirm mode it goes back as a hidden field, because confirm needs it
// to find the code.
ServerResponse IdentityProvider::page(const ProviderFlow &flow, Mode mode, int status, const QString &message,
                                      const QString &email) const {
  // The flow is not stored in this class; it travels in each form, so a field left out here would
  // be lost at the next post.
  const QString hidden = QStringLiteral(
                             "<input type=\"hidden\" name=\"provider\" value=\"%1\"><input type=\"hidden\" name=\"redirect_to\" value=\"%2\">"
                             "<input type=\"hidden\" name=\"code_challenge\" value=\"%3\">"
                             "<input type=\"hidden\" name=\"link_token\" value=\"%4\">")
                             .arg(escaped(flow.provider), escaped(flow.redirectTo), escaped(flow.codeChallenge),
                                  escaped(flow.linkToken));
  QString body = QStringLiteral("<h2>Local identity provider</h2><p>Development stand-in for &ldquo;%1&rdquo;.</p>")
                     .arg(escaped(flow.provider));
  if (!message.isEmpty()) body += QStringLiteral("<p role=\"alert\"><strong>%1</strong></p>").arg(escaped(message));
  if (mode == Mode::confirm) {
    body += QStringLiteral(
                "<form method=\"post\" action=\"/auth/v1/authorize\">%1<input type=\"hidden\" name=\"action\" value=\"confirm\">"
                "<input type=\"hidden\" name=\"email\" value=\"%2\"><p>We sent a code to %2.</p>"
                "<label>Code <input name=\"code\" inputmode=\"numeric\" autocomplete=\"one-time-code\" required></label> "
                "<button type=\"submit\">Confirm</button></form>")
                .arg(hidden, escaped(email));
  } else {
    body += QStringLiteral(
                "<h3>Sign in</h3><form method=\"post\" action=\"/auth/v1/authorize\">%1<input type=\"hidden\" name=\"action\" value=\"signin\">"
                "<label>E-mail <input name=\"email\" type=\"email\" value=\"%2\" required></label> "
                "<label>Password <input name=\"password\" type=\"password\" required></label> "
                "<button type=\"submit\">Sign in</button></form>"
                "<h3>New at this provider</h3><form method=\"post\" action=\"/auth/v1/authorize\">%1"
                "<input type=\"hidden\" name=\"action\" value=\"signup\">"
                "<label>E-mail <input name=\"email\" type=\"email\" required></label> "
                "<label>Password <input name=\"password\" type=\"password\" minlength=\"%3\" required></label> "
                "<label>Name <input name=\"full_name\"></label> <button type=\"submit\">Create account</button></form>")
                .arg(hidden, escaped(email))
                .arg(minPasswordLength);
  }
  ServerResponse response;
  response.status = status;
  response.body = QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>Local sign-in</title></head>"
                                 "<body style=\"font-family:sans-serif;max-width:420px;margin:60px auto\">%1</body></html>")
                      .arg(body)
                      .toUtf8();
  response.setHeader("Content-Type", "text/html; charset=utf-8");
  // The page must not be framed by another site, which could trick a person into signing in.
  response.setHeader("X-Frame-Options", "DENY");
  // Everything not named here is blocked, scripts included. The inline style allowance is needed
  // for the style attribute on the body, and form-action for the forms to post back to this
  // origin.
  response.setHeader("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'");
  return response;
}

ProviderStep IdentityProvider::submit(const QUrlQuery &form, const ProviderFlow &flow) {
  auto field = [&](const char *name) { return form.queryItemValue(QLatin1String(name), QUrl::FullyDecoded); };
  const QString action = field("action");
  const QString email = field("email").trimmed().toLower();
  if (action == QLatin1String("signin")) return signIn(flow, email, field("password"));
  if (action == QLatin1String("signup")) return signUp(flow, email, field("password"), field("full_name").trimmed().left(200));
  if (action == QLatin1String("confirm")) return confirm(flow, email, field("code").trimmed());
  return {std::nullopt, page(flow, Mode::signIn, 400, QStringLiteral("Sign in with your address and password."), email)};
}

// Answers nothing for an unknown or unconfirmed address. The provider name is passed through from
// the flow and not stored, so one account has the same subject under whichever provider name it is
// asked for.
std::optional<ProviderIdentity> IdentityProvider::identityOf(const QString &email, const QString &provider) const {
  const auto rows = _db.query(QStringLiteral("SELECT subject, full_name FROM idp_accounts WHERE email = ? AND confirmed = 1"), {email});
  if (rows.empty()) return std::nullopt;
  return ProviderIdentity{provider, std::get<QString>(rows.front()[0]), email, std::get<QString>(rows.front()[1])};
}

ProviderStep IdentityProvider::signIn(const ProviderFlow &flow, const QString &email, const QString &password) {
  // Asked before any password work, so a blocked attempt costs no hashing and is not recorded as
  // another failure. The wait is rounded up to whole minutes: 61 seconds give (61 + 59) / 60 = 2,
  // and 1 second gives 1, never 0.
  if (const auto wait = _limiter.waitFor(failedKind, email, signInFailuresPerWindow, signInWindowSeconds))
    return {std::nullopt, page(flow, Mode::signIn, 429,
                               QStringLiteral("Too many attempts. Please try again in %1 minutes.").arg((*wait + 59) / 60), email)};
  const auto rows = _db.query(QStringLiteral("SELECT password_hash, confirmed FROM idp_accounts WHERE email = ?"), {email});
  // The same answer, after the same work, for an unknown address and a wrong password.
  const bool verified = verifyPassword(password, rows.empty() ? decoyPasswordHash() : std::get<QString>(rows.front()[0]));
  // The empty result is tested as well as the password, so an unknown address is refused whatever
  // the decoy check says, and the code below has a row to read.
  if (rows.empty() || !verified) {
    // Failures for unknown addresses count too, so being blocked does not tell whether an account
    // exists.
    _limiter.record(failedKind, email);
    return {std::nullopt, page(flow, Mode::signIn, 401, QStringLiteral("Wrong address or password."), email)};
  }
  _limiter.clear(failedKind, email);
  if (std::get<int64_t>(rows.front()[1]) == 0)
    return {std::nullopt, page(flow, Mode::confirm, 403, QStringLiteral("Confirm your address first with the code we sent."), email)};
  // On success the page stays empty, so the caller must look at the identity first.
  return {identityOf(email, flow.provider), {}};
}

ProviderStep IdentityProvider::signUp(const ProviderFlow &flow, const QString &email, const QString &password,
                                      const QString &fullName) {
  // The cheap checks come first, so a refused form neither hashes a password nor sends a code.
  if (!plausibleEmail(email)) return {std::nullopt, page(flow, Mode::signIn, 400, QStringLiteral("Enter a valid e-mail address."))};
  if (password.size() < minPasswordLength)
    return {std::nullopt, page(flow, Mode::signIn, 400, QStringLiteral("Choose a password of at least %1 characters.").arg(minPasswordLength))};
  // Only a confirmed account blocks a sign-up; an address still waiting for its code can ask
  // again.
  if (!_db.query(QStringLiteral("SELECT 1 FROM idp_accounts WHERE email = ? AND confirmed = 1"), {email}).empty())
    return {std::nullopt, page(flow, Mode::signIn, 409, QStringLiteral("This address already has an account here: sign in."), email)};
  // The password and name travel with the code: confirming sets those of whoever asked for it,
  // so an earlier sign-up by someone else for the same address gains nothing.
  Json pending = Json::object();
  // The password is hashed before it is handed over, so its plain text does not wait with the
  // code.
  pending["password_hash"] = toStd(hashPassword(password));
  pending["full_name"] = toStd(fullName);
  // A refusal to send becomes a page with the failure's own status and text; other exceptions pass
  // through to the caller.
  try {
    _codes.send(email, codeKind, pending);
  } catch (const AuthFailure &failure) {
    return {std::nullopt, page(flow, Mode::signIn, failure.status, failure.message, email)};
  }
  return {std::nullopt, page(flow, Mode::confirm, 200, {}, email)};
}

ProviderStep IdentityProvider::confirm(const ProviderFlow &flow, const QString &email, const QString &code) {
  Json pending;
  try {
    pending = _codes.redeem(email, codeKind, code);
  } catch (const AuthFailure &failure) {
    // Only a 429 shows its own text. Other failures share one message, so the text does not tell a
    // wrong code from an expired one. The confirm form is shown again for another try.
    return {std::nullopt, page(flow, Mode::confirm, failure.status, failure.status == 429 ? failure.message
                                                                                          : QStringLiteral("That code is wrong or has expired."),
                               email)};
  }
  const QString hash = jsonString(pending, "password_hash");
  // Without a hash there is no password to store, so no row is written and the person starts over.
  if (hash.isEmpty()) return {std::nullopt, page(flow, Mode::signIn, 400, QStringLiteral("Create your account again."), email)};
  const auto existing = _db.query(QStringLiteral("SELECT subject FROM idp_accounts WHERE email = ?"), {email});
  // Read before the write below, because REPLACE deletes the old row: an address that already has
  // one keeps its subject, and whatever refers to that id still finds the account.
  const QString subject = existing.empty() ? newUuid() : std::get<QString>(existing.front()[0]);
  // The row is written as confirmed because redeeming the code has just proved the address;
  // created_at is in microseconds.
  _db.query(QStringLiteral("INSERT OR REPLACE INTO idp_accounts (email, subject, password_hash, full_name, confirmed, created_at)"
                           " VALUES (?, ?, ?, ?, 1, ?)"),
            {email, subject, hash, jsonString(pending, "full_name"), int64_t(_clock.now().micros())});
  return {identityOf(email, flow.provider), {}};
}

}  // namespace localbackend
