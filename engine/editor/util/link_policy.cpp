/*
 * Turns link text from a note into a URL, sorts it by scheme and host into opening directly or
 * asking first, and hands it to the launcher only after that decision.
 */
#include "engine/editor/util/link_policy.h"

#include "engine/editor/util/url_launcher.h"

QUrl parseNoteLink(const QString &text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return QUrl();
  QUrl url(trimmed, QUrl::StrictMode);
  if (!url.isValid()) return QUrl();
  // "example.com/page" has no scheme: people type web addresses that way.
  if (url.scheme().isEmpty()) url = QUrl(QStringLiteral("http://") + trimmed, QUrl::StrictMode);
  if (!url.isValid() || url.scheme().isEmpty()) return QUrl();
  return url;
}

LinkTrust linkTrust(const QUrl &url) {
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
    // The scheme alone is not enough: a web link without a host asks first.
    return url.host().isEmpty() ? LinkTrust::askFirst : LinkTrust::openDirectly;
  }
  if (scheme == QLatin1String("mailto")) return LinkTrust::openDirectly;
  if (scheme == QLatin1String("marlowen") && url.host().compare(QLatin1String("note"), Qt::CaseInsensitive) == 0)
    return LinkTrust::openDirectly;
  return LinkTrust::askFirst;
}

LaunchResult safeLaunchUrl(const std::optional<QString> &text, UrlLauncher &launcher, const LaunchConsent &consent) {
  if (!text) return LaunchResult::invalid;
  const QUrl url = parseNoteLink(*text);
  if (!url.isValid()) return LaunchResult::invalid;
  // A missing consent function counts as a refusal. Consent is settled before the launcher is
  // used, so a declined link reaches neither canLaunch nor launch.
  if (linkTrust(url) == LinkTrust::askFirst && !(consent && consent(url))) return LaunchResult::refused;
  if (!launcher.canLaunch(url)) return LaunchResult::failed;
  return launcher.launch(url) ? LaunchResult::opened : LaunchResult::failed;
}
