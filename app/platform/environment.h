#pragma once
// The process's environment variables, behind an interface so that tests can set their own.
#include <QHash>
#include <QString>
#include <optional>

class Environment {
 public:
  virtual ~Environment() = default;
  // None when the variable is not set.
  virtual std::optional<QString> value(const QString &name) const = 0;
};

class ProcessEnvironment final : public Environment {
 public:
  std::optional<QString> value(const QString &name) const override;
};

// Variables given by the caller: for tests.
class MapEnvironment final : public Environment {
 public:
  MapEnvironment() = default;
  explicit MapEnvironment(QHash<QString, QString> values) : _values(std::move(values)) {}
  std::optional<QString> value(const QString &name) const override {
    auto it = _values.constFind(name);
    if (it == _values.constEnd()) return std::nullopt;
    return *it;
  }

 private:
  QHash<QString, QString> _values;
};
