/*
 * Feeds plain text to plainTextToDocument and compares the resulting page with expected paragraph
 * deltas. The cases sit in a table and run in one loop: the text goes in as UTF-8, and a helper
 * flattens the children of the returned document into one string. A single comparison thus covers
 * the number of paragraphs, their order, their text and their link attributes.
 */
#include <gtest/gtest.h>

#include "app/import/plain_text_import.h"

namespace plain_text_import_test {

// The paragraphs' deltas as compact JSON, one per line, for readable comparisons.
std::string deltas(const Json &content) {
  std::string out;
  for (const Json &child : content["document"]["children"]) {
    // A non-fatal check: a child of another type is reported, and its delta still joins the
    // output, so the caller's comparison shows the whole result.
    EXPECT_EQ(child["type"], "paragraph");
    // The expected strings put "insert" before "attributes", so the comparison relies on Json
    // keeping keys in insertion order; sorted keys would come out the other way round.
    out += child["data"]["delta"].dump() + "\n";
  }
  return out;
}

struct Case {
  const char *name;
  const char *text;
  const char *expected;
};

TEST(PlainTextImport, linesBecomeParagraphsAndAddressesLinks) {
  // Blank lines at the start and end are dropped while those between text stay:
  // "\r\none\r\n\r\ntwo\r\n" gives "one", an empty delta and "two". Text with nothing in it still
  // yields one paragraph with an empty delta.
  const Case cases[] = {
      {"empty text", "", "[]\n"},
      {"only blank lines", "\n  \n\t\n", "[]\n"},
      {"blank line between", "one\n\ntwo\n", "[{\"insert\":\"one\"}]\n[]\n[{\"insert\":\"two\"}]\n"},
      {"blanks kept between text", "one\n  \ntwo", "[{\"insert\":\"one\"}]\n[{\"insert\":\"  \"}]\n[{\"insert\":\"two\"}]\n"},
      {"windows line ends", "\r\none\r\n\r\ntwo\r\n", "[{\"insert\":\"one\"}]\n[]\n[{\"insert\":\"two\"}]\n"},
      {"old mac line ends", "one\rtwo", "[{\"insert\":\"one\"}]\n[{\"insert\":\"two\"}]\n"},
      {"full stop after address", "See https://a.nl/x.",
       "[{\"insert\":\"See \"},{\"insert\":\"https://a.nl/x\",\"attributes\":{\"href\":\"https://a.nl/x\"}},"
       "{\"insert\":\".\"}]\n"},
      {"address in parentheses", "(http://a.nl)",
       "[{\"insert\":\"(\"},{\"insert\":\"http://a.nl\",\"attributes\":{\"href\":\"http://a.nl\"}},{\"insert\":\")\"}]\n"},
      {"upper-case scheme", "HTTPS://A.NL",
       "[{\"insert\":\"HTTPS://A.NL\",\"attributes\":{\"href\":\"HTTPS://A.NL\"}}]\n"},
      {"two addresses", "a http://x.nl b https://y.nl c",
       "[{\"insert\":\"a \"},{\"insert\":\"http://x.nl\",\"attributes\":{\"href\":\"http://x.nl\"}},"
       "{\"insert\":\" b \"},{\"insert\":\"https://y.nl\",\"attributes\":{\"href\":\"https://y.nl\"}},"
       "{\"insert\":\" c\"}]\n"},
      {"scheme only is no link", "go http://", "[{\"insert\":\"go http://\"}]\n"},
      {"no script scheme", "javascript:alert(1)", "[{\"insert\":\"javascript:alert(1)\"}]\n"},
      {"no-break space ends an address", "https://a.nl\u00a0next",
       "[{\"insert\":\"https://a.nl\",\"attributes\":{\"href\":\"https://a.nl\"}},{\"insert\":\"\u00a0next\"}]\n"},
  };
  for (const Case &c : cases) {
    // The cases share one test, so the trace is what tells which of them a failure belongs to.
    SCOPED_TRACE(c.name);
    const Json content = plainTextToDocument(QString::fromUtf8(c.text));
    EXPECT_EQ(content["document"]["type"], "page");
    EXPECT_EQ(deltas(content), c.expected);
  }
}

}  // namespace plain_text_import_test
