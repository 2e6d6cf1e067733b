/*
 * Feeds the image gallery and carries out what the user does with an image. openGallery takes the
 * current folder from the host, has sourceFor build the callbacks for it and waits for the dialog.
 * Those callbacks reach the store and the host through the environment they captured, so they do
 * not need the GalleryActions that made them.
 */
#include "app/note_actions/gallery_actions.h"

#include <QRegularExpression>
#include <utility>

#include "app/convert/block_shapes.h"
#include "app/l10n/app_localizations.h"
#include "app/note_actions/note_actions_env.h"
#include "app/note_actions/note_actions_store.h"
#include "app/note_actions/note_dialogs.h"

QString galleryFileName(const GalleryImage &image) {
  static const QRegularExpression extensionAtEnd(QStringLiteral("\\.[A-Za-z0-9]+$"));
  const QRegularExpressionMatch match = extensionAtEnd.match(image.storagePath);
  const QString extension = match.hasMatch() ? match.captured(0) : QString();
  const QString base = image.fileName.isEmpty() ? QStringLiteral("afbeelding") : image.fileName;
  // Compared without regard to case: "foto" stored as "x/1.png" becomes "foto.png", while
  // "Foto.PNG" stays as it is.
  if (extension.isEmpty() || base.toLower().endsWith(extension.toLower())) return base;
  return base + extension;
}

GallerySource GalleryActions::sourceFor(std::optional<QString> folderId) {
  auto env = _env;
  GallerySource source;
  source.loadImages = [env, folderId]() -> QCoro::Task<QList<GalleryImage>> {
    auto fetch = env->store->fetchFolderImages(folderId);
    const QList<FolderImage> images = co_await std::move(fetch);
    QList<GalleryImage> out;
    for (const FolderImage &i : images) out.append(GalleryImage{i.storagePath, i.fileName, i.noteTitle, i.noteId});
    co_return out;
  };
  source.thumbUrl = [env](GalleryImage image) { return env->store->signedAttachmentThumbUrl(image.storagePath); };
  source.fullUrl = [env](GalleryImage image) { return env->store->signedAttachmentUrl(image.storagePath); };
  source.download = [env](GalleryImage image) -> QCoro::Task<> {
    // A failed download or save is reported here and goes no further, so the caller sees the task
    // end normally.
    try {
      auto fetch = env->store->downloadAttachment(image.storagePath);
      const QByteArray bytes = co_await std::move(fetch);
      if (!env->host.downloadBytes) co_return;
      auto hand = env->host.downloadBytes(bytes, galleryFileName(image), attachmentMimeForName(image.storagePath));
      co_await std::move(hand);
    } catch (...) {
      env->snackError(std::current_exception());
    }
  };
  std::weak_ptr<const NoteActionsEnv> weak = env;
  source.openNote = [weak](GalleryImage image) {
    const auto live = weak.lock();
    if (!live) return;
    // Actions and id are parameters, not captures: this closure is a temporary and would be gone
    // once the coroutine suspends. The shared pointer keeps the actions alive until the note is
    // open.
    [](std::shared_ptr<GalleryActions> actions, QString id) -> QCoro::Task<> {
      try {
        co_await actions->openNoteByIdFromGallery(id);
      } catch (...) {
        // Nobody waits for this task, so a failure is logged here instead of being thrown on.
        qCWarning(noteActionsLog) << "notitie uit galerij openen mislukt";
      }
    }(std::make_shared<GalleryActions>(live), image.noteId);
  };
  return source;
}

QCoro::Task<> GalleryActions::openGallery() {
  // The copy in the coroutine keeps the environment alive across the wait, even when these actions
  // are destroyed meanwhile.
  auto env = _env;
  const std::optional<QString> folderId = env->host.selectedFolderId ? env->host.selectedFolderId() : std::nullopt;
  const QString folderName = env->host.currentFolderName ? env->host.currentFolderName() : env->l10n().rootFolder();
  const QString title = env->l10n().galleryTitle() + QStringLiteral(" · ") + folderName;
  auto dialog = env->dialogs->gallery(title, sourceFor(folderId));
  co_await std::move(dialog);
}

QCoro::Task<> GalleryActions::openNoteByIdFromGallery(QString noteId) {
  auto env = _env;
  auto lookUp = findNoteById(env, noteId);
  const std::optional<NoteMeta> found = co_await std::move(lookUp);
  // Asked after the lookup, because the environment may have been unmounted during the wait.
  if (!found || !env->mounted() || !env->host.openNoteFromSidebar) co_return;
  auto open = env->host.openNoteFromSidebar(*found);
  co_await std::move(open);
}
