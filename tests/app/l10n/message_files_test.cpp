// The committed message files themselves: every application key in all seven languages with
// the same placeholders, and engine tables that only hold keys of the English one.
#include "engine/infra/json.h"
#include "tests/support/fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace {

// The build passes the fixtures folder in as a string literal, which joins the "/../../../" at
// compile time. cleanPath then folds the three steps up by text alone, so the result is the root
// that the paths in both tests start from.
QString repoPath(const QString& relative) {
  return QDir::cleanPath(QStringLiteral(MARLOWEN_FIXTURES_DIR "/../../../") + relative);
}

// A file that cannot be opened fails the test without stopping it. The caller gets an empty object
// and goes on, so one missing file does not hide what is wrong with the others.
Json readArb(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "cannot read " << path.toStdString();
    return Json::object();
  }
  return Json::parse(f.readAll().toStdString());
}

// Keys that begin with @ are notes, such as @@locale for the file or @name for one message, and
// are left out. The empty key is tested first because its character 0 must not be read.
QStringList messageKeys(const Json& arb) {
  QStringList keys;
  for (auto it = arb.begin(); it != arb.end(); ++it)
    if (!it.key().empty() && it.key()[0] != '@') keys.append(QString::fromStdString(it.key()));
  return keys;
}

// The forms of a text: itself, or the one and other forms of a plural.
QStringList formsOf(const QString& text) {
  // The two closing braces at the end belong to the other form and to the whole text. So "{count,
  // plural, one{1 file} other{{count} files}}" gives "1 file" and "{count} files", with the inner
  // braces kept.
  static const QRegularExpression plural(
      QStringLiteral(R"(^\{(\w+), plural, one\{(.*)\} other\{(.*)\}\}$)"),
      QRegularExpression::DotMatchesEverythingOption);
  const auto m = plural.match(text);
  if (m.hasMatch()) return {m.captured(2), m.captured(3)};
  return {text};
}

// Names are gathered over all forms together, so a plural whose one form spells out the digit
// still counts as using {count} through its other form.
QSet<QString> placeholders(const QStringList& forms) {
  static const QRegularExpression place(QStringLiteral(R"(\{([A-Za-z_]\w*)\})"));
  QSet<QString> names;
  for (const QString& f : forms)
    for (const auto& m : place.globalMatch(f)) names.insert(m.captured(1));
  return names;
}

TEST(MessageFiles, AppKeysInAllSevenLanguagesWithTheSamePlaceholders) {
  const Json en = readArb(repoPath(u"app/l10n/app_en.arb"_qs));
  const QStringList keys = messageKeys(en);
  // With an unreadable or nearly empty English file the loops below would have nothing to compare
  // and would pass, so the test stops here.
  ASSERT_GT(keys.size(), 500);
  for (const char* language : {"de", "en", "es", "fr", "it", "nl", "pt"}) {
    SCOPED_TRACE(language);
    const Json arb = readArb(repoPath(u"app/l10n/app_"_qs + QString::fromUtf8(language) + u".arb"));
    EXPECT_EQ(arb.value("@@locale", ""), language);
    const QStringList own = messageKeys(arb);
    // Compared as sets, so the order in the file is free, while a missing key and a surplus key
    // both fail.
    EXPECT_EQ(QSet<QString>(own.begin(), own.end()), QSet<QString>(keys.begin(), keys.end()));
    for (const QString& key : keys) {
      const std::string k = key.toStdString();
      // The set comparison above has already reported a missing key, and its text cannot be read.
      if (!arb.contains(k)) continue;
      const QString text = QString::fromStdString(arb[k].get<std::string>());
      const QString english = QString::fromStdString(en[k].get<std::string>());
      const QStringList forms = formsOf(text);
      EXPECT_EQ(forms.size(), formsOf(english).size()) << k << " plural in one language only";
      for (const QString& f : forms) EXPECT_FALSE(f.trimmed().isEmpty()) << k;
      EXPECT_EQ(placeholders(forms), placeholders(formsOf(english))) << k;
      // Parameters are declared in the English file alone. The test below asks for a subset: a
      // declared parameter may stay unused, but a used one must be declared.
      QSet<QString> declared;
      const std::string meta = "@" + k;
      if (en.contains(meta) && en[meta].contains("placeholders"))
        for (auto it = en[meta]["placeholders"].begin(); it != en[meta]["placeholders"].end(); ++it)
          declared.insert(QString::fromStdString(it.key()));
      EXPECT_TRUE(declared.contains(placeholders(forms))) << k << " uses an undeclared placeholder";
    }
  }
}

TEST(MessageFiles, EngineTablesHoldOnlyEnglishKeysAndNoPlaceholders) {
  const QDir dir(repoPath(u"engine/l10n"_qs));
  const QStringList files = dir.entryList({u"*.arb"_qs}, QDir::Files);
  // The exact number makes a lost table fail, and means that adding a language has to change this
  // line too.
  ASSERT_EQ(files.size(), 23);
  const Json en = readArb(dir.filePath(u"en.arb"_qs));
  const QStringList englishKeys = messageKeys(en);
  const QSet<QString> english(englishKeys.begin(), englishKeys.end());
  for (const QString& key : englishKeys)
    EXPECT_FALSE(QString::fromStdString(en[key.toStdString()].get<std::string>()).isEmpty()) << key.toStdString();
  for (const QString& file : files) {
    const Json arb = readArb(dir.filePath(file));
    // The locale inside the file must match its name: "en" belongs in en.arb.
    EXPECT_EQ(QString::fromStdString(arb.value("@@locale", "")) + u".arb", file);
    for (const QString& key : messageKeys(arb)) {
      // This goes one way only: an engine table may lack English keys, but may not add its own.
      EXPECT_TRUE(english.contains(key)) << file.toStdString() << ": " << key.toStdString();
      EXPECT_TRUE(placeholders({QString::fromStdString(arb[key.toStdString()].get<std::string>())}).isEmpty());
    }
  }
}

}  // namespace
