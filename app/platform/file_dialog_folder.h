#pragma once
// Where the app's file dialogs open: in the folder a file was last saved into while the app runs,
// else in the home folder; never in the working directory the app happened to be started from.
// One per run, shared by the open and save dialogs.
#include <QString>

class FileDialogFolder {
 public:
  explicit FileDialogFolder(QString home);

  // The folder the next dialog starts in: the last one saved into while it still exists, else home.
  QString current() const;
  // A file was saved at `filePath`: the next dialogs start in its folder.
  void savedAt(const QString &filePath);

 private:
  QString _home;
  QString _lastSaved;
};
