/*
 * Finds images in Markdown text and puts line feeds before those that share a paragraph with what
 * precedes them. A code mask, one flag per character, is built first; two passes then copy the
 * text, the first handling images at the start of a line, the second those further along it. Each
 * pass leaves a mask that fits the text it wrote, so the second needs no new scan for code. Text
 * without "![" comes back unchanged.
 */
#include "engine/plugins/markdown/markdown_image_prepass.h"

#include <QHash>
#include <algorithm>
#include <vector>

namespace detail_markdown_image_prepass {

// The range is half-open, so an empty line is blank; "\r" counts as blank for CRLF text.
bool isLineBlank(const QString &text, qsizetype start, qsizetype end) {
  for (qsizetype i = start; i < end; ++i) {
    const QChar c = text.at(i);
    if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\r')) return false;
  }
  return true;
}

struct Fence {
  QChar marker;
  qsizetype length = 0;
};

// A fence line: after blanks and block-quote markers, three or more backticks or tildes (a
// backtick fence's info string holds no backtick).
std::optional<Fence> fenceOf(const QString &text, qsizetype start, qsizetype end) {
  qsizetype i = start;
  while (i < end && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t') || text.at(i) == QLatin1Char('>')))
    ++i;
  if (i >= end) return std::nullopt;
  const QChar marker = text.at(i);
  if (marker != QLatin1Char('`') && marker != QLatin1Char('~')) return std::nullopt;
  qsizetype run = 0;
  while (i + run < end && text.at(i + run) == marker) ++run;
  if (run < 3) return std::nullopt;
  if (marker == QLatin1Char('`')) {
    for (qsizetype k = i + run; k < end; ++k)
      if (text.at(k) == QLatin1Char('`')) return std::nullopt;
  }
  return Fence{marker, run};
}

// The closing run needs the same marker, at least the opening length and only blanks after it:
// "```" is closed by "````" but not by "~~~" or "```cpp".
bool closesFence(const QString &text, qsizetype start, qsizetype end, const Fence &open) {
  const std::optional<Fence> fence = fenceOf(text, start, end);
  if (!fence || fence->marker != open.marker || fence->length < open.length) return false;
  qsizetype i = start;
  while (text.at(i) != open.marker) ++i;
  i += fence->length;
  return isLineBlank(text, i, end);
}

// Marks every character of fenced code blocks and of code spans: the pass never moves an image
// that lies in code.
std::vector<bool> codeMask(const QString &text) {
  const qsizetype n = text.size();
  std::vector<bool> mask(size_t(n), false);
  // Backtick runs outside fences, by paragraph, found first so that each run finds its closer in
  // logarithmic time.
  struct Run {
    qsizetype pos;
    qsizetype length;
    int paragraph;
  };
  std::vector<Run> runs;
  std::optional<Fence> openFence;
  // Backtick runs pair only within one paragraph, so the number rises at each blank line, fence
  // line and line of fenced code.
  int paragraph = 0;
  qsizetype lineStart = 0;
  while (lineStart <= n) {
    qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), lineStart);
    if (lineEnd < 0) lineEnd = n;
    if (openFence) {
      std::fill(mask.begin() + lineStart, mask.begin() + lineEnd, true);
      if (closesFence(text, lineStart, lineEnd, *openFence)) openFence.reset();
      ++paragraph;
    } else if (const std::optional<Fence> fence = fenceOf(text, lineStart, lineEnd)) {
      std::fill(mask.begin() + lineStart, mask.begin() + lineEnd, true);
      openFence = fence;
      ++paragraph;
    } else if (isLineBlank(text, lineStart, lineEnd)) {
      ++paragraph;
    } else {
      for (qsizetype i = lineStart; i < lineEnd;) {
        if (text.at(i) == QLatin1Char('\\')) {
          // Skips the escaped character, so "\`" opens no span; i may pass lineEnd by one, which
          // the loop condition covers.
          i += 2;
          continue;
        }
        if (text.at(i) != QLatin1Char('`')) {
          ++i;
          continue;
        }
        qsizetype run = 0;
        while (i + run < lineEnd && text.at(i + run) == QLatin1Char('`')) ++run;
        runs.push_back({i, run, paragraph});
        i += run;
      }
    }
    if (lineEnd >= n) break;
    lineStart = lineEnd + 1;
  }
  QHash<qsizetype, std::vector<size_t>> byLength;
  for (size_t k = 0; k < runs.size(); ++k) byLength[runs[k].length].push_back(k);
  size_t k = 0;
  while (k < runs.size()) {
    const Run &open = runs[k];
    const std::vector<size_t> &same = byLength[open.length];
    auto next = std::upper_bound(same.begin(), same.end(), k);
    // If the nearest later run of equal length is in another paragraph, all further ones are too.
    // In "`a``b`" the runs have lengths 1, 2 and 1: the first pairs with the third, characters 0
    // to 5 are masked, and k jumps past the middle run, which is code.
    if (next != same.end() && runs[*next].paragraph == open.paragraph) {
      const Run &close = runs[*next];
      std::fill(mask.begin() + open.pos, mask.begin() + close.pos + close.length, true);
      k = *next + 1;
    } else {
      ++k;
    }
  }
  return mask;
}

// Finds, for rising start positions, the next index of a character; amortised linear.
class NextIndex {
 public:
  NextIndex(const QString &text, QChar c) : _text(text), _c(c) {}
  qsizetype from(qsizetype start) {
    // The last answer holds for any start between the one it was searched from and itself. Without
    // a match _found is the text size, so later starts do not search again.
    if (start <= _found && start >= _searchedFrom) return _found;
    _searchedFrom = start;
    _found = _text.indexOf(_c, start);
    if (_found < 0) _found = _text.size();
    return _found;
  }

 private:
  const QString &_text;
  QChar _c;
  qsizetype _searchedFrom = -1;
  qsizetype _found = -1;
};

// The cache of NextIndex applied to the mask: finds the first masked index from start on, or the
// mask size.
class NextMasked {
 public:
  explicit NextMasked(const std::vector<bool> &mask) : _mask(mask) {}
  qsizetype from(qsizetype start) {
    if (start <= _found && start >= _searchedFrom) return _found;
    _searchedFrom = start;
    _found = start;
    while (_found < qsizetype(_mask.size()) && !_mask[size_t(_found)]) ++_found;
    return _found;
  }

 private:
  const std::vector<bool> &_mask;
  qsizetype _searchedFrom = -1;
  qsizetype _found = -1;
};

// One pass: with `afterLineFeed`, images that start a line right below a non-empty line; without,
// images that follow another character on their line. Matches never overlap: the character a
// match looks back at may not belong to the previous match, as with a regular-expression scan.
QString movePass(const QString &text, bool afterLineFeed, std::vector<bool> &mask) {
  const qsizetype n = text.size();
  QString out;
  out.reserve(n + 16);
  // Grows in step with out, one flag per character written; appending to only one of them would
  // shift the flags the next pass reads.
  std::vector<bool> outMask;
  outMask.reserve(mask.size() + 16);
  NextIndex nextBracket(text, QLatin1Char(']'));
  NextIndex nextParen(text, QLatin1Char(')'));
  NextMasked nextMasked(mask);
  // End of the last moved image. In "a![x](u)![y](v)" the first image ends at 8, where the second
  // starts; its look-back index 7 lies below floor, so it stays put.
  qsizetype floor = 0;
  // Count of open square brackets; an image moves only at 0. A blank line resets it, so a stray
  // "[" does not affect later paragraphs.
  int depth = 0;
  bool lineBlankSoFar = true;
  for (qsizetype i = 0; i < n;) {
    const QChar c = text.at(i);
    if (mask[size_t(i)]) {
      out += c;
      outMask.push_back(true);
      lineBlankSoFar = false;
      ++i;
      continue;
    }
    if (c == QLatin1Char('\n')) {
      if (lineBlankSoFar) depth = 0;
      lineBlankSoFar = true;
    } else if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\r')) {
      lineBlankSoFar = false;
    }
    if (c == QLatin1Char('!') && i + 1 < n && text.at(i + 1) == QLatin1Char('[')) {
      const qsizetype close = nextBracket.from(i + 2);
      qsizetype end = -1;
      if (close + 1 < n && text.at(close + 1) == QLatin1Char('(')) {
        const qsizetype paren = nextParen.from(close + 2);
        // An empty target does not count: in "![x]()" the ")" stands right at close + 2.
        if (paren < n && paren > close + 2) end = paren + 1;
      }
      const bool inCode = end > 0 && nextMasked.from(i) < end;
      bool moved = false;
      if (end > 0 && !inCode && depth == 0) {
        if (!afterLineFeed && i - 1 >= floor && text.at(i - 1) != QLatin1Char('\n')) {
          out += QLatin1String("\n\n");
          outMask.insert(outMask.end(), 2, false);
          moved = true;
        } else if (afterLineFeed && i - 2 >= floor && text.at(i - 1) == QLatin1Char('\n') &&
                   text.at(i - 2) != QLatin1Char('\n')) {
          out += QLatin1Char('\n');
          outMask.push_back(false);
          moved = true;
        }
      }
      if (moved) {
        out += QStringView(text).mid(i, end - i);
        outMask.insert(outMask.end(), size_t(end - i), false);
        floor = end;
        i = end;
        lineBlankSoFar = false;
        continue;
      }
    }
    // An escape is copied as a pair, so its second character starts no image and counts as no
    // bracket. A masked one is left to the mask branch.
    if (c == QLatin1Char('\\') && i + 1 < n && !mask[size_t(i + 1)]) {
      out += c;
      out += text.at(i + 1);
      outMask.insert(outMask.end(), 2, false);
      if (text.at(i + 1) == QLatin1Char('\n')) lineBlankSoFar = true;
      i += 2;
      continue;
    }
    if (c == QLatin1Char('[')) ++depth;
    if (c == QLatin1Char(']') && depth > 0) --depth;
    out += c;
    outMask.push_back(false);
    ++i;
  }
  // Replaced only now, because nextMasked reads the old mask by reference.
  mask = std::move(outMask);
  return out;
}

}  // namespace detail_markdown_image_prepass

QString formatMarkdownImages(const QString &text) {
  using namespace detail_markdown_image_prepass;
  if (!text.contains(QLatin1String("!["))) return text;
  std::vector<bool> mask = codeMask(text);
  // For "a\n![x](u)![y](v)" this pass adds a line feed before the first image; the next pass then
  // separates the second.
  const QString first = movePass(text, true, mask);
  return movePass(first, false, mask);
}
