/*
 * Writes export bytes to a folder and passes the finished file's path to a hand-off object. Text
 * takes the same way once it is UTF-8, and the file name is cut down first so that the path stays
 * directly in that folder.
 */
#include "app/convert/file_export_io.h"

#include <QDir>
#include <QSaveFile>
#include <stdexcept>

#include "app/platform/file_hand_off.h"

QString plainExportFileName(const QString &fileName) {
  QString name = fileName;
  // Both separators count on every platform. "a/b.txt" gives "b.txt", and "a/" gives an empty
  // name, which becomes "export" below.
  const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
  if (slash >= 0) name = name.mid(slash + 1);
  name.remove(QChar(0));
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) name = QStringLiteral("export");
  return name;
}

QCoro::Task<bool> downloadBytes(FileHandOff &handOff, QString tempDir, QByteArray bytes, QString fileName,
                                QString mimeType) {
  if (!QDir().mkpath(tempDir)) throw std::runtime_error("Kan de tijdelijke map niet maken: " + tempDir.toStdString());
  const QString path = QDir(tempDir).filePath(plainExportFileName(fileName));
  QSaveFile file(path);
  // The commit puts the complete file in place, so it must come before the hand-off, which gets
  // only the path.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw std::runtime_error("Kan het bestand niet schrijven: " + path.toStdString());
  co_return co_await handOff.handOff(path, mimeType);
}

QCoro::Task<bool> downloadText(FileHandOff &handOff, QString tempDir, QString text, QString fileName, QString mimeType) {
  co_return co_await downloadBytes(handOff, std::move(tempDir), text.toUtf8(), std::move(fileName),
                                   mimeType + QStringLiteral(";charset=utf-8"));
}
