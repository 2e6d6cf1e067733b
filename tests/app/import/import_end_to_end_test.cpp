/*
 * Drives the import through a real home window, by mouse and keyboard, and checks the dialogs on
 * screen as well as the notes that end up in the repository. SignedIn builds the signed-in world
 * with a fake file picker and a Screen; a test sets the picker's answer, opens an import from the
 * menu, answers the dialogs as they appear and reads the result back. Dialogs come and go
 * asynchronously, so each step waits with settleUntil for the widget it needs before touching it.
 * The picker's answer has to be set before the menu is used, and each test first asserts that the
 * window has finished starting.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QCheckBox>
#include <QProgressBar>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/l10n/lookup_app_localizations.h"
#include "app/shell/app_services.h"
#include "app/data/notes_repo.h"
#include "app/settings/app_settings.h"
#include "app/shell/home_shell.h"
#include "app/shell/shell_controller.h"
#include "app/shell/shell_repo.h"
#include "app/theme/app_theme.h"
#include "app/theme/material_icons.h"
#include "app/theme/theme_style.h"
#include "tests/app/shell/app_world.h"
#include "app/widgets/busy_ring.h"
#include "tests/app/shell/shell_on_screen.h"
#include "tests/app/import/enex_test_export.h"
#include "tests/support/fake_file_picker.h"
#include "app/editing/link_dialog.h"
#include "app/page/editor_page.h"
#include "app/shell/editor_pane.h"
#include "engine/core/document/delta.h"
#include "engine/core/location/selection.h"
#include "engine/editor_state/editor_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace import_end_to_end_test {

// Searches the top-level windows and everything in them, and returns the first visible widget with
// that name and class, or null. Hidden ones are passed over, so a null result also serves as the
// sign that a dialog has closed.
template <class T = QWidget>
T *visible(const QString &objectName) {
  for (QWidget *top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    if (top->objectName() == objectName)
      if (auto *hit = qobject_cast<T *>(top)) return hit;
    for (T *child : top->findChildren<T *>(objectName))
      if (child->isVisible()) return child;
  }
  return nullptr;
}

using shell_on_screen::clickMenuEntry;

// Passes a null dialog on as a null button, so it can be combined with visible() inside a wait
// while the dialog is not there yet.
QAbstractButton *buttonIn(QWidget *dialog, const QString &name) {
  return dialog ? dialog->findChild<QAbstractButton *>(name) : nullptr;
}

// Holds the window and the steps a person takes in it. It refers to the AppWorld without owning
// it, so the world has to outlive it.
struct Screen {
  AppWorld &world;
  std::unique_ptr<HomeShell> shell;

  Screen(AppWorld &w, const QString &userId) : world(w) {
    shell.reset(makeHomeShell(*w.app->services(), *w.app->settings(), userId, AppChrome{}));
    applyAppTheme(shell.get(), buildAppTheme(Brightness::light));
    shell->resize(1400, 900);
    shell->show();
    // Startup needs both clocks: each round moves the test clock by 100 and gives the event loop
    // up to 20 ms, at most 400 rounds or about 8 seconds. Running out is not reported here, hence
    // the bootstrapped assertion at the start of each test.
    for (int i = 0; i < 400 && !controller().state().bootstrapped; ++i) {
      w.clock.advance(100);
      (void)QTest::qWaitFor([this] { return controller().state().bootstrapped; }, 20);
    }
  }
  ShellController &controller() const { return shell->controller(); }

  // Main menu → Data → Import → "Text, Markdown and HTML", as a person clicks them.
  void openDocImport() { openImport(QStringLiteral("doc")); }
  // The option is the tail of the button's object name: "doc" clicks importOption_doc. A failed
  // ASSERT leaves only this helper, not the calling test, which then goes on to its own next
  // check.
  void openImport(const QString &option) {
    auto *menuButton = shell->findChild<QToolButton *>(QStringLiteral("accountMenu"));
    ASSERT_NE(menuButton, nullptr);
    QTest::mouseClick(menuButton, Qt::LeftButton);
    ASSERT_TRUE(clickMenuEntry(world.clock, QStringLiteral("grp_data")));
    ASSERT_TRUE(clickMenuEntry(world.clock, QStringLiteral("import")));
    QAbstractButton *doc = nullptr;
    // The pointer is assigned inside the condition, so once the wait succeeds it holds the button
    // found in the last round. The other waits in these tests use the same pattern.
    ASSERT_TRUE(settleUntil([&] { return (doc = buttonIn(visible<QDialog>(QStringLiteral("importChooser")),
                                                     QStringLiteral("importOption_") + option)) != nullptr; }));
    QTest::mouseClick(doc, Qt::LeftButton);
  }
  // Picks `folderName` in the target folder dialog with the keyboard and confirms.
  void chooseTarget(const QString &folderName) {
    QDialog *dialog = nullptr;
    ASSERT_TRUE(settleUntil([&] { return (dialog = visible<QDialog>(QStringLiteral("importTargetDialog"))) != nullptr; }));
    auto *folders = dialog->findChild<QComboBox *>(QStringLiteral("importTargetFolder"));
    ASSERT_NE(folders, nullptr);
    EXPECT_EQ(folders->itemText(0), QStringLiteral("Home"));
    folders->setFocus();
    // Home goes to the first entry whatever was preselected, then Down moves one entry at a time
    // until the name matches. With Home, Trips and Italy in the list, Italy takes two presses. The
    // count bounds the loop when the name is missing, and the assertion after it catches that
    // case.
    QTest::keyClick(folders, Qt::Key_Home);
    for (int i = 0; i < folders->count() && folders->currentText().trimmed() != folderName; ++i)
      QTest::keyClick(folders, Qt::Key_Down);
    ASSERT_EQ(folders->currentText().trimmed(), folderName);
    QTest::mouseClick(buttonIn(dialog, QStringLiteral("importTargetOk")), Qt::LeftButton);
  }
  // Sorted by title, so expected lists must be alphabetical whatever the import order was. An
  // empty folder id means Home and leaves out the notes in folders.
  QStringList titlesIn(const std::optional<QString> &folderId) {
    QStringList titles;
    for (const NoteMeta &n : await(controller().repo().fetchNotes(folderId, NoteSort::titleAsc))) titles << n.title;
    return titles;
  }
};

// A signed-in home window whose file picker answers what a test puts in it.
struct SignedIn {
  // The world and the picker come before the screen, so the window is destroyed first, while the
  // things it uses still exist.
  AppWorld w;
  FakeFilePicker picker;
  std::unique_ptr<Screen> screen;
  SignedIn() {
    // Set before the world starts, so that the window is built on the fake picker.
    w.filePicker = &picker;
    const QString user = w.signIn();
    w.start();
    screen = std::make_unique<Screen>(w, user);
  }
};

// The file comes as bytes without a path. They end at the first zero byte, so binary content needs
// a PickedFile of its own.
PickedFile picked(const char *name, const char *bytes) {
  return PickedFile{QString::fromUtf8(name), QString(), QByteArray(bytes)};
}

// The chooser closes by its Cancel button and by Escape; neither opens a picker or imports anything.
TEST(ImportEndToEnd, theImportChooserIsCancelledByItsButtonAndByEscape) {
  SignedIn world;
  Screen &s = *world.screen;
  ASSERT_TRUE(s.controller().state().bootstrapped);
  // Counted beforehand, because the check is that nothing was added, not that Home is empty.
  const int notesBefore = int(await(s.controller().repo().fetchNotes(std::nullopt, NoteSort::titleAsc)).size());
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Escape" : "Cancel");
    auto *menuButton = s.shell->findChild<QToolButton *>(QStringLiteral("accountMenu"));
    ASSERT_NE(menuButton, nullptr);
    QTest::mouseClick(menuButton, Qt::LeftButton);
    ASSERT_TRUE(clickMenuEntry(world.w.clock, QStringLiteral("grp_data")));
    ASSERT_TRUE(clickMenuEntry(world.w.clock, QStringLiteral("import")));
    QDialog *chooser = nullptr;
    ASSERT_TRUE(settleUntil([&] { return (chooser = visible<QDialog>(QStringLiteral("importChooser"))) != nullptr; }));
    if (escape) {
      QTest::keyClick(chooser, Qt::Key_Escape);
    } else {
      QAbstractButton *cancel = buttonIn(chooser, QStringLiteral("importChooserCancel"));
      ASSERT_NE(cancel, nullptr);
      EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
      QTest::mouseClick(cancel, Qt::LeftButton);
    }
    // The chooser has to be gone before the next round, which opens the menu again and waits for a
    // chooser of the same name.
    EXPECT_TRUE(settleUntil([&] { return visible<QDialog>(QStringLiteral("importChooser")) == nullptr; }));
  }
  // Gives anything the cancel might have queued a chance to run before the checks that nothing
  // happened.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(world.picker.opened, 0);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(int(await(s.controller().repo().fetchNotes(std::nullopt, NoteSort::titleAsc)).size()), notesBefore);
}

// The target folder dialog: a subfolder stands 16 further in than its parent; "New folder" asks a
// name, makes the folder below the chosen one and chooses it; the import goes there.
TEST(ImportEndToEnd, theTargetFolderDialogIndentsSubfoldersAndMakesANewFolderBelowTheChosenOne) {
  SignedIn world;
  Screen &s = *world.screen;
  ASSERT_TRUE(s.controller().state().bootstrapped);
  const Folder trips = await(s.controller().repo().createFolder(QStringLiteral("Trips"), std::nullopt));
  await(s.controller().repo().createFolder(QStringLiteral("Italy"), trips.id));
  // The folders were created in the repository directly, so the controller is refreshed before the
  // dialog is opened.
  await(s.controller().refreshSidebar());
  world.picker.answer = QList<PickedFile>{picked("Plan.md", "# Plan\n\nPasta.")};
  s.openDocImport();
  QDialog *dialog = nullptr;
  ASSERT_TRUE(settleUntil([&] { return (dialog = visible<QDialog>(QStringLiteral("importTargetDialog"))) != nullptr; }));
  auto *folders = dialog->findChild<QComboBox *>(QStringLiteral("importTargetFolder"));
  ASSERT_NE(folders, nullptr);
  // Home, Trips and Italy, in that order: a subfolder follows its parent.
  ASSERT_EQ(folders->count(), 3);
  EXPECT_EQ(folders->itemText(1), QStringLiteral("Trips"));
  EXPECT_EQ(folders->itemText(2), QStringLiteral("Italy")) << "no blanks before the name";

  // The indent is not part of the entry's text, so it has to be measured in the drawn popup.
  folders->showPopup();
  QAbstractItemView *view = folders->view();
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->isVisible(); }, 5000));
  // The rows' rectangles are used directly as pixel positions in this picture, which holds at a
  // device pixel ratio of 1.
  const QImage shot = view->viewport()->grab().toImage();
  // Finds where a row's drawing begins by scanning column by column from the left; returns that x,
  // or -1 for a row with nothing but its ground.
  auto inkLeft = [&](int row) {
    const QRect box = view->visualRect(folders->model()->index(row, 0));
    // The row's own ground: its top line, three quarters across, where no letter reaches.
    const QColor ground(shot.pixel(box.left() + box.width() * 3 / 4, box.top() + 1));
    // Past the list's own edge line.
    for (int x = box.left() + 3; x < box.right(); ++x)
      for (int y = box.top(); y <= box.bottom(); ++y) {
        const QColor c(shot.pixel(x, y));
        // The three channel differences are added up. On a white ground a grey of 200 gives 165
        // and counts as ink, while 210 gives 135 and does not, so the palest edges of a letter do
        // not shift the result.
        if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) + std::abs(c.blue() - ground.blue()) > 150)
          return x;
      }
    return -1;
  };
  ASSERT_GE(inkLeft(1), 0);
  EXPECT_NEAR(inkLeft(2) - inkLeft(1), 16, 2) << "Italy lies one level below Trips";
  folders->hidePopup();

  folders->setFocus();
  // The first entry and one down: Trips is now the chosen folder, below which the new one has to
  // be made.
  QTest::keyClick(folders, Qt::Key_Home);
  QTest::keyClick(folders, Qt::Key_Down);
  ASSERT_EQ(folders->currentText(), QStringLiteral("Trips"));
  QAbstractButton *create = buttonIn(dialog, QStringLiteral("importNewFolder"));
  ASSERT_NE(create, nullptr);
  EXPECT_EQ(create->text(), QStringLiteral("New folder"));
  QTest::mouseClick(create, Qt::LeftButton);
  QDialog *naming = nullptr;
  ASSERT_TRUE(settleUntil([&] { return (naming = visible<QDialog>(QStringLiteral("importNameDialog"))) != nullptr; }));
  auto *field = naming->findChild<QLineEdit *>(QStringLiteral("dialogField"));
  ASSERT_NE(field, nullptr);
  QTest::keyClicks(field, QStringLiteral("Rome"));
  QTest::keyClick(field, Qt::Key_Return);
  // The test does not choose the new folder itself; the dialog has to do it once the folder
  // exists.
  ASSERT_TRUE(settleUntil([&] { return folders->currentText() == QStringLiteral("Rome"); })) << folders->currentText().toStdString();
  std::optional<Folder> rome;
  // Read from the repository and not from the dialog, so the parent is checked as it was stored.
  for (const Folder &f : await(s.controller().repo().notes()->fetchFolders()))
    if (f.name == QStringLiteral("Rome")) rome = f;
  ASSERT_TRUE(rome);
  EXPECT_EQ(rome->parentId, std::optional<QString>(trips.id));

  QTest::mouseClick(buttonIn(dialog, QStringLiteral("importTargetOk")), Qt::LeftButton);
  // The title is the heading inside the file, "Plan", and the note lies in the folder that was
  // made during the dialog.
  ASSERT_TRUE(settleUntil([&] { return s.titlesIn(rome->id) == QStringList{QStringLiteral("Plan")}; }));
}

TEST(ImportEndToEnd, theMenusImportBringsFilesIntoTheChosenFolderAndHandlesDuplicatesAsAnswered) {
  SignedIn world;
  FakeFilePicker &picker = world.picker;
  Screen &s = *world.screen;
  ASSERT_TRUE(s.controller().state().bootstrapped);
  const Folder trips = await(s.controller().repo().createFolder(QStringLiteral("Trips"), std::nullopt));
  await(s.controller().refreshSidebar());
  // One file of each kind. The Markdown one carries a javascript link, whose address must not
  // survive the import.
  const QList<PickedFile> files{picked("Packing.md", "# Packing\n\n- socks\n- [bad](javascript:alert(1))"),
                                picked("Route.txt", "Via https://maps.example.nl/route."),
                                picked("Hotel.html", "<p>Room <b>12</b></p>")};

  picker.answer = files;
  s.openDocImport();
  s.chooseTarget(QStringLiteral("Trips"));
  ASSERT_TRUE(settleUntil([&] { return s.titlesIn(trips.id).size() == 3; })) << s.titlesIn(trips.id).join(u',').toStdString();
  EXPECT_EQ(s.titlesIn(trips.id),
            QStringList({QStringLiteral("Hotel"), QStringLiteral("Packing"), QStringLiteral("Route")}));
  EXPECT_EQ(s.controller().state().selectedFolderId, trips.id) << "the window shows the folder imported into";
  for (const NoteMeta &n : await(s.controller().repo().fetchNotes(trips.id, NoteSort::titleAsc))) {
    // The whole note is searched as text, so the word would be found in any attribute or block.
    const std::string content = await(s.controller().repo().notes()->fetchNoteContent(n.id)).dump();
    EXPECT_EQ(content.find("javascript"), std::string::npos) << content;
  }

  // The same files again: "Skip" with "for all remaining" ticked answers every duplicate at once.
  picker.answer = files;
  s.openDocImport();
  s.chooseTarget(QStringLiteral("Trips"));
  QDialog *duplicate = nullptr;
  ASSERT_TRUE(settleUntil([&] { return (duplicate = visible<QDialog>(QStringLiteral("importDuplicateDialog"))) != nullptr; }));
  // The second import goes to the folder that already holds the copies, so moving them there makes
  // no sense and the button is left out.
  EXPECT_EQ(buttonIn(duplicate, QStringLiteral("importDuplicate_move")), nullptr) << "the copy lies in Trips already";
  // Beneath the question the import waits with a small turning ring beside its count.
  QDialog *progress = visible<QDialog>(QStringLiteral("importProgress"));
  ASSERT_NE(progress, nullptr);
  EXPECT_EQ(progress->findChild<QProgressBar *>(), nullptr);
  auto *ring = progress->findChild<BusyRing *>();
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(ring->size(), QSize(22, 22));
  auto *all = duplicate->findChild<QCheckBox *>(QStringLiteral("importDuplicateAll"));
  ASSERT_NE(all, nullptr);
  // Clicked near the left edge, on the box itself: a checkbox reacts only on its box and label,
  // and the middle of a wide one can lie beyond both.
  QTest::mouseClick(all, Qt::LeftButton, {}, QPoint(8, all->height() / 2));
  ASSERT_TRUE(all->isChecked());
  QTest::mouseClick(buttonIn(duplicate, QStringLiteral("importDuplicate_skip")), Qt::LeftButton);
  // A single answer has to end all three duplicates. Without the tick the question would come up
  // again for the next file.
  EXPECT_TRUE(settleUntil([&] { return visible<QDialog>(QStringLiteral("importDuplicateDialog")) == nullptr &&
                                  visible<QDialog>(QStringLiteral("importProgress")) == nullptr; }));
  EXPECT_EQ(s.titlesIn(trips.id).size(), 3) << "nothing was added twice";

  // Into Home this time, one file: "Add with a number" is not needed, "Add anyway" adds it there.
  picker.answer = QList<PickedFile>{files[1]};
  s.openDocImport();
  s.chooseTarget(QStringLiteral("Home"));
  // The copy lies in Trips while this import goes to Home: duplicates are looked for in other
  // folders too, and the question says where the copy is.
  ASSERT_TRUE(settleUntil([&] { return (duplicate = visible<QDialog>(QStringLiteral("importDuplicateDialog"))) != nullptr; }));
  auto *where = duplicate->findChild<QLabel *>(QStringLiteral("importDuplicateLocation"));
  ASSERT_NE(where, nullptr);
  EXPECT_TRUE(where->text().contains(QStringLiteral("Trips")));
  QTest::mouseClick(buttonIn(duplicate, QStringLiteral("importDuplicate_add")), Qt::LeftButton);
  // One file: its note opens in the editor.
  ASSERT_TRUE(settleUntil([&] {
    const std::optional<NoteMeta> open = s.controller().selectedNote();
    return open && open->title == QStringLiteral("Route") && !open->folderId;
  }));
  // The added note went to Home, so Trips keeps its three.
  EXPECT_EQ(s.titlesIn(trips.id).size(), 3);

  // The directory is made first, because saving a picture does not create it.
  QDir().mkpath(QStringLiteral(MARLOWEN_TEST_OUTPUT_DIR));
  s.shell->grab().save(QStringLiteral(MARLOWEN_TEST_OUTPUT_DIR "/import_end_to_end.png"));
}


TEST(ImportEndToEnd, anEnexExportBecomesAFolderOfNotesWithWorkingAttachments) {
  SignedIn world;
  FakeFilePicker &picker = world.picker;
  Screen &s = *world.screen;
  ASSERT_TRUE(s.controller().state().bootstrapped);
  // The eight bytes of a PNG signature and 300 filler bytes. This is no complete picture, but the
  // test only compares bytes.
  const QByteArray picture = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(300, 'p');
  // An en-media element names its attachment by the MD5 of the decoded data, in hex. It is
  // computed from the same bytes, so the element and the resource belong together.
  const QString hash = QString::fromLatin1(QCryptographicHash::hash(picture, QCryptographicHash::Md5).toHex());
  const QByteArray enex =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE en-export SYSTEM \"http://xml.example.invalid/pub/export.dtd\">\n<en-export>"
      "<note><title>Rome</title><content><![CDATA[<en-note><div>Colosseum</div><en-media hash=\"" + hash.toLatin1() +
      "\" type=\"image/png\"/><table><tr><td>day</td><td>1</td></tr></table></en-note>]]></content>"
      "<resource><data encoding=\"base64\">" + picture.toBase64() + "</data><mime>image/png</mime>"
      "<resource-attributes><file-name>rome.png</file-name></resource-attributes></resource></note>"
      "<note><title>Oslo</title><content><![CDATA[<en-note><div>Fjord</div></en-note>]]></content></note>"
      "</en-export>";
  // Picked as the desktop picker hands it over: a path whose file is read piece by piece.
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("Travel.enex"));
  {
    // The inner scope closes the file, so its content is fully written before the import opens it
    // by its path.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(enex);
  }
  // A path and no bytes, unlike the files made by picked(): the import has to read the file
  // itself.
  picker.answer = QList<PickedFile>{PickedFile{QStringLiteral("Travel.enex"), path, std::nullopt}};

  s.openImport(QStringLiteral("enex"));
  QDialog *dialog = nullptr;
  ASSERT_TRUE(settleUntil([&] { return (dialog = visible<QDialog>(QStringLiteral("enexPicker"))) != nullptr; }));
  QAbstractButton *importButton = buttonIn(dialog, QStringLiteral("enexPickerImport"));
  ASSERT_NE(importButton, nullptr);
  EXPECT_EQ(importButton->text(), QStringLiteral("Import selection (2)"));
  EXPECT_TRUE(picker.askedUnread) << "the export is not read whole by the picker";
  ASSERT_TRUE(settleUntil([&] { return dialog->findChild<QWidget *>(QStringLiteral("enexPreviewPage")) != nullptr; }))
      << "the first note is previewed";
  auto *list = dialog->findChild<QTreeWidget *>(QStringLiteral("enexPickerList"));
  ASSERT_NE(list, nullptr);
  // Finds a line by its title among notebook headers and notes alike, and returns null when there
  // is none.
  const auto lineOf = [&](const QString &title) -> QTreeWidgetItem * {
    for (QTreeWidgetItemIterator it(list); *it; ++it)
      if ((*it)->text(0) == title) return *it;
    return nullptr;
  };
  // A click on the previewed line leaves its faint accent as the only mark: no selection over it.
  ASSERT_NE(lineOf(QStringLiteral("Rome")), nullptr);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(lineOf(QStringLiteral("Rome"))).center());
  EXPECT_TRUE(list->selectedItems().isEmpty());
  // The notebook's name is edited in its header, bold, with the file's name as the hint.
  QTreeWidgetItem *travelHeader = lineOf(QStringLiteral("Travel"));
  ASSERT_NE(travelHeader, nullptr);
  QRect travelName = list->visualItemRect(travelHeader);
  // The row's rectangle spans every column; cut to the first one, its middle lies on the name.
  travelName.setRight(list->columnWidth(0) - 1);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, travelName.center());
  QTest::keyClick(list, Qt::Key_F2);
  QLineEdit *nameField = nullptr;
  ASSERT_TRUE(settleUntil([&] { return (nameField = list->viewport()->findChild<QLineEdit *>()) != nullptr; }));
  EXPECT_EQ(nameField->placeholderText(), QStringLiteral("Travel"));
  EXPECT_TRUE(nameField->font().bold());
  // Room for the text, the field's frame and its padding: the row was a bare line of text high.
  EXPECT_GE(list->visualItemRect(travelHeader).height(), nameField->fontMetrics().height() + 8)
      << "the field's text shows whole";
  // Escape gives the edit up, so the notebook keeps its name and the folder checked at the end is
  // still called Travel.
  QTest::keyClick(nameField, Qt::Key_Escape);
  // The sort buttons order the list and say which way.
  const auto noteOrder = [&] {
    // Goes through all lines and keeps the two notes, so the header line above them does not
    // count.
    QStringList titles;
    for (QTreeWidgetItemIterator it(dialog->findChild<QTreeWidget *>(QStringLiteral("enexPickerList"))); *it; ++it)
      if ((*it)->text(0) == QStringLiteral("Rome") || (*it)->text(0) == QStringLiteral("Oslo")) titles << (*it)->text(0);
    return titles;
  };
  auto *byTitle = dialog->findChild<QToolButton *>(QStringLiteral("enexSortTitle"));
  auto *byModified = dialog->findChild<QToolButton *>(QStringLiteral("enexSortModified"));
  ASSERT_TRUE(byTitle && byModified);
  EXPECT_EQ(noteOrder(), (QStringList{QStringLiteral("Rome"), QStringLiteral("Oslo")})) << "the file's order first";
  // The active order's arrow is in the accent colour, the others' up-and-down sign muted.
  const auto shows = [](QToolButton *button, const char *icon, QPalette::ColorRole role) {
    // Draws the expected icon in the expected colour at the same size and compares the two
    // pictures pixel by pixel. The first difference is printed with both values, so a failure
    // tells whether the shape or the colour is off.
    const QImage drawn = button->icon().pixmap(16).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage wanted = materialIcon(QString::fromLatin1(icon), button->palette().color(role), 16)
                              .pixmap(16)
                              .toImage()
                              .convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < drawn.height() && y < wanted.height(); ++y)
      for (int x = 0; x < drawn.width() && x < wanted.width(); ++x)
        if (drawn.pixel(x, y) != wanted.pixel(x, y)) {
          std::cerr << icon << " " << x << "," << y << " " << std::hex << drawn.pixel(x, y) << " vs " << wanted.pixel(x, y) << std::dec << "\n";
          return false;
        }
    // The loop covers only the area both pictures share; comparing them whole also catches a
    // difference in size, and an empty icon fails as well.
    return !drawn.isNull() && drawn == wanted;
  };
  EXPECT_EQ(byTitle->text(), QStringLiteral("Title"));
  EXPECT_TRUE(shows(byTitle, "unfold_more", QPalette::PlaceholderText));
  // The first click sorts upward and a second on the same button turns the order round. Downward
  // gives Rome before Oslo, the same as the file's order, so there the arrow is what tells the two
  // states apart.
  QTest::mouseClick(byTitle, Qt::LeftButton);
  EXPECT_EQ(noteOrder(), (QStringList{QStringLiteral("Oslo"), QStringLiteral("Rome")}));
  EXPECT_TRUE(shows(byTitle, "arrow_upward", QPalette::Highlight));
  EXPECT_TRUE(shows(byModified, "unfold_more", QPalette::PlaceholderText));
  QTest::mouseClick(byTitle, Qt::LeftButton);
  EXPECT_EQ(noteOrder(), (QStringList{QStringLiteral("Rome"), QStringLiteral("Oslo")}));
  EXPECT_TRUE(shows(byTitle, "arrow_downward", QPalette::Highlight));
  QDir().mkpath(QStringLiteral(MARLOWEN_TEST_OUTPUT_DIR));
  dialog->grab().save(QStringLiteral(MARLOWEN_TEST_OUTPUT_DIR "/import_enex_picker.png"));
  auto *importBusy = importButton->findChild<BusyRing *>();
  ASSERT_NE(importBusy, nullptr);
  // The ring exists from the start and is merely hidden, so it can be looked up before the click.
  EXPECT_FALSE(importBusy->isVisible());
  // No events are processed between this click and the checks after it: the busy state must
  // already be set when the click returns.
  QTest::mouseClick(importButton, Qt::LeftButton);
  // Asking for the target folder: the button keeps its label, a ring turns in place of its sign.
  EXPECT_EQ(importButton->text(), QStringLiteral("Import selection (2)"));
  EXPECT_TRUE(importBusy->isVisible());
  EXPECT_FALSE(importButton->isEnabled());
  {
    // The ring stands in the sign's place, beside the label, not over its first letters.
    QStyleOptionButton option;
    // The option is put together by hand from the button's own text and icon, to ask the style
    // where the content lies.
    option.initFrom(importButton);
    option.text = importButton->text();
    option.icon = importButton->icon();
    option.iconSize = importButton->iconSize();
    const QRect contents = importButton->style()->subElementRect(QStyle::SE_PushButtonContents, &option, importButton);
    const int textWidth = importButton->fontMetrics().horizontalAdvance(option.text);
    // The text is centred, and an icon pushes it right by half of the icon's width and a gap of 4.
    // With the centre at 100, a text 120 wide and an icon of 18, it begins at 101 - 60 + 11 = 52,
    // and the ring must end left of that.
    const int textLeft = contents.center().x() + 1 - textWidth / 2 + (option.icon.isNull() ? 0 : (option.iconSize.width() + 4) / 2);
    EXPECT_LT(importBusy->geometry().right(), textLeft);
  }
  // Meanwhile the list stays usable: a note line still previews on a click and keeps its box.
  QTreeWidgetItem *oslo = lineOf(QStringLiteral("Oslo"));
  ASSERT_NE(oslo, nullptr);
  EXPECT_TRUE(oslo->font(0).bold()) << "a note's title is bold";
  EXPECT_TRUE(oslo->flags() & Qt::ItemIsEnabled) << "its box stays usable while busy";
  auto *previewTitle = dialog->findChild<QLabel *>(QStringLiteral("enexPreviewTitle"));
  ASSERT_NE(previewTitle, nullptr);
  ASSERT_EQ(previewTitle->text(), QStringLiteral("Rome"));
  // The target dialog is about to be answered or already open, yet the list behind it still has to
  // react.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(oslo).center());
  EXPECT_TRUE(settleUntil([&] { return previewTitle->text() == QStringLiteral("Oslo"); })) << previewTitle->text().toStdString();
  s.chooseTarget(QStringLiteral("Home"));

  std::optional<Folder> travel;
  // Waits for all three at once: the folder known to the window, both notes in it, and the picker
  // closed. One of them alone can come true while the import is still running.
  ASSERT_TRUE(settleUntil([&] {
    for (const Folder &f : s.controller().state().folders)
      if (f.name == QStringLiteral("Travel")) travel = f;
    return travel && s.titlesIn(travel->id).size() == 2 && visible<QDialog>(QStringLiteral("enexPicker")) == nullptr;
  }));
  EXPECT_EQ(s.titlesIn(travel->id), QStringList({QStringLiteral("Oslo"), QStringLiteral("Rome")}));
  EXPECT_EQ(s.controller().state().selectedFolderId, travel->id) << "one notebook, no single notes: its folder";
  std::optional<NoteMeta> rome;
  for (const NoteMeta &n : await(s.controller().repo().fetchNotes(travel->id, NoteSort::titleAsc)))
    if (n.title == QStringLiteral("Rome")) rome = n;
  ASSERT_TRUE(rome);
  const Json content = await(s.controller().repo().notes()->fetchNoteContent(rome->id));
  const Json children = content.at("document").at("children");
  // The line of text, the picture and the table, in the order they have in the note.
  ASSERT_EQ(children.size(), 3u) << content.dump();
  EXPECT_EQ(children[1].at("type"), "attachment");
  EXPECT_EQ(children[2].at("type"), "marl_table");
  const QString storagePath = fromStd(children[1].at("data").at("storage_path").get<std::string>());
  // Fetches the attachment through the path stored in the note, which proves that the note's
  // reference leads to the very bytes of the export.
  EXPECT_EQ(await(s.controller().repo().notes()->downloadAttachment(storagePath)), picture);
  // The attachment's record may arrive after the note itself, so this waits and asks again each
  // round.
  ASSERT_TRUE(settleUntil([&] { return await(s.controller().repo().notes()->fetchAttachments(rome->id)).size() == 1; }))
      << "the attachment is recorded";
  s.shell->grab().save(QStringLiteral(MARLOWEN_TEST_OUTPUT_DIR "/import_enex_done.png"));
}

// What the files could not give is listed over the picker, where it is seen, in the window's
// language; the file dialog offers ENEX files.
TEST(ImportEndToEnd, whatEnexFilesCouldNotGiveIsListedOverThePickerInTheWindowsLanguage) {
  SignedIn world;
  FakeFilePicker &picker = world.picker;
  Screen &s = *world.screen;
  ASSERT_TRUE(s.controller().state().bootstrapped);
  // Put in place before the import is opened, so the dialogs made from here on come up in German.
  new LocalizationScope(LocaleId(QStringLiteral("de")), s.shell.get());
  // The expected texts come from the same lookup as the window's, so a changed translation does
  // not break the test.
  const std::shared_ptr<const AppLocalizations> german = lookupAppLocalizations(LocaleId(QStringLiteral("de")));
  picker.answer = QList<PickedFile>{
      picked("Travel.enex",
             "<en-export><note><title>Rome</title><content><![CDATA[<en-note><div>Forum</div></en-note>]]></content>"
             "</note><note><title>Bad</title><resource><data>!!</data></resource></note></en-export>"),
      picked("Cut.enex", "<en-export><note><title>Half")};

  s.openImport(QStringLiteral("enex"));
  QDialog *pickerDialog = nullptr;
  QDialog *problems = nullptr;
  // Both dialogs must be up in the same round, since the checks below compare one with the other.
  ASSERT_TRUE(settleUntil([&] {
    pickerDialog = visible<QDialog>(QStringLiteral("enexPicker"));
    problems = visible<QDialog>(QStringLiteral("importProblems"));
    return pickerDialog && problems;
  }));
  EXPECT_EQ(picker.askedExtensions, QStringList({QStringLiteral("enex")}));
  EXPECT_EQ(problems->parentWidget(), pickerDialog) << "over the picker, not behind it";
  EXPECT_EQ(QApplication::activeModalWidget(), problems);
  QStringList reasons, subjects;
  // Reasons and subjects are gathered separately and compared in the order of the labels: first
  // the note dropped from Travel.enex, then the file that breaks off.
  for (QLabel *label : problems->findChildren<QLabel *>(QStringLiteral("importProblemReason"))) reasons << label->text();
  for (QLabel *label : problems->findChildren<QLabel *>(QStringLiteral("importProblemSubject"))) subjects << label->text();
  EXPECT_EQ(reasons, QStringList({german->importNoteBadAttachment(), german->importFileNotEnex(1)}));
  EXPECT_EQ(subjects, QStringList({QStringLiteral("• ") + german->importNoteSubject(QStringLiteral("Bad")),
                                   QStringLiteral("• Cut.enex")}));
  QPushButton *ok = nullptr;
  // The button has no name to look it up by; the last push button of the dialog is taken.
  for (QPushButton *button : problems->findChildren<QPushButton *>()) ok = button;
  ASSERT_NE(ok, nullptr);
  QTest::mouseClick(ok, Qt::LeftButton);
  ASSERT_TRUE(settleUntil([&] { return visible<QDialog>(QStringLiteral("importProblems")) == nullptr; }));
  EXPECT_TRUE(pickerDialog->isVisible()) << "the picker stays for the file that could be read";
  QTest::mouseClick(buttonIn(pickerDialog, QStringLiteral("enexPickerCancel")), Qt::LeftButton);
  ASSERT_TRUE(settleUntil([&] { return visible<QDialog>(QStringLiteral("enexPicker")) == nullptr; }));
}

// A crafted export whose to-do list nests 3,000 deep, imported from the menu: the stored note holds
// every item with its own text and tick.
TEST(ImportEndToEnd, aToDoListNestedThreeThousandDeepArrivesWithEveryItemsTextAndTick) {
  SignedIn world;
  Screen &s = *world.screen;
  ASSERT_TRUE(s.controller().state().bootstrapped);
  constexpr int levels = 3000;
  QByteArray body;
  QStringList expected;
  // The lists and items are never closed, so each one lies inside the one before it. Every third
  // item is ticked: 3, 6 and so on up to 3000, a thousand in all.
  for (int i = 1; i <= levels; ++i) {
    body += "<ul style=\"--en-todo:true\"><li" + QByteArray(i % 3 ? "" : " style=\"--en-checked:true\"") + ">Task " +
            QByteArray::number(i);
    expected << QStringLiteral("Task %1%2").arg(i).arg(i % 3 ? QStringLiteral(" [ ]") : QStringLiteral(" [x]"));
  }
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("Deep.enex"));
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<en-export><note><title>Nested</title><content><![CDATA[<en-note>" +
               body + "</en-note>]]></content></note></en-export>");
  }
  // Given by its path, so the deep export takes the same way as a file picked on a desktop.
  world.picker.answer = QList<PickedFile>{PickedFile{QStringLiteral("Deep.enex"), path, std::nullopt}};
  s.openImport(QStringLiteral("enex"));
  QDialog *dialog = nullptr;
  ASSERT_TRUE(settleUntil([&] { return (dialog = visible<QDialog>(QStringLiteral("enexPicker"))) != nullptr; }));
  // The picker's selection is taken as it stands, which holds the only note.
  QTest::mouseClick(buttonIn(dialog, QStringLiteral("enexPickerImport")), Qt::LeftButton);
  s.chooseTarget(QStringLiteral("Home"));
  // One note of its file: it comes in as a single note, in the folder chosen.
  std::optional<NoteMeta> nested;
  ASSERT_TRUE(settleUntil([&] {
    for (const NoteMeta &n : await(s.controller().repo().fetchNotes(std::nullopt, NoteSort::titleAsc)))
      if (n.title == QStringLiteral("Nested")) nested = n;
    return nested && visible<QDialog>(QStringLiteral("enexPicker")) == nullptr;
  }));
  QStringList items;
  // Walks the stored blocks from the top, taking an item before its children, which gives the
  // order of the expected list. It calls itself once for each level, so it goes 3,000 calls deep
  // here; it is a std::function because a plain lambda cannot name itself.
  std::function<void(const Json &)> collect = [&](const Json &blocks) {
    for (const Json &block : blocks) {
      // Other kinds of block are passed over with everything below them. An item that ended up
      // under one would be missing, and the count would differ.
      if (block.value("type", std::string()) != "todo_list") continue;
      QString text;
      // An item's text may be split into several pieces; they are joined before it is compared.
      for (const Json &op : block["data"].value("delta", Json::array())) text += fromStd(op.value("insert", std::string()));
      items << text + (block["data"].value("checked", false) ? QStringLiteral(" [x]") : QStringLiteral(" [ ]"));
      collect(block.value("children", Json::array()));
    }
  };
  collect(await(s.controller().repo().notes()->fetchNoteContent(nested->id)).at("document").at("children"));
  ASSERT_EQ(items.size(), expected.size());
  // Stops at the first wrong item, so one shift in the order does not print thousands of failures.
  for (int i = 0; i < levels; ++i) ASSERT_EQ(items[i], expected[i]) << "item " << i + 1;
}

TEST(ImportEndToEnd, anEnexExportIsListedAwayFromTheWindowAndItsCancelOpensNothing) {
  SignedIn world;
  FakeFilePicker &picker = world.picker;
  Screen &s = *world.screen;
  ASSERT_TRUE(s.controller().state().bootstrapped);
  QTemporaryDir dir;
  // Taken before either part runs; the end compares with it, so both cancels together must leave
  // Home as it was.
  const QStringList before = s.titlesIn(std::nullopt);

  // A generated export of 300 notes with pictures (about 4 MB): the picker lists every note.
  const QString path = dir.filePath(QStringLiteral("Diary.enex"));
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 300 pictures of 10 KiB are about 3 MB, and base64 makes four characters of every three
    // bytes, hence the 4 MB.
    enex_test::writeExport(file, 300, 10 * 1024);
  }
  picker.answer = QList<PickedFile>{PickedFile{QStringLiteral("Diary.enex"), path, std::nullopt}};
  s.openImport(QStringLiteral("enex"));
  QDialog *dialog = nullptr;
  ASSERT_TRUE(settleUntil([&] { return (dialog = visible<QDialog>(QStringLiteral("enexPicker"))) != nullptr; }));
  // The label counts the selected notes, so 300 shows both that the whole file was listed and that
  // everything starts out selected.
  EXPECT_EQ(buttonIn(dialog, QStringLiteral("enexPickerImport"))->text(), QStringLiteral("Import selection (300)"));
  EXPECT_EQ(visible<QDialog>(QStringLiteral("enexListing")), nullptr) << "the listing's progress is gone";
  QTest::mouseClick(buttonIn(dialog, QStringLiteral("enexPickerCancel")), Qt::LeftButton);
  ASSERT_TRUE(settleUntil([&] { return visible<QDialog>(QStringLiteral("enexPicker")) == nullptr; }));

  // An export that arrives through a pipe, held back half-way: the listing shows how far it got,
  // and its Cancel ends it without a picker and without a note.
  const QString pipePath = dir.filePath(QStringLiteral("Slow.enex"));
  // A named pipe lets the test decide how far the reader gets, which an ordinary file of this size
  // would not.
  ASSERT_EQ(::mkfifo(pipePath.toLocal8Bit().constData(), 0600), 0);
  picker.answer = QList<PickedFile>{PickedFile{QStringLiteral("Slow.enex"), pipePath, std::nullopt}};
  s.openImport(QStringLiteral("enex"));
  int writer = -1;
  // The reader opens the pipe on its worker; the writer end opens once it does.
  ASSERT_TRUE(settleUntil([&] {
    // Opening a pipe for writing without blocking fails as long as nobody reads it, so the wait
    // tries again until the worker has opened its end. A blocking open would halt the window's own
    // thread.
    writer = ::open(pipePath.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
    return writer >= 0;
  }));
  // 40 pictures of 4 KiB come to some 218 KB in base64, more than a pipe usually holds at once, so
  // the export has to go through in several pieces.
  QByteArray pending = enex_test::exportOf(40, 4 * 1024);
  pending.chop(int(QByteArrayLiteral("</en-export>\n").size()));  // the export never ends
  QLabel *count = nullptr;
  ASSERT_TRUE(settleUntil([&] {
    if (!pending.isEmpty()) {
      // Writes as much as the pipe takes and keeps the rest for the next round. A full pipe gives
      // a negative result, which simply means trying again once the worker has read on.
      const ssize_t n = ::write(writer, pending.constData(), size_t(pending.size()));
      if (n > 0) pending.remove(0, n);
    }
    QDialog *listing = visible<QDialog>(QStringLiteral("enexListing"));
    count = listing ? listing->findChild<QLabel *>(QStringLiteral("enexListingCount")) : nullptr;
    // Everything must have been written and the listing must show a count of notes; at that point
    // the worker is waiting for an end that does not come.
    return pending.isEmpty() && count && count->text().endsWith(QStringLiteral(" notes"));
  })) << (count ? count->text().toStdString() : std::string("no listing shown"));
  QDialog *listing = visible<QDialog>(QStringLiteral("enexListing"));
  EXPECT_EQ(listing->findChild<QLabel *>(QStringLiteral("enexListingFile"))->text(), QStringLiteral("Slow.enex"));
  listing->grab().save(QStringLiteral(MARLOWEN_TEST_OUTPUT_DIR "/import_enex_listing.png"));
  // The cancel alone cannot wake a read that waits for data, so the writer is closed right after
  // it and only then is the dialog expected to go.
  QTest::mouseClick(buttonIn(listing, QStringLiteral("enexListingCancel")), Qt::LeftButton);
  ::close(writer);  // the worker waits in the pipe; the writer's end lets its read return
  ASSERT_TRUE(settleUntil([&] { return visible<QDialog>(QStringLiteral("enexListing")) == nullptr; }));
  // Neither a picker for the notes read so far nor a list of problems: the broken-off file was
  // cancelled and does not count as a failure.
  EXPECT_EQ(visible<QDialog>(QStringLiteral("enexPicker")), nullptr);
  EXPECT_EQ(visible<QDialog>(QStringLiteral("importProblems")), nullptr);
  EXPECT_EQ(s.titlesIn(std::nullopt), before) << "nothing was imported";
  for (const Folder &f : s.controller().state().folders) EXPECT_NE(f.name, QStringLiteral("Slow"));
}
// The picker's dates read as the rest of the window writes them, in the window's language: the
// note line and the preview, each with the local time; a note without dates shows a dash.
TEST(ImportEndToEnd, theEnexPickerWritesDatesInTheWindowsLanguage) {
  // One language per row, with the date as that language writes it; the blank at its end joins it
  // to the time.
  struct Case {
    const char *language;
    // Within those zones the local time lies between 01:15 and 23:15, so the day stays the tenth.
    const char *date;  // of 2023-02-10 12:15 UTC, in any zone within eleven hours of it
  };
  const Case cases[] = {{"en", "Feb 10, 2023 "}, {"de", "10. Feb. 2023 "}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.language);
    // Each language gets a window of its own.
    SignedIn world;
    Screen &s = *world.screen;
    ASSERT_TRUE(s.controller().state().bootstrapped);
    new LocalizationScope(LocaleId(QString::fromLatin1(c.language)), s.shell.get());
    world.picker.answer = QList<PickedFile>{picked(
        "Dates.enex",
        "<en-export><note><title>Dated</title><content><![CDATA[<en-note><div>One</div></en-note>]]></content>"
        "<updated>20230210T121500Z</updated></note>"
        "<note><title>Undated</title><content><![CDATA[<en-note><div>Two</div></en-note>]]></content></note>"
        "</en-export>")};
    s.openImport(QStringLiteral("enex"));
    QDialog *dialog = nullptr;
    ASSERT_TRUE(settleUntil([&] { return (dialog = visible<QDialog>(QStringLiteral("enexPicker"))) != nullptr; }));
    // The time is turned into the machine's own zone, as the picker is expected to do, so the test
    // does not depend on where it runs.
    const QString time = QDateTime(QDate(2023, 2, 10), QTime(12, 15), Qt::UTC).toLocalTime().toString(QStringLiteral("HH:mm"));
    const QString dated = QString::fromUtf8(c.date) + time;
    QStringList lines;
    // The second column can hold more than the date, separated by a middle dot; only the part
    // before the first one is compared. The lines keep the file's order: the dated note, then the
    // one without a date.
    for (QTreeWidgetItemIterator it(dialog->findChild<QTreeWidget *>(QStringLiteral("enexPickerList"))); *it; ++it)
      if ((*it)->text(0) == QStringLiteral("Dated") || (*it)->text(0) == QStringLiteral("Undated"))
        lines << (*it)->text(1).section(QStringLiteral(" · "), 0, 0);
    EXPECT_EQ(lines, QStringList({dated, QStringLiteral("—")}));
    // The first note is previewed with the same date.
    QLabel *previewDate = nullptr;
    // The label is found by its whole text, so the preview has to write the date exactly as the
    // line does.
    for (QLabel *label : dialog->findChildren<QLabel *>())
      if (label->isVisible() && label->text() == dated) previewDate = label;
    EXPECT_NE(previewDate, nullptr) << "the preview shows " << dated.toStdString();
    if (QString::fromLatin1(c.language) == QLatin1String("en"))
      dialog->grab().save(QStringLiteral(MARLOWEN_TEST_OUTPUT_DIR "/import_enex_picker_dates.png"));
    QTest::mouseClick(buttonIn(dialog, QStringLiteral("enexPickerCancel")), Qt::LeftButton);
    ASSERT_TRUE(settleUntil([&] { return visible<QDialog>(QStringLiteral("enexPicker")) == nullptr; }));
  }
}
// A note line's own import button brings that note alone into the chosen folder as a single note;
// the picker stays open, the line says it was imported, and the main button is ready again.
TEST(ImportEndToEnd, aNotesOwnImportButtonImportsItAloneAndMarksItsLine) {
  SignedIn world;
  Screen &s = *world.screen;
  ASSERT_TRUE(s.controller().state().bootstrapped);
  world.picker.answer = QList<PickedFile>{picked(
      "Pair.enex",
      "<en-export><note><title>First</title><content><![CDATA[<en-note><div>One</div></en-note>]]></content></note>"
      "<note><title>Second</title><content><![CDATA[<en-note><div>Two</div></en-note>]]></content></note>"
      "</en-export>")};
  s.openImport(QStringLiteral("enex"));
  QDialog *dialog = nullptr;
  ASSERT_TRUE(settleUntil([&] { return (dialog = visible<QDialog>(QStringLiteral("enexPicker"))) != nullptr; }));
  auto *list = dialog->findChild<QTreeWidget *>(QStringLiteral("enexPickerList"));
  ASSERT_NE(list, nullptr);
  // Called anew at each use and never kept, so the test does not rely on the lines surviving an
  // import.
  const auto lineOf = [&](const QString &title) -> QTreeWidgetItem * {
    for (QTreeWidgetItemIterator it(list); *it; ++it)
      if ((*it)->text(0) == title) return *it;
    return nullptr;
  };
  ASSERT_NE(lineOf(QStringLiteral("Second")), nullptr);
  EXPECT_EQ(lineOf(QStringLiteral("Second"))->toolTip(2), QStringLiteral("Import this note"));
  // The button is a cell of the third column and not a widget, so its place is worked out from the
  // row's height and the column's position. The width is set after the left edge, because moving
  // the edge alone also changes the width.
  QRect button = list->visualItemRect(lineOf(QStringLiteral("Second")));
  button.setLeft(list->header()->sectionViewportPosition(2));
  button.setWidth(list->columnWidth(2));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, button.center());
  s.chooseTarget(QStringLiteral("Home"));
  // The mark is added at the end of the second column, after the date part.
  ASSERT_TRUE(settleUntil([&] {
    QTreeWidgetItem *second = lineOf(QStringLiteral("Second"));
    return second && second->text(1).endsWith(QStringLiteral(" · ✓ imported"));
  })) << "the line shows the imported mark";
  // The other note was not imported and must not carry the mark.
  EXPECT_FALSE(lineOf(QStringLiteral("First"))->text(1).contains(QStringLiteral("imported")));
  EXPECT_TRUE(visible<QDialog>(QStringLiteral("enexPicker")) == dialog) << "the picker stays open";
  // The comparison is with the whole of Home, so it also shows that the first note stayed out and
  // that no folder was put in between.
  EXPECT_EQ(s.titlesIn(std::nullopt), QStringList({QStringLiteral("Second")})) << "alone, straight into the folder";
  // The main button is ready again, its sign drawn as an enabled button's.
  QAbstractButton *importButton = buttonIn(dialog, QStringLiteral("enexPickerImport"));
  ASSERT_NE(importButton, nullptr);
  EXPECT_TRUE(importButton->isEnabled());
  const QColor active = importButton->palette().color(QPalette::Active, QPalette::ButtonText);
  const QImage sign = importButton->icon().pixmap(18).toImage().convertToFormat(QImage::Format_ARGB32);
  // Edge pixels are partly transparent, so the most opaque pixel is taken as the sign's colour and
  // compared with the text colour of an enabled, active button.
  QColor strongest(Qt::transparent);
  for (int y = 0; y < sign.height(); ++y)
    for (int x = 0; x < sign.width(); ++x)
      if (sign.pixelColor(x, y).alpha() > strongest.alpha()) strongest = sign.pixelColor(x, y);
  EXPECT_EQ(strongest.rgb(), active.rgb());
  QTest::mouseClick(buttonIn(dialog, QStringLiteral("enexPickerCancel")), Qt::LeftButton);
  ASSERT_TRUE(settleUntil([&] { return visible<QDialog>(QStringLiteral("enexPicker")) == nullptr; }));
}

// A note with a very long title keeps the picker within its largest size: the preview's title is
// one line that gives way with "…", and the buttons stay in reach.
TEST(ImportEndToEnd, aLongTitleKeepsTheEnexPickerWithinItsSize) {
  SignedIn world;
  Screen &s = *world.screen;
  ASSERT_TRUE(s.controller().state().bootstrapped);
  // 30 times 18 characters less the last blank: a title of 539 characters, far wider than the
  // picker may become.
  const QByteArray title = QByteArray("A very long title ").repeated(30).trimmed();
  // Built directly, since picked() takes a plain character pointer and this content is put
  // together from parts.
  world.picker.answer = QList<PickedFile>{PickedFile{QStringLiteral("Long.enex"), QString(),
      "<en-export><note><title>" + title + "</title><content><![CDATA[<en-note><div>Body</div></en-note>]]>"
      "</content></note></en-export>"}};
  s.openImport(QStringLiteral("enex"));
  QDialog *dialog = nullptr;
  ASSERT_TRUE(settleUntil([&] { return (dialog = visible<QDialog>(QStringLiteral("enexPicker"))) != nullptr; }));
  // The title can widen the dialog only once the preview stands, so the size is measured after
  // that.
  ASSERT_TRUE(settleUntil([&] { return dialog->findChild<QWidget *>(QStringLiteral("enexPreviewPage")) != nullptr; }));
  EXPECT_LE(dialog->width(), 980);
  QAbstractButton *importButton = buttonIn(dialog, QStringLiteral("enexPickerImport"));
  ASSERT_NE(importButton, nullptr);
  // The button's right edge in the dialog's own coordinates: it must not lie beyond the dialog.
  EXPECT_LE(importButton->mapTo(dialog, QPoint(importButton->width(), 0)).x(), dialog->width());
  auto *previewTitle = dialog->findChild<QLabel *>(QStringLiteral("enexPreviewTitle"));
  ASSERT_NE(previewTitle, nullptr);
  EXPECT_TRUE(previewTitle->text().endsWith(QStringLiteral("…"))) << previewTitle->text().toStdString();
  QTest::mouseClick(buttonIn(dialog, QStringLiteral("enexPickerCancel")), Qt::LeftButton);
  ASSERT_TRUE(settleUntil([&] { return visible<QDialog>(QStringLiteral("enexPicker")) == nullptr; }));
}
// A link to a file beside the imported Markdown file, in the middle of a line: a tap on it opens
// the link editor on that link, with its address, as it does on any link.
TEST(ImportEndToEnd, aRelativeLinkOfAnImportedMarkdownFileOpensTheLinkEditorWithItsAddress) {
  SignedIn world;
  Screen &s = *world.screen;
  ASSERT_TRUE(s.controller().state().bootstrapped);
  world.picker.answer =
      QList<PickedFile>{picked("Trip.md", "# Trip\n\nTake the [packing list](packing-list.md) along.\n")};
  s.openDocImport();
  s.chooseTarget(QStringLiteral("Home"));
  EditorPage *page = nullptr;
  // The note can be selected before its page is ready, so the wait goes on until the page has an
  // editor state to work with.
  ASSERT_TRUE(settleUntil([&] {
    const std::optional<NoteMeta> open = s.controller().selectedNote();
    page = qobject_cast<EditorPage *>(s.shell->editorPane()->stack()->currentWidget());
    return open && open->title == QStringLiteral("Trip") && page && page->editorState();
  }));
  EditorState &state = *page->editorState();
  // Where the link stands on screen, read from its selection; then the caret goes elsewhere.
  std::optional<Selection> link;
  for (const NodePtr &block : state.document().root()->children())
    if (const std::optional<Delta> delta = block->delta()) {
      int at = 0;
      for (const TextOperation &op : delta->operations()) {
        // The position advances with every piece of text, linked or not. "Take the " is 9
        // characters and "packing list" is 12, so the link runs from 9 to 21.
        if (op.isInsert() && op.attributes().is_object() && op.attributes().contains("href"))
          link = Selection::single(block->path(), at, at + int(op.length()));
        at += int(op.length());
      }
    }
  ASSERT_TRUE(link.has_value()) << "the imported line holds the link";
  ASSERT_GT(link->start().offset(), 0) << "in the middle of its line";
  // Lets the freshly opened page lay itself out before positions are read from it.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  // The link is selected only to learn its place: the editor gives the rectangles of a selection,
  // and the first one's middle is where the tap goes.
  state.updateSelectionWithReason(*link, SelectionUpdateReason::uiEvent);
  QList<QRectF> rects;
  ASSERT_TRUE(settleUntil([&] { return !(rects = state.selectionRects()).isEmpty(); }));
  // The caret moves to the beginning of the same line, so the tap meets a link that is neither
  // selected nor holds the caret.
  state.updateSelectionWithReason(Selection::collapsed(link->end().copyWith(std::nullopt, 0)), SelectionUpdateReason::uiEvent);
  QWidget *viewport = page->editor()->viewport();
  const QPoint onLink = rects.first().center().toPoint();

  // The dialog runs its own loop: it is read and closed from inside it.
  QString title;
  std::optional<QString> address;
  QTimer reading;
  // Started before the click, because the click may not return until the dialog has closed. Ticks
  // without a visible link dialog are ignored.
  QObject::connect(&reading, &QTimer::timeout, [&] {
    auto *dialog = dynamic_cast<LinkDialog *>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    // Stopped before the dialog is closed, so it is read exactly once; rejecting it leaves the
    // link unchanged.
    reading.stop();
    title = dialog->windowTitle();
    address = dialog->urlField()->text();
    dialog->reject();
  });
  reading.start(10);
  world.w.clock.advance(1000);  // a tap of its own, not the second of a double tap
  QTest::mouseClick(viewport, Qt::LeftButton, {}, onLink);
  // The test clock moves on in steps during this wait, since a tap may act only after some time
  // has passed. The address is an optional, so an empty one would still count as opened and then
  // fail the comparison below.
  ASSERT_TRUE(settleUntil(world.w.clock, 50, [&] { return address.has_value(); })) << "the link editor opened";
  // The address is the relative one from the file, neither made absolute nor dropped.
  EXPECT_EQ(address->toStdString(), "packing-list.md");
  EXPECT_EQ(title, s.controller().texts().linkEditTitle());
}

}  // namespace import_end_to_end_test
