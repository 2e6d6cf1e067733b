/*
 * Turns the ENML body of a note into the array of blocks the document is made of. enmlToNodes
 * parses the body and hands the root's children to Converter::mixedContent, which gathers inline
 * nodes into paragraphs and sends block content to elementToNodes. That method chooses a
 * conversion by tag and then by style flag, and the conversions for containers call back into it
 * for their children. The working lists hold pointers into the parsed tree, so the tree must
 * outlive the conversion. EnmlContext is the shared state: resources and tasks are looked up in
 * it, embedded images are added to it, and its callbacks supply labels.
 */
#include "app/import/enml_to_nodes.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QTimeZone>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <cmath>

#include "app/table/marl_table_model.h"
#include "app/import/enml_inline.h"

namespace detail_enml_to_nodes {

using Nodes = std::vector<const HtmlNode *>;

bool is(const HtmlNode &node, const char *name) { return !node.isText() && node.tag() == QLatin1String(name); }

// The pointers refer to the element's own children and hold only as long as the tree is alive and
// unchanged.
Nodes childrenOf(const HtmlNode &element) {
  Nodes out;
  out.reserve(element.children().size());
  for (const HtmlNode &child : element.children()) out.push_back(&child);
  return out;
}

Nodes childElementsOf(const HtmlNode &element) {
  Nodes out;
  for (const HtmlNode &child : element.children())
    if (!child.isText()) out.push_back(&child);
  return out;
}

// A null delta is left out while an empty array is stored, so an empty paragraph still has a
// "delta" key. The entries of `extra` land beside it in "data", where one named "delta" would
// replace it. Empty data and empty children leave no key behind.
Json block(const char *type, Json delta, Json extra = Json::object(), Json children = Json::array()) {
  Json data = Json::object();
  if (!delta.is_null()) data["delta"] = std::move(delta);
  for (auto &[key, value] : extra.items()) data[key] = value;
  Json node{{"type", type}};
  if (!data.empty()) node["data"] = std::move(data);
  if (!children.empty()) node["children"] = std::move(children);
  return node;
}

Json emptyParagraph() { return block("paragraph", Json::array()); }

Json insertOf(const QString &text) { return Json{{"insert", toStd(text)}}; }

// Anything that is not an array counts as blank, and so does an insert with only white space.
bool isBlankDelta(const Json &delta) {
  if (!delta.is_array()) return true;
  for (const Json &op : delta) {
    const QString text = fromStd(op.value("insert", std::string()));
    if (!text.trimmed().isEmpty()) return false;
  }
  return true;
}

// A paragraph with no data or no delta counts as empty too. Children are not looked at.
bool isEmptyParagraph(const Json &node) {
  if (node.value("type", std::string()) != "paragraph") return false;
  auto data = node.find("data");
  if (data == node.end() || !data->contains("delta")) return true;
  return isBlankDelta((*data)["delta"]);
}

bool isBlockLevel(const QString &name) {
  static const QSet<QString> names{"div", "p",  "ul", "ol", "en-media",   "img", "table", "h1",
                                   "h2",  "h3", "h4", "h5", "h6", "blockquote", "en-crypt", "hr"};
  return names.contains(name);
}

bool hasBlockContent(const HtmlNode &element) {
  if (element.isText()) return false;
  if (isBlockLevel(element.tag()) || element.tag() == QLatin1String("en-todo")) return true;
  for (const HtmlNode &child : element.children())
    if (hasBlockContent(child)) return true;
  return false;
}

// With "--en-color:blue;--en-emoji:x" the name "--en-color" gives "blue". The last property needs
// no closing semicolon, as a length of -1 takes the rest of the string. An absent name gives an
// empty string.
QString styleValue(const QString &style, const QString &name) {
  const qsizetype at = style.indexOf(name + QLatin1Char(':'));
  if (at < 0) return {};
  const qsizetype from = at + name.size() + 1;
  const qsizetype end = style.indexOf(QLatin1Char(';'), from);
  return style.mid(from, end < 0 ? -1 : end - from).trimmed();
}

QString withoutTrailingSpace(QString text) {
  qsizetype end = text.size();
  while (end > 0 && text.at(end - 1).isSpace()) --end;
  text.truncate(end);
  return text;
}

// Methods append to the array they are given. A container block therefore collects its children in
// a fresh array and attaches that to its own node.
class Converter {
 public:
  explicit Converter(EnmlContext &context) : _ctx(context) {}

  // The waiting inline run is flushed before each block and once more at the end, which keeps
  // document order: text, table, text gives a paragraph, the table and a second paragraph.
  void mixedContent(const Nodes &nodes, Json &out) {
    Nodes pending;
    for (const HtmlNode *node : nodes) {
      if (!node->isText() && hasBlockContent(*node)) {
        flush(pending, out);
        elementToNodes(*node, out);
      } else {
        pending.push_back(node);
      }
    }
    flush(pending, out);
  }

  // The order of the tests matters. Hidden elements go first, then tags with a fixed meaning, then
  // the style flags that give an ordinary element a special role; only what is left is treated as
  // a wrapper, a to-do line or a plain paragraph.
  void elementToNodes(const HtmlNode &el, Json &out) {
    const QString style = enmlStyle(el);
    // The content of a hidden element is not visited, so media inside it is not marked as used
    // either.
    if (style.contains(QLatin1String("display:none"))) return;
    const QString &name = el.tag();
    if (name == QLatin1String("en-media")) return out.push_back(mediaBlock(el));
    if (name == QLatin1String("img")) return imgToNodes(el, out);
    static const QRegularExpression heading(QStringLiteral("^h([1-6])$"));
    if (const QRegularExpressionMatch m = heading.match(name); m.hasMatch()) {
      Json extra = enmlAlignExtra(el);
      // Levels stop at 4: h5 and h6 come out as level 4.
      extra["level"] = std::min(4, m.captured(1).toInt());
      return out.push_back(block("heading", enmlInlineDelta(el), std::move(extra)));
    }
    if (name == QLatin1String("ul") || name == QLatin1String("ol")) return listToNodes(el, out);
    if (name == QLatin1String("table")) return tableToNodes(el, out);
    if (name == QLatin1String("blockquote")) return blockquoteToNodes(el, out);
    if (name == QLatin1String("en-crypt")) return out.push_back(encryptedBlock(el));
    if (name == QLatin1String("hr")) return out.push_back(Json{{"type", "divider"}});
    // Code has to be caught before the wrapper case below, which would turn each of its lines into
    // a separate paragraph.
    if (style.contains(QLatin1String("--en-codeblock:true"))) return out.push_back(codeBlock(blockLines(el), {}));
    if (style.contains(QLatin1String("--en-mermaidblock:true")))
      return out.push_back(codeBlock(blockLines(el), QStringLiteral("mermaid")));
    if (style.contains(QLatin1String("--en-formulablock:true"))) return formulaNodes(el, out);
    if (style.contains(QLatin1String("--en-task-group:true"))) return taskGroupNodes(style, out);
    if (style.contains(QLatin1String("--en-tableofcontents:true"))) return out.push_back(Json{{"type", "toc"}});
    if (style.contains(QLatin1String("--en-callout:true"))) return out.push_back(callout(el, style));
    if (style.contains(QLatin1String("--en-toggle:true"))) return out.push_back(toggle(el, style));
    // One block-level child is enough to make this element a wrapper. All of its content then goes
    // through mixedContent in one call, loose text included, and the return keeps a second block
    // child from converting it again.
    for (const HtmlNode *child : childElementsOf(el)) {
      if (!isBlockLevel(child->tag())) continue;
      const size_t before = out.size();
      mixedContent(childrenOf(el), out);
      // When the children gave nothing, for example because they are hidden, an empty paragraph
      // takes the element's place.
      if (out.size() == before) out.push_back(emptyParagraph());
      return;
    }
    QList<const HtmlNode *> todos;
    collectTodos(el, todos);
    if (todos.isEmpty()) return out.push_back(block("paragraph", enmlInlineDelta(el), enmlAlignExtra(el)));
    if (todos.size() == 1)
      return out.push_back(block("todo_list", enmlInlineDelta(el), Json{{"checked", isChecked(*todos.front())}}));
    // Several boxes in one element can't be a single to-do item. They become marked characters at
    // the start of a paragraph, numbered from 0 in document order: a checked and an unchecked box
    // give "☑" with 0, "☐" with 1, a blank and then the text.
    Json delta = Json::array();
    for (int i = 0; i < todos.size(); ++i)
      delta.push_back(Json{{"insert", isChecked(*todos[i]) ? "☑" : "☐"}, {"attributes", {{"inline_checkbox", i}}}});
    delta.push_back(insertOf(QStringLiteral(" ")));
    for (Json &op : enmlInlineDelta(el)) delta.push_back(std::move(op));
    out.push_back(block("paragraph", std::move(delta)));
  }

 private:
  // Each br in the run ends a line and the remainder is always emitted, so "a<br/>b" gives two
  // paragraphs and "a<br/>" gives "a" and an empty one. A br nested in an inline element is not
  // seen here and becomes a blank in the walk.
  void flush(Nodes &pending, Json &out) {
    if (pending.empty()) return;
    Nodes line;
    auto emitLine = [&] {
      Json delta = Json::array();
      enmlWalkInlineNodes(line, Json::object(), delta);
      out.push_back(block("paragraph", enmlTrimEdgeWhitespace(std::move(delta))));
      line.clear();
    };
    for (const HtmlNode *node : pending) {
      if (is(*node, "br"))
        emitLine();
      else
        line.push_back(node);
    }
    emitLine();
    pending.clear();
  }

  // A missing attribute means unchecked; case does not matter.
  static bool isChecked(const HtmlNode &todo) {
    const QString *checked = enmlAttribute(todo, "checked");
    return checked && checked->toLower() == QLatin1String("true");
  }

  // Collects at any depth, parents before children, and leaves out `el` itself. This order sets
  // the numbers of the inline checkboxes.
  static void collectTodos(const HtmlNode &el, QList<const HtmlNode *> &out) {
    for (const HtmlNode &child : el.children()) {
      if (child.isText()) continue;
      if (child.tag() == QLatin1String("en-todo")) out.append(&child);
      collectTodos(child, out);
    }
  }

  // Items become blocks on one level, with deeper lists as the children of their item. The to-do
  // flag sits on the list and the checked flag on each item; a flagged list gives to-do blocks
  // even when it is an ol.
  void listToNodes(const HtmlNode &list, Json &out) {
    const bool todo = enmlStyle(list).contains(QLatin1String("--en-todo:true"));
    const bool numbered = list.tag() == QLatin1String("ol");
    const Nodes items = childElementsOf(list);
    for (size_t i = 0; i < items.size(); ++i) {
      const HtmlNode &child = *items[i];
      // A list that follows an item was already taken by that item below, so one met here has no
      // item to belong to and its entries join the current level.
      if (is(child, "ul") || is(child, "ol")) {
        listToNodes(child, out);
        continue;
      }
      if (!is(child, "li")) continue;
      // Lists inside the item are converted separately, which works because the inline walk for
      // the item's own text skips them.
      Json nested = Json::array();
      for (const HtmlNode *inner : childElementsOf(child))
        if (is(*inner, "ul") || is(*inner, "ol")) listToNodes(*inner, nested);
      // A list right after an item belongs to that item.
      while (i + 1 < items.size() && (is(*items[i + 1], "ul") || is(*items[i + 1], "ol"))) listToNodes(*items[++i], nested);
      if (todo) {
        const bool checked = enmlStyle(child).contains(QLatin1String("--en-checked:true"));
        out.push_back(block("todo_list", enmlInlineDelta(child), Json{{"checked", checked}}, std::move(nested)));
      } else {
        out.push_back(block(numbered ? "numbered_list" : "bulleted_list", enmlInlineDelta(child), Json::object(),
                            std::move(nested)));
      }
    }
  }

  // Paragraphs inside turn into quote blocks one by one, other blocks keep their type, and empty
  // paragraphs are dropped. If nothing is left, as with a quote holding just text, the whole
  // inline content makes a single quote block.
  void blockquoteToNodes(const HtmlNode &quote, Json &out) {
    Json inner = Json::array();
    for (const HtmlNode *child : childElementsOf(quote)) elementToNodes(*child, inner);
    Json kept = Json::array();
    for (Json &node : inner)
      if (!isEmptyParagraph(node)) kept.push_back(std::move(node));
    if (kept.empty()) return out.push_back(block("quote", enmlInlineDelta(quote)));
    for (Json &node : kept) {
      if (node.value("type", std::string()) == "paragraph")
        out.push_back(block("quote", node["data"].value("delta", Json::array())));
      else
        out.push_back(std::move(node));
    }
  }

  // Each direct div is one line, so "<div>a</div><div>b</div>" gives "a" and "b" joined by a line
  // end; without a div the full text is taken. Only the end is trimmed, because leading blanks may
  // be the indentation of code.
  static QString blockLines(const HtmlNode &el) {
    QStringList lines;
    bool hasDivs = false;
    for (const HtmlNode *child : childElementsOf(el))
      if (is(*child, "div")) {
        hasDivs = true;
        lines << enmlTextContent(*child);
      }
    return withoutTrailingSpace(hasDivs ? lines.join(QLatin1Char('\n')) : enmlTextContent(el));
  }

  // Empty code still gives a block, with an empty delta. The language key is present only when a
  // language is given.
  static Json codeBlock(const QString &text, const QString &language) {
    Json delta = Json::array();
    if (!text.isEmpty()) delta.push_back(insertOf(text));
    Json extra = Json::object();
    if (!language.isEmpty()) extra["language"] = toStd(language);
    return block("code", std::move(delta), std::move(extra));
  }

  // An empty formula gives no block. The paragraph added after a formula disappears again if it
  // ends the note, since enmlToNodes strips empty paragraphs at the edges.
  static void formulaNodes(const HtmlNode &el, Json &out) {
    const QString formula = blockLines(el).trimmed();
    if (formula.isEmpty()) return;
    out.push_back(Json{{"type", "math"}, {"data", {{"formula", toStd(formula)}}}});
    out.push_back(emptyParagraph());
  }

  // The element carries just an id; its tasks come from the context. As the style was lower-cased,
  // the keys of `tasks` must be lower case to be found. An id that is missing or unknown adds
  // nothing.
  void taskGroupNodes(const QString &style, Json &out) {
    static const QRegularExpression id(QStringLiteral("--en-id:([0-9a-f-]+)"));
    const QRegularExpressionMatch m = id.match(style);
    if (!m.hasMatch()) return;
    for (const EnmlTask &task : _ctx.tasks.value(m.captured(1)))
      out.push_back(block("todo_list", taskDelta(task), Json{{"checked", task.checked}}));
  }

  // The due date is an insert of its own, so that only the date is italic and not the title.
  Json taskDelta(const EnmlTask &task) const {
    Json delta = Json::array();
    delta.push_back(insertOf(task.title.isEmpty() ? QStringLiteral("Taak") : task.title));
    if (task.due) {
      std::optional<QString> label;
      if (_ctx.formatDueDate) label = _ctx.formatDueDate(*task.due, task.withTime);
      // Used when there is no formatter or it gives no label, which results in text such as "  (⏰
      // 2024-01-31 09:05)".
      if (!label) label = enmlIsoDue(*task.due, task.withTime);
      delta.push_back(Json{{"insert", toStd(QStringLiteral("  (⏰ ") + *label + QLatin1Char(')'))},
                           {"attributes", {{"italic", true}}}});
    }
    return delta;
  }

  static Json calloutData(const QString &style) {
    static const QHash<QString, QString> colors{{"yellow", "0xFFFFF3C4"}, {"orange", "0xFFFFE0B2"},
                                                {"red", "0xFFFFCDD2"},    {"pink", "0xFFF8BBD0"},
                                                {"purple", "0xFFE1BEE7"}, {"blue", "0xFFBBDEFB"},
                                                {"green", "0xFFC8E6C9"},  {"gray", "0xFFE0E0E0"},
                                                {"grey", "0xFFE0E0E0"}};
    Json data = Json::object();
    // A colour name outside the table leaves the "color" key out.
    if (auto c = colors.constFind(styleValue(style, QStringLiteral("--en-color"))); c != colors.cend())
      data["color"] = toStd(*c);
    const QString emoji = styleValue(style, QStringLiteral("--en-emoji"));
    if (!emoji.isEmpty()) data["emoji"] = toStd(emoji);
    return data;
  }

  static bool collapsed(const QString &style) {
    return styleValue(style, QStringLiteral("--en-iscollapsed")) == QLatin1String("true");
  }

  // The children are passed to mixedContent and not the element to elementToNodes: it still
  // carries the callout flag and would come straight back here without end. An empty callout gets
  // one empty paragraph as its content.
  Json callout(const HtmlNode &el, const QString &style) {
    Json children = Json::array();
    mixedContent(childrenOf(el), children);
    if (children.empty()) children.push_back(emptyParagraph());
    Json data = calloutData(style);
    data["collapsed"] = collapsed(style);
    return Json{{"type", "callout"}, {"data", std::move(data)}, {"children", std::move(children)}};
  }

  // A toggle becomes a callout without colour or emoji. The wrappers of summary and content are
  // opened and their content goes into one list of children in document order; other child
  // elements are converted as they stand.
  Json toggle(const HtmlNode &el, const QString &style) {
    Json children = Json::array();
    for (const HtmlNode *child : childElementsOf(el)) {
      const QString childStyle = enmlStyle(*child);
      if (childStyle.contains(QLatin1String("--en-togglesummary:true")) ||
          childStyle.contains(QLatin1String("--en-togglecontent:true")))
        mixedContent(childrenOf(*child), children);
      else
        elementToNodes(*child, children);
    }
    if (children.empty()) children.push_back(emptyParagraph());
    return Json{{"type", "callout"}, {"data", {{"collapsed", collapsed(style)}}}, {"children", std::move(children)}};
  }

  // The encrypted text itself does not enter the result; a callout with a notice takes its place.
  // The text comes from the context's callback when that gives one, otherwise from the English
  // defaults. A blank hint counts as no hint.
  Json encryptedBlock(const HtmlNode &el) const {
    const QString *hintAttr = enmlAttribute(el, "hint");
    const QString hint = hintAttr ? hintAttr->trimmed() : QString();
    std::optional<QString> label;
    if (_ctx.encryptedLabel) label = _ctx.encryptedLabel(hint.isEmpty() ? std::nullopt : std::optional<QString>(hint));
    if (!label) {
      label = hint.isEmpty()
                  ? QStringLiteral("Encrypted text — decrypt it in Evernote first, then export again.")
                  : QStringLiteral("Encrypted text (hint: ") + hint +
                        QStringLiteral(") — decrypt it in Evernote first, then export again.");
    }
    Json paragraph = block("paragraph", Json::array({insertOf(*label)}));
    return Json{{"type", "callout"}, {"data", {{"collapsed", false}}}, {"children", Json::array({paragraph})}};
  }

  static std::optional<double> number(const QString *text) {
    if (!text) return std::nullopt;
    bool ok = false;
    const double v = text->trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
  }

  static std::optional<double> styleWidth(const QString &style) {
    static const QRegularExpression width(QStringLiteral(R"(width:\s*([\d.]+)\s*(px|pt))"));
    const QRegularExpressionMatch m = width.match(style);
    if (!m.hasMatch()) return std::nullopt;
    bool ok = false;
    double v = m.captured(1).toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    // Points are converted to pixels: "width:300pt" gives 400. Percentages don't match the pattern
    // and give none.
    return m.captured(2) == QLatin1String("pt") ? v * 4 / 3 : v;
  }

  // Only images get a width. The style goes before the attribute, and the resource's own width is
  // used when the chosen one is absent or not positive. Results stay within 40 to 960, so an
  // attribute of 2000 gives 960.
  static std::optional<double> displayWidth(std::optional<double> attr, std::optional<double> resource, bool image,
                                            std::optional<double> style) {
    if (!image) return std::nullopt;
    const std::optional<double> candidate = style ? style : attr;
    if (candidate && *candidate > 0) return std::clamp(*candidate, 40.0, 960.0);
    if (resource && *resource > 0) return std::clamp(*resource, 40.0, 960.0);
    return std::nullopt;
  }

  // The node names the attachment by its hash and holds none of its bytes. The width key is absent
  // when no width is known.
  static Json attachmentPlaceholder(const QString &hash, const QString &mime, const QString &fileName,
                                    std::optional<double> width) {
    Json data{{"enex_hash", toStd(hash)}, {"enex_mime", toStd(mime)}, {"enex_file_name", toStd(fileName)}};
    if (width) data["enex_width"] = *width;
    return Json{{"type", "enex_attachment"}, {"data", std::move(data)}};
  }

  // The hash is marked as used before the lookup, so this happens for unknown hashes too. Without
  // a resource there is still a placeholder, with the type taken from the element and an empty
  // file name.
  Json mediaBlock(const HtmlNode &el) {
    const QString *hashAttr = enmlAttribute(el, "hash");
    const QString hash = hashAttr ? *hashAttr : QString();
    _ctx.markUsed(hash);
    const auto resource = _ctx.resources.constFind(hash);
    const bool found = resource != _ctx.resources.cend();
    QString mime = found ? resource->mime : QString();
    if (mime.isEmpty())
      if (const QString *type = enmlAttribute(el, "type")) mime = *type;
    const QString fileName = found ? resource->fileName : QString();
    const auto width = displayWidth(number(enmlAttribute(el, "width")), found ? resource->width : std::nullopt,
                                    mime.startsWith(QLatin1String("image/")), styleWidth(enmlStyle(el)));
    return attachmentPlaceholder(hash, mime, fileName, width);
  }

  // The title is consulted only if there is no alt attribute at all; a blank alt leads to the
  // generated name. That name uses the first eight characters of the hash, as in
  // "afbeelding-1a2b3c4d.png", and has no extension for a type outside the table.
  static QString imgFileName(const HtmlNode &el, const QString &mime, const QString &hash) {
    const QString *alt = enmlAttribute(el, "alt");
    if (!alt) alt = enmlAttribute(el, "title");
    if (alt && !alt->trimmed().isEmpty()) return alt->trimmed();
    static const QHash<QString, QString> extensions{
        {"image/png", ".png"}, {"image/jpeg", ".jpg"}, {"image/jpg", ".jpg"}, {"image/gif", ".gif"},
        {"image/webp", ".webp"}, {"image/bmp", ".bmp"}, {"image/svg+xml", ".svg"}};
    return QStringLiteral("afbeelding-") + hash.left(8) + extensions.value(mime);
  }

  // A data URI is stored as a resource in the context and then treated like other media. A web
  // address becomes an image block that keeps the address, without fetching it. Any other source
  // adds nothing.
  void imgToNodes(const HtmlNode &el, Json &out) {
    const QString *srcAttr = enmlAttribute(el, "src");
    const QString src = srcAttr ? srcAttr->trimmed() : QString();
    // The dot has to match line ends as well, because a long payload may be wrapped over several
    // lines.
    static const QRegularExpression dataUri(QStringLiteral("^data:([^;,]*)(;base64)?,(.*)$"),
                                            QRegularExpression::DotMatchesEverythingOption);
    if (const QRegularExpressionMatch m = dataUri.match(src); m.hasMatch()) {
      const QString mime = m.captured(1).isEmpty() ? QStringLiteral("application/octet-stream") : m.captured(1);
      QByteArray bytes;
      if (m.capturedLength(2) > 0) {
        QString payload = m.captured(3);
        // The strict decoding below fails on any character outside the alphabet, so the white
        // space of a wrapped payload has to go first.
        payload.remove(QRegularExpression(QStringLiteral("\\s")));
        const auto decoded =
            QByteArray::fromBase64Encoding(payload.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) return;
        bytes = *decoded;
      } else {
        bytes = QUrl::fromPercentEncoding(m.captured(3).toUtf8()).toUtf8();
      }
      if (bytes.isEmpty()) return;
      // The hash comes from the content, so the same picture embedded twice shares one resource,
      // and one already present under that key is not replaced.
      const QString hash = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
      const QString fileName = imgFileName(el, mime, hash);
      if (!_ctx.resources.contains(hash)) _ctx.resources.insert(hash, EnmlResource{mime, fileName, bytes, {}});
      _ctx.markUsed(hash);
      const auto width = displayWidth(number(enmlAttribute(el, "width")), std::nullopt,
                                      mime.startsWith(QLatin1String("image/")), styleWidth(enmlStyle(el)));
      return out.push_back(attachmentPlaceholder(hash, mime, fileName, width));
    }
    if (src.startsWith(QLatin1String("http://")) || src.startsWith(QLatin1String("https://")))
      out.push_back(Json{{"type", "image"}, {"data", {{"url", toStd(src)}}}});
  }

  // Tables ------------------------------------------------------------------------------------

  static void collectRows(const HtmlNode &el, Nodes &rows, const HtmlNode *&colgroup) {
    for (const HtmlNode &child : el.children()) {
      // Rows of a nested table must not join this grid; that table is converted with the content
      // of its cell. Wrappers such as tbody are searched through, and the first colgroup found is
      // kept.
      if (child.isText() || child.tag() == QLatin1String("table")) continue;
      if (child.tag() == QLatin1String("tr")) {
        rows.push_back(&child);
        continue;
      }
      if (child.tag() == QLatin1String("colgroup") && !colgroup) colgroup = &child;
      collectRows(child, rows, colgroup);
    }
  }

  static int span(const HtmlNode &cell, const char *name) {
    const QString *text = enmlAttribute(cell, name);
    bool ok = false;
    const qlonglong v = text ? text->trimmed().toLongLong(&ok) : 1;
    // Covers both a missing attribute and text that is not a number. A span of 0 is raised to 1
    // below.
    if (!ok) return 1;
    // Spans come from the file: a span in the billions must neither overflow nor allocate.
    return int(std::clamp<qlonglong>(v, 1, kMaxEnmlSpan));
  }

  // All or nothing: each col needs a positive pixel width and their number must equal the grid's
  // columns, otherwise the caller falls back to default widths.
  static std::optional<QList<double>> colWidths(const HtmlNode *colgroup, int cols) {
    if (!colgroup) return std::nullopt;
    QList<double> widths;
    static const QRegularExpression width(QStringLiteral(R"(width:\s*([\d.]+)\s*px)"));
    int count = 0;
    for (const HtmlNode *col : childElementsOf(*colgroup)) {
      if (!is(*col, "col")) continue;
      ++count;
      const QString *style = enmlAttribute(*col, "style");
      const QRegularExpressionMatch m = width.match(style ? *style : QString());
      bool ok = false;
      const double w = m.captured(1).toDouble(&ok);
      if (!m.hasMatch() || !ok || !(w > 0) || !std::isfinite(w)) return std::nullopt;
      widths << w;
    }
    if (count != cols) return std::nullopt;
    double total = 0;
    for (double w : widths) total += w;
    if (total <= 660) return widths;
    // Scales the total down to 660, but not below 48 for a column that was wider: 1000 and 320
    // become 500 and 160, while 60 beside 1260 becomes 48 where scaling alone gives 30. The floor
    // can leave the sum a little above 660.
    for (double &w : widths) w = std::max(w * 660 / total, std::min(w, 48.0));
    return widths;
  }

  // Blank paragraphs are dropped, and a cell with just text, which has no child elements, is
  // rebuilt from its inline content. The result may be empty; the caller then adds the paragraph a
  // cell needs.
  Json cellContent(const HtmlNode &cell) {
    Json converted = Json::array();
    for (const HtmlNode *child : childElementsOf(cell)) elementToNodes(*child, converted);
    Json kept = Json::array();
    for (Json &node : converted) {
      const bool bare = node.value("type", std::string()) == "paragraph" && !node.contains("children") &&
                        isBlankDelta(node.value("data", Json::object()).value("delta", Json::array()));
      if (!bare) kept.push_back(std::move(node));
    }
    if (kept.empty() && !enmlTextContent(cell).trimmed().isEmpty())
      kept.push_back(block("paragraph", enmlInlineDelta(cell)));
    return kept;
  }

  // A table too large for the table block: its cells' text, one paragraph per cell.
  void tableAsText(const Nodes &rows, Json &out) {
    for (const HtmlNode *row : rows)
      for (const HtmlNode *cell : childElementsOf(*row))
        if ((is(*cell, "td") || is(*cell, "th")) && !enmlTextContent(*cell).trimmed().isEmpty())
          out.push_back(block("paragraph", enmlTrimEdgeWhitespace(enmlInlineDelta(*cell))));
  }

  // Works in two passes. The first places each cell in a grid, noting where it starts in `anchors`
  // and which positions it fills in `occupied`. The second goes over the grid row by row and
  // writes one cell node for every position.
  void tableToNodes(const HtmlNode &table, Json &out) {
    Nodes rows;
    const HtmlNode *colgroup = nullptr;
    collectRows(table, rows, colgroup);
    if (rows.empty()) return;
    const int rowCount = int(rows.size());
    if (rowCount > marlMaxRows) return tableAsText(rows, out);
    struct Anchor {
      int rowSpan;
      int colSpan;
      const HtmlNode *cell;
    };
    QHash<quint64, Anchor> anchors;
    QSet<quint64> occupied;
    // Row in the upper and column in the lower 32 bits, so no two positions share a key.
    auto key = [](int r, int c) { return (quint64(quint32(r)) << 32) | quint32(c); };
    int cols = 0;
    for (int r = 0; r < rowCount; ++r) {
      // Positions filled by a row span from above are skipped. If row 0 holds A with rowspan 2 and
      // then B, the first cell of row 1 finds column 0 taken and lands in column 1, under B.
      int c = 0;
      for (const HtmlNode *cell : childElementsOf(*rows[size_t(r)])) {
        if (!is(*cell, "td") && !is(*cell, "th")) continue;
        while (occupied.contains(key(r, c))) ++c;
        const int colSpan = span(*cell, "colspan");
        // A span can't reach past the last row: rowspan 5 in the last row counts as 1.
        const int rowSpan = std::min(span(*cell, "rowspan"), rowCount - r);
        // The grid is rows x columns cells: beyond what a table block holds, keep the text.
        const int width = std::max(cols, c + colSpan);
        // The product is computed in 64 bits, and the test comes before the loops that fill
        // `occupied`, which bounds their work.
        if (width > marlMaxCols || qint64(width) * rowCount > kMaxEnmlTableCells) return tableAsText(rows, out);
        anchors.insert(key(r, c), Anchor{rowSpan, colSpan, cell});
        for (int rr = r; rr < r + rowSpan; ++rr)
          for (int cc = c; cc < c + colSpan; ++cc) occupied.insert(key(rr, cc));
        // The grid is as wide as its widest row so far; shorter rows are filled up in the second
        // pass.
        cols = width;
        c += colSpan;
      }
    }
    // There were rows, but none held a td or th.
    if (cols == 0) return;
    // Runs on the attribute as written, not on the enmlStyle form, hence the optional blanks after
    // the colon.
    static const QRegularExpression background(QStringLiteral(R"(background-color:\s*([^;]+))"));
    Json cells = Json::array();
    for (int r = 0; r < rowCount; ++r) {
      for (int c = 0; c < cols; ++c) {
        Json data{{MarlTableCellKeys::row, r}, {MarlTableCellKeys::col, c}};
        Json cell{{"type", MarlTableCellKeys::type}};
        // A position is the start of a cell, covered by the span of another, or a gap in a short
        // row. A covered one gets a flag and no children; a gap gets an empty paragraph. Spans are
        // written only when they differ from 1.
        if (auto anchor = anchors.constFind(key(r, c)); anchor != anchors.cend()) {
          if (anchor->rowSpan != 1) data[MarlTableCellKeys::rowSpan] = anchor->rowSpan;
          if (anchor->colSpan != 1) data[MarlTableCellKeys::colSpan] = anchor->colSpan;
          const QString *style = enmlAttribute(*anchor->cell, "style");
          const QRegularExpressionMatch m = background.match(style ? *style : QString());
          if (m.hasMatch())
            if (auto argb = cssColorToArgb(m.captured(1).trimmed())) data[MarlTableCellKeys::bgColor] = toStd(*argb);
          Json children = cellContent(*anchor->cell);
          if (children.empty()) children.push_back(emptyParagraph());
          cell["data"] = std::move(data);
          cell["children"] = std::move(children);
        } else if (occupied.contains(key(r, c))) {
          data[MarlTableCellKeys::covered] = true;
          cell["data"] = std::move(data);
        } else {
          cell["data"] = std::move(data);
          cell["children"] = Json::array({emptyParagraph()});
        }
        cells.push_back(std::move(cell));
      }
    }
    Json widths = Json::array();
    if (const auto fitted = colWidths(colgroup, cols))
      for (double w : *fitted) widths.push_back(w);
    else
      for (int i = 0; i < cols; ++i) widths.push_back(marlDefaultColWidth);
    // The row and column counts match the children exactly: one node for each position, row after
    // row.
    Json data{{MarlTableKeys::rowsLen, rowCount}, {MarlTableKeys::colsLen, cols}, {MarlTableKeys::colWidths, widths}};
    out.push_back(Json{{"type", MarlTableKeys::type}, {"data", std::move(data)}, {"children", std::move(cells)}});
  }

  // Not owned, and changed during conversion: hashes are marked as used and embedded images are
  // added. It has to outlive the converter.
  EnmlContext &_ctx;
};

}  // namespace detail_enml_to_nodes

Json enmlToNodes(const QString &body, EnmlContext &context) {
  namespace d = detail_enml_to_nodes;
  // Skips the XML declaration and doctype that may stand before the root. A body without the root
  // element is parsed whole, and its top nodes then serve as the content.
  const qsizetype start = body.indexOf(QLatin1String("<en-note"));
  // Must stay alive until the conversion is done, because the node lists below point into it.
  const std::vector<HtmlNode> top = parseEnmlFragment(start >= 0 ? body.mid(start) : body);
  d::Nodes rootChildren;
  const HtmlNode *root = nullptr;
  for (const HtmlNode &node : top)
    if (d::is(node, "en-note")) {
      root = &node;
      break;
    }
  if (root)
    rootChildren = d::childrenOf(*root);
  else
    for (const HtmlNode &node : top) rootChildren.push_back(&node);
  Json nodes = Json::array();
  d::Converter(context).mixedContent(rootChildren, nodes);
  while (nodes.size() >= 2 && d::isEmptyParagraph(nodes.front())) nodes.erase(nodes.begin());
  while (nodes.size() >= 2 && d::isEmptyParagraph(nodes.back())) nodes.erase(nodes.size() - 1);
  // Trimming stops at one node, so a blank note keeps a single empty paragraph. This line covers
  // content that gave no nodes at all, so the result is never an empty array.
  if (nodes.empty()) nodes.push_back(d::emptyParagraph());
  return nodes;
}

// The parts are taken in UTC, not local time: "2024-01-31", or "2024-01-31 09:05" with the time.
QString enmlIsoDue(UtcTime due, bool withTime) {
  const QDateTime t = QDateTime::fromMSecsSinceEpoch(due.micros() / 1000, Qt::UTC);
  auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
  QString out = QString::number(t.date().year()) + QLatin1Char('-') + two(t.date().month()) + QLatin1Char('-') +
                two(t.date().day());
  if (withTime) out += QLatin1Char(' ') + two(t.time().hour()) + QLatin1Char(':') + two(t.time().minute());
  return out;
}
