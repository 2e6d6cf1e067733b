#pragma once
// Where a newer text differs from an older one, found by their common start and end: what a few
// seconds of typing in one place leave. The two-device merge finds each side's change of a block
// this way, and an open editor moves its caret over the change that another device's version
// brings.
#include <QString>
#include <optional>

// The older text's units [start, end) replaced by `inserted` units of the newer text.
struct TextSpanChange {
  int start = 0;
  int end = 0;
  int inserted = 0;
  bool isInsertion() const { return start == end; }
};

// `same(i, j)`: whether unit i of the older text equals unit j of the newer; `olderChar(i)` is the
// character of unit i of the older text. None when the texts are the same. A change never starts
// or ends inside a surrogate pair.
template <class Same, class OlderChar>
std::optional<TextSpanChange> findTextChange(int olderSize, int newerSize, Same same, OlderChar olderChar) {
  int prefix = 0;
  while (prefix < olderSize && prefix < newerSize && same(prefix, prefix)) ++prefix;
  if (prefix == olderSize && prefix == newerSize) return std::nullopt;
  int suffix = 0;
  while (suffix < olderSize - prefix && suffix < newerSize - prefix &&
         same(olderSize - 1 - suffix, newerSize - 1 - suffix))
    ++suffix;
  if (prefix > 0 && QChar(olderChar(prefix - 1)).isHighSurrogate()) --prefix;
  if (suffix > 0 && QChar(olderChar(olderSize - suffix)).isLowSurrogate()) --suffix;
  return TextSpanChange{prefix, olderSize - suffix, newerSize - suffix - prefix};
}

std::optional<TextSpanChange> findTextChange(const QString &older, const QString &newer);

// A caret offset of the older text in the newer one: characters inserted before it (also right at
// it: the other device's words go first) move it right, removed ones move it left; inside replaced
// characters it keeps its distance from their start, at most up to the end of what replaced them.
int offsetAfterChange(const TextSpanChange &change, int offset);
