/*
 * Checks how a running copy of the app gets its profile number, and how that number separates its
 * database and preferences from those of other copies. An integer in the environment variable
 * decides first; otherwise the copy takes the lowest number whose lock file in the directory is
 * free. The number then gives the database prefix and is written into the preference store as a
 * key prefix. Temporary directories keep the lock files of one test away from the others.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "app/data/instance_profile.h"
#include "app/platform/environment.h"
#include "app/platform/file_locks.h"
#include "app/platform/key_value_store.h"

namespace {

// One running copy: a taken number stays taken for as long as this object lives.
struct Copy {
  InstanceProfile profile;
  InMemoryKeyValueStore preferences;
};

}  // namespace

TEST(InstanceProfile, CopiesSideBySideTakeTheLowestFreeNumber) {
  QTemporaryDir dir;
  SystemFileLocks locks;
  MapEnvironment none;
  std::vector<std::unique_ptr<Copy>> copies;
  // The loop makes one copy more than there are lock files, and the vector keeps them all alive so
  // that no number comes free in between.
  for (int i = 0; i < InstanceProfile::lockFileCount + 1; ++i) {
    copies.push_back(std::make_unique<Copy>());
    copies.back()->profile.initInstanceProfile(none, locks, dir.path(), copies.back()->preferences);
  }
  EXPECT_EQ(copies[0]->profile.profile(), 0);
  EXPECT_EQ(copies[0]->profile.instanceDbPrefix(), QString());
  EXPECT_EQ(copies[0]->preferences.keyPrefix(), KeyValueStore::defaultKeyPrefix());
  EXPECT_EQ(copies[1]->profile.profile(), 1);
  EXPECT_EQ(copies[1]->profile.instanceDbPrefix(), QStringLiteral("p1-"));
  EXPECT_EQ(copies[1]->preferences.keyPrefix(), KeyValueStore::defaultKeyPrefix() + QStringLiteral("p1."));
  EXPECT_EQ(copies[31]->profile.profile(), 31);
  // With every lock file taken, the 33rd copy shares profile 0.
  EXPECT_EQ(copies[32]->profile.profile(), 0);
  EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("instance-p31.lock"))));

  // A copy that ends releases its number for the next one.
  copies[1].reset();
  Copy next;
  next.profile.initInstanceProfile(none, locks, dir.path(), next.preferences);
  EXPECT_EQ(next.profile.profile(), 1);

  // Keys of a profile above 0 live under its own prefix.
  next.preferences.setValue(QStringLiteral("theme"), QStringLiteral("dark"));
  EXPECT_EQ(next.preferences.values().keys(), QStringList{QStringLiteral("p1.theme")});
  EXPECT_EQ(next.preferences.value(QStringLiteral("theme")), QStringLiteral("dark"));
}

TEST(InstanceProfile, TheEnvironmentVariableDecidesWhenItIsAnInteger) {
  struct Case {
    const char *value;
    int profile;
    const char *dbPrefix;
    const char *preferencePrefix;
    bool lockFiles;
  };
  // A negative number gets a database prefix but no preference prefix. Spaces around the number
  // are ignored, and text that is no integer falls back to the lock files.
  const Case cases[] = {
      {"3", 3, "p3-", "p3.", false},
      {" 2 ", 2, "p2-", "p2.", false},
      {"-2", -2, "p-2-", "", false},
      {"0", 0, "", "", false},
      {"drie", 0, "", "", true},
      {"", 0, "", "", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    QTemporaryDir dir;
    SystemFileLocks locks;
    MapEnvironment env({{QStringLiteral("MARLOWEN_PROFILE"), QString::fromUtf8(c.value)}});
    Copy copy;
    copy.profile.initInstanceProfile(env, locks, dir.path(), copy.preferences);
    EXPECT_EQ(copy.profile.profile(), c.profile);
    EXPECT_EQ(copy.profile.instanceDbPrefix(), QString::fromUtf8(c.dbPrefix));
    EXPECT_EQ(copy.preferences.keyPrefix(), KeyValueStore::defaultKeyPrefix() + QString::fromUtf8(c.preferencePrefix));
    // "0" and "drie" both end in profile 0, so the presence of a lock file is what tells the two
    // routes apart.
    EXPECT_EQ(!QDir(dir.path()).entryList(QDir::Files).isEmpty(), c.lockFiles);
  }
}

TEST(InstanceProfile, WithoutADirectoryOrLockableFilesTheProfileIsZero) {
  MapEnvironment none;
  SystemFileLocks locks;
  Copy noDir;
  noDir.profile.initInstanceProfile(none, locks, std::nullopt, noDir.preferences);
  EXPECT_EQ(noDir.profile.profile(), 0);

  QTemporaryDir dir;
  const QString blocked = dir.filePath(QStringLiteral("file"));
  // The temporary QFile closes at the end of the statement and leaves a plain file at that path.
  QFile(blocked).open(QIODevice::WriteOnly);
  Copy unusable;  // the directory is a plain file: nothing can be opened in it
  unusable.profile.initInstanceProfile(none, locks, blocked, unusable.preferences);
  EXPECT_EQ(unusable.profile.profile(), 0);
}
