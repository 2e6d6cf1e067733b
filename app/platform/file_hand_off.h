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

// A save dialog over `parent`, starting in the documents folder with the file's name; the chosen
// target is replaced by a copy of the file.
class SaveDialogFileHandOff final : public FileHandOff {
 public:
  explicit SaveDialogFileHandOff(QWidget *parent = nullptr) : _parent(parent) {}
  QCoro::Task<bool> handOff(QString path, QString mimeType) override;

 private:
  QPointer<QWidget> _parent;
};
