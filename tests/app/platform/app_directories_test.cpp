/*
 * Checks on a real temporary directory that files in a doubled application folder move one level
 * up without overwriting newer ones, and that the preferences store keeps its file readable by the
 * owner alone. The helpers write the starting files and read back the outcome. Each test has its
 * own QTemporaryDir, which is removed with its contents at the end.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/platform/app_directories.h"
#include "app/platform/key_value_store.h"

namespace {

// ASSERT_TRUE returns from this helper only, so after a failed open the calling test is marked
// failed but goes on. The file is closed, and its bytes written out, when it goes out of scope.
void write(const QString &path, const QByteArray &bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// A missing file reads as empty, so comparing with a non-empty text also proves that the file
// exists.
QByteArray read(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST(AppDirectories, FilesOfTheDoubledFolderMoveUpOnceAndNothingIsOverwritten) {
  QTemporaryDir root;
  const QString data = root.filePath(QStringLiteral("data")), config = root.filePath(QStringLiteral("config"));
  write(data + QStringLiteral("/Marlowen/Marlowen/preferences.ini"), "old prefs");
  write(data + QStringLiteral("/Marlowen/Marlowen/notes/local.sqlite3"), "notes");
  write(config + QStringLiteral("/Marlowen/Marlowen/backend.ini"), "config");
  // Written by a newer run already: kept, and the older copy stays where it was.
  write(data + QStringLiteral("/Marlowen/Marlowen/herstel.txt"), "older");
  write(data + QStringLiteral("/Marlowen/herstel.txt"), "newer");

  moveDoubledAppFolders(data, config);
  EXPECT_EQ(read(data + QStringLiteral("/Marlowen/preferences.ini")), "old prefs");
  EXPECT_EQ(read(data + QStringLiteral("/Marlowen/notes/local.sqlite3")), "notes");
  EXPECT_EQ(read(config + QStringLiteral("/Marlowen/backend.ini")), "config");
  // Nothing in the configuration tree was in the way, so its emptied inner folder is gone. In the
  // data tree the file left behind keeps that folder alive.
  EXPECT_FALSE(QDir(config + QStringLiteral("/Marlowen/Marlowen")).exists());
  EXPECT_EQ(read(data + QStringLiteral("/Marlowen/herstel.txt")), "newer");
  EXPECT_EQ(read(data + QStringLiteral("/Marlowen/Marlowen/herstel.txt")), "older");

  moveDoubledAppFolders(data, config);  // a second start changes nothing
  EXPECT_EQ(read(data + QStringLiteral("/Marlowen/preferences.ini")), "old prefs");
}

TEST(AppDirectories, ThePreferencesThatHoldTheSessionAreTheUsersAlone) {
  QTemporaryDir root;
  const QString path = root.filePath(QStringLiteral("prefs/preferences.ini"));
  write(path, "");
  // The file exists with mode 0604 before the store opens it, so the test covers narrowing an
  // existing file and not just creating a new one.
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
  SettingsKeyValueStore store(path);
  store.setValue(QStringLiteral("backend_session"), QStringLiteral("refresh-token"));
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
  // The mask drops the file type bits that st_mode also holds.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}
