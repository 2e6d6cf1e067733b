#include "app/import/plain_text_import.h"

#include <QRegularExpression>
#include <QStringList>

namespace detail_plain_text_import {

const QRegularExpression &urlPattern() {
  // Every white space ends an address, a no-break space too, not only the ASCII ones.
  static const QRegularExpression pattern(QStringLiteral("https?://\\S+"), QRegularExpression::CaseInsensitiveOption |
                                                                             QRegularExpression::UseUnicodePropertiesOption);
  return pattern;
}

// Punctuation that closes a sentence or a bracket around an address, never the address itself.
bool endsNoLink(QChar c) { return QStringLiteral(".,;:!?'\")]}>").contains(c); }

Json insert(const QString &text) { return Json{{"insert", toStd(text)}}; }

Json lineDelta(const QString &line) {
  Json delta = Json::array();
  qsizetype plainFrom = 0;
  QRegularExpressionMatchIterator it = urlPattern().globalMatch(line);
  while (it.hasNext()) {
    const QRegularExpressionMatch match = it.next();
    const qsizetype start = match.capturedStart();
    qsizetype end = match.capturedEnd();
    while (end > start && endsNoLink(line.at(end - 1))) --end;
    if (end == start) continue;
    if (start > plainFrom) delta.push_back(insert(line.mid(plainFrom, start - plainFrom)));
    const QString link = line.mid(start, end - start);
    delta.push_back(Json{{"insert", toStd(link)}, {"attributes", {{"href", toStd(link)}}}});
    plainFrom = end;
  }
  if (plainFrom < line.size()) delta.push_back(insert(line.mid(plainFrom)));
  return delta;
}

}  // namespace detail_plain_text_import

Json plainTextToDocument(const QString &text) {
  namespace d = detail_plain_text_import;
  static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
  QStringList lines = text.split(lineBreak);
  // A break at the very end closes the last line; it opens no new one.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  qsizetype first = 0;
  qsizetype last = lines.size() - 1;
  while (first <= last && lines.at(first).trimmed().isEmpty()) ++first;
  while (last >= first && lines.at(last).trimmed().isEmpty()) --last;
  Json children = Json::array();
  for (qsizetype i = first; i <= last; ++i)
    children.push_back(Json{{"type", "paragraph"}, {"data", {{"delta", d::lineDelta(lines.at(i))}}}});
  if (children.empty()) children.push_back(Json{{"type", "paragraph"}, {"data", {{"delta", Json::array()}}}});
  return Json{{"document", {{"type", "page"}, {"children", std::move(children)}}}};
}
