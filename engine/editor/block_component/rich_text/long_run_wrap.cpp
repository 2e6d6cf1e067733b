#include "engine/editor/block_component/rich_text/long_run_wrap.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace detail_long_run_wrap {

// The layout breaks a line before white space and at an object too, not only where the line
// breaking rules allow it.
bool breaksBefore(QChar c) { return c.isSpace() || c == QChar::ObjectReplacementCharacter; }

// Whether some stretch between two spaces is long enough to matter: most texts are ruled out
// without the line breaking rules.
bool hasLongStretchWithoutSpace(const QString &text) {
  int since = 0;
  for (const QChar c : text) {
    if (breaksBefore(c)) since = 0;
    else if (++since >= longUnbreakableRun) return true;
  }
  return false;
}

}  // namespace detail_long_run_wrap

QList<UnbreakableRun> longUnbreakableRuns(const QString &text) {
  using namespace detail_long_run_wrap;
  QList<UnbreakableRun> runs;
  if (text.size() < longUnbreakableRun || !hasLongStretchWithoutSpace(text)) return runs;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
  int from = 0;
  for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
    const int to = int(next);
    if (to - from >= longUnbreakableRun) {
      // Cut the stretch at the layout's own places to break as well.
      int start = from;
      for (int i = from + 1; i <= to; ++i) {
        if (i < to && !breaksBefore(text.at(i))) continue;
        if (i - start >= longUnbreakableRun) runs.append({start, i});
        start = i;
      }
    }
    from = to;
  }
  return runs;
}

QTextLine createWrappedLine(QTextLayout &layout, qreal width, const QList<UnbreakableRun> &runs) {
  QTextLine line = layout.createLine();
  if (!line.isValid() || runs.isEmpty()) {
    if (line.isValid()) line.setLineWidth(width);
    return line;
  }
  const int start = line.textStart();
  // The last stretch that starts at or before the line.
  const auto after = std::upper_bound(runs.cbegin(), runs.cend(), start,
                                      [](int at, const UnbreakableRun &run) { return at < run.start; });
  const QTextOption option = layout.textOption();
  if (after == runs.cbegin() || option.wrapMode() != QTextOption::WrapAtWordBoundaryOrAnywhere ||
      std::prev(after)->end <= start) {
    line.setLineWidth(width);
    return line;
  }
  const int runEnd = std::prev(after)->end;
  QTextOption anywhere = option;
  anywhere.setWrapMode(QTextOption::WrapAnywhere);
  layout.setTextOption(anywhere);
  line.setLineWidth(width);
  layout.setTextOption(option);
  if (line.textStart() + line.textLength() >= runEnd) line.setLineWidth(width);
  return line;
}
