#pragma once
// The screens before the home, as the running app shows them: the screen on top of the sign-in
// gate, and an account whose sign-in waits on its second step.
#include <QDateTime>
#include <QWidget>

#include "app/auth/auth_gate.h"
#include "app/auth/auth_navigator.h"
#include "app/backend/backend_client.h"
#include "app/data/account_repository.h"
#include "app/startup/marlowen_app.h"
#include "app/startup/marlowen_application.h"
#include "localbackend/totp.h"
#include "tests/app/shell/app_world.h"

namespace auth_on_screen {

// The screen of type T on top of the gate's stack; none when another one is.
template <class T>
T *topScreen(AppWorld &w) {
  AuthGate *gate = w.app->root() ? w.app->root()->gate() : nullptr;
  return gate && gate->navigator() ? qobject_cast<T *>(gate->navigator()->top()) : nullptr;
}

// The app started for `email`, whose account has a verified authenticator factor while the kept
// session has had no second step: it opens on the two-factor challenge. The window is shown at
// 1400 x 900.
inline QWidget *startAtTwoFactorChallenge(AppWorld &world, const QString &email) {
  world.signIn(email);
  {
    BackendClient client(world.config(), world.clock, world.store);
    await(client.auth().signInWithPassword(email, QStringLiteral("secret-pass")));
    AccountRepository repository(client);
    const TotpEnrollment enrolment = await(repository.enrollTotp());
    const QByteArray secret = localbackend::base32Decode(enrolment.secret);
    await(repository.verifyTotp(localbackend::totpCode(secret, localbackend::totpStep(QDateTime::currentSecsSinceEpoch())),
                                enrolment.factorId));
  }
  world.signInTo(email);
  world.start();
  QWidget *window = world.app->window();
  window->resize(1400, 900);
  window->show();
  return window;
}

}  // namespace auth_on_screen
