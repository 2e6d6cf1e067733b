/*
 * Builds the address of a legal page and keeps an accepted consent in the key-value store until it
 * can be recorded. One function writes that consent and another reads it back, so both must agree
 * on its layout: terms version, privacy version and language, joined by '|'.
 */
#include "app/auth/legal_documents.h"

#include <optional>

#include "app/data/account_records.h"
#include "app/platform/key_value_store.h"

QString legalUrl(const QString &base, const QString &language, LegalDoc doc) {
  // Dutch pages have their own names, no language segment and no closing slash: "nl" gives base +
  // "/voorwaarden", where "de" gives base + "/de/terms/".
  if (language == QLatin1String("nl")) {
    switch (doc) {
      case LegalDoc::privacy: return base + QStringLiteral("/privacy");
      case LegalDoc::terms: return base + QStringLiteral("/voorwaarden");
      case LegalDoc::refund: return base + QStringLiteral("/restitutie");
    }
  }
  static const QStringList known{QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("es"), QStringLiteral("fr"),
                                 QStringLiteral("it"), QStringLiteral("pt")};
  const QString lang = known.contains(language) ? language : QStringLiteral("en");
  const QString page = doc == LegalDoc::privacy ? QStringLiteral("privacy")
                       : doc == LegalDoc::terms ? QStringLiteral("terms")
                                                : QStringLiteral("refund");
  return base + QLatin1Char('/') + lang + QLatin1Char('/') + page + QLatin1Char('/');
}

void rememberPendingConsent(KeyValueStore &store, const QString &language) {
  store.setValue(QStringLiteral("pendingConsent"), QLatin1String(currentTermsVersion) + QLatin1Char('|') +
                                                       QLatin1String(currentPrivacyVersion) + QLatin1Char('|') + language);
}

bool holdsPendingCurrentConsent(const KeyValueStore &store) {
  const std::optional<QString> pending = store.value(QStringLiteral("pendingConsent"));
  if (!pending) return false;
  const QStringList parts = pending->split(QLatin1Char('|'));
  // The size is tested first, so a shorter value cannot be indexed out of range. The stored
  // language is not compared.
  return parts.size() >= 2 && parts[0] == QLatin1String(currentTermsVersion) && parts[1] == QLatin1String(currentPrivacyVersion);
}

QStringList splitConsentLabel(const QString &label) {
  const QStringList pieces = label.split(QStringLiteral("$doc"));
  // Callers get two entries even without a placeholder.
  if (pieces.size() < 2) return {label, QString()};
  return {pieces.front(), pieces.mid(1).join(QStringLiteral("$doc"))};
}
