/*
 * Checks how links to notes are recognised, located in text and collected from a document, and how
 * a typed address becomes a URL. noteLinkId() takes the id out of an href, linkRunAt() finds the
 * stretch of text under one href around an offset, and noteLinkRunAt() accepts only those that
 * lead to a note. outgoingNoteLinks() gathers such links from a whole document's JSON. They work
 * on plain values or a single node, so no editor or application object is set up.
 */
#include <gtest/gtest.h>

#include "app/editing/link_address.h"
#include "app/editing/note_links.h"
#include "engine/core/document/node.h"

TEST(NoteLinks, NoteLinkId) {
  const struct {
    std::optional<QString> href;
    std::optional<QString> id;
  } cases[] = {
      {QStringLiteral("marlowen://note/"), std::nullopt},
      {QString(), std::nullopt},
      {std::nullopt, std::nullopt},
      {QStringLiteral("https://example.org"), std::nullopt},
      {QStringLiteral("MARLOWEN://note/abc"), std::nullopt},
      {QStringLiteral("marlowen://note/abc"), QStringLiteral("abc")},
      {noteLinkHref(QStringLiteral("x/y")), QStringLiteral("x/y")},
  };
  for (const auto &c : cases) EXPECT_EQ(noteLinkId(c.href), c.id) << c.href.value_or(QStringLiteral("<none>")).toStdString();
}

namespace {
NodePtr blockWith(const Json &delta) { return Node::create(QStringLiteral("paragraph"), Json{{"delta", delta}}); }
}  // namespace

TEST(NoteLinks, RunBoundaries) {
  // "abcd" then a ten-character link.
  const NodePtr block = blockWith(Json::parse(
      R"([{"insert":"abcd"},{"insert":"0123456789","attributes":{"href":"marlowen://note/n1"}}])"));
  // The link covers 4 to 14, given as start 4 and length 10. An offset belongs to the character
  // before it, so 4 still goes with "abcd", 5 and 14 are in the link, and 15 is past the text.
  EXPECT_FALSE(linkRunAt(*block, 4));
  for (int offset : {5, 9, 14}) EXPECT_EQ(linkRunAt(*block, offset), (LinkRun{QStringLiteral("marlowen://note/n1"), 4, 10})) << offset;
  EXPECT_FALSE(linkRunAt(*block, 15));
  EXPECT_EQ(noteLinkRunAt(*block, 14), (LinkRun{QStringLiteral("marlowen://note/n1"), 4, 10}));

  const NodePtr joined = blockWith(Json::parse(
      R"([{"insert":"ab","attributes":{"href":"https://a.nl"}},{"insert":"cd","attributes":{"href":"https://a.nl","bold":true}},)"
      R"({"insert":"ef","attributes":{"href":"https://b.nl"}}])"));
  // Offset 0 has no character before it and takes the run that starts there. The plain and the
  // bold piece share one href, so they count as one run of 2 + 2 = 4 characters.
  EXPECT_EQ(linkRunAt(*joined, 0), (LinkRun{QStringLiteral("https://a.nl"), 0, 4}));
  EXPECT_EQ(linkRunAt(*joined, 4), (LinkRun{QStringLiteral("https://a.nl"), 0, 4}));  // the boundary: the first run
  EXPECT_EQ(linkRunAt(*joined, 5), (LinkRun{QStringLiteral("https://b.nl"), 4, 2}));
  // There is a link at this offset, but a web link, so the variant for notes finds nothing.
  EXPECT_FALSE(noteLinkRunAt(*joined, 1));
}

TEST(NoteLinks, OutgoingLinks) {
  const Json content = Json::parse(R"({"document":{"type":"page","children":[
    {"type":"paragraph","data":{"delta":[{"insert":"see "},{"insert":"One","attributes":{"href":"marlowen://note/1"}},
      {"insert":" too","attributes":{"href":"marlowen://note/1","bold":true}},{"insert":" and "},
      {"insert":"web","attributes":{"href":"https://x.nl"}}]},
     "children":[{"type":"paragraph","data":{"delta":[{"insert":"Two","attributes":{"href":"marlowen://note/2"}}]}}]},
    {"type":"paragraph","data":{"delta":[{"insert":"again","attributes":{"href":"marlowen://note/1"}},
      {"insert":"","attributes":{"href":"marlowen://note/3"}}]}}]}})");
  // One entry per note, in document order with a parent before its children. Neighbouring pieces
  // of the same link join into "One too", the later "again" adds nothing for note 1, the web link
  // is skipped, and the empty text for note 3 falls back to its id.
  EXPECT_EQ(outgoingNoteLinks(content), (QList<OutgoingLink>{{QStringLiteral("1"), QStringLiteral("One too")},
                                                             {QStringLiteral("2"), QStringLiteral("Two")},
                                                             {QStringLiteral("3"), QStringLiteral("3")}}));
  // Content without a usable document tree gives an empty list, even where "children" is a number.
  EXPECT_TRUE(outgoingNoteLinks(Json{{"markdown", "# x"}}).isEmpty());
  EXPECT_TRUE(outgoingNoteLinks(Json::object()).isEmpty());
  EXPECT_TRUE(outgoingNoteLinks(Json{{"document", {{"children", 3}}}}).isEmpty());
}

TEST(LinkAddress, Normalize) {
  const struct {
    const char *input;
    const char *result;  // null: not acceptable
  } cases[] = {
      {"example.nl", "https://example.nl"},
      {"example.nl/a/b?c=1", "https://example.nl/a/b?c=1"},
      {"notes.txt", "https://notes.txt"},
      {"WWW.Example.com", "https://WWW.Example.com"},
      {"  HTTPS://x.org/a  ", "HTTPS://x.org/a"},
      {"ftp://files.example", "ftp://files.example"},
      {"javascript://x", "javascript://x"},  // stored as typed: opening asks first
      {"ann@example.com", "mailto:ann@example.com"},
      {"mailto:ann@example.com", "mailto:ann@example.com"},
      {"tel:+31123", "tel:+31123"},
      {"Mailto:ann@example.com", "mailto:Mailto:ann@example.com"},
      {"word", nullptr},
      {"example.n", nullptr},
      {"ann@example.n", nullptr},
      {"www.x", nullptr},
      {"www.example", "https://www.example"},  // the shape of a bare domain
      {"two words.nl", nullptr},
      {"", nullptr},
      {"   ", nullptr},
  };
  for (const auto &c : cases) {
    const auto result = normalizeLinkUrl(QString::fromUtf8(c.input));
    if (c.result) EXPECT_EQ(result, QString::fromUtf8(c.result)) << c.input;
    else EXPECT_FALSE(result) << c.input;
  }
}
