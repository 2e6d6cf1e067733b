#include "app/app_entry.h"

#include <QApplication>
#include <QMainWindow>

int marlowenMain(int argc, char **argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Marlowen"));
  QApplication::setOrganizationName(QStringLiteral("Marlowen"));
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Marlowen"));
  window.resize(1100, 760);
  window.show();
  return app.exec();
}
