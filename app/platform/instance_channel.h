#pragma once
// One running app per user. The first start listens on a local socket that only this user can
// reach; a later start (the desktop opening a return link, or the user starting the app again)
// hands its wish to that one and ends. A socket left behind by a crashed run is taken over.
//
// Messages are one line: "show", or "open " followed by a link. They come from outside the app, so
// they are bounded and only these two shapes are passed on.
#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>

class QLocalServer;

class InstanceChannel : public QObject {
  Q_OBJECT
 public:
  enum class Role { first, handedOver, unavailable };
  static constexpr int maxMessageBytes = 8192;

  explicit InstanceChannel(QObject *parent = nullptr);
  ~InstanceChannel() override;

  // The socket's name for this user: in the runtime folder when the desktop has one.
  static QString defaultName();

  // Becomes the first instance under `name`, or hands `link` (empty: "show the window") to the
  // one running and answers `handedOver`. `unavailable`: neither worked; the app runs on alone.
  Role claim(const QString &name, const QUrl &link = {});

 Q_SIGNALS:
  // A later start asked to show the window.
  void showRequested();
  // A later start passed a link.
  void linkReceived(const QUrl &link);

 private:
  bool listen(const QString &name);
  void readFrom(class QLocalSocket *socket);

  std::unique_ptr<QLocalServer> _server;
};
