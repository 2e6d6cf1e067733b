#include "app/platform/file_picker.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <qcoro/qcorosignal.h>

QCoro::Task<std::optional<QList<PickedFile>>> DialogFilePicker::pickFiles(QStringList extensions) {
  QStringList patterns;
  for (const QString &extension : extensions) patterns << QStringLiteral("*.") + extension;
  QPointer<QFileDialog> dialog = new QFileDialog(_window ? _window->window() : nullptr);
  dialog->setObjectName(QStringLiteral("filePicker"));
  dialog->setFileMode(QFileDialog::ExistingFiles);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setNameFilter(patterns.join(QLatin1Char(' ')));
  dialog->setWindowModality(Qt::WindowModal);
  dialog->open();
  const int result = co_await qCoro(dialog.data(), &QFileDialog::finished);
  if (!dialog) co_return std::nullopt;
  const QStringList paths = dialog->selectedFiles();
  dialog->deleteLater();
  if (result != QDialog::Accepted) co_return std::nullopt;
  QList<PickedFile> files;
  for (const QString &path : paths) {
    PickedFile file{QFileInfo(path).fileName(), std::nullopt};
    QFile in(path);
    if (in.open(QIODevice::ReadOnly)) file.bytes = in.readAll();
    files.append(std::move(file));
  }
  co_return files;
}
