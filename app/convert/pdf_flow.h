#pragma once
// The vertical flow of the PDF layout over pages, and the cutting of laid-out parts (the cells of
// a table row) into bands between lines. Inside the PDF layout only (pdf_layout.cpp); callers use
// pdf_layout.h.
#include <algorithm>

#include "app/convert/pdf_layout.h"

class QTextLine;

namespace detail_pdf_rich_text {
class EmojiPictures;
struct EmojiPlacement;
}  // namespace detail_pdf_rich_text

namespace detail_pdf_flow {

struct BoxStyle {
  QColor fill;
  QColor border;
  qreal borderWidth = 0;
  qreal radius = 0;
  QColor bar;
  qreal barWidth = 0;
  qreal insetLeft = 0, insetTop = 0, insetRight = 0, insetBottom = 0;
};

// The vertical flow over pages: places lines and shapes, breaks pages, and draws the boxes that
// are open around the content on every page they cross.
class Flow {
 public:
  // An unbounded flow is one page without foot, starting at 0: the content of a table cell,
  // measured before it is placed.
  explicit Flow(PdfDocumentLayout &doc, detail_pdf_rich_text::EmojiPictures *emoji, bool unbounded = false)
      : _doc(doc), _emoji(emoji), _unbounded(unbounded) {
    startPage();
  }
  detail_pdf_rich_text::EmojiPictures *emoji() const { return _emoji; }

  PdfPage &page() { return _doc.pages.last(); }
  qreal y() const { return _y; }

  void space(qreal height) {
    if (!atPageTop()) _y += height;
  }
  // A fixed space that stays at the top of a page too (the empty paragraph's gap).
  void gap(qreal height) {
    if (!fits(height)) newPage();
    _y += height;
  }
  void ensure(qreal height) {
    if (!fits(height)) newPage();
  }
  void advance(qreal height) { _y += height; }
  bool unbounded() const { return _unbounded; }
  // The height above the page's foot: left on this page, and on a page of its own.
  qreal roomLeft() const { return bottom() - _y; }
  qreal pageRoom() const { return bottom() - _pageTop; }
  void breakPage() { newPage(); }
  bool atPageTop() const { return _y <= _pageTop + 0.001; }
  void addShape(PdfShape shape) {
    shape.level = std::max(shape.level, int(_boxes.size()));
    page().shapes.append(shape);
  }
  void addImage(PdfImage image) { page().images.append(std::move(image)); }
  void addDrawing(PdfDrawing drawing) { page().drawings.append(std::move(drawing)); }
  int level() const { return int(_boxes.size()); }

  // What another flow laid out, moved by `offset`; its boxes paint above `level`.
  void place(const PdfPage &part, QPointF offset, int level);

  // Lays the text out at `width` and places its lines from the current position, breaking pages
  // between lines. `atFirstLine` sees the first line's top and height (after any page break).
  void text(PdfRichText rich, const QFont &font, qreal x, qreal width, Qt::Alignment alignment = Qt::AlignLeft,
            const std::function<void(qreal top, qreal height)> &atFirstLine = {});

  void openBox(const BoxStyle &style, qreal x, qreal width) {
    ensure(style.insetTop + style.insetBottom + 14);
    _boxes.append({style, x, width, _y});
    _y += style.insetTop;
  }
  void closeBox() {
    _y += _boxes.last().style.insetBottom;
    emitBox(int(_boxes.size()) - 1, _y);
    _boxes.removeLast();
  }

 private:
  struct OpenBox {
    BoxStyle style;
    qreal x = 0;
    qreal width = 0;
    qreal top = 0;
  };

  // The pictures of the line's emoji, centred on the room the invisible text takes, on the line's
  // baseline.
  void placeEmoji(const QList<detail_pdf_rich_text::EmojiPlacement> &emoji, const QTextLine &line, qreal x);

  qreal bottom() const { return pdf_page::height - pdf_page::marginBottom; }
  bool fits(qreal height) const { return _unbounded || atPageTop() || _y + height <= bottom(); }

  void emitBox(int index, qreal until);
  void startPage();
  void newPage();

  PdfDocumentLayout &_doc;
  detail_pdf_rich_text::EmojiPictures *_emoji = nullptr;
  bool _unbounded = false;
  QList<OpenBox> _boxes;
  qreal _y = 0;
  qreal _pageTop = 0;
};

// The lowest edge of what a laid-out part holds.
qreal pdfContentBottom(const PdfPage &part);

// `to` moved up to the top of any line of text, picture or drawing that it would cut in two (one
// higher than the whole band from `from` stays cut; pictures are made to fit a page).
qreal pdfCutBetweenLines(const QList<const PdfPage *> &parts, qreal from, qreal to);

// Whether a picture or drawing that starts in the band [from, to) reaches below it.
bool pdfCutsPicture(const QList<const PdfPage *> &parts, qreal from, qreal to);

// What of a laid-out part lies in the band [from, to): lines of text and pictures by their top,
// rectangles cut to the band (a box goes on over the band's edge). The last band takes all that
// is left.
PdfPage pdfBand(const PdfPage &part, qreal from, qreal to, bool last);

}  // namespace detail_pdf_flow
