/*
 * A submitted form is checked, then held against the sender's daily count, and only then written
 * as a plain text mail to the outbox. The delivery settings are read anew for each message that
 * passes the checks, so a changed row applies from the next one. The counts live in memory by user
 * id and start at zero with a new ContactInbox. contactMailText only formats and relies on handle
 * for the checked type and the attachment's decoded size.
 */
#include "localbackend/contact_inbox.h"

#include "localbackend/edge_functions.h"
#include "engine/infra/json_nesting.h"
#include "localbackend/outbox.h"
#include "localbackend/server_clock.h"
#include "localbackend/sqlite_db.h"

namespace localbackend {

namespace detail_contact_inbox {

// Missing and non-string fields both read as empty, so a subject of 5 is refused like an absent
// one.
QString text(const Json &body, const char *key) {
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// One header line: a line break in user text would start a header of its own.
QString headerValue(QString value) {
  value.replace(QLatin1Char('\r'), QLatin1Char(' '));
  value.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return value;
}

}  // namespace detail_contact_inbox

using namespace detail_contact_inbox;

QString contactMailText(const QString &to, const QString &from, const Caller &caller, const Json &body,
                        qsizetype attachmentBytes) {
  QString out;
  if (!from.isEmpty()) out += QStringLiteral("From: %1\n").arg(headerValue(from));
  out += QStringLiteral("To: %1\n").arg(headerValue(to));
  out += QStringLiteral("Reply-To: %1\n").arg(headerValue(caller.email));
  // The second line break makes the blank line that ends the headers; line breaks in the text
  // after it are harmless to them. Both values go into one arg call, so a "%2" typed in the
  // subject is not taken for a placeholder.
  out += QStringLiteral("Subject: [%1] %2\n\n").arg(headerValue(text(body, "type")), headerValue(text(body, "subject")));
  out += text(body, "body") + QStringLiteral("\n\n");
  if (auto display = body.find("detailsDisplay"); display != body.end() && display->is_array())
    for (const Json &row : *display)
      if (row.is_object()) out += QStringLiteral("%1: %2\n").arg(text(row, "label"), text(row, "value"));
  // Only a JSON true means yes; the string "true" or a missing field means no. The order matters,
  // since at throws on a missing key and get<bool> on another type.
  const bool allow = body.contains("allowContact") && body.at("allowContact").is_boolean() && body.at("allowContact").get<bool>();
  out += QStringLiteral("Contact allowed: %1\n").arg(allow ? QStringLiteral("yes") : QStringLiteral("no"));
  if (auto context = body.find("context"); context != body.end())
    out += QStringLiteral("Context: %1\n").arg(QString::fromStdString(context->dump()));
  if (auto file = body.find("attachment"); file != body.end() && file->is_object())
    out += QStringLiteral("Attachment: %1 (%2, %3 bytes)\n")
               .arg(headerValue(text(*file, "name")), headerValue(text(*file, "mime")))
               .arg(attachmentBytes);
  return out;
}

ContactInbox::ContactDelivery ContactInbox::deliverySettings() const {
  // Each usable column replaces its own default: a row with a blank to_address and a max_per_day
  // of 20 keeps the built-in recipient and allows 20.
  ContactDelivery delivery{_recipient, QString(), defaultMaxPerDay};
  const auto rows = _db.query(QStringLiteral("SELECT to_address, from_address, max_per_day FROM contact_config WHERE id = 1"), {});
  if (rows.empty()) return delivery;
  const SqlRow &row = rows.front();
  if (std::holds_alternative<QString>(row[0]) && !std::get<QString>(row[0]).trimmed().isEmpty())
    delivery.to = std::get<QString>(row[0]).trimmed();
  if (std::holds_alternative<QString>(row[1])) delivery.from = std::get<QString>(row[1]).trimmed();
  if (std::holds_alternative<int64_t>(row[2])) delivery.maxPerDay = int(std::get<int64_t>(row[2]));
  return delivery;
}

ServerResponse ContactInbox::handle(const ServerRequest &request, const Caller &caller) {
  if (request.method != "POST") return functionError(405, QStringLiteral("Method not allowed"));
  if (!caller.signedIn()) return functionError(401, QStringLiteral("Not signed in"));
  if (jsonNestsDeeperThan(request.body)) return functionError(400, QStringLiteral("Body nested too deeply"));
  const Json body = parseJson(request.body.toStdString(), false);
  if (!body.is_object()) return functionError(400, QStringLiteral("The body must be a JSON object"));
  const QString type = text(body, "type");
  static const QStringList kinds{"problem", "idea", "question", "account", "other"};
  if (!kinds.contains(type)) return functionError(400, QStringLiteral("Unknown type"));
  if (text(body, "subject").trimmed().isEmpty() || text(body, "body").trimmed().isEmpty())
    return functionError(400, QStringLiteral("Subject and body are required"));
  qsizetype attachmentBytes = 0;
  if (auto file = body.find("attachment"); file != body.end()) {
    // A character outside base64 makes the attachment unreadable instead of being skipped. An
    // object without data counts as zero bytes, while a null attachment fails the is_object test.
    const auto decoded = QByteArray::fromBase64Encoding(text(*file, "data").toLatin1(),
                                                         QByteArray::AbortOnBase64DecodingErrors);
    if (!file->is_object() || !decoded) return functionError(400, QStringLiteral("Attachment unreadable"));
    if (decoded.decoded.size() > maxAttachmentBytes) return functionError(413, QStringLiteral("Attachment too large"));
    attachmentBytes = decoded.decoded.size();
  }
  const ContactDelivery delivery = deliverySettings();
  const QDate today = _clock.now().toDateTime().date();
  QPair<QDate, int> &sent = _sentToday[caller.userId];
  // A new user's entry holds an invalid date, which differs from today, so new users and new days
  // share this reset. With a limit of 5 the sixth message finds 5 and gets 429; a limit of 0
  // refuses the first.
  if (sent.first != today) sent = {today, 0};
  if (sent.second >= delivery.maxPerDay) {
    Json refusal{{"error", "Daily limit reached"}, {"maxPerDay", delivery.maxPerDay}};
    return ServerResponse::json(429, refusal);
  }
  // Counted after all checks, so a refused message uses up nothing.
  ++sent.second;
  _outbox.deliverText(delivery.to, QStringLiteral("contact"),
                      contactMailText(delivery.to, delivery.from, caller, body, attachmentBytes));
  return ServerResponse::json(200, Json{{"ok", true}});
}

}  // namespace localbackend
