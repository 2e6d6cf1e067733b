#include "app/app_entry.h"

#include <QApplication>
#include <QFont>
#include <QLoggingCategory>
#include <QPointer>
#include <QStandardPaths>

#include "app/auth/return_link.h"
#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/backend/backend_config.h"
#include "app/editing/note_find_bar.h"
#include "app/startup/marlowen_application.h"
#include "app/platform/allocator_tuning.h"
#include "app/platform/app_directories.h"
#include "app/platform/desktop_url_launcher.h"
#include "app/platform/instance_channel.h"
#include "app/platform/key_value_store.h"
#include "app/platform/link_consent_prompt.h"
#include "app/platform/reduced_motion.h"
#include "app/theme/app_fonts.h"
#include "app/widgets/marlowen_logo.h"
#include "engine/editor/link/editor_launch_url.h"
#include "engine/editor/util/link_policy.h"
#include "engine/editor/clipboard/editor_copy_paste.h"
#include "engine/infra/detached_task.h"
#include "engine/plugins/markdown/document_markdown.h"

Q_LOGGING_CATEGORY(lcAppEntry, "startup", QtWarningMsg)

namespace {

// The link this start was given (the desktop passes a return link as the first argument).
QUrl linkArgument(const QStringList &arguments, const QString &scheme) {
  for (const QString &argument : arguments.mid(1))
    if (argument.startsWith(scheme + QLatin1Char(':'), Qt::CaseInsensitive)) return QUrl(argument, QUrl::StrictMode);
  return {};
}

void raise(QWidget *window) {
  if (!window) return;
  if (window->isMinimized()) window->showNormal();
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace

int marlowenMain(int argc, char **argv) {
  tuneAllocatorForLargeNotes();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Marlowen"));
  // No organisation name: the desktop's folders are ".../Marlowen", not ".../Marlowen/Marlowen".
  moveDoubledAppFolders(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
  ensureAppFonts();
  QFont uiFont(QString::fromLatin1(uiFontFamily));
  uiFont.setPointSizeF(10);
  QApplication::setFont(uiFont);
  // Several pasted lines are read as Markdown into blocks.
  pasteMarkdownParser() = markdownPasteBlocks;

  const BackendConfig backendConfig = BackendConfig::load(BackendConfig::defaultSettingsFile());
  // One app per user: a later start hands its link or its wish to be shown to the running one.
  const QUrl startLink = linkArgument(QApplication::arguments(), backendConfig.urlScheme);
  InstanceChannel instance;
  const QString instanceName = qEnvironmentVariableIsEmpty("MARLOWEN_INSTANCE_NAME") ? InstanceChannel::defaultName()
                                                                                    : qEnvironmentVariable("MARLOWEN_INSTANCE_NAME");
  if (instance.claim(instanceName, startLink) == InstanceChannel::Role::handedOver) return 0;

  // Every animation of the app (the logo, scrolling to a heading, a change of theme) asks the
  // desktop's wish for less motion, as it stands when the animation starts.
  ReducedMotion reducedMotion(ReducedMotion::sessionSources());
  const auto followMotion = [&reducedMotion] {
    MarlowenLogo::setAnimationsDisabled(reducedMotion.desktopReducesMotion().value_or(false));
  };
  followMotion();
  QObject::connect(&reducedMotion, &ReducedMotion::changed, &app, followMotion);

  const AppDirectories directories = standardAppDirectories();
  SettingsKeyValueStore preferences(directories.appSupport + QStringLiteral("/preferences.ini"));
  StartupOptions options;
  options.store = &preferences;
  options.appSupportDir = directories.appSupport;
  options.documentsDir = directories.documents;
  options.backendConfig = backendConfig;
  options.quitOnSignals = true;
  MarlowenApplication application(std::move(options));

  // Links wait for the backend client that the start-up makes.
  QList<QUrl> pendingLinks;
  const auto follow = [&application, scheme = backendConfig.urlScheme](const QUrl &link) {
    runDetached(followReturnLink(link, scheme, application.backend()->auth()), lcAppEntry(), QStringLiteral("teruglink"));
  };
  QObject::connect(&instance, &InstanceChannel::showRequested, &app, [&application] { raise(application.window()); });
  QObject::connect(&instance, &InstanceChannel::linkReceived, &app, [&](const QUrl &link) {
    raise(application.window());
    if (application.backend()) follow(link);
    else pendingLinks << link;
  });
  QObject::connect(&application, &MarlowenApplication::started, &app, [&] {
    if (!application.backend()) return;
    for (const QUrl &link : std::exchange(pendingLinks, {})) follow(link);
  });
  if (!startLink.isEmpty()) pendingLinks << startLink;

  // Every link the editor opens goes through the one rule: web, mail and note links directly,
  // anything else only after the user has seen the address and agreed.
  DesktopUrlLauncher launcher;
  installSafeLaunchUrl(launcher, [&application](const QUrl &url) { return askToOpenLink(application.window(), url); });
  QObject::connect(&application, &MarlowenApplication::exited, &app, [] { QApplication::quit(); });
  runDetached(application.start(), lcAppEntry(), QStringLiteral("Opstarten"));
  const int result = app.exec();
  dismissNoteFindBar();
  editorLaunchUrl() = nullptr;
  return result;
}
