#include "app/shell/style_settings_link.h"

#include <QPointer>

#include "app/settings/app_settings.h"

StyleSettingsLink::StyleSettingsLink(AppSettings &appSettings) : _previous(styleSettings()) {
  QPointer<AppSettings> settings = &appSettings;
  StyleSettingsAccess &access = styleSettings();
  // Once the settings are gone the dialogs read the defaults and write nothing.
  access.headingStyles = [settings] { return settings ? settings->values().headingStyles : HeadingStyles(); };
  access.setHeadingStyles = [settings](const HeadingStyles &v) {
    if (settings) settings->setHeadingStyles(v);
  };
  access.linkStyle = [settings] { return settings ? settings->values().linkStyle : HeadingStyle(); };
  access.setLinkStyle = [settings](const HeadingStyle &v) {
    if (settings) settings->setLinkStyle(v);
  };
  access.noteLinkStyle = [settings] { return settings ? settings->values().noteLinkStyle : HeadingStyle(); };
  access.setNoteLinkStyle = [settings](const HeadingStyle &v) {
    if (settings) settings->setNoteLinkStyle(v);
  };
  access.markStyle = [settings] { return settings ? settings->values().markStyle : MarkStyle::settingsDefault(); };
  access.setMarkStyle = [settings](const MarkStyle &v) {
    if (settings) settings->setMarkStyle(v);
  };
}

StyleSettingsLink::~StyleSettingsLink() { styleSettings() = _previous; }
