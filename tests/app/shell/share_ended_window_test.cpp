// What Ann reads in her window when Bob ends the share of a folder under her, over the local
// backend: text she types into a note of that folder afterwards is kept as a note of her own, told
// in one whole message that names it, also when another note of the folder is open beside it; a
// new note or folder made there is refused as a share that ended, in those words, and the folder
// leaves "Shared with me".
#include <gtest/gtest.h>

#include <QDialog>
#include <algorithm>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "app/data/notes_repo.h"
#include "app/l10n/app_localizations.h"
#include "app/note_session/tabs_controller.h"
#include "app/settings/app_settings.h"
#include "app/shell/notelist/note_list_view.h"
#include "app/shell/shell_repo.h"
#include "app/theme/app_palette.h"
#include "engine/l10n/locale_id.h"
#include "tests/app/shell/shared_by_bob.h"

namespace share_ended_window_test {

using shell_on_screen::shownDialog;

// The window's transient messages as shown, each with whether its text fits its label whole.
struct Shown {
  QString text;
  bool whole = false;
};

QList<Shown> messagesShown(QWidget *shell) {
  QList<Shown> shown;
  for (QLabel *label : shell->findChildren<QLabel *>(QStringLiteral("shellMessage"))) {
    if (!label->isVisible()) continue;
    const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
    const QRect needed =
        QFontMetrics(label->font()).boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap, label->text());
    shown.append({label->text(), needed.width() <= room.width() && needed.height() <= room.height()});
  }
  return shown;
}

// Bob's folder with two notes in it, shared with Ann for editing and accepted; her window open.
struct SharedShelf : shared_by_bob::BobSharesWithAnn {
  QString shelf;
  QString note;
  QString route;
  QString share;

  SharedShelf() {
    shelf = bobsFolder("Bob's shelf");
    Json row{{"title", "Packing"}, {"folder_id", toStd(shelf)}};
    row["content"] = Json::parse(
        R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"from bob"}]}}]}})");
    note = shared_by_bob::idOf(world.backend.insertAs(bob, QStringLiteral("notes"), row));
    route = bobsNote("Route", shelf);
    share = offer("folder_id", shelf, "edit");
    accept(share);
    open();
  }
  const AppLocalizations &texts() { return ctl().texts(); }
  // Clicks the note's tile in the note list with `button` (the middle one opens a new tab).
  void clickTile(const QString &noteId, Qt::MouseButton button) {
    auto *list = s->shell->findChild<NoteListView *>();
    ASSERT_NE(list, nullptr);
    const QRect tile = list->listView()->visualRect(list->model()->index(list->model()->rowOfNote(noteId), 0));
    QTest::mouseClick(list->listView()->viewport(), button, {}, tile.center());
    ASSERT_TRUE(settleUntil([&] { return ctl().selectedNote() && ctl().selectedNote()->id == noteId && s->activePage(); }));
    s->frame();
  }
  // The shared folder opened from its row in "Shared with me", as a person opens it.
  void showShelf() {
    ASSERT_TRUE(clickSharedFolder(shelf));
    ASSERT_TRUE(settleUntil([&] {
      return ctl().state().selectedFolderId == std::optional<QString>(shelf) &&
             std::any_of(ctl().state().notes.cbegin(), ctl().state().notes.cend(),
                         [&](const NoteMeta &n) { return n.id == note; });
    }));
    s->frame();
  }
  QList<NoteMeta> ownNotesTitled(const QString &title) {
    QList<NoteMeta> found;
    for (const NoteMeta &n : await(ctl().repo().fetchNotes(std::nullopt, NoteSort())))
      if (n.title == title) found.append(n);
    return found;
  }
};

// The folder's other note open in a tab beside the one typed into: that tab closes with the share,
// and the message naming the copy stays the one shown.
TEST(ShareEndedWindow, TextTypedIntoAFolderWhoseShareEndedIsKeptAsACopyToldInOneWholeMessage) {
  // In English on the light theme, in German on the dark one.
  for (const auto &[language, mode] : {std::pair{"en", ThemeMode::light}, std::pair{"de", ThemeMode::dark}}) {
    SCOPED_TRACE(language);
    SharedShelf h;
    h.world.app->settings()->setLocale(LocaleId(QString::fromLatin1(language)));
    h.world.app->settings()->setThemeMode(mode);
    h.showShelf();
    h.clickTile(h.route, Qt::LeftButton);
    h.clickTile(h.note, Qt::MiddleButton);
    ASSERT_EQ(h.ctl().tabs().tabs().size(), 2);

    h.revoke(h.share);
    h.s->type(QStringLiteral("late "));
    h.world.clock.advance(NoteSession::saveDelayMs);
    const QString copy = QStringLiteral("Packing (") + h.texts().copy() + QLatin1Char(')');
    ASSERT_TRUE(settleUntil([&] { return !h.ownNotesTitled(copy).isEmpty(); }));
    EXPECT_TRUE(settleUntil([&] { return !h.sharedFolderShown(h.shelf) && h.ctl().sessionFor(h.route) == nullptr; }))
        << "the folder left Shared with me, and its other note's tab closed";
    h.s->frame();

    const QList<Shown> shown = messagesShown(h.s->shell.get());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().text.toStdString(), h.texts().sharedEditKeptAsCopy(QStringLiteral("Packing"), copy).toStdString());
    EXPECT_TRUE(shown.first().whole) << shown.first().text.toStdString();
    h.s->shoot(QStringLiteral("share_ended_copy_") + QString::fromLatin1(language));
    EXPECT_TRUE(await(h.ctl().repo().notes()->fetchNoteContent(h.ownNotesTitled(copy).first().id)).dump().find("late") !=
                std::string::npos);
  }
}

// Where a person makes something in the folder: the note list's "New note" and the folder row's
// "New folder" (answered with a name).
struct MakeThere {
  const char *name;
  std::function<void(SharedShelf &)> make;
};
void PrintTo(const MakeThere &m, std::ostream *os) { *os << m.name; }

class MakingInAFolderWhoseShareEnded : public ::testing::TestWithParam<MakeThere> {};

TEST_P(MakingInAFolderWhoseShareEnded, SaysTheFolderIsNoLongerSharedAndTakesItFromTheList) {
  SharedShelf h;
  h.showShelf();
  h.revoke(h.share);
  GetParam().make(h);

  const QString gone = h.texts().folderNoLongerShared(QStringLiteral("Bob's shelf"));
  EXPECT_TRUE(settleUntil([&] {
    const QList<Shown> shown = messagesShown(h.s->shell.get());
    return shown.size() == 1 && shown.first().text == gone && shown.first().whole;
  })) << (messagesShown(h.s->shell.get()).isEmpty() ? std::string("no message")
                                                     : messagesShown(h.s->shell.get()).first().text.toStdString());
  EXPECT_TRUE(settleUntil([&] { return !h.sharedFolderShown(h.shelf); }));
  EXPECT_NE(h.ctl().state().selectedFolderId, std::optional<QString>(h.shelf));
  h.s->shoot(QStringLiteral("share_ended_") + QString::fromLatin1(GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(
    HomeWindow, MakingInAFolderWhoseShareEnded,
    ::testing::Values(MakeThere{"newNote",
                                [](SharedShelf &h) {
                                  QToolButton *button = nullptr;
                                  for (QToolButton *b : h.s->shell->findChild<NoteListView *>()->findChildren<QToolButton *>())
                                    if (b->isVisible() && b->toolTip() == h.texts().newNote()) button = b;
                                  ASSERT_NE(button, nullptr);
                                  QTest::mouseClick(button, Qt::LeftButton);
                                }},
                      MakeThere{"newFolder",
                                [](SharedShelf &h) {
                                  ASSERT_TRUE(h.chooseOnSharedFolder(h.shelf, h.texts().newFolder()));
                                  QDialog *ask = nullptr;
                                  ASSERT_TRUE(settleUntil(
                                      [&] { return (ask = shownDialog([](QDialog &d) { return d.findChild<QLineEdit *>(); })); }));
                                  QLineEdit *field = ask->findChild<QLineEdit *>();
                                  QTest::keyClicks(field, QStringLiteral("Receipts"));
                                  QTest::keyClick(field, Qt::Key_Return);
                                }}),
    [](const ::testing::TestParamInfo<MakeThere> &info) { return std::string(info.param.name); });

}  // namespace share_ended_window_test
