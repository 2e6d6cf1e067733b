#pragma once
// A locale as the localisation code sees it: language, optional script and optional region,
// each kept as given (so codes that Qt does not know, such as "ja" or "xx", survive).
#include <QString>
#include <QStringView>

class LocaleId {
public:
  LocaleId() = default;
  explicit LocaleId(QString languageCode, QString scriptCode = {}, QString countryCode = {});

  // "pt_BR", "pt-BR", "zh_Hans_CN", "de": the first part is the language, a 4-letter part is
  // the script, any other part the region. Empty text gives an empty language code.
  static LocaleId parse(QStringView text);

  const QString& languageCode() const { return _languageCode; }
  const QString& scriptCode() const { return _scriptCode; }
  const QString& countryCode() const { return _countryCode; }

  // The parts that are present, joined by `separator` ("pt_BR").
  QString toString(QChar separator = u'_') const;

  bool operator==(const LocaleId& other) const = default;

private:
  QString _languageCode;
  QString _scriptCode;
  QString _countryCode;
};

// The language code with a deprecated code of the IANA language subtag registry replaced by
// its preferred value ("iw" -> "he", "in" -> "id", "drh" -> "khk"); other codes unchanged.
// Every comparison of language codes goes through this on both sides.
QString canonicalLanguageCode(const QString& languageCode);

// The region code with a retired code replaced by its current one ("DD" -> "DE", "ZR" -> "CD").
QString canonicalCountryCode(const QString& countryCode);
