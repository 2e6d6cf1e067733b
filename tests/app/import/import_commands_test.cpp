/*
 * Runs the import commands against scripted dialogs, a fake file picker and an in-memory store,
 * and checks what they ask, show and store. World joins these into one ImportCommandsDeps. A test
 * first sets the picker's answer and the dialogs' answers, then awaits a command, and afterwards
 * reads the logs the dialogs kept and the notes the store received. Folders come from the shell's
 * own store while imported notes land in the FakeImportStore, so a test that needs a folder adds
 * it to the shell store and refreshes the sidebar before it runs the command.
 */
#include <gtest/gtest.h>

#include <QFuture>
#include <QPromise>
#include <QTest>
#include <cstring>
#include <deque>
#include <new>
#include <qcoro/qcorofuture.h>

#include "app/import/import_commands.h"
#include "app/import/import_dialogs.h"
#include "app/shell/shell_controller_host.h"
#include "tests/app/import/fake_import_store.h"
#include "tests/app/shell/shell_world.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_file_picker.h"

namespace import_commands_test {

using import_test::FakeImportStore;

// Answers each question from a field and logs what it is asked or told to show. With nothing
// scripted the answers are the quiet ones: no option, no target, skip for a duplicate, no name,
// and a picker that closes without importing.
struct ScriptedImportDialogs final : ImportDialogs {
  std::deque<std::optional<QString>> options;
  // The two levels mean different things: an empty outer value cancels, while a set outer value
  // holding an empty inner one chooses the root, Home. That is why tests assign
  // std::optional<QString>() for Home and std::nullopt for a cancel.
  std::optional<std::optional<QString>> target;  // none: the dialog is cancelled
  // Receives the question before it is logged, by reference, so a test can copy its newFolder
  // callback out and call it after the dialog has been answered.
  std::function<void(ImportTargetQuestion &)> onTarget;
  // While set, the target dialog stays open until the future has finished.
  std::optional<QFuture<void>> targetHeld;
  QList<ImportTargetQuestion> targetQuestions;
  // Answers for successive duplicate questions, taken from the front; once it is empty the answer
  // is DupChoice::skip.
  std::deque<DupChoice> duplicates;
  QList<DuplicateNote> asked;
  std::optional<QString> name;
  QList<QList<ImportProblem>> problemLists;
  QList<std::pair<int, int>> progress;
  bool progressOpen = false;
  int cancelAfterProgress = -1;  // the progress dialog's Cancel, pressed after this many updates
  // The listing's progress as it was shown; `cancelListing` presses its Cancel as soon as it opens.
  QList<std::pair<QString, EnexListingProgress>> listing;
  bool listingOpen = false;
  bool cancelListing = false;
  // Makes the selection the picker hands to the import. Left unset, the picker logs what it got
  // and closes again.
  std::function<EnexSelection(const QList<EnexFile> &)> pick;
  QList<QList<EnexFile>> pickerFiles;
  QList<QList<ImportProblem>> pickerProblems;
  QList<bool> pickerAnswers;

  QCoro::Task<std::optional<QString>> chooseOption(QString, QList<ImportChoice>) override {
    if (options.empty()) co_return std::nullopt;
    auto next = options.front();
    options.pop_front();
    co_return next;
  }
  // The question is logged before the wait, so a non-empty targetQuestions tells a test that the
  // command is now parked in this dialog. The answer is read after the wait, so it can still be
  // changed while the dialog is held open.
  QCoro::Task<std::optional<std::optional<QString>>> chooseTarget(ImportTargetQuestion question) override {
    if (onTarget) onTarget(question);
    targetQuestions.append(question);
    if (targetHeld) co_await *targetHeld;
    co_return target;
  }
  QCoro::Task<DupChoice> askDuplicate(DuplicateNote question) override {
    asked.append(question);
    if (duplicates.empty()) co_return DupChoice::skip;
    const DupChoice next = duplicates.front();
    duplicates.pop_front();
    co_return next;
  }
  QCoro::Task<std::optional<QString>> promptName(QString, QString) override { co_return name; }
  void showProgress(int done, int total) override {
    progressOpen = true;
    progress.append({done, total});
  }
  // The log only grows, so once this turns true it stays true. With cancelAfterProgress at 2, the
  // third update is the first that makes it true.
  bool progressCancelled() const override { return cancelAfterProgress >= 0 && int(progress.size()) > cancelAfterProgress; }
  void closeProgress() override { progressOpen = false; }
  // The cancel is called from inside this method, so the command learns of it before openListing
  // has even returned.
  void openListing(std::function<void()> onCancel) override {
    listingOpen = true;
    if (cancelListing) onCancel();
  }
  void updateListing(QString fileName, EnexListingProgress progress) override { listing.append({fileName, progress}); }
  void closeListing() override { listingOpen = false; }
  // The picker: answers with `pick` (a selection made of the files it got), once.
  QCoro::Task<> showEnexPicker(QList<EnexFile> files, QList<ImportProblem> problems,
                               std::function<QCoro::Task<bool>(EnexSelection)> onImport) override {
    pickerFiles.append(files);
    pickerProblems.append(problems);
    if (!pick) co_return;
    // A QCoro task starts running as soon as it is called, so the import is already under way
    // here; the co_await below only waits for its answer.
    auto running = onImport(pick(files));
    pickerAnswers.append(co_await std::move(running));
  }
  void showProblems(QList<ImportProblem> problems) override { problemLists.append(problems); }
};

// The commands are declared last and so destroyed first, while the host, dialogs, picker, store
// and settings that the deps point to still exist. Keep that order when adding members.
struct World {
  shell_world::ShellWorld shell;
  ScriptedImportDialogs dialogs;
  FakeFilePicker picker;
  FakeImportStore store;
  ImportCommandsDeps deps;
  std::unique_ptr<ImportCommands> commands;

  // The controller has to be made first, since the host is taken from it, and the deps must be
  // complete before ImportCommands is built, since it gets them in its constructor.
  World() {
    ShellController &ctl = shell.make();
    deps.host = &shellCommandHost(ctl);
    deps.dialogs = &dialogs;
    deps.picker = &picker;
    // Not owned: the world keeps the store.
    deps.store = std::shared_ptr<ImportStore>(std::shared_ptr<ImportStore>(), &store);
    deps.settings = &shell.settings;
    commands = std::make_unique<ImportCommands>(deps);
  }
  const AppLocalizations &t() const { return *shell.english; }
  QStringList snacks() const { return shell.dialogs.texts(); }
};

// A picked file whose bytes are at hand and whose path is empty. The bytes end at the first zero
// byte, so this helper suits text but not binary content.
PickedFile file(const char *name, const char *bytes) {
  return PickedFile{QString::fromUtf8(name), QString(), QByteArray(bytes)};
}
// Neither a path nor bytes: a file that could not be read. The commands report it with the same
// reason as an empty one.
PickedFile missing(const char *name) { return PickedFile{QString::fromUtf8(name), QString(), std::nullopt}; }

TEST(ImportCommands, filesThatFailAreGroupedAndTheOthersImported) {
  World w;
  w.shell.store->addFolder(QStringLiteral("f1"), QStringLiteral("Work"));
  // The folder was put into the store behind the controller's back; the refresh makes the
  // controller know it before the target dialog lists folders.
  await(w.shell.shell->refreshSidebar());
  w.picker.answer = QList<PickedFile>{file("good.txt", "hello"), missing("gone.md"), missing("lost.html"),
                                      file("bad.txt", "\xff\xfe")};
  w.dialogs.target = std::optional<QString>(QStringLiteral("f1"));

  await(w.commands->importDocFiles());

  EXPECT_TRUE(w.picker.askedMultiple);
  EXPECT_EQ(w.picker.askedExtensions, QStringList({"txt", "md", "markdown", "html", "htm"}));
  ASSERT_EQ(w.store.created.size(), 1);
  EXPECT_EQ(w.store.created[0].created.title, QStringLiteral("good"));
  EXPECT_EQ(w.store.created[0].created.folderId, QStringLiteral("f1"));
  // The dialog speaks of the files that could be read: four were picked, three fail, so the count
  // is 1.
  EXPECT_EQ(w.dialogs.targetQuestions.value(0).count, 1);
  ASSERT_EQ(w.dialogs.problemLists.size(), 1);
  // The problems keep the order of the pick, and the two missing files share one reason. The last
  // file fails as text because the byte 0xFF does not occur in UTF-8.
  EXPECT_EQ(w.dialogs.problemLists[0],
            (QList<ImportProblem>{{w.t().importFileEmpty(), QStringLiteral("gone.md")},
                                  {w.t().importFileEmpty(), QStringLiteral("lost.html")},
                                  {w.t().importFileNotUtf8(), QStringLiteral("bad.txt")}}));
  EXPECT_EQ(w.snacks(), QStringList({w.t().importSummary(1, 0)}));
  EXPECT_FALSE(w.dialogs.progressOpen);
  EXPECT_EQ(w.shell.shell->state().selectedFolderId, QStringLiteral("f1"));
}

// Signing out closes the window while a command still waits for its target folder: what comes
// back afterwards touches nothing of the closed window and imports nothing.
TEST(ImportCommands, aCommandWhoseWindowClosedMeanwhileEndsWithoutATrace) {
  World w;
  w.picker.answer = QList<PickedFile>{file("Notes.md", "# Hello")};
  // Home is chosen, not a cancel, so an empty store at the end comes from the closed window and
  // not from a declined dialog.
  w.dialogs.target = std::optional<QString>();
  QPromise<void> answer;
  answer.start();
  w.dialogs.targetHeld = answer.future();
  // The commands live in storage of the test's own, so that once they are gone their bytes can be
  // scribbled over as a later owner of the memory would.
  alignas(ImportCommands) unsigned char storage[sizeof(ImportCommands)];
  // Built by placement new, so there is no delete: the destructor is called by hand below, exactly
  // once.
  auto *commands = new (storage) ImportCommands(w.deps);
  QCoro::Task<> running = commands->importDocFiles();
  // The command runs up to the held target dialog. Going on before the question is logged could
  // destroy the commands too early, before the wait this test is about.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.dialogs.targetQuestions.isEmpty(); }, 5000));
  commands->~ImportCommands();
  // Without the overwrite a late read of a member could still find the old values and pass
  // unnoticed.
  std::memset(storage, 0xA5, sizeof storage);
  answer.finish();
  // The coroutine outlives its object and is awaited to its end, so the checks below see whatever
  // it does after the dialog's answer.
  await(std::move(running));
  EXPECT_TRUE(w.store.created.isEmpty());
  EXPECT_TRUE(w.snacks().isEmpty());
  EXPECT_TRUE(w.dialogs.progress.isEmpty());
}

// A single unreadable file gets just the short message; with two, the message still names the
// first reason and the list holds the details. In the second case b.txt ends in a lead byte
// without its continuation, a different reason that the message leaves out.
TEST(ImportCommands, whenNoFileCanBeReadTheFirstReasonIsShownAndNothingAsked) {
  struct Case {
    const char *name;
    QList<PickedFile> files;
    int problemLists;
  };
  const Case cases[] = {
      {"one broken file", {missing("a.md")}, 0},
      {"two broken files", {missing("a.md"), file("b.txt", "\xc3")}, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh world for each case, since the logs of messages and problem lists add up.
    World w;
    w.picker.answer = c.files;
    await(w.commands->importDocFiles());
    EXPECT_EQ(w.snacks(), QStringList({w.t().importFailed(w.t().importFileEmpty())}));
    EXPECT_EQ(w.dialogs.problemLists.size(), c.problemLists);
    EXPECT_TRUE(w.dialogs.targetQuestions.isEmpty());
  }
}

TEST(ImportCommands, oneMarkdownFileIntoTheRootShowsTheNoteList) {
  World w;
  w.picker.answer = QList<PickedFile>{file("Notes.md", "# Hello")};
  w.dialogs.target = std::optional<QString>();
  // Hidden on purpose, so that finding it visible afterwards shows that the import opened it.
  w.shell.settings.setNotesColumnVisible(false);
  await(w.commands->importDocFiles());
  ASSERT_EQ(w.store.created.size(), 1);
  EXPECT_EQ(w.store.created[0].created.title, QStringLiteral("Hello")) << "titled by the heading it starts with";
  EXPECT_EQ(w.store.created[0].created.folderId, std::nullopt);
  EXPECT_EQ(w.store.created[0].created.content["document"]["children"][0]["type"], "heading");
  EXPECT_TRUE(w.shell.settings.values().notesColumnVisible);
  EXPECT_EQ(w.commands->lastImportFolderId(), std::nullopt);
}

// Walks through the preselection in three steps over one world: the selected folder when nothing
// was imported yet, then the folder of the last import, then Home once that folder is gone.
TEST(ImportCommands, theTargetDialogOffersTheLastFolderAndFallsBackToHome) {
  World w;
  w.shell.store->addFolder(QStringLiteral("f1"), QStringLiteral("Work"));
  w.shell.store->addFolder(QStringLiteral("f2"), QStringLiteral("Sub"), QStringLiteral("f1"));
  await(w.shell.shell->refreshSidebar());
  await(w.shell.shell->selectFolder(QStringLiteral("f1")));
  w.dialogs.target = std::nullopt;
  // The target is empty on its outer level, so the dialog counts as cancelled and no choice comes
  // back.
  EXPECT_FALSE(await(w.commands->chooseImportFolder(3)));
  ASSERT_EQ(w.dialogs.targetQuestions.size(), 1);
  EXPECT_EQ(w.dialogs.targetQuestions[0].preselected, QStringLiteral("f1")) << "the selected folder";
  ASSERT_EQ(w.dialogs.targetQuestions[0].folders.size(), 2);
  EXPECT_EQ(w.dialogs.targetQuestions[0].folders[1].depth, 1);

  w.picker.answer = QList<PickedFile>{file("a.txt", "a")};
  w.dialogs.target = std::optional<QString>(QStringLiteral("f2"));
  await(w.commands->importDocFiles());
  EXPECT_EQ(w.commands->lastImportFolderId(), QStringLiteral("f2"));
  await(w.commands->chooseImportFolder(1));
  EXPECT_EQ(w.dialogs.targetQuestions.last().preselected, QStringLiteral("f2")) << "the folder of the last import";

  // Only the subfolder goes. Its parent f1 still exists, yet the dialog falls back to Home and not
  // to the parent.
  w.shell.store->folderList.removeLast();
  await(w.shell.shell->refreshSidebar());
  await(w.commands->chooseImportFolder(1));
  EXPECT_EQ(w.dialogs.targetQuestions.last().preselected, std::nullopt) << "deleted since: Home";
}

TEST(ImportCommands, theNewFolderButtonCreatesBelowTheSelectionOnlyForANonBlankName) {
  World w;
  w.shell.store->addFolder(QStringLiteral("f1"), QStringLiteral("Work"));
  await(w.shell.shell->refreshSidebar());
  std::optional<ImportTargetQuestion> question;
  // No target is scripted, so the dialog itself is cancelled; the copied question keeps its
  // newFolder callback usable afterwards.
  w.dialogs.onTarget = [&](ImportTargetQuestion &q) { question = q; };
  await(w.commands->chooseImportFolder(1));
  ASSERT_TRUE(question && question->newFolder);
  w.dialogs.name = QStringLiteral("   ");
  EXPECT_FALSE(await(question->newFolder(QStringLiteral("f1"))));
  // The blanks around the name are cut off before the folder is made, and a name of blanks alone,
  // as above, makes none.
  w.dialogs.name = QStringLiteral("  Trips ");
  const std::optional<Folder> made = await(question->newFolder(QStringLiteral("f1")));
  ASSERT_TRUE(made);
  EXPECT_EQ(made->name, QStringLiteral("Trips"));
  EXPECT_EQ(made->parentId, QStringLiteral("f1"));
  EXPECT_EQ(w.shell.shell->state().folders.size(), 2) << "the sidebar was refreshed";
}

// Parts that are zero or false are left out: the first text has just notes and attachments. The
// others follow in a fixed order, each joined by a blank: skipped, moved, cancelled.
TEST(ImportCommands, theSummaryNamesSkipsMovesAndACancel) {
  World w;
  ImportResult result;
  result.imported = 3;
  result.attachments = 2;
  EXPECT_EQ(w.commands->summary(result), QStringLiteral("Imported 3 notes and 2 attachments"));
  result.skipped = 1;
  result.moved = 2;
  result.cancelled = true;
  EXPECT_EQ(w.commands->summary(result), QStringLiteral("Imported 3 notes and 2 attachments 1 skipped (already "
                                                        "present) 2 moved Import cancelled."));
}

TEST(ImportCommands, aFailingOrCancelledPickerImportsNothing) {
  World w;
  // The picker has no answer yet, which stands for a cancel and stays silent; the failure set next
  // is reported with its own text.
  await(w.commands->importDocFiles());
  EXPECT_TRUE(w.snacks().isEmpty());
  w.picker.failure = QStringLiteral("picker broke");
  await(w.commands->importDocFiles());
  EXPECT_EQ(w.snacks(), QStringList({w.t().importFailed(QStringLiteral("picker broke"))}));
  EXPECT_TRUE(w.store.created.isEmpty());
}


// Builds an export with one note per title, each tagged "Trip". Titles go into the XML as they
// are, so they must not hold & or <. The extra piece is raw XML placed after the notes, for a
// malformed note for example.
QByteArray enexOf(const QStringList &titles, const char *extra = "") {
  QByteArray out("<?xml version=\"1.0\"?><en-export>");
  for (const QString &title : titles)
    out += "<note><title>" + title.toUtf8() + "</title><content><![CDATA[<en-note><div>" + title.toUtf8() +
           " text</div></en-note>]]></content><tag>Trip</tag></note>";
  return out + extra + "</en-export>";
}

TEST(ImportCommands, enexFilesGoThroughThePickerIntoOneFolderPerNotebook) {
  World w;
  w.picker.answer = QList<PickedFile>{
      file("Travel.enex", enexOf({"Rome", "Oslo"}, "<note><title>Bad</title><resource><data>!!</data></resource></note>")),
      file("broken.enex", "<en-export><note>"), file("empty.enex", "<en-export/>"),
      file("Solo.enex", enexOf({"Alone"}))};
  w.dialogs.target = std::optional<QString>();
  // Keeps the model's default selection but for the tags, so every created note must arrive
  // without "Trip".
  w.dialogs.pick = [](const QList<EnexFile> &files) {
    EnexPickerModel model(files);
    model.setWithTags(false);
    return model.selection();
  };
  await(w.commands->importEnex());

  EXPECT_EQ(w.picker.askedExtensions, QStringList({"enex"}));
  ASSERT_EQ(w.dialogs.pickerFiles.size(), 1);
  ASSERT_EQ(w.dialogs.pickerFiles[0].size(), 2) << "only the files with notes reach the picker";
  EXPECT_EQ(w.dialogs.pickerAnswers, QList<bool>{true});
  EXPECT_TRUE(w.dialogs.problemLists.isEmpty()) << "not behind the picker";
  ASSERT_EQ(w.dialogs.pickerProblems.size(), 1) << "listed over the picker";
  const QList<ImportProblem> &problems = w.dialogs.pickerProblems[0];
  ASSERT_EQ(problems.size(), 3);
  EXPECT_EQ(problems[0], (ImportProblem{w.t().importNoteBadAttachment(), w.t().importNoteSubject(QStringLiteral("Bad"))}))
      << "a dropped note is named";
  EXPECT_EQ(problems[1], (ImportProblem{w.t().importFileNotEnex(1), QStringLiteral("broken.enex")}));
  EXPECT_EQ(problems[2], (ImportProblem{w.t().importNoNotes(), QStringLiteral("empty.enex")}));
  // Rome, Oslo and Alone. The file with a single note adds it straight to the target, while the
  // file with two gets a folder named after it; the single note is stored first.
  ASSERT_EQ(w.store.created.size(), 3);
  const QList<Folder> folders = w.shell.shell->state().folders;
  ASSERT_EQ(folders.size(), 1);
  EXPECT_EQ(folders[0].name, QStringLiteral("Travel"));
  EXPECT_EQ(w.store.created[0].created.title, QStringLiteral("Alone"));
  EXPECT_EQ(w.store.created[0].created.folderId, std::nullopt);
  EXPECT_EQ(w.store.titlesIn(folders[0].id), QStringList({"Rome", "Oslo"}));
  EXPECT_TRUE(w.store.created[1].created.tags.isEmpty()) << "tags were switched off";
  EXPECT_EQ(w.shell.shell->state().selectedFolderId, std::nullopt) << "loose notes as well: the target is shown";
  EXPECT_FALSE(w.dialogs.listingOpen);
  ASSERT_FALSE(w.dialogs.listing.isEmpty());
  const qint64 soloSize = enexOf({"Alone"}).size();
  EXPECT_EQ(w.dialogs.listing.last(),
            (std::pair<QString, EnexListingProgress>{QStringLiteral("Solo.enex"), {soloSize, soloSize, 1}}))
      << "the listing ends with the whole last file read";
}

TEST(ImportCommands, cancellingTheListingOpensNothingAndImportsNothing) {
  World w;
  w.picker.answer = QList<PickedFile>{file("Travel.enex", enexOf({"Rome", "Oslo"})), file("Solo.enex", enexOf({"Alone"}))};
  w.dialogs.target = std::optional<QString>();
  // A selection is scripted although no picker should open: if one did, notes would reach the
  // store and the check below would fail.
  w.dialogs.pick = [](const QList<EnexFile> &files) { return EnexPickerModel(files).selection(); };
  w.dialogs.cancelListing = true;
  await(w.commands->importEnex());
  EXPECT_TRUE(w.dialogs.pickerFiles.isEmpty());
  EXPECT_TRUE(w.dialogs.problemLists.isEmpty());
  EXPECT_TRUE(w.dialogs.pickerProblems.isEmpty());
  EXPECT_TRUE(w.snacks().isEmpty()) << "a cancel is no failure";
  EXPECT_TRUE(w.store.created.isEmpty());
  EXPECT_FALSE(w.dialogs.listingOpen);
}

TEST(ImportCommands, enexWithoutAnyNotesSaysSoAndOpensNoPicker) {
  World w;
  w.picker.answer = QList<PickedFile>{file("empty.enex", "<en-export></en-export>")};
  await(w.commands->importEnex());
  EXPECT_TRUE(w.dialogs.pickerFiles.isEmpty());
  EXPECT_EQ(w.snacks(), QStringList({w.t().importFailed(w.t().importNoNotes())}));
}

TEST(ImportCommands, theProgressCancelStopsBetweenNotesAndKeepsWhatWasImported) {
  World w;
  w.dialogs.cancelAfterProgress = 2;  // pressed once the opening and two notes were shown
  QList<PlannedNote> planned;
  for (const char *title : {"1", "2", "3", "4", "5"}) {
    ImportedNote n;
    n.title = QString::fromLatin1(title);
    // The smallest document used here: a page without any blocks.
    n.content = Json{{"document", {{"type", "page"}, {"children", Json::array()}}}};
    planned.append({std::nullopt, n});
  }
  // Starts at the planned notes, so neither the file picker nor the target dialog takes part.
  const std::optional<ImportOutcome> outcome = await(w.commands->runPlanned(planned, {}, std::nullopt));
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->result.cancelled);
  // Updates are the opening, note 1 and note 2. The third one exceeds cancelAfterProgress, so the
  // import stops before note 3 and keeps the first two.
  EXPECT_EQ(w.store.titlesIn(std::nullopt), QStringList({"1", "2"}));
  EXPECT_EQ(w.snacks().last(), w.t().importSummary(2, 0) + QLatin1Char(' ') + w.t().importCancelled());
}
}  // namespace import_commands_test
