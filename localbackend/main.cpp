// marlowen-localbackend [--port N]: serves the backend conventions on 127.0.0.1.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

#include "localbackend/local_backend.h"

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addHelpOption();
  QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1."), QStringLiteral("port"),
                                QStringLiteral("54321"));
  parser.addOption(portOption);
  QCommandLineOption dataOption(QStringLiteral("data-dir"), QStringLiteral("Folder of the database and the signing secret."),
                                QStringLiteral("dir"));
  parser.addOption(dataOption);
  parser.process(app);

  LocalBackend backend;
  if (!backend.listen(quint16(parser.value(portOption).toUInt()))) {
    std::fprintf(stderr, "localbackend: port %s is not free\n", qPrintable(parser.value(portOption)));
    return 1;
  }
  std::printf("localbackend: listening on http://127.0.0.1:%u\n", unsigned(backend.port()));
  std::fflush(stdout);
  return app.exec();
}
