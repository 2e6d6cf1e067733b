#include "app/platform/file_hand_off.h"

#include "app/platform/file_dialog_folder.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <qcoro/qcorosignal.h>
#include <stdexcept>

QCoro::Task<bool> SaveDialogFileHandOff::handOff(QString path, QString mimeType) {
  // Deleted only once its answer is read: the wait below resumes through a queued call, after a
  // dialog that deletes itself on closing would already be gone, and the file would never be saved.
  auto *dialog = new QFileDialog(_parent);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setDirectory(_folder ? _folder->current() : QDir::homePath());
  dialog->selectFile(QFileInfo(path).fileName());
  const QString type = mimeType.section(QLatin1Char(';'), 0, 0).trimmed();
  if (!type.isEmpty()) dialog->setMimeTypeFilters({type, QStringLiteral("application/octet-stream")});
  QPointer<QFileDialog> guard(dialog);
  dialog->open();
  const int result = co_await qCoro(dialog, &QFileDialog::finished);
  if (!guard) co_return false;
  const QStringList chosen = guard->selectedFiles();
  guard->deleteLater();
  if (result != QDialog::Accepted) co_return false;
  if (chosen.isEmpty()) co_return false;
  const QString target = chosen.first();
  if (QFileInfo(target).absoluteFilePath() != QFileInfo(path).absoluteFilePath()) {
    if (QFile::exists(target) && !QFile::remove(target))
      throw std::runtime_error("Kan het bestand niet vervangen: " + target.toStdString());
    if (!QFile::copy(path, target)) throw std::runtime_error("Kan het bestand niet bewaren: " + target.toStdString());
  }
  if (_folder) _folder->savedAt(target);
  co_return true;
}
