/*
 * Gathers the backend's settings and joins its base address with request paths. Each value comes
 * from the environment first and from the INI file only when still empty, so the two sources can
 * be mixed. Nothing is rejected while loading: with no address or key the result simply fails
 * isValid().
 */
#include "app/backend/backend_config.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

QUrl BackendConfig::endpoint(const QString &path) const {
  QString base = baseUrl.toString(QUrl::FullyEncoded);
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  return QUrl(base + path, QUrl::StrictMode);
}

BackendConfig BackendConfig::load(const QString &settingsFile) {
  return load(settingsFile, [](const char *name) { return qEnvironmentVariable(name); });
}

BackendConfig BackendConfig::load(const QString &settingsFile, const std::function<QString(const char *)> &env) {
  // Trimming makes a variable of blanks count as unset, so the file can still supply the value.
  QString url = env("MARLOWEN_BACKEND_URL").trimmed();
  QString key = env("MARLOWEN_BACKEND_KEY").trimmed();
  QString downloads = env("MARLOWEN_DOWNLOADS_URL").trimmed();
  QString legal = env("MARLOWEN_LEGAL_URL").trimmed();
  QString contact = env("MARLOWEN_CONTACT_EMAIL").trimmed();
  if (!settingsFile.isEmpty() && QFileInfo::exists(settingsFile)) {
    QSettings file(settingsFile, QSettings::IniFormat);
    if (url.isEmpty()) url = file.value(QStringLiteral("backend/url")).toString().trimmed();
    if (key.isEmpty()) key = file.value(QStringLiteral("backend/key")).toString().trimmed();
    if (downloads.isEmpty()) downloads = file.value(QStringLiteral("downloads/url")).toString().trimmed();
    if (legal.isEmpty()) legal = file.value(QStringLiteral("legal/url")).toString().trimmed();
    if (contact.isEmpty()) contact = file.value(QStringLiteral("contact/email")).toString().trimmed();
  }
  while (url.endsWith(QLatin1Char('/'))) url.chop(1);
  BackendConfig config;
  config.baseUrl = QUrl(url);
  config.apiKey = key;
  config.downloadsUrl = QUrl(downloads);
  while (legal.endsWith(QLatin1Char('/'))) legal.chop(1);
  config.legalUrl = legal;
  config.contactEmail = contact;
  return config;
}

QString BackendConfig::defaultSettingsFile() {
  return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/backend.ini");
}
