/*
 * Decides which link targets imported content may keep and strips the others from a document tree.
 */
#include "app/import/safe_links.h"

#include <QRegularExpression>

bool isSafeImportedLink(const QString &href) {
  // Browsers ignore tabs, line breaks and leading control characters inside a scheme
  // ("java\tscript:"), so they are ignored here too before the scheme is read.
  QString cleaned;
  cleaned.reserve(href.size());
  for (QChar c : href)
    if (c.unicode() > 0x20) cleaned.append(c);
  static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.\\-]*):"));
  const QRegularExpressionMatch match = scheme.match(cleaned);
  // No scheme: "notes/a:b" passes, as a slash cannot be part of a scheme. "//host" is refused
  // because it names another host.
  if (!match.hasMatch()) return !cleaned.startsWith(QLatin1String("//"));
  const QString name = match.captured(1).toLower();
  if (name == QLatin1String("http") || name == QLatin1String("https") || name == QLatin1String("mailto")) return true;
  return name == QLatin1String("marlowen") && cleaned.toLower().startsWith(QLatin1String("marlowen://note/"));
}

void dropUnsafeLinks(Json &document) {
  if (document.is_array()) {
    for (Json &item : document) dropUnsafeLinks(item);
    return;
  }
  if (!document.is_object()) return;
  // Runs before the loop below, so nothing is erased while the members are being iterated. An href
  // that is not a string goes too. Other attributes stay, and an attributes object left empty is
  // removed with its key.
  if (auto attributes = document.find("attributes"); attributes != document.end() && attributes->is_object()) {
    auto href = attributes->find("href");
    if (href != attributes->end() && (!href->is_string() || !isSafeImportedLink(fromStd(href->get<std::string>())))) {
      attributes->erase(href);
      if (attributes->empty()) document.erase("attributes");
    }
  }
  for (auto &[key, value] : document.items())
    if (value.is_structured()) dropUnsafeLinks(value);
}
