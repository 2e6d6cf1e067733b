/*
 * Exercises the tools around the note editor against real documents: block toggles, toolbar item
 * lists, the format bar, the heading outline, the link editor, sinking ticked to-dos and tapping
 * note links. The usual path is the same: a document is built from JSON, a selection is set, the
 * tool runs, and the outcome is read back as JSON, paths, widget geometry or rendered pixels.
 * Light tests use a bare EditorState, bound to an EditorController for the format bar and released
 * at the end. Tests needing layout use PageWorld, whose frame() and fake clock must be stepped
 * before results that depend on layout or fading are read.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <QCursor>
#include <QImage>
#include <QMap>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <QFontMetrics>

#include "app/l10n/localization_scope.h"
#include "app/editing/link_editor.h"
#include "app/note_session/editor_controller.h"
#include "app/l10n/app_localizations.h"
#include "app/page/block_folding.h"
#include "app/page/block_menu.h"
#include "app/page/editor_format_bar.h"
#include "app/page/heading_outline.h"
#include "app/page/page_builders.h"
#include "app/page/page_toolbar.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_style.h"
#include "engine/core/document/document.h"
#include "engine/editor/block_component/table/table_node.h"
#include "engine/editor/block_component/base_component/block_component_renderer.h"
#include "engine/editor/block_component/base_component/block_view.h"
#include "engine/editor/block_component/base_component/selectable_mixin.h"
#include "engine/core/location/selection.h"
#include "engine/core/transform/transaction.h"
#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/block_component/paragraph_block_component/paragraph_block_component.h"
#include "engine/editor/clipboard/editor_copy_paste.h"
#include "engine/editor_state/editor_state.h"
#include "engine/infra/json.h"
#include "tests/app/page/page_world.h"
#include "tests/engine/editor/block_component/block_harness.h"

namespace {

// The delta is written after the extra attributes are copied in, so a "delta" passed in extra
// would be replaced. For example toolParagraph("p", {{"checked", true}}) gives data with both
// "checked" and a single text run "p".
Json toolParagraph(const char *text, Json extra = Json::object()) {
  Json data = extra;
  data["delta"] = Json::array({Json{{"insert", text}}});
  return Json{{"type", "paragraph"}, {"data", data}};
}

// Reuses the paragraph's data and only overwrites the type. The "children" key is left out when
// there are none, so a leaf block has the same JSON shape as one from toolParagraph.
Json toolBlock(const char *type, const char *text, Json extra = Json::object(), Json children = Json::array()) {
  Json node = toolParagraph(text, std::move(extra));
  node["type"] = type;
  if (!children.empty()) node["children"] = children;
  return node;
}

// Wraps the blocks in the page root, so the block at index i of the array is afterwards found at
// Path {i}. The tests rely on this when they address blocks by number.
EditorState toolState(const Json &children) {
  return EditorState(Document::fromJson(Json{{"document", Json{{"type", "page"}, {"children", children}}}}));
}

// A caret is a selection with equal ends. It is reported as a UI event, the same reason the tests
// with a ranged selection give, so listeners see it as coming from the user.
void toolCaret(EditorState &state, Path path, int offset) {
  state.updateSelectionWithReason(Selection::collapsed(Position(path, offset)), SelectionUpdateReason::uiEvent);
}

// Each case starts from one block and toggles it once with the caret in it. The result depends on
// whether the block already matches both the type and the extra attributes, and for to-dos on what
// happens to the tick.
TEST(PageToolbar, BlockTogglesTurnBlocksOnAndBackToParagraphs) {
  struct Case {
    Json first;
    const char *type;
    Json extra;
    TodoTick tick;
    const char *typeAfter;
    Json checkedAfter;  // null: no "checked"
  };
  // The first two cases show that the level is part of the match: level 2 toggled with level 2
  // falls back to a paragraph, while level 3 toggled with level 2 stays a heading and becomes
  // level 2. The last two start from the same ticked list item: "kept" carries the true over,
  // "unchecked" turns it into false. A block without a tick gets false even with "kept", as the
  // third case shows.
  const Case cases[] = {
      {toolBlock("heading", "h", {{"level", 2}}), "heading", {{"level", 2}}, TodoTick::none, "paragraph", nullptr},
      {toolBlock("heading", "h", {{"level", 3}}), "heading", {{"level", 2}}, TodoTick::none, "heading", nullptr},
      {toolParagraph("p"), "todo_list", Json::object(), TodoTick::kept, "todo_list", false},
      {toolBlock("todo_list", "t", {{"checked", true}}), "todo_list", Json::object(), TodoTick::kept, "paragraph", nullptr},
      {toolBlock("bulleted_list", "b", {{"checked", true}}), "todo_list", Json::object(), TodoTick::kept, "todo_list", true},
      {toolBlock("bulleted_list", "b", {{"checked", true}}), "todo_list", Json::object(), TodoTick::unchecked, "todo_list",
       false},
  };
  for (const Case &c : cases) {
    EditorState state = toolState(Json::array({c.first}));
    toolCaret(state, {0}, 0);
    // The text of the whole document is kept, so the undo check below also notices a lost
    // attribute or an extra block, not just a wrong type.
    const std::string before = jsonText(state.document().toJson());
    toggleSelectedBlocks(state, QString::fromLatin1(c.type), c.extra, c.tick);
    const NodePtr node = state.getNodeAtPath({0});
    EXPECT_EQ(node->type().toStdString(), c.typeAfter) << jsonText(c.first);
    const auto checked = node->attributes().find("checked");
    if (c.checkedAfter.is_null()) EXPECT_EQ(checked, node->attributes().end()) << jsonText(c.first);
    else EXPECT_EQ(*checked, c.checkedAfter) << jsonText(c.first);
    // Guards the level check for cases that end as a heading. The level-2 case ends as a paragraph
    // and skips it; the level-3 case must now read 2.
    if (node->type() == QLatin1String("heading") && c.extra.contains("level")) {
      EXPECT_EQ(node->attributes()["level"], 2) << jsonText(c.first);
    }
    // One undo has to restore everything, so a toggle that changes type and attributes must land
    // on the undo stack as a single step.
    state.undoManager().undo();
    EXPECT_EQ(jsonText(state.document().toJson()), before);
  }
}

TEST(PageToolbar, FloatingItemListsInTheirOrder) {
  PageToolbarHooks hooks;
  hooks.texts = []() -> const AppLocalizations & { return viewTexts(nullptr); };
  hooks.insertNoteLink = [](EditorState &, const Selection &) {};
  hooks.showMarkdownSource = [](EditorState &) {};
  auto ids = [](const ToolbarItems &items) {
    QStringList list;
    for (const ToolbarItemPtr &item : items) list << item->id;
    return list;
  };
  // Each id must come after the one before it; the ids between them are the engine's own.
  auto inOrder = [](const QStringList &all, const QStringList &wanted) {
    // Starting at -1 makes a missing id fail as well: indexOf gives -1, and -1 <= -1 returns
    // false. Later ids must have a strictly larger index, so the same id listed twice in the
    // wanted list fails too.
    qsizetype at = -1;
    for (const QString &id : wanted) {
      const qsizetype next = all.indexOf(id);
      if (next <= at) return false;
      at = next;
    }
    return true;
  };
  const QStringList rich = ids(buildEditorToolbarItems(hooks));
  EXPECT_TRUE(inOrder(rich, {"editor.paragraph", "editor.h4", "editor.underline", "editor.mark", "editor.mark_settings",
                             "editor.superscript", "editor.subscript", "editor.quote", "editor.bulleted_list",
                             "editor.numbered_list", "editor.todo_list", "editor.align_left", "editor.align_center",
                             "editor.align_right", "editor.align_justify", "editor.link", "note_link",
                             "editor.table_cell_color", "editor.format_popup"}))
      << rich.join(' ').toStdString();
  EXPECT_EQ(rich.last(), QStringLiteral("editor.format_popup"));
  // indexOf finds only the first occurrence, so the order check above would not notice a second H4
  // item; the count does.
  EXPECT_EQ(rich.count(QStringLiteral("editor.h4")), 1);
  const QStringList markdown = ids(buildWorkspaceToolbarItems(hooks));
  EXPECT_TRUE(inOrder(markdown, {"editor.paragraph", "editor.h4", "editor.quote", "editor.todo_list", "editor.link",
                                 "editor.md_source"}))
      << markdown.join(' ').toStdString();
  // The order check says nothing about surplus items, so the absence of the rich-only ones from
  // the Markdown list is tested id by id.
  for (const char *richOnly : {"editor.underline", "editor.mark", "editor.mark_settings", "editor.superscript",
                               "editor.subscript", "editor.align_left", "note_link", "editor.table_cell_color",
                               "editor.format_popup"})
    EXPECT_FALSE(markdown.contains(QString::fromLatin1(richOnly))) << richOnly;
}

// The Markdown source item: the code icon at 18 with 8 px of room on either side, its tooltip, and a
// click that opens the source of exactly the editor it was built for.
TEST(PageToolbar, MarkdownSourceItemLeavesRoomBesideItsIconAndOpensTheSource) {
  // Holds the address of the editor handed to the hook, so the test can tell that the very state
  // the button was built for arrives, not merely that something was called.
  EditorState *shown = nullptr;
  PageToolbarHooks hooks;
  hooks.texts = []() -> const AppLocalizations & { return viewTexts(nullptr); };
  hooks.insertNoteLink = [](EditorState &, const Selection &) {};
  hooks.showMarkdownSource = [&shown](EditorState &state) { shown = &state; };
  // The list is a temporary that ends with the loop, so the item found is copied out into its own
  // pointer before its builder is used.
  ToolbarItemPtr source;
  for (const ToolbarItemPtr &item : buildWorkspaceToolbarItems(hooks))
    if (item->id == QStringLiteral("editor.md_source")) source = item;
  ASSERT_TRUE(source);
  EditorState state = toolState(Json::array({toolParagraph("a")}));
  QWidget parent;
  // The empty last argument is a missing tooltip builder, the situation in which the button must
  // end up without a tooltip of its own.
  auto *button = qobject_cast<QToolButton *>(source->builder(&parent, state, Qt::blue, Qt::black, {}));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->iconSize(), QSize(18, 18));
  EXPECT_EQ(button->width(), 18 + 2 * 8);
  // Its tooltip comes through the bar's tooltip builder: without one (the floating toolbar) it has none.
  EXPECT_EQ(button->toolTip(), QString());
  EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
  button->click();
  EXPECT_EQ(shown, &state);
  QString id, tip;
  // Records what it is given and hands the view back unchanged. The tooltip text therefore has to
  // be offered to the wrapper by the item, together with the item's own id.
  const ToolbarTooltipBuilder wrap = [&](QWidget *, const QString &itemId, const QString &text, QWidget *view) {
    id = itemId;
    tip = text;
    return view;
  };
  source->builder(&parent, state, Qt::blue, Qt::black, wrap);
  EXPECT_EQ(id, QStringLiteral("editor.md_source"));
  EXPECT_EQ(tip, QStringLiteral("Markdown source"));
}

TEST(PageBuilders, AJustifiedParagraphReachesBothEdgesOnEveryLineButItsLast) {
  // The same words twice, at the start alignment and justified, in a block 240 wide.
  const QString words = QStringLiteral("Every line of this paragraph but its last reaches both edges of the block it is in");
  // A null "align" stands for a paragraph without a chosen alignment. Both blocks go through the
  // same lambda, so the attribute is the only thing that can make their lines differ.
  auto paragraph = [&](Json align) {
    ParagraphNodeArgs args;
    args.text = words;
    args.attributes = Json{{"align", std::move(align)}};
    return paragraphNode(args);
  };
  BlockComponentBuilderMap builders = standardBlockComponentBuilderMap();
  // Replaces the standard paragraph builder in the map with one using the harness's tight
  // configuration. Inserting under an existing key overwrites it; the other block types keep their
  // standard builders.
  builders.insert(QStringLiteral("paragraph"),
                  std::make_shared<ParagraphBlockComponentBuilder>(tightConfiguration(BlockComponentConfiguration())));
  BlockHarness h(Document(pageNode({paragraph(nullptr), paragraph("justify")})), builders, 240);
  // The caret's left edge at every offset, line by line.
  auto lines = [&](const Path &path) {
    auto *view = dynamic_cast<SelectableMixin *>(h.viewAt(path));
    // Carets with the same top belong to one line. QMap keeps its keys sorted, so values() returns
    // the lines from top to bottom, and inside each line the left edges stand in offset order.
    QMap<qreal, QList<qreal>> byTop;
    // The range includes words.size(), the caret position after the last character. If the block's
    // view is not selectable the cast gives null, the loop does not run and the empty result fails
    // the line count check below.
    for (int offset = 0; view && offset <= words.size(); ++offset)
      if (const auto caret = view->getCursorRectInPosition(Position(path, offset)))
        byTop[caret->top()].append(caret->left());
    return byTop.values();
  };
  const QList<QList<qreal>> plain = lines({0});
  const QList<QList<qreal>> justified = lines({1});
  // At least three lines are needed, so that two or more lines that should be stretched stand
  // before the last one. The equal line count lets the loop below compare the two paragraphs line
  // by line.
  ASSERT_GE(plain.size(), 3);
  ASSERT_EQ(justified.size(), plain.size());
  // Every line but the last ends its last word at one right edge, at or past where the start
  // alignment ends it; its first letter stays at the left edge.
  // (A line's carets end after its last word or after the space behind it: within a few pixels.)
  const qreal edge = *std::max_element(justified[0].begin(), justified[0].end());
  qreal plainEnds = 0, justifiedEnds = 0;
  for (qsizetype line = 0; line + 1 < plain.size(); ++line) {
    const qreal plainEnd = *std::max_element(plain[line].begin(), plain[line].end());
    const qreal justifiedEnd = *std::max_element(justified[line].begin(), justified[line].end());
    EXPECT_EQ(justified[line].first(), plain[line].first()) << line;
    EXPECT_NEAR(justifiedEnd, edge, 5) << line;
    // Half a pixel of slack covers rounding in the caret positions, so a line that already filled
    // the width does not fail for a tiny difference.
    EXPECT_GE(justifiedEnd + 0.5, plainEnd) << line;
    plainEnds += plainEnd;
    justifiedEnds += justifiedEnd;
  }
  // The checks per line would also pass for text that was never stretched but happened to end near
  // the edge. The sums must differ by more than 5 px over all the lines compared, which only real
  // stretching gives.
  EXPECT_GT(justifiedEnds, plainEnds + 5) << "the lines were stretched";
  // Compares all caret positions of the last line, not just its end, so a change in the word gaps
  // there fails as well.
  EXPECT_EQ(justified.last(), plain.last()) << "the last line keeps the start edge";
}

TEST(EditorFormatBar, AlignmentButtonsShareTheToolbarsAlignment) {
  EditorController controller;
  FormatBarHooks hooks;
  hooks.texts = []() -> const AppLocalizations & { return viewTexts(nullptr); };
  EditorFormatBar bar(&controller, false, hooks);
  EditorState state = toolState(Json::array({toolParagraph("a"), toolParagraph("b")}));
  controller.setEditorState(&state);
  // Runs from the start of the first block to the end of the second, so a click has to change both
  // blocks.
  state.updateSelectionWithReason(Selection(Position({0}, 0), Position({1}, 1)), SelectionUpdateReason::uiEvent);
  const AppLocalizations &t = viewTexts(nullptr);
  // The buttons are found by their localized tooltip, since the bar hands them out as a plain
  // list. A tooltip that matches no button clicks nothing, and the alignment checks after it then
  // fail.
  auto click = [&](const QString &tip) {
    for (QToolButton *b : bar.buttons())
      if (b->toolTip() == tip) b->click();
  };
  // A block without "align" reads as null here, so the result tells "never set" apart from an
  // explicit "left". The second click is expected to write "left", not to remove the attribute.
  auto aligns = [&] {
    return jsonText(Json::array({state.getNodeAtPath({0})->attributes().value("align", Json()),
                                 state.getNodeAtPath({1})->attributes().value("align", Json())}));
  };
  click(t.tbAlignCenter());
  EXPECT_EQ(aligns(), R"(["center","center"])");
  // A second click on the alignment every selected block has already goes back to the left.
  click(t.tbAlignCenter());
  EXPECT_EQ(aligns(), R"(["left","left"])");
  // The state is declared after the controller and the bar, so it is destroyed before them.
  // Releasing it here detaches it while it still exists; the other format bar tests that bind a
  // state do the same.
  controller.releaseEditorState(&state);
}

TEST(EditorFormatBar, FollowsTheControllersEditorAndItsSelection) {
  EditorController controller;
  FormatBarHooks hooks;
  hooks.texts = []() -> const AppLocalizations & { return viewTexts(nullptr); };
  EditorFormatBar bar(&controller, false, hooks);
  bar.resize(1000, 40);
  // No editor: every button is there but the pointer goes through them.
  for (QToolButton *button : bar.buttons())
    EXPECT_EQ(bar.childAt(button->mapTo(&bar, button->rect().center())), nullptr) << button->toolTip().toStdString();
  EditorState state = toolState(Json::array({toolBlock("heading", "h", {{"level", 2}}), toolParagraph("p")}));
  // The bar was built without an editor and gets one only now, through the controller. What
  // follows shows that it picks up an editor that arrives later.
  controller.setEditorState(&state);
  toolCaret(state, {0}, 0);
  // Searches again on each call instead of keeping a pointer, and gives null for an unknown
  // tooltip. The assertion below on the heading button is what the later direct calls on it rest
  // on.
  auto button = [&](const QString &tip) -> QToolButton * {
    for (QToolButton *b : bar.buttons())
      if (b->toolTip() == tip) return b;
    return nullptr;
  };
  const AppLocalizations &t = viewTexts(nullptr);
  ASSERT_NE(button(t.tbHeading() + QStringLiteral(" 2")), nullptr);
  EXPECT_TRUE(button(t.tbHeading() + QStringLiteral(" 2"))->isChecked());
  EXPECT_TRUE(button(t.tbAlignLeft())->isChecked());  // no "align": left
  // Only the caret moves and the document stays the same, so the checked states must follow the
  // selection as well as the edits.
  toolCaret(state, {1}, 0);
  EXPECT_FALSE(button(t.tbHeading() + QStringLiteral(" 2"))->isChecked());
  EXPECT_TRUE(button(t.tbParagraph())->isChecked());
  // A click on H2 over the paragraph makes it a heading, and the bar follows the change.
  button(t.tbHeading() + QStringLiteral(" 2"))->click();
  EXPECT_EQ(state.getNodeAtPath({1})->type(), QStringLiteral("heading"));
  EXPECT_TRUE(button(t.tbHeading() + QStringLiteral(" 2"))->isChecked());
  controller.releaseEditorState(&state);
  // Releasing the editor through the controller must also clear the bar's own pointer, or the bar
  // would go on holding a state that is about to be destroyed.
  EXPECT_EQ(bar.editorState(), nullptr);
}

TEST(EditorFormatBar, MarkdownNoteHasNoRichOnlyButtons) {
  EditorController controller;
  FormatBarHooks hooks;
  hooks.texts = []() -> const AppLocalizations & { return viewTexts(nullptr); };
  // Two bars on one controller differ only in the Markdown flag, so a difference in their buttons
  // comes from that flag.
  EditorFormatBar rich(&controller, false, hooks), markdown(&controller, true, hooks);
  const AppLocalizations &t = viewTexts(nullptr);
  QStringList richTips, markdownTips;
  for (QToolButton *b : rich.buttons()) richTips << b->toolTip();
  for (QToolButton *b : markdown.buttons()) markdownTips << b->toolTip();
  // Each tip must be present in the rich bar as well as absent from the Markdown bar. Without the
  // first half, a changed text would let the second half pass for nothing.
  for (const QString &tip : {t.tbUnderline(), t.markToolbarTip(), t.tbSuperscript(), t.tbSubscript(), t.tbAlignLeft(),
                             t.slashLinkNote()}) {
    EXPECT_TRUE(richTips.contains(tip)) << tip.toStdString();
    EXPECT_FALSE(markdownTips.contains(tip)) << tip.toStdString();
  }
}

TEST(EditorFormatBar, NarrowWindowShowsOneLineAndTheMoreButton) {
  EditorController controller;
  FormatBarHooks hooks;
  hooks.texts = []() -> const AppLocalizations & { return viewTexts(nullptr); };
  EditorFormatBar bar(&controller, false, hooks);
  // 719 is the last width that counts as narrow and 720 the first that shows the whole bar, so the
  // two resizes pin the limit from both sides.
  bar.resize(719, 40);
  bar.show();
  // The bar was given a height of 40 but settles on 38, so its height follows from its own layout
  // and not from the resize.
  EXPECT_EQ(bar.height(), 38);
  int hidden = 0;
  // Each hidden button adds 1. isHidden() reports whether the button itself was hidden, which is
  // not the same as being out of sight because a parent is.
  for (QToolButton *b : bar.buttons()) hidden += b->isHidden();
  EXPECT_GT(hidden, 0);
  bar.resize(720, 40);
  for (QToolButton *b : bar.buttons()) EXPECT_FALSE(b->isHidden());
}

TEST(EditorFormatBar, FormatItemEmojiAndTheCellColourOnlyWhereTheyApply) {
  EditorController controller;
  FormatBarHooks hooks;
  hooks.texts = []() -> const AppLocalizations & { return viewTexts(nullptr); };
  EditorFormatBar rich(&controller, false, hooks), markdown(&controller, true, hooks);
  rich.resize(1200, 40);
  rich.show();
  // The 2 by 2 table is made by the engine's own factory and turned into JSON, so it can stand
  // beside the paragraph in the document that toolState builds.
  Json table = TableNode::fromList({{QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("c"), QStringLiteral("d")}})
                   .node->toJson();
  EditorState state = toolState(Json::array({toolParagraph("p"), table}));
  controller.setEditorState(&state);
  toolCaret(state, {0}, 0);
  const QString format = QStringLiteral("editor.format_popup"), cell = QStringLiteral("editor.table_cell_color");
  // The format item needs an attached editor: it exists here, with the caret in a plain paragraph,
  // and must be gone again after the release at the end. The cell colour needs a caret inside a
  // table cell as well.
  EXPECT_NE(rich.toolbarItemView(format), nullptr);
  EXPECT_EQ(markdown.toolbarItemView(format), nullptr);
  EXPECT_EQ(rich.toolbarItemView(cell), nullptr);
  // The table's children are its cells, and a cell's first child is the block that holds the text.
  // The caret goes into that inner block, so the bar has to look up through the ancestors to find
  // the cell.
  const NodePtr firstCell = state.getNodeAtPath({1})->children()[0];
  toolCaret(state, firstCell->children()[0]->path(), 0);
  QWidget *bucket = rich.toolbarItemView(cell);
  ASSERT_NE(bucket, nullptr);
  EXPECT_TRUE(bucket->isVisibleTo(&rich));
  EXPECT_EQ(markdown.toolbarItemView(cell), nullptr);
  // A selection from one cell into the next is not one cell: the colour goes away again.
  state.updateSelectionWithReason(Selection(Position(firstCell->children()[0]->path(), 0),
                                            Position(state.getNodeAtPath({1})->children()[1]->children()[0]->path(), 0)),
                                  SelectionUpdateReason::uiEvent);
  EXPECT_EQ(rich.toolbarItemView(cell), nullptr);
  const AppLocalizations &t = viewTexts(nullptr);
  // The emoji button is the counterpart to the items above: both kinds of note have it, whatever
  // the selection is.
  for (EditorFormatBar *bar : {&rich, &markdown}) {
    bool emoji = false;
    for (QToolButton *b : bar->buttons()) emoji |= b->toolTip() == t.insertEmoji();
    EXPECT_TRUE(emoji);
  }
  controller.releaseEditorState(&state);
  EXPECT_EQ(rich.toolbarItemView(format), nullptr);
}

// The bar stands on the high surface container with a half-strength outline-variant rule under
// it; a button whose format is off is drawn in the on-surface-variant colour, one whose format is
// on on a pill of the primary colour at 16 %; the link button stands in a box 36 px wide.
TEST(EditorFormatBar, DrawnInTheThemesColours) {
  // The pointer well below the bar: a hovered button is inked.
  QCursor::setPos(QPoint(10, 500));
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(brightness == Brightness::light ? "light" : "dark");
    const ColorScheme scheme = buildAppTheme(brightness).scheme;
    EditorController controller;
    FormatBarHooks hooks;
    hooks.texts = []() -> const AppLocalizations & { return viewTexts(nullptr); };
    EditorFormatBar bar(&controller, false, hooks);
    bar.setPalette(paletteFor(buildAppTheme(brightness)));
    // Well past the 720 px at which the bar shows everything on one line, so none of the buttons
    // examined below is folded away.
    bar.resize(1400, 40);
    bar.show();
    EditorState state = toolState(Json::array({toolParagraph("p")}));
    controller.setEditorState(&state);
    toolCaret(state, {0}, 0);
    const AppLocalizations &t = viewTexts(nullptr);
    auto button = [&](const QString &tip) -> QToolButton * {
      for (QToolButton *b : bar.buttons())
        if (b->toolTip() == tip) return b;
      return nullptr;
    };
    QToolButton *paragraph = button(t.tbParagraph()), *bold = button(t.tbBold()), *link = button(t.linkTooltip());
    ASSERT_TRUE(paragraph && bold && link);
    EXPECT_EQ(link->width(), 36);
    // Renders onto an opaque black image, so a part the bar leaves unpainted shows up as black and
    // fails the colour checks instead of passing as transparent.
    auto grab = [&] {
      QImage image(bar.size(), QImage::Format_ARGB32);
      image.fill(Qt::black);
      QPainter painter(&image);
      bar.render(&painter);
      return image;
    };
    // Mixes each channel as alpha parts of the colour and the rest of the background, rounded.
    // With alpha 0.16, a channel of 100 over 200 gives 16 + 168 = 184.
    auto blend = [](QRgb color, double alpha, QRgb over) {
      auto c = [&](int a, int b) { return int(std::lround(a * alpha + b * (1 - alpha))); };
      return qRgb(c(qRed(color), qRed(over)), c(qGreen(color), qGreen(over)), c(qBlue(color), qBlue(over)));
    };
    // Allows a difference of 2 per channel, because the painter may round a blend differently from
    // the calculation above. Alpha is not compared.
    auto near = [](QRgb a, QRgb b) {
      return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 && std::abs(qBlue(a) - qBlue(b)) <= 2;
    };
    const QRgb high = scheme.surfaceContainerHigh | 0xFF000000u;
    // The pill of an active button fades in: wait until it has.

    const QPoint pillCorner = paragraph->mapTo(&bar, QPoint(3, paragraph->height() / 2));
    const QRgb pill = blend(scheme.primary, 0.16, high);
    // Renders the bar anew on each poll, since a picture taken once would never show the fade
    // moving on. The caret stands in a paragraph, so the paragraph button is the active one whose
    // pill appears.
    EXPECT_TRUE(QTest::qWaitFor([&] { return near(grab().pixel(pillCorner), pill); }))
        << QColor(grab().pixel(pillCorner)).name().toStdString() << " not " << QColor(pill).name().toStdString();
    // Taken after the fade has ended; the background, rule and icon checks below all read this one
    // picture.
    const QImage image = grab();
    // Samples 3 px from the right edge, once in the bar's body and once in its bottom row. The
    // first must be the plain surface, the second the rule blended at half strength over it.
    EXPECT_TRUE(near(image.pixel(bar.width() - 3, 12), high)) << QColor(image.pixel(bar.width() - 3, 12)).name().toStdString();
    EXPECT_TRUE(near(image.pixel(bar.width() - 3, bar.height() - 1), blend(scheme.outlineVariant, 0.5, high)));
    // The darkest (light theme) or lightest (dark theme) ink of the bold icon is its colour.
    const QRect icon(bold->mapTo(&bar, QPoint(0, 0)), bold->size());
    // The search starts from the background and keeps the pixel whose grey value lies farthest
    // from it. Smoothed icon edges are mixtures of ink and background and so lie closer, which
    // leaves the full ink colour as the winner in both themes.
    QRgb ink = high;
    for (int y = icon.top(); y <= icon.bottom(); ++y)
      for (int x = icon.left(); x <= icon.right(); ++x) {
        const QRgb p = image.pixel(x, y);
        if (std::abs(qGray(p) - qGray(high)) > std::abs(qGray(ink) - qGray(high))) ink = p;
      }
    EXPECT_TRUE(near(ink, scheme.onSurfaceVariant)) << QColor(ink).name().toStdString();
    controller.releaseEditorState(&state);
  }
}

// On a narrow window the bar unfolds below its one line: every row, and the less-formatting
// button under them at the right.
TEST(EditorFormatBar, UnfoldedTheLessButtonStandsBelowTheRows) {
  EditorController controller;
  FormatBarHooks hooks;
  hooks.texts = []() -> const AppLocalizations & { return viewTexts(nullptr); };
  EditorFormatBar bar(&controller, false, hooks);
  // Below the 720 px limit, so the bar starts folded and its more button is in use.
  bar.resize(600, 40);
  bar.show();
  const AppLocalizations &t = viewTexts(nullptr);
  QToolButton *more = nullptr;
  // Looks through all the bar's child buttons by tooltip. The pointer is kept, because the same
  // button changes its tooltip once the bar is unfolded and could not be found by the old text any
  // more.
  for (QToolButton *b : bar.findChildren<QToolButton *>())
    if (b->toolTip() == t.tbMoreFormatting()) more = b;
  ASSERT_TRUE(more);
  QTest::mouseClick(more, Qt::LeftButton);
  ASSERT_TRUE(bar.expanded());
  EXPECT_EQ(more->toolTip(), t.tbLessFormatting());
  int rowsBottom = 0;
  // Unfolding must show each formatting button, and the lowest bottom edge among them becomes the
  // mark the less button has to stand below.
  for (QToolButton *b : bar.buttons()) {
    EXPECT_FALSE(b->isHidden()) << b->toolTip().toStdString();
    rowsBottom = std::max(rowsBottom, b->geometry().bottom());
  }
  EXPECT_GT(more->geometry().top(), rowsBottom);
  EXPECT_GT(more->geometry().left(), bar.width() - 40);
  // The bar has to grow far enough to hold the extra row; a button beyond its height would be cut
  // off.
  EXPECT_LE(more->geometry().bottom(), bar.height());
}

// The resting ticks are bars in the theme's outline colour.
TEST(HeadingOutlineInPage, TicksAreInTheOutlineColour) {
  PageWorld w(R"({"document":{"type":"page","children":[{"type":"heading","data":{"level":1,"delta":[{"insert":"A"}]}},{"type":"heading","data":{"level":2,"delta":[{"insert":"B"}]}},{"type":"paragraph","data":{"delta":[]}}]}})");
  // The same page is given one theme after the other, so the second round also shows that the
  // outline repaints in a new theme's colours and does not keep the old ones.
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(brightness == Brightness::light ? "light" : "dark");
    const AppTheme theme = buildAppTheme(brightness);
    applyAppTheme(w.page.get(), theme);
    // Lets events posted by the theme change be delivered before the frame is run and the outline
    // is rendered.
    QCoreApplication::processEvents();
    w.frame();
    auto *outline = w.page->findChild<HeadingOutline *>();
    ASSERT_NE(outline, nullptr);
    QImage image(outline->size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    outline->render(&painter);
    painter.end();
    // Counts only exact matches with the opaque outline colour, so smoothed pixels at the ends do
    // not count. The full bars would cover 20 * 2 + 16 * 2 = 72 pixels, and more than 40 leaves
    // room for the rounding; one bar alone could not reach that.
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) ink += image.pixel(x, y) == (theme.scheme.outline | 0xFF000000u);
    // Two bars, 20 and 16 px long and 2 px high, less their rounded ends.
    EXPECT_GT(ink, 40);
  }
}

// At depth 0 each level takes off 4 px: 20, 16, 12. Carried on, level 6 would reach 0, so the 6 px
// expected for level 6 at depth 4 shows that a deep heading still keeps a visible tick.
TEST(HeadingOutline, TickWidthsByLevelAndDepth) {
  EXPECT_EQ(outlineTickWidth(1, 0), 20);
  EXPECT_EQ(outlineTickWidth(2, 0), 16);
  EXPECT_EQ(outlineTickWidth(3, 0), 12);
  EXPECT_EQ(outlineTickWidth(6, 4), 6);
}

TEST(HeadingOutline, JumpUnfoldsWhatHidesTheHeadingInOneTransaction) {
  // C is hidden twice over: it has level 3 and follows the folded B of level 2, which itself
  // stands under the folded A of level 1. D is hidden in another way, as a child of a folded
  // callout.
  EditorState state = toolState(Json::array(
      {toolBlock("heading", "A", {{"level", 1}, {"collapsed", true}}), toolBlock("heading", "B", {{"level", 2}, {"collapsed", true}}),
       toolBlock("heading", "C", {{"level", 3}}), toolBlock("callout", "", {{"collapsed", true}}, Json::array({toolBlock("heading", "D", {{"level", 2}})}))}));
  int transactions = 0;
  // The stream also reports moments other than "after"; counting only that one makes each
  // transaction count once.
  QObject::connect(&state, &EditorState::transactionStream, [&](const TransactionEvent &event) {
    transactions += event.time == TransactionTime::after;
  });
  // Catches the step that scrollToHeading wants to postpone, so the test can look at the document
  // between the unfolding and the moving of the caret.
  std::function<void()> later;
  scrollToHeading(state, state.getNodeAtPath({2}), nullptr, [&](std::function<void()> step) { later = step; });
  // Two blocks had to be opened, but a count of 1 means both changes travel in one transaction and
  // so are undone together.
  EXPECT_EQ(transactions, 1);
  EXPECT_FALSE(state.getNodeAtPath({0})->attributes()["collapsed"].get<bool>());
  EXPECT_FALSE(state.getNodeAtPath({1})->attributes()["collapsed"].get<bool>());
  // The caret moves one frame later.
  ASSERT_TRUE(later);
  later();
  EXPECT_EQ(state.selection()->start().path(), Path({2}));
  // A heading in a folded callout: the callout opens in the same way.
  scrollToHeading(state, state.getNodeAtPath({3, 0}), nullptr, [](std::function<void()> step) { step(); });
  EXPECT_FALSE(state.getNodeAtPath({3})->attributes()["collapsed"].get<bool>());
  // Nothing hides it any more: no transaction, the caret moves at once.
  transactions = 0;
  // An empty function is passed for the postponing step. Calling it would throw, so this also
  // shows that the jump moves the caret directly when nothing has to be unfolded.
  scrollToHeading(state, state.getNodeAtPath({0}), nullptr, {});
  EXPECT_EQ(transactions, 0);
  EXPECT_EQ(state.selection()->start().path(), Path({0}));
}

TEST(LinkEditor, CreatesEditsAndRemovesExternalLinksButNeverNoteLinks) {
  // The text reads "see docs and note". The external link covers offsets 4 to 8 and the note link
  // 13 to 17, so the caret at 8 in the cases stands right behind "docs" and the caret at 15 inside
  // "note".
  const Json linked = Json{{"type", "paragraph"},
                           {"data", {{"delta", Json::array({Json{{"insert", "see "}},
                                                            Json{{"insert", "docs"}, {"attributes", {{"href", "https://a.example"}}}},
                                                            Json{{"insert", " and "}},
                                                            Json{{"insert", "note"}, {"attributes", {{"href", "marlowen://note/n2"}}}}})}}}};
  struct Case {
    Json block;
    Position start, end;
    LinkResult answer;
    const char *askedText;  // what the dialog opened with; null: not opened
    const char *delta;      // the block's text runs after
  };
  // As the cases use it, the answer holds the address, the text, and whether the link is to be
  // removed. Removing the link on "docs" also merges its run with its plain neighbours, so "see
  // docs and " comes back as one run.
  const Case cases[] = {
      // A caret outside links: the text goes in as a new link.
      {toolParagraph("ab"), Position({0}, 1), Position({0}, 1), {QStringLiteral("https://x.example"), QStringLiteral("X"), false}, "",
       R"([{"insert":"a"},{"insert":"X","attributes":{"href":"https://x.example"}},{"insert":"b"}])"},
      // A selected word keeps its text: only the link is added (bold kept).
      {Json{{"type", "paragraph"}, {"data", {{"delta", Json::array({Json{{"insert", "word"}, {"attributes", {{"bold", true}}}}})}}}},
       Position({0}, 0), Position({0}, 4), {QStringLiteral("https://w.example"), QStringLiteral("word"), false}, "word",
       R"([{"insert":"word","attributes":{"bold":true,"href":"https://w.example"}}])"},
      // A caret right after a link's last character edits that link; removal keeps the text.
      {linked, Position({0}, 8), Position({0}, 8), {std::nullopt, QString(), true}, "docs",
       R"([{"insert":"see docs and "},{"insert":"note","attributes":{"href":"marlowen://note/n2"}}])"},
      // On a note link nothing opens.
      {linked, Position({0}, 15), Position({0}, 15), {QStringLiteral("https://y.example"), QStringLiteral("y"), false}, nullptr,
       nullptr},
  };
  for (const Case &c : cases) {
    EditorState state = toolState(Json::array({c.block, toolParagraph("next")}));
    state.updateSelectionWithReason(Selection(c.start, c.end), SelectionUpdateReason::uiEvent);
    const std::string before = jsonText(state.document().toJson());
    // Optional, because an opened dialog may show an empty text: the first case expects "" and the
    // note link case expects that nothing was asked at all.
    std::optional<QString> asked;
    // Takes the place of the dialog: it records the text it was opened with and returns the case's
    // answer at once, so the edit is complete when the call returns.
    showExternalLinkEditor(nullptr, state, [&](QWidget *, const QString &text, const QString &, bool) {
      asked = text;
      return std::optional<LinkResult>(c.answer);
    });
    if (!c.askedText) {
      EXPECT_FALSE(asked);
      // An answer was ready for the note link too, so an unchanged document shows that it was
      // never used.
      EXPECT_EQ(jsonText(state.document().toJson()), before);
      continue;
    }
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->toStdString(), c.askedText);
    EXPECT_EQ(jsonText(state.document().toJson()["document"]["children"][0]["data"]["delta"]), c.delta);
  }
  // A selection over two blocks does nothing.
  EditorState two = toolState(Json::array({toolParagraph("a"), toolParagraph("b")}));
  two.updateSelectionWithReason(Selection(Position({0}, 0), Position({1}, 1)), SelectionUpdateReason::uiEvent);
  bool opened = false;
  showExternalLinkEditor(nullptr, two, [&](QWidget *, const QString &, const QString &, bool) {
    opened = true;
    return std::optional<LinkResult>();
  });
  EXPECT_FALSE(opened);
}

// Events are compared by pointer: the link menu command must be a new object under the same key,
// while the other one must be the very object that was passed in. The list keeps its length and
// order.
TEST(LinkEditor, ReplacesOnlyTheLinkMenuCommand) {
  CommandShortcutEvents events{
      std::make_shared<CommandShortcutEvent>(QStringLiteral("link menu"), QStringLiteral("ctrl+k"),
                                             [] { return QString(); }, [](EditorState &) { return KeyEventResult::handled; }),
      std::make_shared<CommandShortcutEvent>(QStringLiteral("other"), QStringLiteral("ctrl+j"), [] { return QString(); },
                                             [](EditorState &) { return KeyEventResult::handled; })};
  const CommandShortcutEvents replaced = withLinkEditor(events, [] { return nullptr; }, {});
  ASSERT_EQ(replaced.size(), 2);
  EXPECT_NE(replaced[0], events[0]);
  EXPECT_EQ(replaced[0]->key(), QStringLiteral("link menu"));
  EXPECT_EQ(replaced[0]->description(), QStringLiteral("Link invoegen/bewerken"));
  EXPECT_EQ(replaced[1], events[1]);
}

TEST(SinkCheckedTodo, MovesBelowTheFollowingRunOfTodos) {
  struct Case {
    Json children;
    Path item;
    const char *order;
  };
  // In the first case the ticked "a" passes the to-dos "b" and "c" and stops before the paragraph.
  // In the second a paragraph follows directly, so the run is empty and "a" stays where it is,
  // although another to-do comes later.
  const Case cases[] = {
      {Json::array({toolBlock("todo_list", "a", {{"checked", true}}), toolBlock("todo_list", "b", {{"checked", false}}),
                    toolBlock("todo_list", "c", {{"checked", false}}), toolParagraph("p")}),
       {0}, "b c a p "},
      {Json::array({toolBlock("todo_list", "a", {{"checked", true}}), toolParagraph("p"), toolBlock("todo_list", "c", {{"checked", false}})}),
       {0}, "a p c "},
  };
  for (const Case &c : cases) {
    EditorState state = toolState(c.children);
    sinkCheckedTodo(state, state.getNodeAtPath(c.item));
    std::string order;
    // Joins the top-level texts with a space after each, which is why the expected strings end in
    // a space.
    for (const NodePtr &node : state.document().root()->children()) order += node->delta()->toPlainText().toStdString() + " ";
    EXPECT_EQ(order, c.order);
  }
}

TEST(EditorPageLinks, TappingANoteLinkOpensItThroughThePagesOpener) {
  // Declared before the page, because the opener hook captures it by reference and is called while
  // the page is in use.
  QStringList opened;
  PageWorld w(R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"go "},{"insert":"there","attributes":{"href":"marlowen://note/n2"}}]}}]}})",
              [&](EditorPageParams &params) {
                params.openNote = [&](const QString &id, bool) { opened << id; };
              });
  BlockView *view = w.state().renderer()->viewRegistry().viewOf(*w.state().getNodeAtPath({0}));
  ASSERT_NE(view, nullptr);
  // "go " takes up the first three offsets, so offset 5 lies two characters into the linked word,
  // clear of its edges.
  const std::optional<QRectF> rect = view->selectable()->getCursorRectInPosition(Position({0}, 5), true);
  ASSERT_TRUE(rect);
  // The centre is used as a point in the editor's viewport: the events below take it as their
  // local position and map it to the screen from there.
  const QPointF at = view->selectable()->transformRectToGlobal(*rect, true).center();
  // A tap is a press followed by a release at the same point. The left button is the cause of both
  // events but is held down only during the press, as Qt reports it.
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, at, w.page->editor()->viewport()->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w.page->editor()->viewport(), &event);
  }
  // The note is expected to be open only after 300 on the fake clock and a frame have passed, so
  // the check must not be moved in front of these two lines.
  w.clock.advance(300);
  w.frame();
  EXPECT_EQ(opened, QStringList({QStringLiteral("n2")}));
}

}  // namespace

namespace {

TEST(HeadingOutlineInPage, StandsAtTheRightEdgeWhileTheNoteHasHeadings) {
  PageWorld w(R"({"document":{"type":"page","children":[{"type":"heading","data":{"level":1,"delta":[{"insert":"A"}]}},{"type":"paragraph","data":{"delta":[]}}]}})");
  auto *outline = w.page->findChild<HeadingOutline *>();
  ASSERT_NE(outline, nullptr);
  EXPECT_TRUE(outline->isVisible());
  // QRect::right() is the last pixel inside, left + width - 1, which accounts for the extra 1. The
  // gap to the page's edge is 6 px; at a width of 1000 the last pixel is 993.
  EXPECT_EQ(outline->geometry().right(), w.page->width() - 6 - 1);
  w.page->resize(1000, 700);
  w.frame();
  EXPECT_EQ(outline->geometry().right(), 1000 - 6 - 1);
  EXPECT_EQ(outline->headings().size(), 1);
}

}  // namespace

namespace {

// Headings a load adds (a long note's rest) reach the outline on a later turn of the event loop,
// or at once when the outline is asked for them.
TEST(HeadingOutlineInPage, HeadingsALoadAddsReachTheOutlineLaterOrWhenAsked) {
  for (const bool asked : {true, false}) {
    SCOPED_TRACE(asked ? "asked at once" : "left to the event loop");
    PageWorld w(R"({"document":{"type":"page","children":[{"type":"heading","data":{"level":1,"delta":[{"insert":"A"}]}},{"type":"paragraph","data":{"delta":[]}}]}})");
    auto *outline = w.page->findChild<HeadingOutline *>();
    ASSERT_NE(outline, nullptr);
    // The height with one heading serves as the unit: the outline grows evenly, so three headings
    // must give three times this value.
    const int oneHeading = outline->height();
    EditorState &state = *w.page->editorState();
    Transaction transaction = state.transaction();
    // Marks the change as part of loading. This is what makes the outline put the update off, in
    // place of treating it as an edit.
    transaction.origin = EditorPage::loadOrigin;
    transaction.insertNodes(Path{2}, {Node::create(QStringLiteral("heading"), Json{{"level", 2}}),
                                      Node::create(QStringLiteral("heading"), Json{{"level", 2}})});
    state.apply(std::move(transaction), ApplyOptions{false, false}, false, false);
    if (asked) {
      // Asking for the headings brings the outline up to date on the spot, including its height,
      // which is checked below without any turn of the event loop.
      EXPECT_EQ(outline->headings().size(), 3);
    } else {
      // Waits on the height alone. Calling headings() here would itself bring the list up to date
      // and hide a missing delayed update.
      EXPECT_TRUE(QTest::qWaitFor([&] { return outline->height() > oneHeading; }, 1000));
    }
    EXPECT_EQ(outline->height(), 3 * oneHeading);
    EXPECT_EQ(outline->headings().size(), 3);
  }
}

// A long note's ticks reach far past the window; a paint of any part of the outline draws that
// part as the paint of the whole outline does.
TEST(HeadingOutlineInPage, APaintOfAPartOfTheTicksDrawsThemAsThePaintOfTheWhole) {
  // The levels run 1, 2, 3 and start over, so neighbouring ticks differ in width and a strip drawn
  // at the wrong offset does not match by chance.
  Json children = Json::array();
  for (int i = 0; i < 200; ++i)
    children.push_back(Json{{"type", "heading"}, {"data", Json{{"level", 1 + i % 3}, {"delta", Json::array({Json{{"insert", "H"}}})}}}});
  PageWorld w(jsonText(Json{{"document", Json{{"type", "page"}, {"children", children}}}}).c_str());
  auto *outline = w.page->findChild<HeadingOutline *>();
  ASSERT_NE(outline, nullptr);
  ASSERT_GT(outline->height(), w.page->height());
  const QImage whole = outline->grab().toImage();
  // The strips are 37 px high and start at uneven places near the top, in the middle and far down,
  // so their edges can cut through ticks. A partial paint that skips a tick only partly inside the
  // strip would show as a difference.
  for (const int top : {0, 5, 332, 447, 804, 1560}) {
    const QRect part(0, top, outline->width(), 37);
    EXPECT_EQ(outline->grab(part).toImage(), whole.copy(part)) << top;
  }
}

// The outline's panel, opened by the pointer and faded in.
QImage openedOutline(HeadingOutline &outline, FakeClock &clock) {
  // The enter event is sent straight to the outline, so the real pointer's place does not matter.
  // The clock then runs past the whole fade time; a picture taken earlier would show a half-faded
  // panel and could not be compared with another one.
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QApplication::sendEvent(&outline, &enter);
  clock.advance(HeadingOutline::fadeMs + 20);
  return outline.grab().toImage();
}

// A note of 30 headings: the panel is as wide as its widest entry (at most 260) and as high as
// 420 allows; the wheel and a drag scroll it, so the last heading can be reached and clicked.
TEST(HeadingOutlineInPage, ThePanelFitsItsEntriesAndScrollsToTheLastOfThirty) {
  // Builds the JSON of a note with headings numbered 1 to 30, so heading n stands at Path {n - 1}
  // and the last one at {29}.
  auto note = [](const QString &prefix) {
    Json children = Json::array();
    for (int i = 1; i <= 30; ++i)
      children.push_back(Json{{"type", "heading"},
                              {"data", Json{{"level", 2}, {"delta", Json::array({Json{{"insert", QString(prefix + QString::number(i)).toStdString()}}})}}}});
    return jsonText(Json{{"document", Json{{"type", "page"}, {"children", children}}}});
  };
  struct Case {
    const char *name;
    QString prefix;
    int width;  // 0: narrower than 260
  };
  const Case cases[] = {{"short names", QStringLiteral("H"), 0},
                        {"long names", QStringLiteral("A heading whose name runs far past the panel's edge "), 260}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PageWorld w(note(c.prefix).c_str());
    // The size is set before the panel is opened, so that the window is high enough for the panel
    // to reach its limit of 420.
    w.page->resize(900, 700);
    w.frame();
    auto *outline = w.page->findChild<HeadingOutline *>();
    ASSERT_NE(outline, nullptr);
    openedOutline(*outline, w.clock);
    // The panel stands 9 px below the outline's top and 15 px above its bottom, 12 px in from its left.
    const int panelWidth = outline->width() - 12;
    const int panelHeight = outline->height() - 9 - 15;
    EXPECT_EQ(panelHeight, 420);
    if (c.width) {
      EXPECT_EQ(panelWidth, c.width);
    } else {
      EXPECT_LT(panelWidth, 100);
      // The lower bound rules out a panel that has collapsed to its margins: with short names it
      // must be wider than 32 px, yet stay under 100.
      EXPECT_GT(panelWidth, 12 + 8 + 12);
    }
    const QPointF inside(outline->width() - 20, 9 + 200);
    // Forty notches are meant to be more than the list needs, so the final offset shows that
    // scrolling stops at the end.
    for (int notch = 0; notch < 40; ++notch) {
      QWheelEvent wheel(inside, outline->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      QApplication::sendEvent(outline, &wheel);
    }
    // An entry is one line of its 13-px text with 5 px above and below.
    QFont entryFont = outline->font();
    entryFont.setPixelSize(13);
    const int entry = QFontMetrics(entryFont).height() + 10;
    // The content is 30 entries plus 12 px, of which 420 are visible. With a line height of 15,
    // for example, an entry is 25 px and the largest offset is 750 + 12 - 420 = 342.
    EXPECT_EQ(outline->listScroll(), 30 * entry + 12 - 420) << "scrolled to the end and no further";
    // The last entry is the one just above the panel's bottom edge.
    QTest::mouseClick(outline, Qt::LeftButton, Qt::NoModifier, QPoint(outline->width() - 20, 9 + 420 - 6 - entry / 2));
    ASSERT_TRUE(w.state().selection());
    EXPECT_EQ(w.state().selection()->start().path(), Path({29}));
    // A drag down by two entries brings two earlier headings back into view and jumps nowhere.
    const QPoint from(outline->width() - 20, 9 + 100);
    QTest::mousePress(outline, Qt::LeftButton, Qt::NoModifier, from);
    // Sent by hand so that the left button is reported as held during the move, which is what
    // makes it a drag. The distance is exactly two entries.
    QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(0, 2 * entry)), outline->mapToGlobal(QPointF(from + QPoint(0, 2 * entry))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(outline, &move);
    QTest::mouseRelease(outline, Qt::LeftButton, Qt::NoModifier, from + QPoint(0, 2 * entry));
    // Dragging down moves the content along with the pointer, so the offset shrinks by the
    // distance dragged.
    EXPECT_EQ(outline->listScroll(), 30 * entry + 12 - 420 - 2 * entry);
    // The drag ended with a release over an entry. The selection still at {29} shows that this
    // release did not count as a click.
    EXPECT_EQ(w.state().selection()->start().path(), Path({29}));
  }
}

TEST(HeadingOutlineInPage, TypingInAHeadingRedrawsItsEntryAndAStructuralChangeRereadsTheList) {
  PageWorld w(R"({"document":{"type":"page","children":[{"type":"heading","data":{"level":1,"delta":[{"insert":"Plan"}]}},{"type":"paragraph","data":{"delta":[{"insert":"body"}]}},{"type":"heading","data":{"level":2,"delta":[{"insert":"Next"}]}}]}})");
  auto *outline = w.page->findChild<HeadingOutline *>();
  ASSERT_NE(outline, nullptr);
  const QImage before = openedOutline(*outline, w.clock);
  // Keeps the node pointers, so the comparison after typing tests for the very same nodes and not
  // just for equal texts.
  const QList<NodePtr> headings = outline->headings();

  w.caret(Path{0}, 4);
  w.type(QStringLiteral("ning"));
  w.frame();
  EXPECT_EQ(outline->headings(), headings);
  const QImage typed = outline->grab().toImage();
  // The list of nodes is unchanged while the text went from "Plan" to "Planning", so the
  // difference in pixels must come from redrawing the entry.
  EXPECT_NE(typed, before);
  // Closed and opened again, the panel is drawn whole: it shows what the keystrokes left.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(outline, &leave);
  // Lets the fade-out finish, so that the panel is really closed before it is opened again.
  w.clock.advance(HeadingOutline::fadeMs + 20);
  EXPECT_EQ(openedOutline(*outline, w.clock), typed);

  // "# " at the start of the paragraph makes it a heading: the list gains its entry.
  w.caret(Path{1}, 0);
  w.type(QStringLiteral("# "));
  w.frame();
  // The new heading stands between the two old ones and so takes index 1. Its text is "body"
  // without the typed "# ", which the shortcut consumed.
  ASSERT_EQ(outline->headings().size(), 3);
  EXPECT_EQ(outline->headings()[1]->delta()->toPlainText(), QStringLiteral("body"));
}

}  // namespace

namespace {

// Goes to the editor widget itself, so the key takes the normal handling path. The text is needed
// for keys that carry one, such as "\r" for Enter.
void pressKey(PageWorld &w, int key, const QString &text = {}) {
  QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(w.page->editor(), &event);
}

// Opens a transaction, lets the callback fill it and applies it as one change, so that each call
// is one step for undo and for the listeners. The callback reads paths from the document as it was
// before the change.
void applyEdit(PageWorld &w, const std::function<void(EditorState &, Transaction &)> &edit) {
  EditorState &state = w.state();
  Transaction transaction = state.transaction();
  edit(state, transaction);
  state.apply(std::move(transaction));
}

// After each structural edit, in a series on one note, the heading list that followed the edit's
// transactions is the list read afresh from the document, the very nodes; the outline lists the
// same. Every edit but the last is followed without reading the list again.
TEST(HeadingOutlineInPage, AListThatFollowsEachStructuralEditIsTheListReadAfresh) {
  // At the start the headings stand at {0}, {2}, {4, 0} and {6}. The paths in the cases refer to
  // the document as the earlier cases have left it.
  PageWorld w(R"({"document":{"type":"page","children":[
    {"type":"heading","data":{"level":1,"delta":[{"insert":"Plan"}]}},
    {"type":"paragraph","data":{"delta":[{"insert":"body one"}]}},
    {"type":"heading","data":{"level":2,"delta":[{"insert":"Next"}]}},
    {"type":"paragraph","data":{"delta":[{"insert":"two"}]}},
    {"type":"bulleted_list","data":{"delta":[{"insert":"item"}]},"children":[
      {"type":"heading","data":{"level":3,"delta":[{"insert":"Deep"}]}},
      {"type":"paragraph","data":{"delta":[{"insert":"inner"}]}}]},
    {"type":"paragraph","data":{"delta":[{"insert":"tail end"}]}},
    {"type":"heading","data":{"level":1,"delta":[{"insert":"End"}]}}]}})");
  auto *outline = w.page->findChild<HeadingOutline *>();
  ASSERT_NE(outline, nullptr);
  EditorState &state = w.state();
  OutlineHeadings followed;
  // The only full read planned. From here on the list is kept up by follow(), unless that reports
  // that it cannot manage a change.
  followed.read(*state.document().root());
  bool allFollowed = true;
  QObject::connect(&state, &EditorState::transactionStream, outline, [&](const TransactionEvent &event) {
    if (event.time != TransactionTime::after) return;
    // follow() returns false when it cannot work out the new list from the transaction. The list
    // is then read again, so that one such change does not spoil the cases after it.
    if (followed.follow(*event.transaction, *state.document().root())) return;
    allFollowed = false;
    followed.read(*state.document().root());
  });
  struct Case {
    const char *name;
    std::function<void(PageWorld &)> edit;
    bool followedAlong;
  };
  // The order of the cases is part of the test. The second one joins what the first one split, and
  // the undo steps take back the edits just before them, so leaving one out or swapping two
  // changes what the later paths point at.
  const Case cases[] = {
      {"Enter splits a paragraph", [](PageWorld &w) { w.caret(Path{1}, 4); pressKey(w, Qt::Key_Return, "\r"); }, true},
      {"Backspace at the new block's start joins it again",
       [](PageWorld &w) { w.caret(Path{2}, 0); pressKey(w, Qt::Key_Backspace); }, true},
      {"Enter splits a heading", [](PageWorld &w) { w.caret(Path{2}, 2); pressKey(w, Qt::Key_Return, "\r"); }, true},
      {"Backspace joins the heading's halves", [](PageWorld &w) { w.caret(Path{3}, 0); pressKey(w, Qt::Key_Backspace); },
       true},
      {"Enter splits a heading nested in a list item",
       [](PageWorld &w) { w.caret(Path{4, 0}, 2); pressKey(w, Qt::Key_Return, "\r"); }, true},
      {"a selection from a paragraph over a heading into the next paragraph is deleted",
       [](PageWorld &w) {
         // Starts inside the paragraph at {1} and ends inside the one at {3}, so the heading at
         // {2} lies wholly within the selection and disappears with it.
         w.state().updateSelectionWithReason(Selection(Position(Path{1}, 2), Position(Path{3}, 1)),
                                             SelectionUpdateReason::uiEvent);
         pressKey(w, Qt::Key_Backspace);
       },
       true},
      {"undo brings the heading back", [](PageWorld &w) { w.state().undoManager().undo(); }, true},
      {"a heading turned into a paragraph",
       [](PageWorld &w) {
         applyEdit(w, [](EditorState &state, Transaction &t) {
           // The node is fetched before the insert, because its copy takes over Path {2}. The
           // delete names the node and not the path, so it is clear that the old heading goes and
           // the new paragraph stays.
           const NodePtr heading = state.getNodeAtPath({2});
           t.insertNode(Path{2}, heading->copyWith(QStringLiteral("paragraph")));
           t.deleteNode(heading);
         });
       },
       true},
      {"and back into a heading by its shortcut", [](PageWorld &w) { w.caret(Path{2}, 0); w.type(QStringLiteral("# ")); },
       true},
      {"a few blocks pasted in the middle of a paragraph",
       [](PageWorld &w) {
         // Offset 4 lies right behind "tail" in "tail end", so the pasted blocks go into the
         // middle of a text and the paragraph around them has to be split.
         w.caret(Path{5}, 4);
         EditorCopyPaste::pasteMultiLineNodes(
             w.state(), {paragraphNode(QStringLiteral("first")), headingNode(2, Delta().insert(QStringLiteral("Pasted"))),
                         paragraphNode(QStringLiteral("middle")), headingNode(3, Delta().insert(QStringLiteral("Also"))),
                         paragraphNode(QStringLiteral("last"))});
       },
       true},
      {"the first heading moved into the list item",
       [](PageWorld &w) {
         // The first heading leaves the top level for a place inside a later block, so its
         // position in the heading order changes and the top-level blocks behind it move up by
         // one.
         applyEdit(w, [](EditorState &state, Transaction &t) { t.moveNode(Path{4, 1}, state.getNodeAtPath({0})); });
       },
       true},
      {"a selected heading with its neighbours deleted",
       [](PageWorld &w) {
         applyEdit(w, [](EditorState &state, Transaction &t) {
           t.deleteNodes({state.getNodeAtPath({5}), state.getNodeAtPath({6}), state.getNodeAtPath({7})});
         });
       },
       true},
      {"undo twice", [](PageWorld &w) { w.state().undoManager().undo(); w.state().undoManager().undo(); }, true},
      {"a list item inserted and a heading inserted into it by the same change",
       [](PageWorld &w) {
         // The second insert goes into a node that the first one creates, so its parent does not
         // exist before the transaction. This is the one case where following is expected to give
         // up and read again.
         applyEdit(w, [](EditorState &, Transaction &t) {
           t.insertNode(Path{1}, Node::create(QStringLiteral("bulleted_list"), Json{{"delta", Json::array()}}));
           // Already in the coordinates after the first insert: into the item it inserted.
           t.add(InsertOperation(Path{1, 0}, {headingNode(2, Delta().insert(QStringLiteral("Inside")))}), false);
         });
       },
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Set back for each case, since one change that could not be followed would otherwise mark all
    // the later ones too.
    allFollowed = true;
    c.edit(w);
    w.frame();
    const QList<NodePtr> afresh = documentHeadings(*state.document().root());
    // Checks the way as well as the result: an edit that silently fell back to a full read would
    // still give the right list, but it fails here.
    EXPECT_EQ(allFollowed, c.followedAlong);
    // Both comparisons are by node pointer against a fresh walk through the document, so a stale
    // node with the same text, or a wrong order, is found.
    EXPECT_EQ(followed.nodes(), afresh);
    EXPECT_EQ(outline->headings(), afresh);
  }
}

}  // namespace
