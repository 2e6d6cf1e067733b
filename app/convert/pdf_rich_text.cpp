#include "app/convert/pdf_rich_text.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QTextCharFormat>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "engine/editor/block_component/rich_text/long_run_wrap.h"

namespace detail_pdf_rich_text {

// Emoji print as pictures of the colour emoji font the editor shows them with: a line of 48 pixels
// drawn at three device pixels per pixel (about 800 dots per inch at the default size), each
// sequence drawn once per export, at most this many different ones (a note full of different
// emoji stays small in memory; the rest print as text).
constexpr int emojiPicturePixels = 48 * 3;
constexpr int maxEmojiPictures = 1000;
// An emoji picture is as high as its run's size times this.
constexpr qreal emojiHeightFactor = 1.2;
const char *const emojiFamily = "Noto Color Emoji";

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

// Every character shown as an emoji by default (⭐, ⏰, ⌛ among them, outside the emoji blocks)
// and the emoji blocks, with the selectors, joiners and skin tones that belong to a sequence.
const QRegularExpression &emojiRun() {
  static const QRegularExpression re(QStringLiteral(
      "[\\p{Emoji_Presentation}\\x{1F300}-\\x{1FAFF}\\x{2600}-\\x{27BF}\\x{1F1E6}-\\x{1F1FF}\\x{1F3FB}-\\x{1F3FF}"
      "\\x{FE0E}\\x{FE0F}\\x{200D}]+"));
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

QString deltaInsert(const Json &op) {
  if (!op.is_object()) return {};
  auto it = op.find("insert");
  if (it == op.end() || !it->is_string()) return {};
  return fromStd(it->get_ref<const std::string &>());
}

// Scripts that read the same with each character's own glyph: punctuation, digits and symbols,
// Latin, Greek and Cyrillic letters.
bool readsUnshaped(char32_t codePoint) {
  switch (QChar::script(codePoint)) {
    case QChar::Script_Common:
    case QChar::Script_Latin:
    case QChar::Script_Greek:
    case QChar::Script_Cyrillic:
      return true;
    default:
      return false;
  }
}

// The body font swaps "(", ")", ":", "+", "–" next to capitals and digits for forms of its own
// that stand for no character, so a PDF reader would find and copy nothing there. Text of the
// scripts above is set with each character's own glyph; other scripts (joined Arabic, marks) and
// emoji sequences keep their shaping.
void setUnshaped(PdfRichText &rich) {
  QTextCharFormat unshaped;
  unshaped.setFontStyleStrategy(QFont::PreferNoShaping);
  QList<QTextLayout::FormatRange> ranges;
  auto emoji = rich.emoji.cbegin();
  qsizetype start = -1;
  for (qsizetype i = 0; i <= rich.text.size();) {
    bool simple = false;
    qsizetype next = i + 1;
    if (i < rich.text.size()) {
      while (emoji != rich.emoji.cend() && emoji->start + emoji->length <= i) ++emoji;
      const QChar c = rich.text.at(i);
      const bool pair = c.isHighSurrogate() && i + 1 < rich.text.size() && rich.text.at(i + 1).isLowSurrogate();
      next = i + (pair ? 2 : 1);
      const bool inEmoji = emoji != rich.emoji.cend() && emoji->start <= i;
      simple = !inEmoji && readsUnshaped(pair ? QChar::surrogateToUcs4(c, rich.text.at(i + 1)) : c.unicode());
    }
    if (simple && start < 0) start = i;
    if (!simple && start >= 0) {
      ranges.append({int(start), int(i - start), unshaped});
      start = -1;
    }
    i = next;
  }
  rich.formats += ranges;
}

bool attrTrue(const Json &attrs, const char *key) {
  auto it = attrs.find(key);
  return it != attrs.end() && it->is_boolean() && it->get<bool>();
}

PdfRichText richText(const Json &delta, const TextBase &base) {
  PdfRichText out;
  out.direction = base.direction;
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
  setUnshaped(out);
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

const QImage *EmojiPictures::picture(const QString &sequence) {
  auto it = _pictures.find(sequence);
  if (it == _pictures.end()) {
    if (_pictures.size() >= maxEmojiPictures) return nullptr;
    it = _pictures.insert(sequence, rasterizeEmoji(sequence));
  }
  return it->has_value() ? &**it : nullptr;
}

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

}  // namespace detail_pdf_rich_text

std::unique_ptr<QTextLayout> pdfTextLayout(const PdfRichText &text, const QFont &font, qreal width,
                                           Qt::Alignment alignment) {
  auto layout = std::make_unique<QTextLayout>(text.text, font, detail_pdf_rich_text::pointDevice());
  // A text layout keeps "left" on the left; text that runs from the right starts at the right edge
  // unless an edge is asked for.
  Qt::Alignment visual = alignment;
  if (text.direction == Qt::RightToLeft && (alignment & Qt::AlignLeft) && !(alignment & Qt::AlignAbsolute))
    visual = (alignment & ~Qt::AlignLeft) | Qt::AlignRight;
  QTextOption option(visual);
  option.setTextDirection(text.direction);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setUseDesignMetrics(true);
  option.setTabStopDistance(QFontMetricsF(font, detail_pdf_rich_text::pointDevice()).horizontalAdvance(QLatin1Char(' ')) * 4);
  layout->setTextOption(option);
  layout->setFormats(text.formats);
  const QList<UnbreakableRun> runs = longUnbreakableRuns(text.text);
  const qreal lineWidth = std::max<qreal>(1, width);
  layout->beginLayout();
  while (createWrappedLine(*layout, lineWidth, runs).isValid()) {
  }
  layout->endLayout();
  return layout;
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
  namespace d = detail_pdf_rich_text;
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
