/*
 * Checks how the attributes of a text run become the style, the painted box or the tap action of a
 * span, and how a selection changes a span's background. The styling cases call the decorator
 * directly through decorate() without a widget. The link case builds a whole editor, because its
 * taps depend on a fake clock, the selection and whether the editor is editable. Text offsets
 * count characters within one node and ranges exclude their end, so a run of two characters at 3
 * covers 3 to 5.
 */
#include <gtest/gtest.h>

#include "app/blocks/inline_checkbox.h"
#include "app/editing/span_decorator.h"
#include "engine/core/document/node.h"
#include "engine/core/document/text_operation.h"
#include "engine/editor/block_component/base_component/block_view_context.h"
#include "tests/app/blocks/app_block_editor.h"

namespace {

TextSpan base(int pixelSize = 16) {
  TextSpan span;
  span.style.setProperty(QTextFormat::FontPixelSize, pixelSize);
  return span;
}

// The span's text is replaced by the inserted text so that both agree, and the same span is passed
// for both span arguments. Whatever differs from the given span in the result therefore comes from
// the attributes.
TextSpan decorate(const TextSpanDecorator &decorator, const Node &node, int index, const Json &attributes,
                  const QString &text, const TextSpan &span = base()) {
  TextSpan shown = span;
  shown.text = text;
  return decorator(nullptr, node, index, TextInsert(text, attributes), shown, shown);
}

}  // namespace

TEST(SpanDecorator, StyleRecords) {
  const TextSpanDecorator decorator = tesselTextSpanDecorator({});
  const NodePtr node = Node::create(QStringLiteral("paragraph"), Json{{"delta", Json::array()}});
  // Inline checkboxes: one character is only the box; a longer run keeps the rest as text.
  TextSpan box = decorate(decorator, *node, 0, Json{{"inline_checkbox", 0}}, QStringLiteral("☑"), base(20));
  // The box follows the font size of the run: 20 pixels give a box of 22, and the span without any
  // size further down gives 18.
  EXPECT_TRUE(box.paintInline);
  EXPECT_EQ(box.inlineSize, 22);
  EXPECT_TRUE(box.children.isEmpty());
  TextSpan longer = decorate(decorator, *node, 0, Json{{"inline_checkbox", 5}}, QStringLiteral("☐ab"), TextSpan{});
  ASSERT_EQ(longer.children.size(), 2);
  EXPECT_EQ(longer.children[0].inlineSize, 18);
  EXPECT_EQ(longer.children[1].text, QStringLiteral("ab"));
  // Without the attribute the same character stays ordinary text, so a typed box sign is not
  // turned into a checkbox.
  EXPECT_FALSE(decorate(decorator, *node, 0, Json::object(), QStringLiteral("☐")).paintInline);

  // Size (also a whole number), family, superscript winning over subscript.
  const TextSpan sized = decorate(decorator, *node, 0, Json{{"font_size", 24}, {"font_family", "Lato"}}, QStringLiteral("x"));
  EXPECT_EQ(sized.style.intProperty(QTextFormat::FontPixelSize), 24);
  EXPECT_EQ(sized.style.fontFamilies().toStringList(), QStringList{QStringLiteral("Lato")});
  const TextSpan both = decorate(decorator, *node, 0, Json{{"superscript", true}, {"subscript", true}}, QStringLiteral("x"));
  EXPECT_EQ(both.style.verticalAlignment(), QTextCharFormat::AlignSuperScript);
  const TextSpan emptyFamily = decorate(decorator, *node, 0, Json{{"font_family", ""}}, QStringLiteral("x"));
  EXPECT_FALSE(emptyFamily.style.hasProperty(QTextFormat::FontFamilies));

  // A link's own size unless the link style sets one.
  SpanDecoratorSettings settings;
  HeadingStyle linkStyle;
  linkStyle.size = 30;
  linkStyle.color = 0xFF00FF00;
  settings.linkStyle = [linkStyle] { return linkStyle; };
  // The run asks for 24 and the link style for 30, so the 30 shows which one wins. The plain link
  // below has no style callback and keeps its 24.
  const TextSpan link = decorate(tesselTextSpanDecorator(settings), *node, 0,
                                 Json{{"href", "https://x.nl"}, {"font_size", 24}}, QStringLiteral("x"));
  EXPECT_EQ(link.style.intProperty(QTextFormat::FontPixelSize), 30);
  EXPECT_EQ(link.style.foreground().color().rgba(), 0xFF00FF00);
  const TextSpan plainLink = decorate(decorator, *node, 0, Json{{"href", "https://x.nl"}, {"font_size", 24}}, QStringLiteral("x"));
  EXPECT_EQ(plainLink.style.intProperty(QTextFormat::FontPixelSize), 24);
}

// The last two arguments are the start and length of the run. With 3 to 6 selected, the run 0 to 4
// overlaps at character 3 and is softened, while the run 6 to 10 only touches the end and keeps
// its full colour.
TEST(SpanDecorator, BackgroundSoftenedOnlyUnderTheSelection) {
  TextSpan strong;
  strong.style.setBackground(QColor(0xFF, 0xF9, 0xC4));
  TextSpan faint;
  // fromRgba is needed here because the QColor constructor taking a QRgb ignores the alpha.
  faint.style.setBackground(QColor::fromRgba(0x60FFCE00));
  const std::pair<int, int> selected{3, 6};
  EXPECT_NEAR(softenTextBackground(strong, selected, 0, 4).style.background().color().alphaF(), 0.5, 0.01);
  EXPECT_NEAR(softenTextBackground(strong, selected, 6, 4).style.background().color().alphaF(), 1.0, 0.01);
  EXPECT_NEAR(softenTextBackground(strong, std::nullopt, 0, 4).style.background().color().alphaF(), 1.0, 0.01);
  // An alpha of 0x60 is 96 of 255, about 0.38. That is already below 0.5, so the colour must come
  // back unchanged rather than be raised.
  EXPECT_EQ(softenTextBackground(faint, selected, 0, 4).style.background().color().rgba(), 0x60FFCE00u);
}

// The runs lie at "go " 0 to 3, "ab" 3 to 5, "cd" 5 to 7 and "note" 7 to 11. "ab" and "cd" share
// an address and differ only in bold, so they count as one link from 3 to 7, and the note link
// next to them stays out.
TEST(SpanDecorator, LinkTapsOnTheFakeClock) {
  AppBlockEditor e(pageWith(Json::parse(
      R"([{"type":"paragraph","data":{"delta":[{"insert":"go "},{"insert":"ab","attributes":{"href":"https://x.nl"}},)"
      R"({"insert":"cd","attributes":{"href":"https://x.nl","bold":true}},{"insert":"note","attributes":{"href":"marlowen://note/n7"}}]}}])")));
  QStringList opened;
  QList<std::pair<QString, bool>> notes;
  QList<Selection> edited;
  e.editor->viewContext().launchLink = [&opened](const QString &link) {
    opened << link;
    return true;
  };
  SpanDecoratorSettings settings;
  settings.openNote = [&notes](const QString &id, bool newTab) { notes.append({id, newTab}); };
  settings.showExternalLinkEditor = [&edited](BlockViewContext &, const Selection &selection) { edited << selection; };
  const TextSpanDecorator decorator = tesselTextSpanDecorator(settings);
  const NodePtr node = e.state.getNodeAtPath({0});
  // The index must be the offset of the run within the node, since the tap finds the extent of the
  // link from there.
  const auto spanAt = [&](int index, const char *text, const Json &attributes) {
    TextSpan span{QString::fromUtf8(text), QTextCharFormat(), {}};
    return decorator(e.editor->viewport(), *node, index, TextInsert(span.text, attributes), span, span);
  };
  const TextSpan web = spanAt(3, "ab", Json{{"href", "https://x.nl"}});

  // A single tap selects the whole joined link after 200 ms and opens the link editor.
  web.onTap(Qt::NoModifier);
  e.clock.advance(199);
  EXPECT_TRUE(edited.isEmpty());
  e.clock.advance(1);
  e.frame();
  ASSERT_EQ(edited.size(), 1);
  EXPECT_EQ(edited.first(), Selection::single(Path{0}, 3, 7));
  EXPECT_EQ(e.state.selection(), Selection::single(Path{0}, 3, 7));
  EXPECT_TRUE(opened.isEmpty());
  // A double tap opens it, and the pending single tap does nothing more.
  web.onTap(Qt::NoModifier);
  // The second tap falls inside the 200 ms wait. The 500 ms after it run well past the moment the
  // first tap would have opened the editor, so a leftover timer would show up as a second edit.
  e.clock.advance(100);
  web.onTap(Qt::NoModifier);
  e.clock.advance(500);
  e.frame();
  EXPECT_EQ(opened, QStringList{QStringLiteral("https://x.nl")});
  EXPECT_EQ(edited.size(), 1);
  // A modified tap opens at once; so does any tap in a read-only editor.
  web.onTap(Qt::ControlModifier);
  e.state.setEditable(false);
  // The span is built again after the editor became read-only. No clock is advanced, so the link
  // has to open within the tap itself, bringing the count to three.
  spanAt(3, "ab", Json{{"href", "https://x.nl"}}).onTap(Qt::NoModifier);
  EXPECT_EQ(opened.size(), 3);
  // Note links go to the opener, in a new tab with Control held; never to the web opener.
  const TextSpan note = spanAt(7, "note", Json{{"href", "marlowen://note/n7"}});
  note.onTap(Qt::NoModifier);
  note.onTap(Qt::ControlModifier);
  EXPECT_EQ(notes, (QList<std::pair<QString, bool>>{{QStringLiteral("n7"), false}, {QStringLiteral("n7"), true}}));
  EXPECT_EQ(opened.size(), 3);
}

TEST(SpanDecorator, SelectedRangeInNode) {
  EditorState state(Document::fromJson(pageWith(Json::array({paragraphJson("abcdef"), paragraphJson("gh"), paragraphJson("ijk")}))));
  const auto range = [&state](const Path &path) { return selectedRangeInNode(&state, *state.getNodeAtPath(path)); };
  // This selection runs backwards, from the third paragraph to the first, yet each range must come
  // out in ascending order.
  state.setSelection(Selection(Position(Path{2}, 1), Position(Path{0}, 4)));
  EXPECT_EQ(range({0}), std::make_pair(4, 6));
  EXPECT_EQ(range({1}), std::make_pair(0, 2));
  EXPECT_EQ(range({2}), std::make_pair(0, 1));
  // The selection starts at the end of the first paragraph, which would give the empty range 6 to
  // 6. Empty ranges are reported as no range, just like a node outside the selection or a
  // collapsed selection.
  state.setSelection(Selection(Position(Path{0}, 6), Position(Path{1}, 0)));
  EXPECT_FALSE(range({0}));
  EXPECT_FALSE(range({2}));
  state.setSelection(Selection::collapsed(Position(Path{0}, 2)));
  EXPECT_FALSE(range({0}));
}
