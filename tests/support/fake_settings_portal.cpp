// A desktop settings portal for tests, run under dbus-run-session: it serves
// org.freedesktop.portal.Settings on that session bus, prints "ready <bus address>" once its name is
// taken, and takes lines on its input:
//   set <namespace> <key> u <number> | set <namespace> <key> b true|false   (announced as a change)
//   unset <namespace> <key>
// It ends when its input ends.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QMap>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

class FakeSettings : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

 public:
  QMap<QPair<QString, QString>, QVariant> values;

  void set(const QString &ns, const QString &key, const QVariant &value) {
    values.insert({ns, key}, value);
    Q_EMIT SettingChanged(ns, key, QDBusVariant(value));
  }

 public Q_SLOTS:
  // As the real portal answers: the value in a variant inside a variant, or NotFound.
  QDBusVariant Read(const QString &ns, const QString &key) {
    const auto it = values.constFind({ns, key});
    if (it == values.constEnd()) {
      sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("Requested setting not found"));
      return {};
    }
    return QDBusVariant(QVariant::fromValue(QDBusVariant(*it)));
  }

 Q_SIGNALS:
  void SettingChanged(const QString &ns, const QString &key, const QDBusVariant &value);
};

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QDBusConnection bus = QDBusConnection::sessionBus();
  FakeSettings settings;
  if (!bus.isConnected() ||
      !bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &settings,
                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) ||
      !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
    std::fprintf(stderr, "fake portal: no session bus to serve on\n");
    return 1;
  }
  std::printf("ready %s\n", qPrintable(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS")));
  std::fflush(stdout);

  QByteArray pending;
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
      input.setEnabled(false);
      QCoreApplication::quit();
      return;
    }
    pending.append(buffer, n);
    qsizetype end;
    while ((end = pending.indexOf('\n')) >= 0) {
      const QStringList words = QString::fromUtf8(pending.left(end)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
      pending.remove(0, end + 1);
      if (words.size() == 5 && words[0] == QLatin1String("set"))
        settings.set(words[1], words[2],
                     words[3] == QLatin1String("b") ? QVariant(words[4] == QLatin1String("true")) : QVariant(words[4].toUInt()));
      else if (words.size() == 3 && words[0] == QLatin1String("unset"))
        settings.values.remove({words[1], words[2]});
      std::printf("done\n");
      std::fflush(stdout);
    }
  });
  return app.exec();
}

#include "fake_settings_portal.moc"
