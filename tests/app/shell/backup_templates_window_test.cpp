// A backup of everything made from the main menu keeps the templates, and restoring it into
// another account brings them back as templates: listed under Templates, not among the notes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "app/theme/material_icons.h"
#include "app/backup/backup_archive.h"
#include "app/data/local_notes_repository.h"
#include "app/data/notes_repo.h"
#include "app/l10n/localization_scope.h"
#include "app/shell/shell_repo.h"
#include "tests/app/shell/shell_on_screen.h"
#include "tests/support/qt_print.h"
#include "tests/support/fake_file_picker.h"

namespace backup_templates_window_test {

using shell_on_screen::ShellOnScreen;

// Looks once, at this moment, and gives nullptr when no such dialog is showing. The tests use it
// to see that a dialog has gone; waitForDialog is for one that is still to come.
QDialog *shownDialog(const QString &objectName) {
  return shell_on_screen::shownDialog([&](QDialog &d) { return d.objectName() == objectName; });
}

bool waitFor(AppWorld &w, const std::function<bool()> &done) { return shell_on_screen::settleUntil(w.clock, 1, done); }

QDialog *waitForDialog(AppWorld &w, const QString &name) { return shell_on_screen::waitForDialogNamed(w.clock, name); }

// Checks the dialog as well as the button, so the result of waitForDialog can be passed straight
// in.
void clickButton(QDialog *dialog, const QString &name) {
  ASSERT_NE(dialog, nullptr);
  auto *button = dialog->findChild<QPushButton *>(name);
  ASSERT_NE(button, nullptr) << name.toStdString();
  QTest::mouseClick(button, Qt::LeftButton);
}

// The scope puts English over the window, which the literal texts in the test, such as "Untitled",
// are compared with.
std::unique_ptr<ShellOnScreen> homeWindow(AppWorld &w, const QString &user) {
  auto s = std::make_unique<ShellOnScreen>(w, user, QSize(1400, 900));
  new LocalizationScope(LocaleId(QStringLiteral("en")), s->shell.get());
  return s;
}

// Keeps the order of the notes, so comparing the result with a list checks the sorting too. A note
// without a title gives an empty entry instead of being left out.
QStringList titles(const QList<NoteMeta> &notes) {
  QStringList out;
  for (const NoteMeta &n : notes) out << n.title;
  return out;
}

TEST(HomeWindowBackup, ABackupOfEverythingKeepsTheTemplatesAndARestoreMakesThemTemplatesAgain) {
  AppWorld w;
  QTemporaryDir files;
  FakeFilePicker picker;
  w.filePicker = &picker;
  const QString ann = w.signIn();
  w.start();
  // Declared outside the block below because Bob picks the same file after Ann's window is gone.
  const QString archive = files.filePath(QStringLiteral("ann.mlw"));
  {
    auto home = homeWindow(w, ann);
    ShellOnScreen &s = *home;
    // createTemplate is called on the concrete repository, hence the cast. It gives nullptr for
    // any other kind of repository, and the test stops there.
    auto *local = dynamic_cast<LocalNotesRepository *>(s.controller().repo().notes().get());
    ASSERT_NE(local, nullptr);
    await(local->createTemplate(Json::parse(R"({"document":{"type":"page","children":[
        {"type":"paragraph","data":{"delta":[{"insert":"Goals for {{date}}"}]}}]}})"),
                                QStringLiteral("Weekly review")));
    await(s.controller().repo().createNote(std::nullopt, QStringLiteral("Groceries")));
    // A note stored with no title: the manifest has to keep it empty, while the restore dialog
    // shows "Untitled" for it.
    await(s.controller().repo().createNote(std::nullopt, QString()));

    shell_on_screen::clickMainMenuPath(s.shell.get(), w.clock, {QStringLiteral("grp_data"), QStringLiteral("backup")});
    QDialog *options = waitForDialog(w, QStringLiteral("backupOptionsDialog"));
    ASSERT_NE(options, nullptr);
    // The box starts ticked, so one click turns encryption off. No password is asked for, and
    // parseBackup can read the saved file directly.
    QTest::mouseClick(options->findChild<QCheckBox *>(QStringLiteral("encrypt")), Qt::LeftButton);
    clickButton(options, QStringLiteral("backupOptionsOk"));
    QFileDialog *save = shell_on_screen::waitForFileDialog(w.clock);
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(shell_on_screen::typeFileName(*save, archive));
    // The file can exist while the progress dialog is still up, so both conditions are needed
    // before the window is closed and the file is read.
    ASSERT_TRUE(waitFor(w, [&] { return QFile::exists(archive) && shownDialog(QStringLiteral("backupProgressDialog")) == nullptr; }));
  }
  QFile written(archive);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  const auto bundle = parseBackup(written.readAll());
  QStringList kept;
  // The mark is added from isTemplate, so a template written as an ordinary note would give
  // "Weekly review" and fail the comparison below.
  for (const BackupNote &n : bundle->manifest().notes) kept << n.title + (n.isTemplate ? QStringLiteral(" (template)") : QString());
  EXPECT_EQ(kept, (QStringList{QString(), QStringLiteral("Groceries"), QStringLiteral("Weekly review (template)")}));
  // Ann's window was destroyed at the end of the block above, so the world is stopped and the next
  // account signed in with no window left over the old one.
  w.stop();

  // Bob restores Ann's file into his new account.
  const QString bob = w.signIn(QStringLiteral("bob@example.nl"));
  w.start();
  auto home = homeWindow(w, bob);
  ShellOnScreen &s = *home;
  picker.answer = QList<PickedFile>{{QStringLiteral("ann.mlw"), archive, std::nullopt}};
  shell_on_screen::clickMainMenuPath(s.shell.get(), w.clock, {QStringLiteral("grp_data"), QStringLiteral("restore")});
  QDialog *choose = waitForDialog(w, QStringLiteral("restoreDialog"));
  ASSERT_NE(choose, nullptr);
  auto *tree = choose->findChild<QTreeWidget *>(QStringLiteral("restoreTree"));
  ASSERT_NE(tree, nullptr);
  // Two notes and one template, all outside folders, make three rows. This is an ASSERT because
  // rows 0 and 2 are dereferenced right after it.
  ASSERT_EQ(tree->topLevelItemCount(), 3);
  EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("Untitled")) << "a note stored without a title";
  EXPECT_EQ(tree->topLevelItem(2)->text(0), QStringLiteral("Weekly review"));
  // A template is listed as any note: one column, the note's own icon.
  EXPECT_EQ(tree->columnCount(), 1);
  EXPECT_EQ(materialIconName(tree->topLevelItem(2)->icon(0)), QStringLiteral("description"));
  s.shoot(QStringLiteral("backup_restore_template"));
  clickButton(choose, QStringLiteral("restoreConfirm"));

  ShellRepo &repo = s.controller().repo();
  QList<NoteMeta> templates;
  // The templates are fetched anew on each pass and the last fetch is kept for the checks below.
  // Waiting for the progress dialog to go as well means the notes are compared only after the
  // restore has ended.
  ASSERT_TRUE(waitFor(w, [&] {
    templates = await(repo.fetchTemplates());
    return !templates.isEmpty() && shownDialog(QStringLiteral("backupProgressDialog")) == nullptr;
  }));
  EXPECT_EQ(titles(templates), QStringList{QStringLiteral("Weekly review")});
  EXPECT_EQ(templates[0].folderId, std::nullopt);
  // Searches the content as serialised text. The placeholder has to come through backup and
  // restore literally, not replaced by a day's date.
  EXPECT_NE(await(repo.notes()->fetchNoteContent(templates[0].id)).dump().find("Goals for {{date}}"), std::string::npos);
  EXPECT_EQ(titles(await(repo.fetchNotes(std::nullopt, NoteSort(NoteSort::titleAsc)))),
            (QStringList{QString(), QStringLiteral("Groceries")}))
      << "the template is not among the notes";
  // The sidebar's Templates list shows it.
  ASSERT_TRUE(waitFor(w, [&] { return titles(s.controller().state().templates) == QStringList{QStringLiteral("Weekly review")}; }));
}

}  // namespace backup_templates_window_test
