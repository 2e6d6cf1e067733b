#pragma once
// The instance profile of this running copy of the app. Copies that run side by side on one
// machine each take a number at start-up (0 is the ordinary one); a copy with another number
// keeps its preferences under a key prefix of its own and opens local databases named after it.
#include <QString>
#include <memory>
#include <optional>

class Environment;
class FileLocks;
class HeldFileLock;
class KeyValueStore;

class InstanceProfile {
 public:
  static constexpr int lockFileCount = 32;
  static constexpr const char *environmentVariable = "MARLOWEN_PROFILE";

  InstanceProfile();
  ~InstanceProfile();
  InstanceProfile(const InstanceProfile &) = delete;
  InstanceProfile &operator=(const InstanceProfile &) = delete;

  // 0 until initInstanceProfile has run.
  int profile() const { return _profile; }

  // MARLOWEN_PROFILE when it holds an integer (no lock file is touched); otherwise the first
  // "instance-p<i>.lock" in `appSupportDir` that can be locked exclusively, kept locked for the
  // life of this object; 0 when none can, or without a directory.
  int acquireInstanceProfile(const Environment &environment, FileLocks &locks,
                             const std::optional<QString> &appSupportDir);

  // Chooses the profile and, above 0, moves the preferences under their own key prefix. Runs
  // before the preferences are first read.
  void initInstanceProfile(const Environment &environment, FileLocks &locks,
                           const std::optional<QString> &appSupportDir, KeyValueStore &preferences);

  // "" for profile 0, else "p" + the number + "-": goes between "velantro-" and the user in
  // database names.
  QString instanceDbPrefix() const;

 private:
  int _profile = 0;
  std::unique_ptr<HeldFileLock> _lock;
};

// The database prefix of any profile number.
QString instanceDbPrefixFor(int profile);
