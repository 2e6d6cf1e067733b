#include "app/convert/pdf_layout.h"

#include <QBuffer>
#include <QImageIOHandler>
#include <QImageReader>
#include <QPainter>
#include <QSet>
#include <QTextCharFormat>
#include <algorithm>
#include <cmath>
#include <functional>

#include "app/table/marl_table_static_view.h"
#include "app/board/board_data.h"
#include "app/convert/block_shapes.h"
#include "app/convert/diagram_picture.h"
#include "app/convert/export_blocks.h"
#include "app/convert/pdf_flow.h"
#include "app/convert/pdf_rich_text.h"
#include "app/convert/svg_rasterizer.h"
#include "app/location/location_coords.h"
#include "app/math/math_font.h"
#include "app/math/math_typesetter.h"
#include "app/spreadsheet/cell_ref.h"
#include "app/spreadsheet/recalc.h"
#include "app/spreadsheet/sheet_data.h"

namespace detail_pdf_layout {

using detail_pdf_flow::BoxStyle;
using detail_pdf_flow::Flow;
using detail_pdf_flow::pdfBand;
using detail_pdf_flow::pdfContentBottom;
using detail_pdf_flow::pdfCutBetweenLines;
using detail_pdf_flow::pdfCutsPicture;
using detail_pdf_rich_text::attrTrue;
using detail_pdf_rich_text::baseFont;
using detail_pdf_rich_text::codeFont;
using detail_pdf_rich_text::deltaPlainText;
using detail_pdf_rich_text::EmojiPictures;
using detail_pdf_rich_text::plainText;
using detail_pdf_rich_text::richText;
using detail_pdf_rich_text::TextBase;
using detail_pdf_rich_text::textColor;

const QColor quoteColor(0x61, 0x61, 0x61);
const QColor markerColor(0x42, 0x42, 0x42);
const QColor dimColor(0x9E, 0x9E, 0x9E);
const QColor ruleColor(0xBD, 0xBD, 0xBD);
const QColor lineColor(0xE0, 0xE0, 0xE0);
const QColor boxColor(0xF5, 0xF5, 0xF5);
const QColor checkedColor(0x43, 0x38, 0xCA);
const QColor quoteBarColor(0x00, 0xBC, 0xF0);
const QColor locationLinkColor(0x15, 0x65, 0xC0);
const QColor sheetHeaderColor(0xEE, 0xEE, 0xEE);
const QColor sheetErrorColor(0xF4, 0x43, 0x36);

constexpr qreal indentStep = 18;
constexpr qreal markerCell = 20;
// Deeply nested content keeps at least this much width for its text.
constexpr qreal minTextWidth = 120;
// Pictures keep at most this many pixels per printed point (144 dots per inch): enough for paper,
// and a note full of photographs stays small in memory and in the file.
constexpr qreal picturePixelsPerPoint = 2;
// Pictures larger than this (in pixels, before scaling) are not decoded at all.
constexpr qint64 maxPicturePixels = 200'000'000;
// Blocks nested deeper than this (children, cells, callouts) are printed one after the other at
// this depth's indentation, walked without recursion, so that no note exhausts the stack.
constexpr int maxNesting = 64;
// Boxes (callouts, tables) nested deeper than this print as their blocks' text only.
constexpr int maxBoxNesting = 2 * maxNesting;
// Sheets are printed up to this size; stored sizes beyond it are outside content.
constexpr int maxSheetRows = 1000;
constexpr int maxSheetCols = 52;
constexpr qreal smallestPicture = 40;
constexpr qreal largestAutoPictureHeight = 360;
constexpr qreal defaultSvgWidth = 240;

struct Spacing {
  qreal top = 0;
  qreal bottom = 0;
};

Spacing standardSpacing(bool tight) { return tight ? Spacing{1.5, 1.5} : Spacing{3, 3}; }
Spacing boxSpacing(bool tight) { return tight ? Spacing{1.5, 1.5} : Spacing{6, 6}; }
Spacing headingSpacing(int level, bool tight) {
  if (tight) return {1.5, 1.5};
  return level <= 2 ? Spacing{12, 2} : Spacing{8, 2};
}

qreal headingSize(int level) {
  if (level <= 1) return 19;
  if (level == 2) return 16;
  if (level == 3) return 13.5;
  return 12;
}

const Json &dataOf(const Json &node) {
  static const Json empty = Json::object();
  if (!node.is_object()) return empty;
  auto it = node.find("data");
  return it != node.end() && it->is_object() ? *it : empty;
}

const Json &childrenOf(const Json &node) {
  static const Json empty = Json::array();
  if (!node.is_object()) return empty;
  auto it = node.find("children");
  return it != node.end() && it->is_array() ? *it : empty;
}

const Json &deltaOf(const Json &node) {
  static const Json empty = Json::array();
  const Json &data = dataOf(node);
  auto it = data.find("delta");
  return it != data.end() && it->is_array() ? *it : empty;
}

std::optional<int> wholeNumber(const Json &data, const char *key) {
  auto it = data.find(key);
  if (it == data.end() || !it->is_number()) return std::nullopt;
  const double value = it->get<double>();
  if (!std::isfinite(value)) return std::nullopt;
  return int(std::clamp(std::trunc(value), -1.0e9, 1.0e9));
}

// A picture decoded at the resolution it is printed with: `natural` is its size in pixels (after
// its orientation), `image` at most `picturePixelsPerPoint` per point of `width(natural)`.
struct Picture {
  QImage image;
  QSizeF natural;
};

std::optional<Picture> readPicture(const QByteArray &bytes, const std::function<qreal(QSizeF)> &printedWidth) {
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  const QSize stored = reader.size();
  if (stored.isValid()) {
    if (qint64(stored.width()) * stored.height() > maxPicturePixels) return std::nullopt;
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSizeF natural = turned ? QSizeF(stored.height(), stored.width()) : QSizeF(stored);
    const qreal wanted = std::ceil(printedWidth(natural) * picturePixelsPerPoint);
    // Decoders that can (JPEG) decode straight at the smaller size.
    if (wanted > 0 && wanted < natural.width()) {
      const qreal factor = wanted / natural.width();
      reader.setScaledSize(QSize(std::max(1, int(stored.width() * factor)), std::max(1, int(stored.height() * factor))));
    }
  }
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  const QSizeF natural = stored.isValid() && !(reader.transformation() & QImageIOHandler::TransformationRotate90)
                             ? QSizeF(stored)
                             : stored.isValid() ? QSizeF(stored.height(), stored.width()) : QSizeF(image.size());
  const int wanted = int(std::ceil(printedWidth(natural) * picturePixelsPerPoint));
  if (wanted > 0 && image.width() > wanted) image = image.scaledToWidth(wanted, Qt::SmoothTransformation);
  return Picture{std::move(image), natural};
}

// The printed width of a picture: the wanted width within 40 … the content width, else its pixel
// size shrunk (never enlarged) into a frame of the content width by 360 points.
qreal pictureWidth(QSizeF natural, std::optional<qreal> wanted) {
  if (wanted) return std::clamp(*wanted, smallestPicture, pdf_page::contentWidth);
  if (!(natural.width() > 0) || !(natural.height() > 0)) return pdf_page::contentWidth;
  const qreal scale =
      std::min({pdf_page::contentWidth / natural.width(), largestAutoPictureHeight / natural.height(), 1.0});
  return std::clamp(natural.width() * scale, smallestPicture, pdf_page::contentWidth);
}

std::optional<qreal> realNumber(const Json &data, const char *key) {
  auto it = data.find(key);
  if (it == data.end() || !it->is_number()) return std::nullopt;
  const double value = it->get<double>();
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

Qt::Alignment alignmentOf(const QString &align) {
  if (align == QLatin1String("center")) return Qt::AlignHCenter;
  if (align == QLatin1String("right")) return Qt::AlignRight;
  return Qt::AlignLeft;
}

qreal placedX(qreal x, qreal available, qreal width, Qt::Alignment alignment) {
  if (alignment & Qt::AlignHCenter) return x + (available - width) / 2;
  if (alignment & Qt::AlignRight) return x + available - width;
  return x;
}

// The width the text takes on one line (its widest line when it has breaks).
qreal naturalWidth(const PdfRichText &rich, const QFont &font) {
  const std::unique_ptr<QTextLayout> layout = pdfTextLayout(rich, font, 1.0e6, Qt::AlignLeft);
  qreal widest = 0;
  for (int i = 0; i < layout->lineCount(); ++i) widest = std::max(widest, layout->lineAt(i).naturalTextWidth());
  return std::ceil(widest + 0.5);
}

// One cell of a printed table row: its width, background, insets and what it holds.
class Renderer;
struct Frame;
struct RowCell {
  qreal width = 0;
  QColor background;
  qreal insetLeft = 5, insetTop = 2, insetRight = 5, insetBottom = 2;
  std::function<void(Renderer &, const Frame &)> content;
};

struct Frame {
  qreal x = pdf_page::marginLeft;
  qreal width = pdf_page::contentWidth;
};

class Renderer {
 public:
  // `room`: the height a picture may take in an unbounded flow (a table cell), so that it fits
  // on a page together with the cell's insets.
  Renderer(Flow &flow, const PdfExportStyle &style, bool inCell = false, int nesting = 0,
           qreal room = pdf_page::contentHeight)
      : _flow(flow), _style(style), _inCell(inCell), _nesting(nesting), _room(room) {}

  Flow &flow() { return _flow; }

  void title(const QString &text) {
    QFont font = baseFont(24);
    font.setBold(true);
    const Frame frame;
    _flow.text(plainText(text, {font, textColor, false, blockTextDirection(QString(), text)}), font, frame.x, frame.width);
    _flow.advance(6);
    _flow.ensure(1);
    // A 0.5 pt line in a band 1 pt high.
    _flow.addShape({PdfShape::Kind::rect, QRectF(frame.x, _flow.y() + 0.25, frame.width, 0.5), ruleColor});
    _flow.advance(1 + 14);
  }

  // A list of sibling blocks with the running number of their numbered items. Inside table cells
  // numbered items keep their stored number.
  void blocks(const Json &list, const Frame &frame, int depth, bool tight) {
    if (_nesting >= maxNesting) return deepBlocks(list, frame, depth, tight);
    ++_nesting;
    int counter = 0;
    for (const Json &child : list) {
      if (!child.is_object()) continue;
      block(child, frame, depth, runningNumber(child, counter), tight);
    }
    --_nesting;
  }

 private:
  // The number a numbered item shows, counting on from the item before it (`counter`, 0 after
  // anything else).
  std::optional<int> runningNumber(const Json &child, int &counter) const {
    if (jsonString(child, "type") != QLatin1String("numbered_list")) {
      counter = 0;
      return std::nullopt;
    }
    counter = counter != 0 ? counter + 1 : wholeNumber(dataOf(child), "number").value_or(1);
    return _inCell ? std::nullopt : std::optional<int>(counter);
  }

  // Blocks below the nesting limit: each with its children after it, in document order, all at
  // the limit's indentation.
  void deepBlocks(const Json &list, const Frame &frame, int depth, bool tight) {
    struct Level {
      const Json *list;
      std::size_t next = 0;
      int counter = 0;
    };
    ++_nesting;
    std::vector<Level> open{{&list}};
    while (!open.empty()) {
      Level &level = open.back();
      if (level.next >= level.list->size()) {
        open.pop_back();
        continue;
      }
      const Json &child = (*level.list)[level.next++];
      if (!child.is_object()) continue;
      const std::optional<int> number = runningNumber(child, level.counter);
      if (block(child, frame, depth, number, tight, false)) {
        const Json &children = childrenOf(child);
        if (!children.empty()) open.push_back({&children});
      }
    }
    --_nesting;
  }

  // The text of every block of a subtree, one paragraph each, without recursion: what a box nested
  // beyond all reason still holds.
  void textOnly(const Json &node, qreal x, qreal width) {
    std::vector<const Json *> pending{&node};
    const QFont font = baseFont(11);
    while (!pending.empty()) {
      const Json *current = pending.back();
      pending.pop_back();
      if (!current->is_object()) continue;
      if (!deltaOf(*current).empty()) {
        _flow.space(4);
        _flow.text(richText(deltaOf(*current), {font, textColor, false, blockTextDirection(*current)}), font, x, width);
      }
      const Json &children = childrenOf(*current);
      for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(&*it);
    }
  }

  // Places one block, and its children when `withChildren`; answers whether the block leaves its
  // children to the caller.
  bool block(const Json &node, const Frame &frame, int depth, std::optional<int> number, bool tight,
             bool placeChildren = true) {
    const QString type = jsonString(node, "type");
    const Json &data = dataOf(node);
    const qreal indent = std::min(indentStep * depth, std::max<qreal>(0, frame.width - minTextWidth));
    const Qt::LayoutDirection direction = blockTextDirection(node);
    // Right-to-left text starts at the right edge and is indented from there.
    const qreal x = direction == Qt::RightToLeft ? frame.x : frame.x + indent;
    const qreal width = frame.width - indent;
    // Alignment is kept only inside table cells. A stored "left" is the left edge also for text that
    // runs from the right.
    Qt::Alignment align = _inCell ? alignmentOf(jsonString(data, "align")) : Qt::AlignLeft;
    if (_inCell && jsonString(data, "align") == QLatin1String("left")) align |= Qt::AlignAbsolute;
    int childDepth = depth + 1;
    bool withChildren = true;
    Spacing spacing = standardSpacing(tight);
    const bool box = type == QLatin1String("table") || type == QLatin1String("marl_table") || type == QLatin1String("callout");
    if (box && _nesting >= maxBoxNesting) {
      withChildren = false;
      textOnly(node, x, width);
    } else if (type == QLatin1String("heading")) {
      const int level = wholeNumber(data, "level").value_or(1);
      spacing = headingSpacing(level, tight);
      QFont font = baseFont(headingSize(level));
      font.setBold(true);
      QColor color = textColor;
      if (level >= 1 && level <= 4 && _style.headingColors.contains(level))
        color = QColor::fromRgba(_style.headingColors.value(level));
      _flow.space(spacing.top);
      _flow.text(richText(deltaOf(node), {font, color, false, direction}), font, x, width, align);
    } else if (type == QLatin1String("quote")) {
      QFont font = baseFont(11);
      font.setItalic(true);
      BoxStyle box;
      box.bar = quoteBarColor;
      box.barWidth = 3;
      box.insetLeft = 10;
      box.insetTop = 2;
      box.insetBottom = 2;
      _flow.space(spacing.top);
      _flow.openBox(box, x, width);
      _flow.text(richText(deltaOf(node), {font, quoteColor, false, direction}), font, x + box.insetLeft,
                 width - box.insetLeft);
      _flow.closeBox();
    } else if (type == QLatin1String("code")) {
      _flow.space(spacing.top);
      if (diagram(data, x, width)) withChildren = false;
      else codeBox(deltaPlainText(deltaOf(node)), x, width);
    } else if (type == QLatin1String("divider")) {
      _flow.space(spacing.top);
      _flow.ensure(1);
      _flow.addShape({PdfShape::Kind::rect, QRectF(x, _flow.y(), width, 1), lineColor});
      _flow.advance(1);
    } else if (type == QLatin1String("bulleted_list") || type == QLatin1String("numbered_list") ||
               type == QLatin1String("todo_list")) {
      _flow.space(spacing.top);
      markerRow(type, node, number, direction, x, width);
    } else if (type == QLatin1String("image")) {
      _flow.space(spacing.top);
      const QFont font = baseFont(11);
      _flow.text(plainText(QStringLiteral("[afbeelding]"), {font, dimColor}), font, x, width);
    } else if (type == QLatin1String("attachment")) {
      _flow.space(spacing.top);
      attachment(data, x, width);
    } else if (type == QLatin1String("location")) {
      const std::optional<qreal> lat = realNumber(data, "lat");
      const std::optional<qreal> lon = realNumber(data, "lon");
      if (lat && lon) {
        _flow.space(spacing.top);
        location(jsonString(data, "label").trimmed(), *lat, *lon, x, width);
      } else {
        spacing = {};
      }
    } else if (type == QLatin1String("math")) {
      const QString formula = jsonString(data, "formula").trimmed();
      if (!formula.isEmpty()) {
        _flow.space(spacing.top);
        math(formula, x, width);
      } else {
        spacing = {};
      }
    } else if (type == QLatin1String("spreadsheet")) {
      _flow.space(spacing.top);
      sheet(data, x, width);
    } else if (type == QLatin1String("board")) {
      spacing = {};
      board(data, x, width, tight);
    } else if (type == QLatin1String("table") || type == QLatin1String("marl_table")) {
      spacing = boxSpacing(tight);
      withChildren = false;
      _flow.space(spacing.top);
      if (type == QLatin1String("table")) table(node, x, width);
      else spanningTable(node, x, width);
    } else if (type == QLatin1String("callout")) {
      spacing = boxSpacing(tight);
      withChildren = false;
      _flow.space(spacing.top);
      callout(node, x, width);
    } else if (deltaOf(node).empty()) {
      // An empty paragraph (and a table of contents) is a gap of its own, without spacing.
      _flow.gap(6);
      spacing = {};
    } else {
      _flow.space(spacing.top);
      const QFont font = baseFont(11);
      _flow.text(richText(deltaOf(node), {font, textColor, false, direction}), font, x, width, align);
    }
    _flow.space(spacing.bottom);
    if (withChildren && placeChildren) blocks(childrenOf(node), frame, childDepth, tight);
    return withChildren;
  }

  void codeBox(const QString &code, qreal x, qreal width) {
    BoxStyle box;
    box.fill = boxColor;
    box.border = lineColor;
    box.borderWidth = 1;
    box.radius = 4;
    box.insetLeft = box.insetTop = box.insetRight = box.insetBottom = 8;
    _flow.openBox(box, x, width);
    const QFont font = codeFont();
    PdfRichText text;
    text.text = code;
    text.text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextCharFormat format;
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    format.setForeground(textColor);
    text.formats.append({0, int(text.text.size()), format});
    _flow.text(text, font, x + 8, width - 16);
    _flow.closeBox();
  }

  enum class Marker { bullet, number, checkbox };

  void markerRow(const QString &type, const Json &node, std::optional<int> number, Qt::LayoutDirection direction,
                 qreal x, qreal width) {
    const Json &data = dataOf(node);
    const bool todo = type == QLatin1String("todo_list");
    const bool checked = todo && attrTrue(data, "checked");
    TextBase base{baseFont(11)};
    base.direction = direction;
    if (checked) {
      base.color = dimColor;
      base.strike = true;
    }
    QString label;
    if (type == QLatin1String("numbered_list")) {
      const std::optional<int> shown = number ? number : wholeNumber(data, "number");
      label = (shown ? QString::number(*shown) : QStringLiteral("–")) + QLatin1Char('.');
    }
    const Marker marker = todo ? Marker::checkbox
                               : type == QLatin1String("numbered_list") ? Marker::number : Marker::bullet;
    markerLine(marker, label, checked, richText(deltaOf(node), base), x, width);
  }

  // A marker in a 20 pt cell and the text beside it; right-to-left text has its marker on the right.
  void markerLine(Marker marker, const QString &label, bool checked, const PdfRichText &text, qreal x, qreal width) {
    const QFont font = baseFont(11);
    const bool rtl = text.direction == Qt::RightToLeft;
    auto place = [&](qreal top, qreal) {
      if (marker == Marker::bullet) {
        _flow.addShape({PdfShape::Kind::ellipse, QRectF(rtl ? x + width - 4 : x, top + 5, 4, 4), markerColor});
      } else if (marker == Marker::number) {
        placeLine(plainText(label, {font, markerColor}), font, QPointF(rtl ? x + width - markerCell * 3 : x, top),
                  markerCell * 3, rtl ? Qt::AlignRight | Qt::AlignAbsolute : Qt::AlignLeft);
      } else {
        checkbox(QPointF(rtl ? x + width - 11 : x, top), checked);
      }
    };
    _flow.text(text, font, rtl ? x : x + markerCell, std::max<qreal>(1, width - markerCell), Qt::AlignLeft, place);
  }

  void checkbox(QPointF at, bool checked) {
    const QRectF rect(at.x(), at.y() + 2.5, 11, 11);
    if (!checked) {
      _flow.addShape({PdfShape::Kind::rect, rect, QColor(), dimColor, 1, 2.5});
      return;
    }
    _flow.addShape({PdfShape::Kind::rect, rect, checkedColor, checkedColor, 1, 2.5});
    QFont font = baseFont(8);
    font.setBold(true);
    const PdfRichText tick = plainText(QStringLiteral("✓"), {font, Qt::white});
    const std::unique_ptr<QTextLayout> layout = pdfTextLayout(tick, font, rect.width(), Qt::AlignHCenter);
    const qreal height = layout->lineCount() > 0 ? layout->lineAt(0).height() : 0;
    placeLine(tick, font, QPointF(rect.left(), rect.top() + (rect.height() - height) / 2), rect.width(),
              Qt::AlignHCenter);
  }

  // One line of text at a fixed place, outside the flow (markers).
  void placeLine(const PdfRichText &rich, const QFont &font, QPointF at, qreal width, Qt::Alignment alignment) {
    const std::unique_ptr<QTextLayout> layout = pdfTextLayout(rich, font, width, alignment);
    if (layout->lineCount() == 0) return;
    PdfTextPiece piece;
    piece.origin = at;
    piece.text = rich.text;
    piece.font = font;
    piece.formats = rich.formats;
    piece.width = width;
    piece.alignment = alignment;
    piece.direction = rich.direction;
    piece.lineTops = {0};
    piece.lineHeights = {layout->lineAt(0).height()};
    _flow.page().texts.append(piece);
  }

  void callout(const Json &node, qreal x, qreal width) {
    const Json &data = dataOf(node);
    BoxStyle box;
    box.fill = pdfColor(jsonString(data, "color")).value_or(boxColor);
    box.border = ruleColor;
    box.borderWidth = 0.5;
    box.radius = 8;
    box.insetLeft = box.insetRight = 10;
    box.insetTop = box.insetBottom = 8;
    _flow.openBox(box, x, width);
    const Frame inner{x + 10, width - 20};
    const Json &children = childrenOf(node);
    if (attrTrue(data, "collapsed")) {
      QString text = children.empty() ? QString() : pdfSanitize(deltaPlainText(deltaOf(children[0])));
      if (text.isEmpty()) text = QStringLiteral("…");
      const QFont font = baseFont(11);
      _flow.text(plainText(text, {font, quoteColor}), font, inner.x, inner.width);
    } else {
      blocks(children, inner, 0, true);
    }
    _flow.closeBox();
  }

  // A picture at its printed size, moved by the alignment within the width it has; never wider
  // than that width nor taller than a page.
  void picture(const QImage &image, QSizeF size, qreal x, qreal width, Qt::Alignment alignment) {
    if (!(size.width() > 0) || !(size.height() > 0)) return;
    const qreal shrink = std::min({1.0, width / size.width(), room() / size.height()});
    size *= shrink;
    _flow.ensure(size.height());
    _flow.addImage({QRectF(QPointF(placedX(x, width, size.width(), alignment), _flow.y()), size), image});
    _flow.advance(size.height());
  }

  // Picture bytes at a point per pixel, shrunk into the frame of `pictureWidth` (or to the wanted
  // width) and never enlarged; false when no decoder reads them.
  bool pictureFromBytes(const QByteArray &bytes, std::optional<qreal> wanted, qreal x, qreal width, Qt::Alignment alignment) {
    const auto printedWidth = [wanted](QSizeF natural) { return pictureWidth(natural, wanted); };
    const std::optional<Picture> read = readPicture(bytes, printedWidth);
    if (!read) return false;
    const qreal printed = std::min(printedWidth(read->natural), read->natural.width());
    const QSizeF size(printed, printed * read->natural.height() / std::max<qreal>(1, read->natural.width()));
    picture(read->image, size, x, width, alignment);
    return true;
  }

  std::optional<QByteArray> fetch(const QString &path) const {
    if (path.isEmpty() || !_style.attachment) return std::nullopt;
    return _style.attachment(path);
  }

  void attachment(const Json &data, qreal x, qreal width) {
    const QString mime = jsonString(data, "mime");
    const QString path = jsonString(data, "storage_path");
    const QString name = data.contains("file_name") ? jsonString(data, "file_name") : QStringLiteral("bijlage");
    const std::optional<qreal> wanted = realNumber(data, "width");
    const Qt::Alignment alignment = alignmentOf(jsonString(data, "align"));
    if (mime == QLatin1String("image/svg+xml")) {
      if (const std::optional<QByteArray> bytes = fetch(path)) {
        if (const std::optional<QImage> image = rasterizeSvgImage(*bytes)) {
          const qreal printed = std::clamp(wanted.value_or(defaultSvgWidth), smallestPicture, pdf_page::contentWidth);
          QImage scaled = *image;
          if (scaled.width() > printed * picturePixelsPerPoint)
            scaled = scaled.scaledToWidth(int(std::ceil(printed * picturePixelsPerPoint)), Qt::SmoothTransformation);
          picture(scaled, QSizeF(printed, printed * image->height() / std::max(1, image->width())), x, width, alignment);
          return;
        }
      }
      card(QStringLiteral("SVG"), name, x, width);
      return;
    }
    if (mime.startsWith(QLatin1String("image/"))) {
      // A picture no decoder reads prints as its card: the rest of the note still gets out.
      if (const std::optional<QByteArray> bytes = fetch(path); bytes && pictureFromBytes(*bytes, wanted, x, width, alignment))
        return;
    }
    if (mime == QLatin1String("application/pdf")) card(QStringLiteral("PDF"), name, x, width);
    else card(mime.isEmpty() ? QStringLiteral("Bestand") : mime, name, x, width);
  }

  void card(const QString &kind, const QString &name, qreal x, qreal width) {
    BoxStyle box;
    box.fill = boxColor;
    box.border = ruleColor;
    box.borderWidth = 0.5;
    box.radius = 8;
    box.insetLeft = box.insetRight = 10;
    box.insetTop = box.insetBottom = 8;
    _flow.openBox(box, x, width);
    Json delta = Json::array();
    delta.push_back(Json{{"insert", toStd(QStringLiteral("Bijlage (") + kind + QStringLiteral("): "))},
                         {"attributes", {{"bold", true}}}});
    delta.push_back(Json{{"insert", toStd(name)}});
    const QFont font = baseFont(11);
    _flow.text(richText(delta, {font, markerColor}), font, x + 10, width - 20);
    _flow.closeBox();
  }

  void location(const QString &label, qreal lat, qreal lon, qreal x, qreal width) {
    const QFont font = baseFont(11);
    QFont bold = font;
    bold.setBold(true);
    const PdfRichText name = plainText(label, {bold});
    Json link = Json::array();
    link.push_back(Json{{"insert", toStd(formatCoords(lat, lon) + QStringLiteral(" · ") + locationCodeFor(lat, lon))},
                        {"attributes", {{"underline", true}, {"href", toStd(locationUrl(lat, lon))}}}});
    const PdfRichText address = richText(link, {font, locationLinkColor});
    qreal inner = naturalWidth(address, font);
    if (!label.isEmpty()) inner = std::max(inner, naturalWidth(name, bold));
    const qreal boxWidth = std::min(width, inner + 20);
    BoxStyle box;
    box.fill = boxColor;
    box.border = ruleColor;
    box.borderWidth = 0.5;
    box.radius = 8;
    box.insetLeft = box.insetRight = 10;
    box.insetTop = box.insetBottom = 8;
    _flow.openBox(box, x, boxWidth);
    if (!label.isEmpty()) _flow.text(name, bold, x + 10, boxWidth - 20);
    _flow.text(address, font, x + 10, boxWidth - 20);
    _flow.closeBox();
  }

  // A diagram block as the picture the editor shows, which the shell asked the renderer for before
  // the layout; false when none came (the block then prints as its code).
  bool diagram(const Json &data, qreal x, qreal width) {
    const QString source = diagramSourceOf(data);
    if (source.isEmpty() || !_style.diagram) return false;
    const std::optional<QByteArray> png = _style.diagram(source);
    return png && pictureFromBytes(*png, std::nullopt, x, width, Qt::AlignHCenter);
  }

  // A formula typeset by the app's math layout and drawn as vectors, in a tinted box centred in
  // the width; its plain-text form when it cannot be typeset.
  void math(const QString &formula, qreal x, qreal width) {
    BoxStyle box;
    box.fill = boxColor;
    box.border = lineColor;
    box.borderWidth = 1;
    box.radius = 4;
    const std::shared_ptr<const MathFont> font = MathFont::packaged();
    auto typeset = std::make_shared<MathTypesetResult>(font ? typesetMath(formula, 15, *font) : MathTypesetResult{});
    if (font && typeset->ok) {
      const MathLayout &layout = typeset->layout;
      // The formula with insets 8 / 4, in the box's insets 12 / 8.
      const QSizeF natural(layout.width + 16, layout.ascent + layout.descent + 8);
      const qreal scale = std::min(1.0, std::max<qreal>(1, width - 24) / std::max<qreal>(1, natural.width()));
      const QSizeF content = natural * scale;
      const QSizeF outer(content.width() + 24, content.height() + 16);
      _flow.ensure(outer.height());
      const QRectF rect(QPointF(placedX(x, width, outer.width(), Qt::AlignHCenter), _flow.y()), outer);
      _flow.addShape({PdfShape::Kind::rect, rect, box.fill, box.border, box.borderWidth, box.radius});
      const QPointF origin = rect.topLeft() + QPointF(12 + 8 * scale, 8 + (4 + layout.ascent) * scale);
      _flow.addDrawing({rect.adjusted(12, 8, -12, -8), [typeset, font, origin, scale](QPainter &painter) {
                          painter.save();
                          painter.translate(origin);
                          painter.scale(scale, scale);
                          paintMath(painter, typeset->layout, *font, QPointF(0, 0), textColor);
                          painter.restore();
                        }});
      _flow.advance(outer.height());
      return;
    }
    QFont italic = baseFont(12.5);
    italic.setItalic(true);
    const PdfRichText text = plainText(latexToPlain(formula), {italic});
    const qreal boxWidth = std::min(width, naturalWidth(text, italic) + 24);
    box.insetLeft = box.insetRight = 12;
    box.insetTop = box.insetBottom = 8;
    const qreal left = placedX(x, width, boxWidth, Qt::AlignHCenter);
    _flow.openBox(box, left, boxWidth);
    _flow.text(text, italic, left + 12, boxWidth - 24, Qt::AlignHCenter);
    _flow.closeBox();
  }

  void board(const Json &data, qreal x, qreal width, bool tight) {
    BoardData board;
    try {
      board = BoardData::fromJson(data);
    } catch (const std::exception &) {
      return;  // a board that does not read prints nothing of its own
    }
    const Spacing standard = standardSpacing(tight);
    QFont stageFont = baseFont(13.5);
    stageFont.setBold(true);
    const QFont font = baseFont(11);
    for (const BoardStage &stage : board.stages) {
      _flow.space(tight ? 1.5 : 8);
      _flow.text(plainText(stage.name, {stageFont}), stageFont, x, width);
      _flow.space(tight ? 1.5 : 2);
      const std::vector<BoardItem> items = board.itemsIn(stage.id);
      if (items.empty()) {
        _flow.space(standard.top);
        _flow.text(plainText(QStringLiteral("—"), {font, dimColor}), font, x, width);
        _flow.space(standard.bottom);
      }
      for (const BoardItem &item : items) {
        _flow.space(standard.top);
        markerLine(Marker::checkbox, QString(), false, plainText(item.text, {font}), x, width);
        _flow.space(standard.bottom);
        for (const BoardSubItem &sub : item.subItems) {
          TextBase base{font};
          if (sub.done) {
            base.color = dimColor;
            base.strike = true;
          }
          _flow.space(1);
          const qreal subX = x + std::min<qreal>(indentStep, std::max<qreal>(0, width - minTextWidth));
          markerLine(Marker::checkbox, QString(), sub.done, plainText(sub.text, base), subX, width - (subX - x));
          _flow.space(1);
        }
      }
    }
  }

  // One row of a table: each cell laid out apart at its width, the row as high as its highest
  // cell, contents vertically centred, a grid line around every cell. A row starts on a new page
  // when it does not fit; rows are not repeated.
  void row(const QList<RowCell> &cells, qreal x, const QColor &grid) {
    struct Laid {
      PdfDocumentLayout layout;
      qreal height = 0;
    };
    QList<Laid> laid;
    qreal height = 0;
    qreal cellX = x;
    for (const RowCell &cell : cells) {
      Laid part;
      Flow flow(part.layout, _flow.emoji(), true);
      Renderer inner(flow, _style, true, _nesting + 1, room() - cell.insetTop - cell.insetBottom);
      const Frame frame{cellX + cell.insetLeft, std::max<qreal>(1, cell.width - cell.insetLeft - cell.insetRight)};
      if (cell.content) cell.content(inner, frame);
      part.height = flow.y() > 0 ? flow.y() : 12;
      height = std::max(height, part.height + cell.insetTop + cell.insetBottom);
      laid.append(std::move(part));
      cellX += cell.width;
    }
    _flow.ensure(height);
    if (!_flow.unbounded() && height > _flow.pageRoom()) {
      QList<const PdfPage *> contents;
      for (const Laid &part : laid) contents.append(&part.layout.pages.first());
      splitRow(cells, contents, x, grid);
      return;
    }
    const qreal top = _flow.y();
    const int level = _flow.level();
    cellX = x;
    for (int i = 0; i < cells.size(); ++i) {
      const RowCell &cell = cells[i];
      const QRectF rect(cellX, top, cell.width, height);
      if (cell.background.isValid()) _flow.addShape({PdfShape::Kind::rect, rect, cell.background});
      // The line sits on the cell's edge, so neighbours share it.
      _flow.addShape({PdfShape::Kind::rect, rect.adjusted(-0.25, -0.25, 0.25, 0.25), QColor(), grid, 0.5, 0, level + 1});
      const qreal free = height - cell.insetTop - cell.insetBottom - laid[i].height;
      _flow.place(laid[i].layout.pages.first(), QPointF(0, top + cell.insetTop + free / 2), level + 2);
      cellX += cell.width;
    }
    _flow.advance(height);
  }

  // A row higher than a page continues over the next pages: each page shows the band of the
  // cells' contents that fits there, cut between lines of text, from the top of the cells.
  void splitRow(const QList<RowCell> &cells, const QList<const PdfPage *> &contents, qreal x, const QColor &grid) {
    qreal insets = 0, end = 0;
    for (int i = 0; i < cells.size(); ++i) {
      insets = std::max(insets, cells[i].insetTop + cells[i].insetBottom);
      end = std::max(end, pdfContentBottom(*contents[i]));
    }
    qreal from = 0;
    while (true) {
      qreal to = from + std::max<qreal>(1, _flow.roomLeft() - insets);
      const bool last = to >= end;
      if (last) to = end;
      else to = pdfCutBetweenLines(contents, from, to);
      // A picture at the top of what is left goes whole onto the next page, where it fits.
      if (!last && !_flow.atPageTop() && pdfCutsPicture(contents, from, to)) {
        _flow.breakPage();
        continue;
      }
      const qreal top = _flow.y(), height = to - from + insets;
      const int level = _flow.level();
      qreal cellX = x;
      for (int i = 0; i < cells.size(); ++i) {
        const RowCell &cell = cells[i];
        const QRectF rect(cellX, top, cell.width, height);
        if (cell.background.isValid()) _flow.addShape({PdfShape::Kind::rect, rect, cell.background});
        _flow.addShape({PdfShape::Kind::rect, rect.adjusted(-0.25, -0.25, 0.25, 0.25), QColor(), grid, 0.5, 0, level + 1});
        _flow.place(pdfBand(*contents[i], from, to, last), QPointF(0, top + cell.insetTop - from), level + 2);
        cellX += cell.width;
      }
      _flow.advance(height);
      if (last) return;
      from = to;
      _flow.breakPage();
    }
  }

  void table(const Json &node, qreal x, qreal width) {
    const std::vector<std::vector<const Json *>> grid = exportTableGrid(node);
    if (grid.empty() || grid.front().empty()) return;
    const size_t cols = grid.front().size();
    QList<qreal> shares;
    qreal total = 0;
    for (size_t c = 0; c < cols; ++c) {
      const Json *cell = grid.front()[c];
      const std::optional<qreal> stored = cell ? realNumber(blockData(*cell), "width") : std::nullopt;
      const qreal share = stored && *stored > 0 ? *stored : 160;
      shares.append(share);
      total += share;
    }
    for (const std::vector<const Json *> &cellsOfRow : grid) {
      QList<RowCell> rowCells;
      for (size_t c = 0; c < cols; ++c) {
        const Json *cell = cellsOfRow[c];
        RowCell out;
        out.width = width * shares[int(c)] / total;
        if (cell) {
          if (const std::optional<QString> bg = exportCellBackground(*cell)) out.background = pdfColor(*bg).value_or(QColor());
          out.content = [cell](Renderer &inner, const Frame &frame) {
            inner.blocks(childrenOf(*cell), frame, 0, true);
          };
        }
        rowCells.append(std::move(out));
      }
      row(rowCells, x, dimColor);
    }
  }

  // Merged cells print as the table's static picture (drawn as vectors), at most 500 points wide;
  // a table without merged cells, or one that does not read as a node, as a plain table.
  void spanningTable(const Json &node, qreal x, qreal width) {
    if (marlTableHasSpans(node)) {
      try {
        const NodePtr tableNode = Node::fromJson(node);
        auto view = std::make_shared<MarlTableStaticView>(*tableNode);
        const QSizeF size = view->size();
        const qreal logicalWidth = std::min<qreal>(size.width(), 1400);
        if (logicalWidth > 0 && size.height() > 0) {
          // 500 points, a little past the content area's 499.28: the width merged tables print at.
          const qreal printed = std::min(logicalWidth, qreal(500));
          qreal scale = printed / logicalWidth;
          scale = std::min(scale, room() / size.height());
          const QRectF rect(x, 0, logicalWidth * scale, size.height() * scale);
          _flow.ensure(rect.height());
          const QRectF placed = rect.translated(0, _flow.y());
          _flow.addDrawing({placed, [view, placed, scale, logicalWidth, size](QPainter &painter) {
                              painter.save();
                              painter.translate(placed.topLeft());
                              painter.scale(scale, scale);
                              painter.setClipRect(QRectF(0, 0, logicalWidth, size.height()));
                              view->paint(painter);
                              painter.restore();
                            }});
          _flow.advance(rect.height());
          return;
        }
      } catch (const std::exception &) {
        // falls through to the plain table
      }
    }
    table(marlToTesselTable(node), x, width);
  }

  void sheet(const Json &data, qreal x, qreal width) {
    const SheetData sheetData = SheetData::fromJson(data);
    const SheetValues values = recalc(sheetData);
    const int rows = std::clamp(sheetData.rows, 0, maxSheetRows);
    const int cols = std::clamp(sheetData.cols, 0, maxSheetCols);
    struct SheetCell {
      PdfRichText text;
      QFont font;
      Qt::Alignment alignment = Qt::AlignLeft;
      QColor background;
    };
    QFont headerFont = baseFont(9);
    headerFont.setBold(true);
    auto header = [&](const QString &text) {
      return SheetCell{plainText(text, {headerFont, markerColor}), headerFont, Qt::AlignHCenter, sheetHeaderColor};
    };
    QList<QList<SheetCell>> table;
    QList<SheetCell> top{header(QString())};
    for (int c = 0; c < cols; ++c) top.append(header(colToLetters(c)));
    table.append(top);
    for (int r = 0; r < rows; ++r) {
      QList<SheetCell> line{header(QString::number(r + 1))};
      for (int c = 0; c < cols; ++c) {
        const QString key = CellRef{r, c}.a1();
        const Cell *stored = sheetData.cell(key);
        const CellFormat format = stored && stored->fmt ? *stored->fmt : CellFormat{};
        const SheetValue value = values.value(key);
        const QString align = format.align.value_or(isSheetNumber(value) ? QStringLiteral("right") : QStringLiteral("left"));
        QFont font = baseFont(std::clamp(format.size.value_or(10.0), 2.0, 200.0));
        Json attributes = Json::object();
        if (format.bold) attributes["bold"] = true;
        if (format.italic) attributes["italic"] = true;
        if (format.underline) attributes["underline"] = true;
        if (format.strike) attributes["strikethrough"] = true;
        const QColor ink = isSheetError(value) ? sheetErrorColor : pdfColor(format.fg.value_or(QString())).value_or(textColor);
        Json delta = Json::array();
        delta.push_back(Json{{"insert", toStd(formatValue(value))}, {"attributes", attributes}});
        line.append(SheetCell{richText(delta, {font, ink}), font, alignmentOf(align),
                              pdfColor(format.bg.value_or(QString())).value_or(QColor())});
      }
      table.append(line);
    }
    // Columns as wide as their widest cell, then scaled together to fill the width.
    QList<qreal> natural(cols + 1, 0);
    for (const QList<SheetCell> &line : table)
      for (int c = 0; c < line.size(); ++c)
        natural[c] = std::max(natural[c], naturalWidth(line[c].text, line[c].font) + 12);
    qreal total = 0;
    for (qreal w : natural) total += w;
    for (const QList<SheetCell> &line : table) {
      QList<RowCell> cells;
      for (int c = 0; c < line.size(); ++c) {
        RowCell cell;
        cell.width = width * natural[c] / std::max<qreal>(1, total);
        cell.background = line[c].background;
        cell.insetLeft = cell.insetRight = 6;
        cell.insetTop = cell.insetBottom = 3;
        const SheetCell content = line[c];
        cell.content = [content](Renderer &inner, const Frame &frame) {
          inner.flow().text(content.text, content.font, frame.x, frame.width, content.alignment);
        };
        cells.append(std::move(cell));
      }
      row(cells, x, ruleColor);
    }
  }

  // The most a picture or drawing may be high here: a page's room, less what holds it.
  qreal room() const { return std::max<qreal>(1, _flow.unbounded() ? _room : _flow.pageRoom()); }

  Flow &_flow;
  const PdfExportStyle &_style;
  bool _inCell = false;
  int _nesting = 0;
  qreal _room = pdf_page::contentHeight;
};

// What the blocks of a document (any depth the layout reaches) need fetched: the texts `of` gives
// for them, in document order, each once.
void collectOnce(const Json &node, const std::function<QString(const Json &node)> &of, QStringList &found,
                 QSet<QString> &seen, int nesting) {
  if (!node.is_object() || nesting > maxNesting + 8) return;
  const QString text = of(node);
  if (!text.isEmpty() && !seen.contains(text)) {
    seen.insert(text);
    found.append(text);
  }
  for (const Json &child : childrenOf(node)) collectOnce(child, of, found, seen, nesting + 1);
}

QStringList collectOnce(const Json &document, const std::function<QString(const Json &node)> &of) {
  QStringList found;
  QSet<QString> seen;
  collectOnce(document, of, found, seen, 0);
  return found;
}

}  // namespace detail_pdf_layout

QStringList pdfAttachmentPaths(const Json &document) {
  return detail_pdf_layout::collectOnce(document, [](const Json &node) {
    const Json &data = detail_pdf_layout::dataOf(node);
    if (jsonString(node, "type") != QLatin1String("attachment") || !jsonString(data, "mime").startsWith(QLatin1String("image/")))
      return QString();
    return jsonString(data, "storage_path");
  });
}

QStringList pdfDiagramSources(const Json &document) {
  return detail_pdf_layout::collectOnce(document, [](const Json &node) {
    return jsonString(node, "type") == QLatin1String("code") ? diagramSourceOf(detail_pdf_layout::dataOf(node)) : QString();
  });
}

PdfDocumentLayout layoutNotePdf(const Json &document, const QString &title, const PdfExportStyle &style) {
  namespace d = detail_pdf_layout;
  PdfDocumentLayout doc;
  doc.pageSize = QSizeF(pdf_page::width, pdf_page::height);
  d::EmojiPictures emoji;
  d::Flow flow(doc, &emoji);
  d::Renderer renderer(flow, style);
  if (!title.trimmed().isEmpty()) renderer.title(title);
  renderer.blocks(d::childrenOf(document), d::Frame{}, 0, false);
  return doc;
}
