#pragma once
// The image gallery of the current folder: its dialog and what it does with an image (save it
// as a file, open the note that holds it).
#include <QString>
#include <memory>
#include <qcoro/qcorotask.h>

#include "app/note_actions/gallery_source.h"

struct NoteActionsEnv;

class GalleryActions {
 public:
  explicit GalleryActions(std::shared_ptr<const NoteActionsEnv> env) : _env(std::move(env)) {}

  QCoro::Task<> openGallery();
  QCoro::Task<> openNoteByIdFromGallery(QString noteId);
  // The gallery's five actions for a folder (none: the root).
  GallerySource sourceFor(std::optional<QString> folderId);

 private:
  std::shared_ptr<const NoteActionsEnv> _env;
};
