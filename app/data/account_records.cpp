/*
 * Turns JSON records about accounts, companies, usage, consents, attachments, retention runs and
 * alerts into typed values, and derives the short texts shown for some of them. The fromJson
 * functions read their fields through a few shared helpers that fall back to an empty value, zero
 * or a default when a field is absent or has the wrong type. Only an identifier or a required time
 * stops a record, by throwing std::runtime_error. Nothing is shared between calls, so records can
 * be read in any order.
 */
#include "app/data/account_records.h"

#include <stdexcept>

namespace detail_account_records {

// Null counts as absent. A value that is not a string comes back as its JSON text, so an id sent
// as the number 42 reads as "42".
std::optional<QString> anyText(const Json &json, const char *key) {
  auto it = json.find(key);
  if (it == json.end() || it->is_null()) return std::nullopt;
  if (it->is_string()) return fromStd(it->get<std::string>());
  return fromStd(it->dump());
}

// A JSON number cut to an integer; 0 when absent or not a number.
int64_t cutInteger(const Json &json, const char *key) {
  // Fractions are cut towards zero: 3.9 gives 3 and -3.9 gives -3. A number sent as a string, such
  // as "12", gives 0.
  auto it = json.find(key);
  if (it == json.end() || !it->is_number()) return 0;
  return it->is_number_integer() ? it->get<int64_t>() : int64_t(it->get<double>());
}

// Only a real JSON boolean counts; 1 or "true" gives the fallback.
bool flag(const Json &json, const char *key, bool fallback) {
  auto it = json.find(key);
  return it != json.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// The value's text parsed as ISO-8601; none when absent or unparsable.
std::optional<UtcTime> optionalTime(const Json &json, const char *key) {
  const std::optional<QString> text = anyText(json, key);
  if (!text) return std::nullopt;
  return UtcTime::parseIso(*text);
}

// Absent and unparsable times end in the same exception, which names the key.
UtcTime requiredTime(const Json &json, const char *key) {
  const std::optional<UtcTime> time = optionalTime(json, key);
  if (!time) throw std::runtime_error(std::string("missing or unreadable ") + key);
  return *time;
}

}  // namespace detail_account_records

using namespace detail_account_records;

// The match is exact, and any other text, including the empty text of a missing role, gets the
// plain user role, so an unknown role never grants admin rights.
UserRole userRoleFromWire(const QString &text) {
  if (text == QLatin1String("system_admin")) return UserRole::systemAdmin;
  if (text == QLatin1String("company_admin")) return UserRole::companyAdmin;
  return UserRole::user;
}

QString userRoleWire(UserRole role) {
  switch (role) {
    case UserRole::systemAdmin: return QStringLiteral("system_admin");
    case UserRole::companyAdmin: return QStringLiteral("company_admin");
    case UserRole::user: break;
  }
  return QStringLiteral("user");
}

// Only the id is required. A profile without "active" counts as active, and one without "mfa" as
// not having it.
Profile Profile::fromJson(const Json &json) {
  if (!json.is_object()) throw std::runtime_error("a profile must be an object");
  const std::optional<QString> id = anyText(json, "id");
  if (!id) throw std::runtime_error("a profile needs an id");
  Profile p;
  p.id = *id;
  p.email = anyText(json, "email").value_or(QString());
  p.role = userRoleFromWire(anyText(json, "role").value_or(QString()));
  p.companyId = anyText(json, "company_id");
  p.firstName = anyText(json, "first_name");
  p.infix = anyText(json, "infix");
  p.lastName = anyText(json, "last_name");
  p.active = flag(json, "active", true);
  p.mfa = flag(json, "mfa", false);
  p.vaultNotes = cutInteger(json, "vault_notes");
  p.vaultAttachments = cutInteger(json, "vault_attachments");
  p.createdAt = optionalTime(json, "created_at");
  p.lastSignInAt = optionalTime(json, "last_sign_in_at");
  p.lastActiveAt = optionalTime(json, "last_active_at");
  // Entries that are not strings are kept as their JSON text, so the list keeps its length.
  if (auto it = json.find("auth_providers"); it != json.end() && it->is_array())
    for (const Json &provider : *it) p.authProviders << (provider.is_string() ? fromStd(provider.get<std::string>()) : fromStd(provider.dump()));
  return p;
}

// Absent and empty parts are skipped so no double spaces appear: "A", "" and "B" give "A B".
std::optional<QString> Profile::name() const {
  QStringList parts;
  for (const auto &part : {firstName, infix, lastName})
    if (part && !part->isEmpty()) parts << *part;
  if (parts.isEmpty()) return std::nullopt;
  return parts.join(QLatin1Char(' '));
}

QString Profile::displayName() const { return name().value_or(email); }

Usage Usage::fromJson(const Json &json) { return Usage{cutInteger(json, "note_count"), cutInteger(json, "storage_bytes")}; }

Company Company::fromJson(const Json &json) {
  const std::optional<QString> id = json.is_object() ? anyText(json, "id") : std::nullopt;
  if (!id) throw std::runtime_error("a company needs an id");
  return Company{*id, anyText(json, "name").value_or(QString())};
}

LegalConsent LegalConsent::fromJson(const Json &json) {
  return LegalConsent{anyText(json, "doc").value_or(QString()), anyText(json, "doc_version").value_or(QString()),
                      requiredTime(json, "accepted_at"), anyText(json, "ip")};
}

OrphanAttachment OrphanAttachment::fromJson(const Json &json) {
  return OrphanAttachment{anyText(json, "name").value_or(QString()), anyText(json, "owner_email"),
                          cutInteger(json, "size_bytes"), optionalTime(json, "created_at"), flag(json, "is_duplicate", false)};
}

// Without a slash lastIndexOf gives -1, so the cut starts at 0 and keeps the whole name; "a/b.png"
// gives "b.png".
QString OrphanAttachment::fileLabel() const { return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1); }

RetentionRun RetentionRun::fromJson(const Json &json) {
  RetentionRun run{anyText(json, "task").value_or(QString()), requiredTime(json, "ran_at"), flag(json, "ok", true), std::nullopt};
  // A result that is not an object stays unset, which summary() shows as a dash.
  if (auto it = json.find("result"); it != json.end() && it->is_object()) run.result = *it;
  return run;
}

QString RetentionRun::summary() const {
  if (!result) return QStringLiteral("—");
  // Missing counts show as 0: a "trash" result with 3 notes and 1 folder reads "3 / 1 / 0".
  const auto count = [&](const char *key) { return QString::number(cutInteger(*result, key)); };
  if (task == QLatin1String("trash"))
    return QStringList{count("notes"), count("folders"), count("attachments")}.join(QStringLiteral(" / "));
  return QStringList{count("ips_gewist"), count("records_verwijderd")}.join(QStringLiteral(" / "));
}

OpsAlert OpsAlert::fromJson(const Json &json) {
  return OpsAlert{anyText(json, "key").value_or(QString()), requiredTime(json, "last_sent_at"),
                  cutInteger(json, "send_count"), cutInteger(json, "suppressed_count")};
}

// The two consents may sit in different rows, in any order. Rows for other versions are passed
// over, so a new current version makes this false until it is accepted too.
bool holdsCurrentConsent(const Json &rows) {
  bool terms = false, privacy = false;
  if (!rows.is_array()) return false;
  for (const Json &row : rows) {
    if (!row.is_object()) continue;
    const QString doc = jsonString(row, "doc");
    const QString version = jsonString(row, "doc_version");
    if (doc == QLatin1String("terms") && version == QLatin1String(currentTermsVersion)) terms = true;
    if (doc == QLatin1String("privacy") && version == QLatin1String(currentPrivacyVersion)) privacy = true;
  }
  return terms && privacy;
}
