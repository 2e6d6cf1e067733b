/*
 * Lays content down the page from a current position `_y`, starting a new page when the next line
 * or block does not fit, and cuts finished parts into bands. Flow appends to the last page of the
 * document, so whatever belongs to a page must be appended before newPage runs. Boxes still open
 * at a break are drawn on the old page and start again on the new one. For a table row, a part can
 * be laid out in an unbounded flow, divided with pdfCutBetweenLines and pdfBand, and put in
 * position with Flow::place.
 */
#include "app/convert/pdf_flow.h"

#include <QPainter>
#include <cmath>

#include "app/convert/pdf_rich_text.h"

namespace detail_pdf_flow {

using detail_pdf_rich_text::EmojiPlacement;
using detail_pdf_rich_text::withEmojiPictures;

// Stands between the lines of one text, not after the last, so it adds nothing to the space below.
constexpr qreal lineGap = 2.5;

// Works on copies, so `part` keeps its own coordinates. Neither moves `_y` nor breaks the page:
// the caller makes room first and advances afterwards.
void Flow::place(const PdfPage &part, QPointF offset, int level) {
  for (PdfShape shape : part.shapes) {
    shape.rect.translate(offset);
    shape.level += level;
    page().shapes.append(shape);
  }
  for (PdfImage image : part.images) {
    image.rect.translate(offset);
    page().images.append(std::move(image));
  }
  for (const PdfDrawing &drawing : part.drawings) {
    // The paint function is copied into the new closure, which may run after `part` is gone. It
    // still draws in the part's coordinates, hence the translated painter.
    const std::function<void(QPainter &)> paint = drawing.paint;
    page().drawings.append({drawing.rect.translated(offset), [paint, offset](QPainter &painter) {
                              painter.save();
                              painter.translate(offset);
                              paint(painter);
                              painter.restore();
                            }});
  }
  for (PdfTextPiece piece : part.texts) {
    piece.origin += offset;
    page().texts.append(std::move(piece));
  }
}

void Flow::text(PdfRichText rich, const QFont &font, qreal x, qreal width, Qt::Alignment alignment,
                const std::function<void(qreal top, qreal height)> &atFirstLine) {
  const QList<EmojiPlacement> emoji = withEmojiPictures(rich, _emoji);
  const std::unique_ptr<QTextLayout> layout = pdfTextLayout(rich, font, width, alignment);
  PdfTextPiece piece;
  bool open = false;
  const int count = layout->lineCount();
  for (int i = 0; i < count; ++i) {
    const QTextLine line = layout->lineAt(i);
    const qreal height = line.height();
    if (!fits(height)) {
      // The open piece goes to its page before the break, since page() refers to the new page
      // after it.
      if (open) page().texts.append(piece);
      open = false;
      newPage();
    }
    if (!open) {
      piece = PdfTextPiece{};
      piece.origin = QPointF(x, _y);
      piece.text = rich.text;
      piece.font = font;
      piece.formats = rich.formats;
      piece.links = rich.links;
      piece.width = width;
      piece.alignment = alignment;
      piece.direction = rich.direction;
      piece.firstLine = i;
      open = true;
    }
    if (i == 0 && atFirstLine) atFirstLine(_y, height);
    piece.lineTops.append(_y - piece.origin.y());
    piece.lineHeights.append(height);
    placeEmoji(emoji, line, x);
    _y += height;
    if (i + 1 < count) _y += lineGap;
  }
  if (open) page().texts.append(piece);
}

// Must run before `_y` moves past the line, as the baseline is taken from it. An emoji belongs to
// the line that holds its first character.
void Flow::placeEmoji(const QList<EmojiPlacement> &emoji, const QTextLine &line, qreal x) {
  const int from = line.textStart(), to = line.textStart() + line.textLength();
  for (const EmojiPlacement &placed : emoji) {
    if (placed.start < from || placed.start >= to) continue;
    const qreal a = line.cursorToX(placed.start), b = line.cursorToX(placed.start + placed.length);
    const QImage &picture = placed.picture;
    const qreal width = placed.height * picture.width() / std::max(1, picture.height());
    // In right-to-left text the end lies left of the start, so the smaller x is the left edge. A
    // picture 13.5 wide in a room of 15.5 starts 1 further in.
    const qreal left = x + std::min(a, b) + (std::abs(b - a) - width) / 2;
    addImage({QRectF(left, _y + line.ascent() - placed.ascent, width, placed.height), picture, true});
  }
}

// Draws the part of the box on the current page, from its top there down to `until`. The index is
// the level, so inner boxes lie above outer ones, and the bar follows the fill to stay visible on
// it.
void Flow::emitBox(int index, qreal until) {
  const OpenBox &box = _boxes[index];
  const QRectF rect(box.x, box.top, box.width, std::max<qreal>(0, until - box.top));
  if (box.style.fill.isValid() || box.style.border.isValid())
    page().shapes.append({PdfShape::Kind::rect, rect, box.style.fill, box.style.border, box.style.borderWidth,
                          box.style.radius, index});
  if (box.style.barWidth > 0)
    page().shapes.append({PdfShape::Kind::rect, QRectF(rect.left(), rect.top(), box.style.barWidth, rect.height()),
                          box.style.bar, QColor(), 0, 0, index});
}

// Open boxes start again from the outside in, each adding its top inset: insets of 6 and 4 put the
// content 10 below the margin. `_pageTop` is set after them, so that atPageTop holds there and a
// block too tall for any page is placed instead of causing endless breaks.
void Flow::startPage() {
  _doc.pages.append(PdfPage{});
  _y = _unbounded ? 0 : pdf_page::marginTop;
  for (OpenBox &box : _boxes) {
    box.top = _y;
    _y += box.style.insetTop;
  }
  _pageTop = _y;
}

void Flow::newPage() {
  // The boxes end at the current position, not at the foot of the page, and are drawn before
  // startPage makes another page the last one.
  for (int i = 0; i < _boxes.size(); ++i) emitBox(i, _y);
  startPage();
}

qreal pdfContentBottom(const PdfPage &part) {
  qreal bottom = 0;
  for (const PdfShape &shape : part.shapes) bottom = std::max(bottom, shape.rect.bottom());
  for (const PdfImage &image : part.images) bottom = std::max(bottom, image.rect.bottom());
  for (const PdfDrawing &drawing : part.drawings) bottom = std::max(bottom, drawing.rect.bottom());
  for (const PdfTextPiece &piece : part.texts)
    for (int i = 0; i < piece.lineTops.size(); ++i)
      bottom = std::max(bottom, piece.origin.y() + piece.lineTops[i] + piece.lineHeights[i]);
  return bottom;
}

qreal pdfCutBetweenLines(const QList<const PdfPage *> &parts, qreal from, qreal to) {
  qreal cut = to;
  const auto keepWhole = [&](qreal top, qreal bottom) {
    // With a band from 0 to 100, a line from 95 to 109 moves the cut to 95. What starts at `from`
    // itself is left alone, so the cut stays below `from` and the next band makes progress.
    if (top > from && top < cut && bottom > to) cut = top;
  };
  for (const PdfPage *part : parts) {
    for (const PdfTextPiece &piece : part->texts)
      for (int i = 0; i < piece.lineTops.size(); ++i) {
        const qreal top = piece.origin.y() + piece.lineTops[i];
        keepWhole(top, top + piece.lineHeights[i]);
      }
    for (const PdfImage &image : part->images) keepWhole(image.rect.top(), image.rect.bottom());
    for (const PdfDrawing &drawing : part->drawings) keepWhole(drawing.rect.top(), drawing.rect.bottom());
  }
  return cut;
}

bool pdfCutsPicture(const QList<const PdfPage *> &parts, qreal from, qreal to) {
  // Includes a picture that starts exactly at `from`, which pdfCutBetweenLines leaves cut. The
  // 0.01 absorbs rounding.
  const auto cut = [&](const QRectF &rect) { return rect.top() >= from && rect.top() < to && rect.bottom() > to + 0.01; };
  for (const PdfPage *part : parts) {
    for (const PdfImage &image : part->images)
      if (cut(image.rect)) return true;
    for (const PdfDrawing &drawing : part->drawings)
      if (cut(drawing.rect)) return true;
  }
  return false;
}

// The band keeps the part's coordinates. The lower edge is exclusive, so a line starting on it
// goes to the next band and is not drawn twice.
PdfPage pdfBand(const PdfPage &part, qreal from, qreal to, bool last) {
  const auto inBand = [from, to, last](qreal top) { return top >= from && (last || top < to); };
  PdfPage band;
  for (const PdfShape &shape : part.shapes) {
    if (shape.kind == PdfShape::Kind::rect) {
      PdfShape cut = shape;
      cut.rect.setTop(std::max(shape.rect.top(), from));
      if (!last) cut.rect.setBottom(std::min(shape.rect.bottom(), to));
      // A rectangle from 0 to 150 gives 0 to 100 and 100 to 150 when cut at 100. One without
      // height has nothing to cut and goes by its top.
      if (cut.rect.height() > 0 || (shape.rect.height() <= 0 && inBand(shape.rect.top()))) band.shapes.append(cut);
    } else if (inBand(shape.rect.top())) {
      band.shapes.append(shape);
    }
  }
  for (const PdfImage &image : part.images)
    if (inBand(image.rect.top())) band.images.append(image);
  for (const PdfDrawing &drawing : part.drawings)
    if (inBand(drawing.rect.top())) band.drawings.append(drawing);
  for (const PdfTextPiece &piece : part.texts) {
    int first = -1, count = 0;
    for (int i = 0; i < piece.lineTops.size(); ++i) {
      if (!inBand(piece.origin.y() + piece.lineTops[i])) continue;
      if (first < 0) first = i;
      ++count;
    }
    if (first < 0) continue;
    PdfTextPiece lines = piece;
    // The first line kept becomes the new origin: tops 0, 16.5, 33 at y 10, in a last band from
    // 20, give y 26.5 and tops 0, 16.5.
    const qreal shift = piece.lineTops[first];
    lines.firstLine = piece.firstLine + first;
    lines.origin.ry() += shift;
    lines.lineTops = piece.lineTops.mid(first, count);
    for (qreal &top : lines.lineTops) top -= shift;
    lines.lineHeights = piece.lineHeights.mid(first, count);
    band.texts.append(std::move(lines));
  }
  return band;
}

}  // namespace detail_pdf_flow

// Spans the full layout width, not the width of the words, and reaches to the foot of the last
// line.
QRectF PdfTextPiece::bounds() const {
  if (lineTops.isEmpty()) return QRectF(origin, QSizeF(width, 0));
  return QRectF(origin, QSizeF(width, lineTops.last() + lineHeights.last()));
}
