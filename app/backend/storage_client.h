#pragma once
// Object storage of the backend: buckets of files addressed by "folder/…/name" paths.
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>
#include <qcoro/qcorotask.h>

class BackendClient;

struct UploadOptions {
  QString contentType = QStringLiteral("application/octet-stream");
  QString cacheControlSeconds = QStringLiteral("3600");
  bool upsert = false;  // overwrite an existing object
};

struct ImageTransform {
  int width = 0;
  int height = 0;
  QString resize;  // "cover", "contain" or "fill"
};

class StorageClient {
 public:
  explicit StorageClient(BackendClient &client) : _client(client) {}

  // Stores `bytes` at `path` of `bucket`; answers the path.
  QCoro::Task<QString> upload(const QString &bucket, const QString &path, const QByteArray &bytes,
                              UploadOptions options = {});
  QCoro::Task<QByteArray> download(const QString &bucket, const QString &path);
  // An absolute address that reads the object without a session for `expiresInSeconds`.
  QCoro::Task<QUrl> createSignedUrl(const QString &bucket, const QString &path, int expiresInSeconds,
                                    std::optional<ImageTransform> transform = std::nullopt);
  QCoro::Task<> remove(const QString &bucket, const QStringList &paths);

  // "/object/<bucket>/<path>" with every segment percent-encoded. Throws StorageError for a path
  // with empty, "." or ".." segments or a bucket name that is not a plain name.
  static QByteArray objectPath(const QString &bucket, const QString &path);

 private:
  BackendClient &_client;
};
