#pragma once
// A note laid out on A4 pages for the PDF export and for printing: plain values (positions and
// sizes in points, colours, text with its formats) computed before anything is painted, so the
// same pages go to the PDF writer and to a printer, and tests read them without painting.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTextLayout>
#include <functional>
#include <memory>
#include <optional>

#include "engine/infra/json.h"

class QPainter;

// A filled and/or outlined rectangle (rule, box, checkbox) or a filled circle (bullet).
struct PdfShape {
  enum class Kind { rect, ellipse };
  Kind kind = Kind::rect;
  QRectF rect;
  QColor fill;    // invalid: not filled
  QColor border{};  // invalid: no border
  qreal borderWidth = 0;
  qreal radius = 0;
  // Boxes inside boxes paint after their outer box.
  int level = 0;
  bool operator==(const PdfShape &) const = default;
};

// A clickable range of a text: start and length in UTF-16 code units, and its target.
struct PdfLink {
  int start = 0;
  int length = 0;
  QString href;
  bool operator==(const PdfLink &) const = default;
};

// One emoji sequence of a text (start and length in UTF-16 code units) and the size in points of
// the run it is in: printed as its colour picture over the text, which stays in the file unseen.
struct PdfEmoji {
  int start = 0;
  int length = 0;
  qreal size = 11;
};

// A text with its formats (font, colours, decorations per range) and its links.
struct PdfRichText {
  QString text;
  QList<QTextLayout::FormatRange> formats;
  QList<PdfLink> links;
  QList<PdfEmoji> emoji;
  // Right to left: the line runs from the right edge, and a leading alignment is the right edge.
  Qt::LayoutDirection direction = Qt::LeftToRight;
};

// Some consecutive lines of one rich text, on one page. The painter lays the text out again
// with the same font, formats and width, and draws lines [firstLine, firstLine + lineTops.size()).
struct PdfTextPiece {
  QPointF origin;  // left edge of the text, top of its first drawn line
  QString text;
  QFont font;
  QList<QTextLayout::FormatRange> formats;
  qreal width = 0;
  int firstLine = 0;
  QList<qreal> lineTops;  // each drawn line's top, from `origin`
  QList<qreal> lineHeights;
  Qt::Alignment alignment = Qt::AlignLeft;
  QList<PdfLink> links;
  Qt::LayoutDirection direction = Qt::LeftToRight;
  QRectF bounds() const;
};

// A picture placed on the page, already at the resolution it is printed with.
struct PdfImage {
  QRectF rect;
  QImage image;
  // Stored without loss (emoji, whose sharp edges a photograph's compression would blur).
  bool lossless = false;
};

// What is drawn as vectors by code of its own (formulas, the merged-cell table picture): it paints
// in page coordinates inside `rect`.
struct PdfDrawing {
  QRectF rect;
  std::function<void(QPainter &painter)> paint;
};

struct PdfPage {
  QList<PdfShape> shapes;
  QList<PdfImage> images;
  QList<PdfDrawing> drawings;
  QList<PdfTextPiece> texts;
};

struct PdfDocumentLayout {
  QSizeF pageSize;
  QList<PdfPage> pages;
};

// What the shell gives the export: the user's heading colours, the attachments' bytes and the
// diagrams' pictures.
struct PdfExportStyle {
  // Heading level (1..4) -> ARGB, only the levels that have a colour.
  QMap<int, quint32> headingColors;
  // The bytes of an attachment by storage path, fetched before the layout; none when missing.
  std::function<std::optional<QByteArray>(const QString &storagePath)> attachment;
  // The renderer's picture (PNG) of a diagram by its source, asked for before the layout; none
  // when it gave none.
  std::function<std::optional<QByteArray>(const QString &source)> diagram;
};

namespace pdf_page {
inline constexpr qreal width = 595.28;
inline constexpr qreal height = 841.89;
inline constexpr qreal marginLeft = 48;
inline constexpr qreal marginTop = 48;
inline constexpr qreal marginRight = 48;
inline constexpr qreal marginBottom = 54;
inline constexpr qreal contentWidth = width - marginLeft - marginRight;
inline constexpr qreal contentHeight = height - marginTop - marginBottom;
}  // namespace pdf_page

// The storage paths whose bytes the layout asks `PdfExportStyle::attachment` for (pictures and
// drawings), in document order, each once.
QStringList pdfAttachmentPaths(const Json &document);

// The sources of the diagrams whose pictures the layout asks `PdfExportStyle::diagram` for, in
// document order, each once.
QStringList pdfDiagramSources(const Json &document);

// The note's document map ({"type": "page", "children": [...]}) under an optional title.
PdfDocumentLayout layoutNotePdf(const Json &document, const QString &title, const PdfExportStyle &style);

// A stored colour text ("#RRGGBB", "0xAARRGGBB", "AARRGGBB", …) as a colour with its alpha;
// none when it does not read.
std::optional<QColor> pdfColor(const QString &text);
// The text without variation selectors, zero-width spaces and joiners, and byte order marks,
// except inside emoji sequences, where they belong to the picture.
QString pdfSanitize(const QString &text);

// The text laid out in lines of `width` points, as both the page layout and the painter see it
// (72 units per inch, unhinted, wrapping inside words that are wider than the line).
std::unique_ptr<QTextLayout> pdfTextLayout(const PdfRichText &text, const QFont &font, qreal width,
                                           Qt::Alignment alignment);
