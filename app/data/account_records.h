#pragma once
// The records of the account repository: the own profile and role, usage counters, and the
// administration records (companies, legal consents, orphan attachments, retention runs, alerts).
// All are plain values read from JSON objects; a required field that is missing throws.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "engine/infra/json.h"
#include "engine/infra/utc_time.h"

// The current versions of the legal documents.
inline constexpr const char *currentTermsVersion = "2026-07-29";
inline constexpr const char *currentPrivacyVersion = "2026-07-30";

enum class UserRole { systemAdmin, companyAdmin, user };
UserRole userRoleFromWire(const QString &text);
QString userRoleWire(UserRole role);

struct Profile {
  QString id;
  QString email;
  UserRole role = UserRole::user;
  std::optional<QString> companyId;
  std::optional<QString> firstName;
  std::optional<QString> infix;
  std::optional<QString> lastName;
  bool active = true;
  bool mfa = false;
  int64_t vaultNotes = 0;
  int64_t vaultAttachments = 0;
  std::optional<UtcTime> createdAt;
  std::optional<UtcTime> lastSignInAt;
  std::optional<UtcTime> lastActiveAt;
  QStringList authProviders;

  // Throws std::runtime_error without "id".
  static Profile fromJson(const Json &json);
  std::optional<QString> name() const;
  QString displayName() const;
  bool isAdmin() const { return role == UserRole::systemAdmin || role == UserRole::companyAdmin; }
  bool signedInWithPassword() const { return authProviders.contains(QStringLiteral("email")); }
  bool signedInWithGoogle() const { return authProviders.contains(QStringLiteral("google")); }
};

struct Usage {
  int64_t noteCount = 0;
  int64_t storageBytes = 0;
  static Usage fromJson(const Json &json);
  static Usage empty() { return {}; }
};

struct Company {
  QString id;
  QString name;
  static Company fromJson(const Json &json);
};

struct LegalConsent {
  QString doc;
  QString docVersion;
  UtcTime acceptedAt;
  std::optional<QString> ip;
  static LegalConsent fromJson(const Json &json);
};

struct OrphanAttachment {
  QString name;
  std::optional<QString> ownerEmail;
  int64_t sizeBytes = 0;
  std::optional<UtcTime> createdAt;
  bool isDuplicate = false;
  static OrphanAttachment fromJson(const Json &json);
  QString fileLabel() const;
};

struct RetentionRun {
  QString task;
  UtcTime ranAt;
  bool ok = true;
  std::optional<Json> result;
  static RetentionRun fromJson(const Json &json);
  QString summary() const;
};

struct OpsAlert {
  QString key;
  UtcTime lastSentAt;
  int64_t sendCount = 0;
  int64_t suppressedCount = 0;
  static OpsAlert fromJson(const Json &json);
};

// Both current documents are among the consent rows ({"doc", "doc_version"}).
bool holdsCurrentConsent(const Json &rows);
