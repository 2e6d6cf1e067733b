#include <gtest/gtest.h>

#include "app/import/doc_file_import.h"
#include "app/import/safe_links.h"

namespace doc_file_import_test {

TEST(DocFileImport, baseNamesDropFoldersAndOnlyTheLastExtension) {
  const std::pair<const char *, const char *> cases[] = {
      {"", ""},
      {"Notes.md", "Notes"},
      {".md", ".md"},
      {"report.final.txt", "report.final"},
      {"C:\\docs\\Plan.html", "Plan"},
      {"/home/a/b/readme", "readme"},
      {"dir.d/noext", "noext"},
  };
  for (const auto &[name, expected] : cases) EXPECT_EQ(importBaseName(QString::fromUtf8(name)), QLatin1String(expected)) << name;
}

TEST(DocFileImport, aTableFollowedDirectlyByTextEndsBeforeIt) {
  EXPECT_EQ(ensureBlankLineAfterTables(QStringLiteral("| a | b |\r\n|---|---|\r\n| 1 | 2 |\r\nAfter\r\n")),
            QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |\n\nAfter\n"));
  const Json content = docFromFile(QStringLiteral("t.md"), QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |\nAfter"));
  const Json &children = content["document"]["children"];
  ASSERT_EQ(children.size(), 2u) << children.dump();
  EXPECT_EQ(children[1]["type"], "paragraph");
  EXPECT_EQ(children[1]["data"]["delta"][0]["insert"], "After");
}

TEST(DocFileImport, theExtensionPicksTheReader) {
  struct Case {
    const char *file;
    const char *text;
    const char *firstType;
    const char *firstText;
  };
  const Case cases[] = {
      {"a.md", "# Title", "heading", "Title"},
      {"a.MARKDOWN", "# Title", "heading", "Title"},
      {"a.html", "<h1>Title</h1>", "heading", "Title"},
      {"a.HTM", "<h1>Title</h1>", "heading", "Title"},
      {"a.txt", "# Title", "paragraph", "# Title"},
      {".md", "# Title", "paragraph", "# Title"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    const Json content = docFromFile(QString::fromUtf8(c.file), QString::fromUtf8(c.text));
    const Json &first = content["document"]["children"][0];
    EXPECT_EQ(first["type"], c.firstType);
    EXPECT_EQ(first["data"]["delta"][0]["insert"], c.firstText);
  }
}

TEST(DocFileImport, activeLinkSchemesStayPlainText) {
  const std::pair<const char *, bool> links[] = {
      {"https://example.nl/a", true},   {"HTTP://example.nl", true},       {"mailto:ann@example.nl", true},
      {"marlowen://note/abc", true},    {"user/1/picture.png", true},      {"#part", true},
      {"javascript:alert(1)", false},   {"JavaScript:alert(1)", false},    {" java\tscript:alert(1)", false},
      {"vbscript:x", false},            {"data:text/html,<b>x</b>", false}, {"file:///etc/passwd", false},
      {"marlowen://settings", false},   {"//evil.example/x", false},
  };
  for (const auto &[href, safe] : links) EXPECT_EQ(isSafeImportedLink(QString::fromUtf8(href)), safe) << href;

  const Json html = docFromFile(QStringLiteral("a.html"),
                                QStringLiteral("<p><a href=\"javascript:alert(1)\">bad</a> "
                                               "<a href=\"https://ok.nl\">good</a></p>"));
  const std::string dumped = html.dump();
  EXPECT_EQ(dumped.find("javascript"), std::string::npos) << dumped;
  EXPECT_NE(dumped.find("\"bad\""), std::string::npos) << "the text of the link stays";
  EXPECT_NE(dumped.find("https://ok.nl"), std::string::npos);
  const Json md = docFromFile(QStringLiteral("a.md"), QStringLiteral("[bad](javascript:alert(1)) and [ok](mailto:a@b.nl)"));
  EXPECT_EQ(md.dump().find("javascript"), std::string::npos) << md.dump();
  EXPECT_NE(md.dump().find("mailto:a@b.nl"), std::string::npos);
}

TEST(DocFileImport, unreadableAndNonUtf8FilesFailAndBlankNamesAreUntitled) {
  EXPECT_THROW(readDocFile(QStringLiteral("a.txt"), std::nullopt, QStringLiteral("Untitled")), ImportFormatError);
  EXPECT_THROW(readDocFile(QStringLiteral("a.txt"), QByteArray("ok \xff\xfe bad"), QStringLiteral("Untitled")),
               ImportFormatError);
  const ImportedNote note = readDocFile(QStringLiteral(" .txt"), QByteArray("\xef\xbb\xbfhello"), QStringLiteral("Untitled"));
  EXPECT_EQ(note.title, QStringLiteral("Untitled"));
  EXPECT_EQ(note.content["document"]["children"][0]["data"]["delta"][0]["insert"], "hello");
  EXPECT_TRUE(note.attachments.isEmpty());
  EXPECT_FALSE(note.created);
}

}  // namespace doc_file_import_test
