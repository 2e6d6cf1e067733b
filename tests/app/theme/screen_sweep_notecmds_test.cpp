// The note's commands as they are drawn in the running app, in the light and the dark theme: the
// note menu of a list row and the dialogs its entries open, and the dialogs of the main menu's
// import, export and backup entries. Each is opened from the home window as a person opens it,
// kept as a dump and a picture in the tests' output folder, and checked against the figures it is
// known by, so that one that drifts is seen.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QProgressBar>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <memory>

#include "app/convert/export_commands.h"
#include "app/import/widget_import_dialogs.h"
#include "app/l10n/app_localizations.h"
#include "app/note_actions/templates_panel.h"
#include "app/note_session/tabs_controller.h"
#include "app/shell/sidebar/sidebar_view.h"
#include "app/shell/shell_export_host.h"
#include "app/shell/shell_repo.h"
#include "tests/app/shell/shell_on_screen.h"
#include "tests/app/theme/looks.h"
#include "tests/support/menu_inspection.h"
#include "tests/support/screen_figures.h"
#include "tests/support/widget_inspector.h"

namespace screen_sweep_notecmds_test {

using shell_on_screen::ShellOnScreen;
using shell_on_screen::shownDialog;
using widget_inspector::InspectedWidget;
using widget_inspector::WindowInspection;
using namespace screen_figures;

// The first drawn widget of that class whose text is `text`.
const InspectedWidget *classWithText(const WindowInspection &d, const char *className, const QString &text) {
  for (const InspectedWidget *w : allOfClass(d, className))
    if (w->text == text) return w;
  return nullptr;
}

// The home window with a note that has checked to-dos, a folder with a subfolder, and a way to
// open each of the note's commands as a person does.
struct Sweep {
  theme_looks::PaletteKeeper keep;
  AppWorld world;
  std::unique_ptr<ShellOnScreen> s;
  NoteMeta note;
  Folder archive;
  Folder year;
  QTemporaryDir files;

  Sweep() {
    world.signIn();
    world.start();
    s = std::make_unique<ShellOnScreen>(world);
    ShellController &ctl = s->controller();
    archive = await(ctl.repo().createFolder(QStringLiteral("Archive"), std::nullopt));
    year = await(ctl.repo().createFolder(QStringLiteral("2024"), archive.id));
    note = await(ctl.repo().createNote(std::nullopt, QStringLiteral("Harbour walk")));
    const Json content = Json::parse(R"({"document":{"type":"page","children":[
        {"type":"paragraph","data":{"delta":[{"insert":"Quay and pier"}]}},
        {"type":"todo_list","data":{"checked":true,"delta":[{"insert":"bread"}]}},
        {"type":"todo_list","data":{"checked":false,"delta":[{"insert":"eggs"}]}}]}})");
    await(ctl.repo().notes()->updateNote(note.id, content, std::nullopt, QStringLiteral("Quay and pier bread eggs")));
    await(ctl.refreshSidebar());
    await(ctl.selectFolder(std::nullopt, true));
    await(ctl.selectNote(note, false));
    s->frame();
  }
  ShellController &ctl() { return s->controller(); }
  const AppLocalizations &texts() { return ctl().texts(); }

  // Runs `read` once in each theme, English, with the look's name.
  void inBothLooks(const std::function<void(const QString &)> &read) {
    for (const theme_looks::Look &look : {theme_looks::looks[0], theme_looks::looks[1]}) {
      SCOPED_TRACE(look.name().toStdString());
      theme_looks::apply(world, look);
      s->frame();
      read(look.name());
    }
  }
  // The shown dialog `is` accepts, waited for while the clock moves.
  QDialog *waitForDialog(const std::function<bool(QDialog &)> &is) {
    QDialog *found = nullptr;
    settleUntil(world.clock, 1, [&] { return (found = shownDialog(is)) != nullptr; });
    return found;
  }
  QDialog *waitForDialogNamed(const QString &name) {
    return waitForDialog([&](QDialog &d) { return d.objectName() == name; });
  }
  // The dialog read as drawn: kept under `name`, checked against `figures`.
  // A dialog that shows a busy ring while it waits is read with the ring (`loaded` false).
  void read(QDialog *dialog, const QString &name, const std::vector<Figure> &figures, bool loaded = true) {
    ASSERT_NE(dialog, nullptr) << name.toStdString();
    s->frame();
    // Whatever the dialog loads (a busy ring) has come.
    if (loaded) settleUntil(world.clock, 10, [&] {
      for (QWidget *w : dialog->findChildren<QWidget *>())
        if (w->inherits("BusyRing") && w->isVisible()) return false;
      return true;
    });
    s->frame();
    widget_inspector::saveInspection(dialog, QStringLiteral("sweep_notecmds_") + name);
    expectFigures(WindowInspection(dialog), figures);
  }
  // Closes the dialog as Escape does and waits until it is gone.
  void dismiss(QDialog *dialog) {
    QPointer<QDialog> shown = dialog;
    if (!shown) return;
    shown->reject();
    EXPECT_TRUE(settleUntil(world.clock, 1, [&] { return !shown || !shown->isVisible(); }));
    s->frame();
  }
  // The note's "⋮" in the list clicked, then the menu's entry `value`.
  bool clickNoteMenu(const QString &value) {
    QAction *entry = s->noteMenuEntry(note.id, value);
    auto *menu = s->shell->findChild<QMenu *>(QStringLiteral("noteMenuPopup"));
    if (!entry || !menu) return false;
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
    world.clock.advance(1);
    return true;
  }
  // The main menu's Import/export & backup submenu, then its entry `value`.
  void clickDataMenu(const QString &value) {
    shell_on_screen::clickMainMenuPath(s->shell.get(), world.clock, {QStringLiteral("grp_data"), value});
  }
  // The row of the shown choice dialog named `name` clicked.
  void choose(QDialog *dialog, const QString &name) {
    ASSERT_NE(dialog, nullptr);
    auto *row = dialog->findChild<QAbstractButton *>(name);
    ASSERT_NE(row, nullptr) << name.toStdString();
    QTest::mouseClick(row, Qt::LeftButton);
    world.clock.advance(1);
  }
  // A file of the test's own, with `bytes`, for a file dialog to be given.
  QString fileWith(const QString &name, const QByteArray &bytes) {
    const QString path = files.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
  }
  // The file dialog that shows next, given `path` as a person types it.
  bool pick(const QString &path) {
    QFileDialog *dialog = shell_on_screen::waitForFileDialog(world.clock);
    return dialog && shell_on_screen::typeFileName(*dialog, path);
  }
};

// Buttons of a dialog's action row, by their label and kind.
Figure buttonRow(const char *label, const char *kind, bool error = false) {
  return {label, [=](auto &d) { return drawnAs(d, label, kind, error); }, 1};
}

// ---------------------------------------------------------------------------------------------
// The note menu of a list row: the own note's entries in order with a line at each divider, every
// row 32 high.

TEST(ScreenSweepNoteCommands, TheNoteMenuInBothThemes) {
  Sweep w;
  w.inBothLooks([&](const QString &look) {
    ASSERT_NE(w.s->noteMenuEntry(w.note.id, QStringLiteral("rename")), nullptr);
    auto *menu = w.s->shell->findChild<QMenu *>(QStringLiteral("noteMenuPopup"));
    ASSERT_NE(menu, nullptr);
    w.s->frame();
    widget_inspector::saveInspection(menu, QStringLiteral("sweep_notecmds_note_menu_") + look);
    const std::vector<menu_inspection::MenuRow> rows = menu_inspection::inspectMenu(*menu);
    QStringList values;
    QStringList dividers;
    for (const menu_inspection::MenuRow &row : rows) {
      SCOPED_TRACE(row.text.toStdString());
      values << row.value;
      if (row.dividerBefore) dividers << row.value + (row.dividerDrawn ? QString() : QStringLiteral(" (not drawn)"));
      EXPECT_EQ(row.geometry.height(), 32);
    }
    EXPECT_EQ(values.join(QLatin1Char(' ')),
              QStringLiteral("rename duplicate move template pin newtab share noteinfo history clearChecked "
                             "resetChecked print lock tovault delete"));
    EXPECT_EQ(dividers.join(QLatin1Char(' ')), QStringLiteral("pin clearChecked lock delete"));
    menu->close();
    w.world.clock.advance(1);
    w.s->frame();
  });
}

// ---------------------------------------------------------------------------------------------
// Rename: the text prompt titled "Rename" with the field "Note title", Cancel and a filled OK.

const std::vector<Figure> renameFigures = {
    {"title", [](auto &d) { return d.withText(QStringLiteral("Rename")) ? 1 : 0; }, 1},
    {"field label", [](auto &d) { return d.withText(QStringLiteral("Note title")) ? 1 : 0; }, 1},
    {"one field", [](auto &d) { return int(allOfClass(d, "QLineEdit").size()); }, 1},
    buttonRow("Cancel", "text"),
    buttonRow("OK", "filled"),
};

TEST(ScreenSweepNoteCommands, TheRenamePromptInBothThemes) {
  Sweep w;
  w.inBothLooks([&](const QString &look) {
    ASSERT_TRUE(w.clickNoteMenu(QStringLiteral("rename")));
    QDialog *prompt = w.waitForDialog([](QDialog &d) { return d.findChild<QLineEdit *>() != nullptr; });
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->findChild<QLineEdit *>()->text(), QStringLiteral("Harbour walk"));
    EXPECT_TRUE(prompt->findChild<QLineEdit *>()->hasFocus());
    w.read(prompt, QStringLiteral("rename_") + look, renameFigures);
    w.dismiss(prompt);
  });
}

// ---------------------------------------------------------------------------------------------
// The folder chooser of "Move to…": the root row first, rows 34 high, a 24-unit slot for the
// expand button, an 18-unit icon, the left inset 16 × depth + 8.

const InspectedWidget *chooserRow(const WindowInspection &d, const QString &id) {
  return d.named(QStringLiteral("chooserRow-") + id);
}
// How far the row's content starts from its left edge: its first child's left.
int insetOf(const WindowInspection &d, const QString &id) {
  const InspectedWidget *row = chooserRow(d, id);
  if (!row) return -1;
  int left = 1 << 20;
  for (QWidget *child : row->widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
    if (child->isVisible()) left = std::min(left, child->x());
  return left;
}

std::vector<Figure> chooserFigures(const Sweep &w) {
  const QString archive = w.archive.id;
  const QString year = w.year.id;
  return {
      {"title", [](auto &d) { return d.withText(QStringLiteral("Choose a folder")) ? 1 : 0; }, 1},
      {"root row 34 high", [](auto &d) { return heightOf(chooserRow(d, QString())); }, 34},
      {"folder row 34 high", [=](auto &d) { return heightOf(chooserRow(d, archive)); }, 34},
      {"root row's inset", [](auto &d) { return insetOf(d, QString()); }, 8},
      {"first level's inset", [=](auto &d) { return insetOf(d, archive); }, 8},
      {"second level's inset", [=](auto &d) { return insetOf(d, year); }, 24},
      {"expand button's slot",
       [=](auto &d) {
         const InspectedWidget *button = d.named(QStringLiteral("chooserExpand-") + archive);
         return button ? button->widget->parentWidget()->width() : -1;
       },
       24},
      {"expand icon", [=](auto &d) {
         const InspectedWidget *button = d.named(QStringLiteral("chooserExpand-") + archive);
         return button ? qobject_cast<QToolButton *>(button->widget.data())->iconSize().width() : -1;
       }, 18},
      {"the root row marked (the last choice was the root), the folder rows not",
       [=](auto &d) {
         const InspectedWidget *root = chooserRow(d, QString());
         const InspectedWidget *folder = chooserRow(d, archive);
         return root && folder && root->fill.rgb != folder->fill.rgb ? 1 : 0;
       },
       1},
      {"no expand button without children",
       [=](auto &d) { return d.named(QStringLiteral("chooserExpand-") + year) ? 1 : 0; }, 0},
      {"name elided on one line", [=](auto &d) {
         const InspectedWidget *row = chooserRow(d, archive);
         auto *name = row ? row->widget->findChild<QLabel *>(QStringLiteral("chooserName")) : nullptr;
         return name && !name->wordWrap() ? 1 : 0;
       }, 1},
      buttonRow("Cancel", "text"),
  };
}

TEST(ScreenSweepNoteCommands, TheFolderChooserInBothThemes) {
  Sweep w;
  w.inBothLooks([&](const QString &look) {
    ASSERT_TRUE(w.clickNoteMenu(QStringLiteral("move")));
    QDialog *chooser = w.waitForDialogNamed(QStringLiteral("folderChooser"));
    ASSERT_NE(chooser, nullptr);
    // The subfolder shown, as a person opens it.
    auto *expand = chooser->findChild<QToolButton *>(QStringLiteral("chooserExpand-") + w.archive.id);
    ASSERT_NE(expand, nullptr);
    QTest::mouseClick(expand, Qt::LeftButton);
    ASSERT_TRUE(settleUntil([&] {
      return chooser->findChild<QWidget *>(QStringLiteral("chooserRow-") + w.year.id) != nullptr;
    }));
    w.read(chooser, QStringLiteral("folder_chooser_") + look, chooserFigures(w));
    w.dismiss(chooser);
  });
}

// ---------------------------------------------------------------------------------------------
// Note info: 440 wide, the links header muted and semi-bold, the capital labels 10 px bold,
// "No backlinks yet" 12 px, OK filled.

const std::vector<Figure> noteInfoFigures = {
    {"content width",
     [](auto &d) {
       const InspectedWidget *created = d.withText(QStringLiteral("Created"));
       return created ? created->widget->parentWidget()->width() : -1;
     },
     440},
    {"links header semi-bold", [](auto &d) { return d.withText(QStringLiteral("Links"))->fontWeight; }, 600},
    {"links header muted",
     [](auto &d) { return d.withText(QStringLiteral("Links"))->ink.is("onSurfaceVariant") ? 1 : 0; }, 1},
    {"capital label size", [](auto &d) { return d.withText(QStringLiteral("LINKED FROM"))->fontPixelSize; }, 10},
    {"capital label bold", [](auto &d) { return d.withText(QStringLiteral("LINKED FROM"))->fontWeight; }, 700},
    {"no backlinks size", [](auto &d) { return d.withText(QStringLiteral("No backlinks yet"))->fontPixelSize; }, 12},
    {"counts line",
     [](auto &d) { return d.withText(QStringLiteral("Words: 5   ·   Characters: 20")) ? 1 : 0; }, 1},
    {"attachments line",
     [](auto &d) { return d.withText(QStringLiteral("Attachments: 0   ·   0 B")) ? 1 : 0; }, 1},
    {"viewers line", [](auto &d) { return d.withText(QStringLiteral("Only you are viewing this note")) ? 1 : 0; }, 1},
    {"three dividers", [](auto &d) { return int(d.where([](const InspectedWidget &i) {
       return i.className == QLatin1String("QFrame") && i.geometry.height() <= 3; }).size()); }, 3},
    buttonRow("OK", "filled"),
};

TEST(ScreenSweepNoteCommands, TheNoteInfoInBothThemes) {
  Sweep w;
  w.inBothLooks([&](const QString &look) {
    ASSERT_TRUE(w.clickNoteMenu(QStringLiteral("noteinfo")));
    QDialog *info = w.waitForDialogNamed(QStringLiteral("noteInfo"));
    w.read(info, QStringLiteral("note_info_") + look, noteInfoFigures);
    w.dismiss(info);
  });
}

// ---------------------------------------------------------------------------------------------
// Version history: the content 460 × 380; OK filled.

const std::vector<Figure> versionsFigures = {
    {"title", [](auto &d) { return d.withText(QStringLiteral("Version history")) ? 1 : 0; }, 1},
    {"content width",
     [](auto &d) {
       const InspectedWidget *list = ofClass(d, "QListWidget");
       return list ? list->geometry.width() : widthOf(d.withText(QStringLiteral("No earlier versions yet")));
     },
     460},
    {"content height",
     [](auto &d) {
       const InspectedWidget *list = ofClass(d, "QListWidget");
       return list ? list->geometry.height() : heightOf(d.withText(QStringLiteral("No earlier versions yet")));
     },
     380},
    buttonRow("OK", "filled"),
};

// The preview: the content area 600 × 460, the counter muted, one version so neither arrow
// leads anywhere, Cancel and a filled Restore with an 18-px icon.
const std::vector<Figure> previewFigures = {
    {"content width", [](auto &d) { return widthOf(ofClass(d, "QStackedWidget")); }, 600},
    {"content height", [](auto &d) { return heightOf(ofClass(d, "QStackedWidget")); }, 460},
    {"counter", [](auto &d) { return d.withText(QStringLiteral("1/1")) ? 1 : 0; }, 1},
    {"counter muted", [](auto &d) { return d.withText(QStringLiteral("1/1"))->ink.is("onSurfaceVariant") ? 1 : 0; }, 1},
    {"older and newer disabled",
     [](auto &d) {
       int off = 0;
       for (const InspectedWidget *b : allOfClass(d, "QToolButton"))
         off += (b->toolTip == QLatin1String("Older version") || b->toolTip == QLatin1String("Newer version")) &&
                !b->enabled;
       return off;
     },
     2},
    {"version's title size", [](auto &d) { return d.withText(QStringLiteral("Harbour walk"))->fontPixelSize; }, 16},
    {"version's title weight", [](auto &d) { return d.withText(QStringLiteral("Harbour walk"))->fontWeight; }, 500},
    {"counter size", [](auto &d) { return d.withText(QStringLiteral("1/1"))->fontPixelSize; }, 12},
    {"restore icon", [](auto &d) {
       const InspectedWidget *b = d.buttonWithText(QStringLiteral("Restore"));
       return b ? qobject_cast<QPushButton *>(b->widget.data())->iconSize().width() : -1;
     }, 18},
    buttonRow("Cancel", "text"),
    buttonRow("Restore", "filled"),
};

TEST(ScreenSweepNoteCommands, TheVersionHistoryAndPreviewInBothThemes) {
  Sweep w;
  // A version kept as a person makes one: deleting the checked items keeps the text before.
  ASSERT_TRUE(w.clickNoteMenu(QStringLiteral("clearChecked")));
  QDialog *confirm = w.waitForDialogNamed(QStringLiteral("confirmDialog"));
  ASSERT_NE(confirm, nullptr);
  QTest::mouseClick(confirm->findChild<QPushButton *>(QStringLiteral("confirmOk")), Qt::LeftButton);
  ASSERT_TRUE(settleUntil(w.world.clock, 10, [&] {
    return !await(w.ctl().repo().notes()->fetchVersions(w.note.id)).isEmpty();
  }));
  w.inBothLooks([&](const QString &look) {
    ASSERT_TRUE(w.clickNoteMenu(QStringLiteral("history")));
    QDialog *history = w.waitForDialogNamed(QStringLiteral("versionHistory"));
    w.read(history, QStringLiteral("version_history_") + look, versionsFigures);
    auto *list = history->findChild<QListWidget *>();
    ASSERT_NE(list, nullptr);
    // The row's date, away from its Restore button.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center() - QPoint(100, 0));
    QDialog *preview = w.waitForDialogNamed(QStringLiteral("versionPreview"));
    w.read(preview, QStringLiteral("version_preview_") + look, previewFigures);
    w.dismiss(preview);
  });
}

// ---------------------------------------------------------------------------------------------
// "Delete checked items" and "Reset checked items": the text in a box 420 wide, Cancel and a
// filled confirming button.

std::vector<Figure> checkedFigures(const char *confirmLabel) {
  return {
      {"text box width", [](auto &d) { return widthOf(d.named(QStringLiteral("confirmBody"))); }, 420},
      buttonRow("Cancel", "text"),
      buttonRow(confirmLabel, "filled"),
  };
}

TEST(ScreenSweepNoteCommands, TheCheckedItemsConfirmsInBothThemes) {
  Sweep w;
  w.inBothLooks([&](const QString &look) {
    for (const auto &[value, label] : {std::pair{"clearChecked", "Delete checked items"},
                                       std::pair{"resetChecked", "Reset checked items"}}) {
      SCOPED_TRACE(value);
      ASSERT_TRUE(w.clickNoteMenu(QString::fromLatin1(value)));
      QDialog *confirm = w.waitForDialogNamed(QStringLiteral("confirmDialog"));
      w.read(confirm, QStringLiteral("%1_%2").arg(QString::fromLatin1(value), look), checkedFigures(label));
      w.dismiss(confirm);
    }
  });
}

// ---------------------------------------------------------------------------------------------
// Templates: the middle column's header 48 high on the surface-container-high colour with the amber
// chip, the open template's row in the primary colour on surface-container-high, its menu (edit,
// use as base, delete) 32 high per entry, and "Use as base"'s folder dialog: a drop-down 360 wide,
// Cancel and a filled Create.

const std::vector<Figure> templatesFigures = {
    {"header height", [](auto &d) { return heightOf(d.named(QStringLiteral("templatesHeader"))); }, 48},
    {"header on surface-container-high",
     [](auto &d) { return d.named(QStringLiteral("templatesHeader"))->fill.is("surfaceContainerHigh") ? 1 : 0; }, 1},
    {"chip reads Templates", [](auto &d) { return d.named(QStringLiteral("templatesChip"))->text == QLatin1String("Templates") ? 1 : 0; }, 1},
    {"chip text size", [](auto &d) { return d.named(QStringLiteral("templatesChip"))->fontPixelSize; }, 14},
    {"chip text weight", [](auto &d) { return d.named(QStringLiteral("templatesChip"))->fontWeight; }, 500},
    {"chip amber on the header",
     [](auto &d) {
       const QColor chip(d.named(QStringLiteral("templatesChip"))->fill.rgb);
       const QColor header(d.named(QStringLiteral("templatesHeader"))->fill.rgb);
       return chip != header && chip.red() > chip.blue() ? 1 : 0;
     },
     1},
};

const std::vector<Figure> templateTargetFigures = {
    {"title", [](auto &d) { return d.withText(QStringLiteral("Choose a folder")) ? 1 : 0; }, 1},
    {"drop-down width", [](auto &d) { return widthOf(ofClass(d, "QComboBox")); }, 360},
    buttonRow("Cancel", "text"),
    buttonRow("Create", "filled"),
};

TEST(ScreenSweepNoteCommands, TheTemplatesInBothThemes) {
  Sweep w;
  // The note saved as a template from its menu, as a person saves one.
  ASSERT_TRUE(w.clickNoteMenu(QStringLiteral("template")));
  ASSERT_TRUE(settleUntil(w.world.clock, 10, [&] { return !w.ctl().state().templates.isEmpty(); }));
  QToolButton *entry = nullptr;
  for (QToolButton *b : w.s->shell->findChild<SidebarView *>()->findChildren<QToolButton *>())
    if (b->isVisible() && b->text() == w.texts().templates()) entry = b;
  ASSERT_NE(entry, nullptr);
  QTest::mouseClick(entry, Qt::LeftButton);
  TemplatesPanel *panel = nullptr;
  ASSERT_TRUE(settleUntil(w.world.clock, 1, [&] { return (panel = w.s->shell->findChild<TemplatesPanel *>()) && panel->isVisible(); }));
  auto *list = panel->findChild<QListView *>(QStringLiteral("templatesList"));
  ASSERT_NE(list, nullptr);
  const QModelIndex first = list->model()->index(0, 0);
  // The template opened for editing, as a tap on its row opens it.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(first).center());
  ASSERT_TRUE(settleUntil(w.world.clock, 10, [&] {
    const TabsController &tabs = w.ctl().tabs();
    return tabs.activeIndex() >= 0 && tabs.activeIndex() == tabs.indexOfNote(w.ctl().state().templates.first().id);
  }));
  w.inBothLooks([&](const QString &look) {
    w.s->frame();
    QWidget *window = w.s->shell->window();
    widget_inspector::saveInspection(window, QStringLiteral("sweep_notecmds_templates_") + look);
    expectFigures(WindowInspection(window), templatesFigures);
    // The open template's row: filled with surface-container-high, its title in the primary colour.
    const QRect row = list->visualRect(first);
    const QImage drawn = list->viewport()->grab().toImage();
    EXPECT_EQ(QColor(drawn.pixel(row.left() + 4, row.center().y())), list->palette().color(QPalette::Button));
    bool primaryInk = false;
    for (int x = row.left() + 44; x < row.left() + 120 && !primaryInk; ++x)
      for (int y = row.top(); y <= row.bottom() && !primaryInk; ++y)
        primaryInk = QColor(drawn.pixel(x, y)) == list->palette().color(QPalette::Highlight);
    EXPECT_TRUE(primaryInk) << "the open template's title in the primary colour";

    // Its "⋮" menu.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(row.right() - 8 - 16, row.center().y()));
    QMenu *menu = nullptr;
    ASSERT_TRUE(settleUntil(w.world.clock, 1, [&] {
      return (menu = w.s->shell->findChild<QMenu *>(QStringLiteral("templateRowMenu"))) && menu->isVisible();
    }));
    widget_inspector::saveInspection(menu, QStringLiteral("sweep_notecmds_template_menu_") + look);
    QStringList values;
    for (const menu_inspection::MenuRow &r : menu_inspection::inspectMenu(*menu)) {
      values << r.value;
      EXPECT_EQ(r.geometry.height(), 32) << r.text.toStdString();
    }
    EXPECT_EQ(values.join(QLatin1Char(' ')), QStringLiteral("edit use delete"));
    QAction *use = nullptr;
    for (QAction *a : menu->actions())
      if (a->data().toString() == QLatin1String("use")) use = a;
    ASSERT_NE(use, nullptr);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(use).center());
    QDialog *target = w.waitForDialog([](QDialog &d) { return d.findChild<QComboBox *>() != nullptr; });
    w.read(target, QStringLiteral("template_target_") + look, templateTargetFigures);
    w.dismiss(target);
  });
}

// ---------------------------------------------------------------------------------------------
// Lock and "Move to vault": the lock asks for a new PIN on the app's PIN pad; with the vault locked
// the vault's own page comes first, as a full page over the home window.

TEST(ScreenSweepNoteCommands, TheLockAndVaultStepsInBothThemes) {
  Sweep w;
  w.inBothLooks([&](const QString &look) {
    ASSERT_TRUE(w.clickNoteMenu(QStringLiteral("lock")));
    QDialog *pad = w.waitForDialog([](QDialog &d) { return qobject_cast<PinPadDialog *>(&d) != nullptr; });
    ASSERT_NE(pad, nullptr) << "the new PIN is asked on the PIN pad";
    w.s->frame();
    widget_inspector::saveInspection(pad, QStringLiteral("sweep_notecmds_lock_new_pin_") + look);
    w.dismiss(pad);
    ASSERT_FALSE(await(w.ctl().repo().notes()->fetchNotesByIds(QStringList(w.note.id))).first().locked);

    ASSERT_TRUE(w.clickNoteMenu(QStringLiteral("tovault")));
    QPointer<QWidget> page;
    ASSERT_TRUE(settleUntil(w.world.clock, 1, [&] {
      for (QWidget *p : w.s->shell->window()->findChildren<QWidget *>(QStringLiteral("pushedPage")))
        if (p->isVisible()) page = p;
      return page != nullptr;
    })) << "the vault's page over the home window";
    w.s->frame();
    widget_inspector::saveInspection(w.s->shell->window(), QStringLiteral("sweep_notecmds_vault_first_") + look);
    auto *back = page->findChild<QAbstractButton *>(QStringLiteral("pageBack"));
    ASSERT_NE(back, nullptr);
    QTest::mouseClick(back, Qt::LeftButton);
    ASSERT_TRUE(settleUntil(w.world.clock, 1, [&] { return !page || !page->isVisible(); }));
    w.s->frame();
  });
}

// ---------------------------------------------------------------------------------------------
// Export (main menu): the choice dialogs' rows (a 20-px icon, 12 to the label, 8 above and below),
// then the parts dialog with its filled Export.

int choiceRowHeight(const WindowInspection &d, const QString &name) { return heightOf(d.named(name)); }

std::vector<Figure> choiceFigures(const QString &firstRow, int rows) {
  return {
      {"rows", [](auto &d) { return int(allOfClass(d, "ChoiceRow").size()); }, rows},
      // The label's line (16 px at the body size: the icon's 20 is taller) and 8 above and below.
      {"row height", [=](auto &d) { return choiceRowHeight(d, firstRow); }, 36},
  };
}

const std::vector<Figure> exportPartsFigures = {
    {"title", [](auto &d) { return d.withText(QStringLiteral("What to export?")) ? 1 : 0; }, 1},
    {"three boxes", [](auto &d) { return int(allOfClass(d, "QCheckBox").size()); }, 3},
    buttonRow("Cancel", "text"),
    buttonRow("Export", "filled"),
};

TEST(ScreenSweepNoteCommands, TheExportDialogsInBothThemes) {
  Sweep w;
  w.inBothLooks([&](const QString &look) {
    w.clickDataMenu(QStringLiteral("export"));
    QDialog *scope = w.waitForDialogNamed(QStringLiteral("exportDialog"));
    w.read(scope, QStringLiteral("export_scope_") + look, choiceFigures(QStringLiteral("exportOption_note"), 3));
    w.choose(scope, QStringLiteral("exportOption_note"));
    QDialog *format = w.waitForDialog([](QDialog &d) {
      return d.objectName() == QLatin1String("exportDialog") && d.findChild<QWidget *>(QStringLiteral("exportOption_md"));
    });
    w.read(format, QStringLiteral("export_format_") + look, choiceFigures(QStringLiteral("exportOption_md"), 4));
    w.dismiss(format);

    w.clickDataMenu(QStringLiteral("export"));
    w.choose(w.waitForDialogNamed(QStringLiteral("exportDialog")), QStringLiteral("exportOption_all"));
    QDialog *kind = w.waitForDialog([](QDialog &d) {
      return d.objectName() == QLatin1String("exportDialog") &&
             d.findChild<QWidget *>(QStringLiteral("exportOption_readable"));
    });
    w.read(kind, QStringLiteral("export_kind_") + look, choiceFigures(QStringLiteral("exportOption_readable"), 2));
    w.choose(kind, QStringLiteral("exportOption_readable"));
    QDialog *parts = w.waitForDialog([](QDialog &d) { return d.findChild<QCheckBox *>(QStringLiteral("exportPart_md")); });
    w.read(parts, QStringLiteral("export_parts_") + look, exportPartsFigures);
    w.dismiss(parts);
  });
}

// ---------------------------------------------------------------------------------------------
// Import (main menu): the chooser's four rows in order, then, for a picked Markdown file, the
// target folder dialog: its subtitle, a full-width drop-down, the text button "New folder", Cancel
// and a filled Import.

const std::vector<Figure> importTargetFigures = {
    {"title", [](auto &d) { return d.withText(QStringLiteral("Import into which folder?")) ? 1 : 0; }, 1},
    {"subtitle", [](auto &d) { return d.withText(QStringLiteral("1 note will be imported.")) ? 1 : 0; }, 1},
    {"drop-down as wide as the subtitle's column",
     [](auto &d) {
       const InspectedWidget *box = d.named(QStringLiteral("importTargetFolder"));
       const InspectedWidget *buttons = ofClass(d, "QDialogButtonBox");
       return box && buttons ? box->geometry.width() - buttons->geometry.width() : -1;
     },
     0},
    {"gap between the subtitle and the drop-down",
     [](auto &d) {
       const InspectedWidget *sub = d.withText(QStringLiteral("1 note will be imported."));
       const InspectedWidget *box = d.named(QStringLiteral("importTargetFolder"));
       return sub && box ? box->geometry.top() - sub->geometry.bottom() - 1 : -1;
     },
     12},
    {"gap between the drop-down and New folder",
     [](auto &d) {
       const InspectedWidget *box = d.named(QStringLiteral("importTargetFolder"));
       const InspectedWidget *create = d.named(QStringLiteral("importNewFolder"));
       return box && create ? create->geometry.top() - box->geometry.bottom() - 1 : -1;
     },
     4},
    {"New folder at the left",
     [](auto &d) {
       const InspectedWidget *box = d.named(QStringLiteral("importTargetFolder"));
       const InspectedWidget *create = d.named(QStringLiteral("importNewFolder"));
       return box && create ? create->geometry.left() - box->geometry.left() : -1;
     },
     0},
    buttonRow("New folder", "text"),
    buttonRow("Cancel", "text"),
    buttonRow("Import", "filled"),
};

const std::vector<Figure> newFolderFigures = {
    {"title", [](auto &d) { return d.withText(QStringLiteral("New folder")) ? 1 : 0; }, 1},
    {"field label", [](auto &d) { return classWithText(d, "QLabel", QStringLiteral("Folder name")) ? 1 : 0; }, 1},
    buttonRow("Cancel", "text"),
    buttonRow("OK", "filled"),
};

TEST(ScreenSweepNoteCommands, TheImportDialogsInBothThemes) {
  Sweep w;
  const QString file = w.fileWith(QStringLiteral("Pier.md"), "# Pier\n\nBollards.\n");
  w.inBothLooks([&](const QString &look) {
    w.clickDataMenu(QStringLiteral("import"));
    QDialog *chooser = w.waitForDialogNamed(QStringLiteral("importChooser"));
    w.read(chooser, QStringLiteral("import_chooser_") + look, choiceFigures(QStringLiteral("importOption_mlw"), 4));
    QStringList order;
    for (QAbstractButton *row : chooser->findChildren<QAbstractButton *>())
      if (row->objectName().startsWith(QLatin1String("importOption_"))) order << row->objectName().mid(13);
    EXPECT_EQ(order.join(QLatin1Char(' ')), QStringLiteral("mlw backup enex doc"));
    w.choose(chooser, QStringLiteral("importOption_doc"));
    ASSERT_TRUE(w.pick(file));
    QDialog *target = w.waitForDialogNamed(QStringLiteral("importTargetDialog"));
    w.read(target, QStringLiteral("import_target_") + look, importTargetFigures);
    // "New folder" asks for the name with the window's text prompt.
    QTest::mouseClick(target->findChild<QPushButton *>(QStringLiteral("importNewFolder")), Qt::LeftButton);
    QDialog *name = w.waitForDialogNamed(QStringLiteral("importNameDialog"));
    w.read(name, QStringLiteral("import_new_folder_") + look, newFolderFigures);
    w.dismiss(name);
    w.dismiss(target);
  });
}

// ---------------------------------------------------------------------------------------------
// What the import and the export show while they run, over the home window as they show it: the
// export's progress (a line, 14 below it a bar 6 high in a content 320 wide), the import's progress
// (a ring 22 × 22, 16 before its count), the question about a note that already exists (its dense
// choices, the line, the box) and the list of skipped items (460 wide, a bold heading with its
// count, each subject small, muted and indented by 8).

const std::vector<Figure> exportProgressFigures = {
    {"text", [](auto &d) { return d.withText(QStringLiteral("Exporting… 2/5")) ? 1 : 0; }, 1},
    {"bar width", [](auto &d) { return widthOf(ofClass(d, "QProgressBar")); }, 320},
    {"bar height", [](auto &d) { return heightOf(ofClass(d, "QProgressBar")); }, 6},
    {"gap above the bar",
     [](auto &d) {
       const InspectedWidget *text = d.withText(QStringLiteral("Exporting… 2/5"));
       const InspectedWidget *bar = ofClass(d, "QProgressBar");
       return text && bar ? bar->geometry.top() - text->geometry.bottom() - 1 : -1;
     },
     14},
};

const std::vector<Figure> importProgressFigures = {
    {"ring width", [](auto &d) { return widthOf(ofClass(d, "BusyRing")); }, 22},
    {"ring height", [](auto &d) { return heightOf(ofClass(d, "BusyRing")); }, 22},
    {"gap before the count",
     [](auto &d) {
       const InspectedWidget *ring = ofClass(d, "BusyRing");
       const InspectedWidget *text = d.withText(QStringLiteral("Importing… 3/7"));
       return ring && text ? text->geometry.left() - ring->geometry.right() - 1 : -1;
     },
     16},
};

const std::vector<Figure> duplicateFigures = {
    {"title", [](auto &d) { return d.withText(QStringLiteral("Note already exists")) ? 1 : 0; }, 1},
    {"four choices when the copy lies elsewhere", [](auto &d) { return int(allOfClass(d, "ChoiceRow").size()); }, 4},
    {"where it lies, smaller than the body",
     [](auto &d) {
       const InspectedWidget *where = d.named(QStringLiteral("importDuplicateLocation"));
       const InspectedWidget *all = d.named(QStringLiteral("importDuplicateAll"));
       return where && all && where->fontPixelSize < all->fontPixelSize ? 1 : 0;
     },
     1},
    {"a dense choice's height: the line and 4 above and below",
     [](auto &d) { return heightOf(d.named(QStringLiteral("importDuplicate_add"))); }, 28},
};

const std::vector<Figure> problemsFigures = {
    {"title", [](auto &d) { return d.withText(QStringLiteral("3 items skipped")) ? 1 : 0; }, 1},
    {"list width", [](auto &d) { return widthOf(ofClass(d, "QScrollArea")); }, 460},
    {"heading with its count", [](auto &d) { return d.withText(QStringLiteral("Not UTF-8 (2×)")) ? 1 : 0; }, 1},
    {"heading bold", [](auto &d) { return d.withText(QStringLiteral("Not UTF-8 (2×)"))->fontWeight; }, 700},
    {"subject indented by 8",
     [](auto &d) {
       const InspectedWidget *head = d.withText(QStringLiteral("Not UTF-8 (2×)"));
       const InspectedWidget *line = d.withText(QStringLiteral("• a.md"));
       if (!head || !line) return -1;
       return line->widget->contentsRect().left() + line->geometry.left() - head->geometry.left();
     },
     8},
    {"subject small",
     [](auto &d) {
       const InspectedWidget *head = d.withText(QStringLiteral("Not UTF-8 (2×)"));
       const InspectedWidget *line = d.withText(QStringLiteral("• a.md"));
       return head && line && line->fontPixelSize < head->fontPixelSize ? 1 : 0;
     },
     1},
    {"subject muted", [](auto &d) { return d.withText(QStringLiteral("• a.md"))->ink.is("onSurfaceVariant") ? 1 : 0; }, 1},
};

TEST(ScreenSweepNoteCommands, TheRunningImportAndExportInBothThemes) {
  Sweep w;
  QWidget *window = w.s->shell->window();
  auto texts = [&w]() -> const AppLocalizations & { return w.texts(); };
  w.inBothLooks([&](const QString &look) {
    WidgetExportDialogs exportDialogs(window, texts);
    ExportProgress progress;
    progress.set(false, 2, 5);
    exportDialogs.showProgress(&progress);
    w.read(w.waitForDialogNamed(QStringLiteral("exportProgress")), QStringLiteral("export_progress_") + look,
           exportProgressFigures);
    exportDialogs.closeProgress();

    WidgetImportDialogs importDialogs(window, texts);
    importDialogs.showProgress(3, 7);
    w.read(w.waitForDialogNamed(QStringLiteral("importProgress")), QStringLiteral("import_progress_") + look,
           importProgressFigures, false);
    importDialogs.closeProgress();

    auto asking = importDialogs.askDuplicate(DuplicateNote{QStringLiteral("Pier"), QStringLiteral("Archive"), false});
    QDialog *duplicate = w.waitForDialogNamed(QStringLiteral("importDuplicateDialog"));
    w.read(duplicate, QStringLiteral("import_duplicate_") + look, duplicateFigures);
    // It stays until answered.
    QTest::mouseClick(duplicate->findChild<QAbstractButton *>(QStringLiteral("importDuplicate_skip")), Qt::LeftButton);
    ASSERT_TRUE(settleUntil(w.world.clock, 1, [&] { return !shownDialog([](QDialog &d) {
      return d.objectName() == QLatin1String("importDuplicateDialog"); }); }));

    importDialogs.showProblems({{QStringLiteral("Not UTF-8"), QStringLiteral("a.md")},
                                {QStringLiteral("Empty file"), QStringLiteral("b.md")},
                                {QStringLiteral("Not UTF-8"), QStringLiteral("c.txt")}});
    QDialog *problems = w.waitForDialogNamed(QStringLiteral("importProblems"));
    w.read(problems, QStringLiteral("import_problems_") + look, problemsFigures);
    w.dismiss(problems);
  });
}

// ---------------------------------------------------------------------------------------------
// Backup (main menu): the options dialog, its two scopes, the line, "Protect with a password"
// ticked with its hint, Cancel and a filled OK.

const std::vector<Figure> backupFigures = {
    {"title", [](auto &d) { return d.withText(QStringLiteral("What to back up?")) ? 1 : 0; }, 1},
    {"two scopes without a selection", [](auto &d) { return int(allOfClass(d, "QRadioButton").size()); }, 2},
    {"hint muted",
     [](auto &d) {
       const InspectedWidget *hint =
           d.withText(QStringLiteral("Without a password you get a re-importable Marlowen archive (.mlw)."));
       return hint && hint->ink.is("onSurfaceVariant") ? 1 : 0;
     },
     1},
    buttonRow("Cancel", "text"),
    buttonRow("OK", "filled"),
};

TEST(ScreenSweepNoteCommands, TheBackupOptionsInBothThemes) {
  Sweep w;
  w.inBothLooks([&](const QString &look) {
    w.clickDataMenu(QStringLiteral("backup"));
    QDialog *options = w.waitForDialogNamed(QStringLiteral("backupOptionsDialog"));
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(options->findChild<QCheckBox *>(QStringLiteral("encrypt"))->isChecked());
    w.read(options, QStringLiteral("backup_options_") + look, backupFigures);
    w.dismiss(options);
  });
}

// ---------------------------------------------------------------------------------------------
// The ENEX picker over one file of two notes: the window's width less 96 kept to 320 … 980, its
// height less 180 kept to 280 … 560, the list column 400 wide beside the preview.

// The dialog, as the window its title is drawn in.
const QWidget *enexDialog(const WindowInspection &d) {
  const InspectedWidget *title = d.withText(QStringLiteral("Notes in this ENEX file (2)"));
  return title ? title->widget->window() : nullptr;
}

const std::vector<Figure> enexFigures = {
    {"width", [](auto &d) { return enexDialog(d) ? enexDialog(d)->width() : -1; }, 980},
    {"height", [](auto &d) { return enexDialog(d) ? enexDialog(d)->height() : -1; }, 560},
    {"list column", [](auto &d) {
       const InspectedWidget *list = d.named(QStringLiteral("enexPickerList"));
       return list ? list->widget->parentWidget()->width() : -1;
     }, 400},
    {"preview beside the list, past the divider",
     [](auto &d) {
       const InspectedWidget *list = d.named(QStringLiteral("enexPickerList"));
       const InspectedWidget *title = d.named(QStringLiteral("enexPreviewTitle"));
       return list && title && title->geometry.left() > list->widget->parentWidget()->geometry().right() ? 1 : 0;
     },
     1},
    {"both sort buttons", [](auto &d) {
       return d.named(QStringLiteral("enexSortTitle")) && d.named(QStringLiteral("enexSortModified")) ? 1 : 0; }, 1},
    {"main button's label", [](auto &d) { return d.buttonWithText(QStringLiteral("Import selection (2)")) ? 1 : 0; }, 1},
    {"preview title bold", [](auto &d) { return d.named(QStringLiteral("enexPreviewTitle"))->fontWeight; }, 700},
};

TEST(ScreenSweepNoteCommands, TheEnexPickerInBothThemes) {
  Sweep w;
  const QString file = w.fileWith(
      QStringLiteral("Travel.enex"),
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<en-export>"
      "<note><title>Rome</title><content><![CDATA[<en-note><div>Colosseum</div></en-note>]]></content>"
      "<created>20250305T140700Z</created></note>"
      "<note><title>Oslo</title><content><![CDATA[<en-note><div>Fjord</div></en-note>]]></content></note>"
      "</en-export>");
  w.inBothLooks([&](const QString &look) {
    w.clickDataMenu(QStringLiteral("import"));
    w.choose(w.waitForDialogNamed(QStringLiteral("importChooser")), QStringLiteral("importOption_enex"));
    ASSERT_TRUE(w.pick(file));
    QDialog *picker = w.waitForDialogNamed(QStringLiteral("enexPicker"));
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(settleUntil([&] { return picker->findChild<QWidget *>(QStringLiteral("enexPreviewPage")) != nullptr; }));
    w.read(picker, QStringLiteral("enex_picker_") + look, enexFigures);
    w.dismiss(picker);
  });
}

}  // namespace screen_sweep_notecmds_test
