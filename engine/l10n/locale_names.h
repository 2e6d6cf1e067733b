#pragma once
// Locale names as text ("pt_BR", "zh-Hans-CN") and the rule that matches a name against the
// names that have a message table.
#include <QString>

#include <functional>
#include <optional>

// "C" -> "en_ISO"; names of at most 4 characters unchanged; otherwise a "-" or "_" after a
// 2- or 3-character language part becomes "_" and a rest shorter than 4 is upper-cased.
QString canonicalizedLocale(const QString& name);

// A long name loses a 4-letter script after the language ("zh_Hans_CN" -> "zh_CN").
QString languageAndRegionLocale(const QString& name);

// The language part in lower case ("pt_BR" -> "pt"); "invalid" -> "in".
QString shortLocale(const QString& name);

// The other code of an aliased pair ("iw"/"he", "fil"/"tl", "id"/"in", "no"/"nb").
QString aliasLocale(const QString& name);

// The name itself when `exists` holds for it, else the first existing derived name (canonical,
// language and region, language only, alias, alias of the language, alias of the canonical
// form, "fallback"); nothing when none exists.
std::optional<QString> verifiedLocale(const QString& name,
                                      const std::function<bool(const QString&)>& exists);
