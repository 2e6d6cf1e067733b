#include "app/platform/file_hand_off.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <qcoro/qcorosignal.h>
#include <stdexcept>

QCoro::Task<bool> SaveDialogFileHandOff::handOff(QString path, QString mimeType) {
  auto *dialog = new QFileDialog(_parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
  dialog->selectFile(QFileInfo(path).fileName());
  const QString type = mimeType.section(QLatin1Char(';'), 0, 0).trimmed();
  if (!type.isEmpty()) dialog->setMimeTypeFilters({type, QStringLiteral("application/octet-stream")});
  QPointer<QFileDialog> guard(dialog);
  dialog->open();
  const int result = co_await qCoro(dialog, &QFileDialog::finished);
  if (result != QDialog::Accepted || !guard) co_return false;
  const QStringList chosen = guard->selectedFiles();
  if (chosen.isEmpty()) co_return false;
  const QString target = chosen.first();
  if (QFileInfo(target).absoluteFilePath() == QFileInfo(path).absoluteFilePath()) co_return true;
  if (QFile::exists(target) && !QFile::remove(target))
    throw std::runtime_error("Kan het bestand niet vervangen: " + target.toStdString());
  if (!QFile::copy(path, target)) throw std::runtime_error("Kan het bestand niet bewaren: " + target.toStdString());
  co_return true;
}
