// The messages after a backup and a restore made from the main menu as a person makes them: a count
// of one reads in the singular ("1 note, 1 attachment", "1 folder, 1 note"), in every language.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/data/notes_repo.h"
#include "app/data/repository_factory.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/lookup_app_localizations.h"
#include "app/shell/shell_repo.h"
#include "engine/l10n/locale_id.h"
#include "tests/app/shell/shell_on_screen.h"
#include "tests/support/fake_file_picker.h"

namespace backup_counts_window_test {

using shell_on_screen::ShellOnScreen;

// Hands the window's own clock to settleUntil with a step of 1, so that work timed by this clock
// can come due while the test waits. The callers assert on the result.
bool waitFor(AppWorld &w, const std::function<bool()> &done) { return shell_on_screen::settleUntil(w.clock, 1, done); }

// Looks the dialog up by object name rather than by title, so the lookup does not depend on the
// window's language.
QDialog *dialogNamed(AppWorld &w, const QString &name) { return shell_on_screen::waitForDialogNamed(w.clock, name); }

// The return type has to stay void, because ASSERT_NE leaves the function with a plain return. The
// keys are added to what the field already holds; nothing is cleared first.
void typeInto(QDialog *dialog, const QString &field, const QString &text) {
  ASSERT_NE(dialog, nullptr);
  auto *edit = dialog->findChild<QLineEdit *>(field);
  ASSERT_NE(edit, nullptr) << field.toStdString();
  edit->setFocus();
  QTest::keyClicks(edit, text);
}

// Compares the whole text of a label, so a message that merely contains the wanted words does not
// count. Hidden labels are passed over, since a widget can stay in the tree after it has left the
// screen.
bool shows(QWidget *window, const QString &text) {
  for (QLabel *label : window->findChildren<QLabel *>())
    if (label->isVisible() && label->text() == text) return true;
  return false;
}

TEST(BackupCounts, OneOfEachReadsInTheSingular) {
  AppWorld w;
  QTemporaryDir files;
  FakeFilePicker picker;
  // The world gets only a pointer, so the picker stays owned by the test. It is set before
  // start(), and its answer is filled in later, just before the restore asks for a file.
  w.filePicker = &picker;
  w.signIn();
  w.start();
  ShellOnScreen s(w);
  ASSERT_NE(s.shell, nullptr);
  // The expected messages are built from the window's own texts, and the English literals further
  // down then pin what those texts say.
  const AppLocalizations &t = s.controller().texts();
  ShellRepo &repo = s.controller().repo();
  // One folder holding one note with one attachment.
  const Folder trips = await(repo.createFolder(QStringLiteral("Trips"), std::nullopt));
  const NoteMeta packing = await(repo.createNote(trips.id, QStringLiteral("Packing")));
  // The length 25 is 8 bytes of PNG signature, 16 characters of text and the literal's closing
  // zero byte.
  const QByteArray picture("\x89PNG\r\n\x1a\n a small picture", 25);
  const QString md5 = QString::fromLatin1(QCryptographicHash::hash(picture, QCryptographicHash::Md5).toHex());
  await(w.app->services()->repositories.flushSyncNow());
  const QString path = await(repo.notes()->uploadAttachmentBytes(picture, QStringLiteral("map.png"), md5, QStringLiteral("image/png")));
  // The upload was not told which note the picture belongs to; this record ties the two together.
  // It needs the path the upload returned, so it has to come second.
  await(repo.notes()->addAttachmentRecord(QStringLiteral("map.png"), md5, QStringLiteral("image/png"), packing.id,
                                          picture.size(), path));

  shell_on_screen::clickMainMenuPath(s.shell.get(), w.clock, {QStringLiteral("grp_data"), QStringLiteral("backup")});
  QDialog *options = dialogNamed(w, QStringLiteral("backupOptionsDialog"));
  ASSERT_NE(options, nullptr);
  // The encrypt box is left as it stands, and it is ticked when the dialog opens. That is why a
  // password dialog comes next.
  QTest::mouseClick(options->findChild<QPushButton *>(QStringLiteral("backupOptionsOk")), Qt::LeftButton);
  QDialog *set = dialogNamed(w, QStringLiteral("setBackupPassphraseDialog"));
  typeInto(set, QStringLiteral("newPassphrase"), QStringLiteral("Northern Lights 7"));
  typeInto(set, QStringLiteral("confirmPassphrase"), QStringLiteral("Northern Lights 7"));
  QTest::keyClick(set->findChild<QLineEdit *>(QStringLiteral("confirmPassphrase")), Qt::Key_Return);
  const QString backupFile = files.filePath(QStringLiteral("one.marlowen"));
  QFileDialog *save = shell_on_screen::waitForFileDialog(w.clock);
  ASSERT_NE(save, nullptr);
  ASSERT_TRUE(shell_on_screen::typeFileName(*save, backupFile));
  // The attachment phrase is made first and put into the sentence as a ready text, so each of the
  // two counts picks its own singular or plural.
  const QString made = t.backupDone(1, t.backupDoneAttachments(1));
  EXPECT_EQ(made, QStringLiteral("Backup created: 1 note, 1 attachment"));
  EXPECT_TRUE(waitFor(w, [&] { return shows(s.shell->window(), made); })) << made.toStdString();

  // The backup was saved through a real file dialog, but the restore asks the fake picker, so its
  // answer has to be ready before the menu is clicked.
  picker.answer = QList<PickedFile>{{QStringLiteral("one.marlowen"), backupFile, std::nullopt}};
  shell_on_screen::clickMainMenuPath(s.shell.get(), w.clock, {QStringLiteral("grp_data"), QStringLiteral("restore")});
  QDialog *unlock = dialogNamed(w, QStringLiteral("enterBackupPassphraseDialog"));
  typeInto(unlock, QStringLiteral("backupPassphrase"), QStringLiteral("Northern Lights 7"));
  QTest::keyClick(unlock->findChild<QLineEdit *>(QStringLiteral("backupPassphrase")), Qt::Key_Return);
  QDialog *choose = dialogNamed(w, QStringLiteral("restoreDialog"));
  ASSERT_NE(choose, nullptr);
  QTest::mouseClick(choose->findChild<QPushButton *>(QStringLiteral("restoreConfirm")), Qt::LeftButton);
  // Here the ready phrase, the folders, comes first and the bare note count second, the reverse of
  // backupDone. The counts are what this restore brought in, not what the account holds, which
  // already had the same folder and note.
  const QString restored = t.restoreDone(t.restoreDoneFolders(1), 1);
  EXPECT_EQ(restored, QStringLiteral("Restored: 1 folder, 1 note"));
  EXPECT_TRUE(waitFor(w, [&] { return shows(s.shell->window(), restored); })) << restored.toStdString();
}

// The same counts in the other six languages, and two of each in the plural.
TEST(BackupCounts, EveryLanguageSaysOneInTheSingular) {
  const struct {
    const char *language;
    QString one;
    QString two;
    QString restoredOne;
  } cases[] = {
      {"de", QStringLiteral("Backup erstellt: 1 Notiz, 1 Anhang"), QStringLiteral("Backup erstellt: 2 Notizen, 2 Anh\u00E4nge"),
       QStringLiteral("Wiederhergestellt: 1 Ordner, 1 Notiz")},
      {"es", QStringLiteral("Copia creada: 1 nota, 1 adjunto"), QStringLiteral("Copia creada: 2 notas, 2 adjuntos"),
       QStringLiteral("Restaurado: 1 carpeta, 1 nota")},
      {"fr", QStringLiteral("Sauvegarde cr\u00E9\u00E9e : 1 note, 1 pi\u00E8ce jointe"),
       QStringLiteral("Sauvegarde cr\u00E9\u00E9e : 2 notes, 2 pi\u00E8ces jointes"), QStringLiteral("Restaur\u00E9 : 1 dossier, 1 note")},
      {"it", QStringLiteral("Backup creato: 1 nota, 1 allegato"), QStringLiteral("Backup creato: 2 note, 2 allegati"),
       QStringLiteral("Ripristinato: 1 cartella, 1 nota")},
      {"nl", QStringLiteral("Backup gemaakt: 1 notitie, 1 bijlage"), QStringLiteral("Backup gemaakt: 2 notities, 2 bijlagen"),
       QStringLiteral("Teruggezet: 1 map, 1 notitie")},
      {"pt", QStringLiteral("C\u00F3pia criada: 1 nota, 1 anexo"), QStringLiteral("C\u00F3pia criada: 2 notas, 2 anexos"),
       QStringLiteral("Restaurado: 1 pasta, 1 nota")},
  };
  for (const auto &c : cases) {
    const auto t = lookupAppLocalizations(LocaleId(QString::fromLatin1(c.language)));
    // For "de" the inner call has to give "1 Anhang" for the whole to read "Backup erstellt: 1
    // Notiz, 1 Anhang". EXPECT rather than ASSERT lets the remaining languages run after a
    // mismatch, and the language code says which row failed.
    EXPECT_EQ(t->backupDone(1, t->backupDoneAttachments(1)), c.one) << c.language;
    EXPECT_EQ(t->backupDone(2, t->backupDoneAttachments(2)), c.two) << c.language;
    EXPECT_EQ(t->restoreDone(t->restoreDoneFolders(1), 1), c.restoredOne) << c.language;
  }
}

}  // namespace backup_counts_window_test
