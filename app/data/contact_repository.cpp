/*
 * Sends contact messages to an edge function, and reads and saves the single row of delivery
 * settings. submit builds its body with contactRequestBody, brings a normal answer and a
 * FunctionError down to one status and reply, and only then tells success, daily limit and failure
 * apart. fetchConfig and saveConfig address the same row, the one with id 1.
 */
#include "app/data/contact_repository.h"

#include <QDateTime>

#include "app/backend/backend_client.h"
#include "app/backend/backend_errors.h"
#include "app/backend/functions_client.h"
#include "app/data/update_checker.h"

namespace detail_contact_repository {

std::string utf8(const QString &text) { return text.toStdString(); }

// The daily maximum of a 429 answer: its "maxPerDay" when that is a number, else 5. A value that
// is there but no number makes the answer unreadable: a plain failure.
int maxPerDayOf(const Json &reply) {
  if (!reply.is_object() || !reply.contains("maxPerDay") || reply.at("maxPerDay").is_null()) return 5;
  const Json &max = reply.at("maxPerDay");
  if (!max.is_number()) throw std::runtime_error("contact-submit (429): maxPerDay is not a number");
  return int(max.get<double>());
}

// Gives a text for every reply shape. A string error is used as it is and any other JSON is
// dumped, so an error of {"code":3} reads {"code":3}; a missing or null error gives a fixed word.
QString errorTextOf(const Json &reply) {
  if (!reply.is_object() || !reply.contains("error") || reply.at("error").is_null()) return QStringLiteral("fout");
  const Json &error = reply.at("error");
  return error.is_string() ? QString::fromStdString(error.get<std::string>()) : QString::fromStdString(error.dump());
}

}  // namespace detail_contact_repository

Json contactRequestBody(const ContactSubmission &s) {
  using detail_contact_repository::utf8;
  // Works on a copy, so the submission keeps its own context. A context that is no object is
  // replaced by an empty one, since setting a key on an array or a text would throw.
  Json context = s.context.is_object() ? s.context : Json::object();
  // Overwrites a "type" the context already had, so it agrees with the one at the top level.
  context["type"] = utf8(s.type);
  Json body = Json::object();
  body["type"] = utf8(s.type);
  body["subject"] = utf8(s.subject.trimmed());
  body["body"] = utf8(s.body.trimmed());
  body["details"] = s.details;
  body["detailsDisplay"] = s.detailsDisplay;
  body["context"] = std::move(context);
  body["allowContact"] = s.allowContact;
  // Base64 because a JSON text cannot carry arbitrary bytes; it makes four characters of every
  // three bytes. Without an attachment the key is left out, not sent as null.
  if (s.attachment)
    body["attachment"] = Json{{"name", utf8(s.attachment->name)},
                              {"mime", utf8(s.attachment->mime)},
                              {"data", s.attachment->data.toBase64().toStdString()}};
  return body;
}

Json contactContext(const QString &language, const std::optional<QString> &userId) {
  using detail_contact_repository::utf8;
  // Without a user id the "userId" key is still present, as null.
  return Json{{"appVersion", utf8(UpdateChecker::appVersion())},
              {"build", utf8(UpdateChecker::buildIdentifier())},
              {"platform", "macOS"},
              {"language", utf8(language)},
              {"userId", userId ? Json(utf8(*userId)) : Json(nullptr)},
              {"from", "menu"}};
}

QString contactMimeFor(const QString &fileName) {
  // Only what follows the last dot counts, in either case: "scan.PDF" gives pdf, while "a.tar.gz"
  // gives gz and falls through to the general type, as does a name without a dot.
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  const QString ext = dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
  if (ext == QLatin1String("png")) return QStringLiteral("image/png");
  if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) return QStringLiteral("image/jpeg");
  if (ext == QLatin1String("gif")) return QStringLiteral("image/gif");
  if (ext == QLatin1String("webp")) return QStringLiteral("image/webp");
  if (ext == QLatin1String("pdf")) return QStringLiteral("application/pdf");
  return QStringLiteral("application/octet-stream");
}

QCoro::Task<ContactConfig> ContactRepository::fetchConfig() {
  auto query = _client.from(QStringLiteral("contact_config"))
                   .select(QStringLiteral("smtp_host,smtp_port,smtp_user,smtp_secure,to_address,from_address,max_per_day"))
                   .eq(QStringLiteral("id"), QStringLiteral("1"))
                   .single();
  const Json row = co_await query.row();
  // The configured contact address fills in for a sender or recipient address that the row leaves
  // null.
  co_return ContactConfig::fromJson(row, _client.config().contactEmail);
}

// The parameters are taken by value so that the coroutine owns them while it is suspended,
// whatever the caller does with its own.
QCoro::Task<> ContactRepository::saveConfig(ContactConfig config, std::optional<QString> newPassword) {
  using detail_contact_repository::utf8;
  Json changes = Json::object();
  changes["smtp_host"] = utf8(config.smtpHost);
  changes["smtp_port"] = config.smtpPort;
  changes["smtp_user"] = utf8(config.smtpUser);
  changes["smtp_secure"] = config.smtpSecure;
  changes["to_address"] = utf8(config.toAddress);
  changes["from_address"] = utf8(config.fromAddress);
  changes["max_per_day"] = config.maxPerDay;
  // The moment comes from this device's clock, in UTC.
  changes["updated_at"] = utf8(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
  // Leaving the key out is what keeps the stored password; an empty text here would be written
  // over it.
  if (newPassword && !newPassword->isEmpty()) changes["smtp_password"] = utf8(*newPassword);
  // The row comes back, so an update that reached none (refused or missing) is told apart.
  auto query = _client.from(QStringLiteral("contact_config"))
                   .update(changes)
                   .eq(QStringLiteral("id"), QStringLiteral("1"))
                   .select(QStringLiteral("id"));
  const Json updated = co_await query.rows();
  if (!updated.is_array() || updated.empty()) throw ContactConfigNotSaved();
}

QCoro::Task<> ContactRepository::submit(ContactSubmission submission) {
  using namespace detail_contact_repository;
  const Json body = contactRequestBody(submission);
  // Both are filled by either path below: the function's answer, or a FunctionError that carries a
  // status and details. Any other exception goes straight to the caller.
  int status = 0;
  Json reply;
  try {
    auto call = _client.functions().invoke(QStringLiteral("contact-submit"), body);
    const FunctionResponse response = co_await std::move(call);
    status = response.status;
    reply = response.data;
  } catch (const FunctionError &failure) {
    status = failure.status();
    reply = failure.details();
  }
  if (status >= 200 && status <= 299) co_return;
  // Tested before the general failure so that callers can catch the limit by type. A 429 with a
  // maxPerDay of 10 throws ContactRateLimitException holding 10; a 500 with error "x" throws
  // "contact-submit (500): x".
  if (status == 429) throw ContactRateLimitException(maxPerDayOf(reply));
  throw std::runtime_error(QStringLiteral("contact-submit (%1): %2").arg(status).arg(errorTextOf(reply)).toStdString());
}
