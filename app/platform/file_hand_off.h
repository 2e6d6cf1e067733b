#pragma once
// Handing a finished file to the user in place of a share sheet. On the desktop the user picks
// where to keep it in a save dialog.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

class FileHandOff {
 public:
  virtual ~FileHandOff() = default;
  // Offers the file at `path` (its type `mimeType`); true when the user kept it, false when the
  // offer was declined. Failures to copy the file are thrown.
  virtual QCoro::Task<bool> handOff(QString path, QString mimeType) = 0;
};

class FileDialogFolder;

// A save dialog over `parent` with the file's name, starting in `folder`'s current folder (the home
// folder without one), which then follows where it was saved; the chosen target is replaced by a
// copy of the file.
class SaveDialogFileHandOff final : public FileHandOff {
 public:
  explicit SaveDialogFileHandOff(QWidget *parent = nullptr, FileDialogFolder *folder = nullptr)
      : _parent(parent), _folder(folder) {}
  QCoro::Task<bool> handOff(QString path, QString mimeType) override;

 private:
  QPointer<QWidget> _parent;
  FileDialogFolder *_folder;
};
