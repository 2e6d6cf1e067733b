#pragma once
// Finds out whether a newer version of the application has been published: reads the manifest
// "mac.json" ({"version", "url"}) from the download site 8 s after start and every 6 hours, and
// records an offer only for a newer version with a secure address on the manifest's own host.
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class Clock;
class ClockTimer;

class UpdateChecker : public QObject {
  Q_OBJECT
 public:
  static constexpr int checkIntervalMs = 21'600'000;
  static constexpr int firstCheckMs = 8'000;
  // The application's own version.
  static QString appVersion() { return QStringLiteral("1.2.1"); }
  // This release's build identifier: its build time in whole seconds since the epoch.
  static QString buildIdentifier() { return QStringLiteral("1793003389"); }
  // The manifest on a download site: "<site>/downloads/mac.json".
  static QUrl macVersionUrl(const QUrl &downloadsSite);

  // `openUrl` hands an address to the system (the browser); by default the desktop's URL handler.
  UpdateChecker(const QUrl &manifestUrl, Clock &clock, std::function<void(const QUrl &)> openUrl = {},
                QObject *parent = nullptr);
  ~UpdateChecker() override;

  // Starts the checks once; later calls do nothing.
  void start();
  // One check; failures are ignored, and nothing is asked once an offer is known.
  QCoro::Task<> checkMac();
  // Opens the offered address; does nothing before an offer.
  QCoro::Task<> download();

  bool updateAvailable() const { return _updateAvailable; }
  const std::optional<QString> &version() const { return _version; }
  const std::optional<QUrl> &downloadUrl() const { return _downloadUrl; }

  // Whether `version` (whole numbers separated by ".") is newer than `own`; a piece that is not
  // an integer makes it not newer, a missing piece counts as 0.
  static bool isNewerVersion(const QString &version, const QString &own = appVersion());

 Q_SIGNALS:
  void changed();

 private:
  QUrl _manifestUrl;
  Clock &_clock;
  std::function<void(const QUrl &)> _openUrl;
  QNetworkAccessManager _network;
  std::unique_ptr<ClockTimer> _periodic;
  bool _started = false;
  bool _updateAvailable = false;
  std::optional<QString> _version;
  std::optional<QUrl> _downloadUrl;
};
