/*
 * Turns test results and outbox entries into the localized lines the settings page shows. The
 * functions only map their arguments to text and keep no state. Status and reason codes are
 * matched as plain strings, and one that is not known falls back to a general text. Optional
 * details are collected in a list and joined, so an absent one leaves no stray separator.
 */
#include "app/account/wrenpost_texts.h"

#include <QStringList>

#include "app/data/wrenpost_records.h"
#include "app/l10n/app_localizations.h"

namespace detail_wrenpost_texts {

// "HTTP n" and the detail, each when there is one.
QStringList failureParts(const WrenpostTestResult &result) {
  QStringList parts;
  if (result.status) parts << QStringLiteral("HTTP %1").arg(*result.status);
  if (result.detail && !result.detail->isEmpty()) parts << *result.detail;
  return parts;
}

}  // namespace detail_wrenpost_texts

using namespace detail_wrenpost_texts;

// An event without a translation shows its key, so a new one still has a name.
QString wrenpostEventLabel(const AppLocalizations &t, const QString &event) {
  return event == QLatin1String("signup") ? t.wrenpostEventSignup() : event;
}

QString wrenpostConnectionMessage(const AppLocalizations &t, const WrenpostTestResult &result) {
  const QString reason = result.reason.value_or(QString());
  QString message;
  if (reason == QLatin1String("ok")) message = t.wrenpostConnOk();
  else if (reason == QLatin1String("bad_key_or_tenant")) message = t.wrenpostConnBadKey();
  else if (reason == QLatin1String("wrenpost_config")) message = t.wrenpostConnWrenpost();
  else if (reason == QLatin1String("network")) message = t.wrenpostConnNetwork();
  else if (reason == QLatin1String("no_secret")) message = t.wrenpostNoSecret();
  else message = t.wrenpostConnUnexpected();
  // Details are added only on failure, for example "  (HTTP 401 — denied)"; with neither status
  // nor detail the brackets are left out.
  if (!result.ok) {
    const QString extra = failureParts(result).join(QStringLiteral(" — "));
    if (!extra.isEmpty()) message += QStringLiteral("  (") + extra + QLatin1Char(')');
  }
  return message;
}

QString wrenpostTestSendMessage(const AppLocalizations &t, const WrenpostTestResult &result) {
  // Both reasons are tested before `ok`, so they win over it; an unset reason equals neither.
  if (result.reason == QStringLiteral("no_sequence_code")) return t.wrenpostNoCodeForLang();
  if (result.reason == QStringLiteral("no_secret")) return t.wrenpostNoSecret();
  if (result.ok) return t.wrenpostTestSent(result.sequenceCode.value_or(QString()));
  return (QStringList{t.wrenpostTestFailed()} + failureParts(result)).join(QStringLiteral(" — "));
}

QString wrenpostLogTitle(const AppLocalizations &t, const WrenpostLogEntry &entry) {
  QStringList parts{wrenpostEventLabel(t, entry.event)};
  if (entry.lang) parts << entry.lang->toUpper();
  if (entry.testEmail) parts << t.wrenpostTestLabel();
  return parts.join(QStringLiteral(" · "));
}

QString wrenpostLogDetail(const AppLocalizations &t, const WrenpostLogEntry &entry) {
  QStringList parts;
  // An unknown status reads as pending, in step with the default icon in showLog().
  if (entry.status == QLatin1String("sent")) parts << t.wrenpostStatusSent();
  else if (entry.status == QLatin1String("failed")) parts << t.wrenpostStatusFailed();
  else if (entry.status == QLatin1String("sending")) parts << t.wrenpostStatusSending();
  else parts << t.wrenpostStatusPending();
  if (entry.sequenceCode && !entry.sequenceCode->isEmpty()) parts << *entry.sequenceCode;
  if (entry.httpStatus) parts << QStringLiteral("HTTP %1").arg(*entry.httpStatus);
  // Shown from the second attempt on: 1 adds nothing, 3 adds "3×".
  if (entry.attempts > 1) parts << QStringLiteral("%1×").arg(entry.attempts);
  if (entry.error && !entry.error->isEmpty()) parts << *entry.error;
  return parts.join(QStringLiteral(" · "));
}
