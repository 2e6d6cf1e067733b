#include "app/platform/key_value_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

SettingsKeyValueStore::SettingsKeyValueStore(const QString &filePath)
    : _settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {
  QDir().mkpath(QFileInfo(filePath).absolutePath());
  // The file holds the session's refresh token: created owner-only before the first write (each
  // write replaces the file and keeps its mode), and made so again if an older run left it open.
  const QByteArray name = QFile::encodeName(filePath);
  const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
  ::chmod(name.constData(), 0600);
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

QStringList SettingsKeyValueStore::rawKeys() const { return _settings->allKeys(); }

void KeyValueStore::removeUserKeys(const QString &userId) {
  if (userId.isEmpty()) return;
  const QString suffix = QLatin1Char('_') + userId;
  for (const QString &key : rawKeys())
    if (key.startsWith(_keyPrefix) && key.endsWith(suffix)) rawRemove(key);
}

void SettingsKeyValueStore::flush() {
  _settings->sync();
  QFile::setPermissions(_settings->fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
