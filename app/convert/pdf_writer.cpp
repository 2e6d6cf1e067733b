#include "app/convert/pdf_writer.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QThread>
#include <algorithm>
#include <exception>
#include <functional>
#include <memory>

#include "app/convert/pdf_layout.h"

namespace detail_pdf_writer {

void paintShape(QPainter &painter, const PdfShape &shape) {
  painter.setPen(shape.border.isValid() && shape.borderWidth > 0 ? QPen(shape.border, shape.borderWidth) : Qt::NoPen);
  painter.setBrush(shape.fill.isValid() ? QBrush(shape.fill) : Qt::NoBrush);
  // The border lies inside the shape's rectangle.
  const qreal inset = painter.pen().style() == Qt::NoPen ? 0 : shape.borderWidth / 2;
  const QRectF rect = shape.rect.adjusted(inset, inset, -inset, -inset);
  if (shape.kind == PdfShape::Kind::ellipse) painter.drawEllipse(rect);
  else if (shape.radius > 0) painter.drawRoundedRect(rect, shape.radius, shape.radius);
  else painter.drawRect(rect);
}

// The layout of the text painted last. A block longer than a page is a piece on each page it
// crosses, all of one text: laid out once for all of them, not once per page.
class PieceLayouts {
 public:
  const QTextLayout &of(const PdfTextPiece &piece) {
    if (!_layout || !sameLayout(piece, _last)) {
      _layout = pdfTextLayout({piece.text, piece.formats, piece.links, {}, piece.direction}, piece.font, piece.width,
                              piece.alignment);
      _last = piece;
    }
    return *_layout;
  }

 private:
  static bool sameLayout(const PdfTextPiece &a, const PdfTextPiece &b) {
    // The pieces of one block share their text's characters: no need to compare them.
    const bool sameText = a.text.size() == b.text.size() && (a.text.constData() == b.text.constData() || a.text == b.text);
    return sameText && a.width == b.width && a.alignment == b.alignment && a.direction == b.direction &&
           a.font == b.font && a.formats == b.formats;
  }
  PdfTextPiece _last;
  std::unique_ptr<QTextLayout> _layout;
};

void paintText(QPainter &painter, const PdfTextPiece &piece, PieceLayouts &layouts) {
  const QTextLayout *layout = &layouts.of(piece);
  for (int i = 0; i < piece.lineTops.size(); ++i) {
    const int index = piece.firstLine + i;
    if (index >= layout->lineCount()) break;
    const QTextLine line = layout->lineAt(index);
    line.draw(&painter, QPointF(piece.origin.x(), piece.origin.y() + piece.lineTops[i]) - line.position());
  }
}

void paintPage(QPainter &painter, const PdfPage &page, PieceLayouts &layouts) {
  QList<PdfShape> shapes = page.shapes;
  // Outer boxes first, so what sits inside them stays visible.
  std::stable_sort(shapes.begin(), shapes.end(), [](const PdfShape &a, const PdfShape &b) { return a.level < b.level; });
  painter.setRenderHint(QPainter::Antialiasing);
  for (const PdfShape &shape : shapes) paintShape(painter, shape);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  for (const PdfImage &image : page.images) {
    painter.setRenderHint(QPainter::LosslessImageRendering, image.lossless);
    painter.drawImage(image.rect, image.image);
  }
  painter.setRenderHint(QPainter::LosslessImageRendering, false);
  for (const PdfDrawing &drawing : page.drawings) {
    if (!drawing.paint) continue;
    painter.save();
    drawing.paint(painter);
    painter.restore();
  }
  painter.setPen(QColor(0x21, 0x21, 0x21));
  painter.setBrush(Qt::NoBrush);
  for (const PdfTextPiece &piece : page.texts) paintText(painter, piece, layouts);
}

void paintPdfPagesHere(const PdfDocumentLayout &layout, QPagedPaintDevice &device);

// Runs `paint` on a thread of its own and waits for it. A PDF device, when it stores a colour
// emoji font in the file, leaves the font's face in a state that makes every font engine of that
// face made before it measure the emoji at a third of their width (the next export's pictures,
// and the editor's emoji, would come out wrong). Font faces belong to the thread that uses them
// and go with it, so the face the device touched is gone once the pages are painted.
void onOwnThread(const std::function<void()> &paint) {
  std::exception_ptr failure;
  const std::unique_ptr<QThread> thread(QThread::create([&] {
    try {
      paint();
    } catch (...) {
      failure = std::current_exception();
    }
  }));
  thread->start();
  thread->wait();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace detail_pdf_writer

void detail_pdf_writer::paintPdfPagesHere(const PdfDocumentLayout &layout, QPagedPaintDevice &device) {
  QPainter painter(&device);
  const QRectF paper = device.pageLayout().fullRectPoints();
  const QRectF printable = device.pageLayout().paintRectPoints();
  const qreal scale = device.logicalDpiX() / 72.0;
  detail_pdf_writer::PieceLayouts layouts;
  for (int i = 0; i < layout.pages.size(); ++i) {
    if (i > 0) device.newPage();
    painter.save();
    // The device paints inside its margins; the pages carry their own.
    painter.scale(scale, device.logicalDpiY() / 72.0);
    painter.translate(paper.left() - printable.left(), paper.top() - printable.top());
    detail_pdf_writer::paintPage(painter, layout.pages[i], layouts);
    painter.restore();
  }
}

void paintPdfPages(const PdfDocumentLayout &layout, QPagedPaintDevice &device) {
  detail_pdf_writer::onOwnThread([&] { detail_pdf_writer::paintPdfPagesHere(layout, device); });
}

QByteArray writePdf(const PdfDocumentLayout &layout) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setCreator(QString());
    writer.setPageLayout(QPageLayout(QPageSize(layout.pageSize, QPageSize::Point), QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    paintPdfPages(layout, writer);
  }
  return bytes;
}
