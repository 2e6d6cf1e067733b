#include "app/settings/settings_cloud_copy.h"

#include <QLoggingCategory>
#include <algorithm>
#include <exception>

#include "app/backend/backend_client.h"
#include "app/backend/realtime_channel.h"
#include "app/backend/realtime_client.h"
#include "app/platform/key_value_store.h"
#include "app/settings/app_settings.h"
#include "app/settings/pref_values.h"
#include "app/settings/prefs_writer.h"
#include "engine/infra/clock.h"
#include "engine/infra/detached_task.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

Q_LOGGING_CATEGORY(lcSettingsCloud, "AppSettings.cloud", QtWarningMsg)

SettingsCloudCopy::SettingsCloudCopy(AppSettings &settings, KeyValueStore &store, PrefsWriter &writer, Clock &clock,
                                     BackendClient *backend, QObject *parent)
    : QObject(parent), _settings(settings), _store(store), _writer(writer), _clock(clock), _backend(backend) {
  _uploadTimer = clock.createTimer(this);
  _uploadTimer->setSingleShot(true);
  connect(_uploadTimer.get(), &ClockTimer::timeout, this, [this] {
    if (_settings.boundUser() != _uploadFor) return;
    runDetached(_retrying ? reconcile(_uploadFor) : upload(_uploadFor), lcSettingsCloud(),
                QStringLiteral("AppSettings: instellingen uploaden"));
  });
}

SettingsCloudCopy::~SettingsCloudCopy() { unsubscribeRealtime(); }

bool SettingsCloudCopy::uploadScheduled() const { return _uploadTimer->isActive(); }

std::optional<UtcTime> SettingsCloudCopy::notUploadedSince(const QString &userId) const {
  const QString key = notUploadedKeyName() + QLatin1Char('_') + userId;
  if (auto cached = _marks.constFind(key); cached != _marks.constEnd()) return *cached;
  if (std::optional<int64_t> millis = prefInt(_store, key)) return UtcTime::fromMillis(*millis);
  return std::nullopt;
}

void SettingsCloudCopy::setMark(const QString &userId, UtcTime editTime) {
  const QString key = notUploadedKeyName() + QLatin1Char('_') + userId;
  _marks.insert(key, editTime);
  const int64_t millis = editTime.millis();
  runDetached(_writer.write([key, millis](KeyValueStore &store) { setPrefInt(store, key, millis); }), lcSettingsCloud(),
              QStringLiteral("AppSettings: markering schrijven"));
}

void SettingsCloudCopy::clearMark(const QString &userId) {
  const QString key = notUploadedKeyName() + QLatin1Char('_') + userId;
  _marks.insert(key, std::nullopt);
  runDetached(_writer.write([key](KeyValueStore &store) { store.remove(key); }), lcSettingsCloud(),
              QStringLiteral("AppSettings: markering wissen"));
}

void SettingsCloudCopy::localChange() {
  _localEditTime = _clock.now();
  ++_changes;
  _latestEchoed = false;
  const std::optional<QString> user = _settings.boundUser();
  if (!user) return;
  setMark(*user, *_localEditTime);
  _uploadFor = *user;
  _retrying = false;
  _failures = 0;
  _uploadTimer->start(uploadDelayMs);
}

void SettingsCloudCopy::bind(const std::optional<QString> &userId) {
  unsubscribeRealtime();
  _uploadTimer->stop();
  // Echoes of what was sent for another binding come on a channel left now.
  _sent.clear();
  _retrying = false;
  _failures = 0;
  if (!userId) return;
  subscribeRealtime(userId);
  runDetached(reconcile(*userId), lcSettingsCloud(), QStringLiteral("AppSettings: instellingen ophalen"));
}

QCoro::Task<> SettingsCloudCopy::upload(QString userId) {
  if (!_backend) co_return;
  const std::optional<UtcTime> covered = _localEditTime;
  Json row = Json::object();
  row["user_id"] = toStd(userId);
  row["settings"] = _settings.cloudMap();
  row["updated_at"] = toStd(_clock.now().toIsoMicros());
  // Noted before it is sent: its echo on the channel may come before the answer.
  _sent.push_back(Sent{row["settings"], _changes});
  if (_sent.size() > 4) _sent.erase(_sent.begin());
  QPointer<SettingsCloudCopy> self = this;
  try {
    auto request = _backend->from(QStringLiteral("user_settings")).upsert(row, QStringLiteral("user_id")).execute();
    co_await std::move(request);
  } catch (const std::exception &error) {
    if (!self) co_return;
    qCDebug(lcSettingsCloud).noquote() << QStringLiteral("AppSettings: instellingen uploaden mislukt: ") +
                                              QString::fromUtf8(error.what());
    if (_settings.boundUser() == userId) scheduleRetry(userId);
    co_return;
  }
  if (!self) co_return;
  _failures = 0;
  const std::optional<UtcTime> mark = notUploadedSince(userId);
  if (mark && (!covered || *mark <= *covered)) clearMark(userId);
}

void SettingsCloudCopy::scheduleRetry(const QString &userId) {
  const int delay = retryDelaysMs[std::min<size_t>(static_cast<size_t>(_failures), retryDelaysMs.size() - 1)];
  ++_failures;
  _uploadFor = userId;
  _retrying = true;
  _uploadTimer->start(delay);
}

QCoro::Task<> SettingsCloudCopy::reconcile(QString userId) {
  QPointer<SettingsCloudCopy> self = this;
  // Counts the end on every way out, while the copy still exists.
  struct EndCount {
    QPointer<SettingsCloudCopy> copy;
    ~EndCount() {
      if (copy) ++copy->_reconcilesEnded;
    }
  } ended{self};
  if (!_backend) co_return;
  std::optional<UtcTime> mark = notUploadedSince(userId);
  const std::optional<UtcTime> editBefore = _localEditTime;
  Json row;
  try {
    auto request = _backend->from(QStringLiteral("user_settings"))
                       .select(QStringLiteral("settings,updated_at"))
                       .eq(QStringLiteral("user_id"), userId)
                       .maybeSingle()
                       .row();
    row = co_await std::move(request);
  } catch (const std::exception &error) {
    if (!self) co_return;
    qCDebug(lcSettingsCloud).noquote() << QStringLiteral("AppSettings: instellingen ophalen mislukt: ") +
                                              QString::fromUtf8(error.what());
    if (mark && _settings.boundUser() == userId) scheduleRetry(userId);
    co_return;
  }
  if (!self || _settings.boundUser() != userId) co_return;
  if (row.is_object() && row.contains("settings") && row.at("settings").is_object()) {
    const std::optional<UtcTime> cloudTime = parseTs(row.value("updated_at", Json()));
    std::optional<UtcTime> local = _localEditTime;
    if (mark && (!local || *local < *mark)) local = mark;
    bool newer = !(cloudTime && local && *cloudTime < *local);
    // A change still waiting for its upload gives way only to a copy known to be newer.
    if (mark && !cloudTime) newer = false;
    // A change made while the copy was read is newer than it, whatever the two clocks say; its
    // own upload is on its way.
    if (_localEditTime != editBefore) newer = false;
    if (newer) {
      apply(row.at("settings"));
      if (mark) {
        clearMark(userId);
        mark.reset();
      }
    }
  }
  if (mark) {
    auto sending = upload(userId);
    co_await std::move(sending);
  }
}

void SettingsCloudCopy::onRemoteSettings(const Json &row) {
  const std::optional<QString> user = _settings.boundUser();
  if (!row.is_object() || !user) return;
  auto settings = row.find("settings");
  if (settings == row.end() || !settings->is_object()) return;
  const std::optional<UtcTime> time = parseTs(row.value("updated_at", Json()));
  if (!_latestEchoed) {
    // The newest upload of this map decides whose copy it is. The echo of an upload sent before
    // this device's latest change, stamped later by a server whose clock runs ahead, would take
    // that change back.
    const auto sent = std::find_if(_sent.rbegin(), _sent.rend(), [&](const Sent &s) { return s.settings == *settings; });
    if (sent != _sent.rend()) {
      if (sent->change != _changes) return;
      _latestEchoed = true;
    }
  }
  // A copy stamped no later than this device's last change is at best that change's own echo: an
  // upload sent before the change, arriving after it, must not take the change back.
  if (time && _localEditTime && *time <= *_localEditTime) return;
  _settings.mergeCloudMap(*settings);
  if (time) {
    _localEditTime = time;
    if (std::optional<UtcTime> mark = notUploadedSince(*user); mark && *mark <= *time) clearMark(*user);
  }
  _settings.persistAllLocal();
  _settings.notify();
}

void SettingsCloudCopy::apply(const Json &settings) {
  _settings.mergeCloudMap(settings);
  _settings.persistAllLocal();
  _settings.notify();
}

std::optional<UtcTime> SettingsCloudCopy::parseTs(const Json &value) {
  if (!value.is_string()) return std::nullopt;
  return UtcTime::parseIso(fromStd(value.get<std::string>()));
}

void SettingsCloudCopy::subscribeRealtime(const std::optional<QString> &userId) {
  if (!_backend || !userId) return;
  try {
    RealtimeChannel *channel = _backend->realtime().channel(QStringLiteral("user_settings:") + *userId);
    PostgresChangeFilter filter;
    filter.event = QStringLiteral("*");
    filter.table = QStringLiteral("user_settings");
    filter.filter = QStringLiteral("user_id=eq.") + *userId;
    channel->onPostgresChanges(filter);
    connect(channel, &RealtimeChannel::postgresChange, this, [this](const RealtimeChange &change) {
      try {
        onRemoteSettings(*change.record);
      } catch (const std::exception &error) {
        qCWarning(lcSettingsCloud).noquote() << QStringLiteral("AppSettings: wijziging van elders mislukt: ") +
                                                    QString::fromUtf8(error.what());
      }
    });
    channel->subscribe();
    _channel = channel;
  } catch (const std::exception &) {
    _channel = nullptr;
  }
}

void SettingsCloudCopy::unsubscribeRealtime() {
  QPointer<RealtimeChannel> channel = _channel;
  _channel = nullptr;
  if (!channel || !_backend) return;
  disconnect(channel, nullptr, this, nullptr);
  try {
    _backend->realtime().removeChannel(channel);
  } catch (...) {
  }
}
