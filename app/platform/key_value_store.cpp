#include "app/platform/key_value_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

SettingsKeyValueStore::SettingsKeyValueStore(const QString &filePath)
    : _settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {
  QDir().mkpath(QFileInfo(filePath).absolutePath());
}

std::optional<QString> SettingsKeyValueStore::rawValue(const QString &key) const {
  const QVariant v = _settings->value(key);
  if (!v.isValid()) return std::nullopt;
  return v.toString();
}

void SettingsKeyValueStore::rawSetValue(const QString &key, const QString &value) {
  _settings->setValue(key, value);
  flush();
}

void SettingsKeyValueStore::rawRemove(const QString &key) {
  _settings->remove(key);
  flush();
}

void SettingsKeyValueStore::flush() {
  _settings->sync();
  QFile::setPermissions(_settings->fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
