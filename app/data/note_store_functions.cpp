/*
 * Hands the local store's content checks and its storage path rule to the server repository as
 * callbacks, so that both sides derive the same flags and paths from one implementation.
 */
#include "app/data/note_store_functions.h"

#include "app/data/local/attachment_files.h"
#include "app/data/local/note_content.h"

NotesRepository::ContentFunctions noteStoreContentFunctions() {
  NotesRepository::ContentFunctions functions;
  functions.hasOpenTodos = [](const Json &content) { return hasOpenTodos(content); };
  functions.hasAttachments = [](const Json &content) { return hasAttachments(content); };
  functions.storagePath = [](const QString &fileName, const QString &hash, const QString &mime, const QString &owner) {
    return bijlageOpslagPad(fileName, hash, mime, owner);
  };
  return functions;
}
