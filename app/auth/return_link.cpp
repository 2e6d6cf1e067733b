/*
 * Sorts an incoming link by its form and by whether a sign-in is waiting, then exchanges only the
 * one kind that completes that sign-in. The sorting is a pure function without side effects; the
 * coroutine around it adds the logging and the exchange.
 */
#include "app/auth/return_link.h"

#include <QLoggingCategory>
#include <QUrlQuery>

#include "app/backend/auth_client.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

Q_LOGGING_CATEGORY(lcReturnLink, "deeplink", QtWarningMsg)

ReturnLinkKind classifyReturnLink(const QUrl &link, const QString &scheme, bool signInWaiting) {
  const bool callback = link.isValid() && link.scheme().compare(scheme, Qt::CaseInsensitive) == 0 &&
                        link.host() == QLatin1String("login-callback") && (link.path().isEmpty() || link.path() == QLatin1String("/")) &&
                        link.userInfo().isEmpty() && link.port() == -1 && !link.hasFragment();
  if (!callback) return ReturnLinkKind::notOurs;
  const QUrlQuery query(link);
  // An empty "code=" counts as no code, whereas an error key counts even without a value.
  const bool code = !query.queryItemValue(QStringLiteral("code")).isEmpty();
  const bool error = query.hasQueryItem(QStringLiteral("error")) || query.hasQueryItem(QStringLiteral("error_description"));
  if (!code && !error) return ReturnLinkKind::incomplete;
  if (!signInWaiting) return ReturnLinkKind::nothingWaiting;
  return ReturnLinkKind::signInReturn;
}

QCoro::Task<ReturnLinkKind> followReturnLink(QUrl link, QString scheme, AuthClient &auth) {
  const ReturnLinkKind kind = classifyReturnLink(link, scheme, auth.signInWaiting());
  switch (kind) {
    case ReturnLinkKind::notOurs:
      qCWarning(lcReturnLink) << "Link genegeerd: niet de terugkeer van een aanmelding";
      co_return kind;
    case ReturnLinkKind::incomplete:
      qCWarning(lcReturnLink) << "Link genegeerd: terugkeer zonder code";
      co_return kind;
    case ReturnLinkKind::nothingWaiting:
      qCWarning(lcReturnLink) << "Link genegeerd: er wacht geen aanmelding van deze app";
      co_return kind;
    case ReturnLinkKind::signInReturn:
      break;
  }
  try {
    co_await auth.exchangeCallback(link);
  } catch (const std::exception &error) {
    qCWarning(lcReturnLink) << "Aanmelding via de teruglink mislukt:" << error.what();
  }
  // The kind says what the link was, not how the exchange went: a refused exchange also answers
  // signInReturn.
  co_return kind;
}
