#pragma once
// Lines of a text layout that wraps at word boundaries, or anywhere in a word wider than the line,
// in time that grows with the text instead of with its square.
//
// The toolkit's layout looks for the end of the word at the start of every line before it falls
// back to breaking the word anywhere, so a line of a megabyte with no space in it took minutes:
// each of its ten thousand lines read the rest of the word again. Where a line starts inside such
// a stretch (no place to break for thousands of characters), it is laid out anywhere first; that
// line stands when it ends inside the stretch, as the toolkit's own fallback would have made it,
// and is laid out again at word boundaries otherwise (the stretch ends on it). The one difference:
// the toolkit gave each line of the stretch the height of the tallest text up to the stretch's end,
// these lines have the height of the text they hold.
#include <QList>
#include <QTextLayout>

// A stretch [start, end) of a text in which a line may not break, of at least
// `longUnbreakableRun` code units.
struct UnbreakableRun {
  int start = 0;
  int end = 0;
};

inline constexpr int longUnbreakableRun = 4096;

// The long stretches without a place to break a line (a line break opportunity, a space, an
// object), in order; none for ordinary text, found at the cost of one look at each character.
QList<UnbreakableRun> longUnbreakableRuns(const QString &text);

// The next line of `layout` (between beginLayout and endLayout) at `width`, as createLine and
// setLineWidth would make it; `runs` are longUnbreakableRuns of the layout's text.
QTextLine createWrappedLine(QTextLayout &layout, qreal width, const QList<UnbreakableRun> &runs);
