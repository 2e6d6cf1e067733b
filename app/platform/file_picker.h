#pragma once
// Picking files to open, in place of the platform's file picker. The desktop form shows an open
// dialog and reads each chosen file on a worker; tests answer with files of their own.
#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

struct PickedFile {
  QString name;
  QString path;
  // The file's contents; none when they could not be read (the caller skips such a file).
  std::optional<QByteArray> bytes;
};

class FilePicker {
 public:
  virtual ~FilePicker() = default;
  // Lets the user choose files (several when `multiple`) with their contents, offering the files
  // with one of the `extensions` (without the dot; all files when empty); none when the picker was
  // cancelled. A picker that cannot be shown throws.
  virtual QCoro::Task<std::optional<QList<PickedFile>>> pickFiles(QWidget *parent, bool multiple,
                                                                  QStringList extensions) = 0;
  // One file with one of the extensions (without the dot), its contents left unread (a backup may
  // be large); none when cancelled. By default the first file that pickFiles gives.
  virtual QCoro::Task<std::optional<PickedFile>> pickPath(QWidget *parent, QStringList extensions);
  // Like pickFiles, but the files' contents are left unread, for a caller that reads them piece by
  // piece from their paths (an export of several gigabytes). By default what pickFiles gives.
  virtual QCoro::Task<std::optional<QList<PickedFile>>> pickFilesUnread(QWidget *parent, bool multiple,
                                                                        QStringList extensions);
};

class FileDialogFolder;

// An open dialog over `parent`'s window, starting in `folder`'s current folder (the home folder
// without one).
class DialogFilePicker final : public FilePicker {
 public:
  explicit DialogFilePicker(const FileDialogFolder *folder = nullptr) : _folder(folder) {}
  QCoro::Task<std::optional<QList<PickedFile>>> pickFiles(QWidget *parent, bool multiple,
                                                          QStringList extensions) override;
  QCoro::Task<std::optional<PickedFile>> pickPath(QWidget *parent, QStringList extensions) override;
  QCoro::Task<std::optional<QList<PickedFile>>> pickFilesUnread(QWidget *parent, bool multiple,
                                                                QStringList extensions) override;

 private:
  const FileDialogFolder *_folder;
};
