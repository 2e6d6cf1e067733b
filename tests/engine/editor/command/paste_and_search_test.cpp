/*
 * Checks pasting, copying, cutting, opening links and find and replace on an editor state without
 * a window. The clipboard tests put text in a fake clipboard, press the bound key and compare the
 * blocks as dumped JSON, with undo expected to restore the document exactly. The search tests
 * build a search service on the harness's state, so edits made through the harness change the text
 * under the occurrences the service has stored. Those occurrences are refreshed by calling
 * rescan() after such an edit.
 */
#include <gtest/gtest.h>

#include "engine/core/transform/transaction.h"
#include "engine/editor/clipboard/tessel_clipboard.h"
#include "engine/editor/find_replace/search_service_v3.h"
#include "engine/editor/link/editor_launch_url.h"
#include "tests/engine/editor/command/editor_harness.h"
#include "tests/support/fake_clipboard.h"

namespace {

Json link(const char *text, const char *href) { return Json{{"insert", text}, {"attributes", {{"href", href}}}}; }
// Starts from an empty paragraph and swaps in a ready-made delta, for text that carries links.
Json textBlock(Json delta) {
  Json node = p("");
  node["data"]["delta"] = std::move(delta);
  return node;
}

struct PasteCase {
  const char *name;
  Json before;
  Selection selection;
  const char *clipboard;
  Json after;
  Selection selectionAfter;
};

TEST(Paste, PlainTextTable) {
  const Path P0{0}, P1{1}, P2{2};
  // Offsets in the expected selections count characters after the paste. In the link case "see "
  // is 4, the address 21 and " now" 4, so the caret ends at 29. Pasting "x\ny" at offset 2 of
  // "abcd" splits the paragraph, and the caret stands after "y" in the second block. The final
  // line break in the first case yields an empty third block.
  const PasteCase cases[] = {
      {"CRLF lines lose carriage returns and trailing blanks", Json::array({p("")}), caret(P0, 0), "one  \r\ntwo\r\n",
       Json::array({p("one"), p("two"), p("")}), caret(P2, 0)},
      {"two lines into the middle of a paragraph", Json::array({p("abcd")}), caret(P0, 2), "x\ny",
       Json::array({p("abx"), p("ycd")}), caret(P1, 1)},
      {"a link in the middle of a line", Json::array({p("")}), caret(P0, 0), "see https://example.com/a now",
       Json::array({textBlock(Json::array({Json{{"insert", "see "}}, link("https://example.com/a", "https://example.com/a"),
                                           Json{{"insert", " now"}}}))}),
       caret(P0, 29)},
      {"a phone number over a selected word links it", Json::array({p("call me")}), sel(P0, 5, P0, 7), "+31 6-1234",
       Json::array({textBlock(Json::array({Json{{"insert", "call "}}, link("me", "tel:+31 6-1234")}))}),
       sel(P0, 5, P0, 7)},
      {"two lines into an empty heading", Json::array({block("heading", "", {{"level", 2}})}), caret(P0, 0), "a\nb",
       Json::array({block("heading", "a", {{"level", 2}}), p("b")}), caret(P1, 1)},
  };
  for (const PasteCase &c : cases) {
    SCOPED_TRACE(c.name);
    ClipboardScope clipboard;
    clipboard.fake->value = QString::fromUtf8(c.clipboard);
    EditorHarness editor(c.before);
    // The whole document as text, taken before the paste. A single ctrl+z must bring it back, so a
    // paste that was recorded as several undo steps would fail here.
    const std::string original = editor.text();
    editor.state->setSelection(c.selection);
    EXPECT_EQ(editor.press("ctrl+v"), KeyEventResult::handled);
    EXPECT_EQ(editor.blocks().dump(), c.after.dump());
    EXPECT_EQ(editor.state->selection()->toString(), c.selectionAfter.toString());
    editor.press("ctrl+z");
    EXPECT_EQ(editor.text(), original);
  }
}

// The 10000 lines are joined by 9999 breaks. The first line fills the empty paragraph that is
// already there, so the document ends with 10000 blocks and not 10001.
TEST(Paste, TenThousandLinesAreOneUndoStep) {
  ClipboardScope clipboard;
  QStringList lines;
  for (int i = 0; i < 10000; ++i) lines.append(QStringLiteral("line %1").arg(i));
  clipboard.fake->value = lines.join(QLatin1Char('\n'));
  EditorHarness editor(Json::array({p("")}));
  const std::string original = editor.text();
  editor.state->setSelection(caret(Path{0}, 0));
  editor.press("ctrl+v");
  EXPECT_EQ(editor.state->document().root()->childCount(), 10000);
  EXPECT_EQ(editor.state->undoManager().undoCount(), 1);
  editor.press("ctrl+z");
  EXPECT_EQ(editor.text(), original);
}

TEST(CopyCut, WriteThePlainTextOfTheSelection) {
  ClipboardScope clipboard;
  EditorHarness editor(Json::array({p("abc"), p("def"), p("ghi")}));
  // A collapsed selection has nothing to copy for this key, so the press is reported as ignored.
  editor.state->setSelection(caret(Path{0}, 1));
  EXPECT_EQ(editor.press("ctrl+c"), KeyEventResult::ignored);
  editor.state->setSelection(sel(Path{0}, 1, Path{2}, 2));
  EXPECT_EQ(editor.press("ctrl+c"), KeyEventResult::handled);
  EXPECT_EQ(clipboard.fake->value, QStringLiteral("bc\ndef\ngh"));
  // Removes "bc", "def" and "gh"; what is left of the first and last blocks, "a" and "i", joins
  // into one paragraph.
  editor.press("ctrl+x");
  EXPECT_EQ(editor.blocks().dump(), Json::array({p("ai")}).dump());
}

TEST(OpenLinks, EachLinkOnceInTextOrderThroughTheOpeningRule) {
  QStringList opened;
  // The opener is shared by the whole program and this one refers to the local list, so it has to
  // be reset before the test returns. The checks in between use EXPECT, which carries on after a
  // failure and still reaches the reset.
  editorLaunchUrl() = [&opened](const QString &link) {
    opened.append(link);
    return true;
  };
  EditorHarness editor(Json::array({textBlock(Json::array({link("a", "https://a.example"), Json{{"insert", " word "}},
                                                           link("b", "file:///x"), link("c", "https://a.example")}))}));
  // The text is "a" at 0, " word " from 1 to 7, "b" at 7 and "c" at 8, so this range covers just
  // "word". The links are opened nonetheless, and the address shared by "a" and "c" is opened
  // once.
  editor.state->setSelection(sel(Path{0}, 2, Path{0}, 6));
  EXPECT_EQ(editor.press("alt+shift+enter"), KeyEventResult::handled);
  EXPECT_EQ(opened, (QStringList{QStringLiteral("https://a.example"), QStringLiteral("file:///x")}));
  opened.clear();
  editor.press("alt+enter");  // only part of the selection is linked
  EXPECT_TRUE(opened.isEmpty());
  editorLaunchUrl() = nullptr;
}

TEST(Search, FindsLiteralTextIgnoringCaseAndWraps) {
  EditorHarness editor(Json::array({p("Aa"), p("x", Json::array({p("a.b")}))}));
  SearchServiceV3 search(*editor.state);
  // An empty result means success. "Aa" holds two occurrences and the nested "a.b" one, which
  // makes three, with the first one selected.
  EXPECT_EQ(search.findAndHighlight(QStringLiteral("a")), QString());
  ASSERT_EQ(search.matches().size(), 3);
  EXPECT_EQ(search.matches()[2].path(), (Path{1, 0}));
  EXPECT_EQ(editor.state->selection()->toString(), sel(Path{0}, 0, Path{0}, 1).toString());
  // True steps backwards: from index 0 it wraps to 2, and the forward step below wraps from 2 to
  // 0.
  search.navigateToMatch(true);
  EXPECT_EQ(search.selectedIndex(), 2);
  search.navigateToMatch(false);
  EXPECT_EQ(search.selectedIndex(), 0);
  // Read as a pattern, "." would match six characters here; as literal text it occurs once.
  EXPECT_EQ(search.findAndHighlight(QStringLiteral(".")), QString());
  EXPECT_EQ(search.matches().size(), 1);
  EXPECT_EQ(search.findAndHighlight(QString()), QStringLiteral("Empty"));
  EXPECT_FALSE(editor.state->selection().has_value());
}

TEST(Search, ReplacesOneThenAllAcrossBlocks) {
  EditorHarness editor(Json::array({p("cat cat"), p("a cat")}));
  SearchServiceV3 search(*editor.state);
  search.findAndHighlight(QStringLiteral("cat"));
  // Index 1 is the second "cat" of the first block. Once it is replaced, two occurrences remain
  // and index 1 means the one in "a cat".
  search.setSelectedIndex(1);
  search.replaceSelectedWord(QStringLiteral("dog"));
  EXPECT_EQ(editor.blocks().dump(), Json::array({p("cat dog"), p("a cat")}).dump());
  EXPECT_EQ(search.matches().size(), 2);
  EXPECT_EQ(search.selectedIndex(), 1);
  search.replaceSelectedWord(QString());  // an empty replacement changes nothing
  search.replaceAllMatches(QStringLiteral("cow"));
  EXPECT_EQ(editor.blocks().dump(), Json::array({p("cow dog"), p("a cow")}).dump());
  EXPECT_TRUE(search.matches().isEmpty());
}

TEST(Search, NeverReplacesTextThatIsNoLongerAnOccurrence) {
  EditorHarness editor(Json::array({p("cat")}));
  SearchServiceV3 search(*editor.state);
  search.findAndHighlight(QStringLiteral("cat"));
  editor.state->setSelection(caret(Path{0}, 0));
  editor.type(QStringLiteral("x"));  // "xcat": the occurrence's offsets now hold "xca"
  // No rescan comes between the edit and this call, so the stored occurrence is still 0 to 3. The
  // text there is compared first, and the real "cat" at 1 to 4 is left alone as well.
  search.replaceAllMatches(QStringLiteral("dog"));
  EXPECT_EQ(editor.blocks().dump(), Json::array({p("xcat")}).dump());
}

// After an edit or an undo elsewhere, the occurrences are found again where they now are, and
// the caret stays where the edit left it.
TEST(Search, RescanFollowsTheDocumentAndLeavesTheSelection) {
  EditorHarness editor(Json::array({p("cat and cat"), p("a cat")}));
  SearchServiceV3 search(*editor.state);
  search.findAndHighlight(QStringLiteral("cat"));
  search.setSelectedIndex(2);
  search.replaceAllMatches(QStringLiteral("dog"));
  ASSERT_TRUE(search.matches().isEmpty());
  editor.state->undoManager().undo();
  // Kept for comparison, since rescan() must find the occurrences without selecting one of them.
  const std::optional<Selection> afterUndo = editor.state->selection();
  search.rescan();
  ASSERT_EQ(search.matches().size(), 3);
  EXPECT_EQ(search.matches()[2].path(), (Path{1}));
  // The index set before the replacement survives the time when the list was empty.
  EXPECT_EQ(search.selectedIndex(), 2);
  EXPECT_EQ(editor.state->selection(), afterUndo);

  editor.state->setSelection(caret(Path{0}, 0));
  editor.type(QStringLiteral("x"));
  search.rescan();
  ASSERT_EQ(search.matches().size(), 3);
  EXPECT_EQ(search.matches()[0].start(), 1);
  EXPECT_EQ(editor.state->selection(), caret(Path{0}, 1));

  // Fewer occurrences than the index: the last one is current.
  Transaction cut = editor.state->transaction();
  // "xcat and cat" is 12 characters long, so the first block becomes empty. One occurrence
  // remains, and index 2 is brought down to 0.
  cut.deleteText(editor.state->getNodeAtPath(Path{0}), 0, 12);
  editor.state->apply(std::move(cut));
  search.rescan();
  ASSERT_EQ(search.matches().size(), 1);
  EXPECT_EQ(search.selectedIndex(), 0);
}

}  // namespace
