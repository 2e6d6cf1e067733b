#include "localbackend/like_pattern.h"

namespace localbackend {

LikePattern::LikePattern(const QString &pattern, bool caseless) : _caseless(caseless) {
  _size = pattern.size() + 1;
  _pieces.emplace_back();
  const auto add = [this](QChar c, bool one) {
    Piece &piece = _pieces.back();
    piece.chars.push_back(one ? u'\0' : fold(c));
    piece.one.push_back(one);
    piece.hasOne = piece.hasOne || one;
  };
  for (qsizetype i = 0; i < pattern.size(); ++i) {
    const QChar c = pattern[i];
    if (c == QLatin1Char('\\') && i + 1 < pattern.size()) {
      add(pattern[++i], false);
    } else if (c == QLatin1Char('%') || c == QLatin1Char('*')) {
      _anyRun = true;
      // A run of "%" is one: an empty piece between two of them matches anywhere.
      if (_pieces.size() == 1 || !_pieces.back().chars.empty()) _pieces.emplace_back();
    } else {
      add(c, c == QLatin1Char('_'));
    }
  }
  for (Piece &piece : _pieces) {
    if (piece.hasOne || piece.chars.empty()) continue;
    piece.fallback.assign(piece.chars.size(), 0);
    int border = 0;
    for (size_t i = 1; i < piece.chars.size(); ++i) {
      while (border > 0 && piece.chars[i] != piece.chars[size_t(border)]) border = piece.fallback[size_t(border) - 1];
      if (piece.chars[i] == piece.chars[size_t(border)]) ++border;
      piece.fallback[i] = border;
    }
  }
}

std::optional<bool> LikePattern::standsAt(const Piece &piece, const QString &text, qsizetype at, MatchBudget &budget) const {
  const QChar *chars = text.constData() + at;
  int i = 0;
  while (i < piece.length() && same(piece, i, fold(chars[i]))) ++i;
  if (!budget.spend(i + 1)) return std::nullopt;
  return i == piece.length();
}

std::optional<qsizetype> LikePattern::find(const Piece &piece, const QString &text, qsizetype from, qsizetype end,
                                           MatchBudget &budget) const {
  const int length = piece.length();
  if (piece.hasOne) {
    // Where "_" stands a border does not carry over: each place is tried in turn.
    for (qsizetype at = from; at + length <= end; ++at) {
      const std::optional<bool> found = standsAt(piece, text, at, budget);
      if (!found) return std::nullopt;
      if (*found) return at;
    }
    return qsizetype(-1);
  }
  // Knuth–Morris–Pratt: every character of the text is read once.
  const QChar *chars = text.constData();
  int matched = 0;
  qsizetype i = from;
  for (; i < end && matched < length; ++i) {
    const char16_t c = fold(chars[i]);
    while (matched > 0 && piece.chars[size_t(matched)] != c) matched = piece.fallback[size_t(matched) - 1];
    if (piece.chars[size_t(matched)] == c) ++matched;
  }
  if (!budget.spend(i - from + 1)) return std::nullopt;
  return matched == length ? i - length : qsizetype(-1);
}

std::optional<bool> LikePattern::matches(const QString &text, MatchBudget &budget) const {
  if (!budget.spend(_size)) return std::nullopt;
  const qsizetype n = text.size();
  if (!_anyRun) return n == _pieces.front().length() ? standsAt(_pieces.front(), text, 0, budget) : false;
  // The first piece starts the text and the last one ends it; those between are taken where
  // each first occurs after the one before: an earlier place never leaves less room for the rest.
  const Piece &first = _pieces.front(), &last = _pieces.back();
  if (n < first.length() + last.length()) return false;
  const std::optional<bool> starts = standsAt(first, text, 0, budget);
  if (!starts || !*starts) return starts;
  const qsizetype end = n - last.length();
  qsizetype at = first.length();
  for (size_t p = 1; p + 1 < _pieces.size(); ++p) {
    if (_pieces[p].chars.empty()) continue;
    const std::optional<qsizetype> found = find(_pieces[p], text, at, end, budget);
    if (!found) return std::nullopt;
    if (*found < 0) return false;
    at = *found + _pieces[p].length();
  }
  return standsAt(last, text, end, budget);
}

}  // namespace localbackend
