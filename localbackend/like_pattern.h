#pragma once
// The data API's like and ilike filters: "%" (or "*") stands for any run of characters, "_" for
// exactly one, "\" takes the next character as it is. A match costs time linear in the text and
// the pattern (only a piece that holds "_" is tried place by place, up to its length each), and it
// spends that work from a budget: a filter over large texts cannot hold the server's one thread.
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace localbackend {

// Work allowed to the matches of one statement, in characters looked at.
class MatchBudget {
 public:
  explicit MatchBudget(int64_t steps) : _steps(steps), _left(steps) {}
  void refill() { _left = _steps; }
  // False once more was spent than the budget holds.
  bool spend(int64_t steps) {
    _left -= steps;
    return _left >= 0;
  }
  bool exhausted() const { return _left < 0; }

 private:
  int64_t _steps;
  int64_t _left;
};

class LikePattern {
 public:
  LikePattern(const QString &pattern, bool caseless);

  // Whether all of `text` matches; nothing when the budget ran out first.
  std::optional<bool> matches(const QString &text, MatchBudget &budget) const;
  // What reading the pattern cost, in the budget's steps.
  int64_t size() const { return _size; }

 private:
  // The characters between two "%": case-folded when caseless; `one` marks where "_" stood.
  struct Piece {
    std::vector<char16_t> chars;
    std::vector<bool> one;
    std::vector<int> fallback;  // for a piece without "_": the longest proper border of each prefix
    bool hasOne = false;
    int length() const { return int(chars.size()); }
  };
  bool same(const Piece &piece, int at, char16_t c) const { return piece.one[size_t(at)] || piece.chars[size_t(at)] == c; }
  char16_t fold(QChar c) const {
    const char16_t u = c.unicode();
    if (!_caseless) return u;
    // Most text is ASCII, which folds without a table.
    if (u < 0x80) return u >= u'A' && u <= u'Z' ? char16_t(u | 0x20) : u;
    return c.toCaseFolded().unicode();
  }
  // Whether `piece` stands at `at` of the text.
  std::optional<bool> standsAt(const Piece &piece, const QString &text, qsizetype at, MatchBudget &budget) const;
  // The first place at or after `from` where `piece` ends no later than `end`; -1 when none.
  std::optional<qsizetype> find(const Piece &piece, const QString &text, qsizetype from, qsizetype end,
                                MatchBudget &budget) const;

  bool _caseless;
  bool _anyRun = false;  // the pattern holds a "%": pieces are its first, middle and last
  std::vector<Piece> _pieces;
  int64_t _size = 0;
};

}  // namespace localbackend
