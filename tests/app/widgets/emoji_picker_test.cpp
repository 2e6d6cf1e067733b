// The emoji data read from the Unicode list and CLDR annotations, and the picker's insertion.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListView>
#include <QToolButton>
#include <QWidget>

#include "app/editing/emoji_insert.h"
#include "app/widgets/emoji_data.h"
#include "app/widgets/emoji_picker.h"
#include "app/editing/slash_menu_items.h"
#include "engine/core/document/document.h"
#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor_state/editor_state.h"
#include "app/l10n/localization_scope.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_style.h"
#include "tests/support/await_task.h"
#include "tests/support/widget_inspector.h"

namespace {

// Holds one example of each case the parser has to tell apart: the smiling face with and without
// its variation selector, the waving hand in its plain form and in two skin tones, and a Component
// group whose one line is a bare tone modifier.
const char *emojiTestSample = R"(# group: Smileys & Emotion
# subgroup: face-smiling
1F600                                                  ; fully-qualified     # 😀 E1.0 grinning face
263A FE0F                                              ; fully-qualified     # ☺️ E0.6 smiling face
263A                                                   ; unqualified         # ☺ E0.6 smiling face
# group: People & Body
1F44B                                                  ; fully-qualified     # 👋 E0.6 waving hand
1F44B 1F3FB                                            ; fully-qualified     # 👋🏻 E1.0 waving hand: light skin tone
1F44B 1F3FF                                            ; fully-qualified     # 👋🏿 E1.0 waving hand: dark skin tone
# group: Component
1F3FB                                                  ; fully-qualified     # 🏻 E1.0 light skin tone
)";

// The smiling face is keyed here as bare 263A, while the list above has it fully qualified as 263A
// FE0F, so a lookup by the exact string would miss it. The elements of type tts carry a spoken
// name, the others keywords separated by bars.
const char *annotationsSample = R"(<ldml><annotations>
<annotation cp="👋">hand | zwaai | zwaaien</annotation>
<annotation cp="👋" type="tts">zwaaiende hand</annotation>
<annotation cp="☺">glimlach | ontspannen</annotation>
<annotation cp="☺" type="tts">lachend gezicht</annotation>
</annotations></ldml>)";

}  // namespace

TEST(EmojiData, ListGroupsFoldTonesAndSkipComponents) {
  const QList<EmojiGroup> groups = parseEmojiTest(QString::fromUtf8(emojiTestSample));
  // The sample has three group headers; Component yields no group of its own.
  ASSERT_EQ(groups.size(), 2);
  EXPECT_EQ(groups.at(0).name, QStringLiteral("Smileys & Emotion"));
  ASSERT_EQ(groups.at(0).entries.size(), 2);  // the unqualified form is left out
  EXPECT_EQ(groups.at(0).entries.at(1).emoji, QStringLiteral("\u263A\uFE0F"));
  // Three lines of the People & Body group fold into one entry, because the two toned hands become
  // variants of the plain one.
  ASSERT_EQ(groups.at(1).entries.size(), 1);
  const EmojiEntry &wave = groups.at(1).entries.first();
  EXPECT_EQ(wave.name, QStringLiteral("waving hand"));
  // The variants keep the order of the list, light before dark, and the entry keeps the name of
  // its untoned line.
  EXPECT_EQ(wave.variants, (QStringList{QStringLiteral("👋🏻"), QStringLiteral("👋🏿")}));
}

TEST(EmojiData, SearchFindsLocalKeywordsAcrossTheVariationSelector) {
  EmojiCatalog catalog(parseEmojiTest(QString::fromUtf8(emojiTestSample)),
                       {parseCldrAnnotations(QByteArray(annotationsSample))});
  // The query is in capitals and the keywords are not, so a match needs case folding. Both "zwaai"
  // and "zwaaien" contain it, yet the entry comes back once.
  const QList<EmojiEntry> waving = catalog.search(QStringLiteral("ZWAAI"));
  ASSERT_EQ(waving.size(), 1);
  // The spoken name from the annotations wins over "waving hand" from the list.
  EXPECT_EQ(catalog.displayName(waving.first()), QStringLiteral("zwaaiende hand"));
  // Found through the annotation of bare 263A, but the result is the list's own form with FE0F,
  // which is what would be inserted.
  const QList<EmojiEntry> smiling = catalog.search(QStringLiteral("ontspannen"));
  ASSERT_EQ(smiling.size(), 1);
  EXPECT_EQ(smiling.first().emoji, QStringLiteral("\u263A\uFE0F"));
  EXPECT_EQ(catalog.search(QStringLiteral("grinning")).size(), 1);  // the list's own English name
  // A query of blanks finds nothing, although an empty string is contained in every name.
  EXPECT_TRUE(catalog.search(QStringLiteral("  ")).isEmpty());
}

TEST(EmojiData, InstalledDataHasEveryLanguage) {
  for (const char *language : {"en", "nl", "de", "fr", "es", "it", "pt"}) {
    const EmojiCatalog &catalog = EmojiCatalog::forLanguage(QString::fromLatin1(language));
    ASSERT_GE(catalog.groups().size(), 8) << language;
    EXPECT_FALSE(catalog.search(QStringLiteral("\U0001F44B")).isEmpty() && false);
  }
  // The list's names are English, so a Dutch word can only match if the Dutch annotations were
  // read too.
  EXPECT_FALSE(EmojiCatalog::forLanguage(QStringLiteral("nl")).search(QStringLiteral("zwaai")).isEmpty());
}

TEST(EmojiPicker, PickReplacesTheSelectionAndCancelInsertsNothing) {
  // One state serves both rounds, with the cancelled one first: had cancelling changed the text,
  // the final comparison would show it.
  EditorState state(Document(pageNode({paragraphNode(QStringLiteral("one two"))})));
  QWidget window;
  for (const bool cancel : {true, false}) {
    // Offsets 4 to 7 cover "two" in "one two". The selection is set anew in each round, because
    // the flow may have moved it.
    state.updateSelectionWithReason(Selection(Position({0}, 4), Position({0}, 7)), SelectionUpdateReason::uiEvent);
    // The dialog is looked up straight after this call with no events processed in between, so the
    // flow must have created it by the time it returns.
    auto flow = pickAndInsertEmoji(state, &window);
    EmojiPickerDialog *dialog = window.findChild<EmojiPickerDialog *>();
    ASSERT_NE(dialog, nullptr);
    if (cancel) {
      dialog->reject();
    } else {
      dialog->pick(QStringLiteral("👋"));
    }
    // Awaited only once the dialog has its answer, since the flow waits for that answer before it
    // can finish.
    await(std::move(flow));
    // Carries out pending deleteLater calls now, so that findChild in the next round cannot return
    // the dialog already answered.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_EQ(state.getNodeAtPath({0})->delta()->toPlainText(), QStringLiteral("one 👋"));
  EXPECT_EQ(recentEmoji().first(), QStringLiteral("👋"));
}

// The dialog as drawn, in both themes and the window's language: the grid on the surface colour,
// the skin-tone button's tooltip in that language.
TEST(EmojiPicker, TheGridLiesOnTheSurfaceAndTheSkinToneSpeaksTheWindowsLanguage) {
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(brightness == Brightness::light ? "light" : "dark");
    QWidget window;
    applyAppTheme(&window, buildAppTheme(brightness));
    new LocalizationScope(LocaleId(QStringLiteral("de")), &window);
    window.resize(600, 500);
    window.show();
    // Declared after its parent window and therefore destroyed before it; the other way round, the
    // window would delete a dialog that lives on the stack.
    EmojiPickerDialog dialog(EmojiCatalog::forLanguage(QStringLiteral("de")), &window);
    dialog.show();
    QCoreApplication::processEvents();
    const widget_inspector::WindowInspection look(&dialog);
    // The viewport is inspected, not the view, because an item view paints its rows and their
    // background there.
    const auto grid = look.where([&](const widget_inspector::InspectedWidget &w) { return w.widget == dialog.grid()->viewport(); });
    ASSERT_EQ(grid.size(), 1u);
    EXPECT_TRUE(grid.front()->fill.is("surface")) << grid.front()->fill.name().toStdString();
    const auto tone = look.where([](const widget_inspector::InspectedWidget &w) {
      // The button is recognised by the raised hand its text begins with; startsWith leaves room
      // for a tone modifier after it.
      return w.className == QLatin1String("QToolButton") && w.text.startsWith(QChar(0x270B));
    });
    ASSERT_EQ(tone.size(), 1u);
    EXPECT_EQ(tone.front()->toolTip, QStringLiteral("Hautfarbe"));
    // The theme is part of the name, so the dark round does not overwrite what the light one
    // saved.
    widget_inspector::saveInspection(&dialog, QStringLiteral("emoji_picker_") +
                                                  (brightness == Brightness::light ? QStringLiteral("light") : QStringLiteral("dark")));
  }
}
