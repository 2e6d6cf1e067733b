#pragma once
// The cloud copy of the settings: one row per user in the backend table `user_settings`
// {user_id, settings, updated_at}. A change of a cloud setting is uploaded 800 ms after the last
// one; binding a user pulls the row; the channel "user_settings:<user>" brings changes made on
// other devices. A copy older than the last local change is ignored (last writer wins).
//
// A change that has not reached the backend yet (offline, a failed upload, quitting within the
// 800 ms) is remembered per user in the key-value store with its edit time
// ("settingsNotUploaded_<user>"), so that after a restart the older cloud copy cannot overwrite
// it: binding that user compares the cloud copy with the mark, applies only a newer copy, and
// otherwise uploads the local values. Failed uploads are retried with growing delays.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <vector>
#include <qcoro/qcorotask.h>

#include "engine/infra/json.h"
#include "engine/infra/utc_time.h"

class AppSettings;
class BackendClient;
class Clock;
class ClockTimer;
class KeyValueStore;
class PrefsWriter;
class RealtimeChannel;

class SettingsCloudCopy : public QObject {
  Q_OBJECT
 public:
  static constexpr int uploadDelayMs = 800;
  // Delays before the next attempt after the first, second, third and later failures.
  static constexpr std::array<int, 4> retryDelaysMs{5'000, 15'000, 60'000, 300'000};
  static QString notUploadedKeyName() { return QStringLiteral("settingsNotUploaded"); }

  SettingsCloudCopy(AppSettings &settings, KeyValueStore &store, PrefsWriter &writer, Clock &clock,
                    BackendClient *backend, QObject *parent = nullptr);
  ~SettingsCloudCopy() override;

  // A local change of a cloud setting: records the edit time and, with a user bound, marks the
  // change as not uploaded and (re)schedules the upload.
  void localChange();
  // Follows the cloud copy of `userId` (none: stops following): leaves the previous channel,
  // joins the user's channel and reconciles with the row (not awaited).
  void bind(const std::optional<QString> &userId);

  // The time of the last local change, or of the newest copy received on the channel.
  const std::optional<UtcTime> &localEditTime() const { return _localEditTime; }
  // The not-yet-uploaded mark of `userId`, read from the store.
  std::optional<UtcTime> notUploadedSince(const QString &userId) const;
  bool uploadScheduled() const;

  // Pulls the row of `userId`, applies it when it is newer than every local change, and uploads
  // the local values when a change is still marked as not uploaded. Never fails.
  QCoro::Task<> reconcile(QString userId);
  // How many reconciles have ended, however they ended (what waits for one started by `bind`).
  int reconcilesEnded() const { return _reconcilesEnded; }
  // A row change from the channel.
  void onRemoteSettings(const Json &row);

  // A text that parses as a date-time, in UTC; none for anything else.
  static std::optional<UtcTime> parseTs(const Json &value);

 private:
  QCoro::Task<> upload(QString userId);
  void scheduleRetry(const QString &userId);
  void subscribeRealtime(const std::optional<QString> &userId);
  void unsubscribeRealtime();
  void setMark(const QString &userId, UtcTime editTime);
  void clearMark(const QString &userId);
  void apply(const Json &settings);

  AppSettings &_settings;
  KeyValueStore &_store;
  PrefsWriter &_writer;
  Clock &_clock;
  BackendClient *_backend;
  std::optional<UtcTime> _localEditTime;
  // The last maps sent, each with the number of the local change it carried. Until the echo of
  // the upload that carries the latest change has come back, the channel's copy of an earlier one
  // is that upload's echo, whatever time the server's clock gave it. The channel brings the
  // server's writes in order, so once that echo is here, a copy equal to an earlier map is another
  // device's newer change.
  struct Sent {
    Json settings;
    uint64_t change = 0;
  };
  std::vector<Sent> _sent;
  uint64_t _changes = 0;
  bool _latestEchoed = true;
  int _reconcilesEnded = 0;
  // The marks as last set here, ahead of their queued writes.
  QHash<QString, std::optional<UtcTime>> _marks;
  std::unique_ptr<ClockTimer> _uploadTimer;
  QString _uploadFor;
  bool _retrying = false;
  int _failures = 0;
  QPointer<RealtimeChannel> _channel;
};
