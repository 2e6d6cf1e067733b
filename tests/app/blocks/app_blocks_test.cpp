/*
 * Checks the application's blocks at two levels. Insert commands, data updates and reading
 * functions run on a bare EditorState or a single node, while views, keys and clicks go through an
 * AppBlockEditor that lays the document out offscreen. Documents are written as JSON, and results
 * are read back as JSON text, selections, view geometry or pixels. Undo is checked by comparing
 * the serialised document with the text taken before the change. Where a test changes the state
 * past the editor's helpers, it runs a frame before it reads views again.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QImage>
#include <QFontInfo>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>

#include "tests/app/blocks/app_block_editor.h"
#include "app/blocks/block_contract.h"
#include "app/blocks/callout_block.h"
#include "app/blocks/code_block.h"
#include "app/blocks/gated_image_block.h"
#include "app/blocks/heading_with_children.h"
#include "app/blocks/inline_checkbox.h"
#include "app/blocks/toc_block.h"
#include "engine/core/document/text_operation.h"
#include "engine/editor/block_component/base_component/block_view_context.h"
#include "engine/editor/block_component/base_component/text_block_component_view.h"

namespace {

Json plainPage(const Json &blocks) { return pageWith(blocks); }

}  // namespace

// Every insert command: where the block goes, where the caret lands, and one undo restoring the
// document byte for byte.
TEST(AppBlockInserts, PlacementCaretAndUndo) {
  const Json emptyParagraph = paragraphJson("");
  const Json textParagraph = paragraphJson("text");
  // Its own text is empty but it has a child, so it must not be replaced like a childless empty
  // paragraph: the child would go with it.
  Json parentParagraph = paragraphJson("");
  parentParagraph["children"] = Json::array({paragraphJson("child")});
  // Each case runs on a page of two blocks, `first` and a paragraph "last". The final "paragraph"
  // in `types` is that second block, so on an empty paragraph the toc gives toc, a new paragraph
  // and "last". The callout adds no paragraph after itself, because the caret goes into the one it
  // contains, at {0, 0} or {1, 0}.
  const struct {
    const char *name;
    std::function<void(EditorState &)> insert;
    Json first;
    std::vector<std::string> types;  // top-level types afterwards
    Path caret;
    int caretOffset;
  } cases[] = {
      {"callout on empty paragraph", insertCalloutAfterSelection, emptyParagraph, {"callout", "paragraph"}, {0, 0}, 0},
      {"callout after text", insertCalloutAfterSelection, textParagraph, {"paragraph", "callout", "paragraph"}, {1, 0}, 0},
      {"callout after parent", insertCalloutAfterSelection, parentParagraph, {"paragraph", "callout", "paragraph"}, {1, 0}, 0},
      {"toc on empty paragraph", insertTocAfterSelection, emptyParagraph, {"toc", "paragraph", "paragraph"}, {1}, 0},
      {"toc after text", insertTocAfterSelection, textParagraph, {"paragraph", "toc", "paragraph", "paragraph"}, {2}, 0},
      {"code never replaces", insertCodeBlockAfterSelection, emptyParagraph, {"paragraph", "code", "paragraph", "paragraph"}, {1}, 0},
      {"code after text", insertCodeBlockAfterSelection, textParagraph, {"paragraph", "code", "paragraph", "paragraph"}, {1}, 0},
      {"checkbox in text", insertInlineCheckboxAtCursor, textParagraph, {"paragraph", "paragraph"}, {0}, 1},
  };
  for (const auto &c : cases) {
    EditorState state(Document::fromJson(plainPage(Json::array({c.first, paragraphJson("last")}))));
    const std::string before = state.document().toJsonText();
    // No selection: nothing happens.
    c.insert(state);
    EXPECT_EQ(state.document().toJsonText(), before) << c.name;
    // The caret stands before the first character, so the checkbox is put in front of "text" and
    // the caret ends behind it at offset 1.
    state.setSelection(Selection::collapsed(Position(Path{0}, 0)));
    c.insert(state);
    std::vector<std::string> types;
    for (const NodePtr &node : state.document().root()->children()) types.push_back(node->type().toStdString());
    EXPECT_EQ(types, c.types) << c.name;
    // Stops the test if the command left no selection, since the next lines dereference it.
    ASSERT_TRUE(state.selection()) << c.name;
    EXPECT_EQ(state.selection()->start(), Position(c.caret, c.caretOffset)) << c.name;
    EXPECT_TRUE(state.selection()->isCollapsed()) << c.name;
    // A single undo has to take back the inserted block, any added paragraph and the replacement
    // of an empty one together.
    state.undoManager().undo();
    EXPECT_EQ(state.document().toJsonText(), before) << c.name;
  }
}

TEST(AppBlockInserts, NodeFactories) {
  const Json callout = calloutNode()->toJson();
  EXPECT_EQ(callout["data"].dump(), R"({"collapsed":false})");
  // A new callout comes with an empty paragraph, which is where the caret lands after an insert.
  EXPECT_EQ(callout["children"].dump(), R"([{"type":"paragraph","data":{"delta":[]}}])");
  EXPECT_EQ(tocNode()->toJson().dump(), R"({"type":"toc","data":{"collapsed":false}})");
  EXPECT_EQ(codeBlockNode()->toJson().dump(), R"({"type":"code","data":{"delta":[]}})");
  // The language key is written only when a language is given; the plain code node above has none.
  EXPECT_EQ(codeBlockNode(Delta().insert(QStringLiteral("x")), QStringLiteral("mermaid"))->toJson().dump(),
            R"({"type":"code","data":{"delta":[{"insert":"x"}],"language":"mermaid"}})");
}

TEST(AppBlockContract, UpdateBlockDataMergesAndRemovesNulls) {
  EditorState state(Document::fromJson(plainPage(Json::parse(
      R"([{"type":"callout","data":{"collapsed":false,"emoji":"💡","color":"0xFFFFF9C4"},"children":[]}])"))));
  const NodePtr callout = state.getNodeAtPath({0});
  // A null value removes its key, a given value overwrites, and a key that is not mentioned stays:
  // emoji goes, collapsed turns true, color is kept.
  updateBlockData(state, callout, Json{{"emoji", nullptr}, {"collapsed", true}});
  EXPECT_EQ(callout->attributes().dump(), R"({"collapsed":true,"color":"0xFFFFF9C4"})");
  const size_t undos = state.undoManager().undoCount();
  // Writing a value that is already there must add no undo entry, or the user would have an undo
  // step that changes nothing.
  updateBlockData(state, callout, Json{{"collapsed", true}});
  EXPECT_EQ(callout->attributes().dump(), R"({"collapsed":true,"color":"0xFFFFF9C4"})");
  EXPECT_EQ(state.undoManager().undoCount(), undos);
}

TEST(AppBlockContract, BlocksWithoutTextAnswerAsOneUnit) {
  AppBlockEditor e(plainPage(Json::parse(
      R"([{"type":"paragraph","data":{"delta":[{"insert":"above"}]}},{"type":"callout","data":{"collapsed":true}},
          {"type":"image","data":{"url":"https://example.org/a.png"}}])")));
  // The collapsed callout and the image have no text of their own, so each offers just two places:
  // offset 0 before the block and offset 1 after it.
  for (const Path &path : {Path{1}, Path{2}}) {
    BlockView *view = e.viewOf(path);
    ASSERT_TRUE(view) << path.size();
    SelectableMixin *selectable = view->selectable();
    ASSERT_TRUE(selectable);
    EXPECT_EQ(selectable->start(), Position(path, 0));
    EXPECT_EQ(selectable->end(), Position(path, 1));
    // A point far outside the block is still answered, with the place after it.
    EXPECT_EQ(selectable->getPositionInOffset(QPointF(-500, -500)), Position(path, 1));
    EXPECT_EQ(selectable->getSelectionInRange(QPointF(), QPointF(3, 3)), Selection(Position(path, 0), Position(path, 1)));
    // The selection passed in does not matter: even an invalid one yields the single box of the
    // whole block. The second argument asks for the same box in shifted coordinates, where its
    // origin may differ from (0, 0) but its size may not.
    const QList<QRectF> unshifted = selectable->getRectsInSelection(Selection::invalid());
    const QList<QRectF> shifted = selectable->getRectsInSelection(Selection::invalid(), true);
    ASSERT_EQ(unshifted.size(), 1);
    ASSERT_EQ(shifted.size(), 1);
    EXPECT_EQ(unshifted.first().topLeft(), QPointF());
    EXPECT_EQ(unshifted.first().size(), shifted.first().size());
    EXPECT_EQ(selectable->getBlockRect(), unshifted.first());
    EXPECT_EQ(*selectable->getCursorRectInPosition(Position(path, 0)), unshifted.first());
    // Either coordinate system puts the block's box at the same place on screen.
    EXPECT_EQ(selectable->transformRectToGlobal(unshifted.first()), selectable->transformRectToGlobal(shifted.first(), true));
  }
}

TEST(CodeBlock, TabAndEnterStayInTheBlock) {
  AppBlockEditor e(plainPage(Json::parse(R"([{"type":"code","data":{"delta":[{"insert":"ab"}]}},{"type":"paragraph","data":{"delta":[{"insert":"p"}]}}])")));
  // Starting from "a|b", Tab inserts two spaces and moves the caret to 3, then Return inserts a
  // line break and moves it to 4, which gives "a  \nb".
  e.caret({0}, 1);
  e.press(Qt::Key_Tab);
  e.press(Qt::Key_Return);
  EXPECT_EQ(e.state.getNodeAtPath({0})->attributes()["delta"].dump(), R"([{"insert":"a  \nb"}])");
  // Still two top-level blocks, so Return did not split the code block.
  EXPECT_EQ(e.state.document().root()->childCount(), 2);
  EXPECT_EQ(e.state.selection()->start(), Position(Path{0}, 4));
  // A range inside the block is not the code block's business.
  e.state.updateSelectionWithReason(Selection::single(Path{0}, 0, 2), SelectionUpdateReason::uiEvent);
  EXPECT_EQ(codeBlockTabCommand()->execute(e.state), KeyEventResult::ignored);
  EXPECT_EQ(codeBlockEnterCommand()->execute(e.state), KeyEventResult::ignored);
  // Outside a code block the keys go on to the next command.
  e.caret({1}, 1);
  EXPECT_EQ(codeBlockTabCommand()->execute(e.state), KeyEventResult::ignored);
  // The lambda moves the caret back into the code block before the state is handed over, so the
  // check sees the new selection.
  EXPECT_TRUE(isInCodeBlock(*[&] {
    e.caret({0}, 0);
    return &e.state;
  }()));
}

// Code is 13.5 px, not a whole size near it: eight characters of JetBrains Mono (0.6 em each)
// span 64.8 px; the caret and a click at a character agree with what is drawn.
TEST(CodeBlock, TextIsThirteenAndAHalfPixels) {
  AppBlockEditor e(plainPage(Json::parse(R"([{"type":"code","data":{"delta":[{"insert":"abcdefghij"}]}},{"type":"paragraph","data":{"delta":[]}}])")));
  auto *view = dynamic_cast<TextBlockComponentView *>(e.viewOf({0}));
  ASSERT_TRUE(view);
  const TesselRichText &text = view->richText();
  EXPECT_DOUBLE_EQ(text.rootPixelSize(), codeFontPixelSize);
  const Path path{0};
  const auto first = text.getCursorRectInPosition(Position(path, 1));
  const auto ninth = text.getCursorRectInPosition(Position(path, 9));
  ASSERT_TRUE(first && ninth);
  // Offsets 1 and 9 lie eight characters apart, which is 64.8 px at 13.5 px. Rounding the size to
  // 13 would give 62.4 and to 14 would give 67.2, both well outside the tolerance of 0.5.
  EXPECT_NEAR(ninth->left() - first->left(), 8 * 0.6 * 13.5, 0.5);
  EXPECT_NEAR(ninth->height(), first->height(), 0.01);
  // A point in the middle of the sixth character is read back as the place before or after it.
  const QPointF inside = text.localToGlobal(QPointF(first->center().x() + 4.5 * 0.6 * 13.5, first->center().y()));
  const int offset = text.getPositionInOffset(inside).offset();
  EXPECT_TRUE(offset == 5 || offset == 6) << offset;
}

// The code style keeps every character's own glyph: "->", "!=", "===" and "www" are not joined
// into ligatures or contextual alternates.
TEST(CodeBlock, TextHasNoLigatures) {
  const QString code = QStringLiteral("a->b != c <= d www === e");
  QTextCharFormat format = codeTextStyle(Qt::black);
  format.setProperty(QTextFormat::FontPixelSize, 14);
  const QFont font = format.font();
  // With a substituted font the comparison below would say nothing about JetBrains Mono, so the
  // test stops here if the family did not resolve.
  ASSERT_EQ(QFontInfo(font).family(), QStringLiteral("JetBrains Mono"));
  QTextLayout layout(code, font);
  // The format has to cover the whole string, because the layout takes any font features from it
  // while shaping.
  layout.setFormats({QTextLayout::FormatRange{0, int(code.size()), format}});
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  QList<quint32> shaped;
  for (const QGlyphRun &run : layout.glyphRuns()) shaped += run.glyphIndexes();
  // QRawFont looks up one glyph for each character without shaping. The layout's glyphs can equal
  // this list only if shaping replaced and joined nothing.
  const QList<quint32> own = QRawFont::fromFont(font).glyphIndexesForString(code);
  EXPECT_EQ(shaped, own);
}

TEST(ExternalImageGate, Cases) {
  const struct {
    // An absent url (nullopt) and an empty one are separate cases, and neither counts as external.
    std::optional<QString> url;
    bool external;
  } cases[] = {
      {QStringLiteral("https://x.org/a.png"), true},
      {QStringLiteral("http://x.org/a.png"), true},
      {QStringLiteral("HTTPS://tracker/x.png"), true},  // the scheme in any letter case
      {QStringLiteral("HtTp://tracker/x.png"), true},
      {QStringLiteral("//tracker/x.png"), true},  // a scheme-relative address loads from the web too
      {QStringLiteral("attachments/abc.png"), false},
      {QStringLiteral("file:///tmp/a.png"), false},
      {QString(), false},
      {std::nullopt, false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(GatedImageBlockBuilder::isExternal(c.url), c.external) << c.url.value_or(QStringLiteral("<none>")).toStdString();

  const Json doc = plainPage(Json::parse(
      R"([{"type":"image","data":{"url":"HTTPS://tracker/x.png"}},{"type":"image","data":{"url":"attachments/a.png"}},{"type":"image","data":{}}])"));
  {
    // The inner scope destroys this editor before the second one is built.
    AppBlockEditor gated(doc);
    EXPECT_TRUE(dynamic_cast<ExternalImageLinkWidget *>(gated.viewOf({0})));
    EXPECT_FALSE(dynamic_cast<ExternalImageLinkWidget *>(gated.viewOf({1})));
    // An image without a url is not gated either; only the first of the three becomes a link card.
    EXPECT_FALSE(dynamic_cast<ExternalImageLinkWidget *>(gated.viewOf({2})));
    // The gate changes what is shown, not what is stored. The expected text also goes through
    // Document, so both sides are serialised in the same way.
    EXPECT_EQ(gated.state.document().toJsonText(), Document::fromJson(doc).toJsonText());
  }
  AppBlockOptions allow;
  // With the option on, the same web address no longer gets the link card.
  allow.allowExternalImages = true;
  AppBlockEditor open(doc, SpanDecoratorSettings(), allow);
  EXPECT_FALSE(dynamic_cast<ExternalImageLinkWidget *>(open.viewOf({0})));
}

TEST(ExternalImageGate, LinkCardOpensThroughTheOneRule) {
  AppBlockEditor e(plainPage(Json::parse(R"([{"type":"image","data":{"url":"https://x.org/a.png"}}])")));
  QStringList opened;
  // Replacing the launcher records the address instead of opening a browser. The lambda refers to
  // `opened`, which has to live as long as taps can arrive.
  e.editor->viewContext().launchLink = [&opened](const QString &link) {
    opened << link;
    return true;
  };
  auto *card = dynamic_cast<ExternalImageLinkWidget *>(e.viewOf({0}));
  ASSERT_TRUE(card);
  // Two pixels from the top right corner lies off the link, so the tap is not taken; a tap 40 px
  // in at half the height is.
  EXPECT_FALSE(card->handleTap(QPointF(card->width() - 2, 2), Qt::NoModifier));
  EXPECT_TRUE(card->handleTap(QPointF(40, card->height() / 2), Qt::NoModifier));
  // The list holds one address, so the refused tap launched nothing.
  EXPECT_EQ(opened, QStringList{QStringLiteral("https://x.org/a.png")});
}

TEST(InlineCheckbox, InsertAndToggleKeepAttributes) {
  EditorState state(Document::fromJson(
      plainPage(Json::parse(R"([{"type":"paragraph","data":{"delta":[{"insert":"ab","attributes":{"bold":true}}]}},{"type":"divider"}])"))));
  state.setSelection(Selection::collapsed(Position(Path{0}, 1)));
  insertInlineCheckboxAtCursor(state);
  const NodePtr block = state.getNodeAtPath({0});
  // The box splits the bold run into three inserts. It carries just its own attribute and does not
  // take on the bold of its neighbours.
  EXPECT_EQ(block->attributes()["delta"].dump(),
            R"([{"insert":"a","attributes":{"bold":true}},{"insert":"☐","attributes":{"inline_checkbox":1}},{"insert":"b","attributes":{"bold":true}}])");
  EXPECT_EQ(state.selection()->start(), Position(Path{0}, 2));
  const std::string unchecked = state.document().toJsonText();
  // Sealing closes the newest undo entry, so the toggle that follows gets a step of its own
  // instead of joining the insert.
  state.undoManager().sealNewest();
  // The toggle writes the attributes it is handed, not those stored in the document, so the box
  // becomes bold here although it was inserted without bold.
  const Attributes boldBox = Json{{"inline_checkbox", 1}, {"bold", true}};
  // The arguments give the box's offset, 1, and its present state: false turns ☐ into ☑, and true,
  // as further down, turns it back.
  toggleInlineCheckbox(state, block, 1, false, boldBox);
  EXPECT_EQ(block->attributes()["delta"][1].dump(), R"({"insert":"☑","attributes":{"inline_checkbox":1,"bold":true}})");
  // The character under the box is replaced, yet the caret stays behind it at offset 2.
  EXPECT_EQ(state.selection()->start(), Position(Path{0}, 2));
  state.undoManager().sealNewest();
  toggleInlineCheckbox(state, block, 1, true, boldBox);
  EXPECT_EQ(block->attributes()["delta"][1].dump(), R"({"insert":"☐","attributes":{"inline_checkbox":1,"bold":true}})");
  // One undo for each toggle; the insert before them stays, so the text matches `unchecked` and
  // not the first document.
  state.undoManager().undo();
  state.undoManager().undo();
  EXPECT_EQ(state.document().toJsonText(), unchecked);
  // A range or a block without text: nothing.
  const std::string before = state.document().toJsonText();
  state.setSelection(Selection::single(Path{0}, 0, 2));
  insertInlineCheckboxAtCursor(state);
  state.setSelection(Selection::collapsed(Position(Path{1}, 0)));
  insertInlineCheckboxAtCursor(state);
  EXPECT_EQ(state.document().toJsonText(), before);
}

TEST(Callout, ReadingsAndEmojiToggle) {
  // Puts the two JSON fragments into one callout node; without a second argument the callout has
  // no children.
  const auto node = [](const char *data, const char *children = "[]") {
    return Node::fromJson(Json::parse(std::string(R"({"type":"callout","data":)") + data + R"(,"children":)" + children + "}"));
  };
  // Only a JSON true collapses the callout; the string "true" does not.
  EXPECT_FALSE(calloutCollapsed(*node(R"({"collapsed":"true"})")));
  EXPECT_TRUE(calloutCollapsed(*node(R"({"collapsed":true})")));
  // An empty emoji reads as no emoji, and a colour that cannot be parsed reads as no colour.
  EXPECT_FALSE(calloutEmoji(*node(R"({"emoji":""})")));
  EXPECT_FALSE(calloutColor(*node(R"({"color":"not a colour"})")));
  // The first two hex digits are the alpha, so 0x80FF0000 is red at alpha 0x80.
  EXPECT_EQ(calloutColor(*node(R"({"color":"0x80FF0000"})"))->alpha(), 0x80);
  // Picking the emoji that is already set returns null, which updateBlockData turns into removal
  // of the key. Any other pick returns the new emoji.
  EXPECT_EQ(calloutEmojiChange(*node(R"({"emoji":"💡"})"), QStringLiteral("💡")), Json(nullptr));
  EXPECT_EQ(calloutEmojiChange(*node(R"({"emoji":""})"), QStringLiteral("💡")), Json("💡"));
  // The summary is the text of the first child, kept with its outer spaces. If that text is empty,
  // the child has no text, or there are no children, the given title is used.
  const struct {
    const char *children;
    const char *summary;
  } summaries[] = {
      {R"([{"type":"paragraph","data":{"delta":[]}}])", "Callout"},
      {R"([{"type":"divider"}])", "Callout"},
      {"[]", "Callout"},
      {R"([{"type":"paragraph","data":{"delta":[{"insert":"  first line "}]}}])", "  first line "},
  };
  for (const auto &s : summaries)
    EXPECT_EQ(calloutSummary(*node("{}", s.children), QStringLiteral("Callout")), QString::fromUtf8(s.summary)) << s.children;
}

TEST(Callout, HeaderButtonsWriteThroughTheDocument) {
  AppBlockEditor e(plainPage(Json::parse(
      R"([{"type":"callout","data":{"collapsed":false},"children":[{"type":"paragraph","data":{"delta":[{"insert":"inside"}]}}]}])")));
  auto *callout = dynamic_cast<CalloutBlockWidget *>(e.viewOf({0}));
  ASSERT_TRUE(callout);
  EXPECT_EQ(callout->childViews().size(), 1);
  // The button's rectangle is in the callout's own coordinates, which is also what handleTap
  // expects.
  EXPECT_TRUE(callout->handleTap(callout->toggleButton().center(), Qt::NoModifier));
  // The tap changes only the document; the child views follow when the next frame runs.
  e.frame();
  EXPECT_EQ(e.state.getNodeAtPath({0})->attributes()["collapsed"], true);
  EXPECT_TRUE(callout->childViews().isEmpty());
  // Collapsing was written through the document, so undo brings the flag back, and after a frame
  // the child view too.
  e.state.undoManager().undo();
  e.frame();
  EXPECT_EQ(callout->childViews().size(), 1);
}

// A click on the callout's colour button opens the colour picker titled "Background colour".
TEST(Callout, TheColourButtonOpensThePickerForTheBackgroundColour) {
  AppBlockEditor e(plainPage(Json::parse(
      R"([{"type":"callout","data":{"collapsed":false},"children":[{"type":"paragraph","data":{"delta":[{"insert":"inside"}]}}]}])")));
  auto *callout = dynamic_cast<CalloutBlockWidget *>(e.viewOf({0}));
  ASSERT_TRUE(callout);
  EXPECT_EQ(callout->toolTipAt(callout->colorButton().center()), QStringLiteral("Background colour"));
  // Unlike a direct handleTap, this sends real mouse events to the viewport, so the editor's own
  // hit testing has to find the button.
  QTest::mouseClick(e.editor->viewport(), Qt::LeftButton, {}, callout->mapToGlobal(callout->colorButton().center()).toPoint());
  QDialog *picker = nullptr;
  // The dialog need not be open when the click returns, so events are processed until one is
  // visible or the wait times out. The editor's own window is also a top-level widget, but the
  // cast to QDialog passes over it.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    for (QWidget *top : QApplication::topLevelWidgets())
      if (auto *d = qobject_cast<QDialog *>(top); d && d->isVisible()) picker = d;
    return picker != nullptr;
  }));
  EXPECT_EQ(picker->windowTitle(), QStringLiteral("Background colour"));
  // Closes the dialog, so that it is not still open when a later test looks through the top-level
  // widgets.
  picker->reject();
}

TEST(TableOfContents, EntriesIndentsAndTitle) {
  EditorState state(Document::fromJson(plainPage(Json::parse(R"([
    {"type":"heading","data":{"level":1,"delta":[{"insert":"  Top  "}]}},
    {"type":"callout","data":{"collapsed":true},"children":[{"type":"heading","data":{"level":2,"delta":[]}}]},
    {"type":"heading","data":{"delta":[{"insert":"No level"}]}},
    {"type":"paragraph","data":{"delta":[]},"children":[{"type":"paragraph","data":{"delta":[]},"children":[
      {"type":"paragraph","data":{"delta":[]},"children":[{"type":"paragraph","data":{"delta":[]},"children":[
      {"type":"paragraph","data":{"delta":[]},"children":[{"type":"paragraph","data":{"delta":[]},"children":[
      {"type":"paragraph","data":{"delta":[]},"children":[{"type":"heading","data":{"level":3,"delta":[{"insert":"Deep"}]}}]}]}]}]}]}]}]}])"))));
  // Entries come in document order and include headings inside a collapsed callout or nested under
  // paragraphs. The last heading lies below seven paragraphs.
  const QList<TocEntry> entries = tocEntries(state);
  ASSERT_EQ(entries.size(), 4);
  // The indent is 14 for each heading level after the first plus 10 for each enclosing block, up
  // to six. A level 2 heading in a callout gets 14 + 10 = 24, and the level 3 heading gets 28 + 60
  // = 88. Text is trimmed, empty text shows as a dash, and a heading without a level counts as
  // level 1.
  const struct {
    QString text;
    qreal indent;
    bool semiBold;
  } expected[] = {{QStringLiteral("Top"), 0, true},
                  {QStringLiteral("—"), 14 + 10, false},
                  {QStringLiteral("No level"), 0, true},
                  {QStringLiteral("Deep"), 2 * 14 + 6 * 10, false}};  // seven deep counts as six
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(entries[i].text, expected[i].text) << i;
    EXPECT_EQ(entries[i].indent, expected[i].indent) << i;
    EXPECT_EQ(entries[i].semiBold, expected[i].semiBold) << i;
  }
  // The count appears only when the table is collapsed and has at least one entry.
  EXPECT_EQ(tocHeaderTitle(QStringLiteral("Table of contents"), true, 3), QStringLiteral("Table of contents (3)"));
  EXPECT_EQ(tocHeaderTitle(QStringLiteral("Table of contents"), true, 0), QStringLiteral("Table of contents"));
  EXPECT_EQ(tocHeaderTitle(QStringLiteral("Table of contents"), false, 3), QStringLiteral("Table of contents"));

  // Jumping to the heading inside the collapsed callout opens the callout first.
  jumpToHeading(state, entries[1].heading);
  EXPECT_EQ(state.getNodeAtPath({1})->attributes()["collapsed"], false);
  // The caret is placed at the start of the heading, inside the callout that is now open.
  EXPECT_EQ(state.selection()->start(), Position(Path{1, 0}, 0));
}

TEST(TableOfContents, FollowsTheDocumentLive) {
  AppBlockEditor e(plainPage(Json::parse(
      R"([{"type":"toc","data":{"collapsed":false}},{"type":"heading","data":{"level":1,"delta":[{"insert":"One"}]}}])")));
  auto *toc = dynamic_cast<TocBlockWidget *>(e.viewOf({0}));
  ASSERT_TRUE(toc);
  ASSERT_EQ(toc->entryRects().size(), 1);
  EXPECT_EQ(toc->entryRects().first().first.text, QStringLiteral("One"));
  // Offset 3 is the end of "One", so the typed letter makes it "Ones" and the entry has to change
  // with it.
  e.caret({1}, 3);
  e.press(Qt::Key_S, Qt::NoModifier, QStringLiteral("s"));
  EXPECT_EQ(toc->entryRects().first().first.text, QStringLiteral("Ones"));
  // The header shows the count only while collapsed, and the entries then take no rectangles at
  // all.
  toc->toggleCollapsed();
  e.frame();
  EXPECT_EQ(toc->headerText(), QStringLiteral("Table of contents (1)"));
  EXPECT_TRUE(toc->entryRects().isEmpty());
}

TEST(HeadingWithChildren, ShowsChildrenIndentedInTheLevelStyle) {
  AppBlockEditor e(plainPage(Json::parse(R"([{"type":"heading","data":{"delta":[{"insert":"Title"}],"bgColor":"0xFFFFF9C4"},
      "children":[{"type":"paragraph","data":{"delta":[{"insert":"one"}]}},{"type":"paragraph","data":{"delta":[{"insert":"two"}]}}]}])")));
  auto *heading = dynamic_cast<HeadingWithChildrenWidget *>(e.viewOf({0}));
  ASSERT_TRUE(heading);
  // The document stores no level, so the widget falls back to 1.
  EXPECT_EQ(heading->level(), 1);
  ASSERT_EQ(heading->childViews().size(), 2);
  // Children sit to the right of the heading's left edge and below its top, not over its text.
  EXPECT_GT(heading->childViews().first()->offsetInParent().x(), 0);
  EXPECT_GT(heading->childViews().first()->offsetInParent().y(), 0);
  // Level 1 without a stored size: 30 px.
  EXPECT_EQ(heading->richText().rootPixelSize(), 30);
}

// Every block of the application drawn offscreen into a picture a person looks at.
TEST(AppBlocksPicture, FixtureNoteRendersEveryBlock) {
  AppBlockEditor e(pageWith(Json::parse(R"([
    {"type":"heading","data":{"level":1,"delta":[{"insert":"Project notes"}]},
     "children":[{"type":"paragraph","data":{"delta":[{"insert":"A child paragraph under the heading."}]}}]},
    {"type":"toc","data":{"collapsed":false}},
    {"type":"callout","data":{"collapsed":false,"emoji":"💡","color":"0xFFFFF9C4"},"children":[
      {"type":"heading","data":{"level":2,"delta":[{"insert":"Inside a callout"}]}},
      {"type":"paragraph","data":{"delta":[{"insert":"Tasks: "},{"insert":"☐","attributes":{"inline_checkbox":7}},
        {"insert":" write "},{"insert":"☑","attributes":{"inline_checkbox":14}},{"insert":" review"}]}}]},
    {"type":"callout","data":{"collapsed":true},"children":[{"type":"paragraph","data":{"delta":[{"insert":"Collapsed summary line"}]}}]},
    {"type":"code","data":{"delta":[{"insert":"fn main() {\n  println!(\"-> != ==\");\n}"}]}},
    {"type":"paragraph","data":{"delta":[{"insert":"Marked","attributes":{"bold":true,"font_color":"0xFFD32F2F","bg_color":"0xFFFFF9C4","marl_mark":true}},
      {"insert":" text, x"},{"insert":"2","attributes":{"superscript":true}},{"insert":" H"},{"insert":"2","attributes":{"subscript":true}},
      {"insert":"O, a "},{"insert":"web link","attributes":{"href":"https://example.org"}},{"insert":" and a "},
      {"insert":"note link","attributes":{"href":"marlowen://note/abc"}},{"insert":" in "},{"insert":"big Lato","attributes":{"font_size":22,"font_family":"Lato"}}]}},
    {"type":"heading","data":{"level":3,"delta":[{"insert":"Images"}]}},
    {"type":"image","data":{"url":"https://tracker.example/pixel.png"}}
  ])")), SpanDecoratorSettings(), AppBlockOptions(), QSize(820, 1100));
  e.frame();
  QImage image(e.editor->viewport()->size(), QImage::Format_ARGB32);
  // The fresh image has undefined pixels, so it is filled before anything is drawn on it.
  image.fill(Qt::white);
  QPainter painter(&image);
  e.editor->viewport()->render(&painter);
  // The painter has to let go of the image before it is saved and read.
  painter.end();
  const QString path = QDir(QStringLiteral(MARLOWEN_TEST_OUTPUT_DIR)).filePath(QStringLiteral("app_blocks.png"));
  ASSERT_TRUE(image.save(path));
  // Something other than white was drawn in the code block's frame and the callout's fill.
  int tinted = 0;
  for (int y = 0; y < image.height(); y += 4)
    for (int x = 0; x < image.width(); x += 4)
      if (image.pixel(x, y) == QColor(0xFF, 0xF9, 0xC4).rgb()) ++tinted;
  EXPECT_GT(tinted, 100);
}
