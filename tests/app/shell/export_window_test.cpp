// A folder row's "Export folder (ZIP)" in the running home window, used as a person does: the
// row's menu, the kind of export, the parts, and the save dialog that asks where the archive goes.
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
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/data/notes_repo.h"
#include "app/settings/app_settings.h"
#include "app/l10n/localization_scope.h"
#include "app/shell/shell_repo.h"
#include "app/shell/sidebar/folder_tree_view.h"
#include "engine/l10n/locale_id.h"
#include "tests/app/shell/shell_on_screen.h"

namespace export_window_test {

using shell_on_screen::settleUntil;
using shell_on_screen::ShellOnScreen;

bool waitFor(AppWorld &w, const std::function<bool()> &done) {
  return settleUntil([&] {
    w.clock.advance(1);
    return done();
  });
}

template <typename T>
T *shownTopLevel(const QString &objectName = QString()) {
  for (QWidget *top : QApplication::topLevelWidgets())
    if (auto *found = qobject_cast<T *>(top); found && found->isVisible() && (objectName.isEmpty() || top->objectName() == objectName))
      return found;
  return nullptr;
}

// The entry of the export's choice dialog whose value is `value`, clicked.
void choose(AppWorld &w, const QString &value) {
  QListWidget *list = nullptr;
  QListWidgetItem *item = nullptr;
  ASSERT_TRUE(waitFor(w, [&] {
    QDialog *dialog = shownTopLevel<QDialog>(QStringLiteral("exportDialog"));
    list = dialog ? dialog->findChild<QListWidget *>(QStringLiteral("exportChoices")) : nullptr;
    for (int i = 0; list && i < list->count(); ++i)
      if (list->item(i)->data(Qt::UserRole).toString() == value) item = list->item(i);
    return item != nullptr;
  })) << value.toStdString();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

// The parts dialog confirmed with what it has ticked, after ticking the parts in `alsoTick`.
void confirmParts(AppWorld &w, const QStringList &alsoTick = {}) {
  QDialog *shown = nullptr;
  QPushButton *ok = nullptr;
  ASSERT_TRUE(waitFor(w, [&] {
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
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu) return;
    poll.stop();
    for (QAction *a : menu->actions())
      if (a->text() == QStringLiteral("Export folder (ZIP)")) {
        picked = true;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
        return;
      }
    menu->close();
  });
  poll.start();
  QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, tree->visualRect(tree->model()->index(row, 0)).center());
  ASSERT_TRUE(picked);
  choose(w, QStringLiteral("readable"));
  confirmParts(w, alsoTick);
}

QFileDialog *waitForSaveDialog(AppWorld &w) {
  QFileDialog *save = nullptr;
  waitFor(w, [&] { return (save = shownTopLevel<QFileDialog>()) != nullptr; });
  return save;
}

bool showsText(QWidget *window, const QString &text) {
  for (QLabel *label : window->findChildren<QLabel *>())
    if (label->isVisible() && label->text() == text) return true;
  return false;
}

QByteArray zipEntry(const QString &path, const QString &name) {
  QByteArray bytes;
  int error = 0;
  zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
  if (!archive) return bytes;
  if (zip_file_t *file = zip_fopen(archive, name.toUtf8().constData(), 0)) {
    char buffer[4096];
    zip_int64_t read = 0;
    while ((read = zip_fread(file, buffer, sizeof buffer)) > 0) bytes.append(buffer, qsizetype(read));
    zip_fclose(file);
  }
  zip_discard(archive);
  return bytes;
}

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

TEST(HomeWindowExport, AFolderRowsZipAsksWhereToSaveItAndSaysSoAndACancelledSaveSavesNothing) {
  AppWorld w;
  const QString ann = w.signIn();
  w.start();
  QTemporaryDir files;
  auto s = std::make_unique<ShellOnScreen>(w, ann, QSize(1400, 900));
  new LocalizationScope(LocaleId(QStringLiteral("en")), s->shell.get());
  ShellRepo &repo = s->controller().repo();
  const Folder work = await(repo.createFolder(QStringLiteral("Work"), std::nullopt));
  const QString longTitle = QString(500, QChar(u'é'));
  for (const QString &title : {QStringLiteral("Plans"), longTitle, longTitle}) {
    const NoteMeta note = await(repo.createNote(work.id, title));
    await(repo.notes()->updateNote(note.id, Json::parse(R"({"document":{"type":"page","children":[
        {"type":"paragraph","data":{"delta":[{"insert":"kept"}]}}]}})"), QStringLiteral("doc"), QStringLiteral("kept")));
  }
  await(s->controller().refreshSidebar());

  // Cancelled: no file, and no word of success.
  exportFolderFromItsRow(w, *s, work.id);
  QFileDialog *save = waitForSaveDialog(w);
  ASSERT_NE(save, nullptr) << "the archive's place is asked for";
  EXPECT_EQ(save->selectedFiles().value(0).section(QLatin1Char('/'), -1), QStringLiteral("Work.zip"));
  save->reject();
  ASSERT_TRUE(waitFor(w, [] { return shownTopLevel<QFileDialog>() == nullptr; }));
  s->frame();
  EXPECT_FALSE(showsText(s->shell.get(), QStringLiteral("Saved: Work.zip")));

  // Saved where the person says; the window says so.
  exportFolderFromItsRow(w, *s, work.id);
  save = waitForSaveDialog(w);
  ASSERT_NE(save, nullptr);
  const QString target = files.filePath(QStringLiteral("work.zip"));
  auto *name = save->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(name, nullptr);
  name->setFocus();
  name->selectAll();
  QTest::keyClicks(name, target);
  QTest::keyClick(name, Qt::Key_Return);
  ASSERT_TRUE(waitFor(w, [&] { return QFile::exists(target); }));
  EXPECT_TRUE(waitFor(w, [&] { return showsText(s->shell.get(), QStringLiteral("Saved: Work.zip")); }));
  const QStringList entries = zipEntries(target);
  EXPECT_TRUE(entries.contains(QStringLiteral("Plans.md"))) << entries.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(entries.size(), 6) << "two files for each of the three notes: " << entries.join(QLatin1Char('\n')).toStdString();
  for (const QString &entry : entries) EXPECT_LE(entry.toUtf8().size(), 255) << entry.toStdString();
}

// The exporter of every run is made with the settings as they are then and with the diagram's
// picture: a heading colour set in the settings and a diagram reach the folder's readable ZIP.
TEST(HomeWindowExport, AFolderZipCarriesTheHeadingColoursOfTheSettingsAndDiagramsAsPictures) {
  AppWorld w;
  const QString ann = w.signIn();
  w.start();
  QTemporaryDir files;
  auto s = std::make_unique<ShellOnScreen>(w, ann, QSize(1400, 900));
  new LocalizationScope(LocaleId(QStringLiteral("en")), s->shell.get());
  ShellRepo &repo = s->controller().repo();
  const Folder work = await(repo.createFolder(QStringLiteral("Work"), std::nullopt));
  const NoteMeta note = await(repo.createNote(work.id, QStringLiteral("Plans")));
  await(repo.notes()->updateNote(note.id, Json::parse(R"({"document":{"type":"page","children":[
      {"type":"heading","data":{"level":1,"delta":[{"insert":"Goals"}]}},
      {"type":"code","data":{"language":"mermaid","delta":[{"insert":"graph TD; A-->B"}],"mermaid_svg_code":"graph TD; A-->B",
       "mermaid_svg":"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\"><rect width=\"20\" height=\"10\"/></svg>"}}]}})"),
                                 QStringLiteral("doc"), QStringLiteral("Goals")));
  await(s->controller().refreshSidebar());
  // Set after the window was built: the export reads the settings of the moment.
  AppSettings &settings = s->controller().settings();
  HeadingStyle level1;
  level1.color = 0xFF3F51E0u;
  HeadingStyle level2;
  level2.size = 22;
  settings.setHeadingStyles(settings.values().headingStyles.withLevel(1, level1).withLevel(2, level2));

  exportFolderFromItsRow(w, *s, work.id, {QStringLiteral("html")});
  QFileDialog *save = waitForSaveDialog(w);
  ASSERT_NE(save, nullptr);
  const QString target = files.filePath(QStringLiteral("work.zip"));
  auto *name = save->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(name, nullptr);
  name->setFocus();
  name->selectAll();
  QTest::keyClicks(name, target);
  QTest::keyClick(name, Qt::Key_Return);
  ASSERT_TRUE(waitFor(w, [&] { return QFile::exists(target); }));
  ASSERT_TRUE(waitFor(w, [&] { return showsText(s->shell.get(), QStringLiteral("Saved: Work.zip")); }));

  const QStringList entries = zipEntries(target);
  const QString page = QString::fromUtf8(zipEntry(target, QStringLiteral("Plans.html")));
  EXPECT_TRUE(page.contains(QLatin1String("h1{color:rgb(63,81,224);}</style>"))) << page.toStdString();
  EXPECT_FALSE(page.contains(QLatin1String("h2{color"))) << "a style with only a size adds no colour";
  QString picture;
  for (const QString &entry : entries)
    if (entry.startsWith(QLatin1String("attachments/diagram-")) && entry.endsWith(QLatin1String(".png"))) picture = entry;
  ASSERT_FALSE(picture.isEmpty()) << entries.join(QLatin1Char('\n')).toStdString();
  EXPECT_FALSE(QImage::fromData(zipEntry(target, picture), "PNG").isNull());
  EXPECT_TRUE(page.contains(QStringLiteral("<img src=\"") + picture + QLatin1Char('"'))) << page.toStdString();
  EXPECT_TRUE(QString::fromUtf8(zipEntry(target, QStringLiteral("Plans.md"))).contains(picture));
  EXPECT_FALSE(page.contains(QLatin1String("graph TD")));
}

}  // namespace export_window_test
