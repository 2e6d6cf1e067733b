#include "app/convert/pdf_layout.h"

#include <QBuffer>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImageIOHandler>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QTextBoundaryFinder>
#include <QTextCharFormat>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <functional>

#include "app/blocks/marl_table_static_view.h"
#include "app/board/board_data.h"
#include "app/convert/block_shapes.h"
#include "app/convert/export_blocks.h"
#include "app/convert/svg_rasterizer.h"
#include "app/location/location_coords.h"
#include "app/math/math_font.h"
#include "app/math/math_typesetter.h"
#include "app/spreadsheet/cell_ref.h"
#include "app/spreadsheet/recalc.h"
#include "app/spreadsheet/sheet_data.h"

namespace detail_pdf_layout {

const QColor textColor(0x21, 0x21, 0x21);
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

constexpr qreal lineGap = 2.5;
constexpr qreal indentStep = 18;
constexpr qreal markerCell = 20;
// Deeply nested content keeps at least this much width for its text.
constexpr qreal minTextWidth = 120;
// Pictures keep at most this many pixels per printed point (144 dots per inch): enough for paper,
// and a note full of photographs stays small in memory and in the file.
constexpr qreal picturePixelsPerPoint = 2;
// Pictures larger than this (in pixels, before scaling) are not decoded at all.
constexpr qint64 maxPicturePixels = 200'000'000;
// Blocks nested deeper than this (children, cells, callouts) are outside content no editor makes;
// they are left out rather than exhausting the stack.
constexpr int maxNesting = 64;
// Sheets are printed up to this size; stored sizes beyond it are outside content.
constexpr int maxSheetRows = 1000;
constexpr int maxSheetCols = 52;
constexpr qreal smallestPicture = 40;
constexpr qreal largestAutoPictureHeight = 360;
constexpr qreal defaultSvgWidth = 240;
// Emoji print as pictures of the colour emoji font the editor shows them with: this many pixels
// high (about 500 dots per inch at the default size), each sequence drawn once per export, at most
// this many different ones (a note full of different emoji stays small in memory; the rest print
// as text).
constexpr int emojiPicturePixels = 96;
constexpr int maxEmojiPictures = 1000;
// An emoji picture is as high as its run's size times this.
constexpr qreal emojiHeightFactor = 1.2;
const char *const emojiFamily = "Noto Color Emoji";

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

QFont baseFont(qreal size) {
  QFont font(QStringLiteral("Inter"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(size);
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

QFont codeFont() {
  QFont font(QStringLiteral("Courier"));
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  font.setPointSizeF(10);
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

// The families a text run may ask for; others print in the document face.
bool knownFamily(const QString &name) {
  static const QStringList families = {QStringLiteral("Inter"), QStringLiteral("Roboto"),
                                       QStringLiteral("Lato"),  QStringLiteral("Lora"),
                                       QStringLiteral("Merriweather"), QStringLiteral("JetBrains Mono")};
  return families.contains(name);
}

// Only web and mail addresses become clickable: a note may come from anyone, and a PDF viewer
// would follow a file or script address too.
bool linkable(const QString &href) {
  const QUrl url(href);
  const QString scheme = url.scheme().toLower();
  return url.isValid() &&
         (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"));
}

const QRegularExpression &emojiRun() {
  static const QRegularExpression re(QStringLiteral(
      "[\\x{1F300}-\\x{1FAFF}\\x{2600}-\\x{27BF}\\x{1F1E6}-\\x{1F1FF}\\x{1F3FB}-\\x{1F3FF}\\x{FE0E}\\x{FE0F}\\x{200D}]+"));
  return re;
}

QString withoutInvisible(const QString &text) {
  static const QRegularExpression invisible(QStringLiteral("[\\x{FE00}-\\x{FE0F}\\x{200B}-\\x{200D}\\x{FEFF}]"));
  QString out = text;
  out.remove(invisible);
  return out;
}

// The emoji sequences of a text (start, length): each grapheme of its emoji runs, so a skin tone or
// a joined family is one picture, and a long run is as many pictures as it has emoji.
QList<std::pair<int, int>> emojiSequences(const QString &text) {
  QList<std::pair<int, int>> out;
  QRegularExpressionMatchIterator it = emojiRun().globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch match = it.next();
    const QString run = match.captured();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, run);
    qsizetype from = 0;
    while (graphemes.toNextBoundary() >= 0) {
      const qsizetype to = graphemes.position();
      // Lone variation selectors and joiners are no picture of their own.
      if (!withoutInvisible(run.mid(from, to - from)).isEmpty())
        out.append({int(match.capturedStart() + from), int(to - from)});
      from = to;
    }
  }
  return out;
}

// How a rich text is printed when its runs set nothing.
struct TextBase {
  QFont font;
  QColor color = textColor;
  bool strike = false;
};

QString deltaInsert(const Json &op) {
  if (!op.is_object()) return {};
  auto it = op.find("insert");
  if (it == op.end() || !it->is_string()) return {};
  return fromStd(it->get_ref<const std::string &>());
}

bool attrTrue(const Json &attrs, const char *key) {
  auto it = attrs.find(key);
  return it != attrs.end() && it->is_boolean() && it->get<bool>();
}

PdfRichText richText(const Json &delta, const TextBase &base) {
  PdfRichText out;
  if (!delta.is_array()) return out;
  for (const Json &op : delta) {
    QString insert = pdfSanitize(deltaInsert(op));
    if (insert.isEmpty()) continue;
    // Breaks inside a run wrap the line rather than end the paragraph.
    insert.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const Json attrs = op.contains("attributes") && op["attributes"].is_object() ? op["attributes"] : Json::object();
    QFont font = base.font;
    if (attrTrue(attrs, "bold")) font.setBold(true);
    if (attrTrue(attrs, "italic")) font.setItalic(true);
    if (auto it = attrs.find("font_size"); it != attrs.end() && it->is_number()) {
      const double size = it->get<double>() * 0.6875;
      if (std::isfinite(size) && size > 0) font.setPointSizeF(std::clamp(size, 2.0, 200.0));
    }
    const QString family = jsonString(attrs, "font_family");
    if (knownFamily(family)) font.setFamily(family);
    QTextCharFormat format;
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    format.setForeground(pdfColor(jsonString(attrs, "font_color")).value_or(base.color));
    if (const std::optional<QColor> bg = pdfColor(jsonString(attrs, "bg_color"))) format.setBackground(*bg);
    format.setFontUnderline(attrTrue(attrs, "underline"));
    format.setFontStrikeOut(base.strike || attrTrue(attrs, "strikethrough"));
    const QString href = jsonString(attrs, "href");
    const int start = int(out.text.size());
    if (!href.isEmpty() && linkable(href)) {
      // The PDF writer turns an anchor's text into a link area.
      format.setAnchor(true);
      format.setAnchorHref(href);
      out.links.append({start, int(insert.size()), href});
    }
    out.formats.append({start, int(insert.size()), format});
    for (const auto &[at, length] : emojiSequences(insert)) out.emoji.append({start + at, length, font.pointSizeF()});
    out.text += insert;
  }
  return out;
}

PdfRichText plainText(const QString &text, const TextBase &base) {
  Json delta = Json::array();
  delta.push_back(Json{{"insert", toStd(text)}});
  return richText(delta, base);
}

QString deltaPlainText(const Json &delta) {
  QString text;
  if (delta.is_array())
    for (const Json &op : delta) text += deltaInsert(op);
  return text;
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

// Fonts resolve at 72 dots per inch here, so one unit of a text layout is one point on paper.
QPaintDevice *pointDevice() {
  static QImage reference = [] {
    QImage image(1, 1, QImage::Format_ARGB32);
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    return image;
  }();
  return &reference;
}

QFont emojiFont() {
  QFont font;
  font.setFamilies({QString::fromLatin1(emojiFamily)});
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

// The emoji font at the size whose line is `height` points high, so the text beneath a picture
// takes the picture's room.
QFont emojiFontForHeight(qreal height) {
  QFont font = emojiFont();
  font.setPointSizeF(100);
  const qreal lineAt100 = QFontMetricsF(font, pointDevice()).height();
  font.setPointSizeF(std::max<qreal>(0.5, height * 100 / std::max<qreal>(1, lineAt100)));
  return font;
}

// One emoji sequence drawn by the colour emoji font: the font's whole line (ascent to descent)
// by the sequence's advance, on a transparent ground; none without the font, without a window
// system to draw text, or when the font draws nothing for it.
std::optional<QImage> rasterizeEmoji(const QString &sequence) {
  if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) return std::nullopt;
  QFont font = emojiFont();
  if (QFontInfo(font).family() != QLatin1String(emojiFamily)) return std::nullopt;
  font.setPixelSize(100);
  font.setPixelSize(std::max(1, int(std::lround(100.0 * emojiPicturePixels / QFontMetricsF(font).height()))));
  const QFontMetricsF metrics(font);
  const int width = int(std::ceil(metrics.horizontalAdvance(sequence)));
  const int height = int(std::ceil(metrics.height()));
  // A sequence the font does not join is several pictures wide; anything wider is not an emoji.
  if (width <= 0 || height <= 0 || width > height * 8) return std::nullopt;
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(0, metrics.ascent()), sequence);
  }
  for (int y = 0; y < image.height(); ++y) {
    const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(line[x]) != 0) return image;
  }
  return std::nullopt;
}

// The pictures of one export's emoji, each sequence drawn once and shared by every place it
// prints (the PDF writer then stores it once).
class EmojiPictures {
 public:
  const QImage *picture(const QString &sequence) {
    auto it = _pictures.find(sequence);
    if (it == _pictures.end()) {
      if (_pictures.size() >= maxEmojiPictures) return nullptr;
      it = _pictures.insert(sequence, rasterizeEmoji(sequence));
    }
    return it->has_value() ? &**it : nullptr;
  }

 private:
  QHash<QString, std::optional<QImage>> _pictures;
};

// An emoji of a text that prints as its picture: where it is in the text, the picture, and the
// height and ascent of the room the text leaves for it.
struct EmojiPlacement {
  int start = 0;
  int length = 0;
  QImage picture;
  qreal height = 0;
  qreal ascent = 0;
};

// The text with every emoji that has a picture set in the emoji font at the picture's height and
// made invisible (it stays in the file for search and copying); the pictures to place over it.
QList<EmojiPlacement> withEmojiPictures(PdfRichText &rich, EmojiPictures *pictures) {
  QList<EmojiPlacement> out;
  if (!pictures) return out;
  for (const PdfEmoji &emoji : rich.emoji) {
    const QImage *picture = pictures->picture(rich.text.mid(emoji.start, emoji.length));
    if (!picture) continue;
    const qreal height = emoji.size * emojiHeightFactor;
    const QFont font = emojiFontForHeight(height);
    QTextCharFormat format;
    format.setFontFamilies(font.families());
    format.setFontPointSize(font.pointSizeF());
    format.setForeground(Qt::transparent);
    rich.formats.append({emoji.start, emoji.length, format});
    out.append({emoji.start, emoji.length, *picture, height, QFontMetricsF(font, pointDevice()).ascent()});
  }
  return out;
}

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
  explicit Flow(PdfDocumentLayout &doc, EmojiPictures *emoji, bool unbounded = false)
      : _doc(doc), _emoji(emoji), _unbounded(unbounded) {
    startPage();
  }
  EmojiPictures *emoji() const { return _emoji; }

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
  void place(const PdfPage &part, QPointF offset, int level) {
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

  // Lays the text out at `width` and places its lines from the current position, breaking pages
  // between lines. `atFirstLine` sees the first line's top and height (after any page break).
  void text(PdfRichText rich, const QFont &font, qreal x, qreal width, Qt::Alignment alignment = Qt::AlignLeft,
            const std::function<void(qreal top, qreal height)> &atFirstLine = {}) {
    const QList<EmojiPlacement> emoji = withEmojiPictures(rich, _emoji);
    const std::unique_ptr<QTextLayout> layout = pdfTextLayout(rich, font, width, alignment);
    PdfTextPiece piece;
    bool open = false;
    const int count = layout->lineCount();
    for (int i = 0; i < count; ++i) {
      const QTextLine line = layout->lineAt(i);
      const qreal height = line.height();
      if (!fits(height)) {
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
  void placeEmoji(const QList<EmojiPlacement> &emoji, const QTextLine &line, qreal x) {
    const int from = line.textStart(), to = line.textStart() + line.textLength();
    for (const EmojiPlacement &placed : emoji) {
      if (placed.start < from || placed.start >= to) continue;
      const qreal a = line.cursorToX(placed.start), b = line.cursorToX(placed.start + placed.length);
      const QImage &picture = placed.picture;
      const qreal width = placed.height * picture.width() / std::max(1, picture.height());
      const qreal left = x + std::min(a, b) + (std::abs(b - a) - width) / 2;
      addImage({QRectF(left, _y + line.ascent() - placed.ascent, width, placed.height), picture, true});
    }
  }

  qreal bottom() const { return pdf_page::height - pdf_page::marginBottom; }
  bool fits(qreal height) const { return _unbounded || atPageTop() || _y + height <= bottom(); }

  void emitBox(int index, qreal until) {
    const OpenBox &box = _boxes[index];
    const QRectF rect(box.x, box.top, box.width, std::max<qreal>(0, until - box.top));
    if (box.style.fill.isValid() || box.style.border.isValid())
      page().shapes.append({PdfShape::Kind::rect, rect, box.style.fill, box.style.border, box.style.borderWidth,
                            box.style.radius, index});
    if (box.style.barWidth > 0)
      page().shapes.append({PdfShape::Kind::rect, QRectF(rect.left(), rect.top(), box.style.barWidth, rect.height()),
                            box.style.bar, QColor(), 0, 0, index});
  }

  void startPage() {
    _doc.pages.append(PdfPage{});
    _y = _unbounded ? 0 : pdf_page::marginTop;
    for (OpenBox &box : _boxes) {
      box.top = _y;
      _y += box.style.insetTop;
    }
    _pageTop = _y;
  }

  void newPage() {
    for (int i = 0; i < _boxes.size(); ++i) emitBox(i, _y);
    startPage();
  }

  PdfDocumentLayout &_doc;
  EmojiPictures *_emoji = nullptr;
  bool _unbounded = false;
  QList<OpenBox> _boxes;
  qreal _y = 0;
  qreal _pageTop = 0;
};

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

// The lowest edge of what a laid-out part holds.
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

// `to` moved up to the top of any line of text, picture or drawing that it would cut in two (one
// higher than the whole band from `from` stays cut; pictures are made to fit a page).
qreal pdfCutBetweenLines(const QList<const PdfPage *> &parts, qreal from, qreal to) {
  qreal cut = to;
  const auto keepWhole = [&](qreal top, qreal bottom) {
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

// Whether a picture or drawing that starts in the band [from, to) reaches below it.
bool pdfCutsPicture(const QList<const PdfPage *> &parts, qreal from, qreal to) {
  const auto cut = [&](const QRectF &rect) { return rect.top() >= from && rect.top() < to && rect.bottom() > to + 0.01; };
  for (const PdfPage *part : parts) {
    for (const PdfImage &image : part->images)
      if (cut(image.rect)) return true;
    for (const PdfDrawing &drawing : part->drawings)
      if (cut(drawing.rect)) return true;
  }
  return false;
}

// What of a laid-out part lies in the band [from, to): lines of text and pictures by their top,
// rectangles cut to the band (a box goes on over the band's edge). The last band takes all that
// is left.
PdfPage pdfBand(const PdfPage &part, qreal from, qreal to, bool last) {
  const auto inBand = [from, to, last](qreal top) { return top >= from && (last || top < to); };
  PdfPage band;
  for (const PdfShape &shape : part.shapes) {
    if (shape.kind == PdfShape::Kind::rect) {
      PdfShape cut = shape;
      cut.rect.setTop(std::max(shape.rect.top(), from));
      if (!last) cut.rect.setBottom(std::min(shape.rect.bottom(), to));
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
    _flow.text(plainText(text, {font}), font, frame.x, frame.width);
    _flow.advance(6);
    _flow.ensure(1);
    // A 0.5 pt line in a band 1 pt high.
    _flow.addShape({PdfShape::Kind::rect, QRectF(frame.x, _flow.y() + 0.25, frame.width, 0.5), ruleColor});
    _flow.advance(1 + 14);
  }

  // A list of sibling blocks with the running number of their numbered items. Inside table cells
  // numbered items keep their stored number.
  void blocks(const Json &list, const Frame &frame, int depth, bool tight) {
    if (_nesting >= maxNesting) return;
    ++_nesting;
    int counter = 0;
    for (const Json &child : list) {
      if (!child.is_object()) continue;
      if (jsonString(child, "type") == QLatin1String("numbered_list")) {
        counter = counter != 0 ? counter + 1 : wholeNumber(dataOf(child), "number").value_or(1);
        block(child, frame, depth, _inCell ? std::nullopt : std::optional<int>(counter), tight);
      } else {
        block(child, frame, depth, std::nullopt, tight);
        counter = 0;
      }
    }
    --_nesting;
  }

 private:
  void block(const Json &node, const Frame &frame, int depth, std::optional<int> number, bool tight) {
    const QString type = jsonString(node, "type");
    const Json &data = dataOf(node);
    const qreal indent = std::min(indentStep * depth, std::max<qreal>(0, frame.width - minTextWidth));
    const qreal x = frame.x + indent;
    const qreal width = frame.width - indent;
    // Alignment is kept only inside table cells.
    const Qt::Alignment align = _inCell ? alignmentOf(jsonString(data, "align")) : Qt::AlignLeft;
    int childDepth = depth + 1;
    bool withChildren = true;
    Spacing spacing = standardSpacing(tight);
    if (type == QLatin1String("heading")) {
      const int level = wholeNumber(data, "level").value_or(1);
      spacing = headingSpacing(level, tight);
      QFont font = baseFont(headingSize(level));
      font.setBold(true);
      QColor color = textColor;
      if (level >= 1 && level <= 4 && _style.headingColors.contains(level))
        color = QColor::fromRgba(_style.headingColors.value(level));
      _flow.space(spacing.top);
      _flow.text(richText(deltaOf(node), {font, color}), font, x, width, align);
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
      _flow.text(richText(deltaOf(node), {font, quoteColor}), font, x + box.insetLeft, width - box.insetLeft);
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
      markerRow(type, node, number, x, width);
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
      _flow.text(richText(deltaOf(node), {font}), font, x, width, align);
    }
    _flow.space(spacing.bottom);
    if (withChildren) blocks(childrenOf(node), frame, childDepth, tight);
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

  void markerRow(const QString &type, const Json &node, std::optional<int> number, qreal x, qreal width) {
    const Json &data = dataOf(node);
    const bool todo = type == QLatin1String("todo_list");
    const bool checked = todo && attrTrue(data, "checked");
    TextBase base{baseFont(11)};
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

  // A marker in a 20 pt cell and the text beside it.
  void markerLine(Marker marker, const QString &label, bool checked, const PdfRichText &text, qreal x, qreal width) {
    const QFont font = baseFont(11);
    auto place = [&](qreal top, qreal) {
      if (marker == Marker::bullet) {
        _flow.addShape({PdfShape::Kind::ellipse, QRectF(x, top + 5, 4, 4), markerColor});
      } else if (marker == Marker::number) {
        placeLine(plainText(label, {font, markerColor}), font, QPointF(x, top), markerCell * 3, Qt::AlignLeft);
      } else {
        checkbox(QPointF(x, top), checked);
      }
    };
    _flow.text(text, font, x + markerCell, std::max<qreal>(1, width - markerCell), Qt::AlignLeft, place);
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
      if (const std::optional<QByteArray> bytes = fetch(path)) {
        const auto printedWidth = [wanted](QSizeF natural) { return pictureWidth(natural, wanted); };
        if (const std::optional<Picture> read = readPicture(*bytes, printedWidth)) {
          // Never drawn larger than its natural size of a point per pixel.
          const qreal printed = std::min(printedWidth(read->natural), read->natural.width());
          const QSizeF size(printed, printed * read->natural.height() / std::max<qreal>(1, read->natural.width()));
          picture(read->image, size, x, width, alignment);
          return;
        }
        // A picture no decoder reads prints as its card: the rest of the note still gets out.
      }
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

  // The stored drawing of a diagram block, as the editor shows it; false when there is none that
  // belongs to the block's source (the block then prints as its code).
  bool diagram(const Json &data, qreal x, qreal width) {
    if (jsonString(data, "language") != QLatin1String("mermaid")) return false;
    const QString source = deltaPlainText(data.contains("delta") && data["delta"].is_array() ? data["delta"] : Json());
    if (source.trimmed().isEmpty()) return false;
    const QString svg = jsonString(data, "mermaid_svg");
    if (svg.isEmpty() || jsonString(data, "mermaid_svg_code") != source) return false;
    const std::optional<QImage> image = rasterizeSvgImage(svg.toUtf8());
    if (!image) return false;
    const QSizeF logical = QSizeF(image->size()) / 3.0;
    const qreal printed = pictureWidth(logical, std::nullopt);
    QImage scaled = *image;
    if (scaled.width() > printed * picturePixelsPerPoint)
      scaled = scaled.scaledToWidth(int(std::ceil(printed * picturePixelsPerPoint)), Qt::SmoothTransformation);
    picture(scaled, QSizeF(printed, printed * logical.height() / std::max<qreal>(1, logical.width())), x, width,
            Qt::AlignHCenter);
    return true;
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
          const qreal printed = std::min({logicalWidth, qreal(500), width});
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

void collectPicturePaths(const Json &node, QStringList &paths, QSet<QString> &seen, int nesting) {
  if (!node.is_object() || nesting > maxNesting + 8) return;
  if (jsonString(node, "type") == QLatin1String("attachment")) {
    const Json &data = dataOf(node);
    const QString path = jsonString(data, "storage_path");
    if (jsonString(data, "mime").startsWith(QLatin1String("image/")) && !path.isEmpty() && !seen.contains(path)) {
      seen.insert(path);
      paths.append(path);
    }
  }
  for (const Json &child : childrenOf(node)) collectPicturePaths(child, paths, seen, nesting + 1);
}

}  // namespace detail_pdf_layout


std::unique_ptr<QTextLayout> pdfTextLayout(const PdfRichText &text, const QFont &font, qreal width,
                                           Qt::Alignment alignment) {
  auto layout = std::make_unique<QTextLayout>(text.text, font, detail_pdf_layout::pointDevice());
  QTextOption option(alignment);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setUseDesignMetrics(true);
  option.setTabStopDistance(QFontMetricsF(font, detail_pdf_layout::pointDevice()).horizontalAdvance(QLatin1Char(' ')) * 4);
  layout->setTextOption(option);
  layout->setFormats(text.formats);
  layout->beginLayout();
  for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine())
    line.setLineWidth(std::max<qreal>(1, width));
  layout->endLayout();
  return layout;
}

QRectF PdfTextPiece::bounds() const {
  if (lineTops.isEmpty()) return QRectF(origin, QSizeF(width, 0));
  return QRectF(origin, QSizeF(width, lineTops.last() + lineHeights.last()));
}

std::optional<QColor> pdfColor(const QString &text) {
  if (text.isEmpty()) return std::nullopt;
  QString hex = text;
  if (const qsizetype at = hex.indexOf(QLatin1String("0x")); at >= 0) hex.remove(at, 2);
  if (const qsizetype at = hex.indexOf(QLatin1Char('#')); at >= 0) hex.remove(at, 1);
  if (hex.size() == 6) hex.prepend(QLatin1String("FF"));
  if (hex.isEmpty() || hex.size() > 8) return std::nullopt;
  bool ok = false;
  const uint argb = hex.toUInt(&ok, 16);
  if (!ok) return std::nullopt;
  return QColor::fromRgba(argb);
}

QString pdfSanitize(const QString &text) {
  namespace d = detail_pdf_layout;
  QString out;
  qsizetype from = 0;
  QRegularExpressionMatchIterator it = d::emojiRun().globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch match = it.next();
    out += d::withoutInvisible(text.mid(from, match.capturedStart() - from));
    out += match.captured();
    from = match.capturedEnd();
  }
  out += d::withoutInvisible(text.mid(from));
  return out;
}

QStringList pdfAttachmentPaths(const Json &document) {
  QStringList paths;
  QSet<QString> seen;
  detail_pdf_layout::collectPicturePaths(document, paths, seen, 0);
  return paths;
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
