#pragma once
// Faults that tests ask for, per route: an overriding status (with a body), a request left
// unanswered, or an answer held back for a while. The first matching rule applies.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "engine/infra/json.h"

namespace localbackend {

struct ServerRequest;

struct FaultRule {
  enum class Kind { status, hang, latency };
  Kind kind = Kind::status;
  QByteArray method;     // empty: every method
  QString pathPattern;   // "*" matches any run of characters, "/rest/v1/notes*"
  int status = 500;
  Json body;             // for status; null: {"message": ...}
  int latencyMs = 0;
  int remaining = -1;    // applies this many times; -1: until cleared
  int skip = 0;          // matching requests let through before the rule applies
};

class FaultInjector {
 public:
  void add(FaultRule rule) { _rules.append(std::move(rule)); }
  void clear() { _rules.clear(); }
  // The rule for this request, counted as used.
  std::optional<FaultRule> take(const ServerRequest &request);

  static bool globMatch(const QString &pattern, const QString &text);

 private:
  QList<FaultRule> _rules;
};

}  // namespace localbackend
