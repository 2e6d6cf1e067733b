#include "app/app_entry.h"

#include <QApplication>
#include <QFont>
#include <QLoggingCategory>
#include <QPointer>

#include "app/backend/backend_config.h"
#include "app/editing/note_find_bar.h"
#include "app/marlowen_application.h"
#include "app/platform/app_directories.h"
#include "app/platform/desktop_url_launcher.h"
#include "app/platform/key_value_store.h"
#include "app/platform/link_consent_prompt.h"
#include "app/theme/app_fonts.h"
#include "engine/editor/link/editor_launch_url.h"
#include "engine/editor/util/link_policy.h"
#include "engine/editor/clipboard/editor_copy_paste.h"
#include "engine/infra/detached_task.h"
#include "engine/plugins/markdown/document_markdown.h"

Q_LOGGING_CATEGORY(lcAppEntry, "startup", QtWarningMsg)

int marlowenMain(int argc, char **argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Marlowen"));
  QApplication::setOrganizationName(QStringLiteral("Marlowen"));
  ensureAppFonts();
  QFont uiFont(QString::fromLatin1(uiFontFamily));
  uiFont.setPointSizeF(10);
  QApplication::setFont(uiFont);
  // Several pasted lines are read as Markdown into blocks.
  pasteMarkdownParser() = markdownPasteBlocks;

  const AppDirectories directories = standardAppDirectories();
  SettingsKeyValueStore preferences(directories.appSupport + QStringLiteral("/preferences.ini"));
  StartupOptions options;
  options.store = &preferences;
  options.appSupportDir = directories.appSupport;
  options.documentsDir = directories.documents;
  options.backendConfig = BackendConfig::load(BackendConfig::defaultSettingsFile());
  MarlowenApplication application(std::move(options));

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
