#include "app/platform/reduced_motion.h"

// GSettings first: its headers name struct fields that Qt would otherwise take for keywords.
#include <gio/gio.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLoggingCategory>
#include <QTextStream>

Q_LOGGING_CATEGORY(lcReducedMotion, "platform", QtWarningMsg)

namespace detail_reduced_motion {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalInterface = QStringLiteral("org.freedesktop.portal.Settings");
// The desktop-neutral key (1: reduced motion, 0: no preference) and GNOME's own.
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString appearanceKey = QStringLiteral("reduced-motion");
const QString gnomeNamespace = QStringLiteral("org.gnome.desktop.interface");
const QString gnomeKey = QStringLiteral("enable-animations");

// The portal's Read wraps the value in one variant more than its signal does.
QVariant unwrapped(QVariant value) {
  while (value.userType() == qMetaTypeId<QDBusVariant>()) value = qvariant_cast<QDBusVariant>(value).variant();
  return value;
}

// What a portal value says about motion, for the two keys read; none for a value of another type.
std::optional<bool> portalAnswer(const QString &ns, const QString &key, const QVariant &value) {
  const QVariant v = unwrapped(value);
  if (ns == appearanceNamespace && key == appearanceKey) {
    if (v.userType() == QMetaType::UInt || v.userType() == QMetaType::Int) return v.toLongLong() != 0;
    return std::nullopt;
  }
  if (ns == gnomeNamespace && key == gnomeKey) {
    if (v.userType() == QMetaType::Bool) return !v.toBool();
    return std::nullopt;
  }
  return std::nullopt;
}

// Hears the portal's announcements (a slot with the D-Bus signal's arguments).
class PortalListener : public QObject {
  Q_OBJECT
 public:
  std::function<void(const QString &, const QString &, const QVariant &)> onChanged;

 public Q_SLOTS:
  void settingChanged(const QString &ns, const QString &key, const QDBusVariant &value) {
    if (onChanged) onChanged(ns, key, value.variant());
  }
};

}  // namespace detail_reduced_motion

std::optional<bool> kdeGlobalsReduceMotion(const QString &path) {
  QFile file(path);
  if (path.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;
  QTextStream in(&file);
  bool inKdeGroup = false;
  std::optional<bool> answer;
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    if (line.startsWith(QLatin1Char('['))) {
      inKdeGroup = line == QLatin1String("[KDE]");
      continue;
    }
    if (!inKdeGroup) continue;
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals < 0) continue;
    // A key may carry flags such as "[$i]" after its name.
    QString name = line.left(equals).trimmed();
    if (const qsizetype flags = name.indexOf(QLatin1Char('[')); flags >= 0) name = name.left(flags).trimmed();
    if (name != QLatin1String("AnimationDurationFactor")) continue;
    bool ok = false;
    const double factor = line.mid(equals + 1).trimmed().toDouble(&ok);
    // The last entry of a key holds, as KDE reads it.
    if (ok) answer = factor <= 0;
  }
  return answer;
}

struct ReducedMotion::Private {
  ReducedMotion *owner = nullptr;
  Sources sources;
  std::optional<bool> portalAppearance, portalGnome, kde, gnome;
  // A key the portal announced while its first read was on the way: the read is older.
  bool appearanceAnnounced = false, gnomeAnnounced = false;
  QString connectionName;
  std::optional<QDBusConnection> bus;
  detail_reduced_motion::PortalListener *listener = nullptr;
  QFileSystemWatcher *watcher = nullptr;
  GSettings *gsettings = nullptr;

  std::optional<bool> answer() const {
    if (portalAppearance) return portalAppearance;
    if (portalGnome) return portalGnome;
    const bool onKde = sources.currentDesktop.split(QLatin1Char(':')).contains(QStringLiteral("KDE"), Qt::CaseInsensitive);
    if (onKde) return kde ? kde : gnome;
    return gnome ? gnome : kde;
  }

  // Runs a change of the sources' answers and tells when the answer changed.
  template <typename Change>
  void update(Change change) {
    const std::optional<bool> before = answer();
    change();
    if (answer() != before) Q_EMIT owner->changed();
  }

  void startPortal();
  void readPortal(const QString &ns, const QString &key);
  void portalSaid(const QString &ns, const QString &key, const QVariant &value, bool announced);
  void watchKdeGlobals();
  void readKdeGlobals() {
    update([this] { kde = kdeGlobalsReduceMotion(sources.kdeGlobals); });
  }
  void startGnome();
  void readGnome() {
    if (!gsettings) return;
    const bool enabled = g_settings_get_boolean(gsettings, detail_reduced_motion::gnomeKey.toLatin1().constData());
    update([this, enabled] { gnome = !enabled; });
  }
};

void ReducedMotion::Private::startPortal() {
  using namespace detail_reduced_motion;
  if (!sources.portalBus) return;
  if (sources.portalBus->isEmpty()) {
    bus = QDBusConnection::sessionBus();
  } else {
    connectionName = QStringLiteral("marlowen-reduced-motion-%1").arg(reinterpret_cast<quintptr>(this), 0, 16);
    bus = QDBusConnection::connectToBus(*sources.portalBus, connectionName);
  }
  if (!bus->isConnected()) {
    qCDebug(lcReducedMotion) << "geen sessiebus voor het instellingenportaal";
    return;
  }
  listener = new PortalListener;
  listener->setParent(owner);
  listener->onChanged = [this](const QString &ns, const QString &key, const QVariant &value) {
    portalSaid(ns, key, value, true);
  };
  // Listening comes before reading, so that no change falls between the two.
  bus->connect(portalService, portalPath, portalInterface, QStringLiteral("SettingChanged"), listener,
               SLOT(settingChanged(QString, QString, QDBusVariant)));
  readPortal(appearanceNamespace, appearanceKey);
  readPortal(gnomeNamespace, gnomeKey);
}

void ReducedMotion::Private::readPortal(const QString &ns, const QString &key) {
  using namespace detail_reduced_motion;
  QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, portalInterface, QStringLiteral("Read"));
  call << ns << key;
  auto *watcher = new QDBusPendingCallWatcher(bus->asyncCall(call), listener);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, listener, [this, ns, key](QDBusPendingCallWatcher *w) {
    w->deleteLater();
    const QDBusMessage reply = w->reply();
    // A portal without the key (or without settings at all) says nothing about it.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
    portalSaid(ns, key, reply.arguments().constFirst(), false);
  });
}

void ReducedMotion::Private::portalSaid(const QString &ns, const QString &key, const QVariant &value, bool announced) {
  using namespace detail_reduced_motion;
  const bool appearance = ns == appearanceNamespace && key == appearanceKey;
  const bool gnomeInterface = ns == gnomeNamespace && key == gnomeKey;
  if (!appearance && !gnomeInterface) return;
  bool &heard = appearance ? appearanceAnnounced : gnomeAnnounced;
  if (!announced && heard) return;
  if (announced) heard = true;
  const std::optional<bool> said = portalAnswer(ns, key, value);
  update([&] { (appearance ? portalAppearance : portalGnome) = said; });
}

void ReducedMotion::Private::watchKdeGlobals() {
  if (sources.kdeGlobals.isEmpty()) return;
  readKdeGlobals();
  // KDE writes the file anew and renames it into place: the folder tells of that, the file of edits.
  const QString folder = QFileInfo(sources.kdeGlobals).absolutePath();
  if (!QFileInfo(folder).isDir()) return;
  watcher = new QFileSystemWatcher(owner);
  watcher->addPath(folder);
  if (QFileInfo::exists(sources.kdeGlobals)) watcher->addPath(sources.kdeGlobals);
  auto reread = [this] {
    if (QFileInfo::exists(sources.kdeGlobals) && !watcher->files().contains(sources.kdeGlobals))
      watcher->addPath(sources.kdeGlobals);
    readKdeGlobals();
  };
  QObject::connect(watcher, &QFileSystemWatcher::directoryChanged, owner, reread);
  QObject::connect(watcher, &QFileSystemWatcher::fileChanged, owner, reread);
}

void ReducedMotion::Private::startGnome() {
  using namespace detail_reduced_motion;
  if (!sources.gnomeKey) return;
  // Without GNOME's schema GSettings would abort the process: look it up first.
  GSettingsSchemaSource *schemas = g_settings_schema_source_get_default();
  if (!schemas) return;
  GSettingsSchema *schema = g_settings_schema_source_lookup(schemas, gnomeNamespace.toLatin1().constData(), TRUE);
  if (!schema) return;
  if (g_settings_schema_has_key(schema, gnomeKey.toLatin1().constData()))
    gsettings = g_settings_new_full(schema, nullptr, nullptr);
  g_settings_schema_unref(schema);
  if (!gsettings) return;
  // GSettings tells of a change on the main loop the window's thread runs.
  g_signal_connect(gsettings, "changed::enable-animations",
                   G_CALLBACK(+[](GSettings *, gchar *, gpointer data) { static_cast<Private *>(data)->readGnome(); }),
                   this);
  readGnome();
}

ReducedMotion::Sources ReducedMotion::sessionSources() {
  Sources sources;
  QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (config.isEmpty()) config = QDir::homePath() + QStringLiteral("/.config");
  sources.kdeGlobals = config + QStringLiteral("/kdeglobals");
  sources.currentDesktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
  return sources;
}

ReducedMotion::ReducedMotion(const Sources &sources, QObject *parent) : QObject(parent), _d(std::make_unique<Private>()) {
  _d->owner = this;
  _d->sources = sources;
  _d->startGnome();
  _d->watchKdeGlobals();
  _d->startPortal();
}

ReducedMotion::~ReducedMotion() {
  if (_d->gsettings) {
    g_signal_handlers_disconnect_by_data(_d->gsettings, _d.get());
    g_object_unref(_d->gsettings);
  }
  if (_d->listener && _d->bus) {
    using namespace detail_reduced_motion;
    _d->bus->disconnect(portalService, portalPath, portalInterface, QStringLiteral("SettingChanged"), _d->listener,
                        SLOT(settingChanged(QString, QString, QDBusVariant)));
  }
  delete _d->listener;
  _d->listener = nullptr;
  delete _d->watcher;
  _d->watcher = nullptr;
  _d->bus.reset();
  if (!_d->connectionName.isEmpty()) QDBusConnection::disconnectFromBus(_d->connectionName);
}

std::optional<bool> ReducedMotion::desktopReducesMotion() const { return _d->answer(); }

#include "reduced_motion.moc"
