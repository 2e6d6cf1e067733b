/*
 * Passes links to QDesktopServices; "example.org/a" has no scheme, so canLaunch refuses it.
 */
#include "app/platform/desktop_url_launcher.h"

#include <QDesktopServices>
#include <QUrl>

bool DesktopUrlLauncher::canLaunch(const QUrl &url) const { return url.isValid() && !url.scheme().isEmpty(); }

bool DesktopUrlLauncher::launch(const QUrl &url) { return QDesktopServices::openUrl(url); }
