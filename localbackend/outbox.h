#pragma once
// Where the local backend "sends" e-mail: nothing leaves the machine. Each message is kept in
// memory for tests and written as a file that only its owner may read into the outbox folder of
// the data folder; the log names the file. Only in developer mode does the log line carry the code
// itself, so a developer can sign up without opening the file.
#include <QList>
#include <QString>

namespace localbackend {

struct OutboxMail {
  QString to;
  QString kind;  // "signup" or "recovery"
  QString code;
  QString file;  // empty when the folder could not be written
};

class Outbox {
 public:
  // `folder` empty: messages are kept in memory only.
  Outbox(QString folder, bool logCodes) : _folder(std::move(folder)), _logCodes(logCodes) {}

  void deliver(const QString &to, const QString &kind, const QString &code);
  const QList<OutboxMail> &mails() const { return _mails; }
  // The last code sent to `to` of `kind`; empty when none.
  QString lastCode(const QString &to, const QString &kind) const;

 private:
  QString _folder;
  bool _logCodes;
  QList<OutboxMail> _mails;
};

}  // namespace localbackend
