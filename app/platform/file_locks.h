#pragma once
// Exclusive, non-blocking locks on files, held for as long as the returned handle lives (the
// process releases them when it ends, also when it crashes).
#include <QString>
#include <memory>

// One held lock; the file is closed (and so unlocked) when it is destroyed.
class HeldFileLock {
 public:
  virtual ~HeldFileLock() = default;
};

class FileLocks {
 public:
  virtual ~FileLocks() = default;
  // Opens the file for appending (creating it when missing) and locks it exclusively without
  // waiting. None when the file cannot be opened or another holder has it.
  virtual std::unique_ptr<HeldFileLock> tryLockExclusive(const QString &path) = 0;
};

// Advisory whole-file locks of the operating system (flock).
class SystemFileLocks final : public FileLocks {
 public:
  std::unique_ptr<HeldFileLock> tryLockExclusive(const QString &path) override;
};
