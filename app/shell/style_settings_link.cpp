#include "app/shell/style_settings_link.h"

#include <QList>
#include <QPointer>

#include "app/settings/app_settings.h"

namespace detail_style_settings_link {
// The live links, oldest first, and the access from before the first of them: windows may close in
// any order, and the newest window still open is the one whose settings the dialogs use.
QList<StyleSettingsLink *> &liveLinks() {
  static QList<StyleSettingsLink *> links;
  return links;
}
StyleSettingsAccess &accessBeforeLinks() {
  static StyleSettingsAccess access;
  return access;
}
}  // namespace detail_style_settings_link

StyleSettingsLink::StyleSettingsLink(AppSettings &appSettings) {
  using namespace detail_style_settings_link;
  if (liveLinks().isEmpty()) accessBeforeLinks() = styleSettings();
  liveLinks().append(this);
  QPointer<AppSettings> settings = &appSettings;
  StyleSettingsAccess &access = _access;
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
  styleSettings() = _access;
}

StyleSettingsLink::~StyleSettingsLink() {
  using namespace detail_style_settings_link;
  liveLinks().removeOne(this);
  styleSettings() = liveLinks().isEmpty() ? accessBeforeLinks() : liveLinks().last()->_access;
}
