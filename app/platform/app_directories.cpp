/*
 * Resolves the application's folders through QStandardPaths, creates them for the owner alone, and
 * lifts entries out of a doubled folder, such as base/Marlowen/Marlowen/x to base/Marlowen/x.
 */
#include "app/platform/app_directories.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcAppDirectories, "startup.folders", QtWarningMsg)

namespace {

void makePrivate(const QString &dir) {
  QDir().mkpath(dir);
  // Set on each call, so a folder that already existed with wider permissions is narrowed as well.
  QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void moveUp(const QString &base) {
  const QString app = QDir(base).filePath(QStringLiteral("Marlowen"));
  const QDir doubled(QDir(app).filePath(QStringLiteral("Marlowen")));
  if (!doubled.exists()) return;
  bool complete = true;
  for (const QString &name : doubled.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
    const QString target = QDir(app).filePath(name);
    // A taken name counts as incomplete, just like a failed rename; the loop still goes on with
    // the other entries.
    if (QFileInfo::exists(target) || !QDir().rename(doubled.filePath(name), target)) {
      complete = false;
      qCWarning(lcAppDirectories).noquote() << QStringLiteral("Niet verplaatst uit de oude map: ") + doubled.filePath(name);
    }
  }
  // rmdir refuses a folder that is not empty, so an entry the listing left out is not lost.
  if (complete) QDir().rmdir(doubled.path());
}

}  // namespace

void moveDoubledAppFolders(const QString &genericDataDir, const QString &genericConfigDir) {
  moveUp(genericDataDir);
  moveUp(genericConfigDir);
}

AppDirectories standardAppDirectories() {
  AppDirectories dirs;
  dirs.appSupport = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  // The databases stay with the application's own data rather than in the user's documents.
  dirs.documents = dirs.appSupport;
  dirs.temporary = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
  makePrivate(dirs.appSupport);
  makePrivate(dirs.documents);
  return dirs;
}
