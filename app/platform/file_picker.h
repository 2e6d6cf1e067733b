#pragma once
// The platform's file picker for files to open, with their contents read.
#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

class QWidget;

struct PickedFile {
  QString name;                     // the file's name without its folder
  std::optional<QByteArray> bytes;  // none when the file could not be read
};

class FilePicker {
 public:
  virtual ~FilePicker() = default;
  // Several files with one of `extensions` (without dots); none when cancelled.
  virtual QCoro::Task<std::optional<QList<PickedFile>>> pickFiles(QStringList extensions) = 0;
};

// The system's open dialog over a window.
class DialogFilePicker final : public FilePicker {
 public:
  explicit DialogFilePicker(QWidget *window) : _window(window) {}
  QCoro::Task<std::optional<QList<PickedFile>>> pickFiles(QStringList extensions) override;

 private:
  QPointer<QWidget> _window;
};
