#pragma once
// The editor's URL launcher on the desktop: hands links to the system's default handler.
#include "engine/editor/util/url_launcher.h"

class DesktopUrlLauncher final : public UrlLauncher {
 public:
  // The system decides only when asked to open; any valid URL with a scheme is offered to it.
  bool canLaunch(const QUrl &url) const override;
  bool launch(const QUrl &url) override;
};
