// The sidebar's entries for what another account shares with this one, used as a person uses them
// in the app's window, with the result read back from the server: accepting or leaving a share on
// its pending row, "Stop receiving" on a shared note and on a shared folder, and a shared folder's
// "New folder" and "Delete" (which asks first).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "app/l10n/app_localizations.h"
#include "app/settings/app_settings.h"
#include "app/note_session/tabs_controller.h"
#include "app/shell/sidebar/folder_tree_model.h"
#include "app/shell/sidebar/folder_tree_view.h"
#include "app/shell/sidebar/sidebar_view.h"
#include "engine/l10n/locale_id.h"
#include "tests/app/shell/shared_by_bob.h"
#include "tests/support/widget_inspector.h"

namespace shared_entries_window_test {

using shell_on_screen::MenuChoice;
using shell_on_screen::shownDialog;
using shell_on_screen::buttonWithText;

using shared_by_bob::idOf;

// Ann's window, with what Bob offers her laid on the server before her app starts.
struct Home : shared_by_bob::BobSharesWithAnn {
  // The callback runs before open(), so Ann's app starts with the shares already on the server. In
  // the callback both accounts exist but there is no window yet: bobsNote, bobsFolder, offer and
  // accept work there, while ctl(), texts() and sidebar() need the window that open() makes.
  explicit Home(const std::function<void(Home &)> &offer) {
    offer(*this);
    open();
  }
  const AppLocalizations &texts() { return ctl().texts(); }
  // The share's status as the server holds it for Bob; empty once it is gone.
  std::string shareStatus(const QString &shareId) {
    // Asked as Bob, who made the share, so the answer comes from the server and not from what
    // Ann's window believes.
    const Json rows =
        world.backend.requestAs(bob, "GET", QStringLiteral("shares?select=status&id=eq.") + shareId).second;
    // No matching row gives an empty array and so an empty string, which the tests compare with to
    // see that a share is gone. A reply that is not an array also gives the empty string.
    return rows.is_array() && !rows.empty() ? rows[0]["status"].get<std::string>() : std::string();
  }
  // Bob's folders that are not deleted, by name, as the server holds them.
  QMap<QString, Json> bobsFolders() {
    // Keyed by name, so of two folders with the same name only the later row would be kept; the
    // tests give each of Bob's folders a name of its own.
    QMap<QString, Json> byName;
    const Json rows = world.backend
                          .requestAs(bob, "GET", QStringLiteral("folders?select=id,name,parent_id,deleted_at"))
                          .second;
    // A folder that is marked as deleted still has its row, with deleted_at set. Leaving such rows
    // out makes a marked folder and a removed one look the same to the tests.
    for (const Json &r : rows)
      if (r["deleted_at"].is_null()) byName.insert(fromStd(r["name"].get<std::string>()), r);
    return byName;
  }
  // The pending row of the sidebar's shared section and its button that answers `is`.
  template <typename Button>
  Button *pendingButton(const std::function<bool(Button &)> &is) {
    // The sidebar or the section's body may not be there yet while a test polls. Either case ends
    // in a null result, so this can be called again and again inside settleUntil.
    QWidget *body = sidebar() ? sidebar()->sectionBody(QStringLiteral("shared")) : nullptr;
    for (Button *b : body ? body->findChildren<Button *>() : QList<Button *>())
      if (b->isVisible() && is(*b)) return b;
    return nullptr;
  }
};

// ---- a pending share's row ----

struct PendingButton {
  // Also the last part of the test's name, as in
  // HomeWindow/PendingShareRow.ItsButtonAnswersTheShare/accept, so it may hold only letters,
  // digits and underscores.
  const char *name;
  // The row's button, found as a person finds it: by its text or its tooltip.
  std::function<QAbstractButton *(Home &)> find;
  // The share's status on the server afterwards (empty: gone) and whether Ann's sidebar lists the note.
  std::string status;
  bool listed;
};
// GoogleTest finds this by the argument's type, so it has to stay in the type's own namespace. It
// puts the case's name in a failure message instead of the struct's raw bytes.
void PrintTo(const PendingButton &b, std::ostream *os) { *os << b.name; }

class PendingShareRow : public ::testing::TestWithParam<PendingButton> {};

// Both answers start from the same pending share and differ in what is left: accepting keeps the
// share and lists the note, leaving removes both. The server is checked first and Ann's sidebar
// after it.
TEST_P(PendingShareRow, ItsButtonAnswersTheShare) {
  const PendingButton &b = GetParam();
  QString note;
  QString share;
  // The callback fills note and share while h is being constructed, so both have to be declared
  // before it.
  Home h([&](Home &home) {
    note = home.bobsNote("Bob's plan");
    share = home.offer("note_id", note, "edit");
  });
  QAbstractButton *button = nullptr;
  ASSERT_TRUE(settleUntil([&] { return (button = b.find(h)) != nullptr; }));
  // Checked before the click, so that the status read afterwards can only come from the answer
  // given here.
  ASSERT_EQ(h.shareStatus(share), "pending");
  QTest::mouseClick(button, Qt::LeftButton);

  EXPECT_TRUE(settleUntil([&] { return h.shareStatus(share) == b.status; })) << h.shareStatus(share);
  // The pending button, the note's row and the controller's list are tested together, since they
  // need not change at the same moment. The button is looked up afresh because its row may have
  // been deleted after the click. For "leave", listed is false, so the row and the list entry must
  // both be missing.
  EXPECT_TRUE(settleUntil([&] {
    const bool rowShown = h.s->shell->findChild<QWidget *>(QStringLiteral("sharedNote-") + note) != nullptr;
    return !b.find(h) && rowShown == b.listed && h.ctl().state().sharedNotes.contains(note) == b.listed;
  }));
}

INSTANTIATE_TEST_SUITE_P(
    HomeWindow, PendingShareRow,
    ::testing::Values(
        PendingButton{"accept",
                      [](Home &h) -> QAbstractButton * {
                        // Accept is a push button known by its text; the leave button is a tool
                        // button known by its tooltip, hence the different button types in the two
                        // cases.
                        return h.pendingButton<QPushButton>([&](QPushButton &b) { return b.text() == h.texts().accept(); });
                      },
                      "accepted", true},
        PendingButton{"leave",
                      [](Home &h) -> QAbstractButton * {
                        return h.pendingButton<QToolButton>(
                            [&](QToolButton &b) { return b.toolTip() == h.texts().stopReceiving(); });
                      },
                      "", false}),
    [](const ::testing::TestParamInfo<PendingButton> &info) { return std::string(info.param.name); });

// The subtitle of a pending row beside its two buttons is one line: the sender and " · Pending";
// where the line is too short the address is cut, never " · Pending", and nothing lies under a
// button.
TEST(PendingShareRowText, ShowsTheSenderAndPendingOnOneLineCuttingTheAddress) {
  QString share;
  Home h([&](Home &home) { share = home.offer("note_id", home.bobsNote("Bob's plan"), "edit"); });
  QWidget *row = nullptr;
  // A pending row is named after the share's id, while the row of an accepted note is named after
  // the note's id.
  ASSERT_TRUE(settleUntil([&] { return (row = h.s->shell->findChild<QWidget *>(QStringLiteral("pendingShare-") + share)); }));
  h.s->frame();
  QLabel *subtitle = nullptr;
  for (QLabel *l : row->findChildren<QLabel *>())
    if (l->text().contains(h.texts().pending())) subtitle = l;
  ASSERT_NE(subtitle, nullptr);
  // The part that must survive any cut: a middle dot between spaces and the word for pending in
  // the current language.
  const QString tail = QStringLiteral(" \u00B7 ") + h.texts().pending();
  const QFontMetrics metrics(subtitle->font());
  const QString whole = h.texts().sharedBy(QStringLiteral("bob@example.nl")) + tail;
  // The label and the buttons can have different parents, so all rectangles are mapped into the
  // row before they are compared.
  const QRect text = QRect(subtitle->mapTo(row, QPoint(0, 0)), subtitle->size());
  for (QAbstractButton *b : row->findChildren<QAbstractButton *>())
    EXPECT_FALSE(text.intersects(QRect(b->mapTo(row, QPoint(0, 0)), b->size()))) << b->toolTip().toStdString();

  struct Case {
    const char *name;
    int width;  // 0: as laid out
  };
  // Width 0 keeps what the layout gave, where the text may be cut or not. 400 must hold the whole
  // text and 120 must not, so both outcomes are tested whatever the layout did.
  const Case cases[] = {{"as laid out", 0}, {"wide", 400}, {"narrow", 120}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // No event loop runs between this resize and the reading of the text, so the label has to fit
    // its text to the new width within the resize itself.
    if (c.width) subtitle->resize(c.width, subtitle->height());
    const QString text = subtitle->text();
    // Worked out from the uncut text, not from what the label shows. A text exactly as wide as the
    // label still counts as fitting.
    const bool cut = metrics.horizontalAdvance(whole) > subtitle->contentsRect().width();
    EXPECT_TRUE(text.endsWith(tail)) << text.toStdString();
    // Holds in both directions: an ellipsis when the line is too short, and none when the whole
    // text fits.
    EXPECT_EQ(text.contains(QChar(0x2026)), cut) << text.toStdString();
    if (!cut) {
      EXPECT_EQ(text, whole);
    }
    // Guards the case itself: if a smaller font let the whole text fit in 120 px, the cutting
    // would no longer be tested and this would say so. The check for 400 does the same for the
    // uncut text.
    if (c.width == 120) {
      EXPECT_TRUE(cut);
    }
    if (c.width == 400) {
      EXPECT_FALSE(cut);
    }
    EXPECT_FALSE(subtitle->wordWrap());
    EXPECT_LE(metrics.horizontalAdvance(text), subtitle->contentsRect().width()) << "one line that fits";
  }
  EXPECT_EQ(row->height(), 48);
}

// ---- "Stop receiving" on what was accepted ----

struct StopEntry {
  const char *name;
  // Chooses "Stop receiving" for the note where this entry offers it; false when it does not show.
  std::function<bool(Home &, const QString &)> choose;
};
void PrintTo(const StopEntry &e, std::ostream *os) { *os << e.name; }

class StopReceivingNote : public ::testing::TestWithParam<StopEntry> {};

// Ann has already accepted a read-only share when the window opens. Whichever entry she uses, the
// share must go from the server and the note from the sidebar, the controller's state and the
// tabs.
TEST_P(StopReceivingNote, EndsTheShareAndTakesTheNoteAway) {
  QString note;
  QString share;
  Home h([&](Home &home) {
    note = home.bobsNote("Bob's plan");
    share = home.offer("note_id", note, "read");
    home.accept(share);
  });
  ASSERT_TRUE(settleUntil([&] { return h.s->shell->findChild<QWidget *>(QStringLiteral("sharedNote-") + note); }));
  ASSERT_TRUE(GetParam().choose(h, note));

  EXPECT_TRUE(settleUntil([&] { return h.shareStatus(share).empty(); }));
  // An index below zero means that no tab holds the note. This matters most for the entry that
  // opens the note first, as its tab has to close with the share.
  EXPECT_TRUE(settleUntil([&] {
    return !h.s->shell->findChild<QWidget *>(QStringLiteral("sharedNote-") + note) &&
           !h.ctl().state().sharedNotes.contains(note) && h.ctl().tabs().indexOfNote(note) < 0;
  }));
}

INSTANTIATE_TEST_SUITE_P(
    HomeWindow, StopReceivingNote,
    ::testing::Values(
        // The "⋮" on the note's row in the sidebar's shared section.
        StopEntry{"sidebarRow",
                  [](Home &h, const QString &note) {
                    QWidget *row = h.s->shell->findChild<QWidget *>(QStringLiteral("sharedNote-") + note);
                    QToolButton *menu = row ? row->findChild<QToolButton *>() : nullptr;
                    if (!menu) return false;
                    // Made before the click because chosen is read as soon as the click returns:
                    // the entry has to be picked while the click is still being handled.
                    MenuChoice stop(h.texts().stopReceiving());
                    QTest::mouseClick(menu, Qt::LeftButton);
                    return stop.chosen;
                  }},
        // The note opened from that row, in focus mode (the note list's column hidden), then the
        // note menu of the editor's bar.
        StopEntry{"openNoteMenu", [](Home &h, const QString &note) {
                    QWidget *row = h.s->shell->findChild<QWidget *>(QStringLiteral("sharedNote-") + note);
                    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(60, row->height() / 2));
                    QToolButton *focus = nullptr;
                    // The button alone is not enough: the selected note must be the shared one, or
                    // the menu used later could belong to another note. On a timeout the comma
                    // expression records the failure and still returns false, which stops the test
                    // at its ASSERT_TRUE.
                    if (!settleUntil([&] {
                          focus = h.s->shell->findChild<QToolButton *>(QStringLiteral("focusMode"));
                          return h.ctl().selectedNote() && h.ctl().selectedNote()->id == note && focus &&
                                 focus->isVisible();
                        }))
                      return ADD_FAILURE() << "no focus mode button", false;
                    QTest::mouseClick(focus, Qt::LeftButton);
                    QToolButton *more = nullptr;
                    // The selection is checked again after the switch to focus mode, so the menu
                    // is opened only if the shared note is still the selected one.
                    if (!settleUntil([&] {
                          more = h.s->shell->findChild<QToolButton *>(QStringLiteral("noteMenu"));
                          return h.ctl().selectedNote() && h.ctl().selectedNote()->id == note && more &&
                                 more->isVisible();
                        }))
                      return ADD_FAILURE() << "no open note menu button", false;
                    QTest::mouseClick(more, Qt::LeftButton);
                    QMenu *menu = nullptr;
                    // This popup is found by its object name and waited for after the click,
                    // unlike the row's menu, whose choice is prepared before it.
                    if (!settleUntil([&] {
                          menu = h.s->shell->findChild<QMenu *>(QStringLiteral("noteMenuPopup"));
                          return menu && menu->isVisible();
                        }))
                      return ADD_FAILURE() << "no menu", false;
                    // The data identifies the action in any language and the text checks its
                    // wording; an entry with only one of them right is not clicked, and the test
                    // then fails on the false below.
                    for (QAction *a : menu->actions())
                      if (a->data().toString() == QLatin1String("leave") && a->text() == h.texts().stopReceiving()) {
                        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                        return true;
                      }
                    return false;
                  }}),
    [](const ::testing::TestParamInfo<StopEntry> &info) { return std::string(info.param.name); });

struct SharedShelf {
  QString shelf;
  QString inner;
  QString share;
};

// The share names only the outer folder; the inner one reaches Ann through it. The outer folder is
// made first because the inner one needs its id as parent. It is called from Home's callback,
// before the app starts.
SharedShelf offerShelf(Home &home) {
  SharedShelf s;
  s.shelf = home.bobsFolder("Bob's shelf");
  s.inner = home.bobsFolder("Old papers", s.shelf);
  s.share = home.offer("folder_id", s.shelf, "edit");
  home.accept(s.share);
  return s;
}

TEST(SharedFolderRow, StopReceivingFromItsMenuEndsTheShareAndTakesTheFolderAway) {
  SharedShelf shared;
  Home h([&](Home &home) { shared = offerShelf(home); });
  // False when the folder's row never shows or its menu has no such entry, so a missing entry
  // fails here and not in the later checks.
  ASSERT_TRUE(h.chooseOnSharedFolder(shared.shelf, h.texts().stopReceiving()));
  EXPECT_TRUE(settleUntil([&] { return h.shareStatus(shared.share).empty(); }));
  EXPECT_TRUE(settleUntil([&] { return !h.sharedFolderShown(shared.shelf); }));
  // Bob's folder itself stays his.
  EXPECT_TRUE(h.bobsFolders().contains(QStringLiteral("Bob's shelf")));
}

TEST(SharedFolderRow, NewFolderMakesTheTypedFolderInsideTheSharedOne) {
  SharedShelf shared;
  Home h([&](Home &home) { shared = offerShelf(home); });
  ASSERT_TRUE(h.chooseOnSharedFolder(shared.shelf, h.texts().newFolder()));
  QDialog *ask = nullptr;
  // The dialog is recognised by its text field, not by its title.
  ASSERT_TRUE(settleUntil([&] { return (ask = shownDialog([](QDialog &d) { return d.findChild<QLineEdit *>(); })); }));
  auto *field = ask->findChild<QLineEdit *>();
  QTest::keyClicks(field, QStringLiteral("Receipts"));
  QTest::keyClick(field, Qt::Key_Return);
  // The name is looked for first, since value() gives a null Json for a missing name. The parent's
  // id then shows that the folder was made inside the shared one and not at Bob's top level.
  EXPECT_TRUE(settleUntil([&] {
    const QMap<QString, Json> folders = h.bobsFolders();
    return folders.contains(QStringLiteral("Receipts")) &&
           folders.value(QStringLiteral("Receipts"))["parent_id"] == toStd(shared.shelf);
  }));
}

TEST(SharedFolderRow, DeleteAsksFirstAndThenTakesTheSubfolderAway) {
  SharedShelf shared;
  Home h([&](Home &home) { shared = offerShelf(home); });
  // The subfolder's row has to show before it can be right-clicked, so its parent is opened first.
  h.ctl().setFolderExpanded(shared.shelf, true);
  const QString title = h.texts().deleteSharedFolderTitle();
  const QString body = h.texts().deleteSharedFolderBody(QStringLiteral("Old papers"), QStringLiteral("bob@example.nl"));
  // The body names both the folder and its owner, so matching its whole text finds this question
  // and no other dialog. The same test later tells when the question has closed.
  auto asking = [&](QDialog &d) {
    for (QLabel *l : d.findChildren<QLabel *>())
      if (l->text() == body) return true;
    return false;
  };

  // Cancelled, nothing goes.
  ASSERT_TRUE(h.chooseOnSharedFolder(shared.inner, h.texts().delete_()));
  QDialog *confirm = nullptr;
  ASSERT_TRUE(settleUntil([&] { return (confirm = shownDialog(asking)) != nullptr; }));
  // The title may be the window's own or a label inside the dialog; either one is accepted.
  bool titled = confirm->windowTitle() == title;
  for (QLabel *l : confirm->findChildren<QLabel *>()) titled = titled || l->text() == title;
  EXPECT_TRUE(titled);
  // The owner can restore what goes: Delete is filled in the primary colours, not the error ones.
  const widget_inspector::WindowInspection drawn(confirm);
  const widget_inspector::InspectedWidget *yes = drawn.buttonWithText(h.texts().delete_());
  ASSERT_NE(yes, nullptr);
  EXPECT_EQ(yes->buttonKind, QStringLiteral("filled"));
  EXPECT_FALSE(yes->errorColours);
  EXPECT_TRUE(yes->fill.is("primary")) << yes->fill.name().toStdString();
  QTest::mouseClick(buttonWithText(*confirm, h.texts().cancel()), Qt::LeftButton);
  // After a cancel nothing should change, so there is no change to poll for. The test waits for
  // the dialog to close and runs a frame before it reads the folders from the server.
  ASSERT_TRUE(settleUntil([&] { return !shownDialog(asking); }));
  h.s->frame();
  EXPECT_TRUE(h.bobsFolders().contains(QStringLiteral("Old papers")));

  // Confirmed, the subfolder goes.
  ASSERT_TRUE(h.chooseOnSharedFolder(shared.inner, h.texts().delete_()));
  // Cancelling closed the first question, so confirm is set anew here; the earlier pointer must
  // not be used any more.
  ASSERT_TRUE(settleUntil([&] { return (confirm = shownDialog(asking)) != nullptr; }));
  QTest::mouseClick(buttonWithText(*confirm, h.texts().delete_()), Qt::LeftButton);
  EXPECT_TRUE(settleUntil([&] { return !h.bobsFolders().contains(QStringLiteral("Old papers")); }));
  EXPECT_TRUE(settleUntil([&] { return !h.sharedFolderShown(shared.inner); }));
  // Only the subfolder may go: the shared folder around it is still Bob's and still there.
  EXPECT_TRUE(h.bobsFolders().contains(QStringLiteral("Bob's shelf")));
}


// ---- the entries' own words, read from the widgets ----

struct Language {
  const char *code;
  // These words are written out here and not taken from texts(): compared with the app's own
  // strings, a wrong translation would match itself and pass.
  QString sectionTitle;
  QString accept;
  QString stopReceiving;
  QString newFolder;
  QString remove;
  QString deleteTitle;
};
void PrintTo(const Language &l, std::ostream *os) { *os << l.code; }

class SharedWords : public ::testing::TestWithParam<Language> {};

// The steps on the folder run in a fixed order: delete the inner folder, open and dismiss "New
// folder", then stop receiving. Stopping comes last because it takes away the row whose menu the
// other steps need.
TEST_P(SharedWords, TheEntriesSpeakTheChosenLanguage) {
  const Language &l = GetParam();
  SharedShelf shared;
  Home h([&](Home &home) {
    shared = offerShelf(home);
    home.offer("note_id", home.bobsNote("Bob's plan"), "edit");
  });
  // Set after the window has opened, so the entries already drawn have to change their language as
  // well.
  h.world.app->settings()->setLocale(LocaleId(QString::fromLatin1(l.code)));
  h.ctl().setFolderExpanded(shared.shelf, true);
  h.s->frame();

  EXPECT_TRUE(settleUntil([&] {
    return h.pendingButton<QPushButton>([&](QPushButton &b) { return b.text() == l.accept; }) &&
           h.pendingButton<QToolButton>([&](QToolButton &b) { return b.toolTip() == l.stopReceiving; });
  }));
  // Every label under the section's header is collected, so a failure prints the words that were
  // found there.
  QStringList titles;
  for (QWidget *w : h.sidebar()->findChildren<QWidget *>())
    if (w->property("sectionKey").toString() == QLatin1String("shared"))
      for (QLabel *label : w->findChildren<QLabel *>()) titles << label->text();
  EXPECT_TRUE(titles.contains(l.sectionTitle)) << titles.join(u'|').toStdString();

  // The shared folder's menu offers its entries in the language; "Delete" asks in it too.
  ASSERT_TRUE(h.chooseOnSharedFolder(shared.inner, l.remove));
  QDialog *confirm = nullptr;
  // Recognised by its delete button in the chosen language, so the question's body needs no
  // translation in the table.
  ASSERT_TRUE(settleUntil([&] { return (confirm = shownDialog([&](QDialog &d) { return buttonWithText(d, l.remove); })); }));
  bool titled = confirm->windowTitle() == l.deleteTitle;
  for (QLabel *label : confirm->findChildren<QLabel *>()) titled = titled || label->text() == l.deleteTitle;
  EXPECT_TRUE(titled);
  QTest::mouseClick(buttonWithText(*confirm, l.remove), Qt::LeftButton);
  EXPECT_TRUE(settleUntil([&] { return !h.bobsFolders().contains(QStringLiteral("Old papers")); }));
  ASSERT_TRUE(h.chooseOnSharedFolder(shared.shelf, l.newFolder));
  QDialog *ask = nullptr;
  ASSERT_TRUE(settleUntil([&] { return (ask = shownDialog([](QDialog &d) { return d.findChild<QLineEdit *>(); })); }));
  ask->reject();
  // The field's dialog has to be gone before the next right-click, so that the menu is not opened
  // while a question is still up.
  ASSERT_TRUE(settleUntil([&] { return !shownDialog([](QDialog &d) { return d.findChild<QLineEdit *>(); }); }));
  ASSERT_TRUE(h.chooseOnSharedFolder(shared.shelf, l.stopReceiving));
  EXPECT_TRUE(settleUntil([&] { return h.shareStatus(shared.share).empty(); }));
}

INSTANTIATE_TEST_SUITE_P(
    HomeWindow, SharedWords,
    ::testing::Values(Language{"en", QStringLiteral("Shared with me"), QStringLiteral("Accept"),
                               QStringLiteral("Stop receiving"), QStringLiteral("New folder"), QStringLiteral("Delete"),
                               QStringLiteral("Delete folder?")},
                      Language{"de", QStringLiteral("Mit mir geteilt"), QStringLiteral("Akzeptieren"),
                               QStringLiteral("Nicht mehr empfangen"), QStringLiteral("Neuer Ordner"),
                               QStringLiteral("Löschen"), QStringLiteral("Ordner löschen?")}),
    [](const ::testing::TestParamInfo<Language> &info) { return std::string(info.param.code); });


// ---- the section's header ----

TEST(SharedSectionHeader, ATapOnItsTitleFoldsTheSharesAwayAndATapOpensThemAgain) {
  Home h([](Home &home) { offerShelf(home); });
  QWidget *header = nullptr;
  QLabel *title = nullptr;
  // The section's body must be visible before the first tap. If it started folded, that tap would
  // open it and both halves of the test would be the wrong way round.
  ASSERT_TRUE(settleUntil([&] {
    for (QWidget *w : h.sidebar()->findChildren<QWidget *>())
      if (w->property("sectionKey").toString() == QLatin1String("shared") && w->isVisible()) header = w;
    for (QLabel *l : header ? header->findChildren<QLabel *>() : QList<QLabel *>())
      if (l->text() == h.texts().sharedWithMe()) title = l;
    return title && h.sidebar()->sectionBody(QStringLiteral("shared"))->isVisible();
  }));
  // Where a person points: Qt hands the click to the topmost widget under the pointer.
  auto clickTitle = [&] {
    const QPoint at = title->geometry().center();
    // childAt gives null where no child covers the point, and then the header itself takes the
    // click. The point is mapped into the target's own coordinates, which mouseClick expects.
    QWidget *target = header->childAt(at);
    if (!target) target = header;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(header, at));
  };
  clickTitle();
  EXPECT_TRUE(settleUntil([&] { return !h.sidebar()->sectionBody(QStringLiteral("shared"))->isVisible(); }));
  // The folded state is also kept in the settings under the section's key, so the test checks both
  // what is drawn and what is stored, after each of the two taps.
  EXPECT_TRUE(h.world.app->settings()->isSidebarCollapsed(QStringLiteral("shared")));
  clickTitle();
  EXPECT_TRUE(settleUntil([&] { return h.sidebar()->sectionBody(QStringLiteral("shared"))->isVisible(); }));
  EXPECT_FALSE(h.world.app->settings()->isSidebarCollapsed(QStringLiteral("shared")));
}

}  // namespace shared_entries_window_test
