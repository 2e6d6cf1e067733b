/*
 * Derives alternative spellings of a locale name by cutting and joining text, then picks the first
 * one that the caller's test accepts. The helpers know nothing of which tables exist; only that
 * test does.
 */
#include "engine/l10n/locale_names.h"

namespace {

bool isSeparator(QChar c) { return c == u'_' || c == u'-'; }

// Index of the separator after a 2- or 3-character language part, or -1.
qsizetype languageSeparator(const QString& name) {
  // The size test comes first because the index must lie within the name.
  if (name.size() > 2 && isSeparator(name[2])) return 2;
  if (name.size() > 3 && isSeparator(name[3])) return 3;
  return -1;
}

}  // namespace

QString canonicalizedLocale(const QString& name) {
  if (name == u"C") return QStringLiteral("en_ISO");
  if (name.size() <= 4) return name;
  const qsizetype sep = languageSeparator(name);
  if (sep < 0) return name;
  // Only the first separator is normalised: "pt-br" becomes "pt_BR", but "zh-Hans-CN" becomes
  // "zh_Hans-CN".
  QString rest = name.mid(sep + 1);
  if (rest.size() < 4) rest = rest.toUpper();
  return name.left(sep) + u'_' + rest;
}

QString languageAndRegionLocale(const QString& name) {
  // The shortest name with language, script and region, such as "zh_Hans_CN", has 10 characters.
  if (name.size() <= 9) return name;
  const qsizetype sep = languageSeparator(name);
  if (sep < 0) return name;
  QString rest = name.mid(sep + 1);
  if (rest.size() > 5 && isSeparator(rest[4])) rest = rest.mid(5);
  if (rest.size() < 4) rest = rest.toUpper();
  return name.left(sep) + u'_' + rest;
}

QString shortLocale(const QString& name) {
  if (name == u"invalid") return QStringLiteral("in");
  qsizetype sep = -1;
  for (qsizetype i = 0; i < name.size(); ++i) {
    if (isSeparator(name[i])) {
      sep = i;
      break;
    }
  }
  // Without a separator only names of up to 3 characters count as language codes and are lowered.
  if (sep < 0) return name.size() > 3 ? name : name.toLower();
  return name.left(sep).toLower();
}

QString aliasLocale(const QString& name) {
  if (name == u"iw") return QStringLiteral("he");
  if (name == u"he") return QStringLiteral("iw");
  if (name == u"fil") return QStringLiteral("tl");
  if (name == u"tl") return QStringLiteral("fil");
  if (name == u"id") return QStringLiteral("in");
  if (name == u"in") return QStringLiteral("id");
  if (name == u"no") return QStringLiteral("nb");
  if (name == u"nb") return QStringLiteral("no");
  return name;
}

std::optional<QString> verifiedLocale(const QString& name,
                                      const std::function<bool(const QString&)>& exists) {
  if (exists(name)) return name;
  // The order is the priority, from closest to most general. With a table for "iw" only, "he_IL"
  // fails up to its short form "he", whose alias "iw" then matches.
  const QString candidates[] = {
      canonicalizedLocale(name),
      languageAndRegionLocale(name),
      shortLocale(name),
      aliasLocale(name),
      aliasLocale(shortLocale(name)),
      aliasLocale(canonicalizedLocale(name)),
      QStringLiteral("fallback"),
  };
  for (const QString& candidate : candidates)
    if (exists(candidate)) return candidate;
  return std::nullopt;
}
