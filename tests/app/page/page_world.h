/*
 * Test fixture that builds an editor page from JSON text and drives it synchronously. The
 * constructor wires the page's callbacks to lists in the same object, then shows it and runs one
 * frame, so tests can inspect state at once. Later input goes through the key and caret helpers,
 * and results are read back from the editor state or the page's content.
 */
#pragma once
// A note editor page on a fixture note, shown offscreen, with its reports and messages.
#include <QApplication>
#include <QKeyEvent>
#include <functional>
#include <memory>

#include "app/note_session/editor_controller.h"
#include "app/page/editor_page.h"
#include "engine/core/location/selection.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/editor_state/editor_state.h"
#include "engine/infra/json.h"
#include "tests/support/fake_clock.h"

struct PageWorld {
  FakeClock clock;
  EditorController controller;
  QList<Json> reports;
  QStringList messages;
  // Declared last so it is destroyed first, while the controller, clock and lists its parameters
  // point to still exist.
  std::unique_ptr<EditorPage> page;

  explicit PageWorld(const char *content, std::function<void(EditorPageParams &)> adjust = {}) {
    EditorPageParams params;
    params.noteId = QStringLiteral("n1");
    params.content = parseJson(content);
    // Each report with the content the owner would read for it.
    params.onChanged = [this] { reports << controller.readContent().value_or(Json()); };
    params.controller = &controller;
    params.clock = &clock;
    params.showMessage = [this](const QString &text) { messages << text; };
    // Runs after the defaults are set, so a test can replace any of them before the page is built.
    if (adjust) adjust(params);
    page = std::make_unique<EditorPage>(std::move(params));
    page->resize(800, 600);
    page->show();
    frame();
  }
  void frame() {
    // Grabbing renders the widget immediately, without waiting for a paint event.
    if (page->editor()) page->editor()->grab();
    QCoreApplication::processEvents();
  }
  EditorState &state() { return *page->editorState(); }
  void type(const QString &text) {
    for (QChar c : text) {
      // Key code 0 leaves only the text to act on; a character outside the BMP arrives as two
      // presses, one per surrogate.
      QKeyEvent event(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(page->editor(), &event);
    }
  }
  void caret(Path path, int offset) {
    state().updateSelectionWithReason(Selection::single(path, offset), SelectionUpdateReason::uiEvent);
  }
  std::string documentText() { return jsonText(page->contentMap()); }
};

