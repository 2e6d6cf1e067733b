// Where the home window's file dialogs open, as a person meets them: the first in the home folder
// (never the folder the app was started from), each later one where a file was last saved.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/l10n/localization_scope.h"
#include "app/shell/shell_repo.h"
#include "tests/app/shell/shell_on_screen.h"

namespace file_dialog_folder_test {

using shell_on_screen::ShellOnScreen;

// Moves the test clock on by 1 before each check, so work waiting on that clock can come due. The
// condition may run many times and must bear repeating.
bool waitFor(AppWorld &w, const std::function<bool()> &done) {
  return shell_on_screen::settleUntil([&] {
    w.clock.advance(1);
    return done();
  });
}

// Finds a visible top-level widget of type T, with any object name when none is given. Hidden ones
// are skipped, so a null result also serves as the sign that a dialog has closed.
template <class T>
T *shown(const QString &name = {}) {
  for (QWidget *top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    if (auto *hit = qobject_cast<T *>(top); hit && (name.isEmpty() || top->objectName() == name)) return hit;
  }
  return nullptr;
}

void clickMenuPath(AppWorld &w, ShellOnScreen &s, const QStringList &path) {
  shell_on_screen::clickMainMenuPath(s.shell.get(), w.clock, path);
}

// The note archive of everything, made as a person makes a backup without a password.
void plainBackup(AppWorld &w, ShellOnScreen &s) {
  clickMenuPath(w, s, {QStringLiteral("grp_data"), QStringLiteral("backup")});
  QDialog *options = nullptr;
  ASSERT_TRUE(waitFor(w, [&] { return (options = shown<QDialog>(QStringLiteral("backupOptionsDialog"))) != nullptr; }));
  // A click toggles the box instead of setting it, so the result depends on the state the dialog
  // opens in.
  QTest::mouseClick(options->findChild<QCheckBox *>(QStringLiteral("encrypt")), Qt::LeftButton);
  QTest::mouseClick(options->findChild<QPushButton *>(QStringLiteral("backupOptionsOk")), Qt::LeftButton);
}

// The export's note archive of all documents.
void exportArchive(AppWorld &w, ShellOnScreen &s) {
  clickMenuPath(w, s, {QStringLiteral("grp_data"), QStringLiteral("export")});
  // The two choices are made one after the other, exportOption_all and then exportOption_mlw. The
  // dialog and its row are looked up afresh on every check, as the second row need not exist until
  // the first is clicked.
  for (const QString &choice : {QStringLiteral("all"), QStringLiteral("mlw")}) {
    QAbstractButton *row = nullptr;
    ASSERT_TRUE(waitFor(w, [&] {
      QDialog *dialog = shown<QDialog>(QStringLiteral("exportDialog"));
      row = dialog ? dialog->findChild<QAbstractButton *>(QStringLiteral("exportOption_") + choice) : nullptr;
      return row != nullptr;
    }));
    QTest::mouseClick(row, Qt::LeftButton);
  }
}

void restore(AppWorld &w, ShellOnScreen &s) { clickMenuPath(w, s, {QStringLiteral("grp_data"), QStringLiteral("restore")}); }

void importEnex(AppWorld &w, ShellOnScreen &s) {
  clickMenuPath(w, s, {QStringLiteral("grp_data"), QStringLiteral("import")});
  QAbstractButton *enex = nullptr;
  // A failed assertion here leaves only this helper; the test itself goes on and stops when no
  // file dialog turns up.
  ASSERT_TRUE(waitFor(w, [&] {
    QDialog *chooser = shown<QDialog>(QStringLiteral("importChooser"));
    return (enex = chooser ? chooser->findChild<QAbstractButton *>(QStringLiteral("importOption_enex")) : nullptr) != nullptr;
  }));
  QTest::mouseClick(enex, Qt::LeftButton);
}

TEST(HomeWindowFileDialogs, TheFirstOpensInTheHomeFolderAndEachLaterOneWhereAFileWasLastSaved) {
  AppWorld w;
  const QString ann = w.signIn();
  w.start();
  ShellOnScreen s(w, ann, QSize(1400, 900));
  new LocalizationScope(LocaleId(QStringLiteral("en")), s.shell.get());
  await(s.controller().repo().createNote(std::nullopt, QStringLiteral("Groceries")));
  const QDir home(w.homeDir());
  // Both folders must be there before a path inside them is typed into a save dialog.
  ASSERT_TRUE(home.mkpath(QStringLiteral("Backups")) && home.mkpath(QStringLiteral("Exports")));
  // Were the two the same, the first step would pass even if the dialog opened in the current
  // folder.
  ASSERT_NE(QDir::currentPath(), home.absolutePath());

  struct Step {
    const char *what;
    std::function<void(AppWorld &, ShellOnScreen &)> open;
    QString startsIn;
    QString savedAs;  // empty: the dialog is closed without a file
  };
  // The order matters, since each start folder follows from the steps before it. The backup saves
  // into Backups, so the restore starts there; the restore is closed without a file, so the export
  // starts in Backups as well; the export saves into Exports, where the import then starts.
  const Step steps[] = {
      {"a backup", plainBackup, home.absolutePath(), home.filePath(QStringLiteral("Backups/all.mlw"))},
      {"a restore", restore, home.filePath(QStringLiteral("Backups")), {}},
      {"an export", exportArchive, home.filePath(QStringLiteral("Backups")), home.filePath(QStringLiteral("Exports/all.mlw"))},
      {"an ENEX import", importEnex, home.filePath(QStringLiteral("Exports")), {}},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(step.what);
    step.open(w, s);
    QFileDialog *dialog = nullptr;
    ASSERT_TRUE(waitFor(w, [&] { return (dialog = shown<QFileDialog>()) != nullptr; }));
    // Only noted as a failure, so the dialog is still answered and the later steps still run.
    EXPECT_EQ(dialog->directory().absolutePath(), step.startsIn);
    if (step.savedAs.isEmpty()) {
      QTest::keyClick(dialog, Qt::Key_Escape);
      // Without this wait the next step could find the old dialog and check its folder instead.
      ASSERT_TRUE(waitFor(w, [] { return shown<QFileDialog>() == nullptr; }));
      continue;
    }
    // This is the name field of Qt's own file dialog; a native one would have no such child.
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setFocus();
    // The typed path replaces any suggested name. It is absolute, so the file lands in the
    // intended folder wherever the dialog opened.
    name->selectAll();
    QTest::keyClicks(name, step.savedAs);
    QTest::keyClick(name, Qt::Key_Return);
    // Waits for the file as well as for the closed dialog, because the next step's start folder
    // rests on a finished save.
    ASSERT_TRUE(waitFor(w, [&] { return QFile::exists(step.savedAs) && shown<QFileDialog>() == nullptr; }));
  }
}

}  // namespace file_dialog_folder_test
