/*
 * Supplies the settings tests with a store that keeps both its current values and a log of each
 * set and removal, and with AppSettings built on it. reopen() acts as a restart: the settings are
 * replaced while store, writer and clock live on, so the new object loads what the old one wrote.
 */
#pragma once
// Settings over an in-memory store whose writes are recorded in order, with a fake clock.
#include <QSignalSpy>
#include <QStringList>
#include <memory>

#include "app/platform/key_value_store.h"
#include "app/settings/app_settings.h"
#include "app/settings/prefs_writer.h"
#include "app/settings/settings_cloud_copy.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_clock.h"

// Remembers every write ("key=value", "-key" for a removal), in order.
class RecordingStore final : public KeyValueStore {
 public:
  QStringList writes;
  QHash<QString, QString> values;

 protected:
  std::optional<QString> rawValue(const QString &key) const override {
    auto it = values.constFind(key);
    if (it == values.constEnd()) return std::nullopt;
    return *it;
  }
  void rawSetValue(const QString &key, const QString &value) override {
    writes.append(key + QLatin1Char('=') + value);
    values.insert(key, value);
  }
  void rawRemove(const QString &key) override {
    writes.append(QLatin1Char('-') + key);
    values.remove(key);
  }
  QStringList rawKeys() const override { return values.keys(); }
};

struct SettingsWorld {
  FakeClock clock;
  RecordingStore store;
  PrefsWriter writer{store};
  std::unique_ptr<AppSettings> settings;

  explicit SettingsWorld(BackendClient *backend = nullptr) { reopen(backend); }
  void reopen(BackendClient *backend = nullptr) {
    settings.reset();
    settings = std::make_unique<AppSettings>(store, writer, clock, backend);
    await(settings->load());
    // Writes still queued would land in the log after it was cleared. Only the log is emptied; the
    // values stay.
    await(writer.whenIdle());
    store.writes.clear();
  }
};
