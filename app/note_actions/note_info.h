#pragma once
// What the note info dialog shows of one note, gathered before the dialog opens.
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "app/data/local/note_content.h"
#include "app/data/note_meta.h"
#include "app/editing/note_links.h"

struct NoteInfoData {
  NoteMeta note;
  NoteStats stats;
  NoteAttachmentStats attachments;
  QList<OutgoingLink> outgoing;
  QList<NoteMeta> backlinks;  // most recently updated first
  int viewerCount = 1;
  QStringList viewerNames;
};

// "512 B", "1.5 KB", "10 KB", "1.0 MB", ... up to TB.
QString humanSize(int64_t bytes);
// The viewer names to show under the count: each once, and only when there are at least two.
QStringList shownViewerNames(const QStringList &names);
