// A line wrapped around a long stretch without a place to break is the line the toolkit's own
// layout makes: same start, length, width and height, in every kind of text around such a stretch.
// Only where the size changes inside the stretch do the heights differ: the toolkit's own gave each
// line of it the height of the tallest text anywhere after it in the stretch, these lines have the
// height of the text they hold.
#include <gtest/gtest.h>

#include <QFont>
#include <QTextLayout>
#include <algorithm>
#include <functional>

#include "engine/editor/block_component/rich_text/long_run_wrap.h"

namespace {

// The defaulted comparison uses exact equality on the two qreal members too, so a line that
// differs by a fraction of a pixel in width or height counts as different.
struct LaidOutLine {
  int start = 0;
  int length = 0;
  qreal width = 0;
  qreal height = 0;
  bool operator==(const LaidOutLine &) const = default;
};

// Lets a failed comparison print its lines readably, for example [150+31 w236.5 h17]. It has to
// stay in the namespace of LaidOutLine, because the test framework finds it through the argument's
// type.
std::ostream &operator<<(std::ostream &out, const LaidOutLine &line) {
  return out << "[" << line.start << "+" << line.length << " w" << line.width << " h" << line.height << "]";
}

// Both ways of wrapping go through this one function, so font, formats and options are the same
// and a difference can come from nextLine alone. The callback has to set the width of the line it
// creates and return an invalid line once the text is used up, since that ends the loop.
QList<LaidOutLine> layOut(const QString &text, const QList<QTextLayout::FormatRange> &formats, Qt::LayoutDirection direction,
                          qreal width, const std::function<QTextLine(QTextLayout &)> &nextLine) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(14);
  QTextLayout layout(text, font);
  layout.setFormats(formats);
  QTextOption option(Qt::AlignLeft);
  option.setTextDirection(direction);
  // This mode breaks between words where it can and inside a word where it has to, which is what
  // makes a stretch without a break wrap at all.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setUseDesignMetrics(true);
  layout.setTextOption(option);
  QList<LaidOutLine> lines;
  layout.beginLayout();
  // Lines can be created only between beginLayout and endLayout, so nextLine must not be called
  // outside this loop.
  for (QTextLine line = nextLine(layout); line.isValid(); line = nextLine(layout))
    lines.append({line.textStart(), line.textLength(), line.naturalTextWidth(), line.height()});
  layout.endLayout();
  return lines;
}

QString repeated(const QString &unit, int count) {
  QString text;
  for (int i = 0; i < count; ++i) text += unit;
  return text;
}

}  // namespace

TEST(LongRunWrap, LinesAreTheToolkitsOwn) {
  const QString run = repeated(QStringLiteral("abcdefghij0123456789"), 260);  // 5,200 units, no place to break
  QTextCharFormat big;
  big.setProperty(QTextFormat::FontPixelSize, 30);
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  struct Case {
    const char *name;
    QString text;
    QList<QTextLayout::FormatRange> formats = {};
    Qt::LayoutDirection direction = Qt::LeftToRight;
    int runs = 1;  // long stretches found
  };
  const QString words = repeated(QStringLiteral("word "), 30);
  // Measures one "x" in the given format on a line of its own, where no neighbouring text can
  // raise the height. A default format gives the height of the base font.
  const auto lineHeight = [](const QTextCharFormat &format) {
    return layOut(QStringLiteral("x"), {{0, 1, format}}, Qt::LeftToRight, 100, [](QTextLayout &layout) {
             QTextLine line = layout.createLine();
             if (line.isValid()) line.setLineWidth(100);
             return line;
           }).front().height;
  };
  // The long stretches hold 5,200 UTF-16 units each, whatever the script: 2,600 marked letters or
  // surrogate pairs of two units, or 1,300 groups of four letters. In the case with formats the
  // words before the stretch take 30 x 5 = 150 units, so it covers 150 to 5350 and the ranges 200
  // to 500, 1000 to 2500 and 5000 to 5300 all lie inside it.
  const Case cases[] = {
      {"one unbroken line", run},
      {"words around it", words + run + QLatin1Char(' ') + words},
      {"ends in a space", run + QLatin1Char(' ')},
      {"two stretches and a line separator", run + QChar(QChar::LineSeparator) + run, {}, Qt::LeftToRight, 2},
      {"stretch cut by a tab", run + QLatin1Char('\t') + run, {}, Qt::LeftToRight, 2},
      {"sizes and weights change inside it", words + run + words,
       {{200, 300, big}, {1000, 1500, bold}, {5000, 300, big}}},
      {"combining marks", repeated(QStringLiteral("e\u0301"), 2600)},
      {"surrogate pairs", repeated(QStringLiteral("\U0001D400"), 2600)},
      {"right to left", repeated(QStringLiteral("\u05D0\u05D1\u05D2\u05D3"), 1300), {}, Qt::RightToLeft},
      {"a path breaks after its slashes", repeated(QStringLiteral("folder/"), 800), {}, Qt::LeftToRight, 0},
      {"a soft hyphen is a place to break", run + QChar(0x00AD) + run, {}, Qt::LeftToRight, 2},
      {"ideographs break anywhere", repeated(QStringLiteral("\u6F22\u5B57"), 2600), {}, Qt::LeftToRight, 0},
      {"short words", repeated(words, 40), {}, Qt::LeftToRight, 0},
  };
  for (const Case &c : cases) {
    // The stretches depend on the text and not on the width, so they are searched once and used
    // for the three widths.
    const QList<UnbreakableRun> runs = longUnbreakableRuns(c.text);
    EXPECT_EQ(runs.size(), c.runs) << c.name;
    for (const qreal width : {37.5, 240.0, 900.0}) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(width));
      QList<LaidOutLine> own = layOut(c.text, c.formats, c.direction, width, [&](QTextLayout &layout) {
        QTextLine line = layout.createLine();
        if (line.isValid()) line.setLineWidth(width);
        return line;
      });
      const QList<LaidOutLine> wrapped = layOut(c.text, c.formats, c.direction, width, [&](QTextLayout &layout) {
        return createWrappedLine(layout, width, runs);
      });
      // Start, length and width stay as the toolkit gave them; the height alone is worked out
      // anew, and just for the case with formats. It begins at the base font's height and rises to
      // the tallest format that touches the line. Both intervals are half-open: a line of 20 units
      // from 190 overlaps the range 200 to 500, as 200 < 210 and 190 < 500, while a line starting
      // at 500 does not.
      for (LaidOutLine &line : own) {
        if (c.formats.isEmpty()) continue;
        line.height = lineHeight(QTextCharFormat());
        for (const QTextLayout::FormatRange &range : c.formats)
          if (range.start < line.start + line.length && line.start < range.start + range.length)
            line.height = std::max(line.height, lineHeight(range.format));
      }
      EXPECT_EQ(wrapped, own);
    }
  }
}
