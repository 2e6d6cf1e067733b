// The message generator refuses faulty message files with a message that names the file and
// the key, and writes the C++ for sound ones.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Each key covers one thing the generator has to handle: a name that is a C++ keyword, a parameter
// used twice in one text, and a plural with an integer parameter.
const char* kEnglish = R"({
  "@@locale": "en",
  "delete": "Delete",
  "greeting": "Hello {name}, {name}!",
  "@greeting": {"placeholders": {"name": {"type": "String"}}},
  "files": "{count, plural, one{1 file} other{{count} files}}",
  "@files": {"placeholders": {"count": {"type": "int"}}}
})";

// The faulty cases are made by replacing exact pieces of this text. If the wording here changes
// and a piece is no longer found, its case silently stays sound and then fails for that reason.
const char* kGermanSound = R"({
  "@@locale": "de",
  "delete": "Löschen",
  "greeting": "Hallo {name}!",
  "files": "{count, plural, one{1 Datei} other{{count} Dateien}}"
})";

struct GeneratorRun {
  int exitCode;
  QString errors;
};

// Writes both message files into the folder and runs the built generator on them as a separate
// process, with "out" inside the same folder as its target. The English file is the same in each
// run, so a refusal comes from the German text passed in.
GeneratorRun generate(const QTemporaryDir& dir, const QString& german) {
  // The file closes when the lambda returns, so its content is on disk before the generator
  // starts.
  auto write = [&](const QString& name, const QString& text) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
    return f.fileName();
  };
  const QString en = write(u"app_en.arb"_qs, QString::fromUtf8(kEnglish));
  const QString de = write(u"app_de.arb"_qs, german);
  QProcess p;
  // The generator is looked up relative to the test program, so this path depends on the layout of
  // the build folder.
  p.start(QCoreApplication::applicationDirPath() + u"/../tools/l10n_gen/marlowen_l10n_gen"_qs,
          {u"app"_qs, dir.filePath(u"out"_qs), de, en});
  // False both when the program cannot start and when it runs longer than 30 seconds.
  EXPECT_TRUE(p.waitForFinished(30000));
  return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
}

TEST(MessageGenerator, RefusesFaultyFiles) {
  struct Case {
    const char* what;
    QString german;
    const char* error;
  };
  // QString::replace changes the string it is called on, so each case below works on its own copy.
  // Dropping the other form, for example, leaves "{count, plural, one{1 Datei}}".
  QString sound = QString::fromUtf8(kGermanSound);
  const Case cases[] = {
      {"missing key", QString(sound).replace(u"\"delete\": \"Löschen\",\n"_qs, QString()), "key delete is missing"},
      {"empty text", QString(sound).replace(u"Löschen"_qs, QString()), "text is empty"},
      {"placeholder dropped", QString(sound).replace(u"Hallo {name}!"_qs, u"Hallo!"_qs),
       "does not use the same placeholders"},
      {"undeclared placeholder", QString(sound).replace(u"Hallo {name}!"_qs, u"Hallo {name} {nom}!"_qs),
       "placeholder {nom} is not a parameter"},
      {"plural without other", QString(sound).replace(u" other{{count} Dateien}"_qs, QString()),
       "exactly the forms one and other"},
      {"plain text for a plural key", QString(sound).replace(
           u"{count, plural, one{1 Datei} other{{count} Dateien}}"_qs, u"{count} Dateien"_qs),
       "must be a plural text"},
      {"not JSON", u"{\"@@locale\": \"de\","_qs, "is not valid JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, so output of an earlier run cannot be taken for output of this
    // one.
    QTemporaryDir dir;
    const GeneratorRun run = generate(dir, c.german);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.errors.contains(QString::fromUtf8(c.error))) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(u"app_de.arb"_qs)) << run.errors.toStdString();
    // A refused run must leave nothing behind, not even the folder, so no half-written tables can
    // end up in a build.
    EXPECT_FALSE(QDir(dir.filePath(u"out"_qs)).exists());
  }
}

TEST(MessageGenerator, WritesTablesForSoundFiles) {
  QTemporaryDir dir;
  const GeneratorRun run = generate(dir, QString::fromUtf8(kGermanSound));
  // Without a successful run there is no header to read, so the test ends here and shows what the
  // generator printed.
  ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
  QFile header(dir.filePath(u"out/app_localizations.h"_qs));
  ASSERT_TRUE(header.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(header.readAll());
  EXPECT_TRUE(text.contains(u"QString delete_() const;"_qs));  // a C++ keyword
  // The English text holds {name} twice, yet the method takes it once.
  EXPECT_TRUE(text.contains(u"QString greeting(const QString& name) const;"_qs));
  EXPECT_TRUE(text.contains(u"QString files(qint64 count) const;"_qs));
  EXPECT_TRUE(text.contains(u"class AppLocalizationsDe final"_qs));
  EXPECT_TRUE(QFile::exists(dir.filePath(u"out/app_localizations_de.cpp"_qs)));
  EXPECT_TRUE(QFile::exists(dir.filePath(u"out/app_localizations_en.cpp"_qs)));
}

}  // namespace
