#pragma once
// A small persistent key-value store for preferences and the backend session. Callers see texts
// only; the implementation decides where they live.
//
// Every key is stored under the store's key prefix, so that copies of the app running side by
// side in other instance profiles keep their preferences apart. The prefix is set once, before
// the first key is read.
#include <QHash>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class KeyValueStore {
 public:
  // The prefix a store starts with: none, the file or memory belongs to this app alone.
  static QString defaultKeyPrefix() { return {}; }

  virtual ~KeyValueStore() = default;
  std::optional<QString> value(const QString &key) const { return rawValue(_keyPrefix + key); }
  // Written through before it returns, so that a value stored now survives a crash right after.
  void setValue(const QString &key, const QString &value) { rawSetValue(_keyPrefix + key, value); }
  void remove(const QString &key) { rawRemove(_keyPrefix + key); }
  // Forgets one user: every key of this store ending in "_" and the user's identifier.
  void removeUserKeys(const QString &userId);

  const QString &keyPrefix() const { return _keyPrefix; }
  void setKeyPrefix(const QString &prefix) { _keyPrefix = prefix; }

 protected:
  // The stored keys, prefix included.
  virtual std::optional<QString> rawValue(const QString &key) const = 0;
  virtual void rawSetValue(const QString &key, const QString &value) = 0;
  virtual void rawRemove(const QString &key) = 0;
  virtual QStringList rawKeys() const = 0;

 private:
  QString _keyPrefix = defaultKeyPrefix();
};

// The store on disk: an INI file that only its owner may read, since it may hold a session.
class SettingsKeyValueStore final : public KeyValueStore {
 public:
  explicit SettingsKeyValueStore(const QString &filePath);

 protected:
  std::optional<QString> rawValue(const QString &key) const override;
  void rawSetValue(const QString &key, const QString &value) override;
  void rawRemove(const QString &key) override;
  QStringList rawKeys() const override;

 private:
  void flush();
  std::unique_ptr<QSettings> _settings;
};

// A store that lives only in memory: for tests and for a process that must not write to disk.
class InMemoryKeyValueStore final : public KeyValueStore {
 public:
  // The stored keys, prefix included.
  const QHash<QString, QString> &values() const { return _values; }

 protected:
  std::optional<QString> rawValue(const QString &key) const override {
    auto it = _values.constFind(key);
    if (it == _values.constEnd()) return std::nullopt;
    return *it;
  }
  void rawSetValue(const QString &key, const QString &value) override { _values.insert(key, value); }
  void rawRemove(const QString &key) override { _values.remove(key); }
  QStringList rawKeys() const override { return _values.keys(); }

 private:
  QHash<QString, QString> _values;
};
