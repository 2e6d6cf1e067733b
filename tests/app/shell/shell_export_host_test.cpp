#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdlib>

#include "app/convert/export_commands.h"
#include "app/import/widget_import_dialogs.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_style.h"
#include "app/l10n/lookup_app_localizations.h"
#include "app/convert/export_service.h"
#include "app/platform/file_hand_off.h"
#include "app/platform/page_printer.h"
#include "app/shell/shell_export_host.h"
#include "app/shell/sidebar/shell_columns_logic.h"
#include "tests/app/shell/shell_world.h"
#include "engine/infra/utc_time.h"
#include "tests/support/await_task.h"
#include "tests/support/qt_print.h"

namespace {

// Answers the export dialogs from a script; records what was offered.
struct ScriptedExportDialogs final : ShellExportDialogs {
  QStringList options;  // next answers of chooseOption
  QList<QList<ExportChoice>> offered;
  // Stays empty unless a test sets it, and chooseParts then answers with no choice at all, which
  // differs from an empty set.
  std::optional<QSet<QString>> parts;
  int progressShown = 0;
  int progressClosed = 0;

  // Each question takes one answer from the front of the queue, so a test lists its answers in the
  // order of the questions.
  QCoro::Task<std::optional<QString>> chooseOption(QString, QList<ExportChoice> choices) override {
    // Recorded before the answer is looked up, so a question that finds the queue empty still
    // shows up in offered.
    offered << choices;
    if (options.isEmpty()) co_return std::nullopt;
    co_return options.takeFirst();
  }
  // Never picks a folder, so an export that gets as far as a folder's ZIP must have learned the
  // folder some other way.
  QCoro::Task<std::optional<std::optional<QString>>> chooseFolder(QList<Folder>) override { co_return std::nullopt; }
  QCoro::Task<std::optional<QSet<QString>>> chooseParts(QSet<QString>) override { co_return parts; }
  void showProgress(ExportProgress *) override { ++progressShown; }
  void closeProgress() override { ++progressClosed; }
  // This list only grows and so counts the busy dialogs over a whole test, while busyOpen tells
  // just the latest state.
  QStringList busyTexts;
  bool busyOpen = false;
  std::function<void()> showBusy(QString text) override {
    busyTexts << text;
    busyOpen = true;
    // The caller closes the busy dialog by calling this function. It holds a pointer to this
    // object, which therefore has to outlive it.
    return [this] { busyOpen = false; };
  }
};

// Keeps a copy of the file it is handed, as the save dialog's target would.
struct KeepingHandOff final : FileHandOff {
  QStringList names;
  QByteArray bytes;
  QString mime;
  // The content is read during the call, so the checks do not depend on the file still being there
  // afterwards. A file that cannot be opened leaves bytes as they were, but its name is recorded
  // all the same.
  QCoro::Task<bool> handOff(QString path, QString mimeType) override {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    // Keeps only what follows the last slash: a path ending in "/x/Plans.md" is recorded as
    // "Plans.md", so the random name of the temporary folder does not matter.
    names << path.section(QLatin1Char('/'), -1);
    mime = mimeType;
    co_return true;
  }
};

// Paints what it is asked to print into a PDF file in memory.
struct PdfFilePrinter final : PagePrinter {
  QStringList jobs;
  QByteArray pdf;
  QCoro::Task<bool> print(QString jobName, std::function<void(QPagedPaintDevice &)> paint) override {
    jobs << jobName;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    // Declared after the buffer, so it is destroyed first, while the device it writes to still
    // exists.
    QPdfWriter writer(&buffer);
    paint(writer);
    co_return true;
  }
};

// Builds a page with one paragraph. The extra pair of braces around the paragraph and around the
// insert makes each a list of one object: "a" gives children [{type: paragraph, data: {delta:
// [{insert: "a"}]}}].
Json exportPageWith(const char *text) {
  return Json{{"document",
               {{"type", "page"}, {"children", {{{"type", "paragraph"}, {"data", {{"delta", {{{"insert", text}}}}}}}}}}}};
}

// The order of the members matters: host receives plain pointers to the objects above it, and
// commands is built on host and exporter. Destruction runs backwards, so commands goes first, then
// host, then what they point to.
struct ExportWorld {
  shell_world::ShellWorld world;
  ScriptedExportDialogs dialogs;
  KeepingHandOff handOff;
  PdfFilePrinter printer;
  QTemporaryDir temp;
  QStringList snacks;
  // The callback yields no bytes whatever it is asked for, so nothing in an exported file can have
  // come through it.
  ExportService exporter{[](QString) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; }};
  std::unique_ptr<ShellExportHost> host;
  std::unique_ptr<ExportCommands> commands;

  ExportWorld() {
    ShellController &shell = world.make();
    ShellExportHostDeps deps;
    deps.dialogs = &dialogs;
    deps.repo = world.store.get();
    deps.settings = &world.settings;
    deps.handOff = &handOff;
    deps.printer = &printer;
    deps.tempDir = temp.path();
    // Hands the host the shell's own save, the way by which edits still waiting in the editor can
    // reach the store before a note is read.
    deps.flushSave = [&shell]() -> QCoro::Task<> { co_await shell.flushSave(); };
    deps.snack = [this](const QString &text) { snacks << text; };
    // The pointer is copied into the lambda below, so the lambda stays valid after the constructor
    // returns; the texts themselves belong to world.
    AppLocalizations *texts = world.english.get();
    deps.texts = [texts]() -> const AppLocalizations & { return *texts; };
    // Looked up anew at each call, so folders that a test adds later are seen once the shell's
    // state has them.
    deps.folders = [&shell] { return shell.state().folders; };
    host = std::make_unique<ShellExportHost>(std::move(deps));
    commands = std::make_unique<ExportCommands>(*host, exporter, *world.english);
    // The shell gets the same host as commands, but makes its own ExportService through this
    // factory, again with a callback that yields no bytes.
    shell.setExport(host.get(), [] {
      return std::make_unique<ExportService>([](QString) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; });
    });
  }
};

}  // namespace

TEST(ShellExportHost, theMenusExportOfTheOpenNoteSavesItsUnsavedEditsAsMarkdown) {
  ExportWorld w;
  const NoteMeta note = w.world.store->addNote(QStringLiteral("n1"), QStringLiteral("Plans"));
  // The stored text differs from the typed one, so the exported bytes tell which of the two was
  // taken.
  w.world.store->contents.insert(QStringLiteral("n1"), exportPageWith("stored text"));
  w.world.open({note});
  w.world.shell->session()->onEditorChanged(exportPageWith("typed just now"));
  // Answers two questions in turn: what to export, then in which format.
  w.dialogs.options = {QStringLiteral("note"), QStringLiteral("md")};

  await(w.world.shell->showExportChooser());

  EXPECT_EQ(w.handOff.names, QStringList({QStringLiteral("Plans.md")}));
  EXPECT_TRUE(w.handOff.bytes.contains("typed just now")) << w.handOff.bytes.toStdString();
  EXPECT_FALSE(w.handOff.bytes.contains("stored text"));
  EXPECT_EQ(w.handOff.mime, QStringLiteral("text/markdown;charset=utf-8"));
  EXPECT_TRUE(w.snacks.isEmpty());
}

TEST(ShellExportHost, theEditorSheetsExportOfTheOpenNoteAsksNothing) {
  ExportWorld w;
  // Run before a note exists, to cover the case of nothing open. The checks on names and offered
  // further down therefore span both calls.
  await(w.world.shell->exportOpenNote(QStringLiteral("html")));
  EXPECT_TRUE(w.handOff.names.isEmpty()) << "no open note, nothing to export";
  const NoteMeta note = w.world.store->addNote(QStringLiteral("n1"), QStringLiteral("Plans"));
  w.world.open({note});
  w.world.shell->session()->onEditorChanged(exportPageWith("typed just now"));

  await(w.world.shell->exportOpenNote(QStringLiteral("html")));

  // No answer was queued, so a question would have ended with no choice; the empty record shows
  // that none was even put.
  EXPECT_TRUE(w.dialogs.offered.isEmpty());
  EXPECT_EQ(w.handOff.names, QStringList({QStringLiteral("Plans.html")}));
  EXPECT_TRUE(w.handOff.bytes.contains("typed just now")) << w.handOff.bytes.toStdString();
}

TEST(ShellExportHost, formatsLeftToLaterAnswerFalseWithAMessage) {
  ExportWorld w;
  const NoteMeta note = w.world.store->addNote(QStringLiteral("n1"), QStringLiteral("Plans"));
  w.world.open({note});
  for (const char *format : {"mlw"}) {
    SCOPED_TRACE(format);
    // The check below compares the whole list, so messages of an earlier format must not be left
    // in it.
    w.snacks.clear();
    w.dialogs.options = {QStringLiteral("note"), QLatin1String(format)};
    await(w.world.shell->showExportChooser());
    EXPECT_EQ(w.snacks, QStringList({w.world.english->notAvailableYet()}));
    EXPECT_TRUE(w.handOff.names.isEmpty());
  }
}

TEST(ShellExportHost, theOpenNoteIsSavedAsPdfAndPrintedUnderItsTitle) {
  ExportWorld w;
  const NoteMeta note = w.world.store->addNote(QStringLiteral("n1"), QStringLiteral("Plans: 2027"));
  w.world.open({note});
  w.world.shell->session()->onEditorChanged(exportPageWith("typed just now"));

  await(w.world.shell->exportOpenNote(QStringLiteral("pdf")));
  // The colon of the title becomes an underscore and the space stays: "Plans: 2027" turns into
  // "Plans_ 2027".
  EXPECT_EQ(w.handOff.names, QStringList({QStringLiteral("Plans_ 2027.pdf")}));
  EXPECT_EQ(w.handOff.mime, QStringLiteral("application/pdf"));
  // Only the signature is checked, since the writer does not store the text of a page as plain
  // bytes that could be searched for.
  EXPECT_TRUE(w.handOff.bytes.startsWith("%PDF"));

  await(w.world.shell->exportOpenNote(QStringLiteral("print")));
  // The print job carries the same cleaned title as the file, but no extension.
  EXPECT_EQ(w.printer.jobs, QStringList({QStringLiteral("Plans_ 2027")}));
  EXPECT_TRUE(w.printer.pdf.startsWith("%PDF"));
  EXPECT_TRUE(w.snacks.isEmpty()) << w.snacks.join(QLatin1Char('\n')).toStdString();
}

TEST(ShellExportHost, thePdfCarriesTheNotesPicturesFetchedUnderTheBusyDialog) {
  ExportWorld w;
  QImage picture(120, 80, QImage::Format_RGB32);
  picture.fill(Qt::darkGreen);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  // The key equals the storage_path of the first attachment below. The second path, u1/gone.png,
  // gets no entry, so its fetch finds nothing.
  w.world.store->attachmentBytes.insert(QStringLiteral("u1/pic.png"), png);
  const NoteMeta note = w.world.store->addNote(QStringLiteral("n1"), QStringLiteral("Trip"));
  w.world.open({note});
  const Json attachment = {{"type", "attachment"},
                           {"data", {{"storage_path", "u1/pic.png"}, {"mime", "image/png"}, {"file_name", "pic.png"}}}};
  const Json gone = {{"type", "attachment"},
                     {"data", {{"storage_path", "u1/gone.png"}, {"mime", "image/png"}, {"file_name", "gone.png"}}}};
  w.world.shell->session()->onEditorChanged(
      Json{{"document", {{"type", "page"}, {"children", Json::array({attachment, gone})}}}});

  await(w.world.shell->exportOpenNote(QStringLiteral("pdf")));
  EXPECT_EQ(w.dialogs.busyTexts, QStringList({w.world.english->exportPreparing()}));
  EXPECT_FALSE(w.dialogs.busyOpen) << "closed before the file is handed on";
  ASSERT_TRUE(w.handOff.bytes.startsWith("%PDF"));
  // The dictionary that describes an image stays readable in the PDF even though the pixels are
  // compressed, so a plain byte search finds it.
  EXPECT_TRUE(w.handOff.bytes.contains("/Subtype /Image")) << "the picture is in the file";
  EXPECT_TRUE(w.snacks.isEmpty()) << "a picture that cannot be fetched prints as its card, no failure";

  await(w.world.shell->exportOpenNote(QStringLiteral("print")));
  // One text from the PDF export and one from printing, as the list is not cleared in between.
  EXPECT_EQ(w.dialogs.busyTexts.size(), 2);
  EXPECT_FALSE(w.dialogs.busyOpen);
  EXPECT_TRUE(w.printer.pdf.contains("/Subtype /Image"));
}

TEST(ShellExportHost, folderNotesLeaveOutTrashedOnesAndChosenPartsAreKeptInTheSettings) {
  ExportWorld w;
  w.world.store->addFolder(QStringLiteral("f1"), QStringLiteral("Work"));
  w.world.store->addNote(QStringLiteral("a"), QStringLiteral("Kept"), QStringLiteral("f1"));
  w.world.store->addNote(QStringLiteral("b"), QStringLiteral("Trashed"), QStringLiteral("f1"));
  // The last entry of the list is note "b", just added. Setting a deletion time is what marks it
  // as trashed, so of the two notes in f1 one is left.
  w.world.store->noteList.last().deletedAt = UtcTime::fromMillis(1000);
  const QList<NoteMeta> notes = await(w.host->notesInFolder(QStringLiteral("f1")));
  ASSERT_EQ(notes.size(), 1);
  EXPECT_EQ(notes.first().id, QStringLiteral("a"));

  w.dialogs.parts = QSet<QString>{QStringLiteral("html")};
  // A single part keeps the comparison with the stored list exact, because a QSet has no fixed
  // order.
  EXPECT_EQ(await(w.commands->chooseExportParts()), QSet<QString>{QStringLiteral("html")});
  EXPECT_EQ(w.world.settings.values().exportParts, QStringList({QStringLiteral("html")}));
  EXPECT_EQ(w.host->storedExportParts(), QStringList({QStringLiteral("html")}));
}

namespace {

// Adds a small tree: Work holds the note Kept and the folder Sub, which holds Below; Other stands
// beside Work and holds Elsewhere. An export of Work must take the first two notes and leave the
// third.
struct FolderExportWorld : ExportWorld {
  FolderExportWorld() {
    world.store->addFolder(QStringLiteral("f1"), QStringLiteral("Work"));
    world.store->addFolder(QStringLiteral("f2"), QStringLiteral("Sub"), QStringLiteral("f1"));
    world.store->addFolder(QStringLiteral("f3"), QStringLiteral("Other"));
    world.store->addNote(QStringLiteral("a"), QStringLiteral("Kept"), QStringLiteral("f1"));
    world.store->addNote(QStringLiteral("b"), QStringLiteral("Below"), QStringLiteral("f2"));
    world.store->addNote(QStringLiteral("c"), QStringLiteral("Elsewhere"), QStringLiteral("f3"));
    // Each note's text is its own id.
    for (const char *id : {"a", "b", "c"}) world.store->contents.insert(QLatin1String(id), exportPageWith(id));
    // The host reads its folders from the shell's state, not from the store, so the state has to
    // be refreshed after the folders are added.
    await(world.shell->refreshSidebar());
    dialogs.parts = QSet<QString>{QStringLiteral("md")};
  }
};

TEST(ShellExportHost, aFolderRowsExportTakesThatFolderWithoutAskingForOneAndNamesTheZipAfterIt) {
  FolderExportWorld w;
  ShellController &shell = *w.world.shell;
  QList<QPair<QString, QString>> asked;
  // Records the request instead of exporting, which splits the test in two: first what the row's
  // menu asks for, then the export itself, started by hand with those values.
  shell.columns().setFolderExport([&](const QString &id, const QString &name) { asked.append({id, name}); });
  Folder work;
  for (const Folder &f : shell.state().folders)
    if (f.id == QStringLiteral("f1")) work = f;
  await(shell.columns().folderOps().runMenuAction(QStringLiteral("export"), work, std::nullopt));
  ASSERT_EQ(asked, (QList<QPair<QString, QString>>{{QStringLiteral("f1"), QStringLiteral("Work")}}));
  EXPECT_TRUE(w.world.dialogs.screens.isEmpty()) << "no page that says the export is not available";

  w.dialogs.options = {QStringLiteral("readable")};
  // Takes the id and name exactly as the menu reported them, which ties the two halves together.
  await(exportShellFolder(*w.host, w.exporter, shell, asked.first().first, asked.first().second));
  // The first question is the kind of export: the folder was already chosen by its row.
  ASSERT_FALSE(w.dialogs.offered.isEmpty());
  EXPECT_EQ(w.dialogs.offered.first().first().value, QStringLiteral("readable"));
  EXPECT_EQ(w.handOff.names, QStringList({QStringLiteral("Work.zip")})) << w.snacks.join(QLatin1Char('\n')).toStdString();
  // A ZIP keeps its entry names uncompressed, so they can be searched for in the raw bytes. Below
  // sits under "Sub/", a path counted from the exported folder.
  EXPECT_TRUE(w.handOff.bytes.contains("Kept.md"));
  EXPECT_TRUE(w.handOff.bytes.contains("Sub/Below.md"));
  EXPECT_FALSE(w.handOff.bytes.contains("Elsewhere"));
}

TEST(ShellExportHost, theExportsFolderChoiceGoesThroughTheWindowsChooserWhenItHasOne) {
  FolderExportWorld w;
  QList<std::optional<QString>> excluded;
  // The scripted dialogs never choose a folder, so the ZIP named after f3 can only come from this
  // chooser.
  w.host->setFolderChooser([&](std::optional<QString> exclude) -> QCoro::Task<std::optional<std::optional<QString>>> {
    excluded.append(exclude);
    // The outer optional says that an answer was given, the inner one holds the folder's id. An
    // empty outer one is what the scripted chooseFolder returns for no choice.
    co_return std::optional<std::optional<QString>>(QStringLiteral("f3"));
  });
  w.dialogs.options = {QStringLiteral("folder"), QStringLiteral("readable")};
  await(w.world.shell->showExportChooser());
  // One entry means the chooser was asked once; its empty value means no folder was excluded.
  EXPECT_EQ(excluded, QList<std::optional<QString>>({std::nullopt}));
  EXPECT_EQ(w.handOff.names, QStringList({QStringLiteral("Other.zip")}));
  EXPECT_TRUE(w.handOff.bytes.contains("Elsewhere.md"));
}

// The progress of a readable ZIP: a line of text, 14 below it a bar 6 high in a box 320 wide; the
// bar has no end while the count is not known yet.
TEST(WidgetExportDialogs, TheProgressDialogShowsTheCountOverAThinBar) {
  const auto english = lookupAppLocalizations(LocaleId(QStringLiteral("en")));
  QWidget window;
  window.resize(1000, 700);
  window.show();
  WidgetExportDialogs dialogs(&window, [&]() -> const AppLocalizations & { return *english; });
  ExportProgress progress;
  progress.set(false, 0, 0);
  dialogs.showProgress(&progress);
  QDialog *dialog = nullptr;
  // The dialog is not returned by showProgress, so it is looked up by object name among the
  // top-level widgets; hidden ones are skipped.
  for (QWidget *top : QApplication::topLevelWidgets())
    if (top->objectName() == QLatin1String("exportProgress") && top->isVisible()) dialog = qobject_cast<QDialog *>(top);
  ASSERT_NE(dialog, nullptr);
  auto *bar = dialog->findChild<QProgressBar *>();
  auto *label = dialog->findChild<QLabel *>();
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(label, nullptr);
  // With the minimum equal to the maximum a QProgressBar has no range to fill.
  EXPECT_EQ(bar->minimum(), bar->maximum()) << "no end while nothing is counted";
  progress.set(false, 2, 5);
  // Lets pending updates and layout run before the text and the geometry are read.
  QApplication::processEvents();
  EXPECT_EQ(label->text(), english->exportProgress(2, 5));
  EXPECT_EQ(bar->maximum(), 5);
  EXPECT_EQ(bar->value(), 2);
  EXPECT_EQ(bar->height(), 6);
  EXPECT_EQ(bar->width(), 320);
  // QRect::bottom() is the last row inside the rectangle, hence the extra 1: a label with its
  // bottom at 19 and a bar with its top at 34 leave 34 - 19 - 1 = 14 free rows.
  EXPECT_EQ(bar->geometry().top() - label->geometry().bottom() - 1, 14);
  // progress is declared after dialogs and so destroyed before it; the dialog that was given its
  // address is closed while it still exists.
  dialogs.closeProgress();
}

// The export and the import choosers draw their options alike: each a row of a 20 px icon, a gap
// of 12 and the label in the dialog's text colour, 8 above and below; a click answers with it.
TEST(WidgetExportDialogs, TheChoosersOfExportAndImportShowTheirOptionsAsRowsOfIconAndLabel) {
  const auto english = lookupAppLocalizations(LocaleId(QStringLiteral("en")));
  auto texts = [&]() -> const AppLocalizations & { return *english; };
  QWidget window;
  // Applied before a chooser opens, as the pixel checks below compare the drawn row with its
  // palette.
  applyAppTheme(&window, buildAppTheme(Brightness::light));
  window.resize(1000, 700);
  window.show();
  WidgetExportDialogs exportDialogs(&window, texts);
  WidgetImportDialogs importDialogs(&window, texts);
  const struct {
    const char *prefix;
    std::function<QCoro::Task<std::optional<QString>>()> ask;
  } choosers[] = {
      {"exportOption_",
       [&] {
         return exportDialogs.chooseOption(QStringLiteral("Export"),
                                           {ExportChoice{QStringLiteral("note"), QStringLiteral("description"), QStringLiteral("Text, Markdown and HTML (.txt, .md, .html)")},
                                            ExportChoice{QStringLiteral("all"), QStringLiteral("inventory_2"), QStringLiteral("All documents")}});
       }},
      {"importOption_",
       [&] {
         return importDialogs.chooseOption(QStringLiteral("Import"),
                                           {ImportChoice{QStringLiteral("note"), QStringLiteral("description"), QStringLiteral("Text, Markdown and HTML (.txt, .md, .html)")},
                                            ImportChoice{QStringLiteral("all"), QStringLiteral("inventory_2"), QStringLiteral("All documents")}});
       }},
  };
  for (const auto &chooser : choosers) {
    SCOPED_TRACE(chooser.prefix);
    // The outer optional is filled once the chooser has finished, the inner one holds the chosen
    // value. That keeps a chooser still open apart from one closed without a choice.
    std::optional<std::optional<QString>> answer;
    // Kept in a named variable because a coroutine lambda reads its captures from the lambda
    // object, which must live until the coroutine ends.
    auto asking = [&]() -> QCoro::Task<> { answer = co_await chooser.ask(); };
    // A QCoro task starts running at once, so the chooser is asked here, and control comes back
    // when it first has to wait for the answer.
    auto running = asking();
    QAbstractButton *first = nullptr;
    QAbstractButton *second = nullptr;
    // Looks again for up to five seconds until the rows are visible. They are found by prefix and
    // value, such as "exportOption_note", so rows of the other chooser cannot match.
    ASSERT_TRUE(QTest::qWaitFor([&] {
      for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        first = top->findChild<QAbstractButton *>(QLatin1String(chooser.prefix) + QStringLiteral("note"));
        second = top->findChild<QAbstractButton *>(QLatin1String(chooser.prefix) + QStringLiteral("all"));
        if (first && second && first->isVisible()) return true;
      }
      return false;
    }, 5000));
    // The taller of icon and text sets the row, plus 8 above and 8 below: a font 17 high gives 20
    // + 16 = 36, one 24 high gives 40.
    EXPECT_EQ(first->height(), std::max(20, first->fontMetrics().height()) + 16);
    EXPECT_EQ(second->geometry().top(), first->geometry().bottom() + 1) << "the rows follow each other";
    // The icon stands 12 before the label; the label is drawn in the text colour, not as a link.
    const QImage shot = first->grab().toImage();
    const QColor ink = first->palette().color(QPalette::WindowText);
    const QColor link = first->palette().color(QPalette::Highlight);
    // Adds up the differences of the three channels, which lets slightly blended edge pixels
    // count. From black, (16, 16, 16) is 48 away and matches, (17, 16, 16) is 49 away and does
    // not.
    auto near = [](QColor a, QColor b) {
      return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= 48;
    };
    // The width of the shot and -1 lie outside the valid columns and stand for "not found yet".
    int leftInk = shot.width(), iconRight = -1, textLeft = shot.width(), linkInk = 0;
    // Columns must run from left to right: the first one with ink fixes leftInk, and the 20
    // columns from there count as icon. With leftInk at 14, ink in columns 14 to 33 can move
    // iconRight.
    for (int x = 0; x < shot.width(); ++x)
      for (int y = 0; y < shot.height(); ++y) {
        const QColor c(shot.pixel(x, y));
        if (near(c, link)) ++linkInk;
        if (!near(c, ink)) continue;
        leftInk = std::min(leftInk, x);
        if (x < leftInk + 20) iconRight = std::max(iconRight, x);
      }
    // Goes on just right of the icon and stops at the first column with ink, where the label
    // begins.
    for (int x = iconRight + 1; x < shot.width() && textLeft == shot.width(); ++x)
      for (int y = 0; y < shot.height(); ++y)
        if (near(QColor(shot.pixel(x, y)), ink)) {
          textLeft = x;
          break;
        }
    EXPECT_EQ(linkInk, 0);
    // The glyph of an icon stands a little inside its 20 px box.
    EXPECT_GE(textLeft - iconRight, 12) << "a gap of 12 between icon and label";
    // Box and gap make 32 from the icon's left edge to the label. A glyph set in by 3 and a first
    // letter set in by 1 give 32 - 3 + 1 = 30, within the allowed 28 to 34.
    EXPECT_GE(textLeft - leftInk, 20 + 12 - 4);
    EXPECT_LE(textLeft - leftInk, 20 + 12 + 2);
    // Clicks the second row, so the answer "all" must come from the row that was hit and not from
    // the first one.
    QTest::mouseClick(second, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
    EXPECT_EQ(*answer, std::optional<QString>(QStringLiteral("all")));
  }
}

}  // namespace
