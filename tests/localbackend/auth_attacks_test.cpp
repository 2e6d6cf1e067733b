// Someone on the same machine who holds none of an account's secrets tries to get into it through
// the local backend's sign-in. Each row is one way in: the requests in order, the answers that
// keep them out, and the account as it was.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/infra/utc_time.h"
#include "localbackend/auth_service.h"
#include "localbackend/totp.h"
#include "tests/localbackend/backend_fixture.h"

namespace {

// providerForm sends the S256 hash of this string and exchange sends the string itself, so both
// have to use this one constant or the code from a redirect cannot be redeemed. PKCE asks for a
// verifier of 43 to 128 characters; this one has 49.
const QString challengeVerifier = QStringLiteral("a-long-enough-code-verifier-of-the-app-0123456789");

// The S256 form of PKCE: the 32 hash bytes become 43 base64url characters, with the padding left
// off because the standard compares the unpadded spelling.
QString s256(const QString &verifier) {
  return QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                 .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Keeps only the nine permission bits, so the file type in st_mode does not disturb a comparison
// with an octal mode such as 0600. A path that cannot be read gives -1, which equals no mode, so a
// missing file fails the check.
int modeOf(const QString &path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return -1;
  return int(info.st_mode & 0777);
}

}  // namespace

// Runs a backend that demands a confirmed address and lives on a clock moved by hand, so waits of
// an hour cost no time. The helpers play both the owner and the intruder over HTTP; setup such as
// roles and reading the mailbox goes straight to the backend object.
class AuthAttackTest : public BackendTest {
 protected:
  // Sets up its own backend because confirmEmail has to be on before listening. The clock is
  // handed over last and is not reset here, so a later row starts at the moment the previous row
  // reached, on a new backend.
  void SetUp() override {
    LocalBackendOptions options;
    options.confirmEmail = true;
    backend = std::make_unique<LocalBackend>(options);
    ASSERT_TRUE(backend->listen(0));
    network = std::make_unique<QNetworkAccessManager>();
    backend->setServerTime(now);
  }

  // The backend and passFactor both work from this time. Changing one without the other would make
  // the TOTP codes computed here belong to a different step than the backend's.
  void advance(int64_t seconds) {
    now = UtcTime::fromMicros(now.micros() + seconds * 1'000'000);
    backend->setServerTime(now);
  }

  // Hands back the whole answer, since many callers want the refusal's status or error code and
  // not a token.
  HttpAnswer signIn(const QString &email, const QString &password) {
    return call("POST", QStringLiteral("/auth/v1/token?grant_type=password"),
                Json{{"email", toStd(email)}, {"password", toStd(password)}});
  }

  // A refused sign-in has no access_token and gives an empty string here instead of an exception,
  // so a test that depends on the token has to notice the empty value itself.
  QString tokenOf(const HttpAnswer &answer) { return fromStd(answer.json().value("access_token", "")); }

  // A confirmed account made by its owner, signed in.
  User owner(const QString &email, const QString &password = QStringLiteral("owner-pass-1")) {
    // Creates the account directly in the backend, so no mailed code is needed even though
    // confirmation is on; the sign-in after it then gets a first-level session.
    const QString id = backend->createUser(email, password);
    return User{id, email, tokenOf(signIn(email, password))};
  }

  // Enrols and verifies a TOTP factor with the owner's session; answers the factor's id and its
  // key, and leaves the owner's token at the second level.
  std::pair<QString, QByteArray> addFactor(User &user) {
    // The key is in the enrolment answer in base32, so it is decoded to raw bytes for totpCode.
    // Verifying the first code then yields a new token, which replaces the one in user; the older
    // token stays at the first level.
    const Json enrolled = call("POST", QStringLiteral("/auth/v1/factors"), Json{{"factor_type", "totp"}}, {}, user.token).json();
    const QString factor = fromStd(enrolled["id"].get<std::string>());
    const QByteArray key = localbackend::base32Decode(fromStd(enrolled["totp"]["secret"].get<std::string>()));
    user.token = tokenOf(passFactor(user.token, factor, key));
    return {factor, key};
  }

  // Takes two requests in a fixed order: the challenge gives an id, and the verification has to
  // name it along with the current code. If the challenge is refused the id is empty, and the
  // refusal shows in the answer to the second request.
  HttpAnswer passFactor(const QString &token, const QString &factor, const QByteArray &key) {
    const Json challenge = call("POST", QStringLiteral("/auth/v1/factors/%1/challenge").arg(factor), Json::object(), {}, token).json();
    // The clock is in microseconds and the steps are counted in seconds. At the starting time,
    // 1,800,000,000 seconds, the 30-second step is number 60,000,000.
    const QString code = localbackend::totpCode(key, localbackend::totpStep(now.micros() / 1'000'000));
    return call("POST", QStringLiteral("/auth/v1/factors/%1/verify").arg(factor),
                Json{{"challenge_id", challenge.value("id", "")}, {"code", toStd(code)}}, {}, token);
  }

  // The browser's side of the identity provider page: a form post without the public key.
  HttpAnswer providerForm(QList<QPair<QString, QString>> fields,
                          const QString &redirect = QStringLiteral("marlowen://login-callback")) {
    // Values are percent-encoded before they go in, because QUrlQuery leaves a plus sign as it is
    // and a form reader would take it for a space. The challenge needs no encoding, as base64url
    // has no reserved characters.
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("provider"), QStringLiteral("google"));
    form.addQueryItem(QStringLiteral("redirect_to"), QString::fromLatin1(QUrl::toPercentEncoding(redirect)));
    form.addQueryItem(QStringLiteral("code_challenge"), s256(challengeVerifier));
    for (const auto &[name, value] : fields) form.addQueryItem(name, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    return callRaw("POST", QStringLiteral("/auth/v1/authorize"), form.query(QUrl::FullyEncoded).toUtf8(),
                   {{"Content-Type", "application/x-www-form-urlencoded"}});
  }

  // The PKCE exchange of a provider page's redirect.
  HttpAnswer exchange(const HttpAnswer &redirect) {
    // The provider page hands over its result only in the Location query. An answer without that
    // header gives an empty code, so callers first assert the 302.
    const QUrl location(QString::fromUtf8(redirect.header("Location")));
    return call("POST", QStringLiteral("/auth/v1/token?grant_type=pkce"),
                Json{{"auth_code", toStd(QUrlQuery(location).queryItemValue(QStringLiteral("code")))},
                     {"code_verifier", toStd(challengeVerifier)}});
  }

  // The caller's token decides what is allowed, so the same body sent with two tokens shows the
  // difference between two roles.
  HttpAnswer admin(const QString &token, const Json &body) {
    return call("POST", QStringLiteral("/functions/v1/admin-users"), body, {}, token);
  }

 public:
  // These are public because the test body belongs to a derived class, and C++ does not let a
  // derived class form a pointer to a protected member through the base class name.
  void ssoSignsInOnlyWhoProvedAProviderPassword();
  void secondFactorIsEnforcedByTheBackend();
  void codesCannotBeGuessed();
  void anAddressCannotBeClaimedBeforeItsOwner();
  void theDataFolderIsPrivate();
  void aReusedRefreshTokenEndsItsSession();
  void companyAdminsAndRedirectsStayInTheirPlace();
  void smallerHoles();

 protected:
  // A fixed moment keeps the results independent of the machine's clock. It also falls exactly on
  // the start of a TOTP step, so small advances have a predictable effect on the code.
  UtcTime now = UtcTime::fromMicros(int64_t(1'800'000'000) * 1'000'000);
};

// One address can have two passwords: the backend's and the provider's. Only a redirect carries a
// code that exchange can turn into a session, so each attempt is judged by whether it gets one,
// and the owner's own path at the end proves that the page does work.
void AuthAttackTest::ssoSignsInOnlyWhoProvedAProviderPassword() {
  const User boss = owner(QStringLiteral("boss@example.org"));
  backend->setUserRole(boss.id, QStringLiteral("system_admin"));
  // The old stand-in's form: an address, nothing else.
  const HttpAnswer bare = providerForm({{QStringLiteral("email"), boss.email}});
  // Any answer but a redirect will do here, because the point is that no code is issued for an
  // address alone.
  EXPECT_NE(bare.status, 302);
  const HttpAnswer guessed = providerForm({{QStringLiteral("action"), QStringLiteral("signin")},
                                           {QStringLiteral("email"), boss.email}, {QStringLiteral("password"), QStringLiteral("owner-pass-1")}});
  EXPECT_EQ(guessed.status, 401) << "the backend's password is not the provider's";
  EXPECT_TRUE(guessed.header("Location").isEmpty());
  // An account at the provider for someone else's address waits for a code mailed to that address.
  const HttpAnswer claimed = providerForm({{QStringLiteral("action"), QStringLiteral("signup")}, {QStringLiteral("email"), boss.email},
                                           {QStringLiteral("password"), QStringLiteral("mallory-pass")}});
  // The sign-up is answered with a page and not with a 302, so whoever typed the address has
  // nothing to exchange yet.
  EXPECT_EQ(claimed.status, 200);
  for (const char *code : {"000000", "123456", "999999"}) {
    const HttpAnswer tried = providerForm({{QStringLiteral("action"), QStringLiteral("confirm")}, {QStringLiteral("email"), boss.email},
                                           {QStringLiteral("code"), QString::fromLatin1(code)}});
    EXPECT_TRUE(tried.header("Location").isEmpty()) << code;
  }
  // The password is the one just registered, so this is refused because the address was never
  // confirmed, not because of a wrong password.
  const HttpAnswer unconfirmed = providerForm({{QStringLiteral("action"), QStringLiteral("signin")}, {QStringLiteral("email"), boss.email},
                                               {QStringLiteral("password"), QStringLiteral("mallory-pass")}});
  EXPECT_TRUE(unconfirmed.header("Location").isEmpty());
  // Nobody was made for addresses typed into the page, and the administrator is as they were.
  EXPECT_FALSE(backend->userIdByEmail(QStringLiteral("nobody@example.org")));
  // The token from before the attempts still works, and the list holds only "email": none of the
  // tries linked the provider to the account.
  EXPECT_EQ(call("GET", QStringLiteral("/auth/v1/user"), Json(), {}, boss.token).json()["app_metadata"]["providers"],
            Json::array({"email"}));

  // The owner of the mailbox confirms at the provider and reaches their own account, linked.
  advance(60);
  // A minute passes first because mails to one address are spaced out. Signing up again for an
  // unconfirmed address replaces the password set by the earlier claimant, which the sign-in with
  // that password confirms further down.
  const HttpAnswer ownSignUp = providerForm({{QStringLiteral("action"), QStringLiteral("signup")}, {QStringLiteral("email"), boss.email},
                                             {QStringLiteral("password"), QStringLiteral("boss-provider-pass")}});
  ASSERT_EQ(ownSignUp.status, 200);
  // Reading the last mailed code stands for opening the mailbox. The second argument picks the
  // provider's mail, apart from the codes for a normal sign-up.
  const HttpAnswer confirmed =
      providerForm({{QStringLiteral("action"), QStringLiteral("confirm")}, {QStringLiteral("email"), boss.email},
                    {QStringLiteral("code"), backend->lastMailedCode(boss.email, QStringLiteral("provider"))}});
  ASSERT_EQ(confirmed.status, 302) << confirmed.body.toStdString();
  const HttpAnswer session = exchange(confirmed);
  ASSERT_EQ(session.status, 200);
  // The id has to be the existing one: a second account under the same address would also answer
  // 200, but would leave the owner without their data.
  EXPECT_EQ(session.json()["user"]["id"], Json(toStd(boss.id)));
  // Later sign-ins need the provider's password, and the earlier claimant's password is not it.
  const HttpAnswer mallory = providerForm({{QStringLiteral("action"), QStringLiteral("signin")}, {QStringLiteral("email"), boss.email},
                                           {QStringLiteral("password"), QStringLiteral("mallory-pass")}});
  EXPECT_EQ(mallory.status, 401);
  const HttpAnswer again = providerForm({{QStringLiteral("action"), QStringLiteral("signin")}, {QStringLiteral("email"), boss.email},
                                         {QStringLiteral("password"), QStringLiteral("boss-provider-pass")}});
  ASSERT_EQ(again.status, 302);
  EXPECT_EQ(exchange(again).json()["user"]["id"], Json(toStd(boss.id)));
}

// A client could hide its screens behind the second factor, so every request here goes to the
// backend directly with a token earned by the password alone. The account is a system
// administrator, which means the refusals come from the session's level and not from a missing
// role.
void AuthAttackTest::secondFactorIsEnforcedByTheBackend() {
  User ann = owner(QStringLiteral("ann@example.org"));
  backend->setUserRole(ann.id, QStringLiteral("system_admin"));
  const auto [factor, key] = addFactor(ann);
  ASSERT_FALSE(ann.token.isEmpty());
  // Stored at the second level, so that the read at the end has one known row to return; any other
  // row in that answer would be one written by the first-level session.
  EXPECT_EQ(call("POST", QStringLiteral("/rest/v1/notes"), Json{{"id", "7b0c3a52-9a5e-4d3c-8d1e-1f2a3b4c5d6e"}, {"title", "mine"}},
                 {}, ann.token).status, 201);
  advance(90);
  // The password alone: a first-level session.
  const QString first = tokenOf(signIn(ann.email, QStringLiteral("owner-pass-1")));
  struct Refused { QByteArray method; QString path; Json body; };
  // Each request would either weaken the account, by dropping or adding a factor, changing the
  // password or making recovery codes, or reach what the factor protects: rows, files and
  // administration.
  const std::vector<Refused> refused = {
      {"DELETE", QStringLiteral("/auth/v1/factors/") + factor, Json()},
      {"POST", QStringLiteral("/auth/v1/factors"), Json{{"factor_type", "totp"}}},
      {"PUT", QStringLiteral("/auth/v1/user"), Json{{"password", "mallorys-new-pass"}}},
      {"GET", QStringLiteral("/rest/v1/notes?select=title"), Json()},
      {"POST", QStringLiteral("/rest/v1/notes"), Json{{"title", "planted"}}},
      {"POST", QStringLiteral("/functions/v1/mfa-recovery"), Json{{"action", "clear"}}},
      {"POST", QStringLiteral("/functions/v1/mfa-recovery"), Json{{"action", "generate"}}},
      {"POST", QStringLiteral("/functions/v1/admin-users"), Json{{"action", "list"}}},
      {"GET", QStringLiteral("/storage/v1/object/list/attachments"), Json()},
  };
  for (const Refused &r : refused) {
    const HttpAnswer answer = call(r.method, r.path, r.body, {}, first);
    // 403 and not 401, because the token itself is valid and only its level is too low.
    EXPECT_EQ(answer.status, 403) << r.method.constData() << ' ' << r.path.toStdString() << ": " << answer.body.toStdString();
  }
  // What finishing the sign-in needs stays open, and passing the factor opens the rest.
  EXPECT_EQ(call("GET", QStringLiteral("/auth/v1/user"), Json(), {}, first).json()["factors"].size(), 1u);
  // With the 90 seconds before, 120 have passed since the factor was enrolled, so the next code is
  // from four steps later and is not the one already used.
  advance(30);
  const HttpAnswer second = passFactor(first, factor, key);
  ASSERT_EQ(second.status, 200);
  const HttpAnswer notes = call("GET", QStringLiteral("/rest/v1/notes?select=title"), Json(), {}, tokenOf(second));
  EXPECT_EQ(notes.json(), Json::parse(R"([{"title":"mine"}])"));
  EXPECT_EQ(call("GET", QStringLiteral("/auth/v1/user"), Json(), {}, tokenOf(second)).json()["factors"].size(), 1u);
}

// Three limits work together here: the wait between mails, the count of wrong tries per address,
// and the hour after which those tries are forgotten.
void AuthAttackTest::codesCannotBeGuessed() {
  const QString email = QStringLiteral("carol@example.org");
  ASSERT_EQ(call("POST", QStringLiteral("/auth/v1/signup"), Json{{"email", toStd(email)}, {"password", "carol-pass-1"}}).status, 200);
  // Asking for codes again and again is slowed down, with the wait in the answer.
  const HttpAnswer resend = call("POST", QStringLiteral("/auth/v1/resend"), Json{{"type", "signup"}, {"email", toStd(email)}});
  EXPECT_EQ(resend.status, 429);
  EXPECT_EQ(resend.json()["error_code"], "over_email_send_rate_limit");
  // The first recovery mail is allowed although a sign-up mail has just gone out, so the two kinds
  // are not held back by one shared wait.
  EXPECT_EQ(call("POST", QStringLiteral("/auth/v1/recover"), Json{{"email", toStd(email)}}).status, 200);
  EXPECT_EQ(call("POST", QStringLiteral("/auth/v1/recover"), Json{{"email", toStd(email)}}).status, 429);
  EXPECT_EQ(call("POST", QStringLiteral("/auth/v1/recover"), Json{{"email", "ghost@example.org"}}).status, 200);
  EXPECT_EQ(call("POST", QStringLiteral("/auth/v1/recover"), Json{{"email", "ghost@example.org"}}).status, 429)
      << "an unknown address is answered like a known one";
  // New codes do not give new tries: ten wrong ones in an hour, over however many codes.
  int wrong = 0;
  // Three rounds of four make twelve wrong codes, above the ten allowed, while no single code gets
  // more than four. A counter kept per code would never fill up, so this fails if a new code
  // resets the count. The rounds take 138 seconds, well inside the hour.
  for (int round = 0; round < 3; ++round) {
    advance(46);
    call("POST", QStringLiteral("/auth/v1/resend"), Json{{"type", "signup"}, {"email", toStd(email)}});
    const QString right = backend->lastMailedCode(email, QStringLiteral("signup"));
    for (int i = 0; i < 4; ++i, ++wrong) {
      // Offsets of 1 to 4 can never hit the right code, and the remainder and zero padding keep
      // six digits. A right code of 999998 gives 999999, 000000, 000001 and 000002.
      const QString guess = QStringLiteral("%1").arg((right.toInt() + 1 + i) % 1'000'000, 6, 10, QLatin1Char('0'));
      call("POST", QStringLiteral("/auth/v1/verify"), Json{{"type", "signup"}, {"email", toStd(email)}, {"token", toStd(guess)}});
    }
  }
  // No mail is sent after the last round, so this is still the code in force, and the 429 can only
  // come from the tries.
  const QString right = backend->lastMailedCode(email, QStringLiteral("signup"));
  const HttpAnswer blocked =
      call("POST", QStringLiteral("/auth/v1/verify"), Json{{"type", "signup"}, {"email", toStd(email)}, {"token", toStd(right)}});
  EXPECT_EQ(blocked.status, 429) << "after " << wrong << " wrong codes even the right one waits";
  // The password is right, so this error shows that the blocked code did not confirm the address
  // after all.
  EXPECT_EQ(signIn(email, QStringLiteral("carol-pass-1")).json()["error_code"], "email_not_confirmed");
  // After a full hour the wrong tries no longer count, and the owner gets in with a newly
  // requested code: the limit delays them but does not lock them out.
  advance(3600);
  call("POST", QStringLiteral("/auth/v1/resend"), Json{{"type", "signup"}, {"email", toStd(email)}});
  const HttpAnswer confirmed = call("POST", QStringLiteral("/auth/v1/verify"),
                                    Json{{"type", "signup"}, {"email", toStd(email)},
                                         {"token", toStd(backend->lastMailedCode(email, QStringLiteral("signup")))}});
  EXPECT_EQ(confirmed.status, 200) << confirmed.body.toStdString();
  EXPECT_EQ(signIn(email, QStringLiteral("carol-pass-1")).status, 200);
}

// Someone signs up with another person's address and waits for the owner to confirm it. If the
// first password survived, the owner's confirmation would open the account to both, so the later
// sign-up has to replace everything the first one set.
void AuthAttackTest::anAddressCannotBeClaimedBeforeItsOwner() {
  const QString email = QStringLiteral("dana@example.org");
  ASSERT_EQ(call("POST", QStringLiteral("/auth/v1/signup"),
                 Json{{"email", toStd(email)}, {"password", "mallory-pass"}, {"data", {{"first_name", "Mallory"}}}})
                .status,
            200);
  // The second sign-up also needs a mail, and a mail right after the first would come too soon.
  advance(60);
  ASSERT_EQ(call("POST", QStringLiteral("/auth/v1/signup"),
                 Json{{"email", toStd(email)}, {"password", "dana-pass-1"}, {"data", {{"first_name", "Dana"}}}})
                .status,
            200);
  const HttpAnswer confirmed = call("POST", QStringLiteral("/auth/v1/verify"),
                                    Json{{"type", "signup"}, {"email", toStd(email)},
                                         {"token", toStd(backend->lastMailedCode(email, QStringLiteral("signup")))}});
  ASSERT_EQ(confirmed.status, 200);
  // Compared as a whole object, so a leftover key from the first sign-up would fail the test as
  // well.
  EXPECT_EQ(confirmed.json()["user"]["user_metadata"], Json::parse(R"({"first_name":"Dana"})"));
  EXPECT_EQ(signIn(email, QStringLiteral("mallory-pass")).status, 400);
  EXPECT_EQ(signIn(email, QStringLiteral("dana-pass-1")).status, 200);
}

// A factor is enrolled first, so that the database holds a key to look for when its files are
// read.
void AuthAttackTest::theDataFolderIsPrivate() {
  User eve = owner(QStringLiteral("eve@example.org"));
  const auto [factor, key] = addFactor(eve);
  const QDir dir(backend->dataDir());
  EXPECT_EQ(modeOf(dir.path()), 0700);
  // Hidden files are listed too, because a file with a leading dot would otherwise escape the
  // check.
  for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden)) EXPECT_EQ(modeOf(dir.filePath(name)), 0600) << name.toStdString();
  // SQLite keeps recent writes in this write-ahead log until a checkpoint, so the newly stored
  // factor may be there and not in the main file. It has to exist for the search below to cover
  // both.
  EXPECT_TRUE(dir.exists(QStringLiteral("backend.sqlite3-wal")));
  // The factor's key is nowhere in the database files as it is shown to the user.
  const QByteArray secret = localbackend::base32Encode(key).toLatin1();
  for (const QString &name : {QStringLiteral("backend.sqlite3"), QStringLiteral("backend.sqlite3-wal")}) {
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains(secret)) << name.toStdString();
  }
}

// Refreshing replaces the token, so a late second use means two holders have it. The backend
// cannot tell which one is the owner, and ends the session for both.
void AuthAttackTest::aReusedRefreshTokenEndsItsSession() {
  owner(QStringLiteral("finn@example.org"));
  const HttpAnswer session = signIn(QStringLiteral("finn@example.org"), QStringLiteral("owner-pass-1"));
  const Json stolen = session.json()["refresh_token"];
  const HttpAnswer rotated = call("POST", QStringLiteral("/auth/v1/token?grant_type=refresh_token"), Json{{"refresh_token", stolen}});
  ASSERT_EQ(rotated.status, 200);
  // A retry right away is a lost answer, not a theft.
  EXPECT_EQ(call("POST", QStringLiteral("/auth/v1/token?grant_type=refresh_token"), Json{{"refresh_token", stolen}}).status, 200);
  // One second past the grace period, so the retry accepted above no longer applies. The constant
  // comes from the service, so the test follows if the period changes.
  advance(localbackend::AuthService::refreshReuseSeconds + 1);
  const HttpAnswer reused = call("POST", QStringLiteral("/auth/v1/token?grant_type=refresh_token"), Json{{"refresh_token", stolen}});
  EXPECT_EQ(reused.status, 400);
  EXPECT_EQ(reused.json()["error_code"], "refresh_token_already_used");
  // This token was never used and would be good otherwise; it is refused because its whole session
  // has ended.
  EXPECT_EQ(call("POST", QStringLiteral("/auth/v1/token?grant_type=refresh_token"),
                 Json{{"refresh_token", rotated.json()["refresh_token"]}}).status,
            400);
  EXPECT_EQ(call("GET", QStringLiteral("/auth/v1/user"), Json(), {}, tokenOf(rotated)).status, 401);
}

// Two boundaries are covered: what a company administrator may do to a higher role, and where the
// provider page may send a sign-in code.
void AuthAttackTest::companyAdminsAndRedirectsStayInTheirPlace() {
  User root = owner(QStringLiteral("root@example.org"));
  backend->setUserRole(root.id, QStringLiteral("system_admin"));
  const User lead = owner(QStringLiteral("lead@example.org"));
  backend->setUserRole(lead.id, QStringLiteral("company_admin"));
  const QString company = QStringLiteral("0e9a3c1d-5b7f-4a2e-9c8d-112233445566");
  // Both are put in the same company on purpose. Were root outside it, the refusals below would
  // prove only the company check and not that the role protects root.
  for (const QString &id : {root.id, lead.id})
    ASSERT_EQ(admin(root.token, Json{{"action", "update"}, {"id", toStd(id)}, {"company_id", toStd(company)}}).status, 200);
  const User worker = owner(QStringLiteral("worker@example.org"));
  ASSERT_EQ(admin(root.token, Json{{"action", "update"}, {"id", toStd(worker.id)}, {"company_id", toStd(company)}}).status, 200);
  // The 404 answers as though there were no such user, for each of the three actions.
  EXPECT_EQ(admin(lead.token, Json{{"action", "setActive"}, {"id", toStd(root.id)}, {"active", false}}).status, 404);
  EXPECT_EQ(admin(lead.token, Json{{"action", "update"}, {"id", toStd(root.id)}, {"role", "user"}}).status, 404);
  EXPECT_EQ(admin(lead.token, Json{{"action", "disableMfa"}, {"id", toStd(root.id)}}).status, 404);
  EXPECT_EQ(signIn(root.email, QStringLiteral("owner-pass-1")).status, 200) << "still active";
  // The same caller and action succeed on an ordinary user, so the refusals above depend on the
  // target.
  EXPECT_EQ(admin(lead.token, Json{{"action", "setActive"}, {"id", toStd(worker.id)}, {"active", false}}).status, 200)
      << "their own company's users they do manage";

  const QString query = QStringLiteral("/auth/v1/authorize?provider=google&code_challenge_method=s256&code_challenge=") +
                        s256(challengeVerifier) + QStringLiteral("&redirect_to=");
  // The redirect carries the sign-in code, so the target must match exactly. The last entry begins
  // with the allowed text and would pass a prefix comparison; the one before it has the allowed
  // host but adds a user part.
  for (const char *target : {"evil://x/login-callback", "intent://login-callback#Intent;end", "vbscript:login-callback",
                             "http://127.0.0.1:9999/login-callback", "marlowen://evil@login-callback", "marlowen://login-callback.evil"}) {
    const HttpAnswer page = callRaw("GET", query + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(target))), {}, {});
    EXPECT_EQ(page.status, 400) << target;
    // A form can be posted without opening the page, so the post has to check the target itself.
    // It is passed unencoded because providerForm encodes it.
    const HttpAnswer posted = providerForm({{QStringLiteral("action"), QStringLiteral("signin")}}, QString::fromLatin1(target));
    EXPECT_EQ(posted.status, 400) << target;
  }
  // The same query with the allowed target works, which shows that the 400s above are due to the
  // targets.
  EXPECT_EQ(callRaw("GET", query + QStringLiteral("marlowen%3A%2F%2Flogin-callback"), {}, {}).status, 200);
}

void AuthAttackTest::smallerHoles() {
  User gus = owner(QStringLiteral("gus@example.org"));
  backend->setUserRole(gus.id, QStringLiteral("system_admin"));
  // A second spelling of the same token.
  EXPECT_EQ(call("GET", QStringLiteral("/auth/v1/user"), Json(), {}, gus.token + QLatin1Char('=')).status, 401);
  EXPECT_EQ(call("GET", QStringLiteral("/rest/v1/notes"), Json(), {}, gus.token + QStringLiteral("==")).status, 401);
  // Guessing passwords is slowed; the right one then waits as well, and the account is unchanged.
  int slowed = 0;
  // Each 429 adds one. The clock stands still, so all 30 guesses fall in one window, and at least
  // 15 slowed ones means at most 15 passwords were really tried.
  for (int i = 0; i < 30; ++i) slowed += signIn(gus.email, QStringLiteral("guess-%1").arg(i)).status == 429;
  EXPECT_GE(slowed, 15);
  // If the right password were let through during the wait, the different answer would tell a
  // guesser that it was found.
  EXPECT_EQ(signIn(gus.email, QStringLiteral("owner-pass-1")).status, 429);
  advance(localbackend::AuthService::signInWindowSeconds);
  EXPECT_EQ(signIn(gus.email, QStringLiteral("owner-pass-1")).status, 200);
  // Inputs the server keeps or reads are bounded and checked, and a failure tells nothing inside.
  const HttpAnswer huge = call("POST", QStringLiteral("/functions/v1/record-consent"),
                               Json{{"user_id", toStd(gus.id)}, {"terms_version", std::string(100'000, 'x')}, {"privacy_version", "1"}},
                               {}, gus.token);
  EXPECT_EQ(huge.status, 400);
  // The flag is a string where a boolean belongs. The text looked for next is part of the JSON
  // library's exception messages, which must not reach the client.
  const HttpAnswer malformed = admin(gus.token, Json{{"action", "setActive"}, {"id", toStd(gus.id)}, {"active", "no"}});
  EXPECT_EQ(malformed.status, 400);
  EXPECT_FALSE(malformed.body.contains("type_error")) << malformed.body.toStdString();
  // A row the server writes cannot be written by a client, whether or not one with its key exists.
  const HttpAnswer planted = call("POST", QStringLiteral("/rest/v1/profiles_dec"), Json{{"id", toStd(gus.id)}, {"role", "user"}}, {}, gus.token);
  EXPECT_EQ(planted.status, 403) << planted.body.toStdString();
}

// One test runs the rows in turn. An ASSERT that fails inside a row returns from that method only,
// so the remaining rows still run.
TEST_F(AuthAttackTest, NoWayIntoAnAccountWithoutItsOwnersSecrets) {
  struct Row {
    const char *fault;
    // Called on the running test object, so each row uses the current backend and clock.
    void (AuthAttackTest::*attack)();
  };
  const Row rows[] = {
      {"single sign-on page", &AuthAttackTest::ssoSignsInOnlyWhoProvedAProviderPassword},
      {"second factor", &AuthAttackTest::secondFactorIsEnforcedByTheBackend},
      {"guessing codes", &AuthAttackTest::codesCannotBeGuessed},
      {"claiming an address", &AuthAttackTest::anAddressCannotBeClaimedBeforeItsOwner},
      {"data folder", &AuthAttackTest::theDataFolderIsPrivate},
      {"refresh token reuse", &AuthAttackTest::aReusedRefreshTokenEndsItsSession},
      {"company administrator and redirects", &AuthAttackTest::companyAdminsAndRedirectsStayInTheirPlace},
      {"smaller holes", &AuthAttackTest::smallerHoles},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.fault);
    // GoogleTest has already called SetUp once, so the backend is torn down before a new one is
    // made. Every row then starts without the accounts and counters of the one before, and the
    // last backend is left for the framework's own TearDown.
    TearDown();
    SetUp();
    (this->*row.attack)();
  }
}
