/*
 * Turns each message into an `OutboxMail` and passes it to `keep`, which writes the file if it
 * can, logs one line and appends the message to the list in memory. `lastCode` reads that list, so
 * it works without a folder too.
 */
#include "localbackend/outbox.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcOutbox, "localbackend.outbox")

namespace localbackend {

namespace detail_outbox {

// Kinds other than "recovery" get the confirmation subject. The hour is fixed text and has to
// change together with `OneTimeCodes::validSeconds`. One `arg` call fills all three places, so a
// "%2" inside an address stays as it is.
QString mailText(const QString &to, const QString &kind, const QString &code) {
  const QString subject = kind == QLatin1String("recovery") ? QStringLiteral("Reset your password")
                                                            : QStringLiteral("Confirm your e-mail address");
  return QStringLiteral("To: %1\nSubject: %2\n\nYour Marlowen code is %3. It is valid for one hour.\n")
      .arg(to, subject, code);
}

}  // namespace detail_outbox

void Outbox::deliver(const QString &to, const QString &kind, const QString &code) {
  OutboxMail mail{to, kind, code, {}, detail_outbox::mailText(to, kind, code)};
  keep(std::move(mail));
}

void Outbox::deliverText(const QString &to, const QString &kind, const QString &text) {
  keep(OutboxMail{to, kind, {}, {}, text});
}

void Outbox::keep(OutboxMail mail) {
  // Without a usable folder the message is still logged and kept, with `file` empty.
  if (!_folder.isEmpty() && QDir().mkpath(_folder)) {
    QFile::setPermissions(_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString name = QStringLiteral("%1-%2.txt")
                             .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")), mail.kind);
    QFile file(QDir(_folder).filePath(name));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      // Narrowed before the text is written, as the text can hold a code.
      file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
      file.write(mail.text.toUtf8());
      mail.file = file.fileName();
    }
  }
  // A message without a code takes the other branch even when codes are logged.
  if (_logCodes && !mail.code.isEmpty())
    qCInfo(lcOutbox).noquote() << QStringLiteral("e-mail (%1) aan %2: code %3").arg(mail.kind, mail.to, mail.code);
  else
    qCInfo(lcOutbox).noquote() << QStringLiteral("e-mail (%1) aan %2 in %3").arg(mail.kind, mail.to, mail.file);
  _mails.append(mail);
}

QString Outbox::lastCode(const QString &to, const QString &kind) const {
  // Searched from the newest back; the address matches in any case, the kind only exactly.
  for (auto it = _mails.crbegin(); it != _mails.crend(); ++it)
    if (it->to.compare(to, Qt::CaseInsensitive) == 0 && it->kind == kind) return it->code;
  return {};
}

}  // namespace localbackend
