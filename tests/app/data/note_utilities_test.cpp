/*
 * Exercises the small helpers around notes: tag clean-up and prefix lookup, file names made from
 * free text, date and time strings, and the loading of welcome notes. The tests share no state.
 * The main welcome test passes in its own reader, which notes the requested path and answers from
 * a fixture, so the expected ids, titles and link positions must match that fixture.
 */
#include <QEventLoop>
#include <gtest/gtest.h>

#include "app/data/date_time_format.h"
#include "app/data/note_tags.h"
#include "app/data/safe_file_name.h"
#include "app/data/welcome_notes.h"
#include "tests/app/data/local/local_store_fixture.h"
#include "tests/support/fixtures.h"
#include "tests/support/qt_print.h"

TEST(NoteTags, Normalising) {
  EXPECT_EQ(normalizeTag(QStringLiteral("  ##My Tag ")), "my tag");
  // "Work" and "#work" normalise to the same tag and give one entry; a bare "#" has nothing left
  // and is dropped.
  EXPECT_EQ(normalizeTags({"Work", "#work", "#", "Home"}), QStringList({"work", "home"}));
  const QStringList known = {"work", "wonder", "home"};
  EXPECT_TRUE(tagsMatchingPrefix(QStringLiteral("#"), known).isEmpty());
  EXPECT_EQ(tagsMatchingPrefix(QStringLiteral("Wo"), known), QStringList({"work", "wonder"}));
}

TEST(SafeFileName, Table) {
  // One emoji takes two UTF-16 units in a QString. The last row therefore cuts 130 emoji to 120
  // whole ones, 240 units, without splitting a surrogate pair.
  const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
  const std::pair<QString, QString> cases[] = {
      {"a/b: c", "a_b_ c"},
      {" . . ", "notitie"},
      {"", "notitie"},
      {"CON", "CON_"},
      {"com1", "com1_"},
      {"console", "console"},
      {"tab\there\nnow", "tab here now"},
      {"bell\x07", "bell_"},
      {"end... ", "end"},
      {"q?*<>|\"\\", "q_______"},
      {emoji.repeated(130), emoji.repeated(120)},
  };
  for (const auto &[in, want] : cases) EXPECT_EQ(safeFileName(in), want) << in.toStdString();
}

TEST(DateTimeInsert, Formats) {
  const QDateTime t(QDate(2025, 3, 5), QTime(9, 7));
  EXPECT_EQ(formatDateTimeInsert(DateTimeInsert::time, t, QStringLiteral("en_GB")), "09:07");
  EXPECT_EQ(formatDateTimeInsert(DateTimeInsert::dateShort, t, QStringLiteral("en_GB")), "05/03/2025");
  EXPECT_EQ(formatDateTimeInsert(DateTimeInsert::dateLong, t, QStringLiteral("en_GB")), "Wednesday, 5 March 2025");
  // Built from the dateLong result, so this checks how date and time are joined without fixing the
  // Dutch wording.
  EXPECT_EQ(formatDateTimeInsert(DateTimeInsert::dateTimeLong, t, QStringLiteral("nl")),
            formatDateTimeInsert(DateTimeInsert::dateLong, t, QStringLiteral("nl")) + ", 09:07");
  EXPECT_EQ(DateTimeInsert(DateTimeInsert::dateTimeLong).toString(), "DateTimeInsert.dateTimeLong");
}

TEST(WelcomeNotes, FolderNames) {
  // "ja" has no folder name of its own here and falls back to the Dutch one.
  const std::pair<const char *, const char *> cases[] = {{"fr", "Bienvenue"}, {"ja", "Welkom"}, {"nl", "Welkom"},
                                                         {"pt", "Bem-vindo"}};
  for (const auto &[lang, want] : cases) EXPECT_EQ(welcomeFolderName(QLatin1String(lang)), QLatin1String(want));
}

TEST(WelcomeNotes, ReadsAssetPlacesImageAndRemapsLinks) {
  QStringList asked;
  const AssetReader reader = [&asked](const QString &path) {
    asked << path;
    return readFixture(QStringLiteral("welcome/") + path);
  };
  const auto withoutImage = await(welcomeNotes(QStringLiteral("ja"), std::nullopt, reader));
  EXPECT_EQ(asked, QStringList({"assets/welcome/welcome_nl.json"}));
  ASSERT_EQ(withoutImage.size(), 2);
  EXPECT_EQ(withoutImage[0].sourceId, QStringLiteral("start"));
  EXPECT_EQ(withoutImage[0].title, "Welkom");
  const Json &children = withoutImage[0].content["document"]["children"];
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[1]["data"]["delta"][0]["insert"], "Einde");

  const Json image = {{"type", "image"}, {"data", {{"url", "x"}}}};
  const auto withImage = await(welcomeNotes(QStringLiteral("nl"), image, reader));
  // Without an image, index 1 held the closing text "Einde"; a supplied image node takes that
  // place.
  EXPECT_EQ(withImage[0].content["document"]["children"][1], image);

  Json content = withoutImage[0].content;
  // The JSON is edited in place, hence the copy above. The result is true when a link was
  // remapped: "tips" is in the map, while "other" is not and keeps its href.
  EXPECT_TRUE(remapWelcomeLinks(content, {{"tips", "new-id"}}));
  const Json &delta = content["document"]["children"][0]["data"]["delta"];
  EXPECT_EQ(delta[1]["attributes"]["href"], "marlowen://note/new-id");
  EXPECT_EQ(delta[2]["attributes"]["href"], "marlowen://note/other");
  EXPECT_FALSE(remapWelcomeLinks(content, {{"nothing", "x"}}));

  const AssetReader broken = [](const QString &) { return QByteArray("{\"notes\": {}}"); };
  EXPECT_ANY_THROW(await(welcomeNotes(QStringLiteral("nl"), std::nullopt, broken)));
}
