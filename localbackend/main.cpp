// marlowen-localbackend [--port N] [--data-dir DIR] [--api-key KEY]: serves the backend
// conventions on 127.0.0.1.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <sys/signalfd.h>
#include <unistd.h>

#include "localbackend/local_backend.h"

// Runs the stand-alone server from start to quit: the signal mask comes first, then the command
// line, the backend and its administrators, the port, and last the event loop. Exit code 1 means
// that the port could not be opened or that an exception reached the handler at the end.
int main(int argc, char **argv) {
  // SIGTERM, SIGINT and SIGHUP end the event loop, so that the server stops as it does on any
  // quit: running diagram renderings end and their folders go. Blocked before any thread starts
  // (threads inherit the mask), they are read from a signalfd.
  sigset_t quitSignals;
  ::sigemptyset(&quitSignals);
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) ::sigaddset(&quitSignals, number);
  ::pthread_sigmask(SIG_BLOCK, &quitSignals, nullptr);
  // SFD_NONBLOCK lets a read with no signal pending return at once instead of stalling the event
  // loop, and SFD_CLOEXEC closes the descriptor in programs this process executes.
  const int quitFd = ::signalfd(-1, &quitSignals, SFD_CLOEXEC | SFD_NONBLOCK);
  // With no descriptor to read them from, blocked signals would stay pending and Ctrl+C would do
  // nothing, so their default action is restored.
  if (quitFd < 0) ::pthread_sigmask(SIG_UNBLOCK, &quitSignals, nullptr);
  QCoreApplication app(argc, argv);
  std::unique_ptr<QSocketNotifier> quitNotifier;
  if (quitFd >= 0) {
    quitNotifier = std::make_unique<QSocketNotifier>(quitFd, QSocketNotifier::Read);
    QObject::connect(quitNotifier.get(), &QSocketNotifier::activated, &app, [quitFd] {
      signalfd_siginfo received{};
      // Reading takes the signal off the queue; otherwise the notifier would keep firing. quit()
      // only makes exec() return, and the backend is then destroyed as its scope ends.
      if (::read(quitFd, &received, sizeof received) == sizeof received) QCoreApplication::quit();
    });
  }
  QCommandLineParser parser;
  parser.addHelpOption();
  QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1."), QStringLiteral("port"),
                                QStringLiteral("54321"));
  parser.addOption(portOption);
  QCommandLineOption dataOption(QStringLiteral("data-dir"), QStringLiteral("Folder of the database and the signing secret."),
                                QStringLiteral("dir"));
  parser.addOption(dataOption);
  QCommandLineOption keyOption(QStringLiteral("api-key"),
                               QStringLiteral("Public API key (default: MARLOWEN_BACKEND_KEY, else the one kept in the data folder)."),
                               QStringLiteral("key"));
  parser.addOption(keyOption);
  QCommandLineOption adminOption(QStringLiteral("admin"),
                                 QStringLiteral("Make the account with this e-mail address a system administrator (repeatable)."),
                                 QStringLiteral("email"));
  parser.addOption(adminOption);
  QCommandLineOption devOption(QStringLiteral("dev"),
                               QStringLiteral("Developer mode: the log shows the codes of the e-mails in the outbox."));
  parser.addOption(devOption);
  QCommandLineOption noConfirmOption(QStringLiteral("no-email-confirmation"),
                                     QStringLiteral("Sign-ups are confirmed at once, without an e-mailed code."));
  parser.addOption(noConfirmOption);
  QCommandLineOption redirectOption(QStringLiteral("redirect-url"),
                                    QStringLiteral("Another address single sign-on may return to besides marlowen://login-callback,"
                                                   " such as a loopback address the app listens on (repeatable)."),
                                    QStringLiteral("url"));
  parser.addOption(redirectOption);
  // Exits the process itself on --help or an unknown option, so neither gets as far as opening the
  // data folder.
  parser.process(app);

  LocalBackendOptions options;
  options.dataDir = parser.value(dataOption);
  // An empty folder would mean a temporary one to LocalBackend, losing accounts at exit. Started
  // in /srv, the default is /srv/localbackend-data.
  if (options.dataDir.isEmpty()) options.dataDir = QDir::current().filePath(QStringLiteral("localbackend-data"));
  // isSet rather than a test for empty text: an explicitly empty --api-key still overrides the
  // environment variable.
  options.apiKey = parser.isSet(keyOption) ? parser.value(keyOption) : qEnvironmentVariable("MARLOWEN_BACKEND_KEY");
  options.confirmEmail = !parser.isSet(noConfirmOption);
  options.keepRequestLog = false;
  options.logMailCodes = parser.isSet(devOption);
  options.extraRedirectUrls = parser.values(redirectOption);
  try {
    LocalBackend backend(options);
    // Roles are set before the port opens. An address without an account is only reported and
    // start-up goes on, so on a new data folder the option takes effect at a restart after
    // sign-up.
    for (const QString &email : parser.values(adminOption)) {
      if (const std::optional<QString> id = backend.userIdByEmail(email)) {
        backend.setUserRole(*id, QStringLiteral("system_admin"));
        std::printf("localbackend: %s is a system administrator\n", qPrintable(email));
      } else {
        std::fprintf(stderr, "localbackend: no account %s to make administrator (sign up first)\n", qPrintable(email));
      }
    }
    if (!backend.listen(quint16(parser.value(portOption).toUInt()))) {
      std::fprintf(stderr, "localbackend: port %s is not free\n", qPrintable(parser.value(portOption)));
      return 1;
    }
    // Prints the port in use rather than the option's text, since --port 0 lets the server pick
    // one.
    std::printf("localbackend: listening on http://127.0.0.1:%u (data in %s)\n", unsigned(backend.port()),
                qPrintable(QDir::toNativeSeparators(backend.dataDir())));
    // Output to a pipe is buffered in blocks, so a program waiting for this line would otherwise
    // not see it while the server runs.
    std::fflush(stdout);
    // The server health screen reads what this server measures about itself.
    backend.recordHealthSample();
    // The timer first fires after a full interval of 300,000 ms, hence the direct sample above.
    // Declared after the backend, it is destroyed before it.
    QTimer healthTimer;
    QObject::connect(&healthTimer, &QTimer::timeout, &backend, [&backend] { backend.recordHealthSample(); });
    healthTimer.start(5 * 60 * 1000);
    return app.exec();
  } catch (const std::exception &error) {
    std::fprintf(stderr, "localbackend: %s\n", error.what());
    return 1;
  }
}
