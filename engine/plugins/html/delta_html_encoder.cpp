/*
 * Turns the text inserts of a delta into HTML nodes. The number of attributes picks the form: a
 * single one becomes a tag such as "strong", while several become one "span" with a CSS style. A
 * link always takes its own path, so that the "a" element is outermost. Each resulting node then
 * has its line feeds replaced by "br" elements before it joins the output. The encoder holds no
 * state, so one shared instance serves all callers.
 */
#include "engine/plugins/html/delta_html_encoder.h"

#include <QColor>
#include <QStringList>
#include <optional>

#include "engine/core/document/delta.h"
#include "engine/editor/color/color_extension.h"

namespace detail_delta_html_encoder {

// Only a JSON boolean true counts; a missing key, the number 1 or the text "true" does not.
bool isTrue(const Attributes &attributes, const char *key) {
  auto it = attributes.find(key);
  return it != attributes.end() && it->is_boolean() && it->get<bool>();
}

// A missing or non-string value gives no colour, so callers can test and read in one step.
std::optional<QColor> colorOf(const Attributes &attributes, const char *key) {
  auto it = attributes.find(key);
  if (it == attributes.end() || !it->is_string()) return std::nullopt;
  return tryToColor(fromStd(it->get_ref<const std::string &>()));
}

// A value that is not a string is written as its JSON text, so the number 5 gives "5".
QString textOf(const Json &value) {
  return value.is_string() ? fromStd(value.get_ref<const std::string &>()) : fromStd(value.dump());
}

HtmlNode wrap(const char *tag, std::vector<HtmlNode> children, std::vector<HtmlNode::Attribute> attributes = {}) {
  return HtmlNode::element(QLatin1String(tag), std::move(attributes), std::move(children));
}

// The nodes with each line feed inside a text written as a `br`: the serialiser drops line feeds,
// and a line break of the note would otherwise join two words.
void appendWithBreaks(std::vector<HtmlNode> &out, HtmlNode node) {
  if (!node.isText()) {
    // The children go into a new list because one text can become several siblings; the recursion
    // reaches texts at every depth.
    std::vector<HtmlNode> children;
    for (HtmlNode &child : node.children()) appendWithBreaks(children, std::move(child));
    node.children() = std::move(children);
    out.push_back(std::move(node));
    return;
  }
  const QStringList lines = node.textValue().split(QLatin1Char('\n'));
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (i > 0) out.push_back(HtmlNode::element(QStringLiteral("br")));
    // Empty pieces add no text: "a\n\nb" gives "a", br, br, "b". A text that is empty as a whole
    // is kept, so its element does not lose its child.
    if (!lines.at(i).isEmpty() || lines.size() == 1) out.push_back(HtmlNode::text(lines.at(i)));
  }
}

}  // namespace detail_delta_html_encoder

const DeltaHTMLEncoder &deltaHTMLEncoder() {
  static const DeltaHTMLEncoder encoder;
  return encoder;
}

std::vector<HtmlNode> DeltaHTMLEncoder::convert(const Delta &delta) const {
  std::vector<HtmlNode> out;
  for (const TextOperation &op : delta) {
    // Operations other than inserts carry no text and are skipped.
    if (op.isInsert())
      detail_delta_html_encoder::appendWithBreaks(out, convertTextInsertToDomNode(op.text(), op.attributes()));
  }
  return out;
}

HtmlNode DeltaHTMLEncoder::convertTextInsertToDomNode(const QString &text, const Attributes &attributes) const {
  if (!attributes.is_object()) return HtmlNode::text(text);
  // An empty object also takes the path for several attributes and ends as a "span" without a
  // style.
  if (attributes.size() == 1) return convertSingleAttributeTextInsertToDomNode(text, attributes);
  return convertMultipleAttributeTextInsertToDomNode(text, attributes);
}

HtmlNode DeltaHTMLEncoder::convertSingleAttributeTextInsertToDomNode(const QString &text,
                                                                     const Attributes &attributes) const {
  namespace dh = detail_delta_html_encoder;
  auto href = attributes.find("href");
  if (href != attributes.end() && href->is_string())
    return dh::wrap("a", {HtmlNode::text(text)}, {{QStringLiteral("href"), dh::textOf(*href)}});
  // Colours have no tag of their own here, so even a lone colour is written as CSS by the other
  // path.
  if (dh::colorOf(attributes, "bg_color") || dh::colorOf(attributes, "font_color"))
    return convertMultipleAttributeTextInsertToDomNode(text, attributes);
  // The emptiness test must come first, as an empty object has no first key to read.
  const std::string key = attributes.empty() ? std::string() : attributes.begin().key();
  const char *tag = key == "bold"            ? "strong"
                    : key == "italic"        ? "i"
                    : key == "underline"     ? "u"
                    : key == "strikethrough" ? "del"
                    : key == "code"          ? "code"
                                             : "span";
  return dh::wrap(tag, {HtmlNode::text(text)});
}

HtmlNode DeltaHTMLEncoder::convertMultipleAttributeTextInsertToDomNode(const QString &text,
                                                                       const Attributes &attributes) const {
  // Must come before the style is built, since CSS cannot express a link.
  if (attributes.contains("href")) return hrefEdgeCaseAttributes(text, attributes);
  const QString style = convertAttributesToCssStyle(attributes);
  std::vector<HtmlNode::Attribute> styleAttribute;
  // The attribute is left out when no declaration applies, which avoids an empty style.
  if (!style.isEmpty()) styleAttribute.emplace_back(QStringLiteral("style"), style);
  return detail_delta_html_encoder::wrap("span", {HtmlNode::text(text)}, std::move(styleAttribute));
}

// Nests one element per remaining attribute inside the link. The first one visited holds the text
// and each later one wraps what exists so far: with bold visited before italic, the result is "a"
// around "i" around "strong" around the text.
HtmlNode DeltaHTMLEncoder::hrefEdgeCaseAttributes(const QString &text, const Attributes &attributes) const {
  namespace dh = detail_delta_html_encoder;
  std::optional<HtmlNode> inner;
  for (auto it = attributes.begin(); it != attributes.end(); ++it) {
    if (it.key() == "href") continue;
    Attributes single = Json::object();
    single[it.key()] = it.value();
    if (!inner) inner = convertSingleAttributeTextInsertToDomNode(text, single);
    else {
      // Built with empty text because the real text already sits in the innermost element; the
      // nested element is added after that empty text node.
      HtmlNode outer = convertSingleAttributeTextInsertToDomNode(QString(), single);
      outer.children().push_back(std::move(*inner));
      inner = std::move(outer);
    }
  }
  // Reading "href" from a constant object requires the key to exist, which the caller has checked.
  // Without other attributes the link holds the plain text.
  return dh::wrap("a", {inner ? std::move(*inner) : HtmlNode::text(text)},
                  {{QStringLiteral("href"), dh::textOf(attributes["href"])}});
}

QString DeltaHTMLEncoder::convertAttributesToCssStyle(const Attributes &attributes) const {
  namespace dh = detail_delta_html_encoder;
  QStringList declarations;
  if (dh::isTrue(attributes, "bold")) declarations << QStringLiteral("font-weight: bold");
  const bool underline = dh::isTrue(attributes, "underline");
  const bool strike = dh::isTrue(attributes, "strikethrough");
  // Both lines must share one declaration, because a second "text-decoration" would override the
  // first.
  if (underline && strike) declarations << QStringLiteral("text-decoration: underline line-through");
  else if (underline) declarations << QStringLiteral("text-decoration: underline");
  else if (strike) declarations << QStringLiteral("text-decoration: line-through");
  if (dh::isTrue(attributes, "italic")) declarations << QStringLiteral("font-style: italic");
  if (const std::optional<QColor> bg = dh::colorOf(attributes, "bg_color"))
    declarations << QStringLiteral("background-color: ") + toRgbaString(*bg);
  if (const std::optional<QColor> fg = dh::colorOf(attributes, "font_color"))
    declarations << QStringLiteral("color: ") + toRgbaString(*fg);
  // Bold with italic gives "font-weight: bold; font-style: italic". An empty list gives an empty
  // string, which the caller tests for.
  return declarations.join(QStringLiteral("; "));
}
