// The exports of the running home window, used as a person does: a folder row's "Export folder
// (ZIP)" with the row's menu, the kind of export and the parts, the account menu's export of the
// open note, and the save dialog that asks where the file goes; what was saved is read back.
#include <gtest/gtest.h>

#include <zip.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/data/notes_repo.h"
#include "app/settings/app_settings.h"
#include "app/l10n/localization_scope.h"
#include "app/shell/shell_repo.h"
#include "app/shell/sidebar/folder_tree_view.h"
#include "app/blocks/mermaid_block.h"
#include "engine/editor/block_component/base_component/block_component_renderer.h"
#include "engine/l10n/locale_id.h"
#include "tests/app/shell/shell_on_screen.h"
#include "tests/support/fixtures.h"
#include "tests/support/page_links.h"

namespace export_window_test {

using shell_on_screen::settleUntil;
using shell_on_screen::ShellOnScreen;

// Drives exports through the visible widgets and reads the result back from disk. A test fills an
// AppWorld with notes, puts the shell on screen, goes from a menu through the choice dialogs to
// the save dialog, and then opens the written file with libzip, pdfimages, pdftotext or as plain
// text. The steps must follow the order in which the dialogs appear, and each step polls for its
// dialog through this function. Every poll moves the world's clock on by one, so work that waits
// on that clock can proceed.
bool waitFor(AppWorld &w, const std::function<bool()> &done) {
  return settleUntil([&] {
    w.clock.advance(1);
    return done();
  });
}

// Takes the first visible top-level widget of type T; an empty name accepts any object name.
// Hidden windows are skipped, so a null result also serves as the sign that a dialog has closed.
template <typename T>
T *shownTopLevel(const QString &objectName = QString()) {
  for (QWidget *top : QApplication::topLevelWidgets())
    if (auto *found = qobject_cast<T *>(top); found && found->isVisible() && (objectName.isEmpty() || top->objectName() == objectName))
      return found;
  return nullptr;
}

// The entry of the export's choice dialog whose value is `value`, clicked.
void choose(AppWorld &w, const QString &value) {
  QAbstractButton *row = nullptr;
  ASSERT_TRUE(waitFor(w, [&] {
    QDialog *dialog = shownTopLevel<QDialog>(QStringLiteral("exportDialog"));
    // Successive choice dialogs share the name exportDialog, so the wait is for the row and not
    // just for a dialog. After "note" is chosen, a dialog without exportOption_html leaves row
    // null and the polling goes on.
    row = dialog ? dialog->findChild<QAbstractButton *>(QStringLiteral("exportOption_") + value) : nullptr;
    return row != nullptr;
  })) << value.toStdString();
  QTest::mouseClick(row, Qt::LeftButton);
}

// The parts dialog confirmed with what it has ticked, after ticking the parts in `alsoTick`.
void confirmParts(AppWorld &w, const QStringList &alsoTick = {}) {
  QDialog *shown = nullptr;
  QPushButton *ok = nullptr;
  ASSERT_TRUE(waitFor(w, [&] {
    // The step sets dialog to null, so this loop runs at most once and acts as a null check with a
    // scope. The exportPart_md widget tells the parts dialog from a choice dialog of the same
    // name, and ok comes from the button marked as default, whatever its text.
    for (QDialog *dialog = shownTopLevel<QDialog>(QStringLiteral("exportDialog")); dialog; dialog = nullptr)
      if (dialog->findChild<QWidget *>(QStringLiteral("exportPart_md")))
        for (QPushButton *button : dialog->findChildren<QPushButton *>())
          if (button->isDefault()) {
            ok = button;
            shown = dialog;
          }
    return ok != nullptr;
  }));
  for (const QString &part : alsoTick) {
    auto *box = shown->findChild<QCheckBox *>(QStringLiteral("exportPart_") + part);
    ASSERT_NE(box, nullptr) << part.toStdString();
    // A part that is already ticked is left alone, since a click would clear it. The click lands 8
    // pixels from the left edge because a QCheckBox stretched wider than its label ignores clicks
    // in the empty space beyond it, where the centre may lie.
    if (!box->isChecked()) QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    EXPECT_TRUE(box->isChecked()) << part.toStdString();
  }
  QTest::mouseClick(ok, Qt::LeftButton);
}

// The folder's row in the sidebar, right-clicked, and its menu's "Export folder (ZIP)" clicked
// from inside the menu's own event loop.
void exportFolderFromItsRow(AppWorld &w, ShellOnScreen &s, const QString &folderId, const QStringList &alsoTick = {}) {
  FolderTreeView *tree = nullptr;
  int row = -1;
  ASSERT_TRUE(waitFor(w, [&] {
    // The visibility test sits in the inner loop's condition, so a hidden tree contributes no
    // rows. Row and tree are stored together because the row number has meaning only in that
    // tree's model.
    for (FolderTreeView *t : s.shell->findChildren<FolderTreeView *>())
      for (int r = 0; t->isVisible() && r < t->treeModel()->rowCount(); ++r)
        if (const FolderTreeRow *found = t->treeModel()->rowAt(r); found && found->folder.id == folderId) {
          tree = t;
          row = r;
        }
    return tree != nullptr;
  }));
  bool picked = false;
  QTimer poll;
  poll.setInterval(10);
  // The right click below does not get past the open menu until it closes, so the timer has to be
  // connected and started before it. Its slot then runs inside the menu's loop and looks for the
  // popup every 10 ms.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu) return;
    // Stopped before the click, so that the slot does not run again while the chosen entry is
    // being handled.
    poll.stop();
    for (QAction *a : menu->actions())
      if (a->text() == QStringLiteral("Export folder (ZIP)")) {
        picked = true;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
        return;
      }
    // Without the entry, closing the menu ends its loop. The test then fails on picked instead of
    // hanging.
    menu->close();
  });
  poll.start();
  QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, tree->visualRect(tree->model()->index(row, 0)).center());
  ASSERT_TRUE(picked);
  // Answers the kind and parts dialogs and leaves the save dialog to the caller, which may accept
  // or reject it.
  choose(w, QStringLiteral("readable"));
  confirmParts(w, alsoTick);
}

// The result of the wait is dropped because the pointer says the same: it stays null when no
// dialog came, and callers check for that.
QFileDialog *waitForSaveDialog(AppWorld &w) {
  QFileDialog *save = nullptr;
  waitFor(w, [&] { return (save = shownTopLevel<QFileDialog>()) != nullptr; });
  return save;
}

// The whole label text must match, and hidden labels do not count, so a message that has gone from
// view is not found.
bool showsText(QWidget *window, const QString &text) {
  for (QLabel *label : window->findChildren<QLabel *>())
    if (label->isVisible() && label->text() == text) return true;
  return false;
}

// Gives empty bytes when the archive does not open or has no such entry, which looks the same as
// an entry without content.
QByteArray zipEntry(const QString &path, const QString &name) {
  QByteArray bytes;
  int error = 0;
  zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
  if (!archive) return bytes;
  if (zip_file_t *file = zip_fopen(archive, name.toUtf8().constData(), 0)) {
    char buffer[4096];
    // zip_fread returns 0 at the end and -1 on an error, and both end the loop. An entry of 5000
    // bytes needs more than one read, since the buffer takes at most 4096.
    zip_int64_t read = 0;
    while ((read = zip_fread(file, buffer, sizeof buffer)) > 0) bytes.append(buffer, qsizetype(read));
    zip_fclose(file);
  }
  // Releases the archive without writing anything back, which suits one opened for reading.
  zip_discard(archive);
  return bytes;
}

// Lists the names in the archive's own order; an archive that does not open gives an empty list.
QStringList zipEntries(const QString &path) {
  QStringList names;
  int error = 0;
  zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
  if (!archive) return names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
    names << QString::fromUtf8(zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS));
  zip_discard(archive);
  return names;
}

// A picture of two halves in two colours, as the renderer's answer.
QByteArray exportTestPng(QColor left, QColor right) {
  QImage image(240, 120, QImage::Format_RGB32);
  image.fill(left);
  // Columns 0 to 119 keep the left colour and 120 to 239 get the right one. A sample at a quarter
  // of the width (60) or at three quarters (180) therefore lies well inside one half, away from
  // the blurred edge that scaling could cause.
  for (int y = 0; y < image.height(); ++y)
    for (int x = image.width() / 2; x < image.width(); ++x) image.setPixelColor(x, y, right);
  return pngBytes(image);
}

// The home window of a signed-in user, in English, with a note of the blocks `children` open.
std::unique_ptr<ShellOnScreen> windowWithOpenNote(AppWorld &w, const QString &title, const Json &children) {
  // Callers declare the world before the window they get back, so the window is destroyed first.
  const QString ann = w.signIn();
  w.start();
  auto s = std::make_unique<ShellOnScreen>(w, ann, QSize(1400, 900));
  new LocalizationScope(LocaleId(QStringLiteral("en")), s->shell.get());
  ShellController &ctl = s->controller();
  const NoteMeta note = await(ctl.repo().createNote(std::nullopt, title));
  await(ctl.repo().notes()->updateNote(note.id, Json{{"document", {{"type", "page"}, {"children", children}}}},
                                       QStringLiteral("doc"), title));
  await(ctl.selectFolder(std::nullopt, true));
  // The note is fetched again because the copy from createNote dates from before the document was
  // stored. It was created without a folder, so the selection goes to no folder first.
  await(ctl.selectNote(await(ctl.repo().notes()->fetchNotesByIds({note.id})).first()));
  return s;
}

// The account menu's "Export", its "This note" and `format`, each clicked; then the save dialog
// answered with `target`. False when the file did not come.
bool exportOpenNote(AppWorld &w, ShellOnScreen &s, const QString &format, const QString &target) {
  auto *button = s.shell->findChild<QToolButton *>(QStringLiteral("accountMenu"));
  if (!button) return false;
  QTest::mouseClick(button, Qt::LeftButton);
  // The menu is walked one level at a time: clicking grp_data has to bring up the popup that holds
  // export. Entries are matched by their data value and not their text, so the language plays no
  // part. Both pointers start at null for each level, so an entry of the previous level cannot be
  // reused.
  for (const QString &value : {QStringLiteral("grp_data"), QStringLiteral("export")}) {
    QMenu *menu = nullptr;
    QAction *action = nullptr;
    if (!waitFor(w, [&] {
          menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
          for (QAction *a : menu ? menu->actions() : QList<QAction *>())
            if (a->data().toString() == value) action = a;
          return action != nullptr;
        })) {
      ADD_FAILURE() << "no menu entry " << value.toStdString();
      return false;
    }
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
  }
  choose(w, QStringLiteral("note"));
  choose(w, format);
  QFileDialog *save = waitForSaveDialog(w);
  if (!save) {
    ADD_FAILURE() << "no save dialog";
    return false;
  }
  if (!shell_on_screen::typeFileName(*save, target)) return false;
  // The dialog must be gone as well as the file present, otherwise a following export could pick
  // up this dialog as its own.
  if (waitFor(w, [&] { return QFile::exists(target) && shownTopLevel<QFileDialog>() == nullptr; })) return true;
  QStringList shown;
  // The visible labels go into the failure text, since a message from the app about a failed
  // export would be among them.
  for (QLabel *label : s.shell->findChildren<QLabel *>())
    if (label->isVisible()) shown << label->text();
  ADD_FAILURE() << "not saved; the window shows: " << shown.join(QLatin1Char('|')).toStdString();
  return false;
}

// A file that cannot be opened gives an empty string, so a check that expects some text fails on
// it.
QString fileText(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The pictures of a PDF file as pdfimages writes them out.
QList<QImage> pdfFileImages(const QString &pdf) {
  // The folder and its files are removed on return; the images are loaded into memory before that.
  QTemporaryDir folder;
  QProcess tool;
  tool.start(QStandardPaths::findExecutable(QStringLiteral("pdfimages")), {QStringLiteral("-png"), pdf, folder.filePath(QStringLiteral("img"))});
  tool.waitForFinished(30000);
  QList<QImage> images;
  // pdfimages numbers its files (img-000.png, img-001.png), so sorting by name keeps the order in
  // which it found the pictures.
  for (const QString &file : QDir(folder.path()).entryList({QStringLiteral("img-*.png")}, QDir::Files, QDir::Name))
    images << QImage(folder.filePath(file));
  return images;
}

QString pdfFileText(const QString &pdf) {
  QProcess tool;
  // The "-" makes pdftotext write to standard output, where it is read after the tool has
  // finished.
  tool.start(QStandardPaths::findExecutable(QStringLiteral("pdftotext")), {pdf, QStringLiteral("-")});
  tool.waitForFinished(30000);
  return QString::fromUtf8(tool.readAllStandardOutput());
}

// Allows for small colour shifts on the way through a PDF. Each channel may differ by at most 23:
// orange (255,152,0) matches (240,160,10), with differences of 15, 8 and 10, but not (231,152,0),
// which is 24 off in red. Alpha is not compared.
bool nearColor(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 && std::abs(a.blue() - b.blue()) < 24;
}

TEST(HomeWindowExport, AFolderRowsZipAsksWhereToSaveItAndSaysSoAndACancelledSaveSavesNothing) {
  AppWorld w;
  const QString ann = w.signIn();
  w.start();
  QTemporaryDir files;
  auto s = std::make_unique<ShellOnScreen>(w, ann, QSize(1400, 900));
  new LocalizationScope(LocaleId(QStringLiteral("en")), s->shell.get());
  ShellRepo &repo = s->controller().repo();
  const Folder work = await(repo.createFolder(QStringLiteral("Work"), std::nullopt));
  // 500 times "é" is 1000 bytes in UTF-8, far over the 255 bytes checked below. Two notes share
  // this title, so their shortened names must also be kept apart.
  const QString longTitle = QString(500, QChar(u'é'));
  for (const QString &title : {QStringLiteral("Plans"), longTitle, longTitle}) {
    const NoteMeta note = await(repo.createNote(work.id, title));
    await(repo.notes()->updateNote(note.id, Json::parse(R"({"document":{"type":"page","children":[
        {"type":"paragraph","data":{"delta":[{"insert":"kept"}]}}]}})"), QStringLiteral("doc"), QStringLiteral("kept")));
  }
  // The folder was made straight through the repo, so the sidebar is refreshed before its row is
  // looked for.
  await(s->controller().refreshSidebar());

  // Cancelled: no file, and no word of success.
  exportFolderFromItsRow(w, *s, work.id);
  QFileDialog *save = waitForSaveDialog(w);
  ASSERT_NE(save, nullptr) << "the archive's place is asked for";
  // The suggested name comes from the folder; the part after the last slash is compared, so the
  // directory does not matter.
  EXPECT_EQ(save->selectedFiles().value(0).section(QLatin1Char('/'), -1), QStringLiteral("Work.zip"));
  save->reject();
  // The cancelled dialog has to be gone before the second export, whose wait takes any visible
  // file dialog.
  ASSERT_TRUE(waitFor(w, [] { return shownTopLevel<QFileDialog>() == nullptr; }));
  s->frame();
  EXPECT_FALSE(showsText(s->shell.get(), QStringLiteral("Saved: Work.zip")));

  // Saved where the person says; the window says so.
  exportFolderFromItsRow(w, *s, work.id);
  save = waitForSaveDialog(w);
  ASSERT_NE(save, nullptr);
  const QString target = files.filePath(QStringLiteral("work.zip"));
  ASSERT_TRUE(shell_on_screen::typeFileName(*save, target));
  ASSERT_TRUE(waitFor(w, [&] { return QFile::exists(target); }));
  // The message names the suggested Work.zip, not the work.zip that was typed.
  EXPECT_TRUE(waitFor(w, [&] { return showsText(s->shell.get(), QStringLiteral("Saved: Work.zip")); }));
  const QStringList entries = zipEntries(target);
  EXPECT_TRUE(entries.contains(QStringLiteral("Plans.md"))) << entries.join(QLatin1Char('\n')).toStdString();
  // Three notes with two files each make 6. Had the equal titles clashed under one name, there
  // would be fewer.
  EXPECT_EQ(entries.size(), 6) << "two files for each of the three notes: " << entries.join(QLatin1Char('\n')).toStdString();
  // The length counts UTF-8 bytes, not characters: "é" takes two, so at most 127 of them fit in
  // 255.
  for (const QString &entry : entries) EXPECT_LE(entry.toUtf8().size(), 255) << entry.toStdString();
}

// The exporter of every run is made with the settings as they are then and with the diagram's
// picture: a heading colour set in the settings and a diagram reach the folder's readable ZIP.
TEST(HomeWindowExport, AFolderZipCarriesTheHeadingColoursOfTheSettingsAndDiagramsAsTheRendererDrawsThem) {
  AppWorld w;
  const QString ann = w.signIn();
  w.start();
  QTemporaryDir files;
  auto s = std::make_unique<ShellOnScreen>(w, ann, QSize(1400, 900));
  new LocalizationScope(LocaleId(QStringLiteral("en")), s->shell.get());
  ShellRepo &repo = s->controller().repo();
  const Folder work = await(repo.createFolder(QStringLiteral("Work"), std::nullopt));
  const NoteMeta note = await(repo.createNote(work.id, QStringLiteral("Plans")));
  // The block carries a stored drawing whose mermaid_svg_code equals its current source. The
  // export thus has a matching drawing at hand and must still use the renderer's picture.
  await(repo.notes()->updateNote(note.id, Json::parse(R"({"document":{"type":"page","children":[
      {"type":"heading","data":{"level":1,"delta":[{"insert":"Goals"}]}},
      {"type":"code","data":{"language":"mermaid","delta":[{"insert":"graph TD; A-->B"}],"mermaid_svg_code":"graph TD; A-->B",
       "mermaid_svg":"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\"><rect width=\"20\" height=\"10\"/></svg>"}}]}})"),
                                 QStringLiteral("doc"), QStringLiteral("Goals")));
  await(s->controller().refreshSidebar());
  // The backend's renderer draws the diagram.
  const QByteArray drawn = exportTestPng(Qt::darkGreen, Qt::darkGreen);
  // Despite its name, failRoute serves here to give a fixed answer: status 200 with the picture in
  // base64.
  w.backend.failRoute("POST", QStringLiteral("/functions/v1/mermaid-render"), 200,
                      Json{{"png", drawn.toBase64().toStdString()}});
  // Set after the window was built: the export reads the settings of the moment.
  AppSettings &settings = s->controller().settings();
  HeadingStyle level1;
  // The value is ARGB: FF is the alpha, and 3F, 51 and E0 are 63, 81 and 224, the rgb(63,81,224)
  // expected in the page.
  level1.color = 0xFF3F51E0u;
  HeadingStyle level2;
  level2.size = 22;
  settings.setHeadingStyles(settings.values().headingStyles.withLevel(1, level1).withLevel(2, level2));

  // The html part is ticked as well because the checks need Plans.html beside Plans.md.
  exportFolderFromItsRow(w, *s, work.id, {QStringLiteral("html")});
  QFileDialog *save = waitForSaveDialog(w);
  ASSERT_NE(save, nullptr);
  const QString target = files.filePath(QStringLiteral("work.zip"));
  ASSERT_TRUE(shell_on_screen::typeFileName(*save, target));
  ASSERT_TRUE(waitFor(w, [&] { return QFile::exists(target); }));
  // A file can exist before its last byte is written, so the message of success is awaited before
  // the archive is read.
  ASSERT_TRUE(waitFor(w, [&] { return showsText(s->shell.get(), QStringLiteral("Saved: Work.zip")); }));

  const QStringList entries = zipEntries(target);
  const QString page = QString::fromUtf8(zipEntry(target, QStringLiteral("Plans.html")));
  // The closing style tag is part of the expected text, so the h1 colour must be the last rule of
  // the style sheet.
  EXPECT_TRUE(page.contains(QLatin1String("h1{color:rgb(63,81,224);}</style>"))) << page.toStdString();
  EXPECT_FALSE(page.contains(QLatin1String("h2{color"))) << "a style with only a size adds no colour";
  QString picture;
  // The part of the name between the prefix and the extension is left open; the name found here is
  // then used to look up the picture and its link.
  for (const QString &entry : entries)
    if (entry.startsWith(QLatin1String("attachments/diagram-")) && entry.endsWith(QLatin1String(".png"))) picture = entry;
  ASSERT_FALSE(picture.isEmpty()) << entries.join(QLatin1Char('\n')).toStdString();
  // Compares bytes, so the picture must go into the archive without being encoded again.
  EXPECT_EQ(zipEntry(target, picture), drawn) << "the renderer's picture, not the stored drawing";
  EXPECT_TRUE(page.contains(QStringLiteral("<img src=\"") + picture + QLatin1Char('"'))) << page.toStdString();
  EXPECT_FALSE(page.contains(QLatin1String("graph TD")));
  const QString markdown = QString::fromUtf8(zipEntry(target, QStringLiteral("Plans.md")));
  EXPECT_TRUE(markdown.contains(QLatin1String("```mermaid\ngraph TD; A-->B\n```"))) << markdown.toStdString();
  EXPECT_FALSE(markdown.contains(QLatin1String("diagram-"))) << markdown.toStdString();
}


// What the editor shows of a diagram is what every export of the open note shows: the PDF and the
// page carry the renderer's picture (the stored drawing, which the toolkit draws without its labels
// and arrows, does not stand in), Markdown keeps the source; without a picture the code is printed.
TEST(HomeWindowExport, ADiagramLeavesEveryExportAsTheEditorShowsItAndMarkdownKeepsItsSource) {
  AppWorld w;
  QTemporaryDir files;
  // The drawing stored with the block, as the renderer makes it: its label is HTML, its arrow a
  // marker, its line style a style-sheet rule.
  const std::string stored =
      R"svg(<svg id="d" xmlns="http://www.w3.org/2000/svg" viewBox="0 0 120 160" width="120" height="160">)svg"
      R"svg(<style>#d .flowchart-link{stroke:#333;fill:none;}#d .node rect{fill:#ECECFF;stroke:#9370DB;}</style>)svg"
      R"svg(<marker id="d-end" viewBox="0 0 10 10" refX="5" refY="5" markerWidth="8" markerHeight="8" orient="auto">)svg"
      R"svg(<path d="M 0 0 L 10 5 L 0 10 z"/></marker>)svg"
      R"svg(<path class="flowchart-link" d="M60,40L60,110" marker-end="url(#d-end)"/>)svg"
      R"svg(<g class="node"><rect x="10" y="0" width="100" height="40"/><foreignObject width="100" height="40">)svg"
      R"svg(<div xmlns="http://www.w3.org/1999/xhtml">Start</div></foreignObject></g>)svg"
      R"svg(<g class="node"><rect x="10" y="115" width="100" height="40"/></g></svg>)svg";
  // "Eind" occurs in the source but not in the stored drawing, whose second box has no label.
  // Finding it in an exported PDF or page therefore means that the code was printed.
  const QString source = QStringLiteral("graph TD\n  A[Start] --> B[Eind]");
  const QByteArray drawn = exportTestPng(Qt::darkGreen, QColor(0xFF, 0x98, 0x00));
  // The backend's renderer draws it, for the editor as for the exports.
  w.backend.failRoute("POST", QStringLiteral("/functions/v1/mermaid-render"), 200,
                      Json{{"png", drawn.toBase64().toStdString()}, {"svg", stored}});
  const auto s = windowWithOpenNote(
      w, QStringLiteral("Plans"),
      Json::array({Json{{"type", "paragraph"}, {"data", {{"delta", Json::array({Json{{"insert", "Flow"}}})}}}},
                   Json{{"type", "code"},
                        {"data", {{"language", "mermaid"}, {"delta", Json::array({Json{{"insert", toStd(source)}}})},
                                  {"mermaid_svg", stored}, {"mermaid_svg_code", toStd(source)}}}}}));

  const QString fence = QStringLiteral("```mermaid\n") + source + QStringLiteral("\n```");
  struct Case {
    // The format serves three times: as the value of the choice dialog's row, as the extension of
    // the target file and in the trace of a failure.
    const char *format;
    bool drawing;  // the renderer answers with its picture
    std::function<void(const QString &file)> check;
  };
  // The first case must be one with a drawing, because the first run also checks the picture in
  // the editor.
  const Case cases[] = {
      {"pdf", true,
       [&](const QString &file) {
         const QList<QImage> images = pdfFileImages(file);
         ASSERT_EQ(images.size(), 1);
         const QImage &image = images.first();
         // The picture may be scaled in the PDF, so the samples are taken at fractions of its
         // size, one in each half, and compared with some tolerance.
         EXPECT_TRUE(nearColor(image.pixelColor(image.width() / 4, image.height() / 2), Qt::darkGreen) &&
                     nearColor(image.pixelColor(image.width() * 3 / 4, image.height() / 2), QColor(0xFF, 0x98, 0x00)))
             << "the renderer's picture is on the page";
         EXPECT_FALSE(pdfFileText(file).contains(QLatin1String("Eind"))) << "the picture stands for the code";
       }},
      {"html", true,
       [&](const QString &file) {
         const QString page = fileText(file);
         // The page of a single note holds its picture inline as a data address, where the
         // folder's ZIP links to a file under attachments. Decoding it must give back the
         // renderer's exact bytes.
         const QRegularExpressionMatch m =
             QRegularExpression(QStringLiteral("<img src=\"data:image/png;base64,([A-Za-z0-9+/=]+)\"")).match(page);
         ASSERT_TRUE(m.hasMatch()) << page.toStdString();
         EXPECT_EQ(QByteArray::fromBase64(m.captured(1).toLatin1()), drawn);
         EXPECT_FALSE(page.contains(QLatin1String("Eind"))) << page.toStdString();
       }},
      {"md", true,
       [&](const QString &file) {
         const QString text = fileText(file);
         EXPECT_TRUE(text.contains(fence)) << text.toStdString();
         EXPECT_FALSE(text.contains(QLatin1String("!["))) << text.toStdString();
       }},
      {"pdf", false,
       [&](const QString &file) {
         EXPECT_TRUE(pdfFileImages(file).isEmpty());
         const QString text = pdfFileText(file);
         EXPECT_TRUE(text.contains(QLatin1String("A[Start] --> B[Eind]"))) << text.toStdString();
       }},
      {"html", false,
       [&](const QString &file) {
         const QString page = fileText(file);
         EXPECT_FALSE(page.contains(QLatin1String("<img"))) << page.toStdString();
         // The arrow's ">" is expected in its escaped form, as the code is now text within HTML.
         EXPECT_TRUE(page.contains(QLatin1String("A[Start] --&gt; B[Eind]"))) << page.toStdString();
       }},
  };
  int run = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.format) + (c.drawing ? " with the renderer's picture" : " without a picture"));
    // Clears the answer set for the previous case, so that a picture from that run cannot reach a
    // case that must do without one.
    w.backend.clearFaults();
    if (c.drawing)
      w.backend.failRoute("POST", QStringLiteral("/functions/v1/mermaid-render"), 200,
                          Json{{"png", drawn.toBase64().toStdString()}, {"svg", stored}});
    else
      w.backend.failRoute("POST", QStringLiteral("/functions/v1/mermaid-render"), 501);
    if (run == 0) {
      // The editor shows the renderer's picture of the diagram.
      EditorPage *page = nullptr;
      BlockView *view = nullptr;
      ASSERT_TRUE(waitFor(w, [&] {
        page = s->activePage();
        // Path{1} is the second block: the paragraph is at 0 and the diagram at 1. The page, its
        // state and the view can each be missing while the note is loading, so every link is
        // checked and the wait goes on until the diagram is shown.
        const NodePtr node = page && page->editorState() ? page->editorState()->getNodeAtPath(Path{1}) : nullptr;
        view = node ? page->editorState()->renderer()->viewRegistry().viewOf(*node) : nullptr;
        auto *diagram = dynamic_cast<MermaidCodeBlockWidget *>(view);
        return diagram && diagram->diagramShown();
      }));
      s->shoot(QStringLiteral("diagram_in_the_editor"));
    }
    // run goes up here, after the editor check that needs it to be 0. The targets become
    // Plans0.pdf, Plans1.html and so on, so a file left by an earlier case cannot satisfy the wait
    // for this one.
    const QString target = files.filePath(QStringLiteral("Plans%1.").arg(run++) + QString::fromLatin1(c.format));
    ASSERT_TRUE(exportOpenNote(w, *s, QString::fromLatin1(c.format), target));
    // An ASSERT that fails inside a check leaves that check alone, so the remaining formats are
    // still tried.
    c.check(target);
  }
}

// The page of the open note links only to web and mail addresses, notes and relative addresses.
TEST(HomeWindowExport, AnHtmlExportLeavesScriptAndFileLinksAsText) {
  AppWorld w;
  QTemporaryDir files;
  // Each pair holds an address and whether it must remain a link. The second script address begins
  // with blanks and has mixed case, so its scheme must be recognised in that form too.
  const std::pair<const char *, bool> links[] = {
      {"https://example.nl/", true},        {"mailto:ann@example.nl", true},  {"#part", true},
      {"javascript:alert(1)", false},       {" \tJavaScript:alert(1)", false}, {"data:text/html,<script>x</script>", false},
      {"vbscript:x", false},                {"file:///etc/passwd", false},
  };
  Json runs = Json::array();
  // The runs are named link0 to link7, which ties each text in the page to its address in the
  // table. The space at the end is part of the run's text and so also of the expected link text.
  for (size_t i = 0; i < std::size(links); ++i)
    runs.push_back(Json{{"insert", "link" + std::to_string(i) + " "}, {"attributes", {{"href", links[i].first}}}});
  const auto s = windowWithOpenNote(w, QStringLiteral("Links"), Json::array({Json{{"type", "paragraph"}, {"data", {{"delta", runs}}}}}));
  // The export works on the open note, so its page must be there before the menu is used.
  ASSERT_TRUE(waitFor(w, [&] { return s->activePage() != nullptr; }));

  const QString target = files.filePath(QStringLiteral("Links.html"));
  ASSERT_TRUE(exportOpenNote(w, *s, QStringLiteral("html"), target));
  const QString page = fileText(target);
  QList<QPair<QString, QString>> expected;
  for (size_t i = 0; i < std::size(links); ++i) {
    EXPECT_TRUE(page.contains(QStringLiteral("link%1 ").arg(i))) << "every text stays";
    // Just the addresses marked true are expected, in the order of the table: link0, link1 and
    // link2.
    if (links[i].second) expected.append({QStringLiteral("link%1 ").arg(i), QString::fromUtf8(links[i].first)});
  }
  // Comparing whole lists catches a missing link, an extra one, a changed address and a wrong
  // order alike.
  EXPECT_EQ(pageLinks(page), expected) << page.toStdString();
}

}  // namespace export_window_test
