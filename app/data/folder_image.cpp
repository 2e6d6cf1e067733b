/*
 * Reads one JSON row into an image record: the note id and storage path as required texts, the
 * title and file name with empty text to fall back on.
 */
#include "app/data/folder_image.h"

#include "app/data/record_reading.h"

using namespace record_reading;

FolderImage FolderImage::fromJson(const Json &row) {
  requireObject(row, "folder image");
  FolderImage i;
  i.noteId = requiredText(row, "note_id");
  i.noteTitle = textOr(row, "note_title", {});
  i.storagePath = requiredText(row, "storage_path");
  i.fileName = textOr(row, "file_name", {});
  return i;
}
