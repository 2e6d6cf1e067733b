#pragma once
// The text of one text block: the node's delta turned into styled runs, laid out with
// QTextLayout, with a placeholder under it while the text is empty. It lives inside its block's
// view at an offset (`setOffset`) and answers the selectable questions of the block in its own
// coordinates; the block's DefaultSelectableMixin shifts them by that offset.
//
// Every run starts from the editor style's base format with the line height, merges in the
// formats of its attributes (bold, italic, underline, strikethrough, link, code, colours, family,
// size, auto-complete, transparent), goes through the block's decorator and then through the
// editor-wide decorator of the style.
#include <QColor>
#include <QList>
#include <QString>
#include <QTextLayout>
#include <functional>
#include <memory>
#include <optional>

#include "engine/editor/block_component/base_component/block_component_configuration.h"
#include "engine/editor/block_component/base_component/selectable_mixin.h"
#include "engine/editor/block_component/rich_text/long_run_wrap.h"
#include "engine/editor/editor_component/style/text_span.h"

class BlockView;
class ClockTimer;
class Delta;
class EditorStyle;

class TesselRichText : public SelectableMixin {
 public:
  using SpanDecorator = std::function<TextSpan(const TextSpan &)>;
  struct Options {
    SpanDecorator textSpanDecorator;
    SpanDecorator placeholderTextSpanDecorator;
    QString placeholderText = QStringLiteral(" ");
    TextAlign textAlign = TextAlign::start;
    Qt::LayoutDirection textDirection = Qt::LeftToRight;
    QColor cursorColor;
    QColor selectionColor;
    double cursorWidth = 2;
  };
  // A link run of the text: its first offset, length and address.
  struct LinkRun {
    int index = 0;
    int length = 0;
    QString href;
  };

  static constexpr qreal fallbackCaretHeight = 16;
  // A run's own strike line (QTextCharFormat properties: a QColor and a thickness in pixels). A run
  // with the colour is struck by this line, over the middle of its glyphs, instead of the font's
  // thin line in the text colour.
  static constexpr int strikeColorProperty = QTextFormat::UserProperty + 0x5301;
  static constexpr int strikeWidthProperty = QTextFormat::UserProperty + 0x5302;
  static constexpr int linkTapIntervalMs = 200;

  explicit TesselRichText(BlockView &host);
  ~TesselRichText() override;

  // New options or a changed node: the runs are rebuilt at the next layout.
  void setOptions(Options options);
  const Options &options() const { return _options; }
  void markNeedsRebuild() { _dirty = true; }

  // Lays out for `maxWidth`. With `shrinkWrap` the text takes only the width of its longest
  // line. Returns the size.
  QSizeF layout(qreal maxWidth, bool shrinkWrap);
  bool isLaidOut() const { return _laidOut; }
  QSizeF size() const { return _size; }
  // Where the text sits in its block.
  void setOffset(const QPointF &offset) { _offset = offset; }
  QPointF offset() const { return _offset; }

  // Paints placeholder and text at the origin (text coordinates). Only the lines that meet `clip`
  // (text coordinates; all lines when it is empty) are shaped and drawn, so a long text costs no
  // more to repaint than the part on screen.
  void paint(QPainter &painter, const QRectF &clip = QRectF()) const;
  // The plain text shown, and its layout (for tests and painting helpers).
  const QString &plainText() const { return _plain; }
  bool showsPlaceholder() const { return _placeholderShown; }
  // The largest font pixel size of the runs (the base size without runs).
  qreal rootPixelSize() const { return _rootPixelSize; }

  std::optional<LinkRun> linkAt(const QPointF &local) const;
  // Whether a span with a tap of its own (a decorator's link, an inline box) lies under the point.
  bool hasSpanTapAt(const QPointF &local) const;
  // A tap on a link run at a local point: a span's own tap when the decorator gave it one, else
  // opens or selects the link (see the .cpp). False when there is no link or tap there.
  bool handleLinkTap(const QPointF &local, Qt::KeyboardModifiers modifiers);

  // The part of an editor selection that falls in this block as (base, extent) offsets.
  std::optional<std::pair<int, int>> textSelection(const Selection &selection) const;

  // SelectableMixin, in the text's own coordinates.
  Position start() const override;
  Position end() const override;
  Position getPositionInOffset(const QPointF &globalOffset) const override;
  Selection getSelectionInRange(const QPointF &start, const QPointF &end) const override;
  std::optional<QRectF> getCursorRectInPosition(const Position &position, bool shiftWithBaseOffset = false) const override;
  QList<QRectF> getRectsInSelection(const Selection &selection, bool shiftWithBaseOffset = false) const override;
  QPointF localToGlobal(const QPointF &offset, bool shiftWithBaseOffset = false) const override;
  QRectF getBlockRect(bool shiftWithBaseOffset = false) const override;
  std::optional<Selection> getWordBoundaryInOffset(const QPointF &globalOffset) const override;
  std::optional<Selection> getWordBoundaryInPosition(const Position &position) const override;
  Qt::LayoutDirection textDirection() const override { return _options.textDirection; }

  // The editor's style, or a built-in default outside an editor.
  const EditorStyle &editorStyle() const;
  static const EditorStyle &fallbackStyle();

 private:
  struct Line {
    qreal top = 0;     // top of the line box
    qreal height = 0;  // line box height (with line height)
  };
  void _rebuild();
  void _paintLaidOut(QPainter &painter, const QRectF &clip) const;
  // Between the text's coordinates and those of its layouts (which differ by the drawing scale).
  QRectF toLayout(const QRectF &rect) const;
  QRectF fromLayout(const QRectF &rect) const;
  void _layoutOne(QTextLayout &layout, const QList<UnbreakableRun> &runs, QList<Line> &lines, qreal width, qreal &height,
                  qreal &naturalWidth) const;
  int _offsetAt(const QPointF &local) const;
  int _lineIndexForOffset(int offset) const;
  std::optional<Selection> _wordAt(int offset) const;
  QPointF _globalToLocal(const QPointF &global) const;
  struct CaretInfo {
    QPointF offset;
    qreal height = 0;
  };
  std::optional<CaretInfo> _caret(const QTextLayout &layout, const QList<Line> &lines, int offset) const;

  BlockView &_host;
  Options _options;
  bool _dirty = true;
  bool _laidOut = false;
  bool _hasDelta = false;
  bool _deltaHasOperations = false;
  QString _plain;
  qreal _rootPixelSize = 16;
  // The layouts' sizes are whole pixels; a fractional size is drawn at this scale of the next
  // whole one (1 for whole sizes).
  qreal _drawScale = 1;
  QList<LinkRun> _links;
  // Spans with a tap of their own, and characters drawn as inline boxes, by text offset.
  struct SpanTap {
    int index = 0;
    int length = 0;
    std::function<bool(Qt::KeyboardModifiers)> onTap;
  };
  struct InlineBox {
    int index = 0;
    qreal size = 0;
    std::function<void(QPainter &, const QRectF &)> paint;
  };
  QList<SpanTap> _spanTaps;
  QList<InlineBox> _inlineBoxes;
  struct Strike {
    int index = 0;
    int length = 0;
    QColor color;
    qreal width = 1;
    // Above the baseline, from the run's font.
    qreal rise = 0;
  };
  QList<Strike> _strikes;
  int _offsetOnCharacterAt(const QPointF &local) const;
  QTextLayout _text;
  // Where the text goes on for thousands of characters without a place to break (a long line).
  QList<UnbreakableRun> _textRuns;
  QTextLayout _placeholder;
  QList<Line> _textLines;
  QList<Line> _placeholderLines;
  bool _placeholderShown = false;
  qreal _placeholderNaturalWidth = 0;
  QSizeF _size;
  QPointF _offset;
  // Tap counting per link run (keyed by the run's index).
  struct LinkTap {
    int count = 0;
    std::unique_ptr<ClockTimer> timer;
  };
  std::map<int, LinkTap> _linkTaps;
};
