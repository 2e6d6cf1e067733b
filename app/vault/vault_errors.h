#pragma once
// Failures of the vault. `VaultException` carries a code ("no_vault", "wrong_pin",
// "wrong_recovery", "locked", "pdk_failed" or a code the backend names); `VaultLockedException`
// means the backend refuses PIN attempts for now. `VaultCryptoError` is a seal that does not open.
#include <QString>
#include <stdexcept>

class VaultException : public std::runtime_error {
 public:
  explicit VaultException(const QString &code)
      : std::runtime_error(QStringLiteral("VaultException(%1)").arg(code).toStdString()), _code(code) {}
  const QString &code() const { return _code; }

 private:
  QString _code;
};

class VaultLockedException : public std::runtime_error {
 public:
  VaultLockedException() : std::runtime_error("VaultLockedException") {}
};

class VaultCryptoError : public std::runtime_error {
 public:
  enum class Kind { authentication, argument, format };
  VaultCryptoError(Kind kind, const char *what) : std::runtime_error(what), _kind(kind) {}
  Kind kind() const { return _kind; }

 private:
  Kind _kind;
};
