#pragma once
// The legal documents, the addresses of their pages, and the consent kept across a single
// sign-on sign-up until a user is signed in.
#include <QString>
#include <QStringList>

class KeyValueStore;

enum class LegalDoc { privacy, terms, refund };

// The document's page for the interface language `language` on the legal website `base`.
QString legalUrl(const QString &base, const QString &language, LegalDoc doc);

// Stores "pendingConsent" for the current versions and `language`.
void rememberPendingConsent(KeyValueStore &store, const QString &language);

// The label split at its first "$doc": the text before the link and the text after it.
QStringList splitConsentLabel(const QString &label);
