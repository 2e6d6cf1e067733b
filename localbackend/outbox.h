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
  QString kind;  // "signup", "recovery", "provider", "account-exists", "contact" or "wrenpost"
  QString code;  // empty for a message without a code
  QString file;  // empty when the folder could not be written
  QString text;  // the whole message as written
};

class Outbox {
 public:
  // `folder` empty: messages are kept in memory only.
  Outbox(QString folder, bool logCodes) : _folder(std::move(folder)), _logCodes(logCodes) {}

  void deliver(const QString &to, const QString &kind, const QString &code);
  // A message without a code (the contact form's): `text` holds its headers and body.
  void deliverText(const QString &to, const QString &kind, const QString &text);
  const QList<OutboxMail> &mails() const { return _mails; }
  // The last code sent to `to` of `kind`; empty when none.
  QString lastCode(const QString &to, const QString &kind) const;

 private:
  // Writes `mail` into the folder (when there is one) and keeps it.
  void keep(OutboxMail mail);
  QString _folder;
  bool _logCodes;
  QList<OutboxMail> _mails;
};

}  // namespace localbackend
