/*
 * Checks the remembered folder at each query.
 */
#include "app/platform/file_dialog_folder.h"

#include <QDir>
#include <QFileInfo>
#include <utility>

FileDialogFolder::FileDialogFolder(QString home) : _home(std::move(home)) {}

QString FileDialogFolder::current() const {
  if (!_lastSaved.isEmpty() && QFileInfo(_lastSaved).isDir()) return _lastSaved;
  return _home;
}

void FileDialogFolder::savedAt(const QString &filePath) {
  const QFileInfo file(filePath);
  // A relative path would resolve against the working directory, so it leaves the remembered
  // folder unchanged.
  if (!file.isAbsolute()) return;
  _lastSaved = file.absolutePath();
}
