#include "app/platform/app_directories.h"

#include <QDir>
#include <QStandardPaths>

AppDirectories standardAppDirectories() {
  AppDirectories dirs;
  dirs.appSupport = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  // The databases stay with the application's own data rather than in the user's documents.
  dirs.documents = dirs.appSupport;
  dirs.temporary = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
  QDir().mkpath(dirs.appSupport);
  QDir().mkpath(dirs.documents);
  return dirs;
}
