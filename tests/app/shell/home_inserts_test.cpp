// Inserting content in the home window as a person does: slash entries typed through the slash
// menu, the action bar's buttons and Ctrl+V, each answering its dialog or picker; and a board
// edited in place, copied from the block menu and an item deletion undone from its message.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QDialogButtonBox>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include "app/blocks/board_block.h"
#include "app/blocks/location_editor_dialog.h"
#include "app/blocks/math_editor_dialog.h"
#include "app/blocks/spreadsheet_block.h"
#include "app/blocks/spreadsheet_toolbar.h"
#include "app/data/notes_repo.h"
#include "app/data/date_time_format.h"
#include "app/editing/date_time_insert.h"
#include "app/widgets/color_picker_dialog.h"
#include "app/widgets/emoji_picker.h"
#include "app/editing/format_dialogs.h"
#include "app/page/editor_format_bar.h"
#include "app/page/page_builders.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/l10n/lookup_app_localizations.h"
#include "engine/l10n/locale_id.h"
#include "engine/editor/block_component/table/table_block_component.h"
#include "engine/editor/block_component/table/table_node.h"
#include "app/editing/slash_menu_overlay.h"
#include "app/page/editor_page.h"
#include "app/shell/editor_pane.h"
#include "app/shell/home_shell.h"
#include "app/shell/shell_controller.h"
#include "app/shell/shell_repo.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_style.h"
#include "engine/core/location/selection.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/editor_state/editor_state.h"
#include "engine/editor/clipboard/tessel_clipboard.h"
#include "engine/toolkit_ext/overlay/overlay.h"
#include "engine/toolkit_ext/overlay/root_overlay.h"
#include "engine/editor/block_component/base_component/block_component_renderer.h"
#include "engine/editor/block_component/base_component/block_view.h"
#include "tests/app/shell/app_world.h"
#include "tests/app/shell/home_window.h"
#include "tests/support/settle.h"
#include "tests/support/fake_clipboard.h"
#include "tests/support/fake_file_picker.h"
#include "tests/support/menu_inspection.h"

namespace home_inserts_test {

using home_window::chooseFromPopupMenu;
using home_window::HomeWindow;
using home_window::pointerTo;
using home_window::tinyPng;

void pressSave(QDialog *dialog) {
  auto *buttons = dialog->findChild<QDialogButtonBox *>();
  ASSERT_NE(buttons, nullptr);
  for (QAbstractButton *b : buttons->buttons())
    if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole) QTest::mouseClick(b, Qt::LeftButton);
}

struct InsertRow {
  const char *name;
  // What the person does in the note (the caret is in a paragraph that holds "Hi").
  std::function<void(HomeWindow &)> act;
  // What must hold afterwards.
  std::function<void(HomeWindow &)> check;
};

std::function<void(HomeWindow &)> pickFile(const QString &name, QByteArray bytes) {
  return [name, bytes](HomeWindow &w) {
    w.picker.answer = QList<PickedFile>{{name, QStringLiteral("/picked/") + name, bytes}};
  };
}

void expectAttachment(HomeWindow &w, const char *fileName, const char *mime, qint64 size) {
  ASSERT_TRUE(w.until([&] { return w.blockOf(QStringLiteral("attachment")) != nullptr; })) << fileName;
  const Json data = w.dataOf(QStringLiteral("attachment"));
  EXPECT_EQ(data.value("file_name", ""), fileName);
  EXPECT_EQ(data.value("mime", ""), mime);
  EXPECT_EQ(data.value("size_bytes", 0), size);
  EXPECT_FALSE(data.value("storage_path", "").empty());
  EXPECT_TRUE(w.until([&] { return w.message() == QStringLiteral("Attachment added."); })) << w.message().toStdString();
}

// Searches the emoji picker and clicks the first result; the shell remembers which it was.
void pickFirstEmoji(HomeWindow &w) {
  EmojiPickerDialog *dialog = w.openDialog<EmojiPickerDialog>();
  ASSERT_NE(dialog, nullptr);
  QTest::keyClicks(dialog->searchField(), QStringLiteral("cat"));
  ASSERT_TRUE(w.until([&] { return dialog->grid()->model()->rowCount() > 0; }));
  const QModelIndex first = dialog->grid()->model()->index(0, 0);
  w.shell->setProperty("emoji", first.data(Qt::UserRole));
  QTest::mouseClick(dialog->grid()->viewport(), Qt::LeftButton, {}, dialog->grid()->visualRect(first).center());
}

void expectEmojiAfterHi(HomeWindow &w) {
  const QString emoji = w.shell->property("emoji").toString();
  ASSERT_FALSE(emoji.isEmpty());
  const auto firstText = [&] { return w.state().document().root()->children().first()->delta()->toPlainText(); };
  EXPECT_TRUE(w.until([&] { return firstText() == QStringLiteral("Hi") + emoji; })) << firstText().toStdString();
}

TEST(HomeWindowInserts, EveryInsertEntryAnswersItsDialogOrPickerAndInsertsItsBlock) {
  const QByteArray png = tinyPng();
  const QList<InsertRow> rows{
      {"slash Formula: the formula dialog opens and its answer is stored",
       [](HomeWindow &w) {
         w.slash(QStringLiteral("formule"));
         MathEditorDialog *dialog = w.openDialog<MathEditorDialog>();
         ASSERT_NE(dialog, nullptr);
         QTest::keyClicks(dialog->field(), QStringLiteral("x^2"));
         pressSave(dialog);
       },
       [](HomeWindow &w) {
         ASSERT_TRUE(w.until([&] { return w.dataOf(QStringLiteral("math")).value("formula", "") == "x^2"; }));
       }},
      {"slash Location: the location dialog opens and its point is stored",
       [](HomeWindow &w) {
         w.slash(QStringLiteral("locatie"));
         LocationEditorDialog *dialog = w.openDialog<LocationEditorDialog>();
         ASSERT_NE(dialog, nullptr);
         QTest::keyClicks(dialog->coordsField(), QStringLiteral("52.379189, 4.899431"));
         QTest::keyClicks(dialog->labelField(), QStringLiteral("Dam"));
         pressSave(dialog);
       },
       [](HomeWindow &w) {
         ASSERT_TRUE(w.until([&] { return w.blockOf(QStringLiteral("location")) != nullptr; }));
         const Json data = w.dataOf(QStringLiteral("location"));
         EXPECT_DOUBLE_EQ(data.value("lat", 0.0), 52.379189);
         EXPECT_DOUBLE_EQ(data.value("lon", 0.0), 4.899431);
         EXPECT_EQ(data.value("label", ""), "Dam");
       }},
      {"slash Diagram: the sample source goes in and stays shown when rendering fails",
       [](HomeWindow &w) {
         // Whether or not this machine has the renderer, this row's rendering fails.
         w.world.backend.failRoute("POST", QStringLiteral("/functions/v1/mermaid-render"), 501, Json(), 100);
         w.slash(QStringLiteral("mermaid"));
       },
       [](HomeWindow &w) {
         ASSERT_TRUE(w.until([&] { return w.blockOf(QStringLiteral("code")) != nullptr; }));
         const NodePtr code = w.blockOf(QStringLiteral("code"));
         EXPECT_EQ(code->attributes().value("language", ""), "mermaid");
         EXPECT_EQ(code->delta()->toPlainText(), QStringLiteral("graph TD\n  A[Start] --> B[Eind]"));
         // The renderer answers nothing here: the block keeps its source and caches no picture.
         w.world.clock.advance(800);
         w.frame();
         EXPECT_FALSE(w.blockOf(QStringLiteral("code"))->attributes().contains("mermaid_svg"));
         EXPECT_GT(w.state().renderer()->viewRegistry().viewOf(*code)->height(), 40);
         w.world.backend.clearFaults();
       }},
      {"slash Attachment: the picked file is attached", pickFile(QStringLiteral("notes.txt"), "twelve bytes"),
       [](HomeWindow &w) {
         expectAttachment(w, "notes.txt", "text/plain", 12);
         EXPECT_TRUE(w.picker.askedExtensions.isEmpty()) << "any file";
       }},
      {"slash Image: the picked picture is attached", pickFile(QStringLiteral("photo.png"), png),
       [png](HomeWindow &w) {
         expectAttachment(w, "photo.png", "image/png", png.size());
         EXPECT_TRUE(w.picker.askedExtensions.contains(QStringLiteral("png")) &&
                     w.picker.askedExtensions.contains(QStringLiteral("jpg")) &&
                     !w.picker.askedExtensions.contains(QStringLiteral("txt")))
             << "the picture types: " << w.picker.askedExtensions.join(u' ').toStdString();
       }},
      {"slash Paste image: the clipboard's picture is attached",
       [png](HomeWindow &w) {
         w.clipboard.fake->formats.insert(QStringLiteral("image/png"), png);
         w.slash(QStringLiteral("klembord"));
       },
       [png](HomeWindow &w) { expectAttachment(w, "plakplaatje.png", "image/png", png.size()); }},
      {"slash Paste image without a picture tells so and inserts nothing",
       [](HomeWindow &w) { w.slash(QStringLiteral("klembord")); },
       [](HomeWindow &w) {
         EXPECT_TRUE(w.until([&] { return w.message() == QStringLiteral("No image on the clipboard."); }));
         EXPECT_EQ(w.blockOf(QStringLiteral("attachment")), nullptr);
       }},
      {"Ctrl+V with only a picture on the clipboard attaches it",
       [png](HomeWindow &w) {
         w.clipboard.fake->formats.insert(QStringLiteral("image/png"), png);
         QTest::keyClick(w.page()->editor(), Qt::Key_V, Qt::ControlModifier);
       },
       [png](HomeWindow &w) { expectAttachment(w, "plakplaatje.png", "image/png", png.size()); }},
      {"action bar Attach: the picked file is attached",
       [](HomeWindow &w) {
         w.picker.answer = QList<PickedFile>{{QStringLiteral("plan.pdf"), QStringLiteral("/picked/plan.pdf"), QByteArray("%PDF")}};
         w.clickActionBar("attachFile");
       },
       [](HomeWindow &w) { expectAttachment(w, "plan.pdf", "application/pdf", 4); }},
      {"action bar Attach: a failing picker is told and nothing is inserted",
       [](HomeWindow &w) {
         w.picker.failure = QStringLiteral("no access");
         w.clickActionBar("attachFile");
       },
       [](HomeWindow &w) {
         EXPECT_TRUE(w.until([&] { return w.message() == QStringLiteral("Couldn't pick attachment: no access"); }))
             << w.message().toStdString();
         EXPECT_EQ(w.blockOf(QStringLiteral("attachment")), nullptr);
       }},
      {"action bar Emoji: the picked emoji goes in at the caret",
       [](HomeWindow &w) {
         w.clickActionBar("insertEmoji");
         pickFirstEmoji(w);
       },
       expectEmojiAfterHi},
      {"slash Emoji: the picked emoji goes in at the caret",
       [](HomeWindow &w) {
         w.slash(QStringLiteral("emoji"));
         pickFirstEmoji(w);
       },
       expectEmojiAfterHi},
  };
  HomeWindow w;
  for (const InsertRow &row : rows) {
    SCOPED_TRACE(row.name);
    w.picker = FakeFilePicker();
    w.clipboard.fake->value.reset();
    w.clipboard.fake->formats.clear();
    w.newNote(QStringLiteral("Hi"));
    // Rows that only prepare the picker go on through the slash entry of their file kind.
    row.act(w);
    const QString name = QString::fromUtf8(row.name);
    if (name.startsWith(QStringLiteral("slash Attachment"))) w.slash(QStringLiteral("bijlage"));
    if (name.startsWith(QStringLiteral("slash Image"))) w.slash(QStringLiteral("img"));
    row.check(w);
    if (name.contains(QStringLiteral("Attach")) || name.contains(QStringLiteral("Image:"))) {
      EXPECT_EQ(w.picker.opened, 1);
    }
  }
}

// The pinned format bar's emoji, format and table-cell colour entries, clicked as a person does.
TEST(HomeWindowInserts, PinnedBarEmojiFormatAndCellColourDoWhatTheySay) {
  HomeWindow w;
  w.newNote(QStringLiteral("Hi"));
  EditorFormatBar *bar = w.shell->editorPane()->formatBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->isVisible()) << "the bar is pinned by default";
  QToolButton *emoji = nullptr;
  for (QToolButton *b : bar->buttons())
    if (b->toolTip() == viewTexts(nullptr).insertEmoji()) emoji = b;
  ASSERT_NE(emoji, nullptr);
  w.clickButton(emoji);
  pickFirstEmoji(w);
  expectEmojiAfterHi(w);

  // The format item opens the format dialog for the selected text.
  w.state().updateSelectionWithReason(Selection::single(Path{0}, 0, 2), SelectionUpdateReason::uiEvent);
  w.frame();
  auto *format = qobject_cast<QAbstractButton *>(bar->toolbarItemView(QStringLiteral("editor.format_popup")));
  ASSERT_NE(format, nullptr);
  // Under the pointer the bar's own buttons light up their pill; an engine item stays transparent.
  for (QAbstractButton *button : {static_cast<QAbstractButton *>(emoji), format}) {
    const QImage resting = button->grab().toImage();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(button, &enter);
    EXPECT_EQ(button->grab().toImage() != resting, button == emoji) << "hover look of " << button->toolTip().toStdString();
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
  }
  w.clickButton(format);
  FormatDialog *dialog = w.openDialog<FormatDialog>();
  ASSERT_NE(dialog, nullptr);
  dialog->reject();
  w.frame();

  // The table-cell colour entry stands only in engine table cells; the window's tables are its own
  // (an engine table becomes one on open), whose cells carry their colour menu themselves.
  const Json table = TableNode::fromList({{QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("c"), QStringLiteral("d")}})
                         .node->toJson();
  w.openNoteWith(Json{{"document", {{"type", "page"}, {"children", Json::array({table})}}}});
  bar = w.shell->editorPane()->formatBar();  // every note page has a bar of its own
  ASSERT_NE(bar, nullptr);
  const NodePtr cell = w.blockOf(QStringLiteral("marl_table"))->children()[0];
  w.page()->editor()->setFocus();
  w.state().updateSelectionWithReason(Selection::collapsed(Position(cell->children()[0]->path(), 0)),
                                      SelectionUpdateReason::uiEvent);
  w.frame();
  EXPECT_EQ(bar->toolbarItemView(QStringLiteral("editor.table_cell_color")), nullptr);
}

// Keys go where the keyboard focus is, as they do for a person: when the slash menu closes because
// nothing matches what was typed after "/", the next keys still reach the note.
TEST(HomeWindowInserts, TypingOnAfterTheSlashMenuClosesKeepsEveryKey) {
  HomeWindow w;
  w.newNote(QStringLiteral("abc "));
  auto typeAtFocus = [&](const QString &text) {
    for (const QChar c : text) {
      QWidget *focus = QApplication::focusWidget();
      ASSERT_NE(focus, nullptr) << "no widget has the keyboard before " << QString(c).toStdString();
      QTest::keyClicks(focus, QString(c));
      w.frame();
    }
  };
  w.shell->activateWindow();
  w.page()->editor()->setFocus();
  w.frame();
  typeAtFocus(QStringLiteral("/"));
  ASSERT_TRUE(w.until([] { return openSlashMenuCard() != nullptr; }));
  typeAtFocus(QStringLiteral("xyz"));
  EXPECT_EQ(openSlashMenuCard(), nullptr);
  typeAtFocus(QStringLiteral(" more"));
  const auto text = [&] { return w.state().document().root()->children().first()->delta()->toPlainText(); };
  EXPECT_EQ(text(), QStringLiteral("abc /xyz more"));
}

// The slash menu's table of contents and the location dialog read their own texts in the window's
// language.
TEST(HomeWindowInserts, TheTableOfContentsEntryAndTheLocationDialogReadTheWindowsLanguage) {
  HomeWindow w;
  auto *scope = new LocalizationScope(LocaleId(QStringLiteral("en")), w.shell.get());
  for (const char *language : {"en", "de"}) {
    SCOPED_TRACE(language);
    scope->setLocale(LocaleId(QString::fromLatin1(language)));
    const std::shared_ptr<const AppLocalizations> texts = lookupAppLocalizations(LocaleId(QString::fromLatin1(language)));
    w.newNote(QStringLiteral("Hi"));
    QTest::keyClick(w.page()->editor(), Qt::Key_Slash);
    ASSERT_TRUE(w.until([] { return openSlashMenuCard() != nullptr; }));
    QTest::keyClicks(openSlashMenuCard(), QStringLiteral("toc"));
    QStringList labels;
    for (QLabel *label : openSlashMenuCard()->findChildren<QLabel *>())
      if (label->isVisible()) labels << label->text();
    EXPECT_TRUE(labels.contains(texts->slashToc())) << labels.join(u'|').toStdString();
    QTest::keyClick(openSlashMenuCard(), Qt::Key_Return);
    EXPECT_TRUE(w.until([&] { return w.blockOf(QStringLiteral("toc")) != nullptr; }));

    w.newNote(QStringLiteral("Hi"));
    w.slash(QStringLiteral("locatie"));
    LocationEditorDialog *dialog = w.openDialog<LocationEditorDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), texts->locationDialogTitle());
    dialog->reject();
    w.frame();
  }
}

// "/table" and Enter inserts a table, not the table of contents: the whole label typed ranks first.
TEST(HomeWindowInserts, SlashTableInsertsTheTable) {
  HomeWindow w;
  w.newNote(QStringLiteral("Hi"));
  w.slash(QStringLiteral("table"));
  EXPECT_TRUE(w.until([&] { return w.blockOf(QStringLiteral("marl_table")) != nullptr; }));
  EXPECT_EQ(w.blockOf(QStringLiteral("toc")), nullptr);
}

// Near the window's bottom the menu opens above the caret, and as typing shortens the list its
// bottom edge stays just above the caret.
TEST(HomeWindowInserts, SlashMenuAboveTheCaretStaysAtTheCaretWhileTheListShrinks) {
  HomeWindow w;
  Json lines = Json::array();
  for (int i = 0; i < 80; ++i)
    lines.push_back({{"type", "paragraph"}, {"data", {{"delta", Json::array({{{"insert", "Line " + std::to_string(i)}}})}}}});
  w.openNoteWith(Json{{"document", {{"type", "page"}, {"children", lines}}}});
  Overlay *overlay = rootOverlayOf(w.page()->editor());
  ASSERT_NE(overlay, nullptr);
  // The caret's rectangle in the overlay, as the menu reads it.
  const auto caret = [&]() -> std::optional<QRectF> {
    const QList<QRectF> rects = w.state().selectionRects();
    if (rects.isEmpty()) return std::nullopt;
    const QPoint at = overlay->mapFromGlobal(w.viewport()->mapToGlobal(rects.last().topLeft().toPoint()));
    return QRectF(at, rects.last().size());
  };
  // The last line on screen that leaves less than 200 px below it.
  std::optional<QRectF> chosen;
  w.page()->editor()->setFocus();
  for (int i = 0; i < 80; ++i) {
    w.state().updateSelectionWithReason(Selection::collapsed(Position({i}, 6 + (i >= 10))), SelectionUpdateReason::uiEvent);
    w.frame();
    const std::optional<QRectF> r = caret();
    if (!r || r->bottom() > overlay->height() - 30) break;
    if (overlay->height() - r->bottom() < 200) chosen = r;
    if (chosen) break;
  }
  ASSERT_TRUE(chosen.has_value()) << "no line near the bottom";
  QTest::keyClick(w.page()->editor(), Qt::Key_Slash);
  ASSERT_TRUE(w.until([] { return openSlashMenuCard() != nullptr; }));
  QWidget *card = openSlashMenuCard();
  const double caretTop = caret()->top();
  const auto cardBottom = [&] { return card->mapTo(overlay, QPoint(0, card->height())).y(); };
  EXPECT_NEAR(cardBottom(), caretTop - 4, 2);
  const int fullHeight = card->height();
  QTest::keyClicks(card, QStringLiteral("tab"));
  w.frame();
  ASSERT_EQ(openSlashMenuCard(), card);
  EXPECT_LT(card->height(), fullHeight / 2);
  EXPECT_NEAR(cardBottom(), caretTop - 4, 2);
  QTest::keyClick(card, Qt::Key_Escape);
}

// The "Date or time" entry: the dialog previews the four formats, its keys move the highlight
// round, and the chosen format goes in with the time at which the dialog closed.
TEST(HomeWindowInserts, DateOrTimeDialogPreviewsMovesAndInsertsTheMomentItCloses) {
  HomeWindow w;
  const auto firstText = [&] { return w.state().document().root()->children().first()->delta()->toPlainText(); };
  const auto localNow = [&] { return w.world.clock.now().toDateTime().toLocalTime(); };
  const auto openDialog = [&]() -> DateTimeDialog * {
    w.slash(QStringLiteral("datum"));
    DateTimeDialog *dialog = w.openDialog<DateTimeDialog>();
    w.frame();  // the closed menu's layers go
    return dialog;
  };
  const auto rowTexts = [](DateTimeDialog *dialog) {
    QStringList texts;
    for (QLabel *row : dialog->findChildren<QLabel *>()) texts << row->text();
    return texts;
  };
  const auto formatted = [&](DateTimeInsert kind, const QString &language) {
    return formatDateTimeInsert(kind, localNow(), language);
  };

  struct Round {
    const char *name;
    // Keys typed into the dialog before Enter, and the row they end on.
    QList<int> keys;
    DateTimeInsert chosen;
  };
  const QList<Round> rounds{
      {"Enter takes the first row", {}, DateTimeInsert::dateShort},
      {"up from the first row is the last", {Qt::Key_Up}, DateTimeInsert::dateTimeLong},
      {"down wraps round to the first", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}, DateTimeInsert::dateShort},
      {"Tab moves down", {Qt::Key_Tab, Qt::Key_Tab}, DateTimeInsert::time},
      {"up and down", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}, DateTimeInsert::dateLong},
  };
  for (const Round &round : rounds) {
    SCOPED_TRACE(round.name);
    w.newNote(QStringLiteral("At "));
    DateTimeDialog *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Date or time"));
    QStringList previews;
    for (const DateTimeInsert::Value kind : DateTimeInsert::values()) previews << formatted(kind, QStringLiteral("en"));
    EXPECT_EQ(rowTexts(dialog), previews);
    EXPECT_EQ(dialog->highlighted(), 0);
    for (const int key : round.keys) QTest::keyClick(dialog, Qt::Key(key));
    EXPECT_EQ(dialog->highlighted(), int(DateTimeInsert::Value(round.chosen)));
    // A minute passes before the choice: the text is of the moment the dialog closes.
    w.world.clock.advance(61 * 1000);
    QTest::keyClick(dialog, Qt::Key_Return);
    const QString expected = QStringLiteral("At ") + formatted(round.chosen, QStringLiteral("en"));
    EXPECT_TRUE(w.until([&] { return firstText() == expected; })) << firstText().toStdString() << " / " << expected.toStdString();
  }

  // A click on a row chooses it.
  w.newNote(QStringLiteral("At "));
  DateTimeDialog *dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  QLabel *timeRow = dialog->findChildren<QLabel *>().at(2);
  QTest::mouseClick(timeRow, Qt::LeftButton);
  EXPECT_TRUE(w.until([&] { return firstText() == QStringLiteral("At ") + formatted(DateTimeInsert::time, QStringLiteral("en")); }))
      << firstText().toStdString();

  // Escape inserts nothing; the "/" and the filter are gone with the chosen entry.
  w.newNote(QStringLiteral("At "));
  dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  QTest::keyClick(dialog, Qt::Key_Escape);
  EXPECT_TRUE(w.until([&] { return !dialog->isVisible(); }));
  w.frame();
  EXPECT_EQ(firstText(), QStringLiteral("At "));

  // In Dutch the previews and the text use Dutch names (the clock stands in November).
  auto *dutch = new LocalizationScope(LocaleId(QStringLiteral("nl")), w.shell.get());
  w.frame();
  w.newNote(QStringLiteral("Op "));
  dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Datum of tijd"));
  EXPECT_TRUE(rowTexts(dialog).at(1).contains(QStringLiteral("november"))) << rowTexts(dialog).at(1).toStdString();
  QTest::keyClick(dialog, Qt::Key_Down);
  QTest::keyClick(dialog, Qt::Key_Return);
  EXPECT_TRUE(w.until([&] { return firstText() == QStringLiteral("Op ") + formatted(DateTimeInsert::dateLong, QStringLiteral("nl")); }))
      << firstText().toStdString();
  EXPECT_TRUE(firstText().contains(QStringLiteral("november")));
  delete dutch;
}

// Ctrl+C on a formatted selection puts the text and its HTML on the system clipboard, so another
// program pastes it formatted.
TEST(HomeWindowInserts, CopyPutsTextAndHtmlOnTheClipboard) {
  HomeWindow w;
  // The toolkit's clipboard for this test (it works offscreen), not the recording fake.
  TesselClipboard::setPlatform(nullptr);
  w.newNote(QStringLiteral("Hello world"));
  w.state().updateSelectionWithReason(Selection::single(Path{0}, 0, 5), SelectionUpdateReason::uiEvent);
  QTest::keyClick(w.page()->editor(), Qt::Key_B, Qt::ControlModifier);
  w.state().updateSelectionWithReason(Selection::single(Path{0}, 0, 11), SelectionUpdateReason::uiEvent);
  QGuiApplication::clipboard()->clear();
  QTest::keyClick(w.page()->editor(), Qt::Key_C, Qt::ControlModifier);
  const QMimeData *data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->text(), QStringLiteral("Hello world"));
  ASSERT_TRUE(data->hasHtml());
  EXPECT_TRUE(data->html().contains(QStringLiteral("<strong>Hello</strong> world"))) << data->html().toStdString();
  // Pasting it back here still inserts the kept blocks.
  w.state().updateSelectionWithReason(Selection::collapsed(Position({0}, 11)), SelectionUpdateReason::uiEvent);
  QTest::keyClick(w.page()->editor(), Qt::Key_V, Qt::ControlModifier);
  const auto firstDelta = [&] { return w.state().document().root()->children().first()->delta()->toJson().dump(); };
  EXPECT_TRUE(w.until([&] { return w.state().document().root()->children().first()->delta()->toPlainText() ==
                                   QStringLiteral("Hello worldHello world"); }));
  EXPECT_EQ(firstDelta(), R"([{"insert":"Hello","attributes":{"bold":true}},{"insert":" world"},{"insert":"Hello","attributes":{"bold":true}},{"insert":" world"}])");
  TesselClipboard::setPlatform(w.clipboard.fake);
}

// --- boards ---

Json boardNote() {
  return Json::parse(R"({"document":{"type":"page","children":[
    {"type":"paragraph","data":{"delta":[{"insert":"Plan"}]}},
    {"type":"board","data":{"view":"list","collapsed":false,"name":"Sprint","stages":[
      {"id":"s1","name":"Open"},{"id":"s2","name":"Done"}],"labels":[],
      "items":[{"id":"i1","text":"Write","stageId":"s1","order":0,"subItems":[]},
               {"id":"i2","text":"Test","stageId":"s1","order":1,"subItems":[]}]}},
    {"type":"paragraph","data":{"delta":[]}}]}})");
}

BoardBlockWidget *boardView(HomeWindow &w) {
  const NodePtr node = w.blockOf(QStringLiteral("board"));
  return node ? dynamic_cast<BoardBlockWidget *>(w.state().renderer()->viewRegistry().viewOf(*node)) : nullptr;
}

Json boardData(HomeWindow &w) { return w.dataOf(QStringLiteral("board")); }

// A click on a control of the board where it is painted, the pointer coming over its row first
// (a row shows its controls only under the pointer).
void clickSpot(HomeWindow &w, BoardBlockWidget::Part part, const QString &id = {}) {
  BoardBlockWidget *board = boardView(w);
  ASSERT_NE(board, nullptr);
  if (const BoardBlockWidget::Spot *row = board->spot(BoardBlockWidget::Part::itemText, id))
    pointerTo(w, board->mapToGlobal(row->rect.center()));
  const BoardBlockWidget::Spot *spot = board->spot(part, id);
  ASSERT_NE(spot, nullptr) << int(part);
  const QPointF at = board->mapToGlobal(spot->rect.center());
  pointerTo(w, at);
  QTest::mouseClick(w.viewport(), Qt::LeftButton, {}, at.toPoint());
  w.frame();
}

QStringList itemTexts(const Json &board) {
  QStringList texts;
  for (const Json &item : board["items"]) texts << QString::fromStdString(item.value("text", ""));
  return texts;
}

TEST(HomeWindowBoard, ItemsAreAddedAndEditedInPlaceWithTheKeyboardKeptFromTheNote) {
  HomeWindow w;
  w.openNoteWith(boardNote());
  ASSERT_NE(boardView(w), nullptr);

  // "item toevoegen" opens the inline field; Enter adds and keeps it open for the next one.
  clickSpot(w, BoardBlockWidget::Part::addItem, QStringLiteral("s2"));
  QLineEdit *add = boardView(w)->addField();
  ASSERT_NE(add, nullptr) << boardView(w)->addKey().value_or("none").toStdString();
  ASSERT_TRUE(w.until([&] { return add->isVisible() && add->hasFocus(); }));
  EXPECT_EQ(add->placeholderText(), QStringLiteral("nieuw item…"));
  EXPECT_FALSE(w.state().selection().has_value());
  QTest::keyClicks(add, QStringLiteral("Ship"));
  QTest::keyClick(add, Qt::Key_Return);
  QTest::keyClicks(add, QStringLiteral("Party"));
  QTest::keyClick(add, Qt::Key_Return);
  EXPECT_EQ(itemTexts(boardData(w)), (QStringList{"Write", "Test", "Ship", "Party"}));
  EXPECT_TRUE(add->isVisible());
  // The note's text is untouched by what was typed into the board.
  EXPECT_EQ(w.state().document().root()->children().first()->delta()->toPlainText(), QStringLiteral("Plan"));
  // A blank entry closes the field.
  QTest::keyClick(add, Qt::Key_Return);
  w.frame();
  EXPECT_FALSE(boardView(w)->addKey().has_value());
  EXPECT_FALSE(add->isVisible());

  // A click on an item's text edits it in place; Enter stores it.
  clickSpot(w, BoardBlockWidget::Part::itemText, QStringLiteral("i1"));
  QLineEdit *edit = boardView(w)->editField();
  ASSERT_NE(edit, nullptr);
  ASSERT_TRUE(w.until([&] { return edit->isVisible() && edit->hasFocus(); }));
  EXPECT_EQ(edit->text(), QStringLiteral("Write"));
  QTest::keyClicks(edit, QStringLiteral(" docs"));
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(itemTexts(boardData(w)).first(), QStringLiteral("Write docs"));
  EXPECT_FALSE(boardView(w)->editKey().has_value());

  // A sub-item through the item's add-sub-item control (shown under the pointer).
  clickSpot(w, BoardBlockWidget::Part::itemAddSub, QStringLiteral("i2"));
  ASSERT_TRUE(w.until([&] { return add->isVisible() && add->hasFocus(); }));
  EXPECT_EQ(add->placeholderText(), QStringLiteral("subtaak…"));
  QTest::keyClicks(add, QStringLiteral("Unit"));
  QTest::keyClick(add, Qt::Key_Return);
  const Json items = boardData(w)["items"];
  EXPECT_EQ(items[1]["subItems"][0].value("text", ""), "Unit");

  // A click back into the note gives the editor the keyboard again.
  add->clearFocus();
  w.page()->editor()->setFocus();
  w.state().updateSelectionWithReason(Selection::single(Path{0}, 4), SelectionUpdateReason::uiEvent);
  QTest::keyClicks(w.page()->editor(), QStringLiteral("!"));
  EXPECT_EQ(w.state().document().root()->children().first()->delta()->toPlainText(), QStringLiteral("Plan!"));
}

TEST(HomeWindowBoard, DeletingAnItemOffersUndoAndTheBlockMenuCopiesTheBoardText) {
  HomeWindow w;
  w.openNoteWith(boardNote());
  ASSERT_NE(boardView(w), nullptr);

  clickSpot(w, BoardBlockWidget::Part::itemDelete, QStringLiteral("i1"));
  EXPECT_EQ(itemTexts(boardData(w)), QStringList{"Test"});
  QWidget *message = w.shell->findChild<QWidget *>(QStringLiteral("shellActionMessage"));
  ASSERT_NE(message, nullptr);
  ASSERT_TRUE(w.until([&] { return message->isVisible(); }));
  EXPECT_TRUE(message->findChild<QLabel *>()->text() == QStringLiteral("\"Write\" verwijderd"));
  auto *undo = message->findChild<QPushButton *>(QStringLiteral("shellMessageAction"));
  ASSERT_NE(undo, nullptr);
  EXPECT_EQ(undo->text(), QStringLiteral("Ongedaan maken"));
  // It stays until dismissed: time passing does not take it away.
  w.world.clock.advance(10000);
  w.frame();
  EXPECT_TRUE(message->isVisible());
  QTest::mouseClick(undo, Qt::LeftButton);
  EXPECT_EQ(itemTexts(boardData(w)), (QStringList{"Write", "Test"}));
  EXPECT_FALSE(message->isVisible());

  // The block menu's "Copy text" on the board's handle copies the board as text.
  BlockView *wrapper = boardView(w)->actionWrapper();
  ASSERT_NE(wrapper, nullptr);
  const QPointF handle = wrapper->globalRect().topLeft() + QPointF(27, 11);
  pointerTo(w, handle);
  QString copied;
  // The menu runs its own loop: a timer chooses the entry from inside it, with a click on the entry.
  QTimer chooser;
  QObject::connect(&chooser, &QTimer::timeout, [&chooser] {
    for (QWidget *top : QApplication::topLevelWidgets()) {
      auto *menu = qobject_cast<QMenu *>(top);
      if (!menu || !menu->isVisible()) continue;
      chooser.stop();
      // Its entries are the dense rows of a list, 48 high.
      for (QAction *action : menu->actions()) EXPECT_EQ(menu->actionGeometry(action).height(), 48);
      for (QAction *action : menu->actions())
        if (action->text() == QStringLiteral("Copy text"))
          QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
      if (menu->isVisible()) menu->close();
    }
  });
  chooser.start(10);
  QTest::mouseClick(w.viewport(), Qt::LeftButton, {}, handle.toPoint());
  w.until([&] { return !chooser.isActive(); });
  copied = QGuiApplication::clipboard()->text();
  EXPECT_EQ(copied, QStringLiteral("# Open\n- Write\n- Test\n# Done"));
}

// A board of many stages shown as columns in the note: the row scrolls sideways under Shift and
// the wheel, and the last stage's "item toevoegen" then takes a click and a new item.
TEST(HomeWindowBoard, ColumnsWiderThanTheNoteScrollSidewaysToTheLastStage) {
  Json note = boardNote();
  Json &board = note["document"]["children"][1]["data"];
  board["view"] = "board";
  board["stages"] = Json::array();
  for (int i = 1; i <= 9; ++i)
    board["stages"].push_back({{"id", "s" + std::to_string(i)}, {"name", "Stage " + std::to_string(i)}});
  HomeWindow w;
  w.openNoteWith(note);
  BoardBlockWidget *view = boardView(w);
  ASSERT_NE(view, nullptr);
  ASSERT_FALSE(view->narrow());
  ASSERT_EQ(view->spot(BoardBlockWidget::Part::addItem, QStringLiteral("s9")), nullptr);

  const QPointF over = view->mapToGlobal(view->columnsClip().center());
  pointerTo(w, over);
  for (int turn = 0; turn < 40 && !boardView(w)->spot(BoardBlockWidget::Part::addItem, QStringLiteral("s9")); ++turn) {
    QWheelEvent wheel(over, w.viewport()->mapToGlobal(over), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::ShiftModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(w.viewport(), &wheel);
    w.frame();
  }
  // Its column may be only partly in sight: the field that opens brings it in fully.
  clickSpot(w, BoardBlockWidget::Part::addItem, QStringLiteral("s9"));
  QLineEdit *add = boardView(w)->addField();
  ASSERT_NE(add, nullptr);
  ASSERT_TRUE(w.until([&] { return add->isVisible() && add->hasFocus(); }));
  EXPECT_TRUE(boardView(w)->columnsClip().contains(boardView(w)->mapFromGlobal(QRectF(add->geometry()).center())));
  // The stage menu at the column's right edge is in sight whole.
  const BoardBlockWidget::Spot *menu = boardView(w)->spot(BoardBlockWidget::Part::stageMenu, QStringLiteral("s9"));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->rect.width(), 24);
  QTest::keyClicks(add, QStringLiteral("Last"));
  QTest::keyClick(add, Qt::Key_Return);
  const Json items = boardData(w)["items"];
  ASSERT_EQ(items.back().value("text", ""), "Last");
  EXPECT_EQ(items.back().value("stageId", ""), "s9");
}

// --- colours of tables, spreadsheets and boards ---


// Clicks the entry of the editor's right-click menu (a menu on the editor's overlay) that reads `text`.
void chooseFromContextMenu(HomeWindow &w, const QPointF &at, const QString &text) {
  QTest::mouseClick(w.viewport(), Qt::RightButton, {}, at.toPoint());
  w.frame();
  QPushButton *entry = nullptr;
  for (QPushButton *b : w.shell->findChildren<QPushButton *>())
    if (b->isVisible() && b->text() == text) entry = b;
  ASSERT_NE(entry, nullptr) << text.toStdString();
  QTest::mouseClick(entry, Qt::LeftButton);
}

Json marlTableNote() {
  return Json::parse(R"({"document":{"type":"page","children":[
    {"type":"marl_table","data":{"rowsLen":1,"colsLen":2,"colWidths":[160,160]},"children":[
      {"type":"marl_table_cell","data":{"row":0,"col":0},"children":[{"type":"paragraph","data":{"delta":[{"insert":"a"}]}}]},
      {"type":"marl_table_cell","data":{"row":0,"col":1},"children":[{"type":"paragraph","data":{"delta":[{"insert":"b"}]}}]}]},
    {"type":"paragraph","data":{"delta":[]}}]}})");
}

// A spanning table whose first cell holds a list item with an item nested under it.
Json nestedItemInCellNote() {
  return Json::parse(R"({"document":{"type":"page","children":[
    {"type":"marl_table","data":{"rowsLen":1,"colsLen":2,"colWidths":[200,200]},"children":[
      {"type":"marl_table_cell","data":{"row":0,"col":0},"children":[
        {"type":"bulleted_list","data":{"delta":[{"insert":"outer"}]},"children":[
          {"type":"bulleted_list","data":{"delta":[{"insert":"inner"}]}}]}]},
      {"type":"marl_table_cell","data":{"row":0,"col":1},"children":[{"type":"paragraph","data":{"delta":[{"insert":"b"}]}}]}]},
    {"type":"paragraph","data":{"delta":[]}}]}})");
}

Json sheetNote() {
  return Json::parse(R"({"document":{"type":"page","children":[
    {"type":"spreadsheet","data":{"rows":2,"cols":2,"cells":{"A1":{"raw":"1"}}}},
    {"type":"paragraph","data":{"delta":[]}}]}})");
}

QPointF centreOf(HomeWindow &w, const NodePtr &node) {
  BlockView *view = w.state().renderer()->viewRegistry().viewOf(*node);
  return view ? view->globalRect().center() : QPointF();
}

// Every colour of a table cell, a spreadsheet and a board is chosen in the one colour picker
// dialog: its custom colour (typed as hex) and its standard choice reach the block.
TEST(HomeWindowColours, TableSheetAndBoardColoursAreChosenInTheColourPickerDialog) {
  struct Row {
    const char *name;
    Json note;
    // Opens the block's colour entry as a person does.
    std::function<void(HomeWindow &)> open;
    // The stored colour text, none when there is none.
    std::function<std::optional<std::string>(HomeWindow &)> stored;
  };
  const auto sheet = [](HomeWindow &w) {
    const NodePtr node = w.blockOf(QStringLiteral("spreadsheet"));
    return dynamic_cast<SpreadsheetBlockView *>(w.state().renderer()->viewRegistry().viewOf(*node));
  };
  const auto sheetFormat = [sheet](const char *key) {
    return [sheet, key](HomeWindow &w) -> std::optional<std::string> {
      const Json fmt = w.dataOf(QStringLiteral("spreadsheet"))["cells"]["A1"].value("fmt", Json::object());
      if (!fmt.contains(key)) return std::nullopt;
      return fmt[key].get<std::string>();
    };
  };
  const auto openSheetColour = [sheet](const char *control) {
    return [sheet, control](HomeWindow &w) {
      SpreadsheetBlockView *view = sheet(w);
      ASSERT_NE(view, nullptr);
      QTest::mouseClick(w.viewport(), Qt::LeftButton, {}, view->mapToGlobal(view->cellRect({0, 0}).center()).toPoint());
      w.frame();
      QTest::mouseClick(view->toolbar()->control(control), Qt::LeftButton);
    };
  };
  const QList<Row> rows{
      {"table cell: the right-click menu's Cell colour", marlTableNote(),
       [](HomeWindow &w) {
         const NodePtr paragraph = w.blockOf(QStringLiteral("marl_table"))->children()[0]->children()[0];
         chooseFromContextMenu(w, centreOf(w, paragraph), viewTexts(nullptr).tblCellColor());
       },
       [](HomeWindow &w) -> std::optional<std::string> {
         const Json cell = w.blockOf(QStringLiteral("marl_table"))->children()[0]->attributes();
         if (!cell.contains("bgColor")) return std::nullopt;
         return cell["bgColor"].get<std::string>();
       }},
      {"spanning table cell: the block menu of an item nested in it, its Cell background", nestedItemInCellNote(),
       [](HomeWindow &w) {
         const NodePtr nested = w.blockOf(QStringLiteral("marl_table"))->children()[0]->children()[0]->children()[0];
         BlockView *view = w.state().renderer()->viewRegistry().viewOf(*nested);
         ASSERT_TRUE(view && view->actionWrapper());
         // The handle of a list item in a cell: an 18 px icon at the right of a 22 px gutter.
         const QPointF handle = view->actionWrapper()->globalRect().topLeft() + QPointF(13, 11);
         pointerTo(w, handle);
         chooseFromPopupMenu(w, viewTexts(nullptr).cellBg(),
                             [&] { QTest::mouseClick(w.viewport(), Qt::LeftButton, {}, handle.toPoint()); });
       },
       [](HomeWindow &w) -> std::optional<std::string> {
         const Json cell = w.blockOf(QStringLiteral("marl_table"))->children()[0]->attributes();
         if (cell.contains("cellBackgroundColor")) return "a key the spanning table does not read";
         if (!cell.contains("bgColor")) return std::nullopt;
         return cell["bgColor"].get<std::string>();
       }},
      {"spreadsheet: the toolbar's cell colour", sheetNote(), openSheetColour("Celkleur"), sheetFormat("bg")},
      {"spreadsheet: the toolbar's text colour", sheetNote(), openSheetColour("Tekstkleur"), sheetFormat("fg")},
      {"board: the board menu's background colour", boardNote(),
       [](HomeWindow &w) {
         chooseFromPopupMenu(w, QStringLiteral("Achtergrondkleur…"), [&] { clickSpot(w, BoardBlockWidget::Part::boardMenu); });
       },
       [](HomeWindow &w) -> std::optional<std::string> {
         const Json board = w.dataOf(QStringLiteral("board"));
         if (!board.contains("bgColor")) return std::nullopt;
         return board["bgColor"].get<std::string>();
       }},
  };
  HomeWindow w;
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    w.openNoteWith(row.note);
    // A custom colour typed into the hex field and used.
    row.open(w);
    ColorPickerDialog *dialog = w.openDialog<ColorPickerDialog>();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClick(dialog->hexField(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(dialog->hexField(), QStringLiteral("ff8800"));
    pressSave(dialog);
    EXPECT_TRUE(w.until([&] { return row.stored(w) == std::optional<std::string>("0xFFFF8800"); }))
        << row.stored(w).value_or("none");
    w.frame();
    // Opened again it marks nothing of the presets and the standard choice removes the colour.
    row.open(w);
    dialog = w.openDialog<ColorPickerDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->edited(), QRgb(0xFFFF8800)) << "the current colour is the one to edit";
    QAbstractButton *standard = nullptr;
    for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>())
      if (b->toolTip() == QStringLiteral("Standaard (geen kleur)")) standard = b;
    ASSERT_NE(standard, nullptr);
    QTest::mouseClick(standard, Qt::LeftButton);
    EXPECT_TRUE(w.until([&] { return !row.stored(w).has_value(); })) << row.stored(w).value_or("none");
    w.frame();
  }
}

// The right-click menu over a table hides the table under it: no line of the table shows
// between its entries.
TEST(HomeWindowColours, TheRightClickMenuOverATableIsOpaque) {
  HomeWindow w;
  w.openNoteWith(marlTableNote());
  const NodePtr paragraph = w.blockOf(QStringLiteral("marl_table"))->children()[0]->children()[0];
  QTest::mouseClick(w.viewport(), Qt::RightButton, {}, centreOf(w, paragraph).toPoint());
  w.frame();
  QPushButton *entry = nullptr;
  for (QPushButton *b : w.shell->findChildren<QPushButton *>())
    if (b->isVisible() && b->text() == viewTexts(nullptr).tblRowAbove()) entry = b;
  ASSERT_NE(entry, nullptr);
  const QImage shot = w.shell->grab().toImage();
  const qreal ratio = shot.devicePixelRatio();
  // The row of pixels just inside the entry's top edge, where no text is: one colour throughout.
  const QPoint left = entry->mapTo(w.shell.get(), QPoint(2, 2));
  const QRgb first = shot.pixel(QPoint(left.x(), left.y()) * ratio);
  int others = 0;
  for (int x = 2; x < entry->width() - 2; ++x)
    if (shot.pixel(entry->mapTo(w.shell.get(), QPoint(x, 2)) * ratio) != first) ++others;
  EXPECT_EQ(others, 0) << "the note shows through the menu";
}

// --- the engine's table ---

// A Markdown table pasted as Markdown is the engine's table; its row and column handles say "Table
// actions" and open their menus at the handle, which show each entry with an 18 px icon, in the
// window's language, and an entry does what it says.
TEST(HomeWindowTables, TheEngineTablesHandleMenusShowEveryEntryWithItsIcon) {
  HomeWindow w;
  auto *scope = new LocalizationScope(LocaleId(QStringLiteral("en")), w.shell.get());
  w.newNote();
  w.clipboard.fake->value = QStringLiteral("# Plan\n\n| a | b |\n|---|---|\n| c | d |\n");
  QTest::keyClick(w.page()->editor(), Qt::Key_V, Qt::ControlModifier);
  QMessageBox *question = w.openDialog<QMessageBox>();
  ASSERT_NE(question, nullptr);
  for (QAbstractButton *button : question->buttons())
    if (question->buttonRole(button) == QMessageBox::AcceptRole) w.clickButton(button);
  ASSERT_TRUE(w.until([&] { return w.blockOf(QStringLiteral("table")) != nullptr; }));
  w.frame();
  QRect handleOnScreen;
  QString handleTip;
  auto handleMenu = [&](TableDirection direction) -> QMenu * {
    const NodePtr table = w.blockOf(QStringLiteral("table"));
    auto *view = dynamic_cast<TableBlockComponentWidget *>(w.state().renderer()->viewRegistry().viewOf(*table));
    if (!view) return nullptr;
    // The pointer over the first cell brings out its row's and its column's handles.
    const QRectF content = view->contentRect();
    pointerTo(w, view->mapToGlobal(content.topLeft() + QPointF(TableBlockComponentWidget::gridLeft + 20,
                                                               TableBlockComponentWidget::gridTop + 12)));
    const QRectF handle = direction == TableDirection::row ? view->rowHandleRect(0) : view->columnHandleRect(0);
    const QPointF at = view->mapToGlobal(handle.center());
    pointerTo(w, at);
    handleTip = view->toolTipAt(handle.center());
    handleOnScreen = QRect(w.viewport()->mapToGlobal(view->mapToGlobal(handle.topLeft()).toPoint()), handle.size().toSize());
    QTest::mouseClick(w.viewport(), Qt::LeftButton, {}, at.toPoint());
    QMenu *menu = nullptr;
    w.until([&] {
      for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *m = qobject_cast<QMenu *>(top); m && m->isVisible()) menu = m;
      return menu != nullptr;
    });
    return menu;
  };
  for (const char *language : {"en", "de"}) {
    SCOPED_TRACE(language);
    scope->setLocale(LocaleId(QString::fromLatin1(language)));
    const std::shared_ptr<const AppLocalizations> t = lookupAppLocalizations(LocaleId(QString::fromLatin1(language)));
    const struct {
      TableDirection direction;
      QStringList texts;
    } handles[] = {
        {TableDirection::row,
         {t->tblRowAbove(), t->tblRowBelow(), t->tblRowDup(), t->bgColor(), t->tblRowClear(), QString(), t->tblRowDelete()}},
        {TableDirection::col,
         {t->tblColLeft(), t->tblColRight(), t->tblColDup(), t->bgColor(), t->tblColClear(), QString(), t->tblColDelete()}},
    };
    for (const auto &h : handles) {
      SCOPED_TRACE(h.direction == TableDirection::row ? "row handle" : "column handle");
      QMenu *menu = handleMenu(h.direction);
      ASSERT_NE(menu, nullptr);
      EXPECT_EQ(handleTip, t->tblActions());
      EXPECT_TRUE(menu->toolTip().isEmpty());
      // Below the handle, from its left edge or (where the window ends) back from its right one.
      EXPECT_EQ(menu->geometry().top(), handleOnScreen.bottom() + 1);
      EXPECT_TRUE(menu->geometry().left() == handleOnScreen.left() || menu->geometry().right() == handleOnScreen.right())
          << menu->geometry().left() << " " << handleOnScreen.left();
      QStringList texts;
      for (QAction *action : menu->actions()) {
        texts << (action->isSeparator() ? QString() : action->text());
        if (action->isSeparator()) continue;
        EXPECT_FALSE(action->icon().isNull()) << action->text().toStdString();
        EXPECT_TRUE(action->icon().availableSizes().contains(QSize(18, 18))) << action->text().toStdString();
      }
      EXPECT_EQ(texts, h.texts);
      // Drawn at 18 px, read off the menu's pixels.
      for (const menu_inspection::MenuRow &row : menu_inspection::inspectMenu(*menu))
        EXPECT_EQ(row.iconBox.width(), 18) << row.text.toStdString();
      menu->close();
      w.frame();
    }
  }
  // "Insert row below" on the first row's handle adds the row under it.
  QMenu *menu = handleMenu(TableDirection::row);
  ASSERT_NE(menu, nullptr);
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().at(1)).center());
  EXPECT_TRUE(w.until([&] { return w.dataOf(QStringLiteral("table")).value("rowsLen", 0) == 3; }))
      << w.dataOf(QStringLiteral("table")).dump();
  const NodePtr table = w.blockOf(QStringLiteral("table"));
  QStringList firstColumn;
  for (int row = 0; row < 3; ++row)
    for (const NodePtr &cell : table->children())
      if (cell->attributes().value("colPosition", -1) == 0 && cell->attributes().value("rowPosition", -1) == row)
        firstColumn << (cell->children().isEmpty() ? QString() : cell->children().first()->delta()->toPlainText());
  EXPECT_EQ(firstColumn, (QStringList{QStringLiteral("a"), QString(), QStringLiteral("c")}));
}

}  // namespace home_inserts_test
