/*
 * Checks that a note's JSON text becomes a tree of nodes and is written back unchanged, that
 * misshapen or too deeply nested notes are refused, and that a snapshot keeps what the tree was
 * while the tree goes on changing. Documents come from fixtures, literal texts or nodes built in
 * code. Edits go through the nodes or the document, and are judged by the text written, by
 * parents, indexes and paths, and by the listeners called. Where no fixed answer is at hand, two
 * ways to the same result are compared, or a plain list is kept beside the tree.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "tests/support/qt_print.h"

#include "engine/core/document/document.h"
#include "engine/core/document/node_iterator.h"
#include "engine/core/document/type_error.h"
#include "engine/editor/block_component/block_node_factories.h"
#include "tests/support/fixtures.h"

namespace {

QStringList typesOf(const QList<NodePtr> &nodes) {
  QStringList out;
  for (const auto &n : nodes) out << n->type();
  return out;
}

}  // namespace

TEST(DocumentJson, FixtureNotesRoundTripByteForByte) {
  for (const char *name : {"notes/plain_note.json", "notes/rich_note.json", "notes/table_note.json"}) {
    const QByteArray bytes = readFixture(QString::fromLatin1(name));
    // An empty text would say nothing about the round trip, so the test stops before reading it.
    ASSERT_FALSE(bytes.isEmpty()) << name;
    const std::string text = bytes.toStdString();
    const Document doc = Document::fromJsonText(text);
    // The comparison is of bytes, so a fixture has to be stored compact, with its keys in the
    // order the writer uses and no newline at its end.
    EXPECT_EQ(doc.toJsonText(), text) << name;
    EXPECT_EQ(doc.toJson().dump(), text) << name;
    // Reading from a moved-in tree gives the same document.
    EXPECT_EQ(Document::fromJson(Json::parse(text)).toJsonText(), text) << name;
  }
}

TEST(DocumentSnapshot, WritesTheDocumentAsItWasWhateverChangesAfter) {
  for (const char *name : {"notes/plain_note.json", "notes/rich_note.json", "notes/table_note.json"}) {
    SCOPED_TRACE(name);
    const std::string text = readFixture(QString::fromLatin1(name)).toStdString();
    Document doc = Document::fromJsonText(text);
    const NodeSnapshot snapshot = doc.snapshot();
    std::string written;
    snapshot.writeJsonText(written);
    // The snapshot writes the root node alone, so the outer map is added here. Document::toJson
    // further down adds it by itself.
    EXPECT_EQ(R"({"document":)" + written + "}", text);
    // Changed maps, a removed and an added block after the snapshot do not show through it.
    const NodePtr first = doc.nodeAtPath({0});
    first->updateAttributes(Json{{"delta", Json::array({Json{{"insert", "changed"}}})}, {"extra", 1}});
    // Removed before the insert at 0, which would move this block on to path {2}.
    doc.nodeAtPath({1})->unlink();
    doc.root()->insert(Node::create(QStringLiteral("divider")), 0);
    EXPECT_EQ(Document::toJson(snapshot).dump(), text);
    // Shows that the changes did reach the document; without this the check above would also pass
    // if nothing had changed.
    EXPECT_NE(doc.toJsonText(), text);
  }
}

namespace {

NodePtr textBlock(const std::string &text, const QList<NodePtr> &children = {}) {
  return Node::create(QStringLiteral("paragraph"), Json{{"delta", Json::array({Json{{"insert", text}}})}}, children);
}

void setText(const NodePtr &node, const std::string &text) {
  node->updateAttributes(Json{{"delta", Json::array({Json{{"insert", text}}})}});
}

}  // namespace

// Snapshots reuse the runs of children no change touched since the last one: after every kind of
// change, anywhere in a long list or a nested one, a snapshot still writes what the document
// writes, and every earlier snapshot still writes what the document was.
TEST(DocumentSnapshot, AfterEveryKindOfChangeWritesTheDocumentAsItIsNow) {
  QList<NodePtr> nested;
  for (int i = 0; i < 300; ++i) nested << textBlock("nested " + std::to_string(i));
  QList<NodePtr> blocks;
  // The cases below put a run's start at 128, so 300 children fill two runs and part of a third,
  // both on the page and inside the block at 5.
  for (int i = 0; i < 300; ++i) blocks << (i == 5 ? textBlock("list", nested) : textBlock("block " + std::to_string(i)));
  Document doc(Node::create(QStringLiteral("page"), Json::object(), blocks));
  QList<NodePtr> otherBlocks;
  for (int i = 0; i < 300; ++i) otherBlocks << textBlock("other " + std::to_string(i));
  Document other(Node::create(QStringLiteral("page"), Json::object(), otherBlocks));
  // Taken while the other document still has its blocks. They are moved away later, and this
  // snapshot must still write them.
  const NodeSnapshot otherBefore = other.snapshot();
  const std::string otherTextBefore = other.toJsonText();
  // Its blocks alone hold their list: appended, they are handed over (a list of their own names them).
  Document third(Node::create(QStringLiteral("page")));
  for (int i = 0; i < 200; ++i) third.root()->insert(textBlock("third " + std::to_string(i)));
  QList<NodePtr> thirdBlocks;
  // Carried from one change to the next: the block is detached in one step, changed in the
  // following one, put back after that and emptied later.
  NodePtr detached;
  // The changes add up on one document, so their order matters: each path is meant for the tree
  // the earlier steps left behind, and moving an entry would make later ones hit other blocks.
  const std::vector<std::pair<const char *, std::function<void()>>> changes = {
      {"nothing", [] {}},
      {"text of the first block", [&] { setText(doc.nodeAtPath({0}), "first"); }},
      {"text in the second run", [&] { setText(doc.nodeAtPath({200}), "second run"); }},
      {"text of the last block", [&] { setText(doc.nodeAtPath({299}), "last"); }},
      {"text deep in the nested list", [&] { setText(doc.nodeAtPath({5, 250}), "deep"); }},
      {"insert at a run's start", [&] { doc.root()->insert(textBlock("at 128"), 128); }},
      {"append", [&] { doc.root()->insert(textBlock("appended")); }},
      {"remove the first block", [&] { doc.nodeAtPath({0})->unlink(); }},
      {"move a block into the nested list", [&] { doc.nodeAtPath({5})->insert(doc.nodeAtPath({10}), 0); }},
      {"detach a block with children", [&] {
         // The block with the long nested list was built at 5 and stands at 4 since the first
         // block was removed.
         detached = doc.nodeAtPath({4});
         detached->unlink();
       }},
      {"change it and its child while detached", [&] {
         // These changes happen while the block has no parent, so the document's next snapshot
         // must not show them. They must show once it is put back, so runs made from its children
         // before cannot serve again unchanged.
         setText(detached, "changed away");
         setText(detached->childAtIndexOrNull(130), "changed child away");
         detached->childAtIndexOrNull(0)->unlink();
       }},
      {"put it back elsewhere", [&] { doc.root()->insert(detached, 250); }},
      {"the page's own data", [&] { doc.root()->updateAttributes(Json{{"cover", "blue"}}); }},
      {"empty the nested list", [&] {
         while (detached->hasChildren()) detached->lastChild()->unlink();
       }},
      {"take the blocks from 250 on and append them again", [&] { doc.root()->appendChildren(doc.root()->takeChildren(250)); }},
      {"append all of another document's blocks", [&] { doc.root()->appendChildren(other.root()->children()); }},
      {"append all of a third document's blocks, named by a list of their own", [&] {
         // Copied child by child on purpose: asking the parent for its children could give a list
         // that shares storage with the parent's own, which is the case tested just before.
         for (qsizetype i = 0; i < third.root()->childCount(); ++i) thirdBlocks << third.root()->childAtIndexOrNull(i);
         doc.root()->appendChildren(thirdBlocks);
         // The two owners are this list and the new parent. A third would mean that the blocks'
         // former parent, or some list left over from the move, still holds them.
         for (const NodePtr &block : thirdBlocks) ASSERT_EQ(block.use_count(), 2);
       }},
      {"remove blocks until one run is left", [&] {
         while (doc.root()->childCount() > 100) doc.root()->lastChild()->unlink();
       }},
  };
  std::vector<std::pair<NodeSnapshot, std::string>> taken;
  for (const auto &[name, change] : changes) {
    SCOPED_TRACE(name);
    change();
    // Taken before the document writes its own text, and compared with that text as the plain
    // answer that uses no snapshot.
    const NodeSnapshot snapshot = doc.snapshot();
    const std::string text = doc.toJsonText();
    EXPECT_EQ(Document::toJsonText(snapshot), text);
    EXPECT_EQ(Document::toJson(snapshot), doc.toJson());
    // Moving whole lists between parents has to renew each child's link and index too, which the
    // written text would not show.
    for (int i = 0; i < int(doc.root()->childCount()); ++i) {
      const NodePtr child = doc.root()->childAtIndexOrNull(i);
      ASSERT_EQ(child->parent(), doc.root().get());
      ASSERT_EQ(child->indexInParent(), i);
    }
    taken.emplace_back(snapshot, text);
  }
  // Looked at again once all changes are done: a run shared by several snapshots and then altered
  // in place would pass right after its own change and fail here.
  for (const auto &[snapshot, text] : taken) EXPECT_EQ(Document::toJsonText(snapshot), text);
  // The document the blocks came from is left empty, and its earlier snapshot still writes it whole.
  EXPECT_EQ(other.root()->childCount(), 0);
  EXPECT_EQ(third.root()->childCount(), 0);
  EXPECT_EQ(other.toJsonText(), Document(Node::create(QStringLiteral("page"))).toJsonText());
  EXPECT_EQ(Document::toJsonText(otherBefore), otherTextBefore);
}

// Runs made apart for blocks a parent then appends are taken over only for those very blocks, at
// the place they were made for; the snapshot writes the document as it is either way, and what
// changes after the take-over shows in the next one.
TEST(DocumentSnapshot, RunsMadeApartForAppendedBlocksAreTakenOnlyWhereTheyFit) {
  struct Case {
    const char *name;
    int shown;    // blocks before the append
    int madeAt;   // where the runs were made for
    bool sameBlocks;
    bool taken;
  };
  const Case cases[] = {
      {"made for where they go", 200, 200, true, true},
      {"at a run's border", 256, 256, true, true},
      {"a block added before the append", 201, 200, true, false},
      {"made for other blocks", 200, 200, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Document doc(Node::create(QStringLiteral("page")));
    QList<NodePtr> first;
    for (int i = 0; i < c.shown; ++i) first.append(textBlock("shown " + std::to_string(i)));
    doc.root()->appendChildren(first);
    // The result is dropped; the call gives the blocks already shown their runs, so that the
    // append below meets a document that has been through a snapshot.
    doc.snapshot();
    QList<NodePtr> rest;
    for (int i = 0; i < 1000; ++i)
      rest.append(textBlock("rest " + std::to_string(i), i % 100 == 0 ? QList<NodePtr>{textBlock("inside")} : QList<NodePtr>{}));
    QList<NodePtr> others;
    // Copies have the same text but are other nodes, so a match by content would wrongly accept
    // runs made for them.
    for (const NodePtr &block : rest) others.append(block->copyWith());
    PreparedSnapshotRuns prepared = Node::prepareSnapshotRuns(c.sameBlocks ? rest : others, c.madeAt);
    // Count and first run are noted now, because a take-over empties the prepared list. If the
    // runs are refused the list still owns them, so no new run can get the same address and be
    // mistaken for the first one.
    const size_t made = prepared.runs.size();
    const NodeSnapshotRun *firstMade = made ? prepared.runs.front().get() : nullptr;
    doc.root()->appendChildren(rest);
    // The runs are offered only after the append, when the blocks already stand at their places
    // and can be compared with those the runs were made for. A refusal leaves the prepared runs as
    // they were.
    EXPECT_EQ(doc.root()->adoptSnapshotRuns(prepared), c.taken);
    EXPECT_EQ(prepared.runs.size(), c.taken ? 0u : made);
    const NodeSnapshot taken = doc.snapshot();
    EXPECT_EQ(Document::toJsonText(taken), doc.toJsonText());
    // Rounds up to the first run that starts at or after madeAt. With runs of 128, both 200 and
    // 256 give run 2, which starts at 256; for 200 the blocks before that share a run with blocks
    // already shown and cannot come from the prepared ones.
    const size_t firstRun = size_t((c.madeAt + Node::snapshotRunLength - 1) / Node::snapshotRunLength);
    ASSERT_GT(taken.children.size(), firstRun);
    // Compares addresses, not text: the very run made apart must be in the snapshot, since a run
    // built anew would write the same text.
    EXPECT_EQ(taken.children[firstRun].get() == firstMade, c.taken);
    // A change after the take-over reaches the next snapshot.
    setText(rest.at(700), "changed");
    // Block 100 is one of those given a child (every hundredth has one). A change below a block
    // must renew the block's run as much as a change to the block itself.
    setText(rest.at(100)->children().at(0), "changed inside");
    EXPECT_EQ(Document::toJsonText(doc.snapshot()), doc.toJsonText());
    // No block had this word in its text before, so finding it would mean the older snapshot had
    // followed the later edits.
    EXPECT_EQ(Document::toJsonText(taken).find("changed"), std::string::npos);
  }
}

TEST(DocumentJson, IntegersAndRealsStayApart) {
  const std::string text = R"({"document":{"type":"page","data":{"a":14,"b":14.0,"c":-0.5,"d":1e300}}})";
  const std::string written = Document::fromJsonText(text).toJsonText();
  // The comma is part of the search: without it "a":14 would also be found in "a":14.0, and the
  // integer could have turned into a real unnoticed.
  EXPECT_NE(written.find("\"a\":14,"), std::string::npos) << written;
  EXPECT_NE(written.find("\"b\":14.0,"), std::string::npos) << written;
  // The other reals are compared by value, since one number can be spelled in several ways.
  EXPECT_EQ(Json::parse(written), Json::parse(text));
}

TEST(DocumentJson, MalformedInputFailsWithTypeError) {
  // A null is refused as the document, as data or children, and even under a key that means
  // nothing to a node. Nulls inside data are another matter and are kept.
  const char *cases[] = {
      R"([])",
      R"({})",
      R"({"document":null})",
      R"({"document":[]})",
      R"({"document":{"data":{}}})",
      R"({"document":{"type":3}})",
      R"({"document":{"type":"page","data":[]}})",
      R"({"document":{"type":"page","data":null}})",
      R"({"document":{"type":"page","children":{}}})",
      R"({"document":{"type":"page","children":[1]}})",
      R"({"document":{"type":"page","children":null}})",
      R"({"document":{"type":"page","extra":null}})",
      R"({"document":{"type":"page","children":[{"type":"p","children":[{"type":"p","data":null}]}]}})",
      R"({"document":{"type":"page","children":[{"type":"paragraph"},{"data":{}}]}})",
      R"({"document":)",
  };
  // The last case is cut off in the middle, so a plain syntax error has to reach the caller as a
  // TypeError as well.
  for (const char *text : cases) EXPECT_THROW(Document::fromJsonText(text), TypeError) << text;
}

// Reading the text goes straight to nodes, reading a tree goes through the tree: both must accept
// the same notes into the same document and refuse the same ones for the same reason.
TEST(DocumentJson, ReadingTextAndReadingTheTreeAgree) {
  auto outcome = [](auto read) -> std::string {
    try {
      return "ok " + read().toJsonText();
    } catch (const TypeError &e) {
      return std::string("refused ") + e.what();
    } catch (const Json::parse_error &e) {
      // Both kinds of failure get the same prefix, so what is compared is the message and not
      // which exception type carried it.
      return std::string("refused ") + e.what();
    }
  };
  // Each step adds a map and a list, and the root map is one level more. With a plain node inside,
  // 259 steps make 1 + 2 * 259 + 1 = 520 levels, which is still read; 260 steps make 522, which is
  // not.
  auto nested = [](int depth, const std::string &innermost) {
    std::string text = R"({"document":)";
    for (int i = 0; i < depth; ++i) text += R"({"type":"p","children":[)";
    text += innermost;
    for (int i = 0; i < depth; ++i) text += "]}";
    return text + "}";
  };
  // For a key given twice the text reader meets both values and must drop the first: data {"k":1}
  // followed by {"k":2,"k":3,"m":[]} ends as k 3 and an empty m. In the same way a good value
  // followed by a bad one is refused.
  const std::string cases[] = {
      // accepted: other keys anywhere, keys given twice (the last counts), data of every JSON type
      R"({"v":[1,{"a":null}],"document":{"x":{"y":[null]},"type":"page","children":[]},"w":null})",
      R"({"document":{"type":"a"},"document":{"type":"page","type":"b","data":{"k":1},"data":{"k":2,"k":3,"m":[]}}})",
      R"({"document":{"type":"page","children":[{"type":"x"}],"children":[{"type":"y","data":{"a":[1,-2,3.5,1e300,true,false,"s",{"b":{"c":[[]]}}],"z":null}}]}})",
      R"({"document":{"type":"page","extra":null,"extra":0}})",
      R"({"document":{"data":{"\ud83d":"\ude00x","k\ufdd0":"\u00e9\ufdd0"},"type":"\udc00"}})",
      nested(259, R"({"type":"p"})"),  // as deep as JSON text is read
      // refused: the first failure in the tree reader's order wins
      R"(5)", R"([{"document":{}}])", R"({})", R"({"document":{"type":"page"},"document":3})",
      R"({"document":{"type":"page","data":{},"data":[]}})",
      R"({"document":{"type":"page","children":[],"children":null}})",
      R"({"document":{"type":7,"children":[{"data":{}}],"data":null}})",
      R"({"document":{"children":[{"data":{}}],"data":[]}})",
      R"({"document":{"type":"page","children":[{"type":1},2]}})",
      R"({"document":{"type":"page","children":[{"type":1},{"type":"p","children":{}}]}})",
      R"({"document":{"type":"page","children":[{"type":1}],"data":5}})",
      R"({"document":{"type":"page","other":[null],"other":null}})",
      nested(260, R"({"type":"p"})"),
      nested(1001, R"({"type":"p"})"),
      nested(257, R"({"type":"p","children":[{"type":"p"}],"data":null})"),
      // a parse error wins over the shape
      R"({"document":{"type":3,"children":[1]},)",
      R"({"document":{"type":"page"}} x)",
      R"({"document":{"type":"\ud83d})",
  };
  for (const std::string &text : cases) {
    // Reading by way of the tree sets the expected answer, so no error message has to be spelled
    // out in the table.
    const std::string fromTree = outcome([&] { return Document::fromJson(parseJson(text)); });
    EXPECT_EQ(outcome([&] { return Document::fromJsonText(text); }), fromTree) << text.substr(0, 200);
  }
}

TEST(DocumentJson, NullsInsideDataAreKeptButNotWritten) {
  const Document doc = Document::fromJsonText(R"({"document":{"type":"page","children":[{"type":"x","data":{"a":null}}]}})");
  const NodePtr node = doc.nodeAtPath({0});
  ASSERT_TRUE(node);
  EXPECT_TRUE(node->attributes().contains("a"));
  // The null is left out, but the data key stays with an empty map because the node does have
  // attributes. The node below was made without any and writes no data key at all.
  EXPECT_EQ(node->toJson().dump(), R"({"type":"x","data":{}})");
  EXPECT_EQ(Node::create("x")->toJson().dump(), R"({"type":"x"})");
}

TEST(DocumentJson, CraftedDeepNestingIsRefusedNotOverflowed) {
  auto nested = [](int depth) {
    std::string text = R"({"document":)";
    for (int i = 0; i < depth; ++i) text += R"({"type":"p","children":[)";
    text += R"({"type":"p"})";
    for (int i = 0; i < depth; ++i) text += "]}";
    return text + "}";
  };
  // 200 steps are 402 levels of JSON, well within what is read.
  EXPECT_NO_THROW(Document::fromJsonText(nested(200)));
  EXPECT_THROW(Document::fromJsonText(nested(1500)), TypeError);
  // A reader that called itself once for each level could run out of stack here, so the refusal
  // has to come before it gets that deep.
  EXPECT_THROW(Document::fromJsonText(nested(100000)), TypeError);
  // A tree made without text is held to the node reader's own bound.
  Json tree = Json{{"type", "p"}};
  for (int i = 0; i < 1500; ++i) {
    Json parent{{"type", "p"}, {"children", Json::array()}};
    parent["children"].push_back(std::move(tree));
    // Built from the inside out. Moving the tree into its parent keeps each step cheap; copying
    // would walk everything built so far on each of the 1500 steps.
    tree = std::move(parent);
  }
  EXPECT_THROW(Document::fromJson(Json{{"document", std::move(tree)}}), TypeError);
}

TEST(DocumentJson, EveryReadMakesNewIds) {
  const std::string text = readFixture(QStringLiteral("notes/plain_note.json")).toStdString();
  const Document a = Document::fromJsonText(text), b = Document::fromJsonText(text);
  // Equal texts with different ids also show that ids are not written into the note.
  EXPECT_EQ(a.toJsonText(), b.toJsonText());
  EXPECT_NE(a.root()->id(), b.root()->id());
  EXPECT_EQ(a.root()->id().size(), 6);
  EXPECT_TRUE(a.nodeAtPath({1})->delta().has_value());
  // A paragraph without a delta key has no delta, which is different from having an empty one.
  EXPECT_FALSE(Node::create("paragraph")->delta().has_value());
}

TEST(NodeFactories, WriteTheirKeysInOrder) {
  ParagraphNodeArgs rtl;
  rtl.textDirection = QStringLiteral("rtl");
  ParagraphNodeArgs withAttributes;
  // This text must not appear: when the attributes bring a delta of their own, that one is used,
  // and the result holds "kept".
  withAttributes.text = QStringLiteral("lost");
  withAttributes.attributes = Json{{"delta", Json::array({Json{{"insert", "kept"}}})}, {"align", "left"}};
  struct Case { NodePtr node; const char *json; };
  // Heading levels are held between 1 and 6, so 0 becomes 1 and 9 becomes 6. A delta in the
  // attributes wins over the one passed beside it, even when it is empty, as the quote shows.
  const Case cases[] = {
      {paragraphNode(), R"({"type":"paragraph","data":{"delta":[]}})"},
      {paragraphNode(QString()), R"({"type":"paragraph","data":{"delta":[]}})"},
      {paragraphNode(QStringLiteral("hi")), R"({"type":"paragraph","data":{"delta":[{"insert":"hi"}]}})"},
      {paragraphNode(rtl), R"({"type":"paragraph","data":{"delta":[],"textDirection":"rtl"}})"},
      {paragraphNode(withAttributes), R"({"type":"paragraph","data":{"delta":[{"insert":"kept"}],"align":"left"}})"},
      {headingNode(0), R"({"type":"heading","data":{"delta":[],"level":1}})"},
      {headingNode(9, Delta().insert("T")), R"({"type":"heading","data":{"delta":[{"insert":"T"}],"level":6}})"},
      {quoteNode(Delta().insert("lost"), Json{{"delta", Json::array()}}), R"({"type":"quote","data":{"delta":[]}})"},
      {todoListNode(false), R"({"type":"todo_list","data":{"checked":false,"delta":[]}})"},
      {bulletedListNode(), R"({"type":"bulleted_list","data":{"delta":[]}})"},
      {numberedListNode(), R"({"type":"numbered_list","data":{"delta":[]}})"},
      {numberedListNode(4), R"({"type":"numbered_list","data":{"delta":[],"number":4}})"},
      {dividerNode(), R"({"type":"divider"})"},
      {imageNode(QStringLiteral("a.png")), R"({"type":"image","data":{"url":"a.png","align":"center"}})"},
      {pageNode({dividerNode()}), R"({"type":"page","children":[{"type":"divider"}]})"},
  };
  // The dump keeps the order of the keys, so a factory that set the same keys in another order
  // would fail.
  for (const auto &c : cases) EXPECT_EQ(c.node->toJson().dump(), c.json);
  // Made without a number, the list item still has the key, though the table shows that it is not
  // written.
  EXPECT_TRUE(numberedListNode()->attributes().contains("number"));
  EXPECT_EQ(Document::blank(true).toJsonText(), R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[]}}]}})");
}

TEST(Node, TreeEditsNotifyTheChangedParent) {
  NodePtr a = paragraphNode(), b = paragraphNode(), c = paragraphNode();
  NodePtr page = pageNode({a, b});
  NodePtr other = pageNode({c});
  int pageNotes = 0, otherNotes = 0, childNotes = 0;
  // Counters tell how often each node was notified, so a note given twice for one edit is caught
  // as well as a missing one.
  page->addListener([&] { ++pageNotes; });
  other->addListener([&] { ++otherNotes; });
  c->addListener([&] { ++childNotes; });

  page->insert(c, 1);  // moves c out of `other`
  EXPECT_EQ(typesOf(page->children()).size(), 3);
  EXPECT_EQ(page->childAtIndexOrNull(1), c);
  EXPECT_EQ(c->parent(), page.get());
  EXPECT_EQ(other->childCount(), 0);
  // One move is a single note for the old parent and one for the new. The moved block's own data
  // did not change, so its listener stays silent.
  EXPECT_EQ(otherNotes, 1);
  EXPECT_EQ(pageNotes, 1);
  EXPECT_EQ(childNotes, 0);

  const QList<NodePtr> snapshot = page->children();
  EXPECT_TRUE(b->unlink());
  // The block has no parent any more. The second call reports that and, as the count below shows,
  // gives no further note.
  EXPECT_FALSE(b->unlink());
  EXPECT_EQ(snapshot.size(), 3);  // a snapshot does not change
  EXPECT_EQ(page->childCount(), 2);
  EXPECT_EQ(pageNotes, 2);

  // An index out of range is brought to the nearest end. The page holds a, c; -5 puts b first,
  // giving b, a, c, and 99 puts the divider last, at index 3.
  page->insert(b, -5);
  EXPECT_EQ(page->childAtIndexOrNull(0), b);
  page->insert(dividerNode(), 99);
  EXPECT_EQ(page->childAtIndexOrNull(3)->type(), "divider");
  // A whole page can become a child too. Placed after a, which is at 1, it gets the path {2}.
  a->insertAfter(other);
  EXPECT_EQ(a->nextSibling(), other);
  EXPECT_EQ(other->path(), Path({2}));

  // A null value takes the key away. Two keys change in this one call, but the listener is called
  // once.
  c->updateAttributes(Json{{"delta", nullptr}, {"x", 1}});
  EXPECT_EQ(childNotes, 1);
  EXPECT_EQ(c->attributes().dump(), R"({"x":1})");
  c->updateAttributes(Json{{"x", nullptr}});
  // With the last key gone the attributes are still an empty map and do not turn into null.
  EXPECT_TRUE(c->attributes().is_object() && c->attributes().empty());
}

TEST(Node, CopyWithMakesNewObjectsAndLeavesTheOriginal) {
  NodePtr child = paragraphNode(QStringLiteral("c"));
  NodePtr list = bulletedListNode(Delta().insert("p"), {child});
  NodePtr copy = list->copyWith();
  EXPECT_EQ(copy->toJson(), list->toJson());
  EXPECT_NE(copy->id(), list->id());
  // The copy goes all the way down: its child is a new node with a new id, while the original
  // child keeps its parent.
  EXPECT_NE(copy->childAtIndexOrNull(0), child);
  EXPECT_NE(copy->childAtIndexOrNull(0)->id(), child->id());
  EXPECT_EQ(child->parent(), list.get());
  EXPECT_EQ(list->copyWith(QStringLiteral("quote"))->type(), "quote");
}

TEST(Node, IdsDifferForEveryNodeAndLastItsLife) {
  // A million ids: drawn at random from six characters, some would repeat.
  const QString symbols = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-");
  std::vector<uint64_t> ids;
  ids.reserve(1000000);
  // Six characters out of 64 allow 2^36 ids, about 69 billion. A million random draws make about 5
  // * 10^11 pairs, so around seven repeats would be expected, enough for this test to notice.
  for (int i = 0; i < 1000000; ++i) {
    const QString id = Node::create(QStringLiteral("divider"))->id();
    ASSERT_EQ(id.size(), 6);
    uint64_t bits = 0;
    for (QChar c : id) {
      ASSERT_GE(symbols.indexOf(c), 0) << id.toStdString();
      // Each character has 6 bits of its own, its place among the 64 symbols, so the six fill 36
      // bits and different ids always give different numbers. Sorting numbers is also cheaper than
      // sorting a million strings.
      bits = bits << 6 | uint64_t(symbols.indexOf(c));
    }
    ids.push_back(bits);
  }
  // After sorting, equal ids would stand next to each other, so one pass over neighbours is
  // enough.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());

  NodePtr moved = paragraphNode(QStringLiteral("m"));
  NodePtr page = pageNode({paragraphNode(QStringLiteral("a")), moved});
  const QString before = moved->id();
  moved->updateAttributes(Json{{"align", "left"}});
  page->insert(moved, 0);
  EXPECT_EQ(moved->id(), before);
  // The move to the front pushed the other paragraph to 1, and its id is still a different one.
  EXPECT_NE(page->childAtIndexOrNull(1)->id(), before);
}

TEST(Node, TakesTheChildrenItIsMadeWith) {
  NodePtr a = paragraphNode(QStringLiteral("a")), b = paragraphNode(QStringLiteral("b"));
  NodePtr elsewhere = paragraphNode(QStringLiteral("e"));
  NodePtr other = pageNode({elsewhere});
  struct Case {
    const char *name;
    QList<NodePtr> given;
    QList<NodePtr> expected;
  };
  // Children are compared as nodes, not by content. For a, b, a the later mention counts and the
  // result is b, a, so a node never stands twice under one parent.
  const Case cases[] = {
      {"free children", {a, b}, {a, b}},
      {"none", {}, {}},
      {"a child of another parent moves", {a, elsewhere, b}, {a, elsewhere, b}},
      {"a missing child is left out", {a, nullptr, b}, {a, b}},
      {"a child listed twice stays once, last", {a, b, a}, {b, a}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QList<NodePtr> given = c.given;
    NodePtr parent = Node::create(QStringLiteral("quote"), Json::object(), given);
    // The caller's list is changed after the parent was made. The parent must not see this, even
    // if the two lists shared storage until now.
    given.append(paragraphNode(QStringLiteral("later")));
    ASSERT_EQ(parent->children(), c.expected);
    for (qsizetype i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(c.expected.at(i)->parent(), parent.get());
      EXPECT_EQ(c.expected.at(i)->indexInParent(), i);
    }
    // The other direction: after taking the list over, the parent must still be able to grow it by
    // itself.
    parent->insert(paragraphNode(QStringLiteral("z")));
    EXPECT_EQ(parent->childCount(), c.expected.size() + 1);
    // The same nodes serve in several cases, so they are released here and the next case starts
    // with free children.
    for (const NodePtr &child : c.expected) child->unlink();
  }
  // The child taken in the third case must also be gone from the parent it had before.
  EXPECT_FALSE(other->hasChildren());
}

TEST(Node, DeletedSubtreeOutlivesItsParent) {
  NodePtr grandchild = paragraphNode(QStringLiteral("g"));
  NodePtr kept;
  {
    // The page is owned only inside this block and dies at its end, while the list block lives on
    // through `kept`.
    NodePtr page = pageNode({bulletedListNode(std::nullopt, {grandchild})});
    kept = page->childAtIndexOrNull(0);
  }
  // The link to the parent does not own it, so it has to be cleared when the parent dies. The kept
  // block is then the root of its own tree, and the grandchild's path starts from there.
  EXPECT_EQ(kept->parent(), nullptr);
  EXPECT_EQ(kept->childAtIndexOrNull(0), grandchild);
  EXPECT_EQ(grandchild->path(), Path({0}));
}

TEST(Document, InsertFollowsPathRules) {
  struct Case { int children; Path at; bool nested; bool ok; const char *rootTypes; };
  // A last index past the end appends, so {3} in a page of two blocks gives p,p,d. Every step
  // before the last must name an existing block, so {4, 0} is refused and the page stays as it
  // was.
  const Case cases[] = {
      {3, {3}, false, true, "p,p,p,d"},
      {2, {3}, false, true, "p,p,d"},
      {3, {0}, false, true, "d,p,p,p"},
      {2, {1, 0}, false, true, "p,p"},
      {2, {4, 0}, false, false, "p,p"},
  };
  for (const auto &c : cases) {
    QList<NodePtr> children;
    for (int i = 0; i < c.children; ++i) children << paragraphNode();
    Document doc(pageNode(children));
    EXPECT_EQ(doc.insert(c.at, {dividerNode()}), c.ok) << c.at.toString();
    QStringList types;
    for (const auto &n : doc.root()->children()) types << n->type().left(1);
    // Types are cut to their first letter, p for paragraph and d for divider. An insert inside a
    // block leaves this row unchanged.
    EXPECT_EQ(types.join(QLatin1Char(',')), QLatin1String(c.rootTypes)) << c.at.toString();
  }
  Document doc(pageNode({paragraphNode(), paragraphNode()}));
  // The nodes go in one after another from the given place, so the quote ends at {1, 1}.
  ASSERT_TRUE(doc.insert({1, 0}, {dividerNode(), quoteNode()}));
  EXPECT_EQ(typesOf(doc.nodeAtPath({1})->children()), QStringList({"divider", "quote"}));
  EXPECT_EQ(doc.nodeAtPath({1, 1})->path(), Path({1, 1}));
  // An empty path names the root, which has no list to be inserted into. An empty list of nodes is
  // refused as well, even at a valid path.
  EXPECT_FALSE(doc.insert({}, {dividerNode()}));
  EXPECT_FALSE(doc.insert({0}, {}));
}

TEST(NodeIterator, WalksInDocumentOrder) {
  NodePtr a = paragraphNode(), b1 = paragraphNode(), b = bulletedListNode(std::nullopt, {b1}), c = dividerNode();
  Document doc(pageNode({a, b, c}));
  // A block comes before its children and these before its next sibling. Without an end node the
  // walk goes on to the end of the document.
  EXPECT_EQ(NodeIterator(a).toList(), QList<NodePtr>({a, b, b1, c}));
  EXPECT_EQ(NodeIterator(a, b).toList(), QList<NodePtr>({a, b}));
  // Starting inside a nested list, the walk climbs out to the parent's next sibling and does not
  // return to the parent.
  EXPECT_EQ(NodeIterator(b1).toList(), QList<NodePtr>({b1, c}));
  EXPECT_EQ(NodeIterator(doc.root()).toList().size(), 5);
  int notes = 0;
  b1->addListener([&] { ++notes; });
  doc.dispose();
  // Disposing of the document must drop the listeners of nested blocks too, so this direct call
  // reaches nobody.
  b1->notifyListeners();
  EXPECT_EQ(notes, 0);
}

// A child's index is kept as a hint that inserts and removals before it leave stale; whatever the
// order of changes and of questions, every answer is the child's place in the list.
TEST(Node, IndexInParentIsTheChildsPlaceAfterAnySeriesOfChanges) {
  enum Change { InsertNew, Remove, MoveWithin, InsertMany, TakeAndAppend, Ask };
  struct Case {
    const char *name;
    unsigned seed;
    // A change listed twice is drawn twice as often: with MoveWithin, Ask, Ask about two steps in
    // three are questions.
    std::vector<Change> changes;  // drawn from at random
    int blocks;
  };
  const Case cases[] = {
      {"keys in the middle: split and join", 1, {InsertNew, Remove, Ask}, 300},
      {"blocks moved up and down", 2, {MoveWithin, Ask, Ask}, 300},
      {"pastes of many blocks, then single changes", 3, {InsertMany, InsertNew, Remove, Ask}, 200},
      {"the rest taken and appended again", 4, {TakeAndAppend, InsertNew, Remove, MoveWithin, Ask}, 300},
      {"few questions between many changes", 5, {InsertNew, InsertNew, Remove, MoveWithin, InsertMany}, 300},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A fixed seed makes a failing series repeat exactly. The numbers are reduced by remainder
    // because the generator's output is laid down by the standard, while that of the library's
    // distributions is not.
    std::mt19937 random(c.seed);
    // Gives a number from 0 up to but not including n. For n of 0 it gives 0 instead of dividing
    // by zero.
    const auto below = [&](qsizetype n) { return qsizetype(random() % std::max<qsizetype>(n, 1)); };
    QList<NodePtr> blocks;
    for (int i = 0; i < c.blocks; ++i) blocks << paragraphNode(QString::number(i));
    Document doc(pageNode(blocks));
    const NodePtr &root = doc.root();
    // The list as it should be, kept apart from the node's own bookkeeping.
    std::vector<Node *> expected;
    for (const NodePtr &block : blocks) expected.push_back(block.get());
    // A plain search from the front, slow but free of any hint that could be stale.
    const auto place = [&](const Node *node) {
      return int(std::find(expected.begin(), expected.end(), node) - expected.begin());
    };
    int made = c.blocks;
    for (int step = 0; step < 400; ++step) {
      const qsizetype count = root->childCount();
      switch (c.changes[random() % c.changes.size()]) {
        case InsertNew: {
          const qsizetype at = below(count + 1);
          NodePtr block = paragraphNode(QString::number(made++));
          // Both ways of inserting are used, about half the time each. At the end of the list
          // there is no block to insert before, so that place goes through the document.
          if (at < count && random() % 2) root->childAtIndexOrNull(at)->insertBefore(block);
          else ASSERT_TRUE(doc.insert(Path{int(at)}, {block}));
          expected.insert(expected.begin() + at, block.get());
          break;
        }
        case Remove: {
          if (count == 0) break;
          const qsizetype at = below(count);
          ASSERT_TRUE(root->childAtIndexOrNull(at)->unlink());
          // The list holds bare pointers and the removed block may be gone already, so its entry
          // has to leave with it.
          expected.erase(expected.begin() + at);
          break;
        }
        case MoveWithin: {
          if (count < 2) break;
          // The target counts places in the list without the moved block, hence one fewer to
          // choose from. Moving a from 0 to 2 in a, b, c gives b, c, a, just as erasing and then
          // inserting does below.
          const qsizetype from = below(count), to = below(count - 1);
          const NodePtr block = root->childAtIndexOrNull(from);
          root->insert(block, to);
          expected.erase(expected.begin() + from);
          expected.insert(expected.begin() + to, block.get());
          break;
        }
        case InsertMany: {
          const qsizetype at = below(count + 1);
          QList<NodePtr> pasted;
          for (int i = 0; i < 20; ++i) pasted << paragraphNode(QString::number(made++));
          ASSERT_TRUE(doc.insert(Path{int(at)}, pasted));
          // Each block goes one place further than the one before, which keeps the pasted order.
          for (int i = 0; i < 20; ++i) expected.insert(expected.begin() + at + i, pasted.at(i).get());
          break;
        }
        case TakeAndAppend: {
          const qsizetype at = below(count + 1);
          // The end of the list is taken off and put back in the same order, so the expected list
          // does not change. Taking from the very end moves nothing and must do no harm either.
          root->appendChildren(root->takeChildren(at));
          break;
        }
        case Ask: {
          if (count == 0) break;
          // A few questions far and near; the rest of the hints stay as the changes left them.
          for (int i = 0; i < 3; ++i) {
            const NodePtr block = root->childAtIndexOrNull(below(count));
            ASSERT_EQ(block->indexInParent(), place(block.get()));
            ASSERT_EQ(block->path(), Path{place(block.get())});
          }
          break;
        }
      }
      // Only the count is compared after each step. Asking every block for its index could renew
      // the hints and hide the stale ones this test is after.
      ASSERT_EQ(size_t(root->childCount()), expected.size());
    }
    // Asked from the end backwards, then in order: each against the list.
    for (qsizetype i = root->childCount() - 1; i >= 0; --i) {
      ASSERT_EQ(root->childAtIndexOrNull(i).get(), expected[size_t(i)]);
      ASSERT_EQ(root->childAtIndexOrNull(i)->indexInParent(), i);
    }
    for (qsizetype i = 0; i < root->childCount(); ++i) {
      const NodePtr block = root->childAtIndexOrNull(i);
      ASSERT_EQ(block->indexInParent(), i);
      // The step to the previous sibling depends on the block's own index, so a wrong hint would
      // lead to the wrong neighbour.
      if (i > 0) { ASSERT_EQ(block->previousSibling()->indexInParent(), i - 1); }
    }
  }
}
