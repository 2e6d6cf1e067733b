#pragma once
// The edge function "contact-submit": a signed-in user's message from the contact form, delivered
// into the local mail outbox (nothing leaves the machine) addressed as the "contact_config" row
// says, at most its "max_per_day" per user and UTC day (429 with {"maxPerDay"} beyond that).
#include <QDate>
#include <QHash>
#include <QString>

#include "localbackend/caller.h"
#include "localbackend/server_request.h"

namespace localbackend {

class Outbox;
class ServerClock;
class SqliteDb;

class ContactInbox {
 public:
  // The daily limit until an administrator sets another in "contact_config".
  static constexpr int defaultMaxPerDay = 5;
  static constexpr qsizetype maxAttachmentBytes = 10'485'760;

  // `recipient`: where messages go while the settings row names no address.
  ContactInbox(SqliteDb &db, Outbox &outbox, ServerClock &clock, QString recipient)
      : _db(db), _outbox(outbox), _clock(clock), _recipient(std::move(recipient)) {}

  ServerResponse handle(const ServerRequest &request, const Caller &caller);

 private:
  struct ContactDelivery {
    QString to;
    QString from;
    int maxPerDay;
  };
  // Where messages go and how many a day, as the settings row has them now.
  ContactDelivery deliverySettings() const;

  SqliteDb &_db;
  Outbox &_outbox;
  ServerClock &_clock;
  QString _recipient;
  QHash<QString, QPair<QDate, int>> _sentToday;  // user id -> day and messages sent that day
};

// The message as written into the outbox: headers (line breaks of the subject flattened), the
// text, the answers, the context and the attachment's name and size.
QString contactMailText(const QString &to, const QString &from, const Caller &caller, const Json &body,
                        qsizetype attachmentBytes);

}  // namespace localbackend
