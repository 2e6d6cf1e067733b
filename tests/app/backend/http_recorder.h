#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 that records every request and answers through a handler.
// A handler may leave a request unanswered (a hanging server) until the test answers it.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <functional>
#include <optional>

#include "engine/infra/json.h"

struct RecordedRequest {
  QByteArray method;
  QByteArray path;   // as sent, percent-encoded
  QByteArray query;  // as sent, percent-encoded, without "?"
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;

  QByteArray header(const QByteArray &name) const;
  // The decoded value of the first query parameter of that name.
  std::optional<QString> param(const QString &name) const;
  Json json() const { return Json::parse(body.toStdString(), nullptr, false); }
};

struct CannedReply {
  int status = 200;
  QByteArray body;
  QList<QPair<QByteArray, QByteArray>> headers;
  bool hang = false;  // keep the connection open without answering

  static CannedReply json(const Json &body, int status = 200) {
    return {status, QByteArray::fromStdString(body.dump()), {{"Content-Type", "application/json"}}, false};
  }
};

class HttpRecorder : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<CannedReply(const RecordedRequest &)>;
  explicit HttpRecorder(Handler handler = {});

  QUrl baseUrl() const;
  void setHandler(Handler handler) { _handler = std::move(handler); }
  const QList<RecordedRequest> &requests() const { return _requests; }
  void clear() { _requests.clear(); }
  // Answers the oldest request that was left hanging.
  void answerHanging(const CannedReply &reply);
  int hangingCount() const { return int(_hanging.size()); }

 private:
  void onReadable(QTcpSocket *socket);
  static void write(QTcpSocket *socket, const CannedReply &reply);

  QTcpServer _server;
  Handler _handler;
  QList<RecordedRequest> _requests;
  QHash<QTcpSocket *, QByteArray> _buffers;
  QList<QPointer<QTcpSocket>> _hanging;
};
