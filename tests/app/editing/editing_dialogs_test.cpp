// Block alignment and conversion, the colour picker, the format and
// mark-style dialogs, the link editor's transactions and the find bar's unfolding.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/editing/block_toolbar_items.h"
#include "app/widgets/color_picker_dialog.h"
#include "app/editing/format_dialogs.h"
#include "app/editing/note_find_bar.h"
#include "app/editing/note_links.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_style.h"
#include "engine/core/document/document.h"
#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor_state/editor_state.h"
#include "tests/support/await_task.h"

namespace {


// The attributes come in by value, so adding the text to them leaves the caller's object as it
// was.
NodePtr textBlock(const QString &type, const QString &text, Json extra = Json::object()) {
  extra["delta"] = Delta().insert(text).toJson();
  return Node::create(type, extra);
}

}  // namespace

TEST(BlockOperations, AlignmentTogglesAndConversionKeepsChildren) {
  EditorState state(Document(pageNode({textBlock("paragraph", "a", {{"align", "center"}}), textBlock("paragraph", "b")})));
  state.updateSelectionWithReason(Selection(Position({0}, 0), Position({1}, 1)), SelectionUpdateReason::uiEvent);
  // The selection is mixed at first, with block 0 centred and block 1 without alignment, so the
  // call centres both. Once both are centred, the same call turns them back to left.
  setBlockAlign(state, QStringLiteral("center"));
  EXPECT_EQ(state.getNodeAtPath({1})->attributes()["align"], "center");
  setBlockAlign(state, QStringLiteral("center"));
  EXPECT_EQ(state.getNodeAtPath({0})->attributes()["align"], "left");

  EditorState tree(Document(pageNode({Node::create(QStringLiteral("bulleted_list"), Json{{"delta", Delta().insert("p").toJson()}},
                                                   {textBlock("bulleted_list", "c1"), textBlock("bulleted_list", "c2")})})));
  // The selection runs from the parent into its first child, so c1 is converted with it while c2
  // lies outside.
  tree.updateSelectionWithReason(Selection(Position({0}, 0), Position({0, 0}, 1)), SelectionUpdateReason::uiEvent);
  // The first function supplies the attributes of the new block and the second its type. Passing
  // the attributes on unchanged keeps the text.
  convertSelectedBlocks(tree, [](const Node &n) { return n.attributes(); }, [](const Node &) { return QStringLiteral("paragraph"); });
  const NodePtr parent = tree.getNodeAtPath({0});
  EXPECT_EQ(parent->type(), QStringLiteral("paragraph"));
  EXPECT_EQ(parent->children().at(0)->type(), QStringLiteral("paragraph"));
  EXPECT_EQ(parent->children().at(1)->type(), QStringLiteral("bulleted_list"));  // not selected: copied as it is
  // Parent and child were converted in one step, so a single undo brings the list back.
  tree.undoManager().undo();
  EXPECT_EQ(tree.getNodeAtPath({0})->type(), QStringLiteral("bulleted_list"));
}

TEST(ColorPicker, HexParsingPresetsAndAlpha) {
  // Six digits become an opaque colour. Spaces around the text and a leading # are ignored, and of
  // eight digits the first two, the alpha, give way to FF: 80FF8800 reads as FFFF8800. The
  // three-digit short form is refused.
  EXPECT_EQ(parseHexColor(QStringLiteral("ff8800")), QRgb(0xFFFF8800));
  EXPECT_EQ(parseHexColor(QStringLiteral(" #ff8800 ")), QRgb(0xFFFF8800));
  EXPECT_EQ(parseHexColor(QStringLiteral("80FF8800")), QRgb(0xFFFF8800));
  EXPECT_EQ(parseHexColor(QStringLiteral("f80")), std::nullopt);
  EXPECT_EQ(parseHexColor(QStringLiteral("zzzzzz")), std::nullopt);
  EXPECT_EQ(hex6(0x80FF8800), QStringLiteral("FF8800"));
  ColorPresetList list({0xFF000000});
  // A colour already in the list is not added again, so the size stays 1.
  list.add(0xFF000000);
  EXPECT_EQ(list.colors().size(), 1);
  ColorPickerDialog dialog(QStringLiteral("T"), 0x80123456, list);
  dialog.hexField()->setText(QStringLiteral("ff8800"));
  // Qt sends textEdited only for edits by the user, not for setText, so the test sends it by hand
  // to make the dialog read the field.
  Q_EMIT dialog.hexField()->textEdited(dialog.hexField()->text());
  EXPECT_EQ(dialog.edited(), QRgb(0xFFFF8800));
  // The accepted colour is written back to the field in its own form, which turns the letters into
  // capitals.
  EXPECT_EQ(dialog.hexField()->text(), QStringLiteral("FF8800"));
  dialog.saveAsPreset();
  // The dialog adds to the caller's list and not to a copy, so the new preset can be seen here.
  EXPECT_EQ(list.colors().size(), 2);
  dialog.setManaging(true);
  dialog.tapSwatch(0);  // managing: loads, stays open
  EXPECT_EQ(dialog.edited(), QRgb(0xFF000000));
  EXPECT_FALSE(dialog.choice());
  // Index -1 is no swatch but the choice of no colour. It gives an answer even while managing,
  // where a tap on a real swatch only loads its colour.
  dialog.tapSwatch(-1);
  EXPECT_EQ(dialog.choice(), (ColorChoice{std::nullopt, true}));
}

TEST(ColorPicker, SixCharactersThatAreNotAllHexDigitsChangeNothing) {
  // Each text is six characters long, so a check of length alone would let it through. A lenient
  // number parser may also take a sign or a 0x prefix, so the characters themselves must be
  // checked.
  for (const char *text : {"0x1234", "+12345", "-12345", "12 345", "0X12AB", "ff88zz"})
    EXPECT_EQ(parseHexColor(QString::fromLatin1(text)), std::nullopt) << text;
  // Typed into the field, as a person does: six characters are submitted at once, Enter at any length.
  ColorPresetList list({0xFF000000});
  ColorPickerDialog dialog(QStringLiteral("T"), 0xFF123456, list);
  for (const char *text : {"0x1234", "+12345"}) {
    // Clearing from code sends no textEdited, so the dialog keeps its colour and the key clicks
    // that follow are the first edits it sees.
    dialog.hexField()->clear();
    QTest::keyClicks(dialog.hexField(), QString::fromLatin1(text));
    EXPECT_EQ(dialog.edited(), QRgb(0xFF123456)) << text;
    QTest::keyClick(dialog.hexField(), Qt::Key_Return);
    EXPECT_EQ(dialog.edited(), QRgb(0xFF123456)) << text;
  }
}

TEST(FormatDialog, ModesAndInlineFormatting) {
  EditorState state(Document(pageNode({textBlock("heading", "Title", {{"level", 6}}), textBlock("paragraph", "plain text")})));
  state.updateSelectionWithReason(Selection::collapsed(Position({0}, 2)), SelectionUpdateReason::uiEvent);
  FormatDialog heading(state, FormatTarget::of(state));
  EXPECT_EQ(heading.mode(), FormatMode::heading);
  EXPECT_TRUE(heading.titleText().endsWith(QStringLiteral(" H6")));
  // The title names the block's own level, 6, while the new size is read back from the style for
  // level 4, so an H6 shares that style. The dialog changes the setting for such headings and not
  // this one block.
  heading.applyFontSize(20);
  EXPECT_EQ(styleSettings().headingStyles().forLevel(4).size, 20.0);

  state.updateSelectionWithReason(Selection::collapsed(Position({1}, 2)), SelectionUpdateReason::uiEvent);
  FormatDialog collapsed(state, FormatTarget::of(state));
  EXPECT_EQ(collapsed.mode(), FormatMode::selection);
  // A bare caret in plain text has nothing to format, so the controls are off and the scope text
  // says why.
  EXPECT_FALSE(collapsed.controlsEnabled());
  EXPECT_EQ(collapsed.scopeText(), QStringLiteral("Select text first to format inline."));

  // Offsets 0 to 5 cover "plain", so the coloured run becomes the first operation of the delta,
  // the one inspected below.
  state.updateSelectionWithReason(Selection(Position({1}, 0), Position({1}, 5)), SelectionUpdateReason::uiEvent);
  FormatDialog inlineDialog(state, FormatTarget::of(state));
  inlineDialog.applyColor(0xFFD32F2F);
  EXPECT_EQ(state.getNodeAtPath({1})->delta()->toJson()[0]["attributes"]["font_color"], "0xFFD32F2F");
  inlineDialog.applyColor(std::nullopt);
  // Removing the colour must drop the attributes object altogether, not leave an empty one or a
  // null behind.
  EXPECT_FALSE(state.getNodeAtPath({1})->delta()->toJson()[0].contains("attributes"));

  Delta linked;
  // The link covers the whole heading, so the caret at offset 1 is in a link and in a heading at
  // once.
  linked.insert(QStringLiteral("note"), Json{{"href", toStd(noteLinkHref(QStringLiteral("n1")))}});
  EditorState links(Document(pageNode({Node::create(QStringLiteral("heading"), Json{{"level", 1}, {"delta", linked.toJson()}})})));
  links.updateSelectionWithReason(Selection::collapsed(Position({0}, 1)), SelectionUpdateReason::uiEvent);
  FormatDialog link(links, FormatTarget::of(links));
  EXPECT_EQ(link.mode(), FormatMode::link);  // the link wins over the heading
  link.applyFontFamily(QStringLiteral("Lato"));
  EXPECT_EQ(styleSettings().noteLinkStyle().family, QStringLiteral("Lato"));
}

// The colour fields read "#RRGGBB" or "Default" in the dialog's text colour in either theme (a flat
// button of the style sheet would write it in the accent).
TEST(FormatDialog, ColourFieldsWriteInTheTextColour) {
  EditorState state(Document(pageNode({textBlock("paragraph", "plain text")})));
  state.updateSelectionWithReason(Selection(Position({0}, 0), Position({0}, 5)), SelectionUpdateReason::uiEvent);
  // Applying a theme may change the palette of the whole application, so it is kept here and put
  // back at the end for the tests that follow.
  const QPalette before = QApplication::palette();
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(brightness == Brightness::dark ? "dark" : "light");
    const AppTheme theme = buildAppTheme(brightness);
    QWidget window;
    applyAppTheme(&window, theme);
    FormatDialog dialog(state, FormatTarget::of(state), &window);
    dialog.show();
    // What the change of theme posts reaches the dialog before it is drawn, as on a screen.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    QPushButton *field = nullptr;
    for (QPushButton *button : dialog.findChildren<QPushButton *>())
      if (button->text() == QStringLiteral("Default")) field = button;
    // Stops here when no button has that text, since the next line would follow a null pointer.
    ASSERT_NE(field, nullptr);
    const QImage image = field->grab().toImage();
    // Two pixels below the top edge, in the middle, lies above the label, so this pixel shows the
    // background.
    const QColor paper = image.pixelColor(image.width() / 2, 2);
    // The ink of the label: the pixel between the circle and the tune icon farthest from the paper.
    QColor ink = paper;
    // Sums the differences of the three channels, giving 0 for equal colours and 765 between black
    // and white.
    auto distance = [](const QColor &a, const QColor &b) {
      return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    // Starting at 42 and stopping 30 before the right edge leaves out the circle and the icon,
    // whose colours could be farther from the paper than the label's.
    for (int y = 0; y < image.height(); ++y)
      for (int x = 42; x < image.width() - 30; ++x)
        if (distance(image.pixelColor(x, y), paper) > distance(ink, paper)) ink = image.pixelColor(x, y);
    // Smoothed letter edges may keep even the strongest pixel from the exact text colour, so a
    // distance below 40 out of 765 passes.
    EXPECT_LT(distance(ink, QColor::fromRgba(theme.scheme.onSurface)), 40) << ink.name().toStdString();
  }
  QApplication::setPalette(before);
}

TEST(MarkStyleDialog, EveryChangeIsStoredAndTheEmptyStyleWarns) {
  // The style settings are shared by the whole program, so the test starts from the default mark
  // style and restores it at the end.
  styleSettings().setMarkStyle(MarkStyle::settingsDefault());
  MarkStyleDialog dialog;
  dialog.update([](MarkStyle s) { s.bold = false; return s; });
  EXPECT_FALSE(styleSettings().markStyle().bold);
  // With bold off the default style still has its colours, so it marks something and no warning
  // appears.
  EXPECT_FALSE(dialog.showsEmptyWarning());
  dialog.update([](MarkStyle s) {
    s.color.reset();
    s.bg.reset();
    return s;
  });
  EXPECT_TRUE(dialog.showsEmptyWarning());
  // The count is of updates, not of fields: the second update clears two colours and counts once.
  EXPECT_EQ(dialog.changes(), 2);
  styleSettings().setMarkStyle(MarkStyle::settingsDefault());
}

TEST(FindBar, NextMatchUnfoldsCalloutsAndHeadings) {
  EditorState state(Document(pageNode(
      {Node::create(QStringLiteral("callout"), Json{{"collapsed", true}}, {textBlock("paragraph", "inside")}),
       textBlock("heading", "H", {{"level", 1}, {"collapsed", true}}), textBlock("paragraph", "under")})));
  // The path is that of the hidden block, and the fold to open is on its parent, the callout.
  EXPECT_TRUE(expandFoldsOver(state, {0, 0}));
  EXPECT_EQ(state.getNodeAtPath({0})->attributes()["collapsed"], false);
  // A heading has no children here: its fold hides the blocks after it, so block 2 is uncovered by
  // opening its earlier sibling at {1}.
  EXPECT_TRUE(expandFoldsOver(state, {2}));
  EXPECT_EQ(state.getNodeAtPath({1})->attributes()["collapsed"], false);
  // False means that nothing was folded over the block any more.
  EXPECT_FALSE(expandFoldsOver(state, {2}));
}
