/*
 * Checks how a link in the app's own URL scheme is sorted and then followed to a session. The
 * first test runs a table of links through the classifier alone. The second plays the round trip:
 * a local backend, a channel listening on a socket, a desktop entry installed by script into a
 * temporary home, and xdg-open handing over the link that the provider page gave. The listening
 * channel passes what it receives to the client's auth object, so this process has to keep its
 * event loop turning while the desktop does its part.
 */
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "app/auth/return_link.h"
#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/platform/instance_channel.h"
#include "app/platform/key_value_store.h"
#include "engine/infra/clock.h"
#include "engine/infra/detached_task.h"
#include "localbackend/local_backend.h"
#include "tests/app/auth/provider_page.h"
#include "tests/support/await_task.h"

Q_LOGGING_CATEGORY(lcReturnLinkTest, "test.returnlink")

TEST(ReturnLink, OnlyTheReturnOfAWaitingSignInIsActedOn) {
  struct Case {
    const char *link;
    bool waiting;
    ReturnLinkKind kind;
  };
  // An error answer counts as a return just as a code does, while a missing or empty code is
  // incomplete. The notOurs rows are waiting too, so the refusal has to come from the link itself:
  // another host, a further path, a user, a port, a fragment or another scheme.
  const Case cases[] = {
      {"marlowen://login-callback?code=abc", true, ReturnLinkKind::signInReturn},
      {"marlowen://login-callback/?code=abc", true, ReturnLinkKind::signInReturn},
      {"marlowen://login-callback?error=access_denied&error_description=No", true, ReturnLinkKind::signInReturn},
      {"marlowen://login-callback?code=abc", false, ReturnLinkKind::nothingWaiting},
      {"marlowen://login-callback", true, ReturnLinkKind::incomplete},
      {"marlowen://login-callback?code=", true, ReturnLinkKind::incomplete},
      {"marlowen://note/123?code=abc", true, ReturnLinkKind::notOurs},
      {"marlowen://login-callback/more?code=abc", true, ReturnLinkKind::notOurs},
      {"marlowen://someone@login-callback?code=abc", true, ReturnLinkKind::notOurs},
      {"marlowen://login-callback:99?code=abc", true, ReturnLinkKind::notOurs},
      {"marlowen://login-callback?code=abc#x", true, ReturnLinkKind::notOurs},
      {"https://login-callback?code=abc", true, ReturnLinkKind::notOurs},
      {"evil://login-callback?code=abc", true, ReturnLinkKind::notOurs},
  };
  // The waiting flag goes into the message because two rows use the same link and differ in that
  // flag alone.
  for (const Case &c : cases)
    EXPECT_EQ(classifyReturnLink(QUrl(QString::fromLatin1(c.link)), QStringLiteral("marlowen"), c.waiting), c.kind)
        << c.link << (c.waiting ? " (waiting)" : "");
}

TEST(ReturnLink, TheDesktopsLinkReachesTheRunningAppAndSignsItIn) {
  LocalBackend backend;
  ASSERT_TRUE(backend.listen());
  BackendConfig config;
  config.baseUrl = backend.baseUrl();
  config.apiKey = backend.apiKey();
  InMemoryKeyValueStore store;
  BackendClient client(config, Clock::system(), store);

  // The running app: the first instance, routing what later starts hand it.
  QTemporaryDir home;
  // The path lies in a fresh directory, so claim() must find no earlier owner. The installed
  // command gets the same path as MARLOWEN_INSTANCE_NAME and so reaches this channel.
  const QString socket = home.filePath(QStringLiteral("marlowen.socket"));
  InstanceChannel running;
  ASSERT_EQ(running.claim(socket), InstanceChannel::Role::first);
  QList<ReturnLinkKind> followed;
  QObject::connect(&running, &InstanceChannel::linkReceived, &running, [&](const QUrl &link) {
    // The coroutine takes what it needs as parameters, which live in its frame. Captures would
    // live in the temporary lambda, which is gone after this statement while the coroutine may
    // still be suspended.
    runDetached([](QUrl link, AuthClient &auth, QList<ReturnLinkKind> &out) -> QCoro::Task<> {
      out << co_await followReturnLink(link, QStringLiteral("marlowen"), auth);
    }(link, client.auth(), followed), lcReturnLinkTest(), QStringLiteral("link"));
  });

  // The app's desktop entry in a temporary home, as the run command installs it.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), home.path());
  // The script and xdg-open both run with this environment, so the entry is looked up where it was
  // written.
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
  env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));  // the desktop's own handlers need one
  env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
  QProcess install;
  install.setProcessEnvironment(env);
  install.start(QStringLiteral("bash"), {QStringLiteral(MARLOWEN_SOURCE_DIR "/scripts/install-link-handler.sh"), QStringLiteral("env"),
                                         QStringLiteral("QT_QPA_PLATFORM=offscreen"), QStringLiteral("MARLOWEN_INSTANCE_NAME=") + socket,
                                         QStringLiteral(MARLOWEN_RUNNER_PATH)});
  ASSERT_TRUE(install.waitForFinished(30000));
  ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();

  // Single sign-on in the browser, which then opens the return link through the desktop.
  const QUrl authorize = client.auth().oauthSignInUrl(QStringLiteral("google"), QStringLiteral("marlowen://login-callback"));
  int status = 0;
  const QUrl callback = completeProviderPage(backend, authorize, QStringLiteral("desk@example.nl"), &status);
  ASSERT_EQ(status, 200);
  // The prefix includes the code parameter, so an error return stops the test here.
  ASSERT_TRUE(callback.toString().startsWith(QStringLiteral("marlowen://login-callback?code=")));
  QProcess open;
  open.setProcessEnvironment(env);
  open.start(QStringLiteral("xdg-open"), {callback.toString(QUrl::FullyEncoded)});
  // Polled with events running, since the channel that must take the link lives in this process; a
  // blocking wait would hold it up.
  ASSERT_TRUE(QTest::qWaitFor([&] { return open.state() == QProcess::NotRunning; }, 60000));
  EXPECT_EQ(open.exitCode(), 0) << open.readAllStandardError().toStdString();
  // The opener may end before the code has been exchanged, so the session gets a wait of its own.
  ASSERT_TRUE(QTest::qWaitFor([&] { return client.auth().currentSession().has_value(); }, 30000));
  EXPECT_EQ(client.auth().currentSession()->user.email, QStringLiteral("desk@example.nl"));
  EXPECT_EQ(followed, QList<ReturnLinkKind>{ReturnLinkKind::signInReturn});

  // The same link again: its code was used, and no sign-in waits any more.
  const QString token = client.auth().currentSession()->accessToken;
  EXPECT_EQ(await(followReturnLink(callback, QStringLiteral("marlowen"), client.auth())), ReturnLinkKind::nothingWaiting);
  // An unchanged token shows that the repeat left the running session alone.
  EXPECT_EQ(client.auth().currentSession()->accessToken, token);
}
