#include "app/convert/safe_links.h"

#include <QRegularExpression>
#include <vector>

bool isSafeLink(const QString &href) {
  // Browsers ignore tabs, line breaks and leading control characters inside a scheme
  // ("java\tscript:"), so they are ignored here too before the scheme is read.
  QString cleaned;
  cleaned.reserve(href.size());
  for (QChar c : href)
    if (c.unicode() > 0x20) cleaned.append(c);
  static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.\\-]*):"));
  const QRegularExpressionMatch match = scheme.match(cleaned);
  // Without a scheme a link is relative, unless it names another host ("//host/…"; a browser
  // reads a backslash there as a slash).
  if (!match.hasMatch()) {
    const QString start = QString(cleaned.left(2)).replace(QLatin1Char('\\'), QLatin1Char('/'));
    return start != QLatin1String("//");
  }
  const QString name = match.captured(1).toLower();
  if (name == QLatin1String("http") || name == QLatin1String("https") || name == QLatin1String("mailto")) return true;
  return name == QLatin1String("marlowen") && cleaned.toLower().startsWith(QLatin1String("marlowen://note/"));
}

void dropUnsafeLinks(Json &document) {
  // Walked without recursion: a stored note may be nested deeper than the stack allows.
  std::vector<Json *> pending{&document};
  while (!pending.empty()) {
    Json &value = *pending.back();
    pending.pop_back();
    if (value.is_array()) {
      for (Json &item : value)
        if (item.is_structured()) pending.push_back(&item);
      continue;
    }
    if (!value.is_object()) continue;
    if (auto attributes = value.find("attributes"); attributes != value.end() && attributes->is_object()) {
      auto href = attributes->find("href");
      if (href != attributes->end() && (!href->is_string() || !isSafeLink(fromStd(href->get<std::string>())))) {
        attributes->erase(href);
        if (attributes->empty()) value.erase("attributes");
      }
    }
    for (auto &[key, child] : value.items())
      if (child.is_structured()) pending.push_back(&child);
  }
}
