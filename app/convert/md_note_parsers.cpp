/*
 * Translates between Markdown nodes and editor blocks for fenced code, quotes, attachments and
 * tables with only a header row. The readers check the shape of a node first and return an empty
 * list for one they do not take. Attachments go both ways: the writer puts the storage path in the
 * link target and an image's width in the title, and the reader takes them back once
 * attachmentPathFromTarget has accepted the target.
 */
#include "app/convert/md_note_parsers.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <cmath>

#include "app/convert/block_shapes.h"
#include "engine/editor/block_component/block_node_factories.h"
#include "engine/plugins/markdown/delta_markdown_decoder.h"
#include "engine/plugins/markdown/markdown_block_parsers.h"

namespace detail_md_note_parsers {

const QRegularExpression &storagePathPattern() {
  // Anchored at the very end (a final line feed would pass "$"), and any white space, a
  // no-break space too, keeps a name from being a storage path.
  static const QRegularExpression pattern(
      QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}/[^/?#\\s]+\\z"),
      QRegularExpression::UseUnicodePropertiesOption);
  return pattern;
}

// -1 marks a character that is no hex digit, which the caller turns into a failed decoding.
int hexValue(QChar c) {
  if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) return c.unicode() - '0';
  if (c >= QLatin1Char('a') && c <= QLatin1Char('f')) return c.unicode() - 'a' + 10;
  if (c >= QLatin1Char('A') && c <= QLatin1Char('F')) return c.unicode() - 'A' + 10;
  return -1;
}

// Percent-decoding of a URI component: a bad escape or escapes that are not UTF-8 give none.
std::optional<QString> decodeUriComponent(const QString &text) {
  if (!text.contains(QLatin1Char('%'))) return text;
  QByteArray bytes;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text.at(i) != QLatin1Char('%')) {
      bytes += QString(text.at(i)).toUtf8();
      continue;
    }
    // An escape needs two more characters, so a text ending in "%" or "%4" gives none.
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hexValue(text.at(i + 1));
    const int low = hexValue(text.at(i + 2));
    if (high < 0 || low < 0) return std::nullopt;
    // Escapes are collected as bytes and decoded together at the end, because one character can
    // take several of them: "%C3%A9" is a single "é".
    bytes += char(high * 16 + low);
    i += 2;
  }
  // Stateless makes a sequence that is cut off at the end count as an error, where it would
  // otherwise wait for more input.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString decoded = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  return decoded;
}

bool isBlankText(const MarkdownNode &node) { return node.isText() && node.textValue().trimmed().isEmpty(); }

}  // namespace detail_md_note_parsers

// Accepts a bare storage path or a signed link that contains one, and gives none for other
// targets. In a signed link only the part between the prefix and the "?" counts.
std::optional<QString> attachmentPathFromTarget(const QString &target) {
  static const QLatin1String signedPrefix("/storage/v1/object/sign/attachments/");
  QString path = target.trimmed();
  const qsizetype at = path.indexOf(signedPrefix);
  if (at >= 0) {
    path = path.mid(at + signedPrefix.size());
    const qsizetype query = path.indexOf(QLatin1Char('?'));
    if (query >= 0) path.truncate(query);
    // The pattern is tested on the decoded path, so a "%20" in the name has become a space by then
    // and the target is refused. A bare path is tested as written, without decoding.
    const std::optional<QString> decoded = detail_md_note_parsers::decodeUriComponent(path);
    if (!decoded) return std::nullopt;
    path = *decoded;
  }
  if (!detail_md_note_parsers::storagePathPattern().match(path).hasMatch()) return std::nullopt;
  return path;
}

QList<NodePtr> MdCodeFenceParser::transform(const MarkdownNode &node, const MarkdownParsers &, MarkdownListType,
                                            std::optional<int>) const {
  if (!node.is(QLatin1String("pre")) || node.children().empty()) return {};
  const MarkdownNode *code = nullptr;
  for (const MarkdownNode &child : node.children()) {
    if (child.is(QLatin1String("code"))) {
      code = &child;
      break;
    }
  }
  QString language;
  QString content;
  // A "pre" without a "code" child still gives a code block, with empty text and no language.
  if (code) {
    const QString *klass = code->attribute(QLatin1String("class"));
    if (klass && klass->startsWith(QLatin1String("language-"))) language = klass->mid(9);
    content = code->textContent();
    // Only one line feed goes, the one that ends the last code line. Blank lines at the end of the
    // code stay: "a\n\n" becomes "a\n".
    if (content.endsWith(QLatin1Char('\n'))) content.chop(1);
  }
  Json data = Json::object();
  // These two languages make a formula block, which holds its text as a plain string and not as a
  // delta.
  if (language == QLatin1String("latex") || language == QLatin1String("math")) {
    data["formula"] = toStd(content);
    return {Node::create(QStringLiteral("math"), std::move(data))};
  }
  Delta delta;
  delta.insert(content);
  data["delta"] = delta.toJson();
  if (!language.isEmpty()) data["language"] = toStd(language);
  return {Node::create(QStringLiteral("code"), std::move(data))};
}

// Makes one quote block per paragraph, so a quote of two paragraphs gives two blocks. With fewer
// than two paragraphs, or with a list or other element inside, it returns nothing.
QList<NodePtr> MdBlockquoteParser::transform(const MarkdownNode &node, const MarkdownParsers &, MarkdownListType,
                                             std::optional<int>) const {
  if (!node.is(QLatin1String("blockquote"))) return {};
  int paragraphs = 0;
  for (const MarkdownNode &child : node.children()) {
    if (child.isText()) continue;
    if (!child.is(QLatin1String("p"))) return {};
    ++paragraphs;
  }
  if (paragraphs < 2) return {};
  QList<NodePtr> out;
  for (const MarkdownNode &child : node.children())
    if (child.isElement()) out.append(quoteNode(DeltaMarkdownDecoder().convertNodes(child.children())));
  return out;
}

// Takes a paragraph whose only content, blank text aside, is one image or link with a storage path
// as target. A second child, even a word of text, makes it an ordinary paragraph for this reader.
QList<NodePtr> MdAttachmentParser::transform(const MarkdownNode &node, const MarkdownParsers &, MarkdownListType,
                                             std::optional<int>) const {
  if (!node.is(QLatin1String("p"))) return {};
  const MarkdownNode *only = nullptr;
  for (const MarkdownNode &child : node.children()) {
    if (detail_md_note_parsers::isBlankText(child)) continue;
    if (only) return {};
    only = &child;
  }
  if (!only || !(only->is(QLatin1String("img")) || only->is(QLatin1String("a")))) return {};
  QString target;
  QString name;
  std::optional<double> width;
  if (only->is(QLatin1String("img"))) {
    if (const QString *src = only->attribute(QLatin1String("src"))) target = *src;
    if (const QString *alt = only->attribute(QLatin1String("alt"))) name = *alt;
    const QString *title = only->attribute(QLatin1String("title"));
    // Reads what MdAttachmentNodeParser writes: the title "width=300" gives 300. A value that is
    // not a positive finite number leaves the width unset.
    if (title && title->startsWith(QLatin1String("width="))) {
      bool ok = false;
      const double value = title->mid(6).toDouble(&ok);
      if (ok && std::isfinite(value) && value > 0) width = value;
    }
  } else {
    if (const QString *href = only->attribute(QLatin1String("href"))) target = *href;
    name = only->textContent().trimmed();
    static const QString paperclip = QStringLiteral("\U0001F4CE");
    // The writer puts this sign before the name, so it is taken off again. It is two UTF-16 units
    // long, hence size() and not 1.
    if (name.startsWith(paperclip)) name = name.mid(paperclip.size()).trimmed();
  }
  if (target.isEmpty()) return {};
  const std::optional<QString> path = attachmentPathFromTarget(target);
  if (!path) return {};
  // Without a label the name comes from the path, after its last slash.
  const QString fileName = name.trimmed().isEmpty() ? path->mid(path->lastIndexOf(QLatin1Char('/')) + 1) : name.trimmed();
  QString mime = attachmentMimeForName(*path);
  // The stored name decides the type first. Only when that gives the general type is the shown
  // name tried.
  if (mime == QLatin1String("application/octet-stream")) mime = attachmentMimeForName(fileName);
  return {attachmentNode(fileName, mime, 0, *path, std::nullopt, width)};
}

// Handles a table that has a header row and no body. The headings "a" and "b" give two columns of
// one cell each.
QList<NodePtr> MdHeaderRowTableParser::transform(const MarkdownNode &node, const MarkdownParsers &, MarkdownListType,
                                                 std::optional<int>) const {
  if (!node.is(QLatin1String("table"))) return {};
  const MarkdownNode *head = nullptr;
  for (const MarkdownNode &child : node.children()) {
    if (child.is(QLatin1String("tbody"))) return {};
    if (child.is(QLatin1String("thead")) && !head) head = &child;
  }
  if (!head) return {};
  QList<QList<NodePtr>> columns;
  for (const MarkdownNode &row : head->children()) {
    if (!row.is(QLatin1String("tr"))) continue;
    for (const MarkdownNode &cell : row.children()) {
      if (!cell.is(QLatin1String("th"))) continue;
      ParagraphNodeArgs args;
      args.delta = DeltaMarkdownDecoder().convertNodes(cell.children());
      columns.append(QList<NodePtr>{paragraphNode(args)});
    }
    // Only the first row of the head is read.
    break;
  }
  if (columns.isEmpty()) return {};
  return {tableFromColumns(columns)};
}

QString MdAttachmentNodeParser::id() const { return QStringLiteral("attachment"); }

QString MdAttachmentNodeParser::transform(const Node &node, const DocumentMarkdownEncoder &) const {
  static const QRegularExpression whiteSpace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
  const Json &data = node.attributes();
  const QString storagePath = jsonString(data, "storage_path");
  const QString mime = jsonString(data, "mime");
  QString name = jsonString(data, "file_name");
  // A "]" in the name could end the label early, so square brackets become round ones. Line feeds
  // in the name become spaces below, which keeps the link on one line.
  name.replace(QLatin1Char('['), QLatin1Char('(')).replace(QLatin1Char(']'), QLatin1Char(')'));
  name.replace(whiteSpace, QStringLiteral(" "));
  name = name.trimmed();
  const QString paperclip = QStringLiteral("\U0001F4CE ");
  // Without a storage path there is nothing to link to, so only the sign and the name are written,
  // as plain text.
  if (storagePath.isEmpty()) return paperclip + name + QLatin1Char('\n');
  if (mime.startsWith(QLatin1String("image/"))) {
    QString out = QStringLiteral("![") + name + QStringLiteral("](") + storagePath;
    auto width = data.find("width");
    if (width != data.end() && width->is_number()) {
      const double value = width->get<double>();
      if (std::isfinite(value)) {
        // Rounds halves away from zero: 300.5 gives 301, while 0.4 gives 0 and writes no width.
        // The sign is kept, so a negative width fails the test below.
        const double rounded = std::copysign(std::floor(std::fabs(value) + 0.5), value);
        // The upper bound keeps the value within the range of qint64 before the cast.
        if (rounded >= 1) out += QStringLiteral(" \"width=") + QString::number(qint64(std::min(rounded, 9e15))) + QLatin1Char('"');
      }
    }
    return out + QStringLiteral(")\n");
  }
  return QStringLiteral("[") + paperclip + (name.isEmpty() ? QStringLiteral("bijlage") : name) + QStringLiteral("](") +
         storagePath + QStringLiteral(")\n");
}
