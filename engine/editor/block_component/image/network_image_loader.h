#pragma once
// Loads one web picture with progress. A new load replaces the one in flight; the caller keeps
// showing its previous picture until `loaded` arrives. Downloads larger than the byte limit are
// stopped, and the bytes are decoded off the user-interface thread.
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QNetworkAccessManager;
#include <QNetworkReply>

class NetworkImageLoader : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 defaultMaxBytes = 32 * 1024 * 1024;

  explicit NetworkImageLoader(QNetworkAccessManager &network, qint64 maxBytes = defaultMaxBytes,
                              QObject *parent = nullptr);
  ~NetworkImageLoader() override;

  // The address as the image block stores it; one without a protocol is taken as http.
  static QUrl requestUrl(const QString &address);

  // Starts loading; the picture is decoded at most `width` wide (0: its own width).
  void load(const QString &address, int width = 0);
  void cancel();
  bool isLoading() const { return _reply != nullptr; }

 Q_SIGNALS:
  // `total` is -1 while unknown.
  void progress(qint64 received, qint64 total);
  void loaded(const QImage &image);
  void failed();

 private:
  void _finish(QNetworkReply *reply, int width);

  QNetworkAccessManager &_network;
  qint64 _maxBytes;
  QPointer<QNetworkReply> _reply;
  int _generation = 0;
};
