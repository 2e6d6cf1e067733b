/*
 * Splits locale text into language, script and region, joins the parts again, and maps outdated
 * language and region codes to current ones. Parsing and joining keep the codes exactly as given;
 * replacement happens only when a caller asks for it through the two canonical functions. Those
 * are plain table lookups that pass unknown codes through, so they can be applied to any code.
 */
#include "engine/l10n/locale_id.h"

#include <QHash>

// Stores the parts without checking or changing their case, so a caller that wants canonical codes
// must convert them first.
LocaleId::LocaleId(QString languageCode, QString scriptCode, QString countryCode)
    : _languageCode(std::move(languageCode)),
      _scriptCode(std::move(scriptCode)),
      _countryCode(std::move(countryCode)) {}

LocaleId LocaleId::parse(QStringView text) {
  LocaleId id;
  // Counts parts across both loops, so mixed separators work: "zh-Hans_CN" gives parts 0, 1 and 2
  // just as "zh_Hans_CN" does.
  int index = 0;
  // Empty parts are skipped and not counted, so "en__US" reads like "en_US", and text with no
  // parts leaves all three codes empty.
  for (QStringView part : text.tokenize(u'_', Qt::SkipEmptyParts)) {
    for (QStringView sub : part.tokenize(u'-', Qt::SkipEmptyParts)) {
      if (index == 0)
        id._languageCode = sub.toString();
      else if (index == 1 && sub.size() == 4 && id._scriptCode.isEmpty())
        id._scriptCode = sub.toString();
      else if (id._countryCode.isEmpty())
        id._countryCode = sub.toString();
      ++index;
    }
  }
  return id;
}

// Puts the script before the region, the order parse() needs to recognise a script, so "zh",
// "Hans" and "CN" joined with "_" or "-" read back as the same parts.
QString LocaleId::toString(QChar separator) const {
  QString out = _languageCode;
  if (!_scriptCode.isEmpty()) out += separator + _scriptCode;
  if (!_countryCode.isEmpty()) out += separator + _countryCode;
  return out;
}

// Matches lower-case codes exactly, so "IW" comes back unchanged. Several old codes can share one
// new code ("ktr", "kzj", "kzt" and "tdu" all give "dtp"), so the mapping cannot be reversed.
QString canonicalLanguageCode(const QString& languageCode) {
  // Qt and ICU each map only part of these (and ICU maps some differently, following its own
  // alias data), so the registry's list is kept here as it stands.
  static const QHash<QString, QString> deprecated = {
      {QStringLiteral("in"), QStringLiteral("id")},   {QStringLiteral("iw"), QStringLiteral("he")},   {QStringLiteral("ji"), QStringLiteral("yi")},   {QStringLiteral("jw"), QStringLiteral("jv")},
      {QStringLiteral("mo"), QStringLiteral("ro")},   {QStringLiteral("aam"), QStringLiteral("aas")}, {QStringLiteral("adp"), QStringLiteral("dz")},  {QStringLiteral("aue"), QStringLiteral("ktz")},
      {QStringLiteral("ayx"), QStringLiteral("nun")}, {QStringLiteral("bgm"), QStringLiteral("bcg")}, {QStringLiteral("bjd"), QStringLiteral("drl")}, {QStringLiteral("ccq"), QStringLiteral("rki")},
      {QStringLiteral("cjr"), QStringLiteral("mom")}, {QStringLiteral("cka"), QStringLiteral("cmr")}, {QStringLiteral("cmk"), QStringLiteral("xch")}, {QStringLiteral("coy"), QStringLiteral("pij")},
      {QStringLiteral("cqu"), QStringLiteral("quh")}, {QStringLiteral("drh"), QStringLiteral("khk")}, {QStringLiteral("drw"), QStringLiteral("prs")}, {QStringLiteral("gav"), QStringLiteral("dev")},
      {QStringLiteral("gfx"), QStringLiteral("vaj")}, {QStringLiteral("ggn"), QStringLiteral("gvr")}, {QStringLiteral("gti"), QStringLiteral("nyc")}, {QStringLiteral("guv"), QStringLiteral("duz")},
      {QStringLiteral("hrr"), QStringLiteral("jal")}, {QStringLiteral("ibi"), QStringLiteral("opa")}, {QStringLiteral("ilw"), QStringLiteral("gal")}, {QStringLiteral("jeg"), QStringLiteral("oyb")},
      {QStringLiteral("kgc"), QStringLiteral("tdf")}, {QStringLiteral("kgh"), QStringLiteral("kml")}, {QStringLiteral("koj"), QStringLiteral("kwv")}, {QStringLiteral("krm"), QStringLiteral("bmf")},
      {QStringLiteral("ktr"), QStringLiteral("dtp")}, {QStringLiteral("kvs"), QStringLiteral("gdj")}, {QStringLiteral("kwq"), QStringLiteral("yam")}, {QStringLiteral("kxe"), QStringLiteral("tvd")},
      {QStringLiteral("kzj"), QStringLiteral("dtp")}, {QStringLiteral("kzt"), QStringLiteral("dtp")}, {QStringLiteral("lii"), QStringLiteral("raq")}, {QStringLiteral("lmm"), QStringLiteral("rmx")},
      {QStringLiteral("meg"), QStringLiteral("cir")}, {QStringLiteral("mst"), QStringLiteral("mry")}, {QStringLiteral("mwj"), QStringLiteral("vaj")}, {QStringLiteral("myt"), QStringLiteral("mry")},
      {QStringLiteral("nad"), QStringLiteral("xny")}, {QStringLiteral("ncp"), QStringLiteral("kdz")}, {QStringLiteral("nnx"), QStringLiteral("ngv")}, {QStringLiteral("nts"), QStringLiteral("pij")},
      {QStringLiteral("oun"), QStringLiteral("vaj")}, {QStringLiteral("pcr"), QStringLiteral("adx")}, {QStringLiteral("pmc"), QStringLiteral("huw")}, {QStringLiteral("pmu"), QStringLiteral("phr")},
      {QStringLiteral("ppa"), QStringLiteral("bfy")}, {QStringLiteral("ppr"), QStringLiteral("lcq")}, {QStringLiteral("pry"), QStringLiteral("prt")}, {QStringLiteral("puz"), QStringLiteral("pub")},
      {QStringLiteral("sca"), QStringLiteral("hle")}, {QStringLiteral("skk"), QStringLiteral("oyb")}, {QStringLiteral("tdu"), QStringLiteral("dtp")}, {QStringLiteral("thc"), QStringLiteral("tpo")},
      {QStringLiteral("thx"), QStringLiteral("oyb")}, {QStringLiteral("tie"), QStringLiteral("ras")}, {QStringLiteral("tkk"), QStringLiteral("twm")}, {QStringLiteral("tlw"), QStringLiteral("weo")},
      {QStringLiteral("tmp"), QStringLiteral("tyj")}, {QStringLiteral("tne"), QStringLiteral("kak")}, {QStringLiteral("tnf"), QStringLiteral("prs")}, {QStringLiteral("tsf"), QStringLiteral("taj")},
      {QStringLiteral("uok"), QStringLiteral("ema")}, {QStringLiteral("xba"), QStringLiteral("cax")}, {QStringLiteral("xia"), QStringLiteral("acn")}, {QStringLiteral("xkh"), QStringLiteral("waw")},
      {QStringLiteral("xsj"), QStringLiteral("suj")}, {QStringLiteral("ybd"), QStringLiteral("rki")}, {QStringLiteral("yma"), QStringLiteral("lrr")}, {QStringLiteral("ymt"), QStringLiteral("mtm")},
      {QStringLiteral("yos"), QStringLiteral("zom")}, {QStringLiteral("yuu"), QStringLiteral("yug")},
  };
  // One lookup is enough because no replacement in the table is itself a key; a new entry must
  // keep this, or converting twice would give a different result from converting once. The second
  // argument returns the code itself when it is not listed.
  return deprecated.value(languageCode, languageCode);
}

// The keys are upper case and compared exactly, so "dd" is not replaced. An empty region stays
// empty, which lets callers pass a locale without one.
QString canonicalCountryCode(const QString& countryCode) {
  static const QHash<QString, QString> retired = {
      {QStringLiteral("BU"), QStringLiteral("MM")}, {QStringLiteral("DD"), QStringLiteral("DE")}, {QStringLiteral("FX"), QStringLiteral("FR")},
      {QStringLiteral("TP"), QStringLiteral("TL")}, {QStringLiteral("YD"), QStringLiteral("YE")}, {QStringLiteral("ZR"), QStringLiteral("CD")},
  };
  return retired.value(countryCode, countryCode);
}
