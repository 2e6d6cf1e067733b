/*
 * Drives the export commands and the file hand-off helpers through recording fakes and compares
 * what the user would receive. A scripted host answers the questions a command asks, supplies
 * notes and their content, and records every shared file, message and progress call. Each test
 * fills in the host's answers first, awaits one command, and then reads the recorded state, so
 * answers have to be set again before a second run. The last test writes real files into a
 * temporary folder and reads back the path that was handed off.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/convert/export_commands.h"
#include "app/convert/export_service.h"
#include "app/convert/file_export_io.h"
#include "app/l10n/lookup_app_localizations.h"
#include "app/platform/file_hand_off.h"
#include "engine/l10n/locale_id.h"
#include "tests/support/await_task.h"
#include "tests/support/qt_print.h"

namespace {

Folder exportFolder(const char *id, std::optional<QString> parent, const char *name) {
  Folder folder;
  folder.id = QLatin1String(id);
  folder.parentId = std::move(parent);
  folder.name = QLatin1String(name);
  return folder;
}

NoteMeta exportMeta(const char *id, std::optional<QString> folder, const char *title) {
  NoteMeta note;
  note.id = QLatin1String(id);
  note.folderId = std::move(folder);
  note.title = QLatin1String(title);
  return note;
}

// The shell side of the commands: scripted answers, recorded calls.
struct FakeExportHost : ExportCommandHost {
  // An answer is used up when it is given.
  QStringList answers;  // next answers of chooseOption, in order
  // Two levels of optional: left empty, chooseFolder reports no answer at all, which differs from
  // an answer that holds an empty folder id.
  std::optional<std::optional<QString>> folderAnswer;
  std::optional<QSet<QString>> partsAnswer;
  QSet<QString> partsOffered;
  QStringList stored{QStringLiteral("mlw")};
  // Keyed by folder id; notes outside any folder would stand under "<root>", because notesInFolder
  // maps an empty id to that key.
  QHash<QString, QList<NoteMeta>> notesByFolder;
  QHash<QString, Json> contents;
  // What shareFile returns, so false plays a user who does not save the file.
  bool saveAnswer = true;
  QStringList messages;
  QStringList shared;  // file names
  QByteArray lastBytes;
  QString lastMime;
  int progressShown = 0, progressClosed = 0, flushed = 0;
  ExportProgress *progress = nullptr;

  QCoro::Task<std::optional<QString>> chooseOption(QString, QList<ExportChoice>) override {
    // With no answers left the choice counts as cancelled, so a test that scripts too few answers
    // sees the command stop instead of hanging.
    if (answers.isEmpty()) co_return std::nullopt;
    co_return answers.takeFirst();
  }
  QCoro::Task<std::optional<std::optional<QString>>> chooseFolder() override { co_return folderAnswer; }
  QCoro::Task<std::optional<QSet<QString>>> chooseParts(QSet<QString> initial) override {
    // Recorded before answering, so the preselection can be checked even when the answer is a
    // cancel.
    partsOffered = initial;
    co_return partsAnswer;
  }
  void showProgress(ExportProgress *p) override {
    ++progressShown;
    progress = p;
  }
  void closeProgress() override { ++progressClosed; }
  void showMessage(QString text) override { messages << text; }
  QCoro::Task<> flushSave() override {
    ++flushed;
    co_return;
  }
  QCoro::Task<QList<NoteMeta>> notesInFolder(std::optional<QString> folder) override {
    // A folder without an entry yields an empty list, which is how a test gets a folder without
    // notes.
    co_return notesByFolder.value(folder.value_or(QStringLiteral("<root>")));
  }
  QCoro::Task<Json> noteContent(QString id) override { co_return contents.value(id); }
  QStringList storedExportParts() const override { return stored; }
  void storeExportParts(QStringList parts) override { stored = parts; }
  QCoro::Task<bool> shareFile(QByteArray bytes, QString fileName, QString mime) override {
    // Recorded whatever saveAnswer says, so a test can still see which file was offered when
    // saving is refused.
    shared << fileName;
    lastBytes = bytes;
    lastMime = mime;
    co_return saveAnswer;
  }
  // This and the two PDF calls answer false and record nothing, so a test that came to depend on
  // them would need them scripted first.
  QCoro::Task<bool> exportNoteArchive(QString, std::optional<QList<std::optional<QString>>>, std::optional<QStringList>) override {
    co_return false;
  }
  QCoro::Task<bool> exportPdf(QString, Json, QString) override { co_return false; }
  QCoro::Task<bool> printPdf(QString, Json, QString) override { co_return false; }
};

Json exportContentWith(const char *text) {
  // Json reads a brace list of string-keyed pairs as an object and other lists as an array; the
  // extra brace level around the paragraph is what makes "children" an array.
  return Json{{"document", {{"type", "page"}, {"children", {{{"type", "paragraph"}, {"data", {{"delta", {{{"insert", text}}}}}}}}}}}};
}

// Members are initialised in the order they are declared. The commands are built from the host,
// the exporter and the texts, so they have to stay last.
struct CommandsHarness {
  FakeExportHost host;
  // Answers the same three bytes for any path, so no attachment is ever missing in these tests.
  ExportService exporter{[](QString) -> QCoro::Task<std::optional<QByteArray>> { co_return QByteArray("img"); }};
  std::unique_ptr<AppLocalizations> texts = lookupAppLocalizations(LocaleId(QStringLiteral("en")));
  ExportCommands commands{host, exporter, *texts};
};

}  // namespace

TEST(ExportCommands, aNoteWithoutAttachmentsIsOneFileAndOnlyASavedFileCounts) {
  CommandsHarness h;
  // The colon in the title is not kept in a file name: "My: note" is shared as "My_ note.md".
  OpenNoteForExport open{exportMeta("n1", std::nullopt, "My: note"), Json{{"markdown", "# Hi\n"}}};
  EXPECT_TRUE(await(h.commands.exportNote(QStringLiteral("md"), open)));
  EXPECT_EQ(h.host.shared, QStringList({QStringLiteral("My_ note.md")}));
  EXPECT_EQ(h.host.lastBytes, QByteArray("# Hi\n"));
  EXPECT_EQ(h.host.lastMime, QStringLiteral("text/markdown;charset=utf-8"));

  // The file is still offered, but a refused save makes the command return false, and it does so
  // without a message.
  h.host.saveAnswer = false;
  EXPECT_FALSE(await(h.commands.exportNote(QStringLiteral("html"), open)));
  EXPECT_EQ(h.host.shared.last(), QStringLiteral("My_ note.html"));
  EXPECT_EQ(h.host.lastMime, QStringLiteral("text/html;charset=utf-8"));
  EXPECT_TRUE(h.host.messages.isEmpty());
}

TEST(ExportCommands, aNoteWithAnImageBecomesAZipOfTheChosenFormat) {
  CommandsHarness h;
  const Json content = Json{{"document", {{"type", "page"}, {"children", {{{"type", "image"}, {"data", {{"url", "https://x/i.png"}}}}}}}}};
  OpenNoteForExport open{exportMeta("n1", std::nullopt, "Pics"), content};
  EXPECT_TRUE(await(h.commands.exportNote(QStringLiteral("html"), open)));
  EXPECT_EQ(h.host.shared, QStringList({QStringLiteral("Pics.zip")}));
  EXPECT_EQ(h.host.lastMime, QStringLiteral("application/zip"));
  // A zip archive holds its entry names as plain bytes, so a search in the raw archive finds them
  // even where the contents are compressed.
  EXPECT_TRUE(h.host.lastBytes.contains("Pics.html"));
}

TEST(ExportCommands, aFolderExportTakesItsSubtreeWithPathsAndReportsProgress) {
  CommandsHarness h;
  // f2 lies inside f1 and f3 stands beside it, so exporting f1 must take notes a and b and leave
  // out c.
  const QList<Folder> folders = {exportFolder("f1", std::nullopt, "Top"), exportFolder("f2", QStringLiteral("f1"), "Sub"),
                                 exportFolder("f3", std::nullopt, "Other")};
  h.host.notesByFolder.insert(QStringLiteral("f1"), {exportMeta("a", QStringLiteral("f1"), "In top")});
  h.host.notesByFolder.insert(QStringLiteral("f2"), {exportMeta("b", QStringLiteral("f2"), "In sub")});
  h.host.notesByFolder.insert(QStringLiteral("f3"), {exportMeta("c", QStringLiteral("f3"), "Elsewhere")});
  h.host.contents.insert(QStringLiteral("a"), exportContentWith("A"));
  h.host.contents.insert(QStringLiteral("b"), Json{{"markdown", "B\n"}});
  // The command first asks for the kind of export and then for the parts; only "md" is chosen here
  // although attachments are offered too.
  h.host.answers = {QStringLiteral("readable")};
  h.host.partsAnswer = QSet<QString>{QStringLiteral("md")};
  EXPECT_TRUE(await(h.commands.exportSubtreeZip(QStringLiteral("f1"), QStringLiteral("Top"), folders)));
  // The stored "mlw" is not a part of a readable export, so the offer falls back to Markdown with
  // attachments; the choice made then replaces what was stored.
  EXPECT_EQ(h.host.partsOffered, (QSet<QString>{QStringLiteral("md"), QStringLiteral("attachments")}));
  EXPECT_EQ(h.host.stored, QStringList({QStringLiteral("md")}));
  EXPECT_EQ(h.host.flushed, 1);
  EXPECT_EQ(h.host.progressShown, 1);
  EXPECT_EQ(h.host.progressClosed, 1);
  EXPECT_EQ(h.host.shared, QStringList({QStringLiteral("Top.zip")}));
  EXPECT_TRUE(h.host.lastBytes.contains("In top.md"));
  // Paths start below the exported folder: "Top" names the archive and "Sub" becomes a directory
  // in it.
  EXPECT_TRUE(h.host.lastBytes.contains("Sub/In sub.md"));
  EXPECT_FALSE(h.host.lastBytes.contains("Elsewhere"));
}

TEST(ExportCommands, anEmptySubtreeSaysSoWithoutProgressAndCancellingStops) {
  CommandsHarness h;
  h.host.answers = {QStringLiteral("readable")};
  h.host.partsAnswer = QSet<QString>{QStringLiteral("md")};
  EXPECT_FALSE(await(h.commands.exportSubtreeZip(std::nullopt, QStringLiteral("All documents"), {})));
  // With no folders and no notes the user gets a message, and the progress display is never
  // opened.
  EXPECT_EQ(h.host.messages, QStringList({QStringLiteral("No notes in this folder")}));
  EXPECT_EQ(h.host.progressShown, 0);

  // The first run took the answer out of the list, so it is set again; this time the missing parts
  // answer is the cancel.
  h.host.answers = {QStringLiteral("readable")};
  h.host.partsAnswer = std::nullopt;
  EXPECT_FALSE(await(h.commands.exportSubtreeZip(std::nullopt, QStringLiteral("All documents"), {})));
  // Covers both runs, since nothing was cleared between them.
  EXPECT_TRUE(h.host.shared.isEmpty());
}

TEST(ExportCommands, pickingThePartsAndTheFolderOrder) {
  EXPECT_EQ(initialExportParts({QStringLiteral("mlw")}), (QSet<QString>{QStringLiteral("md"), QStringLiteral("attachments")}));
  // Once a usable part such as "html" is stored, "mlw" is simply dropped and the default does not
  // come in.
  EXPECT_EQ(initialExportParts({QStringLiteral("html"), QStringLiteral("mlw")}), QSet<QString>{QStringLiteral("html")});
  const QList<Folder> folders = {exportFolder("a", std::nullopt, "A"), exportFolder("b", QStringLiteral("a"), "B"),
                                 exportFolder("c", QStringLiteral("b"), "C"), exportFolder("d", std::nullopt, "D")};
  // Depth first, with each parent before its children: a, b and c come before d. The export of
  // everything starts with the empty id for notes outside folders, while an export from b starts
  // at b itself.
  EXPECT_EQ(exportFolderOrder(folders, std::nullopt),
            (QList<std::optional<QString>>{std::nullopt, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                           QStringLiteral("d")}));
  EXPECT_EQ(exportFolderOrder(folders, QStringLiteral("b")), (QList<std::optional<QString>>{QStringLiteral("b"), QStringLiteral("c")}));
  QHash<QString, Folder> index;
  for (const Folder &f : folders) index.insert(f.id, f);
  // Names run from the outermost folder down to the folder asked for. The exported folder is left
  // out, so c seen from a is B, C, and a seen from itself is an empty path.
  EXPECT_EQ(exportFolderPath(index, QStringLiteral("c"), std::nullopt), QStringList({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
  EXPECT_EQ(exportFolderPath(index, QStringLiteral("c"), QStringLiteral("a")), QStringList({QStringLiteral("B"), QStringLiteral("C")}));
  EXPECT_EQ(exportFolderPath(index, QStringLiteral("a"), QStringLiteral("a")), QStringList());
}

namespace {
// Keeps the last path and type it was given, even when it answers false.
struct ExportRecordingHandOff : FileHandOff {
  QString path, mime;
  bool answer = true;
  QCoro::Task<bool> handOff(QString p, QString m) override {
    path = p;
    mime = m;
    co_return answer;
  }
};
}  // namespace

TEST(FileExportIo, writesAPlainFileInTheTemporaryFolderAndHandsItOff) {
  QTemporaryDir dir;
  ExportRecordingHandOff handOff;
  // Only the last segment of the suggested name is used, so "../../evil/x.md" lands as x.md
  // directly in the given folder.
  EXPECT_TRUE(await(downloadText(handOff, dir.path(), QStringLiteral("héllo"), QStringLiteral("../../evil/x.md"),
                                 QStringLiteral("text/markdown"))));
  EXPECT_EQ(handOff.path, QDir(dir.path()).filePath(QStringLiteral("x.md")));
  EXPECT_EQ(handOff.mime, QStringLiteral("text/markdown;charset=utf-8"));
  QFile file(handOff.path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Compared as bytes because é takes two of them in UTF-8, the charset that the type announces.
  EXPECT_EQ(file.readAll(), QStringLiteral("héllo").toUtf8());
  handOff.answer = false;
  // The name ".." leaves nothing usable as a file name, so "export" takes its place; the result is
  // again the answer of the hand-off.
  EXPECT_FALSE(await(downloadBytes(handOff, dir.path(), QByteArray("z"), QStringLiteral(".."), QStringLiteral("application/zip"))));
  EXPECT_EQ(handOff.path, QDir(dir.path()).filePath(QStringLiteral("export")));
}
