/*
 * Feeds small hand-built ENEX exports to importEnex and checks the notes, tags, dates, attachments
 * and blocks that come back. The string helpers nest: body and resource make the parts of a note,
 * the tests put them in note elements, and enex adds the prolog and the root. A body shows a
 * resource by the MD5 hash of its bytes, so md5 is what ties the two together. Bad input shows up
 * in two ways: a note with bad data lands in dropped while the others stay, and a file that cannot
 * be read as a whole throws ImportFormatError.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>

#include "app/import/enex_reader.h"

namespace enex_reader_test {

// The prolog argument goes behind the XML declaration, which must be the first thing in a
// document. The text is encoded as UTF-8 to agree with the encoding it declares.
QByteArray enex(const QString &notes, const QString &prolog = QString()) {
  return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + prolog +
          QStringLiteral("<!DOCTYPE en-export SYSTEM \"http://127.0.0.1:9/evernote-export4.dtd\">\n"
                         "<en-export application=\"x\">") +
          notes + QStringLiteral("</en-export>"))
      .toUtf8();
}

QString body(const QString &inner) {
  return QStringLiteral("<content><![CDATA[<?xml version=\"1.0\"?><en-note>") + inner +
         QStringLiteral("</en-note>]]></content>");
}

QString resource(const QByteArray &bytes, const char *mime, const char *fileName) {
  // Base64 in lines, as exports write it.
  QString data = QString::fromLatin1(bytes.toBase64());
  // Puts a break after every four characters. The first goes in at 4 and moves the next four to
  // positions 5 to 8, so the next break belongs at 9, hence the step of 5.
  for (qsizetype i = 4; i < data.size(); i += 5) data.insert(i, QLatin1Char('\n'));
  return QStringLiteral("<resource><data encoding=\"base64\">%1</data><mime>%2</mime><width>320</width>"
                        "<resource-attributes><file-name>%3</file-name></resource-attributes></resource>")
      .arg(data, QLatin1String(mime), QLatin1String(fileName));
}

QString md5(const QByteArray &bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Reads a full note, one nested in a notebook element and one with an empty body. The first body
// has one div and shows the picture twice, which makes three blocks but one attachment; the PDF is
// never shown, so it is not listed.
TEST(EnexReader, NotesComeWithTitlesTagsTimesAndTheResourcesTheirBodiesShow) {
  const QByteArray png("\x89PNG-picture", 12);
  const QByteArray pdf("%PDF-file");
  const QString shared = resource(png, "image/png", "photo.png");
  const QByteArray file = enex(
      QStringLiteral("<note><title>  Trip  </title>") + body("<div>Day 1</div><en-media hash=\"" + md5(png) +
                                                             "\" type=\"image/png\"/><en-media hash=\"" + md5(png) + "\"/>") +
      QStringLiteral("<created>20240131T235959Z</created><updated>20240201T080000</updated>"
                     "<tag> #Work </tag><tag>work</tag><tag>##work</tag><tag>#</tag><tag>Home</tag>") +
      shared + resource(pdf, "application/pdf", "never-shown.pdf") + QStringLiteral("</note>") +
      QStringLiteral("<notebook><note><title>Second</title>") + body("<en-media hash=\"" + md5(png) + "\"/>") + shared +
      QStringLiteral("<created>2024-01-31T23:59:59Z</created></note></notebook>") +
      QStringLiteral("<note><content></content></note>"));
  const EnexReadResult read = importEnex(file);
  ASSERT_EQ(read.notes.size(), 3) << "a note nested below the root's children is found too";
  EXPECT_TRUE(read.dropped.isEmpty());
  const ImportedNote &trip = read.notes[0];
  EXPECT_EQ(trip.title, QStringLiteral("Trip"));
  // Tags are trimmed, lose their leading # signs and are lower-cased before duplicates are
  // removed: the first three all become work, and the bare # leaves nothing and is skipped.
  EXPECT_EQ(trip.tags, QStringList({QStringLiteral("work"), QStringLiteral("home")}));
  ASSERT_TRUE(trip.created && trip.updated);
  EXPECT_EQ(trip.created->toIsoMicros(), QStringLiteral("2024-01-31T23:59:59.000000Z"));
  EXPECT_EQ(trip.updated->toIsoMicros(), QStringLiteral("2024-02-01T08:00:00.000000Z"));
  ASSERT_EQ(trip.attachments.size(), 1) << "shown twice, listed once; the unshown one is left out";
  EXPECT_EQ(trip.attachments[0].hash, md5(png));
  EXPECT_EQ(trip.attachments[0].fileName, QStringLiteral("photo.png"));
  EXPECT_EQ(trip.attachments[0].bytes, png);
  const Json children = trip.content.at("document").at("children");
  EXPECT_EQ(trip.content.at("document").at("type"), "page");
  ASSERT_EQ(children.size(), 3u);
  EXPECT_EQ(children[1].at("data").at("enex_width"), 320.0);
  EXPECT_EQ(read.notes[1].attachments.size(), 1) << "the same resource in another note is that note's too";
  EXPECT_FALSE(read.notes[1].created) << "a date with dashes is not an export date";
  // A note without a title element gets this fixed title, and its empty body still gives one empty
  // paragraph, so a note is never without blocks here.
  EXPECT_EQ(read.notes[2].title, QStringLiteral("Zonder titel"));
  EXPECT_EQ(read.notes[2].content.at("document").at("children"),
            Json::parse(R"([{"type":"paragraph","data":{"delta":[]}}])"));
}

TEST(EnexReader, ANoteWithBadBase64IsReportedByTitleAndTheOthersStay) {
  // One call of arg fills all three %1 marks with the same body, so the notes differ only in their
  // titles and in the bad resource of the second.
  const QByteArray file = enex(QStringLiteral("<note><title>One</title>%1</note>"
                                              "<note><title>Broken</title>%1<resource><data>@@not base64@@</data></resource></note>"
                                              "<note><title>Three</title>%1</note>")
                                   .arg(body("<div>x</div>")));
  const EnexReadResult read = importEnex(file);
  ASSERT_EQ(read.notes.size(), 2);
  EXPECT_EQ(read.notes[0].title, QStringLiteral("One"));
  EXPECT_EQ(read.notes[1].title, QStringLiteral("Three"));
  ASSERT_EQ(read.dropped.size(), 1);
  EXPECT_EQ(read.dropped[0].title, QStringLiteral("Broken"));
  EXPECT_FALSE(read.dropped[0].reason.isEmpty());
}

// The attachment's bytes are what decoding the data element's text with its white space removed
// gives, and a note whose data does not decode is dropped, whatever the layout of the text.
TEST(EnexReader, AttachmentDataDecodesAsItsWholeTextWouldAndBadDataDropsTheNote) {
  // 307,200 bytes divide evenly by 3, so the Base64 text has 409,600 characters and no padding.
  // The bytes are computed from the index, so a failure repeats on the next run.
  QByteArray large(300 * 1024, Qt::Uninitialized);
  for (qsizetype i = 0; i < large.size(); ++i) large[i] = char((i * 7919) >> 3);
  QString largeText = QString::fromLatin1(large.toBase64());
  // Makes lines of 76 characters. The step is 78 because each inserted CR LF pushes the rest on by
  // two.
  for (qsizetype i = 76; i < largeText.size(); i += 78) largeText.insert(i, QStringLiteral("\r\n"));
  struct Case {
    QString xml;   // inside the data element
    QString text;  // its text as the XML reader reads it
  };
  // The rows vary white space, padding and foreign characters. In the mixed row the reader joins
  // the CDATA text QUJD, skips the remark, takes RE, the nested VG and the character reference for
  // Q, then Q==, which gives QUJDREVGQQ== and decodes to ABCDEFA.
  const Case cases[] = {
      {QStringLiteral("QUJD\r\nREVG\n"), {}},
      {QStringLiteral(" \tQU JD\u00a0RE\u2003VG "), {}},
      {QStringLiteral("QUI="), {}},
      {QStringLiteral("QQ=\n="), {}},
      {QStringLiteral("QUI=\n  "), {}},
      {QStringLiteral("QQ"), {}},
      {QStringLiteral("QQ==QUJD"), {}},
      {QStringLiteral("Q=Q="), {}},
      {QStringLiteral("QUJ=D"), {}},
      {QStringLiteral("QQ="), {}},
      {QStringLiteral("QUJD===="), {}},
      {QStringLiteral("QU@D"), {}},
      {QStringLiteral("!!"), {}},
      {QStringLiteral("QUJ\u00e9"), {}},
      {QStringLiteral("QUJ\u4e00"), {}},
      {QStringLiteral("<![CDATA[QUJD]]><!-- a remark -->RE<b>VG</b>&#x51;Q=="), QStringLiteral("QUJDREVGQQ==")},
      {QStringLiteral("  \n "), {}},
      {largeText, {}},
  };
  for (const Case &c : cases) {
    // A null text means the XML is its own text, so only the row with markup inside the data has
    // to spell it out.
    const QString text = c.text.isNull() ? c.xml : c.text;
    QString stripped;
    for (const QChar ch : text)
      if (!ch.isSpace()) stripped += ch;
    // The expected outcome comes from Qt's strict decoder, so the table need not say which rows
    // are valid. Qt's isSpace also counts the no-break space and the em space, so the loop above
    // removes those as well.
    const auto expected = QByteArray::fromBase64Encoding(stripped.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // The body has to show the hash of the decoded bytes, or the attachment would be left out as
    // unshown and the size check below would fail.
    const QString hash = expected ? md5(*expected) : QString();
    const EnexReadResult read = importEnex(
        enex(QStringLiteral("<note><title>Data</title>") + body("<en-media hash=\"" + hash + "\"/>") +
             QStringLiteral("<resource><data encoding=\"base64\">") + c.xml +
             QStringLiteral("</data><mime>application/octet-stream</mime></resource></note>")));
    // Cut to 40 characters so that a failure in the large row does not print its whole text.
    const QString name = c.xml.left(40);
    if (!expected) {
      EXPECT_TRUE(read.notes.isEmpty()) << qPrintable(name);
      ASSERT_EQ(read.dropped.size(), 1) << qPrintable(name);
      EXPECT_EQ(read.dropped[0].issue, ImportFormatIssue::badAttachmentData) << qPrintable(name);
      continue;
    }
    ASSERT_EQ(read.notes.size(), 1) << qPrintable(name);
    // Data of white space alone decodes without error to zero bytes. The note is kept, but no
    // attachment is listed for it.
    if (stripped.isEmpty()) {
      EXPECT_TRUE(read.notes[0].attachments.isEmpty()) << qPrintable(name);
      continue;
    }
    ASSERT_EQ(read.notes[0].attachments.size(), 1) << qPrintable(name);
    EXPECT_EQ(read.notes[0].attachments[0].bytes, *expected) << qPrintable(name);
  }
}

TEST(EnexReader, FilesWithoutNotesOrNotWellFormedOrNotUtf8) {
  EXPECT_TRUE(importEnex(enex(QString())).notes.isEmpty());
  EXPECT_THROW(importEnex(QByteArray("<en-export><note><title>x</note>")), ImportFormatError);
  EXPECT_THROW(importEnex(QByteArray("not xml at all")), ImportFormatError);
  // The title is built with a placeholder and the raw byte is put in after encoding; written as a
  // letter before it, toUtf8 would have turned it into valid UTF-8. A lone E9 before the closing
  // tag is not valid UTF-8, so the file is refused.
  QByteArray latin = enex(QStringLiteral("<note><title>caf_</title></note>"));
  latin.replace("caf_", "caf\xE9");
  EXPECT_THROW(importEnex(latin), ImportFormatError);
}

// The first file brings its own DOCTYPE with the entity, and the one enex adds is taken out again
// because a document may have only one.
TEST(EnexReader, TheDtdIsNeverFetchedAndEntitiesStayBounded) {
  // An external entity naming a local file: never read into the note.
  const QByteArray external = enex(QStringLiteral("<note><title>&xxe;Safe</title>%1</note>").arg(body("<div>b</div>")),
                                   QStringLiteral("<!DOCTYPE en-export [<!ENTITY xxe SYSTEM \"file:///etc/hostname\">]>\n"))
                                  .replace("<!DOCTYPE en-export SYSTEM \"http://127.0.0.1:9/evernote-export4.dtd\">\n", "");
  try {
    const EnexReadResult read = importEnex(external);
    for (const ImportedNote &n : read.notes) EXPECT_EQ(n.title, QStringLiteral("Safe"));
  } catch (const ImportFormatError &) {
    // Refusing the file is as good: nothing outside it was read.
  }
  // A billion laughs: expansion stops at the bound and the file fails instead of filling memory.
  QString laughs = QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE en-export [<!ENTITY a \"aaaaaaaaaa\">");
  for (int i = 1; i < 10; ++i)
    laughs += QStringLiteral("<!ENTITY %1 \"%2\">").arg(QChar('a' + i)).arg(QStringLiteral("&%1;").arg(QChar('a' + i - 1)).repeated(10));
  // Entity a holds 10 characters and each later one repeats the one before it ten times: b is 100,
  // c is 1,000, and j would be 10,000,000,000 characters if it were expanded in full.
  laughs += QStringLiteral("]><en-export><note><title>&j;</title></note></en-export>");
  EXPECT_THROW(importEnex(laughs.toUtf8()), ImportFormatError);
}

TEST(EnexReader, ExportDates) {
  // A null second value means the text must be refused. White space around a date is ignored and a
  // missing Z still means UTC. Month 13 is not refused but rolls over: 20241301 becomes 1 January
  // 2025.
  const std::pair<const char *, const char *> cases[] = {
      {"20240131T235959Z", "2024-01-31T23:59:59.000000Z"}, {" 20240131T235959 ", "2024-01-31T23:59:59.000000Z"},
      {"20241301T000000Z", "2025-01-01T00:00:00.000000Z"}, {"2024-01-31T23:59:59Z", nullptr}, {"", nullptr}};
  for (const auto &[text, iso] : cases) {
    const std::optional<UtcTime> t = parseEnexDate(QString::fromLatin1(text));
    if (!iso)
      EXPECT_FALSE(t) << text;
    else
      EXPECT_EQ(t ? t->toIsoMicros() : QString(), QString::fromLatin1(iso)) << text;
  }
}

// The tasks stand behind the body that shows their group, so the group can only be filled once the
// rest of the note has been read.
TEST(EnexReader, TasksOfTheNoteFillTheirGroupsInFileOrder) {
  const QString task = QStringLiteral("<task><title>%1</title><taskStatus>%2</taskStatus>%3</task>");
  const QByteArray file = enex(
      QStringLiteral("<note><title>T</title>") + body("<div style=\"--en-task-group:true;--en-id:aa-1\"></div>") +
      task.arg("first", "completed", "<taskGroupNoteLevelID>aa-1</taskGroupNoteLevelID>") +
      task.arg("lost", "open", "") +
      task.arg("second", "open", "<taskGroupNoteLevelID>aa-1</taskGroupNoteLevelID><dueDate>20240301T101500Z</dueDate>"
                                 "<dueDateUIOption>date_time</dueDateUIOption>") +
      QStringLiteral("</note>"));
  EnexReadOptions options;
  // Replaces the due date text with a fixed word, which shows that the callback is used and which
  // flag it gets. The date_time option makes withTime true, so the block reads timed and not day.
  options.formatDueDate = [](UtcTime, bool withTime) -> std::optional<QString> {
    return withTime ? QStringLiteral("timed") : QStringLiteral("day");
  };
  const Json children = importEnex(file, options).notes.at(0).content.at("document").at("children");
  const Json expected2 = Json::parse(R"j([{"type":"todo_list","data":{"delta":[{"insert":"first"}],"checked":true}},
    {"type":"todo_list","data":{"delta":[{"insert":"second"},{"insert":"  (⏰ timed)","attributes":{"italic":true}}],"checked":false}}])j");
  EXPECT_EQ(children, expected2);
}

}  // namespace enex_reader_test
