#pragma once
// Where the hosted backend lives and the public key it expects. Configuration, never compiled in:
// the environment wins over the settings file.
#include <QString>
#include <QUrl>
#include <functional>

struct BackendConfig {
  QUrl baseUrl;        // e.g. https://backend.example, without a trailing slash
  QString apiKey;      // the public (anonymous) API key
  QUrl downloadsUrl;   // the site that holds the update manifest
  QString legalUrl;    // the website with the legal pages, without a trailing slash
  QString contactEmail;  // the product's contact address (the contact settings' default addresses)
  QString urlScheme = QStringLiteral("marlowen");  // the app's own links: <scheme>://login-callback

  bool isValid() const { return baseUrl.isValid() && !baseUrl.isEmpty() && !apiKey.isEmpty(); }

  // baseUrl followed by `path` ("/rest/v1/notes").
  QUrl endpoint(const QString &path) const;

  // MARLOWEN_BACKEND_URL, MARLOWEN_BACKEND_KEY, MARLOWEN_DOWNLOADS_URL, MARLOWEN_LEGAL_URL and
  // MARLOWEN_CONTACT_EMAIL, else the keys "backend/url", "backend/key", "downloads/url",
  // "legal/url" and "contact/email" of the INI file at `settingsFile`.
  static BackendConfig load(const QString &settingsFile);
  // The same with the environment read through `env` (tests).
  static BackendConfig load(const QString &settingsFile, const std::function<QString(const char *)> &env);
  // The default settings file: "backend.ini" in the application's configuration folder.
  static QString defaultSettingsFile();
};
