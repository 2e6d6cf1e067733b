#pragma once
// Handing a finished export to the user: the bytes are written to the application's temporary
// folder and offered through the file hand-off.
#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

class FileHandOff;

// Writes the file (replacing one of that name) as a plain file directly in `tempDir` and hands it
// off; true when the user kept it. Write failures are thrown.
QCoro::Task<bool> downloadBytes(FileHandOff &handOff, QString tempDir, QByteArray bytes, QString fileName,
                                QString mimeType);
// The text as UTF-8, with ";charset=utf-8" added to the type.
QCoro::Task<bool> downloadText(FileHandOff &handOff, QString tempDir, QString text, QString fileName, QString mimeType);
// The name reduced to one plain file name: no folders, never "." or "..".
QString plainExportFileName(const QString &fileName);
