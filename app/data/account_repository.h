#pragma once
// The one way the application talks to the backend about accounts: the own profile, usage,
// assurance level, TOTP factors and recovery codes, the consent check and account deletion, and
// the administration data. It keeps nothing but the backend client, so any number may exist.
// Failures of the backend pass to the caller unchanged. Operations take the client into their own
// frame first: a repository may go (with the gate that owns it) while one of them still runs.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/data/account_records.h"
#include "app/backend/auth_session.h"
#include "engine/infra/json.h"

class BackendClient;

// Calls an edge function with the reply convention: a status outside 200..299 throws the
// client's FunctionError; a 200-range object whose "error" is not null throws a general failure
// reading "Exception: " and the error's text. Otherwise the decoded reply.
QCoro::Task<Json> invokeEdgeFunction(BackendClient &backend, QString name, Json body);

class AccountRepository {
 public:
  // Product name shown by authenticator apps beside the account.
  static constexpr const char *totpIssuer = "Marlowen";

  explicit AccountRepository(BackendClient &backend) : _backend(backend) {}

  // --- Own account ---
  QCoro::Task<Profile> fetchMyProfile();
  QCoro::Task<> updateMyProfile(std::optional<QString> firstName, std::optional<QString> lastName,
                                std::optional<QString> infix = std::nullopt);
  QCoro::Task<Usage> fetchUsage(QString userId);
  QCoro::Task<int64_t> fetchMyAttachmentCount();
  bool sessionIsAal2() const;
  bool mfaChallengeRequired() const;
  QCoro::Task<bool> hasTotp();
  QCoro::Task<std::optional<QString>> verifiedTotpFactorId();
  QCoro::Task<TotpEnrollment> enrollTotp();
  QCoro::Task<> verifyTotp(QString code, QString factorId);
  QCoro::Task<> disableTotp();
  QCoro::Task<QStringList> generateRecoveryCodes();
  QCoro::Task<> redeemRecoveryCode(QString code);
  QCoro::Task<> clearRecoveryCodes();
  QCoro::Task<bool> hasCurrentLegalConsent();
  QCoro::Task<> deleteOwnAccount();

  // --- Administration ---
  QCoro::Task<QList<Profile>> listUsers();
  QCoro::Task<> createUser(QString email, QString password, UserRole role, std::optional<QString> companyId,
                           QString firstName, QString infix, QString lastName);
  QCoro::Task<> updateUser(QString userId, std::optional<QString> companyId, std::optional<QString> firstName,
                           std::optional<QString> infix, std::optional<QString> lastName, std::optional<UserRole> role);
  QCoro::Task<> setActive(QString userId, bool active);
  QCoro::Task<> deleteUser(QString userId);
  QCoro::Task<> disableUserMfa(QString userId);
  QCoro::Task<QList<Company>> listCompanies();
  QCoro::Task<Company> createCompany(QString name);
  QCoro::Task<QList<LegalConsent>> fetchLegalConsents(QString userId);
  QCoro::Task<QList<OrphanAttachment>> fetchOrphanAttachments();
  QCoro::Task<QHash<QString, QByteArray>> fetchOrphanBytes(QStringList paths);
  QCoro::Task<int64_t> deleteOrphanAttachments(QStringList paths);
  QCoro::Task<QList<Json>> fetchServerHealth();
  QCoro::Task<QList<RetentionRun>> fetchRetentionRuns();
  QCoro::Task<QList<OpsAlert>> fetchOpsAlerts();

 private:
  QCoro::Task<QList<AuthFactor>> verifiedTotpFactors();
  QCoro::Task<Json> admin(Json body);

  BackendClient &_backend;
};
