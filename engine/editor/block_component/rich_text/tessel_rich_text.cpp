/*
 * Turns the delta of one block into styled runs, lays them out with QTextLayout, paints them and
 * answers caret, selection, word and link questions about them. Changed options only mark the
 * content dirty; `layout` then runs `_rebuild`, which derives the text, formats, links, strikes
 * and boxes afresh, and `_layoutOne`, which stacks the lines. Painting and hit tests read that
 * result, so `layout` has to run before them. Inside, sizes and points are in layout units, which
 * are pixels divided by `_drawScale`; public methods convert on the way in and out. Text offsets
 * tie everything together: links, taps, boxes and strikes are all stored by them.
 */
#include "engine/editor/block_component/rich_text/tessel_rich_text.h"

#include <QWidget>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>

#include "engine/editor/block_component/base_component/block_view.h"
#include "engine/editor/block_component/base_component/block_view_context.h"
#include "engine/editor/block_component/base_component/node_text.h"
#include "engine/editor/block_component/rich_text/long_run_wrap.h"
#include "engine/editor/block_component/rich_text/tessel_rich_text_keys.h"
#include "engine/editor/block_component/rich_text/text_span_extensions.h"
#include "engine/editor/editor_component/style/editor_style.h"
#include "engine/editor_state/editor_state.h"
#include "engine/infra/clock.h"

namespace {

using namespace TesselRichTextAttributes;
using TextStyleExtensions::combine;

// Used when the base style gives no positive size, and for the built-in style.
constexpr qreal defaultPixelSize = 16;

// A run's size in pixels; a style may give a fractional one (a double under the pixel-size key).
qreal pixelSizeOf(const QTextCharFormat &format) {
  // Read through `toReal` because the value may be stored as an int (by `setPixelSize`) or as a
  // double (by `_rebuild`); `doubleProperty` would give 0 for an int. A point size is returned as
  // the same number, without conversion, and 0 means that neither is set, which callers replace
  // with the base size.
  if (format.hasProperty(QTextFormat::FontPixelSize)) return format.property(QTextFormat::FontPixelSize).toReal();
  if (format.hasProperty(QTextFormat::FontPointSize)) return format.doubleProperty(QTextFormat::FontPointSize);
  return 0;
}

// The point size is cleared so that a format never carries two competing sizes. The pixel size is
// rounded to a whole number: 13.5 becomes 14.
void setPixelSize(QTextCharFormat &format, qreal size) {
  format.clearProperty(QTextFormat::FontPointSize);
  format.setProperty(QTextFormat::FontPixelSize, int(std::lround(size)));
}

// A configured style, or the look every editor needs when the configuration leaves it empty.
QTextCharFormat orDefault(const QTextCharFormat &configured, const std::function<void(QTextCharFormat &)> &fill) {
  // One configured property is enough to drop the built-in look as a whole; the two are not mixed.
  // A bold style configured with just a colour therefore brings no bold weight with it.
  if (!configured.properties().isEmpty()) return configured;
  QTextCharFormat format;
  fill(format);
  return format;
}

// Starts from the base text style and merges one format per attribute. The order matters where two
// attributes set the same property: the code look comes before the run's own background, find
// background, text colour and family, and transparent is merged last, over every other foreground.
QTextCharFormat runStyle(const Attributes &a, const TextStyleConfiguration &c) {
  QTextCharFormat style = c.text;
  if (bold(a)) style = combine(style, orDefault(c.bold, [](QTextCharFormat &f) { f.setFontWeight(QFont::Bold); }));
  if (italic(a)) style = combine(style, orDefault(c.italic, [](QTextCharFormat &f) { f.setFontItalic(true); }));
  // Underline and strikethrough, like auto-complete further down, have no built-in look: what the
  // configuration holds is merged as it is, even when it is empty.
  if (underline(a)) style = combine(style, c.underline);
  if (strikethrough(a)) style = combine(style, c.strikethrough);
  if (href(a)) {
    style = combine(style, orDefault(c.href, [](QTextCharFormat &f) {
                      f.setForeground(QColor(0x00, 0x7A, 0xCC));
                      f.setFontUnderline(true);
                    }));
  }
  if (flag(a, TesselRichTextKeys::code)) {
    style = combine(style, orDefault(c.code, [](QTextCharFormat &f) {
                      f.setFontFamilies(QStringList{QStringLiteral("JetBrains Mono"), QStringLiteral("DejaVu Sans Mono"),
                                                    QStringLiteral("monospace")});
                      f.setForeground(QColor(0xEB, 0x57, 0x57));
                      f.setBackground(QColor(0xF2, 0xF2, 0xF2));
                    }));
  }
  if (const auto bg = colour(a, TesselRichTextKeys::backgroundColor)) {
    QTextCharFormat f;
    f.setBackground(*bg);
    style = combine(style, f);
  }
  if (const auto bg = colour(a, TesselRichTextKeys::findBackgroundColor)) {
    QTextCharFormat f;
    f.setBackground(*bg);
    style = combine(style, f);
  }
  if (const auto fg = colour(a, TesselRichTextKeys::textColor)) {
    QTextCharFormat f;
    f.setForeground(*fg);
    style = combine(style, f);
  }
  if (const auto family = text(a, TesselRichTextKeys::fontFamily)) {
    QTextCharFormat f;
    f.setFontFamilies(QStringList{*family});
    style = combine(style, f);
  }
  // A whole number is stored without a fraction and is not a size the user picked.
  if (a.is_object()) {
    const auto it = a.find(TesselRichTextKeys::fontSize);
    // The JSON number type decides here: 18.0 sets the size, while 18 leaves the run at the size
    // it already has.
    if (it != a.end() && it->is_number_float()) {
      QTextCharFormat f;
      setPixelSize(f, it->get<double>());
      style = combine(style, f);
    }
  }
  if (flag(a, TesselRichTextKeys::autoComplete)) style = combine(style, c.autoComplete);
  if (flag(a, TesselRichTextKeys::transparent)) {
    QTextCharFormat f;
    f.setForeground(Qt::transparent);
    style = combine(style, f);
  }
  return style;
}

// What flattening finds besides text and formats: spans with taps and inline boxes (with the
// index of the format range that holds the box's character).
struct FlattenExtras {
  struct Tap {
    // Both count in the flattened text, so a tap covers the span's own text and that of its
    // children.
    int index, length;
    std::function<bool(Qt::KeyboardModifiers)> onTap;
  };
  struct Box {
    // `range` is a position in the formats list rather than a pointer, because the list still
    // grows while the rest of the tree is flattened.
    int index, range;
    qreal size;
    std::function<void(QPainter &, const QRectF &)> paint;
  };
  QList<Tap> taps;
  QList<Box> boxes;
};

// Flattens a span tree into text and format ranges; each child's style adds to its parent's.
void flatten(const TextSpan &span, const QTextCharFormat &inherited, QString &text,
             QList<QTextLayout::FormatRange> &formats, FlattenExtras *extras = nullptr) {
  // A span's own text comes before its children, and the merged style is handed down to them. The
  // start is noted first so that the tap at the end can cover the whole subtree.
  const QTextCharFormat style = combine(inherited, span.style);
  const int start = int(text.size());
  if (!span.text.isEmpty()) {
    // Boxes are only collected when the caller passes `extras`; the placeholder does not, so its
    // spans stay plain text. For example, a box span "☑ done" starting at offset 2 gives the box
    // index 2 and the ranges {2, 1} and {3, 5}.
    if (extras && span.paintInline && span.inlineSize > 0) {
      // The box's character gets a range of its own, so its width can be set to the box's.
      const int first = int(QStringView(span.text).left(1).size());
      extras->boxes.append({start, int(formats.size()), span.inlineSize, span.paintInline});
      formats.append({start, first, style});
      if (span.text.size() > first) formats.append({start + first, int(span.text.size()) - first, style});
    } else {
      formats.append({start, int(span.text.size()), style});
    }
    text += span.text;
  }
  for (const TextSpan &child : span.children) flatten(child, style, text, formats, extras);
  // Added after the children, so the tap of an inner span stands before that of the span around
  // it. `handleLinkTap` takes the first match, which makes the innermost tap win. A span that
  // produced no text gets no tap.
  if (extras && span.onTap && text.size() > start) extras->taps.append({start, int(text.size()) - start, span.onTap});
}

QTextOption textOption(TextAlign align, Qt::LayoutDirection direction) {
  Qt::Alignment alignment = Qt::AlignLeft;
  switch (align) {
    // A text layout does not turn "left" into "right" for right-to-left text as a document
    // does: the start edge is chosen here.
    case TextAlign::start: alignment = direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft; break;
    // `AlignAbsolute` keeps left and right as they are in right-to-left text, unlike `start`,
    // which follows the direction.
    case TextAlign::left: alignment = Qt::AlignLeft | Qt::AlignAbsolute; break;
    case TextAlign::center: alignment = Qt::AlignHCenter; break;
    case TextAlign::right: alignment = Qt::AlignRight | Qt::AlignAbsolute; break;
    case TextAlign::justify: alignment = Qt::AlignJustify; break;
  }
  QTextOption option(alignment);
  option.setTextDirection(direction);
  // Lines break between words where possible, and inside a word only when it does not fit a line
  // by itself.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setUseDesignMetrics(true);
  return option;
}

}  // namespace

TesselRichText::TesselRichText(BlockView &host) : _host(host) {}
// Defined here rather than in the header, where `ClockTimer` is only declared: destroying the
// `unique_ptr` timers in `_linkTaps` needs the complete type.
TesselRichText::~TesselRichText() = default;

// Built once, on the first call, and kept for the life of the program, so the returned reference
// stays valid.
const EditorStyle &TesselRichText::fallbackStyle() {
  static const EditorStyle style = [] {
    EditorStyle s;
    s.cursorColor = QColor(0x00, 0xBC, 0xF0);
    s.selectionColor = QColor(0x00, 0xBC, 0xF0, 0x33);
    QTextCharFormat base;
    base.setFontFamilies(QStringList{QStringLiteral("DejaVu Sans"), QStringLiteral("sans-serif")});
    setPixelSize(base, defaultPixelSize);
    base.setForeground(QColor(0x33, 0x33, 0x33));
    s.textStyleConfiguration.text = base;
    return s;
  }();
  return style;
}

const EditorStyle &TesselRichText::editorStyle() const {
  if (EditorState *state = _host.editorState()) {
    if (const auto &style = state->editorStyle()) return *style;
  }
  return fallbackStyle();
}

void TesselRichText::setOptions(Options options) {
  // `_laidOut` is not reset: until the next `layout` call, painting and geometry keep working from
  // the previous line layout.
  _options = std::move(options);
  _dirty = true;
}

// Recomputes everything that depends on the node, the options or the style. The order of the steps
// matters: the sizes of all runs have to be known before the drawing scale, and the final font
// sizes have to be set before strikes and inline boxes are measured with those fonts.
void TesselRichText::_rebuild() {
  const EditorStyle &style = editorStyle();
  const TextStyleConfiguration &config = style.textStyleConfiguration;
  const Node &node = *_host.node();
  const auto delta = blockDelta(node);
  // Two different states: a node without a delta has no text to select, while an empty delta is a
  // text block whose caret stands at the placeholder.
  _hasDelta = delta.has_value();
  _deltaHasOperations = delta && !delta->isEmpty();

  TextSpan root;
  _links.clear();
  int index = 0;
  if (delta) {
    for (const TextOperation &op : delta->operations()) {
      // Only inserts carry text; other operations add neither a span nor an offset.
      if (!op.isInsert()) continue;
      const TextInsert &insert = static_cast<const TextInsert &>(op);
      TextSpan before{op.text(), runStyle(op.attributes(), config), {}};
      const TextSpan after = _options.textSpanDecorator ? _options.textSpanDecorator(before) : before;
      TextSpan shown = after;
      // The style's decorator sees both the undecorated span and the block decorator's result.
      // Without one, the block decorator's result stays.
      if (style.textSpanDecorator) shown = style.textSpanDecorator(_host.context() ? _host.context()->widget.data() : nullptr,
                                                                   node, index, insert, before, after);
      if (const auto link = href(op.attributes())) _links.append({index, int(op.length()), *link});
      root.children.append(shown);
      // Offsets advance by the operation's length, not by that of the decorated text, so links
      // line up with the layout as long as decorators keep the length of each run. With "see "
      // followed by the link "docs", the link is stored as index 4, length 4.
      index += int(op.length());
    }
  }

  QString text;
  QList<QTextLayout::FormatRange> formats;
  FlattenExtras extras;
  flatten(root, QTextCharFormat(), text, formats, &extras);

  // The base size, then the largest run: the first line measures with the tallest run.
  const qreal scale = style.textScaleFactor > 0 ? style.textScaleFactor : 1;
  qreal basePx = pixelSizeOf(config.text);
  if (basePx <= 0) basePx = defaultPixelSize;
  qreal largest = 0;
  for (auto &range : formats) {
    // From here on each range has an explicit size. It is kept as an unrounded double, since the
    // scale factors are still to be applied and rounding now would add up.
    qreal px = pixelSizeOf(range.format);
    if (px <= 0) px = basePx;
    largest = std::max(largest, px);
    range.format.setProperty(QTextFormat::FontPixelSize, px);
  }
  // The placeholder's base: the block's style over the base style.
  TextSpan placeholderSpan{_options.placeholderText, config.text, {}};
  if (_options.placeholderTextSpanDecorator) placeholderSpan = _options.placeholderTextSpanDecorator(placeholderSpan);
  QString placeholderText;
  QList<QTextLayout::FormatRange> placeholderFormats;
  flatten(placeholderSpan, QTextCharFormat(), placeholderText, placeholderFormats);
  QTextCharFormat placeholderFormat = placeholderFormats.isEmpty() ? placeholderSpan.style : placeholderFormats.first().format;
  qreal placeholderPx = pixelSizeOf(placeholderFormat);
  if (placeholderPx <= 0) placeholderPx = basePx;
  // The text scale is included here, so this is the size in pixels on screen. Without runs the
  // placeholder's size stands in for the largest one.
  _rootPixelSize = (largest > 0 ? largest : placeholderPx) * scale;
  // Fonts come in whole pixels: a fractional size (a code block's 13.5 px) is laid out at the next
  // whole size and drawn scaled down, so it shows at the size asked for.
  _drawScale = 1;
  // For 13.5 px, `whole` is 14 and the scale 13.5 / 14, about 0.964. A size of 16 keeps the scale
  // at 1. The small tolerance stops rounding noise, such as 16.0000000001, from being taken up to
  // 17.
  if (const qreal whole = std::ceil(_rootPixelSize - 1e-6); std::abs(whole - _rootPixelSize) > 1e-6 && whole > 0)
    _drawScale = _rootPixelSize / whole;
  // Only the largest run is sure to come out at its exact size. Beside a 13.5 px run, a 10 px run
  // becomes 10 / 0.964 = 10.37, is rounded to 10 and is drawn at about 9.6 px.
  for (auto &range : formats) setPixelSize(range.format, pixelSizeOf(range.format) * scale / _drawScale);
  // Runs with a strike line of their own: the font draws none, `paint` draws theirs.
  _strikes.clear();
  for (auto &range : formats) {
    if (!range.format.hasProperty(strikeColorProperty)) continue;
    // Divided by the drawing scale because the painter is scaled when the line is drawn: the
    // thickness then comes out in real pixels. A missing width counts as 1.
    const qreal width =
        (range.format.hasProperty(strikeWidthProperty) ? range.format.doubleProperty(strikeWidthProperty) : 1) / _drawScale;
    range.format.setFontStrikeOut(false);
    _strikes.append({range.start, range.length, range.format.colorProperty(strikeColorProperty), width,
                     QFontMetricsF(range.format.font()).strikeOutPos()});
  }
  // An inline box keeps its character (offsets stay those of the text) but draws it invisibly and
  // widens it to the box's size; the box itself is painted over it.
  _spanTaps.clear();
  _inlineBoxes.clear();
  for (const auto &tap : extras.taps) _spanTaps.append({tap.index, tap.length, tap.onTap});
  for (const auto &box : extras.boxes) {
    QTextCharFormat &format = formats[box.range].format;
    // In layout units, like the font metrics it is combined with below.
    const qreal size = box.size * scale / _drawScale;
    format.setForeground(Qt::transparent);
    format.clearBackground();
    const qreal advance = QFontMetricsF(format.font()).horizontalAdvance(text.mid(box.index, 1));
    format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    // Letter spacing is added to the character's advance, so the cell becomes `size + 2` wide.
    // With a size of 18 and an advance of 12 the spacing is 8 and the cell 20, which leaves one
    // unit on each side of the box. This works because the range holds a single character.
    format.setFontLetterSpacing(size + 2 - advance);
    _inlineBoxes.append({box.index, size, box.paint});
  }
  // The placeholder and an empty text measure with the placeholder's font.
  setPixelSize(placeholderFormat, placeholderPx * scale / _drawScale);

  // Keeps the line feeds as they are in the delta; word boundaries are searched in this text,
  // while the layout gets the copy with separators. Both have the same length, so an offset means
  // the same in either.
  _plain = text;
  _text.clearLayout();
  // A line feed inside a block's text (a code block's lines) breaks the line; the layout knows
  // only the line separator for that, which has the same length, so offsets stay those of the text.
  QString shown = text;
  shown.replace(QLatin1Char('\n'), QChar(QChar::LineSeparator));
  _text.setText(shown);
  // Taken from the very string the layout holds, so its offsets fit when `_layoutOne` breaks
  // lines.
  _textRuns = longUnbreakableRuns(shown);
  _text.setFormats(QList<QTextLayout::FormatRange>(formats.begin(), formats.end()));
  // An empty text still needs a font to measure its one line: the placeholder's.
  _text.setFont(placeholderFormat.font());
  _text.setTextOption(textOption(_options.textAlign, _options.textDirection));
  // Keep the shaped glyphs and character attributes after layout: caret and hit-test questions
  // and repaints would otherwise shape the whole text again, which a long paragraph cannot afford.
  _text.setCacheEnabled(true);

  // The placeholder shows only over an empty text; otherwise it keeps its height with no text.
  _placeholderShown = !_deltaHasOperations && !_options.placeholderText.trimmed().isEmpty();
  _placeholder.clearLayout();
  _placeholder.setText(_deltaHasOperations ? QString() : _options.placeholderText);
  _placeholder.setFont(placeholderFormat.font());
  // One range over the whole placeholder, in the format of its first span. `layout` has to adjust
  // the length whenever it shortens the text.
  QTextLayout::FormatRange whole{0, int(_placeholder.text().size()), placeholderFormat};
  _placeholder.setFormats({whole});
  // The placeholder follows the text direction but not the block's alignment.
  QTextOption placeholderOption = textOption(TextAlign::start, _options.textDirection);
  placeholderOption.setWrapMode(QTextOption::NoWrap);
  _placeholder.setTextOption(placeholderOption);
  _dirty = false;
}

// Fills `layout` with lines from top to bottom and records a box for each one. It serves both the
// text and the placeholder, and all its results are in layout units.
void TesselRichText::_layoutOne(QTextLayout &layout, const QList<UnbreakableRun> &runs, QList<Line> &lines, qreal width,
                                qreal &height, qreal &naturalWidth) const {
  const TextStyleConfiguration &config = editorStyle().textStyleConfiguration;
  lines.clear();
  naturalWidth = 0;
  qreal y = 0;
  qreal lastBottomExtra = 0;
  layout.beginLayout();
  for (;;) {
    QTextLine line = createWrappedLine(layout, width, runs);
    if (!line.isValid()) break;
    const qreal natural = line.ascent() + line.descent();
    // The line height is a multiple of the largest run's size, not of each line's own font, so
    // lines with small runs are as tall as the others. A line whose glyphs need more room than
    // that keeps its natural height, and `extra` is then 0.
    const qreal box = std::max(natural, _rootPixelSize / _drawScale * config.lineHeight);
    const qreal extra = box - natural;
    // With a size of 16, a line height of 1.5 and a natural height of 19, the box is 24 and
    // `extra` is 5. Even distribution puts 2.5 above the glyphs; otherwise the share follows the
    // ascent, so an ascent of 15 gets 5 * 15 / 19, about 3.9.
    qreal topExtra = config.leadingDistribution == LeadingDistribution::even ? extra / 2
                                                                             : extra * (natural > 0 ? line.ascent() / natural : 0.5);
    qreal boxHeight = box;
    // The first line starts directly with its glyphs: in the example above its box shrinks from 24
    // to 21.5, and the space below the glyphs stays 2.5.
    if (lines.isEmpty() && !config.applyHeightToFirstAscent) {
      boxHeight -= topExtra;
      topExtra = 0;
    }
    line.setPosition(QPointF(0, y + topExtra));
    // The box starts at `y`, while the line itself sits lower by `topExtra`. Selection rectangles
    // and hit tests use the box; carets and strikes use the line's own position.
    lines.append({y, boxHeight});
    lastBottomExtra = boxHeight - topExtra - natural;
    y += boxHeight;
    naturalWidth = std::max(naturalWidth, line.naturalTextWidth());
  }
  layout.endLayout();
  // What was left below the last line's glyphs is taken off both its box and the total height, so
  // the two stay equal.
  if (!lines.isEmpty() && !config.applyHeightToLastDescent) {
    lines.last().height -= lastBottomExtra;
    y -= lastBottomExtra;
  }
  height = y;
}

QSizeF TesselRichText::layout(qreal maxWidth, bool shrinkWrap) {
  if (_dirty) _rebuild();
  // The text layouts measure in their own units: pixels divided by the drawing scale.
  maxWidth = std::max<qreal>(maxWidth, 1) / _drawScale;
  qreal textHeight = 0, textWidth = 0, placeholderHeight = 0;
  _layoutOne(_text, _textRuns, _textLines, maxWidth, textHeight, textWidth);
  // A second pass at the width of the longest line, because centred or right-aligned lines are
  // placed against the width they were laid out with. It is rounded up (83.2 becomes 84) so that a
  // line that just fitted does not wrap now.
  if (shrinkWrap && textWidth < maxWidth) {
    const qreal w = std::max<qreal>(std::ceil(textWidth), 1);
    _layoutOne(_text, _textRuns, _textLines, w, textHeight, textWidth);
  }
  // The placeholder does not wrap: it ends with an ellipsis when it does not fit.
  const QString full = _deltaHasOperations ? QString() : _options.placeholderText;
  if (!full.isEmpty()) {
    // Shortened from the full text in the options each time, not from what is currently shown, so
    // a wider layout brings back what a narrower one cut off.
    const QFontMetricsF metrics(_placeholder.font());
    const QString elided = metrics.elidedText(full, Qt::ElideRight, maxWidth);
    if (elided != _placeholder.text()) {
      _placeholder.setText(elided);
      QList<QTextLayout::FormatRange> formats = _placeholder.formats();
      // The range was set for the previous string and has to cover the new one.
      for (auto &range : formats) range.length = int(elided.size());
      _placeholder.setFormats(formats);
    }
  }
  // Laid out even when it is not shown: its line gives the block a minimum height, and the caret
  // is measured against it.
  _layoutOne(_placeholder, {}, _placeholderLines, maxWidth, placeholderHeight, _placeholderNaturalWidth);
  const qreal width = shrinkWrap ? std::min(maxWidth, std::max(textWidth, _placeholderShown ? _placeholderNaturalWidth : 0.0))
                                 : maxWidth;
  // Back to pixels. The height is the larger of text and placeholder, so the first typed character
  // does not make the block lower than its placeholder was.
  _size = QSizeF(std::ceil(std::max<qreal>(width * _drawScale, 1)), std::max(textHeight, placeholderHeight) * _drawScale);
  _laidOut = true;
  return _size;
}

void TesselRichText::paint(QPainter &painter, const QRectF &clip) const {
  if (!_laidOut) return;
  // Everything is painted in layout units under a scaled painter, so the clip has to be converted
  // to the same units.
  if (_drawScale != 1) {
    painter.save();
    painter.scale(_drawScale, _drawScale);
    _paintLaidOut(painter, toLayout(clip));
    painter.restore();
    return;
  }
  _paintLaidOut(painter, clip);
}

void TesselRichText::_paintLaidOut(QPainter &painter, const QRectF &clip) const {
  if (_placeholderShown) _placeholder.draw(&painter, QPointF());
  // A colour glyph (an emoji face's "☑") keeps its own colours under the transparent pen a box's
  // character is drawn with: the text is drawn around the boxes' cells, never under them.
  painter.save();
  if (!_inlineBoxes.isEmpty()) {
    QPainterPath around;
    // Starts as an area larger than the text, so that glyphs reaching past their line are not cut
    // off, and then loses one cell per box.
    around.addRect(_text.boundingRect().adjusted(-64, -64, 64, 64).united(clip));
    for (const InlineBox &box : _inlineBoxes) {
      const QTextLine line = _text.lineForTextPosition(box.index);
      if (!line.isValid()) continue;
      // In right-to-left text the later offset has the smaller x, hence the minimum and the
      // absolute difference.
      const qreal a = line.cursorToX(box.index), b = line.cursorToX(box.index + 1);
      QPainterPath cell;
      cell.addRect(QRectF(std::min(a, b), line.y(), std::abs(b - a), line.height()));
      around = around.subtracted(cell);
    }
    // Intersected with the clip the painter already has, so the caller's own limits still hold.
    painter.setClipPath(around, Qt::IntersectClip);
  }
  _text.draw(&painter, QPointF(), {}, clip);
  // The clip has to be gone before the boxes are painted, since it excludes exactly the cells they
  // are painted in.
  painter.restore();
  for (const Strike &strike : _strikes) {
    for (int i = 0; i < _text.lineCount(); ++i) {
      const QTextLine line = _text.lineAt(i);
      // A struck run may span several lines and is cut to each of them. A run at 5 with length 10
      // draws 5 to 8 on a line that ends at 8, and 8 to 15 on the next.
      const int from = std::max(strike.index, line.textStart());
      const int to = std::min(strike.index + strike.length, line.textStart() + line.textLength());
      if (from >= to) continue;
      const qreal x1 = line.cursorToX(from), x2 = line.cursorToX(to);
      const qreal y = line.y() + line.ascent() - strike.rise;
      // Used only to test against the clip; it is twice as tall as the drawn line, so a stroke at
      // the clip's edge is not left out.
      const QRectF band(std::min(x1, x2), y - strike.width, std::abs(x2 - x1), 2 * strike.width);
      if (!clip.isEmpty() && !clip.intersects(band)) continue;
      painter.save();
      // A flat cap ends the stroke exactly at the run's edges; a square one would reach half the
      // thickness into the neighbouring text.
      painter.setPen(QPen(strike.color, strike.width, Qt::SolidLine, Qt::FlatCap));
      painter.drawLine(QPointF(x1, y), QPointF(x2, y));
      painter.restore();
    }
  }
  for (const InlineBox &box : _inlineBoxes) {
    const QTextLine line = _text.lineForTextPosition(box.index);
    if (!line.isValid()) continue;
    // One pixel of room on each side of the box, as its character's width allows.
    const qreal x = line.cursorToX(box.index) + 1;
    const QRectF rect(x, line.y() + (line.height() - box.size) / 2, box.size, box.size);
    if (!clip.isEmpty() && !clip.intersects(rect)) continue;
    // Whatever the box's paint function changes on the painter is undone before the next box.
    painter.save();
    box.paint(painter, rect);
    painter.restore();
  }
}

// --- geometry ---

QPointF TesselRichText::_globalToLocal(const QPointF &global) const {
  // The host converts to the block's coordinates; taking off `_offset` gives those of the text.
  // `localToGlobal` is the reverse.
  return _host.mapFromGlobal(global) - _offset;
}

QRectF TesselRichText::toLayout(const QRectF &rect) const {
  // An empty rectangle passes unchanged, because `paint` uses an empty clip to mean that there is
  // none.
  if (_drawScale == 1 || rect.isEmpty()) return rect;
  return QRectF(rect.topLeft() / _drawScale, rect.size() / _drawScale);
}

QRectF TesselRichText::fromLayout(const QRectF &rect) const {
  if (_drawScale == 1) return rect;
  return QRectF(rect.topLeft() * _drawScale, rect.size() * _drawScale);
}

int TesselRichText::_offsetAt(const QPointF &at) const {
  if (_textLines.isEmpty() || _text.lineCount() == 0) return 0;
  const QPointF local = at / _drawScale;
  // The first line whose box reaches below the point, the last line for points below the text.
  const auto below = std::upper_bound(_textLines.cbegin(), _textLines.cend(), local.y(),
                                      [](qreal y, const Line &line) { return y < line.top + line.height; });
  const int index = std::min(int(below - _textLines.cbegin()), int(_textLines.size()) - 1);
  const QTextLine line = _text.lineAt(std::min(index, _text.lineCount() - 1));
  // Gives the gap nearest to the point, as a caret needs. Links and taps ask for the character
  // under the point instead.
  return line.xToCursor(local.x(), QTextLine::CursorBetweenCharacters);
}

Position TesselRichText::start() const { return Position(_host.node()->path(), 0); }

Position TesselRichText::end() const {
  // Read from the node rather than from the laid-out text, so it is right even before a change has
  // been laid out. Without a delta the end equals the start.
  const auto delta = blockDelta(*_host.node());
  return Position(_host.node()->path(), delta ? int(delta->length()) : 0);
}

Position TesselRichText::getPositionInOffset(const QPointF &globalOffset) const {
  // An offset of -1 says that there is no layout to ask yet; `getCursorRectInPosition` answers
  // such a position with no rectangle.
  if (!_laidOut) return Position(_host.node()->path(), -1);
  return Position(_host.node()->path(), _offsetAt(_globalToLocal(globalOffset)));
}

Selection TesselRichText::getSelectionInRange(const QPointF &from, const QPointF &to) const {
  const Path path = _host.node()->path();
  if (!_hasDelta) return Selection::collapsed(Position(path, 0));
  const int a = _laidOut ? _offsetAt(_globalToLocal(from)) : -1;
  const int b = _laidOut ? _offsetAt(_globalToLocal(to)) : -1;
  // Keeps the order of the two points: dragging backwards gives a start that lies after the end.
  return Selection(Position(path, a), Position(path, b));
}

std::optional<TesselRichText::CaretInfo> TesselRichText::_caret(const QTextLayout &layout, const QList<Line> &lines,
                                                                int offset) const {
  if (!_laidOut || layout.lineCount() == 0) return std::nullopt;
  // The offset is limited to this layout's own text, which for the placeholder may be shorter than
  // the block's text, or empty. The result is in layout units, and its height is that of the
  // glyphs without the extra line height.
  const int clamped = std::clamp(offset, 0, int(layout.text().size()));
  QTextLine line = layout.lineForTextPosition(clamped);
  if (!line.isValid()) line = layout.lineAt(layout.lineCount() - 1);
  const qreal x = line.cursorToX(clamped);
  return CaretInfo{QPointF(x, line.y()), line.ascent() + line.descent()};
}

std::optional<QRectF> TesselRichText::getCursorRectInPosition(const Position &position, bool) const {
  const int o = position.offset();
  if (o < 0) return std::nullopt;
  if (_hasDelta) {
    const auto delta = blockDelta(*_host.node());
    // An offset past the node's current text has no caret. The delta is read again because the
    // node may have changed since the last layout.
    if (delta && o > delta->length()) return std::nullopt;
  }
  std::optional<CaretInfo> placeholder = _caret(_placeholder, _placeholderLines, o);
  if (placeholder && _options.textDirection == Qt::RightToLeft && !_placeholder.text().trimmed().isEmpty() &&
      _placeholder.lineCount() > 0) {
    // In right-to-left text the caret of an empty block sits at the placeholder's right edge.
    placeholder->offset.setX(_placeholder.lineAt(0).naturalTextRect().right());
  }
  const std::optional<CaretInfo> text = _caret(_text, _textLines, o);
  qreal height = fallbackCaretHeight;
  // The caret is at least as tall as the placeholder's line, so its height does not drop when the
  // text is set in a smaller font.
  if (placeholder) height = std::max(placeholder->height, text ? text->height : 0.0);
  else if (text) height = text->height;
  QPointF offset;
  // Only an empty delta takes its position from the placeholder; otherwise the text decides.
  // Before the first layout neither exists, and the result is a caret at the origin with the
  // fallback height.
  if (_hasDelta && !_deltaHasOperations) offset = placeholder ? placeholder->offset : QPointF();
  else offset = text ? text->offset : QPointF();
  offset *= _drawScale;
  // Two pixels wide and centred on the gap: an x of 10 gives 9 to 11. At the left edge it is held
  // at 0 instead of starting at -1.
  return QRectF(std::max<qreal>(0, offset.x() - 1), offset.y(), 2, height * _drawScale);
}

std::optional<std::pair<int, int>> TesselRichText::textSelection(const Selection &selection) const {
  const auto delta = blockDelta(*_host.node());
  if (!delta) return std::nullopt;
  const Path path = _host.node()->path();
  const Selection n = selection.normalized();
  const Path &s = n.start().path();
  const Path &e = n.end().path();
  // Blocks before the start or after the end of the selection have no part in it.
  if (path < s || path > e) return std::nullopt;
  const int length = int(delta->length());
  if (s == e) {
    if (s != path) return std::nullopt;
    if (n.isCollapsed()) return std::make_pair(n.start().offset(), n.start().offset());
    return std::make_pair(n.start().offset(), n.end().offset());
  }
  // The first block is covered from the start offset to its end, the last from 0 to the end
  // offset, and those between as a whole. For a selection from offset 3 in block 1 to offset 2 in
  // block 3, a block 1 of length 10 gives (3, 10) and block 3 gives (0, 2).
  if (s == path) return std::make_pair(n.start().offset(), length);
  if (e == path) return std::make_pair(0, n.end().offset());
  return std::make_pair(0, length);
}

QList<QRectF> TesselRichText::getRectsInSelection(const Selection &selection, bool) const {
  const auto range = textSelection(selection);
  if (!range || !_laidOut) return {};
  const int a = std::min(range->first, range->second);
  const int b = std::max(range->first, range->second);
  QList<QRectF> rects;
  for (int i = 0; i < _text.lineCount() && i < _textLines.size(); ++i) {
    const QTextLine line = _text.lineAt(i);
    const int from = std::max(a, line.textStart());
    const int to = std::min(b, line.textStart() + line.textLength());
    if (from >= to) continue;
    const qreal x1 = line.cursorToX(from);
    const qreal x2 = line.cursorToX(to);
    // The height comes from the line box rather than the glyphs, so the highlights of neighbouring
    // lines meet without a gap.
    rects.append(fromLayout(QRectF(std::min(x1, x2), _textLines.at(i).top, std::abs(x2 - x1), _textLines.at(i).height)));
  }
  if (!rects.isEmpty()) return rects;
  // No character of this block is covered. A collapsed selection gets a rectangle without width; a
  // wider one, such as a selection running across an empty block, gets a mark 2 pixels wide at its
  // first offset.
  if (selection.isCollapsed()) return {QRectF(0, 0, 0, _size.height())};
  const auto caret = _caret(_text, _textLines, range->first);
  const qreal height = caret && caret->height > 0 ? caret->height * _drawScale : _size.height();
  const QPointF at = caret ? caret->offset * _drawScale : QPointF();
  return {QRectF(at.x(), at.y(), 2, height)};
}

QPointF TesselRichText::localToGlobal(const QPointF &offset, bool) const {
  if (!_laidOut) return QPointF();
  return _host.mapToGlobal(_offset + offset);
}

QRectF TesselRichText::getBlockRect(bool) const { return QRectF(QPointF(), _size); }

std::optional<Selection> TesselRichText::_wordAt(int offset) const {
  const Path path = _host.node()->path();
  if (!_laidOut) return Selection(Position(path, -1), Position(path, -1));
  const int length = int(_plain.size());
  offset = std::clamp(offset, 0, length);
  QTextBoundaryFinder finder(QTextBoundaryFinder::Word, _plain);
  finder.setPosition(offset);
  int start = offset;
  // An offset already on a boundary starts the word there, except at the end of the text, where
  // the last word is taken. In "hello world", offset 7 gives 6 to 11, offset 5 gives just the
  // space, 5 to 6, and offset 11 gives 6 to 11. An empty text gives 0 to 0.
  if (!finder.isAtBoundary() || offset == length) {
    finder.setPosition(offset);
    const int previous = int(finder.toPreviousBoundary());
    start = previous < 0 ? 0 : previous;
  }
  int end = offset;
  if (offset < length) {
    // The search backwards may have moved the finder, so it is put back first.
    finder.setPosition(offset);
    const int next = int(finder.toNextBoundary());
    end = next < 0 ? length : next;
  }
  return Selection(Position(path, start), Position(path, end));
}

std::optional<Selection> TesselRichText::getWordBoundaryInOffset(const QPointF &globalOffset) const {
  // The offset passed does not matter here: without a layout `_wordAt` returns -1 for both ends
  // before looking at it.
  if (!_laidOut) return _wordAt(-1);
  return _wordAt(_offsetAt(_globalToLocal(globalOffset)));
}

std::optional<Selection> TesselRichText::getWordBoundaryInPosition(const Position &position) const {
  return _wordAt(position.offset());
}

// --- links ---

std::optional<TesselRichText::LinkRun> TesselRichText::linkAt(const QPointF &at) const {
  if (!_laidOut || _links.isEmpty()) return std::nullopt;
  const QPointF local = at / _drawScale;
  for (int i = 0; i < _text.lineCount() && i < _textLines.size(); ++i) {
    const Line &box = _textLines.at(i);
    if (local.y() < box.top || local.y() >= box.top + box.height) continue;
    const QTextLine line = _text.lineAt(i);
    const QRectF natural = line.naturalTextRect();
    // The empty space beside a line's text belongs to no link, even when the line ends with one.
    if (local.x() < natural.left() || local.x() > natural.right()) return std::nullopt;
    // The character under the point counts, not the nearest gap: a click on the right half of a
    // link's last letter would otherwise round to the offset after the link and miss it.
    const int offset = line.xToCursor(local.x(), QTextLine::CursorOnCharacter);
    for (const LinkRun &run : _links)
      if (offset >= run.index && offset < run.index + run.length) return run;
    return std::nullopt;
  }
  return std::nullopt;
}

// The same search as in `linkAt`, without the links. Outside the text it returns -1, which lies
// before every stored span and so matches none.
int TesselRichText::_offsetOnCharacterAt(const QPointF &at) const {
  if (!_laidOut) return -1;
  const QPointF local = at / _drawScale;
  for (int i = 0; i < _text.lineCount() && i < _textLines.size(); ++i) {
    const Line &box = _textLines.at(i);
    if (local.y() < box.top || local.y() >= box.top + box.height) continue;
    const QTextLine line = _text.lineAt(i);
    const QRectF natural = line.naturalTextRect();
    if (local.x() < natural.left() || local.x() > natural.right()) return -1;
    return line.xToCursor(local.x(), QTextLine::CursorOnCharacter);
  }
  return -1;
}

bool TesselRichText::hasSpanTapAt(const QPointF &local) const {
  if (_spanTaps.isEmpty()) return false;
  const int offset = _offsetOnCharacterAt(local);
  for (const SpanTap &tap : _spanTaps)
    if (offset >= tap.index && offset < tap.index + tap.length) return true;
  return false;
}

// A span's own tap comes first, and its answer is passed on as it is. For a link, a single tap in
// an editable editor waits to see whether a second one follows: two taps open the link, one
// selects it. A read-only editor, or Ctrl or Meta held down, opens it at once.
bool TesselRichText::handleLinkTap(const QPointF &local, Qt::KeyboardModifiers modifiers) {
  if (!_spanTaps.isEmpty()) {
    const int offset = _offsetOnCharacterAt(local);
    for (const SpanTap &span : _spanTaps)
      if (offset >= span.index && offset < span.index + span.length) {
        // Copied: the tap may change the node, and the next layout rebuilds the list.
        const SpanTap tap = span;
        return tap.onTap(modifiers);
      }
  }
  const auto run = linkAt(local);
  if (!run) return false;
  BlockViewContext *context = _host.context();
  EditorState *state = _host.editorState();
  LinkTap &tap = _linkTaps[run->index];
  tap.count += 1;
  // Stops the wait begun by the previous tap, so a second tap opens the link without the selection
  // following afterwards.
  if (tap.timer) tap.timer->stop();
  const bool editable = state && state->editable();
  if (tap.count == 2 || !editable || (modifiers & (Qt::ControlModifier | Qt::MetaModifier))) {
    tap.count = 0;
    if (context) context->launchUrl(run->href);
    return true;
  }
  // The timer is made by the context's clock, so without a context the tap counts as handled but
  // nothing is scheduled.
  if (!context) return true;
  // Made once per link index and reused for later taps. It is owned by `_linkTaps` and goes away
  // with this object, whose `this` the callback holds.
  if (!tap.timer) {
    tap.timer = context->clockOrSystem().createTimer();
    tap.timer->setSingleShot(true);
    // Only the index is captured, because a rebuild replaces `_links` during the wait. The
    // callback looks the run up again and does nothing if no link starts at that offset any more.
    const int index = run->index;
    QObject::connect(tap.timer.get(), &ClockTimer::timeout, [this, index] {
      try {
        auto it = _linkTaps.find(index);
        if (it == _linkTaps.end()) return;
        // The wait is over without a second tap, so the next tap counts as a first one again.
        it->second.count = 0;
        const auto link = std::find_if(_links.begin(), _links.end(), [index](const LinkRun &r) { return r.index == index; });
        EditorState *editorState = _host.editorState();
        if (link == _links.end() || !editorState) return;
        const Path path = _host.node()->path();
        const Selection selection(Position(path, link->index), Position(path, link->index + link->length));
        editorState->updateSelectionWithReason(selection, SelectionUpdateReason::uiEvent);
        BlockViewContext *ctx = _host.context();
        if (ctx && ctx->showLinkMenu) {
          // Copied, like the selection, because the call happens after this callback has returned.
          auto show = ctx->showLinkMenu;
          ctx->runAfterNextFrame([show, selection] { show(selection, true); });
        }
      } catch (const std::exception &) {
        // A link whose block went away meanwhile: nothing to select.
      }
    });
  }
  tap.timer->start(linkTapIntervalMs);
  return true;
}
