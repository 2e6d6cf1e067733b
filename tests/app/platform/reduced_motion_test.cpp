#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "app/platform/reduced_motion.h"
#include "tests/support/fake_gnome_settings.h"

namespace reduced_motion_test {

// The desktop's settings portal on a session bus of the test's own (dbus-run-session), whose
// settings the test sets as a person would in the desktop's panel.
class FakePortal {
 public:
  bool start() {
    const QString runner = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    if (runner.isEmpty()) return false;
    _process.setProgram(runner);
    _process.setArguments({QStringLiteral("--"), QStringLiteral(MARLOWEN_FAKE_PORTAL_PATH)});
    _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    _process.start();
    const QByteArray ready = line();
    EXPECT_TRUE(ready.startsWith("ready ")) << ready.toStdString();
    _address = QString::fromUtf8(ready.mid(6));
    return !_address.isEmpty();
  }
  ~FakePortal() {
    if (_process.state() == QProcess::NotRunning) return;
    // Its input ending ends the portal, and with it the bus.
    _process.closeWriteChannel();
    if (!_process.waitForFinished(10000)) {
      _process.kill();
      _process.waitForFinished(5000);
    }
  }
  QString address() const { return _address; }
  void send(const QByteArray &command) {
    _process.write(command + '\n');
    EXPECT_EQ(line(), QByteArray("done"));
  }

 private:
  QByteArray line() {
    EXPECT_TRUE(QTest::qWaitFor([this] { return _process.canReadLine() || _process.state() == QProcess::NotRunning; }, 15000));
    return _process.readLine().trimmed();
  }

  QProcess _process;
  QString _address;
};

ReducedMotion::Sources portalOnly(const QString &address) {
  ReducedMotion::Sources sources;
  sources.portalBus = address;
  sources.gnomeKey = false;
  return sources;
}

bool answers(const ReducedMotion &motion, std::optional<bool> expected) {
  return QTest::qWaitFor([&] { return motion.desktopReducesMotion() == expected; }, 10000);
}

// Sets environment variables for one test and puts them back.
class EnvironmentScope {
 public:
  void set(const char *name, const QByteArray &value) {
    _saved.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
    qputenv(name, value);
  }
  ~EnvironmentScope() {
    for (auto it = _saved.rbegin(); it != _saved.rend(); ++it) {
      if (it->wasSet) qputenv(it->name, it->value);
      else qunsetenv(it->name);
    }
  }

 private:
  struct Saved {
    const char *name;
    bool wasSet;
    QByteArray value;
  };
  std::vector<Saved> _saved;
};

void writeFile(const QString &path, const QByteArray &text) {
  // As KDE writes it: a new file renamed into place.
  QSaveFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
  ASSERT_TRUE(file.commit());
}

}  // namespace reduced_motion_test

using namespace reduced_motion_test;

// The portal's own key speaks for the whole desktop; GNOME's key read through it serves where the
// portal has no such key. Both are read at start and followed as the desktop announces changes.
TEST(ReducedMotion, TheSettingsPortalIsReadAtStartAndFollowedLive) {
  FakePortal portal;
  if (!portal.start()) GTEST_SKIP() << "dbus-run-session is not installed";

  portal.send("set org.gnome.desktop.interface enable-animations b false");
  {
    ReducedMotion motion(portalOnly(portal.address()));
    EXPECT_TRUE(answers(motion, true));
  }
  portal.send("set org.freedesktop.appearance reduced-motion u 0");
  ReducedMotion motion(portalOnly(portal.address()));
  EXPECT_TRUE(answers(motion, false));

  int changes = 0;
  QObject::connect(&motion, &ReducedMotion::changed, [&] { ++changes; });
  portal.send("set org.freedesktop.appearance reduced-motion u 1");
  EXPECT_TRUE(answers(motion, true));
  EXPECT_EQ(changes, 1);
  // GNOME's key no longer decides while the portal's own one answers.
  portal.send("set org.gnome.desktop.interface enable-animations b true");
  portal.send("set org.freedesktop.appearance reduced-motion u 0");
  EXPECT_TRUE(answers(motion, false));
  portal.send("set org.gnome.desktop.interface enable-animations b false");
  portal.send("set org.freedesktop.appearance reduced-motion u 1");
  EXPECT_TRUE(answers(motion, true));
  EXPECT_EQ(changes, 3);
}

TEST(ReducedMotion, KdeGlobalsSaysWhatItsAnimationSpeedAsks) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("kdeglobals"));
  const struct {
    const char *text;
    std::optional<bool> reduces;
  } cases[] = {
      {"[KDE]\nAnimationDurationFactor=0\n", true},
      {"[General]\nColorScheme=Breeze\n\n[KDE]\nLookAndFeelPackage=x\nAnimationDurationFactor=0.25\n", false},
      {"[KDE]\nAnimationDurationFactor[$i]=0\n", true},
      {"[KDE]\nAnimationDurationFactor=1\nAnimationDurationFactor=0\n", true},
      {"[General]\nAnimationDurationFactor=0\n", std::nullopt},
      {"[KDE]\nAnimationDurationFactor=fast\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    writeFile(path, c.text);
    EXPECT_EQ(kdeGlobalsReduceMotion(path), c.reduces);
  }
  EXPECT_EQ(kdeGlobalsReduceMotion(dir.filePath(QStringLiteral("absent"))), std::nullopt);
}

// On KDE the choice lives in kdeglobals of the user's configuration folder; a change there (KDE
// writes the file anew) reaches the running app.
TEST(ReducedMotion, KdeGlobalsInTheConfigurationFolderIsFollowedLive) {
  QTemporaryDir config;
  EnvironmentScope environment;
  environment.set("XDG_CONFIG_HOME", config.path().toUtf8());
  environment.set("XDG_CURRENT_DESKTOP", "KDE");
  const QString path = config.filePath(QStringLiteral("kdeglobals"));
  writeFile(path, "[KDE]\nAnimationDurationFactor=0\n");

  ReducedMotion::Sources sources = ReducedMotion::sessionSources();
  EXPECT_EQ(sources.kdeGlobals, path);
  sources.portalBus.reset();
  sources.gnomeKey = false;
  ReducedMotion motion(sources);
  EXPECT_EQ(motion.desktopReducesMotion(), true);

  writeFile(path, "[KDE]\nAnimationDurationFactor=0.5\n");
  EXPECT_TRUE(answers(motion, false));
  writeFile(path, "[KDE]\nAnimationDurationFactor=0\n");
  EXPECT_TRUE(answers(motion, true));
  ASSERT_TRUE(QFile::remove(path));
  EXPECT_TRUE(answers(motion, std::nullopt));
}

// Without a portal, GNOME's own key is read through GSettings and followed as it changes.
TEST(ReducedMotion, GnomesAnimationKeyIsReadAndFollowedWithoutAPortal) {
  if (!useInMemoryGnomeSettings()) GTEST_SKIP() << "GNOME's interface schema is not installed";
  setGnomeAnimationsEnabled(false);
  ReducedMotion::Sources sources;
  sources.portalBus.reset();
  ReducedMotion motion(sources);
  EXPECT_EQ(motion.desktopReducesMotion(), true);
  setGnomeAnimationsEnabled(true);
  EXPECT_TRUE(answers(motion, false));
  setGnomeAnimationsEnabled(false);
  EXPECT_TRUE(answers(motion, true));
}
