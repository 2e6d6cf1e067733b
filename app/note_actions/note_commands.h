#pragma once
// The simple commands on one note: create, rename, duplicate, delete, pin, share, lock, the
// attachment upload of the editor page, note links (insert and open) and the note info.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/data/note_meta.h"

class EditorState;
class Selection;
struct NoteActionsEnv;

struct AttachmentUploadResult;

// Lower-case hexadecimal MD5 of the bytes.
QString attachmentMd5(const QByteArray &bytes);
// The text selected within one block; empty when the selection spans blocks.
QString selectionTextOf(const EditorState &state, const Selection &selection);

class NoteCommands {
 public:
  explicit NoteCommands(std::shared_ptr<const NoteActionsEnv> env) : _env(std::move(env)) {}

  QCoro::Task<> createNote();
  QCoro::Task<> renameNote(NoteMeta note);
  QCoro::Task<> duplicateNote(NoteMeta note);
  QCoro::Task<> deleteNotes(QStringList noteIds);
  QCoro::Task<> togglePinNote(NoteMeta note);
  QCoro::Task<> shareNote(std::optional<NoteMeta> note = std::nullopt);
  QCoro::Task<> toggleNoteLock(std::optional<NoteMeta> note = std::nullopt);
  QCoro::Task<AttachmentUploadResult> uploadAttachment(QByteArray bytes, QString fileName, QString mime);
  QCoro::Task<> insertNoteLinkInto(EditorState *state, std::optional<Selection> selection);
  QCoro::Task<> openNoteLink(QString noteId, bool newTab = false);
  QCoro::Task<> showNoteInfo(std::optional<NoteMeta> note = std::nullopt);

 private:
  std::shared_ptr<const NoteActionsEnv> _env;
};
