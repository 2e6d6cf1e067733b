#include "app/app_entry.h"

#include <QApplication>
#include <QMainWindow>
#include <QPointer>

#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/editor_component/service/focus_node.h"
#include "engine/editor/editor_component/service/scroll/editor_scroll_controller.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/editor/editor_component/style/editor_style.h"
#include "engine/editor_state/editor_state.h"
#include "app/editing/note_find_bar.h"
#include "app/editing/span_decorator.h"
#include "app/l10n/app_localizations.h"
#include "app/editor_trial_builders.h"
#include "app/l10n/localization_scope.h"
#include "app/platform/desktop_url_launcher.h"
#include "app/platform/link_consent_prompt.h"
#include "engine/editor/link/editor_launch_url.h"
#include "engine/editor/util/link_policy.h"

int marlowenMain(int argc, char **argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Marlowen"));
  QApplication::setOrganizationName(QStringLiteral("Marlowen"));

  // Until the application frame exists: one window with an editor on a new empty note.
  EditorState state(Document::blank(true));
  EditorScrollController controller(state);
  FocusNode focus;
  TesselEditorSettings settings;
  settings.editorState = &state;
  settings.editorScrollController = &controller;
  settings.focusNode = &focus;
  settings.editable = true;
  settings.autoFocus = true;
  auto style = std::make_shared<EditorStyle>();
  style->padding = QMarginsF(40, 0, 40, 0);
  style->maxWidth = 760;
  style->cursorColor = QColor(0xFF00BCF0);
  style->selectionColor = QColor(0x6600BCF0);
  QPointer<TesselEditor> editor;
  // Note links have no notes to open until the application frame exists.
  style->textSpanDecorator = tesselTextSpanDecorator({});
  settings.editorStyle = style;
  trialEditorBuilders(settings, [&editor]() -> const AppLocalizations & { return AppLocalizations::of(editor.data()); });
  settings.commandShortcutEvents.append(noteFindCommands([&editor] { return editor.data(); }));

  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Marlowen"));
  window.resize(1100, 760);
  new LocalizationScope(LocaleId(QStringLiteral("en")), &window);
  // Every link the editor opens goes through the one rule: web, mail and note links directly,
  // anything else only after the user has seen the address and agreed.
  DesktopUrlLauncher launcher;
  installSafeLaunchUrl(launcher, [&window](const QUrl &url) { return askToOpenLink(&window, url); });
  editor = new TesselEditor(std::move(settings));
  window.setCentralWidget(trialEditorWithToolbar(editor, state, controller));
  window.show();
  editor->setFocus();
  const int result = app.exec();
  dismissNoteFindBar();
  delete window.takeCentralWidget();
  editorLaunchUrl() = nullptr;
  return result;
}
