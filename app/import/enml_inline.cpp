/*
 * Inline content becomes an array of inserts, each holding one text and the marks in force at that
 * point. Marks travel down the recursion: walk copies what the parent had, lets
 * enmlApplyInlineAttrs add to the copy and hands it to the children, so nothing leaks to siblings.
 * Elements are read by name and through the string enmlStyle returns, which the colour and font
 * helpers search with patterns that expect no blanks. Callers start from a single element with
 * enmlInlineDelta or from a loose run of nodes with enmlWalkInlineNodes, and may trim the result
 * afterwards.
 */
#include "app/import/enml_inline.h"

#include <QRegularExpression>
#include <cmath>

#include "app/convert/safe_links.h"

namespace detail_enml_inline {

// Pads to two digits, so 10 gives "0A". Callers pass 0 to 255; a larger value would give a third
// digit and shift the whole colour.
QString hex2(int v) { return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper(); }

void walk(const HtmlNode &node, const Json &marks, Json &delta);

void walkChildren(const HtmlNode &element, const Json &marks, Json &delta) {
  for (const HtmlNode &child : element.children()) walk(child, marks, delta);
}

// An insert without marks gets no "attributes" key at all, and empty text gives no insert.
void walk(const HtmlNode &node, const Json &marks, Json &delta) {
  if (node.isText()) {
    if (node.textValue().isEmpty()) return;
    Json insert{{"insert", toStd(node.textValue())}};
    if (!marks.empty()) insert["attributes"] = marks;
    delta.push_back(std::move(insert));
    return;
  }
  const QString &name = node.tag();
  // listToNodes converts the lists inside an item itself, so walking them here would put their
  // text in the document twice.
  if (name == QLatin1String("ul") || name == QLatin1String("ol") || name == QLatin1String("en-media")) return;
  if (name == QLatin1String("br")) {
    // This blank carries no attributes, even inside a marked element.
    delta.push_back(Json{{"insert", " "}});
    return;
  }
  // The copy limits the marks added next to this subtree: in "<b>a</b>c" the "c" still gets the
  // marks of the parent.
  Json own = marks;
  enmlApplyInlineAttrs(node, own);
  walkChildren(node, own, delta);
}

}  // namespace detail_enml_inline

// Removing the blanks lets fixed strings do as tests: "Font-Weight: bold" is found as
// "font-weight:bold" and the family "Fira Code" as "firacode". Only the space character goes; tabs
// and line ends stay. No style attribute gives an empty string.
QString enmlStyle(const HtmlNode &element) {
  const QString *style = enmlAttribute(element, "style");
  if (!style) return {};
  QString out = style->toLower();
  out.remove(QLatin1Char(' '));
  return out;
}

// Tries hex digits, then rgb() or rgba(), then the table of names; anything else gives none, and
// callers then set no colour.
std::optional<QString> cssColorToArgb(const QString &css) {
  using detail_enml_inline::hex2;
  const QString text = css.trimmed().toLower();
  static const QRegularExpression hex(QStringLiteral("^#([0-9a-f]{3,8})$"));
  if (const QRegularExpressionMatch m = hex.match(text); m.hasMatch()) {
    QString digits = m.captured(1);
    // Short forms double each digit: "#f80" becomes "ff8800" and gives "0xFFFF8800". Four digits
    // become eight and go on to the alpha case below; five or seven digits end as none.
    if (digits.size() == 3 || digits.size() == 4) {
      QString doubled;
      for (QChar c : digits) doubled += QString(2, c);
      digits = doubled;
    }
    if (digits.size() == 6) return QStringLiteral("0xFF") + digits.toUpper();
    // CSS writes alpha last and the result needs it first: "#11223380" gives "0x80112233".
    if (digits.size() == 8) return QStringLiteral("0x") + (digits.mid(6, 2) + digits.left(6)).toUpper();
    return std::nullopt;
  }
  static const QRegularExpression rgb(
      QStringLiteral(R"(rgba?\(\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*(?:,\s*([\d.]+)\s*)?\))"));
  if (const QRegularExpressionMatch m = rgb.match(text); m.hasMatch()) {
    auto channel = [&](int i) {
      bool ok = false;
      // Six digits are enough to exceed 255 and can't overflow: "9999999999" is read as 999999 and
      // clamped to 255.
      const qlonglong v = m.captured(i).left(6).toLongLong(&ok);
      return ok ? int(std::clamp<qlonglong>(v, 0, 255)) : 255;
    };
    int alpha = 255;
    if (m.capturedLength(4) > 0) {
      bool ok = false;
      double a = m.captured(4).toDouble(&ok);
      if (!ok || !std::isfinite(a)) a = 1;
      // An alpha of 0.5 gives 127.5, rounded to 128, so "rgba(255,0,0,0.5)" becomes "0x80FF0000".
      // Text that is no number, such as "1.2.3", counted as 1 above.
      alpha = int(std::clamp(std::round(a * 255), 0.0, 255.0));
    }
    return QStringLiteral("0x") + hex2(alpha) + hex2(channel(1)) + hex2(channel(2)) + hex2(channel(3));
  }
  static const QHash<QString, QString> named{
      {"red", "0xFFFF0000"},    {"green", "0xFF008000"},  {"blue", "0xFF0000FF"},   {"black", "0xFF000000"},
      {"white", "0xFFFFFFFF"},  {"yellow", "0xFFFFFF00"}, {"orange", "0xFFFFA500"}, {"purple", "0xFF800080"},
      {"gray", "0xFF808080"},   {"grey", "0xFF808080"},   {"silver", "0xFFC0C0C0"}, {"maroon", "0xFF800000"},
      {"navy", "0xFF000080"},   {"teal", "0xFF008080"},   {"olive", "0xFF808000"},  {"lime", "0xFF00FF00"},
      {"aqua", "0xFF00FFFF"},   {"fuchsia", "0xFFFF00FF"}};
  if (auto it = named.constFind(text); it != named.cend()) return *it;
  return std::nullopt;
}

std::optional<QString> enmlParseColor(const QString &style) {
  // The character before "color:" may not be a hyphen or a word character, so in
  // "background-color:red;color:blue" the match is blue.
  static const QRegularExpression color(QStringLiteral(R"((?:^|[^-\w])color:([^;]+))"));
  const QRegularExpressionMatch m = color.match(style);
  return m.hasMatch() ? cssColorToArgb(m.captured(1)) : std::nullopt;
}

std::optional<QString> enmlParseBackgroundColor(const QString &style) {
  static const QRegularExpression color(QStringLiteral("background-color:([^;]+)"));
  const QRegularExpressionMatch m = color.match(style);
  return m.hasMatch() ? cssColorToArgb(m.captured(1)) : std::nullopt;
}

std::optional<QString> enmlMapFontFamily(const QString &style) {
  static const QRegularExpression enFamily(QStringLiteral("--en-fontfamily:([a-z-]+)"));
  static const QRegularExpression family(QStringLiteral("font-family:([^;]+)"));
  // Both properties are searched as one text, so either can decide; a property that is absent adds
  // nothing.
  const QString joined = (enFamily.match(style).captured(1) + QLatin1Char(' ') + family.match(style).captured(1));
  if (joined.trimmed().isEmpty()) return std::nullopt;
  auto any = [&](std::initializer_list<const char *> words) {
    for (const char *w : words)
      if (joined.contains(QLatin1String(w))) return true;
    return false;
  };
  if (any({"mono", "firacode", "consolas", "courier", "jetbrains"})) return QStringLiteral("JetBrains Mono");
  // This test has to come before the next one, since "sans-serif" also contains "serif" and would
  // be mapped to Lora.
  if (any({"sans-serif", "sansserif"})) return std::nullopt;
  if (any({"serif", "slab", "zilla", "georgia", "times", "merriweather", "lora"})) return QStringLiteral("Lora");
  return std::nullopt;
}

// Marks are set or overwritten here, never removed: "font-weight:normal" inside a bold element
// leaves the text bold. As the style is read last, its colour replaces the one from a font
// element's "color" attribute.
void enmlApplyInlineAttrs(const HtmlNode &element, Json &marks) {
  const QString &name = element.tag();
  if (name == QLatin1String("b") || name == QLatin1String("strong")) marks["bold"] = true;
  else if (name == QLatin1String("i") || name == QLatin1String("em")) marks["italic"] = true;
  else if (name == QLatin1String("u")) marks["underline"] = true;
  else if (name == QLatin1String("s") || name == QLatin1String("strike") || name == QLatin1String("del"))
    marks["strikethrough"] = true;
  else if (name == QLatin1String("code")) marks["code"] = true;
  else if (name == QLatin1String("sup")) marks["superscript"] = true;
  else if (name == QLatin1String("sub")) marks["subscript"] = true;
  else if (name == QLatin1String("a")) {
    // Links between notes of the other app lead nowhere here, and active schemes never become
    // clickable: the text stays either way.
    const QString *href = enmlAttribute(element, "href");
    if (href && !href->isEmpty() && !href->startsWith(QLatin1String("evernote:"), Qt::CaseInsensitive) &&
        isSafeLink(*href))
      marks["href"] = toStd(*href);
  } else if (name == QLatin1String("font")) {
    const QString *color = enmlAttribute(element, "color");
    if (color && !color->trimmed().isEmpty())
      if (auto argb = cssColorToArgb(*color)) marks["font_color"] = toStd(*argb);
  }
  const QString style = enmlStyle(element);
  if (style.isEmpty()) return;
  // Weights from 600 up count as bold; 500 does not.
  static const QRegularExpression heavy(QStringLiteral(R"(font-weight:\s*[6-9]\d\d)"));
  if (style.contains(QLatin1String("font-weight:bold")) || heavy.match(style).hasMatch()) marks["bold"] = true;
  if (style.contains(QLatin1String("font-style:italic"))) marks["italic"] = true;
  if (style.contains(QLatin1String("text-decoration:underline")) ||
      style.contains(QLatin1String("text-decoration-line:underline")))
    marks["underline"] = true;
  // Searched without its property name, because "text-decoration: underline line-through" loses
  // its blanks and becomes "underlineline-through", which still meets both this test and the
  // underline one.
  if (style.contains(QLatin1String("line-through"))) marks["strikethrough"] = true;
  if (auto color = enmlParseColor(style)) marks["font_color"] = toStd(*color);
  if (auto color = enmlParseBackgroundColor(style)) marks["bg_color"] = toStd(*color);
  // Only pixel sizes give a mark; "12pt" or "1.5em" leaves the size of the enclosing element in
  // force.
  static const QRegularExpression size(QStringLiteral(R"(font-size:([\d.]+)px)"));
  if (const QRegularExpressionMatch m = size.match(style); m.hasMatch()) {
    bool ok = false;
    const double px = m.captured(1).toDouble(&ok);
    if (ok && std::isfinite(px) && px > 0) marks["font_size"] = px;
  }
  if (auto family = enmlMapFontFamily(style)) marks["font_family"] = toStd(*family);
}

void enmlWalkInlineNodes(const std::vector<const HtmlNode *> &nodes, const Json &marks, Json &delta) {
  for (const HtmlNode *node : nodes) detail_enml_inline::walk(*node, marks, delta);
}

// The element itself is not walked, only its children. Its own marks are therefore applied first,
// so that a colour set on a heading or list item reaches the text.
Json enmlInlineDelta(const HtmlNode &element) {
  Json marks = Json::object();
  enmlApplyInlineAttrs(element, marks);
  Json delta = Json::array();
  detail_enml_inline::walkChildren(element, marks, delta);
  return delta;
}

// An insert with nothing but white space is erased and its neighbour is tried next: " ", " a ", "
// " ends as the single insert "a". White space between two inserts that stay is kept, as are their
// attributes. A delta that is blank throughout comes back as an empty array.
Json enmlTrimEdgeWhitespace(Json delta) {
  while (!delta.empty()) {
    QString text = fromStd(delta.front().value("insert", std::string()));
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace()) ++i;
    text.remove(0, i);
    if (!text.isEmpty()) {
      delta.front()["insert"] = toStd(text);
      break;
    }
    delta.erase(delta.begin());
  }
  while (!delta.empty()) {
    QString text = fromStd(delta.back().value("insert", std::string()));
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace()) --end;
    text.truncate(end);
    if (!text.isEmpty()) {
      delta.back()["insert"] = toStd(text);
      break;
    }
    delta.erase(delta.size() - 1);
  }
  return delta;
}

// Other values, such as "start", give the empty map, which callers can pass on or add keys to
// without a test.
Json enmlAlignExtra(const HtmlNode &element) {
  static const QRegularExpression align(QStringLiteral(R"(text-align:(\w+))"));
  const QString value = align.match(enmlStyle(element)).captured(1);
  if (value == QLatin1String("center") || value == QLatin1String("right") || value == QLatin1String("left") ||
      value == QLatin1String("justify"))
    return Json{{"align", toStd(value)}};
  return Json::object();
}
