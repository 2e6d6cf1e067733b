// After a person chose German, no screen of the running app shows an English label: the home
// window, its menus, pages and dialogs are opened as a person opens them, and every text on show
// (texts, tooltips, accessible names, menu entries, list rows) is read from the real widgets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

#include "app/auth/auth_navigator.h"
#include "app/auth/email_code_screen.h"
#include "app/auth/login_screen.h"
#include "app/auth/register_screen.h"
#include "app/data/notes_repo.h"
#include "app/data/sync_voortgang.h"
#include "app/l10n/localization_scope.h"
#include "app/l10n/lookup_app_localizations.h"
#include "app/settings/app_settings.h"
#include "app/shell/editor_pane.h"
#include "app/shell/home_shell.h"
#include "app/shell/notelist/note_list_model.h"
#include "app/shell/notelist/note_list_view.h"
#include "app/shell/shell_controller.h"
#include "app/shell/shell_repo.h"
#include "app/shell/sidebar/folder_tree_view.h"
#include "app/shell/sidebar/shell_columns_logic.h"
#include "app/shell/sidebar/sidebar_controller.h"
#include "tests/app/shell/app_world.h"
#include "tests/app/shell/english_left.h"
#include "tests/support/settle.h"

namespace german_screens_window_test {

using namespace english_left;

// The names of the languages in the language dialog are each in its own language.
const QStringList languageNames{QStringLiteral("English"),       QStringLiteral("Espa\u00F1ol"),
                                QStringLiteral("Fran\u00E7ais"), QStringLiteral("Portugu\u00EAs"),
                                QStringLiteral("Italiano"),      QStringLiteral("Nederlands")};

// The signed-in app in its own window over a folder "Garten" whose notes "Beete" and "Kompost" are
// open in two tabs, an AI client allowed in, and a note in the trash.
struct GermanWindow {
  AppWorld w;
  QString user;
  // Stays null when the home window never came up. The constructor then stops early, so a test has
  // to check this pointer before it calls a helper that goes through it.
  HomeShell *home = nullptr;
  // The id of the note "Beete", by which its tab ("tab-" plus the id) and its row in the note list
  // are found.
  QString beete;
  // What the person wrote or named: not labels.
  QStringList content{QStringLiteral("ann@example.nl"), QStringLiteral("Garten"), QStringLiteral("Beete"),
                      QStringLiteral("Kompost"),        QStringLiteral("Helfer"), QStringLiteral("Alter Plan")};
  // The German word set every text on show is held against. Texts from `content` are passed along
  // with it, so that a folder or note name does not count as a label.
  Words words = wordsFor(QStringLiteral("de"));

  // The default size gives the wide layout with popup menus. The narrow test passes 560 by 860 and
  // gets sheets instead, which throughMainMenu() handles too.
  explicit GermanWindow(QSize size = QSize(1400, 900)) {
    user = w.signIn();
    // Gives the page of AI connections a row with a menu button, which aiConnectionsShown() waits
    // for. Its name, "Helfer", is therefore listed in `content`.
    w.backend.insertAs(user, QStringLiteral("mcp_grants"), Json{{"client_name", "Helfer"}, {"can_write", true}});
    w.start();
    w.app->window()->resize(size);
    w.waitForHome();
    home = w.home();
    // A gtest ASSERT cannot be used in a constructor, so a missing home window only ends the
    // set-up here and the test's own ASSERT_NE reports it.
    if (!home) return;
    ShellController &ctl = home->controller();
    ShellRepo &repo = ctl.repo();
    const Folder garden = await(repo.createFolder(QStringLiteral("Garten"), std::nullopt));
    const NoteMeta old = await(repo.createNote(garden.id, QStringLiteral("Alter Plan")));
    // Deleted softly, the note stays behind as a row for the trash step to show.
    await(repo.notes()->softDeleteNote(old.id));
    beete = await(repo.createNote(garden.id, QStringLiteral("Beete"))).id;
    const NoteMeta compost = await(repo.createNote(garden.id, QStringLiteral("Kompost")));
    await(ctl.refreshSidebar());
    // The loop below looks the notes up in the controller's list, so their folder has to be
    // selected first.
    await(ctl.selectFolder(garden.id, true));
    // Opened in this order, "Kompost" is selected last and "Beete" is the tab behind it. An id
    // that is not in the list is passed over without a failure.
    for (const QString &id : {beete, compost.id})
      for (const NoteMeta &n : ctl.state().notes)
        if (n.id == id) await(ctl.selectNote(n, true));
    settle([&] { return ctl.selectedNote().has_value() && uncovered(); });
  }
  bool uncovered() const { return w.uncovered(); }
  // Gives false when `done` never came true. Helpers that ignore the result leave it to the caller
  // to notice that nothing was shown.
  bool settle(const std::function<bool()> &done) { return settleUntil(w.clock, 20, done); }
  // processEvents() does not carry out deleteLater(), so those deletions are delivered by hand.
  // Without that, closed dialogs and pages could still turn up in later searches. Several rounds
  // are run because handling one event can post the next.
  void frame() {
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  // Reads whatever windows are open at this moment, so a step must have its menu, dialog or page
  // on screen before this is called and may close it only afterwards.
  QStringList englishOnShow() {
    frame();
    return englishIn(shownTextsOfAllWindows(), words, content + languageNames);
  }
  // Null when no popup is open, and also when the open popup is not a QMenu.
  QMenu *popup() const { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); }
  // The main menu opened with its button, then the entries of `path` clicked.
  // On a narrow window the menus are sheets from the bottom, their entries rows of a list.
  void throughMainMenu(const QStringList &path) {
    // With an empty path the menu is left open for the caller to read. With {"grp_help", "tips"}
    // the first round clicks the group and waits for its menu to be replaced, and the second round
    // clicks "tips" in the menu that came instead.
    QTest::mouseClick(home->findChild<QToolButton *>(QStringLiteral("accountMenu")), Qt::LeftButton);
    for (const QString &value : path) {
      QMenu *menu = nullptr;
      QDialog *sheet = nullptr;
      // One wait covers both layouts: a popup is tried first, and the sheet only when there is
      // none. When neither comes the helper returns quietly, and the step's own check fails.
      if (!settle([&] { return (menu = popup()) || (sheet = dialog(QStringLiteral("menuSheet"))); })) return;
      if (menu) {
        // Entries are matched by their data and not by their text, so the same path works before
        // and after the language changes.
        for (QAction *a : menu->actions())
          if (a->data().toString() == value) {
            // The loop is left right after the click, because the click may close the menu and
            // take its other entries with it.
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
            break;
          }
        // A submenu is a different QMenu, so this ends both when the next menu has replaced this
        // one and when no menu is left. Without the wait the next round could look for its entry
        // in the old menu.
        settle([&] { return popup() != menu; });
        continue;
      }
      auto *list = sheet->findChild<QListWidget *>();
      // The sheet's rows carry the same values as the menu's entries, under Qt::UserRole.
      for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->data(Qt::UserRole).toString() == value)
          QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
      // A QPointer turns null once its dialog is deleted, so the wait ends whether the sheet is
      // merely hidden or already gone.
      QPointer<QDialog> gone(sheet);
      settle([&] { return !gone || !gone->isVisible(); });
    }
  }
  // Without a name the first visible dialog found is returned, in no promised order. Give a name
  // when more than one could be open.
  QDialog *dialog(const QString &name = {}) const {
    for (QWidget *top : QApplication::topLevelWidgets())
      if (auto *d = qobject_cast<QDialog *>(top); d && d->isVisible() && (name.isEmpty() || d->objectName() == name))
        return d;
    return nullptr;
  }
  // The page the window pushed last, once its content shows.
  QWidget *pushedPage() const {
    // Pages further down may still count as visible, so the search does not stop at the first
    // match but keeps the last one. Null means no page lies over the home window.
    QWidget *top = nullptr;
    for (QWidget *page : w.app->window()->findChildren<QWidget *>(QStringLiteral("pushedPage")))
      if (page->isVisible()) top = page;
    return top;
  }
  // Menus closed, dialogs dismissed and pushed pages left, as their own buttons leave them.
  void backToHome() {
    // Each round takes off one layer, from the top down: popup, then dialog, then page. A menu
    // over a dialog over a page takes three rounds, and the fourth finds nothing and ends the
    // loop. The limit of ten keeps a layer that will not close from hanging the test.
    for (int round = 0; round < 10; ++round) {
      if (QWidget *p = QApplication::activePopupWidget()) {
        p->close();
      } else if (QDialog *d = dialog()) {
        // Rejecting dismisses a dialog without accepting a choice, so looking at the language or
        // export dialog changes nothing for the steps after it.
        d->reject();
      } else if (QWidget *page = pushedPage()) {
        // Relies on a pushed page having a button named "pageBack"; a new kind of page needs one
        // as well.
        page->findChild<QToolButton *>(QStringLiteral("pageBack"))->click();
      } else {
        break;
      }
      // The clock moves on and deferred deletions are carried out before the next round looks, so
      // that it does not come upon the layer that was just closed.
      w.clock.advance(1);
      frame();
    }
  }
  // German chosen in the language dialog of the main menu.
  void chooseGerman() {
    // The ASSERTs in this method end only the method and not the test that called it, though the
    // test is still marked as failed.
    throughMainMenu({QStringLiteral("language")});
    QDialog *picker = nullptr;
    settle([&] { return (picker = dialog(QStringLiteral("languagePicker"))) != nullptr; });
    ASSERT_NE(picker, nullptr);
    auto *list = picker->findChild<QListWidget *>();
    // The row is found by its locale id, since the languages are listed under their own names.
    for (int row = 0; row < list->count(); ++row)
      if (list->item(row)->data(Qt::UserRole).toString() == QLatin1String("de"))
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    settle([&] { return !dialog(QStringLiteral("languagePicker")); });
    frame();
    // Checks the stored choice and not just that the dialog closed. An empty optional, meaning no
    // language was chosen, fails here too.
    ASSERT_EQ(w.app->settings()->locale(), std::optional<LocaleId>(LocaleId(QStringLiteral("de"))));
  }
};

// Opens what a popup menu that runs its own loop shows, reads its texts and closes it.
QStringList englishOfPopupOpenedBy(GermanWindow &g, const std::function<void()> &open) {
  QStringList found;
  bool seen = false;
  // open() may not return until the menu has closed, so the reading cannot simply follow it. The
  // timer's ticks are delivered inside the menu's own loop, and one of them does the reading.
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget *menu = QApplication::activePopupWidget();
    // Ticks before the menu is up do nothing, and ticks after the first reading must not replace
    // what was found.
    if (!menu || seen) return;
    seen = true;
    found = englishIn(shownTextsOfAllWindows(), g.words, g.content + languageNames);
    // Closing the menu ends its loop, which lets open() return.
    menu->close();
  });
  poll.start();
  open();
  // For a menu that does not block, open() is back before any tick has come; this wait then gives
  // the timer its turn.
  g.settle([&] { return seen; });
  // An empty list also comes back when no menu opened, which would look like a pass without this
  // check.
  EXPECT_TRUE(seen) << "no menu opened";
  return found;
}

// The settings' row "AI connections" clicked, as a person opens the page.
void openAiConnections(GermanWindow &g) {
  g.throughMainMenu({QStringLiteral("settings")});
  // Taken in the window's language at the time of the call, so the row is found in English as well
  // as in German.
  const QString label = viewTexts(g.home).mcpConnections();
  QPushButton *row = nullptr;
  // The row's words stand in a label inside the button, not in the button's own text, so both have
  // to match: the button's "settingsRow" property and the text of a label within it.
  g.settle([&] {
    for (QPushButton *b : g.w.app->window()->findChildren<QPushButton *>())
      for (QLabel *l : b->findChildren<QLabel *>())
        if (b->property("settingsRow").toBool() && b->isVisible() && l->text() == label) row = b;
    return row != nullptr;
  });
  if (!row) return;
  // The row may lie below the visible part of the settings. Each scroll area around it is moved,
  // so nested ones work as well.
  for (QWidget *up = row->parentWidget(); up; up = up->parentWidget())
    if (auto *scroll = qobject_cast<QScrollArea *>(up)) scroll->ensureWidgetVisible(row);
  g.frame();
  QTest::mouseClick(row, Qt::LeftButton);
}

// A pushed page alone proves nothing, as the settings page is one too. The grant's menu button
// shows that the right page is on top and that its row has been filled in.
bool aiConnectionsShown(GermanWindow &g) {
  QWidget *top = g.pushedPage();
  return top && top->findChild<QToolButton *>(QStringLiteral("mcpGrantMenu"));
}

QString toolTipOfGrantMenu(GermanWindow &g) {
  QWidget *top = g.pushedPage();
  QToolButton *menu = top ? top->findChild<QToolButton *>(QStringLiteral("mcpGrantMenu")) : nullptr;
  return menu ? menu->toolTip() : QStringLiteral("(not shown)");
}

// One screen to look at: `open` does what a person would do, and `shown` is asked again and again
// until it is true or the wait gives up. `what` names the screen in a failure.
struct Step {
  const char *what;
  std::function<void(GermanWindow &)> open;
  std::function<bool(GermanWindow &)> shown;
};

TEST(GermanScreens, NoScreenOfTheHomeWindowShowsEnglishOnceAPersonChoseGerman) {
  GermanWindow g;
  ASSERT_NE(g.home, nullptr);
  g.chooseGerman();
  ShellController &ctl = g.home->controller();
  // Compares class names through the meta-object, so the screens' headers are not needed. Only the
  // page pushed last is searched, so a screen left underneath does not count.
  auto page = [](const char *className) {
    return [className](GermanWindow &g) {
      QWidget *top = g.pushedPage();
      if (!top) return false;
      for (QWidget *w : top->findChildren<QWidget *>())
        if (w->inherits(className) && w->isVisible()) return true;
      return false;
    };
  };
  auto dialogNamed = [](const char *name) {
    return [name](GermanWindow &g) { return g.dialog(QString::fromLatin1(name)) != nullptr; };
  };
  auto anyDialog = [](GermanWindow &g) { return g.dialog() != nullptr; };
  auto menuShown = [](GermanWindow &g) { return g.popup() != nullptr; };
  // The path is copied into the step, because the list passed in is gone by the time the step
  // runs.
  auto main = [](QStringList path) { return [path](GermanWindow &g) { g.throughMainMenu(path); }; };
  const Step steps[] = {
      {"the home window with two tabs", [](GermanWindow &) {}, [](GermanWindow &) { return true; }},
      {"the main menu", main({}), menuShown},
      {"the help menu", main({QStringLiteral("grp_help")}), menuShown},
      {"the import and export menu", main({QStringLiteral("grp_data")}), menuShown},
      {"the settings", main({QStringLiteral("settings")}), page("SettingsScreen")},
      {"the profile", main({QStringLiteral("profile")}), page("ProfileScreen")},
      {"about", main({QStringLiteral("about")}), [](GermanWindow &g) { return g.pushedPage() != nullptr; }},
      {"contact", main({QStringLiteral("contact")}), [](GermanWindow &g) { return g.pushedPage() != nullptr; }},
      {"tips", main({QStringLiteral("grp_help"), QStringLiteral("tips")}),
       [](GermanWindow &g) { return g.pushedPage() != nullptr; }},
      {"what's new", main({QStringLiteral("grp_help"), QStringLiteral("whatsNew")}),
       [](GermanWindow &g) {
         // The page without items would have little to read and could pass for that reason, so at
         // least one item has to be there.
         return g.pushedPage() && g.pushedPage()->findChild<QWidget *>(QStringLiteral("whatsNewItem"));
       }},
      {"the shortcuts", main({QStringLiteral("grp_help"), QStringLiteral("shortcuts")}), anyDialog},
      {"the language dialog", main({QStringLiteral("language")}), dialogNamed("languagePicker")},
      {"the import chooser", main({QStringLiteral("grp_data"), QStringLiteral("import")}), anyDialog},
      {"the export chooser", main({QStringLiteral("grp_data"), QStringLiteral("export")}), anyDialog},
      {"the backup options", main({QStringLiteral("grp_data"), QStringLiteral("backup")}),
       dialogNamed("backupOptionsDialog")},
      {"the tab menu",
       [](GermanWindow &g) {
         QWidget *tab = g.home->findChild<QWidget *>(QStringLiteral("tab-") + g.beete);
         QTest::mouseClick(tab, Qt::RightButton, {}, tab->rect().center());
       },
       menuShown},
      {"the note menu",
       [](GermanWindow &g) {
         auto *list = g.home->findChild<NoteListView *>();
         // The click lands 6 pixels in from the tile's right edge, at mid-height, where a left
         // click opens the note's menu. For a tile from x 0 with a width of 300, right() is 299
         // and the click is at x 293.
         const QRect tile = list->listView()->visualRect(list->model()->index(list->model()->rowOfNote(g.beete), 0));
         QTest::mouseClick(list->listView()->viewport(), Qt::LeftButton, {},
                           QPoint(tile.right() - 6, tile.center().y()));
       },
       menuShown},
      {"the version history",
       [](GermanWindow &g) {
         auto *list = g.home->findChild<NoteListView *>();
         const QRect tile = list->listView()->visualRect(list->model()->index(list->model()->rowOfNote(g.beete), 0));
         QTest::mouseClick(list->listView()->viewport(), Qt::LeftButton, {},
                           QPoint(tile.right() - 6, tile.center().y()));
         auto *menu = g.home->findChild<QMenu *>(QStringLiteral("noteMenuPopup"));
         // When the menu did not open, the empty list means nothing is clicked, and the step fails
         // for want of a dialog.
         for (QAction *a : menu ? menu->actions() : QList<QAction *>())
           if (a->data().toString() == QLatin1String("history"))
             QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
       },
       anyDialog},
      {"the trash",
       [](GermanWindow &g) {
         // The button is known by its icon's name, which does not change with the language as its
         // tooltip does.
         for (QToolButton *b : g.home->findChildren<QToolButton *>())
           if (b->property("iconName").toString() == QLatin1String("delete_outline") && b->isVisible())
             QTest::mouseClick(b, Qt::LeftButton);
       },
       [](GermanWindow &g) {
         // The trash replaces the middle column and pushes no page, so the sidebar's state tells
         // whether it is showing.
         return g.home->controller().columns().sidebar().state().middleMode == MiddleMode::trash;
       }},
      {"the templates",
       [](GermanWindow &g) {
         for (QToolButton *b : g.home->findChildren<QToolButton *>())
           if (b->property("iconName").toString() == QLatin1String("dashboard_customize_outlined") && b->isVisible())
             QTest::mouseClick(b, Qt::LeftButton);
       },
       [](GermanWindow &g) {
         return g.home->controller().columns().sidebar().state().middleMode == MiddleMode::templates;
       }},
      {"the AI connections, from their settings row", openAiConnections, aiConnectionsShown},
      {"the cover of a first sync",
       [](GermanWindow &g) {
         // The progress is set by hand, so the cover appears without a real first sync. It stays
         // until the loop below sets the progress back to idle.
         g.w.app->context().syncVoortgang.setValue(SyncVoortgang::report(SyncFase::ophalen, 3, 40, true));
       },
       [](GermanWindow &g) { return !g.uncovered(); }},
      {"the vault",
       [](GermanWindow &g) {
         for (QToolButton *b : g.home->findChildren<QToolButton *>())
           if (b->property("iconName").toString() == QLatin1String("lock_outline") && b->isVisible())
             QTest::mouseClick(b, Qt::LeftButton);
       },
       page("VaultScreen")},
  };
  // Each step starts from the plain home window and has to be put back there, or its texts would
  // be read again in the next step. The checks are EXPECTs, so one English screen does not keep
  // the others from being looked at.
  for (const Step &step : steps) {
    SCOPED_TRACE(step.what);
    step.open(g);
    EXPECT_TRUE(g.settle([&] { return step.shown(g); })) << "not shown";
    const QStringList english = g.englishOnShow();
    EXPECT_TRUE(english.isEmpty()) << english.join(QLatin1Char('\n')).toStdString();
    // Takes the cover of the first sync off again; for the other steps it changes nothing.
    // backToHome() cannot do this, since the cover is no popup, dialog or pushed page.
    g.w.app->context().syncVoortgang.setValue(SyncVoortgang::idle());
    g.backToHome();
    // Undoes the trash and the templates, which backToHome() does not touch.
    ctl.columns().sidebar().setMiddleMode(MiddleMode::folder);
    g.frame();
  }

  // Menus that run their own loop: the folder's and the trash's.
  {
    SCOPED_TRACE("the folder menu");
    auto *tree = g.home->findChild<FolderTreeView *>();
    ASSERT_NE(tree, nullptr);
    // The tree is searched by the folder's name, which is the person's own text and the same in
    // each language.
    const QStringList english = englishOfPopupOpenedBy(g, [&] {
      for (int row = 0; row < tree->model()->rowCount(); ++row) {
        const QModelIndex index = tree->model()->index(row, 0);
        if (index.data(Qt::DisplayRole).toString() == QLatin1String("Garten"))
          QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, tree->visualRect(index).center());
      }
    });
    EXPECT_TRUE(english.isEmpty()) << english.join(QLatin1Char('\n')).toStdString();
  }
  {
    SCOPED_TRACE("an AI connection's menu");
    openAiConnections(g);
    // An ASSERT, because the click below goes straight through the pushed page and its button.
    ASSERT_TRUE(g.settle([&] { return aiConnectionsShown(g); }));
    const QStringList english = englishOfPopupOpenedBy(g, [&] {
      QTest::mouseClick(g.pushedPage()->findChild<QToolButton *>(QStringLiteral("mcpGrantMenu")), Qt::LeftButton);
    });
    EXPECT_TRUE(english.isEmpty()) << english.join(QLatin1Char('\n')).toStdString();
    // The menu closed itself, but the page of AI connections is still over the home window.
    g.backToHome();
  }
  {
    SCOPED_TRACE("the trash menu");
    const QStringList english = englishOfPopupOpenedBy(
        g, [&] { QTest::mouseClick(g.home->findChild<QToolButton *>(QStringLiteral("trashMenu")), Qt::LeftButton); });
    EXPECT_TRUE(english.isEmpty()) << english.join(QLatin1Char('\n')).toStdString();
  }
}

// One label to compare in both languages. `read` waits for its own screen where it needs one, and
// `expected` is given the texts of the language being checked, so no wording is written out here.
struct Label {
  const char *what;
  std::function<void(GermanWindow &)> open;  // what a person does to see it
  std::function<QString(GermanWindow &)> read;
  std::function<QString(const AppLocalizations &)> expected;
};

// The labels the toolkit gave in English alone, read from the widgets in English and then in the
// German the person chose.
TEST(GermanScreens, TheCloseMoreBackAndKeyLabelsSpeakTheWindowsLanguage) {
  GermanWindow g;
  ASSERT_NE(g.home, nullptr);
  // Takes the first visible button of that name. Hidden ones are skipped, as their tooltip is not
  // on show.
  auto toolTipOf = [](const char *name) {
    return [name](GermanWindow &g) {
      for (QToolButton *b : g.w.app->window()->findChildren<QToolButton *>(QString::fromLatin1(name)))
        if (b->isVisible()) return b->toolTip();
      return QStringLiteral("(not shown)");
    };
  };
  auto nothing = [](GermanWindow &) {};
  const Label labels[] = {
      {"a tab's close button", nothing, toolTipOf("tabClose"), &AppLocalizations::close},
      {"the tab strip's add button", nothing, toolTipOf("tabNew"), &AppLocalizations::newNote},
      {"the last entry of the import and export menu",
       [](GermanWindow &g) { g.throughMainMenu({QStringLiteral("grp_data")}); },
       [](GermanWindow &g) {
         // The click on the group ends when the old menu is gone, which may be before the new one
         // is up, so the new one is waited for here.
         QMenu *menu = nullptr;
         g.settle([&] { return (menu = g.popup()) != nullptr; });
         return menu ? menu->actions().last()->text() : QStringLiteral("(not shown)");
       },
       &AppLocalizations::back},
      {"the profile's back arrow", [](GermanWindow &g) { g.throughMainMenu({QStringLiteral("profile")}); },
       [](GermanWindow &g) {
         g.settle([&] { return g.pushedPage() != nullptr; });
         return g.pushedPage() ? g.pushedPage()->findChild<QToolButton *>(QStringLiteral("pageBack"))->toolTip()
                               : QStringLiteral("(not shown)");
       },
       &AppLocalizations::back},
      {"an AI connection's menu button", openAiConnections,
       [](GermanWindow &g) {
         g.settle([&] { return aiConnectionsShown(g); });
         return toolTipOfGrantMenu(g);
       },
       &AppLocalizations::more},
      {"the shortcut of a new note in the overview",
       [](GermanWindow &g) {
         g.throughMainMenu({QStringLiteral("grp_help"), QStringLiteral("shortcuts")});
       },
       [](GermanWindow &g) {
         g.settle([&] { return g.dialog(QStringLiteral("shortcutOverview")) != nullptr; });
         QDialog *overview = g.dialog(QStringLiteral("shortcutOverview"));
         // The overview is searched for a shortcut ending in "+N", whatever the key before it is
         // called, since that key's name is the very thing being checked. The first match counts.
         for (QLabel *l : overview ? overview->findChildren<QLabel *>() : QList<QLabel *>())
           if (l->text().endsWith(QLatin1String("+N"))) return l->text();
         return QStringLiteral("(not shown)");
       },
       [](const AppLocalizations &t) -> QString { return t.keyCtrl() + QStringLiteral("+N"); }},
  };
  const std::unique_ptr<AppLocalizations> english = lookupAppLocalizations(LocaleId(QStringLiteral("en")));
  const std::unique_ptr<AppLocalizations> german = lookupAppLocalizations(LocaleId(QStringLiteral("de")));
  // English has to come first, as the German chosen on the second pass is not taken back. Six
  // labels in two languages make twelve comparisons.
  for (const AppLocalizations *t : {english.get(), german.get()}) {
    if (t == german.get()) g.chooseGerman();
    for (const Label &label : labels) {
      SCOPED_TRACE(std::string(label.what) + " in " + t->localeName().toStdString());
      label.open(g);
      EXPECT_EQ(label.read(g), label.expected(*t));
      g.backToHome();
    }
  }
  // The comparisons above would also hold if the German lookup handed out English texts. One word
  // written out in German rules that out.
  EXPECT_EQ(german->more(), QStringLiteral("Mehr"));
}

// On a narrow window the menus come up as sheets with a "Back" row, and the editor's actions hide
// behind a "More" button.
TEST(GermanScreens, NoSheetOfTheNarrowWindowShowsEnglishOnceAPersonChoseGerman) {
  GermanWindow g(QSize(560, 860));
  ASSERT_NE(g.home, nullptr);
  // The pointer is kept across the change of language: the same button has to take on the new
  // tooltip, without the window being built anew.
  auto *more = g.home->findChild<QToolButton *>(QStringLiteral("editorActionsSheet"));
  ASSERT_NE(more, nullptr);
  EXPECT_EQ(more->toolTip(), lookupAppLocalizations(LocaleId(QStringLiteral("en")))->more());
  g.chooseGerman();
  EXPECT_EQ(more->toolTip(), lookupAppLocalizations(LocaleId(QStringLiteral("de")))->more());
  auto sheetShown = [](GermanWindow &g) { return g.dialog() != nullptr; };
  const Step steps[] = {
      {"the note on a narrow window", [](GermanWindow &) {},
       [](GermanWindow &g) {
         return g.home->findChild<QToolButton *>(QStringLiteral("editorActionsSheet"))->isVisible();
       }},
      {"the editor's actions",
       [](GermanWindow &g) {
         QTest::mouseClick(g.home->findChild<QToolButton *>(QStringLiteral("editorActionsSheet")), Qt::LeftButton);
       },
       sheetShown},
      {"the main menu", [](GermanWindow &g) { g.throughMainMenu({}); }, sheetShown},
      {"the import and export menu", [](GermanWindow &g) { g.throughMainMenu({QStringLiteral("grp_data")}); },
       sheetShown},
  };
  // No step here touches the middle column or the sync progress, so going back home is all the
  // tidying needed.
  for (const Step &step : steps) {
    SCOPED_TRACE(step.what);
    step.open(g);
    EXPECT_TRUE(g.settle([&] { return step.shown(g); })) << "not shown";
    const QStringList english = g.englishOnShow();
    EXPECT_TRUE(english.isEmpty()) << english.join(QLatin1Char('\n')).toStdString();
    g.backToHome();
  }
}

// An administrator's pages, in a home window that speaks German from its start.
TEST(GermanScreens, NoAdministrationPageShowsEnglish) {
  AppWorld w;
  const QString boss = w.signIn(QStringLiteral("boss@example.nl"));
  // Set before the app starts, so the profile it loads already has the role.
  w.backend.setUserRole(boss, QStringLiteral("system_admin"));
  w.start();
  // The app's own window asks an administrator without a second factor to enrol: not looked at here.
  w.app->window()->hide();
  // Declared after the world, so it is destroyed first, while the services and settings its shell
  // uses still exist.
  QWidget host;
  new LocalizationScope(LocaleId(QStringLiteral("de")), &host);
  auto *layout = new QVBoxLayout(&host);
  layout->setContentsMargins(0, 0, 0, 0);
  HomeShell *shell = makeHomeShell(*w.app->services(), *w.app->settings(), boss, AppChrome{}, &host);
  layout->addWidget(shell);
  host.resize(1400, 900);
  host.show();
  // The account menu is opened only after the profile has arrived, since that is where the
  // person's role comes from.
  ASSERT_TRUE(settleUntil(w.clock, 100, [&] {
    return shell->controller().state().bootstrapped && shell->controller().state().profile.has_value();
  }));
  const Words words = wordsFor(QStringLiteral("de"));
  const QStringList content{QStringLiteral("boss@example.nl"), QStringLiteral("ann@example.nl")};
  auto popup = [] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); };
  auto pushed = [&] {
    QWidget *top = nullptr;
    for (QWidget *page : host.findChildren<QWidget *>(QStringLiteral("pushedPage")))
      if (page->isVisible()) top = page;
    return top;
  };
  // The empty entry stands for the system menu itself: "grp_sys" is clicked, the inner loop stops
  // at the empty value, and the open menu is read. With "admin", that entry is clicked in the
  // second round and its page is read.
  for (const char *entry : {"", "admin", "serverHealth", "orphanAttachments", "contactSettings", "wrenpostSettings"}) {
    SCOPED_TRACE(entry);
    QTest::mouseClick(shell->findChild<QToolButton *>(QStringLiteral("accountMenu")), Qt::LeftButton);
    for (const char *value : {"grp_sys", entry}) {
      QMenu *menu = nullptr;
      // The menu is used right below, so the test cannot go on without one.
      ASSERT_TRUE(settleUntil(w.clock, 1, [&] { return (menu = popup()) != nullptr; }));
      // Comes after the wait, so the submenu is already up when the loop is left.
      if (!*value) break;
      for (QAction *a : menu->actions())
        if (a->data().toString() == QLatin1String(value))
          QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
      settleUntil(w.clock, 1, [&] { return popup() != menu; });
    }
    if (*entry) { EXPECT_TRUE(settleUntil(w.clock, 20, [&] { return pushed() != nullptr; })); }
    // A progress bar with a maximum of 0 is Qt's endless busy bar. While one is visible the page
    // is still loading, and its texts would be read too early.
    settleUntil(w.clock, 20, [&] {
      // The pages show once what they read has come.
      for (QProgressBar *busy : host.findChildren<QProgressBar *>())
        if (busy->isVisible() && busy->maximum() == 0) return false;
      return true;
    });
    const QStringList english = englishIn(shownTextsOfAllWindows(), words, content);
    EXPECT_TRUE(english.isEmpty()) << english.join(QLatin1Char('\n')).toStdString();
    while (QWidget *p = QApplication::activePopupWidget()) p->close();
    if (QWidget *page = pushed()) page->findChild<QToolButton *>(QStringLiteral("pageBack"))->click();
    w.clock.advance(1);
    QCoreApplication::processEvents();
  }
}

// The sign-in screen, the sign-up screen and the code page of a forgotten password, after a
// person chose German on the sign-in screen.
TEST(GermanScreens, NoScreenBeforeSignInShowsEnglish) {
  AppWorld w;
  // The account exists before its password is reported forgotten further down, under the same
  // address.
  w.backend.createUser(QStringLiteral("ann@example.nl"), QStringLiteral("secret-pass"));
  w.start();
  QWidget *window = w.app->window();
  window->resize(1100, 800);
  window->show();
  // Goes through the settings after the app has started, so the screens have to follow the stored
  // choice in a running window.
  w.app->settings()->setLocale(LocaleId(QStringLiteral("de")));
  const Words words = wordsFor(QStringLiteral("de"));
  const QStringList content{QStringLiteral("ann@example.nl")};
  LoginScreen *login = nullptr;
  ASSERT_TRUE(
      settleUntil(w.clock, 20, [&] { return (login = window->findChild<LoginScreen *>()) && login->isVisible(); }));
  // Callers wait for their screen first; this only lets pending events finish before it reads. The
  // trace names the screen in a failure.
  auto check = [&](const char *what) {
    SCOPED_TRACE(what);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    const QStringList english = englishIn(shownTextsOfAllWindows(), words, content + languageNames);
    EXPECT_TRUE(english.isEmpty()) << english.join(QLatin1Char('\n')).toStdString();
  };
  check("the sign-in screen");
  QTest::mouseClick(login->registerLink(), Qt::LeftButton);
  RegisterScreen *signUp = nullptr;
  ASSERT_TRUE(settleUntil(w.clock, 20,
                          [&] { return (signUp = window->findChild<RegisterScreen *>()) && signUp->isVisible(); }));
  check("the sign-up screen");
  // Leads back to the sign-in screen, and `login` must still be the same widget, because the lines
  // below go on using it.
  window->findChild<AuthNavigator *>()->pop();
  ASSERT_TRUE(settleUntil(w.clock, 20, [&] { return login->isVisible(); }));
  // The address is typed before the button is clicked, so that the reset has an account to be
  // about.
  QTest::keyClicks(login->emailField(), QStringLiteral("ann@example.nl"));
  QTest::mouseClick(login->forgotButton(), Qt::LeftButton);
  ResetPasswordCodeScreen *code = nullptr;
  ASSERT_TRUE(settleUntil(
      w.clock, 20, [&] { return (code = window->findChild<ResetPasswordCodeScreen *>()) && code->isVisible(); }));
  check("the code page of a forgotten password");
}

}  // namespace german_screens_window_test
