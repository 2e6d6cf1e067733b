#pragma once
// The image gallery's items and the five actions that feed it; the gallery itself only loads,
// caches and shows.
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <qcoro/qcorotask.h>

struct GalleryImage {
  QString storagePath;  // also the key of the thumbnail cache
  QString fileName;
  QString noteTitle;
  QString noteId;
  bool operator==(const GalleryImage &) const = default;
};

struct GallerySource {
  std::function<QCoro::Task<QList<GalleryImage>>()> loadImages;
  std::function<QCoro::Task<QUrl>(GalleryImage image)> thumbUrl;
  std::function<QCoro::Task<QUrl>(GalleryImage image)> fullUrl;
  std::function<QCoro::Task<>(GalleryImage image)> download;
  std::function<void(GalleryImage image)> openNote;
};

// The name offered when an image is saved: its file name ("afbeelding" when empty) with the
// storage path's extension unless the name already ends with it.
QString galleryFileName(const GalleryImage &image);
