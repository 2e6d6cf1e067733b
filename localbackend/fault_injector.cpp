/*
 * Picks the fault for a request by trying the rules in the order they were added, on method and
 * path, and spends a rule's `skip` and `remaining` as it matches.
 */
#include "localbackend/fault_injector.h"

#include "localbackend/server_request.h"

namespace localbackend {

bool FaultInjector::globMatch(const QString &pattern, const QString &text) {
  qsizetype p = 0, t = 0, star = -1, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star >= 0) {
      // Backtracks: the last '*' takes one more character. "*ab" on "aab" fails at the second 'a',
      // then matches with '*' holding the first.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == QLatin1Char('*')) ++p;
  return p == pattern.size();
}

std::optional<FaultRule> FaultInjector::take(const ServerRequest &request) {
  for (qsizetype i = 0; i < _rules.size(); ++i) {
    FaultRule &rule = _rules[i];
    if (!rule.method.isEmpty() && rule.method != request.method) continue;
    if (!globMatch(rule.pathPattern, request.path)) continue;
    if (rule.skip > 0) {
      --rule.skip;
      continue;
    }
    // Copied first, since `removeAt` leaves `rule` dangling.
    FaultRule found = rule;
    if (rule.remaining > 0 && --rule.remaining == 0) _rules.removeAt(i);
    return found;
  }
  return std::nullopt;
}

}  // namespace localbackend
