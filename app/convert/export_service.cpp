/*
 * Rewrites a note's block tree into blocks the engine's HTML and Markdown writers can take, runs
 * the writer, and then puts separately rendered pieces into its output. One Run per export carries
 * the format, the asset table, the link prefix and the placeholders through the recursive
 * preparation. The order is fixed: preparation registers the placeholders, the writer carries
 * their keys along as plain text, and inject swaps the keys for the rendered text, newest first.
 * Attachments and diagram pictures become data URIs, or entries of the caller's asset table when
 * one was passed. Attachments that cannot be fetched are left out, while content without a
 * document throws ExportError.
 */
#include "app/convert/export_service.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cmath>
#include <vector>

#include "app/convert/block_shapes.h"
#include "app/convert/export_blocks.h"
#include "app/convert/safe_links.h"
#include "app/data/local/attachment_files.h"
#include "app/spreadsheet/sheet_export.h"
#include "engine/core/document/document.h"
#include "engine/infra/number_text.h"
#include "engine/plugins/html/html_node_parsers.h"
#include "engine/plugins/html/tessel_editor_html_codec.h"
#include "engine/plugins/markdown/document_markdown.h"

namespace detail_export_service {

// Bounds the recursion of prepareChildren. Levels 0 to 1000 are prepared; a list at level 1001
// comes back empty, so deeper blocks are missing from the export instead of exhausting memory or
// stack.
constexpr int kMaxPrepareDepth = 1000;

// A placeholder key no note text contains: the word, a random per-export nonce and the number,
// closed so that key 1 is never the start of key 12.
QString makeNonce() {
  // Two 64-bit numbers in hexadecimal. Their digits never include "x", so the "x" that
  // addPlaceholder sets around the number marks its ends without doubt.
  QRandomGenerator *random = QRandomGenerator::system();
  return QString::number(random->generate64(), 16) + QString::number(random->generate64(), 16);
}

// A real as text: the fewest digits that read back to the same value ("0.1", "2.675"), and a
// whole number keeps a ".0" ("3.0", "-12.0") so that it still reads as a real; exponent forms
// ("1e+21") and the non-finite words stay as they are.
QString realText(double value) {
  QString text = formatShortest(value);
  if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) text += QStringLiteral(".0");
  return text;
}

// Only a finite JSON number counts: a number stored as a string, a missing key or a non-finite
// value gives none. The optional keeps a real 0 apart from "no value".
std::optional<double> numberAt(const Json &data, const char *key) {
  auto it = data.find(key);
  if (it == data.end() || !it->is_number()) return std::nullopt;
  const double value = it->get<double>();
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

// The carrier for placeholders, links and file names: a paragraph whose delta is the given array
// of runs, which both writers can output.
Json paragraphWithRuns(Json runs) {
  Json node = Json::object();
  node["type"] = "paragraph";
  node["data"] = Json{{"delta", std::move(runs)}};
  return node;
}

// A stable number for a storage path within one export.
QString pathHashCode(const QString &path) {
  // Each byte of the UTF-8 path is mixed in by an exclusive or and a multiplication that wraps at
  // 64 bits. The result is decimal digits only, so it can stand in a file name, and the same path
  // gives the same name again.
  uint64_t hash = 1469598103934665603ULL;
  for (const char byte : path.toUtf8()) {
    hash ^= uint8_t(byte);
    hash *= 1099511628211ULL;
  }
  return QString::number(hash);
}

// A text block's writer that marks a right-to-left block with `dir`, so a browser runs and aligns
// it as the note editor shows it.
template <typename Writer>
class DirectedWriter final : public Writer {
 public:
  // Lets the base writer do its work and then changes only the first node it returned. An empty
  // result, bare text or a line break has no element to carry the attribute and is returned as it
  // is.
  std::vector<HtmlNode> transformNodeToDomNodes(const Node &node, const HTMLNodeParsers &parsers) const override {
    std::vector<HtmlNode> nodes = Writer::transformNodeToDomNodes(node, parsers);
    if (nodes.empty() || nodes.front().isText() || nodes.front().tag() == QLatin1String("br")) return nodes;
    // A block without a delta is judged with empty text, so only its textDirection attribute is
    // left to tell the direction.
    const std::optional<Delta> delta = node.delta();
    if (blockTextDirection(jsonString(node.attributes(), "textDirection"), delta ? delta->toPlainText() : QString()) !=
        Qt::RightToLeft)
      return nodes;
    // The front node is rebuilt from its tag, attributes and children with "dir" placed first;
    // nodes after it stay untouched.
    std::vector<HtmlNode::Attribute> attributes = nodes.front().attributes();
    attributes.insert(attributes.begin(), {QStringLiteral("dir"), QStringLiteral("rtl")});
    nodes.front() = HtmlNode::element(nodes.front().tag(), std::move(attributes), nodes.front().children());
    return nodes;
  }
};

// The engine's HTML of a prepared document, its text blocks with their direction.
QString documentHtml(const Json &document) {
  // The writers are static because the list below holds their addresses: they must live as long as
  // the list, and both are built once, at the first call.
  static const DirectedWriter<HTMLTextNodeParser> paragraph;
  static const DirectedWriter<HTMLBulletedListNodeParser> bulleted;
  static const DirectedWriter<HTMLNumberedListNodeParser> numbered;
  static const DirectedWriter<HTMLTodoListNodeParser> todo;
  static const DirectedWriter<HTMLQuoteNodeParser> quote;
  static const DirectedWriter<HTMLHeadingNodeParser> heading;
  static const HTMLImageNodeParser image;
  static const HtmlTableNodeParser table;
  static const HTMLDividerNodeParser divider;
  static const HTMLNodeParsers writers = {&paragraph, &bulleted, &numbered, &todo, &quote, &heading, &image, &table, &divider};
  return TesselEditorHTMLCodec(writers).encode(Document::fromJson(document));
}

}  // namespace detail_export_service

// The state of one export. It lives in the frame of exportHtml or exportMarkdown and is passed
// down by reference, so nested blocks register their placeholders in the same list. A null
// `assets` means that files are embedded as data URIs.
struct ExportService::Run {
  bool html = true;
  ExportAssets *assets = nullptr;
  QString prefix;
  QString nonce = detail_export_service::makeNonce();
  // Key -> rendered text, in the order made.
  std::vector<std::pair<QString, QString>> placeholders;

  // The number is the list's size before the new entry, so the first key ends in "x0x" and the
  // thirteenth in "x12x". A key consists of letters and digits only, which leaves HTML or Markdown
  // escaping nothing to change in it.
  QString addPlaceholder(const char *word, QString text) {
    const QString key =
        QLatin1String(word) + nonce + QLatin1Char('x') + QString::number(placeholders.size()) + QLatin1Char('x');
    placeholders.emplace_back(key, std::move(text));
    return key;
  }

  // Goes from the newest entry to the oldest because a callout's text holds the keys of the blocks
  // inside it, which were registered earlier. With a formula as key 0 in a callout as key 1,
  // replacing 1 first brings key 0 into the text, and the next round fills it. In the other order
  // key 0 would stay visible in the export.
  QString inject(QString text) const {
    for (auto it = placeholders.rbegin(); it != placeholders.rend(); ++it) {
      // The paragraph around a key goes too, as a table or div must not stand inside a p element.
      // The bare key is replaced afterwards for output without that exact wrapper, such as
      // Markdown.
      text.replace(QStringLiteral("<p>") + it->first + QStringLiteral("</p>"), it->second);
      text.replace(it->first, it->second);
    }
    return text;
  }
};

// A path is listed once. Inserting it again replaces the bytes but keeps its first position, so
// `paths` has no duplicates.
void ExportAssets::insert(const QString &path, QByteArray bytes) {
  if (!_bytes.contains(path)) _paths << path;
  _bytes.insert(path, std::move(bytes));
}

// The ampersand must go first: done last, it would turn a fresh "&lt;" into "&amp;lt;". Quotes
// stay as they are, so the result fits element text but not an attribute value.
QString exportEscape(const QString &text) {
  QString out = text;
  out.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
  out.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
  out.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
  return out;
}

// Reduces the text to eight hexadecimal digits, alpha first. "#1f1f1f" becomes "FF1f1f1f" and
// gives "#1F1F1F"; "0x80FF0000" has alpha 128, and 128 / 255 gives "rgba(255,0,0,0.50)". A short
// form such as "#abc" gives none.
std::optional<QString> exportCssColor(const QString &text) {
  // The pattern ends in \z because $ would also accept a trailing line break. The result is
  // written into a style attribute, so nothing but the expected digits may pass.
  static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{8}\\z"));
  if (text.isEmpty()) return std::nullopt;
  QString digits = text;
  if (const qsizetype at = digits.indexOf(QLatin1String("0x")); at >= 0) digits.remove(at, 2);
  if (const qsizetype at = digits.indexOf(QLatin1Char('#')); at >= 0) digits.remove(at, 1);
  if (digits.size() == 6) digits.prepend(QStringLiteral("FF"));
  if (!hex.match(digits).hasMatch()) return std::nullopt;
  const uint alpha = digits.left(2).toUInt(nullptr, 16);
  if (alpha == 255) return QStringLiteral("#") + digits.mid(2).toUpper();
  const uint red = digits.mid(2, 2).toUInt(nullptr, 16);
  const uint green = digits.mid(4, 2).toUInt(nullptr, 16);
  const uint blue = digits.mid(6, 2).toUInt(nullptr, 16);
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(red).arg(green).arg(blue).arg(formatFixed(alpha / 255.0, 2));
}

ExportService::ExportService(AttachmentFetcher fetcher, QMap<int, quint32> headingColors, DiagramPngRenderer renderDiagram,
                             ExportAddresses addresses)
    : _fetcher(std::move(fetcher)),
      _headingColors(std::move(headingColors)),
      _renderDiagram(std::move(renderDiagram)),
      _addresses(std::move(addresses)) {}

// Without an asset table the files are embedded, and the empty prefix is never read.
QCoro::Task<QString> ExportService::toHtml(Json content, QString title) {
  co_return co_await exportHtml(std::move(content), nullptr, QString(), std::move(title));
}

// The table stays the caller's and must outlive the awaited task, as only its pointer is kept.
// Passing the same table for several notes stores a file they share once.
QCoro::Task<QString> ExportService::toHtmlWithAssets(Json content, ExportAssets *assets, QString prefix, QString title) {
  co_return co_await exportHtml(std::move(content), assets, std::move(prefix), std::move(title));
}

QCoro::Task<QString> ExportService::toMarkdown(Json content) {
  co_return co_await exportMarkdown(std::move(content), nullptr, QString());
}

QCoro::Task<QString> ExportService::toMarkdownWithAssets(Json content, ExportAssets *assets, QString prefix) {
  co_return co_await exportMarkdown(std::move(content), assets, std::move(prefix));
}

// The content and the title are taken by value: the coroutine may be suspended during fetches and
// must own what it still needs afterwards.
QCoro::Task<QString> ExportService::exportHtml(Json content, ExportAssets *assets, QString prefix, QString title) {
  Run run;
  run.html = true;
  run.assets = assets;
  run.prefix = std::move(prefix);
  // A link that a browser would run or open as a local file (javascript:, data:, file: …) stays
  // its text: the note may hold words written by anyone it is shared with.
  dropUnsafeLinks(content);
  // The links are checked before this step, not after it, because preparation itself adds data:
  // links for embedded attachments, which that check would otherwise meet.
  Json prepared = co_await prepare(content, run);
  const QString body = run.inject(detail_export_service::documentHtml(prepared));
  co_return htmlDoc(title, body);
}

QCoro::Task<QString> ExportService::exportMarkdown(Json content, ExportAssets *assets, QString prefix) {
  Run run;
  run.html = false;
  run.assets = assets;
  run.prefix = std::move(prefix);
  Json prepared = co_await prepare(content, run);
  // A file for other readers: blocks apart and line breaks kept, which the note format (read only
  // by this codec's own rules) does not need.
  MarkdownWriteOptions options;
  options.separateBlocks = true;
  options.hardLineBreaks = true;
  // The writer puts out the bare keys, so the formulas, sheets and tables appear in the text only
  // after inject.
  co_return run.inject(documentToMarkdown(Document::fromJson(std::move(prepared)), {}, options));
}

// Builds a new root with just a type and the prepared children; other fields of the document are
// not carried over. A missing or malformed child list gives an empty page, but a missing document
// throws when the task is awaited.
QCoro::Task<Json> ExportService::prepare(const Json &content, Run &run) {
  auto document = content.is_object() ? content.find("document") : content.end();
  if (!content.is_object() || document == content.end() || !document->is_object())
    throw ExportError("export: the content holds no document");
  // Static, so that the reference chosen below stays valid while the coroutine is suspended and
  // the real list needs no copy.
  static const Json noBlocks = Json::array();
  auto children = document->find("children");
  const Json &blocks = children != document->end() && children->is_array() ? *children : noBlocks;
  Json root = Json::object();
  root["type"] = "page";
  root["children"] = co_await prepareChildren(blocks, run, 0);
  Json out = Json::object();
  out["document"] = std::move(root);
  co_return out;
}

// Turns a list of blocks into a new list, in order. One block may give none (a formula without
// text), one, or several (a board). Only callouts and the types without a branch of their own
// recurse.
QCoro::Task<Json> ExportService::prepareChildren(const Json &blocks, Run &run, int depth) {
  namespace es = detail_export_service;
  Json out = Json::array();
  if (depth > es::kMaxPrepareDepth) co_return out;
  for (const Json &original : blocks) {
    if (!original.is_object()) continue;
    // A copy without the children, which are prepared (or dropped) below: copying whole subtrees
    // level by level would cost the square of the depth.
    Json block = Json::object();
    for (auto it = original.begin(); it != original.end(); ++it)
      if (it.key() != "children") block[it.key()] = it.value();
    QString type = jsonString(block, "type");
    // Both table forms start again from the original, because their content lies in the children
    // that the copy above left out.
    if (type == QLatin1String("marl_table")) {
      block = marlToTesselTable(original);
      type = QStringLiteral("table");
    } else if (type == QLatin1String("table")) {
      block = original;
    }
    // Read only now, since the table branches above may have replaced the block.
    const Json &data = blockData(block);
    // On the page a diagram shows as the picture the editor shows; without one it stays its code.
    // Markdown keeps the source in its code block, which Markdown readers draw themselves.
    if (type == QLatin1String("code") && run.html && !diagramSourceOf(data).isEmpty()) {
      // Without a picture nothing is added here, and the block goes on to the code branch below.
      if (const std::optional<QString> address = co_await diagramAddress(diagramSourceOf(data), run)) {
        Json image = Json::object();
        image["type"] = "image";
        image["data"] = Json{{"url", toStd(*address)}, {"align", "center"}};
        out.push_back(std::move(image));
        continue;
      }
    }
    if (type == QLatin1String("table")) {
      // Markdown gets the same HTML table as the page; the format is not asked here.
      out.push_back(es::paragraphWithRuns(Json::array({Json{{"insert", toStd(run.addPlaceholder("TABLEPLACEHOLDER", exportHtmlTable(block)))}}})));
    } else if (type == QLatin1String("location")) {
      const std::optional<double> lat = es::numberAt(data, "lat");
      const std::optional<double> lon = es::numberAt(data, "lon");
      // Tests for presence, not for zero, so a place at latitude 0 is kept. A block without both
      // numbers is dropped.
      if (!lat || !lon) continue;
      const QString label = jsonString(data, "label").trimmed();
      // The visible text is rounded to six decimals, while the link keeps the full value. Latitude
      // 52 shows as "52.000000" and goes into the link as "52.0"; with a label the text reads
      // "Home (52.000000, 4.900000)".
      const QString coordinates = formatFixed(*lat, 6) + QStringLiteral(", ") + formatFixed(*lon, 6);
      const QString visible = label.isEmpty() ? coordinates : label + QStringLiteral(" (") + coordinates + QLatin1Char(')');
      const QString latText = es::realText(*lat), lonText = es::realText(*lon);
      const QString link = _addresses.openStreetMapBase + QStringLiteral("?mlat=") + latText + QStringLiteral("&mlon=") +
                           lonText + QStringLiteral("#map=15/") + latText + QLatin1Char('/') + lonText;
      Json runs = Json::array();
      // The symbol is a run of its own, so that the link covers only the text after it.
      runs.push_back(Json{{"insert", "\xF0\x9F\x93\x8D "}});
      runs.push_back(Json{{"insert", toStd(visible)}, {"attributes", Json{{"href", toStd(link)}}}});
      out.push_back(es::paragraphWithRuns(std::move(runs)));
    } else if (type == QLatin1String("math")) {
      const QString formula = jsonString(data, "formula").trimmed();
      // A formula of nothing but white space leaves no trace in the export.
      if (formula.isEmpty()) continue;
      const QString rendered = run.html ? exportHtmlMath(formula) : exportMarkdownMath(formula);
      out.push_back(es::paragraphWithRuns(Json::array({Json{{"insert", toStd(run.addPlaceholder("MATHPLACEHOLDER", rendered))}}})));
    } else if (type == QLatin1String("code") && run.html) {
      // The page's writer has no code block; the code goes in as preformatted text.
      out.push_back(es::paragraphWithRuns(Json::array({Json{{"insert", toStd(run.addPlaceholder("CODEPLACEHOLDER", exportHtmlCode(data)))}}})));
    } else if (type == QLatin1String("spreadsheet")) {
      const QString rendered = run.html ? sheetToHtml(data) : sheetToMarkdown(data);
      out.push_back(es::paragraphWithRuns(Json::array({Json{{"insert", toStd(run.addPlaceholder("SHEETPLACEHOLDER", rendered))}}})));
    } else if (type == QLatin1String("callout")) {
      static const Json none = Json::array();
      // Taken from the original, as the copy in `block` has no children.
      auto children = original.find("children");
      // The inner blocks are prepared before the callout registers its own placeholder. This gives
      // them the lower numbers that the backward pass of inject depends on.
      const Json inner =
          co_await prepareChildren(children != original.end() && children->is_array() ? *children : none, run, depth + 1);
      // Markdown gets no frame: the inner blocks take the callout's place at its own level, and
      // the colour is not used.
      if (!run.html) {
        for (const Json &child : inner) out.push_back(child);
        continue;
      }
      std::optional<QString> color;
      auto dataIt = block.find("data");
      if (dataIt != block.end() && dataIt->is_object()) color = exportCssColor(jsonString(*dataIt, "color"));
      out.push_back(es::paragraphWithRuns(Json::array({Json{{"insert", toStd(run.addPlaceholder("CALLOUTPLACEHOLDER", htmlCallout(inner, color)))}}})));
    } else if (type == QLatin1String("board")) {
      // These blocks are added without another round of preparation, so they must already be of
      // types that the writers know.
      for (const Json &child : boardToBlocks(data)) out.push_back(child);
    } else if (type == QLatin1String("attachment")) {
      const std::optional<QString> address = co_await attachmentAddress(data, run);
      // No bytes or no usable file name: the block is left out and the export goes on.
      if (!address) continue;
      if (jsonString(data, "mime").startsWith(QLatin1String("image/"))) {
        Json imageData = Json::object();
        imageData["url"] = toStd(*address);
        auto align = data.find("align");
        // Alignment and width are copied only when they have the right JSON type; otherwise the
        // image goes without them.
        if (align != data.end() && align->is_string()) imageData["align"] = *align;
        auto width = data.find("width");
        if (width != data.end() && width->is_number()) imageData["width"] = *width;
        Json image = Json::object();
        image["type"] = "image";
        image["data"] = std::move(imageData);
        out.push_back(std::move(image));
      } else {
        auto name = data.find("file_name");
        const QString fileName = name != data.end() && name->is_string() ? fromStd(name->get_ref<const std::string &>())
                                                                         : QStringLiteral("bijlage");
        out.push_back(es::paragraphWithRuns(Json::array(
            {Json{{"insert", toStd(QStringLiteral("\U0001F4CE ") + fileName)}, {"attributes", Json{{"href", toStd(*address)}}}}})));
      }
    } else {
      // Other blocks keep their fields, and their children come back from the original. A filled
      // array is prepared one level deeper, any other value is copied as it is, and a missing key
      // stays missing.
      auto children = original.find("children");
      if (children != original.end()) {
        if (children->is_array() && !children->empty()) block["children"] = co_await prepareChildren(*children, run, depth + 1);
        else block["children"] = *children;
      }
      out.push_back(std::move(block));
    }
  }
  co_return out;
}

// Makes every failure to get a file look like a missing one, so that a single attachment cannot
// end the whole export.
QCoro::Task<std::optional<QByteArray>> ExportService::safeFetch(QString storagePath) {
  if (storagePath.isEmpty() || !_fetcher) co_return std::nullopt;
  try {
    // Awaited inside the try, because a failure of the fetcher's task surfaces at this point.
    co_return co_await _fetcher(storagePath);
  } catch (...) {
    co_return std::nullopt;
  }
}

// Embeds the bytes when there is no asset table. Otherwise it stores them under a name made of
// hash and extension and returns the relative link to them.
QCoro::Task<std::optional<QString>> ExportService::attachmentAddress(const Json &data, Run &run) {
  static const QRegularExpression hexHash(QStringLiteral("^[0-9A-Fa-f]{1,128}\\z"));
  static const QRegularExpression safeExtension(QStringLiteral("^(\\.[a-z0-9]{1,10})?\\z"));
  const QString storagePath = jsonString(data, "storage_path");
  const QString mime = jsonString(data, "mime");
  if (!run.assets) {
    const std::optional<QByteArray> bytes = co_await safeFetch(storagePath);
    if (!bytes) co_return std::nullopt;
    co_return QStringLiteral("data:") + (mime.isEmpty() ? QStringLiteral("application/octet-stream") : mime) +
        QStringLiteral(";base64,") + QString::fromLatin1(bytes->toBase64());
  }
  // The file name comes from shared data: only a hexadecimal hash and a short lower-case
  // extension may form it, so that no entry can leave the attachments folder.
  QString hash = jsonString(data, "hash");
  // An empty hash fails the pattern as well, and the number made from the storage path takes its
  // place.
  if (!hexHash.match(hash).hasMatch()) hash = detail_export_service::pathHashCode(storagePath);
  const QString extension = bijlageExtensie(mime, jsonString(data, "file_name"));
  // An empty extension passes; one with other characters or more than ten of them leaves the
  // attachment out.
  if (!safeExtension.match(extension).hasMatch()) co_return std::nullopt;
  const QString fileName = hash + extension;
  const QString key = QStringLiteral("attachments/") + fileName;
  // Looked up before fetching, so that a file already stored for this or another note is not
  // fetched again.
  if (!run.assets->contains(key)) {
    const std::optional<QByteArray> bytes = co_await safeFetch(storagePath);
    if (!bytes) co_return std::nullopt;
    run.assets->insert(key, *bytes);
  }
  // The prefix changes only the link, never the key. With the prefix "../attachments" the file
  // "ab12.png" is linked as "../attachments/ab12.png" and stored as "attachments/ab12.png".
  co_return run.prefix.isEmpty() ? key : run.prefix + QLatin1Char('/') + fileName;
}

QCoro::Task<std::optional<QString>> ExportService::diagramAddress(QString source, Run &run) {
  // The picture is made even when it is already stored, because its name is known only from its
  // bytes.
  const std::optional<QByteArray> png = co_await diagramPicture(std::move(source), _renderDiagram);
  if (!png) co_return std::nullopt;
  if (!run.assets) co_return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png->toBase64());
  // Named after the picture itself: the same diagram in several notes is stored once.
  const QString fileName = QStringLiteral("diagram-") +
                           QString::fromLatin1(QCryptographicHash::hash(*png, QCryptographicHash::Md5).toHex()) +
                           QStringLiteral(".png");
  const QString key = QStringLiteral("attachments/") + fileName;
  if (!run.assets->contains(key)) run.assets->insert(key, *png);
  co_return run.prefix.isEmpty() ? key : run.prefix + QLatin1Char('/') + fileName;
}

// Runs the writer on the prepared children as a page of their own. Placeholder keys among them
// pass through unfilled, and the final inject replaces them once the callout's text is in the
// page.
QString ExportService::htmlCallout(const Json &children, const std::optional<QString> &color) const {
  Json page = Json::object();
  page["type"] = "page";
  page["children"] = children;
  const QString inner = detail_export_service::documentHtml(Json{{"document", std::move(page)}});
  QString out = QStringLiteral("<div class=\"quillfen-callout\"");
  if (color) out += QStringLiteral(" style=\"background:") + *color + QLatin1Char('"');
  return out + QLatin1Char('>') + inner + QStringLiteral("</div>");
}

QString ExportService::htmlCss() const {
  QString css = QStringLiteral("<style>");
  // This must stay the first rule, as browsers ignore an @import that follows other style rules.
  css += QStringLiteral("@import url('") + _addresses.webFontBase +
         QStringLiteral("/css2?family=Inter:ital,wght@0,400;0,600;0,700;1,400&display=swap');");
  css += QStringLiteral(
      "body{font-family:Inter,system-ui,-apple-system,\"Segoe UI\",Roboto,sans-serif;font-size:16px;line-height:1.5;"
      "color:#1f1f1f;max-width:760px;margin:24px auto;padding:0 20px;}"
      "h1,h2,h3,h4{font-weight:600;line-height:1.25;margin:1.1em 0 .35em;}"
      "h1{font-size:30px;}h2{font-size:24px;}h3{font-size:20px;}h4{font-size:18px;}"
      ".note-title{font-size:28px;font-weight:700;margin:0 0 .15em;color:#1f1f1f;}"
      ".note-sep{border:none;border-top:1px solid #d0d0d0;margin:.2em 0 1.1em;}"
      "p{margin:.35em 0;}"
      "blockquote{border-left:3px solid #00BCF0;margin:.6em 0;padding:.1em 0 .1em 12px;color:#555;}"
      "img{max-width:100%;height:auto;border-radius:8px;}"
      "img[align=center]{display:block;margin:.4em auto;}"
      "img[align=right]{display:block;margin:.4em 0 .4em auto;}"
      "img[align=left]{display:block;margin:.4em auto .4em 0;}"
      "ul,ol{margin:.35em 0;padding-left:1.5em;}"
      "a{color:#3f51e0;}"
      "code{font-family:ui-monospace,SFMono-Regular,Menlo,monospace;background:#f2f2f2;padding:1px 4px;"
      "border-radius:4px;font-size:.9em;}"
      "pre{background:#f6f6f6;border:1px solid #e0e0e0;border-radius:6px;padding:10px;overflow:auto;}"
      "pre code{background:none;padding:0;}"
      "table{border-collapse:collapse;margin:8px 0;}"
      ".quillfen-callout{border:1px solid #d9d9e3;border-radius:8px;padding:6px 12px;margin:.6em 0;background:#f0f0f5;}"
      ".quillfen-callout>:first-child{margin-top:0;}"
      ".quillfen-callout>:last-child{margin-bottom:0;}");
  // Adds one rule per coloured level and ignores the alpha byte: 0xFF3366CC for level 2 gives
  // "h2{color:rgb(51,102,204);}". The note title keeps its own colour even when level 1 has one,
  // since a class selector outranks an element selector.
  for (auto it = _headingColors.cbegin(); it != _headingColors.cend(); ++it) {
    const quint32 argb = it.value();
    css += QStringLiteral("h%1{color:rgb(%2,%3,%4);}")
               .arg(it.key())
               .arg((argb >> 16) & 0xff)
               .arg((argb >> 8) & 0xff)
               .arg(argb & 0xff);
  }
  return css + QStringLiteral("</style>");
}

// Escapes the title but inserts the body as it is, so the body must be finished HTML with its
// placeholders already filled.
QString ExportService::htmlDoc(const QString &title, const QString &body) const {
  const QString escapedTitle = exportEscape(title);
  QString page = QStringLiteral(
                     "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
                     "content=\"width=device-width, initial-scale=1\"><title>") +
                 escapedTitle + QStringLiteral("</title>") + htmlCss();
  // The math script is loaded only for a page that has a formula. The class name is found only in
  // the injected text, which is another reason for inject to run first.
  if (body.contains(QLatin1String("class=\"quillfen-math\""))) {
    // The settings come before the loader because MathJax reads them when it starts. Four
    // backslashes here are two in the page's script and one in the delimiter it sets, as in \( and
    // \).
    page += QStringLiteral(
                "\n<script>window.MathJax={tex:{inlineMath:[[\"\\\\(\",\"\\\\)\"]],displayMath:[[\"\\\\[\",\"\\\\]\"]]}};"
                "</script>\n<script async src=\"") +
            _addresses.mathJaxCdnBase + QStringLiteral("/npm/mathjax@3/es5/tex-mml-chtml.js\"></script>");
  }
  page += QStringLiteral("</head><body>\n");
  // A blank title gives no heading and no rule below it, though the head still has its title
  // element.
  if (!title.trimmed().isEmpty())
    page += QStringLiteral("<h1 class=\"note-title\">") + escapedTitle + QStringLiteral("</h1><hr class=\"note-sep\">\n");
  return page + body + QStringLiteral("\n</body></html>");
}
