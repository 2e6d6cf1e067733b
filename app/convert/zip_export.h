#pragma once
// Many notes as one readable ZIP archive that mirrors their folder tree: each note as a Markdown
// file, an HTML page or both, and the attachments once in a top-level "attachments" folder.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <qcoro/qcorotask.h>

#include "engine/infra/json.h"

class ExportService;

struct ExportNote {
  // Folder names from the top of the export down to the note's folder (empty at the top).
  QStringList folderPath;
  QString title;
  // The rich content {"document": …}.
  Json content;
};

// A folder or note name made safe as one archive path segment: trimmed, control characters
// dropped, the characters \ / : * ? " < > | as "_", a name of dots only as underscores,
// "naamloos" for an empty name, and cut between characters to the 255 bytes of UTF-8 that file
// systems take. In an archive a note's name is cut shorter, leaving room for its extension and
// the number that keeps it unique in its folder.
QString sanitizeSegment(const QString &text);

// A path from elsewhere made safe as an archive entry name: each "/"-separated segment made safe
// as above, empty segments dropped ("naamloos" when nothing is left).
QString sanitizeArchivePath(const QString &path);

// Files (entry name, bytes) as one ZIP archive, entries in the given order.
QByteArray zipFiles(const QList<QPair<QString, QByteArray>> &files);

// The export parts: "md", "html", "attachments".
QCoro::Task<QByteArray> buildFolderZip(QList<ExportNote> notes, ExportService *exporter, QSet<QString> parts,
                                       std::function<void(int done, int total)> onProgress = {});
