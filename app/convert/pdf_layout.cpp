#include "app/convert/pdf_layout.h"

#include <QFontMetricsF>
#include <QRegularExpression>
#include <QTextCharFormat>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <QImage>
#include <functional>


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

constexpr qreal lineGap = 2.5;
constexpr qreal indentStep = 18;
constexpr qreal markerCell = 20;
// Deeply nested content keeps at least this much width for its text.
constexpr qreal minTextWidth = 120;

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
  explicit Flow(PdfDocumentLayout &doc) : _doc(doc) { startPage(); }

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
  void addShape(PdfShape shape) {
    shape.level = std::max(shape.level, int(_boxes.size()));
    page().shapes.append(shape);
  }

  // Lays the text out at `width` and places its lines from the current position, breaking pages
  // between lines. `atFirstLine` sees the first line's top and height (after any page break).
  void text(const PdfRichText &rich, const QFont &font, qreal x, qreal width, Qt::Alignment alignment = Qt::AlignLeft,
            const std::function<void(qreal top, qreal height)> &atFirstLine = {}) {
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

  qreal bottom() const { return pdf_page::height - pdf_page::marginBottom; }
  bool fits(qreal height) const { return atPageTop() || _y + height <= bottom(); }
  bool atPageTop() const { return _y <= _pageTop + 0.001; }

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
    _y = pdf_page::marginTop;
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
  QList<OpenBox> _boxes;
  qreal _y = 0;
  qreal _pageTop = 0;
};

struct Frame {
  qreal x = pdf_page::marginLeft;
  qreal width = pdf_page::contentWidth;
};

class Renderer {
 public:
  Renderer(Flow &flow, const PdfExportStyle &style) : _flow(flow), _style(style) {}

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

  // A list of sibling blocks with the running number of their numbered items.
  void blocks(const Json &list, const Frame &frame, int depth, bool tight) {
    int counter = 0;
    for (const Json &child : list) {
      if (!child.is_object()) continue;
      if (jsonString(child, "type") == QLatin1String("numbered_list")) {
        counter = counter != 0 ? counter + 1 : wholeNumber(dataOf(child), "number").value_or(1);
        block(child, frame, depth, counter, tight);
      } else {
        block(child, frame, depth, std::nullopt, tight);
        counter = 0;
      }
    }
  }

 private:
  void block(const Json &node, const Frame &frame, int depth, std::optional<int> number, bool tight) {
    const QString type = jsonString(node, "type");
    const Json &data = dataOf(node);
    const qreal indent = std::min(indentStep * depth, std::max<qreal>(0, frame.width - minTextWidth));
    const qreal x = frame.x + indent;
    const qreal width = frame.width - indent;
    int childDepth = depth + 1;
    bool withChildren = true;
    Spacing spacing = standardSpacing(tight);
    _flow.space(0);
    if (type == QLatin1String("heading")) {
      const int level = wholeNumber(data, "level").value_or(1);
      spacing = headingSpacing(level, tight);
      QFont font = baseFont(headingSize(level));
      font.setBold(true);
      QColor color = textColor;
      if (level >= 1 && level <= 4 && _style.headingColors.contains(level))
        color = QColor::fromRgba(_style.headingColors.value(level));
      _flow.space(spacing.top);
      _flow.text(richText(deltaOf(node), {font, color}), font, x, width);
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
      codeBox(deltaPlainText(deltaOf(node)), x, width);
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
      _flow.text(richText(deltaOf(node), {font}), font, x, width);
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

  void markerRow(const QString &type, const Json &node, std::optional<int> number, qreal x, qreal width) {
    const Json &data = dataOf(node);
    const bool todo = type == QLatin1String("todo_list");
    const bool checked = todo && attrTrue(data, "checked");
    const QFont font = baseFont(11);
    TextBase base{font};
    if (checked) {
      base.color = dimColor;
      base.strike = true;
    }
    auto marker = [&](qreal top, qreal) {
      if (type == QLatin1String("bulleted_list")) {
        _flow.addShape({PdfShape::Kind::ellipse, QRectF(x, top + 5, 4, 4), markerColor});
      } else if (type == QLatin1String("numbered_list")) {
        const std::optional<int> shown = number ? number : wholeNumber(data, "number");
        const QString label = (shown ? QString::number(*shown) : QStringLiteral("–")) + QLatin1Char('.');
        placeLine(plainText(label, {font, markerColor}), font, QPointF(x, top), markerCell * 3, Qt::AlignLeft);
      } else {
        checkbox(QPointF(x, top), checked);
      }
    };
    _flow.text(richText(deltaOf(node), base), font, x + markerCell, std::max<qreal>(1, width - markerCell),
               Qt::AlignLeft, marker);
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

  Flow &_flow;
  const PdfExportStyle &_style;
};

}  // namespace detail_pdf_layout

std::unique_ptr<QTextLayout> pdfTextLayout(const PdfRichText &text, const QFont &font, qreal width,
                                           Qt::Alignment alignment) {
  // Fonts resolve at 72 dots per inch, so one unit of the layout is one point on paper.
  static QImage reference = [] {
    QImage image(1, 1, QImage::Format_ARGB32);
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    return image;
  }();
  auto layout = std::make_unique<QTextLayout>(text.text, font, &reference);
  QTextOption option(alignment);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setUseDesignMetrics(true);
  option.setTabStopDistance(QFontMetricsF(font, &reference).horizontalAdvance(QLatin1Char(' ')) * 4);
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

PdfDocumentLayout layoutNotePdf(const Json &document, const QString &title, const PdfExportStyle &style) {
  namespace d = detail_pdf_layout;
  PdfDocumentLayout doc;
  doc.pageSize = QSizeF(pdf_page::width, pdf_page::height);
  d::Flow flow(doc);
  d::Renderer renderer(flow, style);
  if (!title.trimmed().isEmpty()) renderer.title(title);
  renderer.blocks(d::childrenOf(document), d::Frame{}, 0, false);
  return doc;
}
