#pragma once
// A small persistent key-value store for preferences and the backend session. Callers see texts
// only; the implementation decides where they live.
#include <QHash>
#include <QSettings>
#include <QString>
#include <memory>
#include <optional>

class KeyValueStore {
 public:
  virtual ~KeyValueStore() = default;
  virtual std::optional<QString> value(const QString &key) const = 0;
  // Written through before it returns, so that a value stored now survives a crash right after.
  virtual void setValue(const QString &key, const QString &value) = 0;
  virtual void remove(const QString &key) = 0;
};

// The store on disk: an INI file that only its owner may read, since it may hold a session.
class SettingsKeyValueStore final : public KeyValueStore {
 public:
  explicit SettingsKeyValueStore(const QString &filePath);
  std::optional<QString> value(const QString &key) const override;
  void setValue(const QString &key, const QString &value) override;
  void remove(const QString &key) override;

 private:
  void flush();
  std::unique_ptr<QSettings> _settings;
};

// A store that lives only in memory: for tests and for a process that must not write to disk.
class InMemoryKeyValueStore final : public KeyValueStore {
 public:
  std::optional<QString> value(const QString &key) const override {
    auto it = _values.constFind(key);
    if (it == _values.constEnd()) return std::nullopt;
    return *it;
  }
  void setValue(const QString &key, const QString &value) override { _values.insert(key, value); }
  void remove(const QString &key) override { _values.remove(key); }
  const QHash<QString, QString> &values() const { return _values; }

 private:
  QHash<QString, QString> _values;
};
