/*
 * Sends a locally stored consent string to the server for the current user, with the stored key as
 * the only record that the work is still to be done.
 */
#include "app/account/pending_consent.h"

#include <QLoggingCategory>
#include <QStringList>
#include <exception>

#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/backend/functions_client.h"
#include "app/platform/key_value_store.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

Q_LOGGING_CATEGORY(lcPendingConsent, "consent", QtWarningMsg)

QCoro::Task<> flushPendingConsent(BackendClient &backend, KeyValueStore &store) {
  // Without a user there is no id to record the consent against, so the key stays for a later
  // call.
  const std::optional<AuthUser> user = backend.auth().currentUser();
  if (!user) co_return;
  const std::optional<QString> pending = store.value(QStringLiteral("pendingConsent"));
  if (!pending) co_return;
  const QStringList parts = pending->split(QLatin1Char('|'));
  if (parts.size() < 2) {
    store.remove(QStringLiteral("pendingConsent"));
    co_return;
  }
  Json body = Json::object();
  body["user_id"] = toStd(user->id);
  body["terms_version"] = toStd(parts[0]);
  body["privacy_version"] = toStd(parts[1]);
  // "2|3" has no third part, so the language goes as null; "2|3|nl" sends "nl".
  body["lang"] = parts.size() > 2 ? Json(toStd(parts[2])) : Json();
  try {
    auto call = backend.functions().invoke(QStringLiteral("record-consent"), body);
    co_await std::move(call);
    // If the program ends between the call and this line, the same consent is sent again next
    // time.
    store.remove(QStringLiteral("pendingConsent"));
  } catch (const std::exception &error) {
    qCDebug(lcPendingConsent).noquote() << QStringLiteral("aanvaarding (OAuth) vastleggen mislukt: ") +
                                               QString::fromUtf8(error.what());
  }
}
