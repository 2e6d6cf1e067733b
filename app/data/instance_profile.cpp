/*
 * Picks the profile number at start-up and derives the preference and database prefixes from it.
 * The number comes from the environment or else from the first lock file that can be taken. This
 * object then holds that lock, so another copy moves on to the next number.
 */
#include "app/data/instance_profile.h"

#include <QDir>

#include "app/platform/environment.h"
#include "app/platform/file_locks.h"
#include "app/platform/key_value_store.h"

InstanceProfile::InstanceProfile() = default;
// Defined here because the header only declares HeldFileLock, and destroying the unique_ptr needs
// the complete type.
InstanceProfile::~InstanceProfile() = default;

int InstanceProfile::acquireInstanceProfile(const Environment &environment, FileLocks &locks,
                                            const std::optional<QString> &appSupportDir) {
  bool isNumber = false;
  const int fromEnvironment =
      environment.value(QLatin1String(environmentVariable)).value_or(QString()).trimmed().toInt(&isNumber);
  // Text such as " 3 " gives 3; a missing, empty or non-numeric value goes on to the lock files.
  if (isNumber) return fromEnvironment;
  if (!appSupportDir || appSupportDir->isEmpty()) return 0;
  QDir().mkpath(*appSupportDir);
  for (int i = 0; i < lockFileCount; ++i) {
    const QString path = QDir(*appSupportDir).filePath(QStringLiteral("instance-p%1.lock").arg(i));
    if (std::unique_ptr<HeldFileLock> lock = locks.tryLockExclusive(path)) {
      // Letting go of the lock here would offer the same number to the next copy.
      _lock = std::move(lock);
      return i;
    }
  }
  return 0;
}

void InstanceProfile::initInstanceProfile(const Environment &environment, FileLocks &locks,
                                          const std::optional<QString> &appSupportDir, KeyValueStore &preferences) {
  _profile = acquireInstanceProfile(environment, locks, appSupportDir);
  // Profile 2 puts "p2." after the default prefix; profile 0 leaves the keys as they are.
  if (_profile > 0) preferences.setKeyPrefix(KeyValueStore::defaultKeyPrefix() + QStringLiteral("p%1.").arg(_profile));
}

QString InstanceProfile::instanceDbPrefix() const { return instanceDbPrefixFor(_profile); }

QString instanceDbPrefixFor(int profile) {
  return profile == 0 ? QString() : QStringLiteral("p%1-").arg(profile);
}
