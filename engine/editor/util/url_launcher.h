#pragma once
// Opens a URL in the platform's default way. The application gives the editor its platform
// launcher; tests give a fake that records what was opened.
class QUrl;

class UrlLauncher {
 public:
  virtual ~UrlLauncher() = default;
  // Whether some handler on this system can open the URL.
  virtual bool canLaunch(const QUrl &url) const = 0;
  // Opens it; false when that failed.
  virtual bool launch(const QUrl &url) = 0;
};
