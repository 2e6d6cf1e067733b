#pragma once
// The legal documents, the addresses of their pages, and the consent kept from the sign-up
// (single sign-on, or an e-mail sign-up that has no session yet) until a user is signed in.
#include <QString>
#include <QStringList>

class KeyValueStore;

enum class LegalDoc { privacy, terms, refund };

// The document's page for the interface language `language` on the legal website `base`.
QString legalUrl(const QString &base, const QString &language, LegalDoc doc);

// Stores "pendingConsent" for the current versions and `language`.
void rememberPendingConsent(KeyValueStore &store, const QString &language);

// Whether "pendingConsent" holds a consent to the current versions that is still to be recorded.
bool holdsPendingCurrentConsent(const KeyValueStore &store);

// The label split at its first "$doc": the text before the link and the text after it.
QStringList splitConsentLabel(const QString &label);
