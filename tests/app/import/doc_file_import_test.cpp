/*
 * Checks the import of single Markdown, HTML and text files: the file name picks the reader and
 * may supply the title, and the text becomes a tree of JSON blocks. Some cases call docFromFile
 * with decoded text to look at the blocks alone. Others go through readDocFile, which starts from
 * raw bytes and also covers decoding, titles and failures. The last case opens the resulting
 * content as a document, since column widths are read from its table node.
 */
#include <gtest/gtest.h>

#include "app/import/doc_file_import.h"
#include "app/convert/md_note_codec.h"
#include "app/convert/safe_links.h"
#include "app/page/note_document.h"
#include "app/table/marl_table_model.h"
#include "tests/support/qt_print.h"

namespace doc_file_import_test {

// Each block as "type: text", children indented by two blanks, in document order.
QStringList blockOutline(const Json &blocks, int depth = 0) {
  // The outline is built depth first, so a block comes directly before its children. Missing keys
  // fall back to empty values, which is why an image or a table, having no text of its own, still
  // gets a line with nothing after the colon.
  QStringList out;
  for (const Json &block : blocks) {
    QString text;
    // value() returns a copy, and binding it to a const reference keeps that copy alive for the
    // loop and the language lookup below.
    const Json &data = block.value("data", Json::object());
    for (const Json &op : data.value("delta", Json::array())) text += fromStd(op.value("insert", std::string()));
    if (data.contains("language")) text += QStringLiteral(" [") + fromStd(data["language"].get<std::string>()) + u']';
    out << QString(depth * 2, u' ') + fromStd(block.value("type", std::string())) + QStringLiteral(": ") + text;
    out << blockOutline(block.value("children", Json::array()), depth + 1);
  }
  return out;
}

// The folder goes first, with either kind of slash, so the dot in "dir.d/noext" is not taken for
// an extension. A name that only starts with a dot, such as ".md", has no extension and stays
// whole.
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

// In a Markdown table a line of text directly below the last row is read as one more row. The
// blank line inserted before "After" ends the table, and line ends are turned into LF on the way.
TEST(DocFileImport, aTableFollowedDirectlyByTextEndsBeforeIt) {
  EXPECT_EQ(ensureBlankLineAfterTables(QStringLiteral("| a | b |\r\n|---|---|\r\n| 1 | 2 |\r\nAfter\r\n")),
            QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |\n\nAfter\n"));
  const Json content = docFromFile(QStringLiteral("t.md"), QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |\nAfter"));
  const Json &children = content["document"]["children"];
  // The count is asserted first because indexing a const JSON array past its end is undefined.
  ASSERT_EQ(children.size(), 2u) << children.dump();
  EXPECT_EQ(children[1]["type"], "paragraph");
  EXPECT_EQ(children[1]["data"]["delta"][0]["insert"], "After");
}

// The extension is matched without regard to case, and a file named just ".md" is read as plain
// text, in line with its base name. In plain text the "#" remains part of the paragraph.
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

// Code, preformatted text and the sections of a saved web page keep their text.
TEST(DocFileImport, codeBlocksAndTheContentOfPageSectionsAreKept) {
  struct Case {
    const char *file;
    const char *text;
    QStringList blocks;
  };
  // The expected outlines also fix some details that are easy to lose. An empty fence still yields
  // a code block, the last line break of preformatted text is dropped, and two paragraphs in one
  // quote become two quote blocks. An empty paragraph stands before the code in the div and before
  // "Body" in the section.
  const Case cases[] = {
      {"a.md", "Intro\n\n```python\nprint(1)\nprint(2)\n```\n\nAfter",
       {"paragraph: Intro", "code: print(1)\nprint(2) [python]", "paragraph: After"}},
      {"a.md", "Intro\n\n    indented code\n    line two\n", {"paragraph: Intro", "code: indented code\nline two"}},
      {"a.md", "~~~\n~~~\n", {"code: "}},
      {"a.md", "> one\n>\n> two", {"quote: one", "quote: two"}},
      {"a.html", "<p>Intro</p><pre>line 1\n  line 2\n</pre>", {"paragraph: Intro", "code: line 1\n  line 2"}},
      {"a.html", "<div><pre><code>x = 1</code></pre></div>", {"paragraph: ", "code: x = 1"}},
      {"a.html",
       "<header><h1>Site</h1></header><nav><ul><li>Home</li></ul></nav><main><article><h2>Story</h2>"
       "<section><p>Body</p></section><figure><img src=\"https://x.test/i.png\"><figcaption>Caption</figcaption>"
       "</figure></article><aside>Aside text</aside></main><footer>Footer text</footer>",
       {"heading: Site", "bulleted_list: Home", "heading: Story", "paragraph: ", "paragraph: Body", "image: ",
        "paragraph: Caption", "paragraph: Aside text", "paragraph: Footer text"}},
      {"a.html", "<table><tr><td><article><p>In a cell</p></article></td></tr></table>", {"table: ",
       "  table/cell: ", "    paragraph: In a cell"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.text);
    const Json content = docFromFile(QString::fromUtf8(c.file), QString::fromUtf8(c.text));
    EXPECT_EQ(blockOutline(content["document"].value("children", Json::array())), c.blocks);
  }
}

// Only a Markdown file takes its title from a heading, and only when that heading is the first
// content after any blank lines and has text. Inline marks are removed, so "Meeting *notes*" gives
// "Meeting notes". In the other cases the base name of the file is used.
TEST(DocFileImport, aMarkdownFileIsTitledByTheHeadingItStartsWith) {
  const std::tuple<const char *, const char *, const char *> cases[] = {
      {"2024-05-01.md", "# Meeting *notes*\n\nText", "Meeting notes"},
      {"slug.markdown", "\n\nTrip plan\n=========\n\nText", "Trip plan"},
      {"Notes.md", "Text first\n\n# Heading", "Notes"},
      {"Notes.md", "#\n\nText", "Notes"},
      {"page.html", "<h1>Page</h1>", "page"},
      {"plain.txt", "# Not a heading", "plain"},
  };
  for (const auto &[file, text, title] : cases) {
    const ImportedNote note = readDocFile(QString::fromUtf8(file), QByteArray(text), QStringLiteral("Untitled"));
    EXPECT_EQ(note.title, QString::fromUtf8(title)) << file << " " << text;
  }
}

TEST(DocFileImport, activeLinkSchemesStayPlainText) {
  // Browsers drop tabs and line breaks inside an address and strip leading blanks and control
  // characters, so "java\nscript:" still names a scheme there and must be refused here. Two
  // leading slashes, or backslashes in their place, point to another host although no scheme is
  // written.
  const std::pair<const char *, bool> links[] = {
      {"https://example.nl/a", true},   {"HTTP://example.nl", true},       {"mailto:ann@example.nl", true},
      {"marlowen://note/abc", true},    {"user/1/picture.png", true},      {"#part", true},
      {"javascript:alert(1)", false},   {"JavaScript:alert(1)", false},    {" java\tscript:alert(1)", false},
      {"vbscript:x", false},            {"data:text/html,<b>x</b>", false}, {"file:///etc/passwd", false},
      {"marlowen://settings", false},   {"//evil.example/x", false},       {"\\\\evil.example\\x", false},
      {"/\\evil.example/x", false},     {"\x01JAVASCRIPT:alert(1)", false}, {"java\nscript:alert(1)", false},
  };
  for (const auto &[href, safe] : links) EXPECT_EQ(isSafeLink(QString::fromUtf8(href)), safe) << href;

  const Json html = docFromFile(QStringLiteral("a.html"),
                                QStringLiteral("<p><a href=\"javascript:alert(1)\">bad</a> "
                                               "<a href=\"https://ok.nl\">good</a></p>"));
  // The whole content is searched as text, so a refused address would be noticed in whatever
  // attribute or block it ended up.
  const std::string dumped = html.dump();
  EXPECT_EQ(dumped.find("javascript"), std::string::npos) << dumped;
  EXPECT_NE(dumped.find("\"bad\""), std::string::npos) << "the text of the link stays";
  EXPECT_NE(dumped.find("https://ok.nl"), std::string::npos);
  const Json md = docFromFile(QStringLiteral("a.md"), QStringLiteral("[bad](javascript:alert(1)) and [ok](mailto:a@b.nl)"));
  EXPECT_EQ(md.dump().find("javascript"), std::string::npos) << md.dump();
  EXPECT_NE(md.dump().find("mailto:a@b.nl"), std::string::npos);
}

// A missing byte array stands for a file that could not be read, and it fails in the same way as
// bytes that are not UTF-8.
TEST(DocFileImport, unreadableAndNonUtf8FilesFailAndBlankNamesAreUntitled) {
  EXPECT_THROW(readDocFile(QStringLiteral("a.txt"), std::nullopt, QStringLiteral("Untitled")), ImportFormatError);
  EXPECT_THROW(readDocFile(QStringLiteral("a.txt"), QByteArray("ok \xff\xfe bad"), QStringLiteral("Untitled")),
               ImportFormatError);
  // The base name of " .txt" is a single blank, which counts as no name. The byte order mark in
  // front of the text must not end up in the paragraph.
  const ImportedNote note = readDocFile(QStringLiteral(" .txt"), QByteArray("\xef\xbb\xbfhello"), QStringLiteral("Untitled"));
  EXPECT_EQ(note.title, QStringLiteral("Untitled"));
  EXPECT_EQ(note.content["document"]["children"][0]["data"]["delta"][0]["insert"], "hello");
  EXPECT_TRUE(note.attachments.isEmpty());
  EXPECT_FALSE(note.created);
}

TEST(DocFileImport, aMarkdownTableIsSizedByItsContentOnceOpened) {
  // A Markdown table records no widths: its short id column and long description column are
  // weighted 6 and 34 characters, whether it came from a file or is a Markdown note's own text.
  const QString description = QString(50, u'd');
  const QString markdown = QStringLiteral("| id | description |\n|---|---|\n| 1 | ") + description + QStringLiteral(" |\n");
  const struct {
    const char *path;
    Json content;
  } cases[] = {
      {"file import", docFromFile(QStringLiteral("t.md"), markdown)},
      {"Markdown note", MdNoteCodec::decode(markdown)},
  };
  for (const auto &c : cases) {
    const Document document = documentFromContent(c.content);
    // The pointer only borrows a node that the document owns, so the document has to stay in scope
    // until the widths are read.
    const Node *table = nullptr;
    for (const NodePtr &block : document.root()->children())
      if (block->type() == QLatin1String(MarlTableKeys::type)) table = block.get();
    ASSERT_NE(table, nullptr) << c.path;
    EXPECT_EQ(marlReadColWidths(*table, 2), (QList<double>{98, 558})) << c.path;
  }
}

}  // namespace doc_file_import_test
