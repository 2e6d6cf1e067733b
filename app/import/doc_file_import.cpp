/*
 * Turns the bytes of a picked file into a note. Control runs from readDocFile, which decodes
 * strictly as UTF-8, to docFromFile, which picks the HTML, Markdown or plain text reader by
 * extension, and back to choose a title. HTML and Markdown content has its links filtered after
 * conversion; plain text returns before that step. The element decoders extend the HTML reader
 * with grouping elements and preformatted text.
 */
#include "app/import/doc_file_import.h"

#include <QStringConverter>
#include <QStringDecoder>
#include <QStringList>

#include "app/convert/md_note_codec.h"
#include "app/import/plain_text_import.h"
#include "app/convert/safe_links.h"
#include "engine/core/document/document.h"
#include "engine/editor/block_component/block_node_factories.h"
#include "engine/plugins/html/document_html.h"

namespace detail_doc_file_import {

QString lastPathPart(const QString &fileName) {
  QString name = fileName;
  // Backslashes count as separators on every platform, so "C:\notes\a.md" gives "a.md". Without a
  // separator lastIndexOf returns -1, and the whole name is kept.
  name.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
}

bool startsWithPipe(const QString &line) {
  // Leading white space is skipped, so an indented row counts as a table row; a blank line does
  // not.
  for (QChar c : line) {
    if (c.isSpace()) continue;
    return c == QLatin1Char('|');
  }
  return false;
}

// Sections, landmarks and other grouping elements of a web page hold its whole text: each is read
// as its content (its own text, when there is any, as a paragraph before its blocks).
QList<NodePtr> containerBlocks(const HtmlElementContent &element) {
  QList<NodePtr> out;
  if (!element.delta.toPlainText().trimmed().isEmpty()) {
    ParagraphNodeArgs args;
    args.delta = element.delta;
    out.append(paragraphNode(args));
  }
  out.append(element.blocks);
  return out;
}

// Preformatted text is code: one code block holding it as written.
QList<NodePtr> preformattedBlock(const HtmlElementContent &element) {
  QString text = element.text;
  // Only one final line break goes: "a\n\n" becomes "a\n", so blank lines at the end of the code
  // survive.
  if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
  Delta delta;
  delta.insert(text);
  Json data = Json::object();
  data["delta"] = delta.toJson();
  return {Node::create(QStringLiteral("code"), std::move(data))};
}

const HtmlElementDecoders &importHtmlDecoders() {
  // Built once, on the first call, and shared by later imports.
  static const HtmlElementDecoders decoders = [] {
    HtmlElementDecoders out;
    for (const char *tag : {"article", "main", "header", "footer", "nav", "aside", "figure", "figcaption",
                            "address", "hgroup", "search", "details", "summary", "dl", "dt", "dd", "fieldset",
                            "legend", "form", "center", "menu", "caption"})
      out.insert(QLatin1String(tag), containerBlocks);
    out.insert(QStringLiteral("pre"), preformattedBlock);
    return out;
  }();
  return decoders;
}

// The text of the first block when that block is a heading.
QString leadingHeadingText(const Json &content) {
  // The content must hold "document": indexing a const Json does not add a missing key. value()
  // returns a copy, which the const reference keeps alive.
  const Json &children = content["document"].value("children", Json::array());
  if (children.empty() || !children[0].is_object() || children[0].value("type", std::string()) != "heading") return {};
  QString text;
  const Json &data = children[0].value("data", Json::object());
  for (const Json &op : data.value("delta", Json::array()))
    if (op.is_object() && op.contains("insert") && op["insert"].is_string())
      text += fromStd(op["insert"].get<std::string>());
  // A heading with mixed formatting arrives as several inserts, joined above. Line breaks and runs
  // of spaces then become single spaces, to give a one-line title.
  return text.simplified();
}

}  // namespace detail_doc_file_import

QString importBaseName(const QString &fileName) {
  const QString name = detail_doc_file_import::lastPathPart(fileName);
  // Only the last extension goes: "plan.v2.md" gives "plan.v2".
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot > 0 ? name.left(dot) : name;
}

QString importExtension(const QString &fileName) {
  // Folders are not removed here: "docs.old/readme" would give "old/readme". Callers with a path
  // pass it through lastPathPart first.
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  if (dot <= 0) return QString();
  return fileName.mid(dot + 1).toLower();
}

QString ensureBlankLineAfterTables(const QString &markdown) {
  namespace d = detail_doc_file_import;
  QString text = markdown;
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  const QStringList lines = text.split(QLatin1Char('\n'));
  QStringList out;
  out.reserve(lines.size());
  for (qsizetype i = 0; i < lines.size(); ++i) {
    out.append(lines.at(i));
    // Markdown tables run on until a blank line, so text right below a row would be read as
    // another row. "| a |" followed by "text" gets an empty line between them; two rows in
    // succession, or a row followed by a blank line, stay as they are.
    if (i + 1 < lines.size() && d::startsWithPipe(lines.at(i)) && !lines.at(i + 1).trimmed().isEmpty() &&
        !d::startsWithPipe(lines.at(i + 1)))
      out.append(QString());
  }
  return out.join(QLatin1Char('\n'));
}

bool isMarkdownFile(const QString &fileName) {
  const QString extension = importExtension(detail_doc_file_import::lastPathPart(fileName));
  return extension == QLatin1String("md") || extension == QLatin1String("markdown");
}

Json docFromFile(const QString &fileName, const QString &text) {
  const QString extension = importExtension(detail_doc_file_import::lastPathPart(fileName));
  Json content;
  if (extension == QLatin1String("html") || extension == QLatin1String("htm"))
    content = htmlToDocument(text, detail_doc_file_import::importHtmlDecoders()).toJson();
  else if (isMarkdownFile(fileName))
    content = markdownFileToDocument(ensureBlankLineAfterTables(text));
  else
    return plainTextToDocument(text);
  // Links in someone else's file may carry script; they stay as text.
  dropUnsafeLinks(content);
  return content;
}

ImportedNote readDocFile(const QString &fileName, const std::optional<QByteArray> &bytes, const QString &untitled) {
  if (!bytes) throw ImportFormatError(ImportFormatIssue::noContents, "geen inhoud");
  // Stateless makes a sequence cut off at the end of the file an error, instead of keeping it for
  // a next call.
  QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  // decode() is lazy: the conversion to QString does the work. With auto here, hasError() would be
  // asked before anything was decoded.
  const QString text = decoder.decode(*bytes);
  if (decoder.hasError()) throw ImportFormatError(ImportFormatIssue::notUtf8, "geen geldige UTF-8");
  ImportedNote note;
  note.content = docFromFile(fileName, text);
  // A Markdown file names itself in its first heading; its file name is often a slug or a date.
  if (isMarkdownFile(fileName)) note.title = detail_doc_file_import::leadingHeadingText(note.content);
  // Also the title for HTML and plain text, whose headings are not looked at. A name such as "
  // .txt" is blank after trimming and falls through to the untitled text.
  if (note.title.isEmpty()) note.title = importBaseName(fileName).trimmed();
  if (note.title.isEmpty()) note.title = untitled;
  return note;
}
