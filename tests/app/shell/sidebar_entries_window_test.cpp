// The sidebar's own entries, each used as a person uses it in the app's window: the section
// headers that fold their rows away, the "x" on a recently opened and on a shortcut row, a folder
// row's "Lock" with the PIN typed on the pad, and the trash panel's sort orders.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "app/data/notes_repo.h"
#include "app/l10n/app_localizations.h"
#include "engine/l10n/locale_id.h"
#include "app/lock/pin_pad_dialog.h"
#include "app/note_actions/trash_panel.h"
#include "app/settings/app_settings.h"
#include "app/shell/shell_repo.h"
#include "app/shell/sidebar/folder_tree_model.h"
#include "app/shell/sidebar/folder_tree_view.h"
#include "app/shell/sidebar/sidebar_view.h"
#include "tests/app/shell/shell_on_screen.h"

namespace sidebar_entries_window_test {

using shell_on_screen::ShellOnScreen;
using shell_on_screen::MenuChoice;

// A click where a person points: Qt hands it to the topmost widget under the pointer.
void clickAt(QWidget *widget, QPoint at) {
  // QTest::mouseClick sends the event straight to the widget it is given, so the hit test has to
  // happen here. childAt() gives null where no child lies under the point, and the widget itself
  // then takes the click. mapFrom() turns the point into the target's own coordinates; a label at
  // x = 20 clicked at x = 30 gets x = 10.
  QWidget *target = widget->childAt(at);
  if (!target) target = widget;
  QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(widget, at));
}

// One signed-in user with the app's window on screen, built fresh by each test. Member order
// matters: `user` is filled by world.signIn(), so `world` must come first, and `s` comes last so
// that the window is destroyed before the world it runs on.
struct Home {
  AppWorld world;
  QString user;
  std::unique_ptr<ShellOnScreen> s;

  // `beforeStart` lays what the server holds before the app starts.
  explicit Home(const std::function<void(AppWorld &, const QString &)> &beforeStart = {}) : user(world.signIn()) {
    // Runs after sign-in, because the seeded rows need the user's id, and before world.start(), so
    // that they are in place when the app comes up. An empty function is skipped.
    if (beforeStart) beforeStart(world, user);
    world.start();
    s = std::make_unique<ShellOnScreen>(world);
  }
  // Looked up through `s` on each call, because restart() replaces that object. Don't keep the
  // reference across a restart.
  ShellController &ctl() { return s->controller(); }
  const AppLocalizations &texts() { return ctl().texts(); }
  // The window goes before the world stops, and a new one is made only once the world runs again.
  // The AppWorld object itself stays, so a test can look for what it stored before the restart.
  // Widget pointers taken earlier are dangling afterwards.
  void restart() {
    s.reset();
    world.stop();
    world.start();
    s = std::make_unique<ShellOnScreen>(world);
  }
  AppSettings &settings() { return *world.app->settings(); }
  SidebarView *sidebar() {
    // Hidden instances are passed over, and the first visible one is taken. Null means that no
    // sidebar is on screen at the moment.
    for (SidebarView *v : s->shell->findChildren<SidebarView *>())
      if (v->isVisible()) return v;
    return nullptr;
  }
  QWidget *header(const QString &key) {
    SidebarView *view = sidebar();
    if (!view) return nullptr;
    // Headers are recognised by their dynamic property "sectionKey". A widget without it yields an
    // empty string, which matches none of the section keys used here.
    for (QWidget *w : view->findChildren<QWidget *>())
      if (w->property("sectionKey").toString() == key && w->isVisible()) return w;
    return nullptr;
  }
  // The row of `list` that stands for the note, or none.
  static QListWidgetItem *rowOf(QListWidget *list, const QString &noteId) {
    // The null check sits in the loop condition, so a missing list simply gives "no row" and
    // callers can poll without a check of their own.
    for (int i = 0; list && i < list->count(); ++i)
      if (list->item(i)->data(Qt::UserRole).toString() == noteId) return list->item(i);
    return nullptr;
  }
  // Reads the controller's state, not the repo, so it shows what the window currently knows. The
  // folder is returned as a copy and stays valid when that state changes.
  std::optional<Folder> folder(const QString &id) {
    for (const Folder &f : ctl().state().folders)
      if (f.id == id) return f;
    return std::nullopt;
  }
  // The folder's row in the own tree, clicked where a person clicks: right for its menu, left to open it.
  bool clickFolderRow(const QString &id, Qt::MouseButton button) {
    // The tree is looked up once, before the wait. Without a visible sidebar it is null, the wait
    // finds no row, and the method returns false.
    FolderTreeView *tree = sidebar() ? sidebar()->folderTree() : nullptr;
    int row = -1;
    // The row may appear only some time after the folder was made, so the model is searched again
    // on each try. rowAt() may give null, and the kind is checked before the id because the model
    // can hold rows that aren't folders.
    if (!settleUntil([&] {
          for (int r = 0; tree && r < tree->treeModel()->rowCount(); ++r)
            if (const FolderTreeRow *at = tree->treeModel()->rowAt(r);
                at && at->kind == FolderTreeRow::FolderKind && at->folder.id == id)
              row = r;
          return row >= 0;
        }))
      return false;
    // visualRect() answers in viewport coordinates, which is why the click goes to viewport() and
    // not to the tree. The point lies a third of the way in, at mid-height: a row 240 pixels wide
    // starting at 0 is clicked at x = 80.
    const QRect rect = tree->visualRect(tree->model()->index(row, 0));
    QTest::mouseClick(tree->viewport(), button, {}, QPoint(rect.left() + rect.width() / 3, rect.center().y()));
    return true;
  }
};

// ---- section headers ----

struct Section {
  // Serves both as the section's key in the sidebar and as the test's name suffix, so it may hold
  // only letters, digits and underscores, as GoogleTest demands.
  const char *key;
};
// GoogleTest finds this by argument-dependent lookup and prints the key in its messages; without
// it, the parameter would show up as raw bytes.
void PrintTo(const Section &s, std::ostream *os) { *os << s.key; }

class SectionHeader : public ::testing::TestWithParam<Section> {};

TEST_P(SectionHeader, ATapOnItsTitleFoldsTheRowsAwayAndATapOpensThemAgain) {
  const QString key = QString::fromLatin1(GetParam().key);
  Home h;
  // Something in every section: a shortcut, a recently opened note, a tag and a folder.
  const NoteMeta note = await(h.ctl().repo().createNote(std::nullopt, QStringLiteral("Groceries")));
  await(h.ctl().repo().setNoteTags(note.id, {QStringLiteral("home")}));
  await(h.ctl().repo().notes()->addShortcut(note.id));
  await(h.ctl().repo().notes()->touchOpened(note.id));
  await(h.ctl().repo().createFolder(QStringLiteral("Kitchen"), std::nullopt));
  // Comes after the last write, so that one refresh covers the shortcut, the opened note, the tag
  // and the folder.
  await(h.ctl().refreshSidebar());
  h.s->frame();

  // The folders section has the tree as its body, the others a widget from sectionBody(). Being a
  // lambda, it asks the sidebar again at each check instead of holding on to one widget.
  auto body = [&]() -> QWidget * {
    return key == QLatin1String("folders") ? static_cast<QWidget *>(h.sidebar()->folderTree()) : h.sidebar()->sectionBody(key);
  };
  QWidget *header = nullptr;
  // The order inside the condition matters: body() uses sidebar() without a null check, and a
  // header that was found proves that a visible sidebar exists.
  ASSERT_TRUE(settleUntil([&] { return (header = h.header(key)) != nullptr && body()->isVisible(); }));
  // The title is the first label that has text and isn't the chevron, so the click tests the words
  // and not the fold arrow.
  auto *title = [&]() -> QWidget * {
    for (QLabel *l : header->findChildren<QLabel *>())
      if (l->objectName() != QLatin1String("chevron") && !l->text().isEmpty()) return l;
    return nullptr;
  }();
  ASSERT_NE(title, nullptr);
  // geometry() is relative to the label's parent, while clickAt() reads the point as the header's,
  // so the label must sit directly in the header.
  const QPoint onTitle = title->geometry().center();

  clickAt(header, onTitle);
  EXPECT_TRUE(settleUntil([&] { return !body()->isVisible(); }));
  // Read without a wait: once the body is hidden, the fold must already be recorded in the
  // settings.
  EXPECT_TRUE(h.settings().isSidebarCollapsed(key));

  // Header and point are reused, so the header widget has to outlive the folding of its rows.
  clickAt(header, onTitle);
  EXPECT_TRUE(settleUntil([&] { return body()->isVisible(); }));
  EXPECT_FALSE(h.settings().isSidebarCollapsed(key));
}

// The last argument names each case after its key, as in HomeWindow/SectionHeader.<test>/recent.
// Names must be unique within the suite.
INSTANTIATE_TEST_SUITE_P(HomeWindow, SectionHeader,
                         ::testing::Values(Section{"shortcuts"}, Section{"recent"}, Section{"tags"}, Section{"folders"}),
                         [](const ::testing::TestParamInfo<Section> &info) { return std::string(info.param.key); });


// ---- the "x" of a recently opened and of a shortcut row ----

struct RowRemove {
  const char *section;
  // A function and not a string, because the parameters are built before any Home exists and the
  // texts come from the running app.
  std::function<QString(const AppLocalizations &)> tooltip;
  // Whether the store still lists the note in this section.
  std::function<bool(Home &, const QString &)> listed;
};
void PrintTo(const RowRemove &r, std::ostream *os) { *os << r.section; }

class RowRemoveButton : public ::testing::TestWithParam<RowRemove> {};

// Two notes are put in both sections and one is removed, which shows that the button affects its
// own row only. The rows on screen, the stored list and the note itself are checked separately.
TEST_P(RowRemoveButton, TakesOnlyThatNoteOffTheSectionAndKeepsTheNote) {
  const RowRemove &r = GetParam();
  Home h;
  QList<NoteMeta> notes;
  for (const QString &title : {QStringLiteral("Groceries"), QStringLiteral("Letters")}) {
    notes.append(await(h.ctl().repo().createNote(std::nullopt, title)));
    await(h.ctl().repo().notes()->addShortcut(notes.last().id));
    await(h.ctl().repo().notes()->touchOpened(notes.last().id));
  }
  await(h.ctl().refreshSidebar());
  const QString gone = notes.at(0).id;
  const QString kept = notes.at(1).id;
  // Without this check, a note that was never listed would pass as removed at the end.
  ASSERT_TRUE(r.listed(h, gone));

  auto *list = qobject_cast<QListWidget *>(h.sidebar()->sectionBody(QString::fromLatin1(r.section)));
  ASSERT_NE(list, nullptr);
  QToolButton *remove = nullptr;
  // An item can exist before its row widget does, so both are looked up on each try. The button is
  // told apart from others in the row by its tooltip, and it must be visible to be clicked.
  ASSERT_TRUE(settleUntil([&] {
    QListWidgetItem *item = Home::rowOf(list, gone);
    QWidget *row = item ? list->itemWidget(item) : nullptr;
    for (QToolButton *b : row ? row->findChildren<QToolButton *>() : QList<QToolButton *>())
      if (b->toolTip() == r.tooltip(h.texts()) && b->isVisible()) remove = b;
    return remove != nullptr;
  }));
  QTest::mouseClick(remove, Qt::LeftButton);

  EXPECT_TRUE(settleUntil([&] { return !Home::rowOf(list, gone) && Home::rowOf(list, kept); }));
  EXPECT_TRUE(settleUntil([&] { return !r.listed(h, gone) && r.listed(h, kept); }));
  // Fetched by id, independently of either section: one result without a deletion time means the
  // note was neither erased nor binned.
  const QList<NoteMeta> stored = await(h.ctl().repo().notes()->fetchNotesByIds({gone}));
  ASSERT_EQ(stored.size(), 1);
  EXPECT_FALSE(stored.first().deletedAt.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    HomeWindow, RowRemoveButton,
    ::testing::Values(RowRemove{"recent", [](const AppLocalizations &t) { return t.removeFromRecent(); },
                                [](Home &h, const QString &id) {
                                  for (const NoteMeta &n : await(h.ctl().repo().recentNotes()))
                                    if (n.id == id) return true;
                                  return false;
                                }},
                      RowRemove{"shortcuts", [](const AppLocalizations &t) { return t.removeShortcut(); },
                                [](Home &h, const QString &id) {
                                  // noteId is compared as an optional, so a shortcut that has no
                                  // note matches no id.
                                  for (const Shortcut &s : await(h.ctl().repo().notes()->fetchShortcuts()))
                                    if (s.noteId == std::optional<QString>(id)) return true;
                                  return false;
                                }}),
    [](const ::testing::TestParamInfo<RowRemove> &info) { return std::string(info.param.section); });

// ---- a folder row's "Lock" ----

TEST(FolderRowLock, ThePinTypedTwiceLocksTheFolderAndOpeningItThenAsksForThatPin) {
  Home h;
  const Folder folder = await(h.ctl().repo().createFolder(QStringLiteral("Diary"), std::nullopt));
  await(h.ctl().refreshSidebar());
  h.s->frame();

  // Must be set up before the right click: `chosen` is read as soon as the click returns, so the
  // menu has to be answered while the click is still being handled.
  MenuChoice lock(h.texts().lock());
  ASSERT_TRUE(h.clickFolderRow(folder.id, Qt::RightButton));
  ASSERT_TRUE(lock.chosen);
  shell_on_screen::typeIntoPinPad(h.world.clock, QStringLiteral("4711"));  // the new PIN
  shell_on_screen::typeIntoPinPad(h.world.clock, QStringLiteral("4711"));  // once more
  ASSERT_TRUE(settleUntil([&] {
    const std::optional<Folder> stored = h.folder(folder.id);
    return stored && stored->locked && stored->lockPinHash;
  }));
  // Locking from the menu must not open the folder.
  ASSERT_NE(h.ctl().state().selectedFolderId, std::optional<QString>(folder.id));

  // At the next start, opened, the folder first wants its PIN: a wrong one keeps it shut, the
  // right one opens it.
  h.restart();
  ASSERT_TRUE(h.clickFolderRow(folder.id, Qt::LeftButton));
  shell_on_screen::typeIntoPinPad(h.world.clock, QStringLiteral("1234"));
  // That something did not happen can't be waited for, so the app gets its turn here before the
  // selection is checked.
  h.s->frame();
  EXPECT_NE(h.ctl().state().selectedFolderId, std::optional<QString>(folder.id));
  // Typed without clicking the row again, so the pad must still be accepting a PIN after the wrong
  // one.
  shell_on_screen::typeIntoPinPad(h.world.clock, QStringLiteral("4711"));
  EXPECT_TRUE(settleUntil([&] { return h.ctl().state().selectedFolderId == std::optional<QString>(folder.id); }));
}

// ---- the trash panel's sort orders ----

struct TrashOrder {
  const char *name;
  std::function<QString(const AppLocalizations &)> label;
  // The titles from top to bottom once the order is applied.
  QStringList rows;
};
void PrintTo(const TrashOrder &o, std::ostream *os) { *os << o.name; }

class TrashSortButton : public ::testing::TestWithParam<TrashOrder> {};

TEST_P(TrashSortButton, TheChosenOrderArrangesTheRows) {
  const TrashOrder &o = GetParam();
  Home h;
  // Binned one after the other: Banana first, Cherry last.
  for (const QString &title : {QStringLiteral("Banana"), QStringLiteral("apple"), QStringLiteral("Cherry")}) {
    const NoteMeta note = await(h.ctl().repo().createNote(std::nullopt, title));
    await(h.ctl().repo().notes()->softDeleteNote(note.id));
    // Moves the test's clock on after each note, so that the deletion times differ and the two
    // orders by deletion have something to sort by.
    h.world.clock.advance(60 * 1000);
  }
  await(h.ctl().refreshSidebar());

  QToolButton *trashEntry = nullptr;
  for (QToolButton *b : h.sidebar()->findChildren<QToolButton *>())
    if (b->isVisible() && b->text() == h.texts().trash()) trashEntry = b;
  ASSERT_NE(trashEntry, nullptr);
  QTest::mouseClick(trashEntry, Qt::LeftButton);
  TrashPanel *panel = nullptr;
  QListView *rows = nullptr;
  // Panel and list are looked up afresh on each try. Waiting for all three rows keeps the order
  // checks from reading a half-filled list.
  ASSERT_TRUE(settleUntil([&] {
    panel = h.s->shell->findChild<TrashPanel *>();
    rows = panel && panel->isVisible() ? panel->findChild<QListView *>() : nullptr;
    return rows && rows->model()->rowCount() == 3;
  }));
  QToolButton *sort = nullptr;
  for (QToolButton *b : panel->findChildren<QToolButton *>())
    if (b->toolTip() == h.texts().sort()) sort = b;
  ASSERT_NE(sort, nullptr);

  // Reads the display text in the model's row order, so the comparison needs no painting or
  // scrolling.
  auto shown = [&] {
    QStringList names;
    for (int i = 0; i < rows->model()->rowCount(); ++i) names.append(rows->model()->index(i, 0).data().toString());
    return names;
  };
  auto choose = [&](const QString &label) {
    MenuChoice choice(label);
    QTest::mouseClick(sort, Qt::LeftButton);
    return choice.chosen;
  };
  // Every order is reached from another one, so that a choice that does nothing shows.
  const bool fromDesc = QLatin1String(o.name) == QLatin1String("nameAsc");
  // Only "nameAsc" starts from the descending order; the other three start from the ascending one.
  // "deletedOldest", for instance, must turn apple, Banana, Cherry into Banana, apple, Cherry.
  ASSERT_TRUE(choose(fromDesc ? h.texts().trashSortNameDesc() : h.texts().trashSortNameAsc()));
  // The lower-case "apple" makes letter case count: a plain comparison by character code would put
  // it last, since 'a' is 97 and 'C' is 67.
  const QStringList ascending{QStringLiteral("apple"), QStringLiteral("Banana"), QStringLiteral("Cherry")};
  const QStringList descending{QStringLiteral("Cherry"), QStringLiteral("Banana"), QStringLiteral("apple")};
  ASSERT_TRUE(settleUntil([&] { return shown() == (fromDesc ? descending : ascending); }))
      << shown().join(u',').toStdString();

  ASSERT_TRUE(choose(o.label(h.texts())));
  EXPECT_TRUE(settleUntil([&] { return shown() == o.rows; })) << shown().join(u',').toStdString();
}

// The four expected lists all differ, so no order can pass for another.
INSTANTIATE_TEST_SUITE_P(
    HomeWindow, TrashSortButton,
    ::testing::Values(
        TrashOrder{"deletedNewest", [](const AppLocalizations &t) { return t.trashSortDeletedNewest(); },
                   {QStringLiteral("Cherry"), QStringLiteral("apple"), QStringLiteral("Banana")}},
        TrashOrder{"deletedOldest", [](const AppLocalizations &t) { return t.trashSortDeletedOldest(); },
                   {QStringLiteral("Banana"), QStringLiteral("apple"), QStringLiteral("Cherry")}},
        TrashOrder{"nameAsc", [](const AppLocalizations &t) { return t.trashSortNameAsc(); },
                   {QStringLiteral("apple"), QStringLiteral("Banana"), QStringLiteral("Cherry")}},
        TrashOrder{"nameDesc", [](const AppLocalizations &t) { return t.trashSortNameDesc(); },
                   {QStringLiteral("Cherry"), QStringLiteral("Banana"), QStringLiteral("apple")}}),
    [](const ::testing::TestParamInfo<TrashOrder> &info) { return std::string(info.param.name); });


// ---- the entries' own words, read from the widgets ----

struct Language {
  const char *code;
  QString recentTitle;
  QString removeFromRecent;
  QString removeShortcut;
  QString lock;
  QString sort;
  // Compared as a whole list, so the number and sequence of the menu entries count as well as
  // their words.
  QStringList trashOrders;
};
void PrintTo(const Language &l, std::ostream *os) { *os << l.code; }

class SidebarWords : public ::testing::TestWithParam<Language> {};

// The expected words are written out in the parameters instead of taken from texts(), so a wrong
// translation shows up here.
TEST_P(SidebarWords, TheEntriesSpeakTheChosenLanguage) {
  const Language &l = GetParam();
  Home h;
  const NoteMeta note = await(h.ctl().repo().createNote(std::nullopt, QStringLiteral("Groceries")));
  await(h.ctl().repo().notes()->addShortcut(note.id));
  await(h.ctl().repo().notes()->touchOpened(note.id));
  const Folder folder = await(h.ctl().repo().createFolder(QStringLiteral("Diary"), std::nullopt));
  const NoteMeta binned = await(h.ctl().repo().createNote(std::nullopt, QStringLiteral("Old")));
  await(h.ctl().repo().notes()->softDeleteNote(binned.id));
  // The language changes while the window is already open, so the widgets on screen have to take
  // up the new words without a restart.
  h.settings().setLocale(LocaleId(QString::fromLatin1(l.code)));
  await(h.ctl().refreshSidebar());
  h.s->frame();

  // Collects the tooltips of all buttons in all rows. A missing list or row widget adds nothing,
  // so a failure prints whatever was found.
  auto tooltipsOfRows = [&](const char *section) {
    QStringList tips;
    auto *list = qobject_cast<QListWidget *>(h.sidebar()->sectionBody(QString::fromLatin1(section)));
    for (int i = 0; list && i < list->count(); ++i)
      if (QWidget *row = list->itemWidget(list->item(i)))
        for (QToolButton *b : row->findChildren<QToolButton *>()) tips << b->toolTip();
    return tips;
  };
  // Only this check waits for the language to arrive; the shortcut tooltip and the section title
  // after it are read at once.
  EXPECT_TRUE(settleUntil([&] { return tooltipsOfRows("recent").contains(l.removeFromRecent); }))
      << tooltipsOfRows("recent").join(u'|').toStdString();
  EXPECT_TRUE(tooltipsOfRows("shortcuts").contains(l.removeShortcut)) << tooltipsOfRows("shortcuts").join(u'|').toStdString();
  QStringList titles;
  for (QLabel *label : h.header(QStringLiteral("recent"))->findChildren<QLabel *>()) titles << label->text();
  EXPECT_TRUE(titles.contains(l.recentTitle)) << titles.join(u'|').toStdString();

  MenuChoice lock(l.lock);
  ASSERT_TRUE(h.clickFolderRow(folder.id, Qt::RightButton));
  EXPECT_TRUE(lock.chosen);
  // The PIN pad that entry opened is closed unanswered.
  ASSERT_TRUE(settleUntil([] {
    // The pad is a top-level window and is therefore looked for among the application's windows,
    // not below the sidebar. Closing it clears the way for the clicks that follow.
    for (QWidget *w : QApplication::topLevelWidgets())
      if (auto *d = qobject_cast<PinPadDialog *>(w); d && d->isVisible()) {
        d->reject();
        return true;
      }
    return false;
  }));

  QToolButton *trashEntry = nullptr;
  // Found by its icon, which stays the same in every language, whereas its text changes with the
  // locale.
  for (QToolButton *b : h.sidebar()->findChildren<QToolButton *>())
    if (b->isVisible() && b->property("iconName").toString() == QLatin1String("delete_outline")) trashEntry = b;
  ASSERT_NE(trashEntry, nullptr);
  QTest::mouseClick(trashEntry, Qt::LeftButton);
  TrashPanel *panel = nullptr;
  ASSERT_TRUE(settleUntil([&] { return (panel = h.s->shell->findChild<TrashPanel *>()) && panel->isVisible(); }));
  // The icon button that opens the order menu it holds.
  QToolButton *sort = nullptr;
  QMenu *menu = nullptr;
  // The sort button is found by the menu it owns, because its tooltip is what gets checked. Only
  // direct children count, so a menu deeper down doesn't qualify a button. The comma sets button
  // and menu together.
  for (QToolButton *b : panel->findChildren<QToolButton *>())
    if (auto *own = b->findChild<QMenu *>(QString(), Qt::FindDirectChildrenOnly)) sort = b, menu = own;
  ASSERT_NE(sort, nullptr);
  EXPECT_EQ(sort->toolTip(), l.sort);
  QStringList orders;
  // The entries are read from the menu's actions without opening it, so nothing has to be chosen
  // or closed.
  for (QAction *a : menu->actions()) orders << a->text();
  EXPECT_EQ(orders, l.trashOrders);
}

// The name orders use an en dash between the letters; a plain hyphen would make the comparison
// fail.
INSTANTIATE_TEST_SUITE_P(
    HomeWindow, SidebarWords,
    ::testing::Values(Language{"en", QStringLiteral("Recently opened"), QStringLiteral("Remove from recent"),
                               QStringLiteral("Remove shortcut"), QStringLiteral("Lock"), QStringLiteral("Sort"),
                               {QStringLiteral("Deleted (newest)"), QStringLiteral("Deleted (oldest)"),
                                QStringLiteral("Name A–Z"), QStringLiteral("Name Z–A")}},
                      Language{"de", QStringLiteral("Zuletzt geöffnet"), QStringLiteral("Aus den letzten Notizen entfernen"),
                               QStringLiteral("Verknüpfung entfernen"), QStringLiteral("Sperren"), QStringLiteral("Sortieren"),
                               {QStringLiteral("Gelöscht (neueste)"), QStringLiteral("Gelöscht (älteste)"),
                                QStringLiteral("Name A–Z"), QStringLiteral("Name Z–A")}}),
    [](const ::testing::TestParamInfo<Language> &info) { return std::string(info.param.code); });


// ---- the AI workspace: the folder header's button and a folder row's entry ----

struct WorkspaceEntry {
  const char *name;
  // Clicks the entry; the folder "Projects" is the row a row entry is used on.
  std::function<bool(Home &, const Folder &)> use;
  // Chooses the expected parent: the id of "Projects" when true, no parent at all when false.
  bool insideProjects;
};
void PrintTo(const WorkspaceEntry &e, std::ostream *os) { *os << e.name; }

class WorkspaceButton : public ::testing::TestWithParam<WorkspaceEntry> {};

TEST_P(WorkspaceButton, MakesAnAiWorkspaceFolderWhereItWasAskedFor) {
  const WorkspaceEntry &e = GetParam();
  // An AI client allowed to write, granted on the local server: no outside connection is made.
  Home h([](AppWorld &world, const QString &user) {
    world.backend.insertAs(user, QStringLiteral("mcp_grants"), Json{{"client_name", "Helper"}, {"can_write", true}});
  });
  // Made in both cases, so that the header button is also shown not to put its workspace inside an
  // existing folder.
  const Folder projects = await(h.ctl().repo().createFolder(QStringLiteral("Projects"), std::nullopt));
  await(h.ctl().refreshSidebar());
  h.s->frame();
  auto workspaces = [&] {
    QList<Folder> found;
    for (const Folder &f : h.ctl().state().folders)
      if (f.agentWorkspace) found.append(f);
    return found;
  };
  // Starting from none, the single workspace found later must come from the entry that was used.
  ASSERT_TRUE(workspaces().isEmpty());
  ASSERT_TRUE(e.use(h, projects));
  EXPECT_TRUE(settleUntil([&] {
    // The size is tested before first(), which must not be called on an empty list. Asking for
    // exactly one also rules out a double creation.
    const QList<Folder> made = workspaces();
    return made.size() == 1 && made.first().name == h.texts().workspaceDefaultName() &&
           made.first().parentId == (e.insideProjects ? std::optional<QString>(projects.id) : std::nullopt);
  }));
}

INSTANTIATE_TEST_SUITE_P(
    HomeWindow, WorkspaceButton,
    ::testing::Values(WorkspaceEntry{"folderHeader",
                                     [](Home &h, const Folder &) {
                                       QToolButton *button = nullptr;
                                       // The button may be hidden or disabled at first, so the
                                       // wait runs until it can be clicked. The tooltip is matched
                                       // by its beginning, which allows further text after those
                                       // words.
                                       if (!settleUntil([&] {
                                             for (QToolButton *b : h.sidebar()->findChildren<QToolButton *>())
                                               if (b->isVisible() && b->isEnabled() &&
                                                   b->toolTip().startsWith(h.texts().workspaceCreate()))
                                                 button = b;
                                             return button != nullptr;
                                           }))
                                         return false;
                                       QTest::mouseClick(button, Qt::LeftButton);
                                       return true;
                                     },
                                     false},
                      WorkspaceEntry{"folderRow",
                                     [](Home &h, const Folder &projects) {
                                       MenuChoice choice(h.texts().workspaceCreateSub());
                                       // The && reads `chosen` only after the click has been made,
                                       // and skips it when the row never appeared.
                                       return h.clickFolderRow(projects.id, Qt::RightButton) && choice.chosen;
                                     },
                                     true}),
    [](const ::testing::TestParamInfo<WorkspaceEntry> &info) { return std::string(info.param.name); });

}  // namespace sidebar_entries_window_test
