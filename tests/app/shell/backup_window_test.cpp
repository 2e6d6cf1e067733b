// The backup entries of the running home window, used as a person does: the main menu's "Create
// backup" and "Restore backup", the export's note archive, the settings' backup password row and
// the reminder banner.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "app/theme/material_icons.h"
#include "app/backup/backup_archive.h"
#include "app/backup/backup_codec.h"
#include "app/l10n/localization_scope.h"
#include "app/l10n/lookup_app_localizations.h"
#include "engine/l10n/locale_id.h"
#include "app/data/notes_repo.h"
#include "app/data/repository_factory.h"
#include "app/data/sync_engine.h"
#include "app/settings/app_settings.h"
#include "app/settings_screen/settings_screen.h"
#include "app/shell/shell_repo.h"
#include "app/vault/vault_api.h"
#include "app/vault/vault_session.h"
#include "app/theme/app_theme.h"
#include "app/widgets/app_switch.h"
#include "tests/app/shell/shell_on_screen.h"
#include "tests/app/theme/looks.h"
#include "tests/support/widget_inspector.h"
#include "tests/support/fake_file_picker.h"
#include "tests/support/plain_archive.h"

namespace backup_window_test {

using shell_on_screen::ShellOnScreen;

// Without a name any visible dialog matches, which is how tests check that none is left. Qt's list
// of top-level widgets also holds hidden ones, so a dialog that is closed but not yet deleted has
// to be filtered out.
QDialog *visibleDialog(const QString &objectName = QString()) {
  for (QWidget *top : QApplication::topLevelWidgets())
    if (auto *d = qobject_cast<QDialog *>(top); d && d->isVisible() && (objectName.isEmpty() || d->objectName() == objectName))
      return d;
  return nullptr;
}

// Lets the app answer until `done` holds; the window's clock moves on a little each pass (menus
// hand over their choice one tick later).
bool waitFor(AppWorld &w, const std::function<bool()> &done) {
  return shell_on_screen::settleUntil([&] {
    // The clock moves before the question is asked, so even a condition that already holds costs
    // at least one millisecond of the window's time.
    w.clock.advance(1);
    return done();
  });
}

// The pointer is taken in the same pass that sees the dialog, so it belongs to the one showing
// now. If the dialog never comes the result is nullptr.
QDialog *waitForDialog(AppWorld &w, const QString &name) {
  QDialog *found = nullptr;
  waitFor(w, [&] { return (found = visibleDialog(name)) != nullptr; });
  return found;
}

// The account menu opened with its button and the entries of `path` clicked one after another.
void clickThroughMainMenu(AppWorld &w, ShellOnScreen &s, const QStringList &path) {
  shell_on_screen::clickMainMenuPath(s.shell.get(), w.clock, path);
}

// The account menu's "data" group and then `entry`.
void pickFromMainMenu(AppWorld &w, ShellOnScreen &s, const QString &entry) {
  clickThroughMainMenu(w, s, {QStringLiteral("grp_data"), entry});
}

// The home window with the language the application puts above it.
std::unique_ptr<ShellOnScreen> homeWindow(AppWorld &w, const QString &user) {
  auto s = std::make_unique<ShellOnScreen>(w, user, QSize(1400, 900));
  // The English literals in the tests below are compared with what this window shows, so its
  // language is fixed here.
  new LocalizationScope(LocaleId(QStringLiteral("en")), s->shell.get());
  return s;
}

// Void because of the fatal assertions, which return from this helper only and not from the test
// that called it.
void click(QDialog *dialog, const QString &name) {
  ASSERT_NE(dialog, nullptr);
  auto *button = dialog->findChild<QPushButton *>(name);
  ASSERT_NE(button, nullptr) << name.toStdString();
  QTest::mouseClick(button, Qt::LeftButton);
}

// Adds to the field's text and does not replace it. A test that wants a different text clears the
// field first; one that wants to complete a text types just the missing letters.
void type(QDialog *dialog, const QString &field, const QString &text) {
  ASSERT_NE(dialog, nullptr);
  auto *edit = dialog->findChild<QLineEdit *>(field);
  ASSERT_NE(edit, nullptr) << field.toStdString();
  edit->setFocus();
  QTest::keyClicks(edit, text);
}

// The save dialog of the finished file, answered with `target`.
void saveAs(AppWorld &w, const QString &target, const QString &expectedName) {
  QFileDialog *save = nullptr;
  // A file dialog is recognised by its class, as it is not looked up by an object name here. The
  // pointer lives outside the lambda because the steps below go on using it.
  ASSERT_TRUE(waitFor(w, [&] {
    for (QWidget *top : QApplication::topLevelWidgets())
      if (auto *d = qobject_cast<QFileDialog *>(top); d && d->isVisible()) save = d;
    return save != nullptr;
  }));
  // Takes what follows the last slash, so "/some/folder/all.mlw" is compared as "all.mlw".
  // value(0) gives an empty string when nothing is selected, and the check then fails instead of
  // reading past the list.
  EXPECT_EQ(save->selectedFiles().value(0).section(QLatin1Char('/'), -1), expectedName);
  // Typed over the offered name, as a person does; Enter saves.
  ASSERT_TRUE(shell_on_screen::typeFileName(*save, target));
  // Only says that the file is there. The progress dialog may still be up, so callers that need
  // the end of the backup wait for that themselves.
  ASSERT_TRUE(waitFor(w, [&] { return QFile::exists(target); }));
}

// The length 25 covers 8 signature bytes, 16 characters and the literal's closing zero byte.
// Attachments are compared byte for byte with this value after a restore.
const QByteArray pictureBytes("\x89PNG\r\n\x1a\n a small picture", 25);
// No length is given, so the array ends before the literal's zero byte.
const QByteArray vaultPicture("a photo of the safe's code");

// A vault note with the code 4711 and a sealed picture, made as the vault screen makes them.
void addVaultNote(VaultSession &vault, const QString &title, const QByteArray &picture) {
  // The vault has to be set up before this call. The note is sealed here, and only the ciphertext
  // and its wrapped key are passed to the api; the title and the code 4711 travel inside the
  // ciphertext.
  const SealedNote note = vault.encryptNote(
      title, Json::parse(R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"4711"}]}}]}})"));
  const QString id = await(vault.api().createVaultNote(note.ciphertext, note.noteKeyWrapped));
  const SealedBytes file = vault.encryptBytes(picture);
  // The checksum is taken over the plain picture, not over the sealed bytes that are uploaded.
  const QString md5 = QString::fromLatin1(QCryptographicHash::hash(picture, QCryptographicHash::Md5).toHex());
  // The file comes after the note because the upload names the note it belongs to, and that id is
  // known only once the note has been created.
  await(vault.api().uploadEncryptedAttachment(file.bytes, QStringLiteral("safe.jpg"), md5, file.keyWrapped,
                                              QStringLiteral("image/jpeg"), id));
}

struct Seeded {
  QString folderId;
  QString noteId;
};

// A folder with a subfolder, a note with an attachment it shows, and a note outside folders.
Seeded seed(ShellOnScreen &s) {
  // The tests count on exactly this set: two folders (Trips with Iceland inside), two notes
  // (Packing in Iceland, Groceries outside) and one attachment. Adding to it changes the expected
  // numbers in several of them.
  ShellRepo &repo = s.controller().repo();
  const Folder trips = await(repo.createFolder(QStringLiteral("Trips"), std::nullopt));
  const Folder iceland = await(repo.createFolder(QStringLiteral("Iceland"), trips.id));
  const NoteMeta packing = await(repo.createNote(iceland.id, QStringLiteral("Packing")));
  const QString md5 = QString::fromLatin1(QCryptographicHash::hash(pictureBytes, QCryptographicHash::Md5).toHex());
  await(s.world.app->services()->repositories.flushSyncNow());
  const QString path = await(repo.notes()->uploadAttachmentBytes(pictureBytes, QStringLiteral("map.png"), md5, QStringLiteral("image/png")));
  // Joins the uploaded file to the note. The path comes from the upload, so the order of the two
  // calls is fixed.
  await(repo.notes()->addAttachmentRecord(QStringLiteral("map.png"), md5, QStringLiteral("image/png"), packing.id,
                                          pictureBytes.size(), path));
  Json content = Json::parse(R"({"document":{"type":"page","children":[
      {"type":"paragraph","data":{"delta":[{"insert":"Tent and boots"}]}},
      {"type":"image","data":{"url":""}}]}})");
  // The image block is parsed with an empty url and filled in here, because the path exists only
  // after the upload. Index 1 is the image; index 0 is the paragraph.
  content["document"]["children"][1]["data"]["url"] = toStd(path);
  await(repo.notes()->updateNote(packing.id, content, QStringLiteral("doc"), QStringLiteral("Tent and boots")));
  const NoteMeta loose = await(repo.createNote(std::nullopt, QStringLiteral("Groceries")));
  // The second note is stored as markdown, so a backup of this account holds both kinds of
  // content, "doc" and "md".
  await(repo.notes()->updateNote(loose.id, Json::parse(R"({"markdown":"- milk"})"), QStringLiteral("md"), QString()));
  return {trips.id, packing.id};
}

// One person signed in, in a home window over the seeded notes, with a file picker and a folder
// for the files the test saves and picks.
struct SeededHome {
  // Members are destroyed in reverse order, so the window goes first and the world last. The
  // window must not outlive the picker, the folder or the world it uses.
  AppWorld w;
  QTemporaryDir files;
  FakeFilePicker picker;
  std::unique_ptr<ShellOnScreen> home;

  // The picker is set before the world starts, and the window is made for the user id that signIn
  // returned. The notes are seeded through the window's own controller, so the window has to exist
  // first.
  SeededHome() {
    w.filePicker = &picker;
    const QString ann = w.signIn();
    w.start();
    home = homeWindow(w, ann);
    seed(*home);
  }
};

// Ann makes a sealed backup with a vault note in it, then Bob, in the same world but with another
// account and another vault, opens it. The file on disk is all that passes between the two halves.
TEST(HomeWindowBackup, AnEncryptedBackupFromTheMenuRestoresIntoAFreshAccount) {
  AppWorld w;
  QTemporaryDir files;
  FakeFilePicker picker;
  w.filePicker = &picker;
  const QString ann = w.signIn();
  w.start();
  const QString backupFile = files.filePath(QStringLiteral("ann.marlowen"));
  {
    auto home = homeWindow(w, ann);
    ShellOnScreen &s = *home;
    seed(s);
    VaultSession &vault = *w.app->vaultSession();
    // Sets the vault up before the options dialog opens; its includeVault box is ticked below.
    await(vault.setup(QStringLiteral("135790")));
    addVaultNote(vault, QStringLiteral("Safe code"), vaultPicture);
    pickFromMainMenu(w, s, QStringLiteral("backup"));
    QDialog *options = waitForDialog(w, QStringLiteral("backupOptionsDialog"));
    ASSERT_NE(options, nullptr);
    auto *encrypt = options->findChild<QCheckBox *>(QStringLiteral("encrypt"));
    EXPECT_TRUE(encrypt->isChecked());
    // The vault goes along only encrypted.
    auto *includeVault = options->findChild<QCheckBox *>(QStringLiteral("includeVault"));
    ASSERT_NE(includeVault, nullptr);
    // Ticked with the keyboard, which needs the focus on the box but not its final place in the
    // layout.
    includeVault->setFocus();
    QTest::keyClick(includeVault, Qt::Key_Space);
    ASSERT_TRUE(includeVault->isChecked());
    EXPECT_TRUE(encrypt->isChecked());
    EXPECT_FALSE(encrypt->isEnabled());
    s.shoot(QStringLiteral("backup_options"));
    click(options, QStringLiteral("backupOptionsOk"));

    // The first encrypted backup asks for a new password; a short one is refused.
    QDialog *set = waitForDialog(w, QStringLiteral("setBackupPassphraseDialog"));
    // Five letters, below the limit of eight. Both fields get the same text, so the refusal can
    // only be about the length and not about a mismatch.
    type(set, QStringLiteral("newPassphrase"), QStringLiteral("short"));
    type(set, QStringLiteral("confirmPassphrase"), QStringLiteral("short"));
    click(set, QStringLiteral("savePassphrase"));
    EXPECT_EQ(set->findChild<QLabel *>(QStringLiteral("passphraseError"))->text(), QStringLiteral("Use at least 8 characters"));
    // In the theme's error colour, under a description in 13 px.
    QLabel *error = set->findChild<QLabel *>(QStringLiteral("passphraseError"));
    // Asks for the colour of the role the label draws its text with, so the check holds whichever
    // palette role the label uses.
    EXPECT_EQ(error->palette().color(error->foregroundRole()), QColor::fromRgba(buildAppTheme(Brightness::light).scheme.error));
    // And in the dark theme's when the theme changes while it shows.
    for (const ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
      // Dark comes first and light last, so the window is back in its first look when the rest of
      // the test goes on.
      w.app->settings()->setThemeMode(mode);
      const QColor wanted =
          QColor::fromRgba(buildAppTheme(mode == ThemeMode::dark ? Brightness::dark : Brightness::light).scheme.error);
      // The label may take its new colour after the setting has changed, so the palette is read
      // again on each pass.
      EXPECT_TRUE(settleUntil([&] { return error->palette().color(error->foregroundRole()) == wanted; }))
          << error->palette().color(error->foregroundRole()).name().toStdString();
    }
    // Both fields are emptied because type() adds to them. Otherwise both would hold
    // "shortNorthern Lights 7", which is long enough and matches, and the password typed later by
    // Bob would not open the file.
    set->findChild<QLineEdit *>(QStringLiteral("newPassphrase"))->clear();
    set->findChild<QLineEdit *>(QStringLiteral("confirmPassphrase"))->clear();
    type(set, QStringLiteral("newPassphrase"), QStringLiteral("Northern Lights 7"));
    type(set, QStringLiteral("confirmPassphrase"), QStringLiteral("Northern Lights 7"));
    s.shoot(QStringLiteral("backup_set_password"));
    QTest::keyClick(set->findChild<QLineEdit *>(QStringLiteral("confirmPassphrase")), Qt::Key_Return);

    // The offered name carries the day of the world's clock in local time, not the machine's own
    // date, so the expected name is worked out from the same clock.
    saveAs(w, backupFile, QStringLiteral("marlowen-backup-") + w.clock.now().toDateTime().toLocalTime().toString(QStringLiteral("yyyyMMdd")) +
                              QStringLiteral(".marlowen"));
    EXPECT_TRUE(w.app->settings()->hasBackupPassphrase());
    // Waits for the end of the backup before the block closes, since leaving it destroys the
    // window the backup runs in.
    ASSERT_TRUE(waitFor(w, [] { return visibleDialog(QStringLiteral("backupProgressDialog")) == nullptr; }));
  }
  QFile sealed(backupFile);
  ASSERT_TRUE(sealed.open(QIODevice::ReadOnly));
  const QByteArray bytes = sealed.readAll();
  // The start of the file is readable text that names the format and its version. What the notes
  // say must not be readable, neither the plain note's text nor the vault note's code.
  EXPECT_TRUE(bytes.startsWith(R"({"format":"marlowen-backup","v":2)"));
  EXPECT_FALSE(bytes.contains("Tent and boots"));
  EXPECT_FALSE(bytes.contains("4711"));
  w.stop();

  // Bob restores Ann's file into his empty account.
  const QString bob = w.signIn(QStringLiteral("bob@example.nl"));
  w.start();
  auto home = homeWindow(w, bob);
  ShellOnScreen &s = *home;
  // Fetched again after the restart instead of reusing Ann's reference. Bob's code differs from
  // Ann's, so the vault note can be opened in the end only if the restore sealed it for his vault.
  VaultSession &bobsVault = *w.app->vaultSession();
  await(bobsVault.setup(QStringLiteral("246802")));
  picker.answer = QList<PickedFile>{{QStringLiteral("ann.marlowen"), backupFile, std::nullopt}};
  pickFromMainMenu(w, s, QStringLiteral("restore"));
  QDialog *unlock = waitForDialog(w, QStringLiteral("enterBackupPassphraseDialog"));
  type(unlock, QStringLiteral("backupPassphrase"), QStringLiteral("wrong guess"));
  click(unlock, QStringLiteral("confirmPassphrase"));
  // A wrong password asks again, saying so.
  QLabel *error = nullptr;
  // The dialog is looked up anew on each pass, because asking again may put up another one and the
  // old pointer would then be stale.
  ASSERT_TRUE(waitFor(w, [&] {
    QDialog *again = visibleDialog(QStringLiteral("enterBackupPassphraseDialog"));
    error = again ? again->findChild<QLabel *>(QStringLiteral("passphraseError")) : nullptr;
    return error != nullptr;
  }));
  EXPECT_EQ(error->text(), QStringLiteral("Wrong backup password"));
  // Replaces the pointer from before the wrong guess with the dialog that is showing now.
  unlock = visibleDialog(QStringLiteral("enterBackupPassphraseDialog"));
  type(unlock, QStringLiteral("backupPassphrase"), QStringLiteral("Northern Lights 7"));
  QTest::keyClick(unlock->findChild<QLineEdit *>(QStringLiteral("backupPassphrase")), Qt::Key_Return);

  QDialog *choose = waitForDialog(w, QStringLiteral("restoreDialog"));
  ASSERT_NE(choose, nullptr);
  auto *tree = choose->findChild<QTreeWidget *>(QStringLiteral("restoreTree"));
  ASSERT_NE(tree, nullptr);
  // Three rows at the top: the two notes outside folders and then the folder. Iceland and Packing
  // lie further down, under Trips.
  EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("Groceries"));
  EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("Safe code"));
  EXPECT_EQ(tree->topLevelItem(2)->text(0), QStringLiteral("Trips"));
  // One column: the vault note listed as any note, in the 460 x 460 area of the choices.
  EXPECT_EQ(tree->columnCount(), 1);
  EXPECT_EQ(materialIconName(tree->topLevelItem(1)->icon(0)), QStringLiteral("description"));
  auto *area = choose->findChild<QWidget *>(QStringLiteral("restoreArea"));
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->size(), QSize(460, 460));
  s.shoot(QStringLiteral("backup_restore_dialog"));
  click(choose, QStringLiteral("restoreConfirm"));

  ShellRepo &repo = s.controller().repo();
  QList<Folder> folders;
  // Folders and notes may arrive at different times, so both are asked for on each pass: two
  // folders, as seeded, and at least one note.
  ASSERT_TRUE(waitFor(w, [&] {
    folders = await(repo.notes()->fetchFolders());
    return folders.size() == 2 && !await(repo.fetchNotes(std::nullopt, NoteSort(NoteSort::titleAsc))).isEmpty();
  }));
  ASSERT_TRUE(waitFor(w, [] { return visibleDialog(QStringLiteral("backupProgressDialog")) == nullptr; }));
  // The test knows Bob's folder only by its name, so the id is looked up. The assertion after the
  // loop guards the dereference below.
  std::optional<QString> icelandId;
  for (const Folder &f : folders)
    if (f.name == QLatin1String("Iceland")) icelandId = f.id;
  ASSERT_TRUE(icelandId);
  QList<NoteMeta> inIceland;
  // The last fetch is assigned inside the condition, so the list checked below is the one that
  // ended the wait.
  ASSERT_TRUE(waitFor(w, [&] { return !(inIceland = await(repo.fetchNotes(*icelandId, NoteSort(NoteSort::titleAsc)))).isEmpty(); }));
  ASSERT_EQ(inIceland.size(), 1);
  EXPECT_EQ(inIceland[0].title, QStringLiteral("Packing"));
  const Json content = await(repo.notes()->fetchNoteContent(inIceland[0].id));
  EXPECT_EQ(content["document"]["children"][0]["data"]["delta"][0]["insert"], "Tent and boots");
  const QList<Attachment> attachments = await(repo.notes()->fetchAttachments(inIceland[0].id));
  ASSERT_EQ(attachments.size(), 1);
  // Bob's own copy, and the note shows it.
  EXPECT_TRUE(attachments[0].storagePath.startsWith(bob + QLatin1Char('/')));
  // The image in the note has to point to Bob's copy. A url left as it was in Ann's account would
  // differ from the path of his attachment and show here.
  EXPECT_EQ(content["document"]["children"][1]["data"]["url"], toStd(attachments[0].storagePath));
  EXPECT_EQ(await(repo.notes()->downloadAttachment(attachments[0].storagePath)), pictureBytes);
  s.shoot(QStringLiteral("backup_restored"));

  // The vault note is in Bob's vault, sealed under his key, with its file.
  const Json vaultRows = await(bobsVault.api().fetchVaultNotes());
  ASSERT_EQ(vaultRows.size(), 1u);
  const QString vaultId = fromStd(vaultRows[0]["id"].get<std::string>());
  // The rows hold only sealed text, so the title has to be read by decrypting with Bob's vault.
  // That works only when the note key was wrapped for him.
  const OpenedNote opened = bobsVault.decryptNote(fromStd(vaultRows[0]["ciphertext"].get<std::string>()),
                                                  fromStd(vaultRows[0]["note_key_wrapped"].get<std::string>()));
  EXPECT_EQ(opened.title, QStringLiteral("Safe code"));
  EXPECT_NE(opened.content.dump().find("4711"), std::string::npos);
  const QList<VaultAttachmentRow> sealedFiles = await(bobsVault.api().fetchSealedAttachments(vaultId));
  ASSERT_EQ(sealedFiles.size(), 1);
  // Compares the decrypted file with the picture Ann put in, which shows that the file's own key
  // came along with it.
  EXPECT_EQ(bobsVault.decryptBytes(await(bobsVault.api().downloadAttachment(sealedFiles[0].storagePath)),
                                   sealedFiles[0].keyWrapped),
            vaultPicture);
}

// The steps build on each other: a note archive made from the banner, an export of everything,
// that export restored beside its originals, and then twice more with overwriting on. The numbers
// behind the titles count the copies made so far.
TEST(HomeWindowBackup, TheExportWritesANoteArchiveThatRestoresAndTheBannerGoes) {
  SeededHome seeded;
  AppWorld &w = seeded.w;
  const QTemporaryDir &files = seeded.files;
  FakeFilePicker &picker = seeded.picker;
  ShellOnScreen &s = *seeded.home;
  AppSettings &settings = *w.app->settings();
  // A reminder falls due after a day without a backup.
  w.clock.advance(2 * 24 * 3600 * 1000);
  // Two days, 172,800,000 ms, have passed by now and the interval is one day, so the reminder is
  // due as soon as it is set.
  settings.setBackupReminderDays(1);
  auto *banner = s.shell->findChild<QWidget *>(QStringLiteral("backupBanner"));
  ASSERT_NE(banner, nullptr);
  // The banner is in the widget tree before it is due, so finding it proves nothing; what counts
  // is that it becomes visible.
  ASSERT_TRUE(waitFor(w, [&] { return banner->isVisible(); }));
  s.shoot(QStringLiteral("backup_banner"));
  // A pixel close to the corner shows the background of the row and not its text or buttons.
  EXPECT_EQ(QColor(banner->grab().toImage().pixel(2, 2)),
            QColor::fromRgba(buildAppTheme(Brightness::light, settings.values().appTheme).scheme.secondaryContainer))
      << "the row lies on the secondary container";
  // In a narrow window the reminder's text ends in "…"; its tooltip keeps it whole.
  auto *reminder = banner->findChild<QLabel *>(QStringLiteral("backupBannerText"));
  ASSERT_NE(reminder, nullptr);
  EXPECT_EQ(reminder->text(), QStringLiteral("Time to back up your notes."));
  // The first size is kept so that the window can be widened again and the full sentence seen to
  // return.
  const QSize wide = s.shell->window()->size();
  s.shell->window()->resize(380, wide.height());
  // The label's text itself is shortened, not just its painting, so text() can be asked for the
  // ellipsis.
  ASSERT_TRUE(waitFor(w, [&] { return reminder->text().endsWith(QChar(0x2026)); })) << reminder->text().toStdString();
  EXPECT_EQ(reminder->toolTip(), QStringLiteral("Time to back up your notes."));
  s.shell->window()->resize(wide);
  ASSERT_TRUE(waitFor(w, [&] { return reminder->text() == QStringLiteral("Time to back up your notes."); }));

  // "Back up now" without a password: the note archive.
  QTest::mouseClick(banner->findChild<QPushButton *>(QStringLiteral("backupBannerNow")), Qt::LeftButton);
  QDialog *options = waitForDialog(w, QStringLiteral("backupOptionsDialog"));
  ASSERT_NE(options, nullptr);
  // The box starts ticked, so this click turns encryption off and the file gets the ending .mlw.
  QTest::mouseClick(options->findChild<QCheckBox *>(QStringLiteral("encrypt")), Qt::LeftButton);
  click(options, QStringLiteral("backupOptionsOk"));
  const QString archivePath = files.filePath(QStringLiteral("all.mlw"));
  saveAs(w, archivePath,
         QStringLiteral("marlowen-backup-") + w.clock.now().toDateTime().toLocalTime().toString(QStringLiteral("yyyyMMdd")) +
             QStringLiteral(".mlw"));
  // A finished backup ends the reminder. Waiting for this also gives the window time to take in
  // the new state before the export begins.
  ASSERT_TRUE(waitFor(w, [&] { return !banner->isVisible(); }));
  QFile archiveFile(archivePath);
  ASSERT_TRUE(archiveFile.open(QIODevice::ReadOnly));
  const auto bundle = parseBackup(archiveFile.readAll());
  // The two seeded notes, Packing and Groceries.
  EXPECT_EQ(bundle->manifest().notes.size(), 2);
  EXPECT_EQ(bundle->files().size(), 2);  // FORMAT.md and the picture

  // The export's note archive of everything.
  pickFromMainMenu(w, s, QStringLiteral("export"));
  for (const QString &choice : {QStringLiteral("all"), QStringLiteral("mlw")}) {
    // The export asks two questions in turn, first what and then in which format. The row is
    // looked up on each pass because the second one comes only after the first has been answered.
    QAbstractButton *row = nullptr;
    ASSERT_TRUE(waitFor(w, [&] {
      QDialog *dialog = visibleDialog(QStringLiteral("exportDialog"));
      row = dialog ? dialog->findChild<QAbstractButton *>(QStringLiteral("exportOption_") + choice) : nullptr;
      return row != nullptr;
    }));
    QTest::mouseClick(row, Qt::LeftButton);
  }
  const QString exportPath = files.filePath(QStringLiteral("export.mlw"));
  saveAs(w, exportPath, QStringLiteral("All documents.mlw"));

  // That archive restored next to the notes it came from: copies with numbers.
  picker.answer = QList<PickedFile>{{QStringLiteral("export.mlw"), exportPath, std::nullopt}};
  pickFromMainMenu(w, s, QStringLiteral("restore"));
  QDialog *choose = waitForDialog(w, QStringLiteral("restoreDialog"));
  // Nothing is changed in the dialog, so everything is restored and overwriting stays off. That is
  // what makes the numbered copies.
  click(choose, QStringLiteral("restoreConfirm"));
  ShellRepo &repo = s.controller().repo();
  // The account already has "Groceries", so the restored one has to become "Groceries (2)". The
  // list is fetched again until it shows up.
  ASSERT_TRUE(waitFor(w, [&] {
    for (const NoteMeta &n : await(repo.fetchNotes(std::nullopt, NoteSort(NoteSort::titleAsc))))
      if (n.title == QLatin1String("Groceries (2)")) return true;
    return false;
  }));
  bool copiedFolder = false;
  for (const Folder &f : await(repo.notes()->fetchFolders())) copiedFolder = copiedFolder || f.name == QLatin1String("Trips (2)");
  EXPECT_TRUE(copiedFolder);
  ASSERT_TRUE(waitFor(w, [] { return visibleDialog(QStringLiteral("backupProgressDialog")) == nullptr; }));

  // Once more with "Overwrite existing": the archive's notes go into what is there. With "Only
  // overwrite older ones" the notes changed since (all of them) stay and the archive's come beside them.
  for (const bool onlyOlder : {true, false}) {
    // The account holds "Groceries" and "Groceries (2)" when the loop starts. The pass with "only
    // older" adds "Groceries (3)", and the plain overwrite after it must leave no "Groceries (4)".
    picker.answer = QList<PickedFile>{{QStringLiteral("export.mlw"), exportPath, std::nullopt}};
    pickFromMainMenu(w, s, QStringLiteral("restore"));
    choose = waitForDialog(w, QStringLiteral("restoreDialog"));
    ASSERT_NE(choose, nullptr);
    // Switched and ticked with the keyboard: the controls have their place only once the dialog is laid out.
    auto *overwrite = choose->findChild<AppSwitch *>(QStringLiteral("restoreOverwrite"));
    overwrite->setFocus();
    QTest::keyClick(overwrite, Qt::Key_Space);
    auto *older = choose->findChild<QCheckBox *>(QStringLiteral("restoreOnlyOlder"));
    // The box can be found while it is hidden; it shows once overwriting is on. A hidden widget
    // cannot take the focus for the key press below, so its appearance is waited for.
    ASSERT_TRUE(waitFor(w, [&] { return older->isVisible(); }));
    if (onlyOlder) {
      older->setFocus();
      QTest::keyClick(older, Qt::Key_Space);
    }
    if (onlyOlder) s.shoot(QStringLiteral("backup_restore_only_older"));
    click(choose, QStringLiteral("restoreConfirm"));
    // The next pass starts from the menu, so the restore has to be over and its dialog gone.
    ASSERT_TRUE(waitFor(w, [] { return visibleDialog(QStringLiteral("backupProgressDialog")) == nullptr; }));
  }
  QStringList titles;
  ASSERT_TRUE(waitFor(w, [&] {
    // The lambda runs many times; without clearing, titles of earlier passes would pile up in the
    // list.
    titles.clear();
    for (const NoteMeta &n : await(repo.fetchNotes(std::nullopt, NoteSort(NoteSort::titleAsc)))) titles.append(n.title);
    return titles.contains(QStringLiteral("Groceries (3)"));
  }));
  // The copy came from "only older"; the plain overwrite made none.
  EXPECT_FALSE(titles.contains(QStringLiteral("Groceries (4)"))) << titles.join(QLatin1Char(',')).toStdString();
  int trips = 0;
  // Counts "Trips" and "Trips (2)". Had an overwriting restore made another copy of the folder,
  // the sum would be 3.
  for (const Folder &f : await(repo.notes()->fetchFolders())) trips += f.name.startsWith(QLatin1String("Trips")) ? 1 : 0;
  EXPECT_EQ(trips, 2);
}

// Whether a label with `text` shows anywhere in the window (the snack bar's message).
bool showsText(QWidget *window, const QString &text) {
  // Compares the full text of visible labels, so a message that has timed out and is hidden no
  // longer counts.
  for (QLabel *label : window->findChildren<QLabel *>())
    if (label->isVisible() && label->text() == text) return true;
  return false;
}

// Answers for the present moment and takes no arguments, so it can itself be handed to waitFor as
// the condition.
bool saveDialogShown() {
  for (QWidget *top : QApplication::topLevelWidgets())
    if (qobject_cast<QFileDialog *>(top) && top->isVisible()) return true;
  return false;
}

TEST(HomeWindowBackup, CancelInTheProgressDialogStopsABackupAndARestore) {
  // What files the pipeline leaves is tested on its own (a shared temporary folder cannot tell
  // this test's files from those of a test running beside it); here: what the person sees.
  SeededHome seeded;
  AppWorld &w = seeded.w;
  const QTemporaryDir &files = seeded.files;
  FakeFilePicker &picker = seeded.picker;
  ShellOnScreen &s = *seeded.home;
  AppSettings &settings = *w.app->settings();
  // A copy taken before the backup, to be compared after it has been cancelled.
  const UtcTime lastBackup = settings.values().lastBackupAt;

  pickFromMainMenu(w, s, QStringLiteral("backup"));
  click(waitForDialog(w, QStringLiteral("backupOptionsDialog")), QStringLiteral("backupOptionsOk"));
  QDialog *set = waitForDialog(w, QStringLiteral("setBackupPassphraseDialog"));
  type(set, QStringLiteral("newPassphrase"), QStringLiteral("Northern Lights 7"));
  type(set, QStringLiteral("confirmPassphrase"), QStringLiteral("Northern Lights 7"));
  QTest::keyClick(set->findChild<QLineEdit *>(QStringLiteral("confirmPassphrase")), Qt::Key_Return);
  // The key is still being derived when the dialog shows: Cancel comes before the first piece.
  QDialog *progress = waitForDialog(w, QStringLiteral("backupProgressDialog"));
  click(progress, QStringLiteral("backupCancel"));
  // The cancellation is known to have been carried out once the window says so. The checks below
  // look at one moment only, so they must come after this wait.
  ASSERT_TRUE(waitFor(w, [&] { return showsText(s.shell.get(), QStringLiteral("Backup cancelled")); }));
  s.shoot(QStringLiteral("backup_cancelled"));
  EXPECT_EQ(visibleDialog(QStringLiteral("backupProgressDialog")), nullptr);
  // Nothing was offered for saving and no backup counts as made.
  EXPECT_FALSE(saveDialogShown());
  EXPECT_EQ(settings.values().lastBackupAt, lastBackup);

  // The window goes on: the next backup runs to its end and is saved.
  const QString backupFile = files.filePath(QStringLiteral("kept.marlowen"));
  pickFromMainMenu(w, s, QStringLiteral("backup"));
  click(waitForDialog(w, QStringLiteral("backupOptionsDialog")), QStringLiteral("backupOptionsOk"));
  // The password given before the cancelled backup has been kept: this time it is asked for and
  // checked instead of being set.
  QDialog *verify = waitForDialog(w, QStringLiteral("enterBackupPassphraseDialog"));
  type(verify, QStringLiteral("backupPassphrase"), QStringLiteral("Northern Lights 7"));
  QTest::keyClick(verify->findChild<QLineEdit *>(QStringLiteral("backupPassphrase")), Qt::Key_Return);
  saveAs(w, backupFile, QStringLiteral("marlowen-backup-") + w.clock.now().toDateTime().toLocalTime().toString(QStringLiteral("yyyyMMdd")) +
                            QStringLiteral(".marlowen"));
  ASSERT_TRUE(waitFor(w, [] { return visibleDialog(QStringLiteral("backupProgressDialog")) == nullptr; }));

  // Restoring it, cancelled while the file is being opened: no restore question, no notes.
  ShellRepo &repo = s.controller().repo();
  // The number is taken just before the restore, so the later comparison does not depend on how
  // many notes were seeded.
  const int notesBefore = int(await(repo.fetchNotes(std::nullopt, NoteSort(NoteSort::titleAsc))).size());
  picker.answer = QList<PickedFile>{{QStringLiteral("kept.marlowen"), backupFile, std::nullopt}};
  pickFromMainMenu(w, s, QStringLiteral("restore"));
  QDialog *unlock = waitForDialog(w, QStringLiteral("enterBackupPassphraseDialog"));
  type(unlock, QStringLiteral("backupPassphrase"), QStringLiteral("Northern Lights 7"));
  QTest::keyClick(unlock->findChild<QLineEdit *>(QStringLiteral("backupPassphrase")), Qt::Key_Return);
  progress = waitForDialog(w, QStringLiteral("backupProgressDialog"));
  click(progress, QStringLiteral("backupCancel"));
  ASSERT_TRUE(waitFor(w, [] { return visibleDialog(QStringLiteral("backupProgressDialog")) == nullptr; }));
  // Checked after the progress dialog has gone. The choice of what to restore follows the opening
  // of the file, so a cancelled opening must not lead to it.
  EXPECT_EQ(visibleDialog(QStringLiteral("restoreDialog")), nullptr);
  EXPECT_EQ(int(await(repo.fetchNotes(std::nullopt, NoteSort(NoteSort::titleAsc))).size()), notesBefore);
  EXPECT_EQ(await(repo.notes()->fetchFolders()).size(), 2);
}

TEST(HomeWindowBackup, TheSettingsRowSetsUpChangesAndRemovesTheBackupPassword) {
  AppWorld w;
  const QString ann = w.signIn();
  w.start();
  auto home = homeWindow(w, ann);
  ShellOnScreen &s = *home;
  AppSettings &settings = *w.app->settings();
  clickThroughMainMenu(w, s, {QStringLiteral("settings")});
  SettingsScreen *page = nullptr;
  // The assignment inside the condition keeps the page for later. The screen may exist before it
  // shows, so both are asked for.
  ASSERT_TRUE(waitFor(w, [&] { return (page = s.shell->findChild<SettingsScreen *>()) != nullptr && page->isVisible(); }));
  // Finds a button by the words a person reads, which is how "Set up" and "Change" are told apart.
  // Disabled buttons are skipped, and the result is nullptr when there is none, so it can be
  // polled.
  auto button = [&](const QString &text) -> QPushButton * {
    QPushButton *found = nullptr;
    for (QPushButton *b : page->findChildren<QPushButton *>())
      if (b->text() == text && b->isEnabled()) found = b;
    return found;
  };
  QPushButton *setUp = nullptr;
  ASSERT_TRUE(waitFor(w, [&] { return (setUp = button(QStringLiteral("Set up"))) != nullptr; }));
  QTest::mouseClick(setUp, Qt::LeftButton);
  QDialog *set = waitForDialog(w, QStringLiteral("setBackupPassphraseDialog"));
  type(set, QStringLiteral("newPassphrase"), QStringLiteral("Fjords and glaciers"));
  // The last "s" is missing, which makes the two fields differ while both are long enough.
  type(set, QStringLiteral("confirmPassphrase"), QStringLiteral("Fjords and glacier"));
  click(set, QStringLiteral("savePassphrase"));
  EXPECT_EQ(set->findChild<QLabel *>(QStringLiteral("passphraseError"))->text(), QStringLiteral("The passwords do not match"));
  // The field still holds "Fjords and glacier", and typing adds to it, so one "s" completes
  // "Fjords and glaciers".
  type(set, QStringLiteral("confirmPassphrase"), QStringLiteral("s"));
  click(set, QStringLiteral("savePassphrase"));
  ASSERT_TRUE(waitFor(w, [&] { return settings.hasBackupPassphrase(); }));
  QPushButton *change = nullptr;
  // The same row now offers "Change" instead of "Set up".
  ASSERT_TRUE(waitFor(w, [&] { return (change = button(QStringLiteral("Change"))) != nullptr; }));
  s.shoot(QStringLiteral("backup_settings_row"));

  // "Change" sets another password: only that one opens the verifier now.
  QTest::mouseClick(change, Qt::LeftButton);
  set = waitForDialog(w, QStringLiteral("setBackupPassphraseDialog"));
  type(set, QStringLiteral("newPassphrase"), QStringLiteral("Midnight sun 2027"));
  type(set, QStringLiteral("confirmPassphrase"), QStringLiteral("Midnight sun 2027"));
  click(set, QStringLiteral("savePassphrase"));
  // Reads the settings afresh on each call, so it follows the password as it changes. With no
  // verifier stored, empty strings are passed instead of reading an empty optional.
  auto opens = [&](const QString &password) {
    return EncryptedBackup::checkVerifier(password, settings.values().backupVerifierSalt.value_or(QString()),
                                          settings.values().backupVerifierBlob.value_or(QString()));
  };
  // hasBackupPassphrase() has been true since the first password, so it cannot tell when the
  // second is in place. Trying the new password can.
  ASSERT_TRUE(waitFor(w, [&] { return opens(QStringLiteral("Midnight sun 2027")); }));
  EXPECT_FALSE(opens(QStringLiteral("Fjords and glaciers")));

  // The bin beside it removes the password at once.
  QToolButton *remove = nullptr;
  // The button is found by its tooltip. Invisible ones are passed over because a click has to land
  // on a button that shows.
  ASSERT_TRUE(waitFor(w, [&] {
    for (QToolButton *b : page->findChildren<QToolButton *>())
      if (b->toolTip() == QLatin1String("Delete") && b->isVisible()) remove = b;
    return remove != nullptr;
  }));
  QTest::mouseClick(remove, Qt::LeftButton);
  // Asked without waiting, since the click itself has to remove the password. Only the row's
  // change back to "Set up" may take a little longer.
  EXPECT_FALSE(settings.hasBackupPassphrase());
  EXPECT_TRUE(waitFor(w, [&] { return button(QStringLiteral("Set up")) != nullptr; }));
}

using plain_archive::writeArchive;

// The archive at `plain` sealed under `passphrase` into `sealedPath`, as a backup is.
void sealArchive(const QString &plain, const QString &sealedPath, const QString &passphrase) {
  QFile in(plain);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  // The whole archive is handed over as a single piece. Both buffers sit behind shared pointers,
  // so each copy of a callback works on the same data.
  auto pending = std::make_shared<std::optional<QByteArray>>(in.readAll());
  auto out = std::make_shared<QByteArray>();
  await(BackupCodec::sealChunks(
      {},
      [pending]() -> QCoro::Task<std::optional<QByteArray>> {
        std::optional<QByteArray> piece = std::move(*pending);
        // Moving out of an optional leaves it engaged with an emptied value. Without the reset the
        // next call would hand over another piece instead of nullopt, which marks the end.
        pending->reset();
        co_return piece;
      },
      {}, passphrase,
      [out](QByteArray bytes) -> QCoro::Task<> {
        // The sealed bytes may come in several pieces; they are gathered in order and written to
        // disk in one go after the sealing has ended.
        out->append(bytes);
        co_return;
      }));
  QFile sealedFile(sealedPath);
  ASSERT_TRUE(sealedFile.open(QIODevice::WriteOnly));
  sealedFile.write(*out);
}

QByteArray noteJson(const QString &id, const QString &title, bool vault, const QByteArray &content = "{}") {
  // Built by joining text, with no escaping, so the id and the title must not contain quotes or
  // backslashes. The content goes in as raw JSON, which lets a test pass a very deep one. For an
  // ordinary note the key isVault is left out, not set to false.
  return QByteArray(R"({"id":")") + id.toUtf8() + R"(","folderId":null,"title":")" + title.toUtf8() +
         R"(","createdAt":"2026-03-01T09:05:07.250Z","updatedAt":"2026-03-01T09:05:07.250Z","content":)" + content +
         R"(,"attachments":[])" + (vault ? R"(,"isVault":true)" : "") + "}";
}

QByteArray manifestOf(const QByteArrayList &notes, const QByteArray &folders = "[]") {
  // Says that the vault is included whether or not a vault note is among the notes. An empty list
  // joins to nothing and gives "notes":[], which the test with folders only relies on.
  return R"({"version":1,"vaultIncluded":true,"folders":)" + folders + R"(,"notes":[)" + notes.join(',') + "]}";
}

// The picked file restored from the main menu; an encrypted one is opened with `passphrase`.
void restoreFromMenu(AppWorld &w, ShellOnScreen &s, FakeFilePicker &picker, const QString &path,
                     const QString &passphrase = QString()) {
  // The picker has to know its answer before the menu is clicked, as the restore asks it right
  // away. The name shown is the last part of the path.
  picker.answer = QList<PickedFile>{{QFileInfo(path).fileName(), path, std::nullopt}};
  pickFromMainMenu(w, s, QStringLiteral("restore"));
  // A note archive asks for no password, so there is nothing more to do; the caller waits for
  // whatever comes next.
  if (passphrase.isEmpty()) return;
  QDialog *unlock = waitForDialog(w, QStringLiteral("enterBackupPassphraseDialog"));
  type(unlock, QStringLiteral("backupPassphrase"), passphrase);
  QTest::keyClick(unlock->findChild<QLineEdit *>(QStringLiteral("backupPassphrase")), Qt::Key_Return);
}

TEST(HomeWindowBackup, ADeclinedSaveDialogIsACancelledBackup) {
  for (const bool encrypt : {true, false}) {
    SCOPED_TRACE(encrypt ? "encrypted" : "note archive");
    // A new account for each variant, so the encrypted one meets the dialog that sets a first
    // password.
    SeededHome seeded;
    AppWorld &w = seeded.w;
    ShellOnScreen &s = *seeded.home;
    AppSettings &settings = *w.app->settings();
    // An hour passes before the old time is noted, so a time written by the declined backup could
    // not happen to equal it.
    w.clock.advance(3600 * 1000);
    const UtcTime lastBackup = settings.values().lastBackupAt;
    pickFromMainMenu(w, s, QStringLiteral("backup"));
    QDialog *options = waitForDialog(w, QStringLiteral("backupOptionsDialog"));
    ASSERT_NE(options, nullptr);
    if (!encrypt) QTest::mouseClick(options->findChild<QCheckBox *>(QStringLiteral("encrypt")), Qt::LeftButton);
    click(options, QStringLiteral("backupOptionsOk"));
    if (encrypt) {
      QDialog *set = waitForDialog(w, QStringLiteral("setBackupPassphraseDialog"));
      type(set, QStringLiteral("newPassphrase"), QStringLiteral("Northern Lights 7"));
      type(set, QStringLiteral("confirmPassphrase"), QStringLiteral("Northern Lights 7"));
      QTest::keyClick(set->findChild<QLineEdit *>(QStringLiteral("confirmPassphrase")), Qt::Key_Return);
    }
    QFileDialog *save = nullptr;
    ASSERT_TRUE(waitFor(w, [&] {
      for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QFileDialog *>(top); d && d->isVisible()) save = d;
      return save != nullptr;
    }));
    // Escape closes the file dialog without a name. The backup is ready by then, but it must count
    // as cancelled all the same.
    QTest::keyClick(save, Qt::Key_Escape);
    ASSERT_TRUE(waitFor(w, [&] { return showsText(s.shell.get(), QStringLiteral("Backup cancelled")); }));
    // The reminder keeps counting from the last backup that was kept.
    EXPECT_EQ(settings.values().lastBackupAt, lastBackup);
  }
}

TEST(HomeWindowBackup, AManifestNestedTooDeeplyIsAnInvalidBackupHoweverItIsOpened) {
  SeededHome seeded;
  AppWorld &w = seeded.w;
  ShellOnScreen &s = *seeded.home;
  const int depth = 200000;
  // 200,000 opening and 200,000 closing brackets: with the 12 characters before them and the brace
  // after them, 400,013 bytes of well-formed JSON. It is the depth that has to be refused, not the
  // syntax.
  const QByteArray deep = QByteArray(R"({"document":)") + QByteArray(depth, '[') + QByteArray(depth, ']') + "}";
  const QString plain = seeded.files.filePath(QStringLiteral("deep.mlw"));
  // The deep value sits in the content of a note whose other fields are ordinary.
  writeArchive(plain, manifestOf({noteJson(QStringLiteral("n1"), QStringLiteral("Deep"), false, deep)}));
  const QString sealed = seeded.files.filePath(QStringLiteral("deep.marlowen"));
  sealArchive(plain, sealed, QStringLiteral("Northern Lights 7"));
  // The same archive by both routes, plain and sealed. An empty password tells restoreFromMenu not
  // to wait for the password dialog.
  for (const auto &[path, passphrase] :
       {std::pair{plain, QString()}, std::pair{sealed, QStringLiteral("Northern Lights 7")}}) {
    SCOPED_TRACE(path.toStdString());
    restoreFromMenu(w, s, seeded.picker, path, passphrase);
    ASSERT_TRUE(waitFor(w, [&] { return showsText(s.shell.get(), QStringLiteral("Invalid backup file")); }));
    EXPECT_EQ(visibleDialog(QStringLiteral("restoreDialog")), nullptr);
    // The message's time runs out before the next try.
    w.clock.advance(60 * 1000);
    // Both files give the same message. If the first were still showing, the second pass would
    // find it at once and prove nothing.
    ASSERT_TRUE(waitFor(w, [&] { return !showsText(s.shell.get(), QStringLiteral("Invalid backup file")); }));
  }
  // Read in memory the same way.
  QFile file(plain);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The format has its own error type, so the caller can tell a bad file from other failures. The
  // test asks for exactly that type.
  EXPECT_THROW(parseBackup(file.readAll()), BackupFormatError);
}

TEST(HomeWindowBackup, TheRestoreDialogListsFiftyThousandNestedFolders) {
  SeededHome seeded;
  AppWorld &w = seeded.w;
  ShellOnScreen &s = *seeded.home;
  const int depth = 50000;
  QByteArrayList folders;
  // One long chain: folder f0 has the parent null, f1 has "f0", and so on up to f49999, whose
  // parent is "f49998".
  for (int i = 0; i < depth; ++i)
    folders << QByteArray(R"({"id":"f)") + QByteArray::number(i) + R"(","parentId":)" +
                   (i == 0 ? QByteArray("null") : QByteArray(R"("f)") + QByteArray::number(i - 1) + "\"") +
                   R"(,"name":"Level )" + QByteArray::number(i) + "\"}";
  const QString path = seeded.files.filePath(QStringLiteral("folders.mlw"));
  writeArchive(path, manifestOf({}, "[" + folders.join(',') + "]"));
  restoreFromMenu(w, s, seeded.picker, path);
  QDialog *choose = waitForDialog(w, QStringLiteral("restoreDialog"));
  ASSERT_NE(choose, nullptr);
  auto *tree = choose->findChild<QTreeWidget *>(QStringLiteral("restoreTree"));
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("Level 0"));
  // Walked with a stack of our own: the rows are read in order, however they are nested.
  int rows = 0;
  QString deepest;
  QList<QTreeWidgetItem *> pending;
  // Pushed from last to first, so that takeLast() gives the first row first. With rows A and B the
  // list holds B, A and A is taken next. Children are pushed the same way below, which keeps the
  // order of the display.
  for (int i = tree->topLevelItemCount() - 1; i >= 0; --i) pending << tree->topLevelItem(i);
  while (!pending.isEmpty()) {
    QTreeWidgetItem *item = pending.takeLast();
    ++rows;
    // Overwritten at each row, so it ends with the last one visited. In a single chain that is
    // also the deepest.
    deepest = item->text(0);
    for (int i = item->childCount() - 1; i >= 0; --i) pending << item->child(i);
  }
  EXPECT_EQ(rows, depth);
  // The levels count from 0, so 50,000 folders end at 49999.
  EXPECT_EQ(deepest, QStringLiteral("Level 49999"));
  // An archive of folders alone can be restored too; the button does not ask for a note.
  EXPECT_TRUE(choose->findChild<QPushButton *>(QStringLiteral("restoreConfirm"))->isEnabled());
  // Closes the dialog without restoring, since only the listing is tested here.
  QTest::keyClick(choose, Qt::Key_Escape);
  ASSERT_TRUE(waitFor(w, [] { return visibleDialog(QStringLiteral("restoreDialog")) == nullptr; }));
}

// The picker marks the backup's vault notes; the message after the restore keeps its two sentences
// apart and stays long enough to read them.
TEST(HomeWindowBackup, AnAccountWithoutAVaultRestoresTheRestAndSetsTheVaultNotesAside) {
  SeededHome seeded;
  AppWorld &w = seeded.w;
  ShellOnScreen &s = *seeded.home;
  const QString path = seeded.files.filePath(QStringLiteral("with-vault.mlw"));
  // One ordinary and one vault note, both outside folders. The seeded account never sets up a
  // vault, and that is the case under test.
  writeArchive(path, manifestOf({noteJson(QStringLiteral("n1"), QStringLiteral("Shopping"), false),
                                 noteJson(QStringLiteral("v1"), QStringLiteral("Safe code"), true)}));
  restoreFromMenu(w, s, seeded.picker, path);
  QDialog *choose = waitForDialog(w, QStringLiteral("restoreDialog"));
  ASSERT_NE(choose, nullptr);
  auto *tree = choose->findChild<QTreeWidget *>(QStringLiteral("restoreTree"));
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  // The vault note is listed as any note; what becomes of it the restore says afterwards.
  const char *rowTitles[] = {"Shopping", "Safe code"};
  // The rows are expected in the order of the manifest, which is not alphabetical here.
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(rowTitles[i]);
    EXPECT_EQ(tree->topLevelItem(i)->text(0), QString::fromUtf8(rowTitles[i]));
    EXPECT_EQ(materialIconName(tree->topLevelItem(i)->icon(0)), QStringLiteral("description"));
  }
  s.shoot(QStringLiteral("backup_restore_vault_marked"));
  choose->grab().save(QStringLiteral(MARLOWEN_TEST_OUTPUT_DIR "/backup_restore_vault_marked_dialog.png"));
  click(choose, QStringLiteral("restoreConfirm"));
  const QString told = QStringLiteral(
      "Restored: 0 folders, 1 note\n1 vault note was not restored: this account has no vault yet. Set up the vault, "
      "then restore this backup again and choose only that note.");
  // Uses settleUntil directly and not waitFor, so the clock stands still while the message is
  // awaited and its time on screen is measured from a known point.
  ASSERT_TRUE(shell_on_screen::settleUntil([&] { return showsText(s.shell.get(), told); }));
  s.shoot(QStringLiteral("backup_restore_vault_set_aside"));
  // Twice the time a short message stays, and it still does; it goes once it has been read.
  w.clock.advance(8000);
  s.frame();
  // Eight seconds after the message appeared it still has to be there.
  EXPECT_TRUE(showsText(s.shell.get(), told));
  w.clock.advance(30000);
  s.frame();
  // By now 38 seconds have passed in all, and the message has to be gone.
  EXPECT_FALSE(showsText(s.shell.get(), told));
  QStringList titles;
  for (const NoteMeta &n : await(s.controller().repo().fetchNotes(std::nullopt, NoteSort(NoteSort::titleAsc))))
    titles << n.title;
  EXPECT_TRUE(titles.contains(QStringLiteral("Shopping")));
  EXPECT_FALSE(titles.contains(QStringLiteral("Safe code"))) << "a vault note never lands among the plain notes";
}

TEST(HomeWindowBackup, EscapeCancelsARestoreAndTheMessageSaysWhatStays) {
  SeededHome seeded;
  AppWorld &w = seeded.w;
  ShellOnScreen &s = *seeded.home;
  QByteArrayList notes;
  // Eighty notes, enough to keep the restore busy when the key press arrives. Their titles start
  // with "Restored ", which no seeded title does, so they can be counted afterwards.
  for (int i = 0; i < 80; ++i)
    notes << noteJson(QStringLiteral("n%1").arg(i), QStringLiteral("Restored %1").arg(i), false);
  const QString path = seeded.files.filePath(QStringLiteral("many.mlw"));
  writeArchive(path, manifestOf(notes));
  restoreFromMenu(w, s, seeded.picker, path);
  click(waitForDialog(w, QStringLiteral("restoreDialog")), QStringLiteral("restoreConfirm"));
  QDialog *progress = waitForDialog(w, QStringLiteral("backupProgressDialog"));
  ASSERT_NE(progress, nullptr);
  // Pressed as soon as the dialog is seen, while the restore is under way. What has been restored
  // by then stays in the account.
  QTest::keyClick(progress, Qt::Key_Escape);
  ASSERT_TRUE(waitFor(w, [] { return visibleDialog(QStringLiteral("backupProgressDialog")) == nullptr; }));
  int restored = 0;
  // How far the restore came is not fixed, so the test counts what is there and then expects the
  // message to name that very number.
  for (const NoteMeta &n : await(s.controller().repo().fetchNotes(std::nullopt, NoteSort(NoteSort::titleAsc))))
    restored += n.title.startsWith(QLatin1String("Restored ")) ? 1 : 0;
  EXPECT_LT(restored, 80);
  // With one restored note the line ends in "0 folders, 1 note"; with none or with three it ends
  // in "notes".
  EXPECT_TRUE(waitFor(w, [&] {
    return showsText(s.shell.get(),
                     QStringLiteral("Restore cancelled. Already restored: 0 folders, %1 %2")
                         .arg(restored)
                         .arg(restored == 1 ? QStringLiteral("note") : QStringLiteral("notes")));
  }));
}

// An encrypted backup of one note, sealed with `password`, at `name` in the test's folder.
QString sealedOneNoteBackup(SeededHome &seeded, const QString &password, const QString &name) {
  // The plain archive is written first, always under the same name, and stays in the test's folder
  // beside the sealed one. Only the path of the sealed file is returned.
  const QString plain = seeded.files.filePath(QStringLiteral("one.mlw"));
  writeArchive(plain, manifestOf({noteJson(QStringLiteral("n1"), QStringLiteral("Kept"), false)}));
  const QString sealed = seeded.files.filePath(name);
  sealArchive(plain, sealed, password);
  return sealed;
}

TEST(HomeWindowBackup, ABackupThatTheKnownPasswordDoesNotOpenIsCalledDamaged) {
  SeededHome seeded;
  AppWorld &w = seeded.w;
  ShellOnScreen &s = *seeded.home;
  const QString password = QStringLiteral("Northern Lights 7");
  const BackupVerifier verifier = EncryptedBackup::makeVerifier(password);
  // Puts the password in place as if it had been set earlier. The app can then recognise it as the
  // right one even when a file does not open with it.
  w.app->settings()->setBackupVerifier(verifier.salt, verifier.blob);
  const QString sealedPath = sealedOneNoteBackup(seeded, password, QStringLiteral("flipped.marlowen"));
  QFile sealed(sealedPath);
  ASSERT_TRUE(sealed.open(QIODevice::ReadWrite));
  QByteArray bytes = sealed.readAll();
  // Flips one bit, 40 bytes before the end. The length stays the same, so the damage cannot be
  // seen from the size of the file.
  bytes[bytes.size() - 40] = char(bytes[bytes.size() - 40] ^ 0x01);
  // Reading has moved the position to the end; without going back, the changed bytes would be
  // added after the old ones.
  sealed.seek(0);
  sealed.write(bytes);
  // Closing writes out what is still buffered before the app reads the file through its path.
  sealed.close();
  struct Case {
    QString typed;
    QString error;
  };
  // The file opens with neither password. The first case must blame the password and the second
  // the file, because there the typed password matches the stored verifier.
  for (const Case &c : {Case{QStringLiteral("wrong guess"), QStringLiteral("Wrong backup password")},
                        Case{password, QStringLiteral("This is your backup password, yet the file does not open: it is "
                                                      "damaged, or it was made with an earlier password.")}}) {
    restoreFromMenu(w, s, seeded.picker, sealedPath, c.typed);
    QLabel *error = nullptr;
    ASSERT_TRUE(waitFor(w, [&] {
      QDialog *again = visibleDialog(QStringLiteral("enterBackupPassphraseDialog"));
      error = again ? again->findChild<QLabel *>(QStringLiteral("passphraseError")) : nullptr;
      // The label may be there without a message, so its text has to be waited for as well.
      return error != nullptr && !error->text().isEmpty();
    }));
    EXPECT_EQ(error->text(), c.error);
    QTest::keyClick(visibleDialog(QStringLiteral("enterBackupPassphraseDialog")), Qt::Key_Escape);
    // The next case looks the dialog up by the same name and would find this one if it were still
    // showing.
    ASSERT_TRUE(waitFor(w, [] { return visibleDialog(QStringLiteral("enterBackupPassphraseDialog")) == nullptr; }));
  }
}

TEST(HomeWindowBackup, AnEncryptedBackupThatCannotOpenSaysWhatIsWrongWithItsFile) {
  SeededHome seeded;
  AppWorld &w = seeded.w;
  ShellOnScreen &s = *seeded.home;
  const QString password = QStringLiteral("Northern Lights 7");
  const QString sealedPath = sealedOneNoteBackup(seeded, password, QStringLiteral("one.marlowen"));
  QFile sealed(sealedPath);
  ASSERT_TRUE(sealed.open(QIODevice::ReadOnly));
  const QByteArray bytes = sealed.readAll();
  // The pattern "salt":" is 8 characters long, so adding 8 to its position gives the first
  // character of the salt itself.
  const qsizetype saltAt = bytes.indexOf(R"("salt":")") + 8;
  struct Case {
    const char *name;
    QByteArray file;
    QString message;
  };
  // The first file is cut at the start of the salt and goes on at its closing quote, which leaves
  // "salt":"" and everything else untouched. The second is the whole file with eight more bytes
  // behind it.
  const Case cases[] = {
      {"an empty salt", bytes.left(saltAt) + bytes.mid(bytes.indexOf('"', saltAt)),
       QStringLiteral("This backup file is damaged: its header has no valid salt, so no password can open it.")},
      {"bytes after its end", bytes + "appended",
       QStringLiteral("This backup file has data after its end: it was changed after it was made. Use an unchanged copy.")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = seeded.files.filePath(QStringLiteral("changed.marlowen"));
    QFile changed(path);
    // Both cases use the same path, so the earlier content is cut off before the new one is
    // written.
    ASSERT_TRUE(changed.open(QIODevice::WriteOnly | QIODevice::Truncate));
    changed.write(c.file);
    changed.close();
    restoreFromMenu(w, s, seeded.picker, path, password);
    ASSERT_TRUE(waitFor(w, [&] { return showsText(s.shell.get(), c.message); }));
    // The correct password has been typed, yet the dialog must not return: the fault lies in the
    // file, and asking again could not help.
    EXPECT_EQ(visibleDialog(QStringLiteral("enterBackupPassphraseDialog")), nullptr);
    EXPECT_EQ(visibleDialog(QStringLiteral("restoreDialog")), nullptr);
    // The message's time runs out before the next try.
    w.clock.advance(60 * 1000);
    ASSERT_TRUE(waitFor(w, [&] { return !showsText(s.shell.get(), c.message); }));
  }
}

// The notes under the dialogs' choices and fields, each read where a person meets it: smaller than
// the dialog's body text and not in its ink.
void expectSmallMutedNote(QDialog *dialog, const QString &note) {
  ASSERT_NE(dialog, nullptr);
  QLabel *label = nullptr;
  // Searches by the exact text among visible labels, so a note that exists but is hidden does not
  // pass.
  for (QLabel *l : dialog->findChildren<QLabel *>())
    if (l->isVisible() && l->text() == note) label = l;
  ASSERT_NE(label, nullptr) << note.toStdString();
  // Compares line heights and not point sizes, so it holds whether a font is set in pixels or in
  // points.
  EXPECT_LT(QFontMetricsF(label->font()).height(), QFontMetricsF(dialog->font()).height()) << note.toStdString();
  // The label's colour is read through its own role and compared with the ink of the dialog it
  // stands in, so no particular colour is written down here.
  EXPECT_NE(label->palette().color(label->foregroundRole()), dialog->palette().color(QPalette::WindowText))
      << note.toStdString();
}

TEST(HomeWindowBackup, TheDialogsNotesAreSmallMutedText) {
  SeededHome seeded;
  AppWorld &w = seeded.w;
  ShellOnScreen &s = *seeded.home;
  VaultSession &vault = *w.app->vaultSession();
  await(vault.setup(QStringLiteral("135790")));
  // The hint about a locked vault needs a vault that exists but is closed, so it is set up and
  // then locked.
  vault.lock();
  const std::unique_ptr<AppLocalizations> t = lookupAppLocalizations(LocaleId(QStringLiteral("en")));

  // The first encrypted backup: its options, then the new password.
  pickFromMainMenu(w, s, QStringLiteral("backup"));
  QDialog *options = waitForDialog(w, QStringLiteral("backupOptionsDialog"));
  expectSmallMutedNote(options, t->backupVaultLockedHint());
  expectSmallMutedNote(options, t->backupEncryptHint());
  click(options, QStringLiteral("backupOptionsOk"));
  QDialog *set = waitForDialog(w, QStringLiteral("setBackupPassphraseDialog"));
  expectSmallMutedNote(set, t->backupPassphraseDesc());
  type(set, QStringLiteral("newPassphrase"), QStringLiteral("Northern Lights 7"));
  type(set, QStringLiteral("confirmPassphrase"), QStringLiteral("Northern Lights 7"));
  QTest::keyClick(set->findChild<QLineEdit *>(QStringLiteral("confirmPassphrase")), Qt::Key_Return);
  ASSERT_TRUE(waitFor(w, saveDialogShown));
  // Escape goes to the file dialog itself and declines the save. The backup counts as cancelled,
  // but the password set on the way is kept.
  for (QWidget *top : QApplication::topLevelWidgets())
    if (qobject_cast<QFileDialog *>(top) && top->isVisible()) QTest::keyClick(top, Qt::Key_Escape);
  // visibleDialog() without a name covers every dialog, so the next backup starts from a clear
  // window.
  ASSERT_TRUE(waitFor(w, [&] { return !saveDialogShown() && !visibleDialog(); }));

  // The next one checks the known password first.
  ASSERT_TRUE(w.app->settings()->hasBackupPassphrase());
  pickFromMainMenu(w, s, QStringLiteral("backup"));
  click(waitForDialog(w, QStringLiteral("backupOptionsDialog")), QStringLiteral("backupOptionsOk"));
  QDialog *verify = waitForDialog(w, QStringLiteral("enterBackupPassphraseDialog"));
  expectSmallMutedNote(verify, t->backupVerifyHint());
  // Only the hint was of interest; rejecting the dialog ends this backup before anything is made.
  verify->reject();
  ASSERT_TRUE(waitFor(w, [] { return visibleDialog() == nullptr; }));

  // A restore's choice, with the overwrite switched on.
  const QString path = seeded.files.filePath(QStringLiteral("one.mlw"));
  writeArchive(path, manifestOf({noteJson(QStringLiteral("n1"), QStringLiteral("Restored"), false)}));
  restoreFromMenu(w, s, seeded.picker, path);
  QDialog *choose = waitForDialog(w, QStringLiteral("restoreDialog"));
  ASSERT_NE(choose, nullptr);
  // The overwrite option is a switch row: its subtitle is muted, smaller than the row's title.
  QLabel *overwriteDesc = nullptr;
  for (QLabel *l : choose->findChildren<QLabel *>())
    if (l->isVisible() && l->text() == t->restoreOverwriteDesc()) overwriteDesc = l;
  ASSERT_NE(overwriteDesc, nullptr);
  // For this subtitle the muted look comes from a palette role, so the role is checked instead of
  // a colour.
  EXPECT_EQ(overwriteDesc->foregroundRole(), QPalette::PlaceholderText);
  auto *overwrite = choose->findChild<AppSwitch *>(QStringLiteral("restoreOverwrite"));
  overwrite->setFocus();
  QTest::keyClick(overwrite, Qt::Key_Space);
  ASSERT_TRUE(overwrite->isChecked());
  // This note belongs to the choice that appears with overwriting, so it is looked for only after
  // the switch is on.
  expectSmallMutedNote(choose, t->restoreOverwriteOlderDesc());
  s.shoot(QStringLiteral("backup_restore_notes"));
  choose->reject();
}

// The restore dialog's "Overwrite existing" as the window draws it in both themes, read with the
// inspector: the app's switch at the end of a row with its title and muted subtitle, off when the
// dialog opens and on after Space, which brings the "Only overwrite older ones" box.
TEST(HomeWindowBackup, TheRestoreDialogsOverwriteIsASwitchRowInBothThemes) {
  // Declared first, so it is destroyed last, after the window whose theme the loop changes.
  theme_looks::PaletteKeeper keep;
  SeededHome seeded;
  AppWorld &w = seeded.w;
  ShellOnScreen &s = *seeded.home;
  const QString path = seeded.files.filePath(QStringLiteral("one.mlw"));
  writeArchive(path, manifestOf({noteJson(QStringLiteral("n1"), QStringLiteral("Restored"), false)}));
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    const QString look = brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
    SCOPED_TRACE(look.toStdString());
    // The theme is applied to the window before the dialog is opened, so the dialog is built under
    // it from the start.
    applyAppTheme(s.shell.get(), buildAppTheme(brightness));
    restoreFromMenu(w, s, seeded.picker, path);
    QDialog *choose = waitForDialog(w, QStringLiteral("restoreDialog"));
    ASSERT_NE(choose, nullptr);
    auto *overwrite = choose->findChild<AppSwitch *>(QStringLiteral("restoreOverwrite"));
    ASSERT_NE(overwrite, nullptr);
    {
      // Reads the dialog as it is now. The block keeps this reading apart from the one taken after
      // the switch has been turned on.
      const widget_inspector::WindowInspection drawn(choose);
      const widget_inspector::InspectedWidget *sw = drawn.named(QStringLiteral("restoreOverwrite"));
      ASSERT_NE(sw, nullptr);
      EXPECT_EQ(sw->geometry.size(), QSize(60, 40));
      // The colours are compared by their role names in the scheme, so the same lines hold for the
      // light and the dark theme.
      EXPECT_TRUE(sw->fill.is("surfaceContainerHighest")) << sw->fill.name().toStdString();
      EXPECT_TRUE(sw->ink.is("outline")) << sw->ink.name().toStdString();
      const widget_inspector::InspectedWidget *title = drawn.withText(QStringLiteral("Overwrite existing"));
      // The subtitle is looked up by the switch's accessible description, which also checks that a
      // screen reader is given the same words as the eye.
      const widget_inspector::InspectedWidget *subtitle = drawn.withText(overwrite->accessibleDescription());
      ASSERT_TRUE(title && subtitle);
      EXPECT_EQ(title->fontPixelSize, 16);
      EXPECT_EQ(subtitle->fontPixelSize, 14);
      EXPECT_LT(title->geometry.bottom(), subtitle->geometry.top());
      // The inspector does not report the hidden box, although findChild further down does find
      // it.
      EXPECT_EQ(drawn.named(QStringLiteral("restoreOnlyOlder")), nullptr) << "shown only while overwriting";
    }
    overwrite->setFocus();
    QTest::keyClick(overwrite, Qt::Key_Space);
    ASSERT_TRUE(overwrite->isChecked());
    // Waits for the box to show, since the second reading below has to contain it.
    ASSERT_TRUE(
        waitFor(w, [&] { return choose->findChild<QCheckBox *>(QStringLiteral("restoreOnlyOlder"))->isVisible(); }));
    {
      const widget_inspector::WindowInspection drawn(choose);
      // The theme's name is part of the saved name, so the second pass does not write over the
      // first.
      widget_inspector::saveInspection(choose, QStringLiteral("restore_overwrite_") + look);
      const widget_inspector::InspectedWidget *sw = drawn.named(QStringLiteral("restoreOverwrite"));
      ASSERT_NE(sw, nullptr);
      EXPECT_TRUE(sw->fill.is("primary")) << sw->fill.name().toStdString();
      EXPECT_NE(drawn.named(QStringLiteral("restoreOnlyOlder")), nullptr);
    }
    // Each theme starts with a new dialog, in which the switch is off again. The wait after it
    // keeps the next pass from finding the old one.
    choose->reject();
    ASSERT_TRUE(waitFor(w, [] { return visibleDialog() == nullptr; }));
  }
}

}  // namespace backup_window_test
