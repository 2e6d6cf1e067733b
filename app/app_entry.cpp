#include "app/app_entry.h"

#include <QApplication>
#include <QMainWindow>

#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/editor_component/service/focus_node.h"
#include "engine/editor/editor_component/service/scroll/editor_scroll_controller.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/editor/editor_component/style/editor_style.h"
#include "engine/editor_state/editor_state.h"
#include "app/editor_trial_builders.h"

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
  settings.editorStyle = style;
  trialEditorBuilders(settings);

  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Marlowen"));
  window.resize(1100, 760);
  auto *editor = new TesselEditor(std::move(settings));
  window.setCentralWidget(trialEditorWithToolbar(editor, state, controller));
  window.show();
  editor->setFocus();
  const int result = app.exec();
  delete window.takeCentralWidget();
  return result;
}
