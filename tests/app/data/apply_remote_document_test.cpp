#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "app/data/apply_remote_document.h"
#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor_state/editor_state.h"

using namespace remote_document;

namespace {

// A block spec: "p:text" paragraph, "h:text" heading, "b:text" bulleted list item; children of a
// list item follow in `kids`.
struct B {
  const char *spec;
  std::vector<B> kids = {};
};

NodePtr build(const B &b) {
  const QString spec = QString::fromUtf8(b.spec);
  const QString text = spec.mid(2);
  QList<NodePtr> children;
  for (const B &kid : b.kids) children.append(build(kid));
  switch (spec.at(0).toLatin1()) {
    case 'h': return headingNode(1, Delta().insert(text));
    case 'b': return bulletedListNode(Delta().insert(text), children);
    default: return paragraphNode(text);
  }
}

Json docJson(const std::vector<B> &blocks) {
  QList<NodePtr> nodes;
  for (const B &b : blocks) nodes.append(build(b));
  return Document(pageNode(nodes)).toJson();
}

std::string texts(const Document &doc) {
  std::string out;
  for (const NodePtr &n : doc.root()->children()) {
    if (!out.empty()) out += ",";
    out += n->type().left(1).toStdString() + ":" + (n->delta() ? n->delta()->toPlainText().toStdString() : "");
    if (n->hasChildren()) {
      out += "[";
      for (const NodePtr &c : n->children()) out += c->delta()->toPlainText().toStdString() + ";";
      out += "]";
    }
  }
  return out;
}

struct Editor {
  EditorState state;
  std::vector<std::string> ops;  // "kind@path"
  int selectionNotices = 0;

  explicit Editor(const std::vector<B> &blocks) : state(Document::fromJson(docJson(blocks))) {
    QObject::connect(&state, &EditorState::transactionStream, [this](const TransactionEvent &e) {
      if (e.time != TransactionTime::after) return;
      for (const Operation &op : e.transaction->operations()) {
        const char *kind = op.isInsert() ? "insert" : op.isDelete() ? "delete" : "update";
        ops.push_back(std::string(kind) + "@" + op.path().toString().toStdString());
      }
    });
    QObject::connect(&state, &EditorState::selectionChanged, [this] { ++selectionNotices; });
  }
};

}  // namespace

TEST(ApplyRemoteDocument, MergesLevelByLevelKeepingUnchangedBlocksAndTheCaret) {
  struct Case {
    const char *name;
    std::vector<B> local;
    std::vector<B> remote;
    Selection caret;
    bool changed;
    std::vector<std::string> ops;
    // The caret afterwards, and the local block (by old top-level index) it must still sit in
    // (-1: the caret moved to another block).
    std::optional<Selection> caretAfter;
    int caretBlock;
  };
  const std::vector<Case> cases = {
      {"identical documents", {{"p:a"}, {"p:b"}}, {{"p:a"}, {"p:b"}}, Selection::single({1}, 1), false, {},
       Selection::single({1}, 1), 1},
      {"one text changed", {{"p:a"}, {"p:b"}, {"p:c"}}, {{"p:a"}, {"p:B!"}, {"p:c"}}, Selection::single({2}, 1), true,
       {"update@[1]"}, Selection::single({2}, 1), 2},
      {"a paragraph inserted in the middle", {{"p:a"}, {"p:c"}}, {{"p:a"}, {"p:new"}, {"p:c"}},
       Selection::single({1}, 1), true, {"insert@[1]"}, Selection::single({2}, 1), 1},
      {"a block removed under the caret", {{"p:a"}, {"p:long text"}, {"p:c"}}, {{"p:a"}, {"p:c"}},
       Selection::single({1}, 7), true, {"delete@[1]"}, Selection::single({1}, 1), -1},
      {"a block moved down", {{"p:a"}, {"p:b"}, {"p:c"}, {"p:d"}}, {{"p:a"}, {"p:c"}, {"p:d"}, {"p:b"}},
       Selection::single({2}, 1), true, {"delete@[1]", "insert@[3]"}, Selection::single({1}, 1), 2},
      {"a paragraph replaced by a heading with the same text", {{"p:a"}, {"p:t"}}, {{"p:a"}, {"h:t"}},
       Selection::single({0}, 1), true, {"delete@[1]", "insert@[1]"}, Selection::single({0}, 1), 0},
      {"replaced and inserted around kept blocks", {{"p:x"}, {"p:a"}, {"p:y"}, {"p:b"}},
       {{"h:x"}, {"p:a"}, {"p:n"}, {"h:y"}, {"p:b"}, {"p:z"}}, Selection::single({3}, 1), true,
       {"update@[2]", "delete@[0]", "insert@[0]", "insert@[3]", "insert@[5]"},
       Selection::single({4}, 1), 3},
      {"a remote document without blocks", {{"p:a"}, {"p:b"}}, {}, Selection::single({0}, 0), true,
       {"delete@[1]", "delete@[0]"}, std::nullopt, -1},
      {"a nested item changed", {{"b:list", {{"p:one"}, {"p:two"}}}, {"p:end"}},
       {{"b:list", {{"p:one"}, {"p:2"}, {"p:three"}}}, {"p:end"}}, Selection::single({1}, 2), true,
       {"update@[0, 1]", "insert@[0, 2]"}, Selection::single({1}, 2), 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Editor editor(c.local);
    const QList<NodePtr> before = editor.state.document().root()->children();
    editor.state.updateSelectionWithReason(c.caret, SelectionUpdateReason::uiEvent);
    editor.selectionNotices = 0;
    const Json remote = docJson(c.remote);

    EXPECT_EQ(applyRemoteDocument(editor.state, remote), c.changed);

    EXPECT_EQ(editor.ops, c.ops);
    EXPECT_EQ(canonicalText(editor.state.document().toJson()), canonicalText(remote));
    EXPECT_EQ(editor.state.selection(), c.caretAfter);
    EXPECT_EQ(editor.selectionNotices, c.changed ? 1 : 0);
    if (c.caretBlock >= 0) {
      EXPECT_EQ(editor.state.getNodeAtPath(c.caretAfter->start().path()), before.at(c.caretBlock));
    }
    EXPECT_EQ(editor.state.undoManager().undoCount(), 0u);
    EXPECT_EQ(editor.state.undoManager().redoCount(), 0u);
  }
}

// The caret stays after the characters it was after: another device's words written before it
// move it right, removed ones move it left, and a change after it leaves it where it is.
TEST(ApplyRemoteDocument, TheCaretMovesOverTheChangeOfItsBlocksText) {
  const struct {
    const char *name;
    std::vector<B> local, remote;
    Selection caret, caretAfter;
  } cases[] = {
      {"words added before the caret", {{"p:Plan van B"}}, {{"p:Plan van A van B"}}, Selection::single({0}, 10),
       Selection::single({0}, 16)},
      {"words added right at the caret", {{"p:ab"}}, {{"p:aXY b"}}, Selection::single({0}, 1),
       Selection::single({0}, 4)},
      {"words added after the caret", {{"p:Plan"}}, {{"p:Plan it"}}, Selection::single({0}, 2),
       Selection::single({0}, 2)},
      {"a word removed before the caret", {{"p:one two three"}}, {{"p:one three"}}, Selection::single({0}, 13),
       Selection::single({0}, 9)},
      {"the word around the caret removed", {{"p:one six three"}}, {{"p:one three"}}, Selection::single({0}, 6),
       Selection::single({0}, 4)},
      {"an emoji added before the caret", {{"p:hi"}}, {{"p:\U0001F600hi"}}, Selection::single({0}, 2),
       Selection::single({0}, 4)},
      {"a selection over two changed blocks", {{"p:abc"}, {"p:xyz"}}, {{"p:Zabc"}, {"p:xyz!"}},
       Selection(Position({0}, 1), Position({1}, 2)), Selection(Position({0}, 2), Position({1}, 2))},
      {"another block changed", {{"p:abc"}, {"p:xyz"}}, {{"p:Z abc"}, {"p:xyz"}}, Selection::single({1}, 2),
       Selection::single({1}, 2)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Editor editor(c.local);
    editor.state.updateSelectionWithReason(c.caret, SelectionUpdateReason::uiEvent);
    EXPECT_TRUE(applyRemoteDocument(editor.state, docJson(c.remote)));
    EXPECT_EQ(editor.state.selection(), c.caretAfter);
  }
}

TEST(ApplyRemoteDocument, UnchangedBlocksKeepTheirObjects) {
  Editor editor({{"p:a"}, {"p:b"}, {"p:c"}, {"p:d"}});
  const QList<NodePtr> before = editor.state.document().root()->children();
  applyRemoteDocument(editor.state, docJson({{"p:a"}, {"p:B"}, {"p:c"}, {"h:new"}, {"p:d"}}));
  const QList<NodePtr> after = editor.state.document().root()->children();
  ASSERT_EQ(after.size(), 5);
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[1], before[1]);  // patched, not replaced
  EXPECT_EQ(after[2], before[2]);
  EXPECT_EQ(after[4], before[3]);
  EXPECT_EQ(texts(editor.state.document()), "p:a,p:B,p:c,h:new,p:d");
}

TEST(ApplyRemoteDocument, AttributePatchRemovesMissingKeysAndIgnoresNumberForm) {
  Json local = docJson({{"p:a"}});
  local["document"]["children"][0]["data"]["indent"] = 1;
  local["document"]["children"][0]["data"]["color"] = "red";
  Json remote = docJson({{"p:a"}});
  remote["document"]["children"][0]["data"]["indent"] = 1.0;
  EditorState state(Document::fromJson(local));
  std::vector<Json> updates;
  QObject::connect(&state, &EditorState::transactionStream, [&](const TransactionEvent &e) {
    if (e.time == TransactionTime::after)
      for (const Operation &op : e.transaction->operations()) updates.push_back(op.attributes());
  });
  EXPECT_TRUE(applyRemoteDocument(state, remote));
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0], Json({{"color", nullptr}}));
  EXPECT_EQ(state.document().root()->children()[0]->attributes()["indent"], Json(1));
}

TEST(ApplyRemoteDocument, ReadOnlyEditorIsChangedAndStaysReadOnly) {
  Editor editor({{"p:a"}});
  editor.state.setEditable(false);
  EXPECT_TRUE(applyRemoteDocument(editor.state, docJson({{"p:b"}})));
  EXPECT_FALSE(editor.state.editable());
  EXPECT_EQ(texts(editor.state.document()), "p:b");

  // A malformed document fails after the flag was restored.
  EXPECT_ANY_THROW(applyRemoteDocument(editor.state, Json::parse(R"({"document":{"type":"page","children":[1]}})")));
  EXPECT_FALSE(editor.state.editable());
}

TEST(ApplyRemoteDocument, AnchorsFollowTheLongestCommonSubsequence) {
  struct Case {
    std::vector<std::string> a, b;
    std::vector<std::pair<int, int>> anchors;
  };
  const std::vector<Case> cases = {
      {{}, {"x"}, {}},
      {{"a", "b", "c"}, {"a", "b", "c"}, {{0, 0}, {1, 1}, {2, 2}}},
      {{"a", "x", "c"}, {"a", "y", "c"}, {{0, 0}, {2, 2}}},
      // On a tie the local block is skipped first.
      {{"x", "y"}, {"y", "x"}, {{1, 0}}},
      {{"a", "b", "c", "d"}, {"a", "c", "d", "b"}, {{0, 0}, {2, 1}, {3, 2}}},
      {{"q", "a", "r", "b", "s"}, {"a", "t", "b"}, {{1, 0}, {3, 2}}},
  };
  for (const Case &c : cases) EXPECT_EQ(_lcsAnchors(c.a, c.b), c.anchors);
  // Past the size bound of the middle part no table is built; the common head and tail cost none.
  EXPECT_EQ(_lcsAnchors({"a", "x", "y", "b"}, {"a", "z", "w", "b"}, 8), std::nullopt);
  EXPECT_TRUE(_lcsAnchors({"a", "x", "b"}, {"a", "b"}, 1).has_value());
}

// Beyond the table's bound a middle that differs in few places is still matched: as long a common
// subsequence as the table finds, a real one, in increasing order.
TEST(ApplyRemoteDocument, AMiddleTooLongForTheTableIsMatchedAsLongAsByTheTable) {
  // 200 keys, with repeats (so that there are ties), changed in a few places.
  std::vector<std::string> base;
  for (int i = 0; i < 200; ++i) base.push_back(i % 3 == 0 ? "r" + std::to_string(i % 7) : "k" + std::to_string(i));
  using Edit = std::function<void(std::vector<std::string> &)>;
  const struct {
    const char *name;
    Edit edit;
  } cases[] = {
      {"three changed far apart", [](auto &v) { v[1] = "x"; v[100] = "y"; v[198] = "z"; }},
      {"two inserted, one deleted", [](auto &v) { v.insert(v.begin() + 5, "new"); v.erase(v.begin() + 90); v.insert(v.begin() + 150, "r1"); }},
      {"a block moved from near the start to near the end", [](auto &v) { const auto moved = v[2]; v.erase(v.begin() + 2); v.insert(v.end() - 2, moved); }},
      {"repeated keys swapped", [](auto &v) { std::swap(v[3], v[6]); std::swap(v[120], v[189]); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> b = base;
    c.edit(b);
    const auto byTable = _lcsAnchors(base, b);
    // Room for a few edits over the whole length, far from room for the table.
    const auto byWalk = _lcsAnchors(base, b, 20 * (base.size() + b.size() + 1));
    ASSERT_TRUE(byTable && byWalk);
    EXPECT_EQ(byWalk->size(), byTable->size());
    for (size_t k = 0; k < byWalk->size(); ++k) {
      const auto [x, y] = (*byWalk)[k];
      EXPECT_EQ(base[size_t(x)], b[size_t(y)]);
      if (k > 0) { EXPECT_TRUE((*byWalk)[k - 1].first < x && (*byWalk)[k - 1].second < y); }
    }
  }
  // More edits than the budget allows: none, the note is replaced.
  std::vector<std::string> reversed(base.rbegin(), base.rend());
  EXPECT_EQ(_lcsAnchors(base, reversed, 20 * (2 * base.size() + 1)), std::nullopt);
}

// A few blocks changed far apart in a note too long for one table keep every other block (and
// are patched in place), where the whole note used to be replaced.
TEST(ApplyRemoteDocument, AFewChangesFarApartInALongNoteKeepItsOtherBlocks) {
  const int blocks = 3000;  // a middle of 3000 x 3000 cells exceeds the table's bound
  std::vector<std::string> specs;
  for (int i = 0; i < blocks; ++i) specs.push_back("p:block " + std::to_string(i));
  std::vector<B> local, remote;
  for (const std::string &spec : specs) local.push_back({spec.c_str()});
  std::vector<std::string> changed = specs;
  changed[1] = "p:first changed";
  changed[size_t(blocks / 2)] = "p:middle changed";
  changed[size_t(blocks - 2)] = "p:last changed";
  for (const std::string &spec : changed) remote.push_back({spec.c_str()});
  Editor editor(local);
  const QList<NodePtr> before = editor.state.document().root()->children();
  EXPECT_TRUE(applyRemoteDocument(editor.state, docJson(remote)));
  const QList<NodePtr> after = editor.state.document().root()->children();
  ASSERT_EQ(after.size(), blocks);
  for (int i = 0; i < blocks; ++i) ASSERT_EQ(after[i], before[i]) << "block " << i;
  EXPECT_EQ(after[1]->delta()->toPlainText(), QStringLiteral("first changed"));
  EXPECT_EQ(after[blocks / 2]->delta()->toPlainText(), QStringLiteral("middle changed"));
  EXPECT_EQ(after[blocks - 2]->delta()->toPlainText(), QStringLiteral("last changed"));
  EXPECT_EQ(editor.ops.size(), 3u);
}

TEST(ApplyRemoteDocument, CanonicalTextIgnoresKeyOrderAndNumberForm) {
  struct Case {
    const char *json;
    const char *canonical;
  };
  const Case cases[] = {
      {R"({"b":1,"a":[true,null,"x"]})", R"({"a":[true,null,"x"],"b":1})"},
      {R"({"r":3.0,"h":0.5,"n":-2.0})", R"({"h":0.5,"n":-2,"r":3})"},
      {R"({"t":"é \"q\"\n"})", "{\"t\":\"é \\\"q\\\"\\n\"}"},
      // Keys in UTF-16 code-unit order: U+1F600 (a surrogate pair) sorts before U+FF01.
      {"{\"\xEF\xBC\x81\":1,\"\xF0\x9F\x98\x80\":2}", "{\"\xF0\x9F\x98\x80\":2,\"\xEF\xBC\x81\":1}"},
  };
  for (const Case &c : cases) EXPECT_EQ(canonicalText(Json::parse(c.json)), c.canonical) << c.json;
  EXPECT_EQ(_canonical(Json::parse(R"({"x":2})")), _canonical(Json::parse(R"({"x":2.0})")));
}

// `count` paragraphs "p:k", those at `changed` with another text.
std::vector<B> manyBlocks(int count, const std::vector<int> &changed) {
  static std::vector<std::string> specs = [] {
    std::vector<std::string> out;
    for (int k = 0; k < 1000; ++k) out.push_back("p:" + std::to_string(k));
    for (int k = 0; k < 1000; ++k) out.push_back("p:" + std::to_string(k) + " elsewhere");
    return out;
  }();
  std::vector<B> blocks;
  for (int k = 0; k < count; ++k) {
    const bool other = std::find(changed.begin(), changed.end(), k) != changed.end();
    blocks.push_back({specs.at(size_t(other ? 1000 + k : k)).c_str()});
  }
  return blocks;
}

// Prepared apart (as on a worker) and applied afterwards with nothing typed meanwhile, the merge
// gives the same document, selection, operations and answer as in one step.
TEST(ApplyRemoteDocument, PreparedApartTheMergeIsTheSameAsInOneStep) {
  const struct {
    const char *name;
    std::vector<B> local, remote;
    Selection caret;
  } cases[] = {
      {"unchanged", {{"p:a"}, {"p:b"}}, {{"p:a"}, {"p:b"}}, Selection::single({1}, 1)},
      {"inserted", {{"p:a"}, {"p:c"}}, {{"p:a"}, {"p:new"}, {"p:c"}}, Selection::single({1}, 1)},
      {"deleted under the caret", {{"p:a"}, {"p:long text"}, {"p:c"}}, {{"p:a"}, {"p:c"}}, Selection::single({1}, 7)},
      {"type changed", {{"p:a"}, {"p:t"}}, {{"p:a"}, {"h:t"}}, Selection::single({1}, 1)},
      {"nested children", {{"b:list", {{"p:one"}, {"p:two"}}}, {"p:end"}},
       {{"b:list", {{"p:one"}, {"p:2"}, {"p:three"}}}, {"p:end"}}, Selection::single({0, 1}, 2)},
      {"caret in a changed block", {{"p:Plan van B"}, {"p:x"}}, {{"p:Plan van A van B"}, {"p:x"}},
       Selection::single({0}, 10)},
      {"moved down", {{"p:a"}, {"p:b"}, {"p:c"}, {"p:d"}}, {{"p:a"}, {"p:c"}, {"p:d"}, {"p:b"}},
       Selection::single({2}, 1)},
      {"replaced and inserted around kept blocks", {{"p:x"}, {"p:a"}, {"p:y"}, {"p:b"}},
       {{"h:x"}, {"p:a"}, {"p:n"}, {"h:y"}, {"p:b"}, {"p:z"}}, Selection::single({3}, 1)},
      {"all removed", {{"p:a"}, {"p:b"}}, {}, Selection::single({0}, 0)},
      {"all new", {}, {{"p:a"}, {"b:list", {{"p:one"}}}}, Selection::single({0}, 0)},
      // Levels below a changed level: their paths are where their parents are once the levels
      // above are applied.
      {"changes at three depths after an insertion",
       {{"p:start"}, {"b:outer", {{"b:middle", {{"p:deep"}, {"p:gone"}}}, {"p:tail"}}}, {"p:end"}},
       {{"h:new"}, {"p:start"}, {"b:outer!", {{"p:first"}, {"b:middle", {{"p:DEEP"}, {"p:added"}}}}}, {"p:end"}},
       Selection::single({1, 0, 0}, 3)},
      {"a nested list replaced by a paragraph", {{"b:list", {{"p:one"}, {"p:two"}}}, {"p:x"}},
       {{"p:list"}, {"p:x"}}, Selection::single({0, 1}, 1)},
      {"changes far apart among many blocks", manyBlocks(300, {}), manyBlocks(300, {7, 150, 299}),
       Selection::single({150}, 2)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Editor oneStep(c.local);
    Editor apart(c.local);
    oneStep.state.updateSelectionWithReason(c.caret, SelectionUpdateReason::uiEvent);
    apart.state.updateSelectionWithReason(c.caret, SelectionUpdateReason::uiEvent);
    const Json remote = docJson(c.remote);
    const bool changed = applyRemoteDocument(oneStep.state, remote);
    auto prepared = prepareRemoteDocument(remote, apart.state.document().snapshot());
    EXPECT_EQ(applyPreparedRemoteDocument(apart.state, *prepared), changed);
    EXPECT_EQ(apart.state.document().toJson(), oneStep.state.document().toJson());
    EXPECT_EQ(canonicalText(apart.state.document().toJson()), canonicalText(remote));
    EXPECT_EQ(apart.state.selection(), oneStep.state.selection());
    EXPECT_EQ(apart.ops, oneStep.ops);
  }
}

void typeText(EditorState &state, const Path &path, const char *text) {
  state.getNodeAtPath(path)->updateAttributes(Json{{"delta", Json::array({{{"insert", text}}})}});
}

// Typed after the remote version arrived and before it is applied, the merge that takes over what
// was matched then gives what matching the whole editor afresh gives: the same document,
// selection, operations and answer, and what was typed is in it.
TEST(ApplyRemoteDocument, TypedWhileTheVersionIsPreparedTheMergeIsTheSameAsMatchedAfresh) {
  const std::vector<B> nested = {{"p:start"}, {"b:outer", {{"p:deep"}, {"p:gone"}}}, {"p:end"}};
  const std::vector<B> nestedChanged = {{"p:start"}, {"b:outer", {{"p:DEEP"}, {"p:added"}}}, {"p:end"}};
  const std::vector<B> many = manyBlocks(300, {});
  const std::vector<B> manyChanged = manyBlocks(300, {7, 150, 299});
  const struct {
    const char *name;
    std::vector<B> local, remote;
    std::function<void(EditorState &)> type;
    // Text that must be in the result.
    const char *kept;
  } cases[] = {
      {"in a block the other device left", many, manyChanged, [](EditorState &s) { typeText(s, {200}, "getypt"); }, "getypt"},
      {"in a block the other device changed", many, manyChanged, [](EditorState &s) { typeText(s, {150}, "getypt"); },
       "getypt"},
      {"in the last block of a run", many, manyChanged, [](EditorState &s) { typeText(s, {127}, "getypt"); }, "getypt"},
      {"in the first block of a run", many, manyChanged, [](EditorState &s) { typeText(s, {128}, "getypt"); }, "getypt"},
      {"in two blocks far apart", many, manyChanged,
       [](EditorState &s) {
         typeText(s, {20}, "eerst");
         typeText(s, {280}, "getypt");
       },
       "eerst"},
      {"back to the text it had", many, manyChanged, [](EditorState &s) { typeText(s, {200}, "200"); }, "200"},
      {"Enter that split a block", many, manyChanged,
       [](EditorState &s) {
         typeText(s, {100}, "10");
         s.document().root()->insert(paragraphNode(QStringLiteral("0 getypt")), 101);
       },
       "0 getypt"},
      {"a block deleted", many, manyChanged, [](EditorState &s) { s.getNodeAtPath({60})->unlink(); }, "p:61"},
      {"in a block the other device deleted", {{"p:a"}, {"p:b"}, {"p:c"}, {"p:d"}}, {{"p:a"}, {"p:c"}, {"p:d"}},
       [](EditorState &s) { typeText(s, {1}, "bX"); }, "bX"},
      // The nested levels matched then now sit under a block one place further.
      {"a block added before a nested change", nested, nestedChanged,
       [](EditorState &s) { s.document().root()->insert(paragraphNode(QStringLiteral("nieuw")), 0); }, "nieuw"},
      {"in a nested block", nested, nestedChanged, [](EditorState &s) { typeText(s, {1, 0}, "diep getypt"); },
       "diep getypt"},
      // Blocks of one kind now pair with other remote blocks than they did then.
      {"a block deleted before blocks of its kind", {{"b:x", {{"p:1"}}}, {"b:x", {{"p:2"}}}, {"b:x", {{"p:3"}}}},
       {{"b:x", {{"p:one"}}}, {"b:x", {{"p:two"}}}}, [](EditorState &s) { s.getNodeAtPath({0})->unlink(); }, "two"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Editor taken(c.local);
    Editor afresh(c.local);
    const Json remote = docJson(c.remote);
    auto preparedTaken = prepareRemoteDocument(remote, taken.state.document().snapshot());
    auto preparedAfresh = prepareRemoteDocument(remote, afresh.state.document().snapshot());
    for (Editor *editor : {&taken, &afresh}) {
      editor->state.updateSelectionWithReason(Selection::single({1}, 1), SelectionUpdateReason::uiEvent);
      c.type(editor->state);
    }
    const bool changed = _applyMatchedAfresh(afresh.state, *preparedAfresh);
    EXPECT_EQ(applyPreparedRemoteDocument(taken.state, *preparedTaken), changed);
    EXPECT_EQ(taken.state.document().toJson(), afresh.state.document().toJson());
    EXPECT_EQ(taken.state.selection(), afresh.state.selection());
    EXPECT_EQ(taken.ops, afresh.ops);
    EXPECT_NE(texts(taken.state.document()).find(c.kept), std::string::npos) << texts(taken.state.document());
  }
}

// What is typed after the remote version arrived and before it is applied is kept: a changed
// block and a new one stay as they are, the blocks the other device changed take its version.
TEST(ApplyRemoteDocument, WhatIsTypedWhileTheRemoteVersionIsPreparedIsKept) {
  Editor editor({{"p:a"}, {"p:b"}, {"p:c"}});
  const Json remote = docJson({{"p:A"}, {"p:b"}, {"p:C"}});
  auto prepared = prepareRemoteDocument(remote, editor.state.document().snapshot());
  NodePtr typedInto = editor.state.getNodeAtPath({1});
  typedInto->updateAttributes(Json{{"delta", Json::array({{{"insert", "bX"}}})}});
  editor.state.document().root()->insert(paragraphNode(QStringLiteral("new")), 2);
  EXPECT_TRUE(applyPreparedRemoteDocument(editor.state, *prepared));
  // The block typed into is not added a second time as the other device still holds it.
  EXPECT_EQ(texts(editor.state.document()), "p:A,p:bX,p:new,p:C");
}

// A key typed, an Enter or a Backspace between a remote version's arrival and its application
// stays what it did: a block the other device left as it was is neither added beside the block
// typed into nor brought back once deleted here. Where both changed one block, both versions stay.
TEST(ApplyRemoteDocument, WhatWasTypedOrDeletedMeanwhileIsNeitherDoubledNorBroughtBack) {
  const std::vector<B> abc = {{"p:a"}, {"p:b"}, {"p:c"}};
  const std::vector<B> nested = {{"p:start"}, {"b:outer", {{"p:deep"}, {"p:x"}}}, {"p:end"}};
  const struct {
    const char *name;
    std::vector<B> local, remote;
    std::function<void(EditorState &)> type;
    const char *expected;
  } cases[] = {
      {"typed in a block the other device left", abc, {{"p:A"}, {"p:b"}, {"p:C"}},
       [](EditorState &s) { typeText(s, {1}, "bX"); }, "p:A,p:bX,p:C"},
      {"Enter in a block the other device left", abc, {{"p:A"}, {"p:b"}, {"p:C"}},
       [](EditorState &s) {
         typeText(s, {1}, "b1");
         s.document().root()->insert(paragraphNode(QStringLiteral("b2")), 2);
       },
       "p:A,p:b1,p:b2,p:C"},
      {"Backspace that joined a block the other device left", abc, {{"p:a"}, {"p:b"}, {"p:C"}},
       [](EditorState &s) {
         typeText(s, {0}, "ab");
         s.getNodeAtPath({1})->unlink();
       },
       "p:ab,p:C"},
      {"a block deleted that the other device left", abc, {{"p:A"}, {"p:b"}, {"p:C"}},
       [](EditorState &s) { s.getNodeAtPath({1})->unlink(); }, "p:A,p:C"},
      {"the first and the last block typed into", abc, {{"p:a"}, {"p:B"}, {"p:c"}},
       [](EditorState &s) {
         typeText(s, {0}, "a1");
         typeText(s, {2}, "c1");
       },
       "p:a1,p:B,p:c1"},
      {"typed in a nested block the other device left", nested,
       {{"p:start"}, {"b:outer", {{"p:deep"}, {"p:X"}}}, {"p:END"}},
       [](EditorState &s) { typeText(s, {1, 0}, "deep getypt"); }, "p:start,b:outer[deep getypt;X;],p:END"},
      // Both changed one block: nothing either typed is lost.
      {"typed in a block the other device changed", abc, {{"p:A"}, {"p:B"}, {"p:C"}},
       [](EditorState &s) { typeText(s, {1}, "bX"); }, "p:A,p:bX,p:B,p:C"},
      {"a block deleted that the other device changed", abc, {{"p:a"}, {"p:B"}, {"p:c"}},
       [](EditorState &s) { s.getNodeAtPath({1})->unlink(); }, "p:a,p:B,p:c"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool takeOver : {true, false}) {
      Editor editor(c.local);
      auto prepared = prepareRemoteDocument(docJson(c.remote), editor.state.document().snapshot());
      c.type(editor.state);
      if (takeOver) applyPreparedRemoteDocument(editor.state, *prepared);
      else _applyMatchedAfresh(editor.state, *prepared);
      EXPECT_EQ(texts(editor.state.document()), c.expected) << (takeOver ? "taken over" : "matched afresh");
    }
  }
}

// A remote version too different to be matched block by block replaces the blocks whole; what
// was typed after it arrived is not in it and stays, where it was.
TEST(ApplyRemoteDocument, ARemoteVersionReplacedWholeKeepsWhatWasTypedMeanwhile) {
  std::vector<std::string> specs;
  specs.reserve(6000);
  std::vector<B> local, remote;
  for (int i = 0; i < 3000; ++i) {
    local.push_back({specs.emplace_back("p:a" + std::to_string(i)).c_str()});
    remote.push_back({specs.emplace_back("p:b" + std::to_string(i)).c_str()});
  }
  Editor editor(local);
  auto prepared = prepareRemoteDocument(docJson(remote), editor.state.document().snapshot());
  editor.state.getNodeAtPath({5})->updateAttributes(Json{{"delta", Json::array({{{"insert", "getypt"}}})}});
  EXPECT_TRUE(applyPreparedRemoteDocument(editor.state, *prepared));
  const std::string after = texts(editor.state.document());
  for (const char *kept : {"p:b0,", "p:b4,p:getypt,p:b5,", "p:b2999"}) EXPECT_NE(after.find(kept), std::string::npos) << kept;
  EXPECT_EQ(after.find("p:a0,"), std::string::npos);
  EXPECT_EQ(editor.state.document().root()->childCount(), 3001);
}
