// The buttons painted on the blocks of a note in the home window, as a person meets them: what
// their tooltips say in English and in German, and what a click on them does (the location's map
// button and alignment bar, the picture's alignment bar, the preview bar of an attachment, the
// sub-item counter of a board).
#include <gtest/gtest.h>

#include <QDialog>

#include "app/blocks/attachment_block.h"
#include "app/blocks/board_block.h"
#include "app/blocks/location_block.h"
#include "app/l10n/localization_scope.h"
#include "app/location/location_coords.h"
#include "engine/editor/block_component/base_component/block_component_renderer.h"
#include "engine/editor/block_component/base_component/block_view_registry.h"
#include "engine/editor/link/editor_launch_url.h"
#include "tests/app/shell/home_window.h"

namespace block_controls_window_test {

using home_window::chooseFromPopupMenu;
using home_window::HomeWindow;
using home_window::pngOf;
using home_window::pointerTo;
using home_window::tipsAcross;

// The links the note asks to open while it lives.
struct LaunchedLinks {
  QStringList links;
  LaunchedLinks() {
    editorLaunchUrl() = [this](const QString &link) {
      links << link;
      return true;
    };
  }
  ~LaunchedLinks() { editorLaunchUrl() = nullptr; }
};

template <typename View>
View *viewOf(HomeWindow &w, const QString &type) {
  const NodePtr node = w.blockOf(type);
  return node ? dynamic_cast<View *>(w.state().renderer()->viewRegistry().viewOf(*node)) : nullptr;
}

Json noteOf(const Json &block) {
  return Json{{"document",
               {{"type", "page"},
                {"children", Json::array({Json::parse(R"({"type":"paragraph","data":{"delta":[{"insert":"Above"}]}})"), block,
                                          Json::parse(R"({"type":"paragraph","data":{"delta":[]}})")})}}}};
}

struct Language {
  const char *code;
  // The texts expected in this language, by what they name.
  QMap<QString, QString> texts;
};

// The card's map button opens the place on the web map; the card's buttons name what they do.
TEST(BlockControlsWindow, LocationCardOpensTheMapAndItsButtonsSayWhatTheyDo) {
  HomeWindow w;
  LaunchedLinks launched;
  w.openNoteWith(noteOf(Json::parse(R"({"type":"location","data":{"lat":52.379189,"lon":4.899431,"label":"Dam"}})")));
  const QList<Language> languages{
      {"en", {{"map", "Open in map"}, {"left", "Align left"}, {"center", "Center"}, {"right", "Align right"}}},
      {"de", {{"map", "In Karte öffnen"}, {"left", "Linksbündig"}, {"center", "Zentriert"}, {"right", "Rechtsbündig"}}},
  };
  for (const Language &language : languages) {
    SCOPED_TRACE(language.code);
    LocalizationScope scope(LocaleId(QString::fromLatin1(language.code)), w.shell.get());
    LocationBlockWidget *card = viewOf<LocationBlockWidget>(w, QStringLiteral("location"));
    ASSERT_NE(card, nullptr);
    pointerTo(w, card->mapToGlobal(card->card().center()));
    ASSERT_TRUE(card->controlsShown());
    const QMap<QString, QPointF> tips = tipsAcross(w, QRectF(card->mapToGlobal(card->card().topLeft()), QSizeF(card->card().width(), 56)));
    EXPECT_TRUE(tips.contains(language.texts["map"])) << QStringList(tips.keys()).join(u'|').toStdString();
    // Each alignment button carries its own tooltip.
    for (const char *value : BlockCardControls::values) {
      const QString expected = language.texts[QString::fromLatin1(value)];
      ASSERT_TRUE(tips.contains(expected)) << value << ": " << QStringList(tips.keys()).join(u'|').toStdString();
      EXPECT_EQ(card->controls().alignAt(card->mapFromGlobal(tips[expected])), QString::fromLatin1(value));
    }
    EXPECT_TRUE(card->openButton().contains(card->mapFromGlobal(tips[language.texts["map"]])));
  }

  LocationBlockWidget *card = viewOf<LocationBlockWidget>(w, QStringLiteral("location"));
  const QPointF button = card->mapToGlobal(card->openButton().center());
  pointerTo(w, button);
  QTest::mouseClick(w.viewport(), Qt::LeftButton, {}, button.toPoint());
  w.frame();
  EXPECT_EQ(launched.links, QStringList{locationUrl(52.379189, 4.899431)});
  // The button opens the map and nothing else: no dialog to edit the place.
  for (QDialog *dialog : w.shell->findChildren<QDialog *>()) EXPECT_FALSE(dialog->isVisible());
}

// The picture's alignment bar says "Links", "Midden" and "Rechts" in every language, and its
// middle button centres the picture.
TEST(BlockControlsWindow, PictureAlignmentButtonsHaveTheirFixedTooltips) {
  HomeWindow w;
  w.newNote(QStringLiteral("Hi"));
  w.picker.answer = QList<PickedFile>{{QStringLiteral("photo.png"), QStringLiteral("/picked/photo.png"), pngOf(240, 160)}};
  w.clickActionBar("attachFile");
  ASSERT_TRUE(w.until([&] {
    const auto *view = viewOf<AttachmentBlockWidget>(w, QStringLiteral("attachment"));
    return view && view->shown() == AttachmentBlockWidget::Shown::picture;
  }));
  // The note eases the caret below the new block into view on its clock: let that end first.
  w.world.clock.advance(1000);
  w.frame();
  for (const char *code : {"en", "de"}) {
    SCOPED_TRACE(code);
    LocalizationScope scope(LocaleId(QString::fromLatin1(code)), w.shell.get());
    AttachmentBlockWidget *picture = viewOf<AttachmentBlockWidget>(w, QStringLiteral("attachment"));
    pointerTo(w, picture->mapToGlobal(picture->pictureRect().center()));
    ASSERT_TRUE(picture->controlsShown());
    const QMap<QString, QPointF> tips =
        tipsAcross(w, QRectF(picture->mapToGlobal(picture->pictureRect().topLeft()), QSizeF(110, 44)));
    const QMap<QString, QString> expected{{"left", "Links"}, {"center", "Midden"}, {"right", "Rechts"}};
    for (const auto &[value, tip] : expected.asKeyValueRange()) {
      ASSERT_TRUE(tips.contains(tip)) << tip.toStdString() << " among " << QStringList(tips.keys()).join(u'|').toStdString();
      EXPECT_EQ(picture->controls().alignAt(picture->mapFromGlobal(tips[tip])), value);
    }
    if (QLatin1String(code) == QLatin1String("de")) {
      QTest::mouseClick(w.viewport(), Qt::LeftButton, {}, tips[QStringLiteral("Midden")].toPoint());
      EXPECT_EQ(w.dataOf(QStringLiteral("attachment")).value("align", ""), "center");
    }
  }
}

// A text file shown inline carries a bar with three buttons: open, download and the block's
// actions, which open the block menu for the attachment.
TEST(BlockControlsWindow, PreviewBarButtonsNameTheirActionsAndTheThirdOpensTheBlockMenu) {
  HomeWindow w;
  LaunchedLinks launched;
  w.newNote(QStringLiteral("Hi"));
  w.picker.answer = QList<PickedFile>{{QStringLiteral("notes.txt"), QStringLiteral("/picked/notes.txt"),
                                       QByteArray("first line\nsecond line\n")}};
  w.clickActionBar("attachFile");
  ASSERT_TRUE(w.until([&] {
    const auto *view = viewOf<AttachmentBlockWidget>(w, QStringLiteral("attachment"));
    return view && view->shown() == AttachmentBlockWidget::Shown::preview;
  }));
  w.world.clock.advance(1000);
  w.frame();
  const QList<Language> languages{
      {"en", {{"open", "Open in a new tab"}, {"download", "Download"}, {"actions", "Actions"}}},
      {"de", {{"open", "In einem neuen Tab öffnen"}, {"download", "Herunterladen"}, {"actions", "Aktionen"}}},
  };
  QMap<QString, QPointF> english;
  for (const Language &language : languages) {
    SCOPED_TRACE(language.code);
    LocalizationScope scope(LocaleId(QString::fromLatin1(language.code)), w.shell.get());
    AttachmentBlockWidget *preview = viewOf<AttachmentBlockWidget>(w, QStringLiteral("attachment"));
    const QRectF bar = preview->content().adjusted(0, 0, 0, 32 - preview->content().height());
    const QMap<QString, QPointF> tips = tipsAcross(w, QRectF(preview->mapToGlobal(bar.topLeft()), bar.size()), 4);
    for (const QString &what : {QStringLiteral("open"), QStringLiteral("download"), QStringLiteral("actions")})
      EXPECT_TRUE(tips.contains(language.texts[what])) << what.toStdString() << " among " << QStringList(tips.keys()).join(u'|').toStdString();
    if (QLatin1String(language.code) == QLatin1String("en")) english = tips;
  }
  ASSERT_TRUE(english.contains(QStringLiteral("Actions")));
  // The buttons stand in the order open, download, actions, at the bar's right end.
  EXPECT_LT(english[QStringLiteral("Open in a new tab")].x(), english[QStringLiteral("Download")].x());
  EXPECT_LT(english[QStringLiteral("Download")].x(), english[QStringLiteral("Actions")].x());

  // The first opens the file.
  QTest::mouseClick(w.viewport(), Qt::LeftButton, {}, english[QStringLiteral("Open in a new tab")].toPoint());
  ASSERT_TRUE(w.until([&] { return !launched.links.isEmpty(); }));
  EXPECT_TRUE(launched.links.first().contains(QString::fromStdString(w.dataOf(QStringLiteral("attachment")).value("storage_path", ""))))
      << launched.links.first().toStdString();

  // The third opens the block menu of the attachment: "Duplicate" makes a second one after it.
  const QPointF actions = english[QStringLiteral("Actions")];
  chooseFromPopupMenu(w, QStringLiteral("Duplicate"), [&] {
    pointerTo(w, actions);
    QTest::mouseClick(w.viewport(), Qt::LeftButton, {}, actions.toPoint());
  });
  int attachments = 0;
  for (const NodePtr &child : w.state().document().root()->children())
    if (child->type() == QLatin1String("attachment")) ++attachments;
  EXPECT_EQ(attachments, 2);
}

// The counter of an item's sub-items tells in its tooltip how many are done of how many, in
// Dutch as all the board's texts; a click opens the sub-items.
TEST(BlockControlsWindow, BoardSubItemCounterTellsHowManyAreDone) {
  HomeWindow w;
  w.openNoteWith(noteOf(Json::parse(R"({"type":"board","data":{"view":"list","collapsed":false,"name":"Sprint",
      "stages":[{"id":"s1","name":"Open"}],"labels":[],
      "items":[{"id":"i1","text":"Write","stageId":"s1","order":0,"subItems":[
        {"id":"a","text":"One","done":true},{"id":"b","text":"Two","done":true},{"id":"c","text":"Three","done":false}]}]}})")));
  for (const char *code : {"en", "de"}) {
    SCOPED_TRACE(code);
    LocalizationScope scope(LocaleId(QString::fromLatin1(code)), w.shell.get());
    BoardBlockWidget *board = viewOf<BoardBlockWidget>(w, QStringLiteral("board"));
    ASSERT_NE(board, nullptr);
    const BoardBlockWidget::Spot *chip = board->spot(BoardBlockWidget::Part::itemSubChip, QStringLiteral("i1"));
    ASSERT_NE(chip, nullptr);
    const QMap<QString, QPointF> tips = tipsAcross(w, QRectF(board->mapToGlobal(chip->rect.topLeft()), chip->rect.size()), 2);
    EXPECT_EQ(QStringList(tips.keys()), QStringList{QStringLiteral("Subtaken: 2 van 3")});
  }
  BoardBlockWidget *board = viewOf<BoardBlockWidget>(w, QStringLiteral("board"));
  const QPointF at = board->mapToGlobal(board->spot(BoardBlockWidget::Part::itemSubChip, QStringLiteral("i1"))->rect.center());
  pointerTo(w, at);
  QTest::mouseClick(w.viewport(), Qt::LeftButton, {}, at.toPoint());
  w.frame();
  EXPECT_NE(viewOf<BoardBlockWidget>(w, QStringLiteral("board"))->spot(BoardBlockWidget::Part::subText, QStringLiteral("i1")), nullptr);
}

}  // namespace block_controls_window_test
