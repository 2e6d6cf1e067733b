// The home window's own views beyond its main screens, read with the inspector in the light and
// the dark theme: the editor's actions in the top bar, the shortcut overview, the offline chip and
// the update banner, a folder's gallery, the search panel, the note tiles with their selection
// bar, the sidebar's sections and folder rows, and the centred notice. Each is opened as a person
// opens it, kept as a dump and a picture in the tests' output folder, and checked against the
// figures it is known by.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QScreen>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

#include "app/data/local_notes_repository.h"
#include "app/data/repository_factory.h"
#include "app/data/update_checker.h"
#include "app/data/verbinding.h"
#include "app/note_actions/templates_panel.h"
#include "app/shell/app_context.h"
#include "app/shell/notelist/note_list_model.h"
#include "app/shell/notelist/note_list_view.h"
#include "app/shell/shell_repo.h"
#include "app/shell/sidebar/sidebar_view.h"
#include "tests/app/shell/shell_on_screen.h"
#include "tests/app/theme/looks.h"
#include "tests/support/screen_figures.h"
#include "tests/support/widget_inspector.h"

namespace screen_sweep_shell_test {

using shell_on_screen::ShellOnScreen;
using widget_inspector::InspectedWidget;
using widget_inspector::WindowInspection;
using namespace screen_figures;

// Signed in at 1400 x 900 with a folder of two notes, one of them open.
struct Home {
  // Members are destroyed in reverse order of declaration: the shell first, then the world it was
  // built on, and the palette keeper last. Keep this order when adding fields.
  theme_looks::PaletteKeeper keep;
  AppWorld world;
  // Held by pointer because the shell can be built only after the constructor body has signed the
  // world in and started it.
  std::unique_ptr<ShellOnScreen> s;
  Folder trips;
  NoteMeta packing;
  NoteMeta route;

  // The order matters. Sign-in and start come before the shell, and the folder and notes are
  // written straight to the repository, so the sidebar is refreshed before the folder is selected
  // and the note opened. The closing frame lets a test read a drawn window from its first line.
  Home() {
    world.signIn();
    world.start();
    s = std::make_unique<ShellOnScreen>(world);
    ShellRepo &repo = ctl().repo();
    trips = await(repo.createFolder(QStringLiteral("Trips"), std::nullopt));
    packing = await(repo.createNote(trips.id, QStringLiteral("Packing")));
    route = await(repo.createNote(trips.id, QStringLiteral("Route along the coast")));
    await(ctl().refreshSidebar());
    await(ctl().selectFolder(trips.id));
    await(ctl().selectNote(packing, false));
    s->frame();
  }
  // Reaches through `s`, so it may be called only once the constructor has built the shell. The
  // constructor itself relies on this for everything after that step.
  ShellController &ctl() { return s->controller(); }
  QWidget *window() { return s->shell->window(); }
  // Runs `read` once in each theme, the window settled in it.
  void inBothThemes(const std::function<void(const QString &look)> &read) {
    // The second argument is what settles the window after a theme change: one frame of the shell.
    // What `read` opens, it also has to close, because the same Home serves both rounds.
    theme_looks::inBothThemes(world, [this] { s->frame(); }, read);
  }
  // `name` tells the dumps of one test apart and `look` the two themes, as in "sweep_shell_tiles_"
  // followed by the look. Two calls with the same name in one round would share a file name.
  void save(QWidget *shown, const QString &name, const QString &look) {
    widget_inspector::saveInspection(shown, QStringLiteral("sweep_shell_%1_%2").arg(name, look));
  }
};

// Waits on the world's clock for the dialog to appear. The result may be null, so the tests assert
// on it before they use it.
QDialog *dialogNamed(Home &h, const char *name) {
  return shell_on_screen::waitForDialogNamed(h.world.clock, QString::fromLatin1(name));
}

// 1 when `test` holds of what is drawn, else 0: a figure that is a fact, not a number.
int holds(bool test) { return test ? 1 : 0; }

// The visible children of `parent` of that class, in the order they were read (left to right
// within a row).
std::vector<const InspectedWidget *> childrenOf(const WindowInspection &d, const InspectedWidget *parent,
                                                const char *className) {
  // Matches direct children by the exact class name; a widget nested one level deeper is left out.
  // A null parent gives an empty list, so callers can pass the result of `d.named()` unchecked and
  // test just for emptiness.
  return d.where([&](const InspectedWidget &w) {
    return parent && w.widget && w.widget->parentWidget() == parent->widget.data() &&
           w.className == QLatin1String(className);
  });
}

// Keeps the order it is given, so comparing the joined string checks number, wording and order at
// once: "Undo" then "Redo" gives "Undo,Redo", and a swapped, added or lost button changes it.
QString tipsOf(const std::vector<const InspectedWidget *> &buttons) {
  QStringList tips;
  for (const InspectedWidget *b : buttons) tips.append(b->toolTip);
  return tips.join(u',');
}

// The top bar with a note open and the note list shown.
const std::vector<Figure> editorActionFigures = {
    {"the desktop actions in order",
     [](auto &d) {
       // The whole row is compared as one string, so adding an action to the bar means adding its
       // tooltip here at the right place.
       return holds(tipsOf(childrenOf(d, d.named(QStringLiteral("editorActions")), "QToolButton")) ==
                    QStringLiteral("Focus mode,Always on top,Undo,Redo,Find,Lock,Insert emoji,Add attachment"));
     },
     1},
    {"the pin outlined while not on top",
     [](auto &d) { return holds(d.named(QStringLiteral("keepOnTop"))->iconName == QLatin1String("push_pin_outlined")); }, 1},
    {"8 px after the last action",
     [](auto &d) {
       // Both right edges are QRect's inclusive ones, so their difference needs no correction: a
       // bar ending at 1399 and a button ending at 1391 give 8. A missing bar leaves `buttons`
       // empty, and the -1 is returned before `bar` is used.
       const InspectedWidget *bar = d.named(QStringLiteral("editorActions"));
       const auto buttons = childrenOf(d, bar, "QToolButton");
       return buttons.empty() ? -1 : bar->geometry.right() - buttons.back()->geometry.right();
     },
     8},
};

TEST(ScreenSweepShell, EditorActionsInTheTopBar) {
  Home h;
  h.inBothThemes([&](const QString &look) {
    h.save(h.window(), QStringLiteral("editor_actions"), look);
    expectFigures(WindowInspection(h.window()), editorActionFigures);
  });
}

// Finds a key cap by its exact text, read as UTF-8 so that the ellipsis in "Ctrl+Shift+1…0"
// matches. Null when no cap shows it; the first one read when several do.
const InspectedWidget *keyCapShowing(const WindowInspection &d, const char *keys) {
  const auto caps = d.where([&](const InspectedWidget &w) {
    return w.objectName == QLatin1String("keyCap") && w.text == QString::fromUtf8(keys);
  });
  return caps.empty() ? nullptr : caps.front();
}

// The shortcut overview as the help menu opens it, scrolled to the top.
const std::vector<Figure> shortcutFigures = {
    {"scrolling column width", [](auto &d) { return widthOf(ofClass(d, "FadeScroll")); }, 440},
    {"key column width",
     [](auto &d) {
       // The column is not looked up by a name of its own: it is the cap's parent widget, so a
       // wrapper put between the two would change what is measured here and in the next figure.
       const InspectedWidget *cap = keyCapShowing(d, "Ctrl+W");
       return cap ? cap->widget->parentWidget()->width() : -1;
     },
     168},
    {"12 px from the key column to the description",
     [](auto &d) {
       // The x of `column->width()` lies one past the column's last pixel, so no further 1 is
       // subtracted, unlike in the gaps taken from `right()`. A column starting at 40 and 168 wide
       // ends at 208, and a text starting at 220 gives 12. Mapping to the window puts both values
       // in the same coordinates.
       const InspectedWidget *cap = keyCapShowing(d, "Ctrl+W");
       const InspectedWidget *text = d.withText(QStringLiteral("Close tab"));
       if (!cap || !text) return -1;
       const QWidget *column = cap->widget->parentWidget();
       return text->geometry.left() - (column->mapTo(column->window(), QPoint(column->width(), 0)).x());
     },
     12},
    {"key cap in JetBrains Mono at 12 px",
     [](auto &d) {
       // A cap in another font family gives -1, so this one figure checks family and size
       // together.
       const InspectedWidget *cap = keyCapShowing(d, "Ctrl+W");
       return cap && cap->fontFamily == QLatin1String("JetBrains Mono") ? cap->fontPixelSize : -1;
     },
     12},
    {"key cap on the highest surface container",
     [](auto &d) { return holds(keyCapShowing(d, "Ctrl+W")->fill.is("surfaceContainerHighest")); }, 1},
    {"group title bold in the primary colour",
     [](auto &d) {
       const InspectedWidget *title = d.withText(QStringLiteral("Tabs"));
       return holds(title && title->fontWeight == 700 && title->ink.is("primary"));
     },
     1},
    {"4 px from a group title to its first row's top",
     [](auto &d) {
       // The row's top is worked out from its key cap, and 1 is taken off because `bottom()` is
       // the last pixel inside the title. With the title's bottom at 99 and the cap's top at 109,
       // the row starts at 104 and the gap is 109 - 5 - 99 - 1 = 4.
       const InspectedWidget *title = d.withText(QStringLiteral("Tabs"));
       const InspectedWidget *cap = keyCapShowing(d, "Ctrl+Shift+1\u20260");
       // The row's 5 px above its key cap.
       return title && cap ? cap->geometry.top() - 5 - title->geometry.bottom() - 1 : -1;
     },
     4},
    {"rows 5 px apart above and below: 10 px between two key caps",
     [](auto &d) {
       // Relies on these two caps standing in neighbouring rows: 5 px below the first plus 5 px
       // above the second make the 10. A row inserted between them would break the figure though
       // the spacing is unchanged.
       const InspectedWidget *first = keyCapShowing(d, "Ctrl+Shift+1\u20260");
       const InspectedWidget *second = keyCapShowing(d, "Ctrl+Tab");
       return first && second ? second->geometry.top() - first->geometry.bottom() - 1 : -1;
     },
     10},
    {"at the top only the bottom hint, 22 high at the bottom edge",
     [](auto &d) {
       // The hints are recognised by shape: 22 high and lying directly in the viewport of a
       // FadeScroll. A hint at the top as well would make two of them, and a single one at the top
       // would miss the bottom edge, so both cases give 0.
       const InspectedWidget *scroll = ofClass(d, "FadeScroll");
       const auto hints = d.where([](const InspectedWidget &w) {
         // The parent is checked for null first, as the inspected window itself has none. The
         // viewport's name is the one Qt gives inside a scroll area, so its own parent can then be
         // asked for its class.
         return w.geometry.height() == 22 && w.widget->parentWidget() &&
                w.widget->parentWidget()->objectName() == QLatin1String("qt_scrollarea_viewport") &&
                w.widget->parentWidget()->parentWidget()->inherits("FadeScroll");
       });
       return holds(scroll && hints.size() == 1 && hints.front()->geometry.bottom() == scroll->geometry.bottom());
     },
     1},
};

TEST(ScreenSweepShell, ShortcutOverview) {
  Home h;
  h.inBothThemes([&](const QString &look) {
    // The path names the menu group first and then the entry inside it, as a person would open
    // them.
    shell_on_screen::clickMainMenuPath(h.s->shell.get(), h.world.clock, {QStringLiteral("grp_help"), QStringLiteral("shortcuts")});
    QDialog *sheet = dialogNamed(h, "shortcutOverview");
    // A failed ASSERT returns from this lambda, not from the test body, so the steps below it are
    // skipped for this theme. The lambda must return void for the macro to compile.
    ASSERT_NE(sheet, nullptr);
    h.s->frame();
    h.save(sheet, QStringLiteral("shortcuts"), look);
    expectFigures(WindowInspection(sheet), shortcutFigures);
    // Closed within the round, and given a frame to go, so that the next theme waits for a sheet
    // of its own and not for this one.
    sheet->close();
    h.s->frame();
  });
}

// The top of the window while the server cannot be reached and a newer version is offered.
const std::vector<Figure> offlineAndUpdateFigures = {
    {"chip 8 px inside its badge", [](auto &d) {
       const InspectedWidget *badge = d.named(QStringLiteral("offlineBadge"));
       const InspectedWidget *chip = d.named(QStringLiteral("offlineChip"));
       return badge && chip ? chip->geometry.left() - badge->geometry.left() : -1;
     }, 8},
    {"chip's inset left", [](auto &d) {
       const InspectedWidget *chip = d.named(QStringLiteral("offlineChip"));
       // The labels come left to right, so the first is the icon. A missing chip also gives an
       // empty list here, which keeps `chip` from being used when null.
       const auto icons = childrenOf(d, chip, "QLabel");
       return icons.empty() ? -1 : icons.front()->geometry.left() - chip->geometry.left();
     }, 12},
    {"chip's inset top", [](auto &d) {
       const InspectedWidget *chip = d.named(QStringLiteral("offlineChip"));
       const auto icons = childrenOf(d, chip, "QLabel");
       return icons.empty() ? -1 : icons.front()->geometry.top() - chip->geometry.top();
     }, 6},
    {"cloud-off icon 16", [](auto &d) {
       const auto icons = childrenOf(d, d.named(QStringLiteral("offlineChip")), "QLabel");
       // A label with any other icon counts as absent and gives -1, so the width is compared for
       // the cloud-off icon alone.
       return icons.empty() || icons.front()->iconName != QLatin1String("cloud_off") ? -1 : icons.front()->geometry.width();
     }, 16},
    {"6 px from the icon to the label", [](auto &d) {
       const auto labels = childrenOf(d, d.named(QStringLiteral("offlineChip")), "QLabel");
       // `right()` is the icon's last pixel, hence the extra 1: an icon at 20 and 16 wide ends at
       // 35, and a label at 42 leaves 42 - 35 - 1 = 6. Fewer than two labels give -1.
       return labels.size() < 2 ? -1 : labels[1]->geometry.left() - labels[0]->geometry.right() - 1;
     }, 6},
    {"label semibold", [](auto &d) { const InspectedWidget *l = d.withText(QStringLiteral("Offline")); return l ? l->fontWeight : -1; }, 600},
    {"chip in the tertiary container colours", [](auto &d) {
       const InspectedWidget *chip = d.named(QStringLiteral("offlineChip"));
       const InspectedWidget *label = d.withText(QStringLiteral("Offline"));
       return holds(chip && label && chip->fill.is("tertiaryContainer") && label->ink.is("onTertiaryContainer"));
     }, 1},
    {"chip's tooltip", [](auto &d) {
       const InspectedWidget *badge = d.named(QStringLiteral("offlineBadge"));
       // Just the opening sentence is compared, so whatever the tooltip says after it can change
       // freely.
       return holds(badge && badge->toolTip.startsWith(QLatin1String("No connection to the server.")));
     }, 1},
    {"banner on the primary colour", [](auto &d) { return holds(d.named(QStringLiteral("updateBanner"))->fill.is("primary")); }, 1},
    {"banner's text in on-primary", [](auto &d) {
       const auto labels = childrenOf(d, d.named(QStringLiteral("updateBanner")), "QLabel");
       // The banner is expected to hold exactly two labels, the icon at 0 and the text at 1. A
       // third label would fail this figure and the other ones that read the banner's labels.
       return holds(labels.size() == 2 && labels[1]->ink.is("onPrimary"));
     }, 1},
    {"banner's text in the medium body size", [](auto &d) {
       const auto labels = childrenOf(d, d.named(QStringLiteral("updateBanner")), "QLabel");
       return labels.size() == 2 ? labels[1]->fontPixelSize : -1;
     }, 14},
    {"banner's icon 18, 16 px in", [](auto &d) {
       const auto labels = childrenOf(d, d.named(QStringLiteral("updateBanner")), "QLabel");
       // The icon's name and width decide whether there is a figure at all; the figure itself is
       // its left edge. The banner's own left edge is not subtracted, as it is for the chip, so
       // the 16 also depends on the banner starting at the window's edge.
       return labels.size() == 2 && labels[0]->iconName == QLatin1String("system_update") && labels[0]->geometry.width() == 18
                  ? labels[0]->geometry.left()
                  : -1;
     }, 16},
    {"12 px from the icon to the text", [](auto &d) {
       const auto labels = childrenOf(d, d.named(QStringLiteral("updateBanner")), "QLabel");
       return labels.size() == 2 ? labels[1]->geometry.left() - labels[0]->geometry.right() - 1 : -1;
     }, 12},
    {"Download inverted: on-primary behind primary", [](auto &d) {
       const InspectedWidget *b = d.named(QStringLiteral("updateDownload"));
       return holds(b && b->fill.is("onPrimary") && b->ink.is("primary") && b->iconName == QLatin1String("download"));
     }, 1},
};

TEST(ScreenSweepShell, OfflineChipAndUpdateBanner) {
  Home h;
  // The manifest has to be in place before the check below reads it, and its version is set high
  // so that the check finds something newer to offer.
  h.world.backend.setManifest(Json{{"version", "9.0.0"}, {"url", "https://127.0.0.1/Marlowen-9.0.0.dmg"}});
  // Runs while the backend still takes connections, because the manifest is served from there.
  // Once the banner's offer is known, the server can be made unreachable.
  await(h.world.app->context().updateChecker->checkMac());
  // The server out of reach, as a sync finds it.
  h.world.backend.setRefuseConnections(true);
  // The sync runs into the refused connection, and that is what turns the connection state to
  // offline; refusing alone changes nothing until something tries to connect.
  await(h.world.app->services()->repositories.flushSyncNow());
  // Checked before anything is drawn, so a sync that did not notice the outage fails here and not
  // as a row of wrong chip figures.
  ASSERT_EQ(h.world.app->context().verbinding.value(), Verbinding::offline);
  h.inBothThemes([&](const QString &look) {
    h.save(h.window(), QStringLiteral("offline_update"), look);
    expectFigures(WindowInspection(h.window()), offlineAndUpdateFigures);
  });
  // Restored before the end of the test, so Home is torn down with the backend reachable again.
  h.world.backend.setRefuseConnections(false);
}

// A figure of the gallery's title; -1 when it is not drawn.
int ofGalleryTitle(const WindowInspection &d, const std::function<int(const InspectedWidget &)> &figure) {
  // Spares each title figure its own null check: `figure` is called with the title only when it is
  // there. The window's height is read this way too, through the title's window.
  const InspectedWidget *title = d.named(QStringLiteral("galleryTitle"));
  return title ? figure(*title) : -1;
}

// The gallery of a folder without images, as its button in the note list opens it.
const std::vector<Figure> galleryFigures = {
    {"128 narrower than its room, at most 960",
     [](auto &d) {
       // The room is the narrower of the screen and the window the dialog belongs to. At 1400
       // wide, 1400 - 128 = 1272 is over the limit, so 960 is expected; a room of 1000 would ask
       // for 872. The result is 1 or 0, as the expected width depends on the screen the test runs
       // on.
       const InspectedWidget *title = d.named(QStringLiteral("galleryTitle"));
       if (!title) return -1;
       const QWidget *dialog = title->widget->window();
       const int room = std::min(dialog->screen()->geometry().width(), dialog->parentWidget()->window()->width());
       return dialog->width() == std::min(960, room - 128) ? 1 : 0;
     },
     1},
    {"0.8 of the window's height", [](auto &d) { return ofGalleryTitle(d, [](auto &t) { return t.widget->window()->height(); }); }, 720},
    {"title in the medium title style: 16 px", [](auto &d) { return ofGalleryTitle(d, [](auto &t) { return t.fontPixelSize; }); }, 16},
    {"title weight 500", [](auto &d) { return ofGalleryTitle(d, [](auto &t) { return t.fontWeight; }); }, 500},
    {"title 16 px in, 8 down (left * 100 + top)",
     [](auto &d) { return ofGalleryTitle(d, [](auto &t) { return t.geometry.left() * 100 + t.geometry.top(); }); }, 1608},
    {"divider 1 high", [](auto &d) { return heightOf(ofClass(d, "QFrame")); }, 1},
    {"close button's tooltip",
     [](auto &d) {
       // Asks for exactly one close icon in the dialog, so a second one is noticed as well as a
       // missing one.
       const auto close = d.where([](const InspectedWidget &w) { return w.iconName == QLatin1String("close"); });
       return holds(close.size() == 1 && close.front()->toolTip == QLatin1String("Close"));
     },
     1},
    {"the list status's empty message",
     [](auto &d) { return holds(d.withText(QStringLiteral("No images in the notes of this folder.")) != nullptr); }, 1},
};

// The gallery dialog, opened with its button in the note list's header; none when it did not show.
QDialog *openGallery(Home &h) {
  // The button is found by the tooltip in the app's current texts, so no English wording is fixed
  // here. Hidden buttons are passed over, and null is returned before any click when none matches.
  QToolButton *gallery = nullptr;
  for (QToolButton *b : h.s->shell->findChild<NoteListView *>()->findChildren<QToolButton *>())
    if (b->isVisible() && b->toolTip() == h.ctl().texts().galleryOpen()) gallery = b;
  if (!gallery) return nullptr;
  QTest::mouseClick(gallery, Qt::LeftButton);
  return dialogNamed(h, "gallery");
}

TEST(ScreenSweepShell, FolderGallery) {
  Home h;
  h.inBothThemes([&](const QString &look) {
    QDialog *dialog = openGallery(h);
    ASSERT_NE(dialog, nullptr);
    // The gallery shows a busy ring while it looks for images, and the empty message is among the
    // figures, so the reading waits until no ring is visible. The ring's class is asked by name,
    // which needs no header.
    ASSERT_TRUE(settleUntil(h.world.clock, 10, [&] {
      for (QWidget *w : dialog->findChildren<QWidget *>())
        if (w->inherits("BusyRing") && w->isVisible()) return false;
      return true;
    }));
    h.s->frame();
    h.save(dialog, QStringLiteral("gallery"), look);
    expectFigures(WindowInspection(dialog), galleryFigures);
    // Rejected so that the second theme opens its own gallery, built in that theme's colours.
    dialog->reject();
    h.s->frame();
  });
}

// The search header uses the same label as a folder's title, which is why it is found under that
// name. Its text tells the two uses apart, and its fill stands for the header's colour.
const InspectedWidget *searchHeaderTitle(const WindowInspection &d) { return d.named(QStringLiteral("folderTitle")); }

// The note column while a search that found nothing is shown.
const std::vector<Figure> searchFigures = {
    {"header 48 high", [](auto &d) { return heightOf(d.named(QStringLiteral("noteListHeader"))); }, 48},
    {"header on the high surface container", [](auto &d) { return holds(searchHeaderTitle(d)->fill.is("surfaceContainerHigh")); }, 1},
    {"\"Search\" in the small title style: 12 px",
     [](auto &d) { return searchHeaderTitle(d)->text == QLatin1String("Search") ? searchHeaderTitle(d)->fontPixelSize : -1; }, 12},
    {"small title weight", [](auto &d) { return searchHeaderTitle(d)->fontWeight; }, 600},
    {"\"No results\" in small text", [](auto &d) { const InspectedWidget *n = d.withText(QStringLiteral("No results")); return n ? n->fontPixelSize : -1; }, 12},
    {"\"No results\" centred in the column",
     [](auto &d) {
       // The distance is taken without its sign, so a shift to either side counts. Centres are
       // whole pixels, so a half-pixel remainder from an odd width can disappear in the rounding.
       const InspectedWidget *n = d.withText(QStringLiteral("No results"));
       const InspectedWidget *column = d.named(QStringLiteral("middleColumn"));
       return n && column ? std::abs(n->geometry.center().x() - column->geometry.center().x()) : -1;
     },
     0},
    {"the field's clear button",
     [](auto &d) {
       // The button is known by its tooltip alone and has to be drawn, which it is asked to be
       // while the field still holds the text that found nothing.
       return holds(!d.where([](const InspectedWidget &w) { return w.toolTip == QLatin1String("Clear search"); }).empty());
     },
     1},
};

TEST(ScreenSweepShell, SearchPanel) {
  Home h;
  h.inBothThemes([&](const QString &look) {
    auto *field = h.s->shell->findChild<QLineEdit *>(QStringLiteral("note-search-field"));
    ASSERT_NE(field, nullptr);
    field->setFocus();
    // This first search has a match in "Route along the coast". It is kept as a picture and a
    // dump, while the figures are read from the empty search that follows.
    QTest::keyClicks(field, QStringLiteral("route"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(settleUntil(h.world.clock, 10, [&] { return h.ctl().state().middleMode == MiddleMode::search; }));
    h.s->frame();
    h.save(h.window(), QStringLiteral("search"), look);
    // Emptied first, since typed keys are added to what the field holds: without this the second
    // search would be for "routezzz".
    field->clear();
    QTest::keyClicks(field, QStringLiteral("zzz"));
    QTest::keyClick(field, Qt::Key_Return);
    // The middle column is already in search mode, so the mode cannot tell when the second search
    // is done. The status line becoming visible does.
    ASSERT_TRUE(settleUntil(h.world.clock, 10, [&] {
      auto *status = h.s->shell->findChild<QWidget *>(QStringLiteral("noteListStatus"));
      return status && status->isVisible();
    }));
    h.s->frame();
    h.save(h.window(), QStringLiteral("search_none"), look);
    expectFigures(WindowInspection(h.window()), searchFigures);
    // Searching for nothing brings the folder back. Without it the next theme would begin in
    // search mode, and its first wait would be met before its own search had run.
    field->clear();
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(settleUntil(h.world.clock, 10, [&] { return h.ctl().state().middleMode == MiddleMode::folder; }));
    h.s->frame();
  });
}

// The note column with two notes picked with Ctrl-click.
const std::vector<Figure> selectionFigures = {
    {"selection bar 48 high",
     [](auto &d) {
       // The bar is taken as the parent of the count label, so the text "2 selected" has to match
       // for there to be any height to compare.
       const InspectedWidget *count = d.withText(QStringLiteral("2 selected"));
       return count ? count->widget->parentWidget()->height() : -1;
     },
     48},
    {"close, count, select all, move, delete",
     [](auto &d) {
       const InspectedWidget *count = d.withText(QStringLiteral("2 selected"));
       if (!count) return -1;
       // The bar's buttons are those sharing the count label's parent, which leaves out the other
       // tool buttons in the window.
       const auto buttons = d.where([&](const InspectedWidget &w) {
         return w.className == QLatin1String("QToolButton") && w.widget->parentWidget() == count->widget->parentWidget();
       });
       // The tooltips are compared first on purpose: a match proves there are four buttons, so
       // `front()` and `buttons[1]` are valid in the checks after it. Those place the count
       // between "Clear selection" and "Select all".
       return holds(tipsOf(buttons) == QStringLiteral("Clear selection,Select all,Move to\u2026,Delete") &&
                    buttons.front()->geometry.right() < count->geometry.left() &&
                    buttons[1]->geometry.left() > count->geometry.right());
     },
     1},
};

TEST(ScreenSweepShell, NoteTilesAndSelectionBar) {
  Home h;
  h.inBothThemes([&](const QString &look) {
    auto *list = h.s->shell->findChild<NoteListView *>();
    ASSERT_NE(list, nullptr);
    // Taken before any tile is picked, so this dump shows the plain list and the one further down
    // the selection.
    h.save(h.window(), QStringLiteral("tiles"), look);
    QListView *view = list->listView();
    for (const NoteMeta &n : {h.packing, h.route}) {
      // The row is looked up by the note's id, so the test does not depend on how the list sorts
      // its notes. The rectangle is in the viewport's coordinates, which is why the click goes to
      // the viewport and not to the view.
      const QRect tile = view->visualRect(list->model()->index(list->model()->rowOfNote(n.id), 0));
      QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, tile.center() - QPoint(40, 0));
    }
    h.s->frame();
    h.save(h.window(), QStringLiteral("selection"), look);
    expectFigures(WindowInspection(h.window()), selectionFigures);
    // The selection is undone with the bar's own button, so the second theme starts with nothing
    // picked and its Ctrl-clicks build up the same two notes again.
    QToolButton *clear = nullptr;
    for (QToolButton *b : list->findChildren<QToolButton *>())
      if (b->isVisible() && b->toolTip() == h.ctl().texts().clearSelection()) clear = b;
    ASSERT_NE(clear, nullptr);
    QTest::mouseClick(clear, Qt::LeftButton);
    h.s->frame();
  });
}

// The title label of the sidebar row that shows `title` (cut or not).
const InspectedWidget *rowTitle(const WindowInspection &d, const QString &title) {
  // Matches on the tooltip, which holds the full title even when the drawn text is cut. The
  // parent's height of 32 keeps out labels elsewhere in the window; it also means that a row of
  // another height is not found at all and its figures come out as -1.
  const auto found = d.where([&](const InspectedWidget &w) {
    return w.className.endsWith(QLatin1String("Label")) && w.toolTip == title && w.widget->parentWidget() &&
           w.widget->parentWidget()->height() == 32;
  });
  return found.empty() ? nullptr : found.front();
}
// The icon is the label with an icon name in the same row as `title`. A null title gives a null
// icon, so the two lookups can be nested, and a found icon implies a found title.
const InspectedWidget *rowIcon(const WindowInspection &d, const InspectedWidget *title) {
  if (!title) return nullptr;
  const auto icons = d.where([&](const InspectedWidget &w) {
    return w.widget->parentWidget() == title->widget->parentWidget() && !w.iconName.isEmpty() && w.className == QLatin1String("QLabel");
  });
  return icons.empty() ? nullptr : icons.front();
}

// The sidebar with a shortcut to "Route along the coast" and both notes recently opened.
const std::vector<Figure> sidebarFigures = {
    {"shortcut row 32 high", [](auto &d) { const InspectedWidget *t = rowTitle(d, QStringLiteral("Route along the coast")); return t ? t->widget->parentWidget()->height() : -1; }, 32},
    {"16 px before the row's icon",
     [](auto &d) {
       // No left edge is subtracted, so the 16 counts from the window's edge and holds while the
       // sidebar starts there.
       const InspectedWidget *icon = rowIcon(d, rowTitle(d, QStringLiteral("Route along the coast")));
       return icon ? icon->geometry.left() : -1;
     },
     16},
    {"icon 18", [](auto &d) { return widthOf(rowIcon(d, rowTitle(d, QStringLiteral("Route along the coast")))); }, 18},
    {"8 px from the icon to the label",
     [](auto &d) {
       // Checking `icon` is enough: `rowIcon` returns null for a null title, so `title` is set
       // whenever `icon` is.
       const InspectedWidget *title = rowTitle(d, QStringLiteral("Route along the coast"));
       const InspectedWidget *icon = rowIcon(d, title);
       return icon ? title->geometry.left() - icon->geometry.right() - 1 : -1;
     },
     8},
    {"a shortcut's icon is the push-pin outline",
     [](auto &d) { return holds(rowIcon(d, rowTitle(d, QStringLiteral("Route along the coast")))->iconName == QLatin1String("push_pin_outlined")); },
     1},
    {"the shortcut's label cut only where its free width ends",
     [](auto &d) {
       // Checks both directions with one comparison. If the title needs 150 px and the label has
       // 200, the text must be the full title; if it needs 230, the text must differ from it.
       // Cutting too early fails as surely as not cutting when the room runs out.
       const InspectedWidget *title = rowTitle(d, QStringLiteral("Route along the coast"));
       if (!title) return -1;
       const bool fits = title->widget->fontMetrics().horizontalAdvance(title->toolTip) <= title->widget->contentsRect().width();
       return holds(fits == (title->text == title->toolTip));
     },
     1},
    {"the labels' tooltips wait 500 ms",
     [](auto &d) {
       // Counts labels, not titles. "Route along the coast" stands under the shortcuts and again
       // under the recent notes, "Packing" under the recent notes alone, which makes the 3. A
       // label with another delay adds nothing.
       int waiting = 0;
       for (const char *t : {"Route along the coast", "Packing"})
         for (const InspectedWidget *w : d.where([&](const InspectedWidget &w) {
                return w.className.endsWith(QLatin1String("Label")) && w.toolTip == QLatin1String(t);
              }))
           waiting += w->toolTipDelayMs == 500;
       return waiting;
     },
     3},
};

TEST(ScreenSweepShell, SidebarSections) {
  Home h;
  ShellRepo &repo = h.ctl().repo();
  // These calls go straight to the repository, past the controller, so the sidebar shows none of
  // it until the refresh below. The shortcut is given to one note alone, so the two sections
  // differ.
  await(repo.notes()->addShortcut(h.route.id));
  await(repo.notes()->touchOpened(h.route.id));
  await(repo.notes()->touchOpened(h.packing.id));
  await(h.ctl().refreshSidebar());
  h.s->frame();
  h.inBothThemes([&](const QString &look) {
    h.save(h.window(), QStringLiteral("sidebar"), look);
    expectFigures(WindowInspection(h.window()), sidebarFigures);
  });
}

// The centred notice a template opened for editing shows, at its full opacity.
const std::vector<Figure> noticeFigures = {
    {"box at most 360 wide",
     [](auto &d) { return holds(widthOf(d.named(QStringLiteral("centeredFlashBox"))) > 0 && widthOf(d.named(QStringLiteral("centeredFlashBox"))) <= 360); },
     1},
    {"centred in the window",
     [](auto &d) {
       // The halving is a whole-number division, so centres 1 px apart still give 0 while 2 px
       // apart give 1. That leaves room for the rounding of odd widths.
       const InspectedWidget *box = d.named(QStringLiteral("centeredFlashBox"));
       const InspectedWidget *shell = d.named(QStringLiteral("homeShell"));
       return box && shell ? std::abs(box->geometry.center().x() - shell->geometry.center().x()) / 2 : -1;
     },
     0},
    {"on the inverse surface",
     [](auto &d) { return holds(d.named(QStringLiteral("centeredFlashBox"))->fill.is("inverseSurface")); }, 1},
    {"its text semibold in on-inverse-surface",
     [](auto &d) {
       // Weight, colour and wording are checked together, so a 0 here can come from any of the
       // three or from the text not being drawn.
       const InspectedWidget *text = d.named(QStringLiteral("centeredFlashText"));
       return holds(text && text->fontWeight == 600 && text->ink.is("onInverseSurface") &&
                    text->text == QStringLiteral("You're editing a template \u2014 not a note based on it"));
     },
     1},
    {"a thin amber border",
     [](auto &d) { return holds(d.named(QStringLiteral("centeredFlashBox"))->edge.rgb == 0xFFF59E0B); }, 1},
    {"the outlined dashboard-customize icon",
     [](auto &d) {
       const InspectedWidget *box = d.named(QStringLiteral("centeredFlashBox"));
       const auto icons = childrenOf(d, box, "QLabel");
       return holds(!icons.empty() && icons.front()->iconName == QLatin1String("dashboard_customize_outlined"));
     },
     1},
    {"takes no pointer input",
     [](auto &d) {
       // Asked of the outer widget and not of the box: in Qt this attribute covers a widget and
       // its children, so clicks pass through the box and the text too.
       return holds(d.named(QStringLiteral("centeredFlash"))->widget->testAttribute(Qt::WA_TransparentForMouseEvents));
     },
     1},
};

TEST(ScreenSweepShell, TemplateNotice) {
  Home h;
  // The template is created through the local repository's own type, so the cast must succeed; it
  // gives null for any other kind of repository, and the test stops there.
  auto *store = dynamic_cast<LocalNotesRepository *>(h.ctl().repo().notes().get());
  ASSERT_NE(store, nullptr);
  await(store->createTemplate(Json::object(), QStringLiteral("Daily")));
  await(h.ctl().refreshSidebar());
  h.inBothThemes([&](const QString &look) {
    // The templates entry at the foot of the sidebar, then the template's row.
    QToolButton *entry = nullptr;
    // Here the button is matched by its text and not by a tooltip, again from the app's current
    // texts.
    for (QToolButton *button : h.s->shell->findChild<SidebarView *>()->findChildren<QToolButton *>())
      if (button->isVisible() && button->text() == h.ctl().texts().templates()) entry = button;
    ASSERT_NE(entry, nullptr);
    QTest::mouseClick(entry, Qt::LeftButton);
    QListView *rows = nullptr;
    // `rows` is looked up afresh on each try, because the panel may not exist yet or may still be
    // hidden. The one row waited for is the template made above; with it present, index 0 is valid
    // for the click.
    ASSERT_TRUE(settleUntil([&] {
      auto *panel = h.s->shell->findChild<TemplatesPanel *>();
      rows = panel && panel->isVisible() ? panel->findChild<QListView *>(QStringLiteral("templatesList")) : nullptr;
      return rows && rows->model()->rowCount() == 1;
    }));
    h.s->frame();
    const QRect row = rows->visualRect(rows->model()->index(0, 0));
    // The point is in the viewport's coordinates, 40 px in from the row's left edge and halfway
    // down. The empty braces mean that no modifier key is held.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 40, row.center().y()));
    QWidget *notice = nullptr;
    // The inner parentheses mark the assignment as intended: the wait ends when the lookup gives a
    // widget, and `notice` keeps it. No clock is passed to this wait; the time is moved on by hand
    // below.
    ASSERT_TRUE(settleUntil([&] { return (notice = h.window()->findChild<QWidget *>(QStringLiteral("centeredFlash"))); }));
    // Past its 220-ms fade-in.
    h.world.clock.advance(300);
    // The clock now stands 80 ms past the end of the fade-in and well inside the notice's 2 s, so
    // the box is drawn at full opacity.
    h.s->frame();
    h.save(h.window(), QStringLiteral("notice"), look);
    expectFigures(WindowInspection(h.window()), noticeFigures);
    // Gone after its 2 s and its fade-out.
    h.world.clock.advance(2500);
    // By now the clock has been moved on by 300 + 2500 = 2800 ms since the notice was found. The
    // wait asks for the widget to be gone from the window's children, not just hidden, so the next
    // theme cannot pick up this one.
    ASSERT_TRUE(settleUntil([&] { return !h.window()->findChild<QWidget *>(QStringLiteral("centeredFlash")); }));
    // Leaves the template and returns to the folder, so the second theme clicks its way in from
    // the same place.
    await(h.ctl().selectFolder(h.trips.id));
    h.s->frame();
  });
}

// The welcome-language dialog as the help menu's entry opens it.
const std::vector<Figure> welcomeLanguageFigures = {
    {"languages 320 wide", [](auto &d) { return widthOf(ofClass(d, "QScrollArea")); }, 320},
    {"the seven languages in order, English chosen",
     [](auto &d) {
       // The names are joined as they are read, so a missing, added or moved language changes the
       // string. `chosen` stays empty when no button is checked, which fails the comparison with
       // "English".
       QStringList names;
       QString chosen;
       for (const InspectedWidget *r : allOfClass(d, "QRadioButton")) {
         names.append(r->text);
         // Whether a button is checked is asked of the live widget, through the base class that
         // radio buttons share with other buttons.
         if (qobject_cast<QAbstractButton *>(r->widget.data())->isChecked()) chosen = r->text;
       }
       return holds(names.join(u',') == QStringLiteral("English,Espa\u00F1ol,Fran\u00E7ais,Portugu\u00EAs,Deutsch,Italiano,Nederlands") &&
                    chosen == QLatin1String("English"));
     },
     1},
    {"Not now a text button", [](auto &d) { return drawnAs(d, "Not now", "text", false); }, 1},
    {"Create notes a filled button", [](auto &d) { return drawnAs(d, "Create notes", "filled", false); }, 1},
    {"the title",
     [](auto &d) { return holds(d.withText(QStringLiteral("Which language for the welcome notes?")) != nullptr); }, 1},
};

TEST(ScreenSweepShell, WelcomeLanguageDialog) {
  Home h;
  h.inBothThemes([&](const QString &look) {
    shell_on_screen::clickMainMenuPath(h.s->shell.get(), h.world.clock, {QStringLiteral("grp_help"), QStringLiteral("welcome")});
    QDialog *dialog = nullptr;
    // The dialog is recognised by its content, the radio buttons, and not by an object name. The
    // same pattern finds the new-folder prompt by its line edit.
    ASSERT_TRUE(settleUntil(h.world.clock, 1, [&] {
      return (dialog = shell_on_screen::shownDialog([](QDialog &d) { return !d.findChildren<QRadioButton *>().isEmpty(); }));
    }));
    h.s->frame();
    h.save(dialog, QStringLiteral("welcome_language"), look);
    expectFigures(WindowInspection(dialog), welcomeLanguageFigures);
    QPushButton *notNow = shell_on_screen::buttonWithText(*dialog, QStringLiteral("Not now"));
    ASSERT_NE(notNow, nullptr);
    QTest::mouseClick(notNow, Qt::LeftButton);
    // Waits until no dialog at all is shown. One still closing could otherwise be taken for the
    // next theme's dialog, as it holds radio buttons as well.
    ASSERT_TRUE(settleUntil(h.world.clock, 1, [&] { return !shell_on_screen::shownDialog(); }));
    h.s->frame();
  });
}

// The folder rows with "Trips" (holding "Maps") chosen and expanded, and the prompt the header's
// new-folder button opens.
const std::vector<Figure> newFolderFigures = {
    {"the prompt's title", [](auto &d) { return holds(d.withText(QStringLiteral("New folder")) != nullptr); }, 1},
    {"its field's label", [](auto &d) { return holds(d.withText(QStringLiteral("Folder name")) != nullptr); }, 1},
    {"the answering button says OK", [](auto &d) { return holds(d.buttonWithText(QStringLiteral("OK")) != nullptr); }, 1},
    {"its field empty",
     [](auto &d) {
       // The text is asked of the live field, so the check is on what the field holds. No line
       // edit in the prompt gives 0.
       const InspectedWidget *field = ofClass(d, "QLineEdit");
       return holds(field && qobject_cast<QLineEdit *>(field->widget.data())->text().isEmpty());
     },
     1},
};

TEST(ScreenSweepShell, FolderRowsAndNewFolderPrompt) {
  Home h;
  // "Maps" is placed inside "Trips" by the second argument. Refresh and selection follow in that
  // order, so the sidebar knows the new folder before its parent is opened.
  await(h.ctl().repo().createFolder(QStringLiteral("Maps"), h.trips.id));
  await(h.ctl().refreshSidebar());
  await(h.ctl().selectFolder(h.trips.id, true));
  h.s->frame();
  auto *tree = h.s->shell->findChild<QAbstractItemView *>(QStringLiteral("folderTree"));
  ASSERT_NE(tree, nullptr);
  // `rowCount()` without a parent counts top-level rows, and "Maps" is among them although it lies
  // inside "Trips": the model lists the visible folders flat. That is why plain row numbers 1 and
  // 2 reach the two folders below.
  ASSERT_TRUE(settleUntil([&] { return tree->model()->rowCount() == 3; }));  // Home, Trips, Maps
  h.inBothThemes([&](const QString &look) {
    h.save(h.window(), QStringLiteral("folders"), look);
    // The viewport is grabbed, not the whole tree, so that the rectangles from `visualRect` can be
    // used directly as positions in the image. Image pixels and widget pixels agree at a device
    // pixel ratio of 1.
    const QImage rows = tree->viewport()->grab().toImage();
    const QRect trips = tree->visualRect(tree->model()->index(1, 0));
    const QRect maps = tree->visualRect(tree->model()->index(2, 0));
    EXPECT_EQ(trips.height(), 32) << "row height";
    EXPECT_EQ(maps.height(), 32) << "row height";
    // The chosen row: a 3-px border in the primary colour at its left, then its own background.
    const QColor primary = tree->palette().color(QPalette::Highlight);
    const int mid = trips.center().y();
    // The border covers columns 0 to 2 of the row, and both sides of its edge are probed: one 2 px
    // wide would fail this line, one 4 px wide the next.
    EXPECT_EQ(QColor(rows.pixel(trips.left() + 2, mid)), primary) << "border's last column";
    EXPECT_NE(QColor(rows.pixel(trips.left() + 3, mid)), primary) << "after the 3-px border";
    // Column 1 would lie inside a border if the row had one, so this shows that the mark belongs
    // to the chosen row alone.
    EXPECT_NE(QColor(rows.pixel(maps.left() + 1, maps.center().y())), primary) << "no border on a row not chosen";

    QToolButton *newFolder = nullptr;
    for (QToolButton *b : h.s->shell->findChild<SidebarView *>()->findChildren<QToolButton *>())
      if (b->isVisible() && b->toolTip() == h.ctl().texts().newFolder()) newFolder = b;
    ASSERT_NE(newFolder, nullptr);
    QTest::mouseClick(newFolder, Qt::LeftButton);
    QDialog *prompt = nullptr;
    ASSERT_TRUE(settleUntil(h.world.clock, 1, [&] {
      return (prompt = shell_on_screen::shownDialog([](QDialog &d) { return d.findChild<QLineEdit *>() != nullptr; }));
    }));
    h.s->frame();
    h.save(prompt, QStringLiteral("new_folder"), look);
    expectFigures(WindowInspection(prompt), newFolderFigures);
    // The prompt is rejected, not answered, so the tree keeps its three rows for the second theme.
    // The wait below makes sure that no dialog is left for the next lookup to find.
    prompt->reject();
    ASSERT_TRUE(settleUntil(h.world.clock, 1, [&] { return !shell_on_screen::shownDialog(); }));
  });
}

// The tiles of a gallery's grid: the grid and its first two tiles' rectangles in the grid's viewport.
struct Tiles {
  // Stays null when no suitable list is drawn, and the rectangles then stay empty. The figures
  // check `grid` before they measure anything.
  QListView *grid = nullptr;
  QRect first, second;
  // Each figure builds its own Tiles from the inspection, so the rectangles are those of the grid
  // as it stands at that moment.
  explicit Tiles(const WindowInspection &d) {
    // At least two rows are asked for because both index 0 and index 1 are read below. Should
    // several lists qualify, the last one read is kept.
    for (const InspectedWidget *w : allOfClass(d, "QListView"))
      if (qobject_cast<QListView *>(w->widget.data())->model()->rowCount() >= 2) grid = qobject_cast<QListView *>(w->widget.data());
    if (!grid) return;
    first = grid->visualRect(grid->model()->index(0, 0));
    second = grid->visualRect(grid->model()->index(1, 0));
  }
};

const std::vector<Figure> galleryTileFigures = {
    {"tiles at most 180 wide", [](auto &d) { return holds(Tiles(d).grid && Tiles(d).first.width() <= 180); }, 1},
    {"the fewest columns: a full row leaves less than a pixel a column",
     [](auto &d) {
       // The column count follows from n tiles and n - 1 gaps of 12 fitting the room, hence the 12
       // added on both sides of the division. A grid 960 wide has room for 936: at 177 a tile, 948
       // / 189 gives 5 columns, and 936 - 885 - 48 leaves 3, less than one pixel a column. More
       // left over would mean the tiles could be wider.
       const Tiles t(d);
       if (!t.grid) return -1;
       const int room = t.grid->width() - 2 * 12;
       const int w = t.first.width();
       const int columns = (room + 12) / (w + 12);
       const int left = room - columns * w - (columns - 1) * 12;
       return holds(left >= 0 && left < columns);
     },
     1},
    {"width to height 0.82",
     [](auto &d) {
       // The expected height is the width divided by 0.82 and rounded: 177 / 0.82 = 215.9, so 216.
       // One pixel either way is allowed for a different rounding.
       const Tiles t(d);
       return t.grid ? std::abs(t.first.height() - int(std::lround(t.first.width() / 0.82))) <= 1 : -1;
     },
     1},
    {"12 px between tiles", [](auto &d) { const Tiles t(d); return t.grid ? t.second.left() - t.first.right() - 1 : -1; }, 12},
    {"12 px around the grid",
     [](auto &d) {
       // The tile's position is relative to the viewport, which may itself be set in from the
       // grid's frame, so it is mapped to the grid first. The left side is the one measured.
       const Tiles t(d);
       return t.grid ? t.grid->viewport()->mapTo(t.grid, t.first.topLeft()).x() : -1;
     },
     12},
    {"a tile's tooltip is its file name",
     [](auto &d) {
       // Either note's image may come first, "Packing.png" or "Route along the coast.png", so the
       // ending they share is what is compared.
       const Tiles t(d);
       return holds(t.grid && t.grid->model()->index(0, 0).data(Qt::ToolTipRole).toString().endsWith(QLatin1String(".png")));
     },
     1},
};

// The gallery's grid with two images of the folder's notes, their thumbnails loaded.
TEST(ScreenSweepShell, GalleryTiles) {
  Home h;
  // The picture is made in memory, so the test needs no image file and the gallery still gets a
  // real PNG to decode for its thumbnails.
  QImage picture(64, 48, QImage::Format_RGB32);
  picture.fill(QColor(0x2E, 0x8B, 0x57));
  QByteArray png;
  // The buffer writes into `png`, and it has to be open before the image is saved to it. The
  // checksum and the size below are taken from the bytes this leaves behind.
  QBuffer out(&png);
  out.open(QIODevice::WriteOnly);
  picture.save(&out, "PNG");
  // The checksum is of the encoded PNG, not of the pixels, and is passed on as hexadecimal text.
  // Both notes use the same bytes, so they share it and differ by file name and note.
  const QString md5 = QString::fromLatin1(QCryptographicHash::hash(png, QCryptographicHash::Md5).toHex());
  auto notes = h.ctl().repo().notes();
  // The notes on the server first: an attachment's record names its note there.
  await(h.world.app->services()->repositories.flushSyncNow());
  for (const NoteMeta &n : {h.packing, h.route}) {
    // The upload comes first because it returns the path that the record must carry. The name and
    // the checksum have to be the same in both calls, as they describe the same file.
    const QString path = await(notes->uploadAttachmentBytes(png, n.title + QStringLiteral(".png"), md5, QStringLiteral("image/png")));
    await(notes->addAttachmentRecord(n.title + QStringLiteral(".png"), md5, QStringLiteral("image/png"), n.id, png.size(), path));
  }
  // A second flush sends the attachment records, which were made after the first one had sent the
  // notes.
  await(h.world.app->services()->repositories.flushSyncNow());
  h.inBothThemes([&](const QString &look) {
    QDialog *dialog = openGallery(h);
    ASSERT_NE(dialog, nullptr);
    QListView *grid = nullptr;
    // Waits for a visible list with exactly two rows, one for each image. The gallery fills after
    // it opens, so measuring at once could find no second tile.
    ASSERT_TRUE(settleUntil(h.world.clock, 10, [&] {
      for (QListView *v : dialog->findChildren<QListView *>())
        if (v->isVisible() && v->model()->rowCount() == 2) grid = v;
      return grid != nullptr;
    }));
    h.s->frame();
    h.save(dialog, QStringLiteral("gallery_tiles"), look);
    expectFigures(WindowInspection(dialog), galleryTileFigures);
    // The attachments stay in the repository, so the second theme opens a new dialog on the same
    // two images.
    dialog->reject();
    h.s->frame();
  });
}

}  // namespace screen_sweep_shell_test
