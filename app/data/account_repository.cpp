/*
 * Carries out the signed-in user's own account operations as coroutines that make their backend
 * calls one after another and turn the replies into records or plain values. Table reads and the
 * name update use the client's query and rpc calls, factors and assurance levels its auth part,
 * and recovery codes and account deletion go through invokeEdgeFunction. The TOTP queries share
 * verifiedTotpFactors, so a half-finished enrolment does not count as a second factor. Being
 * signed out is an error for the profile but an ordinary answer, 0 or false, for the attachment
 * count and the consent check.
 */
#include "app/data/account_repository.h"

#include <stdexcept>

#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/backend/backend_errors.h"
#include "app/backend/data_query.h"
#include "app/backend/functions_client.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

QCoro::Task<Json> invokeEdgeFunction(BackendClient &backend, QString name, Json body) {
  const FunctionResponse response = co_await backend.functions().invoke(name, body);
  // A reply that is not an object, such as a list, skips the check and is returned as it is.
  // {"error": "expired"} throws "Exception: expired", {"error": {"code": 7}} throws with the
  // dumped object as its text, and {"error": null} counts as success.
  if (response.data.is_object()) {
    auto it = response.data.find("error");
    if (it != response.data.end() && !it->is_null())
      throw std::runtime_error("Exception: " + (it->is_string() ? it->get<std::string>() : it->dump()));
  }
  co_return response.data;
}

QCoro::Task<Profile> AccountRepository::fetchMyProfile() {
  BackendClient &backend = _backend;
  const std::optional<AuthUser> user = backend.auth().currentUser();
  if (!user) throw AuthError::sessionMissing();
  const Json row = co_await backend.from(QStringLiteral("profiles_dec")).select().eq(QStringLiteral("id"), user->id).single().row();
  co_return Profile::fromJson(row);
}

// Takes the last name before the infix, unlike updateUser; all three share one type, so swapped
// arguments still compile. An absent value is sent as an explicit null, not left out.
QCoro::Task<> AccountRepository::updateMyProfile(std::optional<QString> firstName, std::optional<QString> lastName,
                                                 std::optional<QString> infix) {
  BackendClient &backend = _backend;
  const auto text = [](const std::optional<QString> &v) { return v ? Json(toStd(*v)) : Json(); };
  Json params = Json::object();
  params["p_first"] = text(firstName);
  params["p_infix"] = text(infix);
  params["p_last"] = text(lastName);
  params["p_birth"] = nullptr;
  co_await backend.rpc(QStringLiteral("set_my_pii"), params);
}

QCoro::Task<Usage> AccountRepository::fetchUsage(QString userId) {
  BackendClient &backend = _backend;
  const Json rows = co_await backend.from(QStringLiteral("usage_counters")).select().eq(QStringLiteral("user_id"), userId).rows();
  // A user without a counter row gets zeros, not an error.
  if (!rows.is_array() || rows.empty()) co_return Usage::empty();
  co_return Usage::fromJson(rows.front());
}

QCoro::Task<int64_t> AccountRepository::fetchMyAttachmentCount() {
  BackendClient &backend = _backend;
  const std::optional<AuthUser> user = backend.auth().currentUser();
  if (!user) co_return 0;
  const DataResult result = co_await backend.from(QStringLiteral("attachments"))
                                .select(QStringLiteral("id"))
                                .eq(QStringLiteral("owner_id"), user->id)
                                .count(true)
                                .execute();
  // The number comes from the result's count, not from its rows; a result without one gives 0.
  co_return result.count.value_or(0);
}

bool AccountRepository::sessionIsAal2() const { return _backend.auth().currentAal() == QLatin1String("aal2"); }

// True only while the session is at aal1 and can rise to aal2, so it turns false once the session
// has reached aal2.
bool AccountRepository::mfaChallengeRequired() const {
  return _backend.auth().currentAal() == QLatin1String("aal1") && _backend.auth().nextAal() == QLatin1String("aal2");
}

QCoro::Task<QList<AuthFactor>> AccountRepository::verifiedTotpFactors() {
  BackendClient &backend = _backend;
  const QList<AuthFactor> all = co_await backend.auth().listFactors();
  QList<AuthFactor> verified;
  for (const AuthFactor &factor : all)
    if (factor.type == QLatin1String("totp") && factor.verified()) verified.append(factor);
  co_return verified;
}

QCoro::Task<bool> AccountRepository::hasTotp() {
  const QList<AuthFactor> factors = co_await verifiedTotpFactors();
  co_return !factors.isEmpty();
}

QCoro::Task<std::optional<QString>> AccountRepository::verifiedTotpFactorId() {
  const QList<AuthFactor> factors = co_await verifiedTotpFactors();
  if (factors.isEmpty()) co_return std::nullopt;
  co_return factors.front().id;
}

// Lists the factors itself, because verifiedTotpFactors would hide the unverified ones to be
// removed. Verified factors stay, and a failed removal throws before the new enrolment starts.
QCoro::Task<TotpEnrollment> AccountRepository::enrollTotp() {
  BackendClient &backend = _backend;
  const QList<AuthFactor> all = co_await backend.auth().listFactors();
  // An abandoned enrolment must not stay behind.
  for (const AuthFactor &factor : all)
    if (factor.type == QLatin1String("totp") && !factor.verified()) co_await backend.auth().unenrollFactor(factor.id);
  co_return co_await backend.auth().enrollTotp(QString::fromLatin1(totpIssuer));
}

QCoro::Task<> AccountRepository::verifyTotp(QString code, QString factorId) {
  BackendClient &backend = _backend;
  // The challenge comes first because its id goes into the verification, together with the same
  // factor.
  const QString challengeId = co_await backend.auth().challengeFactor(factorId);
  co_await backend.auth().verifyFactor(factorId, challengeId, code);
}

QCoro::Task<> AccountRepository::disableTotp() {
  BackendClient &backend = _backend;
  const QList<AuthFactor> factors = co_await verifiedTotpFactors();
  // Removes one factor at a time: a failure at the second of three leaves the first removed and
  // the third untouched.
  for (const AuthFactor &factor : factors) co_await backend.auth().unenrollFactor(factor.id);
}

QCoro::Task<QStringList> AccountRepository::generateRecoveryCodes() {
  BackendClient &backend = _backend;
  const Json request = Json{{"action", "generate"}};
  const Json reply = co_await invokeEdgeFunction(backend, QStringLiteral("mfa-recovery"), request);
  if (!reply.is_object()) throw std::runtime_error("The recovery-code reply is not an object");
  QStringList codes;
  // A reply without a "codes" list gives an empty result, not an error. A code sent as the number
  // 123456 is dumped to the text "123456".
  if (auto it = reply.find("codes"); it != reply.end() && it->is_array())
    for (const Json &code : *it) codes << (code.is_string() ? fromStd(code.get<std::string>()) : fromStd(code.dump()));
  co_return codes;
}

QCoro::Task<> AccountRepository::redeemRecoveryCode(QString code) {
  BackendClient &backend = _backend;
  const Json request = Json{{"action", "redeem"}, {"code", toStd(code)}};
  co_await invokeEdgeFunction(backend, QStringLiteral("mfa-recovery"), request);
  // Only the refresh is inside the try: a failed redemption has already thrown from the call above
  // and reaches the caller.
  try {
    co_await backend.auth().refreshSession();
  } catch (const std::exception &) {
    // The code is redeemed; a later refresh brings the session up to date.
  }
}

QCoro::Task<> AccountRepository::clearRecoveryCodes() {
  BackendClient &backend = _backend;
  const Json request = Json{{"action", "clear"}};
  co_await invokeEdgeFunction(backend, QStringLiteral("mfa-recovery"), request);
}

QCoro::Task<bool> AccountRepository::hasCurrentLegalConsent() {
  BackendClient &backend = _backend;
  const std::optional<AuthUser> user = backend.auth().currentUser();
  if (!user) co_return false;
  const Json rows = co_await backend.from(QStringLiteral("legal_consents"))
                        .select(QStringLiteral("doc,doc_version"))
                        .eq(QStringLiteral("user_id"), user->id)
                        .rows();
  co_return holdsCurrentConsent(rows);
}

// The body holds only the confirmation and no user id; the local session is not ended here.
QCoro::Task<> AccountRepository::deleteOwnAccount() {
  BackendClient &backend = _backend;
  const Json request = Json{{"confirm", true}};
  co_await invokeEdgeFunction(backend, QStringLiteral("delete-account"), request);
}
