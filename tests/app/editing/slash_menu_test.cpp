// The slash menu's entries and groups, its placement and filter, and the typed-character shortcuts
// of the editor's shortcut set.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/editing/caret_line_commands.h"
#include "app/editing/editor_shortcut_set.h"
#include "app/editing/rich_clipboard.h"
#include "app/editing/slash_menu_items.h"
#include "app/editing/slash_menu_overlay.h"
#include "app/blocks/code_block.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/lookup_app_localizations.h"
#include "engine/core/document/document.h"
#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/block_component/standard_block_components.h"
#include "engine/editor/editor_component/service/shortcuts/command/clipboard_commands.h"
#include "engine/editor_state/editor_state.h"
#include "tests/support/await_task.h"

namespace {

// Flattens the groups into one list of labels, so the group borders are lost and a test finds a
// group by position. The titles are collected only when a list is passed for them.
QStringList labelsOf(const QList<SlashGroup> &groups, QStringList *titles = nullptr) {
  QStringList labels;
  for (const SlashGroup &group : groups) {
    if (titles) *titles << group.title();
    for (const SelectionMenuItemPtr &item : group.items) labels << item->name();
  }
  return labels;
}

}  // namespace

TEST(SlashMenu, TwentyFiveEntriesInSixGroupsInOrder) {
  // The hook is shared by the process, so a language set by an earlier test would otherwise still
  // apply.
  slashMenuHooks().l10n = {};  // before any page: the Dutch fallbacks
  QStringList titles;
  const QStringList labels = labelsOf(buildSlashMenuGroups({}), &titles);
  EXPECT_EQ(titles, (QStringList{"Tekst", "Lijsten", "Invoegen", "Media", "Code en formules", "Overig"}));
  // The groups hold 6, 4, 4, 3, 3 and 5 entries, which add up to 25. The mid() calls below start
  // where each group begins: 6, 10, 14, 17 and 20. Of the first group only its last two entries,
  // at 4 and 5, are compared, so an entry added to a group shifts the positions after it.
  EXPECT_EQ(labels.size(), 25);
  EXPECT_EQ(labels.mid(4, 2), (QStringList{"H4", "Quote"}));
  EXPECT_EQ(labels.mid(6, 4), (QStringList{"Bulleted List", "Numbered List", "Checklist", "Vakje"}));
  EXPECT_EQ(labels.mid(10, 4), (QStringList{"Divider", "Kader", "Inhoudsopgave", "Tabel"}));
  EXPECT_EQ(labels.mid(14, 3), (QStringList{"Bijlage", "Afbeelding plakken", "Afbeelding"}));
  EXPECT_EQ(labels.mid(17, 3), (QStringList{"Formule", "Codeblok", "Diagram (Mermaid)"}));
  EXPECT_EQ(labels.mid(20), (QStringList{"Link naar notitie", "Link (URL)", "Emoji", "Locatie", "Datum of tijd"}));
}

TEST(SlashMenu, HiddenSetsOfTableCellsAndMarkdownNotes) {
  slashMenuHooks().l10n = {};  // the Dutch fallbacks, whatever ran before
  const QStringList cell = labelsOf(buildSlashMenuGroups(slashHiddenInTableCell()));
  // contains() compares whole labels, so "Afbeelding" and "Afbeelding plakken" are two separate
  // checks.
  for (const char *gone : {"Divider", "Kader", "Inhoudsopgave", "Tabel", "Bijlage", "Afbeelding plakken", "Afbeelding",
                           "Formule"})
    EXPECT_FALSE(cell.contains(QString::fromUtf8(gone))) << gone;
  for (const char *kept : {"Vakje", "Codeblok", "Diagram (Mermaid)"}) EXPECT_TRUE(cell.contains(QString::fromUtf8(kept)));
  // A different set from the one for table cells: Markdown notes keep the divider and the formula
  // but lose "Vakje" and the link to a note.
  const QStringList markdown = labelsOf(buildSlashMenuGroups(slashHiddenInMarkdown()));
  for (const char *gone : {"Kader", "Inhoudsopgave", "Tabel", "Bijlage", "Afbeelding plakken", "Afbeelding",
                           "Link naar notitie", "Vakje"})
    EXPECT_FALSE(markdown.contains(QString::fromUtf8(gone))) << gone;
  for (const char *kept : {"Divider", "Checklist", "Formule", "Codeblok", "Diagram (Mermaid)", "Link (URL)", "Emoji",
                           "Locatie", "Datum of tijd"})
    EXPECT_TRUE(markdown.contains(QString::fromUtf8(kept))) << kept;
}

TEST(SlashMenu, FilterMatchesKeywordsAndLabels) {
  slashMenuHooks().l10n = {};
  const QList<SlashGroup> groups = buildSlashMenuGroups({});
  // None of these labels contains "kop", so the matches come from keywords, and capitals in the
  // filter make no difference.
  EXPECT_EQ(labelsOf(filterSlashGroups(groups, QStringLiteral("KOP"))), (QStringList{"H1", "H2", "H3", "H4", "Inhoudsopgave"}));
  EXPECT_EQ(labelsOf(filterSlashGroups(groups, QStringLiteral("emo"))), QStringList{"Emoji"});
  // Groups left without entries are dropped, so the result is an empty list and not six empty
  // groups.
  EXPECT_TRUE(filterSlashGroups(groups, QStringLiteral("zzz")).isEmpty());
}

// The whole label or keyword typed ranks above a match inside a longer one, so Enter takes it.
TEST(SlashMenu, FilterRanksTheClosestMatchFirst) {
  // The hook set below refers to this object, so it must live until the hook is cleared at the end
  // of the test.
  const std::unique_ptr<AppLocalizations> english = lookupAppLocalizations(LocaleId(QStringLiteral("en")));
  struct Case {
    const char *filter;
    bool inEnglish;
    QStringList first;  // the first visible labels, in order
  };
  // Unfiltered, the menu has "Inhoudsopgave" before "Tabel", and "Bijlage" and "Afbeelding
  // plakken" before "Afbeelding". The expected order therefore shows that ranking moved the closer
  // match forward and did not merely keep the menu's order.
  const QList<Case> cases{
      {"table", true, {"Table", "Table of contents"}},
      {"tab", true, {"Table", "Table of contents"}},
      {"table", false, {"Tabel", "Inhoudsopgave"}},
      {"image", true, {"Image", "Paste image"}},
      {"afbeelding", false, {"Afbeelding", "Afbeelding plakken", "Bijlage"}},
      {"code", false, {"Codeblok"}},
      {"kop", false, {"H1", "H2", "H3", "H4", "Inhoudsopgave"}},  // equal matches keep the menu's order
  };
  for (const Case &c : cases) {
    // Cleared on every round, so a Dutch case that follows an English one does not inherit its
    // language.
    slashMenuHooks().l10n = {};
    if (c.inEnglish) slashMenuHooks().l10n = [&english]() -> const AppLocalizations & { return *english; };
    const QStringList labels = labelsOf(filterSlashGroups(buildSlashMenuGroups({}), QString::fromUtf8(c.filter)));
    // Only the leading labels are compared; weaker matches may follow them.
    EXPECT_EQ(labels.mid(0, c.first.size()), c.first) << c.filter << (c.inEnglish ? " (en)" : " (nl)");
  }
  slashMenuHooks().l10n = {};
}

// A placement holds left, top, bottom and the height limit, with either top or bottom set. For a
// caret from 100 to 120 the menu starts 4 below, at 124. For one at 450 in a height of 600, it is
// pinned from the bottom edge at 600 - 450 + 4 = 154. Both have more room than the limit of 380.
TEST(SlashMenu, PlacementBelowAboveAndInsideTheEdges) {
  // Room below: under the caret, height limited to the room.
  EXPECT_EQ(slashMenuPlacement(QSizeF(800, 600), QRectF(100, 100, 2, 20)),
            (SlashMenuPlacement{100, 124.0, std::nullopt, 380}));
  // Near the bottom with more room above: above the caret.
  EXPECT_EQ(slashMenuPlacement(QSizeF(800, 600), QRectF(100, 450, 2, 20)),
            (SlashMenuPlacement{100, std::nullopt, 154.0, 380}));
  // A caret at the left edge still leaves a margin of 8.
  EXPECT_EQ(slashMenuPlacement(QSizeF(800, 600), QRectF(0, 500, 2, 20)).left, 8);
  // The menu is 260 wide and keeps 8 from the right edge, so its left stops at 532 although the
  // caret is at 790.
  EXPECT_EQ(slashMenuPlacement(QSizeF(800, 600), QRectF(790, 100, 2, 20)).left, 800 - 260 - 8);
  // The caret spans 150 to 170 in a height of 300, leaving 130 below and 150 above; the larger
  // room sets the limit.
  EXPECT_EQ(slashMenuPlacement(QSizeF(800, 300), QRectF(10, 150, 2, 20)).maxHeight, 150);
  // Below a caret that ends at 80 there are 220 left, less than 380, so the room is the limit.
  EXPECT_EQ(slashMenuPlacement(QSizeF(800, 300), QRectF(10, 60, 2, 20)).maxHeight, 220);
  // There are 520 above the caret, but the limit stays at 380.
  EXPECT_EQ(slashMenuPlacement(QSizeF(800, 600), QRectF(10, 520, 2, 20)).maxHeight, 380);
}

TEST(ShortcutSet, ReplacersSwapOnlyTheEngineEvents) {
  // The same command twice, to show that every occurrence is swapped and not just the first. The
  // lists compare pointers, so this relies on copyCommand() and the others returning the same
  // object on each call.
  const CommandShortcutEvents twice{copyCommand(), copyCommand(), pasteCommand()};
  EXPECT_EQ(withRichClipboard(twice), (CommandShortcutEvents{richCopyCommand(), richCopyCommand(), richPasteCommand()}));
  // Has the key and command text of the engine's copy but is another object. It comes through
  // untouched, so the swap goes by identity and not by key or name.
  const auto changed = std::make_shared<CommandShortcutEvent>(copyCommand()->key(), copyCommand()->command(),
                                                              [] { return QString(); },
                                                              [](EditorState &) { return KeyEventResult::handled; });
  EXPECT_EQ(withRichClipboard({changed}).first(), changed);
  const CommandShortcutEvents page = noteEditorCommands(standardCommandShortcutEvents());
  // The page's set is four entries longer than the standard one, so additions and swaps must be
  // counted apart when the set changes.
  EXPECT_EQ(page.size(), standardCommandShortcutEvents().size() + 4);
  EXPECT_TRUE(page.contains(moveCaretDownVisualCommand()));
  EXPECT_TRUE(page.contains(indentAnyBlockCommand()));
  EXPECT_EQ(page.last(), moveLineDownCommand());
}

namespace {

// Types `character` at the end of the first block's text through the typed-character list.
std::string typeInto(const QString &text, const QString &character, bool markdown = false, NodePtr block = nullptr) {
  // The caret's offset comes from the text even when a block is passed, so the caller must give
  // the same text for both.
  EditorState state(Document(pageNode({block ? block : paragraphNode(text)})));
  state.updateSelectionWithReason(Selection::collapsed(Position({0}, int(text.size()))), SelectionUpdateReason::uiEvent);
  bool consumed = false;
  // Handlers for the character run in list order until one reports that it consumed it; those that
  // decline pass it on to the next.
  for (const CharacterShortcutEventPtr &event : buildCharacterShortcutEvents(markdown)) {
    if (event->character() != character) continue;
    if (await(event->handler()(state))) {
      consumed = true;
      break;
    }
  }
  // With no taker the character is inserted as in ordinary typing, so the returned JSON contains
  // it either way.
  if (!consumed) {
    NodePtr node = state.getNodeAtPath({0});
    Transaction transaction = state.transaction();
    // The offset is read from the selection as it is now, because a handler that declined has
    // still had access to the state.
    transaction.insertText(node, state.selection()->end().offset(), character);
    state.apply(std::move(transaction));
  }
  return state.getNodeAtPath({0})->delta()->toJson().dump();
}

}  // namespace

TEST(ShortcutSet, BracketCheckboxAndWebLinks) {
  // The opening bracket disappears together with the typed one, and a single checkbox character
  // takes their place; "[x" gives the ticked form.
  EXPECT_EQ(typeInto(QStringLiteral("buy ["), QStringLiteral("]")),
            R"([{"insert":"buy "},{"insert":"☐","attributes":{"inline_checkbox":4}}])");
  EXPECT_EQ(typeInto(QStringLiteral("buy [x"), QStringLiteral("]")),
            R"([{"insert":"buy "},{"insert":"☑","attributes":{"inline_checkbox":4}}])");
  // A bracket at the very start of the block stays text, and so does one in a Markdown note, as
  // the next check shows.
  EXPECT_EQ(typeInto(QStringLiteral("["), QStringLiteral("]")), R"([{"insert":"[]"}])");
  EXPECT_EQ(typeInto(QStringLiteral("buy ["), QStringLiteral("]"), true), R"([{"insert":"buy []"}])");
  EXPECT_EQ(typeInto(QStringLiteral("see www.example.com."), QStringLiteral(" ")),
            R"([{"insert":"see "},{"insert":"www.example.com","attributes":{"href":"https://www.example.com"}},{"insert":". "}])");
  // A scheme in capitals is recognised, and the href keeps it as typed.
  EXPECT_EQ(typeInto(QStringLiteral("HTTPS://x.nl"), QStringLiteral(" ")),
            R"([{"insert":"HTTPS://x.nl","attributes":{"href":"HTTPS://x.nl"}},{"insert":" "}])");
  // A host of one word is not turned into a link, even with a scheme in front.
  EXPECT_EQ(typeInto(QStringLiteral("https://localhost"), QStringLiteral(" ")), R"([{"insert":"https://localhost "}])");
  // "Right before the caret" is the end of the text: a line break before the caret is not passed
  // over (a "$" would match before it).
  EXPECT_EQ(typeInto(QStringLiteral("buy [\n"), QStringLiteral("]")), R"([{"insert":"buy [\n]"}])");
  EXPECT_EQ(typeInto(QStringLiteral("see www.example.com\n"), QStringLiteral(" ")), R"([{"insert":"see www.example.com\n "}])");
  // Inside a code block every shortcut is off: the characters go in as typed.
  EXPECT_EQ(typeInto(QStringLiteral("a ["), QStringLiteral("]"), false, codeBlockNode(Delta().insert(QStringLiteral("a [")))),
            R"([{"insert":"a []"}])");
}

TEST(ShortcutSet, KeypadNavigationMatchesEffectiveBindings) {
  const CommandShortcutEvents commands = noteEditorCommands(standardCommandShortcutEvents());
  // Without text the key 8 acts as the up arrow and finds the page's own caret command, because
  // the lookup goes through the list that is passed in and not through a fixed table.
  EXPECT_TRUE(matchNumpadNav({Qt::Key_8, std::nullopt}, commands).contains(moveCaretUpVisualCommand()));
  EXPECT_TRUE(matchNumpadNav({Qt::Key_8, QStringLiteral("8")}, commands).isEmpty());  // Num Lock on
  EXPECT_TRUE(matchNumpadNav({Qt::Key_8, std::nullopt, false, false, true}, commands).isEmpty());  // Alt
  // The fourth field is Shift, so the key 7 looks for what is bound to Shift+Home.
  const CommandShortcutEvents home = matchNumpadNav({Qt::Key_7, std::nullopt, false, true}, commands);
  // The loop below would pass without checking anything if the list were empty.
  ASSERT_FALSE(home.isEmpty());
  for (const CommandShortcutEventPtr &command : home) EXPECT_TRUE(command->command().contains(QStringLiteral("shift+home")));
  // Which command Shift+Home stands for depends on the platform: selecting to the line's start is
  // expected only where Apple's key conventions do not apply.
  EXPECT_EQ(home.contains(selectToLineStartCommand()), !kAppleKeyConventions);
}
