#include <gtest/gtest.h>

#include <random>

#include <QHelpEvent>
#include <QImage>
#include <QPainter>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QRegion>
#include <QThreadPool>
#include <QToolTip>
#include <QWidget>

#include "app/page/block_drag.h"
#include "app/page/block_folding.h"
#include "app/page/block_menu.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_style.h"
#include "engine/core/document/document.h"
#include "engine/editor/block_component/base_component/block_component_renderer.h"
#include "engine/editor/block_component/base_component/block_view.h"
#include "engine/editor_state/editor_state.h"
#include "engine/core/transform/transaction.h"
#include "engine/infra/json.h"
#include "tests/app/page/page_world.h"
#include "tests/support/fake_clock.h"

namespace {

// Blocks in a compact form: "p:x" paragraph, "h2:x" heading of level 2 ("h2+:x" folded),
// "b:x"/"t:x"/"T:x" bulleted, open and done to-do ("B:x" a folded bulleted item); children
// follow in brackets.
Json blockOf(const std::string &spec, const Json &children = Json::array()) {
  const auto colon = spec.find(':');
  std::string kind = spec.substr(0, colon);
  const std::string text = spec.substr(colon + 1);
  Json data = Json::object();
  data["delta"] = text.empty() ? Json::array() : Json::array({Json{{"insert", text}}});
  std::string type = "paragraph";
  const bool folded = !kind.empty() && kind.back() == '+';
  if (folded) kind.pop_back();
  if (kind[0] == 'h') {
    type = "heading";
    data["level"] = std::stoi(kind.substr(1));
  } else if (kind == "b" || kind == "B") {
    type = "bulleted_list";
  } else if (kind == "t" || kind == "T") {
    type = "todo_list";
    data["checked"] = kind == "T";
  } else if (kind == "n") {
    type = "numbered_list";
  }
  if (folded || kind == "B") data["collapsed"] = true;
  Json block{{"type", type}, {"data", data}};
  if (!children.empty()) block["children"] = children;
  return block;
}

Json pageOf(const Json &children) { return Json{{"document", Json{{"type", "page"}, {"children", children}}}}; }

EditorState stateOf(const Json &content) { return EditorState(Document::fromJson(content)); }

// The texts of the top-level blocks, in order.
std::string topTexts(EditorState &state) {
  std::string out;
  for (const NodePtr &node : state.document().root()->children()) {
    const std::optional<Delta> delta = node->delta();
    out += (delta ? delta->toPlainText().toStdString() : std::string("?")) + " ";
  }
  return out;
}

TEST(BlockMenu, EntriesFollowTheBlockAndItsPlace) {
  struct Case {
    Json content;
    Path path;
    const char *entries;
    bool editable = true;
  };
  const Json cell = Json{{"type", "table"},
                         {"data", {{"colsLen", 1}, {"rowsLen", 1}}},
                         {"children", Json::array({Json{{"type", "table/cell"},
                                                        {"data", {{"colPosition", 0}, {"rowPosition", 0}}},
                                                        {"children", Json::array({blockOf("b:x")})}}})}};
  const Case cases[] = {
      {pageOf(Json::array({blockOf("p:only")})), {0}, "copy duplicate delete"},
      {pageOf(Json::array({blockOf("p:a"), blockOf("p:b"), blockOf("p:c")})), {1}, "copy up down duplicate delete"},
      {pageOf(Json::array({blockOf("p:a"), blockOf("p:b")})), {0}, "copy down duplicate delete"},
      {pageOf(Json::array({blockOf("t:A", Json::array({blockOf("T:x"), blockOf("t:y")}))})), {0},
       "copy duplicate split delete"},
      {pageOf(Json::array({blockOf("t:A", Json::array({blockOf("T:x"), blockOf("T:y")}))})), {0},
       "copy duplicate delete"},
      {pageOf(Json::array({cell})), {0, 0, 0}, "copy cellColor"},
      // A note that cannot be changed offers only the copy.
      {pageOf(Json::array({blockOf("p:a"), blockOf("p:b"), blockOf("p:c")})), {1}, "copy", false},
      {pageOf(Json::array({blockOf("t:A", Json::array({blockOf("T:x"), blockOf("t:y")}))})), {0}, "copy", false},
      {pageOf(Json::array({cell})), {0, 0, 0}, "copy", false},
  };
  for (const Case &c : cases) {
    EditorState state = stateOf(c.content);
    std::string names;
    for (BlockMenuAction action : blockMenuEntries(*state.getNodeAtPath(c.path), c.editable))
      names += (names.empty() ? "" : " ") + blockMenuActionName(action).toStdString();
    EXPECT_EQ(names, c.entries) << jsonText(c.content);
  }
}

TEST(BlockMenu, EachActionIsOneUndoStep) {
  struct Case {
    BlockMenuAction action;
    Path path;
    const char *after;
  };
  const Json content = pageOf(Json::array({blockOf("p:a"), blockOf("t:b", Json::array({blockOf("T:x"), blockOf("t:y"), blockOf("p:p")})), blockOf("p:c")}));
  const Case cases[] = {
      {BlockMenuAction::up, {1}, "b a c "},
      {BlockMenuAction::down, {1}, "a c b "},
      {BlockMenuAction::duplicate, {1}, "a b b c "},
      {BlockMenuAction::remove, {1}, "a c "},
      {BlockMenuAction::split, {1}, "a b b c "},
  };
  for (const Case &c : cases) {
    EditorState state = stateOf(content);
    const std::string before = jsonText(state.document().toJson());
    runBlockMenuAction(state, state.getNodeAtPath(c.path), c.action, {});
    EXPECT_EQ(topTexts(state), c.after) << blockMenuActionName(c.action).toStdString();
    state.undoManager().undo();
    EXPECT_EQ(jsonText(state.document().toJson()), before) << blockMenuActionName(c.action).toStdString();
  }
}

TEST(BlockMenu, SplitLeavesDoneItemsAndMovesOpenOnesToANewItem) {
  EditorState state = stateOf(pageOf(Json::array({blockOf("t:A", Json::array({blockOf("T:x"), blockOf("t:y"), blockOf("p:p")}))})));
  splitTodoItem(state, state.getNodeAtPath({0}));
  const Json doc = state.document().toJson()["document"];
  const Json &done = doc["children"][0];
  const Json &fresh = doc["children"][1];
  EXPECT_EQ(done["data"]["checked"], true);
  ASSERT_EQ(done["children"].size(), 2u);
  EXPECT_EQ(done["children"][0]["data"]["delta"][0]["insert"], "x");
  EXPECT_EQ(done["children"][1]["data"]["delta"][0]["insert"], "p");
  EXPECT_EQ(fresh["data"]["checked"], false);
  EXPECT_EQ(fresh["data"]["collapsed"], false);
  ASSERT_EQ(fresh["children"].size(), 1u);
  EXPECT_EQ(fresh["children"][0]["data"]["delta"][0]["insert"], "y");
  ASSERT_TRUE(state.selection());
  EXPECT_EQ(state.selection()->end().path(), Path({1}));
  EXPECT_EQ(state.selection()->end().offset(), 1);
}

TEST(BlockMenu, PlainTextHasOneLinePerBlockAndNoTrailingSpace) {
  // The registry is the process's: the board's own text comes back after this test.
  struct Restore {
    SpecialBlockText previous;
    ~Restore() { registerSpecialBlockText(QStringLiteral("board"), previous); }
  } restore{registerSpecialBlockText(QStringLiteral("board"), [](const Node &) { return QStringLiteral("Board text"); })};
  EditorState state = stateOf(pageOf(Json::array({blockOf("b:one  ", Json::array({blockOf("p:"), blockOf("p:two")})),
                                                   Json{{"type", "board"}, {"data", Json::object()}}, blockOf("p:")})));
  EXPECT_EQ(nodePlainText(*state.getNodeAtPath({0})), QStringLiteral("one  \ntwo"));
  EXPECT_EQ(nodePlainText(*state.getNodeAtPath({1})), QStringLiteral("Board text"));
  EXPECT_EQ(nodePlainText(*state.getNodeAtPath({2})), QString());
}

TEST(BlockFolding, HiddenBlocksUnderFoldedHeadingsAndItems) {
  struct Case {
    Json children;
    const char *shown;  // one letter per top-level block: s shown, h hidden
  };
  const Case cases[] = {
      // A folded H1 hides everything up to the next H1, H2 sections included.
      {Json::array({blockOf("h1+:A"), blockOf("p:a"), blockOf("h2:B"), blockOf("p:b"), blockOf("h1:C"), blockOf("p:c")}),
       "shhhss"},
      // A folded H2 stops at the next H2.
      {Json::array({blockOf("h2+:A"), blockOf("p:a"), blockOf("h3:B"), blockOf("h2:C")}), "shhs"},
      // Of two empty paragraphs before the next heading only the second stays.
      {Json::array({blockOf("h1+:A"), blockOf("p:"), blockOf("p:"), blockOf("h1:C")}), "shss"},
      // A single empty paragraph at the end stays.
      {Json::array({blockOf("h1+:A"), blockOf("p:a"), blockOf("p:")}), "shs"},
      // A folded heading inside a hidden section opens nothing of its own.
      {Json::array({blockOf("h1+:A"), blockOf("h2+:B"), blockOf("p:b"), blockOf("h1:C"), blockOf("p:c")}), "shhss"},
      // A level-2 heading right after a folded level-2 heading is not hidden by it.
      {Json::array({blockOf("h2+:A"), blockOf("h2:B"), blockOf("p:b")}), "sss"},
  };
  for (const Case &c : cases) {
    EditorState state = stateOf(pageOf(c.children));
    FoldVisibility cached;
    std::string direct, viaCache;
    for (const NodePtr &node : state.document().root()->children()) {
      direct += isBlockShown(*node) ? 's' : 'h';
      viaCache += cached.shown(*node) ? 's' : 'h';
    }
    EXPECT_EQ(direct, c.shown) << jsonText(c.children);
    EXPECT_EQ(viaCache, c.shown) << jsonText(c.children);
  }
}

// The answers are computed only as far as they were asked: after any change, and however few blocks
// were asked about before it, every block is answered as a scan of the whole parent answers it.
TEST(BlockFolding, AnswersAskedInPartAgreeWithTheWholeScanAfterEachChange) {
  const auto blocks = [](std::initializer_list<const char *> specs) {
    QList<NodePtr> nodes;
    for (const char *spec : specs) nodes << Node::fromJson(blockOf(spec));
    return nodes;
  };
  struct Case {
    const char *name;
    Json children;
    int askedBefore;
    std::function<void(EditorState &, Transaction &)> change;
    bool forgotten;  // false: asked again before the change was reported
  };
  const Case cases[] = {
      {"blocks appended at the end, in the section of a folded heading",
       Json::array({blockOf("p:x"), blockOf("h1+:A"), blockOf("p:a")}), 2,
       [&](EditorState &s, Transaction &t) {
         t.insertNodes({int(s.document().root()->childCount())},
                       blocks({"p:b", "h2:B", "p:", "h1:C", "p:c", "h2+:D", "p:d", "p:"}), false);
       },
       true},
      {"a folded heading inserted first, asked again before the change is reported",
       Json::array({blockOf("p:x"), blockOf("h1+:A"), blockOf("p:a")}), 3,
       [&](EditorState &, Transaction &t) { t.insertNodes({0}, blocks({"h1+:Z"}), false); }, false},
      {"a folded heading inserted first", Json::array({blockOf("p:a"), blockOf("h2:B"), blockOf("p:b")}), 3,
       [&](EditorState &, Transaction &t) { t.insertNodes({0}, blocks({"h1+:A"}), false); }, true},
      {"a heading unfolded", Json::array({blockOf("h1+:A"), blockOf("p:a"), blockOf("h1:B"), blockOf("p:b")}), 1,
       [&](EditorState &s, Transaction &t) { t.updateNode(s.getNodeAtPath({0}), Json{{"collapsed", false}}); }, true},
      {"the line before the next heading emptied",
       Json::array({blockOf("h1+:A"), blockOf("p:a"), blockOf("p:b"), blockOf("h1:C")}), 4,
       [&](EditorState &s, Transaction &t) { t.deleteText(s.getNodeAtPath({2}), 0, 1); }, true},
      {"the heading that ended a folded section deleted",
       Json::array({blockOf("h1+:A"), blockOf("p:a"), blockOf("h1:B"), blockOf("p:b")}), 4,
       [&](EditorState &s, Transaction &t) { t.deleteNode(s.getNodeAtPath({2})); }, true},
  };
  for (const Case &c : cases) {
    EditorState state = stateOf(pageOf(c.children));
    FoldVisibility cached;
    const QList<NodePtr> before = state.document().root()->children();
    for (int i = 0; i < c.askedBefore; ++i) cached.shown(*before.at(i));
    // As the page does: told after each change what it was.
    QObject::connect(&state, &EditorState::transactionStream, [&](const TransactionEvent &event) {
      if (c.forgotten && event.time == TransactionTime::after) cached.forget(event.transaction.get());
    });
    Transaction transaction = state.transaction();
    c.change(state, transaction);
    state.apply(std::move(transaction));
    std::string direct, viaCache;
    for (const NodePtr &node : state.document().root()->children()) {
      direct += isBlockShown(*node) ? 's' : 'h';
      viaCache += cached.shown(*node) ? 's' : 'h';
    }
    EXPECT_EQ(viaCache, direct) << c.name;
  }
}

// Answers are kept before the first block a change touches and asked again only around it, as the
// page asks about the blocks in view; after any series of changes, undos included, every answer is
// the one a scan of the whole page gives.
TEST(BlockFolding, AnswersKeptAcrossChangesAgreeWithTheWholeScan) {
  enum Change { Split, Join, Move, InsertHeading, ToggleFold, EmptyLine, InsertNested, Undo };
  struct Case {
    const char *name;
    unsigned seed;
    std::vector<Change> changes;  // drawn from at random
  };
  const Case cases[] = {
      {"keys in the middle: split and join", 11, {Split, Join, EmptyLine}},
      {"headings added, folded and unfolded", 12, {InsertHeading, ToggleFold, Split, Join}},
      {"blocks moved, with undo", 13, {Move, ToggleFold, Undo, Split}},
      {"inside list items and at the page's level", 14, {InsertNested, Split, Join, ToggleFold, Undo}},
      {"everything", 15, {Split, Join, Move, InsertHeading, ToggleFold, EmptyLine, InsertNested, Undo}},
  };
  const char *specs[] = {"p:a", "h1:A", "p:b", "h2+:B", "p:c", "p:", "h1+:C", "p:d", "b:e", "h2:D", "p:"};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 random(c.seed);
    const auto below = [&](qsizetype n) { return int(random() % std::max<qsizetype>(n, 1)); };
    Json children = Json::array();
    for (int i = 0; i < 80; ++i) children.push_back(blockOf(specs[i % std::size(specs)]));
    EditorState state = stateOf(pageOf(children));
    FoldVisibility cached;
    QObject::connect(&state, &EditorState::transactionStream, [&](const TransactionEvent &event) {
      if (event.time == TransactionTime::after) cached.forget(event.transaction.get());
    });
    const NodePtr root = state.document().root();
    const auto answers = [&](int from, int to) {
      std::string direct, viaCache;
      for (int i = std::max(from, 0); i < std::min<int>(to, int(root->childCount())); ++i) {
        const NodePtr node = root->childAtIndexOrNull(i);
        direct += isBlockShown(*node) ? 's' : 'h';
        viaCache += cached.shown(*node) ? 's' : 'h';
        for (const NodePtr &child : node->children()) {
          direct += isBlockShown(*child) ? 'S' : 'H';
          viaCache += cached.shown(*child) ? 'S' : 'H';
        }
      }
      return std::make_pair(direct, viaCache);
    };
    for (int step = 0; step < 120; ++step) {
      const qsizetype count = root->childCount();
      const int at = below(count);
      Transaction t = state.transaction();
      switch (c.changes[random() % c.changes.size()]) {
        case Split: t.insertNodes({at}, {Node::fromJson(blockOf("p:new"))}, false); break;
        case Join: if (count > 1) t.deleteNode(root->childAtIndexOrNull(at)); break;
        case Move: {
          const NodePtr node = root->childAtIndexOrNull(at);
          t.deleteNode(node);
          t.insertNodes({below(count - 1)}, {node->copyWith()}, false);
          break;
        }
        case InsertHeading:
          t.insertNodes({at}, {Node::fromJson(blockOf(random() % 2 ? "h1+:new" : "h2:new"))}, false);
          break;
        case ToggleFold: {
          const NodePtr node = root->childAtIndexOrNull(at);
          if (isHeadingBlock(*node)) t.updateNode(node, Json{{"collapsed", !isCollapsedBlock(*node)}});
          break;
        }
        case EmptyLine: {
          const NodePtr node = root->childAtIndexOrNull(at);
          const std::optional<Delta> delta = node->delta();
          if (node->type() == QLatin1String("paragraph") && delta && delta->length() > 0)
            t.deleteText(node, 0, int(delta->length()));
          break;
        }
        case InsertNested: {
          const NodePtr node = root->childAtIndexOrNull(at);
          if (isListBlock(*node)) t.insertNodes({at, 0}, {Node::fromJson(blockOf("p:kid"))}, false);
          break;
        }
        case Undo: state.undoManager().undo(); break;
      }
      if (!t.operations().empty()) state.apply(std::move(t), {}, true);
      // The blocks in view around the change, and now and then all of them.
      const auto [direct, viaCache] = step % 10 == 9 ? answers(0, int(root->childCount())) : answers(at - 8, at + 8);
      ASSERT_EQ(viaCache, direct) << "step " << step;
    }
  }
}

TEST(BlockFolding, FoldRulesAndWhatHidesABlock) {
  EditorState state = stateOf(pageOf(Json::array(
      {blockOf("b:empty"), blockOf("B:folded", Json::array({blockOf("p:kid")})), blockOf("h2:A"), blockOf("h2:B"),
       blockOf("p:x"), blockOf("h1+:C"), blockOf("h2:D"), blockOf("p:y"),
       blockOf("n:num", Json::array({blockOf("B:inner", Json::array({blockOf("p:deep")}))}))})));
  auto at = [&](Path path) { return state.getNodeAtPath(path); };
  EXPECT_FALSE(canFold(*at({0})));  // a list item without children
  EXPECT_TRUE(canFold(*at({1})));
  EXPECT_FALSE(canFold(*at({2})));  // followed by a heading of its level
  EXPECT_TRUE(canFold(*at({3})));
  EXPECT_FALSE(isBlockShown(*at({1, 0})));
  // A paragraph after a folded H1 and an unfolded H2: the H1 alone hides it.
  const QList<NodePtr> hiding = collapsedBlocksHiding(*at({7}));
  ASSERT_EQ(hiding.size(), 1);
  EXPECT_EQ(hiding[0], at({5}));
  // Below a folded item inside an unfolded numbered item: only the folded one.
  const QList<NodePtr> inner = collapsedBlocksHiding(*at({8, 0, 0}));
  ASSERT_EQ(inner.size(), 1);
  EXPECT_EQ(inner[0], at({8, 0}));
  EXPECT_TRUE(collapsedBlocksHiding(*at({3})).isEmpty());
}

TEST(BlockFolding, TwoFoldedHeadingsAreListedOutermostFirst) {
  EditorState state = stateOf(
      pageOf(Json::array({blockOf("h1+:A"), blockOf("h2+:B"), blockOf("h3:C")})));
  const QList<NodePtr> hiding = collapsedBlocksHiding(*state.getNodeAtPath({2}));
  ASSERT_EQ(hiding.size(), 2);
  EXPECT_EQ(hiding[0], state.getNodeAtPath({0}));
  EXPECT_EQ(hiding[1], state.getNodeAtPath({1}));
}

TEST(BlockFolding, DocumentHeadingsInDocumentOrder) {
  EditorState state = stateOf(pageOf(Json::array({blockOf("h1:A"), blockOf("b:x", Json::array({blockOf("h2:B")})), blockOf("h3:C")})));
  QStringList texts;
  for (const NodePtr &heading : documentHeadings(*state.document().root())) texts << heading->delta()->toPlainText();
  EXPECT_EQ(texts, QStringList({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
  EditorState empty = stateOf(pageOf(Json::array()));
  EXPECT_TRUE(documentHeadings(*empty.document().root()).isEmpty());
}

TEST(BlockDrag, DropGeometryPicksPlaceAndDepth) {
  // Zones are 200 high from y 0, starting at x 0; content starts at 36.
  const QRectF zone(0, 0, 600, 200);
  struct Case {
    Json children;
    Path dragged, target;
    QPointF pointer;
    bool accept;
    bool above;
    int level;
    Path destination;
    double indicatorLeft;
  };
  const Json list = Json::array({blockOf("p:drag"), blockOf("b:item", Json::array({blockOf("b:kid")})), blockOf("p:after")});
  const Json folded = Json::array({blockOf("p:drag"), blockOf("B:item", Json::array({blockOf("b:kid")})), blockOf("p:after")});
  const Json nested = Json::array({blockOf("p:drag"), blockOf("b:a", Json::array({blockOf("b:b", Json::array({blockOf("b:c")}))})), blockOf("p:after")});
  const Json flat = Json::array({blockOf("p:drag"), blockOf("p:target"), blockOf("p:after")});
  const Case cases[] = {
      // Upper half: before the target, at its depth, bar at the content edge.
      {flat, {0}, {1}, {300, 50}, true, true, 1, {1}, 36},
      // Lower half, pointer far right: nested under a block without children.
      {flat, {0}, {1}, {300, 150}, true, false, 2, {1, 0}, 60},
      // Lower half, pointer at the content edge: after the target.
      {flat, {0}, {1}, {40, 150}, true, false, 1, {2}, 36},
      // Below an unfolded item with children: always its first child.
      {list, {0}, {1}, {40, 150}, true, false, 2, {1, 0}, 60},
      // Below a folded item: never inside it.
      {folded, {0}, {1}, {500, 150}, true, false, 1, {2}, 36},
      // Below the last nested child, moving left outdents down to the next block's depth.
      {nested, {0}, {1, 0, 0}, {40, 150}, true, false, 3, {1, 0, 1}, 36},
      {nested, {0}, {1, 0, 0}, {16, 150}, true, false, 2, {1, 1}, 12},
      {nested, {0}, {1, 0, 0}, {0, 150}, true, false, 1, {2}, -12},
      // A block over its own descendant is refused; a heading over a paragraph too.
      {list, {1}, {1, 0}, {300, 50}, false, false, 0, {}, 36},
      {Json::array({blockOf("h1:H"), blockOf("p:p")}), {0}, {1}, {300, 50}, false, false, 0, {}, 36},
      // A paragraph over a heading: before it or into its section.
      {Json::array({blockOf("h1:H"), blockOf("p:p")}), {1}, {0}, {300, 150}, true, false, 0, {1}, 36},
  };
  for (const Case &c : cases) {
    EditorState state = stateOf(pageOf(c.children));
    const DropPlan plan = planDrop(*state.getNodeAtPath(c.dragged), state.getNodeAtPath(c.target), zone, c.pointer);
    const std::string name = jsonText(c.children) + " at " + std::to_string(c.pointer.x());
    EXPECT_EQ(plan.accept, c.accept) << name;
    if (!c.accept) continue;
    EXPECT_EQ(plan.above, c.above) << name;
    if (!plan.headingZone) {
      EXPECT_EQ(plan.level, c.level) << name;
      EXPECT_EQ(plan.indicatorLeft, c.indicatorLeft) << name;
    }
    EXPECT_EQ(plan.destination, c.destination) << name;
  }
}

TEST(BlockDrag, HeadingOntoItsOwnSectionIsRefused) {
  EditorState state = stateOf(pageOf(Json::array({blockOf("h1:A"), blockOf("h2:B"), blockOf("h1:C")})));
  EXPECT_FALSE(dropZoneAccepts(*state.getNodeAtPath({0}), *state.getNodeAtPath({1})));
  EXPECT_TRUE(dropZoneAccepts(*state.getNodeAtPath({0}), *state.getNodeAtPath({2})));
}

TEST(BlockDrag, HeadingSectionMovesWholeInOneUndoStep) {
  const Json content = pageOf(Json::array({blockOf("p:top"), blockOf("h2:B"), blockOf("p:p1"), blockOf("p:p2"),
                                           blockOf("h2:D"), blockOf("p:q")}));
  struct Case {
    Path dragged, target;
    bool above;
  };
  // B below D and D above B give the same order.
  for (const Case &c : {Case{{1}, {4}, false}, Case{{4}, {1}, true}}) {
    EditorState state = stateOf(content);
    const std::string before = jsonText(state.document().toJson());
    moveHeadingSection(state, state.getNodeAtPath(c.dragged), state.getNodeAtPath(c.target), c.above);
    EXPECT_EQ(topTexts(state), "top D q B p1 p2 ");
    state.undoManager().undo();
    EXPECT_EQ(jsonText(state.document().toJson()), before);
  }
}

TEST(BlockDrag, AutoScrollSpeedInTheEdgeBands) {
  EXPECT_DOUBLE_EQ(autoScrollSpeed(40, 0, 600), -9);
  EXPECT_DOUBLE_EQ(autoScrollSpeed(0, 0, 600), -18);
  EXPECT_DOUBLE_EQ(autoScrollSpeed(-50, 0, 600), -18);
  EXPECT_DOUBLE_EQ(autoScrollSpeed(300, 0, 600), 0);
  EXPECT_DOUBLE_EQ(autoScrollSpeed(560, 0, 600), 9);
}

// --- the gutter in the page, driven by the pointer ---

BlockView *wrapperOfNode(PageWorld &w, Path path) {
  BlockView *view = w.state().renderer()->viewRegistry().viewOf(*w.state().getNodeAtPath(path));
  return view ? view->actionWrapper() : nullptr;
}

void pointer(PageWorld &w, QEvent::Type type, QPointF at, Qt::MouseButtons buttons = Qt::NoButton) {
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, at, w.page->editor()->viewport()->mapToGlobal(at), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w.page->editor()->viewport(), &event);
  w.frame();
}

// Hover over a block, then a click on its chevron (left in the gutter, 16 below the block's top).
void clickChevron(PageWorld &w, BlockView &block) {
  const QRectF box = block.globalRect();
  pointer(w, QEvent::MouseMove, box.topLeft() + QPointF(120, 20));
  pointer(w, QEvent::MouseMove, box.topLeft() + QPointF(9, 25));
  pointer(w, QEvent::MouseButtonPress, box.topLeft() + QPointF(9, 25), Qt::LeftButton);
  pointer(w, QEvent::MouseButtonRelease, box.topLeft() + QPointF(9, 25));
}

TEST(BlockGutterInPage, ChevronFoldsTheSectionAndHandleDragMovesIt) {
  const std::string content = jsonText(pageOf(Json::array({blockOf("h1:A"), blockOf("p:a1"), blockOf("p:a2"),
                                                           blockOf("h1:C"), blockOf("p:c1")})));
  PageWorld w(content.c_str());
  BlockView *heading = wrapperOfNode(w, {0});
  ASSERT_NE(heading, nullptr);
  clickChevron(w, *heading);
  EXPECT_TRUE(isCollapsedBlock(*w.state().getNodeAtPath({0})));
  EXPECT_EQ(wrapperOfNode(w, {1})->height(), 0);
  EXPECT_GT(wrapperOfNode(w, {3})->height(), 0);
  w.state().undoManager().undo();
  w.frame();
  EXPECT_GT(wrapperOfNode(w, {1})->height(), 0);

  // Drag the first section's handle below the second heading's section.
  const QRectF first = wrapperOfNode(w, {0})->globalRect();
  const QRectF last = wrapperOfNode(w, {3})->globalRect();
  const QPointF handle = first.topLeft() + QPointF(27, 25);
  pointer(w, QEvent::MouseMove, handle);
  pointer(w, QEvent::MouseButtonPress, handle, Qt::LeftButton);
  pointer(w, QEvent::MouseMove, handle + QPointF(0, 20), Qt::LeftButton);
  pointer(w, QEvent::MouseMove, QPointF(last.left() + 100, last.bottom() - 4), Qt::LeftButton);
  pointer(w, QEvent::MouseButtonRelease, QPointF(last.left() + 100, last.bottom() - 4));
  EXPECT_EQ(topTexts(w.state()), "C c1 A a1 a2 ") << topTexts(w.state());
  w.state().undoManager().undo();
  EXPECT_EQ(w.documentText(), jsonText(parseJson(content)));
}

TEST(BlockGutterInPage, PaintedControlsShowTheirTooltipsOnHover) {
  PageWorld w(jsonText(pageOf(Json::array({blockOf("h1:A"), blockOf("p:a1")}))).c_str());
  BlockView *heading = wrapperOfNode(w, {0});
  ASSERT_NE(heading, nullptr);
  const QPointF origin = heading->globalRect().topLeft();
  QWidget *viewport = w.page->editor()->viewport();
  const struct {
    QPointF at;
    QString tip;
  } cases[] = {{origin + QPointF(120, 20), QString()},
               {origin + QPointF(9, 25), QStringLiteral("Collapse")},
               {origin + QPointF(27, 25), QStringLiteral("Drag to move · click for actions")}};
  for (const auto &c : cases) {
    pointer(w, QEvent::MouseMove, c.at);
    const QPoint at = c.at.toPoint();
    QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &help);
    EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), c.tip) << c.at.x();
  }
}

// The pixel of `area` that stands out most from the paper (the ink of a glyph drawn there).
QColor inkIn(const QImage &image, const QRect &area, const QColor &paper) {
  QColor ink = paper;
  int best = -1;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      const int d = std::abs(c.red() - paper.red()) + std::abs(c.green() - paper.green()) + std::abs(c.blue() - paper.blue());
      if (d > best) best = d, ink = c;
    }
  return ink;
}

int colourDistance(const QColor &a, const QColor &b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// The drag handle is drawn in the secondary text colour, and the chevron of a folded block that the
// pointer is not over in that colour at 70 %, in both themes.
TEST(BlockGutterInPage, HandleAndFoldHintAreInTheSecondaryTextColour) {
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(brightness == Brightness::dark ? "dark" : "light");
    PageWorld w(jsonText(pageOf(Json::array({blockOf("p:one"), blockOf("B:folded", Json::array({blockOf("p:inside")}))})))
                    .c_str());
    const AppTheme theme = buildAppTheme(brightness);
    applyAppTheme(w.page.get(), theme);
    QCoreApplication::processEvents();
    w.frame();
    const QRectF first = wrapperOfNode(w, {0})->globalRect();
    const QRectF second = wrapperOfNode(w, {1})->globalRect();
    pointer(w, QEvent::MouseMove, first.topLeft() + QPointF(120, 8));
    const QImage image = w.page->editor()->viewport()->grab().toImage();
    const QColor paper = QColor::fromRgba(theme.scheme.surface);
    const QColor secondary = QColor::fromRgba(theme.scheme.onSurfaceVariant);
    const QColor handle = inkIn(image, QRectF(first.left() + 18, first.top() + 2, 18, 18).toRect(), paper);
    EXPECT_LT(colourDistance(handle, secondary), 12) << handle.name().toStdString() << " for " << secondary.name().toStdString();
    const QColor hint = inkIn(image, QRectF(second.left(), second.top() + 2, 18, 18).toRect(), paper);
    const QColor expected(paper.red() + 0.7 * (secondary.red() - paper.red()), paper.green() + 0.7 * (secondary.green() - paper.green()),
                          paper.blue() + 0.7 * (secondary.blue() - paper.blue()));
    EXPECT_LT(colourDistance(hint, expected), 12) << hint.name().toStdString() << " for " << expected.name().toStdString();
  }
}

QImage viewportImage(PageWorld &w) {
  QWidget *viewport = w.page->editor()->viewport();
  QImage image(viewport->size(), QImage::Format_ARGB32);
  image.fill(Qt::black);
  QPainter painter(&image);
  viewport->render(&painter);
  return image;
}

bool nearColour(QRgb a, QRgb b, int tolerance) {
  return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The card a dragged block leaves under the pointer stands on the high surface container, in
// either theme.
TEST(BlockGutterInPage, TheDragCardStandsOnTheHighSurfaceContainer) {
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(brightness == Brightness::light ? "light" : "dark");
    const AppTheme theme = buildAppTheme(brightness);
    PageWorld w(jsonText(pageOf(Json::array({blockOf("p:one"), blockOf("p:two"), blockOf("p:three")}))).c_str());
    applyAppTheme(w.page.get(), theme);
    QCoreApplication::processEvents();
    w.frame();
    const QPointF handle = wrapperOfNode(w, {2})->globalRect().topLeft() + QPointF(27, 11);
    pointer(w, QEvent::MouseMove, handle);
    pointer(w, QEvent::MouseButtonPress, handle, Qt::LeftButton);
    const QPointF at = handle + QPointF(60, 40);
    pointer(w, QEvent::MouseMove, at, Qt::LeftButton);
    // The card's top left, above its text: the grab point was 27 px right and 11 px down of it.
    const QRgb card = viewportImage(w).pixel((at + QPointF(-27 + 6, -11 + 3)).toPoint());
    EXPECT_TRUE(nearColour(card, theme.scheme.surfaceContainerHigh, 1)) << QColor(card).name().toStdString();
    pointer(w, QEvent::MouseButtonRelease, at);
  }
}

// What the paint events of a widget covered.
class PaintedRegion : public QObject {
 public:
  explicit PaintedRegion(QWidget *widget) { widget->installEventFilter(this); }
  QRegion region;

 protected:
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::Paint) region += static_cast<QPaintEvent *>(event)->region();
    return false;
  }
};

TEST(BlockGutterInPage, APointerMoveDuringADragRepaintsOnlyWhereTheCardAndTheDropBarWereAndAre) {
  PageWorld w(jsonText(pageOf(Json::array({blockOf("p:one"), blockOf("p:two"), blockOf("p:three"), blockOf("p:four"),
                                           blockOf("p:five")})))
                  .c_str());
  QWidget *viewport = w.page->editor()->viewport();
  const QPointF handle = wrapperOfNode(w, {0})->globalRect().topLeft() + QPointF(27, 11);
  pointer(w, QEvent::MouseMove, handle);
  pointer(w, QEvent::MouseButtonPress, handle, Qt::LeftButton);
  const QRectF second = wrapperOfNode(w, {2})->globalRect();
  const QPointF before(second.left() + 40, second.bottom() - 4);
  pointer(w, QEvent::MouseMove, before, Qt::LeftButton);
  ASSERT_EQ(viewport->cursor().shape(), Qt::ClosedHandCursor);

  PaintedRegion painted(viewport);
  const QRectF third = wrapperOfNode(w, {3})->globalRect();
  const QPointF after(third.left() + 40, third.bottom() - 4);
  QMouseEvent move(QEvent::MouseMove, after, viewport->mapToGlobal(after), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &move);
  QCoreApplication::processEvents();

  // The card under the pointer and the drop bar, where they were and where they are now.
  const QPoint places[] = {before.toPoint(), after.toPoint(), QPointF(second.right() - 10, second.bottom()).toPoint(),
                           QPointF(third.right() - 10, third.bottom()).toPoint()};
  for (const QPoint &place : places) EXPECT_TRUE(painted.region.contains(place)) << place.x() << "," << place.y();
  // Nothing like the whole view.
  qint64 area = 0;
  for (const QRect &rect : painted.region) area += qint64(rect.width()) * rect.height();
  EXPECT_LT(area, qint64(viewport->width()) * viewport->height() / 10);
  pointer(w, QEvent::MouseButtonRelease, after);
  EXPECT_EQ(topTexts(w.state()), "two three four one five ");
}

}  // namespace

// The block handles are made by builders every page shares: a page that is gone keeps nothing of
// its note alive through them, so a long note is not freed only when the next page is made.
TEST(BlockGutter, AClosedPageKeepsNoBlockOfItsNoteAlive) {
  std::weak_ptr<Node> block;
  {
    PageWorld world(R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"a"}]}},{"type":"heading","data":{"level":2,"delta":[]},"children":[]}]}})");
    block = world.state().document().root()->children().at(0);
    ASSERT_FALSE(block.expired());
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  // A closed page's blocks are freed on a worker.
  QThreadPool::globalInstance()->waitForDone();
  EXPECT_TRUE(block.expired());
}

// The block builders are shared by every page: a block laid out after another page was made
// (still open, or closed again) gets the handle of its own page, which folds its own section.
TEST(BlockGutter, ABlockLaidOutAfterAnotherPageWasMadeGetsItsOwnPagesHandle) {
  for (const bool otherStaysOpen : {true, false}) {
    SCOPED_TRACE(otherStaysOpen ? "other page open" : "other page closed");
    const std::string content = jsonText(pageOf(Json::array({blockOf("p:a"), blockOf("p:b")})));
    PageWorld w(content.c_str());
    auto other = std::make_unique<PageWorld>(content.c_str());
    if (!otherStaysOpen) {
      other.reset();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A new section in the first page: its heading's view is built now.
    Transaction insert = w.state().transaction();
    insert.insertNodes({2}, {Document::fromJson(pageOf(Json::array({blockOf("h1:H"), blockOf("p:h1")})))
                                 .root()
                                 ->children()});
    w.state().apply(std::move(insert));
    w.frame();
    BlockView *heading = wrapperOfNode(w, {2});
    ASSERT_NE(heading, nullptr);
    clickChevron(w, *heading);
    EXPECT_TRUE(isCollapsedBlock(*w.state().getNodeAtPath({2})));
    EXPECT_EQ(wrapperOfNode(w, {3})->height(), 0);
    if (other) { EXPECT_EQ(other->documentText(), jsonText(parseJson(content))); }
  }
}
