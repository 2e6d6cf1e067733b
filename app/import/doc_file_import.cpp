#include "app/import/doc_file_import.h"

#include <QStringConverter>
#include <QStringDecoder>
#include <QStringList>

#include "app/import/plain_text_import.h"
#include "app/import/safe_links.h"
#include "engine/core/document/document.h"
#include "engine/plugins/html/document_html.h"
#include "engine/plugins/markdown/document_markdown.h"

namespace detail_doc_file_import {

QString lastPathPart(const QString &fileName) {
  QString name = fileName;
  name.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
}

bool startsWithPipe(const QString &line) {
  for (QChar c : line) {
    if (c.isSpace()) continue;
    return c == QLatin1Char('|');
  }
  return false;
}

}  // namespace detail_doc_file_import

QString importBaseName(const QString &fileName) {
  const QString name = detail_doc_file_import::lastPathPart(fileName);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot > 0 ? name.left(dot) : name;
}

QString importExtension(const QString &fileName) {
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
    if (i + 1 < lines.size() && d::startsWithPipe(lines.at(i)) && !lines.at(i + 1).trimmed().isEmpty() &&
        !d::startsWithPipe(lines.at(i + 1)))
      out.append(QString());
  }
  return out.join(QLatin1Char('\n'));
}

Json docFromFile(const QString &fileName, const QString &text) {
  const QString extension = importExtension(detail_doc_file_import::lastPathPart(fileName));
  Json content;
  if (extension == QLatin1String("html") || extension == QLatin1String("htm"))
    content = htmlToDocument(text).toJson();
  else if (extension == QLatin1String("md") || extension == QLatin1String("markdown"))
    content = markdownToDocument(ensureBlankLineAfterTables(text)).toJson();
  else
    return plainTextToDocument(text);
  // Links in someone else's file may carry script; they stay as text.
  dropUnsafeLinks(content);
  return content;
}

ImportedNote readDocFile(const QString &fileName, const std::optional<QByteArray> &bytes, const QString &untitled) {
  if (!bytes) throw ImportFormatError("geen inhoud");
  QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  const QString text = decoder.decode(*bytes);
  if (decoder.hasError()) throw ImportFormatError("geen geldige UTF-8");
  ImportedNote note;
  note.title = importBaseName(fileName).trimmed();
  if (note.title.isEmpty()) note.title = untitled;
  note.content = docFromFile(fileName, text);
  return note;
}
