/*
 * Shows an open dialog and turns the chosen paths into PickedFile values. Every DialogFilePicker
 * method first awaits choosePaths, where an empty list stands for no choice and becomes nullopt.
 * pickFiles then reads the contents on a worker thread, while pickPath and pickFilesUnread return
 * names and paths only. The FilePicker defaults build on pickFiles instead, so a picker that
 * implements just that one method still answers all three.
 */
#include "app/platform/file_picker.h"

#include "app/platform/file_dialog_folder.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

namespace detail_file_picker {
// Reading large files must not hold up the window: the contents are read on a worker.
QList<PickedFile> readAll(const QStringList &paths) {
  QList<PickedFile> files;
  for (const QString &path : paths) {
    PickedFile file{QFileInfo(path).fileName(), path, std::nullopt};
    QFile source(path);
    // A file that cannot be opened stays in the list with bytes unset, whereas an empty file gets
    // an empty array, so the caller can tell the two apart.
    if (source.open(QIODevice::ReadOnly)) file.bytes = source.readAll();
    files << file;
  }
  return files;
}

// The paths a person chose in an open dialog over `parent`'s window, starting in `folder`;
// empty when cancelled.
QCoro::Task<QStringList> choosePaths(QWidget *parent, QFileDialog::FileMode mode, QStringList extensions,
                                     QString folder) {
  // Deleted only after its answer is read: the wait resumes through a queued call.
  auto *dialog = new QFileDialog(parent ? parent->window() : nullptr);
  dialog->setFileMode(mode);
  dialog->setDirectory(folder);
  QStringList patterns;
  for (const QString &extension : extensions) patterns << QStringLiteral("*.") + extension;
  // The extensions "md" and "txt" give the single filter "*.md *.txt"; with no extensions no
  // filter is set and all files show.
  if (!patterns.isEmpty()) dialog->setNameFilter(patterns.join(QLatin1Char(' ')));
  QPointer<QFileDialog> guard(dialog);
  dialog->open();
  const int result = co_await qCoro(dialog, &QFileDialog::finished);
  // The dialog is a child of the window and is destroyed along with it; the guard is null then,
  // and that counts as cancelled.
  if (!guard) co_return QStringList();
  const QStringList chosen = guard->selectedFiles();
  guard->deleteLater();
  // The dialog can still report a selection after being cancelled, so the result code decides, not
  // the list.
  co_return result == QDialog::Accepted ? chosen : QStringList();
}

PickedFile unread(const QString &path) { return PickedFile{QFileInfo(path).fileName(), path, std::nullopt}; }

// Asked anew for each pick, so a dialog follows a save made since the previous one.
QString startFolder(const FileDialogFolder *folder) { return folder ? folder->current() : QDir::homePath(); }

}  // namespace detail_file_picker

QCoro::Task<std::optional<QList<PickedFile>>> DialogFilePicker::pickFiles(QWidget *parent, bool multiple,
                                                                           QStringList extensions) {
  auto choosing = detail_file_picker::choosePaths(
      parent, multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile, std::move(extensions),
      detail_file_picker::startFolder(_folder));
  const QStringList chosen = co_await std::move(choosing);
  if (chosen.isEmpty()) co_return std::nullopt;
  // The worker gets its own copy of the path list and touches no widget.
  co_return co_await QtConcurrent::run(detail_file_picker::readAll, chosen);
}

QCoro::Task<std::optional<QList<PickedFile>>> DialogFilePicker::pickFilesUnread(QWidget *parent, bool multiple,
                                                                                 QStringList extensions) {
  auto choosing = detail_file_picker::choosePaths(
      parent, multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile, std::move(extensions),
      detail_file_picker::startFolder(_folder));
  const QStringList chosen = co_await std::move(choosing);
  if (chosen.isEmpty()) co_return std::nullopt;
  QList<PickedFile> files;
  for (const QString &path : chosen) files << detail_file_picker::unread(path);
  co_return files;
}

QCoro::Task<std::optional<QList<PickedFile>>> FilePicker::pickFilesUnread(QWidget *parent, bool multiple,
                                                                           QStringList extensions) {
  // The contents are read here too when pickFiles reads them; a picker avoids that cost by
  // overriding this method.
  auto picking = pickFiles(parent, multiple, std::move(extensions));
  co_return co_await std::move(picking);
}

QCoro::Task<std::optional<PickedFile>> FilePicker::pickPath(QWidget *parent, QStringList extensions) {
  const std::optional<QList<PickedFile>> files = co_await pickFiles(parent, false, std::move(extensions));
  // Covers both a cancelled picker and one that answers with an empty list, so first() has an
  // element to return.
  if (!files || files->isEmpty()) co_return std::nullopt;
  co_return files->first();
}

QCoro::Task<std::optional<PickedFile>> DialogFilePicker::pickPath(QWidget *parent, QStringList extensions) {
  auto choosing = detail_file_picker::choosePaths(parent, QFileDialog::ExistingFile, std::move(extensions),
                                                  detail_file_picker::startFolder(_folder));
  const QStringList chosen = co_await std::move(choosing);
  if (chosen.isEmpty()) co_return std::nullopt;
  co_return detail_file_picker::unread(chosen.first());
}
