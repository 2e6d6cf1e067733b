/*
 * Checks that decoding the data elements of an export straight from its bytes gives the same
 * result as sending everything through the XML reader. Small helpers build export files from
 * notes, resources and media references. outcome() then reads a file along one of the two paths
 * and writes down all it receives as text, including the error that ended it. The test compares
 * these texts for several read sizes, and separately counts how many elements were decoded from
 * bytes, so that a silent fallback to the XML reader is noticed too.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>

#include "app/import/enex_data_bytes.h"
#include "app/import/enex_reader.h"

namespace enex_data_bytes_test {

// A file handed out at most `piece` bytes per read, as a pipe may: every place a tag, a comment or
// a data element's text can be cut at.
class PieceDevice final : public QIODevice {
 public:
  PieceDevice(QByteArray bytes, qint64 piece) : _bytes(std::move(bytes)), _piece(piece) { open(QIODevice::ReadOnly); }
  // A sequential device has no usable size or seeking, so its readers must work from what each
  // read returns.
  bool isSequential() const override { return true; }

 protected:
  qint64 readData(char *data, qint64 maxSize) override {
    // The three limits are the caller's buffer, the piece size and what is left. At the end of the
    // bytes the last one is 0, so nothing is copied and 0 is returned.
    const qint64 n = std::min({maxSize, _piece, qint64(_bytes.size()) - _at});
    std::memcpy(data, _bytes.constData() + _at, size_t(n));
    _at += n;
    return n;
  }
  qint64 writeData(const char *, qint64) override { return -1; }

 private:
  QByteArray _bytes;
  qint64 _piece;
  qint64 _at = 0;
};

QString md5(const QByteArray &bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Everything a read hands out, as text: notes (every third one only passed over), dropped notes
// and the error that ended it, with its line.
QString outcome(const QByteArray &file, EnexDataPath path, qint64 piece) {
  PieceDevice device(file, piece);
  QString out;
  // The error is caught outside the loop, so notes handed out before it stay in the text and are
  // compared as well.
  try {
    EnexNoteStream stream(device, {}, path);
    for (int i = 0;; ++i) {
      // Indexes 2, 5, 8 and so on are read without asking for the note, which checks that skipping
      // one leaves the stream in the right place for the next.
      const std::optional<EnexNoteStream::Item> item = stream.next(i % 3 != 2);
      if (!item) break;
      out += QStringLiteral("#%1 ").arg(item->ordinal);
      if (item->dropped)
        out += QStringLiteral("dropped %1: %2 (%3)\n")
                   .arg(item->dropped->title, item->dropped->reason)
                   .arg(int(item->dropped->issue));
      // An item without a note ends here, after any reason for dropping it has been written.
      if (!item->note) {
        out += QStringLiteral("passed over\n");
        continue;
      }
      const ImportedNote &n = *item->note;
      out += n.title + QLatin1Char('|') + n.tags.join(u',') + QLatin1Char('|') +
             (n.created ? n.created->toIsoMicros() : QString()) + QLatin1Char('|') +
             QString::fromStdString(n.content.dump()) + QLatin1Char('\n');
      // The checksum is computed again from the bytes received, so it shows damaged content even
      // if the hash reported by the reader looks right.
      for (const ImportedAttachment &a : n.attachments)
        out += QStringLiteral("  %1 %2 %3 %4 %5\n").arg(a.hash, a.mime, a.fileName, md5(a.bytes)).arg(a.bytes.size());
    }
  } catch (const ImportFormatError &error) {
    out += QStringLiteral("error %1 at line %2: %3\n")
               .arg(int(error.issue()))
               .arg(error.line())
               .arg(QString::fromStdString(error.what()));
  }
  return out;
}

// How many data elements the device decoded itself.
int decodedFromBytes(const QByteArray &file) {
  QBuffer inner;
  inner.setData(file);
  inner.open(QIODevice::ReadOnly);
  EnexDataBytes device(inner);
  return int(device.readAll().count("<?enex-data ") - file.count("<?enex-data "));
}

// The title is also used as the body text, and the media references go inside the CDATA section,
// where they belong to the note's content rather than to the XML around it.
QByteArray note(const QByteArray &title, const QByteArray &shown, const QByteArray &resources) {
  return "<note><title>" + title + "</title><content><![CDATA[<en-note><div>" + title + "</div>" + shown +
         "</en-note>]]></content><created>20240131T235959Z</created><tag>trip</tag>" + resources + "</note>\n";
}

// A note refers to a resource by the MD5 of its decoded bytes. A wrongly decoded picture would
// therefore no longer match its reference.
QByteArray media(const QByteArray &bytes) {
  return "<en-media hash=\"" + QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex() + "\"/>";
}

// Both tags can be replaced, which lets a case write unusual spacing, attributes, prefixes or a
// closing tag that does not match.
QByteArray resource(const QByteArray &data, const QByteArray &dataTag = "<data encoding=\"base64\">",
                    const QByteArray &endTag = "</data>") {
  return "<resource>" + dataTag + data + endTag + "<mime>image/png</mime><resource-attributes><file-name>p.png" +
         "</file-name></resource-attributes></resource>";
}

// The prolog can be replaced because the encoding and the document type decide whether the device
// decodes anything itself.
QByteArray exportOf(const QByteArray &notes, const QByteArray &prolog =
                                                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE en-export "
                                                 "SYSTEM \"http://127.0.0.1:9/evernote-export4.dtd\">\n") {
  return prolog + "<en-export application=\"x\">\n" + notes + "</en-export>\n";
}

// Base64 in lines of 76, as exports write it, with the line end given.
QByteArray lined(const QByteArray &bytes, const QByteArray &lineEnd) {
  const QByteArray text = bytes.toBase64();
  QByteArray out;
  // The last, shorter line gets a line end too. The 5000 bytes of the test picture become 6668
  // characters, which makes 88 lines.
  for (qsizetype i = 0; i < text.size(); i += 76) out += text.mid(i, 76) + lineEnd;
  return out;
}

TEST(EnexDataBytes, ReadsEveryFileAsTheXmlReaderAloneDoes) {
  QByteArray picture(5000, Qt::Uninitialized);
  // The formula gives the same varied bytes on each run, most of them not text. Index 1, for
  // example, gives 7919 >> 3 = 989, of which the low byte 0xDD is kept.
  for (qsizetype i = 0; i < picture.size(); ++i) picture[i] = char((i * 7919) >> 3);
  const QByteArray abc("ABC"), def("DEF");
  // Nearly all notes below show these three references while carrying only some of the resources,
  // so references without a match are compared along both paths as well.
  const QByteArray shown = media(picture) + media(abc) + media(def);
  QByteArray many;
  QByteArray manyShown;
  for (int i = 0; i < 40; ++i) {
    const QByteArray bytes = "picture " + QByteArray::number(i);
    many += resource(bytes.toBase64());
    manyShown += media(bytes);
  }
  // Six notes with two resources each make the 12 elements expected below. The notes that
  // outcome() passes over still count, since decodedFromBytes() runs the device over the whole
  // file.
  QByteArray crlfNotes;
  for (int i = 0; i < 6; ++i)
    crlfNotes += note("N" + QByteArray::number(i), shown, resource(lined(picture, "\r\n")) + resource("QUJD"));
  struct Case {
    const char *name;
    QByteArray file;
    int fromBytes;  // data elements the device decodes itself
    // Bytes that are not UTF-8 are found when the reader decodes the piece of the file holding
    // them: the notes handed out before, the line and the reader's words depend on the pieces it
    // was given either way (a pipe's as much as this device's). The file is refused all the same.
    bool foundByPiece = false;
  };
  // A count of 0 marks a file whose data is left to the XML reader, for instance because the
  // element holds a comment, a reference, CDATA or another element, or because the file is Latin-1
  // or has an internal DTD subset. The cut-off file ends after 3000 bytes, in the middle of the
  // 6668 characters of its picture. The error after the CRLF pictures checks that line numbers
  // survive the replaced data.
  const Case cases[] = {
      {"lined pictures, LF", exportOf(note("A", shown, resource(lined(picture, "\n"))) + note("B", shown, resource("QUJD"))), 2},
      {"lined pictures, CRLF, notes passed over", exportOf(crlfNotes), 12},
      {"two resources per note", exportOf(note("Two", shown, resource("QUJD") + resource("REVG"))), 2},
      {"forty resources in one note", exportOf(note("Many", manyShown, many)), 40},
      {"CDATA in data", exportOf(note("C", shown, resource("<![CDATA[QUJD]]>"))), 0},
      {"comment in data", exportOf(note("C", shown, resource("QU<!-- x -->JD"))), 0},
      {"character reference in data", exportOf(note("E", shown, resource("QUJ&#x44;"))), 0},
      {"entity reference in data", exportOf(note("E", shown, resource("QUJD&amp;"))), 0},
      {"element in data", exportOf(note("E", shown, resource("QU<b>JD</b>"))), 0},
      {"instruction in data", exportOf(note("I", shown, resource("<?enex-data 0 1?>QUJD"))), 0},
      {"odd white space", exportOf(note("W", shown, resource("\r\n  QUJ\tD\r\n\r  ", "<data\n>", "</data\n  >"))), 1},
      {"attributes on data", exportOf(note("A", shown, resource("QUJD", "<data encoding='base64' a=\"x>/y\" b='\"'>"))), 1},
      {"prefixed data", exportOf(note("P", shown, resource("QUJD", "<x:data xmlns:x=\"urn:x\">", "</x:data>"))), 1},
      {"empty, blank and self-closed data",
       exportOf(note("B", shown, resource("") + resource("  \n ") + resource("", "<data/>", ""))), 2},
      {"second data of a resource", exportOf(note("S", shown, resource("QUJD</data><data>REVG"))), 2},
      {"bad Base64 drops the note",
       exportOf(note("One", shown, resource("QUJD")) + note("Bad", shown, resource("@@not base64@@")) +
                note("Pad", shown, resource("QQ=Q")) + note("Three", shown, resource("REVG"))),
       3},
      {"data read as text of a title", exportOf("<note><title>T<data>QUJD</data></title></note>"), 0},
      {"data in a note inside a title",
       exportOf("<note><title>T<note><resource><data>QUJD</data></resource></note></title></note>"), 0},
      {"data in a file name", exportOf(note("F", shown, "<resource><resource-attributes><file-name>f<data>QUJD</data>"
                                                        "</file-name></resource-attributes></resource>")),
       0},
      {"notes in a notebook", exportOf("<notebook>" + note("In", shown, resource("QUJD")) + "</notebook>"), 1},
      {"internal DTD subset",
       exportOf(note("D", shown, resource("QUJD")),
                "<?xml version=\"1.0\"?>\n<!DOCTYPE en-export [<!ENTITY r \"REVG\">]>\n"),
       0},
      {"Latin-1 file", exportOf(note("caf\xE9", shown, resource("QUJD")), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"), 0},
      {"UTF-8 with a byte order mark", exportOf(note("caf\xC3\xA9", shown, resource("QUJD")), "\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8'?>\n"), 1},
      {"no declaration", exportOf(note("N", shown, resource("QUJD")), ""), 1},
      {"error after pictures, CRLF", exportOf(crlfNotes + "<note><title>x</note>\r\n"), 12},
      {"data cut off at the end", exportOf(note("Cut", shown, resource(lined(picture, "\n")))).left(3000), 0},
      {"data closed by another name", exportOf(note("M", shown, resource("QUJD", "<data>", "</dat>"))), 0},
      {"]]> in data", exportOf(note("M", shown, resource("QUJD]]>"))), 0},
      {"bytes that are not UTF-8 after data", exportOf(note("M", shown, resource("QUJD")) + note("caf\xE9", "", "")), 1, true},
      {"control character in data", exportOf(note("M", shown, resource("QU\x01JD"))), 0},
  };
  for (const Case &c : cases) {
    const auto read = [&](EnexDataPath path, qint64 piece) {
      QString out = outcome(c.file, path, piece);
      return c.foundByPiece ? out.mid(out.indexOf(QStringLiteral("error"))).section(QStringLiteral(" at "), 0, 0) : out;
    };
    // The XML reader alone, with pieces of 65536 bytes, sets the expected text for all piece
    // sizes.
    const QString expected = read(EnexDataPath::throughXmlReader, 1 << 16);
    // With pieces of 1 byte every tag is cut at every place, and with 7 the cuts keep shifting
    // against the lines of 76 characters.
    for (const qint64 piece : {qint64(1), qint64(7), qint64(1) << 16})
      EXPECT_EQ(read(EnexDataPath::fromBytes, piece).toStdString(), expected.toStdString()) << c.name << ", pieces of " << piece;
    EXPECT_EQ(decodedFromBytes(c.file), c.fromBytes) << c.name;
  }
}

}  // namespace enex_data_bytes_test
