/*
 * Feeds damaged copies of one small export to importEnex and accepts two outcomes: a result whose
 * notes hold a children array, or an ImportFormatError. Each round builds the seed afresh, lets
 * mutate damage it and reads the result, so damage does not pile up from round to round. One
 * generator with a fixed seed runs through all rounds, which makes the inputs come in the same
 * order on every run, while the time budget decides how many are reached.
 */
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QRandomGenerator>

#include "app/import/enex_reader.h"

namespace enex_fuzz_test {

// A small export that reaches every part of the reader and the conversion.
QByteArray seed() {
  // The id "ab" stands both on the task group div and in the task's taskGroupNoteLevelID; change
  // them together, or the task no longer names a group in the note.
  return QByteArrayLiteral(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE en-export SYSTEM \"x.dtd\"><en-export><note>"
      "<title>T &amp; t</title><content><![CDATA[<en-note><div style=\"color:#abc;font-weight:700\">a<br/>b</div>"
      "<ul style=\"--en-todo:true\"><li style=\"--en-checked:true\">x</li><ul><li>y</li></ul></ul>"
      "<table><colgroup><col style=\"width:300px\"/><col style=\"width:300px\"/></colgroup><tr><td colspan=\"2\" "
      "rowspan=\"3\" style=\"background-color:rgba(1,2,3,0.5)\">c</td></tr><tr><td><table><tr><td>n</td></tr></table>"
      "</td></tr></table><en-media hash=\"0cc175b9c0f1b6a831c399e269772661\" style=\"width:20pt\"/><en-todo/>t"
      "<div style=\"--en-task-group:true;--en-id:ab\"></div><div style=\"--en-callout:true;--en-color:red\">k</div>"
      "<div style=\"--en-codeblock:true\"><div>q</div></div><img src=\"data:image/png;base64,YQ==\"/>"
      "<en-crypt hint=\"h\">zz</en-crypt><blockquote>z</blockquote></en-note>]]></content>"
      "<created>20240101T000000Z</created><tag>#a</tag><resource><data>YQ==</data><mime>image/png</mime>"
      "<resource-attributes><file-name>a.png</file-name></resource-attributes></resource>"
      "<task><title>t</title><taskGroupNoteLevelID>ab</taskGroupNoteLevelID><dueDate>20240101T000000Z</dueDate>"
      "</task></note></en-export>");
}

// Works on its own copy and makes one to eight edits at random places. The loop also ends once the
// bytes are empty, since there is then no position left to draw.
QByteArray mutate(QByteArray bytes, QRandomGenerator &random) {
  // Markup fragments that random bytes would rarely form: unbalanced tags, a huge colspan, a stray
  // CDATA end, an entity that refers to itself and bytes that are not valid UTF-8 alone.
  static const QByteArray pieces[] = {"<", ">", "/>", "</div>", "<table>", "<td colspan=\"99999999\">", "<en-media/>",
                                      "&", "&amp;", "]]>", "<![CDATA[", "\xff", "\xc3", "<li>", "<ul>", "\"", "=",
                                      "<note>", "</note>", "<!ENTITY e \"&e;\">", "style=\"--en-toggle:true\""};
  const int edits = 1 + int(random.bounded(8));
  for (int i = 0; i < edits && !bytes.isEmpty(); ++i) {
    const int at = int(random.bounded(int(bytes.size())));
    switch (random.bounded(4)) {
      case 0: bytes[at] = char(random.bounded(256)); break;
      case 1: bytes.remove(at, int(random.bounded(16))); break;
      case 2: bytes.insert(at, pieces[random.bounded(int(std::size(pieces)))]); break;
      default: bytes.insert(at, bytes.mid(int(random.bounded(int(bytes.size()))), int(random.bounded(64)))); break;
    }
  }
  return bytes;
}

// Mutated and random exports must read or fail with a format error: never crash, never hang.
TEST(EnexFuzz, MutatedExportsReadOrFailCleanly) {
  // Keep the seed fixed, so that a failing input comes up again at the same round.
  QRandomGenerator random(20261215);
  QDeadlineTimer budget(8000);
  int runs = 0;
  // Ends at 20000 inputs or after 8000 ms, whichever comes first, so a slow machine tries fewer
  // inputs instead of failing.
  while (!budget.hasExpired() && runs < 20000) {
    const QByteArray input = mutate(seed(), random);
    // Just the format error is caught. Another exception, such as the one Json throws when
    // "document" or "children" is absent, leaves the body and fails the test.
    try {
      const EnexReadResult read = importEnex(input);
      for (const ImportedNote &note : read.notes) ASSERT_TRUE(note.content.at("document").at("children").is_array());
    } catch (const ImportFormatError &) {
    }
    ++runs;
  }
  SUCCEED() << runs << " inputs";
}

}  // namespace enex_fuzz_test
